// The time picker driven with the mouse: dial taps pick the hour then the minute, the wheels
// follow the mouse wheel, Cancel gives nothing.
#include "core/l10n/app_localizations.h"
#include "desktop_ui/pickers/desktop_pickers.h"
#include "screens/support/kit_window.h"
#include "support/fake_clock.h"
#include "support/wait.h"

#include <QPushButton>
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

TEST(TimePicker, WheelsFollowTheMouseWheelAndCancelGivesNothing) {
    test::ScopedFakeTime time;
    ScopedLanguage en(QStringLiteral("en"));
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
