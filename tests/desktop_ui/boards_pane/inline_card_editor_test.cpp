// The inline card editor of the desktop board, typed into with real key events over a real
// add-card holder and database file: Enter, a held Enter, a composition, Escape, leaving the
// field, continuous creation, the order of the new card and a failed save.
#include "domain/bloc/kanban/kanban_fixture.h"

#include "core/l10n/app_localizations.h"
#include "desktop_ui/boards_pane/inline_card_editor.h"
#include "domain/bloc/add_card/add_card_cubit.h"
#include "screens/support/kit_window.h"

#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace vel;
using namespace vel::boards_pane;
using namespace vel::test;

namespace inline_card_editor_test {

// Types into an inline editor whose add-card holder writes to the fixture's database, then reads
// the Cards table back to see what was saved and in which place. open builds the editor and hands
// it the column's cards, key events drive it, and onClose counts into closes. S1 starts with
// orders 5 and 6 and EMPTY has no cards, so the order of a new card tells which end it was
// reckoned from. Saving is asynchronous, so tests wait before they look at the table.
class InlineEditor : public KanbanFixture {
protected:
    void SetUp() override {
        KanbanFixture::SetUp();
        board(QStringLiteral("B"));
        stage(QStringLiteral("S1"), QStringLiteral("B"), 0);
        stage(QStringLiteral("EMPTY"), QStringLiteral("B"), 1);
        card(QStringLiteral("C1"), QStringLiteral("B"), QStringLiteral("S1"), 5);
        card(QStringLiteral("C2"), QStringLiteral("B"), QStringLiteral("S1"), 6);
        window = std::make_unique<KitWindow>();
        addCard = std::make_shared<AddCardCubit>(*cards, planner, *users, svc.databasePath());
    }
    void TearDown() override {
        // The window goes first because its editors use the holder. The close is then waited for
        // while the services the holder was built on still exist. One test has closed the holder
        // already, so close must bear a second call.
        window.reset();
        pump(10);
        vel::test::waitFor(addCard->close());
        KanbanFixture::TearDown();
    }
    DesktopInlineCardEditor *open(const QString &column, bool atTop) {
        InlineCardEditorSetup s;
        s.boardUid = QStringLiteral("B");
        s.columnUid = column;
        s.atTop = atTop;
        s.addCard = addCard;
        s.settings = &settings;
        s.onClose = [this] { ++closes; };
        // Cards are collected at the moment of opening and in column order, C1 before C2; for
        // EMPTY the list stays empty.
        for (const auto &uid : {QStringLiteral("C1"), QStringLiteral("C2")})
            if (column == QStringLiteral("S1")) s.cards.push_back(*vel::test::waitFor(cards->getCardByUid(uid)));
        auto *e = new DesktopInlineCardEditor(s, window->page);
        e->setGeometry(0, 0, 300, 70);
        e->show();
        e->field()->setFocus();
        pump(5);
        return e;
    }
    // Each entry is name@order, sorted by order, so one comparison checks the name, the place and
    // the number together, as in "First@4".
    QStringList names(const QString &column) {
        QStringList out;
        for (const auto &r :
             db().query(QStringLiteral("SELECT name, orderNew FROM Cards WHERE stage = ? ORDER BY orderNew"), {column}))
            out << r.value("name").textOr() + QLatin1Char('@') + QString::number(r.value("orderNew").realOr());
        return out;
    }
    // The event is built by hand to be able to set the auto-repeat flag of a held key. Only the
    // press is sent, with no release.
    void enter(QWidget *w, bool autoRepeat = false) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(w, &down);
        pump(0);
    }
    bool settled(const std::function<bool()> &f) { return waitUntil(f, 3000); }

    ScopedLanguage en{QStringLiteral("en")};
    CountingPlanner planner;
    std::shared_ptr<AddCardCubit> addCard;
    std::unique_ptr<KitWindow> window;
    int closes = 0;
};

TEST_F(InlineEditor, EnterSavesACleanedNameAtTheBottomAndBlankTextCreatesNothing) {
    DesktopInlineCardEditor *e = open(QStringLiteral("S1"), false);
    QTest::keyClicks(e->field(), QStringLiteral("   "));
    enter(e->field());
    // Gives a wrongly started save time to reach the table before the count is taken.
    pump(10);
    EXPECT_EQ(closes, 0) << "Enter on blanks keeps the editor open";
    EXPECT_EQ(names(QStringLiteral("S1")).size(), 2);
    // Outer blanks go and each inner run of tabs or spaces becomes one space, which leaves "Print
    // the poster".
    e->field()->setPlainText(QStringLiteral("  Print\t\tthe   poster  "));
    enter(e->field());
    // Neither this repeat nor the third Enter may add a card or close twice: one row is expected
    // at 6 + 1 = 7.
    enter(e->field(), true); // held down
    enter(e->field());       // again while the save runs
    ASSERT_TRUE(settled([&] { return closes == 1; }));
    pump(10);
    EXPECT_EQ(names(QStringLiteral("S1")), (QStringList{"Card C1@5", "Card C2@6", "Print the poster@7"}))
            << "one card, cleaned, after the last one";
}

TEST_F(InlineEditor, ContinuousCreationKeepsAnEmptyFocusedFieldAndTheTopGetsTheFirstOrderLessOne) {
    // The setting is stored before the editor opens, and the update is waited for.
    vel::test::waitFor(settings.updateParameter(SettingsArgument::continuousCreateTasks, qint64(1), false));
    DesktopInlineCardEditor *e = open(QStringLiteral("S1"), true);
    QTest::keyClicks(e->field(), QStringLiteral("First"));
    enter(e->field());
    ASSERT_TRUE(settled([&] { return names(QStringLiteral("S1")).size() == 3; }));
    // The row can be in the table before the editor has dealt with the result, so it gets a moment
    // to empty its field.
    pump(10);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(e->field()->toPlainText().isEmpty());
    EXPECT_TRUE(e->field()->hasFocus());
    // The first card had order 5, so the new one on top gets 5 - 1 = 4.
    EXPECT_EQ(names(QStringLiteral("S1")).first(), QStringLiteral("First@4"));
    // Leaving the field with nothing typed closes it without a card.
    vel::test::waitFor(e->finish(false));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(names(QStringLiteral("S1")).size(), 3);
}

TEST_F(InlineEditor, EmptyColumnCompositionEscapeAndAFailedSave) {
    DesktopInlineCardEditor *e = open(QStringLiteral("EMPTY"), false);
    // The Enter that confirms a composition makes no card.
    QInputMethodEvent compose(QStringLiteral("при"), {});
    QApplication::sendEvent(e->field(), &compose);
    // The composed text is still only a preedit and not part of the document, so this Enter must
    // leave the table empty.
    enter(e->field());
    pump(10);
    EXPECT_TRUE(names(QStringLiteral("EMPTY")).isEmpty());
    // An empty preedit with a commit string ends the composition and puts the word into the field.
    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(QStringLiteral("привет"));
    QApplication::sendEvent(e->field(), &commit);
    // Leaving the field saves what was typed: the first card of an empty column has order 0.
    ASSERT_TRUE(vel::test::waitFor(e->finish(false)));
    EXPECT_EQ(names(QStringLiteral("EMPTY")), (QStringList{"привет@0"}));
    EXPECT_EQ(closes, 1);

    // Escape drops the text.
    DesktopInlineCardEditor *second = open(QStringLiteral("EMPTY"), false);
    QTest::keyClicks(second->field(), QStringLiteral("Dropped"));
    QTest::keyClick(second->field(), Qt::Key_Escape);
    // Checked with no wait, so Escape has to close the editor within the key event itself.
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(names(QStringLiteral("EMPTY")).size(), 1);

    // A closed add-card holder saves nothing and the editor keeps its text.
    DesktopInlineCardEditor *third = open(QStringLiteral("EMPTY"), false);
    third->field()->setPlainText(QStringLiteral("Kept"));
    // Closing the holder under an open editor is how the failed save is brought about; closes
    // staying at 2 shows that the editor did not close either.
    vel::test::waitFor(addCard->close());
    EXPECT_FALSE(vel::test::waitFor(third->finish(true)));
    EXPECT_EQ(third->field()->toPlainText(), QStringLiteral("Kept"));
    EXPECT_EQ(closes, 2);
}

} // namespace inline_card_editor_test
