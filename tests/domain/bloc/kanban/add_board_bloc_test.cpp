// The board form: the name validator in four languages and its focus guard, saving a new board
// (two full syncs with a reset between them), the favourite-only store of a member's properties,
// and a save the store refuses.
#include "kanban_fixture.h"

#include "core/l10n/app_localizations.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "domain/bloc/boards/add_board/add_board_bloc.h"

using namespace vel;
using namespace vel::test;

namespace add_board_bloc_test {

class CountingAchievements final : public AchievmentService {
public:
    int added = 0;
    void addValue(AchievmentType, qint64) override { ++added; }
};

class AddBoardTest : public KanbanFixture {
protected:
    void SetUp() override {
        KanbanFixture::SetUp();
        employees = std::make_unique<EmployeesServiceImpl>(std::make_shared<EmployeesHelper>(svc, users));
        form = std::make_unique<AddBoardBloc>(
                AddBoardBlocServices{*boards, *employees, *users, sync, nullptr, achievements, svc.databasePath(), {}});
    }
    void TearDown() override {
        vel::test::waitFor(form->close());
        form.reset();
        KanbanFixture::TearDown();
    }
    void init(std::optional<BoardElement> board, BoardsOptions option) {
        const quint64 before = form->form() ? form->form()->serial : 0;
        form->add(InitBoardEvent{std::move(board), option});
        ASSERT_TRUE(waitUntil([&] { return form->form() && form->form()->serial > before; }));
    }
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
    for (const auto &c : cases) {
        ScopedLanguage language(QString::fromUtf8(c.lang));
        EXPECT_EQ(form->validateBoardName(QStringLiteral("   ")), std::optional<QString>(QString::fromUtf8(c.text)));
        EXPECT_EQ(form->validateBoardName(std::nullopt), std::optional<QString>(QString::fromUtf8(c.text)));
        EXPECT_FALSE(form->validateBoardName(QStringLiteral(" x ")));
    }
    ScopedLanguage language(QStringLiteral("en"));
    form->nameFocusChanged(true);
    EXPECT_FALSE(form->validateBoardName(QStringLiteral(" "))) << "hidden while typing";
    form->restoreBoardNameValidation();
    EXPECT_TRUE(form->validateBoardName(QStringLiteral(" ")));
    EXPECT_TRUE(form->nameFocusChanged(false)) << "leaving the field after a failure validates again";
}

TEST_F(AddBoardTest, ANewBoardIsStoredWithItsMembersAndSyncedTwiceAroundAReset) {
    init(std::nullopt, BoardsOptions::addBoard);
    form->setName(QStringLiteral("  New   board "));
    form->add(ChooseColorEvent{QStringLiteral("a1b2c3")});
    Persons ann;
    ann.email = QStringLiteral("ann@x.com");
    ann.role = BoardRole::writer;
    form->add(ChangeBoardMemberEvent{ann, std::nullopt, false, true, false});
    ASSERT_TRUE(waitUntil([&] { return form->form()->members && form->form()->members->size() == 2; }));
    EXPECT_EQ(form->form()->color, std::optional<QString>(QStringLiteral("#A1B2C3")));
    form->add(AddBoardToDBEvent{});
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 2; }));
    EXPECT_TRUE(sync.requests[0].isFullSync && sync.requests[1].isFullSync);
    const auto row = db().query(QStringLiteral("SELECT * FROM Boards WHERE name = 'New board'"));
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row.front().value("color").textOr(), QStringLiteral("#A1B2C3"));
    EXPECT_EQ(row.front().value("writes").textOr(), QStringLiteral("ann@x.com"));
    EXPECT_EQ(achievements.added, 1) << "the owner and one more member";
    EXPECT_TRUE(form->name().isEmpty());
}

TEST_F(AddBoardTest, AReaderOfTheBoardStoresOnlyTheFavouriteFlag) {
    Board b = board(QStringLiteral("B"), QStringLiteral("boss@x.com"));
    db().execute(QStringLiteral("UPDATE Boards SET reads = 'me@x.com', favorite = 0 WHERE uid = 'B'"));
    BoardElement element;
    element.uid = QStringLiteral("B");
    element.name = b.name;
    element.creatorEmail = QStringLiteral("boss@x.com");
    init(element, BoardsOptions::boardProperties);
    form->setName(QStringLiteral("Renamed by a reader"));
    form->add(SwitchFavoriteEvent{true});
    form->add(AddBoardToDBEvent{});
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
    ASSERT_TRUE(form->form()->members);
    form->setName(QStringLiteral("Renamed by a writer"));
    form->setDescription(QStringLiteral("changed"));
    form->add(ChooseColorEvent{QStringLiteral("#112233")});
    Persons eve;
    eve.email = QStringLiteral("eve@x.com");
    eve.role = BoardRole::admin;
    form->add(ChangeBoardMemberEvent{eve, std::nullopt, false, true, false});
    form->add(SwitchFavoriteEvent{true});
    ASSERT_TRUE(waitUntil([&] { return form->form()->isFavorite && form->form()->members->size() >= 3; }));
    form->add(AddBoardToDBEvent{});
    ASSERT_TRUE(waitUntil([&] { return !sync.requests.empty(); }));
    const auto stored = db().query(QStringLiteral("SELECT * FROM Boards WHERE uid = 'W'"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().value("name").textOr(), b.name);
    EXPECT_EQ(stored.front().value("comment").textOr(), QStringLiteral("kept"));
    EXPECT_EQ(stored.front().value("color").textOr(), b.color);
    EXPECT_EQ(stored.front().value("admins").textOr(), QString());
    EXPECT_EQ(stored.front().value("favorite").intOr(), 1);
}

TEST_F(AddBoardTest, ASaveTheStoreRefusesSaysBoardNotSavedAndSkipsTheAchievementAndTheSync) {
    BoardElement missing;
    missing.uid = QStringLiteral("GONE");
    missing.creatorEmail = kBoardsMe;
    init(missing, BoardsOptions::editBoard);
    form->setName(QStringLiteral("Anything"));
    form->add(AddBoardToDBEvent{});
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<ErrorAddBoardState>(form->state()); }));
    EXPECT_TRUE(std::get<ErrorAddBoardState>(form->state()).notSaved);
    settle();
    EXPECT_EQ(achievements.added, 0);
    EXPECT_TRUE(sync.requests.empty());
}

} // namespace add_board_bloc_test
