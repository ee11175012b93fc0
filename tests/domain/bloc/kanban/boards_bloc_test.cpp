// The boards catalogue: drop resolution of own boards and favourites, the collapse write with
// its retries, and the service answers that show an error.
#include "kanban_fixture.h"

#include "data/services/favorite_service/favorite_service.h"
#include "domain/bloc/boards/boards_bloc.h"
#include "support/closed_holder.h"
#include "support/fake_clock.h"

using namespace vel;
using namespace vel::test;

namespace boards_bloc_test {

// The uid doubles as the name. Nothing here ties `parent` to `subs`: the caller nests a child and
// also names its parent, and both must agree, as in node("A", 0, "", {node("A1", 0, "A")}).
BoardElement node(const char *uid, double order, const char *parent = "", QList<BoardElement> subs = {}) {
    BoardElement b;
    b.uid = QString::fromLatin1(uid);
    b.name = b.uid;
    b.order = order;
    b.parentUid = QString::fromLatin1(parent);
    b.subElements = subs;
    return b;
}

// Uids follow the argument position, F0, F1 and so on, so a test can name an element by its
// starting index. The list keeps the given sequence; it is not sorted by order.
FavoriteBoards favorites(std::initializer_list<double> orders) {
    FavoriteBoards out;
    int i = 0;
    for (double o : orders) {
        auto f = std::make_shared<FavoriteElement>();
        f->uidValue = QStringLiteral("F%1").arg(i++);
        f->order = o;
        out << f;
    }
    return out;
}

TEST(BoardDrops, FavouriteOrdersTakeTheNeighboursMeanOrRenumberWhenTooLong) {
    // `to` is an index in the list after the moved element was taken out. In the last row F0
    // leaves 1.001953125 and 2, whose mean 1.5009765625 has ten decimals, so the list becomes F1,
    // F0, F2 with orders 0, 1, 2. `written` is 3 there although F0 and F2 end with the numbers
    // they had; `expected` is compared just for rows with one write.
    const struct {
        std::initializer_list<double> orders;
        int from, to;
        double expected;
        int written;
    } cases[] = {
            {{1, 2, 3}, 0, 1, 2.5, 1},         // between 2 and 3
            {{0, 1}, 0, 1, 2, 1},              // to the end
            {{0, 1, 2}, 2, 0, -1, 1},          // to the front
            {{1, 1.001953125, 2}, 0, 1, 0, 3}, // (1.001953125 + 1) / 2 needs 10 digits: renumbered
    };
    for (const auto &c : cases) {
        const FavoriteBoards list = favorites(c.orders);
        const auto r = BoardDrops::resolveFavorite(list, {QStringLiteral("F%1").arg(c.from), c.to});
        ASSERT_TRUE(r);
        EXPECT_EQ(int(r->changedOrders.size()), c.written);
        const auto moved = std::find_if(r->list.begin(), r->list.end(),
                                        [&](const auto &f) { return f->uid() == QStringLiteral("F%1").arg(c.from); });
        EXPECT_EQ(int(moved - r->list.begin()), c.to);
        if (c.written == 1) EXPECT_EQ((*moved)->order, c.expected);
        else
            for (int i = 0; i < r->list.size(); ++i) EXPECT_EQ(r->list[i]->order, i);
    }
    // An empty result means there is nothing to write. With a single element there is no other
    // place to go, so even index 3 moves nothing.
    EXPECT_FALSE(BoardDrops::resolveFavorite(favorites({5}), {QStringLiteral("F0"), 3})) << "the only favourite";
    EXPECT_FALSE(BoardDrops::resolveFavorite(favorites({0, 1}), {QStringLiteral("F0"), 0})) << "its own place";
}

TEST(BoardDrops, OwnBoardsRenumberBothSiblingListsAndRefuseACycle) {
    const QList<BoardElement> tree = {node("A", 0, "", {node("A1", 0, "A"), node("A2", 1, "A")}), node("B", 1),
                                      node("C", 2)};
    // To another parent: the new siblings 0..n, the old ones 0..m-1; only changed rows written.
    const auto moved = BoardDrops::resolve(tree, {QStringLiteral("A1"), QString(), 1});
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->parentUid, QString());
    EXPECT_EQ(moved->position, 1.0);
    QStringList top;
    for (const auto &b : moved->tree) top << b.uid;
    EXPECT_EQ(top, (QStringList{"A", "A1", "B", "C"}));
    QStringList written;
    for (const auto &[uid, order] : moved->changedOrders) written << QStringLiteral("%1=%2").arg(uid).arg(order);
    // The top level ends as A, A1, B, C: A keeps 0, B goes from 1 to 2, C from 2 to 3, and in the
    // old list A2 goes from 1 to 0. A1 itself is absent, because its new place is given by
    // parentUid and position.
    EXPECT_EQ(written, (QStringList{"B=2", "C=3", "A2=0"}));
    // Beyond the end of its own siblings: the last place.
    const auto last = BoardDrops::resolve(tree, {QStringLiteral("A"), QString(), 9});
    ASSERT_TRUE(last);
    // Taking A out leaves B and C, so index 9 is cut down to 2.
    EXPECT_EQ(last->tree.last().uid, QStringLiteral("A"));
    EXPECT_FALSE(BoardDrops::resolve(tree, {QStringLiteral("C"), QString(), 2})) << "its own place";
    // Under itself or one of its sub-boards: refused.
    EXPECT_FALSE(BoardDrops::resolve(tree, {QStringLiteral("A"), QStringLiteral("A"), 0}));
    EXPECT_FALSE(BoardDrops::resolve(tree, {QStringLiteral("A"), QStringLiteral("A2"), 0}));
}

class CountingFavorites final : public FavoriteService {
public:
    QCoro::Task<QList<std::shared_ptr<const FavoriteElement>>> getFavoriteBoards() override { co_return {}; }
    QCoro::Task<QList<std::shared_ptr<const FavoriteElement>>> getFavoriteProjects(QSet<QString>) override {
        co_return {};
    }
};

class BoardsBlocTest : public KanbanFixture {
protected:
    // The tests take ownBoards[0] for A, which rests on A having order 0 and B order 1.
    void SetUp() override {
        KanbanFixture::SetUp();
        board(QStringLiteral("A"), kBoardsMe, 0);
        board(QStringLiteral("B"), kBoardsMe, 1);
    }
    // Closing is awaited before the bloc is destroyed, and both come before the base class takes
    // down its part. `catalogue` is null in a test that builds its own holder.
    void TearDown() override {
        if (catalogue) vel::test::waitFor(catalogue->close());
        catalogue.reset();
        KanbanFixture::TearDown();
    }
    BoardsBloc &start() {
        catalogue = std::make_unique<BoardsBloc>(*boards, favs, sync, *users);
        catalogue->add(LoadBoardsEvent{});
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function returning a reference.
        EXPECT_TRUE(waitUntil([&] { return catalogue->loaded() != nullptr; }));
        return *catalogue;
    }
    CountingFavorites favs;
    std::unique_ptr<BoardsBloc> catalogue;
};

TEST_F(BoardsBlocTest, AFailingCollapseWriteIsRetriedAfterAGrowingPause) {
    ScopedFakeTime time;
    auto &c = start();
    {
        // The fault ends with this block. The write made at once and the one after 1000 ms fall
        // inside it and fail; the third, 2000 ms later, succeeds.
        sqlite::ScopedFault fault(1, true);
        c.add(UpdateBoardCollapsedEvent{QStringLiteral("A"), true});
        settle();
        EXPECT_TRUE(c.loaded()->ownBoards[0].collapsed) << "shown at once";
        EXPECT_EQ(time.timers.nextDueIn(), std::optional<qint64>(1000)) << "not at once";
        time.timers.advance(1000);
        settle();
        EXPECT_EQ(time.timers.nextDueIn(), std::optional<qint64>(2000)) << "the pause doubles";
    }
    time.timers.advance(2000);
    // A sync is requested once the write is stored, so the request marks the moment from which the
    // row can be checked.
    ASSERT_TRUE(waitUntil([&] { return !sync.requests.empty(); }));
    EXPECT_EQ(count(QStringLiteral("SELECT collapsed FROM Boards WHERE uid = 'A'")), 1);
    // A load meanwhile shows the stored value.
    c.add(LoadBoardsEvent{});
    settle();
    EXPECT_TRUE(c.loaded()->ownBoards[0].collapsed);
}

TEST_F(BoardsBlocTest, AFalseAnswerOfTheStoreShowsAnErrorAndAFailingSyncDoesNot) {
    auto &c = start();
    c.add(DeleteBoardEvent{QStringLiteral("NO-SUCH-BOARD")});
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<ErrorBoardsState>(c.state()); }));
    EXPECT_TRUE(sync.requests.empty());
    c.add(LoadBoardsEvent{});
    ASSERT_TRUE(waitUntil([&] { return c.loaded() != nullptr; }));
    sync.failWith = QStringLiteral("offline");
    c.add(DeleteBoardEvent{QStringLiteral("B")});
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return c.loaded() && c.loaded()->ownBoards.size() == 1; }));
    // An error state could still follow the updated list, so the negative check below means
    // something only after settling.
    settle();
    EXPECT_FALSE(std::holds_alternative<ErrorBoardsState>(c.state()))
            << "the board is deleted; the sync failure is logged";
}

TEST_F(BoardsBlocTest, QuickCollapseTogglesEndWithTheLastStoredAndALoadMeanwhileShowsThePendingValue) {
    auto &c = start();
    settle();
    const auto stored = [&] { return count(QStringLiteral("SELECT collapsed FROM Boards WHERE uid = 'A'")); };
    // With its sync held, the first write keeps the pass open. The toggles false, true, false,
    // false then replace one another as the pending value, and the row stays at 1 until the
    // release.
    sync.holdRuns = true;
    c.add(UpdateBoardCollapsedEvent{QStringLiteral("A"), true});
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 1; })) << "the first value is written, its sync held";
    EXPECT_EQ(stored(), 1);
    for (const bool v : {false, true, false, false}) c.add(UpdateBoardCollapsedEvent{QStringLiteral("A"), v});
    c.add(LoadBoardsEvent{});
    settle();
    EXPECT_FALSE(c.loaded()->ownBoards[0].collapsed) << "the pending value, not the stored one";
    EXPECT_EQ(stored(), 1);
    // Lifted before release(), so that the sync for the final value is not held as well.
    sync.holdRuns = false;
    sync.release();
    ASSERT_TRUE(waitUntil([&] { return stored() == 0 && sync.requests.size() == 2; }));
    settle();
    EXPECT_EQ(sync.requests.size(), 2u) << "one more pass for the four toggles, none after it";
}

TEST_F(BoardsBlocTest, OnlyBoardChangesOrACoverPictureReloadAndAFailedCopyClearsTheBusyFlag) {
    auto &c = start();
    settle();
    const auto nameOfA = [&] { return c.loaded()->ownBoards.value(0).name; };
    // Written past the bloc, so the new name can show up only through a reload; the name thus
    // tells whether an event caused one.
    db().execute(QStringLiteral("UPDATE Boards SET name = 'Renamed' WHERE uid = 'A'"));
    sync.publish(DataChangedEvent{{EntityType::tasks, EntityType::cards}});
    settle();
    EXPECT_EQ(nameOfA(), QStringLiteral("Board A")) << "no boards among the changes: no reload";
    sync.publish(BoardPhotoChangedEvent{});
    ASSERT_TRUE(waitUntil([&] { return nameOfA() == QStringLiteral("Renamed"); }));
    db().execute(QStringLiteral("UPDATE Boards SET name = 'Again' WHERE uid = 'A'"));
    sync.publish(DataChangedEvent{{EntityType::boards}});
    ASSERT_TRUE(waitUntil([&] { return nameOfA() == QStringLiteral("Again"); }));

    std::vector<bool> busy;
    auto watch = c.listen([&](const BoardsState &s) {
        if (const auto *l = std::get_if<LoadedBoardsState>(&s)) busy.push_back(l->busy);
    });
    c.add(DuplicateBoardEvent{QStringLiteral("NO-SUCH-BOARD"), QStringLiteral("Copy")});
    ASSERT_TRUE(waitUntil([&] { return busy.size() >= 2; }));
    settle();
    // The flag goes up once and down once, and the state stays a loaded one even though the copy
    // failed.
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    EXPECT_TRUE(std::holds_alternative<LoadedBoardsState>(c.state()));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Boards")), 2);
    EXPECT_TRUE(sync.requests.empty());
}

TEST_F(BoardsBlocTest, ClosedWhileReadingTheBoardsHolderIsNeverResumed) {
    // The page (or the window) goes while a read or a write of the holder is out; its answer
    // arrives after the holder was destroyed. A stored write still asks for its sync.
    struct Case {
        const char *what;
        BoardsEvent event;
        // Requests expected although the holder is gone: none for a read, one for a stored delete
        // or copy.
        std::size_t syncs;
    };
    const Case cases[] = {
            {"the list read", LoadBoardsEvent{}, 0},
            {"a delete", DeleteBoardEvent{QStringLiteral("B")}, 1},
            {"a copy", DuplicateBoardEvent{QStringLiteral("A"), QStringLiteral("Copy")}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sync.requests.clear();
        PoisonedHolder<BoardsBloc> holder;
        BoardsBloc &bloc = holder.make(*boards, favs, sync, *users);
        bloc.add(LoadBoardsEvent{});
        ASSERT_TRUE(waitUntil([&] { return bloc.loaded() != nullptr; }));
        // Lets the first load finish, so that the handler counted below belongs to the case's own
        // event.
        settle();
        {
            // Close and destroy must both happen inside this block: the held answers are let
            // through when it ends, and by then the holder has to be gone.
            HeldReads held(db());
            bloc.add(c.event);
            pump(5);
            ASSERT_GT(bloc.runningHandlers(), 0) << "the handler waits for the database";
            vel::test::waitFor(bloc.close());
            holder.destroy();
        }
        settle();
        EXPECT_TRUE(holder.untouched()) << "the handler wrote to its holder after it was gone";
        EXPECT_EQ(sync.requests.size(), c.syncs);
    }
}

} // namespace boards_bloc_test
