/*
 * Plays a sign-in service, a monthly report service and two messenger bots as routes on a
 * FakeHttpServer, all kept in memory. An access token passes through three steps: signIn issues
 * it, initUser marks it as initialised, and report accepts it only after that. The bot routes read
 * and change one JSON record per user, keyed by the upper-cased uid. Requests are handled on the
 * server's thread while a test calls the setters and getters, so the shared state is used under
 * _m. The routes capture this object, so it must outlive their use.
 */
#include "support/fake_integrations.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace vel::test {

namespace fake_integrations_local {
using Json = FakeIntegrations::Json;

// Used on uids before they become keys, so "ab-1f" and "AB-1F" reach the same record. The unsigned
// char matters because toupper is undefined for negative values.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}
// Gives an empty string for a body that did not parse, a missing key or a value that is not a
// string, so callers test just for empty. The contains() check must come first: reading a missing
// key of a const object is undefined.
std::string field(const Json &j, const char *key) {
    return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}
// Indexed from 0, as the month in the report request is: 0 is January and 11 is December.
const char *kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                         "July",    "August",   "September", "October", "November", "December"};
} // namespace fake_integrations_local
using namespace fake_integrations_local;

// An empty checkPassword is allowed; every sign-in by password is then refused.
FakeIntegrations::FakeIntegrations(std::function<bool(const std::string &, const std::string &)> checkPassword)
    : _checkPassword(std::move(checkPassword)) {}

void FakeIntegrations::install(FakeHttpServer &http) {
    http.route("/api/v1/users/authjson", [this](const FakeRequest &r) { return signIn(r, false); });
    http.route("/api/v1/users/authbyuniversaltoken", [this](const FakeRequest &r) { return signIn(r, true); });
    http.route("/ai-report/init", [this](const FakeRequest &r) { return initUser(r); });
    http.route("/ai-report/by-month", [this](const FakeRequest &r) { return report(r); });
    for (const char *w : {"/", "/notificationSendTaskMessages", "/notificationSendDelegated"}) {
        // Copied into a string that each lambda captures by value, since the handlers run long
        // after this loop has ended.
        const std::string what = w;
        http.route("/telegram" + what, [this, what](const FakeRequest &r) { return telegram(r, what); });
        http.route("/max" + what, [this, what](const FakeRequest &r) { return max(r, what); });
    }
}

// The month counts from 0, so setReport(2, text) sets the answer for March. A second call for the
// same month replaces the first.
void FakeIntegrations::setReport(int month, const std::string &markdown) {
    std::lock_guard lock(_m);
    _reports[month] = markdown;
}
// The next `times` report requests get this status, even those with a valid token. A new call
// replaces the count that was left.
void FakeIntegrations::refuseReports(int status, int times) {
    std::lock_guard lock(_m);
    _refuseStatus = status;
    _refuseTimes = times;
}
// Stays in force for every later report until it is set again.
void FakeIntegrations::setReportDelayMs(int ms) {
    std::lock_guard lock(_m);
    _delayMs = ms;
}
void FakeIntegrations::addUniversalToken(const std::string &token) {
    std::lock_guard lock(_m);
    _universal.insert(token);
}
// Clears both sets, so a client has to sign in and initialise again before it gets a report.
// Universal tokens stay valid and can be used for that sign-in.
void FakeIntegrations::revokeAiTokens() {
    std::lock_guard lock(_m);
    _issued.clear();
    _initialised.clear();
}
// Counts refused sign-ins as well, but not requests turned away for their method.
int FakeIntegrations::signIns() const {
    std::lock_guard lock(_m);
    return _signIns;
}
// Counts every request that reached the report route, refused ones included.
int FakeIntegrations::reportRequests() const {
    std::lock_guard lock(_m);
    return _reportRequests;
}

// Serves both sign-in routes, which differ just in how the credentials are checked. A malformed
// body yields empty fields and goes through the same check.
FakeReply FakeIntegrations::signIn(const FakeRequest &r, bool universal) {
    if (r.method != "POST") return FakeReply::json(R"({"error":"method"})", 405);
    const Json body = Json::parse(r.body, nullptr, false);
    bool ok = false;
    if (universal) {
        std::lock_guard lock(_m);
        ok = _universal.count(field(body, "user_token")) > 0;
    } else {
        // Called without holding _m, so a slow check does not block the other methods and one that
        // calls back into this object does not lock up.
        ok = _checkPassword && _checkPassword(field(body, "login"), field(body, "password"));
    }
    // The lock taken for the universal tokens ended with its block, so this does not lock twice.
    std::lock_guard lock(_m);
    ++_signIns;
    if (!ok) return FakeReply::json(R"({"error":"unauthorized"})", 401);
    // The serial rises on success only: the first accepted sign-in gives "ai-token-1" with
    // "ai-token-1-refresh". The refresh token is not added to _issued, so it does not work as an
    // access token.
    const std::string token = "ai-token-" + std::to_string(++_tokenSerial);
    _issued.insert(token);
    return FakeReply::json(Json{{"access_token", token}, {"refresh_token", token + "-refresh"}}.dump());
}

FakeReply FakeIntegrations::initUser(const FakeRequest &r) {
    std::lock_guard lock(_m);
    // The header value is compared whole, so the client must send the bare token with no scheme
    // word before it.
    const std::string token = r.header("authorization");
    if (r.method != "POST" || !_issued.count(token)) return FakeReply::json(R"({"error":"unauthorized"})", 401);
    _initialised.insert(token);
    return FakeReply::json(Json{{"aiUser",
                                 {{"id", _tokenSerial},
                                  {"uuid", "ai-user-" + std::to_string(_tokenSerial)},
                                  {"access_token", token},
                                  {"refresh_token", token + "-refresh"},
                                  {"goal_entity", nullptr},
                                  {"goal_entity_uid", nullptr}}}}
                                   .dump());
}

// Checks run in a fixed order: scripted refusal, then method and token, then month. A test can
// therefore force a failure whatever the request holds.
FakeReply FakeIntegrations::report(const FakeRequest &r) {
    int delay = 0;
    FakeReply reply;
    {
        std::lock_guard lock(_m);
        ++_reportRequests;
        delay = _delayMs;
        const std::string token = r.header("authorization");
        auto q = r.query.find("month");
        // A request without a month becomes -1 and falls into the 400 branch below.
        const int month = q != r.query.end() ? std::atoi(q->second.c_str()) : -1;
        if (_refuseTimes > 0) {
            --_refuseTimes;
            reply = FakeReply::json(R"({"error":"refused"})", _refuseStatus);
        } else if (r.method != "POST" || !_initialised.count(token)) {
            reply = FakeReply::json(R"({"error":"unauthorized"})", 401);
        } else if (month < 0 || month > 11) {
            reply = FakeReply::json(R"({"error":"month"})", 400);
        } else {
            // Without a report set by the test, a built-in text headed by the month's name is
            // sent; month 2 begins with "# March".
            auto it = _reports.find(month);
            const std::string text = it != _reports.end() ? it->second
                                                          : "# " + std::string(kMonths[month]) +
                            "\n\n**Key metrics**\n\n- Tasks completed: 12\n- Overdue: 2\n\n**Recommendations**\n\n"
                            "Plan the first hour of each day.";
            reply = FakeReply::json(Json{{"report", {{"month", month}, {"content", text}}}}.dump());
        }
    }
    // The wait is left to the server, after the lock is released, so a delayed report does not
    // block the test's own calls. Refusals are delayed too.
    reply.delayMs = delay;
    return reply;
}

// Finds the user's record or creates it with default settings. The caller must hold _m, also while
// it uses the returned reference, and must pass an upper-cased uid: for "AB" the link token is
// "link-AB". The telegram_id stays null until linkTelegram sets it.
Json &FakeIntegrations::telegramLocked(const std::string &uid) {
    auto it = _telegram.find(uid);
    if (it == _telegram.end())
        it = _telegram
                     .emplace(uid,
                              Json{{"uid", uid},
                                   {"telegram_id", nullptr},
                                   {"token", "link-" + uid},
                                   {"start_notification_at", 9},
                                   {"end_notification_at", 18},
                                   {"send_start_notification", true},
                                   {"send_end_notification", true},
                                   {"send_notification", true},
                                   {"send_delegated_notification", true},
                                   {"send_task_messages_notification", true}})
                     .first;
    return it->second;
}

// Same contract as telegramLocked, on the other bot's records, which have fewer settings.
Json &FakeIntegrations::maxLocked(const std::string &uid) {
    auto it = _max.find(uid);
    if (it == _max.end())
        it = _max.emplace(uid,
                          Json{{"uid", uid},
                               {"max_id", nullptr},
                               {"token", "link-" + uid},
                               {"send_delegated_notification", true},
                               {"send_task_messages_notification", true}})
                     .first;
    return it->second;
}

// Creates the record when there is none, so a test can link a user before the client has asked for
// one.
void FakeIntegrations::linkTelegram(const std::string &userUid, const std::string &telegramId) {
    std::lock_guard lock(_m);
    telegramLocked(upper(userUid))["telegram_id"] = telegramId;
}
void FakeIntegrations::linkMax(const std::string &userUid, const std::string &maxId) {
    std::lock_guard lock(_m);
    maxLocked(upper(userUid))["max_id"] = maxId;
}
// Looks up without creating, so a test can tell a user with no record from one with default
// settings. The result is a copy and does not follow later changes.
std::optional<Json> FakeIntegrations::telegramRecord(const std::string &userUid) const {
    std::lock_guard lock(_m);
    auto it = _telegram.find(upper(userUid));
    return it == _telegram.end() ? std::nullopt : std::optional<Json>(it->second);
}
std::optional<Json> FakeIntegrations::maxRecord(const std::string &userUid) const {
    std::lock_guard lock(_m);
    auto it = _max.find(upper(userUid));
    return it == _max.end() ? std::nullopt : std::optional<Json>(it->second);
}
// One count serves both bots: after refuseBotChanges(2), one refused change on each uses it up.
void FakeIntegrations::refuseBotChanges(int times) {
    std::lock_guard lock(_m);
    _refuseBotChanges = times;
}

FakeReply FakeIntegrations::telegram(const FakeRequest &r, const std::string &what) {
    std::lock_guard lock(_m);
    const Json body = Json::parse(r.body, nullptr, false);
    // Comes before the body is checked, so a malformed PATCH uses up a refusal as well. POST is
    // not affected.
    if ((r.method == "PATCH" || r.method == "DELETE") && _refuseBotChanges > 0) {
        --_refuseBotChanges;
        return FakeReply::json(R"({"error":"refused"})", 500);
    }
    if (what == "/" && r.method == "POST") {
        const std::string uid = upper(field(body, "uid"));
        if (uid.empty()) return FakeReply::json(R"({"error":"uid"})", 400);
        // Works as get-or-create: a repeated POST returns the existing record with its changed
        // settings and does not reset it.
        return FakeReply::json(telegramLocked(uid).dump());
    }
    if (what == "/" && r.method == "DELETE") {
        // Removes the whole record, so the next POST starts again from the defaults with no link.
        _telegram.erase(upper(field(body, "uid")));
        return FakeReply::json("{}");
    }
    if (r.method == "PATCH") {
        const std::string uid = upper(field(body, "user_uid"));
        // A value must be a JSON boolean; the string "true" or the number 1 gets 400 and changes
        // nothing.
        if (uid.empty() || !body.contains("value") || !body["value"].is_boolean())
            return FakeReply::json(R"({"error":"body"})", 400);
        // The path picks the setting. A PATCH for a user without a record creates it first, with
        // the other settings at their defaults.
        telegramLocked(uid)[what == "/notificationSendDelegated" ? "send_delegated_notification"
                                                                 : "send_task_messages_notification"] = body["value"];
        return FakeReply::json("{}");
    }
    return FakeReply::json(R"({"error":"method"})", 405);
}

FakeReply FakeIntegrations::max(const FakeRequest &r, const std::string &what) {
    std::lock_guard lock(_m);
    if ((r.method == "PATCH" || r.method == "DELETE") && _refuseBotChanges > 0) {
        --_refuseBotChanges;
        return FakeReply::json(R"({"error":"refused"})", 500);
    }
    // The uid comes from the query here, not from a body, which is why the body is parsed only
    // after this branch.
    if (what == "/" && r.method == "GET") {
        auto q = r.query.find("uid");
        const std::string uid = q != r.query.end() ? upper(q->second) : std::string();
        auto it = _max.find(uid);
        // No record yet: an empty answer, and the client creates one.
        return FakeReply::json(it == _max.end() ? "" : it->second.dump());
    }
    const Json body = Json::parse(r.body, nullptr, false);
    if (what == "/" && r.method == "POST") {
        const std::string uid = upper(field(body, "uid"));
        if (uid.empty()) return FakeReply::json(R"({"error":"uid"})", 400);
        return FakeReply::json(maxLocked(uid).dump());
    }
    if (what == "/" && r.method == "DELETE") {
        const std::string uid = upper(field(body, "uid"));
        // Deleting clears just the link and keeps the record with its settings, unlike the
        // Telegram route. The count() check keeps an unknown uid from creating an entry through
        // operator[].
        if (_max.count(uid)) _max[uid]["max_id"] = nullptr;
        return FakeReply::json("{}");
    }
    if (r.method == "PATCH") {
        const std::string uid = upper(field(body, "user_uid"));
        if (uid.empty() || !body.contains("value") || !body["value"].is_boolean())
            return FakeReply::json(R"({"error":"body"})", 400);
        // Goes through maxLocked, so a setting can be changed before any POST has created the
        // record.
        maxLocked(uid)[what == "/notificationSendDelegated" ? "send_delegated_notification"
                                                            : "send_task_messages_notification"] = body["value"];
        return FakeReply::json("{}");
    }
    return FakeReply::json(R"({"error":"method"})", 405);
}

} // namespace vel::test
