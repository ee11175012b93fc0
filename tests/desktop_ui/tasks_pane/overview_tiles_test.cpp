// The overview trees of the tasks pane as widgets under real pointer events: badges and stars,
// the long-press drag that reorders, refuses foreign rows and scrolls near the edges, the arrow
// that folds sub-projects, and the row action with the row's path.

#include "core/l10n/app_localizations.h"
#include "desktop_ui/tasks_pane/overview_tiles.h"
#include "support/fake_clock.h"
#include "support/wait.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::overview;

namespace {

// Builds one row with its subtree. The loop sets the parent uid of the direct children only;
// deeper levels are right because each child was itself built by this helper. The children are
// taken by value, so the caller's list is left unchanged. A favourites entry is marked as
// favourite as well, while a test that wants a starred own project sets that flag alone.
OverviewItem item(const char *uid, double order, QList<OverviewItem> children = {}, bool favoriteEntry = false) {
    OverviewItem i;
    i.uid = QString::fromLatin1(uid);
    i.name = QStringLiteral("Project ") + i.uid;
    i.order = order;
    i.favoriteEntry = favoriteEntry;
    i.favorite = favoriteEntry;
    for (OverviewItem &c : children) c.parentUid = i.uid;
    i.subElements = std::move(children);
    return i;
}

// A window with a scroll area holding the favourites above the own projects, as the pane has.
struct TilesFixture : ::testing::Test {
    ScopedLanguage lang{QStringLiteral("en")};
    // Declared before the window and so destroyed after it, because the tile widgets are given its
    // address.
    vel::test::FakeTimerSource timers;
    QWidget window;
    QScrollArea *scroll = nullptr;
    // Null until build() runs; after that the widget tree under the window owns both lists, so
    // nothing here deletes them.
    OverviewTiles *favorites = nullptr;
    OverviewTiles *mine = nullptr;
    QList<OverviewDropRequest> mineDrops, favoriteDrops;
    QList<std::pair<QString, bool>> collapses;
    QList<QList<int>> actions;
    // Goes up by one when a drag takes the lock and down by one when it lets go. A value of 0
    // after a drag therefore shows that the calls were balanced, not merely that an unlock
    // happened.
    int locks = 0;

    // The returned callbacks keep a reference to the drops list and to the fixture, so both must
    // still exist whenever a tile calls back. The two lists get separate drop records, which lets
    // a test tell which of them made a request.
    OverviewOptions options(bool favoritesList, QList<OverviewDropRequest> &drops) {
        OverviewOptions o;
        o.timers = &timers;
        o.navigationStyle = true;
        o.isDraggable = true;
        o.allowNesting = !favoritesList;
        o.isFavoritesList = favoritesList;
        o.rowPrefix = favoritesList ? QStringLiteral("favorite_") : QStringLiteral("project_");
        // A list takes just the rows of its own kind: the favourites want entries flagged as such,
        // the own projects want the others. This is what makes a row foreign to the other list.
        o.canAcceptItem = [favoritesList](const OverviewItem &i) { return i.favoriteEntry == favoritesList; };
        o.config.onAcceptWithDetails = [&drops](const OverviewDropRequest &r) { drops << r; };
        o.onCollapsedChanged = [this](const QString &uid, bool c) { collapses << std::make_pair(uid, c); };
        o.onItemAction = [this](OverviewItem, QList<int> path) -> QCoro::Task<> {
            actions << path;
            co_return;
        };
        o.dragLock = [this](bool on) { locks += on ? 1 : -1; };
        // B is left out on purpose for the tests that need a row without a counter.
        o.counters = {{QStringLiteral("A"), 3}, {QStringLiteral("C"), 120}};
        return o;
    }

    // Call it once per test and before the other helpers, which dereference the pointers set here.
    // The small height used by the scrolling test makes the rows overflow the viewport.
    void build(QList<OverviewItem> own, QList<OverviewItem> favs = {item("F1", 1, {}, true), item("F2", 2, {}, true)},
               int height = 600) {
        window.resize(320, height);
        auto *outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea(&window);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto *inner = new QWidget;
        auto *col = new QVBoxLayout(inner);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(8);
        favorites = new OverviewTiles(favs, options(true, favoriteDrops), inner);
        mine = new OverviewTiles(own, options(false, mineDrops), inner);
        col->addWidget(favorites);
        col->addWidget(mine);
        // The stretch takes up spare height, so the rows keep their natural size at the top and
        // offsets of a few pixels from a row's centre stay meaningful.
        col->addStretch(1);
        scroll->setWidget(inner);
        outer->addWidget(scroll);
        // The window has to be shown, because isVisible() is false for a widget whose ancestors
        // are hidden and many checks rely on it.
        window.show();
        settle();
    }
    void settle() {
        // Handling one batch of events can post another, such as a layout request that leads to
        // resizes, so a single pass might leave the geometry stale.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    OverviewTileLine *line(OverviewTiles *list, const char *uid) {
        return list->tile(QString::fromLatin1(uid))->line();
    }
    // Gives global coordinates, since the pointer may end up over another row or list than the one
    // pressed. A positive y offset points into the lower half of the widget, a negative one into
    // the upper half.
    QPoint centre(QWidget *w, QPoint offset = {}) { return w->mapToGlobal(w->rect().center() + offset); }

    // A long press on a row starts its drag.
    OverviewTileLine *grab(OverviewTiles *list, const char *uid) {
        OverviewTileLine *l = line(list, uid);
        QTest::mousePress(l, Qt::LeftButton, Qt::NoModifier, l->rect().center());
        // Moves the fake clock far enough for the long press to fire without real waiting. The
        // button stays down afterwards, so the caller decides how the drag ends.
        timers.advance(500);
        settle();
        return l;
    }
    void moveTo(OverviewTileLine *source, QPoint global) {
        // The event goes to the pressed row even when the pointer is over another one, as Qt does
        // while a button is held. The local position may therefore lie outside that row. A move
        // changes no button, hence NoButton, but the left one must be listed as held.
        QMouseEvent move(QEvent::MouseMove, QPointF(source->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(source, &move);
        settle();
    }
    void release(OverviewTileLine *source, QPoint global) {
        QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, source->mapFromGlobal(global));
        settle();
    }
};

TEST(CountElement, ShowsTheWholeNumberOrNothing) {
    const std::pair<int, QString> cases[] = {{0, ""}, {3, "3"}, {120, "120"}};
    for (const auto &[count, text] : cases) {
        CountElement badge(count, false);
        EXPECT_EQ(badge.text(), text);
        // Checks both directions: a count of 0 takes no room in the row, and any other listed
        // count does.
        EXPECT_EQ(badge.sizeHint().isEmpty(), count == 0) << count;
    }
    CountElement compact(2, true), plain(2, false);
    EXPECT_EQ(compact.badgeFont().pixelSize(), 12);
    EXPECT_EQ(plain.badgeFont().pixelSize(), 14);
    EXPECT_EQ(plain.badgeFont().weight(), QFont::Medium);
}

TEST_F(TilesFixture, RowsShowCountersStarsAndUnreadWeight) {
    OverviewItem a = item("A", 1);
    a.favorite = true;
    // Deliberately different from the 3 in the counters: the badge must show 3, so the counters
    // win over the item's own count.
    a.countElement = 2;
    build({a, item("B", 2), item("C", 3)});
    EXPECT_EQ(line(mine, "A")->badge()->text(), QStringLiteral("3"));
    EXPECT_EQ(line(mine, "B")->badge()->text(), QString()) << "no counter, no badge";
    EXPECT_EQ(line(mine, "C")->badge()->text(), QStringLiteral("120"));
    EXPECT_TRUE(line(mine, "A")->showsStar()) << "a favourite among the own projects carries the star";
    EXPECT_FALSE(line(favorites, "F1")->showsStar()) << "but not in the favourites list";
    EXPECT_TRUE(line(mine, "A")->bold());
    EXPECT_FALSE(line(mine, "B")->bold());
    // In the sidebar look the "more" button of a project shows only under the pointer.
    OverviewOptions o = mine->options();
    o.showHoverActions = true;
    mine->setOptions(o);
    mine->setItems(mine->items());
    EXPECT_FALSE(line(mine, "B")->moreButton()->isVisible());
    // Sent by hand so that the result doesn't depend on where the real cursor is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(line(mine, "B"), &enter);
    EXPECT_TRUE(line(mine, "B")->moreButton()->isVisible());
}

TEST_F(TilesFixture, ALongPressDragReordersWithOneDropRequest) {
    build({item("A", 1), item("B", 2), item("C", 3)});
    OverviewTileLine *c = grab(mine, "C");
    ASSERT_TRUE(mine->dragRunning());
    EXPECT_EQ(locks, 1) << "the navigation is locked while dragging";
    ASSERT_NE(mine->mirror(), nullptr);
    EXPECT_EQ(mine->mirror()->item().uid, QStringLiteral("C"));
    // Released where it was, it would stay: the hint starts below its upper neighbour.
    EXPECT_EQ(mine->dragState().targetUid(), QStringLiteral("B"));
    EXPECT_TRUE(mine->tile(QStringLiteral("B"))->bottomCursor()->isVisible());

    // Over the lower part of B the place stays; over A's lower half the cursor is between A and
    // B (B's top), over its upper half above A.
    moveTo(c, centre(line(mine, "B"), {0, 30}));
    EXPECT_TRUE(mine->tile(QStringLiteral("B"))->bottomCursor()->isVisible());
    // The gap between two rows has one representation, the top cursor of the lower row, so
    // hovering A moves the target to B.
    moveTo(c, centre(line(mine, "A"), {0, 8}));
    EXPECT_EQ(mine->dragState().targetUid(), QStringLiteral("B"));
    EXPECT_TRUE(mine->tile(QStringLiteral("B"))->topCursor()->isVisible());
    moveTo(c, centre(line(mine, "A"), {0, -8}));
    EXPECT_EQ(mine->dragState().targetUid(), QStringLiteral("A"));
    EXPECT_TRUE(mine->tile(QStringLiteral("A"))->topCursor()->isVisible());
    release(c, centre(line(mine, "A"), {0, -8}));
    ASSERT_EQ(mineDrops.size(), 1);
    // The position is an index among the siblings without the dragged row: above A is 0, and the
    // empty parent means the top level.
    EXPECT_EQ(mineDrops[0], (OverviewDropRequest{"C", "", 0}));
    EXPECT_FALSE(mine->dragRunning());
    EXPECT_EQ(locks, 0);
    EXPECT_EQ(mine->mirror(), nullptr);
    EXPECT_FALSE(mine->tile(QStringLiteral("A"))->topCursor()->isVisible()) << "the hint is gone after the drop";
    EXPECT_GT(mine->tile(QStringLiteral("C"))->height(), 0) << "the dragged row is back";
}

TEST_F(TilesFixture, AReleaseWithoutMovingDropsNothingAndATapOpens) {
    build({item("A", 1), item("B", 2)});
    QList<QString> opened;
    // Starts from the current options because setOptions() takes a whole set; a fresh one would
    // lose the callbacks and the fake timers.
    OverviewOptions o = mine->options();
    o.onOpen = [&](const OverviewItem &i) { opened << i.uid; };
    mine->setOptions(o);
    OverviewTileLine *a = grab(mine, "A");
    release(a, centre(a));
    EXPECT_TRUE(mineDrops.isEmpty());
    EXPECT_TRUE(opened.isEmpty()) << "a long press is no tap";
    // The fake clock stands still between press and release, so this click cannot become a long
    // press.
    QTest::mouseClick(line(mine, "B"), Qt::LeftButton);
    EXPECT_EQ(opened, QList<QString>{QStringLiteral("B")});
}

TEST_F(TilesFixture, ForeignRowsShowNoHintAndTakeNoDrop) {
    build({item("A", 1), item("B", 2, {item("B1", 1)})});
    // A favourite over the own projects: refused there.
    OverviewTileLine *f = grab(favorites, "F2");
    moveTo(f, centre(line(mine, "B"), {0, 10}));
    moveTo(f, centre(line(mine, "A")));
    EXPECT_FALSE(mine->tile(QStringLiteral("A"))->topCursor()->isVisible());
    release(f, centre(line(mine, "A")));
    EXPECT_TRUE(mineDrops.isEmpty());
    // The list where the drag began must stay silent too: a release over a refusing list is not
    // turned into a reorder at home.
    EXPECT_TRUE(favoriteDrops.isEmpty());
    // A project over its own child: no hint, no drop.
    OverviewTileLine *b = grab(mine, "B");
    // Crosses a row of the same list first, so the checks below also show that a place passed
    // earlier is not used when the release is over the child.
    moveTo(b, centre(line(mine, "A")));
    QWidget *child = mine->tile(QStringLiteral("B1"))->line();
    moveTo(b, centre(child, {0, 10}));
    release(b, centre(child));
    EXPECT_TRUE(mineDrops.isEmpty());
    EXPECT_TRUE(mine->dragState().targetUid().isEmpty());
}

TEST_F(TilesFixture, NearTheEdgesTheScrollAreaScrollsAndStopsAtItsEnd) {
    QList<OverviewItem> many;
    for (int i = 0; i < 30; ++i) many << item(qPrintable(QStringLiteral("P%1").arg(i)), i);
    build(many, {item("F1", 1, {}, true)}, 200);
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100);
    // Starts away from both ends, leaving room for one full step up before the range runs out.
    bar->setValue(100);
    settle();
    OverviewTiles *list = mine;
    OverviewTileLine *source = nullptr;
    // Looks for the first row that is not clipped by the viewport, as its visible height equals
    // its full height. With the bar at 100 the first rows of the list may be scrolled out of
    // sight, and the press should land on a row that can be seen.
    for (OverviewTileLine *l : list->lines())
        if (l->visibleRegion().boundingRect().height() == l->height()) {
            source = l;
            break;
        }
    ASSERT_NE(source, nullptr);
    source = grab(list, qPrintable(source->tile()->item().uid));
    const QPoint top = scroll->viewport()->mapToGlobal(QPoint(50, 0));
    moveTo(source, top + QPoint(0, 20)); // 10 % of 200 below the top edge
    EXPECT_DOUBLE_EQ(list->autoScrollSpeed(), -12);
    timers.advance(16);
    // One timer period applies the speed once: 100 - 12 = 88.
    EXPECT_EQ(bar->value(), 88);
    moveTo(source, top);
    EXPECT_DOUBLE_EQ(list->autoScrollSpeed(), -20);
    // Ten periods at 20 would cover 200, but only 88 are left, so the bar reaches 0 on the fifth
    // step and must stay there.
    timers.advance(16 * 10);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(timers.pending(), 0) << "at the end of the range the timer stops";
    moveTo(source, scroll->viewport()->mapToGlobal(scroll->viewport()->rect().center()));
    EXPECT_DOUBLE_EQ(list->autoScrollSpeed(), 0);
    list->cancelDrag();
    EXPECT_EQ(locks, 0);
}

TEST_F(TilesFixture, TheArrowFoldsAtOnceAndAStalePageUpdateDoesNotReopen) {
    build({item("A", 1), item("B", 2, {item("B1", 1)})});
    OverviewTile *b = mine->tile(QStringLiteral("B"));
    // The list is flat and includes nested rows: A, B and B1.
    EXPECT_EQ(mine->lines().size(), 3);
    const QPoint arrow = b->line()->arrowRect().center();
    QTest::mouseClick(b->line(), Qt::LeftButton, Qt::NoModifier, arrow);
    // The state flips with the click, while the children are hidden only once the animation ends,
    // which is why the visibility check has to wait.
    EXPECT_TRUE(b->isCollapsed());
    EXPECT_EQ(collapses, (QList<std::pair<QString, bool>>{{QStringLiteral("B"), true}}));
    ASSERT_TRUE(vel::test::waitUntil([&] { return !b->children()->isVisible(); })) << "folded after the animation";
    // The page still carries the old flag: the row stays folded.
    mine->setItems({item("A", 1), item("B", 2, {item("B1", 1)})});
    EXPECT_TRUE(b->isCollapsed());
    // The page caught up, then another view unfolds it.
    OverviewItem folded = item("B", 2, {item("B1", 1)});
    folded.collapsed = true;
    mine->setItems({item("A", 1), folded});
    EXPECT_TRUE(b->isCollapsed());
    // The same items as in the stale update, with the opposite result. A local fold holds out
    // against the old flag until an update has confirmed it; from then on the incoming flag
    // decides again.
    mine->setItems({item("A", 1), item("B", 2, {item("B1", 1)})});
    EXPECT_FALSE(b->isCollapsed());
    EXPECT_EQ(mine->tile(QStringLiteral("B")), b) << "rows are kept across updates";
}

TEST_F(TilesFixture, ARightClickRunsTheRowActionWithTheRowsPath) {
    build({item("A", 1), item("B", 2, {item("B1", 1), item("B2", 2)})});
    QTest::mouseClick(line(mine, "A"), Qt::RightButton);
    QTest::mouseClick(line(mine, "B2"), Qt::RightButton);
    // Stops the test unless both actions have arrived, since the indexing below needs two entries.
    ASSERT_TRUE(vel::test::waitUntil([&] { return actions.size() == 2; }));
    EXPECT_EQ(actions[0], (QList<int>{0}));
    // The path holds indexes from the top level down: B is at 1, and B2 is at 1 among B's
    // children.
    EXPECT_EQ(actions[1], (QList<int>{1, 1}));
}

TEST_F(TilesFixture, AReplacedListWithoutTheDraggedRowEndsTheDrag) {
    build({item("A", 1), item("B", 2)});
    grab(mine, "B");
    ASSERT_TRUE(mine->dragRunning());
    // Takes the dragged row away while the button is still down. No release follows, so the list
    // itself has to end the drag, give back the lock and clear the hint.
    mine->setItems({item("A", 1)});
    ASSERT_TRUE(vel::test::waitUntil([&] { return !mine->dragRunning(); }));
    EXPECT_EQ(locks, 0);
    EXPECT_TRUE(mine->dragState().targetUid().isEmpty());
}

} // namespace
