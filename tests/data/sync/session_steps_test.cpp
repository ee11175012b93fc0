// The file-content and account steps of a session, one at a time, against the loopback sync
// server and a real database file and files folder.

#include "sync_fixture.h"

#include "core/http_client/dio_client.h"
#include "data/services/auth_service/auth_service_impl.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "data/sync/session_steps/account_steps.h"
#include "data/sync/session_steps/media_transfer.h"
#include "platform/preferences/json_preferences_store.h"
#include "support/fake_user_storage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

namespace vel::test {
namespace {

// Runs MediaTransfer and AccountSteps directly, without a whole session around them, and checks
// what they leave in the database, the files folder and the fake server's log of requests. Both
// get their context from context(), whose signal callback appends to seen, so the tests read the
// order of notifications there. Rows are seeded with plain SQL, the media steps get a
// ResponseProcessAll filled by hand, and the account steps meet answers scripted with
// answerNext(). The request log and seen keep growing within a test, so they are cleared wherever
// a later check counts from zero.
const QString kFileUid = QStringLiteral("0A1B2C3D-0000-4000-8000-0000000000F1");
const QString kBoard = QStringLiteral("0A1B2C3D-0000-4000-8000-0000000000B1");

// context() reads the database, user service and session values from the base fixture, so media
// can be built only after SyncTest::SetUp() has run.
class SessionStepsTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        media = std::make_unique<MediaTransfer>(context());
    }
    SessionStepContext context() {
        SessionStepContext c;
        c.database = &db;
        c.userService = users.get();
        c.logger = syncLogger();
        c.diag = diag();
        c.credentials = {QString::fromStdString(kLogin), QString::fromStdString(kPassword), sessionId, userUid,
                         std::nullopt};
        // The callback records the signal and ends without waiting for anything, so seen keeps the
        // order in which the steps sent them. It captures the fixture, which therefore has to
        // outlive the steps.
        c.signal = [this](SyncSignal s) -> QCoro::Task<> {
            seen.push_back(std::move(s));
            co_return;
        };
        // This is the path folder() returns, so the expected file names the tests build point to
        // where the steps write.
        c.filesFolder = db.databasePath();
        return c;
    }
    QStringList seenNames() const {
        QStringList out;
        for (const SyncSignal &s : seen) out << syncSignalName(s);
        return out;
    }
    QString folder() const { return db.databasePath(); }
    // Creates the parent folder first, because an attachment lies in a subfolder named after its
    // uid. A failed ASSERT_TRUE leaves only this helper, and the calling test goes on.
    static void writeFile(const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The marker text keeps a file that does not exist apart from an empty one, which reads as an
    // empty array.
    static QByteArray readFile(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Reads one cell as text, so numbers are compared as strings: a usn of 3 comes back as "3".
    // The fallback text cannot be confused with an empty string.
    QString value(const QString &sqlText, const sqlite::DbParams &params = {}) {
        return db.database().scalar(sqlText, params).textOr(QStringLiteral("<null>"));
    }

    // Declared before media and so destroyed after it: the list is still there for as long as
    // media can send a signal.
    std::vector<SyncSignal> seen;
    std::unique_ptr<MediaTransfer> media;
};

TEST_F(SessionStepsTest, AnAskedForAttachmentIsUploadedOnceFromItsTaskFile) {
    const QString missing = QStringLiteral("0A1B2C3D-0000-4000-8000-0000000000F2");
    // The same fileUid hangs on a task and on a card under different file names and with different
    // bytes, so the content that reaches the server tells which of the two rows was used.
    db.database().execute(QStringLiteral("INSERT INTO Task_files (uid, taskUid, fileUid, fileName, creatorEmail, "
                                         "createdDate, usn) VALUES ('TF', 'T', ?, 'task.txt', ?, '01.03.2024 "
                                         "10:00:00', 4)"),
                          {kFileUid, QString::fromStdString(kLogin)});
    db.database().execute(QStringLiteral("INSERT INTO Card_files (uid, cardUid, fileUid, fileName, creatorEmail, "
                                         "createdDate) VALUES ('CF', 'C', ?, 'card.txt', ?, '01.03.2024 10:00:00')"),
                          {kFileUid, QString::fromStdString(kLogin)});
    // Starts at usn 0, so that the check after the upload can see the number change.
    db.database().execute(QStringLiteral("INSERT INTO Files (uid, usn) VALUES (?, 0)"), {kFileUid});
    writeFile(folder() + QLatin1Char('/') + kFileUid + QStringLiteral("/task.txt"), "task bytes");
    writeFile(folder() + QLatin1Char('/') + kFileUid + QStringLiteral("/card.txt"), "card bytes");

    ResponseProcessAll answer{};
    answer.filesResponse.listSendObjects = {kFileUid, missing};
    server.clearRequests();
    vel::test::waitFor(media->sendPhotos(answer));
    EXPECT_EQ(server.requestsFor("uploadFile").size(), 1u) << "one upload; the uid without rows is skipped";
    EXPECT_EQ(server.attachment(kLogin, kFileUid.toStdString()), std::optional<std::string>("task bytes"));
    EXPECT_NE(value(QStringLiteral("SELECT usn FROM Files WHERE uid = ?"), {kFileUid}), "0")
            << "the upload answer's usn is applied";

    // A listed file whose content is gone fails the step.
    QFile::remove(folder() + QLatin1Char('/') + kFileUid + QStringLiteral("/task.txt"));
    // A uid without rows was skipped above, but a uid whose row names a file that is gone throws.
    // The card's copy is still on disk at this point and is not taken instead.
    EXPECT_THROW(vel::test::waitFor(media->sendPhotos(answer)), std::exception);
}

// One answer, listing the same board, is used three times while the server's version goes from 5
// to 7: the first pass writes the cover, the second overwrites it and the third removes it.
TEST_F(SessionStepsTest, CoversAreWrittenReplacedAndRemovedWithTheirVersions) {
    // The own photo is already here, so only the covers move.
    db.database().execute(QStringLiteral("INSERT INTO User_photos (uid, usn, pathToFile) VALUES (?, 1, '')"),
                          {userUid});
    const QString file = folder() + QLatin1Char('/') + kBoard + QStringLiteral(".png");
    ResponseProcessAll answer{};
    answer.boardPhotosResponse.listNeedDownloadObjects = {kBoard};
    // Joins version and path into one text, such as "5/" followed by the file path. In SQL a NULL
    // path would make the whole text NULL, so the "7/" expected after the removal also proves that
    // the path is an empty string.
    auto cover = [&] {
        return value(QStringLiteral("SELECT usn || '/' || pathToFile FROM Board_photo WHERE uid = ?"), {kBoard});
    };

    server.putCover(kLogin, kBoard.toStdString(), "first", 5);
    vel::test::waitFor(media->downloadPhotos(answer));
    EXPECT_EQ(readFile(file), "first");
    EXPECT_EQ(cover(), QStringLiteral("5/") + file);
    // The order matters: covers are dealt with before photos, and the loading pair around the
    // photo part is sent even when there is no photo to fetch.
    EXPECT_EQ(seenNames(), (QStringList{"UpdateBoardPhotoSignal", "AvatarLoadingSignal", "AvatarLoadingSignal"}));

    seen.clear();
    server.putCover(kLogin, kBoard.toStdString(), "second", 6);
    vel::test::waitFor(media->downloadPhotos(answer));
    EXPECT_EQ(readFile(file), "second");
    EXPECT_EQ(cover(), QStringLiteral("6/") + file);
    EXPECT_EQ(seenNames(), (QStringList{"AvatarLoadingSignal", "AvatarLoadingSignal"}))
            << "an overwrite is no new cover";

    seen.clear();
    // An empty cover with a newer version means removal. The file goes, but the row stays with usn
    // 7, so the version already handled is remembered.
    server.putCover(kLogin, kBoard.toStdString(), "", 7);
    vel::test::waitFor(media->downloadPhotos(answer));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(cover(), "7/");
    // value(0) gives an empty string for an empty list, so an absent signal fails this comparison
    // instead of reading past the end.
    EXPECT_EQ(seenNames().value(0), "UpdateBoardPhotoSignal");

    // A cover the server does not have changes nothing.
    seen.clear();
    answer.boardPhotosResponse.listNeedDownloadObjects = {QStringLiteral("0A1B2C3D-0000-4000-8000-0000000000B2")};
    vel::test::waitFor(media->downloadPhotos(answer));
    EXPECT_EQ(seenNames(), (QStringList{"AvatarLoadingSignal", "AvatarLoadingSignal"}));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Board_photo")), 1);
}

// A small real picture, as a photo the server keeps.
std::string pictureBytes(QColor colour) {
    // The photo tests need bytes that really decode as an image, since other content is refused.
    // They also compare a stored file with a second call for the same colour, so equal colours
    // have to give equal bytes.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The answer lists no photo at all, so the own one is fetched only because User_photos has no row
// for userUid. The first pass stores that row with usn 3, and the second pass then sends no
// request.
TEST_F(SessionStepsTest, TheOwnPhotoIsFetchedUntilItsRowExists) {
    const std::string me = pictureBytes(Qt::red);
    server.putPhoto(kLogin, userUid.toStdString(), kLogin, me, 3);
    ResponseProcessAll nothing{};
    vel::test::waitFor(media->downloadPhotos(nothing));
    EXPECT_EQ(readFile(folder() + QLatin1Char('/') + userUid + QStringLiteral(".png")), QByteArray::fromStdString(me));
    EXPECT_EQ(value(QStringLiteral("SELECT usn FROM User_photos WHERE uid = ?"), {userUid}), "3");
    // Stops the test here if the number is wrong, because the lines below index the vector.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(std::get<AvatarLoadingSignal>(seen[0]), AvatarLoadingSignal{true});
    EXPECT_EQ(std::get<UpdateEmployeePhotoSignal>(seen[1]).uids, QStringList{userUid});
    EXPECT_EQ(std::get<AvatarLoadingSignal>(seen[2]), AvatarLoadingSignal{false});

    seen.clear();
    server.clearRequests();
    vel::test::waitFor(media->downloadPhotos(nothing));
    EXPECT_EQ(server.requestsFor("downloadfile").size(), 0u);
    EXPECT_EQ(seenNames(), (QStringList{"AvatarLoadingSignal", "AvatarLoadingSignal"}));
}

// The two photos are asked for by different routes: the own one because its row is absent, the
// colleague's because the answer lists it. Both have to end the same way, with the old file
// removed and one signal each.
TEST_F(SessionStepsTest, APhotoThatIsMissingEmptyOrNoPictureLeavesNoFileAndAnOldOneGoes) {
    const QString colleague = QStringLiteral("0A1B2C3D-0000-4000-8000-0000000000C1");
    const QString own = folder() + QLatin1Char('/') + userUid + QStringLiteral(".png");
    const QString theirs = folder() + QLatin1Char('/') + colleague + QStringLiteral(".png");
    ResponseProcessAll answer{};
    answer.empsPhotosResponse.listNeedDownloadObjects = {colleague};
    const QByteArray old = QByteArray::fromStdString(pictureBytes(Qt::blue));
    struct Case {
        const char *what;
        // An empty string is a photo the server does hold, with no bytes in it, which is a
        // different case from none.
        std::optional<std::string> served; // none: the server has no photo
    };
    // The case without a photo has to come first, because nothing in the loop takes a photo back
    // from the server once putPhoto() has stored one.
    const Case cases[] = {{"no photo", std::nullopt}, {"an empty photo", ""}, {"no picture", "<html>busy</html>"}};
    // Raised before each use, so every stored photo is newer than the last: 11 and 12 for the
    // empty photos, 13 and 14 for the text, 15 for the green picture.
    long long usn = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // With a row left over from the round before, the own photo would not be asked for again.
        db.database().execute(QStringLiteral("DELETE FROM User_photos"));
        writeFile(own, old);
        writeFile(theirs, old);
        if (c.served) {
            server.putPhoto(kLogin, userUid.toStdString(), kLogin, *c.served, ++usn);
            server.putPhoto(kLogin, colleague.toStdString(), "colleague@example.org", *c.served, ++usn);
        }
        seen.clear();
        vel::test::waitFor(media->downloadPhotos(answer));
        EXPECT_FALSE(QFileInfo::exists(own));
        EXPECT_FALSE(QFileInfo::exists(theirs));
        EXPECT_EQ(seenNames().count(QStringLiteral("UpdateEmployeePhotoSignal")), 2) << "the views show the default";
    }
    // Nothing half-written may stay behind either. QDir::Hidden makes the listing include names
    // that begin with a dot.
    EXPECT_TRUE(QDir(folder())
                        .entryList({QStringLiteral("*.part"), QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden)
                        .isEmpty());

    // A picture takes the place.
    db.database().execute(QStringLiteral("DELETE FROM User_photos"));
    // The colleague is still listed and still has no usable picture on the server, which must not
    // keep the own photo from arriving.
    server.putPhoto(kLogin, userUid.toStdString(), kLogin, pictureBytes(Qt::green), ++usn);
    vel::test::waitFor(media->downloadPhotos(answer));
    EXPECT_EQ(readFile(own), QByteArray::fromStdString(pictureBytes(Qt::green)));
}

// An account without a photo is asked for it every session; while none comes and none was shown,
// no photo changed and no view reloads. The first one that comes is announced.
TEST_F(SessionStepsTest, NoPhotoWhereNoneWasChangesNothing) {
    const QString colleague = QStringLiteral("0A1B2C3D-0000-4000-8000-0000000000C2");
    ResponseProcessAll answer{};
    answer.empsPhotosResponse.listNeedDownloadObjects = {colleague};
    // Two rounds, because the first could leave a row that stops the second from asking. Each
    // round sends two requests, one for the own photo and one for the colleague's.
    for (int session = 0; session < 2; ++session) {
        server.clearRequests();
        seen.clear();
        vel::test::waitFor(media->downloadPhotos(answer));
        EXPECT_EQ(server.requestsFor("downloadfile").size(), 2u) << "asked again in session " << session;
        EXPECT_EQ(seenNames(), (QStringList{"AvatarLoadingSignal", "AvatarLoadingSignal"})) << session;
    }
    server.putPhoto(kLogin, userUid.toStdString(), kLogin, pictureBytes(Qt::red), 5);
    seen.clear();
    vel::test::waitFor(media->downloadPhotos(answer));
    ASSERT_EQ(seenNames().count(QStringLiteral("UpdateEmployeePhotoSignal")), 1);
    // The colleague is asked for again here and still has no photo, so the single signal names
    // only the own uid.
    EXPECT_EQ(std::get<UpdateEmployeePhotoSignal>(seen[1]).uids, QStringList{userUid});
}

// ---- Account steps ----

class AccountStepsTest : public SessionStepsTest {
protected:
    void SetUp() override {
        SessionStepsTest::SetUp();
        identity.login = QString::fromStdString(kLogin);
        prefs = std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
        settings = std::make_unique<SettingsServiceImpl>(prefs);
        AuthServiceImpl::Dependencies a;
        a.userStorage = &identity;
        auth = std::make_unique<AuthServiceImpl>(std::move(a));
        // The steps keep plain pointers to auth, identity and settings, so these have to exist
        // first and stay until the steps are gone. The tests read from identity what a
        // verification stored.
        steps = std::make_unique<AccountSteps>(context(), auth.get(), &identity, settings.get());
    }
    // The steps go before auth, which they point to, and both go before the base fixture is taken
    // down. Left to the destructor, they would be released only after that.
    void TearDown() override {
        steps.reset();
        auth.reset();
        SessionStepsTest::TearDown();
    }
    // The tests pick the work of a step through these numbers: invite -1 for rows that
    // addEmployees() is to send, isAdminUsn 0 for an admin flag that updateEmployeeIsAdmin() is to
    // send.
    void employee(const char *email, int invite, int isAdmin, int isAdminUsn) {
        db.database().execute(QStringLiteral("INSERT INTO Employees (email, name, invite, isAdmin, isAdminUsn) VALUES "
                                             "(?, 'N', ?, ?, ?)"),
                              {QString::fromLatin1(email), invite, isAdmin, isAdminUsn});
    }

    FakeUserStorage identity;
    std::shared_ptr<JsonPreferencesStore> prefs;
    std::unique_ptr<SettingsServiceImpl> settings;
    std::unique_ptr<AuthServiceImpl> auth;
    std::unique_ptr<AccountSteps> steps;
};

// A refusal has a different effect in each of the three steps: a refused removal stays queued in
// Employees_rem, a refused invitation loses its invite of -1, and a refused admin flag is set
// back.
TEST_F(AccountStepsTest, MemberChangesKeepWhatTheServerRefused) {
    db.database().execute(QStringLiteral("INSERT INTO Employees_rem (email) VALUES ('a@x.ru'), ('b@x.ru')"));
    // The first removal is refused, the second accepted.
    server.answerNext("delemp", FakeSyncServer::Json{{"error_code", 4}, {"error_string", "no"}});
    // Scripted answers are used up in the order they were queued, so code 4 meets the first
    // address and code 0 the second. Only the first is then left in the table.
    server.answerNext("delemp", FakeSyncServer::Json{{"error_code", 0}, {"error_string", ""}});
    vel::test::waitFor(steps->removeEmployees());
    EXPECT_EQ(server.requestsFor("delemp").size(), 2u);
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(email) FROM Employees_rem")), "a@x.ru");

    employee("new@x.ru", -1, 0, 1);
    employee("ok@x.ru", -1, 0, 1);
    // One answer is scripted for two invitations: the first member gets code 5, and the second
    // gets the fake server's own answer, which accepts it.
    server.answerNext("addemp2", FakeSyncServer::Json{{"error_code", 5}, {"error_string", "limit"}});
    vel::test::waitFor(steps->addEmployees());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::get<AddEmployeeResultSignal>(seen[0]),
              (AddEmployeeResultSignal{QStringLiteral("new@x.ru"), 5, QStringLiteral("limit")}));
    EXPECT_EQ(std::get<AddEmployeeResultSignal>(seen[1]).errorCode, 0);
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(email) FROM Employees WHERE invite = -1")), "ok@x.ru");

    // The last query prints the whole table, so the invited members have to go first.
    db.database().execute(QStringLiteral("DELETE FROM Employees"));
    employee("admin@x.ru", 0, 1, 0);
    employee("refused@x.ru", 0, 1, 0);
    server.answerNext("setadmin", FakeSyncServer::Json{{"error_code", 0}, {"error_string", ""}});
    server.answerNext("setadmin", FakeSyncServer::Json{{"error_code", 7}, {"error_string", "no"}});
    vel::test::waitFor(steps->updateEmployeeIsAdmin());
    // Sorted by address to make the text predictable. Both rows end with isAdminUsn 1, so neither
    // is waiting any more, but only the accepted one keeps isAdmin 1; the refused one falls back
    // to 0.
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(email || ':' || isAdmin || ':' || isAdminUsn, ' ') FROM "
                                   "(SELECT * FROM Employees ORDER BY email)")),
              "admin@x.ru:1:1 refused@x.ru:0:1");
}

TEST_F(AccountStepsTest, VerifyUserSavesTheMembersAndNamesRefusals) {
    // The phone arrives with a quoted time zone in brackets behind the number, and only the number
    // may reach the Employees table.
    server.addEmployee(kLogin,
                       FakeSyncServer::Json{{"name", "Colleague"},
                                            {"email", "col@x.ru"},
                                            {"invite", "0"},
                                            {"admin", "0"},
                                            {"phone", "+7 900 000-00-00(\"TimeZone: +3\")"},
                                            {"uid_global", ""}});
    server.setRegistrationDate(kLogin, "2024-05-01 10:00:00");
    const VerifyOutcome outcome = vel::test::waitFor(steps->verifyUser());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(outcome)) << "no invitation";
    ASSERT_TRUE(identity.data) << "the own member record is stored";
    EXPECT_EQ(identity.data->email.toLower(), QString::fromStdString(kLogin));
    // And the organisation block beside it, with the account's registration date.
    ASSERT_TRUE(identity.organisation);
    EXPECT_EQ(identity.organisation->registrationDate, QStringLiteral("2024-05-01 10:00:00"));
    EXPECT_EQ(identity.organisation->ownerEmail, QString::fromStdString(kLogin));
    EXPECT_EQ(value(QStringLiteral("SELECT phone FROM Employees WHERE email = 'col@x.ru'")), "+7 900 000-00-00");

    // Code 25: the server has no such session.
    server.answerNext("VerifyUser", FakeSyncServer::Json{{"error_code", 25}, {"error_string", ""}});
    // Code 25 comes back as a value of the outcome, whereas codes 3 and 12 below are thrown, so a
    // caller has to handle both ways.
    EXPECT_EQ(vel::test::waitFor(steps->verifyUser()), VerifyOutcome{VerifyUserError{25}});
    // Code 3: the session expired.
    server.answerNext("VerifyUser", FakeSyncServer::Json{{"error_code", 3}, {"error_string", ""}});
    try {
        vel::test::waitFor(steps->verifyUser());
        // Reached only if nothing was thrown. ADD_FAILURE() records the failure without throwing,
        // so the handler below does not catch it.
        ADD_FAILURE() << "code 3 was accepted";
    } catch (const GeneralError &e) {
        EXPECT_EQ(e.text(), "Exception: 3");
    }
    // Any other code names itself.
    server.answerNext("VerifyUser", FakeSyncServer::Json{{"error_code", 12}, {"error_string", "blocked"}});
    try {
        vel::test::waitFor(steps->verifyUser());
        ADD_FAILURE() << "code 12 was accepted";
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        // The prefix has to appear exactly twice, so a change in how often the error is wrapped on
        // its way out shows up here.
        EXPECT_EQ(text.count(QStringLiteral("Error in _verifyUser [SyncIsolateHelper] ")), 2) << e.what();
        EXPECT_TRUE(text.contains(QStringLiteral("errorString: blocked, errorCode: 12"))) << e.what();
    }
}

// Each verification brings the whole list of members. Where the stored rows are already what
// writing it leaves, nothing is written (the colleagues' figures stay kept); any other difference
// is written over, and the table ends exactly as a fresh write leaves it.
TEST_F(AccountStepsTest, VerifyUserWritesTheMembersOnlyWhereTheStoredRowsDiffer) {
    for (const char *email : {"col@x.ru", "two@x.ru"})
        server.addEmployee(kLogin,
                           FakeSyncServer::Json{{"name", "Colleague"},
                                                {"email", email},
                                                {"invite", "0"},
                                                {"admin", "1"},
                                                {"phone", "+7 900"},
                                                {"uid_global", "G"}});
    // Prints the table as one text, with the rowid and the storage type of every cell. A number
    // and the same digits held as text therefore read differently, and a rewrite has to restore
    // the rowids as well as the members.
    auto rows = [this] {
        QStringList out;
        for (const DbRow &row : db.database().query(QStringLiteral("SELECT rowid, * FROM Employees ORDER BY rowid"))) {
            QStringList cells;
            for (const auto &[column, cell] : row.entries())
                cells << column + QLatin1Char('=') + QString::number(cell.storage().index()) + cell.textOr();
            out << cells.join(u',');
        }
        return out.join(u'|');
    };
    vel::test::waitFor(steps->verifyUser());
    const QString written = rows();
    // Without this check, an empty table would equal itself in every case below.
    ASSERT_TRUE(written.contains(QStringLiteral("two@x.ru"))) << written.toStdString();
    // Counts deleted rows, which is how the test recognises that the member list was written
    // again. Table and trigger are temporary, so they belong to this connection and do not enter
    // the database file.
    db.database().exec(QStringLiteral("CREATE TEMP TABLE member_writes (n); CREATE TEMP TRIGGER member_deleted AFTER "
                                      "DELETE ON main.Employees BEGIN INSERT INTO member_writes VALUES (1); END"));
    struct Case {
        const char *what, *change;
        bool writes;
    };
    // The cases run one after another on the same table. That works because each has to end with
    // the rows equal to written, which is the state the next one starts from.
    const std::vector<Case> cases{
            {"as stored", "", false},
            {"a name changed here", "UPDATE Employees SET name = 'Other' WHERE email = 'col@x.ru'", true},
            {"an admin flag not sent yet", "UPDATE Employees SET isAdminUsn = 0", true},
            {"the current-user flag", "UPDATE Employees SET isCurrentUser = 1", true},
            {"a number held as text", "UPDATE Employees SET invite = '0'", false},
            {"a member the server no longer has", "INSERT INTO Employees (email, name) VALUES ('gone@x.ru', 'G')",
             true},
            {"the same rows in another order",
             "CREATE TEMP TABLE member_copy AS SELECT * FROM Employees ORDER BY rowid DESC; DELETE FROM Employees; "
             "INSERT INTO Employees SELECT * FROM member_copy; DROP TABLE member_copy",
             true},
    };
    for (const Case &c : cases) {
        // An empty statement means no change, and testing its first character skips it.
        if (*c.change) db.database().exec(QString::fromLatin1(c.change));
        // Cleared after the change and not before it, because a change can delete rows itself, as
        // the reordering case does, and the trigger would count those too.
        db.database().exec(QStringLiteral("DELETE FROM member_writes"));
        vel::test::waitFor(steps->verifyUser());
        EXPECT_EQ(rows(), written) << c.what;
        EXPECT_EQ(value(QStringLiteral("SELECT count(*) > 0 FROM member_writes")), c.writes ? "1" : "0") << c.what;
    }
}

} // namespace
} // namespace vel::test
