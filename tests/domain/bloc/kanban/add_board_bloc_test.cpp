// The board form: the name validator in four languages and its focus guard, saving a new board
// (two full syncs with a reset between them), the favourite-only store of a member's properties,
// and a save the store refuses.
#include "kanban_fixture.h"

#include "core/l10n/app_localizations.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "domain/bloc/boards/add_board/add_board_bloc.h"
#include "domain/stream/event_buses.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

using namespace vel;
using namespace vel::test;

namespace add_board_bloc_test {

// Counts the calls and drops the type and value, so a test can tell whether a save reported an
// achievement, and how often, but not which one.
class CountingAchievements final : public AchievmentService {
public:
    int added = 0;
    void addValue(AchievmentType, qint64) override { ++added; }
};

class AddBoardTest : public KanbanFixture {
protected:
    // The base set-up comes first because the form is built from its stores, its sync double and
    // its database path.
    void SetUp() override {
        KanbanFixture::SetUp();
        employees = std::make_unique<EmployeesServiceImpl>(std::make_shared<EmployeesHelper>(svc, users));
        form = std::make_unique<AddBoardBloc>(
                AddBoardBlocServices{*boards, *employees, *users, sync, nullptr, achievements, svc.databasePath(), {}});
    }
    // The form has to finish closing and be destroyed before the base fixture takes down the
    // stores it was built on.
    void TearDown() override {
        vel::test::waitFor(form->close());
        form.reset();
        KanbanFixture::TearDown();
    }
    // Opens the form and waits until it is loaded. Adding the event returns before the result is
    // there, so the helper polls for a serial above the one seen beforehand; an absent form counts
    // as 0. Comparing serials matters when one test opens the form twice: the form left by the
    // first round must not pass for the second.
    void init(std::optional<BoardElement> board, BoardsOptions option) {
        const quint64 before = form->form() ? form->form()->serial : 0;
        form->add(InitBoardEvent{std::move(board), option});
        ASSERT_TRUE(waitUntil([&] { return form->form() && form->form()->serial > before; }));
    }
    // Declared before the form, so that members being destroyed in reverse order could never leave
    // the form with a dead employees service.
    std::unique_ptr<EmployeesServiceImpl> employees;
    CountingAchievements achievements;
    std::unique_ptr<AddBoardBloc> form;
};

TEST_F(AddBoardTest, ABlankNameFailsInFourLanguagesButNotWhileTheFieldHasTheFocus) {
    const struct {
        const char *lang, *text;
    } cases[] = {{"en", "Enter board name"},
                 {"ru", "Введите имя доски"},
                 {"pt", "Digite o nome do quadro"},
                 {"es", "Ingrese el nombre del tablero"}};
    // The language object lives for one pass, so it is destroyed before the next language is set.
    // Three blanks and an absent name must give the same message, while " x " passes because
    // something remains once the blanks are ignored.
    for (const auto &c : cases) {
        ScopedLanguage language(QString::fromUtf8(c.lang));
        EXPECT_EQ(form->validateBoardName(QStringLiteral("   ")), std::optional<QString>(QString::fromUtf8(c.text)));
        EXPECT_EQ(form->validateBoardName(std::nullopt), std::optional<QString>(QString::fromUtf8(c.text)));
        EXPECT_FALSE(form->validateBoardName(QStringLiteral(" x ")));
    }
    ScopedLanguage language(QStringLiteral("en"));
    // The same blank text is checked three ways: with the focus it gives no message, after the
    // restore call it gives one although the focus never left, and losing the focus then returns
    // true.
    form->nameFocusChanged(true);
    EXPECT_FALSE(form->validateBoardName(QStringLiteral(" "))) << "hidden while typing";
    form->restoreBoardNameValidation();
    EXPECT_TRUE(form->validateBoardName(QStringLiteral(" ")));
    EXPECT_TRUE(form->nameFocusChanged(false)) << "leaving the field after a failure validates again";
}

// The colour and the member are checked in the form first and in the stored row afterwards, so a
// failure shows which half of the path lost the value.
TEST_F(AddBoardTest, ANewBoardIsStoredWithItsMembersAndSyncedTwiceAroundAReset) {
    init(std::nullopt, BoardsOptions::addBoard);
    // The row is later looked up by the exact name 'New board', so the outer blanks must be gone
    // and the inner run of three reduced to one.
    form->setName(QStringLiteral("  New   board "));
    // Given in lower case without the hash; the form must turn it into "#A1B2C3", and that same
    // text must reach the row.
    form->add(ChooseColorEvent{QStringLiteral("a1b2c3")});
    Persons ann;
    ann.email = QStringLiteral("ann@x.com");
    ann.role = BoardRole::writer;
    // With the first flag false and the second true the person is added; the removals further down
    // pass true and false instead.
    form->add(ChangeBoardMemberEvent{ann, std::nullopt, false, true, false});
    // Two entries are the owner, which the form puts in by itself, and the added writer. The
    // colour is read after this wait because its event was queued earlier.
    ASSERT_TRUE(waitUntil([&] { return form->form()->members && form->form()->members->size() == 2; }));
    EXPECT_EQ(form->form()->color, std::optional<QString>(QStringLiteral("#A1B2C3")));
    form->add(AddBoardToDBEvent{});
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 2; }));
    EXPECT_TRUE(sync.requests[0].isFullSync && sync.requests[1].isFullSync);
    const auto row = db().query(QStringLiteral("SELECT * FROM Boards WHERE name = 'New board'"));
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row.front().value("color").textOr(), QStringLiteral("#A1B2C3"));
    // The column holds the added writer alone: the owner is in the form's member list but must not
    // be written among the writers.
    EXPECT_EQ(row.front().value("writes").textOr(), QStringLiteral("ann@x.com"));
    EXPECT_EQ(achievements.added, 1) << "the owner and one more member";
    // An empty name shows that the form was cleared once the board had been saved.
    EXPECT_TRUE(form->name().isEmpty());
}

TEST_F(AddBoardTest, AReaderOfTheBoardStoresOnlyTheFavouriteFlag) {
    Board b = board(QStringLiteral("B"), QStringLiteral("boss@x.com"));
    // The signed-in user becomes a reader of someone else's board. The favourite starts at 0, so
    // the 1 expected at the end can come from nothing but this save.
    db().execute(QStringLiteral("UPDATE Boards SET reads = 'me@x.com', favorite = 0 WHERE uid = 'B'"));
    BoardElement element;
    element.uid = QStringLiteral("B");
    element.name = b.name;
    element.creatorEmail = QStringLiteral("boss@x.com");
    init(element, BoardsOptions::boardProperties);
    // The form accepts the new name; it is the save that must leave it out, which is why the check
    // reads the table and not the form.
    form->setName(QStringLiteral("Renamed by a reader"));
    form->add(SwitchFavoriteEvent{true});
    form->add(AddBoardToDBEvent{});
    // A sync is requested even when just the favourite was stored, which makes it a usable sign
    // that the save is through.
    ASSERT_TRUE(waitUntil([&] { return !sync.requests.empty(); }));
    EXPECT_EQ(value(QStringLiteral("SELECT name FROM Boards WHERE uid = 'B'")).textOr(), b.name);
    EXPECT_EQ(count(QStringLiteral("SELECT favorite FROM Boards WHERE uid = 'B'")), 1);
}

TEST_F(AddBoardTest, AWriterClosingTheEditFormStoresOnlyTheFavouriteNeverTheBoard) {
    Board b = board(QStringLiteral("W"), QStringLiteral("boss@x.com"));
    db().execute(QStringLiteral("UPDATE Boards SET writes = 'me@x.com', reads = 'ann@x.com', favorite = 0, "
                                "comment = 'kept' WHERE uid = 'W'"));
    BoardElement element;
    element.uid = QStringLiteral("W");
    element.name = b.name;
    element.comment = QStringLiteral("kept");
    element.creatorEmail = QStringLiteral("boss@x.com");
    // The edit mode (as a stale menu may open it): the writer still may not edit the board.
    init(element, BoardsOptions::editBoard);
    // The member list is dereferenced in the wait below, so the test stops here if the form has
    // none.
    ASSERT_TRUE(form->form()->members);
    form->setName(QStringLiteral("Renamed by a writer"));
    form->setDescription(QStringLiteral("changed"));
    form->add(ChooseColorEvent{QStringLiteral("#112233")});
    Persons eve;
    eve.email = QStringLiteral("eve@x.com");
    eve.role = BoardRole::admin;
    form->add(ChangeBoardMemberEvent{eve, std::nullopt, false, true, false});
    form->add(SwitchFavoriteEvent{true});
    // The favourite event was added last, so waiting for it shows that the edits had their turn in
    // the form. Without this wait, unchanged columns could merely mean that the save came too
    // early.
    ASSERT_TRUE(waitUntil([&] { return form->form()->isFavorite && form->form()->members->size() >= 3; }));
    form->add(AddBoardToDBEvent{});
    ASSERT_TRUE(waitUntil([&] { return !sync.requests.empty(); }));
    const auto stored = db().query(QStringLiteral("SELECT * FROM Boards WHERE uid = 'W'"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().value("name").textOr(), b.name);
    EXPECT_EQ(stored.front().value("comment").textOr(), QStringLiteral("kept"));
    EXPECT_EQ(stored.front().value("color").textOr(), b.color);
    // An empty text means that the admin added in the form was not written to the board.
    EXPECT_EQ(stored.front().value("admins").textOr(), QString());
    EXPECT_EQ(stored.front().value("favorite").intOr(), 1);
}

TEST_F(AddBoardTest, ASaveTheStoreRefusesSaysBoardNotSavedAndSkipsTheAchievementAndTheSync) {
    // No board row has this uid, yet the creator is the signed-in user. The owner's rights are
    // therefore met and the refusal comes from the store.
    BoardElement missing;
    missing.uid = QStringLiteral("GONE");
    missing.creatorEmail = kBoardsMe;
    init(missing, BoardsOptions::editBoard);
    form->setName(QStringLiteral("Anything"));
    form->add(AddBoardToDBEvent{});
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<ErrorAddBoardState>(form->state()); }));
    EXPECT_TRUE(std::get<ErrorAddBoardState>(form->state()).notSaved);
    // A count of zero proves little straight after the error state, so pending work gets time to
    // run before the two checks that nothing happened.
    settle();
    EXPECT_EQ(achievements.added, 0);
    EXPECT_TRUE(sync.requests.empty());
}

TEST_F(AddBoardTest, ACoverChosenAfterAColourIsStoredUnderTheNewBoardBetweenTheTwoMarkers) {
    const QString picture = env.path(QStringLiteral("pick.png"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(picture));
    std::vector<std::pair<QString, bool>> markers;
    // The uid of the new board is not known yet, so the listener records what it gets and the
    // comparison waits until the row has been read. The subscription is held in a local to last
    // through the save.
    auto bus = BoardsEventBus::instance().listen([&](const BoardsEventBus::EventPtr &e) {
        if (const auto *c = dynamic_cast<const BoardSaveCoverEvent *>(e.get()))
            markers.emplace_back(c->boardUid, c->saved);
    });
    init(std::nullopt, BoardsOptions::addBoard);
    form->setName(QStringLiteral("With cover"));
    form->add(ChooseColorEvent{QStringLiteral("#112233")});
    form->add(SetBoardCoverEvent{picture, false, 3});
    ASSERT_TRUE(waitUntil([&] { return form->form()->cover.has_value(); }));
    // Colour and cover exclude each other: choosing the cover has to clear the colour picked just
    // before, in the form here and in the row below.
    EXPECT_FALSE(form->form()->color.has_value());
    form->add(AddBoardToDBEvent{});
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 2; }));
    const auto row = db().query(QStringLiteral("SELECT uid, color, stock FROM Boards WHERE name = 'With cover'"));
    ASSERT_EQ(row.size(), 1u);
    const QString uid = row.front().value("uid").textOr();
    EXPECT_EQ(row.front().value("color").textOr(), QString());
    EXPECT_EQ(row.front().value("stock").intOr(), 3);
    // The copy is named after the board's uid and not after pick.png, and it lies directly in the
    // database folder.
    const QString stored = QDir(svc.databasePath()).filePath(uid + QStringLiteral(".png"));
    EXPECT_TRUE(QFileInfo(stored).isFile());
    EXPECT_EQ(value(QStringLiteral("SELECT pathToFile FROM Board_photo WHERE uid = ?"), {uid}).textOr(), stored);
    // Both markers carry the new board's uid, with false before true; a swapped or missing marker
    // fails the comparison, since the vector is compared in order.
    EXPECT_EQ(markers, (std::vector<std::pair<QString, bool>>{{uid, false}, {uid, true}}));
}

TEST_F(AddBoardTest, AnEditedBoardLosesItsStoredCoverOnlyWhenAColourReplacesIt) {
    const QString uid = QStringLiteral("0A0B0C0D-0000-4000-8000-000000000001");
    Board b = board(uid);
    const QString stored = QDir(svc.databasePath()).filePath(uid + QStringLiteral(".png"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(stored));
    db().execute(QStringLiteral("INSERT INTO Board_photo (uid, usn, pathToFile) VALUES (?, 5, ?)"), {uid, stored});
    BoardElement element;
    element.uid = uid;
    element.name = b.name;
    element.creatorEmail = kBoardsMe;
    // One round of opening, optionally recolouring, and saving. Old requests are cleared first,
    // otherwise the second round would take the first round's sync for its own and check the files
    // too early.
    const auto editOnce = [&](std::optional<QString> colour) {
        sync.requests.clear();
        init(element, BoardsOptions::editBoard);
        // The form must have found the stored cover at each opening; without that, a cover missing
        // at the end would say nothing about the colour.
        ASSERT_EQ(form->form()->cover, std::optional<QString>(stored));
        form->setName(b.name);
        if (colour) {
            form->add(ChooseColorEvent{*colour});
            ASSERT_TRUE(waitUntil([&] { return !form->form()->cover; }));
        }
        form->add(AddBoardToDBEvent{});
        ASSERT_TRUE(waitUntil([&] { return !sync.requests.empty(); }));
        // Lets work that may still run after the sync request finish before the caller looks at
        // the file and its row.
        settle();
    };
    editOnce(std::nullopt);
    EXPECT_TRUE(QFileInfo(stored).isFile()) << "neither colour nor cover touched";
    EXPECT_EQ(value(QStringLiteral("SELECT pathToFile FROM Board_photo WHERE uid = ?"), {uid}).textOr(), stored);
    editOnce(QStringLiteral("#445566"));
    EXPECT_FALSE(QFileInfo(stored).exists());
    EXPECT_EQ(value(QStringLiteral("SELECT pathToFile FROM Board_photo WHERE uid = ?"), {uid}).textOr(), QString());
    EXPECT_EQ(value(QStringLiteral("SELECT color FROM Boards WHERE uid = ?"), {uid}).textOr(),
              QStringLiteral("#445566"));
}

TEST_F(AddBoardTest, TheOwnerEntryStaysAndAnAdminLeavesWithEveryEntryOfItsEmail) {
    init(std::nullopt, BoardsOptions::addBoard);
    ASSERT_TRUE(form->form()->members && form->form()->members->size() == 1);
    const Persons owner = form->form()->members->front();
    ASSERT_EQ(owner.role, BoardRole::owner);
    Persons ann;
    ann.email = QStringLiteral("ann@x.com");
    ann.role = BoardRole::admin;
    form->add(ChangeBoardMemberEvent{ann, std::nullopt, false, true, false});
    // Adding the same person twice is not merged: the owner and two equal entries make 3. One
    // removal must later take both, leaving 1.
    form->add(ChangeBoardMemberEvent{ann, std::nullopt, false, true, false});
    ASSERT_TRUE(waitUntil([&] { return form->form()->members->size() == 3; }));
    // The owner's removal is sent before the admin's, so it has had its turn when the count
    // reaches 1. Had it worked, the list would have ended up empty.
    form->add(ChangeBoardMemberEvent{owner, std::nullopt, true, false, false});
    form->add(ChangeBoardMemberEvent{ann, std::nullopt, true, false, false});
    ASSERT_TRUE(waitUntil([&] { return form->form()->members->size() == 1; }));
    EXPECT_EQ(form->form()->members->front().email, owner.email);
}

} // namespace add_board_bloc_test
