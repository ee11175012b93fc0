// A card worked on in its window, on real files and the fake sync server: I open a card of a
// board I share with a colleague, set its responsible person, budget, term and a colour cover,
// tick a checklist point, attach a file, move it to another column and archive it; after each
// sync my colleague's copy on the server shows the change.
#include "data/sync/sync_service_fixture.h"

#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/board_model.h"
#include "data/repository/database/models/message_file_models.h"
#include "data/repository/database/models/model_support.h"
#include "data/services/boards_service/boards_helper.h"
#include "data/services/boards_service/boards_service_impl.h"
#include "data/services/card_properties_service/card_properties_service_impl.h"
#include "data/services/chat_history_service/chat_history_service_impl.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "data/services/kanban_service/kanban_helper.h"
#include "data/services/kanban_service/kanban_service_impl.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "desktop_ui/card_details/card_details_window.h"
#include "desktop_ui/card_details/card_discussion_part.h"
#include "desktop_ui/card_details/card_file_picker.h"
#include "domain/bloc/upload/upload_bloc.h"
#include "platform/file_dialogs/file_dialogs.h"
#include "screens/discussion/chat_input.h"
#include "screens/discussion/discussion_env.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "domain/bloc/task_list/task_change_operations.h"
#include "domain/cubit/checklist_editor/checklist_editor_cubit.h"
#include "screens/boards/boards_services.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/post_frame.h"
#include "support/db_settle.h"

#include <QLabel>
#include <QTest>

using namespace vel;
using namespace vel::test;
using namespace vel::card_details;
using Json = FakeSyncServer::Json;

namespace card_window_story_test {
namespace {

template <class T>
std::shared_ptr<T> cwsLent(T &t) {
    return std::shared_ptr<T>(&t, [](T *) {});
}

// The window's deliveries and the database thread's answers.
void cwsSettle(SqfliteService &db) {
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 10; ++i) {
            pump(0);
            kit::flushPostFrameCallbacks();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        settleDatabase(db);
    }
}

class CwsPlanner final : public TaskNotificationPlanner {
public:
    QCoro::Task<> scheduleTaskNotifications() override { co_return; }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
};

const std::string kAnn = "ann@example.com";
const QString kBoardUid = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-000000000B11");
const QString kToDo = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-0000000005B1");
const QString kDoing = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-0000000005B2");
const QString kCardUid = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-0000000C0B01");

class CwsDialogs final : public FileDialogs {
public:
    QCoro::Task<QStringList> openFiles(OpenFileRequest) override { co_return answer; }
    QStringList answer;
};

class CardWindowStory : public SyncServiceTest {
protected:
    void SetUp() override {
        SyncServiceTest::SetUp();
        auto &l = locator();
        auto user = cwsLent<UserStorage>(identity);
        l.registerSingleton<UserStorage>(user);
        l.registerSingleton<SettingsService>(cwsLent<SettingsService>(*settings));
        l.registerSingleton<SyncService>(cwsLent<SyncService>(*service));
        l.registerSingleton<EmployeesService>(
                std::make_shared<EmployeesServiceImpl>(std::make_shared<EmployeesHelper>(db, user)));
        l.registerSingleton<BoardsService>(
                std::make_shared<BoardsServiceImpl>(std::make_shared<BoardsHelper>(user, db), db));
        l.registerSingleton<KanbanService>(
                std::make_shared<KanbanServiceImpl>(db, std::make_shared<KanbanHelper>(db), user));
        l.registerSingleton<CardPropertiesService>(std::make_shared<CardPropertiesServiceImpl>(db));
        l.registerSingleton<TaskNotificationPlanner>(cwsLent<TaskNotificationPlanner>(planner));
        // The card's discussion: its history, the comment input and the upload of its files. As in
        // the program, attachments and covers live in the one folder the sync sends them from.
        l.registerSingleton<PreferencesStore>(prefs);
        l.registerSingleton<ChatHistoryService>(std::make_shared<ChatHistoryServiceImpl>(db));
        l.registerSingleton<UploadBloc>(std::make_shared<UploadBloc>(UploadBlocServices{
                *service, taskProperties, rows, identity, filesFolder(), l.get<CardPropertiesService>().get()}));
        dialogs = std::make_shared<CwsDialogs>();
        FileDialogs::setCurrent(dialogs);
        boards_ui::environment().databasesFolder = [this] { return filesFolder(); };
        window = std::make_unique<KitWindow>();
    }
    void TearDown() override {
        for (auto *w : window->findChildren<CardDetailsWindow *>()) w->closeWindow();
        cwsSettle(db);
        window.reset();
        for (int i = 0; i < 30; ++i) pump();
        cardPickers() = {};
        FileDialogs::setCurrent(nullptr);
        if (locator().isRegistered<UploadBloc>()) vel::test::waitFor(locator().get<UploadBloc>()->close());
        boards_ui::environment().databasesFolder = nullptr;
        locator().resetForTests();
        SyncServiceTest::TearDown();
    }
    // My board "Launch" (Ann writes on it) with the columns "To do" and "Doing" and one card,
    // made here and sent with the next sync.
    void seedBoard() {
        sqlite::Connection &d = db.database();
        Board b;
        b.uid = kBoardUid;
        b.name = QStringLiteral("Launch");
        b.creatorEmail = QString::fromStdString(kLogin);
        b.writes = QString::fromStdString(kAnn);
        b.usn = 0;
        const DbRow board = b.toMap();
        d.execute(sql::insertSql(Board::tableName, board), sql::rowParams(board));
        for (const auto &[uid, name, order] :
             {std::tuple{kToDo, QStringLiteral("To do"), 0.0}, std::tuple{kDoing, QStringLiteral("Doing"), 1.0}}) {
            const DbRow stage = Stage{uid, name, QString(), kBoardUid, order}.toMap();
            d.execute(sql::insertSql(Stage::tableName, stage), sql::rowParams(stage));
        }
        Card c;
        c.uid = kCardUid;
        c.board = kBoardUid;
        c.stage = kToDo;
        c.name = QStringLiteral("Release notes");
        c.checkList = QStringLiteral("0\r\nDraft\r\n\r\n0\r\nReview");
        c.creatorEmail = QString::fromStdString(kLogin);
        c.createdDate = c.dateMove = rowmodel::wallClock(2026, 12, 1, 9, 0);
        // No term yet.
        c.termBegin = rowmodel::wallClock(1900, 1, 1);
        c.termEnd = rowmodel::wallClock(9000, 1, 1, 23, 59, 59);
        c.usn = 0;
        const DbRow card = c.toMap();
        d.execute(sql::insertSql(Card::tableName, card), sql::rowParams(card));
    }
    CardDetailsWindow *open() {
        CardWindowArgs args;
        args.card.uid = kCardUid;
        auto read = locator().get<CardPropertiesService>()->getCardByUid(kCardUid);
        if (auto c = vel::test::waitFor(std::move(read))) args.card = *c;
        args.columnNames = {{kToDo, QStringLiteral("To do")}, {kDoing, QStringLiteral("Doing")}};
        args.returnBoardUid = kBoardUid;
        showCardDetails(window->page, args);
        CardDetailsWindow *w = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            w = window->findChild<CardDetailsWindow *>();
            return w && w->roleResolved();
        }));
        cwsSettle(db);
        return w;
    }
    // Ann's copy of the card on the server after my sync.
    std::optional<Json> annSees(const std::function<bool(const Json &)> &pred) {
        std::optional<Json> seen;
        (void)waitUntil(
                [&] {
                    if (runSync(SyncRequest{false}) != std::nullopt) return false;
                    seen = server.record(kAnn, "cards", kCardUid.toStdString());
                    return seen && pred(*seen);
                },
                10000);
        // Only a copy that shows the change counts.
        return seen && pred(*seen) ? seen : std::nullopt;
    }
    static std::string field(const Json &j, const char *key) { return j.value(key, std::string()); }
    // The sync's files folder (the fixture's), where the program keeps attachments and covers.
    QString filesFolder() { return env.path(QStringLiteral("files")); }

    // Attaches the picked file through the comment entry's attach button and the "Document" source.
    void attach(CardDetailsWindow *w, const QString &path) {
        dialogs->answer = {path};
        ASSERT_TRUE(w->discussion() && w->discussion()->entry());
        w->discussion()->entry()->attachButton()->click();
        CardFilePickerDialog *picker = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (picker = window->findChild<CardFilePickerDialog *>()) != nullptr; }));
        picker->choose(CardFileSource::document);
        cwsSettle(db);
    }
    QString sparseFile(const QString &name, qint64 size) {
        const QString path = env.path(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.resize(size);
        return path;
    }

    ScopedLanguage english{QStringLiteral("en")};
    std::shared_ptr<CwsDialogs> dialogs;
    TaskPropertiesServiceImpl taskProperties{db};
    DatabaseTaskAttachmentRows rows{db};
    CwsPlanner planner;
    std::unique_ptr<KitWindow> window;
};

TEST_F(CardWindowStory, IWorkOnACardInItsWindowAndMyColleagueSeesEveryChange) {
    server.addAccount(kAnn, "pw", "Ann");
    server.addEmployee(kLogin,
                       Json{{"name", "Ann"},
                            {"email", kAnn},
                            {"invite", "0"},
                            {"admin", "0"},
                            {"phone", ""},
                            {"uid_global", server.userUid(kAnn)}});
    seedBoard();
    ASSERT_EQ(runSync(SyncRequest{true}), std::nullopt);
    ASSERT_TRUE(annSees([](const Json &) { return true; })) << "the card reaches the colleague's account";

    // When I open the card from the board.
    CardDetailsWindow *w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->role(), BoardUserRole::owner);
    EXPECT_EQ(w->columnLabelWidget()->text(), QStringLiteral("To do"));

    // I make Ann responsible.
    cardPickers().people = [](QWidget *, QString, QList<Persons>) -> QCoro::Task<std::optional<QList<Persons>>> {
        Persons ann;
        ann.email = QString::fromStdString(kAnn);
        ann.name = QStringLiteral("Ann");
        co_return QList<Persons>{ann};
    };
    vel::test::waitFor(w->pickPerformer());
    cwsSettle(db);
    EXPECT_TRUE(annSees([](const Json &j) { return field(j, "User") == kAnn; }));

    // I set a budget of 125 000.
    cardPickers().budget = [](QWidget *, qint64) -> QCoro::Task<std::optional<qint64>> { co_return 125000; };
    vel::test::waitFor(w->pickBudget());
    cwsSettle(db);
    const QString budget = QStringLiteral("125") + QChar(0x00A0) + QStringLiteral("000");
    EXPECT_TRUE(waitUntil([&] { return w->blockText(QStringLiteral("budget")) == budget; }))
            << w->blockText(QStringLiteral("budget")).toStdString();
    // The wire carries the budget in hundredths.
    EXPECT_TRUE(annSees([](const Json &j) { return field(j, "Cost") == "12500000"; }));

    // I set its term from the 14th to the 18th of December.
    cardPickers().term = [](QWidget *,
                            const CardElement &) -> QCoro::Task<std::optional<std::pair<QDateTime, QDateTime>>> {
        co_return std::pair{rowmodel::wallClock(2026, 12, 14, 10, 0), rowmodel::wallClock(2026, 12, 18, 18, 0)};
    };
    vel::test::waitFor(w->pickTerm());
    cwsSettle(db);
    EXPECT_TRUE(annSees([](const Json &j) { return field(j, "TermBegin").rfind("14.12.2026", 0) == 0; }));

    // I give it an orange colour cover.
    cardPickers().coverAction = [](QWidget *, bool) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("color");
    };
    cardPickers().color = [](QWidget *, QString) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("#FF9800");
    };
    vel::test::waitFor(w->pickCover());
    cwsSettle(db);
    EXPECT_TRUE(annSees(
            [](const Json &j) { return QString::fromStdString(field(j, "CoverColor")).toUpper() == "#FF9800"; }));

    // I tick the first checklist point.
    ASSERT_TRUE(w->checklistEditor());
    w->checklistEditor()->toggleItemChecked(0);
    cwsSettle(db);
    waitUntil([] { return false; }, 800); // the checklist's save settles
    EXPECT_TRUE(annSees([](const Json &j) {
        return QString::fromStdString(field(j, "CheckList")).startsWith(QStringLiteral("1\r\nDraft\r\n"));
    }));

    // I attach a file to its discussion: too large a file is refused with a notice, a plan is kept.
    attach(w, sparseFile(QStringLiteral("huge.bin"), 52'428'801));
    EXPECT_TRUE(waitUntil([&] {
        return window->findChild<QWidget *>(QStringLiteral("AttachmentSizeNotice")) != nullptr;
    })) << "the size notice";
    if (auto *ok = window->findChild<QAbstractButton *>(QStringLiteral("AttachmentSizeOk"))) ok->click();
    cwsSettle(db);
    const QString card = QStringLiteral("SELECT COUNT(*) FROM Card_files WHERE cardUid = '%1'").arg(kCardUid);
    EXPECT_EQ(db.database().scalar(card).intOr(-1), 0);
    w = window->findChild<CardDetailsWindow *>();
    ASSERT_TRUE(w);
    attach(w, sparseFile(QStringLiteral("plan.pdf"), 52'428'800));
    ASSERT_TRUE(waitUntil([&] { return db.database().scalar(card).intOr(0) == 1; }));
    const QString fileRow =
            db.database().scalar(QStringLiteral("SELECT uid FROM Card_files WHERE cardUid = ?"), {kCardUid}).textOr();
    const std::string fileUid =
            db.database()
                    .scalar(QStringLiteral("SELECT fileUid FROM Card_files WHERE cardUid = ?"), {kCardUid})
                    .textOr()
                    .toStdString();
    // Its row and its 50 MB travel with the next syncs: the row to Ann's copy of the card, the bytes
    // to the server (from where Ann's program downloads them).
    std::optional<Json> file;
    std::optional<std::string> bytes;
    (void)waitUntil(
            [&] {
                if (runSync(SyncRequest{false}) != std::nullopt) return false;
                file = server.record(kAnn, "card_files", fileRow.toStdString());
                bytes = server.attachment(kLogin, fileUid);
                return file.has_value() && bytes.has_value();
            },
            30000);
    ASSERT_TRUE(file) << "the file reaches the colleague's account";
    EXPECT_EQ(field(*file, "FileName"), "plan.pdf");
    EXPECT_EQ(field(*file, "FileUID"), fileUid);
    ASSERT_TRUE(bytes) << "the file's bytes reach the server";
    EXPECT_EQ(bytes->size(), 52'428'800u);
    // The discussion window opened with the new file; it closes again.
    for (auto *sheet : window->findChildren<QWidget *>(QStringLiteral("card-chat-sheet"))) kit::closeRoute(sheet);
    cwsSettle(db);
    w = window->findChild<CardDetailsWindow *>();
    ASSERT_TRUE(w);

    // I move it to "Doing".
    cardPickers().move = [](QWidget *, QList<std::pair<QString, QString>>, QString,
                            bool) -> QCoro::Task<std::optional<QString>> { co_return kDoing; };
    vel::test::waitFor(w->pickMove());
    cwsSettle(db);
    EXPECT_TRUE(annSees([](const Json &j) { return QString::fromStdString(field(j, "Stage")) == kDoing; }));

    // I archive it as done; the window closes.
    w = window->findChild<CardDetailsWindow *>();
    if (!w) w = open();
    ASSERT_TRUE(w);
    cardPickers().archive = [](QWidget *) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("SuccessStage");
    };
    vel::test::waitFor(w->archiveOrRestore());
    cwsSettle(db);
    EXPECT_TRUE(annSees([](const Json &j) { return field(j, "Stage") == "SuccessStage"; }));
    EXPECT_TRUE(waitUntil([&] {
        for (auto *cw : window->findChildren<CardDetailsWindow *>())
            if (kit::Route::of(cw) && kit::Route::of(cw)->isActive()) return false;
        return true;
    }));
}

} // namespace
} // namespace card_window_story_test
