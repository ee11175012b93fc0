#pragma once

// The answer to "VerifyUser" and the records nested in it: the organisation's members, the
// organisation, a pending invitation and the account's synchronised settings. `Settings` also
// travels back to the server inside every PutAll request, and `EmployeeResponse` is the stored
// record of the signed-in user.

#include "domain/models/protocol/record.h"

namespace vel {

namespace wire = proto::wire;

// clang-format off
#define VEL_FIELDS_EMPLOYEE(F) \
    F(name, "name", wire::Text) \
    F(email, "email", wire::Text) \
    F(invite, "invite", wire::Text) \
    F(admin, "admin", wire::Text) \
    F(phone, "phone", wire::Text) \
    F(uidGlobal, "uid_global", wire::TextOrEmpty)

#define VEL_FIELDS_ORG_INFO(F) \
    F(nameOrg, "name_org", wire::Text) \
    F(emailDirector, "email_director", wire::Text) \
    F(nameDirector, "name_director", wire::Text) \
    F(strUsnFoto, "str_usn_foto", wire::Text) \
    F(orgUid, "org_uid", wire::Text)

#define VEL_FIELDS_INVITE_INFO(F) \
    F(emailDirector, "email_director", wire::Text) \
    F(nameDirector, "name_director", wire::Text) \
    F(uidInvite, "uid_invite", wire::Text)

// The value fields carry the names of the settings-store parameters; the usn twins their
// versions. The twins of pressStatus and compactMode stand in the reverse order of the values,
// and three twin keys carry "field_": the keys are fixed as the server knows them.
#define VEL_FIELDS_SETTINGS(F) \
    F(addTaskToBegin, "add_task_to_begin", wire::Int) \
    F(enableNotifications, "enable_notify", wire::Int) \
    F(calNumberOfFirstWeek, "cal_number_of_first_week", wire::Int) \
    F(calShowWeekNumber, "cal_show_week_number", wire::Int) \
    F(navShowTags, "nav_show_tags", wire::Int) \
    F(navShowOverdue, "nav_show_overdue", wire::Int) \
    F(navShowSummary, "nav_show_summary", wire::Int) \
    F(navShowEmps, "nav_show_emps", wire::Int) \
    F(navShowMarkers, "nav_show_markers", wire::Int) \
    F(language, "language", wire::Text) \
    F(stopwatch, "stopwatch", wire::Int) \
    F(calWorkTime, "cal_work_time", wire::Text) \
    F(remindersInNMinutes, "reminders_in_n_minutes", wire::Int) \
    F(calWorkWeek, "cal_work_week", wire::Text) \
    F(pressStatus, "press_status", wire::Int) \
    F(compactMode, "compact_mode", wire::Int) \
    F(showRepeats, "show_repeats", wire::Int) \
    F(filterColors, "filter_colors", wire::Text) \
    F(enableMailNotify, "enable_mail_notify", wire::Int) \
    F(enableReport, "enable_report", wire::Int) \
    F(usnAddTaskToBegin, "usn_add_task_to_begin", wire::Int) \
    F(usnEnableNotifications, "usn_field_enable_notify", wire::Int) \
    F(usnCalNumberOfFirstWeek, "usn_cal_number_of_first_week", wire::Int) \
    F(usnCalShowWeekNumber, "usn_cal_show_week_number", wire::Int) \
    F(usnNavShowTags, "usn_nav_show_tags", wire::Int) \
    F(usnNavShowOverdue, "usn_nav_show_overdue", wire::Int) \
    F(usnNavShowSummary, "usn_nav_show_summary", wire::Int) \
    F(usnNavShowEmps, "usn_nav_show_emps", wire::Int) \
    F(usnNavShowMarkers, "usn_nav_show_markers", wire::Int) \
    F(usnLanguage, "usn_language", wire::Int) \
    F(usnStopwatch, "usn_stopwatch", wire::Int) \
    F(usnCalWorkTime, "usn_cal_work_time", wire::Int) \
    F(usnRemindersInNMinutes, "usn_reminders_in_n_minutes", wire::Int) \
    F(usnCalWorkWeek, "usn_cal_work_week", wire::Int) \
    F(usnCompactMode, "usn_compact_mode", wire::Int) \
    F(usnPressStatus, "usn_press_status", wire::Int) \
    F(usnShowRepeats, "usn_show_repeats", wire::Int) \
    F(usnFilterColors, "usn_filter_colors", wire::Int) \
    F(checklistShowCompleted, "checklist_show_completed", wire::Int) \
    F(usnChecklistShowCompleted, "usn_checklist_show_completed", wire::Int) \
    F(usnEnableMailNotify, "usn_field_enable_mail_notify", wire::Int) \
    F(usnEnableReport, "usn_field_enable_report", wire::Int) \
    F(serverAchievement, "awards", wire::Text) \
    F(taskCreationSettings, "task_creation_settings", wire::TextOrEmpty) \
    F(usnTaskCreationSettings, "usn_task_creation_settings", wire::IntOrOne) \
    F(inAppEvents, "inapp_events", wire::OptText) \
    F(usnInAppEvents, "usn_inapp_events", wire::OptInt)

#define VEL_FIELDS_VERIFY_USER_RESPONSE(F) \
    F(errorCode, "error_code", wire::Int) \
    F(userid, "userid", wire::Text) \
    F(errorString, "error_string", wire::Text) \
    F(employees, "employees", wire::List<EmployeeResponse>) \
    F(orgInfo, "org_info", wire::Rec<OrgInfo>) \
    F(inviteInfo, "invite_info", wire::Rec<InviteInfo>) \
    F(settings, "settings", wire::Rec<Settings>)
// clang-format on

// One member of the signed-in user's organisation.
struct EmployeeResponse {
    VEL_RECORD(EmployeeResponse, VEL_FIELDS_EMPLOYEE)

    struct Changes {
        std::optional<QString> name;
        std::optional<QString> phone;
    };
    EmployeeResponse copyWith(const Changes &c) const {
        EmployeeResponse r = *this;
        if (c.name) r.name = *c.name;
        if (c.phone) r.phone = *c.phone;
        return r;
    }

    // The member's row flag: an administrator exactly when "admin" is "1".
    bool isAdminFlag() const { return admin == QLatin1String("1"); }
    // The invitation state as the member's row keeps it (0 when the text is no integer).
    qint64 inviteState() const { return invite.toLongLong(); }
    // The phone without the server's time-zone marker.
    QString phoneWithoutTimeZone() const;
};

struct OrgInfo {
    VEL_RECORD(OrgInfo, VEL_FIELDS_ORG_INFO)
    // The account's registration date when the server adds it to the organisation block
    // ("registration_date", text). Read beside the record by `readRegistrationDate`; it is no part
    // of the record's wire form, equality or text.
    std::optional<QString> registrationDate;
};

struct InviteInfo {
    VEL_RECORD(InviteInfo, VEL_FIELDS_INVITE_INFO)
    // An invitation counts only when all three texts are filled in.
    bool isPresent() const { return !emailDirector.isEmpty() && !nameDirector.isEmpty() && !uidInvite.isEmpty(); }
};

struct Settings {
    VEL_RECORD(Settings, VEL_FIELDS_SETTINGS)
};

struct VerifyUserResponse {
    VEL_RECORD(VerifyUserResponse, VEL_FIELDS_VERIFY_USER_RESPONSE)

    // The signed-in user's own entry: the first member whose e-mail equals the login without
    // regard to letter case.
    const EmployeeResponse *findMember(const QString &login) const;
};

// "error_code" values of the VerifyUser answer that callers tell apart.
namespace verify_user_code {
constexpr qint64 accepted = 0;
constexpr qint64 authorisationExpired = 3;
constexpr qint64 acceptedAtSignIn = 16;
constexpr qint64 unknownSession = 25;
constexpr qint64 tooManyAttempts = 34;
} // namespace verify_user_code

// The "registration_date" text of an answer's "org_info" block; none when the block or the
// text is missing, or the value is not text.
std::optional<QString> readRegistrationDate(const Json &answer);

// A member's phone is cut at the first time-zone marker ("(\"TimeZone: +3\")"); the text in
// front of it is kept as it is.
QString phoneWithoutTimeZone(const QString &phone);

} // namespace vel
