#pragma once

// The whole sync service over real files against the loopback sync server: identity store,
// settings, account API, session runner and the service, with its events and published reports
// recorded.

#include "sync_fixture.h"

#include "core/http_client/dio_client.h"
#include "core/http_client/internet_checker.h"
#include "data/services/auth_service/auth_service_impl.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "data/sync/sync_helper/sync_helper.h"
#include "data/sync/sync_service/sync_service_impl.h"
#include "platform/preferences/json_preferences_store.h"
#include "support/fake_user_storage.h"
#include "support/gate.h"

namespace vel::test {

inline std::string syncEventName(const SyncEvents &e) {
    static const char *names[] = {"SyncStarted",
                                  "SyncFinished",
                                  "DataChanged",
                                  "InternetConnectionChanged",
                                  "UpdateStateMessage",
                                  "AuthExpired",
                                  "EmployeePhotoChanged",
                                  "BoardPhotoChanged",
                                  "AddEmployeeResult",
                                  "Invite",
                                  "SyncFailed"};
    std::string name = names[e.index()];
    if (auto c = std::get_if<InternetConnectionChangedEvent>(&e)) name += c->isConnected ? "(true)" : "(false)";
    if (auto d = std::get_if<DataChangedEvent>(&e); d && d->entityTypes == QSet<EntityType>{EntityType::mainData})
        name += "(mainData)";
    return name;
}

class SyncServiceTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        QDir().mkpath(env.path(QStringLiteral("files")));
        identity.login = QString::fromStdString(kLogin);
        identity.password = QString::fromStdString(kPassword);
        identity.session = sessionId;
        identity.uid = userUid;
        prefs = std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
        settings = std::make_unique<SettingsServiceImpl>(prefs);
        AuthServiceImpl::Dependencies a;
        a.userStorage = &identity;
        auth = std::make_unique<AuthServiceImpl>(std::move(a));
        SyncHelperDeps h;
        h.userStorage = &identity;
        h.settings = settings.get();
        h.database = &db;
        h.userService = users.get();
        h.auth = auth.get();
        h.applier = applier.get();
        h.builder = builder.get();
        h.filesFolder = env.path(QStringLiteral("files"));
        helper = std::make_unique<SyncHelper>(h);
        service = makeService();
        service->init();
        subscription = service->listenSyncEvents([this](const SyncEvents &e) { events.push_back(e); });
    }

    void TearDown() override {
        subscription.cancel();
        // A sync a test started in passing (a stored task asks for one) finishes before the
        // service and the stores it reads go.
        if (service) test::waitUntil([&] { return !service->isSyncing(); }, 20000);
        service.reset();
        helper.reset();
        auth.reset();
        SyncTest::TearDown();
    }

    // `database`: the file the service syncs, when not the fixture's own.
    std::unique_ptr<SyncServiceImpl> makeService(SqfliteService *database = nullptr) {
        SyncServiceDeps d;
        d.userStorage = &identity;
        d.auth = auth.get();
        d.settings = settings.get();
        d.helper = helper.get();
        d.applier = applier.get();
        d.userService = users.get();
        d.database = database ? database : &db;
        d.filesFolder = env.path(QStringLiteral("files"));
        d.hasConnection = [this]() -> QCoro::Task<bool> {
            if (!reachable) co_return false;
            if (!realProbe) co_return true;
            // The program's own checker, probing the loopback server as it probes the real host.
            InternetChecker checker(server.origin(), server.origin());
            auto probe = checker.hasConnection(server.origin());
            co_return co_await std::move(probe);
        };
        d.reloadPreferences = [this]() -> QCoro::Task<> {
            ++reloads;
            if (holdReload) {
                Gate g = *holdReload;
                co_await g;
            }
        };
        d.onSessionRenewed = [this] { ++renewals; };
        d.publishReport = [this](std::shared_ptr<DiagnosticReport> r) -> QCoro::Task<> {
            published.push_back(r);
            co_return;
        };
        return std::make_unique<SyncServiceImpl>(std::move(d));
    }

    // Runs one request to its end; the failure's text, or none.
    std::optional<QString> runSync(SyncRequest request = {}) {
        try {
            test::waitFor(service->sync(request), 20000);
        } catch (const AppError &e) {
            pump(5);
            return e.message();
        }
        pump(5);
        return std::nullopt;
    }
    // Runs a request while moving fake time over the HTTP client's pauses and time-outs.
    // Retry pauses (up to 5 s) pass at once; a longer time-out passes only after the run made no
    // progress for idleMs of real time (a stalled answer), never when idleMs is 0.
    std::optional<QString> runSyncWithFakeTime(FakeTimerSource &timers, int idleMs = 0, SyncRequest request = {}) {
        // Shared with the run: one that ends after a time-out still has its outcome to write.
        auto outcome = std::make_shared<detail::Outcome<bool>>();
        auto runner = detail::captureSharedVoid(service->sync(request), outcome);
        const bool &done = outcome->done;
        std::exception_ptr &error = outcome->error;
        QElapsedTimer t, idle;
        t.start();
        idle.start();
        while (!done) {
            if (t.elapsed() > 30000) throw std::runtime_error("runSyncWithFakeTime: timed out");
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const auto due = timers.nextDueIn();
            if (due && (*due <= 5000 || (idleMs > 0 && idle.elapsed() > idleMs))) {
                timers.advance(*due);
                idle.restart();
            }
        }
        pump(5);
        if (!error) return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const AppError &e) {
            return e.message();
        }
    }

    std::vector<std::string> eventNames() const {
        std::vector<std::string> out;
        for (const auto &e : events) out.push_back(syncEventName(e));
        return out;
    }
    template <class E>
    std::vector<E> eventsOf() const {
        std::vector<E> out;
        for (const auto &e : events)
            if (auto p = std::get_if<E>(&e)) out.push_back(*p);
        return out;
    }
    // A session has ended with OkSignal: the last-sync date is no longer the never-synced one.
    void markSynced() {
        test::waitFor(settings->updateParameter(SettingsArgument::lastSyncDate, QDateTime::currentDateTime(), false));
    }

    FakeUserStorage identity;
    std::shared_ptr<JsonPreferencesStore> prefs;
    std::unique_ptr<SettingsServiceImpl> settings;
    std::unique_ptr<AuthServiceImpl> auth;
    std::unique_ptr<SyncHelper> helper;
    std::unique_ptr<SyncServiceImpl> service;
    state::Subscription subscription;
    std::vector<SyncEvents> events;
    std::vector<std::shared_ptr<DiagnosticReport>> published;
    bool reachable = true;
    // The reachability probe goes to the server for real (the user's stories) instead of passing.
    bool realProbe = false;
    int reloads = 0;
    int renewals = 0;
    std::optional<Gate> holdReload;
};

// The stories of a user: the sync service exactly as the program builds it, down to the probe.
class SyncStoryTest : public SyncServiceTest {
protected:
    SyncStoryTest() { realProbe = true; }
};

} // namespace vel::test

QT_BEGIN_NAMESPACE
// Failure texts read as text in test output.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE
