// The reduced-motion preference from the settings portal on a private session bus.

#include "platform/appearance/reduced_motion_portal.h"
#include "support/private_bus.h"
#include "support/wait.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <gtest/gtest.h>

using namespace vel;

namespace {

// A settings portal that answers ReadOne (or, as an old portal, only Read) from a value table.
class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QVariant value = QVariant::fromValue(uint(1));  // reduced-motion
    QVariant scheme = QVariant::fromValue(uint(1)); // color-scheme
    // Set before the reader is created, so that its first ReadOne already meets the refusal.
    bool old = false;
    // Counts both methods, so a refused ReadOne followed by a Read makes 2.
    int reads = 0;

public Q_SLOTS:
    QDBusVariant ReadOne(const QString &ns, const QString &key, const QDBusMessage &msg) {
        ++reads;
        if (old) {
            // The delayed reply stops Qt from sending the return value, so the error sent by hand
            // is the only answer and the empty variant goes nowhere.
            msg.setDelayedReply(true);
            _bus->send(msg.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no ReadOne")));
            return {};
        }
        return answer(ns, key);
    }
    QDBusVariant Read(const QString &ns, const QString &key) {
        ++reads;
        // Read wraps the value in one more variant.
        return QDBusVariant(QVariant::fromValue(answer(ns, key)));
    }

public:
    // Borrowed, and needed only to send the refusal; start() sets it before the object is
    // exported.
    QDBusConnection *_bus = nullptr;

private:
    QDBusVariant answer(const QString &ns, const QString &key) {
        if (ns == QLatin1String(ReducedMotionPortal::kNamespace) && key == QLatin1String(ReducedMotionPortal::kKey))
            return QDBusVariant(value);
        if (ns == QLatin1String(ColorSchemePortal::kNamespace) && key == QLatin1String(ColorSchemePortal::kKey))
            return QDBusVariant(scheme);
        // Any other key gets 0 and not an error, so a reader asking for the wrong key sees "no
        // preference" and fails the checks for a set value.
        return QDBusVariant(QVariant::fromValue(uint(0)));
    }
};

// The order of the members matters: portalBus is made from bus, and destruction runs the other
// way, portal first and the bus last. Without a daemon portalBus is an unconnected placeholder.
struct PortalFixture {
    test::PrivateBus bus;
    QDBusConnection portalBus = bus.available() ? bus.connect() : QDBusConnection(QString());
    FakeSettingsPortal portal;
    bool start() {
        if (!bus.available()) return false;
        portal._bus = &portalBus;
        return portalBus.registerService(QString::fromLatin1(ReducedMotionPortal::kService)) &&
                portalBus.registerObject(QString::fromLatin1(ReducedMotionPortal::kPath), &portal,
                                         QDBusConnection::ExportAllSlots);
    }
    void changeSetting(const QString &ns, const QString &key, const QVariant &v) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(ReducedMotionPortal::kPath),
                                                         QString::fromLatin1(ReducedMotionPortal::kInterface),
                                                         QStringLiteral("SettingChanged"));
        // The signal declares its value as a variant. Without the QDBusVariant wrapper a bare uint
        // would be sent and the signature would not match.
        signal << ns << key << QVariant::fromValue(QDBusVariant(v));
        portalBus.send(signal);
    }
};

} // namespace

TEST(ReducedMotionPortal, ReadsThePreferenceAndFollowsItsChanges) {
    PortalFixture f;
    if (!f.bus.available()) GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(f.start());
    ReducedMotionPortal reader(f.bus.connect());
    EXPECT_FALSE(reader.reduced()); // never waits: no reduction until the answer
    ASSERT_TRUE(test::waitUntil([&] { return reader.answered(); }));
    EXPECT_TRUE(reader.reduced());

    QList<bool> changes;
    QObject::connect(&reader, &ReducedMotionPortal::changed, [&](bool r) { changes << r; });
    f.changeSetting(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                    QVariant::fromValue(uint(0)));
    f.changeSetting(QString::fromLatin1(ReducedMotionPortal::kNamespace),
                    QString::fromLatin1(ReducedMotionPortal::kKey), QVariant::fromValue(uint(0)));
    ASSERT_TRUE(test::waitUntil([&] { return !changes.isEmpty(); }));
    // Two signals were sent but only one change may be reported, the step from reduced to not
    // reduced.
    EXPECT_EQ(changes, QList<bool>{false});
    EXPECT_FALSE(reader.reduced());
    // An unknown level means no preference.
    f.changeSetting(QString::fromLatin1(ReducedMotionPortal::kNamespace),
                    QString::fromLatin1(ReducedMotionPortal::kKey), QVariant::fromValue(uint(7)));
    // The value stays false, so there is no change to wait for; a fixed pump gives the signal time
    // to arrive.
    test::pump(50);
    EXPECT_FALSE(reader.reduced());
}

TEST(ReducedMotionPortal, AnOldPortalIsReadThroughReadAndNoPortalMeansNoReduction) {
    PortalFixture f;
    if (!f.bus.available()) GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(f.start());
    f.portal.old = true;
    ReducedMotionPortal reader(f.bus.connect());
    ASSERT_TRUE(test::waitUntil([&] { return reader.answered(); }));
    EXPECT_TRUE(reader.reduced());
    // One refused ReadOne and one Read, with no further retries.
    EXPECT_EQ(f.portal.reads, 2);

    test::PrivateBus empty; // a session without a portal
    // With no service on the bus the reader must keep its default and must not claim an answer.
    ReducedMotionPortal none(empty.connect());
    test::pump(100);
    EXPECT_FALSE(none.reduced());
    EXPECT_FALSE(none.answered());
}

// The preference has three states: level 1 is dark, 2 is light, and the other levels tried here
// mean none, given as an empty optional.
TEST(ColorSchemePortal, ReadsTheDesktopsLightOrDarkPreferenceAndFollowsItsChanges) {
    PortalFixture f;
    if (!f.bus.available()) GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(f.start());
    ColorSchemePortal reader(f.bus.connect());
    EXPECT_EQ(reader.prefersDark(), std::nullopt); // never waits: no preference until the answer
    ASSERT_TRUE(test::waitUntil([&] { return reader.answered(); }));
    EXPECT_EQ(reader.prefersDark(), std::optional<bool>(true));

    int changes = 0;
    QObject::connect(&reader, &ColorSchemePortal::changed, [&] { ++changes; });
    // Ordered so that each step alters the result, from the initial dark to light, none, dark and
    // none again. A repeated result might send no change and leave the wait below to time out.
    const struct {
        uint level;
        std::optional<bool> dark;
    } cases[] = {{2, false}, {0, std::nullopt}, {1, true}, {9, std::nullopt}};
    for (const auto &c : cases) {
        // Taken before the signal, so the wait ends on a change caused by this case and not by an
        // earlier one.
        const int before = changes;
        f.changeSetting(QString::fromLatin1(ColorSchemePortal::kNamespace),
                        QString::fromLatin1(ColorSchemePortal::kKey), QVariant::fromValue(c.level));
        ASSERT_TRUE(test::waitUntil([&] { return changes > before; })) << c.level;
        EXPECT_EQ(reader.prefersDark(), c.dark) << c.level;
    }
    // Another key of the same namespace is not this preference.
    f.changeSetting(QString::fromLatin1(ReducedMotionPortal::kNamespace),
                    QString::fromLatin1(ReducedMotionPortal::kKey), QVariant::fromValue(uint(2)));
    test::pump(50);
    // The last case left no preference. Had the key been ignored, level 2 would have turned it
    // into light.
    EXPECT_EQ(reader.prefersDark(), std::nullopt);
}

#include "reduced_motion_portal_test.moc"
