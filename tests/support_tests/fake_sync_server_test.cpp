// The fake sync server is a witness: it keeps what it is sent the way the real server does.
#include "support/fake_sync_server.h"
#include "support/wait.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <gtest/gtest.h>

namespace fake_sync_server_test {

using vel::test::FakeHttpServer;
using vel::test::FakeSyncServer;
using Json = FakeSyncServer::Json;

const std::string kLogin = "owner@example.com";
const std::string kTask = "0B7A5C3E-1111-4C1B-9E55-0A4C3E5D7A10";

class FakeSyncServerTest : public ::testing::Test {
protected:
    FakeSyncServer server;
    QNetworkAccessManager nam;
    std::string session = server.addAccount(kLogin, "secret");

    Json call(const std::string &action, const Json &body) {
        QNetworkRequest req{QUrl(server.syncUrl() + QString::fromStdString(action))};
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        req.setRawHeader("Content-Encoding", "gzip");
        QNetworkReply *reply = nam.post(req, QByteArray::fromStdString(FakeHttpServer::gzip(body.dump())));
        vel::test::waitUntil([&] { return reply->isFinished(); }, 10000);
        const QByteArray raw = reply->readAll();
        reply->deleteLater();
        return Json::parse(raw.toStdString(), nullptr, false);
    }

    // The task as a client sends it in PutAll: the fields it changed with their raised versions.
    Json putTask(const Json &fields) {
        Json task{{"UID", kTask}};
        for (auto it = fields.begin(); it != fields.end(); ++it) task[it.key()] = it.value();
        const Json answer = call("PutAll", Json{{"str_uid_session", session}, {"tasks", Json::array({task})}});
        return answer["tasks"]["list_change_objects"].at(0);
    }

    void seedTask() {
        server.edit(kLogin, "tasks",
                    Json{{"UID", kTask},
                         {"Name", "Plan"},
                         {"TermBegin", "01.12.2026 00:00:00"},
                         {"TermEnd", "01.12.2026 23:59:59"},
                         {"SeriesType", "0"},
                         {"SeriesAfterCount", "1"},
                         {"SeriesWeekCount", "1"},
                         {"SeriesWeekDays", ""},
                         {"usn", "0"},
                         {"usn_name", "1"},
                         {"usn_term", "1"},
                         {"usn_series", "1"}});
    }
};

// Fields under one version key: a new begin and end in one PutAll are both kept and echoed,
// and so is every field of a repeat edit.
TEST_F(FakeSyncServerTest, KeepsEveryFieldThatSharesAVersionKey) {
    seedTask();
    const Json term =
            putTask({{"TermBegin", "10.12.2026 09:00:00"}, {"TermEnd", "12.12.2026 18:00:00"}, {"usn_term", "2"}});
    EXPECT_EQ(term["TermBegin"], "10.12.2026 09:00:00");
    EXPECT_EQ(term["TermEnd"], "12.12.2026 18:00:00") << "the end is not lost behind the begin";
    EXPECT_EQ(term["usn_term"], "2");

    const Json series =
            putTask({{"SeriesType", "2"}, {"SeriesWeekCount", "2"}, {"SeriesWeekDays", "1,3"}, {"usn_series", "2"}});
    EXPECT_EQ(series["SeriesType"], "2");
    EXPECT_EQ(series["SeriesWeekCount"], "2");
    EXPECT_EQ(series["SeriesWeekDays"], "1,3");
    const auto stored = server.record(kLogin, "tasks", kTask);
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["TermEnd"], "12.12.2026 18:00:00");
    EXPECT_EQ((*stored)["SeriesWeekDays"], "1,3");

    // A version that is not newer keeps the server's fields, all of them.
    const Json stale =
            putTask({{"TermBegin", "01.01.2027 00:00:00"}, {"TermEnd", "01.01.2027 23:59:59"}, {"usn_term", "2"}});
    EXPECT_EQ(stale["TermBegin"], "10.12.2026 09:00:00");
    EXPECT_EQ(stale["TermEnd"], "12.12.2026 18:00:00");
}

// Another device's edit of two fields under one key raises that version once.
TEST_F(FakeSyncServerTest, AnotherDevicesTwoFieldEditRaisesTheSharedVersionOnce) {
    seedTask();
    server.edit(kLogin, "tasks",
                Json{{"UID", kTask}, {"TermBegin", "05.12.2026 10:00:00"}, {"TermEnd", "05.12.2026 11:00:00"}});
    const auto stored = server.record(kLogin, "tasks", kTask);
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["usn_term"], "2");
    EXPECT_EQ((*stored)["TermEnd"], "05.12.2026 11:00:00");
}

// The user's own record renamed in PutAll is the name the organisation knows: every later
// VerifyUser lists the member under it (the account page and the employees page read it there).
TEST_F(FakeSyncServerTest, ANameTheUserGivesThemselfReachesTheMembersList) {
    const Json put = call("PutAll",
                          Json{{"str_uid_session", session},
                               {"emps",
                                Json::array({Json{{"UID", "current_user"},
                                                  {"Login", kLogin},
                                                  {"Title", "Owner Renamed"},
                                                  {"Phone", "+100"},
                                                  {"usn_title", "1"},
                                                  {"usn_phone", "1"}}})}});
    ASSERT_EQ(put["emps"]["list_change_objects"].at(0)["Title"], "Owner Renamed");
    const Json verify = call("VerifyUser", Json{{"name", kLogin}, {"password", "secret"}});
    ASSERT_EQ(verify["employees"].size(), 1u);
    EXPECT_EQ(verify["employees"][0]["name"], "Owner Renamed");
    EXPECT_EQ(verify["employees"][0]["phone"], "+100");
    EXPECT_EQ(verify["org_info"]["name_director"], "Owner Renamed");

    // A version that is not newer leaves the name as it is, in the record and in the list.
    call("PutAll",
         Json{{"str_uid_session", session},
              {"emps", Json::array({Json{{"UID", "current_user"}, {"Title", "Stale"}, {"usn_title", "1"}}})}});
    EXPECT_EQ(call("VerifyUser", Json{{"name", kLogin}, {"password", "secret"}})["employees"][0]["name"],
              "Owner Renamed");
}

// An award is kept in the account's settings as earned, and a second device that signs in
// receives it in a form the settings reader takes ("uid_award" text, "enable" integer 1).
TEST_F(FakeSyncServerTest, AnAwardComesBackEarnedInEveryVerifyUser) {
    EXPECT_EQ(call("award", Json{{"id_session", session}, {"uid_award", "firsttask"}})["error_code"], 0);
    call("award", Json{{"id_session", session}, {"uid_award", "firsttask"}});
    const Json verify = call("VerifyUser", Json{{"name", kLogin}, {"password", "secret"}});
    ASSERT_EQ(verify["error_code"], 0);
    const Json awards = Json::parse(verify["settings"]["awards"].get<std::string>());
    ASSERT_EQ(awards.size(), 1u) << "the same award is kept once";
    EXPECT_EQ(awards[0]["uid_award"], "firsttask");
    EXPECT_EQ(awards[0]["enable"], 1);

    // Settings a client sends are kept exactly as sent.
    Json settings = verify["settings"];
    settings["language"] = "russian";
    call("PutAll", Json{{"str_uid_session", session}, {"settings", settings}});
    EXPECT_EQ(call("VerifyUser", Json{{"name", kLogin}, {"password", "secret"}})["settings"], settings);
}

// A new account's settings are a fresh client's defaults: reminders on, the navigation sections
// shown, working hours 08:00-20:00, every version at 1, in the order the client writes them.
TEST_F(FakeSyncServerTest, ANewAccountGetsTheDefaultSettingsRecord) {
    const Json created = call("createuser", Json{{"email", "new@example.com"}, {"password", "pw"}, {"username", "N"}});
    ASSERT_EQ(created["error_code"], 0);
    const Json s = call("VerifyUser", Json{{"name", "new@example.com"}, {"password", "pw"}})["settings"];
    ASSERT_TRUE(s.is_object());
    const std::vector<std::pair<std::string, Json>> expected = {{"enable_notify", 1},
                                                                {"add_task_to_begin", 0},
                                                                {"nav_show_overdue", 1},
                                                                {"nav_show_tags", 1},
                                                                {"nav_show_emps", 1},
                                                                {"nav_show_summary", 1},
                                                                {"nav_show_markers", 1},
                                                                {"cal_number_of_first_week", 1},
                                                                {"cal_show_week_number", 1},
                                                                {"compact_mode", 1},
                                                                {"stopwatch", 1},
                                                                {"reminders_in_n_minutes", 1},
                                                                {"press_status", 0},
                                                                {"show_repeats", 0},
                                                                {"checklist_show_completed", 0},
                                                                {"enable_mail_notify", 0},
                                                                {"enable_report", 0},
                                                                {"language", "english"},
                                                                {"cal_work_time", "08:00-20:00"},
                                                                {"cal_work_week", ""},
                                                                {"filter_colors", ""},
                                                                {"awards", ""},
                                                                {"task_creation_settings", ""},
                                                                {"usn_field_enable_notify", 1},
                                                                {"usn_task_creation_settings", 1},
                                                                {"usn_inapp_events", 0}};
    for (const auto &[key, value] : expected) EXPECT_EQ(s.value(key, Json()), value) << key;
    for (auto it = s.begin(); it != s.end(); ++it)
        if (it.key().rfind("usn_", 0) == 0 && it.key() != "usn_inapp_events") {
            EXPECT_EQ(it.value(), 1) << it.key();
        }
    std::vector<std::string> keys;
    for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
    ASSERT_EQ(keys.size(), 47u);
    EXPECT_EQ(keys.front(), "add_task_to_begin");
    EXPECT_EQ(keys[1], "enable_notify");
    EXPECT_EQ(keys.back(), "usn_inapp_events");
    EXPECT_LT(std::find(keys.begin(), keys.end(), "usn_compact_mode"),
              std::find(keys.begin(), keys.end(), "usn_press_status"));
    // The seeded account starts from the same record.
    EXPECT_EQ(call("VerifyUser", Json{{"name", kLogin}, {"password", "secret"}})["settings"], s);
}

// An invitation waits in the invited login's VerifyUser until answered; accepted, the member
// shares the organisation: its members, its director and its departments, both ways; removed,
// they leave it. A declined invitation takes the invited row with it.
TEST_F(FakeSyncServerTest, AnInvitedColleagueJoinsTheOrganisationAndLeavesItWhenRemoved) {
    const std::string ann = "ann@example.com", bob = "bob@example.com";
    const std::string dept = "7D0C4E1A-4444-4C1B-9E55-0A4C3E5D7A10";
    call("PutAll",
         Json{{"str_uid_session", session},
              {"users_groups", Json::array({Json{{"UID", dept}, {"Name", "Sales"}, {"Emails", ""}}})}});
    ASSERT_EQ(call("addemp2", Json{{"str_uid_session", session}, {"name", "Ann"}, {"email", ann}})["error_code"], 0);
    call("addemp2", Json{{"str_uid_session", session}, {"name", "Bob"}, {"email", bob}});
    const std::string annSession = server.addAccount(ann, "pw", "Ann");
    server.addAccount(bob, "pw", "Bob");
    auto verify = [&](const std::string &login) {
        return call("VerifyUser", Json{{"name", login}, {"password", "pw"}});
    };

    const Json invited = verify(ann);
    EXPECT_EQ(invited["org_info"]["email_director"], ann) << "not a member before answering";
    EXPECT_EQ(invited["invite_info"]["email_director"], kLogin);
    EXPECT_EQ(invited["invite_info"]["name_director"], "Owner");
    const std::string uid = invited["invite_info"]["uid_invite"];
    ASSERT_FALSE(uid.empty());
    EXPECT_FALSE(server.record(ann, "users_groups", dept));
    // Somebody else's answer changes nothing.
    call("acceptInvite", Json{{"login", bob}, {"invite", uid}, {"accept", "true"}});
    EXPECT_EQ(verify(bob)["org_info"]["email_director"], bob);

    call("acceptInvite", Json{{"str_uid_session", annSession}, {"invite", uid}, {"accept", "true"}});
    const Json member = verify(ann);
    EXPECT_EQ(member["org_info"]["email_director"], kLogin);
    EXPECT_EQ(member["invite_info"]["uid_invite"], "") << "answered";
    EXPECT_EQ(member["employees"], server.employees(kLogin));
    ASSERT_EQ(member["employees"].size(), 3u);
    EXPECT_EQ(member["employees"][1]["invite"], "0");
    EXPECT_EQ(member["employees"][1]["uid_global"], server.userUid(ann));
    EXPECT_TRUE(server.record(ann, "users_groups", dept));
    EXPECT_EQ(
            call("getsessionchanges", Json{{"str_uid_session", annSession}})["users_groups"]["list_add_objects"].size(),
            1u);
    // A department change of a member reaches the director, and a removal every member.
    call("PutAll",
         Json{{"str_uid_session", annSession},
              {"users_groups",
               Json::array({Json{{"UID", dept}, {"Name", "Sales"}, {"Emails", "..ann@example.com"}}})}});
    EXPECT_EQ((*server.record(kLogin, "users_groups", dept))["Emails"], "..ann@example.com");
    call("PutAll", Json{{"str_uid_session", session}, {"users_groups_to_remove", Json::array({Json{{"uid", dept}}})}});
    EXPECT_TRUE(server.isDeleted(ann, "users_groups", dept));

    const std::string bobInvite = verify(bob)["invite_info"]["uid_invite"];
    call("acceptInvite", Json{{"login", bob}, {"invite", bobInvite}, {"accept", "false"}});
    EXPECT_EQ(server.employees(kLogin).size(), 2u) << "declined: the invited row goes";
    EXPECT_EQ(verify(bob)["invite_info"]["uid_invite"], "");

    call("delemp", Json{{"str_uid_session", session}, {"email", ann}, {"email_new", ""}});
    const Json removed = verify(ann);
    EXPECT_EQ(removed["org_info"]["email_director"], ann);
    EXPECT_EQ(removed["employees"].size(), 1u);
}

// The reachability probe (GET of the host's root) gets 200, as from the real host.
TEST_F(FakeSyncServerTest, ABoardAndItsCardsReachItsMembersEachWithItsOwnFavourite) {
    const std::string ann = "ann@example.com", stranger = "eve@example.com";
    const std::string annSession = server.addAccount(ann, "pw");
    server.addAccount(stranger, "pw");
    const std::string board = "5C1D0A9E-2222-4C1B-9E55-0A4C3E5D7A10", card = "5C1D0A9E-3333-4C1B-9E55-0A4C3E5D7A10";
    const Json put = call("PutAll",
                          Json{{"str_uid_session", session},
                               {"boards",
                                Json::array({Json{{"UID", board},
                                                  {"Name", "Launch"},
                                                  {"EmailCreator", kLogin},
                                                  {"Writes", "x@y.z..Ann@Example.com"},
                                                  {"Favorite", "1"}}})},
                               {"cards", Json::array({Json{{"UID", card}, {"Board", board}, {"Name", "Go"}}})}});
    ASSERT_EQ(put["boards"]["list_change_objects"].size(), 1u);
    const auto shared = server.record(ann, "boards", board);
    ASSERT_TRUE(shared);
    EXPECT_EQ((*shared)["Name"], "Launch");
    EXPECT_EQ((*shared)["Favorite"], "0") << "the owner's favourite mark is the owner's";
    EXPECT_TRUE(server.record(ann, "cards", card));
    EXPECT_FALSE(server.record(stranger, "boards", board)) << "not a member";
    const Json changes = call("getsessionchanges", Json{{"str_uid_session", annSession}});
    ASSERT_EQ(changes["boards"]["list_add_objects"].size(), 1u);
    EXPECT_EQ(changes["cards"]["list_add_objects"].size(), 1u);
}

// A task is one record for its customer, performer and the logins it is shared with: its
// messages and files reach each of them, a colleague's reaction comes back to the author, the
// author's attachment downloads for the colleague only, and a removed message goes for both.
TEST_F(FakeSyncServerTest, ATasksDiscussionReachesEveryAccountTheTaskNames) {
    const std::string ann = "ann@example.com", bob = "bob@example.com", eve = "eve@example.com";
    const std::string annSession = server.addAccount(ann, "pw");
    const std::string bobSession = server.addAccount(bob, "pw");
    const std::string eveSession = server.addAccount(eve, "pw");
    const std::string msg = "0B7A5C3E-4444-4C1B-9E55-0A4C3E5D7A10", file = "0B7A5C3E-5555-4C1B-9E55-0A4C3E5D7A10",
                      fileUid = "0B7A5C3E-6666-4C1B-9E55-0A4C3E5D7A10";
    const Json put =
            call("PutAll",
                 Json{{"str_uid_session", session},
                      {"tasks",
                       Json::array({Json{{"UID", kTask},
                                         {"Name", "Plan"},
                                         {"EmailCustomer", kLogin},
                                         {"EmailPerformer", "Ann@Example.com"},
                                         {"Emails", "x@y.z.." + bob},
                                         {"UidUserMarker", "MINE"}}})},
                      {"task_msgs",
                       Json::array({Json{{"UID", msg},
                                         {"TaskUID", kTask},
                                         {"EmailCreator", kLogin},
                                         {"Msg", "Hello"},
                                         {"Emoticons", ""},
                                         {"usn_emoticons", 0}}})},
                      {"task_files",
                       Json::array({Json{
                               {"UID", file}, {"TaskUID", kTask}, {"FileUID", fileUid}, {"FileName", "photo.png"}}})}});
    ASSERT_EQ(put["task_msgs"]["list_change_objects"].size(), 1u);
    for (const std::string &who : {ann, bob}) {
        const auto task = server.record(who, "tasks", kTask);
        ASSERT_TRUE(task) << who;
        EXPECT_EQ((*task)["UidUserMarker"], "") << "the personal marker stays the owner's";
        EXPECT_EQ((*server.record(who, "task_msgs", msg))["Msg"], "Hello") << who;
        EXPECT_TRUE(server.record(who, "task_files", file)) << who;
    }
    EXPECT_FALSE(server.record(eve, "task_msgs", msg)) << "not named by the task";
    const Json changes = call("getsessionchanges", Json{{"str_uid_session", annSession}});
    EXPECT_EQ(changes["tasks"]["list_add_objects"].size(), 1u);
    EXPECT_EQ(changes["task_msgs"]["list_add_objects"].size(), 1u);
    EXPECT_EQ(changes["task_files"]["list_add_objects"].size(), 1u);

    // The author's upload downloads for a colleague of the task, never for a stranger.
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &[name, value] :
         {std::pair<QString, QByteArray>{QStringLiteral("str_uid_session"), QByteArray::fromStdString(session)},
          {QStringLiteral("file_uid"), QByteArray::fromStdString(fileUid)},
          {QStringLiteral("file"), QByteArray("PNG-bytes")}}) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
        part.setBody(value);
        form->append(part);
    }
    QNetworkReply *up = nam.post(QNetworkRequest(QUrl(server.syncUrl() + QStringLiteral("uploadFile"))), form);
    form->setParent(up);
    vel::test::waitUntil([&] { return up->isFinished(); }, 10000);
    up->deleteLater();
    ASSERT_EQ(server.attachment(kLogin, fileUid), "PNG-bytes");
    const auto download = [&](const std::string &sid) {
        QNetworkRequest req{QUrl(server.syncUrl() + QStringLiteral("downloadfile"))};
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *r =
                nam.post(req, QByteArray::fromStdString(Json{{"str_uid_session", sid}, {"file_uid", fileUid}}.dump()));
        vel::test::waitUntil([&] { return r->isFinished(); }, 10000);
        r->deleteLater();
        return std::pair{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll()};
    };
    EXPECT_EQ(download(annSession), std::pair(200, QByteArray("PNG-bytes")));
    EXPECT_NE(download(eveSession).first, 200);

    // The performer's reaction is the one record: it reaches the author and the shared colleague.
    call("PutAll",
         Json{{"str_uid_session", annSession},
              {"task_msgs",
               Json::array({Json{{"UID", msg},
                                 {"TaskUID", kTask},
                                 {"Emoticons", R"({"emoticons":[{"emo":"👍","author":"ann@example.com"}]})"},
                                 {"usn_emoticons", 1}}})}});
    for (const std::string &who : {kLogin, bob}) {
        const auto m = server.record(who, "task_msgs", msg);
        ASSERT_TRUE(m);
        EXPECT_NE((*m)["Emoticons"].get<std::string>().find("ann@example.com"), std::string::npos) << who;
        EXPECT_EQ((*m)["Msg"], "Hello");
    }
    const Json bobs = call("getsessionchanges", Json{{"str_uid_session", bobSession}});
    EXPECT_EQ(bobs["task_msgs"]["list_add_objects"].size(), 1u);

    // A removed message is gone for every account that had it.
    call("PutAll", Json{{"str_uid_session", session}, {"task_msgs_to_remove", Json::array({Json{{"uid", msg}}})}});
    EXPECT_TRUE(server.isDeleted(ann, "task_msgs", msg));
    EXPECT_TRUE(server.isDeleted(bob, "task_msgs", msg));
}

// A task given to a login before it signs up is waiting when it does, with its discussion; a
// project shared with a member reaches it with the tasks in it, each member keeping its own
// favourite; a project of one person stays with that person.
TEST_F(FakeSyncServerTest, WorkGivenBeforeSignUpAndASharedProjectReachTheColleague) {
    const std::string ann = "ann@example.com", bob = "bob@example.com";
    const std::string msg = "0B7A5C3E-7777-4C1B-9E55-0A4C3E5D7A10", project = "0B7A5C3E-8888-4C1B-9E55-0A4C3E5D7A10",
                      inProject = "0B7A5C3E-9999-4C1B-9E55-0A4C3E5D7A10", mine = "0B7A5C3E-AAAA-4C1B-9E55-0A4C3E5D7A10";
    const std::string bobSession = server.addAccount(bob, "pw");
    call("PutAll",
         Json{{"str_uid_session", session},
              {"tasks", Json::array({Json{{"UID", kTask}, {"EmailCustomer", kLogin}, {"EmailPerformer", ann}}})},
              {"task_msgs", Json::array({Json{{"UID", msg}, {"TaskUID", kTask}, {"Msg", "Welcome"}}})}});
    server.addAccount(ann, "pw");
    ASSERT_TRUE(server.record(ann, "tasks", kTask)) << "the task waited for her";
    EXPECT_TRUE(server.record(ann, "task_msgs", msg));

    call("PutAll",
         Json{{"str_uid_session", session},
              {"prjs",
               Json::array({Json{{"UID", project},
                                 {"EmailCreator", kLogin},
                                 {"Name", "Launch"},
                                 {"Emails", bob},
                                 {"Favorite", "1"},
                                 {"usn_favorite", "1"}},
                            Json{{"UID", mine}, {"EmailCreator", kLogin}, {"Emails", ""}}})},
              {"tasks",
               Json::array({Json{{"UID", inProject},
                                 {"EmailCustomer", kLogin},
                                 {"EmailPerformer", kLogin},
                                 {"UidProject", project}}})}});
    const auto shared = server.record(bob, "prjs", project);
    ASSERT_TRUE(shared);
    EXPECT_EQ((*shared)["Name"], "Launch");
    EXPECT_EQ((*shared)["Favorite"], "0") << "the favourite mark stays the owner's";
    EXPECT_TRUE(server.record(bob, "tasks", inProject)) << "a task of the shared project";
    EXPECT_FALSE(server.record(bob, "prjs", mine));
    EXPECT_FALSE(server.record(ann, "prjs", project));
    const Json changes = call("getsessionchanges", Json{{"str_uid_session", bobSession}});
    EXPECT_EQ(changes["prjs"]["list_add_objects"].size(), 1u);
    EXPECT_EQ(changes["tasks"]["list_add_objects"].size(), 1u);
}

// A card's messages and files go to its board's members, and a member who joins later gets them.
TEST_F(FakeSyncServerTest, ACardsDiscussionReachesTheBoardsMembersAndALaterMember) {
    const std::string ann = "ann@example.com", bob = "bob@example.com";
    server.addAccount(ann, "pw");
    server.addAccount(bob, "pw");
    const std::string board = "5C1D0A9E-2222-4C1B-9E55-0A4C3E5D7A10", card = "5C1D0A9E-3333-4C1B-9E55-0A4C3E5D7A10",
                      msg = "5C1D0A9E-4444-4C1B-9E55-0A4C3E5D7A10";
    Json b{{"UID", board}, {"Name", "Launch"}, {"EmailCreator", kLogin}, {"Reads", ann}};
    call("PutAll",
         Json{{"str_uid_session", session},
              {"boards", Json::array({b})},
              {"cards", Json::array({Json{{"UID", card}, {"Board", board}}})},
              {"card_msgs", Json::array({Json{{"UID", msg}, {"CardUID", card}, {"Msg", "Go"}}})}});
    EXPECT_TRUE(server.record(ann, "card_msgs", msg));
    EXPECT_FALSE(server.record(bob, "card_msgs", msg));
    b["Reads"] = ann + ".." + bob;
    call("PutAll", Json{{"str_uid_session", session}, {"boards", Json::array({b})}});
    EXPECT_TRUE(server.record(bob, "cards", card));
    EXPECT_TRUE(server.record(bob, "card_msgs", msg)) << "the new member gets the card's discussion";
}

// A long PutAll is read from its text, each stored record merged in place; a request the library
// reads otherwise (here a repeated key, where the last value counts) goes through the library.
// Both readings must answer the same bytes and leave the same account: records of two key orders,
// older and newer versions, fields new to a record, numbers and nested values in server form,
// texts to escape, one uid put twice and one put and removed in the same request.
TEST(FakeSyncServerReading, APutAllReadFromItsTextAnswersAsTheLibrarysReadingDoes) {
    const std::string a = "0A000000-0000-4000-8000-00000000000A", b = "0B000000-0000-4000-8000-00000000000B",
                      c = "0C000000-0000-4000-8000-00000000000C", d = "0D000000-0000-4000-8000-00000000000D",
                      e = "0E000000-0000-4000-8000-00000000000E", f = "0F000000-0000-4000-8000-00000000000F",
                      g = "01000000-0000-4000-8000-000000000001";
    struct Outcome {
        std::string answer;
        std::vector<std::optional<Json>> records;
        Json settings;
        bool operator==(const Outcome &) const = default;
    };
    const auto run = [&](bool throughTheLibrary) {
        FakeSyncServer server;
        const std::string session = server.addAccount(kLogin, "secret");
        server.edit(kLogin, "tasks",
                    Json{{"UID", a},
                         {"Name", "A"},
                         {"Comment", "old"},
                         {"Order", "1"},
                         {"usn_name", "1"},
                         {"usn_comment", "1"},
                         {"usn_order", "1"}});
        server.edit(kLogin, "tasks", Json{{"UID", b}, {"Extra", "x"}, {"Name", "B"}, {"usn_name", "1"}});
        // A's fields in another order
        server.edit(kLogin, "tasks",
                    Json{{"UID", g},
                         {"Order", "1"},
                         {"usn_order", "5"},
                         {"Comment", "old"},
                         {"usn_comment", "1"},
                         {"Name", "G"},
                         {"usn_name", "0"}});
        server.edit(kLogin, "tasks", Json{{"UID", d}, {"Name", "D"}, {"usn_name", "1"}});
        server.edit(kLogin, "tasks", Json{{"UID", f}, {"Name", "F"}});
        server.remove(kLogin, "tasks", f);
        server.refuse("tasks", e, "not yours");
        const std::string text = R"({"str_uid_session":")" + session + R"(",)" +
                (throughTheLibrary ? R"("system_name":"x","system_name":"",)" : "") +
                R"("settings":{"language":"english","enable_notify":1,"ratio":-1.5},"tasks":[)" + R"({"UID":")" + a +
                R"(","Comment":"new","usn_comment":"2","Name":"stale","usn_name":"1","Order":7,"usn_order":"3",)" +
                R"("Fresh":"added","Nested":[{"k":1,"l":[true,null,2.5,-4]}]},)" + R"({"UID":")" + b +
                R"(","Name":"B2","usn_name":"5","Extra":"y","TermBegin":"01.01.2027 00:00:00"},)" + R"({"UID":")" + a +
                R"(","Name":"again","usn_name":"9"},)" + R"({"UID":")" + c +
                R"(","Name":"Новая \"задача\"\n\t\\ \u0001 ☃","Order":-0,"Big":1e20,"Whole":2.0,"usn":"0"},)" +
                R"({"UID":")" + d + R"(","Name":"gone soon","usn_name":"2"},)" + R"({"UID":")" + g +
                R"(","Comment":"new","usn_comment":"2","Name":"stale","usn_name":"1","Order":7,"usn_order":"3",)" +
                R"("Fresh":"added","Nested":[]},)" + R"({"UID":")" + e + R"(","Name":"E"},{"UID":")" + f +
                R"(","Name":"F again"}],"tasks_to_remove":[{"uid":")" + d +
                R"("}],"prjs":[{"UID":"P","Name":"Project","Order":3}]})";
        QNetworkAccessManager nam;
        QNetworkRequest req{QUrl(server.syncUrl() + QStringLiteral("PutAll"))};
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        req.setRawHeader("Content-Encoding", "gzip");
        QNetworkReply *reply = nam.post(req, QByteArray::fromStdString(FakeHttpServer::gzip(text)));
        vel::test::waitUntil([&] { return reply->isFinished(); }, 10000);
        Outcome out;
        out.answer = reply->readAll().toStdString();
        reply->deleteLater();
        for (const std::string &uid : {a, b, c, d, e, f, g}) out.records.push_back(server.record(kLogin, "tasks", uid));
        out.records.push_back(server.record(kLogin, "prjs", "P"));
        QNetworkRequest verify{QUrl(server.syncUrl() + QStringLiteral("VerifyUser"))};
        verify.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *v =
                nam.post(verify, QByteArray::fromStdString(Json{{"name", kLogin}, {"password", "secret"}}.dump()));
        vel::test::waitUntil([&] { return v->isFinished(); }, 10000);
        out.settings = Json::parse(v->readAll().toStdString(), nullptr, false)["settings"];
        v->deleteLater();
        return out;
    };
    const Outcome read = run(false), parsed = run(true);
    EXPECT_EQ(read.answer, parsed.answer);
    EXPECT_EQ(read.records, parsed.records);
    EXPECT_EQ(read.settings.dump(), parsed.settings.dump());

    // What both answered.
    const Json answer = Json::parse(read.answer, nullptr, false);
    const Json &changed = answer["tasks"]["list_change_objects"];
    ASSERT_EQ(changed.size(), 6u) << read.answer;
    EXPECT_EQ(changed[0]["Comment"], "new");
    EXPECT_EQ(changed[0]["Name"], "A") << "an equal version keeps the server's value";
    EXPECT_EQ(changed[0]["Order"], "7");
    EXPECT_EQ(changed[0]["Nested"], Json::parse(R"([{"k":"1","l":[true,null,"2.5","-4"]}])"));
    EXPECT_EQ(changed[2]["Name"], "again") << "the record put again, as merged the second time";
    EXPECT_EQ(changed[0]["usn"] < changed[2]["usn"], true);
    EXPECT_EQ(changed[3]["Name"], "Новая \"задача\"\n\t\\ \u0001 ☃");
    EXPECT_EQ(changed[3]["Order"], "0");
    EXPECT_EQ(changed[3]["Big"], "1e+20");
    EXPECT_EQ(changed[3]["Whole"], "2.0");
    EXPECT_EQ(changed[4]["Name"], "gone soon") << "a record removed later in the request, as it was put";
    EXPECT_EQ(changed[5]["Name"], "stale") << "a newer version takes the field";
    EXPECT_EQ(changed[5]["Order"], "1") << "an older version does not";
    EXPECT_EQ(answer["tasks"]["list_failed_objects"].at(0)["uid"], e);
    EXPECT_EQ(answer["tasks"]["list_delete_objects"].at(0), f);
    EXPECT_EQ(answer["tasks"]["list_process_deleted"].at(0)["uid"], d);
    EXPECT_FALSE(read.records[3]) << "removed";
    EXPECT_EQ(read.settings["ratio"], -1.5);
}

// A ProcessAll is read from its text as a PutAll is, and answers the bytes the library's reading
// does (a repeated key sends it through the library): versions out of uid order, a uid named
// twice (its last usn counts), an older and a newer version, a usn as a text, new and unknown
// records, a removed one, the "currentUser" employee, and files without a version.
TEST(FakeSyncServerReading, AProcessAllReadFromItsTextAnswersAsTheLibrarysReadingDoes) {
    const std::string a = "0A000000-0000-4000-8000-00000000000A", b = "0B000000-0000-4000-8000-00000000000B",
                      c = "0C000000-0000-4000-8000-00000000000C", d = "0D000000-0000-4000-8000-00000000000D",
                      e = "0E000000-0000-4000-8000-00000000000E", f = "0F000000-0000-4000-8000-00000000000F";
    const auto run = [&](bool throughTheLibrary) {
        FakeSyncServer server;
        const std::string session = server.addAccount(kLogin, "secret");
        std::map<std::string, long long> usn;
        for (const std::string &uid : {a, b, c, d, f})
            usn[uid] = server.edit(kLogin, "tasks", Json{{"UID", uid}, {"Name", uid.substr(0, 2)}});
        server.remove(kLogin, "tasks", f);
        const auto version = [](const std::string &uid, const Json &n) { return Json{{"uid", uid}, {"usn", n}}; };
        // a: held newer (named twice, the older usn last); b: as held (as a text); c: not named;
        // d: named with 0 (sent for, and given); e: unknown to the server; f: removed.
        Json body{{"str_uid_session", session},
                  {"ver_tasks",
                   Json::array({version(e, 3), version(b, std::to_string(usn[b])), version(a, usn[a]),
                                version(f, usn[f]), version(a, usn[a] - 1), version(d, 0)})},
                  {"ver_emps", Json::array({version("currentUser", 1)})},
                  {"ver_prjs", Json::array()},
                  {"ver_files", Json::array({version(e, 0), version(a, 2)})}};
        std::string text = body.dump();
        if (throughTheLibrary) text.insert(1, R"("system_name":"x","system_name":"",)");
        QNetworkAccessManager nam;
        QNetworkRequest req{QUrl(server.syncUrl() + QStringLiteral("ProcessAll"))};
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        req.setRawHeader("Content-Encoding", "gzip");
        QNetworkReply *reply = nam.post(req, QByteArray::fromStdString(FakeHttpServer::gzip(text)));
        vel::test::waitUntil([&] { return reply->isFinished(); }, 10000);
        const std::string answer = reply->readAll().toStdString();
        reply->deleteLater();
        return answer;
    };
    const std::string read = run(false);
    EXPECT_EQ(read, run(true));
    const Json answer = Json::parse(read, nullptr, false);
    const Json &tasks = answer["tasks"];
    std::vector<std::string> added;
    for (const Json &r : tasks["list_add_objects"]) added.push_back(r["UID"]);
    EXPECT_EQ(added, (std::vector<std::string>{a, c, d})) << read;
    EXPECT_EQ(tasks["list_send_objects"], Json::array({d, e}));
    EXPECT_EQ(tasks["list_delete_objects"], Json::array({f}));
    EXPECT_EQ(answer["files"]["list_send_objects"], Json::array({e}));
    EXPECT_TRUE(answer["prjs"]["list_add_objects"].empty());
}

// A long answer is written on several threads and compressed while it is written: it is still the
// gzip of its text byte for byte, its text is the one the library writes, and its records come in
// the order they were sent (known and new ones, texts to escape, numbers made texts).
TEST(FakeSyncServerReading, ALongPutAllAnswersTheGzipOfItsWholeText) {
    FakeSyncServer server;
    const std::string session = server.addAccount(kLogin, "secret");
    const int count = 6000;
    const auto uid = [](int i) {
        return QStringLiteral("%1-0000-4000-8000-000000000000").arg(i, 8, 16, QLatin1Char('0')).toUpper().toStdString();
    };
    for (int i = 0; i < count / 2; ++i)
        server.edit(kLogin, "tasks", Json{{"UID", uid(i)}, {"Name", "Task"}, {"usn_name", "1"}});
    Json request{{"str_uid_session", session}, {"tasks", Json::array()}};
    for (int i = 0; i < count; ++i)
        request["tasks"].push_back(
                Json{{"UID", uid(i)},
                     {"Name", i % 7 ? "Task " + std::to_string(i) : "Задача \"" + std::to_string(i) + "\"\n"},
                     {"usn_name", "2"},
                     {"Weight",
                      i == 1           ? 0.1
                              : i == 2 ? 1e-7
                                       : i + 0.5}});
    // An answer asked for with its own Accept-Encoding comes as it was sent, still compressed.
    QNetworkAccessManager nam;
    QNetworkRequest req{QUrl(server.syncUrl() + QStringLiteral("PutAll"))};
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    req.setRawHeader("Content-Encoding", "gzip");
    req.setRawHeader("Accept-Encoding", "gzip");
    QNetworkReply *reply = nam.post(req, QByteArray::fromStdString(FakeHttpServer::gzip(request.dump())));
    vel::test::waitUntil([&] { return reply->isFinished(); }, 30000);
    const std::string raw = reply->readAll().toStdString();
    EXPECT_EQ(reply->rawHeader("Content-Encoding"), "gzip");
    reply->deleteLater();
    const std::string text = FakeHttpServer::gunzip(raw);
    EXPECT_TRUE(raw == FakeHttpServer::gzip(text)) << "compressed as the whole text is";
    const Json answer = Json::parse(text, nullptr, false);
    ASSERT_TRUE(answer.is_object());
    EXPECT_TRUE(answer.dump() == text);
    const Json &changed = answer["tasks"]["list_change_objects"];
    ASSERT_EQ(changed.size(), size_t(count));
    int misplaced = 0;
    for (int i = 0; i < count; ++i) misplaced += changed[size_t(i)]["UID"] != uid(i);
    EXPECT_EQ(misplaced, 0);
    EXPECT_EQ(changed[0]["Name"], "Задача \"0\"\n");
    EXPECT_EQ(changed[1]["Weight"], "0.10000000000000001");
    EXPECT_EQ(changed[2]["Weight"], "9.9999999999999995e-08");
    EXPECT_EQ(changed[count - 1]["Weight"], std::to_string(count - 1) + ".5");
}

TEST_F(FakeSyncServerTest, AnswersTheReachabilityProbe) {
    QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(server.origin() + QStringLiteral("/"))));
    vel::test::waitUntil([&] { return reply->isFinished(); }, 10000);
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();
}

// Transcription: a multipart "audio" part gets a successful result naming its size; a request
// without it gets an unsuccessful one.
TEST_F(FakeSyncServerTest, TranscribesTheAudioPartItIsSent) {
    const auto post = [&](bool withAudio) {
        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       withAudio ? QStringLiteral("form-data; name=\"audio\"; filename=\"record.flac\"")
                                 : QStringLiteral("form-data; name=\"other\""));
        part.setBody(QByteArray(1234, 'a'));
        form->append(part);
        QNetworkReply *reply = nam.post(QNetworkRequest(QUrl(server.origin() + QStringLiteral("/transcribe/"))), form);
        form->setParent(reply);
        vel::test::waitUntil([&] { return reply->isFinished(); }, 10000);
        const Json answer = Json::parse(reply->readAll().toStdString(), nullptr, false);
        reply->deleteLater();
        return answer;
    };
    const Json ok = post(true);
    EXPECT_EQ(ok["results"][0]["success"], true);
    EXPECT_EQ(ok["results"][0]["text"], "Voice message of 1234 bytes");
    EXPECT_EQ(post(false)["results"][0]["success"], false);
}

} // namespace fake_sync_server_test
