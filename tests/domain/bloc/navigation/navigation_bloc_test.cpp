// The one-shot navigation commands: notification taps, links from outside and the shell's page
// state.

#include "domain/bloc/navigation/navigation_bloc.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace vel;

namespace {

// Subscribes, runs the sender and returns the states that came out. The subscription is made
// before sending so that no state is missed, and the pump lets the queued events be handled. It
// ends on return, so later states are not collected. State appears only in the result, so callers
// name the template arguments.
template <class Holder, class State>
std::vector<State> collect(Holder &h, std::function<void()> send) {
    std::vector<State> out;
    state::Subscription sub = h.listen([&](const State &s) { out.push_back(s); });
    send();
    test::pump(5);
    return out;
}

const QString kCard = QStringLiteral("0b8c7d1e-5555-4a2b-9c3d-0000000000c1");
const QString kTask = QStringLiteral("0b8c7d1e-5555-4a2b-9c3d-000000000001");

TEST(NotificationBloc, TheSameCardTapTwiceOpensOnceAndEveryTaskTapIsDelivered) {
    NotificationBloc bloc;
    auto states = collect<NotificationBloc, NotificationState>(bloc, [&] {
        bloc.add(OpenTaskByNotificationEvent{kTask});
        bloc.add(OpenTaskByNotificationEvent{kTask});
        bloc.add(OpenCardByNotificationEvent{kCard});
        bloc.add(OpenCardByNotificationEvent{kCard});
        bloc.add(OpenCardByNotificationEvent{kCard});
        bloc.add(OpenTomorrowPageEvent{});
    });
    // Six events give five states: both task taps, the first and third card taps and the tomorrow
    // page. The second card tap is swallowed as a repeat, but just once, so a third tap on the
    // same card opens it again.
    ASSERT_EQ(states.size(), 5u);
    const auto &first = std::get<OpenObjectByNotificationState>(states[0]);
    EXPECT_EQ(first.uid, kTask.toUpper());
    EXPECT_EQ(first.type, NotificationType::task);
    EXPECT_EQ(std::get<OpenObjectByNotificationState>(states[1]).uid, kTask.toUpper()) << "equal content, delivered";
    EXPECT_EQ(std::get<OpenObjectByNotificationState>(states[2]).type, NotificationType::card);
    EXPECT_EQ(std::get<OpenObjectByNotificationState>(states[3]).type, NotificationType::card)
            << "the third opens again";
    EXPECT_EQ(std::get<OpenObjectByNotificationState>(states[4]).type, NotificationType::tomorrow);
    // The card's uid is remembered as it was received, in lower case, while the task uid above is
    // handed out in upper case. The request for the tomorrow page does not change it.
    EXPECT_EQ(bloc.lastOpenedUid(), kCard);
}

TEST(NotificationBloc, APayloadUidThatIsNotUidShapedOpensNothing) {
    NotificationBloc bloc;
    auto states = collect<NotificationBloc, NotificationState>(bloc, [&] {
        // The last entry has the right form but is one digit short in its final group, so the
        // check has to cover the lengths and not just the characters and dashes.
        for (const QString &bad : {QStringLiteral("x' OR '1'='1"), QStringLiteral("../tasks"), QString(),
                                   QStringLiteral("0b8c7d1e-5555-4a2b-9c3d-00000000000")})
            bloc.add(OpenTaskByNotificationEvent{bad});
    });
    EXPECT_TRUE(states.empty());
}

TEST(DeepLinkBloc, ProjectAndCreateLinksCheckTheirUids) {
    // The events sent here must be answered without the three services, which are null. The
    // malformed task uid has to be refused before it is looked up.
    DeepLinkBloc bloc(nullptr, nullptr, nullptr);
    auto states = collect<DeepLinkBloc, DeepLinkState>(bloc, [&] {
        bloc.add(OpenProjectEvent{kTask, QString()});
        bloc.add(OpenProjectEvent{QStringLiteral("1; DROP TABLE Tasks"), QString()});
        bloc.add(OpenProjectEvent{kTask, QStringLiteral("not-a-uid")});
        bloc.add(OpenCreateTaskEvent{3, QStringLiteral("Work"), QStringLiteral("../x")});
        bloc.add(OpenTaskEvent{QStringLiteral("' OR 1=1 --")});
    });
    // Five links give two states. A malformed uid in either field refuses a project link as a
    // whole, and the task link is refused too, whereas the create link still opens and merely
    // loses its project uid.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(std::get<OpenProjectState>(states[0]).projectUid, kTask) << "as received";
    const auto &create = std::get<OpenCreateTaskState>(states[1]);
    EXPECT_EQ(create.type, 3);
    EXPECT_FALSE(create.uid) << "the malformed project uid is dropped";
}

TEST(NavigationBloc, PageStatesCarryTheSelectionAndOnlyTheTodayRequestCarriesADate) {
    NavigationBloc bloc;
    auto states = collect<NavigationBloc, NavigationState>(bloc, [&] {
        bloc.add(UpdateMultiChoiceEvent{true, {QStringLiteral("A")}, 0});
        bloc.add(UpdateIndexEvent{3});
        bloc.add(UpdateDragLockEvent{true});
        bloc.add(OpenTodayPage{QDateTime(QDate(2026, 1, 2), QTime(8, 0))});
        bloc.add(UpdateIndexEvent{0});
        bloc.add(UpdateDefaultCalendarDateEvent{});
        bloc.add(UpdateDragLockEvent{true});
    });
    // Seven events give six states: the last drag lock request comes while the default date state
    // is current and emits nothing.
    ASSERT_EQ(states.size(), 6u);
    // Three separate events set the selection, the index and the lock, and the third state has all
    // of them, so an update keeps the parts it does not name.
    const auto &third = std::get<InitialNavigationState>(states[2]);
    EXPECT_EQ(third.index, 3);
    EXPECT_TRUE(third.isMultiChoice);
    EXPECT_TRUE(third.isDragLocked);
    EXPECT_TRUE(std::get<InitialNavigationState>(states[3]).date);
    // The date belongs to the one request for today. The index change after it must not carry it
    // along, or the page would jump to that day again.
    EXPECT_FALSE(std::get<InitialNavigationState>(states[4]).date);
    EXPECT_TRUE(std::holds_alternative<UpdateDefaultCalendarDateState>(states[5])) << "no drag lock on it";
}

} // namespace
