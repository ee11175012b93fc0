// The test main: a QApplication on the offscreen platform, then GoogleTest.
#include "core/utils/logger/logger.h"

#include <QApplication>
#include <unistd.h>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A look at the pictures on another platform (xcb under Xvfb); tests themselves run offscreen.
    if (!qEnvironmentVariableIsEmpty("VELORA_TEST_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qgetenv("VELORA_TEST_PLATFORM"));
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    // The engine of the embedded web view refuses to start its sandbox as root (it would not
    // start at all): only then it runs without. Its shared GL context comes with the first web
    // view, as in the program.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velora_tests"));
    QApplication::setOrganizationName(QStringLiteral("velora"));
    // Tests read their own log sinks; the console stays quiet unless asked for.
    vel::logger().setConsoleEnabled(qEnvironmentVariableIsSet("VELORA_TEST_LOG"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
