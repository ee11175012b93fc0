/*
 * Drives a checklist section in a real window and checks what the user sees, what the editor holds
 * and what gets saved. Host wires the section's callbacks to plain fields, so a test acts through
 * clicks, keys or the editor and then reads the rows, the editor state and the saved strings. Two
 * clocks matter: pump and waitUntil let the Qt event loop run, while delayed saves wait for the
 * test to advance the fake timers. A check that something was saved therefore usually follows an
 * advance. The ChecklistText tests need no window and check link ranges and link opening on plain
 * values.
 */
#include "domain/contracts/integrations/sound_record_service.h"
#include "domain/services/checklist/checklist_codec.h"
#include "domain/cubit/checklist_editor/checklist_link_resolver.h"
#include "screens/widgets/checklist/checklist_section.h"
#include "screens/widgets/checklist/checklist_text_presentation.h"
#include "support/fake_clock.h"
#include "support/type_text.h"
#include "support/wait.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QVBoxLayout>
#include "support/checklist_text.h"

#include "screens/widgets/kit/accessibility.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

using namespace vel;

namespace checklist_section_test {

using test::checklistText;

// The callbacks capture this, so a Host has to stay where it was built and outlive its section.
// Settings are handed over as functions rather than values, so a test may change completeSound
// after construction and the next tick reads the new value.
struct Host {
    test::FakeTimerSource timers;
    // The whole checklist string of each save, oldest first. Tests compare the full list where
    // exactly one save is expected and last() where earlier saves do not matter.
    QStringList saved;
    qint64 showCompleted = 1;
    qint64 completeSound = 1;
    // Goes up before the possible throw, so a failed attempt to play counts as well.
    int sounds = 0;
    bool soundFails = false;
    QStringList internal;
    QWidget window; // after what the section reports to: it goes first
    QLineEdit *other;
    TaskChecklistSection *section;
    // realSound: the application's audio player service plays the ticks (no audio device here).
    explicit Host(const QString &text, TaskAssignmentType role = TaskAssignmentType::my, bool realSound = false) {
        auto *l = new QVBoxLayout(&window);
        TaskChecklistSection::Setup s;
        s.checklistString = text;
        s.role = role;
        s.settings.readShowCompleted = [this] { return showCompleted; };
        // The coroutine has no suspension point, and a QCoro task starts at once, so showCompleted
        // is already changed when the call returns.
        s.settings.writeShowCompleted = [this](qint64 v) -> QCoro::Task<> {
            showCompleted = v;
            co_return;
        };
        s.settings.readCompleteSound = [this] { return completeSound; };
        if (!realSound)
            s.playCompleteSound = [this]() -> QCoro::Task<> {
                ++sounds;
                // Thrown inside a coroutine, this does not leave the call itself: the task keeps
                // it and hands it to the code that awaits the sound.
                if (soundFails) throw std::runtime_error("no audio device");
                co_return;
            };
        s.onSave = [this](const QString &t) { saved << t; };
        s.openInternalLink = [this](const QString &u) { internal << u; };
        // As the windows give it: links found, no names to put in their place.
        auto resolver = std::make_shared<ChecklistLinkResolver>(
                [](const QString &) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                [](const QString &) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        // The shared pointer is captured by value, so the resolver lives as long as the section
        // keeps this callback, well past the end of the constructor.
        s.resolveLink = [resolver](const QString &t) { return resolver->resolveItem(t); };
        // With the fake source, the section's delays pass when a test calls advance() and not
        // while it waits on the event loop.
        s.timers = &timers;
        section = new TaskChecklistSection(s, &window);
        other = new QLineEdit(&window);
        l->addWidget(section);
        l->addWidget(other);
        // Takes up the spare height, which leaves bare window under the list and the line edit.
        // The test that clicks outside a point needs that space.
        l->addStretch(1);
        window.resize(500, 600);
        window.show();
        // A widget reports keyboard focus only inside the active window, so without this the focus
        // checks in the tests could fail.
        QApplication::setActiveWindow(&window);
        test::pump(20);
    }
    ChecklistEditorCubit &editor() { return section->editor(); }
    // Asked from the view on each call, so a test that changes the list can call it again and get
    // the current rows in their current order.
    QList<ChecklistItemView *> rows() { return section->view()->items()->rows(); }
    // Reads the editor's state and not the widgets, so an empty draft shows up here as "" although
    // it is left out of the saved string.
    QStringList texts() {
        QStringList out;
        for (const auto &i : editor().state().checklist) out << i.text;
        return out;
    }
};

// Hiding the ticked points changes which rows are visible, not what is counted: with a and b
// ticked and c open, one row stays in sight while the counter still reads 2/3.
TEST(ChecklistSection, CountersCountHiddenPoints) {
    Host h(checklistText({{true, "a"}, {true, "b"}, {false, "c"}}));
    EXPECT_EQ(h.section->view()->counter()->text(), QStringLiteral("2/3"));
    auto *toggle = h.section->findChild<QAbstractButton *>(QStringLiteral("checklist-show-completed"));
    ASSERT_TRUE(toggle && toggle->isVisible());
    toggle->click();
    test::pump(10);
    EXPECT_EQ(h.showCompleted, 0);
    int shown = 0;
    // Hidden rows may still be in the list, so visible ones are counted instead of taking the size
    // of rows().
    for (auto *r : h.rows()) shown += r->isVisible();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(h.section->view()->counter()->text(), QStringLiteral("2/3"));
}

// Collapsing the block while a point is edited saves the point first; a screen reader hears the
// button's state.
TEST(ChecklistSection, CollapsingSavesTheEditedPointAndTellsTheState) {
    kit::a11y::installAccessibility();
    Host h(checklistText({{false, "a"}}));
    auto *expand = h.section->findChild<QAbstractButton *>(QStringLiteral("desktop-task-checklist-expand"));
    ASSERT_TRUE(expand && expand->isVisible());
    // Queries the interface afresh each time and demands both flags, expanded set and collapsed
    // clear. It also gives false when there is no interface; the first check, which expects true,
    // rules that out for this button.
    const auto expanded = [&] {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(expand);
        return a && a->state().expanded && !a->state().collapsed;
    };
    EXPECT_TRUE(expanded());
    h.editor().requestAddNewItem();
    test::pump(10);
    // The draft's field is not looked up by name: asking for a new item must move the focus into
    // it, and the typing below goes wherever the focus is.
    QWidget *field = QApplication::focusWidget();
    ASSERT_TRUE(field);
    QTest::keyClicks(field, QStringLiteral("b"));
    // Nothing confirms the text before this click, so the "b" can reach the list only because
    // folding the block stores the open point.
    expand->click();
    test::pump(10);
    EXPECT_FALSE(expanded());
    EXPECT_FALSE(h.section->findChild<QWidget *>(QStringLiteral("checklist-body"))->isVisible());
    h.timers.advance(300);
    test::pump(10);
    EXPECT_EQ(h.texts(), (QStringList{QStringLiteral("a"), QStringLiteral("b")})) << "saved before it folded";
    expand->click();
    test::pump(10);
    EXPECT_TRUE(expanded());
    EXPECT_TRUE(h.section->findChild<QWidget *>(QStringLiteral("checklist-body"))->isVisible());
}

// A click beside the field (not on another control) stores the text and leaves the keys in the
// field; a press beside it released elsewhere stores nothing.
TEST(ChecklistSection, AClickOutsideStoresThePointAndKeepsTheKeys) {
    Host h(checklistText({{false, "a"}}));
    h.editor().requestAddNewItem();
    test::pump(10);
    QWidget *field = QApplication::focusWidget();
    ASSERT_TRUE(field && field->inherits("QPlainTextEdit"));
    QTest::keyClicks(field, QStringLiteral("b"));
    // The other tests find a save done after 220 ms, so 300 ms is long enough for one to show if
    // typing had scheduled it.
    h.timers.advance(300);
    test::pump(5);
    EXPECT_TRUE(h.saved.isEmpty()) << "typing alone stores nothing";
    const QPoint beside(250, 580); // the window's own empty space under the list
    QTest::mousePress(&h.window, Qt::LeftButton, Qt::NoModifier, beside);
    // Released 40 pixels to the right, still on empty window. Press and release are in different
    // places, so this is no click and must not store the point.
    QTest::mouseRelease(&h.window, Qt::LeftButton, Qt::NoModifier, beside + QPoint(40, 0));
    h.timers.advance(300);
    test::pump(5);
    EXPECT_TRUE(h.saved.isEmpty()) << "released elsewhere";
    QTest::mouseClick(&h.window, Qt::LeftButton, Qt::NoModifier, beside);
    h.timers.advance(300);
    test::pump(5);
    ASSERT_FALSE(h.saved.isEmpty());
    EXPECT_TRUE(h.saved.last().contains(QStringLiteral("b")));
    // Comparing with the same pointer shows that the field itself kept the focus, not a new field
    // opened in its place.
    EXPECT_EQ(QApplication::focusWidget(), field) << "the keys stay in the point";
}

// Enter does not split the text at the cursor. With the cursor after "fi", typing X gives
// "fiXrst", which stays whole in point 0, and the new empty draft goes after "second" at index 2,
// not right below the edited point.
TEST(ChecklistSection, EnterInTheMiddleStoresThePointAndOpensADraftAtTheEnd) {
    Host h(checklistText({{false, "first"}, {false, "second"}}));
    h.editor().setFocusedIndex(0);
    auto *row = h.rows()[0];
    // The field opens and takes the focus a turn of the event loop later.
    ASSERT_TRUE(test::waitUntil([&] { return row->input()->isVisible() && row->input()->hasFocus(); }));
    QTextCursor c = row->input()->textCursor();
    c.setPosition(2);
    row->input()->setTextCursor(c);
    test::typeText(row->input(), QStringLiteral("X"));
    QTest::keyClick(row->input(), Qt::Key_Return);
    test::pump(20);
    EXPECT_EQ(h.texts(), (QStringList{"fiXrst", "second", ""}));
    EXPECT_EQ(h.editor().state().autofocusIndex, 2);
    h.timers.advance(220);
    // One save, made after the delay, and without the draft: an empty point lives in the editor
    // but is not written out.
    EXPECT_EQ(h.saved, QStringList{checklistText({{false, "fiXrst"}, {false, "second"}})});
}

// A web address typed into a new point is underlined in the field as it is typed and in the
// point's preview as soon as the point is stored, not only when the checklist is opened again.
TEST(ChecklistSection, ATypedAddressIsUnderlinedInTheFieldAndThenInThePreview) {
    Host h(QString{});
    h.editor().requestAddNewItem();
    ASSERT_TRUE(test::waitUntil(
            [&] { return !h.rows().isEmpty() && h.rows()[0]->input() && h.rows()[0]->input()->hasFocus(); }));
    const QString url = QStringLiteral("https://hotels.example.com/booking");
    test::typeText(h.rows()[0]->input(), QStringLiteral("Hotel ") + url);
    test::pump(10);
    // Looks for a range with exactly this start and length. The field's underline is sought in the
    // layout's extra formats, which sit on top of the text and are not part of the document's own
    // character formats.
    const auto underlined = [](const QList<QTextLayout::FormatRange> &ranges, int start, int length) {
        for (const auto &r : ranges)
            if (r.start == start && r.length == length && r.format.fontUnderline()) return true;
        return false;
    };
    // "Hotel " takes six characters, so the address starts at 6 and runs to the end of the text.
    EXPECT_TRUE(underlined(h.rows()[0]->input()->document()->firstBlock().layout()->formats(), 6, int(url.size())));
    QTest::keyClick(h.rows()[0]->input(), Qt::Key_Return);
    // Enter stores the point and opens a draft below it, so two rows with the focus index on 1
    // mean that point 0 has been stored and its preview can be checked.
    ASSERT_TRUE(test::waitUntil([&] { return h.rows().size() == 2 && h.editor().state().autofocusIndex == 1; }));
    test::pump(10);
    ChecklistItemView *row = h.rows()[0];
    EXPECT_TRUE(h.editor().state().checklist[0].hasLink());
    EXPECT_TRUE(row->preview()->isVisible());
    // A cursor can only be made from a non-const document. It is used here for reading formats and
    // changes nothing.
    QTextCursor c(const_cast<QTextDocument *>(row->preview()->document()));
    // charFormat() describes the character before the cursor, so position 8 looks at character 7,
    // inside the address, and position 3 looks at character 2, inside "Hotel".
    c.setPosition(8);
    EXPECT_TRUE(c.charFormat().fontUnderline()) << "the address is underlined in the preview";
    c.setPosition(3);
    EXPECT_FALSE(c.charFormat().fontUnderline());
}

// The first pasted line replaces the selected text of the edited point, the blank line is dropped,
// and the rest go to the end of the list. Pasting a, blank, b, c over "two" thus gives one, a,
// three, b, c, with b and c after "three" and not next to a.
TEST(ChecklistSection, PastedLinesBecomePoints) {
    Host h(checklistText({{false, "one"}, {false, "two"}, {false, "three"}}));
    h.editor().setFocusedIndex(1);
    test::pump(20);
    auto *input = h.rows()[1]->input();
    input->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("a\n\nb\nc"));
    input->paste();
    test::pump(20);
    EXPECT_EQ(h.texts(), (QStringList{"one", "a", "three", "b", "c"}));
}

// A pending save must not be lost with the section. At 100 ms the delay is still running, so the
// save that is found has to come from the section's destruction.
TEST(ChecklistSection, ATickSavedWhenTheSectionGoesAwayBeforeTheDelay) {
    QStringList saved;
    {
        Host h(checklistText({{false, "a"}}));
        h.rows()[0]->checkBox()->click();
        h.timers.advance(100);
        EXPECT_TRUE(h.saved.isEmpty());
        // Deleting the section also takes it out of its parent window, so the window does not
        // delete it a second time. The h.section pointer is dangling from here on and must not be
        // used.
        delete h.section;
        saved = h.saved;
    }
    EXPECT_EQ(saved, QStringList{checklistText({{true, "a"}})});
}

// The cases in order: ticking with the setting on plays once, unticking plays nothing, ticking
// with the setting off plays nothing, and a player that throws is asked once but does not undo the
// tick.
TEST(ChecklistSection, OnlyATickSoundsAndOnlyWhenTheSettingSaysSo) {
    const struct {
        bool checked;
        qint64 setting;
        bool fails;
        int sounds;
    } cases[] = {{false, 1, false, 1}, {true, 1, false, 0}, {false, 0, false, 0}, {false, 1, true, 1}};
    for (const auto &c : cases) {
        Host h(checklistText({{c.checked, "a"}}));
        h.completeSound = c.setting;
        h.soundFails = c.fails;
        h.rows()[0]->checkBox()->click();
        test::pump(10);
        EXPECT_EQ(h.sounds, c.sounds) << c.checked << c.setting << c.fails;
        EXPECT_EQ(h.editor().state().checklist[0].isChecked, !c.checked) << "the tick happens whatever the sound did";
    }
    // The real player on a machine without an audio device: the tick still goes through.
    Host real(checklistText({{false, "a"}}), TaskAssignmentType::my, true);
    // The player is one shared instance whose count may already have grown in earlier tests, so
    // the check is on the difference.
    const int before = AudioPlayerService::instance().timesStarted();
    real.rows()[0]->checkBox()->click();
    test::pump(20);
    EXPECT_EQ(AudioPlayerService::instance().timesStarted(), before + 1);
    EXPECT_TRUE(real.editor().state().checklist[0].isChecked);
    real.timers.advance(220);
    EXPECT_EQ(real.saved, QStringList{checklistText({{true, "a"}})});
}

// Ticking a point while its field is open must not cut the field off from later edits: the text
// typed afterwards has to be stored together with the tick.
TEST(ChecklistSection, TextTypedAfterATickIsSavedWhenTheFocusLeaves) {
    Host h(checklistText({{false, "a"}}));
    h.editor().setFocusedIndex(0);
    test::pump(20);
    auto *row = h.rows()[0];
    row->checkBox()->click();
    test::pump(10);
    // Fetched again after the tick, so the test holds whether or not the view kept the same row
    // widget.
    row = h.rows()[0];
    row->input()->setFocus();
    test::pump(10);
    test::typeText(row->input(), QStringLiteral("b"));
    // Losing the focus stores the text, and the advance below then lets the delayed save run.
    // Without the move to the other field nothing here would confirm the "b".
    h.other->setFocus();
    test::pump(20);
    h.timers.advance(220);
    ASSERT_FALSE(h.saved.isEmpty());
    EXPECT_EQ(h.saved.last(), checklistText({{true, "ab"}}));
}

// With the toMe role the checkbox works, but the action button is hidden and a click on the text
// opens no field. With notMy and an empty checklist the whole view stays hidden.
TEST(ChecklistSection, APerformerOnlyTicks) {
    Host h(checklistText({{false, "a"}}), TaskAssignmentType::toMe);
    auto *row = h.rows()[0];
    EXPECT_TRUE(row->checkBox()->isEnabled());
    EXPECT_FALSE(h.section->findChild<QAbstractButton *>(QStringLiteral("checklist-action-button"))->isVisible());
    QTest::mouseClick(row->preview(), Qt::LeftButton);
    test::pump(10);
    EXPECT_FALSE(row->input()->isVisible());
    Host reader(QString(), TaskAssignmentType::notMy);
    EXPECT_FALSE(reader.section->view()->isVisible());
}

// The frame's visibility depends on both the filter and the role. A performer cannot add points,
// so once the ticked ones are hidden the body would be empty and is hidden too; showing them again
// brings it back.
TEST(ChecklistSection, APerformerWithEveryPointTickedAndHiddenSeesNoEmptyFrame) {
    Host h(checklistText({{true, "a"}, {true, "b"}}), TaskAssignmentType::toMe);
    auto *body = h.section->findChild<QWidget *>(QStringLiteral("checklist-body"));
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->isVisible()) << "the ticked points are shown";
    auto *toggle = h.section->findChild<QAbstractButton *>(QStringLiteral("checklist-show-completed"));
    ASSERT_TRUE(toggle && toggle->isVisible());
    QTest::mouseClick(toggle, Qt::LeftButton);
    test::pump(10);
    EXPECT_FALSE(body->isVisible()) << "nothing to show and nothing to add: the frame stays away";
    QTest::mouseClick(toggle, Qt::LeftButton);
    test::pump(10);
    EXPECT_TRUE(body->isVisible());
}

// Holding the button down starts the drag, and the release drops the point. Dragging a past the
// lower part of c turns a, b, c into b, c, a.
TEST(ChecklistSection, LongPressDragsAPointToANewPlace) {
    Host h(checklistText({{false, "a"}, {false, "b"}, {false, "c"}}));
    auto *items = h.section->view()->items();
    auto *first = h.rows()[0]->preview();
    auto *last = h.rows()[2];
    const QPoint start = first->rect().center();
    QTest::mousePress(first, Qt::LeftButton, {}, start);
    h.timers.advance(0);
    // The hold is waited out in real time, 50 ms beyond the limit, because advance(0) does not
    // move the fake clock forward.
    QTest::qWait(ChecklistItemsView::longPressMs + 50);
    ASSERT_TRUE(items->draggedId().has_value());
    EXPECT_TRUE(items->findChild<QWidget *>(QStringLiteral("checklist-drag-proxy")));
    // Two pixels above the bottom of c, so the pointer is in its lower part and the drop falls
    // after it. The point is converted to the first row's coordinates because the widget that was
    // pressed keeps receiving the mouse events.
    const QPoint target = first->mapFromGlobal(last->mapToGlobal(QPoint(10, last->height() - 2)));
    // Built by hand to state that the left button is held. A move event names no button of its
    // own, hence NoButton first and LeftButton as the held state.
    QMouseEvent move(QEvent::MouseMove, QPointF(target), QPointF(first->mapToGlobal(target)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(first, &move);
    QTest::mouseRelease(first, Qt::LeftButton, {}, target);
    test::pump(10);
    EXPECT_FALSE(items->draggedId().has_value());
    EXPECT_EQ(h.texts(), (QStringList{"b", "c", "a"}));
}

// While a point is dragged the tinted gap shows where it will land, following the pointer; the
// drop moves it there and the next click reaches the row it lands on.
TEST(ChecklistSection, ChecklistDragGapShowsWhereThePointLandsAndTheNextClickCounts) {
    Host h(checklistText({{false, "a"}, {false, "b"}, {false, "c"}}));
    auto *items = h.section->view()->items();
    auto *first = h.rows()[0]->preview();
    const QPoint start = first->rect().center();
    QTest::mousePress(first, Qt::LeftButton, {}, start);
    h.timers.advance(0);
    QTest::qWait(ChecklistItemsView::longPressMs + 50);
    ASSERT_TRUE(items->draggedId().has_value());
    // Moves the held pointer to height y of a row and returns that spot in the pressed widget's
    // coordinates, so the release can happen exactly where the last move ended.
    const auto moveTo = [&](QWidget *row, int y) {
        const QPoint at = first->mapFromGlobal(row->mapToGlobal(QPoint(10, y)));
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(first->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(first, &move);
        test::pump(5);
        return at;
    };
    QWidget *gap = items->gapOverlay();
    ASSERT_TRUE(gap && gap->isVisible());
    EXPECT_EQ(gap->objectName(), QStringLiteral("checklist-drag-gap"));
    EXPECT_EQ(gap->geometry().top(), 0) << "the first point's own place at first";
    auto *rowB = h.rows()[1];
    auto *rowC = h.rows()[2];
    moveTo(rowB, rowB->height() - 2);
    // bottom() of a QRect is its last row of pixels, so the + 1 gives the first pixel below b. The
    // same holds for the other edge checks here.
    EXPECT_EQ(gap->geometry().top(), rowB->geometry().bottom() + 1) << "between b and c";
    EXPECT_LT(gap->geometry().bottom(), rowC->geometry().top());
    const QPoint end = moveTo(rowC, rowC->height() - 2);
    EXPECT_EQ(gap->geometry().bottom() + 1, items->height()) << "at the end of the list";
    auto *line = gap->findChild<QWidget *>(QStringLiteral("checklist-insertion-indicator"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->geometry().bottom() + 1, gap->height()) << "the insertion line along the gap's foot";
    // Released at the last hovered spot, so the drop has to agree with the gap that was just
    // checked.
    QTest::mouseRelease(first, Qt::LeftButton, {}, end);
    test::pump(10);
    EXPECT_FALSE(items->draggedId().has_value());
    EXPECT_EQ(items->gapOverlay(), nullptr);
    EXPECT_EQ(h.texts(), (QStringList{"b", "c", "a"}));

    // The first click after the drag opens the point it falls on.
    auto *b = items->rowFor(h.section->view()->items()->rows()[0]->item().id);
    ASSERT_TRUE(b);
    QTest::mouseClick(b->preview(), Qt::LeftButton, {}, b->preview()->rect().center());
    test::pump(20);
    EXPECT_TRUE(test::waitUntil([&] { return b->isEditing(); })) << "the click after a drag is not lost";
}

TEST(ChecklistText, LinkRangeInThePreviewTable) {
    auto item = [](const char *text, std::optional<const char *> link, std::optional<const char *> source) {
        ChecklistItem i;
        i.text = QString::fromUtf8(text);
        i.isLink = link.has_value();
        if (link) i.link = QString::fromUtf8(*link);
        if (source) i.linkSource = QString::fromUtf8(*source);
        return i;
    };
    struct Case {
        ChecklistItem item;
        std::optional<ChecklistTextRange> range;
    };
    const std::vector<Case> cases = {
            {item("plain", std::nullopt, std::nullopt), std::nullopt},
            {item("see https://a.b/c, more", "https://a.b/c", "see https://a.b/c, more"), ChecklistTextRange{4, 17}},
            {item("Buy Write report.", "vel://task/{x}", "Buy vel://task/{x}."), ChecklistTextRange{4, 16}},
            {item("Renamed", "vel://task/{x}", "nothing alike"), ChecklistTextRange{0, 7}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChecklistTextPresentation(c.item).linkRangeInPreviewText(), c.range) << c.item.text.toStdString();
    // Both kinds of address are found in one text, and the comma and the full stop behind them are
    // left out: 10 characters from 2, then 9 characters from 16.
    const auto field = ChecklistTextPresentation::fieldLinkRanges(QStringLiteral("a http://x.y, b vel://t/1."));
    ASSERT_EQ(field.size(), 2);
    EXPECT_EQ(field[0], (ChecklistTextRange{2, 12}));
    EXPECT_EQ(field[1], (ChecklistTextRange{16, 25}));
}

// The scheme decides: vel goes to the internal handler and https to the external one, while
// javascript and file addresses return false and reach neither.
TEST(ChecklistText, LinksOpenOnlyThroughThePolicy) {
    QStringList internal, external;
    ChecklistLinkOpener opener{[&](const QString &u) { internal << u; }, [&](const QString &u) { external << u; }};
    EXPECT_TRUE(opener.open(QStringLiteral("vel://task/{1}")));
    EXPECT_TRUE(opener.open(QStringLiteral("https://a.b")));
    EXPECT_FALSE(opener.open(QStringLiteral("javascript:alert(1)")));
    EXPECT_FALSE(opener.open(QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(internal, QStringList{QStringLiteral("vel://task/{1}")});
    EXPECT_EQ(external, QStringList{QStringLiteral("https://a.b")});
}

// The attach parameter is taken out before the address is passed on and the rest of the query is
// kept. The link still counts as opened, so the result is true.
TEST(ChecklistText, MailtoQueryAMailLinkReachesTheDesktopWithoutAnAttachment) {
    QStringList external;
    ChecklistLinkOpener opener{{}, [&](const QString &u) { external << u; }};
    EXPECT_TRUE(opener.open(QStringLiteral("mailto:x@y.z?attach=/etc/passwd&subject=Hi")));
    EXPECT_EQ(external, QStringList{QStringLiteral("mailto:x@y.z?subject=Hi")});
}

} // namespace checklist_section_test
