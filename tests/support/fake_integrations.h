#pragma once

// The integrations server's side of the account, on a loopback FakeHttpServer: the web API sign-in
// that hands out AI access tokens, the AI user and the monthly AI report, and the Telegram and MAX
// bot records. Answers as the real server does: only 2xx is success, a token it never issued or a
// user not initialised is refused with 401. Tests and the standalone fake server share it.

#include "support/fake_http_server.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace vel::test {

class FakeIntegrations {
public:
    using Json = nlohmann::ordered_json;
    // checkPassword: whether the login and password belong to an account of the sync server.
    explicit FakeIntegrations(std::function<bool(const std::string &, const std::string &)> checkPassword);

    void install(FakeHttpServer &http);

    // ---- AI ----
    // The report text of a month (0..11); a month without one gets a generated text.
    void setReport(int month, const std::string &markdown);
    // The next `times` report requests are answered with this status.
    void refuseReports(int status, int times = 1);
    void setReportDelayMs(int ms);
    // A token that authbyuniversaltoken accepts.
    void addUniversalToken(const std::string &token);
    // Forgets every issued AI token (the next report with an old one gets 401).
    void revokeAiTokens();
    int signIns() const;
    int reportRequests() const;

    // ---- bots ----
    // The user started the bot in the messenger: the record gets its messenger id.
    void linkTelegram(const std::string &userUid, const std::string &telegramId = "tg-1");
    void linkMax(const std::string &userUid, const std::string &maxId = "max-1");
    std::optional<Json> telegramRecord(const std::string &userUid) const;
    std::optional<Json> maxRecord(const std::string &userUid) const;
    // The next `times` bot changes (PATCH and DELETE) are refused with 500.
    void refuseBotChanges(int times = 1);

private:
    FakeReply signIn(const FakeRequest &r, bool universal);
    FakeReply initUser(const FakeRequest &r);
    FakeReply report(const FakeRequest &r);
    FakeReply telegram(const FakeRequest &r, const std::string &what);
    FakeReply max(const FakeRequest &r, const std::string &what);
    Json &telegramLocked(const std::string &uid);
    Json &maxLocked(const std::string &uid);

    std::function<bool(const std::string &, const std::string &)> _checkPassword;
    mutable std::mutex _m;
    std::set<std::string> _issued, _initialised, _universal;
    std::map<int, std::string> _reports;
    int _refuseStatus = 0, _refuseTimes = 0, _delayMs = 0, _signIns = 0, _reportRequests = 0, _tokenSerial = 0;
    int _refuseBotChanges = 0;
    std::map<std::string, Json> _telegram, _max; // by upper-case user uid
};

} // namespace vel::test
