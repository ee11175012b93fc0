// `cmake --install` of the built tree into a scratch prefix: the layout a desktop expects, and the
// installed program starting from there with its library and pictures.
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <gtest/gtest.h>

namespace install_rule_test {

QString readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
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

    const QString metainfo = at("share/metainfo/app.velora.Velora.metainfo.xml");
    EXPECT_TRUE(readAll(metainfo).contains("<launchable type=\"desktop-id\">velora.desktop</launchable>"));
    const QString validator = QStandardPaths::findExecutable("appstreamcli");
    if (!validator.isEmpty()) {
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {"validate", "--no-net", metainfo});
        ASSERT_TRUE(validate.waitForFinished(60000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().constData();
    }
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
