// A colleague's own computer for the stories of two accounts: its database, identity, settings
// and sync engine, signed in to her account on the same loopback server.
#pragma once

#include "data/sync/sync_service_fixture.h"

#include "data/services/employees_service/employees_service_impl.h"

namespace vel::test {

// The colleague's own computer: its database, identity, settings and sync engine, signed in to
// her account on the same server.
struct ColleagueDevice {
    // Blocks until the database is open, then builds the parts from the bottom up, because each
    // later one is handed raw pointers to earlier ones. The destructor and the unique_ptr members
    // leave the type neither copyable nor movable, so those addresses and the captured this stay
    // valid.
    ColleagueDevice(TempEnv &env, FakeSyncServer &server, const std::string &login, const std::string &password) {
        identity.login = QString::fromStdString(login);
        identity.password = QString::fromStdString(password);
        // The session is opened on the server object directly, so no sign-in runs through auth.
        identity.session = QString::fromStdString(server.openSession(login));
        identity.uid = QString::fromStdString(server.userUid(login));
        // The colleague- names keep her files apart from those of another device sharing the same
        // env.
        db.setLegacyDatabasesFolder(env.path(QStringLiteral("colleague-legacy")));
        test::waitFor(db.initDatabase(env.path(QStringLiteral("colleague-db"))));
        TaskSyncSession::bindSync(db.database(), identity.login.value());
        QDir().mkpath(env.path(QStringLiteral("colleague-files")));
        prefs = std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("colleague-prefs.json")));
        settings = std::make_unique<SettingsServiceImpl>(prefs);
        AuthServiceImpl::Dependencies a;
        a.userStorage = &identity;
        auth = std::make_unique<AuthServiceImpl>(std::move(a));
        users = std::make_unique<UserServiceImpl>(std::make_shared<FastAnswerDecoder>());
        builder = std::make_unique<RequestBuilder>(db);
        applier = std::make_unique<SyncDatabaseHelper>(db);
        SyncHelperDeps h;
        h.userStorage = &identity;
        h.settings = settings.get();
        h.database = &db;
        h.userService = users.get();
        h.auth = auth.get();
        h.applier = applier.get();
        h.builder = builder.get();
        h.filesFolder = env.path(QStringLiteral("colleague-files"));
        h.organizationEmail = [this](const QString &email) {
            identity.organisation = OrganisationRecord{email, std::nullopt};
        };
        // Passed without std::move because h.filesFolder is read again below for the service.
        helper = std::make_unique<SyncHelper>(h);
        SyncServiceDeps d;
        d.userStorage = &identity;
        d.auth = auth.get();
        d.settings = settings.get();
        d.helper = helper.get();
        d.applier = applier.get();
        d.userService = users.get();
        d.database = &db;
        d.filesFolder = h.filesFolder;
        // Always answers yes, so this check never makes a run count as offline.
        d.hasConnection = []() -> QCoro::Task<bool> { co_return true; };
        d.reloadPreferences = []() -> QCoro::Task<> { co_return; };
        d.publishReport = [](std::shared_ptr<DiagnosticReport>) -> QCoro::Task<> { co_return; };
        service = std::make_unique<SyncServiceImpl>(std::move(d));
        service->init();
        sub = service->listenSyncEvents([this](const SyncEvents &e) {
            seen += syncEventName(e) + " ";
            // A later invitation replaces the earlier one, and nothing here clears it between
            // runs.
            if (const auto *i = std::get_if<InviteEvent>(&e)) invite = i->inviteInfo;
        });
        // The deleter does nothing because identity is a member; a normal one would delete an
        // object that was never allocated on its own.
        employees = std::make_shared<EmployeesServiceImpl>(
                std::make_shared<EmployeesHelper>(db, std::shared_ptr<UserStorage>(&identity, [](UserStorage *) {})));
    }
    // The subscription goes first so that no event reaches seen or invite during teardown. A
    // running sync then gets up to 20 seconds to end before the service is destroyed, ahead of the
    // helper, auth and users it points to.
    ~ColleagueDevice() {
        sub.cancel();
        test::waitUntil([&] { return !service->isSyncing(); }, 20000);
        service.reset();
        helper.reset();
        auth.reset();
        users.reset();
        // Turns the loop while the database and identity still exist, for work left queued by the
        // parts just destroyed.
        pump(5);
    }
    void fullSync() { test::waitFor(service->sync(SyncRequest{true}), 20000); }

    // Members are destroyed in reverse order, so identity and db, whose addresses the others hold,
    // must stay declared first.
    FakeUserStorage identity;
    SqfliteService db;
    std::shared_ptr<JsonPreferencesStore> prefs;
    std::unique_ptr<SettingsServiceImpl> settings;
    std::unique_ptr<AuthServiceImpl> auth;
    std::unique_ptr<UserServiceImpl> users;
    std::unique_ptr<RequestBuilder> builder;
    std::unique_ptr<SyncDatabaseHelper> applier;
    std::unique_ptr<SyncHelper> helper;
    std::unique_ptr<SyncServiceImpl> service;
    std::shared_ptr<EmployeesServiceImpl> employees;
    state::Subscription sub;
    std::optional<InviteInfo> invite;
    std::string seen; // the names of the events of its runs, for a failing step
};

} // namespace vel::test
