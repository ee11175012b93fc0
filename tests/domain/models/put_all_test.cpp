// PutAll: the request's exact JSON, the builders' content rules, the answer's strict parts,
// the "current_user" mapping and the refusal classing.

#include "domain/models/put_all_request/put_all_request.h"
#include "domain/models/put_all_response/put_all_response.h"
#include "record_samples.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

using test::keysOf;
using test::serverSample;
using test::with;
using test::without;

Settings sampleSettings() {
    Json s = Json::object();
    for (int i = 0; i < Settings::fieldCount; ++i) {
        const auto &f = Settings::fields()[i];
        if (f.kind == proto::WireKind::Text) s[f.key] = "";
        else s[f.key] = i;
    }
    return Settings::fromJson(s);
}

PutAllRequest emptyRequest() { return PutAllRequest{.sessionUid = "S-1", .settings = sampleSettings()}; }

TEST(PutAllRequest, EmptyRequestGoldenJson) {
    const Json j = emptyRequest().toJson();
    std::string expected =
            R"({"str_uid_session":"S-1","system_name":"","user_token":"","card_files":[],"card_msgs":[],)"
            R"("card_files_to_remove":[],"emps":[],"push_token":"","cards_to_remove":[],"tags":[],"prjs":[],"task_msgs":[],)"
            R"("boards":[],"markers_to_remove":[],"users_groups_to_remove":[],"projects_to_remove":[],"tasks_to_remove":[],)"
            R"("cards":[],"markers":[],"users_groups":[],"notifications_to_remove":[],"tasks":[],"task_files":[],)"
            R"("tags_to_remove":[],"notifications_to_verify":"","card_msgs_to_remove":[],"task_msgs_to_remove":[],)"
            R"("boards_to_remove":[],"task_files_to_remove":[],"settings":)";
    expected += sampleSettings().toJson().dump() + "}";
    EXPECT_EQ(j.dump(), expected);
    EXPECT_EQ(j.size(), 30u);
    EXPECT_EQ(j["settings"].size(), 47u);
    EXPECT_TRUE(j["settings"]["inapp_events"].is_string());
}

TEST(PutAllRequest, FullRequestCarriesRecordsRemovalsAndMasksSecrets) {
    PutAllRequest r = emptyRequest();
    r.userToken = "tok";
    r.projectsRem = {{.uid = "p-del"}};
    r.tasksRem = {{.uid = "t-del"}, {.uid = "t-del"}};
    const TaskResponse task = TaskResponse::fromJson(serverSample<TaskResponse>());
    r.tasks = {task};
    r.boards = {BoardResponse::fromJson(serverSample<BoardResponse>())};
    r.employees = put_all::withCurrentUser({UserResponse::fromJson(serverSample<UserResponse>()),
                                            UserResponse::fromJson(with(serverSample<UserResponse>(), "UID", "me"))},
                                           "me");
    const Json j = r.toJson();
    EXPECT_EQ(j["projects_to_remove"].dump(), R"([{"uid":"p-del"}])");
    EXPECT_EQ(j["tasks_to_remove"].dump(), R"([{"uid":"t-del"},{"uid":"t-del"}])");
    EXPECT_EQ(j["tasks"][0].dump(), task.toJson().dump());
    EXPECT_EQ(j["emps"][0]["UID"], "UID-v");
    EXPECT_EQ(j["emps"][1]["UID"], "current_user");
    EXPECT_EQ(j["user_token"], "tok");
    EXPECT_EQ(keysOf(j).front(), "str_uid_session");
    EXPECT_EQ(keysOf(j).back(), "settings");
    const QString text = r.toString();
    EXPECT_TRUE(text.startsWith("PutAllRequest(sessionUid: *****, systemName: , userToken: *****, cardFiles: []"));
    EXPECT_FALSE(text.contains("S-1"));
    EXPECT_FALSE(text.contains("tok,"));

    PutAllRequest same = r;
    EXPECT_EQ(same, r);
    EXPECT_EQ(same.hash(), r.hash());
    same.tasksRem = {{.uid = "t-del"}, {.uid = "other"}};
    EXPECT_NE(same, r);
}

// The text written a record at a time is the document's text byte for byte, and no piece holds
// more than one record.
TEST(PutAllRequest, TextWrittenInPiecesIsTheDocumentsText) {
    PutAllRequest full = emptyRequest();
    full.userToken = "tok";
    full.tasksRem = {{.uid = "t-del"}, {.uid = "t-\"quoted\""}};
    const Json sample = serverSample<TaskResponse>();
    for (int i = 0; i < 300; ++i) {
        Json t = with(sample, "UID", "task-" + std::to_string(i));
        // Text that needs escaping or is not ASCII, and the reals a sort's renumbered tasks carry.
        t = with(t, "Name", "Задача \"" + std::to_string(i) + "\"\n\t\u0001 ✓");
        TaskResponse task = TaskResponse::fromJson(t);
        task.orderNew = 1.0 / double(i + 3) + double(i) * 1e6;
        full.tasks.push_back(task);
    }
    full.boards = {BoardResponse::fromJson(serverSample<BoardResponse>())};
    full.employees = {UserResponse::fromJson(serverSample<UserResponse>())};
    for (const PutAllRequest &request : {emptyRequest(), full}) {
        std::string written;
        std::size_t largest = 0;
        put_all::writeText(request, [&](std::string_view piece) {
            written.append(piece);
            largest = std::max(largest, piece.size());
        });
        EXPECT_EQ(written, request.toJson().dump());
        std::size_t largestRecord = request.settings.toJson().dump().size();
        for (const auto &t : request.tasks) largestRecord = std::max(largestRecord, t.toJson().dump().size());
        for (const auto &b : request.boards) largestRecord = std::max(largestRecord, b.toJson().dump().size());
        for (const auto &u : request.employees) largestRecord = std::max(largestRecord, u.toJson().dump().size());
        EXPECT_LE(largest, largestRecord);
    }
    // A long list is encoded in rounds of slices side by side: its text is the document's all the
    // same, each record in its place, and no piece holds more than a round of it.
    PutAllRequest longList = emptyRequest();
    for (int i = 0; i < 10000; ++i) {
        TaskResponse task = TaskResponse::fromJson(with(sample, "UID", "task-" + std::to_string(i)));
        task.orderNew = double(i) / 7.0;
        longList.tasks.push_back(task);
    }
    std::string written;
    std::size_t largest = 0;
    put_all::writeText(longList, [&](std::string_view piece) {
        written.append(piece);
        largest = std::max(largest, piece.size());
    });
    EXPECT_EQ(written, longList.toJson().dump());
    EXPECT_LT(largest, written.size() / 2);
}

// The head (up to the tasks) of one request and the tail of another make the second's text when
// their heads are equal; a list before the tasks that differs makes the heads differ.
TEST(PutAllRequest, HeadAndTailMakeTheTextOfTheRequestWhoseHeadItIs) {
    const auto spans = [](const PutAllRequest &head, const PutAllRequest &tail) {
        std::string text;
        put_all::writeTextHead(head, [&](std::string_view piece) { text.append(piece); });
        put_all::writeTextTail(tail, [&](std::string_view piece) { text.append(piece); });
        return text;
    };
    const Json sample = serverSample<TaskResponse>();
    PutAllRequest guessed = emptyRequest();
    for (int i = 0; i < 3000; ++i)
        guessed.tasks.push_back(TaskResponse::fromJson(with(sample, "UID", "task-" + std::to_string(i))));
    guessed.projects = {ProjectResponse::fromJson(serverSample<ProjectResponse>())};
    EXPECT_EQ(spans(guessed, guessed), guessed.toJson().dump());
    EXPECT_EQ(spans(emptyRequest(), emptyRequest()), emptyRequest().toJson().dump());

    // Lists after the tasks (their files, the removals of boards) are the tail's own.
    PutAllRequest built = guessed;
    built.taskFiles = {TaskFileResponse::fromJson(serverSample<TaskFileResponse>())};
    built.boardsRem = {{.uid = "b-gone"}};
    built.settings.addTaskToBegin = guessed.settings.addTaskToBegin + 1;
    EXPECT_TRUE(put_all::sameHead(guessed, built));
    EXPECT_EQ(spans(guessed, built), built.toJson().dump());

    // A list before the tasks, or a task itself, that is not the one guessed.
    PutAllRequest withTags = built;
    withTags.tags = {TagResponse::fromJson(serverSample<TagResponse>())};
    EXPECT_FALSE(put_all::sameHead(guessed, withTags));
    PutAllRequest otherTask = built;
    otherTask.tasks[2999] = TaskResponse::fromJson(with(sample, "UID", "task-other"));
    EXPECT_FALSE(put_all::sameHead(guessed, otherTask));
    PutAllRequest removed = built;
    removed.tasksRem = {{.uid = "t-gone"}};
    EXPECT_FALSE(put_all::sameHead(guessed, removed));
}

TEST(PutAllRequest, BuilderHelpers) {
    int skipped = 0;
    const auto removed = put_all::removedFromRows({{{"uid", "a"}}, {{"uid", 5}}, {{"uid", "b"}}}, &skipped);
    EXPECT_EQ(removed, (QList<PutAllRemovedObject>{{.uid = "a"}, {.uid = "b"}}));
    EXPECT_EQ(skipped, 1);

    QStringList stageFailures;
    const auto stages = put_all::stagesFromRows({{{"uid", "s1"}, {"name", "To do"}, {"color", ""}, {"orderNew", 1.0}},
                                                 {{"uid", "s2"}, {"name", nullptr}, {"color", ""}},
                                                 {{"uid", "s3"}, {"name", "Done"}, {"color", "#BB271A"}}},
                                                &stageFailures);
    EXPECT_EQ(stages,
              (QList<StageResponse>{{.uid = "s1", .name = "To do", .color = ""},
                                    {.uid = "s3", .name = "Done", .color = "#BB271A"}}));
    EXPECT_EQ(stageFailures.size(), 1);

    const DbRows users{{{"uid", "u1"},
                        {"login", "a"},
                        {"title", "A"},
                        {"orderInt", 1},
                        {"phone", "1"},
                        {"usn", 0},
                        {"orderIntUsn", 0},
                        {"titleUsn", 0},
                        {"phoneUsn", 0}},
                       {{"uid", "u2"}, {"login", "b"}}};
    QStringList failures;
    const auto records = put_all::recordsFromRows<UserResponse>(users, &failures);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].uid, "u1");
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("UserResponse.fromMap column title")) << failures[0].toStdString();
}

Json entry(const char *uid, const char *error) {
    Json e = Json::object();
    e["uid"] = uid;
    e["error_string"] = error;
    return e;
}

template <class Entity>
Json part() {
    Json p = Json::object();
    p["list_delete_objects"] = Json::array({"d1", "d2"});
    p["list_process_deleted"] = Json::array({entry("d2", ""), entry("p1", "ok")});
    p["list_failed_objects"] = Json::array({entry("f1", " Access Denied ")});
    p["list_change_objects"] = Json::array({serverSample<Entity>()});
    return p;
}

Json putAllAnswer() {
    Json a = Json::object();
    a["prjs"] = part<ProjectResponse>();
    a["tasks"] = part<TaskResponse>();
    a["tags"] = part<TagResponse>();
    a["markers"] = part<MarkerResponse>();
    a["task_msgs"] = part<TaskMessageResponse>();
    a["task_files"] = part<TaskFileResponse>();
    a["emps"] = part<UserResponse>();
    a["emps"]["list_change_objects"][0]["UID"] = "current_user";
    a["boards"] = part<BoardResponse>();
    a["cards"] = part<CardResponse>();
    a["card_files"] = part<CardFileResponse>();
    a["card_msgs"] = part<CardMessageResponse>();
    a["users_groups"] = part<UserGroupResponse>();
    return a;
}

TEST(PutAllAnswer, DecodesARealisticAnswerAndEncodesItBack) {
    const auto r = PutAllResponse::fromJson(putAllAnswer());
    EXPECT_EQ(r.tasksResponse.listFailedObjects[0].errorString, " Access Denied ");
    // Written back with the same keys in the same order, numbers now as numbers.
    const Json back = r.toJson();
    EXPECT_EQ(keysOf(back), keysOf(putAllAnswer()));
    EXPECT_EQ(back["emps"]["list_change_objects"][0]["Order"].dump(), "4");
    EXPECT_TRUE(back["tasks"]["list_failed_objects"] == putAllAnswer()["tasks"]["list_failed_objects"]);
    EXPECT_EQ(PutAllResponse::fromJson(putAllAnswer()), r);
    EXPECT_EQ(PutAllResponse::fromJson(putAllAnswer()).hash(), r.hash());
    EXPECT_EQ(keysOf(r.toJson()["tasks"]),
              (std::vector<std::string>{"list_delete_objects", "list_process_deleted", "list_failed_objects",
                                        "list_change_objects"}));
    EXPECT_EQ(PutAllResponse::fromJson(with(putAllAnswer(), "unknown", 1)), r);
}

TEST(PutAllAnswer, EveryKeyOfEveryPart) {
    const Json a = putAllAnswer();
    test::checkEveryKey<PutAllResponse>(a);
    // The projects part alone may leave out any of its four lists.
    test::checkEveryKey<PutProjectsResponse>(
            a["prjs"], {"list_delete_objects", "list_process_deleted", "list_failed_objects", "list_change_objects"});
    test::checkEveryKey<PutTasksResponse>(a["tasks"]);
    test::checkEveryKey<PutTagsResponse>(a["tags"]);
    test::checkEveryKey<PutMarkersResponse>(a["markers"]);
    test::checkEveryKey<PutTaskMessagesResponse>(a["task_msgs"]);
    test::checkEveryKey<PutTaskFilesResponse>(a["task_files"]);
    test::checkEveryKey<PutUsersResponse>(a["emps"]);
    test::checkEveryKey<PutBoardsResponse>(a["boards"]);
    test::checkEveryKey<PutCardResponse>(a["cards"]);
    test::checkEveryKey<PutCardFilesResponse>(a["card_files"]);
    test::checkEveryKey<PutCardMessagesResponse>(a["card_msgs"]);
    test::checkEveryKey<PutUserGroupsResponse>(a["users_groups"]);
    test::checkEveryKey<PutAllFailedObject>(a["tasks"]["list_failed_objects"][0]);
    test::checkEveryKey<PutAllProcessDeletedObject>(a["tasks"]["list_process_deleted"][0]);
}

TEST(PutAllAnswer, PartsAreReadOnTheirOwn) {
    const Json a = putAllAnswer();
    for (auto it = a.begin(); it != a.end(); ++it) {
        EXPECT_THROW(PutAllResponse::fromJson(without(a, it.key())), DecodeError) << it.key();
        // A part that is null or not an object is left out (noted) and read as empty.
        proto::SkippedRecords skipped;
        EXPECT_NO_THROW(PutAllResponse::fromJson(with(a, it.key(), nullptr))) << it.key();
        EXPECT_NO_THROW(PutAllResponse::fromJson(with(a, it.key(), Json::array()))) << it.key();
        EXPECT_EQ(skipped.take().size(), 2) << it.key();
    }
    // The projects part alone may be empty: its lists are then absent and encode as nulls.
    const auto empty = PutAllResponse::fromJson(with(a, "prjs", Json::object()));
    EXPECT_FALSE(empty.projectsResponse.listChangeObjects.has_value());
    EXPECT_EQ(
            empty.projectsResponse.toJson().dump(),
            R"({"list_delete_objects":null,"list_process_deleted":null,"list_failed_objects":null,"list_change_objects":null})");
    EXPECT_TRUE(put_all::deletedUids(empty.projectsResponse).isEmpty());
    proto::SkippedRecords skipped;
    EXPECT_TRUE(PutProjectsResponse::fromJson(with(Json::object(), "list_failed_objects", Json::object()))
                        .listFailedObjects.value()
                        .isEmpty());
    EXPECT_EQ(skipped.take().size(), 1);

    Json tasks = a["tasks"];
    EXPECT_THROW(PutTasksResponse::fromJson(without(tasks, "list_failed_objects")), DecodeError);
    EXPECT_THROW(PutTasksResponse::fromJson(with(tasks, "list_failed_objects", nullptr)), DecodeError);
    EXPECT_TRUE(
            PutTasksResponse::fromJson(with(tasks, "list_failed_objects", Json::array())).listFailedObjects.isEmpty());
    // Entries that do not read are left out and noted; the good ones stay.
    const auto failed = PutTasksResponse::fromJson(
            with(tasks, "list_failed_objects",
                 Json::array({Json::parse(R"({"uid":"x"})"), Json::parse(R"({"uid":"x","error_string":1})"),
                              Json::parse(R"({"uid":"y","error_string":"no"})")})));
    ASSERT_EQ(failed.listFailedObjects.size(), 1);
    EXPECT_EQ(failed.listFailedObjects[0].uid, "y");
    EXPECT_EQ(PutTasksResponse::fromJson(with(tasks, "list_delete_objects", Json::array({1, "u2"}))).listDeleteObjects,
              (QStringList{"u2"}));
    EXPECT_EQ(skipped.take().size(), 3);
    EXPECT_EQ(PutAllFailedObject::fromJson(Json::parse(R"({"uid":"u1","error_string":"","x":1})")).toJson().dump(),
              R"({"uid":"u1","error_string":""})");
}

TEST(PutAllAnswer, CurrentUserAndChangedAndDeletedUids) {
    const auto r = PutAllResponse::fromJson(putAllAnswer());
    const auto mapped = put_all::withSignedInUser(r, "U-1");
    EXPECT_EQ(mapped.usersResponse.listChangeObjects[0].uid, "U-1");
    EXPECT_EQ(mapped.usersResponse.listFailedObjects, r.usersResponse.listFailedObjects);
    EXPECT_EQ(mapped.tasksResponse, r.tasksResponse);
    EXPECT_EQ(put_all::withSignedInUser(mapped, "U-2"), mapped);
    EXPECT_EQ(put_all::deletedUids(r.tasksResponse), (QStringList{"d1", "d2", "p1"}));
    EXPECT_EQ(put_all::changedUids(r.cardsResponse), QStringList{"UID-v"});
}

TEST(PutAllAnswer, RefusalClassing) {
    using put_all::RefusalReason;
    struct Case {
        const char *text;
        RefusalReason reason;
    };
    const Case cases[] = {{" ACCESS DENIED  ", RefusalReason::AccessDenied},
                          {"access denied", RefusalReason::AccessDenied},
                          {"Object not found", RefusalReason::NotFound},
                          {"object  not found", RefusalReason::Unknown},
                          {"", RefusalReason::Unknown},
                          {"denied", RefusalReason::Unknown}};
    for (const auto &c : cases) EXPECT_EQ(put_all::classifyRefusal(c.text), c.reason) << c.text;
    EXPECT_TRUE(put_all::isUidShaped("0f8fad5b-d9cb-469f-a165-70867728950e"));
    EXPECT_TRUE(put_all::isUidShaped("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_FALSE(put_all::isUidShaped("0f8fad5b-d9cb-469f-a165-70867728950"));
    EXPECT_FALSE(put_all::isUidShaped("0f8fad5bXd9cb-469f-a165-70867728950e"));
    EXPECT_FALSE(put_all::isUidShaped("current_user"));
}

} // namespace
} // namespace vel
