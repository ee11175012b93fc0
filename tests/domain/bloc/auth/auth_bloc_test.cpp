// The authentication holder against the loopback sync server, a real database file, real
// preferences and the real account API.

#include "core/config/app_config.h"
#include "core/http_client/connectivity_service.h"
#include "core/http_client/dio_client.h"
#include "data/repository/database/helpers/task_sync_session.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/auth_service/auth_service_impl.h"
#include "data/services/demo_data_service/demo_data_service.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "data/storages/user_storage/user_storage_impl.h"
#include "core/helpers/private_temp.h"
#include "core/utils/logger/log_files.h"
#include "core/utils/logger/logger.h"
#include "core/utils/logger/vel_observer.h"
#include "domain/bloc/auth/auth_bloc.h"
#include "domain/models/process_all_response/process_all_response.h"
#include "domain/models/protocol/record.h"
#include "domain/stream/event_buses.h"
#include "platform/preferences/json_preferences_store.h"
#include "platform/secrets/memory_secret_store.h"
#include "support/fake_connectivity_source.h"
#include "support/fake_sync_server.h"
#include "support/fake_sync_service.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QDirIterator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/db_settle.h"

namespace vel::test {
namespace {

using J = FakeSyncServer::Json;
const QString kLogin = QStringLiteral("owner@example.com");
const QString kPassword = QStringLiteral("secret-pass");

// The real identity store, with writes that a test can make fail by their key.
class FlakyUserStorage final : public UserStorage {
public:
    // Keeps the real storage behind it, so reads and accepted writes behave as they do without the
    // wrapper.
    explicit FlakyUserStorage(std::shared_ptr<UserStorage> inner) : _in(std::move(inner)) {}
    // Holds keys, not values: login, password, token, session, uid, data and organisation. A key
    // put in here makes its write answer false until a test clears the set.
    QSet<QString> refuse;

    std::optional<QString> readUserLogin() const override { return _in->readUserLogin(); }
    QCoro::Task<bool> writeUserLogin(const QString &v) override {
        return gate(QStringLiteral("login"), _in->writeUserLogin(v));
    }
    std::optional<QString> readUserPassword() const override { return _in->readUserPassword(); }
    QCoro::Task<bool> writeUserPassword(const QString &v) override {
        return gate(QStringLiteral("password"), _in->writeUserPassword(v));
    }
    std::optional<QString> readUserToken() const override { return _in->readUserToken(); }
    QCoro::Task<bool> writeUserToken(const QString &v) override {
        return gate(QStringLiteral("token"), _in->writeUserToken(v));
    }
    std::optional<QString> readSessionId() const override { return _in->readSessionId(); }
    QCoro::Task<bool> writeSessionId(const QString &v) override {
        return gate(QStringLiteral("session"), _in->writeSessionId(v));
    }
    std::optional<QString> readUserUid() const override { return _in->readUserUid(); }
    QCoro::Task<bool> writeUserUid(const QString &v) override {
        return gate(QStringLiteral("uid"), _in->writeUserUid(v));
    }
    std::optional<EmployeeResponse> readUserData() const override { return _in->readUserData(); }
    QCoro::Task<bool> writeUserData(const EmployeeResponse &v) override {
        return gate(QStringLiteral("data"), _in->writeUserData(v));
    }
    std::optional<OrganisationRecord> readOrganisation() const override { return _in->readOrganisation(); }
    QCoro::Task<bool> writeOrganisation(const std::optional<OrganisationRecord> &v) override {
        return gate(QStringLiteral("organisation"), _in->writeOrganisation(v));
    }
    QCoro::Task<QStringList> getExpandedTasks() const override { return _in->getExpandedTasks(); }
    // From here on the calls are forwarded without gate, so a key in refuse has no effect on them.
    // Making one of them fail needs a new key and a gated override.
    QCoro::Task<> setExpandedTasks(const QStringList &v) override { return _in->setExpandedTasks(v); }
    QStringList readInitializedLogins() const override { return _in->readInitializedLogins(); }
    void writeInitializedLogins(const QStringList &v) override { _in->writeInitializedLogins(v); }
    std::optional<QString> readAiUserAccessToken() const override { return _in->readAiUserAccessToken(); }
    void writeAiUserAccessToken(const QString &v) override { _in->writeAiUserAccessToken(v); }
    std::optional<QString> readGeneratedReports() const override { return _in->readGeneratedReports(); }
    void writeGeneratedReports(const QString &v) override { _in->writeGeneratedReports(v); }
    QCoro::Task<> clear() override { return _in->clear(); }

private:
    // A refused key answers false without awaiting the write it was handed; any other key passes
    // on the inner answer, which may itself be false. Both parameters are taken by value because a
    // coroutine can outlive the caller's arguments.
    QCoro::Task<bool> gate(QString key, QCoro::Task<bool> write) {
        if (refuse.contains(key)) co_return false;
        co_return co_await std::move(write);
    }
    std::shared_ptr<UserStorage> _in;
};

// Notes the login it was asked for and creates no rows, so the row counts in these tests are free
// of demo data.
class RecordingDemoData final : public DemoDataService {
public:
    QStringList logins;
    QCoro::Task<> createDemoData(QString login) override {
        logins << login;
        co_return;
    }
};

class FakeReminders final : public AccountReminders {
public:
    int cancelled = 0;
    bool fail = false;
    QCoro::Task<> cancelAccountNotifications() override {
        // Counted before the throw, so a failed cancellation shows up as an attempt too.
        ++cancelled;
        if (fail) throw PlatformError(QStringLiteral("scheduler down"));
        co_return;
    }
};

// Counts the two calls by which the account's end stops the listener and a failed end starts it
// again. A test that expects started to be 1 therefore sees exactly one restart.
class FakeListener final : public AccountSignalListener {
public:
    int ended = 0, started = 0;
    QCoro::Task<> endAccount() override {
        ++ended;
        co_return;
    }
    QCoro::Task<> start() override {
        ++started;
        co_return;
    }
};

// With no token set the device has none to give. Registration just counts its calls, and removal
// succeeds unless failRemoval is set, in which case it throws the way a platform call would.
class FakePushTokens final : public PushTokens {
public:
    std::optional<QString> token;
    bool failRemoval = false;
    int registered = 0;
    QCoro::Task<std::optional<QString>> platformToken() override { co_return token; }
    QCoro::Task<> registerPlatformToken(QString, QString, QString, QString) override {
        ++registered;
        co_return;
    }
    QCoro::Task<> removingPlatformToken(QString) override {
        if (failRemoval) throw PlatformError(QStringLiteral("push server down"));
        co_return;
    }
};

// A VerifyUser answer of the full shape with this code and text.
std::string verifyAnswer(qint64 code, const QString &text, const QString &userid = {}) {
    // Serialised by the response type itself, so the keys follow that type when it changes. A
    // caller that gives no userid sends an empty one.
    VerifyUserResponse r;
    r.errorCode = code;
    r.errorString = text;
    r.userid = userid;
    return r.toJson().dump();
}

// True when the variant holds exactly S at this moment. The tests check it before std::get, which
// throws on any other alternative.
template <class S>
bool is(const AuthState &s) {
    return std::holds_alternative<S>(s);
}

// Fixture that joins the bloc to real storage, database and services, and to fakes at the edges. A
// test adds an event, the bloc talks to the loopback server, and each state it emits lands in
// states, from which the test reads the outcome. Server replies can be queued or made to fail
// beforehand.
class AuthBlocTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before any service is built, so whichever of them reads the configuration, and
        // whenever it does so, it finds the loopback addresses.
        AppConfig config;
        config.syncUrl = server.syncUrl();
        config.syncHost = QStringLiteral("127.0.0.1");
        config.webApiOrigin = server.origin();
        AppConfig::setCurrent(config);
        // One account exists on the server from the start. Tests of sign-up use another address,
        // so that they do not meet this one.
        server.addAccount(kLogin.toStdString(), kPassword.toStdString(), "Owner");
        db.setLegacyDatabasesFolder(env.path(QStringLiteral("legacy")));
        // The opening is awaited here because the bloc below is handed a pointer to this database
        // and the tests query it directly.
        waitFor(db.initDatabase(env.path(QStringLiteral("db"))));
        prefs = std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
        // Kept as FlakyUserStorage and not as the interface, because the tests need its refuse
        // set. The authentication service and the bloc share this one object, so a refused write
        // is refused for both.
        store = std::make_shared<FlakyUserStorage>(
                std::make_shared<UserStorageImpl>(prefs, std::make_shared<MemorySecretStore>()));
        settings = std::make_unique<SettingsServiceImpl>(prefs);
        AuthServiceImpl::Dependencies a;
        a.userStorage = store.get();
        // The lambda reads yandexAnswer when it is called, so a test may set the answer after
        // SetUp and change it between two sign-ins.
        a.yandexSignIn = [this]() -> QCoro::Task<std::optional<QVariantMap>> {
            std::optional<QVariantMap> answer = yandexAnswer; // a member given to co_return would be moved away
            co_return answer;
        };
        auth = std::make_unique<AuthServiceImpl>(std::move(a));
        connectivity = std::make_unique<ConnectivityService>(network);
        // Last, because it hands out raw pointers to the objects created above.
        makeBloc();
    }
    // The bloc holds a raw pointer to the authentication service, so it is closed and destroyed
    // first. The closing pump turns the event loop once more while the other members still exist.
    void TearDown() override {
        // SetUp can end before the bloc is made, and TearDown runs all the same after a fatal
        // failure there.
        if (bloc) vel::test::closeAndIdle(*bloc);
        bloc.reset();
        auth.reset();
        pump(5);
    }

    // Everything the bloc works with is lent to it by pointer and owned by the fixture, so each of
    // these members must outlive it.
    void makeBloc() {
        AuthBloc::Dependencies d;
        d.authService = auth.get();
        d.userStorage = store.get();
        d.database = &db;
        d.settings = settings.get();
        d.connectivity = connectivity.get();
        d.syncService = &sync;
        d.demoData = &demo;
        d.preferences = prefs.get();
        d.reminders = &reminders;
        d.signalListener = &listener;
        d.pushTokens = &push;
        d.notifyThemeListeners = [this] { ++themeNotified; };
        // A fixed language, so no result depends on the locale of the machine.
        d.languageName = [] { return QStringLiteral("en"); };
        bloc = std::make_unique<AuthBloc>(std::move(d));
        // The subscription is stored, so that listening goes on for the whole test. Every state is
        // kept in order, in-progress ones included, so a test can check the sequence and not just
        // the end.
        sub = bloc->listen([this](const AuthState &s) { states.push_back(s); });
    }

    // Sends the event and waits until a state other than "in progress" follows.
    AuthState run(AuthEvent event) {
        // Cleared first, so that an end state left by the event before cannot satisfy the wait. An
        // event that the bloc drops without a state would run into the 60-second limit, so such
        // events are added directly instead.
        states.clear();
        bloc->add(std::move(event));
        EXPECT_TRUE(waitUntil([&] { return !states.empty() && !is<AuthInProgressState>(states.back()); }, 60000));
        // Reached after a timeout as well. The test has then already failed, and the fallback just
        // avoids calling back() on an empty vector.
        return states.empty() ? AuthState{} : states.back();
    }

    // Reads any integer, not just a COUNT. The fallback of -1 differs from every value expected in
    // these tests, so a missing number cannot pass for 0.
    qint64 count(const QString &sql) { return db.database().scalar(sql).intOr(-1); }
    // Checks three places together: the stored identity, the Employees table and the sync session
    // of kLogin. The session part knows that login alone, so the check does not speak for another
    // account.
    bool signedOutEverywhere() {
        return !store->readUserLogin() && !store->readUserPassword() && !store->readSessionId() &&
                !store->readUserUid() && !store->readUserData() && !store->readOrganisation() &&
                count(QStringLiteral("SELECT COUNT(*) FROM Employees")) == 0 &&
                !TaskSyncSession::captureSync(db.database(), kLogin);
    }
    // A fatal failure leaves just this helper, not the calling test, which goes on and reports
    // later failures as well.
    void signIn() { ASSERT_TRUE(is<SuccessVerifyUserState>(run(VerifyUserEvent{kLogin, kPassword, false}))); }

    // Declared first and so destroyed last: the folder outlives the database and the preferences
    // whose files lie in it.
    TempEnv env;
    FakeSyncServer server;
    SqfliteService db;
    std::shared_ptr<JsonPreferencesStore> prefs;
    std::shared_ptr<FlakyUserStorage> store;
    std::unique_ptr<SettingsServiceImpl> settings;
    std::unique_ptr<AuthServiceImpl> auth;
    // Shared with the connectivity service, so setKinds takes effect on the service already built.
    // An empty set of kinds means offline.
    std::shared_ptr<FakeConnectivitySource> network = std::make_shared<FakeConnectivitySource>();
    std::unique_ptr<ConnectivityService> connectivity;
    FakeSyncService sync;
    RecordingDemoData demo;
    FakeReminders reminders;
    FakeListener listener;
    FakePushTokens push;
    int themeNotified = 0;
    // Empty means that the sign-in component returned nothing, which the bloc reports as a failure
    // of its own, with code -15000.
    std::optional<QVariantMap> yandexAnswer;
    std::unique_ptr<AuthBloc> bloc;
    state::Subscription sub;
    std::vector<AuthState> states;
};

TEST_F(AuthBlocTest, PasswordSignInStoresTheWholeAccount) {
    // The owner already has a member record, so this colleague is the second one and the count
    // below expects 2. The numbers are sent as text, invite "2" and admin "0", to show that they
    // are stored as numbers.
    server.addEmployee(kLogin.toStdString(),
                       J{{"name", "Colleague"},
                         {"email", "c@example.com"},
                         {"invite", "2"},
                         {"admin", "0"},
                         {"phone", "+7 900"},
                         {"uid_global", "0B8C7D1E-5555-4A2B-9C3D-000000000001"}});
    // The owner's own member record carries the time-zone marker after the number.
    J members = server.employees(kLogin.toStdString());
    ASSERT_FALSE(members.empty());
    // Kept as text all the way: the organisation record below must hold the same characters, with
    // no conversion of the date.
    server.setRegistrationDate(kLogin.toStdString(), "01.05.2024 10:00:00");
    run(VerifyUserEvent{kLogin, kPassword, false});
    // Exactly two, so a state emitted twice or an extra one in between fails the test even when
    // the end is right.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_TRUE(is<AuthInProgressState>(states[0]));
    ASSERT_TRUE(is<SuccessVerifyUserState>(states[1]));
    EXPECT_EQ(store->readUserLogin(), kLogin);
    EXPECT_EQ(store->readUserPassword(), kPassword);
    ASSERT_TRUE(store->readSessionId());
    EXPECT_FALSE(store->readSessionId()->isEmpty());
    // The uid is stored in upper case whatever case the server uses, so both sides are brought to
    // the same form.
    EXPECT_EQ(store->readUserUid(), QString::fromStdString(server.userUid(kLogin.toStdString())).toUpper());
    ASSERT_TRUE(store->readUserData());
    EXPECT_EQ(store->readUserData()->email, kLogin);
    // The organisation block: its owner and the account's registration date as the server wrote it.
    EXPECT_EQ(store->readOrganisation(), (OrganisationRecord{kLogin, QStringLiteral("01.05.2024 10:00:00")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Employees")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT invite FROM Employees WHERE email = 'c@example.com'")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT isAdmin FROM Employees WHERE email = 'c@example.com'")), 0);
    // A session can be captured for the login once sign-in is complete, which signedOutEverywhere
    // tests in reverse.
    EXPECT_TRUE(TaskSyncSession::captureSync(db.database(), kLogin));
}

TEST_F(AuthBlocTest, PhoneRuleDropsTheTimeZoneMarker) {
    const QString marker = QStringLiteral("(\"TimeZone: +3\")");
    // Just the marker is cut. The space before it stays, so "+7 900 " keeps its trailing blank,
    // and a number without a marker comes back unchanged.
    EXPECT_EQ(AuthBloc::stripTimeZoneMarker(QStringLiteral("+7 900 ") + marker), QStringLiteral("+7 900 "));
    EXPECT_EQ(AuthBloc::stripTimeZoneMarker(QStringLiteral("+7 900")), QStringLiteral("+7 900"));
    // A phone field that holds nothing but the marker becomes empty. QString compares a null and
    // an empty string as equal, so either result passes.
    EXPECT_EQ(AuthBloc::stripTimeZoneMarker(marker), QString());
}

// Every step of the sign-in can fail; none leaves a half-signed-in account behind.
TEST_F(AuthBlocTest, AFailureAtEachStepLeavesIdentityAndDatabaseAsBefore) {
    // arrange breaks one step, check judges the end state. The password has a default, so a case
    // names it just when it differs, as the first one does.
    struct Case {
        const char *name;
        std::function<void()> arrange;
        std::function<void(const AuthState &)> check;
        QString password = kPassword;
    };
    // Captures by value, because the returned check runs long after this call's parameters are
    // gone. The fatal check inside leaves the lambda alone, so the loop still looks at what was
    // left behind.
    auto error = [](qint64 code, AuthErrorKind kind) {
        return [=](const AuthState &s) {
            ASSERT_TRUE(is<ErrorAuthState>(s)) << state::textOf(s).toStdString();
            EXPECT_EQ(std::get<ErrorAuthState>(s).code, code);
            EXPECT_EQ(std::get<ErrorAuthState>(s).kind, kind);
        };
    };
    auto offline = [](const AuthState &s) {
        EXPECT_TRUE(is<NoInternetConnectionState>(s)) << state::textOf(s).toStdString();
    };
    // The cases follow the sign-in from its first request to its last write. Codes sent by the
    // server come through unchanged, such as 12, 34 and 7, while failures found on this side share
    // code -1 and the kind unexpected.
    const std::vector<Case> cases = {
            {"wrong password",
             [this] {
                 // The refusal is queued as a ready reply, so the case fixes both the code and the
                 // text that the client has to interpret.
                 server.http().enqueue(
                         "VerifyUser",
                         FakeReply::json(verifyAnswer(12, QStringLiteral("ERROR_INVALID_NAME_OR_PASSWORD"))));
             },
             error(12, AuthErrorKind::wrongCredentials), QStringLiteral("nope")},
            {"no network", [this] { network->setKinds({}); }, offline},
            {"VerifyUser dropped", [this] { server.fail("VerifyUser", FakeSyncServer::Fault::Drop, 3); }, offline},
            {"attempt limit",
             [this] {
                 server.http().enqueue("VerifyUser", FakeReply::json(verifyAnswer(34, QStringLiteral("limit"))));
             },
             error(34, AuthErrorKind::attemptLimit)},
            {"CreateSession refused",
             [this] {
                 // VerifyUser has already succeeded here, so this failure comes in the middle of
                 // the sign-in and not at its start.
                 server.http().enqueue(
                         "CreateSession",
                         FakeReply::json(R"({"uid_session":"","error_code":7,"error_string":"sessions full"})"));
             },
             error(7, AuthErrorKind::serverRefused)},
            // An accepted answer without a session id opens nothing.
            {"CreateSession without a session id",
             [this] {
                 server.http().enqueue("CreateSession",
                                       FakeReply::json(R"({"uid_session":"","error_code":0,"error_string":""})"));
             },
             error(-1, AuthErrorKind::unexpected)},
            {"CreateSession with a blank session id",
             [this] {
                 // Two blanks are not an empty string, so a plain test for emptiness would accept
                 // them as a session id.
                 server.http().enqueue("CreateSession",
                                       FakeReply::json(R"({"uid_session":"  ","error_code":0,"error_string":""})"));
             },
             error(-1, AuthErrorKind::unexpected)},
            {"member invite not a number",
             [this] {
                 // The invite arrives as text and has to become a number. The text "x" cannot, and
                 // the whole sign-in fails instead of leaving out this one member.
                 server.addEmployee(kLogin.toStdString(),
                                    J{{"name", "X"},
                                      {"email", "x@example.com"},
                                      {"invite", "x"},
                                      {"admin", "0"},
                                      {"phone", ""},
                                      {"uid_global", ""}});
             },
             error(-1, AuthErrorKind::unexpected)},
            {"session id not stored", [this] { store->refuse = {QStringLiteral("session")}; },
             error(-1, AuthErrorKind::unexpected)},
            {"organisation record not stored", [this] { store->refuse = {QStringLiteral("organisation")}; },
             error(-1, AuthErrorKind::unexpected)},
            {"login not stored", [this] { store->refuse = {QStringLiteral("login")}; },
             error(-1, AuthErrorKind::unexpected)},
            {"members refused by the database",
             [this] {
                 // RAISE(ABORT) makes SQLite reject each insert with an error, which stands for a
                 // database that fails at the point where the members are written.
                 db.database().exec(QStringLiteral(
                         "CREATE TRIGGER refuse_members BEFORE INSERT ON Employees BEGIN SELECT RAISE(ABORT, 'full'); END"));
             },
             error(-1, AuthErrorKind::unexpected)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // All cases run on the same bloc, so each one also shows that the failure before it did
        // not block a new sign-in.
        const AuthState last = run(VerifyUserEvent{kLogin, c.password, false});
        c.check(last);
        // Checked before anything is undone below, because the clean-up deletes the members and
        // would hide rows left by the failed sign-in.
        EXPECT_TRUE(signedOutEverywhere());
        // The refusals, the lost network and the trigger would otherwise carry over into the next
        // case. Resetting all of them each time spares a case from having its own clean-up.
        store->refuse.clear();
        network->setKinds({ConnectionKind::Wifi});
        db.database().exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_members"));
        db.database().exec(QStringLiteral("DELETE FROM Employees"));
    }
}

TEST_F(AuthBlocTest, ASignInToAServerThatDoesNotAnswerCanBeCancelled) {
    FakeReply silent = FakeReply::json(verifyAnswer(0, QString()));
    // Longer than the 3-second limits below. An initial state that arrives in time must come from
    // the cancellation, since the server's answer is not due before 4 seconds.
    silent.delayMs = 4000;
    server.http().enqueue("VerifyUser", silent);
    states.clear();
    QElapsedTimer clock;
    clock.start();
    bloc->add(VerifyUserEvent{kLogin, kPassword, false});
    // The cancellation has to meet a request that is already under way. Added straight after the
    // sign-in, it could be handled before anything was sent.
    ASSERT_TRUE(waitUntil([&] { return server.requestsFor("VerifyUser").size() == 1; }, 3000));
    bloc->add(CancelAuthEvent{});
    ASSERT_TRUE(waitUntil([&] { return !states.empty() && is<InitialAuthState>(states.back()); }, 3000));
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(signedOutEverywhere());
    // The sign-in stopped at its first request and did not go on to open a session.
    EXPECT_TRUE(server.requestsFor("CreateSession").empty());
    // Nothing of it is left over: the next sign-in goes through.
    signIn();
}

TEST_F(AuthBlocTest, ASignInRedirectedElsewhereFailsAndSendsNothingThere) {
    FakeHttpServer elsewhere;
    // Status 307 asks the client to repeat the same method and body at the new address, so
    // following it would hand the login and password to another server.
    FakeReply redirect = FakeReply::json("{}", 307);
    redirect.headers["Location"] = elsewhere.url(QStringLiteral("/ver2/api.ashx?action=VerifyUser")).toStdString();
    server.http().enqueue("VerifyUser", redirect);
    const AuthState last = run(VerifyUserEvent{kLogin, kPassword, false});
    ASSERT_TRUE(is<ErrorAuthState>(last)) << state::textOf(last).toStdString();
    // A count of zero is the point of the test. An error state alone could also come from
    // following the redirect and disliking the answer.
    EXPECT_EQ(elsewhere.requestCount(), 0u);
    EXPECT_TRUE(signedOutEverywhere());
}

// Code 16 is not zero, yet the password sign-in accepts it, while a sign-in from an outside
// service treats the same answer as a refusal.
TEST_F(AuthBlocTest, CodeSixteenPassesOnlyInThePasswordPath) {
    const std::string answer =
            verifyAnswer(16, QStringLiteral("whatever"), QStringLiteral("0B8C7D1E-6666-4A2B-9C3D-000000000001"));
    server.http().enqueue("VerifyUser", FakeReply::json(answer));
    EXPECT_TRUE(is<SuccessVerifyUserState>(run(VerifyUserEvent{kLogin, kPassword, false})));
    EXPECT_FALSE(store->readUserData()) << "no member matched the login";
    // Queued once more, because a queued reply serves one request.
    server.http().enqueue("VerifyUser", FakeReply::json(answer));
    // Carries a token and a session id in place of a password, which takes the other path through
    // the bloc.
    const AuthState s = run(VerifyUserFromServiceEvent{kLogin, QStringLiteral("tok"), QStringLiteral("sid")});
    ASSERT_TRUE(is<ErrorAuthState>(s)) << state::textOf(s).toStdString();
    EXPECT_EQ(std::get<ErrorAuthState>(s).code, 16);
}

TEST_F(AuthBlocTest, EmailCheckAnswersYesOrNo) {
    auto s = run(CheckUserEmailEvent{kLogin});
    ASSERT_TRUE(is<SuccessCheckUserEmailState>(s)) << state::textOf(s).toStdString();
    EXPECT_EQ(std::get<SuccessCheckUserEmailState>(s).result, CheckLoginResult::yes);
    // An unknown address is a successful check with the result no, not an error. A caller must
    // look at the result and not just at the state.
    s = run(CheckUserEmailEvent{QStringLiteral("new@example.com")});
    ASSERT_TRUE(is<SuccessCheckUserEmailState>(s));
    EXPECT_EQ(std::get<SuccessCheckUserEmailState>(s).result, CheckLoginResult::no);
    // Code 0 and the result yes would pass on their own. The non-empty error text is the one thing
    // wrong here, and it must be enough.
    server.http().enqueue("checkLogin", FakeReply::json(R"({"error_code":0,"error_string":"odd","result":"yes"})"));
    EXPECT_TRUE(is<ErrorAuthState>(run(CheckUserEmailEvent{kLogin}))) << "an error text alone fails the check";
}

TEST_F(AuthBlocTest, SignUpThenSignInThenFirstDownload) {
    const QString email = QStringLiteral("new@example.com");
    auto s =
            run(CreateUserEvent{email, QStringLiteral("Newbie"), QStringLiteral("pw-123"), QStringLiteral("ru"), true});
    ASSERT_TRUE(is<SuccessCreateUserState>(s)) << state::textOf(s).toStdString();
    EXPECT_EQ(std::get<SuccessCreateUserState>(s).login, email);
    // The login is already stored by the sign-up, before the first sign-in has taken place.
    EXPECT_EQ(store->readUserLogin(), email);
    EXPECT_EQ(demo.logins, QStringList{email});
    // The last field marks a new user. It comes back in the success state as isNewUser, so whoever
    // receives the state knows which way to go on.
    s = run(VerifyUserEvent{email.toLower(), QStringLiteral("pw-123"), true});
    ASSERT_TRUE(is<SuccessVerifyUserState>(s)) << state::textOf(s).toStdString();
    EXPECT_TRUE(std::get<SuccessVerifyUserState>(s).isNewUser);
    s = run(ProcessAllEvent{});
    ASSERT_TRUE(is<SuccessProcessAllState>(s));
    // The state has the same type whether the download worked or not, so a missing error text is
    // the real sign of success.
    EXPECT_FALSE(std::get<SuccessProcessAllState>(s).errorText);
    EXPECT_EQ(push.registered, 1);
    // The download writes this row. The tests with a failed or an abandoned download expect 0
    // here.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Users")), 1);
}

// A task record in the server's form, every field filled.
J givenTaskRecord(const QString &uid, const std::string &customer, const std::string &performer) {
    J j = J::object();
    // Driven by the table of fields, so a field added to the response gets a value here without a
    // change to the test.
    const proto::FieldInfo *f = TaskResponse::fields();
    for (int i = 0; i < TaskResponse::fieldCount; ++i) {
        const std::string key = f[i].key;
        switch (f[i].kind) {
        case proto::WireKind::IntText: j[key] = "0"; break;
        case proto::WireKind::RealText: j[key] = "0.0"; break;
        case proto::WireKind::List: j[key] = J::array(); break;
        default:
            // Dates are known by their key: any key containing Term, Time or Date, and the two
            // exact names Reminder and SeriesEnd. Reminder thus gets the fixed date, while a text
            // field such as Name starts out empty.
            j[key] = key.find("Term") != std::string::npos || key.find("Time") != std::string::npos ||
                            key.find("Date") != std::string::npos || key == "Reminder" || key == "SeriesEnd"
                    ? "29.12.2026 00:00:00"
                    : "";
        }
    }
    // Set after the loop, which would otherwise overwrite them with filler. The creator and the
    // customer are the same person.
    j["UID"] = uid.toStdString();
    j["Name"] = "Take the course";
    j["EmailCreator"] = customer;
    j["EmailCustomer"] = customer;
    j["EmailPerformer"] = performer;
    return j;
}

// A new account's home is open while its first download runs: the task a colleague gave before
// the sign-up is announced to the open lists once it is stored.
TEST_F(AuthBlocTest, TheFirstDownloadAnnouncesTheTasksItStoredToTheOpenLists) {
    const QString email = QStringLiteral("new@example.com");
    const QString given = QStringLiteral("0B8C7D1E-5555-4A2B-9C3D-000000000001");
    // Stored in the giver's account before the performer's account exists, so the task can reach
    // the new user just through the first download.
    server.edit(kLogin.toStdString(), "tasks", givenTaskRecord(given, kLogin.toStdString(), email.toStdString()));
    QStringList announced;
    // Subscribed before the first event, so that an announcement made early in the sequence is not
    // missed.
    auto listening = TasksEventBus::instance().listenTo<MultipleTasksByUidUpdatedEvent>(
            [&](const MultipleTasksByUidUpdatedEvent &e) { announced << e.changedUids; });
    ASSERT_TRUE(is<SuccessCreateUserState>(run(
            CreateUserEvent{email, QStringLiteral("Newbie"), QStringLiteral("pw-123"), QStringLiteral("en"), true})));
    ASSERT_TRUE(is<SuccessVerifyUserState>(run(VerifyUserEvent{email, QStringLiteral("pw-123"), true})));
    ASSERT_TRUE(is<SuccessProcessAllState>(run(ProcessAllEvent{})));
    // Checked apart from the announcement, so a failure tells whether the task did not arrive or
    // arrived and was not announced. The comparison ignores the case of the uid.
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tasks WHERE upper(uid) = upper('%1')").arg(given)), 1)
            << "the given task came with the download";
    // Waited for, because the announcement need not have been delivered by the time the success
    // state is seen.
    EXPECT_TRUE(waitUntil([&] { return announced.contains(given, Qt::CaseInsensitive); }))
            << "announced: " << announced.join(QLatin1Char(' ')).toStdString();
    listening.cancel();
}

TEST_F(AuthBlocTest, FirstDownloadFailureStillEndsTheWaitWithItsText) {
    signIn();
    server.fail("ProcessAll", FakeSyncServer::Fault::Status500);
    const AuthState s = run(ProcessAllEvent{});
    // A failed download ends in the same state as a good one and carries the error text in it.
    // Anyone waiting for this state is released either way.
    ASSERT_TRUE(is<SuccessProcessAllState>(s));
    EXPECT_TRUE(std::get<SuccessProcessAllState>(s).errorText);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Users")), 0);
}

TEST_F(AuthBlocTest, SignOutDuringTheFirstDownloadStopsItSilently) {
    signIn();
    FakeReply slow = FakeReply::json("{}");
    // The answer is held back for 400 ms. The sign-out starts after 50 ms, while the download is
    // still waiting, and the pump of 700 ms outlasts the delay, so a late answer would have time
    // to do harm.
    slow.delayMs = 400;
    server.http().enqueue("ProcessAll", slow);
    states.clear();
    bloc->add(ProcessAllEvent{});
    pump(50);
    ASSERT_TRUE(is<SuccessLogOutState>(run(LogOutEvent{false})));
    pump(700);
    // run cleared the list when the sign-out began, so this covers everything from then on,
    // including the time after the late answer was due.
    for (const auto &st : states) EXPECT_FALSE(is<SuccessProcessAllState>(st));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Users")), 0);
}

TEST_F(AuthBlocTest, YandexSignInForNewAndExistingUsers) {
    const QString yaLogin = QStringLiteral("ya@example.com");
    yandexAnswer = QVariantMap{{QStringLiteral("token"), QStringLiteral("ya-token")}};
    server.http().enqueue(
            "/api/v1/tokens/byyandexmobile",
            FakeReply::json(
                    R"({"error_code":0,"error_string":"","login":"YA@example.com","password":"p","name":"Ya","is_new_user":true,"user_token":"ut"})"));
    auto s = run(AuthWithYandexEvent{QStringLiteral("en")});
    ASSERT_TRUE(is<SuccessCreateUserState>(s)) << state::textOf(s).toStdString();
    EXPECT_EQ(std::get<SuccessCreateUserState>(s).login, yaLogin);
    // The request is inspected too: the short language code en must go out as the word english.
    const auto body = J::parse(server.http().requestsFor("/api/v1/tokens/byyandexmobile").back().body);
    EXPECT_EQ(body["token"], "ya-token");
    EXPECT_EQ(body["language"], "english");

    // An existing user: CreateSession with the user token, then the outside-account completion.
    waitFor(store->clear());
    server.http().enqueue(
            "/api/v1/tokens/byyandexmobile",
            FakeReply::json(
                    R"({"error_code":0,"error_string":"","login":"OWNER@example.com","password":"","name":"Owner","is_new_user":false,"user_token":"ut"})"));
    // A real session is opened on the server and its id is put into the queued answer, so the
    // requests that follow carry an id the server knows.
    const std::string sid = server.openSession(kLogin.toStdString());
    server.http().enqueue("CreateSession",
                          FakeReply::json(J{{"uid_session", sid}, {"error_code", 0}, {"error_string", ""}}.dump()));
    // Not done with run, which returns at the first state that is not in progress. This path goes
    // through two stages, so the wait names the two states that can end it.
    states.clear();
    bloc->add(AuthWithYandexEvent{QStringLiteral("en")});
    ASSERT_TRUE(waitUntil(
            [&] {
                return !states.empty() &&
                        (is<SuccessVerifyUserState>(states.back()) || is<ErrorAuthState>(states.back()));
            },
            20000));
    ASSERT_TRUE(is<SuccessVerifyUserState>(states.back())) << state::textOf(states.back()).toStdString();
    EXPECT_EQ(store->readUserLogin(), kLogin);
    EXPECT_EQ(store->readUserToken(), QStringLiteral("ut"));
    EXPECT_EQ(store->readSessionId(), QString::fromStdString(sid));
}

TEST_F(AuthBlocTest, YandexComponentFailuresGiveTheirCodes) {
    yandexAnswer = QVariantMap{{QStringLiteral("error"), QStringLiteral("state mismatch")}};
    // The expectations inside hold just for a text that the service classes as an invalid state,
    // so the block depends on that same test.
    if (AuthServiceImpl::isYandexInvalidStateError(QStringLiteral("state mismatch"))) {
        auto s = run(AuthWithYandexEvent{QStringLiteral("en")});
        ASSERT_TRUE(is<ErrorAuthState>(s));
        EXPECT_EQ(std::get<ErrorAuthState>(s).code, -15015);
        EXPECT_EQ(std::get<ErrorAuthState>(s).message, QStringLiteral("Please try again"));
    }
    // No answer at all is a different failure from an answer with an error in it, and it gets its
    // own code.
    yandexAnswer.reset();
    auto s = run(AuthWithYandexEvent{QStringLiteral("en")});
    ASSERT_TRUE(is<ErrorAuthState>(s));
    EXPECT_EQ(std::get<ErrorAuthState>(s).code, -15000);
    EXPECT_EQ(std::get<ErrorAuthState>(s).kind, AuthErrorKind::yandexFailed);
}

// ---- Ending the account ----

TEST_F(AuthBlocTest, UnsentWorkOfEveryKindIsNoticed) {
    signIn();
    struct Case {
        const char *name;
        const char *sql;
        bool unsent;
    };
    // A task counts as unsent while its usn is 0, even when needSendObject is 0; with usn 5 and
    // the same flag it does not. Deletions count through the _rem tables. The first case shows
    // that the sign-in itself leaves nothing unsent.
    const std::vector<Case> cases = {
            {"nothing", "SELECT 1", false},
            {"task never numbered", "INSERT INTO Tasks (uid, usn, needSendObject) VALUES ('T1', 0, 0)", true},
            {"numbered task", "INSERT INTO Tasks (uid, usn, needSendObject) VALUES ('T1', 5, 0)", false},
            {"card", "INSERT INTO Cards (uid, needSendObject) VALUES ('C1', 1)", true},
            {"deleted stage", "INSERT INTO Stage_rem (uid) VALUES ('S1')", true},
            {"project", "INSERT INTO Projects (uid, needSendObject) VALUES ('P1', 1)", true},
            {"deleted task", "INSERT INTO Task_rem (uid) VALUES ('T9')", true},
            {"removed employee", "INSERT INTO Employees_rem (email) VALUES ('gone@example.com')", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        db.database().exec(QString::fromLatin1(c.sql));
        EXPECT_EQ(test::waitFor(bloc->hasUnsynchronizedData()), c.unsent);
        // Each case must stand alone, so every table that a case writes to is emptied. A new case
        // that uses another table has to add it here.
        for (const char *t : {"Tasks", "Cards", "Stage_rem", "Projects", "Task_rem", "Employees_rem"})
            db.database().exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(t));
    }
}

TEST_F(AuthBlocTest, SignOutRemovesTheAccountAndOnlyOurFiles) {
    signIn();
    // A task that has not been sent yet. The sign-out neither stops for it nor keeps it.
    db.database().exec(QStringLiteral("INSERT INTO Tasks (uid, usn, needSendObject) VALUES ('T1', 0, 1)"));
    const QDir folder(db.databasePath());
    // A picture named by a bare uid, and below it a hidden draft whose name holds two uids. Both
    // patterns must be recognised as the account's.
    const QString avatar = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-000000000001.png");
    const QString draft = QStringLiteral(
            ".0B8C7D1E-7777-4A2B-9C3D-000000000001.0B8C7D1E-8888-4A2B-9C3D-000000000001.avatar.png.backup");
    // Two files that must go and two that must stay. The journal belongs to another database, so
    // the clean-up may not take everything that looks like a database file.
    for (const QString &name :
         {avatar, draft, QStringLiteral("notes.txt"), QStringLiteral("diagnostic_outbox.db-journal")}) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // An empty folder named by a uid is removed as well, not just folders with files in them.
    folder.mkpath(QStringLiteral("0B8C7D1E-9999-4A2B-9C3D-000000000001"));
    const auto s = run(LogOutEvent{false});
    ASSERT_TRUE(is<SuccessLogOutState>(s));
    EXPECT_FALSE(folder.exists(avatar));
    EXPECT_FALSE(folder.exists(draft));
    EXPECT_TRUE(folder.exists(QStringLiteral("notes.txt"))) << "not ours";
    EXPECT_TRUE(folder.exists(QStringLiteral("diagnostic_outbox.db-journal")));
    EXPECT_TRUE(folder.exists(QStringLiteral("local_database.db")));
    EXPECT_FALSE(folder.exists(QStringLiteral("0B8C7D1E-9999-4A2B-9C3D-000000000001"))) << "an attachment's folder";
    EXPECT_TRUE(signedOutEverywhere());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tasks")), 0);
    // Each of these steps runs exactly once per sign-out. A second run would show as 2.
    EXPECT_EQ(reminders.cancelled, 1);
    EXPECT_EQ(listener.ended, 1);
    EXPECT_EQ(themeNotified, 1);
}

// The data folder of an account with a downloaded attachment, an attached note, a synced demo
// picture, a board cover and a photo: after sign-out only the files that are not the account's
// are left (the databases, another program's folder and file, a link's target).
TEST_F(AuthBlocTest, SignOutLeavesNothingOfTheAccountInTheDataFolder) {
    signIn();
    QDir folder(db.databasePath());
    QTemporaryDir outside;
    // Makes the parent folders first, since most of the names contain one. The file is closed when
    // f goes out of scope, so its bytes are on disk before the sign-out.
    const auto put = [&](const QString &relative) {
        folder.mkpath(QFileInfo(folder.filePath(relative)).path());
        QFile f(folder.filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("bytes");
    };
    // The first four belong to the account, among them a uid in lower case and a file one level
    // deeper. The models folder and the readme do not match a uid and must survive.
    for (const char *name :
         {"0B8C7D1E-1111-4A2B-9C3D-000000000001/mom-notes.txt", "0b8c7d1e-2222-4a2b-9c3d-000000000001/demo_image1.png",
          "0B8C7D1E-3333-4A2B-9C3D-000000000001/sub/cover.png", "0B8C7D1E-4444-4A2B-9C3D-000000000001.png",
          "models/model.bin", "readme.txt"})
        put(QString::fromLatin1(name));
    QFile kept(outside.filePath(QStringLiteral("theirs.txt")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("x");
    kept.close();
    // The link has a uid for its name, so it must be removed like an attachment's folder, while
    // the folder it points to stays as it is. Deleting through the link would take theirs.txt with
    // it.
    ASSERT_TRUE(QFile::link(outside.path(), folder.filePath(QStringLiteral("0B8C7D1E-5555-4A2B-9C3D-000000000001"))));
    const auto listing = [&] {
        QStringList out;
        // Hidden and system entries are listed too, because a leftover draft begins with a dot and
        // would be missed otherwise. Links are listed but not entered.
        QDirIterator it(folder.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) out << folder.relativeFilePath(it.next());
        // The iterator promises no order, and the comparison below is with an exact list.
        out.sort();
        return out;
    };
    const QStringList before = listing();
    // Shows that the files were there, so the short list afterwards is the work of the sign-out.
    ASSERT_TRUE(before.contains(QStringLiteral("0B8C7D1E-1111-4A2B-9C3D-000000000001/mom-notes.txt")));
    ASSERT_TRUE(is<SuccessLogOutState>(run(LogOutEvent{false})));
    QStringList after = listing();
    // Matched by prefix, so that the files SQLite keeps beside the database, such as its
    // write-ahead log, are left out as well.
    after.removeIf([](const QString &p) { return p.startsWith(QStringLiteral("local_database.db")); });
    EXPECT_EQ(after,
              (QStringList{QStringLiteral("models"), QStringLiteral("models/model.bin"), QStringLiteral("readme.txt")}))
            << before.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QFile::exists(outside.filePath(QStringLiteral("theirs.txt")))) << "a link is never followed";
}

// Deleted rows stay in a database file's free pages and in its write-ahead log until something
// writes over them; a picture being cropped sits in a temporary folder; the diagnostics logs and
// the log archives for support name the account and its tasks. After sign-out no byte of the
// account's e-mail, task names, messages or file names is left in any of them.
TEST_F(AuthBlocTest, SignOutLeavesNothingReadableInTheDatabaseItsLogOrTemporaryFiles) {
    signIn();
    const QByteArray email = kLogin.toUtf8();
    const QByteArray taskName = "Quarterly plan for the orchard";
    const QByteArray message = "the gate code is under the mat";
    const QByteArray fileName = "passport-scan-of-ivan.pdf";
    sqlite::Connection &c = db.database();
    c.transaction([&] {
        // Enough rows to fill many pages: the name has 30 characters, so 60 repeats make 1800
        // bytes per row and 400 rows about 720,000 bytes of descriptions. Leftover text then has
        // many places to hide.
        for (int i = 0; i < 400; ++i) {
            const QString n = QString::number(i);
            // A long description spills into overflow pages.
            c.execute(QStringLiteral("INSERT INTO Tasks (uid, name, comment, performerEmail, customerEmail, usn) "
                                     "VALUES (?, ?, ?, ?, ?, 1)"),
                      {QStringLiteral("T") + n, QString::fromUtf8(taskName) + n,
                       QString::fromUtf8(taskName).repeated(60), kLogin, kLogin});
            c.execute(QStringLiteral("INSERT INTO Task_messages (uid, taskUid, creatorEmail, message, usn) "
                                     "VALUES (?, ?, ?, ?, 1)"),
                      {QStringLiteral("M") + n, QStringLiteral("T") + n, kLogin, QString::fromUtf8(message) + n});
            c.execute(QStringLiteral("INSERT INTO Task_files (uid, taskUid, fileUid, creatorEmail, fileName, usn) "
                                     "VALUES (?, ?, ?, ?, ?, 1)"),
                      {QStringLiteral("F") + n, QStringLiteral("T") + n, QStringLiteral("U") + n, kLogin,
                       QString::fromUtf8(fileName)});
        }
    });
    // A picture the account was cropping when it signed out.
    const QString cropping = newPrivateTempFolder(QStringLiteral("avatar"));
    ASSERT_FALSE(cropping.isEmpty());
    ASSERT_TRUE(cropping.startsWith(env.root())) << "inside the profile, not the shared temporary folder";
    // Masks out the read bits of group and others. Zero means that the owner alone can read the
    // folder.
    EXPECT_EQ(QFileInfo(privateTempFolder()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    {
        // The inner scope closes the file, so its content is written out before the search below.
        QFile crop(cropping + QStringLiteral("/avatar.png"));
        ASSERT_TRUE(crop.open(QIODevice::WriteOnly));
        crop.write("PNG " + email + ' ' + taskName);
    }
    // The day's logs, written as the account worked, an earlier day's, a background sync run's
    // and a log archive made for support.
    const std::shared_ptr<VelObserver> sink = VelObserver::instance();
    sink->prepareLogSinkNow();
    // Runs on every way out of the test, failed fatal checks included, so the shared sink does not
    // stay open on a folder that is about to go.
    const auto closeSink = qScopeGuard([&] { sink->disposeLogSinkNow(); });
    // Four lines of different kinds, because the observer keeps separate files for general, error,
    // notification and sync messages and each of them must be dealt with.
    logger().info(QStringLiteral("Signed in as ") + kLogin + QStringLiteral(", opened ") + QString::fromUtf8(taskName));
    logger().error(QStringLiteral("Save failed for ") + QString::fromUtf8(taskName));
    notificationInfo(QStringLiteral("Reminder set: ") + QString::fromUtf8(taskName));
    logger().info(QStringLiteral("PROCESS ALL start ") + kLogin);
    const QString logs = logRootPath();
    const auto put = [](const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Built with the same date key as the real logs, so the clean-up meets it as an ordinary file
    // of an earlier day.
    const QString yesterday = logDateKey(QDateTime::currentDateTime().addDays(-1).date()) + QStringLiteral(".txt");
    put(logs + QStringLiteral("/logs/") + yesterday, "2025-03-06 10:00:00.000 " + email + ' ' + message);
    put(logs + QStringLiteral("/background_sync_logs/2025_3_6.jsonl"), "{\"event\":\"" + taskName + "\"}\n");
    put(logArchiveExportsPath() + QStringLiteral("/export-1/logs_archive.zip"), "PK " + email + ' ' + fileName);
    // Lines still held in memory would not be found on disk, and the fixture check below would
    // fail.
    sink->flush();
    // Searches the raw bytes of every file under the test's root, whatever its type, so text left
    // in free database pages is found as well. It returns the paths, so a failure names the file
    // at fault.
    const auto readable = [&](const QByteArray &needle) {
        QStringList found;
        QDirIterator it(env.root(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The preferences keep a few values per login across accounts (the language, the
            // text size, the AI reports) by design; everything else must be gone.
            if (QFileInfo(path).fileName().startsWith(QStringLiteral("prefs.json"))) continue;
            QFile f(path);
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
                found << QDir(env.root()).relativeFilePath(path);
        }
        return found;
    };
    // Without this the empty results after the sign-out would prove nothing, since they could also
    // mean that the search or the fixture does not work.
    ASSERT_FALSE(readable(taskName).isEmpty()) << "the fixture is on disk before sign-out";
    ASSERT_FALSE(readable("Reminder set: " + taskName).isEmpty());
    ASSERT_FALSE(readable("PROCESS ALL start " + email).isEmpty());

    ASSERT_TRUE(is<SuccessLogOutState>(run(LogOutEvent{false})));
    for (const QByteArray &needle : {email, taskName, message, fileName})
        EXPECT_EQ(readable(needle), QStringList()) << needle.toStdString();
    // QFileInfo gives 0 for a missing file as well, so the log may be either emptied or deleted.
    EXPECT_EQ(QFileInfo(db.databasePath() + QStringLiteral("/local_database.db-wal")).size(), 0);
    // The next account is logged as before, in the day's files, owner-only.
    logger().info(QStringLiteral("next account"));
    // The new line has to be on disk before the file is read below.
    sink->flush();
    for (const auto which :
         {VelObserver::General, VelObserver::SyncLog, VelObserver::Notification, VelObserver::ErrorLog}) {
        // The sign-out removes old content but must leave all four logs open, or the next account
        // would not be logged.
        EXPECT_TRUE(sink->isOpen(which));
        EXPECT_EQ(QFileInfo(sink->filePath(which)).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    }
    QFile general(sink->filePath(VelObserver::General));
    ASSERT_TRUE(general.open(QIODevice::ReadOnly));
    EXPECT_TRUE(general.readAll().contains(" next account \n"));
    // The file of an earlier day is deleted, not just emptied.
    EXPECT_FALSE(QFileInfo::exists(logs + QStringLiteral("/logs/") + yesterday));
    // The folder itself must be usable again for the next account, with nothing left inside it.
    EXPECT_TRUE(QFileInfo(privateTempFolder()).isDir());
    EXPECT_TRUE(QDir(privateTempFolder()).isEmpty());
    // The database goes on serving the next account.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tasks")), 0);
    // A write and not just a read, because the clean-up works on the database file itself and must
    // leave it fit for both.
    c.exec(QStringLiteral("INSERT INTO Tasks (uid, name, usn) VALUES ('N1', 'next', 1)"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tasks")), 1);
}

TEST_F(AuthBlocTest, DeletionWaitsForTheServerAndDropsASecondRequest) {
    signIn();
    // A deletion the server never accepted keeps the account: nothing is wiped and the
    // listener starts again.
    server.fail("/velora/api/deleteaccount.ashx", FakeSyncServer::Fault::Status500, 1);
    // The server's answer comes before any local removal. Wiping first would leave a user without
    // data whose account still exists.
    ASSERT_TRUE(is<ErrorUserState>(run(DeleteAccountEvent{})));
    EXPECT_EQ(store->readUserLogin(), kLogin);
    EXPECT_TRUE(TaskSyncSession::captureSync(db.database(), kLogin));
    // One restart: the listener was stopped for the attempt and has to run again for an account
    // that stays.
    EXPECT_EQ(listener.started, 1);

    // Accepted: the account ends; a second request meanwhile is dropped.
    reminders.fail = true; // never stops the sequence
    // Both events are added without waiting in between, so the second arrives while the deletion
    // is still running. run would wait for the first to finish.
    states.clear();
    bloc->add(DeleteAccountEvent{});
    bloc->add(LogOutEvent{true});
    ASSERT_TRUE(waitUntil([&] { return !states.empty() && is<SuccessLogOutState>(states.back()); }, 30000));
    // Gives a second sequence, if there were one, time to emit its states before they are counted.
    pump(20);
    EXPECT_EQ(states.size(), 2u) << "one in-progress, one signed-out";
    EXPECT_TRUE(signedOutEverywhere());
    EXPECT_EQ(themeNotified, 0) << "deletion leaves the theme listeners alone";

    // Nobody signed in: no session id, nothing is sent.
    server.clearRequests();
    // Without a session there is nothing to delete on the server, and the request still ends as
    // signed out instead of with an error.
    EXPECT_TRUE(is<SuccessLogOutState>(run(DeleteAccountEvent{})));
    // The requests were cleared just before, because the path was already called earlier in this
    // test.
    EXPECT_TRUE(server.http().requestsFor("/velora/api/deleteaccount.ashx").empty());
}

TEST_F(AuthBlocTest, APushTokenFailureKeepsEverythingAndRestartsTheListener) {
    signIn();
    // Gives the platform a token, so that there is one to take off the push server.
    push.token = QStringLiteral("device-token");
    push.failRemoval = true;
    // Removing the token comes before the local wipe, so its failure stops the sign-out with
    // everything still in place. A failed reminder cancellation, by contrast, does not stop an
    // account's end.
    ASSERT_TRUE(is<ErrorUserState>(run(LogOutEvent{true})));
    EXPECT_EQ(store->readUserLogin(), kLogin);
    EXPECT_TRUE(TaskSyncSession::captureSync(db.database(), kLogin));
    EXPECT_EQ(listener.started, 1);
}

TEST_F(AuthBlocTest, AnExpiredSessionSignsOut) {
    signIn();
    states.clear();
    // No event is added here: the bloc itself reacts to the sync service's announcement, which is
    // why the test waits on the states directly.
    sync.publish(AuthExpiredEvent{});
    ASSERT_TRUE(waitUntil([&] { return !states.empty() && is<SuccessLogOutState>(states.back()); }, 10000));
    // Shows that the stored identity is gone as well, and not just the state changed.
    EXPECT_FALSE(store->readUserLogin());
}

} // namespace
} // namespace vel::test
