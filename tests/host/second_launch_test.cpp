/*
 * Starts the program twice with the same environment and checks, in the first process's output,
 * that the second launch passes its link over and exits with 0.
 */
#include "support/temp_env.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <csignal>

namespace {
QProcessEnvironment childEnv() {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    for (const char *v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"})
        e.insert(v, qEnvironmentVariable(v));
    return e;
}

// Text gathers in out across calls, so output read during an earlier wait still counts. A round
// adds 100 to waited even when data comes sooner: 10000 allows at most 100 reads.
bool readUntil(QProcess &p, QByteArray &out, const QByteArray &needle, int timeoutMs) {
    for (int waited = 0; !out.contains(needle) && waited < timeoutMs; waited += 100) {
        p.waitForReadyRead(100);
        out += p.readAll();
    }
    return out.contains(needle);
}
} // namespace

TEST(VeloraApp, ASecondLaunchHandsItsLinkToTheFirstAndEnds) {
    vel::test::TempEnv env;
    QProcess first;
    first.setProcessEnvironment(childEnv());
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(VELORA_APP_BINARY, {"vel://app/study/start"});
    ASSERT_TRUE(first.waitForStarted(10000));
    QByteArray out;
    ASSERT_TRUE(readUntil(first, out, "DeepLink Uri: vel://app/study/start", 20000))
            << "the launch link" << out.constData();

    // Started only once the first has logged its own link, so a running instance is there to take
    // this one.
    QProcess second;
    second.setProcessEnvironment(childEnv());
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(VELORA_APP_BINARY, {"--flag", "vel://app/board/B1/C7"});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(second.readAll().contains("Total initialization time")) << "the second launch starts nothing";

    // Only the second process was given this link, so its presence here shows the handover.
    EXPECT_TRUE(readUntil(first, out, "DeepLink Uri: vel://app/board/B1/C7", 10000)) << out.constData();
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
}
