// Pictures of a board's columns and cards on a real board holder, in light and dark, English and
// Russian: the board, a card drag in progress, the column menu, the add-card sheet, the column
// properties sheet, the move-all-cards dialog and the board picker:
// <VELORA_SCREENS_DIR or build/screens/kit>/kanban_<name>_<theme>_<lang>.png.
#include "domain/bloc/kanban/kanban_fixture.h"

#include "core/async/async.h"
#include "core/l10n/app_localizations.h"
#include "core/utils/constants/constants.h"
#include "core/theme/theme_manager.h"
#include "domain/bloc/add_card/add_card_cubit.h"
#include "screens/kanban/columns/column_sheets.h"
#include "screens/kanban/columns/kanban_card_list.h"
#include "screens/kanban/columns/kanban_column_widget.h"
#include "screens/kanban/columns/kanban_columns_view.h"
#include "screens/kanban/columns/move_dialogs.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/post_frame.h"
#include "support/render.h"

#include <QAbstractButton>
#include <QVBoxLayout>

using namespace vel;
using namespace vel::kanban_ui;

namespace kanban_columns_screens_test {

// A board of four columns with cards of every kind.
class BoardWorld : public test::KanbanFixture {
public:
    using KanbanFixture::boards;
    using KanbanFixture::now;
    using KanbanFixture::settle;
    using KanbanFixture::users;
    // The test base class leaves this pure virtual. An empty body lets picture() create the
    // fixture as an ordinary object, one for each theme and language.
    void TestBody() override {}
    // Fills the database, then opens the board. The fixture's SetUp() has to come first, since the
    // rows are written through what it prepares, and open() comes last so that the board loads
    // with its columns and cards in place.
    void start() {
        SetUp();
        board(QStringLiteral("B"));
        board(QStringLiteral("OTHER"));
        stage(QStringLiteral("S1"), QStringLiteral("B"), 0);
        stage(QStringLiteral("S2"), QStringLiteral("B"), 1);
        stage(QStringLiteral("S3"), QStringLiteral("B"), 2);
        stage(QStringLiteral("O1"), QStringLiteral("OTHER"), 0);
        // stage() is given a uid, a board and a position; the names, and the colour of S2, are
        // written straight into the table before the board is opened.
        db().execute(QStringLiteral("UPDATE Stages SET name = 'Ideas' WHERE uid = 'S1'"));
        db().execute(QStringLiteral("UPDATE Stages SET name = 'In progress', color = '#F8E6A0' WHERE uid = 'S2'"));
        db().execute(QStringLiteral("UPDATE Stages SET name = 'Done' WHERE uid = 'S3'"));
        const QStringList names{"Landing page copy", "Call the printer about the spring catalogue", "Budget review",
                                "Team offsite",      "Fix the checkout button on small screens",    "Newsletter"};
        for (int i = 0; i < names.size(); ++i) {
            Card c;
            c.uid = QStringLiteral("C%1").arg(i);
            c.board = QStringLiteral("B");
            // Cards 0 to 2 go to S1, 3 and 4 to S2 and 5 to S3, so the columns hold three, two and
            // one.
            c.stage = QString::fromLatin1(i < 3 ? "S1" : (i < 5 ? "S2" : "S3"));
            // The number runs on across the board and so also rises within a column: S2 holds 3
            // and 4.
            c.orderNew = i;
            c.name = names[i];
            c.creatorEmail = test::kBoardsMe;
            // Fixed dates keep the picture the same whatever day it is taken.
            c.createdDate = c.dateMove = rowmodel::wallClock(2026, 1, 1);
            // The empty bounds mark a card without a term. Card 4 replaces both below with 1 and 5
            // February 2026.
            c.termBegin = minEmptyTaskDate();
            c.termEnd = maxEmptyTaskDate();
            if (i == 0) {
                c.cost = 123456700;
                c.comment = QStringLiteral("Draft in the shared folder");
            }
            if (i == 1) {
                // The stored form of a checklist: a flag line, a text line and a blank line
                // between points. Two points carry 1 and the last carries 0.
                c.checkList = QStringLiteral("1\nCall\n\n1\nSend proofs\n\n0\nPay invoice\n");
                c.user = QStringLiteral("ann@x.com");
            }
            if (i == 3) c.coverColor = QStringLiteral("F19E38");
            if (i == 4) {
                c.termBegin = rowmodel::wallClock(2026, 2, 1);
                c.termEnd = rowmodel::wallClock(2026, 2, 5);
            }
            c.usn = 1;
            insert(Card::tableName, c.toMap());
        }
        open(QStringLiteral("B"));
    }
    // The test runner does not drive an object made by hand, so picture() has to end it through
    // this call, after the window is gone.
    void stop() { TearDown(); }
    // Puts a columns view over the world's bloc on the window's page. The view is given the bloc
    // and plain pointers to the world's services, so the world must outlive the window.
    KanbanColumnsView *show(test::KitWindow &w) {
        auto *view = new KanbanColumnsView(*bloc, w.page);
        KanbanColumnsServices s;
        s.prefs = prefs.get();
        s.boards = boards.get();
        s.user = users.get();
        s.settings = &settings;
        // Makes a new cubit per call from the world's members, so it may be called only while the
        // world is alive.
        s.addCard = [this] { return std::make_shared<AddCardCubit>(*cards, planner, *users, svc.databasePath()); };
        view->setServices(s);
        // The menu and sheets are pictured as a board owner gets them.
        view->setRole(BoardUserRole::owner);
        auto *l = new QVBoxLayout(w.page);
        // Without margins the board reaches the window's edges.
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(view);
        return view;
    }
    test::CountingPlanner planner;
};

// Runs Qt events, post-frame callbacks and the test pump in turn, as work in one can queue work in
// another. Eight turns are a fixed bound, not a wait for idleness. The world's own settle() is a
// different function, inherited from the fixture.
void settle() {
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents();
        kit::flushPostFrameCallbacks();
        test::pump(0);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Builds a fresh world and window for each of the four theme and language pairs, so what act
// changes in one picture does not reach the next. The act runs on a board that is already laid
// out.
void picture(const QString &name,
             const std::function<void(BoardWorld &, test::KitWindow &, KanbanColumnsView &)> &act) {
    for (const bool dark : {false, true})
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
            ScopedLanguage language(lang);
            BoardWorld world;
            world.start();
            {
                // The inner block destroys the window and its view before world.stop() takes down
                // the services they use.
                test::KitWindow w(QSize(1280, 720));
                w.page->setAutoFillBackground(true);
                QPalette pal = w.page->palette();
                pal.setColor(QPalette::Window, kit::role(AppColorRole::boardOverviewBackground, kit::pageColor()));
                w.page->setPalette(pal);
                auto *view = world.show(w);
                // Acts read card rectangles and click column buttons, so the board must be loaded
                // and laid out first. The second settle() lets what the act opened appear.
                settle();
                act(world, w, *view);
                settle();
                QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                w.render(&image);
                // The "drag" picture in the light English pass becomes kanban_drag_light_en.png.
                const QString path = QStringLiteral("%1/kanban_%2_%3_%4.png")
                                             .arg(test::kitScreensDir(), name,
                                                  dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
                EXPECT_TRUE(image.save(path)) << path.toStdString();
                kit::Navigator::rootOf(w.page)->popUntil([](kit::Route *r) { return !r->isPopup(); });
                // Lets the closing of popups, and the detached tasks that wait on them, run while
                // the window and world still exist.
                settle();
            }
            world.stop();
        }
    ThemeManager::instance().setSystemDarkProvider({});
}

TEST(Screens, KanbanBoard) {
    // Nothing to do: the picture is the board as it first settles.
    picture(QStringLiteral("board"), [](BoardWorld &, test::KitWindow &, KanbanColumnsView &) {});
}

TEST(Screens, KanbanCardDrag) {
    picture(QStringLiteral("drag"), [](BoardWorld &, test::KitWindow &, KanbanColumnsView &view) {
        auto *source = view.cardList(QStringLiteral("S1"));
        auto *target = view.cardList(QStringLiteral("S2"));
        // Picks up the first card of S1 by its centre.
        view.cardDragStarted(source, source->cards()[0], source->paintedCardRect(0)->center().toPoint());
        // A point 60 to the right of and 4 below the top left corner of the second card in S2, so
        // just inside its upper edge.
        const QPoint over = target->paintedCardRect(1)->topLeft().toPoint() + QPoint(60, 4);
        // No drop follows, so the drag is still in progress when the window is painted.
        view.cardDragMoved(over);
        view.cardDragMoved(over);
    });
}

TEST(Screens, KanbanColumnMenu) {
    picture(QStringLiteral("column_menu"), [](BoardWorld &, test::KitWindow &, KanbanColumnsView &view) {
        view.columnWidget(QStringLiteral("S1"))->menuButton()->click();
    });
}

TEST(Screens, KanbanAddCardSheet) {
    picture(QStringLiteral("add_card"), [](BoardWorld &world, test::KitWindow &, KanbanColumnsView &view) {
        // Index 1 is S2, "In progress": columns are numbered from 0 in the order start() gives
        // them.
        view.openAddCard(world.now().kanbanColumn[1], false);
        world.settle();
    });
}

TEST(Screens, KanbanColumnProperties) {
    picture(QStringLiteral("column_properties"), [](BoardWorld &world, test::KitWindow &, KanbanColumnsView &view) {
        // S2 is the column that was given a colour, so the sheet has one to show.
        showColumnProperties(&view, world.now().kanbanColumn[1], {});
    });
}

TEST(Screens, KanbanMoveAllCards) {
    picture(QStringLiteral("move_all"), [](BoardWorld &world, test::KitWindow &, KanbanColumnsView &view) {
        // The dialog's task lasts as long as the dialog, so it is detached; waiting for it here
        // would keep the picture from being taken.
        async::detach(showMoveAllCardsDialog(&view, world.now().kanbanColumn[0], world.boards.get(), world.users.get()),
                      QStringLiteral("picture"));
        // The dialog is handed the boards and users services, so the world's pending work runs
        // first, and the pump then gives the dialog more time to fill.
        world.settle();
        test::pump(50);
    });
}

TEST(Screens, KanbanBoardPicker) {
    picture(QStringLiteral("board_picker"), [](BoardWorld &world, test::KitWindow &, KanbanColumnsView &view) {
        BoardPickerRequest r;
        // Looked up inside the act, when the pass's language is already set, so the title follows
        // it.
        r.title = kit::loc(QStringLiteral("kc_move_column_title"));
        r.column = world.now().kanbanColumn[0];
        r.rights = BoardRights::manage;
        async::detach(showBoardPicker(&view, r, world.boards.get(), world.users.get()), QStringLiteral("picture"));
        world.settle();
        test::pump(50);
    });
}

} // namespace kanban_columns_screens_test
