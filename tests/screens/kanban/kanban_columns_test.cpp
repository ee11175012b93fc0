// The board's columns and cards as a user drives them with the mouse, on a real board holder
// over a real database file: dropping cards and columns, the auto-scroll at the edges, the
// column sheets and menu, the tiles, the scroll to a new card and the move dialogs.
#include "domain/bloc/kanban/kanban_fixture.h"

#include "core/async/async.h"
#include "core/l10n/app_localizations.h"
#include "core/theme/theme_manager.h"
#include "desktop_ui/menus/desktop_dropdown.h"
#include "domain/bloc/add_card/add_card_cubit.h"
#include "domain/bloc/kanban/board_picker_cubits.h"
#include "domain/stream/event_buses.h"
#include "screens/kanban/columns/add_card_sheet.h"
#include "screens/kanban/columns/card_tile.h"
#include "screens/kanban/columns/column_sheets.h"
#include "screens/kanban/columns/kanban_card_list.h"
#include "screens/kanban/columns/kanban_column_widget.h"
#include "screens/kanban/columns/kanban_columns_view.h"
#include "screens/kanban/columns/move_dialogs.h"
#include "screens/home/app_scope.h"
#include "screens/kanban/kanban_archive_view.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/post_frame.h"
#include "sqlite/sqlite_error.h"
#include "support/fake_clock.h"

#include <QAbstractButton>
#include <QBackingStore>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace vel;
using namespace vel::kanban_ui;
using namespace vel::test;

namespace kanban_columns_test {

// Ten rounds, because handling one event can post another, queue a post-frame callback or call
// deleteLater(). The DeferredDelete events are sent by hand, since outside a running event loop
// processEvents() leaves them waiting. The count is fixed, so a widget that keeps posting work
// cannot hang a test.
void settleUi() {
    for (int i = 0; i < 10; ++i) {
        pump(0);
        kit::flushPostFrameCallbacks();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The pointer as the grabbing widget sees it: a press, moves with the button held, a release.
struct Pointer {
    // The widget that took the press. Moves and the release go to it wherever the pointer is, as
    // under Qt's implicit mouse grab, so a drag over another column is still delivered to the list
    // where it began. It is null outside a drag, so press() has to come before move() and
    // release().
    QWidget *grab = nullptr;
    void press(QWidget *w, QPoint global) {
        grab = w;
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, w->mapFromGlobal(global));
    }
    // The event is built by hand so that it reports the left button as held in buttons() while
    // button() is none, as a real drag move does. The local position may lie far outside the
    // grabbing widget; the global one tells where the pointer really is.
    void move(QPoint global) {
        QMouseEvent e(QEvent::MouseMove, QPointF(grab->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grab, &e);
    }
    // On a release the left button is named as the cause and buttons() is already empty. The grab
    // is dropped only after delivery, so the same Pointer can serve for a second drag in one test.
    void release(QPoint global) {
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(grab->mapFromGlobal(global)), QPointF(global), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grab, &e);
        grab = nullptr;
    }
};

// Sets up board B with three empty columns and one real view over the fixture's bloc and database.
// A test first writes its cards, then calls show(), drives the widgets and compares up to three
// layers: the holder's state (shownColumn), the list widget (uidsOfList) and the table (stored).
// View timers run on the fake clock, so an animation or auto-scroll moves only when a test
// advances it.
class ColumnsBoard : public KanbanFixture {
protected:
    // The fake timer source is installed before show() builds a view, so the view's timers are
    // taken from it and not from real time. The stages get orderNew 0, 1 and 2, which makes S1,
    // S2, S3 the starting order the tests count slots in.
    void SetUp() override {
        KanbanFixture::SetUp();
        TimerSource::setInstance(&timers);
        board(QStringLiteral("B"));
        stage(QStringLiteral("S1"), QStringLiteral("B"), 0);
        stage(QStringLiteral("S2"), QStringLiteral("B"), 1);
        stage(QStringLiteral("S3"), QStringLiteral("B"), 2);
    }
    // The order matters. The window goes first, because its view refers to the bloc and the
    // services of the fixture. settleUi() then runs deferred deletions while the fake timers and
    // the fixture still exist; only after that is the timer source reset and the base torn down.
    // Deleting a null window is harmless for tests that called no show().
    void TearDown() override {
        delete window;
        window = nullptr;
        settleUi();
        TimerSource::setInstance(nullptr);
        KanbanFixture::TearDown();
    }
    // Opens board B and puts one view into a window that owns it. Cards and stages a test needs
    // are written before this call, so that they are part of the board when it opens. A second
    // view in the same test first needs the old window deleted, because the pointer is simply
    // overwritten here.
    KanbanColumnsView &show(BoardUserRole role = BoardUserRole::owner, QSize size = QSize(1280, 720)) {
        open(QStringLiteral("B"));
        window = new KitWindow(size);
        view = new KanbanColumnsView(*bloc, window->page);
        KanbanColumnsServices s;
        s.prefs = prefs.get();
        s.boards = boards.get();
        s.user = users.get();
        s.settings = &settings;
        // A factory, not a shared cubit: each call makes a fresh one, so text or state from one
        // add-card sheet does not reach the next. It captures the fixture, which outlives the
        // window.
        s.addCard = [this] { return std::make_shared<AddCardCubit>(*cards, planner, *users, svc.databasePath()); };
        view->setServices(s);
        view->setRole(role);
        auto *layout = new QVBoxLayout(window->page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        settleUi();
        return *view;
    }
    KanbanCardList *list(const QString &column) { return view->cardList(column); }
    // Global coordinates of a card's middle. The optional rect is dereferenced unchecked, so index
    // has to name a card the list currently has a rect for.
    QPoint centre(const QString &column, int index) { return list(column)->paintedCardRect(index)->center().toPoint(); }
    // A point in the upper half of the card at index (a drop before it).
    QPoint above(const QString &column, int index) {
        // Three pixels below the top edge is well inside the upper half, which means "insert
        // before this card". The rect is read at the time of the call, so a gap that has opened
        // above the card is already counted in.
        const QRectF r = *list(column)->paintedCardRect(index);
        return QPoint(int(r.center().x()), int(r.top() + 3));
    }
    // The target is a function, not a point, because opening a gap shifts the cards below it: the
    // position measured before the first move may belong to another slot afterwards. The 12 px
    // move starts the drag, and only later moves choose a slot. At the end settle() lets the bloc
    // finish before settleUi() lets the widgets follow its state.
    void dragCard(const QString &column, int index, const std::function<QPoint()> &to) {
        Pointer p;
        const QPoint from = centre(column, index);
        p.press(list(column), from);
        p.move(from + QPoint(0, 12));
        p.move(to());
        p.move(to()); // the gap has opened: the slot is measured again
        p.release(to());
        settle();
        settleUi();
    }
    // The order as the database holds it, read straight from the table, so it proves that a drop
    // was written and not merely shown.
    QStringList stored(const QString &stage) {
        QStringList out;
        for (const auto &r :
             db().query(QStringLiteral("SELECT uid FROM Cards WHERE stage = ? ORDER BY orderNew"), {stage}))
            out << r.value("uid").textOr();
        return out;
    }
    // The order in the holder's current state, without any card filter of the view. QList::value()
    // gives a default column when the index is out of range, so a lookup that finds nothing reads
    // as an empty list and not as a crash.
    QStringList shownColumn(const QString &uid) {
        QStringList out;
        for (const auto &c : now().kanbanColumn.value(KanbanColumns::indexOfColumn(now().kanbanColumn, uid)).cards)
            out << c.uid;
        return out;
    }
    // The cards the list widget holds, which is the filtered set when a search is on; it can
    // therefore be shorter than shownColumn() for the same column.
    QStringList uidsOfList(const QString &column) {
        QStringList out;
        for (const auto &c : list(column)->cards()) out << c.uid;
        return out;
    }
    void cards5() {
        for (int i = 0; i < 5; ++i) card(QStringLiteral("C%1").arg(i), QStringLiteral("B"), QStringLiteral("S1"), i);
    }

    // Fixes the language for the fixture's lifetime, because tests compare visible texts such as
    // "My boards" literally.
    ScopedLanguage language{QStringLiteral("en")};
    FakeTimerSource timers;
    CountingPlanner planner;
    // Owned by the fixture and deleted in TearDown. The view below is a child of its page and goes
    // with it, so view must not be used once window has been deleted.
    KitWindow *window = nullptr;
    KanbanColumnsView *view = nullptr;
};

TEST_F(ColumnsBoard, CardDroppedLowerInItsColumnIsShownAndStoredWhereItLands) {
    cards5();
    show();
    // The card at index 1 dropped before the card at index 3 lands at index 2 once it is out.
    dragCard(QStringLiteral("S1"), 1, [&] { return above(QStringLiteral("S1"), 3); });
    const QStringList expected{"C0", "C2", "C1", "C3", "C4"};
    EXPECT_EQ(shownColumn(QStringLiteral("S1")), expected);
    EXPECT_EQ(uidsOfList(QStringLiteral("S1")), expected) << "the list shows the holder's order";
    EXPECT_EQ(stored(QStringLiteral("S1")), expected);
    EXPECT_FALSE(view->cardDragActive());
    EXPECT_FALSE(view->dragMirror()->isVisible());
}

TEST_F(ColumnsBoard, DropOnItsOwnSlotOrTheNextSendsNothing) {
    cards5();
    show();
    // All order numbers joined into one string: a drop that renumbered the cards without changing
    // their sequence would still show up as a difference.
    const QString before = value(QStringLiteral("SELECT group_concat(orderNew) FROM Cards")).textOr();
    const size_t emitted = shown.size();
    struct Case {
        const char *name;
        std::function<QPoint()> at;
    };
    const std::vector<Case> cases{
            {"on its own slot", [&] { return above(QStringLiteral("S1"), 1); }},
            {"just below its own middle",
             [&] {
                 // Four pixels below the middle is the lower half, so the pointer asks for slot 2,
                 // the place before the next card. Taking the card out of index 1 first turns slot
                 // 2 back into index 1, so nothing moves and no state or write may follow.
                 const QRectF r = *list(QStringLiteral("S1"))->paintedCardRect(1);
                 return QPoint(int(r.center().x()), int(r.center().y() + 4));
             }},
    };
    for (const auto &c : cases) {
        dragCard(QStringLiteral("S1"), 1, c.at);
        EXPECT_EQ(shown.size(), emitted) << c.name;
        EXPECT_EQ(value(QStringLiteral("SELECT group_concat(orderNew) FROM Cards")).textOr(), before) << c.name;
    }
}

TEST_F(ColumnsBoard, CardDroppedIntoAnotherColumnMovesThere) {
    cards5();
    card(QStringLiteral("D0"), QStringLiteral("B"), QStringLiteral("S2"), 0);
    show();
    dragCard(QStringLiteral("S1"), 0, [&] { return above(QStringLiteral("S2"), 0); });
    EXPECT_EQ(shownColumn(QStringLiteral("S2")), (QStringList{"C0", "D0"}));
    EXPECT_EQ(stored(QStringLiteral("S2")), (QStringList{"C0", "D0"}));
    // C0 has left its old column: of the five cards four remain, so the move did not leave a copy
    // behind.
    EXPECT_EQ(shownColumn(QStringLiteral("S1")).size(), 4);
}

TEST_F(ColumnsBoard, WithASearchTheEndSlotLandsAfterTheLastVisibleCard) {
    cards5();
    card(QStringLiteral("D0"), QStringLiteral("B"), QStringLiteral("S2"), 0);
    show();
    // Only C1 and C2 are found in the first column.
    view->setCardFilter([](const QList<CardElement> &cards) {
        // The filter is applied to the other columns too, so D0 has to pass it as well; otherwise
        // the card to be dragged would vanish from S2.
        QList<CardElement> out;
        for (const auto &c : cards)
            if (c.uid == QLatin1String("C1") || c.uid == QLatin1String("C2") || c.uid == QLatin1String("D0")) out << c;
        return out;
    });
    settleUi();
    ASSERT_EQ(list(QStringLiteral("S1"))->count(), 2);
    // Visible slots are translated into places of the full list. The list shows C1 and C2, so slot
    // 2 is its end; the last visible card C2 has full index 2, and the slot after it is 3. Hidden
    // C3 and C4 stay behind the dropped card.
    EXPECT_EQ(KanbanColumnsView::fullCardDropIndex(now().kanbanColumn[0].cards, list("S1")->cards(), 2), 3);
    // D0 dropped below the last visible card of the first column.
    dragCard(QStringLiteral("S2"), 0, [&] {
        // Twenty pixels below the last visible card is the empty part of the column, which counts
        // as the end slot.
        const QRectF r = *list(QStringLiteral("S1"))->paintedCardRect(1);
        return QPoint(int(r.center().x()), int(r.bottom() + 20));
    });
    EXPECT_EQ(shownColumn(QStringLiteral("S1")), (QStringList{"C0", "C1", "C2", "D0", "C3", "C4"}));
    EXPECT_EQ(stored(QStringLiteral("S1")), (QStringList{"C0", "C1", "C2", "D0", "C3", "C4"}));
}

TEST_F(ColumnsBoard, AFailedPositionWriteReloadsTheBoardAndCountsTheFailure) {
    cards5();
    show();
    const quint64 failed = now().failedWrites;
    sqlite::FaultInjection::failNthAccess(1); // the position write; the reload reads again
    dragCard(QStringLiteral("S1"), 0, [&] { return above(QStringLiteral("S1"), 3); });
    sqlite::FaultInjection::clear();
    // The failure count and the reload arrive asynchronously, so both are waited for. The second
    // wait watches for C0 at the front again: the drop had aimed to put it behind C1 and C2, and
    // only the reload restores the stored order.
    ASSERT_TRUE(waitUntil([&] { return now().failedWrites == failed + 1; }));
    ASSERT_TRUE(waitUntil([&] { return shownColumn(QStringLiteral("S1")).first() == QLatin1String("C0"); }));
    EXPECT_EQ(stored(QStringLiteral("S1")), (QStringList{"C0", "C1", "C2", "C3", "C4"}));
}

TEST_F(ColumnsBoard, OnlyOwnersAndAdminsDragColumnsAndNeverTheInbox) {
    // No stage has the uid NONE, so the card falls into the inbox, a column that appears under an
    // empty uid. Without such a card there would be no inbox widget to look up below.
    card(QStringLiteral("L"), QStringLiteral("B"), QStringLiteral("NONE"), 0); // the inbox column
    struct Case {
        BoardUserRole role;
        bool drags;
    };
    for (const Case c : {Case{BoardUserRole::owner, true}, Case{BoardUserRole::admin, true},
                         Case{BoardUserRole::writer, false}, Case{BoardUserRole::reader, false}}) {
        // One window serves all four roles: it is built for the first and then switched with
        // setRole(). So the test also covers the permissions changing on a view that is already on
        // screen, including the add-column tile going away after the admin case.
        if (!window) show(c.role);
        view->setRole(c.role);
        settleUi();
        EXPECT_EQ(view->columnWidget(QStringLiteral("S2"))->canDragColumn(), c.drags) << int(c.role);
        EXPECT_FALSE(view->columnWidget(QString())->canDragColumn()) << "the inbox never moves";
        EXPECT_EQ(view->addColumnTile() != nullptr, c.drags) << "the add-column tile";
    }
}

TEST_F(ColumnsBoard, ColumnDroppedInFrontIsStoredFirstAndTheInboxIsNoTarget) {
    card(QStringLiteral("L"), QStringLiteral("B"), QStringLiteral("NONE"), 0);
    show();
    ASSERT_EQ(columnUids(), (QStringList{QString(), "S1", "S2", "S3"}));
    auto *s3 = view->columnWidget(QStringLiteral("S3"));
    // A point in the header, measured anew at each call. Columns slide while one is dragged, so a
    // result taken earlier may lie over another column later.
    auto header = [&](const QString &uid) {
        auto *w = view->columnWidget(uid);
        return w->mapToGlobal(w->headerRect().center() - QPoint(40, 0));
    };
    Pointer p;
    p.press(s3, header(QStringLiteral("S3")));
    p.move(header(QStringLiteral("S3")) + QPoint(12, 0));
    ASSERT_TRUE(view->columnDragActive());
    // Over the inbox: refused.
    p.move(header(QString()));
    // The drag goes on but has no target over the inbox: columnDrag() is empty while
    // columnDragActive() had already become true. A drop at this point would have nothing to
    // apply.
    EXPECT_FALSE(view->columnDrag().has_value());
    const QPoint overS1 = header(QStringLiteral("S1")); // where S1 stands before the slide
    p.move(overS1);
    ASSERT_TRUE(view->columnDrag());
    // Source index 3, target index 1, both counted with the inbox at index 0. Taking S3 out of
    // inbox, S1, S2, S3 and inserting it at 1 gives inbox, S3, S1, S2, the order expected after
    // the release.
    EXPECT_EQ(*view->columnDrag(), (DragData{3, 1}));
    p.release(overS1);
    settle();
    settleUi();
    EXPECT_EQ(columnUids(), (QStringList{QString(), "S3", "S1", "S2"}));
    QStringList order;
    for (const auto &r : db().query(QStringLiteral("SELECT uid FROM Stages ORDER BY orderNew")))
        order << r.value("uid").textOr();
    EXPECT_EQ(order, (QStringList{"S3", "S1", "S2"})) << "stored among the stages, without the inbox";
}

TEST_F(ColumnsBoard, LeavingAColumnTargetPutsTheColumnsBackAfter120Ms) {
    show();
    auto *s1 = view->columnWidget(QStringLiteral("S1"));
    auto header = [&](const QString &uid) {
        auto *w = view->columnWidget(uid);
        return w->mapToGlobal(w->headerRect().center() - QPoint(40, 0));
    };
    Pointer p;
    p.press(s1, header(QStringLiteral("S1")));
    p.move(header(QStringLiteral("S1")) + QPoint(12, 0));
    const QPoint overS3 = header(QStringLiteral("S3"));
    p.move(overS3);
    // From index 0 to index 2. There is no inbox here, as no card lacks a column, so indexes equal
    // stage positions.
    ASSERT_EQ(*view->columnDrag(), (DragData{0, 2}));
    // The columns between slide left by one column slot.
    EXPECT_EQ(view->columnWidget(QStringLiteral("S2"))->x(), int(16 + 1 * view->columnExtent() - view->columnExtent()));
    // Into the gap below the columns: no target.
    p.move(QPoint(overS3.x(), view->mapToGlobal(QPoint(0, view->height() - 4)).y()));
    // The target is held for 120 ms after the pointer leaves it. Advancing 119 ms and then 1 ms
    // pins the limit from both sides.
    timers.advance(119);
    EXPECT_TRUE(view->columnDrag().has_value()) << "still there before 120 ms";
    timers.advance(1);
    EXPECT_FALSE(view->columnDrag().has_value());
    // The sum maps back to the same x as before, 50 px below the view's lower edge. With the
    // target already gone the release has nothing to apply, and the columns keep their order.
    p.release(view->mapToGlobal(QPoint(overS3.x() - view->mapToGlobal(QPoint(0, 0)).x(), view->height() + 50)));
    settle();
    EXPECT_EQ(columnUids(), (QStringList{"S1", "S2", "S3"}));
}

TEST_F(ColumnsBoard, GapsOpenAndCloseOver150MsAndColumnsSlideOver300Ms) {
    cards5();
    show();
    // Switches animations on for this test. Otherwise gaps and slides jump straight to their end
    // state and there would be nothing to sample in between.
    kit::ScopedReducedMotion motion{false};
    auto *s1 = list(QStringLiteral("S1"));
    const double cardH = s1->itemHeight(0); // a tile with its gap below
    Pointer p;
    const QPoint from = centre(QStringLiteral("S1"), 1);
    p.press(s1, from);
    p.move(from + QPoint(0, 12));
    EXPECT_EQ(s1->gapOpening(1), 1.0) << "the dragged card's own slot is open when the drag starts";
    // Measured after the drag has started, with the dragged card's own gap fully open above this
    // card; it is the reference for how far the card rises later.
    const double top2 = s1->itemTop(2);
    p.move(above(QStringLiteral("S1"), 3));
    ASSERT_EQ(s1->hoverIndex(), std::optional<int>(3));
    EXPECT_TRUE(s1->gapAnimating());
    timers.advance(64);
    // 64 of 150 ms is about 43 percent of the time. The two gaps run in step, so their openings
    // add up to 1 and the list keeps its total height. The card at index 2 lies below the closing
    // gap and above the opening one, so it rises by exactly the part of a card height that has
    // closed.
    const double opening = s1->gapOpening(3), closing = s1->gapOpening(1);
    EXPECT_GT(opening, 0.1);
    EXPECT_LT(opening, 0.6) << "ease-in-out starts slowly";
    EXPECT_NEAR(opening + closing, 1.0, 1e-9) << "the old gap closes as the new one opens";
    EXPECT_NEAR(top2 - s1->itemTop(2), opening * cardH, 0.5) << "the card between rises as the gaps move";
    // The full duration is added to the 64 ms already gone, so the animation is surely past its
    // end and the values must be exactly 1 and 0, not merely close.
    timers.advance(KanbanCardList::kGapAnimationMs);
    EXPECT_FALSE(s1->gapAnimating());
    EXPECT_EQ(s1->gapOpening(3), 1.0);
    EXPECT_EQ(s1->gapOpening(1), 0.0);
    p.release(above(QStringLiteral("S1"), 3));
    EXPECT_FALSE(s1->gapAnimating()) << "a drop takes the gap away at once";
    EXPECT_EQ(s1->gapOpening(3), 0.0);
    settle();
    settleUi();

    // A column dragged from the first slot over the third: the two after it slide left.
    auto header = [&](const QString &uid) {
        auto *w = view->columnWidget(uid);
        return w->mapToGlobal(w->headerRect().center() - QPoint(40, 0));
    };
    const double extent = view->columnExtent();
    const int s2x = view->columnWidget(QStringLiteral("S2"))->x();
    p.press(view->columnWidget(QStringLiteral("S1")), header(QStringLiteral("S1")));
    const QPoint overS3 = header(QStringLiteral("S3")); // the third slot, whatever slides into it
    p.move(header(QStringLiteral("S1")) + QPoint(12, 0));
    p.move(overS3);
    ASSERT_EQ(*view->columnDrag(), (DragData{0, 2}));
    EXPECT_EQ(view->columnWidget(QStringLiteral("S2"))->x(), s2x) << "the slide has only begun";
    // 144 of 300 ms is 0.48 of the way in time. Ease-out cubic gives 1 - 0.52^3, about 0.86, so S2
    // should have slid about 0.86 of an extent to the left: beyond 0.75 but not yet a whole one.
    timers.advance(144);
    const double half = view->columnSlide(QStringLiteral("S2"));
    EXPECT_LT(half, -0.75 * extent) << "ease-out cubic covers most of the way in the first half";
    EXPECT_GT(half, -extent);
    timers.advance(KanbanColumnsView::kSlideMs);
    EXPECT_FALSE(view->slideAnimating());
    EXPECT_EQ(view->columnSlide(QStringLiteral("S2")), -extent);
    EXPECT_EQ(view->columnSlide(QStringLiteral("S3")), -extent);
    EXPECT_EQ(view->columnWidget(QStringLiteral("S2"))->x(), int(s2x - extent));
    // Dropped there: the new order stands at once, with nothing left sliding.
    p.release(overS3);
    settle();
    settleUi();
    EXPECT_EQ(columnUids(), (QStringList{"S2", "S3", "S1"}));
    EXPECT_FALSE(view->slideAnimating());
    EXPECT_EQ(view->columnSlide(QStringLiteral("S2")), 0.0);
    // S2 now owns the first slot, so its x is the left margin of 16 less the board's scroll
    // offset, with no slide added on top.
    EXPECT_EQ(view->columnWidget(QStringLiteral("S2"))->x(), int(16 - view->offset()));
}

// The paints a widget is asked for.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget *w) { w->installEventFilter(this); }
    QList<QRect> rects;
    // Records the bounding rectangle of each paint event in the widget's own coordinates.
    // Returning false lets the event through, so the widget still paints as usual and its picture
    // can be compared afterwards.
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) rects << static_cast<QPaintEvent *>(e)->region().boundingRect();
        return false;
    }
};

TEST_F(ColumnsBoard, AGapsMotionRepaintsFromTheGapDownAndLeavesTheListAsAFullPaintWould) {
    cards5();
    for (int i = 0; i < 5; ++i) card(QStringLiteral("D%1").arg(i), QStringLiteral("B"), QStringLiteral("S2"), i);
    show();
    kit::ScopedReducedMotion motion{false};
    auto *s1 = list(QStringLiteral("S1"));
    auto *s2 = list(QStringLiteral("S2"));
    PaintSpy spy(s2);
    // What the window shows of a list, but for the mirror over it, against the list painted
    // whole.
    const auto showsAsAFullPaint = [&](KanbanCardList *l) {
        // The backing store holds what successive partial repaints have left in the window, while
        // grab() paints the list whole. A region that should have been repainted but was not
        // therefore differs between the two. Pending paints are delivered first, or the comparison
        // would read an older frame.
        QCoreApplication::processEvents();
        QPaintDevice *device = window->backingStore()->paintDevice();
        // The store can be read only when it is a raster image. On any other device the check
        // fails with a message and does not pass unseen.
        if (device->devType() != QInternal::Image) return ::testing::AssertionFailure() << "no image to read";
        const QImage shown = static_cast<QImage *>(device)->copy(QRect(l->mapTo(window, QPoint()), l->size()));
        // Both pictures need one pixel format, so that a difference in a pixel means a difference
        // on screen and not in storage.
        const QImage full = l->grab().toImage().convertToFormat(shown.format());
        // The mirror is placed in the view's coordinates, so its position is mapped into the
        // list's. Pixels under it are left out, because the window shows the mirror there and
        // grab() of the list does not contain it.
        const QRect mirror(l->mapFrom(view, view->dragMirror()->pos()), view->dragMirror()->size());
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (!(view->dragMirror()->isVisible() && mirror.contains(x, y)) &&
                    shown.pixel(x, y) != full.pixel(x, y))
                    return ::testing::AssertionFailure() << "stale pixel at " << x << "," << y;
        return ::testing::AssertionSuccess();
    };
    // Time moves in steps of 16 ms with the events handled after each, so the repaints of separate
    // frames reach the spy one by one. Advancing in one jump would merge them and hide a wrong
    // region in a single frame.
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            timers.advance(16); // a frame
            QCoreApplication::processEvents();
        }
    };
    Pointer p;
    const QPoint from = centre(QStringLiteral("S1"), 0);
    p.press(s1, from);
    p.move(from + QPoint(0, 12));
    p.move(above(QStringLiteral("S2"), 3));
    ASSERT_EQ(s2->hoverIndex(), std::optional<int>(3));
    // The mirror comes to rest first; only the gaps move in the frames that follow.
    const auto mirrorFrame = [&] {
        timers.advance(KanbanColumnsView::kMirrorFrameMs);
        QCoreApplication::processEvents();
    };
    mirrorFrame();
    struct Step {
        const char *name;
        int slot; // where the pointer goes next: the gap moves from the last slot to this one
    };
    int last = 3;
    // The first step moves nothing: the pointer already stands at slot 3 and the gap there has
    // begun to open. The second goes to slot 1, so the gap at 3 closes while the one at 1 opens,
    // and both move in the same frames.
    for (const Step step : {Step{"a gap opening", 3}, Step{"a gap closing below one opening", 1}}) {
        if (step.slot != last) {
            p.move(above(QStringLiteral("S2"), step.slot));
            mirrorFrame();
        }
        // The higher of the two gaps bounds the region that may change: min(1, 3) = 1 in the
        // second step. The scroll offset is taken off to turn a position in the content into one
        // in the widget, which is what the paint rectangles use.
        const double gapTop = s2->itemTop(std::min(step.slot, last)) - s2->offset();
        // Cleared right before the frames, and the rectangles are judged before
        // showsAsAFullPaint() runs: its grab() paints the whole list, and that paint would be
        // recorded as well.
        spy.rects.clear();
        // Eleven frames are 176 ms, more than the 150 ms a gap takes, so the motion has ended.
        frames(11);
        EXPECT_FALSE(s2->gapAnimating()) << step.name;
        ASSERT_FALSE(spy.rects.isEmpty()) << step.name;
        for (const QRect &r : spy.rects) {
            EXPECT_GE(r.top(), int(gapTop) - 1) << step.name << ": the tiles above the gaps stay as they are";
            EXPECT_EQ(r.bottom(), s2->height() - 1) << step.name << ": the tiles below the gaps move";
        }
        EXPECT_TRUE(showsAsAFullPaint(s2)) << step.name;
        EXPECT_TRUE(showsAsAFullPaint(s1)) << step.name << ": the card's own slot closed";
        last = step.slot;
    }
    p.release(above(QStringLiteral("S2"), 1));
    settle();
    settleUi();
    EXPECT_EQ(shownColumn(QStringLiteral("S2")), (QStringList{"D0", "C0", "D1", "D2", "D3", "D4"}));
    EXPECT_TRUE(showsAsAFullPaint(s2)) << "after the drop";
}

TEST_F(ColumnsBoard, MovesFasterThanFramesShowTheMirrorOnceAFrameAndTheCardLandsWhereReleased) {
    cards5();
    for (int i = 0; i < 3; ++i) card(QStringLiteral("D%1").arg(i), QStringLiteral("B"), QStringLiteral("S2"), i);
    show();
    QWidget *mirror = view->dragMirror();
    Pointer p;
    const QPoint from = centre(QStringLiteral("S1"), 1);
    p.press(list(QStringLiteral("S1")), from);
    const QPoint started = from + QPoint(0, 12);
    p.move(started);
    ASSERT_TRUE(mirror->isVisible());
    // The first drag move shows the mirror and opens a frame. Moves that come before this frame
    // ends change the hovered slot at once but leave the mirror at this place.
    const QPoint shownAt = mirror->pos();
    // A burst of moves within one frame: the gap follows each, the mirror waits for the frame.
    p.move(centre(QStringLiteral("S2"), 0));
    p.move(centre(QStringLiteral("S2"), 1));
    const QPoint last = above(QStringLiteral("S2"), 1);
    p.move(last);
    EXPECT_EQ(mirror->pos(), shownAt) << "the frame that showed the mirror is not over";
    EXPECT_EQ(list(QStringLiteral("S2"))->hoverIndex(), std::optional<int>(1));
    timers.advance(KanbanColumnsView::kMirrorFrameMs);
    // The mirror keeps its distance from the pointer, so it shifts by the pointer's whole way from
    // the starting move to the last one. The two positions in between leave no trace.
    EXPECT_EQ(mirror->pos(), shownAt + (last - started)) << "the last position wins";
    // Another burst, released before its frame ends: the card lands where the pointer let go.
    p.move(centre(QStringLiteral("S2"), 0));
    // The last move comes within a running frame, so the mirror still has a position waiting when
    // the button goes up. The drop has to use the pointer's position, slot 2 between D1 and D2,
    // and the waiting frame must not bring the mirror back.
    p.move(above(QStringLiteral("S2"), 2));
    p.release(above(QStringLiteral("S2"), 2));
    EXPECT_FALSE(mirror->isVisible());
    timers.advance(KanbanColumnsView::kMirrorFrameMs);
    EXPECT_FALSE(mirror->isVisible()) << "a frame ending after the drop shows nothing";
    settle();
    settleUi();
    const QStringList expected{"D0", "D1", "C1", "D2"};
    EXPECT_EQ(shownColumn(QStringLiteral("S2")), expected);
    EXPECT_EQ(stored(QStringLiteral("S2")), expected);
    EXPECT_EQ(stored(QStringLiteral("S1")), (QStringList{"C0", "C2", "C3", "C4"}));
}

TEST_F(ColumnsBoard, AutoScrollRatesAtTheEdges) {
    // Six more columns make nine, far wider than the 900 px window, so the board has room to
    // scroll. The forty cards below do the same for the list of S1.
    for (int i = 4; i <= 9; ++i) stage(QStringLiteral("S%1").arg(i), QStringLiteral("B"), i);
    for (int i = 0; i < 40; ++i) card(QStringLiteral("K%1").arg(i, 2, 10, QLatin1Char('0')), "B", "S1", i);
    show(BoardUserRole::owner, QSize(900, 600));
    auto *l = list(QStringLiteral("S1"));
    const QPoint origin = view->mapToGlobal(QPoint(0, 0));
    // A card held at the right edge of the board: +25 px every 40 ms.
    Pointer p;
    const QPoint from = centre(QStringLiteral("S1"), 0);
    p.press(l, from);
    p.move(from + QPoint(0, 12));
    p.move(origin + QPoint(view->width() - 10, 300));
    EXPECT_EQ(view->autoScrollStep(), 25);
    EXPECT_EQ(view->autoScrollInterval(), 40);
    // One tick of 40 ms moves the board by 25. The next 80 ms hold two ticks and bring it to 75,
    // and one tick back at the left edge leaves 50.
    timers.advance(40);
    EXPECT_EQ(view->offset(), 25);
    timers.advance(80);
    EXPECT_EQ(view->offset(), 75);
    // At the left edge: back by 25.
    p.move(origin + QPoint(10, 300));
    EXPECT_EQ(view->autoScrollStep(), -25);
    timers.advance(40);
    EXPECT_EQ(view->offset(), 50);
    p.move(origin + QPoint(450, 300));
    EXPECT_EQ(view->autoScrollInterval(), 0) << "the middle stops it";
    p.release(origin + QPoint(450, 300));
    settle();

    // The card list in its top tenth: 25 px up every 50 ms, to the top.
    view->setOffset(0);
    l->setOffset(100);
    // Two pixels below the list's upper edge, inside the top tenth that scrolls upwards.
    const QPoint top = l->mapToGlobal(QPoint(l->width() / 2, 2));
    const QPoint start = centre(QStringLiteral("S1"), 5);
    p.press(l, start);
    p.move(start + QPoint(0, 12));
    p.move(top);
    EXPECT_EQ(l->autoScrollDirection(), VerticalAutoScroll::up);
    timers.advance(50);
    EXPECT_EQ(l->offset(), 75);
    // 200 ms hold four ticks, but the 75 px that remain are used up by three of them. The fourth
    // finds the list at its top, and the offset stays at 0.
    timers.advance(200);
    EXPECT_EQ(l->offset(), 0);
    p.move(l->mapToGlobal(QPoint(l->width() / 2, l->height() / 2)));
    EXPECT_EQ(l->autoScrollDirection(), VerticalAutoScroll::idle);
    p.release(l->mapToGlobal(QPoint(l->width() / 2, l->height() / 2)));
    settle();

    // A column held at the edges: 2.5 to 14 px per 16 ms.
    auto *s2 = view->columnWidget(QStringLiteral("S2"));
    const QPoint head = s2->mapToGlobal(s2->headerRect().center() - QPoint(40, 0));
    p.press(s2, head);
    p.move(head + QPoint(12, 0));
    struct Edge {
        int x;
        double step;
    };
    // The speed grows with the depth t into an edge zone of 64 px: 11.5 * t + 2.5, negative to the
    // left. At x 0 t is 1, giving 14; at 32 it is 0.5, giving 8.25; at 64 it is 0, giving 2.5. On
    // the right the zone starts at 836, so x 899 is 63 px deep and t is 63/64.
    for (const Edge e :
         {Edge{0, -14}, Edge{32, -(11.5 * 0.5 + 2.5)}, Edge{64, -2.5}, Edge{900 - 1, 11.5 * (63.0 / 64) + 2.5}}) {
        p.move(origin + QPoint(e.x, 300));
        EXPECT_DOUBLE_EQ(view->autoScrollStep(), e.step) << e.x;
        EXPECT_EQ(view->autoScrollInterval(), 16) << e.x;
    }
    p.release(origin + QPoint(450, 300));
}

TEST_F(ColumnsBoard, ABoardWithOneColumnNeverScrollsSideways) {
    // The columns are removed before the board is opened, so it loads with S1 alone. The pointer
    // then stands 2 px from the right edge, where a board with several columns would start to
    // scroll.
    db().execute(QStringLiteral("DELETE FROM Stages WHERE uid <> 'S1'"));
    cards5();
    show(BoardUserRole::owner, QSize(500, 600));
    Pointer p;
    const QPoint from = centre(QStringLiteral("S1"), 0);
    p.press(list(QStringLiteral("S1")), from);
    p.move(from + QPoint(0, 12));
    p.move(view->mapToGlobal(QPoint(view->width() - 2, 300)));
    EXPECT_EQ(view->autoScrollInterval(), 0);
    p.release(view->mapToGlobal(QPoint(view->width() - 2, 300)));
}

// Tab through a board wider than its window: each control it reaches is scrolled into view.
TEST_F(ColumnsBoard, TabBringsTheFocusedControlOfAColumnOutOfViewIntoView) {
    for (int i = 4; i <= 6; ++i) stage(QStringLiteral("S%1").arg(i), QStringLiteral("B"), i - 1);
    show(BoardUserRole::owner, QSize(700, 600));
    // A widget gets its focus-in event only in an active window. Without the activation setFocus()
    // would merely note the wish, and the scrolling that follows the focus would not run.
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QWidget *add = view->findChild<QWidget *>(QStringLiteral("KanbanAddColumn"));
    ASSERT_NE(add, nullptr);
    ASSERT_GT(add->mapTo(view, QPoint()).x(), view->width()) << "the tile starts out of view";
    auto inView = [&](QWidget *w) {
        const int left = w->mapTo(view, QPoint()).x();
        return left >= 0 && left + w->width() <= view->width();
    };
    // The order of the two targets matters. The tile at the far right pulls the board to its end,
    // which pushes S1 out on the left; focusing a control in S1 then proves the way back as well.
    for (QWidget *target : {add, static_cast<QWidget *>(view->columnWidget(QStringLiteral("S1")))}) {
        QWidget *focusable = target;
        // The column itself is only a container, so the first button in it that accepts Tab focus
        // stands for it.
        if (target != add)
            for (auto *b : target->findChildren<QAbstractButton *>())
                if (b->focusPolicy() & Qt::TabFocus) {
                    focusable = b;
                    break;
                }
        focusable->setFocus(Qt::TabFocusReason);
        settleUi();
        EXPECT_TRUE(inView(focusable)) << focusable->objectName().toStdString();
    }
}

TEST_F(ColumnsBoard, NewColumnsAreTrimmedBlankNamesRefusedAndADoubleClickOpensOneSheet) {
    show();
    auto *tile = static_cast<QAbstractButton *>(view->addColumnTile());
    // Both clicks arrive before any event is processed, as in a fast double click. The first has
    // to block the second at once, without waiting for the sheet to be on screen.
    tile->click();
    tile->click();
    settleUi();
    ASSERT_EQ(window->findChildren<ColumnNameSheet *>().size(), 1);
    auto *sheet = window->findChild<ColumnNameSheet *>();
    sheet->saveButton()->click();
    settleUi();
    EXPECT_TRUE(window->findChild<ColumnNameSheet *>()) << "a blank name keeps the sheet open";
    // Typing right away goes into the name: the sheet opened with the focus there.
    ASSERT_EQ(window->focusWidget(), sheet->field());
    // The surrounding blanks are typed on purpose: the name shown by the holder and the one in the
    // table must both be the trimmed "Backlog".
    QTest::keyClicks(window->focusWidget(), QStringLiteral("  Backlog  "));
    window->key(Qt::Key_Return);
    settle();
    settleUi();
    EXPECT_FALSE(window->findChild<ColumnNameSheet *>());
    ASSERT_EQ(now().kanbanColumn.size(), 4);
    EXPECT_EQ(now().kanbanColumn.last().name, QStringLiteral("Backlog"));
    EXPECT_EQ(value(QStringLiteral("SELECT name FROM Stages ORDER BY orderNew DESC LIMIT 1")).textOr(),
              QStringLiteral("Backlog"));
    // The new column's uid is not known beforehand, so it is read from the last column of the
    // state.
    EXPECT_EQ(view->selectedColumn(), now().kanbanColumn.last().uid) << "the new column is selected";
}

TEST_F(ColumnsBoard, ColourSavedAsSixUpperCaseHexDigitsAndNamesAsTyped) {
    show();
    KanbanColumnElement column = now().kanbanColumn[0];
    std::optional<KanbanColumnElement> saved;
    // The sheet is built alone, without a window. It hands its result only to the callback, so
    // what it would send can be read before anything touches the database.
    ColumnPropertiesSheet sheet(column, [&](const KanbanColumnElement &c) { saved = c; });
    EXPECT_EQ(sheet.colorText(), QString()) << "no colour: Add color";
    sheet.setSelectedColor(QColor(QStringLiteral("#ab12cd")));
    sheet.nameField()->clear();
    EXPECT_FALSE(sheet.saveButton()->isEnabled()) << "an empty name cannot be saved";
    QTest::keyClicks(sheet.nameField(), QStringLiteral(" Doing "));
    sheet.saveButton()->click();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->color, QStringLiteral("AB12CD"));
    EXPECT_EQ(saved->name, QStringLiteral(" Doing ")) << "sent exactly as typed";
    // The sheet's value has no leading sign, while the table gets "#AB12CD": the "#" is added on
    // the way to the database, not by the sheet.
    bloc->add(UpdateColumnEvent{*saved});
    settle();
    EXPECT_EQ(value(QStringLiteral("SELECT color FROM Stages WHERE uid = 'S1'")).textOr(), QStringLiteral("#AB12CD"));
    // Emptied so that the last check cannot be met by the value the first sheet left. The second
    // sheet starts from the stored colour, and clearing it must yield an empty text.
    saved.reset();
    ColumnPropertiesSheet again(now().kanbanColumn[0], [&](const KanbanColumnElement &c) { saved = c; });
    again.clearColorButton()->click();
    again.saveButton()->click();
    EXPECT_EQ(saved->color, QString());
}

TEST_F(ColumnsBoard, ColumnHeadAndTilesShowBudgetsChecklistsAndKeepTheChecklistOpen) {
    Card c = card(QStringLiteral("T"), QStringLiteral("B"), QStringLiteral("S1"), 0);
    // The cost is stored in hundredths: 123456700 stands for the 1234567 that the column head sums
    // up. The checklist holds three groups of mark, text and blank line: milk and eggs are ticked,
    // bread is not.
    db().execute(QStringLiteral("UPDATE Cards SET cost = ?, checkList = ? WHERE uid = 'T'"),
                 {qint64(123456700), QStringLiteral("1\nmilk\n\n0\nbread\n\n1\neggs\n")});
    show();
    EXPECT_EQ(tileBudget(1234567), QStringLiteral("1\u00A0234\u00A0567"));
    EXPECT_EQ(view->columnWidget(QStringLiteral("S1"))->totalBudget(), 1234567);
    auto *l = list(QStringLiteral("S1"));
    const double closed = l->itemHeight(0);
    // A click on the checklist indicator opens the list, and it stays open for a new view.
    const CardTileLayout layout = layoutCardTile(l->cards()[0], l->width(), 1, false);
    const QRectF tile = *l->paintedCardRect(0);
    QTest::mouseClick(l, Qt::LeftButton, Qt::NoModifier,
                      l->mapFromGlobal((tile.topLeft() + layout.checklist.center()).toPoint()));
    EXPECT_TRUE(l->checklistOpen(QStringLiteral("T")));
    EXPECT_GT(l->itemHeight(0), closed);
    delete window;
    window = nullptr;
    settleUi();
    window = new KitWindow();
    // A new view over the same bloc, given only the preferences. The checklist must come up open
    // although the list that was clicked has been destroyed.
    view = new KanbanColumnsView(*bloc, window->page);
    KanbanColumnsServices s;
    s.prefs = prefs.get();
    view->setServices(s);
    EXPECT_TRUE(view->cardList(QStringLiteral("S1"))->checklistOpen(QStringLiteral("T")));
    (void)c;
}

TEST_F(ColumnsBoard, TheColumnMenuButtonStaysLitUntilTheMenuItOpenedHasClosed) {
    cards5();
    show();
    KanbanColumnWidget *column = view->columnWidget(QStringLiteral("S1"));
    // menus() finds hidden dropdowns as well, including one that is on its way out, while shown()
    // picks a visible one. The count of 1 below therefore proves that the second press built
    // nothing at all.
    auto menus = [&] { return window->findChildren<kit::DesktopDropdown *>(QStringLiteral("ModalDesktopDropdown")); };
    auto shown = [&]() -> kit::DesktopDropdown * {
        for (auto *m : menus())
            if (m->isVisible()) return m;
        return nullptr;
    };
    EXPECT_FALSE(column->menuShowing());
    column->menuButton()->click();
    settleUi();
    ASSERT_TRUE(shown());
    EXPECT_TRUE(column->menuShowing());
    column->menuButton()->click(); // a second press opens nothing more
    settleUi();
    EXPECT_EQ(menus().size(), 1);

    // "Sort" closes the column menu and opens the sort menu: the button stays lit throughout.
    auto rows = shown()->rows();
    ASSERT_GE(rows.size(), 2u);
    QTest::mouseClick(rows[1], Qt::LeftButton, Qt::NoModifier, rows[1]->rect().center());
    settleUi();
    // One menu may still be closing as the other opens, so a visible menu alone is no proof. The
    // three rows identify the sort menu.
    ASSERT_TRUE(waitUntil([&] { return shown() && shown()->rows().size() == 3; })) << "the sort menu";
    EXPECT_TRUE(column->menuShowing());
    window->key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !shown(); }));
    settleUi();
    EXPECT_FALSE(column->menuShowing());

    // A menu closed without a choice frees the button too.
    column->menuButton()->click();
    settleUi();
    ASSERT_TRUE(shown());
    window->key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !shown(); }));
    settleUi();
    EXPECT_FALSE(column->menuShowing());
}

TEST_F(ColumnsBoard, PeopleWhoHaveACardOpenShowOverItsTopRightCorner) {
    cards5();
    show();
    // The uid is copied from the email before the email is moved out; the other way round it would
    // be empty. A user counts as viewing a card exactly when a card uid is given.
    auto user = [](QString name, QString email, QString card) {
        KanbanPresenceUser u;
        u.uid = email;
        u.name = std::move(name);
        u.email = std::move(email);
        u.cardUid = std::move(card);
        u.isViewingCard = !u.cardUid.isEmpty();
        return u;
    };
    // Card uids are matched whatever their case; a user only on the board shows on no card.
    view->setPresence({user(QStringLiteral("Ann"), QStringLiteral("ann@x.com"), QStringLiteral("c1")),
                       user(QString(), QStringLiteral("bob@x.com"), QStringLiteral("C1")),
                       user(QStringLiteral("Cid"), QStringLiteral("cid@x.com"), QString())});
    // The first user is shown by name; the second has none, so the email takes its place. The
    // order is that of the list passed in.
    EXPECT_EQ(view->presenceOn(QStringLiteral("C1")),
              (QStringList{QStringLiteral("Ann"), QStringLiteral("bob@x.com")}));
    EXPECT_TRUE(view->presenceOn(QStringLiteral("C0")).isEmpty());

    // Two avatars of 24 overlapping by 6: 42 wide, 8 left of the tile's right edge, 6 above it;
    // at half zoom everything halves. Five people show three avatars and "+2".
    const QRectF two = presenceStackRect(QPointF(280, 100), 2, 1);
    EXPECT_EQ(two, QRectF(280 - 8 - 42, 94, 42, 24));
    EXPECT_EQ(presenceStackRect(QPointF(140, 100), 2, 0.5), QRectF(140 - 4 - 21, 97, 21, 12));
    // Five people take four circles, three avatars and the "+2". Four widths of 24 less three
    // overlaps of 6 make 78.
    EXPECT_EQ(presenceStackRect(QPointF(280, 100), 5, 1).width(), 24 * 4 - 3 * 6);

    auto *l = list(QStringLiteral("S1"));
    settleUi();
    const QImage image = l->grab().toImage();
    // The image is a picture of the list, while paintedCardRect() answers in global coordinates,
    // so the corner is mapped before pixels are looked up.
    auto local = [&](int i) {
        const QRectF r = *l->paintedCardRect(i);
        return QRectF(l->mapFromGlobal(r.topLeft()), r.size());
    };
    const QRectF tile = local(1);
    const QRectF stack = presenceStackRect(tile.topRight(), 2, 1);
    // The avatars of the board's presence stack: the orange ring of a person on a card round a
    // tinted disc (the letter sits in its middle).
    const QColor ring = kit::role(AppColorRole::borderOrange500, kit::primaryColor());
    // Edges of the ring are blended with what lies behind them, so the colours are compared with a
    // tolerance per channel and not for equality.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
                std::abs(a.blue() - b.blue()) < 12;
    };
    const double dpr = image.devicePixelRatio();
    // At half height the leftmost point of the stack lies on the first avatar's ring, and 5 px
    // further in is its disc. The points are multiplied by the pixel ratio, because the image
    // counts device pixels.
    const QPoint onRing = QPoint(int(stack.left()), int(stack.center().y()));
    EXPECT_TRUE(near(image.pixelColor(onRing * dpr), ring));
    const QPoint inAvatar = QPoint(int(stack.left() + 5), int(stack.center().y()));
    const QRectF plain = local(0);
    // The same spot on a card nobody has open. The stack begins 6 px above its tile and is 24
    // high, so its middle lies 6 px below the tile's top, hence the 6 here.
    const QPoint noAvatar = QPoint(int(stack.left() + 5), int(plain.top() + 6));
    EXPECT_NE(image.pixelColor(inAvatar * dpr), image.pixelColor(noAvatar * dpr)) << "the disc is drawn";
    EXPECT_FALSE(near(image.pixelColor(QPoint(int(stack.left()), int(plain.top() + 6)) * dpr), ring));

    view->setPresence({});
    EXPECT_TRUE(view->presenceOn(QStringLiteral("C1")).isEmpty());
}

TEST(KanbanArchiveCard, TheResponsibleRowShowsThePersonsPictureBesideTheNameOrTheEmail) {
    AppScope scope;
    QStringList asked;
    QWidget *made = nullptr;
    scope.makeAvatar = [&](const QString &uid, double radius, QWidget *parent) -> QWidget * {
        asked << QStringLiteral("%1@%2").arg(uid).arg(radius);
        return made = new QWidget(parent);
    };
    AppScope::setCurrent(&scope);
    KitWindow window;
    CardElement c;
    c.uid = QStringLiteral("A1");
    c.name = QStringLiteral("Archived");
    c.performerEmail = QStringLiteral("ann@x.com");
    c.performerUid = QStringLiteral("EMP1");
    c.cost = 5;
    auto *withPerson = new KanbanArchiveCardView({c, KanbanArchiveResult::success}, window.page);
    // The height comes from heightForWidth() first, because the picture is placed from the bottom
    // of the card: 8 px of margin and 28 px of picture.
    withPerson->setGeometry(0, 0, 320, withPerson->heightForWidth(320));
    withPerson->show();
    ASSERT_TRUE(withPerson->avatar());
    EXPECT_EQ(withPerson->avatar(), made) << "the person's picture, not a letter";
    EXPECT_EQ(asked, QStringList{QStringLiteral("EMP1@14")});
    // The picture sits at the start of the last row, below the properties.
    EXPECT_EQ(withPerson->avatar()->geometry(), QRect(10, withPerson->height() - 8 - 28, 28, 28));
    // Clicks on the picture pass through to the card beneath it.
    EXPECT_TRUE(withPerson->avatar()->testAttribute(Qt::WA_TransparentForMouseEvents));

    c.performerEmail.clear();
    c.performerUid.clear();
    auto *nobody = new KanbanArchiveCardView({c, KanbanArchiveResult::reject}, window.page);
    EXPECT_FALSE(nobody->avatar());
    // The scope lives on this test's stack, so the global pointer to it is cleared before it goes
    // away.
    AppScope::setCurrent(nullptr);
}

TEST(CardTile, ChecklistTextsIndicatorsAndColours) {
    // Groups of mark, text and separator; CRLF splits like LF; blank texts and a lone mark are no items.
    EXPECT_EQ(parseTileChecklist(QStringLiteral("1\r\nmilk\r\n\r\n0\nbread")),
              (QList<TileChecklistItem>{{"milk", true}, {"bread", false}}));
    // The first group has only blanks as its text and the second only a mark, so neither yields an
    // item.
    EXPECT_TRUE(parseTileChecklist(QStringLiteral("1\n  \n\n0")).isEmpty());
    struct Case {
        qint64 completed, total;
        bool solid;
        QString counter;
    };
    // Up to ten items the indicator is drawn in parts, and from eleven on as one solid shape; the
    // cases at 10 and 11 hold the limit in place.
    for (const Case &c : {Case{3, 7, false, "3/7"}, Case{10, 10, false, "10/10"}, Case{2, 11, true, "2/11"}}) {
        EXPECT_EQ(checklistIndicatorLook(c.completed, c.total, Qt::white, false).solid, c.solid) << c.total;
        EXPECT_EQ(checklistCounter(c.completed, c.total), c.counter);
    }
    // The comparison ignores a leading "#" and the case of the digits, but not a difference of one
    // in the last digit.
    for (const char *orange : {"F19E38", "#f19e38", "#F19E38"})
        EXPECT_TRUE(isOrangeCardColor(QString::fromLatin1(orange)));
    EXPECT_FALSE(isOrangeCardColor(QStringLiteral("F19E39")));
    // Dates show only when both ends are set.
    CardElement card;
    card.name = QStringLiteral("x");
    EXPECT_TRUE(layoutCardTile(card, 264, 1, false).dates.isEmpty());
    card.termBegin = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    card.termEnd = QDateTime(QDate(2026, 1, 2), QTime(0, 0), Qt::UTC);
    EXPECT_FALSE(layoutCardTile(card, 264, 1, false).dates.isEmpty());
    // Zoom 0.5 halves the tile.
    EXPECT_NEAR(layoutCardTile(card, 132, 0.5, false).height, layoutCardTile(card, 264, 1, false).height / 2, 3);
}

TEST_F(ColumnsBoard, AddingACardScrollsToItAndYieldsToTheUser) {
    for (int i = 0; i < 40; ++i) card(QStringLiteral("K%1").arg(i, 2, 10, QLatin1Char('0')), "B", "S1", i);
    show(BoardUserRole::owner, QSize(1280, 500));
    auto *l = list(QStringLiteral("S1"));
    Card added;
    added.uid = QStringLiteral("NEW");
    added.name = QStringLiteral("New card");
    added.board = QStringLiteral("B");
    added.stage = QStringLiteral("S1");
    // The last field chooses the end of the column: 0 adds the card below the others and the list
    // scrolls down, 1 adds it on top and the list scrolls up.
    bloc->add(AddCardEvent{QStringLiteral("S1"), added, QStringLiteral("B"), {}, 0});
    settle();
    settleUi();
    EXPECT_TRUE(l->creationScrollRunning());
    // The log lines are compared literally, so a change to their wording has to be made here too.
    EXPECT_EQ(log->count(QStringLiteral("[KANBAN SCROLL] Начало: вниз")), 1);
    timers.advance(400);
    EXPECT_EQ(log->count(QStringLiteral("[KANBAN SCROLL] Завершено: вниз")), 1);
    EXPECT_DOUBLE_EQ(l->offset(), l->maxOffset()) << "the new card's lower edge at the bottom";

    // A second card at the top, interrupted by a press on the list.
    added.uid = QStringLiteral("TOP");
    bloc->add(AddCardEvent{QStringLiteral("S1"), added, QStringLiteral("B"), {}, 1});
    settle();
    settleUi();
    EXPECT_EQ(log->count(QStringLiteral("[KANBAN SCROLL] Начало: вверх")), 1);
    // After 48 ms the scroll is under way but not finished. The press has to stop it for good: the
    // offset stays put through another 400 ms, and no line about a completed upward scroll is
    // logged.
    timers.advance(48);
    const double stopped = l->offset();
    QTest::mousePress(l, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(l, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(log->count(QStringLiteral("[KANBAN SCROLL] Прервано: ручное касание")), 1);
    timers.advance(400);
    EXPECT_DOUBLE_EQ(l->offset(), stopped) << "the view stays where it is";
    EXPECT_EQ(log->count(QStringLiteral("[KANBAN SCROLL] Завершено: вверх")), 0);

    // A card the filter hides is skipped.
    view->setCardFilter([](const QList<CardElement> &cards) {
        QList<CardElement> out;
        for (const auto &c : cards)
            if (c.uid != QLatin1String("HID")) out << c;
        return out;
    });
    added.uid = QStringLiteral("HID");
    bloc->add(AddCardEvent{QStringLiteral("S1"), added, QStringLiteral("B"), {}, 1});
    settle();
    settleUi();
    EXPECT_EQ(log->count(QStringLiteral("[KANBAN SCROLL] Пропущено: карточка скрыта или идёт перетаскивание")), 1);
}

TEST_F(ColumnsBoard, ADragImageCopyOfAListNeverReplacesTheLiveListsRegistration) {
    show();
    ASSERT_EQ(KanbanCardList::liveListsOf(QStringLiteral("S1")), 1);
    {
        // The third argument makes this list a copy that allows no dragging and stays out of the
        // registry. It has the same column uid as the live list, so its creation and its
        // destruction at the end of the block could each disturb the live list's entry.
        KanbanCardList copy(QStringLiteral("B"), QStringLiteral("S1"), false, nullptr);
        EXPECT_EQ(KanbanCardList::liveListsOf(QStringLiteral("S1")), 1);
        EXPECT_FALSE(copy.canDragCards());
    }
    EXPECT_EQ(KanbanCardList::liveListsOf(QStringLiteral("S1")), 1) << "the copy's end left the live list";
}

TEST_F(ColumnsBoard, TheInboxsDeleteAllCardsActsOnItsShownCardsOnly) {
    // Two ways into the inbox: L1 names a stage that does not exist, L2 names none. Both cards
    // must go, although neither shares a stage value with the other.
    card(QStringLiteral("L1"), QStringLiteral("B"), QStringLiteral("GONE"), 0);
    card(QStringLiteral("L2"), QStringLiteral("B"), QString(), 1);
    cards5();
    show();
    ASSERT_EQ(now().kanbanColumn[0].uid, QString());
    const qint64 stagesBefore = count(QStringLiteral("SELECT COUNT(*) FROM Stages"));
    bloc->add(DeleteColumnEvent{now().kanbanColumn[0], false});
    settle();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards WHERE uid IN ('L1', 'L2')")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards")), 5);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Stages")), stagesBefore);
    // The inbox has no row in Stages, so deleting its cards must not leave a removal record with
    // an empty uid either.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Stage_rem WHERE uid = ''")), 0);
}

TEST_F(ColumnsBoard, MoveTargetsOfferOnlyBoardsTheUserMayChange) {
    // B is mine; R and W are shared with me as reader and writer.
    board(QStringLiteral("R"), QStringLiteral("other@x.com"));
    board(QStringLiteral("W"), QStringLiteral("other@x.com"));
    db().execute(QStringLiteral("UPDATE Boards SET reads = ? WHERE uid = 'R'"), {kBoardsMe});
    db().execute(QStringLiteral("UPDATE Boards SET writes = ? WHERE uid = 'W'"), {kBoardsMe});
    stage(QStringLiteral("RS"), QStringLiteral("R"), 0);
    stage(QStringLiteral("WS"), QStringLiteral("W"), 0);
    // The same two shared boards are asked about under two rights. Changing cards is open to the
    // owner and to a writer; managing columns leaves the writer out.
    const auto cards = vel::test::waitFor(boardsWithRights(BoardRights::cards, boards.get(), users.get()));
    EXPECT_TRUE(cards.contains(QStringLiteral("B")));
    EXPECT_TRUE(cards.contains(QStringLiteral("W")));
    EXPECT_FALSE(cards.contains(QStringLiteral("R"))) << "a reader moves nothing there";
    const auto manage = vel::test::waitFor(boardsWithRights(BoardRights::manage, boards.get(), users.get()));
    EXPECT_FALSE(manage.contains(QStringLiteral("W"))) << "a writer gets no columns";
    EXPECT_TRUE(manage.contains(QStringLiteral("B")));

    // The move-all dialog's choice: a normal column unchanged sends nothing; an archive column
    // preselects the board's first column and returns it.
    MoveTargetModel m;
    m.sourceColumnUid = QStringLiteral("S2");
    m.sourceBoardUid = QStringLiteral("B");
    const auto own = vel::test::waitFor(boards->getOwnBoards());
    const auto stages = vel::test::waitFor(boards->getAllStages());
    // The move targets are limited to the boards found above for the cards right. With S2 as its
    // source the model preselects S2 itself, so confirm() has nothing to return.
    m.load(own, {}, {}, stages, cards);
    EXPECT_EQ(m.column, QStringLiteral("S2"));
    EXPECT_FALSE(m.confirm());
    // An archive column is not among the board's own stages, so it cannot be preselected. The
    // choice falls on S1, and because that differs from the source, confirm() returns it.
    m.sourceColumnUid = kSuccessStageUid;
    m.load(own, {}, {}, stages, cards);
    ASSERT_TRUE(m.confirm());
    EXPECT_EQ(m.confirm()->uid, QStringLiteral("S1"));
}

// The board picker's section titles start where its search field does.
TEST_F(ColumnsBoard, TheBoardPickersSectionTitlesLineUpWithItsSearchField) {
    show();
    BoardPickerRequest r;
    r.title = QStringLiteral("Move column into board");
    r.column = bloc->loaded()->kanbanColumn[0];
    r.rights = BoardRights::manage;
    // The picker's task ends only when the picker is closed, so it is started and left running;
    // waiting for it here would block the test.
    async::detach(showBoardPicker(view, r, boards.get(), users.get()), QStringLiteral("picker"));
    QLabel *section = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        settleUi();
        section = window->findChild<QLabel *>(QStringLiteral("BoardPickerSection"));
        return section && section->isVisible();
    }));
    QWidget *picker = window->findChild<QWidget *>(QStringLiteral("BoardPicker"));
    QWidget *search = window->findChild<QWidget *>(QStringLiteral("BoardPickerSearch"));
    QLabel *title = window->findChild<QLabel *>(QStringLiteral("BoardPickerTitle"));
    ASSERT_TRUE(picker && search && title);
    // Measures where the content begins and not where the widget does, so different contents
    // margins cannot hide a misalignment. All three are mapped into the picker to be comparable.
    auto left = [picker](QWidget *w) { return w->mapTo(picker, w->contentsRect().topLeft()).x(); };
    EXPECT_EQ(left(section), left(search));
    EXPECT_EQ(left(title), left(search));
    EXPECT_EQ(section->text(), QStringLiteral("My boards"));
}

// "Add board" under an unrestricted picker; a board saved meanwhile shows up in it, hers to pick.
TEST_F(ColumnsBoard, ABoardPickerSectionClosesAndOpensFromItsTitleAndStaysSoWhenTheListChanges) {
    board(QStringLiteral("B2"));
    show();
    BoardPickerRequest r;
    r.title = QStringLiteral("Move column into board");
    r.column = bloc->loaded()->kanbanColumn[0];
    r.rights = BoardRights::manage;
    async::detach(showBoardPicker(view, r, boards.get(), users.get()), QStringLiteral("picker"));
    // Header and body are looked up afresh on each call, because the picker rebuilds its list and
    // a pointer kept from before would then be dangling.
    auto header = [&] { return window->findChild<QAbstractButton *>(QStringLiteral("BoardPickerSectionHeader")); };
    auto body = [&] { return window->findChild<QWidget *>(QStringLiteral("BoardPickerSectionBody")); };
    auto rows = [&] {
        int n = 0;
        for (auto *w : window->findChildren<QWidget *>())
            if (w->objectName().startsWith(QStringLiteral("BoardPickerRow")) && w->isVisible()) ++n;
        return n;
    };
    ASSERT_TRUE(waitUntil([&] {
        settleUi();
        return header() && header()->isVisible() && body() && body()->isVisible();
    }));
    const int open = rows();
    ASSERT_GE(open, 2);
    header()->click();
    ASSERT_TRUE(waitUntil([&] {
        settleUi();
        return !body()->isVisible();
    })) << "the section closes";
    // A height limit left behind after closing would cut the body off when it is opened again.
    EXPECT_EQ(body()->maximumHeight(), QWIDGETSIZE_MAX) << "a closed section opens to its full height again";
    // A search rebuilds the list: the section stays closed.
    auto *search = window->findChild<QWidget *>(QStringLiteral("BoardPickerSearch"));
    ASSERT_TRUE(search);
    QLineEdit *field = search->findChild<QLineEdit *>();
    ASSERT_TRUE(field);
    // Becomes null when the old body is destroyed, which proves that the list really was rebuilt
    // and that the closed state was carried over to a new widget.
    QPointer<QWidget> before = body();
    field->setText(QStringLiteral("B"));
    // The search waits a little after typing, on the fake clock, so the time has to be advanced
    // for it to run.
    timers.advance(300);
    settle();
    ASSERT_TRUE(waitUntil([&] {
        settleUi();
        return !before;
    })) << "the list was built again";
    ASSERT_TRUE(waitUntil([&] {
        settleUi();
        return header() && body() && !body()->isVisible();
    }));
    header()->click();
    ASSERT_TRUE(waitUntil([&] {
        settleUi();
        return body()->isVisible() && body()->maximumHeight() == QWIDGETSIZE_MAX;
    })) << "the section opens again";
    // The search for "B" is still in the field, so this count also shows that it hides none of the
    // rows seen before.
    EXPECT_EQ(rows(), open);
}

TEST_F(ColumnsBoard, TheBoardPickerOffersAddBoardAndShowsABoardMadeWhileItIsOpen) {
    show();
    BoardPickerRequest r;
    r.title = QStringLiteral("Copy to board");
    async::detach(showBoardPicker(view, r, boards.get(), users.get()), QStringLiteral("picker"));
    auto rowNamed = [&](const QString &name) {
        // The board's name is matched through the row's tooltip, and the row has to be visible.
        for (auto *b : window->findChildren<QAbstractButton *>())
            if (b->isVisible() && b->objectName() == QStringLiteral("BoardPickerRow") && b->toolTip() == name)
                return true;
        return false;
    };
    QWidget *add = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        settleUi();
        add = window->findChild<QWidget *>(QStringLiteral("BoardPickerAddBoard"));
        // Waiting for a section as well means the boards have been loaded, so the absence of
        // "Fresh board" just below says something.
        return add && add->isVisible() && window->findChild<QLabel *>(QStringLiteral("BoardPickerSection"));
    }));
    EXPECT_FALSE(rowNamed(QStringLiteral("Fresh board")));
    const auto made = vel::test::waitFor(
            boards->addBoard({}, {}, {}, QStringLiteral("Fresh board"), QString(), false, std::nullopt, std::nullopt));
    ASSERT_TRUE(made.has_value());
    // The board is written through the repository directly, so the event that announces it is
    // fired here by hand; the open picker listens for it and reloads.
    BoardsEventBus::instance().fire<BoardCreatedEvent>();
    EXPECT_TRUE(waitUntil([&] {
        settleUi();
        return rowNamed(QStringLiteral("Fresh board"));
    })) << "the new board never shows in the open picker";
    kit::closeRoute(window->findChild<QWidget *>(QStringLiteral("BoardPicker")), QVariant());
    settleUi();
    // A picker limited to the boards a dialog loaded has no "Add board".
    r.available = QStringList{QStringLiteral("B")};
    async::detach(showBoardPicker(view, r, boards.get(), users.get()), QStringLiteral("picker"));
    ASSERT_TRUE(waitUntil([&] {
        settleUi();
        auto *p = window->findChild<QWidget *>(QStringLiteral("BoardPicker"));
        return p && p->isVisible();
    }));
    // Looked up under the new picker and not under the window, so that a leftover of the first one
    // cannot be found by mistake.
    auto *limited = window->findChild<QWidget *>(QStringLiteral("BoardPicker"));
    EXPECT_FALSE(limited->findChild<QWidget *>(QStringLiteral("BoardPickerAddBoard")));
}

TEST_F(ColumnsBoard, TheAddCardSheetWritesExactlyOneCard) {
    show();
    auto openSheet = [&]() -> AddCardSheet * {
        // There is no inbox on this board, so index 1 is S2, the stage queried further down.
        view->openAddCard(now().kanbanColumn[1], false);
        settle();
        settleUi();
        return window->findChild<AddCardSheet *>();
    };
    const qint64 before = count(QStringLiteral("SELECT COUNT(*) FROM Cards"));
    // Enter in a blank name does nothing; a held Enter writes one card and closes the sheet.
    AddCardSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(window->findChild<AddCardSheet *>());
    // Typing right away goes into the name: the sheet opened with the focus there.
    ASSERT_EQ(window->focusWidget(), sheet->nameField());
    QTest::keyClicks(window->focusWidget(), QStringLiteral("  Write report "));
    EXPECT_TRUE(sheet->createButton()->isEnabled());
    // The last argument of the second event marks it as an auto-repeat. All three are sent back to
    // back with no event handling between them, so the repeats arrive while the first write is
    // still pending.
    QKeyEvent first(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(sheet->nameField(), &first);
    QApplication::sendEvent(sheet->nameField(), &repeat);
    QApplication::sendEvent(sheet->nameField(), &repeat);
    settle();
    settleUi();
    EXPECT_FALSE(window->findChild<AddCardSheet *>());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards")), before + 1);
    EXPECT_EQ(value(QStringLiteral("SELECT name FROM Cards WHERE stage = 'S2'")).textOr(),
              QStringLiteral("Write report"));

    // Esc with a name writes it too; Cancel writes nothing.
    sheet = openSheet();
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Second"));
    window->key(Qt::Key_Escape);
    settle();
    settleUi();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards")), before + 2);
    sheet = openSheet();
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Third"));
    sheet->cancelButton()->click();
    settle();
    settleUi();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards")), before + 2);

    // A write that fails keeps the sheet open with the error, and the next close tries again.
    sheet = openSheet();
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Fourth"));
    // From the first access on everything fails until clear(), so no later attempt within the same
    // close can slip through. After clear() the second Esc writes the card, and the count of 1
    // shows that the failed attempt left no row.
    sqlite::FaultInjection::failFromNthAccess(1);
    window->key(Qt::Key_Escape);
    settle();
    settleUi();
    sqlite::FaultInjection::clear();
    ASSERT_TRUE(window->findChild<AddCardSheet *>());
    EXPECT_TRUE(sheet->errorLine()->isVisibleTo(sheet));
    window->key(Qt::Key_Escape);
    settle();
    settleUi();
    EXPECT_FALSE(window->findChild<AddCardSheet *>());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards WHERE name = 'Fourth'")), 1);
}

TEST_F(ColumnsBoard, WithContinuousCreationTheAddCardSheetStaysOpenForTheNextCard) {
    vel::test::waitFor(settings.updateParameter(SettingsArgument::continuousCreateTasks, qint64(1), false));
    show();
    view->openAddCard(now().kanbanColumn[1], false);
    settle();
    settleUi();
    auto *sheet = window->findChild<AddCardSheet *>();
    ASSERT_TRUE(sheet);
    // Set once, before the loop, and expected in both cards: 1234567 is stored as 123456700, so
    // the budget outlived the clearing of the form.
    sheet->setBudget(1234567);
    const qint64 before = count(QStringLiteral("SELECT COUNT(*) FROM Cards"));
    // Each Enter writes one card; the name and description clear, the focus stays in the name,
    // the budget stays for the next card.
    for (const QString &name : {QStringLiteral("First"), QStringLiteral("Second")}) {
        ASSERT_EQ(window->focusWidget(), sheet->nameField()) << name.toStdString();
        QTest::keyClicks(window->focusWidget(), name);
        sheet->descriptionField()->setPlainText(QStringLiteral("notes"));
        window->key(Qt::Key_Return);
        settle();
        settleUi();
        // Comparing the pointer and not only its presence rules out a sheet that was closed and
        // opened again.
        ASSERT_EQ(window->findChild<AddCardSheet *>(), sheet) << "the sheet stays open";
        EXPECT_TRUE(sheet->nameField()->toPlainText().isEmpty());
        EXPECT_TRUE(sheet->descriptionField()->toPlainText().isEmpty());
        EXPECT_FALSE(sheet->createButton()->isEnabled());
        EXPECT_EQ(value(QStringLiteral("SELECT cost FROM Cards WHERE name = ?"), {name}).intOr(0), 123456700)
                << "stored in hundredths";
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards")), before + 2);
    // Enter and at once Esc, while the card is still being written: one card, then the sheet goes.
    QTest::keyClicks(window->focusWidget(), QStringLiteral("Third"));
    // No settle between the two keys, so Esc meets a sheet whose write is still running. It must
    // neither start a second write of the same text nor be lost: one card is stored and the sheet
    // closes.
    window->key(Qt::Key_Return);
    window->key(Qt::Key_Escape);
    settle();
    settleUi();
    EXPECT_FALSE(window->findChild<AddCardSheet *>());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards WHERE name = 'Third'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Cards")), before + 3);
}

// A list paints its column's colour under its cards itself, so that a repaint of the list (a drop
// gap's motion, the drag mirror passing) draws nothing beneath it: the column looks exactly as
// when the column painted that colour, in either look and on a translucent colour of its own.
TEST_F(ColumnsBoard, AColumnLooksTheSameWhenItsListPaintsTheColumnsColour) {
    cards5();
    show();
    kit::followLook(*window); // the look's changes reach the views as in the program
    KanbanColumnWidget *column = view->columnWidget(QStringLiteral("S1"));
    KanbanCardList *cards = list(QStringLiteral("S1"));
    ASSERT_TRUE(column && cards);
    // The column as painted now, and as painted with the colour left to the column.
    const auto pictures = [&] {
        const QImage own = column->grab().toImage();
        const bool opaque = cards->testAttribute(Qt::WA_OpaquePaintEvent);
        cards->setBackground([] { return QColor(); });
        EXPECT_FALSE(cards->testAttribute(Qt::WA_OpaquePaintEvent));
        const QImage beneath = column->grab().toImage();
        cards->setBackground([column] { return column->columnColor(); });
        return std::tuple{own, beneath, opaque};
    };
    const auto [light, lightBeneath, lightOpaque] = pictures();
    // An opaque list promises Qt that it covers its whole area, so nothing beneath needs painting.
    // This holds only while its background has no transparency.
    EXPECT_TRUE(lightOpaque);
    EXPECT_EQ(light, lightBeneath);

    ThemeManager::instance().setSystemDarkProvider([] { return true; });
    settleUi();
    const auto [dark, darkBeneath, darkOpaque] = pictures();
    // The provider is global, so it is reset as soon as the pictures are taken, before the checks.
    ThemeManager::instance().setSystemDarkProvider({});
    settleUi();
    EXPECT_TRUE(darkOpaque);
    EXPECT_NE(dark, light);
    EXPECT_EQ(dark, darkBeneath) << "the list took the new look's colour";

    KanbanColumnElement tinted = column->column();
    // In Qt's notation the first two of eight digits are the alpha value, here about half. The
    // list then has to give up the opaque flag, or the part showing through would be left
    // unpainted.
    tinted.color = QStringLiteral("#80D03030");
    column->setColumn(tinted, cards->cards(), 1.0, BoardUserRole::owner);
    settleUi();
    const auto [translucent, translucentBeneath, translucentOpaque] = pictures();
    EXPECT_FALSE(translucentOpaque) << "what lies beneath a translucent colour shows through";
    EXPECT_NE(translucent, light);
    EXPECT_EQ(translucent, translucentBeneath);
}

// A column paints each tile from a picture it keeps: a changed card and a changed look paint
// afresh, exactly as a list that never painted the tile before.
TEST(KanbanTilePictures, FollowTheCardAndTheLook) {
    // The uid stays the same while the name changes, so a picture kept by uid alone would come
    // back stale.
    const auto cardNamed = [](const QString &name) {
        CardElement c;
        c.uid = QStringLiteral("C1");
        c.name = name;
        c.performerEmail = QStringLiteral("me@x.ru");
        return c;
    };
    const auto shot = [](KanbanCardList &list) { return list.grab().toImage(); };
    // A new list of the same size, painted for the first time: the reference for what the
    // long-lived list must show after a change.
    const auto fresh = [&](const CardElement &c) {
        KanbanCardList list(QStringLiteral("B"), QStringLiteral("S1"), false, nullptr);
        list.resize(280, 200);
        list.setCards({c});
        return shot(list);
    };
    KanbanCardList list(QStringLiteral("B"), QStringLiteral("S1"), false, nullptr);
    list.resize(280, 200);
    list.setCards({cardNamed(QStringLiteral("First name"))});
    const QImage first = shot(list);
    EXPECT_EQ(shot(list), first) << "the kept picture paints the same tile";
    list.setCards({cardNamed(QStringLiteral("Another, much longer name that wraps"))});
    const QImage renamed = shot(list);
    EXPECT_NE(renamed, first);
    EXPECT_EQ(renamed, fresh(cardNamed(QStringLiteral("Another, much longer name that wraps"))));
    ThemeManager::instance().setSystemDarkProvider([] { return true; });
    // The cards are not set again and no events are run between the change of look and this
    // picture, so the list has to notice the new look while painting. The reference is taken
    // before the provider is reset, since it must be dark as well.
    const QImage dark = shot(list);
    const QImage darkFresh = fresh(cardNamed(QStringLiteral("Another, much longer name that wraps")));
    ThemeManager::instance().setSystemDarkProvider({});
    EXPECT_NE(dark, renamed);
    EXPECT_EQ(dark, darkFresh);
}

} // namespace kanban_columns_test
