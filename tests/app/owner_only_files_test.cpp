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

unsigned modeOf(const QString &path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

// Every entry under root (itself included) whose mode lets anyone but the owner in.
QString openToOthers(const QString &root) {
    QStringList out;
    if (modeOf(root) & 077) out << QStringLiteral("%1 %2").arg(root).arg(modeOf(root), 0, 8);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).isSymLink()) continue;
        if (modeOf(path) & 077) out << QStringLiteral("%1 %2").arg(path).arg(modeOf(path), 0, 8);
    }
    return out.join(u'\n');
}

struct RestoreMask {
    unsigned saved = ::umask(022);
    ~RestoreMask() { ::umask(saved); }
};

TEST(OwnerOnlyFiles, WhatTheProgramWritesIsOwnerOnly) {
    RestoreMask mask;
    vel::test::TempEnv env;
    vel::makeNewFilesOwnerOnly();
    const QString data = env.path(QStringLiteral("data/velora"));
    {
        vel::SqfliteService db;
        vel::test::waitFor(db.initDatabase(data), 30000);
        db.database().execute(QStringLiteral("CREATE TABLE IF NOT EXISTS probe(x)"));
        db.database().execute(QStringLiteral("INSERT INTO probe VALUES (1)"));
        ASSERT_TRUE(QFile::exists(data + QStringLiteral("/local_database.db-wal")));
        // An attachment folder and a picture, as the discussions and covers write them.
        ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/files/T-1")));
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
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/files/link.txt")));

    EXPECT_GE(vel::narrowToOwner(root), 4);
    EXPECT_EQ(openToOthers(root), QString());
    EXPECT_EQ(modeOf(root + QStringLiteral("/files/T-1")), 0700u);
    EXPECT_EQ(modeOf(root + QStringLiteral("/local_database.db")), 0600u);
    EXPECT_EQ(modeOf(outside), 0644u) << "a link's target outside is left alone";
    EXPECT_EQ(vel::narrowToOwner(root), 0) << "nothing left to narrow";
    EXPECT_EQ(vel::narrowToOwner(env.path(QStringLiteral("missing"))), 0);
}

} // namespace owner_only_files_test
