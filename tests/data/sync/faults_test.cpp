// Scripted faults of the sync server: every action gives its outcome and the local tables stay
// as they were.

#include "sync_fixture.h"

#include "core/http_client/http_types.h"

namespace vel::test {
namespace {

// Names the same task on the server and in the local tables, so the server's record and the local
// edit meet on one row.
const QString kTask = QStringLiteral("0B8C7D1E-2222-4A2B-9C3D-000000000001");

using Fault = FakeSyncServer::Fault;

// None means the call returned without throwing, with an empty answer. The other two stand for the
// exception type that was caught.
enum class Outcome { None, GeneralFailure, TransportFailure };

struct FaultCase {
    const char *name;
    // Serves both as the key the fake server files the fault under and as the branch selector in
    // the test body, where anything but ProcessAll and PutAll goes to getSessionChanges.
    const char *action;
    Fault fault;
    Outcome outcome;
};

class Faults : public SyncTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        server.edit(kLogin, "tasks", serverRecord<TaskResponse>(kTask, {{"Name", "Kept"}}));
        fullSession();
        // Something to send and something to receive, so a fault in any step has work to spoil.
        editTaskLocally(kTask, QStringLiteral("Local"));
        server.edit(kLogin, "prjs",
                    serverRecord<ProjectResponse>(QStringLiteral("0B8C7D1E-2222-4A2B-9C3D-00000000000F")));
    }
};

TEST_P(Faults, GiveTheirOutcomeAndLeaveTablesUnchanged) {
    const auto &c = GetParam();
    // The appliers run only on a decoded answer: take the PutAll request apart from its answer.
    std::optional<ResponseProcessAll> processAnswer;
    // Runs before the snapshot and before the fault is armed, so this ProcessAll is answered
    // normally and cannot count as a change.
    if (std::string(c.action) != "ProcessAll") {
        auto request =
                test::waitFor(builder->generateRequestProcessAll(true, syncLogger(), timing, sessionId, userUid));
        processAnswer = test::waitFor(users->processAllRequest(request.toJson(), diag()));
        ASSERT_TRUE(processAnswer);
    }
    const auto before = snapshot();
    server.fail(c.action, c.fault, 3); // the client's own retries see the fault too
    ScopedFakeTime time;
    Outcome outcome = Outcome::None;
    try {
        if (std::string(c.action) == "ProcessAll") {
            auto request =
                    test::waitFor(builder->generateRequestProcessAll(true, syncLogger(), timing, sessionId, userUid));
            auto answer = waitRetrying(users->processAllRequest(request.toJson(), diag()), time.timers);
            // Reached only when nothing was thrown. With html503 the answer is empty and outcome
            // stays None; with status500 a GeneralError skips this line and the catch sets the
            // outcome.
            ASSERT_FALSE(answer);
        } else if (std::string(c.action) == "PutAll") {
            const auto request = Json(Json::object({{"str_uid_session", sessionId.toStdString()}}));
            auto answer = waitRetrying(users->putAllRequest(request, diag()), time.timers);
            ASSERT_FALSE(answer);
        } else {
            auto answer = waitRetrying(users->getSessionChanges(sessionId, diag()), time.timers);
            ASSERT_FALSE(answer);
        }
    } catch (const GeneralError &e) {
        outcome = Outcome::GeneralFailure;
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Error with method "))) << e.message().toStdString();
    } catch (const HttpRequestError &) {
        outcome = Outcome::TransportFailure;
    }
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(report->findings.empty()) << "the fault is in the run's report";
}

// Crosses three actions with five kinds of fault, giving 15 cases.
std::vector<FaultCase> cases() {
    std::vector<FaultCase> out;
    struct Kind {
        const char *name;
        Fault fault;
        Outcome outcome;
    };
    const Kind kinds[] = {{"status500", Fault::Status500, Outcome::GeneralFailure},
                          {"html503", Fault::Html503, Outcome::None},
                          {"badGzip", Fault::BadGzip, Outcome::GeneralFailure},
                          {"badJson", Fault::BadJson, Outcome::GeneralFailure},
                          {"drop", Fault::Drop, Outcome::TransportFailure}};
    // Static because each FaultCase keeps only a pointer into these strings, and the cases are
    // used long after this function returns.
    static std::vector<std::string> names;
    // Growth would move the strings and leave the name pointers already handed out dangling, so
    // the capacity must stay above the number of cases.
    names.reserve(64);
    for (const char *action : {"ProcessAll", "PutAll", "getsessionchanges"})
        for (const auto &k : kinds) {
            names.push_back(std::string(action) + "_" + k.name);
            out.push_back({names.back().c_str(), action, k.fault, k.outcome});
        }
    return out;
}

// GoogleTest accepts only letters, digits and underscores here and needs each name to be unique,
// as in PutAll_badGzip. New actions and kinds must keep to that.
INSTANTIATE_TEST_SUITE_P(Table, Faults, ::testing::ValuesIn(cases()),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vel::test
