// The time picker driven with the mouse: dial taps pick the hour then the minute, the wheels
// follow the mouse wheel, Cancel gives nothing.
#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "desktop_ui/pickers/desktop_pickers.h"
#include "platform/preferences/json_preferences_store.h"
#include "screens/support/kit_window.h"
#include "support/fake_clock.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QPushButton>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWidget>
#include <cmath>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::pickers;

namespace {
struct Opened {
    bool done = false;
    std::optional<QDateTime> result;
};
void open(QWidget *context, HourMinute t, bool dial, Opened &o) {
    [](QWidget *c, HourMinute time, bool useDial, Opened *out) -> QCoro::Task<> {
        auto job = showTimePickerDialog(c, time, useDial);
        out->result = co_await std::move(job);
        out->done = true;
    }(context, t, dial, &o);
}
} // namespace

TEST(TimePicker, DialTapsPickTheHourThenTheMinute) {
    test::ScopedFakeTime time;
    ScopedLanguage en(QStringLiteral("en"));
    overrideSystemUses24HourTime(true); // the two rings of 24 hours
    auto restore = qScopeGuard([] { overrideSystemUses24HourTime(std::nullopt); });
    test::KitWindow w;
    Opened o;
    open(w.page, {9, 0}, true, o);
    auto *dial = w.findChild<DialFace *>(QStringLiteral("Dial"));
    ASSERT_NE(dial, nullptr);
    QTest::mouseClick(dial, Qt::LeftButton, Qt::NoModifier, dial->pointFor(15)); // the inner ring at 3 o'clock
    test::pump();
    dial = w.findChild<DialFace *>(QStringLiteral("Dial"));
    ASSERT_EQ(dial->mode(), HourMinuteMode::minute);
    QTest::mouseClick(dial, Qt::LeftButton, Qt::NoModifier, dial->pointFor(35));
    test::pump();
    EXPECT_EQ(w.findChild<QPushButton *>(QStringLiteral("MinuteBox"))->text(), QStringLiteral("35"));
    auto *save = w.findChild<QPushButton *>(QStringLiteral("SaveButton"));
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return o.done; }));
    ASSERT_TRUE(o.result);
    EXPECT_EQ(o.result->time().hour(), 15);
    EXPECT_EQ(o.result->time().minute(), 35);
}

// The hour and minute boxes step by one for the keyboard and a screen reader: the 12-hour face
// never changes the period, the 24-hour one wraps at midnight, the minute box keeps the hour.
TEST(TimePicker, TheDialBoxesStepByOneAndWrap) {
    constexpr auto twelve = HourDialType::twelveHour, rings = HourDialType::twentyFourHourDoubleRing;
    const struct {
        HourDialType type;
        bool hour;
        HourMinute from;
        int d;
        HourMinute to;
    } cases[] = {
            {twelve, true, {12, 30}, -1, {23, 30}}, {twelve, true, {12, 30}, 1, {13, 30}},
            {twelve, true, {0, 15}, -1, {11, 15}},  {twelve, true, {0, 15}, 1, {1, 15}},
            {rings, true, {23, 10}, 1, {0, 10}},    {rings, true, {0, 10}, -1, {23, 10}},
            {rings, false, {10, 0}, -1, {10, 59}},  {twelve, false, {10, 59}, 1, {10, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TimePickerView::stepTime(c.from, c.hour, c.d, c.type), c.to)
                << c.from.hour << ":" << c.from.minute << " by " << c.d << (c.hour ? " hours" : " minutes");
}

// The dialog writes the time in 24-hour form also where English and the desktop would use 12 hours:
// the two rings and two-digit hours. Its boxes tell a screen reader what they select and step.
TEST(TimePicker, AScreenReaderHearsAndStepsTheDialBoxes) {
    test::ScopedFakeTime time;
    auto restore = qScopeGuard([] { overrideSystemUses24HourTime(std::nullopt); });
    overrideSystemUses24HourTime(false);
    for (const char *lang : {"en", "ru"}) {
        ScopedLanguage language(QString::fromLatin1(lang));
        test::KitWindow w;
        Opened o;
        open(w.page, {9, 59}, true, o);
        auto *hour = w.findChild<QPushButton *>(QStringLiteral("HourBox"));
        ASSERT_NE(hour, nullptr);
        EXPECT_EQ(w.findChild<DialFace *>(QStringLiteral("Dial"))->dialType(), HourDialType::twentyFourHourDoubleRing);
        const QString hours = QString::fromLatin1(lang) == QLatin1String("en") ? QStringLiteral("Select hours")
                                                                               : QStringLiteral("Выберите часы");
        EXPECT_EQ(QAccessible::queryAccessibleInterface(hour)->text(QAccessible::Name), hours + QStringLiteral(" 09"));
        auto *minute = w.findChild<QPushButton *>(QStringLiteral("MinuteBox"));
        auto *actions = QAccessible::queryAccessibleInterface(minute)->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()));
        actions->doAction(QAccessibleActionInterface::increaseAction());
        ASSERT_TRUE(test::waitUntil([&] {
            auto *m = w.findChild<QPushButton *>(QStringLiteral("MinuteBox"));
            return m && m->text() == QStringLiteral("00");
        }));
        EXPECT_EQ(w.findChild<QPushButton *>(QStringLiteral("HourBox"))->text(), QStringLiteral("09"));
        // Chosen with a click, the hour box keeps the keys: Down goes back an hour.
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("HourBox")), Qt::LeftButton);
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->objectName(), QStringLiteral("HourBox"));
        QTest::keyClick(focused, Qt::Key_Down);
        ASSERT_TRUE(test::waitUntil([&] {
            auto *h = w.findChild<QPushButton *>(QStringLiteral("HourBox"));
            return h && h->text() == QStringLiteral("08");
        }));
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("SaveButton")), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return o.done; }));
        ASSERT_TRUE(o.result);
        EXPECT_EQ(o.result->time(), QTime(8, 0)) << lang;
    }
}

// The mode switch stores the mode the callers open the picker in next time (1 for the dial, 0 for
// the wheels), also when the picker is then cancelled.
TEST(TimePicker, TheModeSwitchIsStoredAsOneOrZero) {
    test::ScopedFakeTime time;
    test::TempEnv env;
    auto prefs = std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
    auto settings = std::make_shared<SettingsServiceImpl>(prefs);
    locator().resetForTests();
    locator().registerSingleton<SettingsService>(settings);
    auto unregister = qScopeGuard([] { locator().resetForTests(); });
    auto stored = [&] {
        const SettingValue v = settings->getParameter(SettingsArgument::useAndroidPicker);
        const auto *i = std::get_if<qint64>(&v);
        return i ? std::optional<qint64>(*i) : std::nullopt;
    };
    test::KitWindow w;
    Opened o;
    open(w.page, {9, 15}, true, o);
    QTest::mouseClick(w.findChild<QToolButton *>(QStringLiteral("ModeSwitch")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return stored() == 0; }));
    ASSERT_NE(w.findChild<TimeWheel *>(QStringLiteral("MinuteWheel")), nullptr);
    QTest::mouseClick(w.findChild<QToolButton *>(QStringLiteral("ModeSwitch")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return stored() == 1; }));
    QTest::mouseClick(w.findChild<QToolButton *>(QStringLiteral("ModeSwitch")), Qt::LeftButton);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("CancelButton")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return o.done; }));
    EXPECT_FALSE(o.result);
    EXPECT_TRUE(test::waitUntil([&] { return stored() == 0; }));
}

TEST(TimePicker, WheelsFollowTheMouseWheelAndCancelGivesNothing) {
    test::ScopedFakeTime time;
    ScopedLanguage en(QStringLiteral("en"));
    overrideSystemUses24HourTime(true);
    auto restore = qScopeGuard([] { overrideSystemUses24HourTime(std::nullopt); });
    test::KitWindow w;
    Opened o;
    open(w.page, {23, 59}, false, o);
    auto *hours = w.findChild<TimeWheel *>(QStringLiteral("HourWheel"));
    ASSERT_NE(hours, nullptr);
    QWheelEvent down(QPointF(20, 20), hours->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(hours, &down);
    EXPECT_EQ(hours->value(), 0); // 23 rolls over to 00
    // Switching to the dial keeps the time the wheels show.
    QTest::mouseClick(w.findChild<QWidget *>(QStringLiteral("ModeSwitch")), Qt::LeftButton);
    test::pump();
    EXPECT_EQ(w.findChild<QPushButton *>(QStringLiteral("HourBox"))->text(), QStringLiteral("00"));
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("CancelButton")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return o.done; }));
    EXPECT_FALSE(o.result);
}

namespace time_picker_test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The point of a minute (fractional) on the outer label ring of a face.
QPoint minutePoint(const DialFace &dial, double minute) {
    const double label = std::min(dial.width(), dial.height()) / 2.0 - 28;
    const double theta = kPi / 2 - minute / 60.0 * 2 * kPi;
    return QPoint(int(std::lround(dial.width() / 2.0 + label * std::cos(theta))),
                  int(std::lround(dial.height() / 2.0 - label * std::sin(theta))));
}

struct Face {
    QWidget window;
    DialFace *dial;
    std::vector<HourMinute> told;
    int hourSelected = 0;
    Face(HourMinute time, HourDialType type) {
        window.resize(256, 256);
        dial = new DialFace(time, &window);
        dial->setDialType(type);
        dial->setGeometry(0, 0, 256, 256);
        dial->onTimeChanged = [this](HourMinute t) { told.push_back(t); };
        dial->onHourSelected = [this] { ++hourSelected; };
        window.show();
    }
};

} // namespace

// English writes times in 12-hour form: its face has 12 hours unless the desktop asks for 24-hour
// time; the other languages show the two rings of 24 hours.
TEST(DialFace, TheHourFaceFollowsTheLanguageAndTheSystemsTimeFormat) {
    EXPECT_EQ(hourDialTypeFor(QStringLiteral("en"), false), HourDialType::twelveHour);
    EXPECT_EQ(hourDialTypeFor(QStringLiteral("en"), true), HourDialType::twentyFourHourDoubleRing);
    for (const char *lang : {"ru", "es", "pt"})
        EXPECT_EQ(hourDialTypeFor(QString::fromLatin1(lang), false), HourDialType::twentyFourHourDoubleRing) << lang;
    overrideSystemUses24HourTime(false);
    auto restore = qScopeGuard([] { overrideSystemUses24HourTime(std::nullopt); });
    ScopedLanguage en(QStringLiteral("en"));
    DialFace twelve({14, 20});
    EXPECT_EQ(twelve.dialType(), HourDialType::twelveHour);
}

// On the 12-hour face the period of the selected time stays: 3 o'clock at 14:20 is 15:20, and the
// face is drawn with its twelve hours on one ring (the 12 at the top).
TEST(DialFace, TheTwelveHourFaceKeepsThePeriod) {
    test::ScopedFakeTime time;
    Face f({14, 20}, HourDialType::twelveHour);
    QTest::mouseClick(f.dial, Qt::LeftButton, Qt::NoModifier, f.dial->pointFor(3));
    ASSERT_FALSE(f.told.empty());
    EXPECT_EQ(f.told.back(), (HourMinute{15, 20}));
    EXPECT_EQ(f.hourSelected, 1);
    // Hour 3 on the 12-hour face sits on the outer ring where the two-ring face has its 15 inside.
    Face rings({14, 20}, HourDialType::twentyFourHourDoubleRing);
    EXPECT_NE(f.dial->pointFor(3), rings.dial->pointFor(15));
    EXPECT_EQ(f.dial->pointFor(3), rings.dial->pointFor(3));
}

// A press tells the time under the pointer at once (to the minute); the click picks on its
// release in steps of five, a drag minute by minute; the hand stands where the click put it.
TEST(DialFace, APressTellsAtOnceAndAClickRoundsToFiveMinutes) {
    test::ScopedFakeTime time;
    const struct {
        double at;
        int pressed, clicked;
    } cases[] = {{7.4, 7, 5}, {7.6, 8, 10}, {58.6, 59, 0}};
    for (const auto &c : cases) {
        Face f({9, 30}, HourDialType::twentyFourHourDoubleRing);
        f.dial->setMode(HourMinuteMode::minute);
        if (auto *turn = f.dial->handAnimation()) turn->setCurrentTime(turn->duration());
        const QPoint at = minutePoint(*f.dial, c.at);
        QTest::mousePress(f.dial, Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_FALSE(f.told.empty()) << c.at;
        EXPECT_EQ(f.told.back(), (HourMinute{9, c.pressed})) << c.at;
        QTest::mouseRelease(f.dial, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(f.dial->time(), (HourMinute{9, c.clicked})) << "the hour stays: " << c.at;
        EXPECT_TRUE(!f.dial->handAnimation() || f.dial->handAnimation()->state() != QAbstractAnimation::Running)
                << "the hand is there at once";
        EXPECT_NEAR(f.dial->handAngle(), thetaForTime({9, c.clicked}, HourMinuteMode::minute,
                                                      HourDialType::twentyFourHourDoubleRing),
                    1e-6);
        EXPECT_EQ(f.hourSelected, 0) << "minutes select no hour";
    }
}

// Any other change turns the hand the short way round in 200 ms (11 o'clock to 1 o'clock goes
// over 12), eased, and ends on the new time.
TEST(DialFace, ANewTimeTurnsTheHandTheShortWayIn200Ms) {
    test::ScopedFakeTime time;
    Face f({11, 0}, HourDialType::twelveHour);
    f.dial->setTime({13, 0});
    QVariantAnimation *turn = f.dial->handAnimation();
    ASSERT_NE(turn, nullptr);
    EXPECT_EQ(turn->duration(), 200);
    const double from = thetaForTime({11, 0}, HourMinuteMode::hour, HourDialType::twelveHour);
    const double to = thetaForTime({13, 0}, HourMinuteMode::hour, HourDialType::twelveHour);
    double previous = from;
    for (int ms = 0; ms <= 200; ms += 20) {
        turn->setCurrentTime(ms);
        const double theta = f.dial->handAngle();
        EXPECT_LE(theta, previous + 1e-9) << "clockwise, over 12: " << ms;
        EXPECT_GE(theta, to - 1e-9) << ms;
        previous = theta;
    }
    EXPECT_NEAR(f.dial->handAngle(), to, 1e-9);
    turn->setCurrentTime(100);
    const double half = (f.dial->handAngle() - from) / (to - from);
    EXPECT_GT(half, 0.6) << "eased: most of the way at half time";
    // The mode's change turns it too: from the hour to the minute.
    turn->setCurrentTime(200);
    f.dial->setMode(HourMinuteMode::minute);
    ASSERT_NE(f.dial->handAnimation(), nullptr);
    EXPECT_EQ(f.dial->handAnimation()->state(), QAbstractAnimation::Running);
}

} // namespace time_picker_test
