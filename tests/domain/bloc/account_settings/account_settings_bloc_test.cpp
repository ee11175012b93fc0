// The signed-in user's profile over a real file and the loopback sync server: loading, the phone
// with its time-zone note, the password change and its outcomes, and the avatar's files.

#include "../../../data/services/boards/boards_fixture.h"

#include "core/config/app_config.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "data/services/user_service/user_service_impl.h"
#include "data/sync/fast_decode/fast_answer_decoder.h"
#include "domain/bloc/account_settings/account_settings_bloc.h"
#include "support/fake_sync_server.h"
#include "support/fake_sync_service.h"

#include <QColor>
#include <QImage>
#include "support/db_settle.h"

using namespace vel;
using namespace vel::test;

namespace {

// Each test starts with one signed-in account known on both sides: the loopback server holds it
// with "old-secret", and the local Users table and user storage hold the same login and password.
// A password change can then be checked at both ends. The bloc is not built here, because a test
// may want to pass its own file step to make().
class AccountSettingsTest : public BoardsTest {
protected:
    void SetUp() override {
        BoardsTest::SetUp();
        // The configuration is process-wide, so the previous one is kept and put back in TearDown;
        // otherwise later tests would go on using this server's address.
        before = AppConfig::current();
        AppConfig config;
        config.syncUrl = server.syncUrl();
        config.syncHost = QStringLiteral("127.0.0.1");
        AppConfig::setCurrent(config);
        users->session = QString::fromStdString(server.addAccount(kBoardsMe.toStdString(), "old-secret"));
        users->password = QStringLiteral("old-secret");
        // The stored phone has a leading space and a time-zone note, so a loaded value of "+7 900
        // 123-45-67" shows that both were cut off.
        db().execute(QStringLiteral("INSERT INTO Users (uid, login, title, phone) VALUES (?, ?, 'Me', ?)"),
                     {*users->uid, kBoardsMe, QStringLiteral(" +7 900 123-45-67 (\"TimeZone: +3\")")});
        employees = std::make_unique<EmployeesServiceImpl>(std::make_shared<EmployeesHelper>(svc, users));
        userService = std::make_unique<UserServiceImpl>(std::make_shared<FastAnswerDecoder>());
    }
    void TearDown() override {
        // The bloc holds plain pointers to the services and the user storage, so it is closed and
        // destroyed before any of them goes.
        if (bloc) vel::test::closeAndIdle(*bloc);
        bloc.reset();
        userService.reset();
        AppConfig::setCurrent(before);
        BoardsTest::TearDown();
    }
    // Replaces the fixture's bloc. The new one is constructed before the assignment destroys the
    // old one, so a test that calls this twice closes the first bloc itself.
    AccountSettingsBloc &make(AccountSettingsBloc::FileStep move = {}) {
        AccountSettingsBloc::Dependencies d;
        d.employees = employees.get();
        d.sync = &sync;
        d.userService = userService.get();
        d.userStorage = users.get();
        d.databasesFolder = svc.databasePath();
        d.moveAvatarFile = std::move(move);
        bloc = std::make_unique<AccountSettingsBloc>(std::move(d));
        return *bloc;
    }
    // Null while the state is another alternative. The pointer leads into the bloc's current
    // state, so it is fetched again after each wait and not kept.
    const LoadedCurrentUserPropertiesState *loaded() {
        return std::get_if<LoadedCurrentUserPropertiesState>(&bloc->state());
    }
    // Suits the first load only: with a loaded state already there the wait ends at once, and a
    // reload has to be recognised by its serial.
    void load() {
        bloc->add(LoadCurrentUserPropertiesEvent{});
        ASSERT_TRUE(waitUntil([&] { return loaded() != nullptr; }));
    }
    // Also true before a change has begun. Waiting on it works because adding the password event
    // sets the loading status at once, before the event loop turns.
    bool settled() { return statusOf(bloc->state()) != ChangePasswordStatus::loading; }
    QString picture(const char *name, QColor colour) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = env.path(QString::fromLatin1(name));
        image.save(path, "PNG");
        return path;
    }
    // Draft names start with a dot, so QDir::Hidden is needed: without it the list could be empty
    // although drafts remain.
    QStringList leftovers() {
        return QDir(svc.databasePath()).entryList({QStringLiteral(".*avatar*")}, QDir::Files | QDir::Hidden);
    }

    FakeSyncServer server;
    AppConfig before;
    FakeSyncService sync;
    std::unique_ptr<EmployeesServiceImpl> employees;
    std::unique_ptr<UserServiceImpl> userService;
    std::unique_ptr<AccountSettingsBloc> bloc;
};

TEST_F(AccountSettingsTest, LoadsTheProfileAndTheStoredPhoneWithoutItsTimeZoneNote) {
    make();
    load();
    EXPECT_EQ(loaded()->phone, QStringLiteral("+7 900 123-45-67"));
    EXPECT_EQ(loaded()->email, kBoardsMe);
    EXPECT_EQ(loaded()->name, QStringLiteral("Me"));
    EXPECT_EQ(loaded()->userUid, users->uid);

    // A changed phone is stored with the note, shown without it and synchronised.
    bloc->add(UpdateCurrentUserPhoneEvent{QStringLiteral("+7 911")});
    // The request to synchronise is the signal waited for; by then both the state and the database
    // row must carry the new phone.
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 1; }));
    EXPECT_EQ(loaded()->phone, QStringLiteral("+7 911"));
    // Only the start is compared, which leaves the offset written after "TimeZone: " open.
    EXPECT_TRUE(value("SELECT phone FROM Users").textOr().startsWith(QStringLiteral("+7 911 (\"TimeZone: ")));

    // A users change from the sync reloads; without a login the one error state is emitted once.
    users->login.reset();
    sync.publish(DataChangedEvent{{EntityType::users}, {}, {}, {}, {}});
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<ErrorCurrentUserPropertiesState>(bloc->state()); }));
    EXPECT_EQ(bloc->state(), AccountSettingsState(AccountSettingsBloc::noAccountState()));
    EXPECT_FALSE(emailOf(bloc->state()));
}

TEST_F(AccountSettingsTest, APasswordChangeEndsInTheStatusThatFitsTheAnswer) {
    make();
    load();
    // A wrong current password, then dismissed.
    bloc->add(UpdateCurrentUserPasswordEvent{QStringLiteral("wrong"), QStringLiteral("new-secret")});
    // Read with no turn of the event loop in between, so the status must change inside add()
    // itself.
    EXPECT_EQ(statusOf(bloc->state()), ChangePasswordStatus::loading);
    bloc->add(DismissPasswordChangeResultEvent{}); // during loading: nothing
    bloc->add(UpdateCurrentUserPasswordEvent{QStringLiteral("old-secret"), QStringLiteral("x")}); // ignored
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(statusOf(bloc->state()), ChangePasswordStatus::incorrectCurrentPassword);
    // One request proves that the second change, sent during loading, never reached the server.
    EXPECT_EQ(server.requestsFor("changepassword").size(), 1u);
    bloc->add(DismissPasswordChangeResultEvent{});
    ASSERT_TRUE(waitUntil([&] { return statusOf(bloc->state()) == ChangePasswordStatus::init; }));

    // Another refusal, and no answer at all.
    server.answerNext("changepassword", Json{{"error_code", 7}, {"error_string", "ERROR_OTHER"}});
    bloc->add(UpdateCurrentUserPasswordEvent{QStringLiteral("old-secret"), QStringLiteral("new-secret")});
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(statusOf(bloc->state()), ChangePasswordStatus::unknownError);
    // With the answer dropped the client cannot tell whether the server took the new password,
    // hence "unconfirmed" and not an error; the stored password stays the old one.
    server.fail("changepassword", FakeSyncServer::Fault::Drop);
    bloc->add(UpdateCurrentUserPasswordEvent{QStringLiteral("old-secret"), QStringLiteral("new-secret")});
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(statusOf(bloc->state()), ChangePasswordStatus::unconfirmed);
    EXPECT_EQ(users->password, QStringLiteral("old-secret"));
    EXPECT_TRUE(sync.requests.empty());

    // Accepted: stored here, then synchronised; a reload of the same account keeps the status.
    bloc->add(UpdateCurrentUserPasswordEvent{QStringLiteral("old-secret"), QStringLiteral("new-secret")});
    // Waits for both, since the status and the synchronisation need not come in the same turn.
    ASSERT_TRUE(waitUntil([&] { return settled() && sync.requests.size() == 1; }));
    EXPECT_EQ(statusOf(bloc->state()), ChangePasswordStatus::success);
    EXPECT_EQ(users->password, QStringLiteral("new-secret"));
    EXPECT_EQ(server.password(kBoardsMe.toStdString()), "new-secret");
    // The reloaded state looks the same as the one before, so only a different serial shows that
    // the reload has happened.
    const quint64 shown = loaded()->serial;
    bloc->add(LoadCurrentUserPropertiesEvent{});
    ASSERT_TRUE(waitUntil([&] { return loaded() && loaded()->serial != shown; }));
    EXPECT_EQ(statusOf(bloc->state()), ChangePasswordStatus::success);
}

TEST_F(AccountSettingsTest, AnAcceptedPasswordOfAnAccountThatSignedOutMeanwhileIsNotStored) {
    make();
    load();
    bloc->add(UpdateCurrentUserPasswordEvent{QStringLiteral("old-secret"), QStringLiteral("new-secret")});
    users->login = QStringLiteral("other@x.com"); // while the request is on its way
    // The server does accept the change, so what follows tests only what the client does with an
    // acceptance that comes after the login changed.
    ASSERT_TRUE(waitUntil([&] { return server.password(kBoardsMe.toStdString()) == "new-secret"; }));
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<ErrorCurrentUserPropertiesState>(bloc->state()); }));
    EXPECT_EQ(bloc->state(), AccountSettingsState(AccountSettingsBloc::noAccountState()));
    // Storing it would pair the first account's new password with the other login.
    EXPECT_EQ(users->password, QStringLiteral("old-secret"));
    EXPECT_TRUE(sync.requests.empty());
}

TEST_F(AccountSettingsTest, OfTwoQuickAvatarsOnlyTheSecondBecomesTheAvatarAndNoDraftIsLeft) {
    make();
    load();
    const QString finalPath = bloc->avatarPath(*users->uid);
    bloc->add(UpdateCurrentUserAvatarEvent{picture("red.png", Qt::red)});
    // Added before the event loop turns, so the first request is already outdated when its work
    // goes on.
    bloc->add(UpdateCurrentUserAvatarEvent{picture("blue.png", Qt::blue)});
    ASSERT_TRUE(waitUntil([&] { return server.requestsFor("uploadFile").size() == 1 && leftovers().isEmpty(); }));
    // Gives a late second upload time to appear; without the pause the count could be 1 merely
    // because it was checked too early.
    pump(50);
    EXPECT_EQ(server.requestsFor("uploadFile").size(), 1u) << "the stale request uploads nothing";
    const QImage shown(finalPath);
    ASSERT_FALSE(shown.isNull());
    // Bounds instead of exact values leave room for re-encoding. Pure blue gives blue 255 and red
    // 0, while the red picture would fail both checks.
    EXPECT_GT(qBlue(shown.pixel(4, 4)), 200);
    EXPECT_LT(qRed(shown.pixel(4, 4)), 60);
    const auto sent = server.requestsFor("uploadFile").front();
    EXPECT_EQ(sent.formField("foto_login"), kBoardsMe.toStdString());
    EXPECT_EQ(sent.formField("foto_usn_entity"), "0");
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(AccountSettingsTest, AFailedMoveRestoresThePreviousAvatarOrLeavesNone) {
    // Leaves four bytes at the target before it fails, so the bloc must undo a partly written
    // avatar and not just a missing one.
    auto failingMove = [](QString, QString target) -> QCoro::Task<> {
        QFile half(target);
        half.open(QIODevice::WriteOnly);
        half.write("half");
        half.close();
        throw PlatformError(QStringLiteral("disk full"));
        // Makes the lambda a coroutine, so the error travels in the returned task and surfaces
        // where that is awaited, not at the call.
        co_return;
    };
    for (const bool hadPrevious : {true, false}) {
        SCOPED_TRACE(hadPrevious);
        make(failingMove);
        load();
        const QString finalPath = bloc->avatarPath(*users->uid);
        // Both passes share one folder and one user: the avatar restored in the first pass would
        // otherwise still be there in the second.
        QFile::remove(finalPath);
        if (hadPrevious) {
            QFile previous(finalPath);
            previous.open(QIODevice::WriteOnly);
            previous.write("previous-bytes");
        }
        bloc->add(UpdateCurrentUserAvatarEvent{picture("green.png", Qt::green)});
        // The log is not cleared between passes, so the first failure brings the count to 1 and
        // the second to 2.
        ASSERT_TRUE(waitUntil(
                [&] { return log->count(QStringLiteral("Ошибка обработки аватара")) == (hadPrevious ? 1 : 2); }));
        if (hadPrevious) {
            QFile restored(finalPath);
            ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
            EXPECT_EQ(restored.readAll(), QByteArray("previous-bytes"));
        } else {
            EXPECT_FALSE(QFile::exists(finalPath));
        }
        EXPECT_TRUE(leftovers().isEmpty());
        EXPECT_TRUE(server.requestsFor("uploadFile").empty());
        // Ends this pass's bloc before the next make() replaces it; the last one is closed here
        // and again goes through TearDown.
        vel::test::waitFor(bloc->close());
    }
}

} // namespace
