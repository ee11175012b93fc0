// `cmake --install` of the built tree into a scratch prefix: the layout a desktop expects, the
// entry and the metainfo as the desktop's own validators read them, a stripped install, and the
// installed program starting from there with its library and pictures.
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <csignal>
#include <optional>
#include <gtest/gtest.h>

namespace install_rule_test {

QString readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct ToolRun {
    int code = -1;
    QString output;
};

// A tool of the desktop, or nothing when it is not installed (scripts/bootstrap installs them).
std::optional<ToolRun> runTool(const QString &tool, const QStringList &arguments,
                           const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) return std::nullopt;
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(120000)) return ToolRun{-1, QStringLiteral("timed out")};
    return ToolRun{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// The value of a key in one group of a desktop entry.
QString entryValue(const QString &entry, const QString &group, const QString &key) {
    QString current;
    for (const QString &line : entry.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('['))) current = line.mid(1, line.size() - 2);
        else if (current == group && line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return {};
}

class InstallRule : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = new vel::test::TempEnv;
        // A blank in the prefix: the desktop entry's Exec must still name the program.
        prefix = env->path(QStringLiteral("opt/my apps"));
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(
                QStringLiteral(VELORA_CMAKE_COMMAND),
                {QStringLiteral("--install"), QStringLiteral(VELORA_BUILD_DIR), QStringLiteral("--prefix"), prefix});
        install.waitForFinished(120000);
        log = new QString(QString::fromUtf8(install.readAll()));
        installed = install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0;
    }
    static void TearDownTestSuite() {
        delete log;
        delete env;
    }
    void SetUp() override { ASSERT_TRUE(installed) << log->toStdString(); }
    static QString at(const QString &relative) { return prefix + QLatin1Char('/') + relative; }

    static inline vel::test::TempEnv *env = nullptr;
    static inline QString prefix;
    static inline QString *log = nullptr;
    static inline bool installed = false;
};

TEST_F(InstallRule, LaysOutTheProgramItsLibraryTheEntryTheIconsAndTheMetainfo) {
    const QFileInfo program(at("lib/velora/velora_app"));
    EXPECT_TRUE(program.isFile() && program.isExecutable());
    EXPECT_TRUE(QFileInfo(at("lib/velora/data/app.so")).isFile());
    EXPECT_TRUE(QFileInfo(at("lib/velora/data/web_engine.so")).isFile());
    const QFileInfo link(at("bin/velora"));
    EXPECT_TRUE(link.isSymLink());
    EXPECT_EQ(link.canonicalFilePath(), program.canonicalFilePath());

    const QString entry = readAll(at("share/applications/velora.desktop"));
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n")) << entry.toStdString();
    const QStringList lines = entry.split('\n');
    EXPECT_TRUE(lines.contains("Icon=velora")) << entry.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Exec=\"%1\" %u").arg(at("bin/velora")))) << entry.toStdString();
    EXPECT_TRUE(lines.contains("MimeType=x-scheme-handler/vel;")) << entry.toStdString();

    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage png(at(QStringLiteral("share/icons/hicolor/%1x%1/apps/velora.png").arg(size)));
        EXPECT_EQ(png.size(), QSize(size, size)) << size;
        // Drawn, not blank: the centre is the opaque orange face.
        if (!png.isNull()) EXPECT_EQ(qAlpha(png.pixel(size / 2, size / 4)), 255) << size;
    }
    EXPECT_TRUE(readAll(at("share/icons/hicolor/scalable/apps/velora.svg")).contains("<svg"));

    EXPECT_TRUE(readAll(at("share/metainfo/app.velora.Velora.metainfo.xml"))
                        .contains("<launchable type=\"desktop-id\">velora.desktop</launchable>"));
}

// What the menu and the link handler read: an entry the desktop's validator passes, found by the
// words a user types, with its "New task" action and its Russian texts; the prefix's caches
// refreshed, so that "vel:" links have their handler at once.
TEST_F(InstallRule, TheEntryValidatesHasItsKeywordsItsNewTaskActionAndItsRussianTexts) {
    const QString path = at("share/applications/velora.desktop");
    const std::optional<ToolRun> validated = runTool(QStringLiteral("desktop-file-validate"), {path});
    ASSERT_TRUE(validated) << "desktop-file-validate is missing (scripts/bootstrap installs desktop-file-utils)";
    EXPECT_EQ(validated->code, 0) << validated->output.toStdString();
    EXPECT_TRUE(validated->output.trimmed().isEmpty()) << validated->output.toStdString();

    const QString entry = readAll(path);
    const QString main = QStringLiteral("Desktop Entry");
    const QStringList keywords = entryValue(entry, main, "Keywords").split(QLatin1Char(';'));
    for (const char *word : {"tasks", "todo", "kanban", "planner"})
        EXPECT_TRUE(keywords.contains(QLatin1String(word))) << word << " in " << entry.toStdString();
    EXPECT_FALSE(entryValue(entry, main, "GenericName").isEmpty());
    EXPECT_EQ(entryValue(entry, main, "StartupWMClass"), QStringLiteral("velora"));
    EXPECT_EQ(entryValue(entry, main, "Name[ru]"), QStringLiteral("Велора"));
    for (const char *key : {"GenericName[ru]", "Comment[ru]", "Keywords[ru]"})
        EXPECT_FALSE(entryValue(entry, main, key).isEmpty()) << key;
    EXPECT_EQ(entryValue(entry, main, "Actions"), QStringLiteral("new-task;"));
    const QString action = QStringLiteral("Desktop Action new-task");
    EXPECT_EQ(entryValue(entry, action, "Name"), QStringLiteral("New task"));
    EXPECT_EQ(entryValue(entry, action, "Name[ru]"), QStringLiteral("Новая задача"));
    EXPECT_EQ(entryValue(entry, action, "Exec"),
              QStringLiteral("\"%1\" vel://app/create-task").arg(at("bin/velora")));

    // The caches of the prefix: the scheme's handler and the icons.
    EXPECT_TRUE(readAll(at("share/applications/mimeinfo.cache")).contains("x-scheme-handler/vel=velora.desktop;"));
    EXPECT_TRUE(QFileInfo(at("share/icons/hicolor/icon-theme.cache")).isFile());
    vel::test::TempEnv home;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("XDG_DATA_DIRS", at("share"));
    e.insert("XDG_DATA_HOME", home.dataHome());
    e.insert("XDG_CONFIG_HOME", home.configHome());
    if (const std::optional<ToolRun> mime = runTool(QStringLiteral("gio"), {"mime", "x-scheme-handler/vel"}, e))
        EXPECT_TRUE(mime->output.contains("velora.desktop")) << mime->output.toStdString();
}

// What a software centre reads: the metainfo passes the strict validation, with its homepage,
// its screenshots (shipped beside it), this version's release and a content rating.
TEST_F(InstallRule, TheMetainfoValidatesPedanticallyWithItsScreenshotsReleaseAndRating) {
    const QString path = at("share/metainfo/app.velora.Velora.metainfo.xml");
    const std::optional<ToolRun> validated =
            runTool(QStringLiteral("appstreamcli"), {"validate", "--pedantic", "--no-net", path});
    ASSERT_TRUE(validated) << "appstreamcli is missing (scripts/bootstrap installs appstream)";
    EXPECT_EQ(validated->code, 0) << validated->output.toStdString();
    for (const QString &line : validated->output.split(QLatin1Char('\n')))
        EXPECT_FALSE(line.startsWith("E:") || line.startsWith("W:")) << line.toStdString();

    const QString metainfo = readAll(path);
    EXPECT_FALSE(metainfo.contains("developer_name"));
    EXPECT_TRUE(metainfo.contains("<url type=\"homepage\">https://"));
    EXPECT_TRUE(metainfo.contains(QStringLiteral("<release version=\"%1\" date=\"").arg(VELORA_VERSION)))
            << "the metainfo's release is not the project's version " << VELORA_VERSION;
    EXPECT_TRUE(metainfo.contains("<content_attribute id="));
    const QRegularExpression image(QStringLiteral("<image[^>]*>https://[^<]*/([^/<]+\\.png)</image>"));
    int screenshots = 0;
    for (auto it = image.globalMatch(metainfo); it.hasNext(); ++screenshots) {
        const QString file = it.next().captured(1);
        const QImage shot(at("share/velora/screenshots/") + file);
        EXPECT_GE(shot.width(), 1000) << file.toStdString() << " is not shipped with the metainfo";
    }
    EXPECT_GE(screenshots, 1);
}

// The install is stripped: no debug information or symbol table in the program or its libraries,
// which the build tree's copies keep.
TEST_F(InstallRule, InstallsTheProgramAndItsLibrariesWithoutDebugInformation) {
    auto sections = [](const QString &file) {
        const std::optional<ToolRun> r = runTool(QStringLiteral("readelf"), {"-S", "-W", file});
        return r && r->code == 0 ? r->output : QString();
    };
    for (const char *file : {"lib/velora/velora_app", "lib/velora/data/app.so", "lib/velora/data/web_engine.so"}) {
        const QString listed = sections(at(QLatin1String(file)));
        ASSERT_FALSE(listed.isEmpty()) << file << ": readelf could not read it";
        EXPECT_FALSE(listed.contains(".debug_")) << file;
        EXPECT_FALSE(listed.contains(".symtab")) << file;
    }
    // The debug information stays beside the build, and the installed copy is smaller by at least
    // its size (a sanitizer build's code and relocations outweigh it, so no fixed ratio holds).
    const QString built = sections(QStringLiteral(VELORA_APP_LIBRARY));
    EXPECT_TRUE(built.contains(".debug_"));
    const QRegularExpression debugSection(
            QStringLiteral(R"(\]\s+\.debug_\S+\s+\S+\s+[0-9a-f]+\s+[0-9a-f]+\s+([0-9a-f]+))"));
    qint64 debugBytes = 0;
    for (auto it = debugSection.globalMatch(built); it.hasNext();)
        debugBytes += it.next().captured(1).toLongLong(nullptr, 16);
    EXPECT_GT(debugBytes, 0);
    EXPECT_LE(QFileInfo(at("lib/velora/data/app.so")).size(),
              QFileInfo(QStringLiteral(VELORA_APP_LIBRARY)).size() - debugBytes);
}

TEST_F(InstallRule, TheInstalledProgramStartsAndFindsItsLibraryAndPictures) {
    vel::test::TempEnv home;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("XDG_DATA_HOME", home.dataHome());
    e.insert("XDG_CONFIG_HOME", home.configHome());
    e.insert("XDG_CACHE_HOME", home.cacheHome());
    QProcess app;
    app.setProcessEnvironment(e);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(at("bin/velora"), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    QByteArray out;
    while (!out.contains("Total initialization time") && app.waitForReadyRead(30000)) out += app.readAll();
    ASSERT_TRUE(out.contains("Total initialization time")) << out.constData();
    // The library it runs is the installed one, found beside the installed program.
    const QString maps = readAll(QStringLiteral("/proc/%1/maps").arg(app.processId()));
    EXPECT_TRUE(maps.contains(QFileInfo(at("lib/velora/data/app.so")).canonicalFilePath())) << maps.toStdString();
    // The web view's engine waits for the first web view.
    EXPECT_FALSE(maps.contains("web_engine.so")) << maps.toStdString();
    EXPECT_FALSE(maps.contains("libQt6WebEngineCore")) << maps.toStdString();
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    out += app.readAll();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << out.constData();
    EXPECT_FALSE(out.contains("Icon not found")) << out.constData();
    EXPECT_FALSE(out.contains("Asset not found")) << out.constData();
    EXPECT_FALSE(out.contains("application library")) << out.constData();
}

} // namespace install_rule_test
