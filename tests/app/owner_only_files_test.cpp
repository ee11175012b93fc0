// Every file and folder the program writes is its user's alone, and what an earlier version left
// readable by others is narrowed at start.
#include "data/repository/database/sqflite_service.h"
#include "platform/file_modes/owner_only_files.h"
#include "platform/preferences/json_preferences_store.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace owner_only_files_test {

// Reads the entry itself through lstat, so a link gives its own mode and not its target's. Only
// the nine permission bits are kept, for example 0100644 becomes 0644. The struct starts zeroed,
// so a path that does not exist gives 0.
unsigned modeOf(const QString &path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

// Every entry under root (itself included) whose mode lets anyone but the owner in.
QString openToOthers(const QString &root) {
    // Gathers one "path mode" line per offending entry, with the mode in octal, so a failed
    // comparison with the empty string prints what is open. 0644 & 077 is 044 and is listed; 0600
    // & 077 is 0 and is not.
    QStringList out;
    if (modeOf(root) & 077) out << QStringLiteral("%1 %2").arg(root).arg(modeOf(root), 0, 8);
    // The iterator does not yield root, hence the separate check above. Hidden is needed for dot
    // files such as the download parts, and without FollowSymlinks it does not descend into linked
    // folders.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // On Linux a link's own mode is 0777, so without this skip each link would be reported.
        if (QFileInfo(path).isSymLink()) continue;
        if (modeOf(path) & 077) out << QStringLiteral("%1 %2").arg(path).arg(modeOf(path), 0, 8);
    }
    return out.join(u'\n');
}

// The mask belongs to the whole process. Starting from 022 makes an ordinary new file 0644, so the
// checks can fail if nothing tightens it, and the destructor gives later tests their old mask
// back.
struct RestoreMask {
    unsigned saved = ::umask(022);
    ~RestoreMask() { ::umask(saved); }
};

TEST(OwnerOnlyFiles, WhatTheProgramWritesIsOwnerOnly) {
    RestoreMask mask;
    vel::test::TempEnv env;
    // Has to come before the first write: nothing in this test narrows files afterwards, so their
    // modes must be right when they are created.
    vel::makeNewFilesOwnerOnly();
    const QString data = env.path(QStringLiteral("data/velora"));
    {
        // The block ends the lives of the database and the preferences store before the second
        // scan.
        vel::SqfliteService db;
        vel::test::waitFor(db.initDatabase(data), 30000);
        // Writing a row brings the write-ahead log into being, so the first scan covers that side
        // file too.
        db.database().execute(QStringLiteral("CREATE TABLE IF NOT EXISTS probe(x)"));
        db.database().execute(QStringLiteral("INSERT INTO probe VALUES (1)"));
        ASSERT_TRUE(QFile::exists(data + QStringLiteral("/local_database.db-wal")));
        // An attachment folder and a picture, as the discussions and covers write them.
        ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/files/T-1")));
        // A plain QFile with no permissions given, so its mode depends on the process mask alone.
        QFile picture(data + QStringLiteral("/files/T-1/cover.png"));
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write("png");
        picture.close();
        vel::JsonPreferencesStore prefs(env.path(QStringLiteral("config/velora/preferences.json")));
        EXPECT_TRUE(vel::test::waitFor(prefs.setString(QStringLiteral("k"), QStringLiteral("v"))));
        // The folders the program made, and everything in them (the home folders are the test's).
        for (const char *folder : {"data/velora", "config/velora"})
            EXPECT_EQ(openToOthers(env.path(QString::fromLatin1(folder))), QString()) << "while the database is open";
        vel::test::waitFor(db.close());
    }
    // Scanned again because closing the database can change which files lie beside it.
    for (const char *folder : {"data/velora", "config/velora"})
        EXPECT_EQ(openToOthers(env.path(QString::fromLatin1(folder))), QString());
}

TEST(OwnerOnlyFiles, WhatAnEarlierVersionLeftOpenIsNarrowedAndLinksAreNotFollowed) {
    RestoreMask mask;
    vel::test::TempEnv env;
    const QString root = env.path(QStringLiteral("data/velora"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/files/T-1")));
    const QString outside = env.path(QStringLiteral("elsewhere.txt"));
    for (const QString &path :
         {root + QStringLiteral("/local_database.db"), root + QStringLiteral("/files/T-1/a.pdf"), outside}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        ::chmod(QFile::encodeName(path).constData(), 0644);
    }
    ::chmod(QFile::encodeName(root + QStringLiteral("/files")).constData(), 0755);
    ::chmod(QFile::encodeName(root + QStringLiteral("/files/T-1")).constData(), 0775);
    // Puts the outside file within reach of the walk; chmod follows links, so narrowing this entry
    // would turn 0644 into 0600 out there.
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/files/link.txt")));

    // Four entries were opened by hand: the database, a.pdf, files and T-1. The root may add a
    // fifth, since it was made under the 022 mask.
    EXPECT_GE(vel::narrowToOwner(root), 4);
    EXPECT_EQ(openToOthers(root), QString());
    // A folder keeps the owner's execute bit, 0775 to 0700, or its owner could no longer enter it.
    EXPECT_EQ(modeOf(root + QStringLiteral("/files/T-1")), 0700u);
    EXPECT_EQ(modeOf(root + QStringLiteral("/local_database.db")), 0600u);
    EXPECT_EQ(modeOf(outside), 0644u) << "a link's target outside is left alone";
    // The result counts entries changed, not entries visited, so a second run gives 0.
    EXPECT_EQ(vel::narrowToOwner(root), 0) << "nothing left to narrow";
    EXPECT_EQ(vel::narrowToOwner(env.path(QStringLiteral("missing"))), 0);
}

// Part files of downloads a killed session left behind go at the next start; this session's
// own, other files and what lies behind a link stay.
TEST(StalePartFiles, PartsOlderThanTheSessionAreRemovedAndLinksAreNotFollowed) {
    vel::test::TempEnv env;
    const QString root = env.path(QStringLiteral("data/velora"));
    const QString outside = env.path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/files/T-1")));
    ASSERT_TRUE(QDir().mkpath(outside));
    const QDateTime sessionStart = QDateTime::currentDateTimeUtc();
    const QDateTime lastSession = sessionStart.addSecs(-3600);
    const QString uuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    const QString part = QStringLiteral(".download-") + uuid + QStringLiteral(".part");
    struct Entry {
        QString path;
        QDateTime written;
        bool removed;
    };
    // Removal needs both a matching name, at any depth, and a time before the session. The third
    // entry is 5 seconds too new, report.part lacks the prefix, .download-.part has nothing
    // between prefix and suffix, and the last lies outside the root.
    const Entry entries[] = {
            {root + QStringLiteral("/files/T-1/") + part, lastSession, true},
            {root + QStringLiteral("/") + part, lastSession, true},
            {root + QStringLiteral("/files/T-1/.download-") + QStringLiteral("1.part"), sessionStart.addSecs(5), false},
            {root + QStringLiteral("/files/T-1/report.part"), lastSession, false},
            {root + QStringLiteral("/files/T-1/.download-.part"), lastSession, false},
            {outside + QStringLiteral("/") + part, lastSession, false},
    };
    for (const Entry &e : entries) {
        QFile f(e.path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << e.path.toStdString();
        f.write("half");
        f.close();
        // setFileTime needs an open file, and the time is set after the content is flushed so that
        // the write cannot renew it. ReadWrite keeps the content, where WriteOnly would truncate
        // it.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(e.written, QFileDevice::FileModificationTime));
        f.close();
    }
    // A link named as a part, and a linked folder holding one: neither is followed or removed.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/") + part, root + QStringLiteral("/files/.download-link.part")));
    // Through this link the old outside part also appears below the root; following it would raise
    // the count below to 3.
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/files/linked")));

    EXPECT_EQ(vel::removeStaleDownloadParts(root, sessionStart), 2);
    for (const Entry &e : entries) EXPECT_EQ(QFile::exists(e.path), !e.removed) << e.path.toStdString();
    // Asks about the link itself, whereas QFile::exists would answer for its target.
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/files/.download-link.part")).isSymLink());
    EXPECT_EQ(vel::removeStaleDownloadParts(root, sessionStart), 0);
    EXPECT_EQ(vel::removeStaleDownloadParts(env.path(QStringLiteral("missing")), sessionStart), 0);
}

} // namespace owner_only_files_test
