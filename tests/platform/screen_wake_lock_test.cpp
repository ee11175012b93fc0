// The screen wake lock over D-Bus, on a private bus: the screen saver is asked to inhibit and
// let go with its cookie; a lock let go before the answer is let go when the answer comes; a
// session without the service still counts the lock as taken.

#include "platform/wake_lock/screen_wake_lock.h"
#include "support/private_bus.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace vel;

namespace {

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList reasons;
    QList<uint> released;
    uint next = 41;

public Q_SLOTS:
    uint Inhibit(const QString &, const QString &reason) {
        reasons << reason;
        return ++next;
    }
    void UnInhibit(uint cookie) { released << cookie; }
};

} // namespace

TEST(ScreenWakeLock, TheScreenSaverIsInhibitedAndLetGoAndAMissingServiceStillCountsAsOn) {
    test::PrivateBus bus;
    if (!bus.available()) GTEST_SKIP() << "dbus-daemon is not installed";
    QDBusConnection service = bus.connect();
    FakeScreenSaver saver;
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                       QDBusConnection::ExportAllSlots));

    DbusScreenWakeLock lock(bus.connect());
    lock.acquire(QStringLiteral("Voice task"));
    lock.acquire(QStringLiteral("again"));
    EXPECT_TRUE(lock.held()) << "on at once, the window does not wait";
    ASSERT_TRUE(test::waitUntil([&] { return lock.cookie() != 0; }));
    EXPECT_EQ(saver.reasons, QStringList{QStringLiteral("Voice task")}) << "taking it twice holds one lock";
    lock.release();
    EXPECT_FALSE(lock.held());
    ASSERT_TRUE(test::waitUntil([&] { return !saver.released.isEmpty(); }));
    EXPECT_EQ(saver.released, QList<uint>{42});

    // Let go before the service answered: the late cookie is let go too.
    lock.acquire(QStringLiteral("short"));
    lock.release();
    ASSERT_TRUE(test::waitUntil([&] { return saver.released.size() == 2; }));
    EXPECT_EQ(saver.released.last(), 43u);
    EXPECT_EQ(lock.cookie(), 0u);

    // A session without the service.
    test::PrivateBus empty;
    DbusScreenWakeLock none(empty.connect());
    none.acquire(QStringLiteral("Voice task"));
    test::pump(50);
    EXPECT_TRUE(none.held());
    none.release();
    EXPECT_FALSE(none.held());
}

#include "screen_wake_lock_test.moc"
