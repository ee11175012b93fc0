// The messenger integration pages' holders against the integrations server on loopback: loading,
// linking through the bot's start link, the switches, and the reload after a finished sync.

#include "data/services/integration_services/integration_services_impl.h"
#include "domain/bloc/integrations/integration_blocs.h"
#include "support/fake_http_server.h"
#include "support/fake_sync_service.h"
#include "support/fake_user_storage.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace vel;
using namespace vel::test;

namespace {

// The same uid is written into the JSON replies below, so the records belong to the signed-in
// user.
const QString kUid = QStringLiteral("0E0A2B5C-1111-4222-8333-944445555666");

// The id is pasted into the JSON as it stands, so the caller supplies the quotes: "\"\"" produces
// an empty string. The token contains a space so that the start link has something to escape.
std::string telegramRecord(const char *telegramId, bool delegated) {
    return std::string(R"({"uid":"0E0A2B5C-1111-4222-8333-944445555666","telegram_id":)") + telegramId +
            R"(,"token":"tok en","start_notification_at":9,"end_notification_at":18,"send_start_notification":true,)"
            R"("send_end_notification":false,"send_notification":true,"send_delegated_notification":)" +
            (delegated ? "true" : "false") + R"(,"send_task_messages_notification":true})";
}

template <class Holder, class State>
struct Recorder {
    // Collects each published state in order, which lets a test check the steps in between as well
    // as the last one.
    explicit Recorder(Holder &h) : sub(h.listen([this](const State &s) { states.push_back(s); })) {}
    // Declared before the subscription, so it exists when listen is called and is destroyed after
    // the subscription.
    std::vector<State> states;
    state::Subscription sub;
};

class IntegrationBlocs : public ::testing::Test {
protected:
    void SetUp() override { users.signIn(QStringLiteral("me@x.com"), kUid); }
    FakeHttpServer server{0, 0}; // no idle connections kept: stopping does not wait
    FakeUserStorage users;
    FakeSyncService sync;
    QStringList opened;
    // Records the address instead of opening it, and leaves the callback uncalled.
    LinkOpener opener = [this](const QString &url, std::function<void()>) { opened << url; };
};

TEST_F(IntegrationBlocs, TelegramLoadsLinksOnlyWhenLoadedAndReloadsAfterASync) {
    // Atomic because the route handler may run on a thread other than the test's.
    std::atomic<int> loads{0};
    server.route("/telegram/", [&](const FakeRequest &) {
        ++loads;
        return FakeReply::json(telegramRecord("\"\"", false));
    });
    TelegramIntegrationServiceImpl service(server.origin());
    TelegramIntegrationBloc bloc(&sync, &service, &users, QStringLiteral("https://bots.example/assistant_bot"), opener);
    Recorder<TelegramIntegrationBloc, TelegramIntegrationState> rec(bloc);

    // No record means no token for a link, so this request and the one sent during loading are
    // dropped without a state of their own. The two recorded states are both from the load.
    bloc.add(TelegramIntegrationConnectEvent{});
    bloc.add(TelegramIntegrationLoadEvent{});
    bloc.add(TelegramIntegrationConnectEvent{}); // still in progress: nothing opens
    ASSERT_TRUE(waitUntil([&] { return rec.states.size() == 2; }));
    EXPECT_TRUE(std::holds_alternative<TelegramIntegrationInProgressState>(rec.states[0]));
    // Points into the recorded vector, so it must not be used once another state may have been
    // added; the checks that need it come before the next event.
    const auto &loaded = std::get<TelegramIntegrationLoadedState>(rec.states[1]);
    EXPECT_TRUE(loaded.isConnected) << "an empty Telegram id is still a linked account";
    EXPECT_EQ(loaded.token, QStringLiteral("tok en"));
    EXPECT_TRUE(opened.isEmpty());

    bloc.add(TelegramIntegrationConnectEvent{});
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0], QStringLiteral("https://bots.example/assistant_bot?start=tok%20en"));

    // The pair leads to one reload: the load count goes from 1 to 2, and the recorded states from
    // 2 to 4.
    sync.publish(SyncFinishedEvent{});
    sync.publish(SyncStartedEvent{});
    ASSERT_TRUE(waitUntil([&] { return loads == 2 && rec.states.size() == 4; }));
    // Waits for the bloc to close while the service and server it uses still exist.
    vel::test::waitFor(bloc.close());
}

TEST_F(IntegrationBlocs, TelegramFailuresAndAMissingUid) {
    server.route("/telegram/", [](const FakeRequest &r) {
        return r.method == "DELETE" ? FakeReply::json("{}") : FakeReply::json("{}", 500);
    });
    TelegramIntegrationServiceImpl service(server.origin());
    TelegramIntegrationBloc bloc(&sync, &service, &users, QStringLiteral("https://bots.example/b"), opener);
    Recorder<TelegramIntegrationBloc, TelegramIntegrationState> rec(bloc);
    bloc.add(TelegramIntegrationLoadEvent{});
    ASSERT_TRUE(waitUntil([&] { return rec.states.size() == 2; }));
    EXPECT_FALSE(std::get<TelegramIntegrationErrorState>(rec.states[1]).message.isEmpty());
    // A refused switch says so and loads the record again (which the server refuses here too).
    server.clearRequests();
    // The refused PATCH is followed by a POST, which is the request that loads the record. Both
    // are answered with status 500.
    bloc.add(UpdateTelegramMessagesNotificationEvent{true});
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 2; }));
    // The count rises when a request reaches the server, which can be before its reply is handled.
    // The short pump gives the last state time to arrive.
    pump(20);
    EXPECT_EQ(server.requests()[0].method, "PATCH");
    EXPECT_EQ(server.requests()[1].method, "POST");
    EXPECT_TRUE(std::holds_alternative<TelegramIntegrationErrorState>(rec.states.back()));

    users.uid = QString();
    bloc.add(UpdateTelegramAssignedTasksNotificationEvent{true});
    // The last state is already an error from the refused switch, so the wait has to look at the
    // message. The request count stays at 2 because an empty uid is caught before anything is
    // sent.
    ASSERT_TRUE(waitUntil([&] {
        const auto *e = std::get_if<TelegramIntegrationErrorState>(&rec.states.back());
        return e && e->message == QStringLiteral("User UID is empty");
    }));
    EXPECT_EQ(server.requestCount(), 2u);
    vel::test::waitFor(bloc.close());
}

TEST_F(IntegrationBlocs, MaxEventsRunOneAfterAnotherEachFollowedByItsReload) {
    // Guards the call list and the flag, which the server's handlers and the test both use.
    std::mutex m;
    std::vector<std::string> calls;
    bool delegated = false;
    server.route("/max/", [&](const FakeRequest &r) {
        std::lock_guard lock(m);
        calls.push_back(r.method + " " + r.path);
        return FakeReply::json(
                std::string(R"({"uid":"0E0A2B5C-1111-4222-8333-944445555666","max_id":"","token":"t1",)") +
                R"("send_delegated_notification":)" + (delegated ? "true" : "false") + "}");
    });
    server.route("/max/notificationSendDelegated", [&](const FakeRequest &r) {
        std::lock_guard lock(m);
        calls.push_back(r.method + " " + r.path);
        // The switch is remembered here and reported by the next GET, so a state shows the new
        // value only if the record was loaded again after the PATCH.
        delegated = r.body.find("true") != std::string::npos;
        return FakeReply::json("{}");
    });
    MaxIntegrationServiceImpl service(server.origin());
    MaxIntegrationBloc bloc(&service, &sync, &users, QStringLiteral("https://max.example"), QStringLiteral("/bot"),
                            opener);
    Recorder<MaxIntegrationBloc, MaxIntegrationState> rec(bloc);

    // Connect before anything is loaded: no link, an error, nothing opened and nothing asked.
    QObject page;
    bloc.add(MaxIntegrationConnectEvent{&page});
    ASSERT_TRUE(waitUntil([&] { return rec.states.size() == 2; }));
    EXPECT_TRUE(rec.states[1].hasError);
    EXPECT_FALSE(rec.states[1].isLoading);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(server.requestCount(), 0u);

    bloc.add(UpdateMaxAssignedTasksNotificationEvent{true});
    bloc.add(UpdateMaxAssignedTasksNotificationEvent{false});
    // Two states came from the failed connect and each switch adds two, loading and loaded: 2 + 2
    // + 2 = 6. Indexes 2 and 3 belong to the first switch, 4 and 5 to the second.
    ASSERT_TRUE(waitUntil([&] { return rec.states.size() == 6; }));
    {
        std::lock_guard lock(m);
        // The order is the point of the test. If the second switch did not wait for the first
        // one's reload, the two PATCH calls could stand next to each other and the first reload
        // could already report false.
        EXPECT_EQ(calls,
                  (std::vector<std::string>{"PATCH /max/notificationSendDelegated", "GET /max/",
                                            "PATCH /max/notificationSendDelegated", "GET /max/"}));
    }
    EXPECT_TRUE(rec.states[2].isLoading);
    ASSERT_TRUE(rec.states[3].integration);
    EXPECT_TRUE(rec.states[3].integration->sendDelegatedNotification) << "the server's view after the first";
    EXPECT_FALSE(rec.states[3].integration->isActive()) << "an empty MAX id is not active";
    EXPECT_FALSE(rec.states[5].integration->sendDelegatedNotification);

    bloc.add(MaxIntegrationConnectEvent{&page});
    // Waiting for isLoading to clear as well makes sure the connect has finished before the route
    // is changed below.
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1 && !bloc.state().isLoading; }));
    EXPECT_EQ(opened[0], QStringLiteral("https://max.example/bot?start=t1"));

    // A failed request keeps the record it had.
    server.route("/max/", [](const FakeRequest &) { return FakeReply::json("{}", 502); });
    sync.publish(SyncFinishedEvent{});
    ASSERT_TRUE(waitUntil([&] { return bloc.state().hasError; }));
    // The error flag and the record sit side by side in this state, so the page can report the
    // failed reload and still show the last known switches.
    EXPECT_TRUE(bloc.state().integration);
    vel::test::waitFor(bloc.close());
}

} // namespace
