// The VerifyUser answer with its members, organisation, invitation and settings.

#include "domain/models/auth/verify_user/verify_user_response.h"
#include "record_samples.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

using test::keysOf;
using test::with;
using test::without;

// The keys stand in the order in which Settings encodes them, because a test compares the dumps
// character by character. `awards` and `task_creation_settings` hold JSON inside a text, not
// nested objects.
Json settingsJson() {
    return Json::parse(R"({
      "add_task_to_begin": 1, "enable_notify": 1, "cal_number_of_first_week": 0, "cal_show_week_number": 0,
      "nav_show_tags": 1, "nav_show_overdue": 1, "nav_show_summary": 0, "nav_show_emps": 1, "nav_show_markers": 1,
      "language": "russian", "stopwatch": 0, "cal_work_time": "8:00-20:00", "reminders_in_n_minutes": 15,
      "cal_work_week": "1111100", "press_status": 2, "compact_mode": 0, "show_repeats": 1, "filter_colors": "",
      "enable_mail_notify": 0, "enable_report": 0,
      "usn_add_task_to_begin": 3, "usn_field_enable_notify": 4, "usn_cal_number_of_first_week": 1,
      "usn_cal_show_week_number": 1, "usn_nav_show_tags": 1, "usn_nav_show_overdue": 1, "usn_nav_show_summary": 1,
      "usn_nav_show_emps": 1, "usn_nav_show_markers": 1, "usn_language": 7, "usn_stopwatch": 1,
      "usn_cal_work_time": 1, "usn_reminders_in_n_minutes": 1, "usn_cal_work_week": 1, "usn_compact_mode": 5,
      "usn_press_status": 6, "usn_show_repeats": 1, "usn_filter_colors": 1, "checklist_show_completed": 1,
      "usn_checklist_show_completed": 2, "usn_field_enable_mail_notify": 1, "usn_field_enable_report": 1,
      "awards": "[{\"uid_award\":\"a1\",\"enable\":1}]",
      "task_creation_settings": "{}", "usn_task_creation_settings": 4,
      "inapp_events": "e", "usn_inapp_events": 9
    })");
}

// The raw string needs the delimiter J because the first phone contains `)"`, which would end a
// plain one. The second employee has no "uid_global", which gives the tests a case of a missing
// optional key.
Json answerJson() {
    Json j = Json::parse(R"J({
      "error_code": 0, "userid": "U-1", "error_string": "",
      "employees": [
        {"name": "Anna", "email": "Anna@Example.com", "invite": "0", "admin": "1", "phone": "+7 900 (\"TimeZone: +3\")", "uid_global": "G1"},
        {"name": "Boris", "email": "boris@example.com", "invite": "2", "admin": "0", "phone": "123"}
      ],
      "org_info": {"name_org": "Org", "email_director": "anna@example.com", "name_director": "Anna", "str_usn_foto": "3", "org_uid": "O1"},
      "invite_info": {"email_director": "", "name_director": "", "uid_invite": ""}
    })J");
    // Added last because the order of the top-level keys is checked too.
    j["settings"] = settingsJson();
    return j;
}

TEST(VerifyUser, DecodesARealisticAnswerAndEncodesItBack) {
    const auto r = VerifyUserResponse::fromJson(answerJson());
    EXPECT_EQ(r.errorCode, 0);
    // Asserted, not just expected, because the next line indexes the second employee.
    ASSERT_EQ(r.employees.size(), 2);
    EXPECT_EQ(r.employees[1].uidGlobal, "");
    // All three texts of the invitation block are empty, which stands for no invitation even
    // though the block itself is required.
    EXPECT_FALSE(r.inviteInfo.isPresent());
    EXPECT_EQ(r.settings.language, "russian");
    EXPECT_EQ(r.settings.usnCompactMode, 5);
    EXPECT_EQ(r.settings.inAppEvents, QString("e"));
    const Json back = r.toJson();
    EXPECT_EQ(keysOf(back),
              (std::vector<std::string>{"error_code", "userid", "error_string", "employees", "org_info", "invite_info",
                                        "settings"}));
    // The answer is written back in the form in which the server sends it (the missing
    // "uid_global" comes back as the empty text).
    Json expected = answerJson();
    // The added key lands behind "phone", the place it also has in the first employee, so the
    // dumps can match.
    expected["employees"][1]["uid_global"] = "";
    EXPECT_EQ(back.dump(), expected.dump());
    EXPECT_EQ(VerifyUserResponse::fromJson(back), r);
}

// `checkEveryKey` leaves out only the top-level keys of its sample, so each nested record gets its
// own call. Keys not listed as optional are expected to be required.
TEST(VerifyUser, EveryKeyOfEveryRecord) {
    const Json a = answerJson();
    test::checkEveryKey<VerifyUserResponse>(a);
    test::checkEveryKey<EmployeeResponse>(a["employees"][0], {"uid_global"});
    test::checkEveryKey<OrgInfo>(a["org_info"]);
    test::checkEveryKey<InviteInfo>(a["invite_info"]);
    test::checkEveryKey<Settings>(
            a["settings"],
            {"task_creation_settings", "usn_task_creation_settings", "inapp_events", "usn_inapp_events"});
}

TEST(VerifyUser, EveryTopLevelKeyIsRequired) {
    for (const char *key :
         {"error_code", "userid", "error_string", "employees", "org_info", "invite_info", "settings"}) {
        // Each call starts from a fresh answer, so exactly one key is missing or null at a time.
        EXPECT_THROW(VerifyUserResponse::fromJson(without(answerJson(), key)), DecodeError) << key;
        EXPECT_THROW(VerifyUserResponse::fromJson(with(answerJson(), key, nullptr)), DecodeError) << key;
    }
    // The code must be a JSON number: the text "0" fails, while 25.7 is accepted and cut to 25.
    EXPECT_THROW(VerifyUserResponse::fromJson(with(answerJson(), "error_code", "0")), DecodeError);
    EXPECT_EQ(VerifyUserResponse::fromJson(with(answerJson(), "error_code", 25.7)).errorCode, 25);
}

TEST(VerifyUser, SettingsKeysDefaultsAndOptionalEvents) {
    const Json s = settingsJson();
    const auto full = Settings::fromJson(s);
    const Json encoded = full.toJson();
    // The number of keys in `settingsJson`; a field added to Settings changes it, and the sample
    // must then gain the key as well.
    ASSERT_EQ(encoded.size(), 47u);
    EXPECT_EQ(keysOf(encoded), keysOf(s));
    EXPECT_EQ(encoded.dump(), s.dump());
    const auto keys = keysOf(encoded);
    // The order is not symmetrical: among the plain keys `press_status` comes before
    // `compact_mode`, among the usn keys it comes after.
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "usn_compact_mode") + 1,
              std::find(keys.begin(), keys.end(), "usn_press_status"));
    // The counter of `enable_notify` is spelled `usn_field_enable_notify`; the regular spelling
    // must not appear.
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "usn_enable_notify"), keys.end());

    Json bare = without(
            without(without(without(s, "task_creation_settings"), "usn_task_creation_settings"), "inapp_events"),
            "usn_inapp_events");
    // The four optional keys fall into two kinds: the task creation pair takes defaults ("" and
    // 1), the in-app events pair stays unset.
    const auto defaults = Settings::fromJson(bare);
    EXPECT_EQ(defaults.taskCreationSettings, "");
    EXPECT_EQ(defaults.usnTaskCreationSettings, 1);
    EXPECT_FALSE(defaults.inAppEvents.has_value());
    EXPECT_FALSE(defaults.usnInAppEvents.has_value());
    const Json back = defaults.toJson();
    // Unset fields are written as null with their keys kept, so a record encoded from a short
    // answer still has the full set of keys.
    EXPECT_TRUE(back["inapp_events"].is_null());
    EXPECT_TRUE(back["usn_inapp_events"].is_null());
    EXPECT_EQ(back["task_creation_settings"], "");
    // The sample holds 4, so a result of 1 shows that null leads to the default just as a missing
    // key does.
    EXPECT_EQ(Settings::fromJson(with(s, "usn_task_creation_settings", nullptr)).usnTaskCreationSettings, 1);

    EXPECT_EQ(Settings::fromJson(with(s, "enable_notify", 1.0)).enableNotifications, 1);
    for (const char *key : {"add_task_to_begin", "language", "awards", "usn_field_enable_report"})
        EXPECT_THROW(Settings::fromJson(without(s, key)), DecodeError) << key;
    EXPECT_THROW(Settings::fromJson(with(s, "language", 1)), DecodeError);
}

TEST(VerifyUser, MembersRules) {
    const auto r = VerifyUserResponse::fromJson(answerJson());
    const EmployeeResponse *me = r.findMember("anna@EXAMPLE.com");
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->name, "Anna");
    EXPECT_EQ(r.findMember("nobody@example.com"), nullptr);
    // The text is cut at the bracket that opens the time zone, and the blank before it stays. A
    // phone without that part is returned unchanged.
    EXPECT_EQ(me->phoneWithoutTimeZone(), "+7 900 ");
    EXPECT_EQ(phoneWithoutTimeZone("123"), "123");
    EXPECT_TRUE(me->isAdminFlag());
    // The flag is compared as a text and not read as a number: "01" does not count as "1".
    for (const char *admin : {"0", "true", "01", ""})
        EXPECT_FALSE((EmployeeResponse{.admin = admin}).isAdminFlag()) << admin;
    EXPECT_EQ(r.employees[1].inviteState(), 2);

    const auto changed = me->copyWith({.phone = "555"});
    EXPECT_EQ(changed.phone, "555");
    // Putting the old phone back gives a record equal to the original, which shows that `copyWith`
    // left the other fields alone.
    EXPECT_EQ(changed.copyWith({.phone = me->phone}), *me);
    // The stored current-user record reads back equal.
    EXPECT_EQ(EmployeeResponse::fromJson(r.employees[1].toJson()), r.employees[1]);
    EXPECT_THROW(EmployeeResponse::fromJson(without(r.employees[1].toJson(), "phone")), DecodeError);

    EXPECT_TRUE((InviteInfo{.emailDirector = "a", .nameDirector = "b", .uidInvite = "c"}).isPresent());
    // One empty text is enough for the invitation to count as absent.
    EXPECT_FALSE((InviteInfo{.emailDirector = "a", .nameDirector = "", .uidInvite = "c"}).isPresent());
}

TEST(VerifyUser, RegistrationDateIsReadBesideTheOrganisationBlock) {
    Json a = answerJson();
    // A missing date is a normal case and gives no value, not an error.
    EXPECT_EQ(readRegistrationDate(a), std::nullopt);
    a["org_info"]["registration_date"] = "01.05.2024";
    EXPECT_EQ(readRegistrationDate(a), QString("01.05.2024"));
    // The record's own wire form stays the five keys the server defines.
    EXPECT_EQ(keysOf(VerifyUserResponse::fromJson(a).toJson()["org_info"]).size(), 5u);
    // Here a value of the wrong type also gives no value, unlike the record's own fields, which
    // throw DecodeError. The same goes for a root that is not an object.
    a["org_info"]["registration_date"] = 20240501;
    EXPECT_EQ(readRegistrationDate(a), std::nullopt);
    EXPECT_EQ(readRegistrationDate(Json::array()), std::nullopt);
}

} // namespace
} // namespace vel
