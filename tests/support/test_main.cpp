// The test main: a QApplication on the offscreen platform, then GoogleTest.
#include "core/utils/logger/logger.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A look at the pictures on another platform (xcb under Xvfb); tests themselves run offscreen.
    if (!qEnvironmentVariableIsEmpty("VELORA_TEST_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qgetenv("VELORA_TEST_PLATFORM"));
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velora_tests"));
    QApplication::setOrganizationName(QStringLiteral("velora"));
    // Tests read their own log sinks; the console stays quiet unless asked for.
    vel::logger().setConsoleEnabled(qEnvironmentVariableIsSet("VELORA_TEST_LOG"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
