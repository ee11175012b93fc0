/*
 * Checks the program's host layer at two levels. The first tests call argument conversion, library
 * loading, the window and the choice of display libraries directly in this process, while the
 * later ones run the built program as a child process. The child runs get their environment from
 * childEnv, which points the data, config and cache folders into a temporary tree. Except where
 * the program must end by itself, a child run reads merged output until an expected line appears,
 * sends SIGTERM and waits for the exit. Exit status and files are examined only after that, when
 * the child can no longer change them.
 */
#include "app_loader.h"
#include "command_line.h"
#include "display_libraries.h"
#include "host_window.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <optional>

TEST(CommandLine, SkipsProgramPathAndKeepsPositionsOfInvalidArguments) {
    // ASCII text takes one byte and one UTF-16 unit for each character, so 40000 characters pass
    // the limit of 32767 units and the cut can be read directly from the byte count.
    const std::string longArg(40000, 'a');
    // The byte 0xff can never occur in UTF-8, so the third argument is surely invalid. It stands
    // before a truly empty one and two valid ones, so dropping it instead of blanking it would
    // shift all later positions.
    const char *argv[] = {"/usr/bin/velora_app", "plain", "\xd0\x9f\xd1\x80\xd0\xb8", "bad\xff\xfe", "",
                          longArg.c_str(),       "last"};
    const auto args = host::commandLineArgumentsUtf8(7, argv);
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[0], "plain");
    EXPECT_EQ(args[1], "\xd0\x9f\xd1\x80\xd0\xb8");
    EXPECT_EQ(args[2], "") << "invalid UTF-8 arrives empty in its place";
    EXPECT_EQ(args[3], "");
    EXPECT_EQ(args[4].size(), 32767u) << "cut at 32 767 UTF-16 units";
    EXPECT_EQ(args[5], "last");
    // With a count of 1 there is only the program path, and skipping it leaves an empty list.
    EXPECT_TRUE(host::commandLineArgumentsUtf8(1, argv).empty());
}

TEST(AppLoader, MissingOrBrokenLibraryFailsWithAMessage) {
    host::AppLoader missing;
    EXPECT_FALSE(missing.load("/nonexistent/data/app.so"));
    EXPECT_TRUE(missing.error().contains("missing"));

    QTemporaryDir dir;
    const QString bogus = dir.filePath("app.so");
    QFile f(bogus);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an ELF file");
    // Closing flushes the buffered text to disk, so the loader meets a file that exists but has
    // the wrong content, not an empty one.
    f.close();
    host::AppLoader broken;
    EXPECT_FALSE(broken.load(bogus));
    EXPECT_TRUE(broken.error().contains("cannot be loaded"));
}

TEST(HostWindow, LogicalGeometryAndChildFillsIt) {
    host::HostWindow w;
    ASSERT_TRUE(w.createMainWindow("Velora", QPoint(10, 10), QSize(1280, 720)));
    // Nothing here gives the child a size or a layout, so a geometry equal to the window's whole
    // area can only come from the window itself.
    auto *child = new QWidget(&w);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Velora");
    EXPECT_EQ(w.size(), QSize(1280, 720));
    EXPECT_EQ(child->geometry(), w.rect());
}

TEST(NarrowWindowHost, TheWindowIsNeverSmallerThanItsContentAllows) {
    host::HostWindow w;
    ASSERT_TRUE(w.createMainWindow("Velora", QPoint(10, 10), QSize(1280, 720)));
    // The child gets its minimum size while it has no parent, so the window has to take over a
    // limit that was set before the child joined it.
    auto *child = new QWidget;
    child->setMinimumSize(640, 520);
    child->setParent(&w);
    w.show();
    EXPECT_EQ(w.minimumSize(), QSize(640, 520));
    // Both sides are below the child's minimum, 300 under 640 and 200 under 520, so width and
    // height must each be held at the limit.
    w.resize(300, 200);
    EXPECT_EQ(w.size(), QSize(640, 520));
    EXPECT_EQ(child->geometry(), w.rect());
}

// The libraries mapped before the connection to the display are the ones the toolkit itself
// loads for that start: the X11 plug-in, the cursor library and the keyboard's input context,
// and none when the start will not use X11.
TEST(DisplayLibraries, FollowThePlatformAndTheInputContextTheStartUses) {
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::vector<std::pair<const char *, const char *>> env; // nullptr: unset
        std::vector<std::string> endings;                       // of each library, in order
    };
    // The two plug-ins are expected as paths and the cursor library as a bare name, which is left
    // to the dynamic linker's search. Only the endings are compared because the plug-in folder
    // differs between machines.
    const std::vector<std::string> x11 = {"/platforms/libqxcb.so", "libXcursor.so.1",
                                          "/platforminputcontexts/libcomposeplatforminputcontextplugin.so"};
    const std::vector<Case> cases = {
            {"an X11 session", {"velora"}, {}, x11},
            {"X11 named", {"velora"}, {{"QT_QPA_PLATFORM", "xcb"}}, x11},
            {"X11 first of a list", {"velora"}, {{"QT_QPA_PLATFORM", "xcb;wayland"}}, x11},
            {"another platform", {"velora"}, {{"QT_QPA_PLATFORM", "offscreen"}}, {}},
            {"another platform argued", {"velora", "-platform", "offscreen"}, {{"QT_QPA_PLATFORM", "xcb"}}, {}},
            {"a Wayland session", {"velora"}, {{"XDG_SESSION_TYPE", "wayland"}}, {}},
            {"no display", {"velora"}, {{"DISPLAY", nullptr}}, {}},
            {"ibus typing",
             {"velora"},
             {{"QT_IM_MODULE", "ibus"}},
             {"/platforms/libqxcb.so", "libXcursor.so.1",
              "/platforminputcontexts/libibusplatforminputcontextplugin.so"}},
            {"another input context",
             {"velora"},
             {{"QT_IM_MODULE", "fcitx"}},
             {"/platforms/libqxcb.so", "libXcursor.so.1"}},
    };
    for (const Case &c : cases) {
        // An X11 session by default; each case changes what it names.
        std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved;
        // Records the present value before changing it. A variable that both the defaults and the
        // case set is recorded twice, first with its real value and then with the default.
        auto set = [&](const char *name, const char *value) {
            // The optional keeps a variable that was unset apart from one set to an empty value,
            // so that the restore can unset the former again.
            saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            if (value) qputenv(name, value);
            else qunsetenv(name);
        };
        set("DISPLAY", ":99");
        set("QT_QPA_PLATFORM", nullptr);
        set("XDG_SESSION_TYPE", "x11");
        set("WAYLAND_DISPLAY", nullptr);
        set("QT_IM_MODULE", nullptr);
        // Runs after the defaults so that the case's own values win.
        for (const auto &[name, value] : c.env) set(name, value);
        // Has to run while the case's environment is in place, so it stands between the last
        // change and the restore.
        const std::vector<std::string> got = host::displayLibraries(c.args);
        // Undoes the changes backwards so that the oldest record is applied last. If
        // QT_QPA_PLATFORM was "offscreen" before the test, the records for the "xcb" case are
        // "offscreen", then unset; going backwards ends at "offscreen", going forwards would leave
        // it unset for later tests.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            if (it->second) qputenv(it->first.constData(), *it->second);
            else qunsetenv(it->first.constData());
        // Comes after the restore because a failed ASSERT returns from the test at once and would
        // leave the changed environment behind. Equal sizes also keep the index into the endings
        // within range below.
        ASSERT_EQ(got.size(), c.endings.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(QString::fromStdString(got[i]).endsWith(QString::fromStdString(c.endings[i])))
                    << c.name << ": " << got[i];
            // A path names the file the toolkit loads from its own plug-in folder.
            if (got[i].front() == '/') EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(got[i]))) << got[i];
        }
    }
}

// The window stays hidden while the start-up waits (a keychain prompt), and appears with the
// application's first view in it.
TEST(HostWindow, ShowsWithItsFirstViewNotBefore) {
    host::HostWindow w;
    ASSERT_TRUE(w.createMainWindow("Velora", QPoint(10, 10), QSize(1280, 720)));
    int shown = 0;
    w.showWithFirstContent([&] { ++shown; });
    auto *view = new QWidget(&w); // made, not yet shown: the start-up is still waiting
    // Gives the window a chance to react to the new child, so that showing too early would be
    // caught by the next two checks.
    QApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(shown, 0);
    view->show();
    // The window may appear in a later turn of the event loop, so this waits instead of checking
    // right after the view's show.
    EXPECT_TRUE(vel::test::waitUntil([&] { return w.isVisible(); }, 2000));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->geometry(), w.rect());
    EXPECT_FALSE(w.waitsForContent());
}

namespace {
// Whether every pixel the window's backing store holds is `colour`.
bool storedAllOf(host::HostWindow &w, QRgb colour) {
    QPaintDevice *device = w.backingStore() ? w.backingStore()->paintDevice() : nullptr;
    // The type check is what makes the cast to QImage below valid.
    if (!device || device->devType() != QInternal::Image) return false;
    const auto *image = static_cast<const QImage *>(device);
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x)
            if (image->pixel(x, y) != colour) return false;
    // A null image has no rows, so the loop finds no mismatch in it; this keeps such an image from
    // counting as filled.
    return !image->isNull();
}
} // namespace

// Runs the same window through both orders: preparation finished before the show, and preparation
// cut short by it. In the second case no events are processed between the request and the show, so
// the preparation is still unfinished when the window gets its view.
TEST(HostWindow, TheFirstFramesMemoryIsPreparedWhileHiddenAndNeverWrittenOverOnceShown) {
    struct Case {
        const char *name;
        bool showBeforeAllIsWritten;
    };
    for (const Case &c : {Case{"prepared whole, then shown", false}, Case{"shown while still preparing", true}}) {
        host::HostWindow w;
        ASSERT_TRUE(w.createMainWindow("Velora", QPoint(10, 10), QSize(1280, 720)));
        // Asking for the window id makes Qt create the native window without showing it.
        w.winId();
        w.prepareFirstFrame();
        EXPECT_FALSE(w.firstFramePrepared()) << c.name << ": the memory is written in the turns after";
        if (!c.showBeforeAllIsWritten)
            ASSERT_TRUE(vel::test::waitUntil([&] { return w.firstFramePrepared(); }, 5000)) << c.name;
        auto *view = new QWidget(&w);
        // A plain child widget does not paint its own background unless this is set. With it the
        // view fills the window with one colour, which makes any foreign pixel detectable.
        view->setAutoFillBackground(true);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Window, QColor(0x20, 0x80, 0x40));
        view->setPalette(palette);
        w.showWithFirstContent([] {});
        view->show();
        ASSERT_TRUE(vel::test::waitUntil([&] { return storedAllOf(w, qRgb(0x20, 0x80, 0x40)); }, 5000))
                << c.name << ": the first frame holds the view";
        // Runs on for a while after the first good frame, since a preparation step still queued
        // could overwrite it only later.
        vel::test::pump(20);
        EXPECT_TRUE(storedAllOf(w, qRgb(0x20, 0x80, 0x40))) << c.name << ": nothing wrote over the shown frame";
        if (c.showBeforeAllIsWritten) EXPECT_FALSE(w.firstFramePrepared()) << c.name << ": stopped at the show";
    }
}

namespace {
// Starts from the test's own environment, so that the program still finds its libraries and tools,
// and replaces just the platform and the three XDG folders. The offscreen platform lets it run
// without a display.
QProcessEnvironment childEnv(const vel::test::TempEnv &env) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("XDG_DATA_HOME", env.dataHome());
    e.insert("XDG_CONFIG_HOME", env.configHome());
    e.insert("XDG_CACHE_HOME", env.cacheHome());
    return e;
}
} // namespace

TEST(VeloraApp, StartsTheLibraryAndEndsCleanlyOnSigterm) {
    vel::test::TempEnv env;
    QProcess app;
    app.setProcessEnvironment(childEnv(env));
    // Log lines may come on either output stream; merging them lets one buffer be searched for
    // all.
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(VELORA_APP_BINARY, {"--some-arg"});
    ASSERT_TRUE(app.waitForStarted(10000));
    QByteArray out;
    // Polls up to 200 times for at most 100 ms, about 20 seconds in all. The buffer accumulates
    // across reads, so a mark split between two reads is still found.
    for (int i = 0; i < 200 && !out.contains("Total initialization time"); ++i) {
        app.waitForReadyRead(100);
        out += app.readAll();
    }
    EXPECT_TRUE(out.contains("LogSink prepared: ")) << out.constData();
    EXPECT_TRUE(out.contains("TimeZones initialized: ")) << out.constData();
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    // A process killed by an unhandled SIGTERM is reported as CrashExit, so this shows that the
    // program handled the signal and ended by itself.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);

    // The started application leaves its database at version 38 and today's log file.
    const QString dbFile = env.dataHome() + "/velora/local_database.db";
    ASSERT_TRUE(QFile::exists(dbFile)) << dbFile.toStdString();
    QProcess sqlite;
    sqlite.start("sqlite3", {dbFile, "pragma user_version;"});
    // The version is compared only if the sqlite3 tool ran successfully; on a machine without it
    // this check is skipped.
    if (sqlite.waitForFinished(5000) && sqlite.exitCode() == 0) EXPECT_EQ(sqlite.readAll().trimmed(), "38");
    const QDate today = QDate::currentDate();
    // Month and day carry no leading zeros: 5 January 2023 gives 2023_1_5.txt.
    const QString logName = QString("%1_%2_%3.txt").arg(today.year()).arg(today.month()).arg(today.day());
    QStringList found;
    QDirIterator it(env.cacheHome(), {logName}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) found << it.next();
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const QString &p) {
        return p.contains("/diagnostics/logs/");
    })) << found.join(", ").toStdString();
}

TEST(VeloraApp, AStartWithAStoredSignedInIdentityRunsAndEndsCleanly) {
    // A login, a uid and a session on disk, as a signed-in user leaves them: the start binds the
    // session, updates task visibility through the write queue and must neither crash nor abort.
    vel::test::TempEnv env;
    const QString dir = env.configHome() + "/velora";
    QDir().mkpath(dir + "/private");
    QFile prefs(dir + "/preferences.json");
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write(R"({"userLogin.key":"someone@example.invalid","userUid.key":"0A1B2C3D-0000-0000-0000-000000000001"})");
    prefs.close();
    QFile secrets(dir + "/private/secrets.json");
    ASSERT_TRUE(secrets.open(QIODevice::WriteOnly));
    secrets.write(R"({"sessionId.key":"S-1"})");
    secrets.close();
    secrets.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QProcess app;
    QProcessEnvironment e = childEnv(env);
    e.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent-bus"); // the owner-only file is used
    app.setProcessEnvironment(e);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(VELORA_APP_BINARY, {});
    ASSERT_TRUE(app.waitForStarted(10000));
    QByteArray out;
    // Also stops when the program dies, so a crash at start is reported at once instead of after
    // the full 30 seconds.
    for (int i = 0; i < 300 && !out.contains("Total initialization time") && app.state() == QProcess::Running; ++i) {
        app.waitForReadyRead(100);
        out += app.readAll();
    }
    EXPECT_TRUE(out.contains("Dependencies initialized: ")) << out.constData();
    // Must hold before the signal is sent: QProcess gives 0 as the id of a process that is not
    // running, and kill with 0 signals the caller's whole process group, the test included.
    ASSERT_EQ(app.state(), QProcess::Running) << out.constData();
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    // Collects what was written between the start-up mark and the exit, so the sanitizer check
    // below covers the shutdown too.
    out += app.readAll();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << out.constData();
    EXPECT_EQ(app.exitCode(), 0) << out.constData();
    EXPECT_FALSE(out.contains("AddressSanitizer")) << out.constData();
}

TEST(VeloraApp, ACorruptDatabaseIsNamedAndLeftAsItWas) {
    vel::test::TempEnv env;
    const QString dbFile = env.dataHome() + "/velora/local_database.db";
    QDir().mkpath(env.dataHome() + "/velora");
    // Bytes of 'x' lack the header that begins an SQLite file, so the file cannot be opened as a
    // database.
    const QByteArray garbage(8192, 'x');
    {
        // The inner scope closes the file, and so flushes it, before the program starts.
        QFile f(dbFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    QProcess app;
    app.setProcessEnvironment(childEnv(env));
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(VELORA_APP_BINARY, {});
    ASSERT_TRUE(app.waitForStarted(10000));
    QByteArray out;
    for (int i = 0; i < 300 && !out.contains("Start-up failed") && app.state() == QProcess::Running; ++i) {
        app.waitForReadyRead(100);
        out += app.readAll();
    }
    // The failure and its cause reach the log; the program stays up with its message in the window.
    EXPECT_TRUE(out.contains("Start-up failed")) << out.constData();
    ASSERT_EQ(app.state(), QProcess::Running) << out.constData();
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    QFile f(dbFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing the full content catches a repaired, emptied or recreated database, not just a
    // missing one.
    EXPECT_EQ(f.readAll(), garbage);
}

TEST(VeloraApp, MissingLibraryExitsWithCodeOne) {
    vel::test::TempEnv env;
    // A copy of the program without data/app.so beside it.
    QTemporaryDir dir;
    const QString copy = dir.filePath("velora_app");
    ASSERT_TRUE(QFile::copy(VELORA_APP_BINARY, copy));
    // Carries over the execute permission, which the copy needs to be started.
    QFile::setPermissions(copy, QFile::permissions(VELORA_APP_BINARY));
    QProcess app;
    app.setProcessEnvironment(childEnv(env));
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(copy, {});
    // No signal is sent here, so the program has to give up by itself within the ten seconds.
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 1);
    EXPECT_TRUE(app.readAll().contains("missing"));
}

TEST(VeloraApp, StartingLeavesTheUsersDocumentsAloneAndKeepsItsLogsPrivate) {
    vel::test::TempEnv env;
    // A file of the user's own that happens to be named like a log of a day long past.
    const QString own = env.path("home/Documents/logs/2023_1_5.txt");
    QDir().mkpath(QFileInfo(own).absolutePath());
    {
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("my own notes");
    }
    QProcess app;
    app.setProcessEnvironment(childEnv(env));
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(VELORA_APP_BINARY, {});
    ASSERT_TRUE(app.waitForStarted(10000));
    QByteArray out;
    while (!out.contains("Total initialization time") && app.waitForReadyRead(30000)) out += app.readAll();
    ASSERT_TRUE(out.contains("Total initialization time")) << out.constData();
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));

    QFile f(own);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the user's file was moved away";
    EXPECT_EQ(f.readAll(), "my own notes");

    // Logs hold names, e-mails and task titles: private folders, owner-only files.
    const QString root = env.cacheHome() + "/velora/diagnostics";
    // All group and other bits together. A folder with mode 0700 leaves 0 after masking and
    // passes; with 0750 the group's read and execute bits remain and it fails.
    const auto kind = QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther |
            QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup;
    ASSERT_TRUE(QFileInfo(root).isDir());
    // The iterator below yields only what lies inside the root, so the root's own permissions are
    // checked here.
    EXPECT_EQ((QFileInfo(root).permissions() & kind).toInt(), 0);
    int files = 0;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        EXPECT_EQ((info.permissions() & kind).toInt(), 0) << info.filePath().toStdString();
        // Adds 1 for a file and 0 for a folder.
        files += info.isFile();
    }
    // Keeps the loop from passing merely because the folder was empty or nearly so.
    EXPECT_GE(files, 4);
}
