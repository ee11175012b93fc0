// Overlay messages on the fake timer source: fade and removal times, the error register, actions.
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/overlays/custom_snack_bar.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "support/fake_clock.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::kit;

TEST(OverlaySnackbar, ErrorFadesAtThreeAndLeavesAtThreeAndAHalf) {
    // Declared before the window, so the fake timers are in place when the window is built and
    // outlast it.
    test::ScopedFakeTime time;
    test::KitWindow w;
    // QPointer turns null when the message is deleted, which may happen while time is being
    // advanced.
    QPointer<CustomOverlaySnackbar> first = CustomOverlaySnackbar::showError(w.page, QStringLiteral("Could not send"));
    time.timers.advance(1000);
    QPointer<CustomOverlaySnackbar> second = CustomOverlaySnackbar::showError(w.page, QStringLiteral("Second"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->surfaceRect(), second->surfaceRect()); // the same place, the later on top
    EXPECT_EQ(OverlaySnackbarManager::count(), 2);

    // Time is now 2999 ms, one short of the first message's fade.
    time.timers.advance(1999);
    EXPECT_FALSE(first->isFadingOut());
    time.timers.advance(1); // 3.0 s after the first
    EXPECT_TRUE(first->isFadingOut());
    // Fading and removal are separate steps: the message stays in the host for another 500 ms
    // while it fades.
    EXPECT_TRUE(w.host->contains(first));
    time.timers.advance(500); // 3.5 s
    EXPECT_FALSE(w.host->contains(first));
    EXPECT_TRUE(w.host->contains(second));
    // The second message was shown at 1000 ms, so its own 3.5 s end at 4500, which is 3500 + 1000.
    time.timers.advance(1000);
    EXPECT_FALSE(w.host->contains(second));
    // Leaving the host and being destroyed are separate steps too, so the pending deletions are
    // delivered before the register is counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The register keeps no dangling entries.
    EXPECT_EQ(OverlaySnackbarManager::count(), 0);
}

TEST(OverlaySnackbar, PlacementAndLongErrorRemovedByRemoveAll) {
    test::ScopedFakeTime time;
    test::KitWindow w(QSize(1000, 700));
    SnackbarErrorOptions o;
    o.subtitle =
            QStringLiteral("Too many sign-in attempts. Try again in five minutes; the limit protects your account.");
    // Replaces the usual lifetime with 300 s, so at 200 s the error is still up and it takes
    // removeAll() to remove it.
    o.disposeMs = 300'000;
    o.longSnackbar = true;
    QPointer<CustomOverlaySnackbar> error =
            CustomOverlaySnackbar::showError(w.page, QStringLiteral("Sign-in blocked"), o);
    // A box 480 wide centred in 1000 covers x from 260 to 739. QRect::center() would give 499,
    // while QRectF gives the true 500. QRect::bottom() is likewise the last pixel inside, hence
    // the + 1 when comparing with an edge.
    const QRect r = error->surfaceRect();
    EXPECT_EQ(r.width(), 480);
    EXPECT_EQ(QRectF(r).center().x(), 500.0); // QRect::center() rounds an even width down
    EXPECT_EQ(r.bottom() + 1, 700 - 56);
    EXPECT_TRUE(error->findChild<QLabel *>(QStringLiteral("SnackbarSubtitle"))->wordWrap());
    time.timers.advance(200'000);
    EXPECT_TRUE(w.host->contains(error));
    // A success message lives 3.5 s of its own: it is shown just before the clean-up.
    QPointer<CustomOverlaySnackbar> success = CustomOverlaySnackbar::showSuccess(w.page, QStringLiteral("Copied"));
    // Clears the messages held in the register, which here means the error alone.
    OverlaySnackbarManager::removeAll();
    EXPECT_FALSE(w.host->contains(error));
    EXPECT_TRUE(success); // success messages are not registered
    EXPECT_TRUE(w.host->contains(success));
    OverlaySnackbarManager::removeAll(); // nothing left: nothing happens
    EXPECT_EQ(OverlaySnackbarManager::count(), 0);
}

TEST(OverlaySnackbar, ActionRunsOnceOrOnClosedRunsAtThreeSeconds) {
    test::ScopedFakeTime time;
    test::KitWindow w;
    int actions = 0, closed = 0;
    // The 40 is an extra inset on the right: 40 + 16 gives the 56 expected below. With
    // std::nullopt, as in the second message, the 16 remains.
    QPointer<CustomOverlaySnackbar> tapped = CustomOverlaySnackbar::showDefaultWithAction(
            QStringLiteral("Cancel"), w.page, [&] { ++actions; }, 40, QStringLiteral("Task completed"),
            [&] { ++closed; });
    EXPECT_EQ(tapped->config().rightInset, 56);
    EXPECT_EQ(tapped->surfaceRect().bottom() + 1, w.height() - 16);
    w.click(tapped->surfaceRect().center());
    EXPECT_EQ(actions, 1);
    EXPECT_FALSE(w.host->contains(tapped));
    // Passes the moment at which the closing callback would have run. The tap has already removed
    // the message, so closed stays 0: a message ends in either its action or its closing callback.
    time.timers.advance(3000);
    EXPECT_EQ(closed, 0);

    QPointer<CustomOverlaySnackbar> idle = CustomOverlaySnackbar::showDefaultWithAction(
            QStringLiteral("Cancel"), w.page, [&] { ++actions; }, std::nullopt, QStringLiteral("Task completed"),
            [&] { ++closed; });
    EXPECT_EQ(idle->config().rightInset, 16);
    // Counted from when this message was shown, at 3000 ms on the fake clock, so it ends at 6000.
    time.timers.advance(2999);
    EXPECT_EQ(closed, 0);
    time.timers.advance(1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(actions, 1);
    // Already out of the host at 3.0 s, unlike an error, which stays for another half second to
    // fade.
    EXPECT_FALSE(w.host->contains(idle));
}

TEST(OverlaySnackbar, SuccessIconFollowsTheTheme) {
    test::ScopedFakeTime time;
    test::KitWindow w;
    auto *s = CustomOverlaySnackbar::showSuccess(w.page, QStringLiteral("Saved"));
    // The asset with the _dark suffix goes with the light theme, and the plain one with the dark
    // theme.
    const QString expected = isDark() ? QStringLiteral("assets/icons/check_overlay.svg")
                                      : QStringLiteral("assets/icons/check_overlay_dark.svg");
    EXPECT_EQ(s->config().iconAsset, expected);
}

// The messenger: one message at a time, later ones in line; each leaves after its duration; a
// tap works once, runs the action and closes the screen it came from unless told not to.
TEST(CustomSnackBar, ShowsOneAtATimeAndATapWorksOnceAndClosesItsScreenWhenAsked) {
    test::ScopedFakeTime time;
    test::KitWindow w(QSize(1000, 700));
    auto *sheet = new QWidget();
    w.navigator->push(new kit::PageRoute(QStringLiteral("/sheet"), [sheet](QWidget *) { return sheet; }));
    int taps = 0;
    SnackBarOptions first;
    // closeScreen and durationMs keep their defaults here: a tap closes the route the message was
    // shown from, and the message stays for 4000 ms.
    first.onTap = [&] { ++taps; };
    CustomSnackBar::showSnackBar(sheet, QStringLiteral("Task copied"), first);
    SnackBarOptions second;
    second.durationMs = 1000;
    second.closeScreen = false;
    second.onTap = [&] { ++taps; };
    // Shown from another page than the first, yet it joins the same line, because the messages
    // share one queue per window.
    CustomSnackBar::showSnackBar(w.page, QStringLiteral("Second"), second);
    CustomSnackBar::showSnackBar(w.page, QStringLiteral("Third, without an action"));

    QPointer<CustomSnackBar> shown = CustomSnackBar::current(w.page);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->message(), QStringLiteral("Task copied"));
    // The message on show is not counted as waiting.
    EXPECT_EQ(CustomSnackBar::waiting(w.page), 2);
    const QRect box = shown->box()->geometry();
    EXPECT_EQ(box.width(), 480);
    EXPECT_EQ(QRectF(box).center().x(), 500.0);
    EXPECT_EQ(box.bottom() + 1, 700 - 16);
    w.click(box.center());
    w.click(box.center());
    EXPECT_EQ(taps, 1) << "a second tap does nothing";
    EXPECT_EQ(w.navigator->routeNames().size(), 1) << "the tap closed the sheet it was shown from, once";

    // Neither the tap nor the closing of its sheet cuts the message short; it keeps its place for
    // the full 4 s.
    time.timers.advance(3999);
    EXPECT_EQ(CustomSnackBar::current(w.page), shown.data());
    time.timers.advance(1); // 4 s: the next one comes
    ASSERT_TRUE(CustomSnackBar::current(w.page));
    EXPECT_EQ(CustomSnackBar::current(w.page)->message(), QStringLiteral("Second"));
    w.click(CustomSnackBar::current(w.page)->box()->geometry().center());
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(w.navigator->routeNames().size(), 1) << "closeScreen false keeps the screen";
    // The second message's own 1000 ms run from when it appeared, not from when it was queued.
    time.timers.advance(1000);
    ASSERT_TRUE(CustomSnackBar::current(w.page));
    EXPECT_EQ(CustomSnackBar::current(w.page)->message(), QStringLiteral("Third, without an action"));
    EXPECT_EQ(CustomSnackBar::waiting(w.page), 0);
    // The third was given no options, so it gets the default 4000 ms. With the line empty,
    // current() is then null.
    time.timers.advance(4000);
    EXPECT_EQ(CustomSnackBar::current(w.page), nullptr);
}
