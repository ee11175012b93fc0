// The home screen's reactions to the sync engine: the no-internet icon follows the reachability
// (with the user's cool-down), invitations open one dialog at a time, and events before the
// first frame wait for it.
#include "domain/cubit/no_internet/no_internet_cubit.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/handlers/sync_ui_handler.h"
#include "screens/widgets/kit/completer.h"
#include "support/fake_sync_service.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace vel::test {
namespace sync_ui_handler_test {
namespace {

// Publishes events through a fake sync service to a SyncUiHandler and checks what comes out: the
// visibility held by the NoInternetCubit and the invitation ids that reached the dialog opener.
// Each test builds its own handler over the fixture's shared objects and attaches it to a widget
// with initialize(). It then pumps the event loop between publishing and checking, so reactions
// that arrive in a later turn are counted.
InviteInfo invite(const char *uid) {
    InviteInfo i;
    i.emailDirector = QStringLiteral("boss@example.com");
    i.nameDirector = QStringLiteral("Boss");
    i.uidInvite = QString::fromLatin1(uid);
    return i;
}

class SyncUiHandlerTest : public ::testing::Test {
protected:
    // Records every dialog the handler opens; each stays open until closeDialog().
    SyncUiHandler::InviteDialogOpener opener() {
        return [this](QWidget *, const InviteInfo &i) -> QCoro::Task<> {
            opened << i.uidInvite;
            Completer<bool> closed;
            // The stored copy shares its completion with the local one, so completing it from
            // closeDialog() resumes this coroutine. The id is taken above, before the suspension,
            // since i is a reference that may be gone afterwards.
            dialogs.push_back(closed);
            co_await closed;
        };
    }
    // Ends every open dialog's coroutine, then pumps so the handler can see the end before the
    // next event or check.
    void closeDialog() {
        for (auto &d : dialogs) d.complete(true);
        dialogs.clear();
        pump(10);
    }

    KitWindow window;
    FakeSyncService sync;
    NoInternetCubit noInternet;
    QStringList opened;
    std::vector<Completer<bool>> dialogs;
};

TEST_F(SyncUiHandlerTest, EventsBeforeTheFirstFrameWaitForItAndASecondInvitationAmongThemIsDropped) {
    SyncUiHandler handler(sync, noInternet, opener());
    handler.initialize(window.page);
    handler.initialize(window.page); // a second call subscribes once
    // The loop has not been pumped since initialize(), so all three events arrive before the first
    // frame.
    sync.publish(InternetConnectionChangedEvent{false});
    sync.publish(InviteEvent{invite("I1")});
    sync.publish(InviteEvent{invite("I2")});
    ASSERT_TRUE(waitUntil([&] { return handler.isReady(); }, 3000));
    pump(20);
    EXPECT_TRUE(noInternet.isVisible());
    EXPECT_EQ(opened, QStringList{QStringLiteral("I1")}) << "one dialog, in order of arrival";
    EXPECT_EQ(handler.pendingCount(), 0);
    closeDialog();
    // Had I2 been queued rather than dropped, closing I1 would have opened it here.
    EXPECT_EQ(opened, QStringList{QStringLiteral("I1")}) << "the dropped invitation does not come back";
    EXPECT_FALSE(handler.isDialogShown());
}

TEST_F(SyncUiHandlerTest, AnInvitationWhileADialogIsOpenIsDroppedAndALaterOneOpens) {
    SyncUiHandler handler(sync, noInternet, opener());
    handler.initialize(window.page);
    ASSERT_TRUE(waitUntil([&] { return handler.isReady(); }, 3000));
    sync.publish(InviteEvent{invite("I1")});
    pump(10);
    sync.publish(InviteEvent{invite("I2")});
    pump(10);
    EXPECT_EQ(opened, QStringList{QStringLiteral("I1")});
    closeDialog();
    sync.publish(InviteEvent{invite("I3")});
    pump(10);
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("I1"), QStringLiteral("I3")}));
    closeDialog();
}

TEST_F(SyncUiHandlerTest, TheUsersDismissalHoldsTheIconBackUntilTheServerAnswersAgain) {
    SyncUiHandler handler(sync, noInternet, opener());
    handler.initialize(window.page);
    ASSERT_TRUE(waitUntil([&] { return handler.isReady(); }, 3000));
    sync.publish(InternetConnectionChangedEvent{false});
    pump(10);
    // Without this check, the hidden icon below could pass without ever having been shown.
    ASSERT_TRUE(noInternet.isVisible());
    noInternet.hideBanner(true); // the user closed the explanation
    pump(5);
    sync.publish(InternetConnectionChangedEvent{false});
    pump(10);
    EXPECT_FALSE(noInternet.isVisible()) << "within the cool-down";
    // Both events go out before the pump, so the brief true must count even though false follows
    // at once.
    sync.publish(InternetConnectionChangedEvent{true});
    sync.publish(InternetConnectionChangedEvent{false});
    pump(10);
    EXPECT_TRUE(noInternet.isVisible()) << "an answer of the server ends the cool-down";
}

TEST_F(SyncUiHandlerTest, AfterTheScreenHasGoneEventsAreIgnored) {
    auto *screen = new QWidget(window.page);
    screen->show();
    SyncUiHandler handler(sync, noInternet, opener());
    handler.initialize(screen);
    ASSERT_TRUE(waitUntil([&] { return handler.isReady(); }, 3000));
    // The handler outlives its screen here, so the events below reach it with the widget already
    // destroyed.
    delete screen;
    sync.publish(InviteEvent{invite("I1")});
    sync.publish(InternetConnectionChangedEvent{false});
    pump(10);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(noInternet.isVisible());
}

} // namespace
} // namespace sync_ui_handler_test
} // namespace vel::test
