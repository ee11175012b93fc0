/*
 * Checks what SyncLogger and the formatting functions make of sync messages: count summaries,
 * findings for objects the server refused, and conflicts between a record sent and the one given
 * back. Most summaries are compared as whole strings, so double spaces and trailing blanks matter.
 * Findings are written into a DiagnosticReport that the logger shares with the test, which reads
 * it after each call. Conflicts are computed from a request and its answer alone, without a
 * report.
 */
#include "core/utils/diagnostics/sync_logger/sync_logger.h"

#include <gtest/gtest.h>

using namespace vel;

namespace {

const QString kTaskUid = QStringLiteral("11111111-2222-4333-8444-555555555555");

PutAllFailedObject failed(const QString &uid, const QString &error = QStringLiteral("access denied")) {
    PutAllFailedObject f;
    f.uid = uid;
    f.errorString = error;
    return f;
}

TaskResponse task(const QString &uid) {
    // The braces zero the numeric fields, so version numbers that a test does not set start at 0.
    TaskResponse t{};
    t.uid = uid;
    t.name = QStringLiteral("Call Anna");
    return t;
}

} // namespace

TEST(SyncSummaries, EmptyMessagesGiveTheEmptyText) {
    EXPECT_EQ(formatProcessAllRequest(RequestProcessAll{}), QString());
    EXPECT_EQ(formatProcessAllResponse(ResponseProcessAll{}), QString());
    EXPECT_EQ(formatGetSessionChangesResponse(GetSessionChangesResponse{}), QString());
    EXPECT_EQ(formatPutAllRequest(PutAllRequest{}), QString());
    EXPECT_EQ(formatPutAllResponse(PutAllResponse{}, PutAllRequest{}), QString());
    EXPECT_EQ(SyncLogger::logSummary(PutAllResponse{}), QString());
    // A value of a type that the summary does not know gives the empty text instead of an error,
    // and so does an optional without a value.
    EXPECT_EQ(SyncLogger::logSummary(42), QString());
    EXPECT_EQ(SyncLogger::logSummary(std::optional<RequestProcessAll>{}), QString());
}

TEST(SyncSummaries, ProcessAllRequestPairsAndSingles) {
    RequestProcessAll r{};
    // A counter and its removal counterpart are printed together as soon as one of them is above
    // zero, hence "projects: 0" beside the 3 removals. Pairs that are zero on both sides are left
    // out.
    r.projectsRem = QStringList{"a", "b", "c"};
    EXPECT_EQ(SyncLogger::logSummary(r), QStringLiteral("\n--RequestProcessAll \nprojects: 0 projectsRem: 3 "));
    RequestProcessAll photos{};
    photos.usersPhotosNew = {ProcessAllRequestObject{}};
    EXPECT_EQ(formatProcessAllRequest(photos),
              QStringLiteral("\n--RequestProcessAll \nUsers Photos New: 1 Emps Photos: 0 "));
}

TEST(SyncSummaries, AnswersDifferInClosingsAndBoardLines) {
    ResponseProcessAll pa{};
    // The same content is given to both answer types to show where they differ. ProcessAll prints
    // "Add Boards: 0" beside the two removals and puts two spaces between entries;
    // GetSessionChanges leaves the zero out and uses one.
    pa.boardsResponse.listDeleteObjects = {"x", "y"};
    pa.tasksResponse.listAddObjects = QList<TaskResponse>{task("1"), task("2"), task("3"), task("4"), task("5")};
    EXPECT_EQ(formatProcessAllResponse(pa),
              QStringLiteral("\n--ProcessAllResponse \nAdd Tasks: 5  Add Boards: 0  Remove Boards: 2 "));

    GetSessionChangesResponse gc{};
    gc.boardsResponse.listDeleteObjects = {"x", "y"};
    gc.tasksResponse.listAddObjects = pa.tasksResponse.listAddObjects;
    EXPECT_EQ(formatGetSessionChangesResponse(gc),
              QStringLiteral("\n--GetSessionChangesResponse \nAdd Tasks: 5 Remove Boards: 2 "));

    GetSessionChangesResponse groups{};
    groups.userGroupsResponse.listAddObjects = {UserGroupResponse{}, UserGroupResponse{}};
    groups.userGroupsResponse.listSendObjects = {"g"};
    EXPECT_EQ(SyncLogger::logSummary(groups),
              QStringLiteral(
                      "\n--GetSessionChangesResponse \nAdd User Groups: 2 Send User Groups: 1 Process Deleted User "
                      "Groups: 0 Delete User Groups: 0 Send User Groups: 1 "));
}

TEST(SyncSummaries, PutAllAnswerCountsAndRefusedRecords) {
    PutAllRequest request{};
    // The failed object carries just a uid and an error text. The name and other details in the
    // summary are looked up by uid among the records of the request, which is why the formatter
    // needs both messages.
    request.tasks = {task(kTaskUid)};
    request.tasksRem = {PutAllRemovedObject{QStringLiteral("gone")}};
    PutAllResponse answer{};
    answer.tasksResponse.listFailedObjects = {failed(kTaskUid)};
    const QString text = formatPutAllResponse(answer, request);
    EXPECT_TRUE(text.startsWith(
            QStringLiteral("\n--PutAllResponse \nFailed Tasks: 1 \n--PutAllResponse Failed \nFailed Tasks: {UID: ") +
            kTaskUid + QStringLiteral(", UIDParent: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("Name: Call Anna")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("} ")));

    PutAllResponse unknown{};
    // This uid is not in the request, so the failure is still counted but its details stay empty.
    unknown.tasksResponse.listFailedObjects = {failed(QStringLiteral("not-sent"))};
    EXPECT_EQ(formatPutAllResponse(unknown, request),
              QStringLiteral("\n--PutAllResponse \nFailed Tasks: 1 \n--PutAllResponse Failed \nFailed Tasks:  "));

    PutAllRequest put{};
    put.tasks = {task("t")};
    put.tasksRem = {PutAllRemovedObject{QStringLiteral("r")}, PutAllRemovedObject{QStringLiteral("s")}};
    // Card files have a removal and no addition, so their pair still appears with 0 in front.
    put.cardFilesRem = {PutAllRemovedObject{QStringLiteral("c")}};
    EXPECT_EQ(SyncLogger::logSummary(put),
              QStringLiteral("\n--PutAllRequest \nCard Files: 0 Card FilesRem: 1 TasksRem: 2 Tasks: 1 "));
}

TEST(SyncFindings, RefusedObjectsBecomeFindings) {
    auto report = DiagnosticReport::create(DiagnosticOperation::sync);
    SyncLogger log(report);
    PutAllRequest request{};
    request.tasksRem = {PutAllRemovedObject{kTaskUid}};
    UserResponse emp{};
    emp.uid = QStringLiteral("abc");
    request.employees = {emp};
    PutAllResponse answer{};
    // An answer without refusals adds no finding and sets the rejected count to 0.
    log.recordPutAllFailures(request, answer);
    EXPECT_TRUE(report->findings.empty());
    EXPECT_EQ(report->rejectedObjectCount, 0);

    // The error text is compared without regard to case or surrounding blanks, so "  ACCESS DENIED
    // " is recognised. Other differences count: the full stop in "object not found." makes the
    // reason unknown, while the same words without it, in the users answer, give notFound.
    answer.tasksResponse.listFailedObjects = {failed(kTaskUid, QStringLiteral("  ACCESS DENIED ")),
                                              failed(QStringLiteral("abc"), QStringLiteral("object not found."))};
    answer.usersResponse.listFailedObjects = {failed(QStringLiteral("abc"), QStringLiteral("Object not found"))};
    log.recordPutAllFailures(request, answer);
    ASSERT_EQ(report->findings.size(), 3u);
    EXPECT_EQ(report->rejectedObjectCount, 3);
    const auto &first = report->findings[0];
    EXPECT_EQ(first.table, QStringLiteral("Tasks"));
    EXPECT_EQ(first.uid, kTaskUid);
    EXPECT_EQ(first.rejectionReason, DiagnosticRejectionReason::accessDenied);
    EXPECT_EQ(first.sentInRequest, true); // only in tasks_to_remove
    EXPECT_EQ(report->findings[1].rejectionReason, DiagnosticRejectionReason::unknown);
    // "abc" is no well-formed uid, so the finding is kept but its uid stays empty.
    EXPECT_FALSE(report->findings[1].uid);
    // Whether an object was sent is looked up within its own table. "abc" was sent as an employee
    // and not as a task, so this finding says false and the one for Users says true.
    EXPECT_EQ(report->findings[1].sentInRequest, false);
    EXPECT_EQ(report->findings[2].table, QStringLiteral("Users"));
    EXPECT_EQ(report->findings[2].sentInRequest, true);
    EXPECT_EQ(report->findings[2].rejectionReason, DiagnosticRejectionReason::notFound);
}

TEST(SyncFindings, TheGenericFindingOnlyWithoutAPreciseOne) {
    auto report = DiagnosticReport::create(DiagnosticOperation::sync);
    // An expired session does not count as a precise finding, so logError still adds its generic
    // one. The second call finds that one present and adds nothing, which makes two findings in
    // all.
    DiagnosticFinding expired;
    expired.site = QStringLiteral("SyncServiceImpl._verifySessionUid");
    expired.problem = DiagnosticProblem::sessionExpired;
    expired.apiCode = 3;
    report->findings.push_back(expired);
    SyncLogger log(report);
    log.logError();
    log.logError();
    ASSERT_EQ(report->findings.size(), 2u);
    EXPECT_EQ(report->findings[1].site, QStringLiteral("SyncLogger.logError"));

    auto db = DiagnosticReport::create(DiagnosticOperation::sync);
    DiagnosticFinding f;
    f.problem = DiagnosticProblem::database;
    db->findings.push_back(f);
    // A database finding is precise enough to hold the generic one back. The logger is a
    // temporary, but the report is shared, so an added finding would still be visible in db.
    SyncLogger(db).logError();
    EXPECT_EQ(db->findings.size(), 1u);
}

// A task given back under the version it was sent with but holding another value in a field is a
// conflict of that field, found under the version key the field travels with (some keys share
// one, and some have none that matches).
TEST(SyncFindings, ConflictsAreFoundUnderEachFieldsOwnVersion) {
    // One way in which the server's copy differs from the record sent. Cases that end in a single
    // empty list expect no conflict, since the versions left out are empty too.
    struct Case {
        const char *name;
        std::function<void(TaskResponse &)> theirs;
        QStringList fields;   // the conflicts expected, in the record's order
        QStringList versions; // the version each names
    };
    const std::vector<Case> cases{
            {"a text under its version", [](TaskResponse &t) { t.name = QStringLiteral("Call Ben"); }, {"Name"}, {"5"}},
            {"the version raised",
             [](TaskResponse &t) {
                 // The name differs, but its version went from 5 to 8, so the server holds a newer
                 // value and this is no conflict.
                 t.name = QStringLiteral("Call Ben");
                 t.usnName = 8;
             },
             {}},
            {"only a version moved", [](TaskResponse &t) { t.usnStatus = 9; }, {}},
            {"the record's own version", [](TaskResponse &t) { t.usn = 41; }, {}},
            {"two fields of one shared version",
             [](TaskResponse &t) {
                 // Both dates travel with usnTerm, which stays at 6, so each is reported
                 // separately under that same version.
                 t.termBegin = QStringLiteral("01.02.2027 00:00:00");
                 t.termEnd = QStringLiteral("02.02.2027 00:00:00");
             },
             {"TermBegin", "TermEnd"},
             {"6", "6"}},
            {"a series field", [](TaskResponse &t) { t.seriesWeekMon = 1; }, {"SeriesWeekMon"}, {"7"}},
            {"a real", [](TaskResponse &t) { t.orderNew = 2.5; }, {"OrderNew"}, {"0"}},
            {"the members", [](TaskResponse &t) { t.emails = QStringLiteral("a@b.c"); }, {"Emails"}, {"0"}},
            {"the parent", [](TaskResponse &t) { t.uidParent = QStringLiteral("parent"); }, {"UIDParent"}, {"0"}},
            {"a field whose version key is named otherwise", [](TaskResponse &t) { t.orderCustomer = 3; }, {}},
            {"nothing changed", [](TaskResponse &) {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TaskResponse mine = task(kTaskUid);
        // Three different numbers show which version key was used for a conflict. Keys not set
        // here remain 0, which is why OrderNew, Emails and UIDParent are expected with version
        // "0".
        mine.usnName = 5;
        mine.usnTerm = 6;
        mine.usnSeries = 7;
        PutAllRequest request;
        request.tasks << mine;
        // The answer starts as an exact copy, so whatever is found stems from the change the case
        // makes.
        TaskResponse back = mine;
        c.theirs(back);
        back.uid = kTaskUid.toLower(); // found whatever the case of its uid
        PutAllResponse answer;
        answer.tasksResponse.listChangeObjects = QList<TaskResponse>{back};
        QStringList found, versions;
        for (const auto &conflict : SyncLogger::findPutAllConflicts(request, answer)) {
            found << conflict.field;
            versions << conflict.version;
            EXPECT_EQ(conflict.uid, back.uid);
        }
        // Lists are compared in order, so TermBegin has to come before TermEnd, and each version
        // stands at the same index as its field.
        EXPECT_EQ(found, c.fields);
        EXPECT_EQ(versions, c.versions);
    }
}
