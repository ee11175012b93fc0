// ProcessAll: the request's exact JSON for full, small and sign-in runs, the content rules of the
// builders, and the answer with its sections; the session-changes answer.

#include "domain/models/get_session_changes/get_session_changes_response.h"
#include "domain/models/process_all_request/process_all_request.h"
#include "record_samples.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

using test::keysOf;
using test::serverSample;
using test::with;
using test::without;

// The tasks hold the same uid twice, with versions 0 and 7, so the golden text shows that builders
// neither merge nor sort entries. Lists not set here stay empty.
process_all::TableVersions sampleVersions() {
    process_all::TableVersions v;
    v.usersPhotos = {{.uid = "up1", .usn = 4}};
    v.userPhotos = {{.login = "a@b.c", .usn = 4}};
    v.tasks = {{.uid = "t1", .usn = 0}, {.uid = "t1", .usn = 7}};
    v.employees = {{.uid = "currentUser", .usn = 3}};
    return v;
}

// Pins the request byte by byte, including the key order, which follows no visible grouping and
// must be changed with care. In a full run empty lists are written as [] and just the two sign-in
// tokens are null.
TEST(ProcessAllRequest, FullRunGoldenJson) {
    const auto r = process_all::fullRequest("S-1", sampleVersions());
    EXPECT_EQ(
            r.toJson().dump(),
            R"({"str_uid_session":"S-1","system_name":"iphoneos","ver_emps_fotos":[{"uid":"up1","usn":4}],)"
            R"("ver_user_foto":[{"login":"a@b.c","usn":4}],"ver_boards_fotos":[],"appleid":null,"user_token":null,)"
            R"("ver_prjs":[],"ver_boards":[],"ver_cards":[],"ver_users_groups":[],"rem_files":[],"rem_card_msgs":[],)"
            R"("ver_card_msgs":[],"ver_emps":[{"uid":"currentUser","usn":3}],"rem_card_files":[],)"
            R"("ver_tasks":[{"uid":"t1","usn":0},{"uid":"t1","usn":7}],"rem_cards":[],"rem_boards":[],)"
            R"("rem_task_msgs":[],"rem_tags":[],"ver_card_files":[],"ver_task_msgs":[],"ver_task_files":[],)"
            R"("ver_markers":[],"rem_tasks":[],"ver_tags":[],"ver_notifications":[],"rem_task_files":[],"rem_prjs":[],)"
            R"("ver_files":[],"rem_users_groups":[],"rem_markers":[]})");
}

// The 33 keys split into 25 nulls, the six empty lists named below, and the session uid and system
// name. The keys are the same as in a full run, but there the lists are [] where most are null
// here.
TEST(ProcessAllRequest, SmallRunHas25Nulls) {
    const Json j = process_all::smallRequest("S-1", {}).toJson();
    ASSERT_EQ(j.size(), 33u);
    int nulls = 0;
    // Iterating a JSON object gives its values, and each is_null() adds 0 or 1.
    for (const auto &v : j) nulls += v.is_null();
    EXPECT_EQ(nulls, 25);
    for (const char *key :
         {"ver_files", "ver_boards_fotos", "ver_user_foto", "ver_emps_fotos", "ver_card_files", "ver_task_files"})
        EXPECT_EQ(j[key], Json::array()) << key;
    EXPECT_TRUE(j["ver_prjs"].is_null());
    EXPECT_TRUE(j["rem_tasks"].is_null());
    EXPECT_EQ(keysOf(j).front(), "str_uid_session");
    EXPECT_EQ(keysOf(j).back(), "rem_markers");
}

// The text form may end up in logs, so the session uid and the token must show as stars.
TEST(ProcessAllRequest, TextFormMasksSessionAndToken) {
    auto r = process_all::smallRequest("secret-session", {});
    r.userToken = "secret-token";
    const QString text = r.toString();
    EXPECT_TRUE(text.startsWith("RequestProcessAll(sessionUid: *****, systemName: iphoneos, "));
    EXPECT_TRUE(text.contains("userToken: *****"));
    // Both values contain the word "secret", so this one search covers the two of them.
    EXPECT_FALSE(text.contains("secret"));
    // The extra parentheses are needed: without them the macro would split its arguments at the
    // comma inside the braces.
    EXPECT_EQ((ProcessAllRequestObject{.uid = "u", .usn = 2}).toString(), "ProcessAllRequestObject(uid: u, usn: 2)");
    EXPECT_EQ((ProcessAllRequestUserPhotoObject{.login = "l", .usn = 0}).toString(),
              "ProcessAllRequestUserPhotoObject(login: l, usn: 0)");
}

TEST(ProcessAllRequest, VersionsFromRows) {
    // Five rows, two usable. A null usn counts as version 0, so "b" is kept. The rows with a
    // numeric uid, a text usn and a usn of 2.5 are skipped and counted, giving 3.
    const DbRows rows{{{"uid", "a"}, {"usn", 5}},
                      {{"uid", "b"}, {"usn", nullptr}},
                      {{"uid", 7}, {"usn", 1}},
                      {{"uid", "c"}, {"usn", "x"}},
                      {{"uid", "d"}, {"usn", 2.5}}};
    int skipped = 0;
    const auto v = process_all::versionsFromRows(rows, &skipped);
    EXPECT_EQ(v, (process_all::VersionList{{.uid = "a", .usn = 5}, {.uid = "b", .usn = 0}}));
    EXPECT_EQ(skipped, 3);

    // Only the first entry with the signed-in uid is renamed to "currentUser". It keeps its
    // version 9 and its place, and the second "me" is left as it was.
    const auto emps = process_all::withCurrentUser(
            {{.uid = "x", .usn = 1}, {.uid = "me", .usn = 9}, {.uid = "me", .usn = 2}}, "me");
    EXPECT_EQ(emps[1], (ProcessAllRequestObject{.uid = "currentUser", .usn = 9}));
    EXPECT_EQ(emps[2].uid, "me");

    // Photo versions are keyed by login, so each photo is matched to a user by uid. u1 has both
    // and stays. u2 has no user, u3 has a null version and u4 a null login, so all three are left
    // out. A null version drops the photo here, whereas versionsFromRows reads it as 0.
    const DbRows photos{{{"uid", "u1"}, {"usn", 3}},
                        {{"uid", "u2"}, {"usn", 4}},
                        {{"uid", "u3"}, {"usn", nullptr}},
                        {{"uid", "u4"}, {"usn", 6}}};
    const DbRows users{{{"uid", "u1"}, {"login", "one@x"}},
                       {{"uid", "u3"}, {"login", "three@x"}},
                       {{"uid", "u4"}, {"login", nullptr}}};
    EXPECT_EQ(process_all::userPhotoVersions(photos, users),
              (QList<ProcessAllRequestUserPhotoObject>{{.login = "one@x", .usn = 3}}));
}

TEST(ProcessAllRequest, SignInVariant) {
    // Signing in needs a password or a token. With neither, no request is built, so callers must
    // check the result before using it.
    EXPECT_FALSE(process_all::signInRequest("S", "me@x", std::nullopt, std::nullopt).has_value());
    const Json j = *process_all::signInRequest("S", "me@x", QString("pw"), std::nullopt);
    EXPECT_EQ(j["name"], "me@x");
    EXPECT_EQ(j["password"], "pw");
    // The order is sent as a text here, while the session-changes answer has "str_order" as a
    // number and refuses a text.
    EXPECT_EQ(j["clear_session_changes"].dump(), R"({"str_order":"1000000000"})");
    // "appleid" is missing altogether in this variant, not null as in a full run, while an unused
    // "user_token" or "password" is still written as null.
    EXPECT_FALSE(j.contains("appleid"));
    EXPECT_TRUE(j["user_token"].is_null());
    EXPECT_EQ(j["system_name"], "iphoneos");
    // The spelling is "current_user" here, with an underscore, unlike the "currentUser" that
    // withCurrentUser writes into later requests.
    EXPECT_EQ(j["ver_emps"].dump(), R"([{"uid":"current_user","usn":0}])");
    EXPECT_EQ(j["ver_tasks"], Json::array());
    EXPECT_EQ(j["rem_tasks"], Json::array());
    const Json t = *process_all::signInRequest("S", "me@x", std::nullopt, QString("tok"));
    EXPECT_TRUE(t["password"].is_null());
    EXPECT_EQ(t["user_token"], "tok");
}

// A realistic section with one entity.
template <class Entity>
Json section(bool withError = false) {
    // The send list has "b" twice and out of order, so dropping duplicates or sorting would be
    // noticed. The error text is added on request, because just the projects and tasks sections
    // carry one in these samples.
    Json s = Json::object();
    s["list_delete_objects"] = Json::array({"d1"});
    s["list_send_objects"] = Json::array({"b", "a", "b"});
    s["list_process_deleted"] = Json::array();
    s["list_add_objects"] = Json::array({serverSample<Entity>()});
    if (withError) s["error_string"] = "";
    return s;
}

Json photos() {
    // "b" is in both the download and the new list, which lets the tests of the download helpers
    // show how a duplicate is treated.
    return Json::parse(
            R"({"list_send_objects":["p1"],"list_need_download_objects":["a","b"],"list_new_objects":["b","c"]})");
}

// Declared ahead because EveryKeyOfEverySection uses it before its definition, which itself builds
// on processAllAnswer().
Json sessionChanges();

// Sections are added in the order the encoder writes them, since a later test compares the key
// sequences of both.
Json processAllAnswer() {
    Json a = Json::object();
    a["prjs"] = section<ProjectResponse>(true);
    a["tasks"] = section<TaskResponse>(true);
    a["tags"] = section<TagResponse>();
    a["markers"] = section<MarkerResponse>();
    a["task_msgs"] = section<TaskMessageResponse>();
    a["task_files"] = section<TaskFileResponse>();
    a["emps"] = section<UserResponse>();
    // Stands for the signed-in user, whose real uid is put in afterwards by withSignedInUser.
    a["emps"]["list_add_objects"][0]["UID"] = "current_user";
    a["boards"] = section<BoardResponse>();
    a["cards"] = section<CardResponse>();
    a["card_files"] = section<CardFileResponse>();
    a["card_msgs"] = section<CardMessageResponse>();
    a["boards_fotos"] = photos();
    a["emps_fotos"] = photos();
    a["users_fotos"] = photos();
    a["files"] = Json::parse(R"({"list_send_objects":["f1"],"list_delete_objects":[],"list_process_deleted":[]})");
    a["users_groups"] = section<UserGroupResponse>();
    return a;
}

TEST(ProcessAllAnswer, DecodesARealisticAnswer) {
    const auto r = ResponseProcessAll::fromJson(processAllAnswer());
    EXPECT_EQ(r.tagsResponse.listSendObjects, (QStringList{"b", "a", "b"}));
    // The lists of the tasks section are optional, so the value must be checked before the arrow
    // is used; the lists of the tags section above are plain and need no check.
    ASSERT_TRUE(r.tasksResponse.listAddObjects.has_value());
    EXPECT_EQ(r.tasksResponse.listAddObjects->size(), 1);
    EXPECT_EQ(r.tasksResponse.errorString, QString(""));
    EXPECT_EQ(r.filesResponse.listSendObjects, QStringList{"f1"});
    // The wire key "list_new_objects" fills the member listAddObjects in the photo sections.
    EXPECT_EQ(r.userPhotosResponse.listAddObjects, (QStringList{"b", "c"}));
    const Json back = r.toJson();
    EXPECT_EQ(keysOf(back), keysOf(processAllAnswer()));
    EXPECT_EQ(back["boards_fotos"].dump(), photos().dump());
    EXPECT_TRUE(r.boardPhotosResponse.toString().startsWith(
            "BoardPhotosResponse(listSendObjects: [p1], listNeedDownloadObjects: [a, b], listAddObjects: [b, c])"));
    EXPECT_EQ(ResponseProcessAll::fromJson(processAllAnswer()), r);
    // Two separate decodes of the same answer must have the same hash, as equal values are
    // required to.
    EXPECT_EQ(ResponseProcessAll::fromJson(processAllAnswer()).hash(), r.hash());
}

TEST(ProcessAllAnswer, EveryKeyOfEverySection) {
    const Json a = processAllAnswer();
    // No set of optional keys is passed, so at the top level each section must be there.
    test::checkEveryKey<ResponseProcessAll>(a);
    // The projects and tasks parts may leave out any list and their error text; the user-groups
    // part its deletions; every other list is required.
    const std::set<std::string> allLists{"list_delete_objects", "list_send_objects", "list_process_deleted",
                                         "list_add_objects", "error_string"};
    test::checkEveryKey<ProjectsResponse>(a["prjs"], allLists);
    test::checkEveryKey<TasksResponse>(a["tasks"], allLists);
    test::checkEveryKey<TagsResponse>(a["tags"]);
    test::checkEveryKey<MarkersResponse>(a["markers"]);
    test::checkEveryKey<TaskMessagesResponse>(a["task_msgs"]);
    test::checkEveryKey<TaskFilesResponse>(a["task_files"]);
    test::checkEveryKey<UsersResponse>(a["emps"]);
    test::checkEveryKey<BoardsResponse>(a["boards"]);
    test::checkEveryKey<CardsResponse>(a["cards"]);
    test::checkEveryKey<CardFilesResponse>(a["card_files"]);
    test::checkEveryKey<CardMessagesResponse>(a["card_msgs"]);
    test::checkEveryKey<UserGroupsResponse>(a["users_groups"], {"list_delete_objects", "list_process_deleted"});
    test::checkEveryKey<BoardPhotosResponse>(a["boards_fotos"]);
    test::checkEveryKey<EmpPhotosResponse>(a["emps_fotos"]);
    test::checkEveryKey<FilesResponse>(a["files"]);
    test::checkEveryKey<GetSessionChangesResponse>(sessionChanges());
}

// A missing section makes no answer; one that is there but cannot be read is left out on its own
// (noted, read as empty) and the other sections read as they came.
TEST(ProcessAllAnswer, EverySectionIsRequiredAndABadOneIsLeftOut) {
    const Json a = processAllAnswer();
    // Encoded once from the intact answer, as the reference that each damaged decode is compared
    // with.
    const Json whole = ResponseProcessAll::fromJson(a).toJson();
    for (auto it = a.begin(); it != a.end(); ++it) {
        EXPECT_THROW(ResponseProcessAll::fromJson(without(a, it.key())), DecodeError) << it.key();
        // Four JSON values that are not objects. The key being present with null is treated like
        // the other bad forms, and not like a missing key, which throws.
        for (const Json &bad : {Json(nullptr), Json::array(), Json(3), Json("x")}) {
            // The collector is not passed to fromJson; it gathers the notes while it is in scope,
            // so it has to exist before the decode starts.
            proto::SkippedRecords skipped;
            // Declared outside the macro, because ASSERT_NO_THROW runs its statement in a block of
            // its own.
            Json read;
            ASSERT_NO_THROW(read = ResponseProcessAll::fromJson(with(a, it.key(), bad)).toJson())
                    << it.key() << " " << bad.dump();
            const auto notes = skipped.take();
            // One note for the whole section, not one for each of its lists. The ASSERT also
            // guards the access to notes[0] below.
            ASSERT_EQ(notes.size(), 1) << it.key() << " " << bad.dump();
            EXPECT_EQ(notes[0].record, QString::fromStdString(it.key()));
            EXPECT_TRUE(notes[0].uid.isEmpty());
            // The bad section itself is encoded as an empty one and would differ, so it is taken
            // out of both sides before comparing.
            Json rest = whole;
            rest.erase(it.key());
            read.erase(it.key());
            EXPECT_EQ(read, rest) << it.key();
        }
    }
}

TEST(ProcessAllAnswer, SectionListRules) {
    // Projects and tasks: an empty object decodes with everything absent, and encodes five nulls.
    const auto tasks = TasksResponse::fromJson(Json::object());
    // Absent lists are not the same as empty ones: they have no value and are written as null
    // instead of [].
    EXPECT_FALSE(tasks.listAddObjects.has_value());
    EXPECT_EQ(
            tasks.toJson().dump(),
            R"({"list_delete_objects":null,"list_send_objects":null,"list_process_deleted":null,"list_add_objects":null,"error_string":null})");
    EXPECT_EQ(ProjectsResponse::fromJson(Json::object()).toJson().size(), 5u);
    // Required sections need all four lists; an empty array is fine.
    const Json tags = section<TagResponse>();
    // A required list that is missing throws, while one of the wrong type, tested further down, is
    // merely noted and read as empty.
    for (const char *key : {"list_delete_objects", "list_send_objects", "list_process_deleted", "list_add_objects"})
        EXPECT_THROW(TagsResponse::fromJson(without(tags, key)), DecodeError) << key;
    EXPECT_TRUE(TagsResponse::fromJson(with(tags, "list_add_objects", Json::array())).listAddObjects.isEmpty());
    EXPECT_EQ(
            TagsResponse::fromJson(with(tags, "list_add_objects", Json::array())).toJson().dump(),
            R"({"list_delete_objects":["d1"],"list_send_objects":["b","a","b"],"list_process_deleted":[],"list_add_objects":[]})");
    // An entry of a list that does not read is left out and noted, the rest of the list kept.
    {
        // The number, the null and the object are dropped with one note each. "d2" and "d3" remain
        // in their order. Each block has its own collector, so its count starts at zero.
        proto::SkippedRecords skipped;
        const auto read = TagsResponse::fromJson(
                with(tags, "list_delete_objects", Json::array({1, "d2", nullptr, Json::object(), "d3"})));
        EXPECT_EQ(read.listDeleteObjects, (QStringList{"d2", "d3"}));
        EXPECT_EQ(skipped.take().size(), 3);
    }
    // An element of the add list that is no record is left out, the list kept.
    {
        proto::SkippedRecords skipped;
        EXPECT_TRUE(
                TagsResponse::fromJson(with(tags, "list_add_objects", Json::array({"x"}))).listAddObjects.isEmpty());
        EXPECT_EQ(skipped.take().size(), 1);
    }
    // A list that is not an array is left out (noted), read as empty.
    {
        // Both decodes happen under one collector, and each bad list adds one note.
        proto::SkippedRecords skipped;
        EXPECT_TRUE(TagsResponse::fromJson(with(tags, "list_add_objects", Json("x"))).listAddObjects.isEmpty());
        EXPECT_TRUE(TagsResponse::fromJson(with(tags, "list_send_objects", Json::object())).listSendObjects.isEmpty());
        EXPECT_EQ(skipped.take().size(), 2);
    }
    // Departments: delete and processed lists may go, the other two may not.
    const Json groups = section<UserGroupResponse>();
    // One list is null and the other is missing; both forms are accepted, and the null reads as
    // absent.
    const auto g =
            UserGroupsResponse::fromJson(without(with(groups, "list_delete_objects", nullptr), "list_process_deleted"));
    EXPECT_FALSE(g.listDeleteObjects.has_value());
    EXPECT_THROW(UserGroupsResponse::fromJson(without(groups, "list_send_objects")), DecodeError);
    EXPECT_THROW(UserGroupsResponse::fromJson(without(groups, "list_add_objects")), DecodeError);
}

TEST(ProcessAllAnswer, CurrentUserIsMappedToTheSignedInUid) {
    const auto r = ResponseProcessAll::fromJson(processAllAnswer());
    // The mapping returns a changed answer and leaves r as it was. Just the uid "current_user" is
    // replaced; the send list and the tasks stay equal.
    const auto mapped = withSignedInUser(r, "U-1");
    EXPECT_EQ(mapped.usersResponse.listAddObjects[0].uid, "U-1");
    EXPECT_EQ(mapped.usersResponse.listSendObjects, r.usersResponse.listSendObjects);
    EXPECT_EQ(mapped.tasksResponse, r.tasksResponse);
    // A second call with another uid changes nothing, because no "current_user" is left to
    // replace.
    EXPECT_EQ(withSignedInUser(mapped, "U-2"), mapped);

    // The two helpers differ. From the lists [a, b] to download and [b, c] new, board covers take
    // the new ones first and then add what is not yet there: b, c, a. Employee photos are simply
    // joined, download list first, and keep the duplicate: a, b, b, c.
    EXPECT_EQ(boardCoversToDownload(r.boardPhotosResponse), (QStringList{"b", "c", "a"}));
    EXPECT_EQ(employeePhotosToDownload(r.empsPhotosResponse), (QStringList{"a", "b", "b", "c"}));
}

Json sessionChanges() {
    Json a = processAllAnswer();
    // The session-changes answer has 13 of the 16 sections, without these three.
    a.erase("emps_fotos");
    a.erase("users_fotos");
    a.erase("files");
    Json out = Json::object();
    // Set before the sections are copied, so that it is the first key, as in the encoded answer.
    out["str_order"] = 17;
    for (auto it = a.begin(); it != a.end(); ++it) out[it.key()] = it.value();
    return out;
}

TEST(GetSessionChanges, DecodesAndEncodes) {
    const auto r = GetSessionChangesResponse::fromJson(sessionChanges());
    EXPECT_EQ(r.orderStr, 17);
    EXPECT_EQ(keysOf(r.toJson()), keysOf(sessionChanges()));
    EXPECT_EQ(r.toJson()["str_order"].dump(), "17");
    // A fraction is cut off and not rounded, so 42.9 gives 42.
    EXPECT_EQ(GetSessionChangesResponse::fromJson(with(sessionChanges(), "str_order", 42.9)).orderStr, 42);
    EXPECT_THROW(GetSessionChangesResponse::fromJson(with(sessionChanges(), "str_order", "42")), DecodeError);
    EXPECT_THROW(GetSessionChangesResponse::fromJson(without(sessionChanges(), "boards_fotos")), DecodeError);
    EXPECT_THROW(GetSessionChangesResponse::fromJson(without(sessionChanges(), "users_groups")), DecodeError);
    // "files" is no section of this answer, so it is dropped as an extra key and its wrong type
    // does not matter.
    EXPECT_EQ(GetSessionChangesResponse::fromJson(with(sessionChanges(), "files", 1)), r);
    // One malformed entity is left out and noted; the rest of the answer reads.
    Json bad = sessionChanges();
    // The server writes the cost as a text, so a JSON number makes this single card unreadable.
    bad["cards"]["list_add_objects"][0]["Cost"] = 5;
    {
        proto::SkippedRecords skipped;
        const auto read = GetSessionChangesResponse::fromJson(bad);
        EXPECT_EQ(read.cardsResponse.listAddObjects.size(), r.cardsResponse.listAddObjects.size() - 1);
        EXPECT_EQ(read.tasksResponse, r.tasksResponse);
        const auto notes = skipped.take();
        ASSERT_EQ(notes.size(), 1);
        // For one bad entity the note holds the record name, while a whole bad section is noted
        // under its wire key.
        EXPECT_EQ(notes.front().record, QStringLiteral("CardResponse"));
    }

    // An empty list given to copyWith counts as a value and replaces the old list; fields that are
    // not named are kept. The changed section is then put into a copy of the answer the same way.
    const auto users = r.usersResponse.copyWith({.listAddObjects = QList<UserResponse>{}});
    const auto copy = r.copyWith({.usersResponse = users});
    EXPECT_EQ(copy.orderStr, 17);
    EXPECT_EQ(copy.tasksResponse, r.tasksResponse);
    EXPECT_TRUE(copy.usersResponse.listAddObjects.isEmpty());
    EXPECT_EQ(copy.usersResponse.listSendObjects, r.usersResponse.listSendObjects);
    EXPECT_TRUE(r.toString().startsWith(
            "GetSessionChangesResponse(orderStr: 17, projectsResponse: ProjectsResponse(listDeleteObjects: [d1]"));
}

} // namespace
} // namespace vel
