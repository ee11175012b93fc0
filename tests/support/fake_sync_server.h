#pragma once

// A loopback sync server that speaks the protocol and keeps accounts on its side: entities by
// uid with the server's usn counter and per-field versions, tombstones, session changes with
// their order, the organisation's members, uploaded attachments, covers and photos. A board and
// its cards are kept for every member account it names (creator, admins, writers, readers), as
// boards are shared on the real server; a task is kept for its customer, performer and the logins
// it is shared with, and the messages and files of a task or card go to the same accounts (a
// colleague's attachment downloads for them). Every action
// of the client is answered (gzip both ways). Faults can be scripted per action. Tests drive
// "other devices" through the edit methods; the standalone program serves a seeded account.

#include "support/fake_http_server.h"
#include "support/fake_integrations.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vel::test {

class FakeSyncServer {
public:
    using Json = nlohmann::ordered_json;

    enum class Fault { Status500, Html503, BadGzip, BadJson, Drop, Stall };

    // The protocol's table sections, by the key of the answers ("prjs", "tasks", ...).
    static const std::vector<std::string> &sections();

    explicit FakeSyncServer(int port = 0);
    ~FakeSyncServer();

    FakeHttpServer &http() { return *_http; }
    // The integrations server on the same port: AI reports and the messenger bots.
    FakeIntegrations &integrations() { return *_integrations; }
    QString origin() const { return _http->origin(); }
    // The action endpoint, to be put into the configuration's sync URL.
    QString syncUrl() const { return origin() + QStringLiteral("/ver2/api.ashx?action="); }

    // ---- accounts ----
    // Adds an account with its user uid (upper-case) and returns a session id opened for it.
    std::string addAccount(const std::string &login, const std::string &password, const std::string &name = "Owner");
    std::string userUid(const std::string &login) const;
    // VerifyUser's organisation block carries this "registration_date" text from now on.
    void setRegistrationDate(const std::string &login, const std::string &text);
    std::string openSession(const std::string &login);
    // VerifyUser and the sync actions answer error code 3 (session expired) for this session.
    void expireSession(const std::string &sessionId);
    void addEmployee(const std::string &login, const Json &employee); // {name,email,invite,admin,phone,uid_global}
    Json employees(const std::string &login) const;
    std::vector<std::string> awards(const std::string &login) const;
    // Another device's award: kept as earned in the account's settings, like the "award" action.
    void award(const std::string &login, const std::string &uid);
    std::optional<std::string> password(const std::string &login) const;

    // ---- entities ("other device" edits; every edit is a session change for every session) ----
    // Stores a record in the server form (numbers as texts); fields missing from an update keep
    // their value; the record gets the next usn and each changed field with a version key gets its
    // version raised by one. Returns the new usn.
    long long edit(const std::string &login, const std::string &section, Json record);
    void remove(const std::string &login, const std::string &section, const std::string &uid);
    std::optional<Json> record(const std::string &login, const std::string &section, const std::string &uid) const;
    bool isDeleted(const std::string &login, const std::string &section, const std::string &uid) const;
    std::size_t count(const std::string &login, const std::string &section) const;
    // The next PutAll refuses this uid with the reason.
    void refuse(const std::string &section, const std::string &uid, const std::string &reason);

    // ---- files ----
    void putCover(const std::string &login, const std::string &boardUid, const std::string &bytes, long long usn);
    void putPhoto(const std::string &login, const std::string &userUid, const std::string &userLogin,
                  const std::string &bytes, long long usn);
    // An attachment another device of the account has uploaded.
    void putAttachment(const std::string &login, const std::string &fileUid, const std::string &bytes);
    std::optional<std::string> attachment(const std::string &login, const std::string &fileUid) const;
    std::optional<std::string> cover(const std::string &login, const std::string &boardUid) const;

    // ---- faults ----
    // The next `times` requests of the action (or path) get the fault instead of an answer.
    void fail(const std::string &action, Fault fault, int times = 1, int stallMs = 3000);

    // Like fail, but the server does the work of each request before the fault hides its answer.
    void failAfterHandling(const std::string &action, Fault fault, int times = 1, int stallMs = 3000);

    // The next `times` requests of the action get this JSON answer (gzip) instead of the server's.
    void answerNext(const std::string &action, const Json &body, int times = 1);
    // The login a session is open for, if it is open.
    std::optional<std::string> sessionLogin(const std::string &sessionId) const;
    // Told the id of every session that gets a new session change (the change-signal hub uses
    // it); a PutAll tells each session once, when its records are all merged. It runs on the
    // server's thread with the server's lock held: it must hand its work on and never call back
    // into the server.
    void onSessionChange(std::function<void(const std::string &sessionId)> listener);
    // The server forgets the session: sessionexists answers 25 for it.
    void forgetSession(const std::string &sessionId);
    // The actions of every request received so far, in order (paths for requests without one).
    std::vector<std::string> requestOrder() const;

    std::vector<FakeRequest> requestsFor(const std::string &action) const { return _http->requestsFor(action); }
    std::size_t requestCountFor(const std::string &action) const { return _http->requestCountFor(action); }
    std::vector<std::string> actionLog() const;
    void clearRequests() { _http->clearRequests(); }

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    std::unique_ptr<FakeHttpServer> _http;
    std::unique_ptr<FakeIntegrations> _integrations;
};

} // namespace vel::test
