// The feedback invitation's holder on a real preferences file, and the sending holder against a
// loopback integrations server.

#include "data/services/feedback_service/feedback_service_impl.h"
#include "domain/cubit/feedback/feedback_banner_cubit.h"
#include "domain/cubit/feedback/feedback_cubit.h"
#include "platform/preferences/json_preferences_store.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vel;
using namespace vel::test;

namespace {

// Swaps the process-wide clock for a fake one and runs the real service on a preferences file in a
// temporary directory. Member order matters: the store needs env, and the service needs both the
// store and the server's address, so each is declared after what it uses.
class FeedbackHolders : public ::testing::Test {
protected:
    void SetUp() override { Clock::setInstance(&clock); }
    // The clock is a member of the test object, so the global pointer is cleared before that
    // object is destroyed.
    void TearDown() override { Clock::setInstance(nullptr); }

    // Flags are only ever set here, never cleared: a false argument leaves an earlier value in
    // place. A test that calls this repeatedly has to call forget() in between. The count is
    // written straight to its key, past the service's own counting.
    void given(bool eligible, bool sent, bool hidden, qint64 count) {
        if (eligible) test::waitFor(service.setEligibleNewUser(true));
        if (sent) test::waitFor(service.setFeedbackSent());
        if (hidden) test::waitFor(service.setLastHiddenAt(clock.now()));
        test::waitFor(prefs->setInt(FeedbackServiceImpl::countKey, count));
    }
    // Without an argument the registration time is unknown, so only the task count can make the
    // invitation due.
    std::unique_ptr<FeedbackBannerCubit> banner(std::optional<QDateTime> registered = std::nullopt) {
        return std::make_unique<FeedbackBannerCubit>(service, [registered] { return registered; });
    }
    // Removes every stored key, so the next table row starts as a new installation would.
    void forget() {
        for (const QString &k : prefs->keys()) test::waitFor(prefs->remove(k));
    }

    TempEnv env;
    FakeClock clock{QDateTime(QDate(2025, 3, 20), QTime(12, 0), Qt::UTC)};
    std::shared_ptr<JsonPreferencesStore> prefs =
            std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
    FakeHttpServer server{0, 0}; // no idle connections kept: stopping does not wait
    FeedbackServiceImpl service{prefs, server.origin()};
};

TEST_F(FeedbackHolders, InitializeShowsOnlyToAnOpenEligibleUserWhoIsDue) {
    struct Case {
        const char *what;
        bool eligible, sent, hidden;
        qint64 count;
        int daysAgo; // -1: registration unknown
        bool shows;
    };
    // Two thresholds are tried from both sides: 20 created tasks, or seven days since
    // registration. The rows after the third meet or pass a threshold but are blocked by a flag,
    // except the last, whose registration lies ahead and whose count is 0.
    const Case cases[] = {
            {"20 tasks", true, false, false, 20, -1, true},
            {"19 tasks, day 6", true, false, false, 19, 6, false},
            {"3 tasks on day 7", true, false, false, 3, 7, true},
            {"signed in to an existing account", false, false, false, 20, 30, false},
            {"already sent", true, true, false, 20, 30, false},
            {"hidden before", true, false, true, 20, 30, false},
            {"registered in the future", true, false, false, 0, -10, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        forget();
        given(c.eligible, c.sent, c.hidden, c.count);
        std::optional<QDateTime> registered;
        // A past registration is moved back one more minute, so "day 7" is seven full days and 60
        // seconds ago, and "day 6" is still short of seven days. With -10 the subtraction turns
        // into ten days ahead and no minute is taken off. Since -1 stands for unknown, one day
        // ahead cannot be written in this table.
        if (c.daysAgo != -1) registered = clock.nowUtc().addDays(-c.daysAgo).addSecs(c.daysAgo > 0 ? -60 : 0);
        // A new holder for each row, so no visible state carries over from the row before.
        auto holder = banner(registered);
        holder->initialize();
        EXPECT_EQ(holder->state().canShowFeedback, c.shows);
    }
}

TEST_F(FeedbackHolders, TheTwentiethCreatedTaskMakesItDueOnceAndTheCountStopsAtTwenty) {
    // Starts two short of the limit. Only the call that brings the count to 20 returns true; the
    // one before and the one after return false, so a caller can react to the moment exactly once.
    given(true, false, false, 18);
    auto holder = banner();
    holder->initialize();
    EXPECT_FALSE(holder->state().canShowFeedback);
    EXPECT_FALSE(test::waitFor(holder->registerCreatedTask())); // 19
    EXPECT_FALSE(holder->state().canShowFeedback);
    EXPECT_TRUE(test::waitFor(holder->registerCreatedTask())); // 20
    EXPECT_TRUE(holder->state().canShowFeedback);
    EXPECT_FALSE(test::waitFor(holder->registerCreatedTask())); // 21
    EXPECT_EQ(prefs->getInt(FeedbackServiceImpl::countKey), 20);
    EXPECT_TRUE(holder->state().canShowFeedback);

    // Hidden: neither the count nor the days bring it back, and nothing more is counted.
    test::waitFor(holder->hideFeedback());
    EXPECT_FALSE(holder->state().canShowFeedback);
    EXPECT_TRUE(prefs->getInt(FeedbackServiceImpl::hiddenAtKey).has_value());
    // Puts the count back below the limit, where a created task would normally raise it to 6. It
    // staying at 5 shows that hiding stops the counting itself and not just the display.
    test::waitFor(prefs->setInt(FeedbackServiceImpl::countKey, 5));
    EXPECT_FALSE(test::waitFor(holder->registerCreatedTask()));
    EXPECT_EQ(prefs->getInt(FeedbackServiceImpl::countKey), 5);
    // A second holder with a registration 100 days back, far beyond the seven days: it has to
    // learn from the stored preferences that the invitation was hidden.
    auto later = banner(clock.nowUtc().addDays(-100));
    later->initialize();
    EXPECT_FALSE(later->state().canShowFeedback);
}

TEST_F(FeedbackHolders, AUserWhoSignedInIsNeverCountedAndSendingEndsTheInvitation) {
    // One short of the limit, so a single counted task would have reached 20 and shown the
    // invitation.
    given(false, false, false, 19);
    auto holder = banner();
    EXPECT_FALSE(test::waitFor(holder->registerCreatedTask()));
    EXPECT_EQ(prefs->getInt(FeedbackServiceImpl::countKey), 19);
    EXPECT_FALSE(holder->state().canShowFeedback);

    test::waitFor(service.setEligibleNewUser(true));
    test::waitFor(prefs->setInt(FeedbackServiceImpl::countKey, 20));
    // The holder already exists and showed nothing; initializing it again reads the changed
    // preferences.
    holder->initialize();
    EXPECT_TRUE(holder->state().canShowFeedback);
    test::waitFor(holder->feedbackSent());
    EXPECT_FALSE(holder->state().canShowFeedback);
    EXPECT_EQ(prefs->getBool(FeedbackServiceImpl::sentKey), true);
}

TEST_F(FeedbackHolders, ASendPostsOneMessageWithTheDatePartOnlyAndIsNotRepeatedAfterSuccess) {
    // A plain text answer is enough for success; the next test gets the same result from a JSON
    // one.
    server.route("/telegram/feedback", [](const FakeRequest &) {
        FakeReply r;
        r.body = "ok";
        r.contentType = "text/plain";
        return r;
    });
    FeedbackCubit cubit(service);
    // The registration argument carries a time of day, but the message below ends that line after
    // the date.
    test::waitFor(cubit.sendFeedback(QStringLiteral("More colours"), QStringLiteral("desktop Windows_1.2.0(45)"), 4,
                                     QStringLiteral("05.03.2025 10:11:12"), QStringLiteral("ann@example.com"),
                                     QStringLiteral("Анна")));
    EXPECT_EQ(cubit.state().status, FeedbackStatus::success);
    const auto requests = server.requestsFor("/telegram/feedback");
    // Stops the test here if the count is wrong, because requests[0] is read next.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    const auto body = nlohmann::json::parse(requests[0].body);
    ASSERT_EQ(body.size(), 1u);
    const QString message = QString::fromStdString(body.at("message").get<std::string>());
    EXPECT_EQ(message,
              QStringLiteral("Отзыв пользователя 📱 desktop Windows_1.2.0(45)\nДата регистрации: 05.03.2025"
                             "\nПользователь: Анна\nEmail: ann@example.com\nОценка: 4\nКомментарий: More "
                             "colours\n       "));

    // Different arguments change nothing: after a success the same cubit posts no more, and the
    // server still has one request.
    test::waitFor(cubit.sendFeedback(QString(), QString(), 5, QString(), QString(), QString()));
    EXPECT_EQ(server.requestsFor("/telegram/feedback").size(), 1u);
}

TEST_F(FeedbackHolders, ARefusedSendEndsInErrorWithTheServersTextAndMayBeSentAgain) {
    FakeReply refused;
    refused.status = 503;
    refused.body = "busy";
    // The queued reply answers the first request; the standing route answers the one after it.
    server.enqueue("/telegram/feedback", refused);
    server.route("/telegram/feedback", [](const FakeRequest &) { return FakeReply::json("{}"); });
    FeedbackCubit cubit(service);
    test::waitFor(cubit.sendFeedback(QString(), QStringLiteral("c"), 2, QStringLiteral("2025-03-05"), QString(),
                                     QStringLiteral("Unknown")));
    EXPECT_EQ(cubit.state().status, FeedbackStatus::error);
    // The message is the reason phrase of status 503, not the body "busy".
    EXPECT_EQ(cubit.state().statusMessage, QStringLiteral("Service Unavailable"));
    // An error does not close the cubit to sending: the same arguments are posted again, which
    // makes two requests in all.
    test::waitFor(cubit.sendFeedback(QString(), QStringLiteral("c"), 2, QStringLiteral("2025-03-05"), QString(),
                                     QStringLiteral("Unknown")));
    EXPECT_EQ(cubit.state().status, FeedbackStatus::success);
    EXPECT_EQ(server.requestsFor("/telegram/feedback").size(), 2u);
}

TEST_F(FeedbackHolders, NoServerEndsInErrorWithTheTransportText) {
    // A loopback port where no server is expected, so the connection itself fails and there is no
    // HTTP status to report.
    FeedbackServiceImpl unreachable(prefs, QStringLiteral("http://127.0.0.1:1"));
    FeedbackCubit cubit(unreachable);
    test::waitFor(cubit.sendFeedback(QString(), QString(), 1, QString(), QString(), QString()));
    EXPECT_EQ(cubit.state().status, FeedbackStatus::error);
    // The wording comes from the transport, so only its presence is checked; a missing message
    // becomes an empty string and fails too.
    EXPECT_FALSE(cubit.state().statusMessage.value_or(QString()).isEmpty());
}

} // namespace
