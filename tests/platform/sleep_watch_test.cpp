/*
 * Drives vel::SleepWatch over a private bus daemon, where a test connection takes the login
 * manager's service name and sends PrepareForSleep by hand. The watch has a connection of its own,
 * so a signal crosses the bus and shows up in the counter once the event loop runs. The service
 * name has to be registered before the signals go out, because the same signal from a connection
 * without that name must not count.
 */
#include "platform/sleep_watch/sleep_watch.h"
#include "support/private_bus.h"
#include "support/wait.h"

#include <QDBusMessage>
#include <gtest/gtest.h>

namespace {
void prepareForSleep(QDBusConnection &logind, bool start) {
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(vel::SleepWatch::kPath),
                                                     QString::fromLatin1(vel::SleepWatch::kInterface),
                                                     QStringLiteral("PrepareForSleep"));
    signal << start;
    ASSERT_TRUE(logind.send(signal));
}
} // namespace

TEST(SleepWatch, EachResumeFromSleepIsReportedOnce) {
    vel::test::PrivateBus bus;
    if (!bus.available()) GTEST_SKIP() << "dbus-daemon is not installed";
    QDBusConnection logind = bus.connect();
    ASSERT_TRUE(logind.isConnected());
    ASSERT_TRUE(logind.registerService(QString::fromLatin1(vel::SleepWatch::kService)));

    vel::SleepWatch watch(bus.connect());
    ASSERT_TRUE(watch.isWatching());
    int wakes = 0;
    QObject::connect(&watch, &vel::SleepWatch::resumed, [&] { ++wakes; });

    prepareForSleep(logind, true); // going to sleep: nothing
    prepareForSleep(logind, false);
    ASSERT_TRUE(vel::test::waitUntil([&] { return wakes == 1; }));
    prepareForSleep(logind, true);
    prepareForSleep(logind, false);
    ASSERT_TRUE(vel::test::waitUntil([&] { return wakes == 2; }));
    // The wait above ends at the second wake, so the loop runs a little longer to let a surplus
    // report show.
    vel::test::pump(50);
    EXPECT_EQ(wakes, 2);

    // Someone else on the bus sending the same signal is not the login manager.
    QDBusConnection stranger = bus.connect();
    prepareForSleep(stranger, false);
    vel::test::pump(50);
    EXPECT_EQ(wakes, 2);
}

TEST(SleepWatch, NoBusMeansNoWatch) {
    vel::SleepWatch watch(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none")));
    EXPECT_FALSE(watch.isWatching());
    // Qt keeps connections in a table by name, so this one is dropped by its name.
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}
