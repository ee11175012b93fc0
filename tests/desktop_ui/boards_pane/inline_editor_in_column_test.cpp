// The inline card editor in its place on the board: "Add card" under a column opens it below
// the cards, the column menu's "Add card" above them; an editor open elsewhere finishes first
// (saving what it holds), and a new card typed at the top lands first in the column.
#include "domain/bloc/kanban/kanban_fixture.h"

#include "core/l10n/app_localizations.h"
#include "desktop_ui/boards_pane/inline_card_editor.h"
#include "domain/bloc/add_card/add_card_cubit.h"
#include "screens/kanban/columns/kanban_card_list.h"
#include "screens/kanban/columns/kanban_column_widget.h"
#include "screens/kanban/columns/kanban_columns_view.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/post_frame.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace vel;
using namespace vel::kanban_ui;
using namespace vel::boards_pane;
using namespace vel::test;

namespace inline_editor_in_column_test {

// Opens inline editors inside a live columns view and checks where they sit, how one gives way to
// another and where their cards land. SetUp creates board B with S1, holding one card at order 5,
// and the empty S2, then builds the view over the bloc. An editor is opened by the column's button
// or by openInlineCardEditor, and editorOf reads it from the column's slot either way. Opening and
// closing take effect through queued work, so tests settle or wait before checking slots and
// geometry.
void iecSettle() {
    // Events, post-frame callbacks and deferred deletions can each give rise to the others, hence
    // several rounds. Geometry is only worth reading once these have run dry.
    for (int i = 0; i < 10; ++i) {
        pump(0);
        kit::flushPostFrameCallbacks();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class EditorInColumn : public KanbanFixture {
protected:
    void SetUp() override {
        KanbanFixture::SetUp();
        board(QStringLiteral("B"));
        stage(QStringLiteral("S1"), QStringLiteral("B"), 0);
        stage(QStringLiteral("S2"), QStringLiteral("B"), 1);
        card(QStringLiteral("C1"), QStringLiteral("B"), QStringLiteral("S1"), 5);
        // The rows must be in place before the board is opened, and the bloc must exist before the
        // view below takes a reference to it.
        open(QStringLiteral("B"));
        window = std::make_unique<KitWindow>();
        view = new KanbanColumnsView(*bloc, window->page);
        KanbanColumnsServices s;
        s.prefs = prefs.get();
        s.boards = boards.get();
        s.user = users.get();
        s.settings = &settings;
        // A factory and not a shared holder: each call makes a fresh one, so closing one editor's
        // holder does not touch the next editor's.
        s.addCard = [this] { return std::make_shared<AddCardCubit>(*cards, planner, *users, svc.databasePath()); };
        view->setServices(s);
        view->setRole(BoardUserRole::owner);
        auto *layout = new QVBoxLayout(window->page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        iecSettle();
    }
    void TearDown() override {
        // The view keeps to the bloc and was given raw service pointers, so it is destroyed before
        // the base fixture takes those down.
        window.reset();
        iecSettle();
        KanbanFixture::TearDown();
    }
    // Returns a copy of the column's data. An unknown uid is recorded as a failure, but the test
    // runs on with an empty element.
    KanbanColumnElement column(const QString &uid) {
        for (const KanbanColumnElement &c : view->columns())
            if (c.uid == uid) return c;
        ADD_FAILURE() << "no column " << uid.toStdString();
        return {};
    }
    // Null when the slot is empty or holds some other widget, which is what the "editor is gone"
    // checks rely on. The column itself must exist, as columnWidget's result is used unchecked.
    DesktopInlineCardEditor *editorOf(const QString &column) {
        return qobject_cast<DesktopInlineCardEditor *>(view->columnWidget(column)->editor());
    }
    QStringList names(const QString &column) {
        QStringList out;
        for (const auto &r :
             db().query(QStringLiteral("SELECT name FROM Cards WHERE stage = ? ORDER BY orderNew"), {column}))
            out << r.value("name").textOr();
        return out;
    }
    CountingPlanner planner;
    std::unique_ptr<KitWindow> window;
    // Owned by window->page and gone after window.reset().
    KanbanColumnsView *view = nullptr;
};

TEST_F(EditorInColumn, AddCardOpensTheEditorBelowTheCardsAndAnotherEditorFinishesFirst) {
    KanbanColumnWidget *s1 = view->columnWidget(QStringLiteral("S1"));
    ASSERT_TRUE(s1);
    s1->addCardButton()->click();
    iecSettle();
    DesktopInlineCardEditor *bottom = editorOf(QStringLiteral("S1"));
    ASSERT_TRUE(bottom);
    EXPECT_FALSE(s1->editorAtTop());
    EXPECT_TRUE(bottom->field()->hasFocus());
    // Equal edges are allowed, so the editor may touch the list but not overlap it.
    EXPECT_GE(bottom->geometry().top(), s1->list()->geometry().bottom()) << "below the cards";
    EXPECT_FALSE(s1->addCardButton()->isVisibleTo(s1)) << "the editor takes the place of \"Add card\"";
    // The bottom edge has to lie within the last 40 pixels of the column; sitting below a short
    // list is not enough.
    EXPECT_GT(bottom->geometry().bottom(), s1->height() - 40) << "at the column's foot";
    QTest::keyClicks(bottom->field(), QStringLiteral("Typed below"));

    // Opening the top editor of another column saves the one that holds text, then opens.
    view->openInlineCardEditor(column(QStringLiteral("S2")), true);
    // The first editor has to save its text before this one may open, so the slot of S2 is filled
    // only after a while.
    ASSERT_TRUE(waitUntil([&] { return editorOf(QStringLiteral("S2")) != nullptr; }));
    iecSettle();
    // C1 and the typed card make two. The ASSERT stops the test before last() could be read from a
    // list of the wrong size.
    ASSERT_EQ(names(QStringLiteral("S1")).size(), 2);
    EXPECT_EQ(names(QStringLiteral("S1")).last(), QStringLiteral("Typed below")) << "the bottom editor's card comes last";
    EXPECT_FALSE(editorOf(QStringLiteral("S1")));
    EXPECT_TRUE(s1->addCardButton()->isVisibleTo(s1)) << "back once the editor is gone";
    KanbanColumnWidget *s2 = view->columnWidget(QStringLiteral("S2"));
    EXPECT_TRUE(s2->editorAtTop());
    EXPECT_TRUE(s2->addCardButton()->isVisibleTo(s2)) << "an editor above the cards leaves it";
    EXPECT_LE(editorOf(QStringLiteral("S2"))->geometry().bottom(), s2->list()->geometry().top()) << "above the cards";

    // Escape drops it and empties the slot.
    QTest::keyClick(editorOf(QStringLiteral("S2"))->field(), Qt::Key_Escape);
    // The slot is emptied through queued work, so it is checked only after a settle.
    iecSettle();
    EXPECT_FALSE(editorOf(QStringLiteral("S2")));
}

TEST_F(EditorInColumn, ANewCardTypedAtTheTopComesFirst) {
    view->openInlineCardEditor(column(QStringLiteral("S1")), true);
    // Waited for even with no other editor open, since the opening need not be finished when the
    // call returns.
    ASSERT_TRUE(waitUntil([&] { return editorOf(QStringLiteral("S1")) != nullptr; }));
    QTest::keyClicks(editorOf(QStringLiteral("S1"))->field(), QStringLiteral("First now"));
    QTest::keyClick(editorOf(QStringLiteral("S1"))->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return names(QStringLiteral("S1")).size() == 2; }));
    EXPECT_EQ(names(QStringLiteral("S1")).first(), QStringLiteral("First now"));
    // C1 has order 5, so the top card gets 5 - 1 = 4. A missing row would read as 0 and fail as
    // well.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT orderNew FROM Cards WHERE name = 'First now'")).realOr(0), 4.0);
}

} // namespace inline_editor_in_column_test
