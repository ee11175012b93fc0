// The AI report holder against the loopback integrations server: the order of sign-in, user set-up
// and report, when a new sign-in is tried, a page closed while its report is generated; and the
// report store's JSON and per-login consent.

#include "data/services/integration_services/integration_services_impl.h"
#include "domain/cubit/ai_assistant/ai_assistant_cubit.h"
#include "support/fake_http_server.h"
#include "support/fake_integrations.h"
#include "support/fake_sync_service.h"
#include "support/fake_user_storage.h"
#include "support/wait.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vel;
using namespace vel::test;

namespace ai_assistant_cubit_test {

class AiReport : public ::testing::Test {
protected:
    void SetUp() override {
        integrations.install(http);
        users.signIn(QStringLiteral("me@example.com"));
        users.password = QStringLiteral("secret");
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto &r : http.requests()) out.push_back(r.path);
        return out;
    }
    // Runs fetchReport to its end; true when it failed.
    bool fetch(AiAssistantCubit &c, int month) {
        try {
            waitFor(c.fetchReport(month));
            return false;
        } catch (...) {
            return true;
        }
    }
    FakeHttpServer http{0, 0}; // no idle connections kept: the one server thread stays free
    FakeIntegrations integrations{
            [](const std::string &l, const std::string &p) { return l == "me@example.com" && p == "secret"; }};
    AiAssistantServiceImpl service{http.origin(), http.origin()};
    FakeUserStorage users;
};

TEST_F(AiReport, WithoutATokenSignsInSetsUpTheUserThenAsksForTheMonth) {
    integrations.setReport(2, "# March\n\nWell done.");
    AiAssistantCubit c(service, users);
    std::vector<AiAssistantState> seen;
    auto sub = c.listen([&](const AiAssistantState &s) { seen.push_back(s); });
    EXPECT_FALSE(fetch(c, 2));
    EXPECT_EQ(paths(), (std::vector<std::string>{"/api/v1/users/authjson", "/ai-report/init", "/ai-report/by-month"}));
    EXPECT_EQ(http.requests()[2].query.find("month")->second, "2");
    EXPECT_EQ(c.state(), AiAssistantState(AiAssistantGenerated{QStringLiteral("# March\n\nWell done.")}));
    EXPECT_TRUE(users.aiToken && !users.aiToken->isEmpty());
    pump(20);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::holds_alternative<AiAssistantLoading>(seen.front()));
}

TEST_F(AiReport, ANewSignInOnlyWhenAStoredTokenIsRefused) {
    struct Case {
        const char *what;
        bool storedToken;
        int status;   // of the first report answer
        int refusals; // how many report answers get it
        bool fails;
        int signIns;
    };
    const Case cases[] = {
            {"stored token refused once: one new sign-in and a retry", true, 401, 1, false, 1},
            {"stored token refused twice: an error", true, 403, 2, true, 1},
            {"a server error is no reason to sign in again", true, 500, 1, true, 0},
            {"a token just obtained is never replaced at once", false, 401, 1, true, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        http.clearRequests();
        integrations.revokeAiTokens();
        users.aiToken.reset();
        if (k.storedToken) {
            // A token the server knows, obtained earlier.
            AiAssistantCubit first(service, users);
            ASSERT_FALSE(fetch(first, 0));
            http.clearRequests();
        }
        const int before = integrations.signIns();
        integrations.refuseReports(k.status, k.refusals);
        AiAssistantCubit c(service, users);
        EXPECT_EQ(fetch(c, 4), k.fails);
        EXPECT_EQ(integrations.signIns() - before, k.signIns);
        EXPECT_EQ(std::holds_alternative<AiAssistantError>(c.state()), k.fails);
        integrations.refuseReports(0, 0);
    }
}

TEST_F(AiReport, WithoutCredentialsTheReportIsNeverAskedFor) {
    users.password.reset();
    users.token.reset();
    AiAssistantCubit c(service, users);
    EXPECT_TRUE(fetch(c, 1));
    EXPECT_TRUE(std::holds_alternative<AiAssistantError>(c.state()));
    EXPECT_EQ(integrations.reportRequests(), 0);
    EXPECT_EQ(http.requestCount(), 0u);
}

TEST_F(AiReport, ClosingThePageWhileGeneratingAbortsTheRequestAndPublishesNothing) {
    AiAssistantCubit warm(service, users);
    ASSERT_FALSE(fetch(warm, 0)); // a stored token: the next call goes straight to the report
    integrations.setReportDelayMs(1500);
    auto c = std::make_unique<AiAssistantCubit>(service, users);
    std::vector<AiAssistantState> seen;
    auto sub = c->listen([&](const AiAssistantState &s) { seen.push_back(s); });
    bool finished = false;
    auto run = [](AiAssistantCubit *c, bool &finished) -> QCoro::Task<> {
        try {
            auto job = c->fetchReport(5);
            co_await std::move(job);
        } catch (...) {}
        finished = true;
    };
    auto job = run(c.get(), finished);
    ASSERT_TRUE(waitUntil([&] { return integrations.reportRequests() == 2; }));
    QElapsedTimer t;
    t.start();
    waitFor(c->close());
    ASSERT_TRUE(waitUntil([&] { return finished; }, 1000)); // aborted, not waited out
    EXPECT_LT(t.elapsed(), 1200);
    pump(20);
    for (const auto &s : seen) EXPECT_FALSE(std::holds_alternative<AiAssistantGenerated>(s));
    EXPECT_FALSE(std::holds_alternative<AiAssistantGenerated>(c->state()));
    waitFor(std::move(job));
}

TEST_F(AiReport, BodyLimitAReportAnswerPastItsLimitIsAnErrorAndNothingIsShown) {
    // 5 MB of report text: more than a month's report may be.
    integrations.setReport(4, std::string(5 << 20, 'w'));
    AiAssistantCubit c(service, users);
    EXPECT_TRUE(fetch(c, 4));
    EXPECT_EQ(c.state(), AiAssistantState(AiAssistantError{}));
}

TEST(AiReports, BodyLimitTheStoredReportIsCappedAndOtherAccountsGoFirst) {
    FakeUserStorage users;
    users.signIn(QStringLiteral("a@example.com"));
    AiReportsCubit store(users, nullptr);
    // A text past the cap keeps its start, cut between characters ("я" is two bytes).
    const QString huge = QStringLiteral("я").repeated(AiReportsCubit::kMaxStoredReportBytes);
    store.addGeneratedReport(0, huge);
    const QString kept = std::get<AiReportsLoaded>(store.state()).generatedReports.value(0);
    EXPECT_EQ(kept, huge.left(AiReportsCubit::kMaxStoredReportBytes / 2));
    // (The stored value is written after, off the loop.)
    ASSERT_TRUE(waitUntil([&] { return users.reports.has_value(); }));
    EXPECT_LE(users.reports->toUtf8().size(), AiReportsCubit::kMaxStoredReportsBytes);
    // Another account fills its twelve months: the first account's reports make way, the
    // stored value stays within its bound and the new account keeps every month.
    users.signIn(QStringLiteral("b@example.com"));
    AiReportsCubit other(users, nullptr);
    for (int month = 0; month < 12; ++month) other.addGeneratedReport(month, huge);
    nlohmann::ordered_json stored;
    ASSERT_TRUE(waitUntil([&] {
        stored = nlohmann::ordered_json::parse(users.reports->toStdString());
        return stored["usersWithReports"].contains("b@example.com") &&
                stored["usersWithReports"]["b@example.com"]["generatedReports"].size() == 12u;
    }));
    EXPECT_LE(users.reports->toUtf8().size(), AiReportsCubit::kMaxStoredReportsBytes);
    EXPECT_FALSE(stored["usersWithReports"].contains("a@example.com"));
    EXPECT_EQ(stored["usersWithReports"]["b@example.com"]["generatedReports"].size(), 12u);
}

TEST(AiReports, ReportsKeptAsTheStoreGoesAwayAreWrittenAllTheSame) {
    FakeUserStorage users;
    users.signIn(QStringLiteral("a@example.com"));
    {
        AiReportsCubit store(users, nullptr);
        store.addGeneratedReport(1, QStringLiteral("February")); // its write is under way on a worker
        store.addGeneratedReport(2, QStringLiteral("March"));    // waits for it
    }
    pump(100); // the worker's late answer writes nothing over them
    ASSERT_TRUE(users.reports.has_value());
    EXPECT_EQ(nlohmann::ordered_json::parse(users.reports->toStdString()),
              nlohmann::ordered_json::parse(
                      R"({"usersWithReports":{"a@example.com":{"generatedReports":{"1":"February","2":"March"}}}})"));
}

TEST(AiReports, StoreKeepsReportsPerLoginInItsJsonAndAsksEveryLoginForConsent) {
    FakeUserStorage users;
    FakeSyncService sync;
    users.signIn(QStringLiteral("a@example.com"));
    AiReportsCubit store(users, &sync);
    auto loaded = [&] { return std::get<AiReportsLoaded>(store.state()); };
    EXPECT_FALSE(loaded().isAcceptedAiConsent);
    store.acceptAiConsentData();
    store.addGeneratedReport(2, QStringLiteral("March text"));
    store.addGeneratedReport(2, QStringLiteral("March again")); // replaces
    store.addGeneratedReport(11, QString());
    EXPECT_TRUE(loaded().isAcceptedAiConsent);
    EXPECT_EQ(loaded().generatedReports.value(2), QStringLiteral("March again"));
    EXPECT_TRUE(loaded().generatedReports.contains(11));
    EXPECT_FALSE(loaded().hasText(11)); // listed as generated, shown as not
    ASSERT_TRUE(waitUntil([&] { return users.reports.has_value() && users.reports->contains(QStringLiteral("11")); }));
    EXPECT_EQ(nlohmann::ordered_json::parse(users.reports->toStdString()),
              nlohmann::ordered_json::parse(
                      R"({"usersWithReports":{"a@example.com":{"generatedReports":{"2":"March again","11":""}}}})"));
    EXPECT_EQ(users.initialized, QStringList{QStringLiteral("a@example.com")});
    // Another login on the same device: its own (empty) reports, asked for consent again.
    users.signIn(QStringLiteral("b@example.com"));
    sync.publish(DataChangedEvent{{}, {}, {}, {}, {}});
    ASSERT_TRUE(waitUntil([&] { return !loaded().generatedReports.contains(2); }));
    EXPECT_FALSE(loaded().isAcceptedAiConsent);
    // Back to the first: its consent and reports survive (also a new store, as after a restart).
    users.signIn(QStringLiteral("a@example.com"));
    AiReportsCubit again(users, nullptr);
    EXPECT_TRUE(std::get<AiReportsLoaded>(again.state()).isAcceptedAiConsent);
    EXPECT_EQ(std::get<AiReportsLoaded>(again.state()).generatedReports.value(2), QStringLiteral("March again"));
}

} // namespace ai_assistant_cubit_test
