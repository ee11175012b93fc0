// The Debian package, made by `cpack -G DEB` from the install rules into a scratch folder: its
// name and control file (dependencies read from the libraries the program links), its contents
// (no cache of a staging tree, the copyright notice), and the program unpacked with `dpkg-deb -x`
// into a scratch root, starting offscreen from there with its library and pictures.
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>

namespace debian_package_test {

struct Command {
    // Starts at -1 and keeps it unless the program exits normally, so a program that crashed,
    // timed out or never started can't be taken for one that returned 0.
    int code = -1;
    QString output;
};

// Runs a program to its end and returns its exit code with its text. Standard output and error are
// merged, so a failure message from the tool lands in the same text the tests search or print.
Command run(const QString &program, const QStringList &arguments, int timeoutMs = 300000) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Reaps the killed process first, so that whatever it printed before the kill is still
        // collected for the failure message.
        p.waitForFinished(5000);
        return Command{-1, QStringLiteral("timed out: ") + QString::fromUtf8(p.readAll())};
    }
    return Command{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

QString readAll(const QString &path) {
    QFile f(path);
    // A file that can't be opened reads as empty text; the caller's search in it then fails, and
    // no separate error is raised.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class DebianPackage : public ::testing::Test {
protected:
    // Builds the package once for the whole suite, since packing is slow. Nothing is asserted
    // here: a failed build leaves package null, and SetUp reports it for each test.
    static void SetUpTestSuite() {
        env = new vel::test::TempEnv;
        log = new QString;
        // Takes the cpack that lies beside the configured cmake, not whichever one the PATH would
        // find.
        const QString cpack = QFileInfo(QStringLiteral(VELORA_CMAKE_COMMAND)).dir().filePath(QStringLiteral("cpack"));
        const QString out = env->path(QStringLiteral("out"));
        const Command made = run(cpack, {"-G", "DEB", "--config", QStringLiteral(VELORA_BUILD_DIR "/CPackConfig.cmake"),
                                     "-B", out});
        *log = made.output;
        // dpkg ends its answer with a newline, which would otherwise end up inside the file name
        // below.
        const Command arch = run(QStringLiteral("dpkg"), {"--print-architecture"});
        architecture = new QString(arch.output.trimmed());
        const QString name = QStringLiteral("velora_%1_%2.deb").arg(VELORA_VERSION, *architecture);
        // A zero exit code isn't enough: the file must also carry the Debian style name. With
        // version 1.2.3 on amd64 that is velora_1.2.3_amd64.deb; any other name leaves package
        // null.
        if (made.code == 0 && QFileInfo(out + QLatin1Char('/') + name).isFile()) package = new QString(out + '/' + name);
    }
    static void TearDownTestSuite() {
        delete package;
        delete architecture;
        delete log;
        delete env;
        package = architecture = log = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so the bodies and field() may
    // dereference package without a check.
    void SetUp() override { ASSERT_NE(package, nullptr) << "cpack made no package:\n" << log->toStdString(); }

    // Asked for a single field, dpkg-deb prints the bare value without its name, so after trimming
    // it can be compared directly.
    static QString field(const QString &name) {
        return run(QStringLiteral("dpkg-deb"), {"--field", *package, name}).output.trimmed();
    }

    static inline vel::test::TempEnv *env = nullptr;
    static inline QString *package = nullptr;
    static inline QString *architecture = nullptr;
    static inline QString *log = nullptr;
};

TEST_F(DebianPackage, BuildsWithItsDependenciesReadFromTheLibrariesItLinks) {
    EXPECT_EQ(field("Package"), QStringLiteral("velora"));
    EXPECT_EQ(field("Version"), QStringLiteral(VELORA_VERSION));
    EXPECT_EQ(field("Architecture"), *architecture);
    EXPECT_FALSE(field("Maintainer").isEmpty());
    EXPECT_TRUE(field("Homepage").startsWith("https://"));
    // The list is searched by substring, so its order and exact version numbers may change. The
    // entries ending in "(>=" also demand a lower version bound.
    const QString depends = field("Depends");
    // From the libraries' own symbol files, with their versions: the toolkit, the database, the
    // C++ runtime; and the fonts the views fall back to.
    for (const char *dependency : {"libqt6widgets6 (>=", "libqt6network6", "libqt6websockets6", "libsqlite3-0 (>=",
                                   "libstdc++6 (>=", "libc6 (>=", "fonts-dejavu-core"})
        EXPECT_TRUE(depends.contains(QLatin1String(dependency))) << dependency << " in " << depends.toStdString();

    const QString contents = run(QStringLiteral("dpkg-deb"), {"--contents", *package}).output;
    for (const char *path : {"./usr/lib/velora/velora_app", "./usr/lib/velora/data/app.so",
                             "./usr/share/applications/velora.desktop", "./usr/share/doc/velora/copyright",
                             "./usr/share/doc/velora/changelog.gz", "./usr/share/metainfo/app.velora.Velora.metainfo.xml",
                             "./usr/share/icons/hicolor/scalable/apps/velora.svg"})
        EXPECT_TRUE(contents.contains(QLatin1String(path))) << path;
    // The link has to be relative: unpacked under a scratch root it then leads to the program in
    // that root, where an absolute one would lead to the machine's own /usr/lib.
    EXPECT_TRUE(contents.contains("./usr/bin/velora -> ../lib/velora/velora_app")) << contents.toStdString();
    // The system's caches belong to the packages that own them (their triggers refresh them).
    EXPECT_FALSE(contents.contains("mimeinfo.cache"));
    EXPECT_FALSE(contents.contains("icon-theme.cache"));
}

// Starts the unpacked program through its /usr/bin link, waits for its start-up message, looks at
// what it has mapped, then ends it with SIGTERM and judges its exit and its output.
TEST_F(DebianPackage, UnpackedIntoAScratchRootTheProgramStartsOffscreenAndFindsItsAssets) {
    const QString root = env->path(QStringLiteral("root"));
    // Extraction with -x only writes the files: it runs no maintainer scripts and installs no
    // dependencies, so the shared libraries come from the machine running the test.
    const Command unpacked = run(QStringLiteral("dpkg-deb"), {"-x", *package, root});
    ASSERT_EQ(unpacked.code, 0) << unpacked.output.toStdString();
    // The entry names the program where the package puts it.
    const QString entry = readAll(root + QStringLiteral("/usr/share/applications/velora.desktop"));
    // The newlines on both sides make this match one whole line, so extra arguments or a different
    // path would fail. %u is the desktop entry's placeholder for one URL.
    EXPECT_TRUE(entry.contains("\nExec=\"/usr/bin/velora\" %u\n")) << entry.toStdString();

    // A second environment gives the program its own data, config and cache folders, so the user's
    // settings neither affect the run nor get changed by it.
    vel::test::TempEnv home;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("XDG_DATA_HOME", home.dataHome());
    e.insert("XDG_CONFIG_HOME", home.configHome());
    e.insert("XDG_CACHE_HOME", home.cacheHome());
    // Declared after home, so when an ASSERT leaves early the process is destroyed first, and
    // QProcess kills a program that still runs.
    QProcess app;
    app.setProcessEnvironment(e);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.setWorkingDirectory(home.path(QStringLiteral(".")));
    app.start(root + QStringLiteral("/usr/bin/velora"), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    // Output is gathered across reads because the awaited message may arrive in pieces. The 60
    // seconds limit each wait, not the whole start, and the loop also ends when the program exits.
    QByteArray out;
    while (!out.contains("Total initialization time") && app.waitForReadyRead(60000)) out += app.readAll();
    ASSERT_TRUE(out.contains("Total initialization time")) << out.constData();
    // Must be read while the program still runs, as its /proc entry goes away with it. The kernel
    // lists resolved paths, hence the canonical path in the comparison.
    const QString maps = readAll(QStringLiteral("/proc/%1/maps").arg(app.processId()));
    EXPECT_TRUE(maps.contains(QFileInfo(root + QStringLiteral("/usr/lib/velora/data/app.so")).canonicalFilePath()))
            << maps.toStdString();
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    out += app.readAll();
    // A process killed by an unhandled SIGTERM counts as CrashExit, so this holds only if the
    // program catches the signal and shuts down by itself.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << out.constData();
    for (const char *complaint : {"Icon not found", "Asset not found", "application library"})
        EXPECT_FALSE(out.contains(complaint)) << out.constData();
}

// Debian's own checker finds no error in the package (its warnings and notes are advice).
TEST_F(DebianPackage, LintianReportsNoError) {
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    ASSERT_FALSE(lintian.isEmpty()) << "lintian is missing (scripts/bootstrap installs it)";
    // Lifts the cap on repeats of one tag, so that each occurrence is printed.
    const Command checked = run(lintian, {"--no-tag-display-limit", *package});
    for (const QString &line : checked.output.split(QLatin1Char('\n')))
        EXPECT_FALSE(line.startsWith("E:")) << line.toStdString();
}

} // namespace debian_package_test
