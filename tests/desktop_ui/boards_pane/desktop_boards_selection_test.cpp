// The boards pane's selection: its sections, the first selection after a synchronisation, the
// repair when the shown board goes, and what notifies.
#include "desktop_ui/boards_pane/desktop_boards_selection.h"

#include "domain/bloc/boards/boards_bloc.h"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::boards_pane;
using S = DesktopBoardsSection;

namespace desktop_boards_selection_test {

// Feeds hand-built board states to the selection controller and checks what it selects and how
// often it signals a change, with no database or widget involved. dbsBoard and dbsState build the
// state, synchronize hands it over, and select, clear or a further synchronize then moves the
// choice. The fixture connects to the signal before the test body runs, so the count includes the
// first synchronisation.
BoardElement dbsBoard(const QString &uid, QList<BoardElement> subs = {}) {
    BoardElement b;
    b.uid = uid;
    b.name = QStringLiteral("Board ") + uid;
    b.subElements = std::move(subs);
    return b;
}

// Favourites are given as bare uids and not checked against the two trees, which lets a test name
// a board that does not exist, such as "GONE".
LoadedBoardsState dbsState(QList<BoardElement> own, QList<BoardElement> shared, QStringList favorites) {
    LoadedBoardsState s;
    s.ownBoards = std::move(own);
    s.sharedBoards = std::move(shared);
    for (const QString &uid : favorites) {
        auto f = std::make_shared<FavoriteElement>();
        f->uidValue = uid;
        f->type = FavoriteType::board;
        s.favoriteBoards.push_back(f);
    }
    return s;
}

struct Selection : ::testing::Test {
    DesktopBoardsSelectionController c;
    int notified = 0;
    void SetUp() override {
        QObject::connect(&c, &DesktopBoardsSelectionController::changed, [this] { ++notified; });
    }
    // Gives an empty string when nothing is selected, so comparing uids never dereferences a null
    // board.
    QString selected() const { return c.selectedBoard() ? c.selectedBoard()->uid : QString(); }
};

TEST_F(Selection, SectionsWalkTheTreesDepthFirstAndFavouritesNeedABoard) {
    // A is a root in both trees and stays in both lists. In the own tree A11 comes before A2
    // because a branch is walked to its end first. Among the favourites GONE drops out and the
    // others keep their order.
    c.synchronize(dbsState({dbsBoard("A", {dbsBoard("A1", {dbsBoard("A11")}), dbsBoard("A2")}), dbsBoard("B")},
                           {dbsBoard("S"), dbsBoard("A")}, {"S", "GONE", "A1"}));
    EXPECT_EQ(c.sectionUids(S::own), (QStringList{"A", "A1", "A11", "A2", "B"}));
    EXPECT_EQ(c.sectionUids(S::shared), (QStringList{"S", "A"}));
    EXPECT_EQ(c.sectionUids(S::favorites), (QStringList{"S", "A1"})) << "a favourite in neither tree is left out";
    EXPECT_TRUE(c.synchronised());
    // The first board of the first non-empty section, favourites first.
    EXPECT_EQ(selected(), QStringLiteral("S"));
    EXPECT_EQ(c.selectedSection(), S::favorites);
    EXPECT_EQ(notified, 1);
    c.select(QStringLiteral("GONE"), S::favorites);
    EXPECT_EQ(notified, 1) << "a favourite whose board is in no tree cannot be selected";
}

TEST_F(Selection, SelectingInAnotherSectionMovesTheMarkAndTheSameChoiceNotifiesNoOne) {
    c.synchronize(dbsState({dbsBoard("A")}, {}, {"A"}));
    ASSERT_EQ(c.selectedSection(), S::favorites);
    // A in favourites is already the choice from the first synchronisation, so the count stays at
    // 1; the same uid under own is a new choice and brings it to 2.
    c.select(QStringLiteral("A"), S::favorites);
    EXPECT_EQ(notified, 1);
    c.select(QStringLiteral("A"), S::own);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(c.selectedSection(), S::own);
    c.select(QStringLiteral("A"), S::shared);
    EXPECT_EQ(notified, 2) << "the shared section does not list it";
}

TEST_F(Selection, ASynchronisationRefreshesTheShownBoardOrReplacesItWhenItWent) {
    c.synchronize(dbsState({dbsBoard("A"), dbsBoard("B")}, {}, {}));
    // B is not the first board, so keeping it can be told apart from choosing the first one
    // afresh.
    c.select(QStringLiteral("B"), S::own);
    auto renamed = dbsState({dbsBoard("A"), dbsBoard("B")}, {}, {});
    renamed.ownBoards[1].name = QStringLiteral("Renamed");
    c.synchronize(renamed);
    EXPECT_EQ(selected(), QStringLiteral("B"));
    EXPECT_EQ(c.selectedBoard()->name, QStringLiteral("Renamed"));
    // The board moved from own to shared: the section follows it.
    c.synchronize(dbsState({dbsBoard("A")}, {dbsBoard("B")}, {}));
    EXPECT_EQ(c.selectedSection(), S::shared);
    // B is now in neither tree, so the choice falls back to A, the first board left.
    c.synchronize(dbsState({dbsBoard("A")}, {}, {}));
    EXPECT_EQ(selected(), QStringLiteral("A"));
    const int before = notified;
    c.synchronize(dbsState({}, {}, {}));
    EXPECT_FALSE(c.selectedBoard());
    EXPECT_EQ(notified, before + 1) << "every synchronisation notifies";
}

TEST_F(Selection, ClearForgetsEverythingAndSignInAgainSelectsFirst) {
    c.synchronize(dbsState({dbsBoard("A"), dbsBoard("B")}, {}, {"B"}));
    // A is chosen although the favourite B would come first. Getting B after the clear therefore
    // proves that the old choice was forgotten.
    c.select(QStringLiteral("A"), S::own);
    c.setDragActive(true);
    c.clear();
    EXPECT_FALSE(c.selectedBoard());
    EXPECT_FALSE(c.synchronised());
    EXPECT_FALSE(c.dragActive());
    EXPECT_FALSE(c.contains(QStringLiteral("A")));
    c.synchronize(dbsState({dbsBoard("A"), dbsBoard("B")}, {}, {"B"}));
    EXPECT_EQ(selected(), QStringLiteral("B"));
    EXPECT_EQ(desktopBoardsSectionText(S::own), QStringLiteral("DesktopBoardsSection.own"));
}

} // namespace desktop_boards_selection_test
