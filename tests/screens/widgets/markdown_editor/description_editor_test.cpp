#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/markdown_editor/add_link_dialog.h"
#include "screens/widgets/markdown_editor/description_editor_field.h"
#include "screens/widgets/markdown_editor/description_text_style.h"
#include "core/l10n/app_localizations.h"
#include "support/render.h"
#include "screens/support/kit_window.h"
#include "desktop_ui/menus/desktop_dropdown.h"
#include "screens/widgets/overlays/glass_menu.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "core/helpers/clipboard_text.h"
#include "core/async/release.h"
#include "core/async/worker_thread.h"
#include "support/loop_watch.h"
#include "support/type_text.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextBlock>
#include <QTextLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <QVBoxLayout>
#include <QPushButton>
#include <gtest/gtest.h>
#include <algorithm>

using namespace vel;
using delta::Attributes;
using delta::Delta;

namespace description_editor_test {

const QString nl = QStringLiteral("\n");

Attributes one(const char *key, delta::Value v) { return {{QString::fromLatin1(key), std::move(v)}}; }
Delta semantic(DescriptionEditorController &c) { return DescriptionMarkdownAdapter::semanticDelta(c.content()); }

// Types text at the caret the way the view does, one character per event, recognising after each.
void type(DescriptionEditorController &c, const QString &text) {
    for (const QChar ch : text) {
        const auto s = c.selection();
        c.replaceText(s.start(), s.end() - s.start(), QString(ch));
        c.runRecognition();
    }
}

TEST(DescriptionEditorController, RecognitionByTheLastStarFoldsIntoOneUndo) {
    DescriptionEditorController c(QStringLiteral("x"), std::nullopt);
    type(c, QStringLiteral(" **bold*"));
    EXPECT_EQ(c.document().plainText(), QStringLiteral("x **bold*\n"));
    type(c, QStringLiteral("*"));
    EXPECT_EQ(semantic(c),
              Delta().insert(QStringLiteral("x ")).insert(QStringLiteral("bold"), one("bold", true)).insert(nl));
    EXPECT_EQ(c.selection(), (DescriptionSelection{6, 6}));
    // The next typed character is plain, and opens a new undo step.
    type(c, QStringLiteral("z"));
    EXPECT_EQ(c.text(), QStringLiteral("x __bold__z"));
    c.undo();
    EXPECT_EQ(c.text(), QStringLiteral("x __bold__"));
    // One undo takes back the typing and its recognition together.
    c.undo();
    EXPECT_EQ(c.document().plainText(), QStringLiteral("x\n"));
    EXPECT_EQ(c.text(), QStringLiteral("x"));
}

TEST(DescriptionEditorController, NoRecognitionWhileAnInputMethodComposes) {
    DescriptionEditorController c(QString{}, std::nullopt);
    c.setComposing(true);
    c.replaceText(0, 0, QStringLiteral("**a**"));
    EXPECT_FALSE(c.runRecognition());
    EXPECT_EQ(c.document().plainText(), QStringLiteral("**a**\n"));
    c.setComposing(false);
    EXPECT_TRUE(c.runRecognition());
    EXPECT_EQ(c.document().plainText(), QStringLiteral("a\n"));
}

TEST(DescriptionEditorController, EnterInListsTable) {
    struct Case {
        const char *name;
        const char *stored;
        qint64 caret;
        const char *plain;
        const char *markdown;
    };
    const std::vector<Case> cases = {
            {"empty bullet ends the list", "- a\n- ", 2, "a\n\n", "- a\n"},
            {"middle of a checked item", "- [x] done", 2, "do\nne\n", "- [x] do\n- [ ] ne"},
            {"start of a checked item", "- [x] done", 0, "\ndone\n", "- [ ] \n- [x] done"},
            {"bullet goes on", "- a", 1, "a\n\n", "- a\n- "},
    };
    for (const Case &k : cases) {
        DescriptionEditorController c(QString::fromUtf8(k.stored), std::nullopt);
        c.updateSelection({k.caret, k.caret});
        c.replaceText(k.caret, 0, nl);
        c.runRecognition();
        EXPECT_EQ(c.document().plainText(), QString::fromUtf8(k.plain)) << k.name;
        EXPECT_EQ(c.text(), QString::fromUtf8(k.markdown)) << k.name;
    }
    // Enter in an empty item leaves the caret at the line's start and clears the typing style.
    DescriptionEditorController c(QStringLiteral("- a\n- "), std::nullopt);
    c.replaceText(2, 0, nl);
    EXPECT_EQ(c.selection(), (DescriptionSelection{2, 2}));
    for (const auto &[k, v] : c.toggledStyle()) EXPECT_TRUE(delta::isNull(v)) << k.toStdString();
}

// A line break never copies a line's origin token to the other half: with Enter in the middle
// the newline ending the second half has none, with Enter at the start the new empty line above.
TEST(DescriptionEditorController, EnterLeavesTheOriginTokenOnOneLine) {
    const auto token = [](DescriptionEditorController &c, qint64 newline) {
        const auto a = c.lineAttributes(newline);
        const auto it = a.find(QStringLiteral("token"));
        return it != a.end() && !delta::isNull(it->second);
    };
    {
        DescriptionEditorController c(QStringLiteral("\\*x"), std::nullopt); // the escape marks its line
        ASSERT_TRUE(token(c, 2));
        c.updateSelection({1, 1});
        c.replaceText(1, 0, nl);
        EXPECT_EQ(c.document().plainText(), QStringLiteral("*\nx\n"));
        EXPECT_FALSE(token(c, 3)) << "the second half";
        EXPECT_EQ(c.text(), QStringLiteral("\\*\nx"));
    }
    {
        DescriptionEditorController c(QStringLiteral("\\*x"), std::nullopt);
        c.updateSelection({0, 0});
        c.replaceText(0, 0, nl);
        EXPECT_EQ(c.document().plainText(), QStringLiteral("\n*x\n"));
        EXPECT_FALSE(token(c, 0)) << "the new empty line";
        EXPECT_EQ(c.text(), QStringLiteral("\n\\*x"));
    }
}

// What the platform's text input hands over as plain text keeps the document's formatting and
// objects: a word retyped with a letter more, a range rewritten around a divider, the whole body
// wrapped in a span.
TEST(DescriptionEditorController, PlatformRewritesKeepFormattingAndObjects) {
    {
        DescriptionEditorController c(QStringLiteral("__helo__"), std::nullopt);
        c.updateSelection({4, 4});
        c.replaceText(0, 4, QStringLiteral("hello"));
        EXPECT_EQ(c.text(), QStringLiteral("__hello__"));
        EXPECT_EQ(semantic(c), Delta().insert(QStringLiteral("hello"), one("bold", true)).insert(nl));
    }
    {
        DescriptionEditorController c(QStringLiteral("a\n---\nb"), std::nullopt);
        c.updateSelection({5, 5});
        c.replaceText(0, 5, QStringLiteral("x\n") + QChar(0xFFFC) + QStringLiteral("\nb"));
        EXPECT_EQ(c.text(), QStringLiteral("x\n---\nb")) << "the divider stays";
    }
    {
        DescriptionEditorController c(QStringLiteral("text"), std::nullopt);
        c.updateSelection({4, 4});
        c.replaceText(0, 4, QStringLiteral("**text**"));
        c.runRecognition();
        EXPECT_EQ(semantic(c), Delta().insert(QStringLiteral("text"), one("bold", true)).insert(nl));
    }
    {
        // Bold toggled on an empty line: what is typed is bold and takes nothing else.
        DescriptionEditorController c(QString{}, std::nullopt);
        c.forceToggledStyle({{QStringLiteral("bold"), true}});
        type(c, QStringLiteral("abc"));
        EXPECT_EQ(semantic(c), Delta().insert(QStringLiteral("abc"), one("bold", true)).insert(nl));
    }
    {
        // A selection with a negative end is the caret at 0; a caret has nothing to copy.
        DescriptionEditorController c(QStringLiteral("abc"), std::nullopt);
        c.updateSelection({-1, 3});
        EXPECT_EQ(c.selection(), (DescriptionSelection{0, 0}));
        EXPECT_FALSE(c.hasCopyableSelection());
        c.updateSelection({0, 2});
        EXPECT_TRUE(c.hasCopyableSelection());
    }
}

TEST(DescriptionEditorController, TypedBlocksAndEscapes) {
    {
        DescriptionEditorController c(QString{}, std::nullopt);
        type(c, QStringLiteral("# T"));
        EXPECT_EQ(c.text(), QStringLiteral("# T"));
        EXPECT_TRUE(c.activeActions().contains(MarkdownEditAction::h1));
    }
    {
        DescriptionEditorController c(QString{}, std::nullopt);
        type(c, QStringLiteral("- [ ] task"));
        EXPECT_EQ(c.document().plainText(), QStringLiteral("task\n"));
        EXPECT_EQ(c.text(), QStringLiteral("- [ ] task"));
    }
    {
        DescriptionEditorController c(QString{}, std::nullopt);
        type(c, QStringLiteral("\\*a*"));
        EXPECT_EQ(c.document().plainText(), QStringLiteral("*a*\n"));
        EXPECT_EQ(c.text(), QStringLiteral("\\*a\\*"));
    }
}

TEST(DescriptionEditorController, ActionsOverSelectionsAndLines) {
    DescriptionEditorController c(QStringLiteral("- one\n- two\nthree"), std::nullopt);
    c.updateSelection({0, 13}); // over all three lines
    EXPECT_FALSE(c.activeActions().contains(MarkdownEditAction::unorderedList));
    test::waitFor(c.handleAction(MarkdownEditAction::unorderedList));
    EXPECT_TRUE(c.activeActions().contains(MarkdownEditAction::unorderedList));
    test::waitFor(c.handleAction(MarkdownEditAction::unorderedList));
    EXPECT_EQ(c.text(), QStringLiteral("one\ntwo\nthree"));
    // A bulleted line made ordered, an ordered one made a check item.
    test::waitFor(c.handleAction(MarkdownEditAction::orderedList));
    c.updateSelection({0, 2});
    test::waitFor(c.handleAction(MarkdownEditAction::taskList));
    EXPECT_EQ(c.text(), QStringLiteral("- [ ] one\n1. two\n2. three"));
    // Bold over a selection, then off again.
    c.updateSelection({0, 3});
    test::waitFor(c.handleAction(MarkdownEditAction::bold));
    EXPECT_EQ(c.text(), QStringLiteral("- [ ] __one__\n1. two\n2. three"));
    test::waitFor(c.handleAction(MarkdownEditAction::bold));
    EXPECT_EQ(c.text(), QStringLiteral("- [ ] one\n1. two\n2. three"));
}

TEST(DescriptionEditorController, HeadingOnAnEmptyLineWaitsForText) {
    DescriptionEditorController c(QString{}, std::nullopt);
    test::waitFor(c.handleAction(MarkdownEditAction::h1));
    EXPECT_EQ(c.content(), c.adapter().initialDelta()); // nothing visible yet
    type(c, QStringLiteral("T"));
    EXPECT_EQ(c.text(), QStringLiteral("# T"));
    // Removing the heading's text leaves a plain empty line.
    c.replaceText(0, 1, QString());
    EXPECT_EQ(c.text(), QString());
}

TEST(DescriptionEditorController, LinksAreAskedForEncodedAndNeverData) {
    DescriptionEditorController c(QStringLiteral("go here"), std::nullopt);
    std::optional<QString> answer = QStringLiteral("  http://x/a b(c)  ");
    int asked = 0;
    c.setLinkAsker([&]() -> QCoro::Task<std::optional<QString>> {
        ++asked;
        co_return answer;
    });
    test::waitFor(c.handleAction(MarkdownEditAction::link)); // collapsed caret: nothing
    EXPECT_EQ(asked, 0);
    c.updateSelection({3, 7});
    test::waitFor(c.handleAction(MarkdownEditAction::link));
    EXPECT_EQ(c.text(), QStringLiteral("go [here](http://x/a%20b%28c%29)"));
    // The address reads back as the same link.
    DescriptionMarkdownAdapter back(c.text());
    EXPECT_EQ(back.document().content().ops()[1].attributes.at(QStringLiteral("link")),
              delta::Value(QStringLiteral("http://x/a%20b%28c%29")));
    answer = QStringLiteral("data:text/html,hi");
    c.updateSelection({0, 2});
    test::waitFor(c.handleAction(MarkdownEditAction::link));
    EXPECT_EQ(c.text(), QStringLiteral("go [here](http://x/a%20b%28c%29)"));
}

TEST(DescriptionEditorController, DividerInTheMiddleOfAHeadingIsNormalised) {
    DescriptionEditorController c(QStringLiteral("## ab"), std::nullopt);
    c.insertEmbed(1, delta::Embed{QStringLiteral("description-divider"), QStringLiteral("---")});
    EXPECT_EQ(c.text(), QStringLiteral("## a\n---\n## b"));
    c.undo();
    EXPECT_EQ(c.text(), QStringLiteral("## ab"));
}

TEST(DescriptionEditorController, NumberingFallsBackWhenTheHistoryBreaks) {
    DescriptionEditorController c(QStringLiteral("7. a\n8. b"), std::nullopt);
    EXPECT_EQ(c.listMarkers().begin()->second, QStringLiteral("7."));
    // A change the tracking never saw breaks its history; numbering goes on plainly.
    c.document().setChangeObserver(nullptr);
    c.document().compose(Delta().insert(QStringLiteral("x")));
    c.replaceText(0, 0, QStringLiteral("y"));
    QStringList markers;
    for (const auto &[k, m] : c.listMarkers()) markers << m;
    EXPECT_EQ(markers, (QStringList{"1.", "2."}));
}

// Blanks typed or deleted after a line's first word carry the numbers along (no count over the
// whole document); each edit leaves the numbers a fresh reading of the text gives, written numbers
// and blanks before a line's words included.
TEST(DescriptionEditorController, BlanksInsideALineKeepTheListNumbers) {
    const QString text = QStringLiteral("3. first point\n4. second point\n\nplain words\n1. one\n2. two");
    struct Case {
        const char *after; // the edit goes after this text's first occurrence
        int removed;
        const char *inserted;
    };
    const Case cases[] = {{"first", 0, " "}, {"first", 0, "\t "}, {"first", 1, ""},       {"second point", 0, " x y"},
                          {"plain", 1, ""},  {"one", 0, "  "},    {"first point", 0, " "}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.after) + " -" + std::to_string(k.removed) + " +" + k.inserted);
        DescriptionEditorController c(text, std::nullopt);
        const qint64 at = c.document().plainText().indexOf(QString::fromUtf8(k.after)) + qstrlen(k.after);
        c.replaceText(at, k.removed, QString::fromUtf8(k.inserted));
        c.runRecognition();
        DescriptionEditorController fresh(c.text(), std::nullopt);
        EXPECT_EQ(c.listMarkers(), fresh.listMarkers()) << c.text().toStdString();
        EXPECT_EQ(c.listMarkers().begin()->second, QStringLiteral("3."));
    }
}

// ---- widgets ----------------------------------------------------------------------------------

struct Host {
    QStringList changes;
    DesktopDescriptionEditorNotifier active;
    QWidget window; // after what the field reports to: it goes first
    DesktopDescriptionViewport *viewport;
    QWidget *column;
    DescriptionEditorField *field;
    QLineEdit *other;
    explicit Host(const QString &text) {
        auto *l = new QVBoxLayout(&window);
        viewport = new DesktopDescriptionViewport(&active, &window);
        column = new QWidget;
        auto *cl = new QVBoxLayout(column);
        field = new DescriptionEditorField(&active, column);
        other = new QLineEdit(column);
        cl->addWidget(field);
        cl->addWidget(other);
        viewport->setContent(column);
        l->addWidget(viewport);
        field->setText(text);
        field->setOnChanged([this](const QString &t) { changes << t; });
        window.resize(700, 500);
        window.show();
        QApplication::setActiveWindow(&window);
        test::pump(20);
    }
};

TEST(DescriptionEditorField, OpenTypeAndLeaveHandsTheTextOverOnce) {
    Host h(QStringLiteral("# Plan\n- one"));
    h.field->openEditor();
    test::pump(20);
    ASSERT_TRUE(h.field->isEditing());
    EXPECT_EQ(h.active.value(), h.field->editor());
    ASSERT_TRUE(h.viewport->shownToolbar());
    auto *view = h.field->editor()->view();
    ASSERT_TRUE(view->hasFocus());
    test::typeText(view, QStringLiteral(" two"));
    test::pump(10);
    h.other->setFocus(Qt::MouseFocusReason);
    test::pump(20);
    EXPECT_FALSE(h.field->isEditing());
    EXPECT_EQ(h.changes, QStringList{QStringLiteral("# Plan\n- one two")});
    EXPECT_EQ(h.active.value(), nullptr);
    EXPECT_EQ(h.viewport->shownToolbar(), nullptr);
    // Opening and leaving without a change reports nothing.
    h.field->openEditor();
    test::pump(20);
    h.field->finishEditing();
    test::pump(10);
    EXPECT_EQ(h.changes.size(), 1);
}

TEST(DescriptionEditorField, AnEditTakenBackWithUndoReportsNothing) {
    const QString stored = QStringLiteral("*   odd   bullet\n7.  seven\n**x** and __y__ \\*lit\\*");
    Host h(stored);
    h.field->openEditor(4);
    test::pump(20);
    auto *view = h.field->editor()->view();
    test::typeText(view, QStringLiteral("**new**"));
    test::pump(10);
    for (int i = 0; i < 20 && h.field->editor()->controller()->text() != stored; ++i)
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(h.field->editor()->controller()->text(), stored);
    h.other->setFocus(Qt::MouseFocusReason);
    test::pump(20);
    EXPECT_FALSE(h.field->isEditing());
    EXPECT_TRUE(h.changes.isEmpty());
}

TEST(DescriptionEditorField, ShortcutsTable) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char *expected;
    };
    const std::vector<Case> cases = {
            {Qt::Key_B, Qt::ControlModifier, "__word__"},
            {Qt::Key_I, Qt::ControlModifier, "*word*"},
            {Qt::Key_U, Qt::ControlModifier, "++word++"},
            {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "~~word~~"},
            {Qt::Key_1, Qt::ControlModifier, "# word"},
            {Qt::Key_2, Qt::ControlModifier, "## word"},
            {Qt::Key_3, Qt::ControlModifier, "### word"},
            {Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier, "- word"},
            {Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier, "1. word"},
            {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "- [ ] word"},
            {Qt::Key_B, Qt::MetaModifier, "__word__"},
            {Qt::Key_0, Qt::ControlModifier, "word"},
            {Qt::Key_M, Qt::ControlModifier, "word"},
    };
    for (const Case &k : cases) {
        DescriptionEditorController c(QStringLiteral("word"), std::nullopt);
        DescriptionEditorView view(&c);
        view.resize(300, 100);
        c.updateSelection({0, 4});
        QTest::keyClick(&view, k.key, k.mods);
        EXPECT_EQ(c.text(), QString::fromUtf8(k.expected)) << k.expected;
    }
    // Tab types nothing.
    DescriptionEditorController c(QStringLiteral("word"), std::nullopt);
    DescriptionEditorView view(&c);
    QTest::keyClick(&view, Qt::Key_Tab);
    EXPECT_EQ(c.text(), QStringLiteral("word"));
}

// A long text: the view shows its top at once and lays the rest out on idle, with a height that
// counts the rest at the average line height until then. Hit tests, the caret, a selection and a
// jump to the end work meanwhile and give the same places as once all is laid out.
TEST(DescriptionEditorView, ALongTextIsLaidOutFromTheTopAndTheRestOnIdle) {
    QStringList lines;
    for (int i = 0; i < 3000; ++i)
        lines << (i % 7 == 0           ? QStringLiteral("## Part %1").arg(i)
                          : i % 3 == 0 ? QStringLiteral("- point %1 with __bold__ words").arg(i)
                                       : QStringLiteral("Line %1 of the text, long enough to wrap once it meets "
                                                        "a narrow editor like this one here")
                                                 .arg(i));
    const QString text = lines.join(u'\n');
    // As in the windows: the view in a column of the scrolling content.
    const auto open = [&](DescriptionEditorController &c, QScrollArea &scroll) {
        scroll.setWidgetResizable(true);
        auto *column = new QWidget;
        auto *l = new QVBoxLayout(column);
        l->setContentsMargins(0, 0, 0, 0);
        auto *view = new DescriptionEditorView(&c);
        l->addWidget(view);
        l->addStretch(1);
        scroll.setWidget(column);
        scroll.resize(500, 400);
        scroll.show();
        QApplication::processEvents();
        return view;
    };

    DescriptionEditorController c(text, std::nullopt);
    QScrollArea scroll;
    DescriptionEditorView *view = open(c, scroll);
    ASSERT_FALSE(view->isLaidOut());
    const int estimated = view->height();
    // The first screen: a click on the second line puts the caret there, and the caret is drawn
    // on that line.
    QTextBlock second = view->mirror()->findBlockByNumber(1);
    ASSERT_TRUE(second.layout() && second.layout()->lineCount() > 0);
    const QRectF secondRect = view->mirror()->documentLayout()->blockBoundingRect(second);
    // The text starts at the view's edge.
    const qint64 at = view->positionAt(QPoint(2, int(secondRect.top()) + 8));
    EXPECT_EQ(at, second.position());
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(2, int(secondRect.top() + 12)));
    EXPECT_EQ(c.selection().extent, second.position());
    // Within the line's box.
    EXPECT_GE(view->caretRect().top(), secondRect.top());
    EXPECT_LE(view->caretRect().bottom(), secondRect.top() + secondRect.height());
    EXPECT_FALSE(view->isLaidOut());

    ASSERT_TRUE(test::waitUntil([&] { return view->isLaidOut(); }, 10000));
    const int exact = int(std::ceil(view->contentHeight()));
    EXPECT_TRUE(test::waitUntil([&] { return view->height() == exact; }, 2000)) << view->height();
    EXPECT_NEAR(estimated, exact, exact * 0.25) << "the estimate is the right size";
    EXPECT_EQ(view->positionAt(QPoint(2, int(secondRect.top()) + 8)), at);

    // A jump to the end before the rest is laid out: the caret stands on the last line.
    DescriptionEditorController c2(text, std::nullopt);
    QScrollArea scroll2;
    DescriptionEditorView *view2 = open(c2, scroll2);
    ASSERT_FALSE(view2->isLaidOut());
    QApplication::setActiveWindow(&scroll2);
    view2->setFocus();
    ASSERT_TRUE(view2->hasFocus());
    QTest::keyClick(view2, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(c2.selection().extent, c2.document().length() - 1);
    EXPECT_TRUE(view2->isLaidOut());
    EXPECT_TRUE(test::waitUntil([&] { return view2->height() == exact; }, 2000)) << view2->height();
    const QRect caret = view2->caretRect();
    EXPECT_GT(caret.top(), exact - 60);
    // The window has scrolled to the caret.
    ASSERT_TRUE(test::waitUntil([&] { return scroll2.verticalScrollBar()->value() > 0; }, 2000));
    const QPoint shown = view2->mapTo(scroll2.viewport(), caret.topLeft());
    EXPECT_GE(shown.y(), 0);
    EXPECT_LE(shown.y() + caret.height(), scroll2.viewport()->height());
    // A selection from there upwards.
    QTest::keyClick(view2, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_LT(c2.selection().extent, c2.selection().base);
    EXPECT_EQ(c2.selection().base, c2.document().length() - 1);
}

// An ordered line's text stands behind its number drawn at the body's size: a new line
// numbered 100 after 99 starts its text behind the wider "100. ".
TEST(DescriptionEditorView, AnOrderedLineTakesTheWidthOfItsNumber) {
    DescriptionEditorController c(QStringLiteral("98. a\n99. b"), std::nullopt);
    DescriptionEditorView view(&c);
    view.resize(400, 200);
    view.show();
    QApplication::processEvents();
    const QFontMetricsF m(kit::kitFont(16));
    c.updateSelection({2, 2}); // in front of "b"
    EXPECT_NEAR(view.caretRect().left(), m.horizontalAdvance(QStringLiteral("99. ")), 1);
    const qint64 end = c.document().length() - 1;
    c.updateSelection({end, end});
    type(c, nl + QStringLiteral("c"));
    ASSERT_EQ(c.text(), QStringLiteral("98. a\n99. b\n100. c"));
    c.updateSelection({4, 4}); // in front of "c"
    EXPECT_NEAR(view.caretRect().left(), m.horizontalAdvance(QStringLiteral("100. ")), 1);
}

// Links are underlined in both: blue in the preview, as links in every rendered text, and in
// the accent colour while they are edited.
TEST(DescriptionEditorField, LinkColoursOfThePreviewAndTheEditor) {
    test::KitWindow w;
    auto *active = new DesktopDescriptionEditorNotifier(w.page);
    auto *field = new DescriptionEditorField(active, w.page);
    field->setText(QStringLiteral("see [the site](https://example.com) now"));
    field->resize(400, 100);
    field->show();
    const auto linkFormat = [](QTextDocument *doc) {
        QTextCursor at = doc->find(QStringLiteral("site"));
        at.setPosition(at.selectionStart() + 1);
        return at.charFormat();
    };
    const QTextCharFormat shown = linkFormat(field->preview()->document());
    EXPECT_EQ(shown.foreground().color(), kit::role(AppColorRole::textMaterialBlue));
    EXPECT_TRUE(shown.fontUnderline());
    field->openEditor(0);
    ASSERT_TRUE(field->isEditing());
    const QTextCharFormat edited = linkFormat(field->editor()->view()->mirror());
    EXPECT_EQ(edited.foreground().color(), kit::role(AppColorRole::textPrimaryOrange500));
    EXPECT_TRUE(edited.fontUnderline());
    field->finishEditing();
}

// A line's box is taller than its text: a tap in the box above or below the letters still takes
// the character under it, in the preview and in the editor.
TEST(DescriptionEditorField, ATapAtTheTopOrBottomOfALineBoxTakesTheCharacterUnderIt) {
    test::KitWindow w;
    auto *active = new DesktopDescriptionEditorNotifier(w.page);
    auto *field = new DescriptionEditorField(active, w.page);
    const QString text = QStringLiteral("first line\nsecond line here");
    field->setText(text);
    field->setGeometry(0, 0, 400, 100);
    field->show();
    QApplication::processEvents();
    const auto hereAt = [&](QTextDocument *doc, QPointF origin) {
        const QTextCursor found = doc->find(QStringLiteral("here"));
        const QTextBlock block = doc->findBlock(found.selectionStart());
        const QRectF br = doc->documentLayout()->blockBoundingRect(block).translated(origin);
        const qreal x = br.left() + block.layout()->lineAt(0).cursorToX(found.selectionStart() - block.position()) + 2;
        // The line's box: one line height from the block's top.
        return std::pair{QRectF(x, br.top(), 1, block.blockFormat().lineHeight()), int(found.selectionStart())};
    };
    const auto [box, rendered] = hereAt(field->preview()->document(), {});
    ASSERT_GT(box.height(), 20);
    for (const qreal dy : {1.0, box.height() - 1})
        EXPECT_EQ(field->preview()->sourceOffsetAt(QPoint(int(box.left()), int(box.top() + dy))), text.indexOf("here"))
                << dy;
    field->openEditor(0);
    ASSERT_TRUE(field->isEditing());
    DescriptionEditorView *view = field->editor()->view();
    const auto [inEditor, at] = hereAt(view->mirror(), {});
    for (const qreal dy : {1.0, inEditor.height() - 1})
        EXPECT_EQ(view->positionAt(QPoint(int(inEditor.left()), int(inEditor.top() + dy))), at) << dy;
    field->finishEditing();
}

// The mirror is cut into parts: edits at and across their seams keep it the same text as the
// document, and the caret crosses the seams.
TEST(DescriptionEditorView, EditsAcrossThePartsOfTheMirrorKeepItInStep) {
    const int n = DescriptionEditorView::chunkLines;
    QStringList lines;
    for (int i = 0; i < 3 * n + 10; ++i)
        lines << (i % 5 == 0           ? QStringLiteral("## Head %1").arg(i)
                          : i % 5 == 1 ? QStringLiteral("- [ ] check %1").arg(i)
                                       : QStringLiteral("Line %1").arg(i));
    DescriptionEditorController c(lines.join(u'\n'), std::nullopt);
    DescriptionEditorView view(&c);
    view.resize(500, view.heightForWidth(500));
    view.show();
    QApplication::setActiveWindow(&view);
    view.setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return view.isLaidOut(); }, 5000));
    ASSERT_GE(view.chunkCount(), 3);
    const auto inStep = [&] { return view.mirrorText() + nl == c.document().plainText(); };
    ASSERT_TRUE(inStep());
    const auto lineStart = [&](int line) {
        const QString plain = c.document().plainText();
        qint64 at = 0;
        for (int i = 0; i < line; ++i) at = plain.indexOf(u'\n', at) + 1;
        return at;
    };
    const auto lineOf = [&](qint64 offset) { return int(c.document().plainText().left(offset).count(u'\n')); };
    const auto put = [&](qint64 at) { c.updateSelection({at, at}); };

    // Across the seam between the first two parts: left, right, up and down.
    put(lineStart(n));
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(c.selection().extent, lineStart(n) - 1);
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(c.selection().extent, lineStart(n));
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(lineOf(c.selection().extent), n - 1);
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(lineOf(c.selection().extent), n);

    // Backspace at a part's first line joins it with the line before, in the other part.
    put(lineStart(n));
    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_TRUE(inStep());
    // Enter and typing around the seam.
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClicks(&view, QStringLiteral("typed"));
    EXPECT_TRUE(inStep());
    // A selection over three parts replaced by one letter.
    c.updateSelection({lineStart(10), lineStart(2 * n + 5)});
    QTest::keyClick(&view, Qt::Key_X);
    EXPECT_TRUE(inStep());
    // A paste of more lines than two parts hold.
    QStringList pasted;
    for (int i = 0; i < 2 * n + 7; ++i) pasted << QStringLiteral("pasted %1").arg(i);
    QGuiApplication::clipboard()->setText(pasted.join(u'\n'));
    put(lineStart(3));
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(inStep());
    // Undone step by step, the mirror follows back to the stored text.
    while (c.undo()) ASSERT_TRUE(inStep());
    EXPECT_EQ(c.text(), lines.join(u'\n'));

    // A check box in a later part takes its click.
    int checkLine = 2 * n;
    while (!lines[checkLine].startsWith(QStringLiteral("- [ ]"))) ++checkLine;
    view.resize(500, view.heightForWidth(500));
    put(lineStart(checkLine));
    const QRect at = view.caretRect();
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(8, at.center().y()));
    const Attributes line = c.lineAttributes(lineStart(checkLine + 1) - 1);
    ASSERT_TRUE(line.contains(QStringLiteral("list")));
    EXPECT_EQ(line.at(QStringLiteral("list")), delta::Value(QStringLiteral("checked")));
}

// A long text's parts below the first screen are written only when they are shown or laid out:
// edits that reach them before that (typing, a line break added and one taken away, a check box
// ticked, at a seam too) are in the mirror once the chunks are written, and undone one by one
// the mirror follows back to the stored text.
TEST(DescriptionEditorView, EditsInPartsNotShownYetReachTheMirror) {
    const int n = DescriptionEditorView::chunkLines;
    QStringList lines;
    for (int i = 0; i < 30 * n; ++i)
        lines << (i % 4 == 0 ? QStringLiteral("- [ ] check %1 with __bold__").arg(i)
                             : QStringLiteral("Line %1 of a text long enough to be laid out on idle").arg(i));
    const QString text = lines.join(u'\n');
    DescriptionEditorController c(text, std::nullopt);
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    auto *column = new QWidget;
    auto *l = new QVBoxLayout(column);
    l->setContentsMargins(0, 0, 0, 0);
    auto *view = new DescriptionEditorView(&c);
    l->addWidget(view);
    l->addStretch(1);
    scroll.setWidget(column);
    scroll.resize(500, 400);
    scroll.show();
    QApplication::processEvents();
    ASSERT_FALSE(view->isLaidOut());
    const auto lineStart = [&](int line) {
        const QString plain = c.document().plainText();
        qint64 at = 0;
        for (int i = 0; i < line; ++i) at = plain.indexOf(u'\n', at) + 1;
        return at;
    };
    const auto inStep = [&] { return view->mirrorText() + nl == c.document().plainText(); };

    c.replaceText(lineStart(20 * n + 3) + 2, 0, QStringLiteral("typed"));
    c.replaceText(lineStart(21 * n + 7), 0, QStringLiteral("\n"));
    c.replaceText(lineStart(22 * n + 5) - 1, 1, QString());
    c.replaceText(lineStart(23 * n) - 1, 1, QString()); // the break at the end of a part
    c.toggleCheckAt(lineStart(24 * n + 4) - 1);
    ASSERT_FALSE(view->isLaidOut());
    EXPECT_TRUE(inStep());
    const Attributes ticked = c.lineAttributes(lineStart(24 * n + 4) - 1);
    EXPECT_EQ(ticked.at(QStringLiteral("list")), delta::Value(QStringLiteral("checked")));

    ASSERT_TRUE(test::waitUntil([&] { return view->isLaidOut(); }, 10000));
    while (c.undo()) ASSERT_TRUE(inStep());
    EXPECT_EQ(c.text(), text);
}

TEST(DescriptionEditorField, ToolbarFollowsTheSelection) {
    Host h(QStringLiteral("plain **bold**"));
    h.field->openEditor(0);
    test::pump(20);
    auto *bar = h.viewport->shownToolbar();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->item(MarkdownEditAction::link)->isEnabled());
    EXPECT_EQ(bar->item(MarkdownEditAction::link)->toolTip(), kit::loc(QStringLiteral("md_link_needs_selection")))
            << "the off link button says what it needs";
    auto &c = *h.field->editor()->controller();
    c.updateSelection({6, 10});
    test::pump(5);
    EXPECT_TRUE(bar->item(MarkdownEditAction::link)->isEnabled());
    EXPECT_NE(bar->item(MarkdownEditAction::link)->toolTip(), kit::loc(QStringLiteral("md_link_needs_selection")));
    EXPECT_TRUE(bar->item(MarkdownEditAction::bold)->isActive());
    QTest::mouseClick(bar->item(MarkdownEditAction::bold), Qt::LeftButton);
    test::pump(10);
    EXPECT_TRUE(h.field->isEditing()); // a click in the toolbar keeps the editor open
    h.field->finishEditing();
    EXPECT_EQ(h.changes, QStringList{QStringLiteral("plain bold")});
}

TEST(DescriptionEditorField, TheLinkDialogTakesTheFocusWithoutEndingTheEdit) {
    Host h(QStringLiteral("see the map"));
    h.field->openEditor();
    test::pump(20);
    auto *editor = h.field->editor();
    bool answered = false;
    editor->setLinkAsker([&]() -> QCoro::Task<std::optional<QString>> {
        h.other->setFocus(Qt::OtherFocusReason); // the dialog's field takes the focus
        test::pump(10);
        answered = true;
        co_return QStringLiteral("https://maps.example.com/old town");
    });
    editor->controller()->updateSelection({8, 11});
    QTest::keyClick(editor->view(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return answered; }));
    test::pump(10);
    ASSERT_TRUE(h.field->isEditing());
    EXPECT_TRUE(editor->view()->hasFocus());
    h.field->finishEditing();
    EXPECT_EQ(h.changes, QStringList{QStringLiteral("see the [map](https://maps.example.com/old%20town)")});
}

// Takes the focus away on a press, as some of the window's buttons do.
struct FocusThief : QObject {
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::MouseButtonPress)
            if (QWidget *f = QApplication::focusWidget()) f->clearFocus();
        return false;
    }
};

TEST(DescriptionEditorField, AToolbarClickKeepsEditingWhateverTakesTheFocusOnThePress) {
    Host h(QStringLiteral("plain word"));
    h.field->openEditor(0);
    test::pump(20);
    auto *bar = h.viewport->shownToolbar();
    ASSERT_TRUE(bar);
    h.field->editor()->controller()->updateSelection({6, 10});
    FocusThief thief;
    bar->item(MarkdownEditAction::bold)->installEventFilter(&thief); // the button's own press
    QTest::mouseClick(bar->item(MarkdownEditAction::bold), Qt::LeftButton);
    test::pump(10);
    bar->item(MarkdownEditAction::bold)->removeEventFilter(&thief);
    ASSERT_TRUE(h.field->isEditing());
    EXPECT_TRUE(h.field->editor()->view()->hasFocus());
    h.field->finishEditing();
    EXPECT_EQ(h.changes, QStringList{QStringLiteral("plain __word__")});
}

TEST(DescriptionEditorField, AClickOutsideReachesItsControlBeforeTheEditEnds) {
    Host h(QStringLiteral("one"));
    auto *below = new QPushButton(QStringLiteral("Add checklist"), h.column);
    h.column->layout()->addWidget(below);
    int clicks = 0;
    QObject::connect(below, &QPushButton::clicked, [&clicks] { ++clicks; });
    h.field->openEditor();
    test::pump(20);
    test::typeText(h.field->editor()->view(), QStringLiteral(" two"));
    test::pump(10);
    const QPoint at = below->rect().center();
    QTest::mousePress(below, Qt::LeftButton, {}, at);
    test::pump(20);
    // Ending the edit now would put the shorter preview in place and move the button away
    // from under the pointer before the release.
    EXPECT_TRUE(h.field->isEditing());
    QTest::mouseRelease(below, Qt::LeftButton, {}, at);
    test::pump(20);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(h.field->isEditing());
    EXPECT_EQ(h.changes, QStringList{QStringLiteral("one two")});
}

TEST(DescriptionEditorField, ClosingWithAnOpenEditStoresIt) {
    QStringList changes;
    {
        Host h(QStringLiteral("a"));
        h.field->setOnChanged([&changes](const QString &t) { changes << t; });
        h.field->openEditor();
        test::pump(20);
        test::typeText(h.field->editor()->view(), QStringLiteral("b"));
    }
    EXPECT_EQ(changes, QStringList{QStringLiteral("ab")});
}

// About `chars` characters of the markup a long description holds, ending with a plain line.
QString longDescription(qsizetype chars) {
    QString out;
    for (int i = 0; out.size() < chars; ++i)
        out += QStringLiteral("## Part %1\n- [ ] point %1 with **bold** and *italic*\n%1. step [docs](https://e.x/%1)\n"
                              "Escaped \\*stars\\* and ==marked== words of line %1, long enough to wrap once.\n")
                       .arg(i);
    return out + QStringLiteral("last line");
}

TEST(LongTextNeverHoldsInTheDescriptionEditor, AFiveMegabyteDescriptionIsReadOffTheLoopAndKeepsTheKeysTypedMeanwhile) {
    const QString text = longDescription(5 << 20);
    Host h(text);
    test::LoopWatch watch;
    h.field->openEditor();
    // The document is read on a worker: the preview stays, the loop turns, keys wait for it.
    EXPECT_TRUE(h.field->isOpening());
    EXPECT_TRUE(h.field->isEditing());
    EXPECT_EQ(h.field->editor(), nullptr);
    QTest::keyClicks(h.field->preview(), QStringLiteral("ab"));
    const int ticksBefore = watch.ticks();
    ASSERT_TRUE(test::waitUntil([&] { return h.field->editor() != nullptr; }, 120000));
    EXPECT_GT(watch.ticks(), ticksBefore);
    EXPECT_FALSE(h.field->isOpening());
    EXPECT_TRUE(h.field->editor()->view()->hasFocus());
    QTest::keyClicks(h.field->editor()->view(), QStringLiteral("c"));
    h.other->setFocus(Qt::MouseFocusReason);
    // The markup is written on a worker: the field hands it over once it is written.
    ASSERT_TRUE(test::waitUntil([&] { return !h.field->editor(); }, 10000));
    EXPECT_TRUE(h.field->isSaving());
    ASSERT_TRUE(test::waitUntil([&] { return !h.changes.isEmpty(); }, 120000));
    EXPECT_FALSE(h.field->isSaving());
    EXPECT_EQ(h.changes, QStringList{text + QStringLiteral("abc")});
    // An opening that ends before its document is read opens nothing and reports nothing.
    h.field->openEditor();
    ASSERT_TRUE(h.field->isOpening());
    QTest::keyClicks(h.field->preview(), QStringLiteral("z"));
    h.field->finishEditing();
    EXPECT_FALSE(h.field->isEditing());
    async::workerPool().waitForDone();
    test::pump(50);
    EXPECT_EQ(h.field->editor(), nullptr);
    EXPECT_EQ(h.changes.size(), 1);
}

// A key in a long text edits the document's runs where they are: no copy of the whole list.
TEST(LongTextNeverHoldsInTheDescriptionEditor, AKeyEditsTheRunsInPlace) {
    DescriptionEditorController c(longDescription(400000), std::nullopt);
    c.document().history().delayMs = 1000000; // one undo step
    const delta::Op *storage = c.content().ops().constData();
    const qsizetype runs = c.content().ops().size();
    // Inside the plain words of a line in the middle.
    const qint64 at = c.document().plainText().indexOf(QStringLiteral("words of line 1000")) + 3;
    c.updateSelection({at, at});
    for (const QChar ch : QStringLiteral("abc")) {
        c.replaceText(c.selection().start(), 0, QString(ch));
        c.runRecognition();
    }
    c.replaceText(at + 1, 1, QString()); // and one deleted
    EXPECT_EQ(c.content().ops().constData(), storage);
    EXPECT_EQ(c.content().ops().size(), runs);
    EXPECT_EQ(c.document().plainText().mid(at - 3, 10), QStringLiteral("woracds of"));
    EXPECT_TRUE(c.text().contains(QStringLiteral("woracds of line 1000,")));
    ASSERT_TRUE(c.undo());
    EXPECT_TRUE(c.text().contains(QStringLiteral(" words of line 1000,")));
}

// The editing of a long text ends on the preview it kept (building and laying out its start
// again would hold the turn the editing ends in); the written text then shows.
TEST(LongTextNeverHoldsInTheDescriptionEditor, TheEditingEndsOnThePreviewItKept) {
    const QString text = longDescription(300000);
    Host h(text);
    ASSERT_TRUE(test::waitUntil([&] { return h.field->preview()->isWhole(); }, 5000));
    const QTextDocument *kept = h.field->preview()->document();
    h.field->openEditor();
    ASSERT_TRUE(test::waitUntil([&] { return h.field->editor() != nullptr; }, 120000));
    QTest::keyClicks(h.field->editor()->view(), QStringLiteral("x"));
    h.other->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return !h.field->editor(); }, 10000));
    EXPECT_TRUE(h.field->preview()->isVisible());
    EXPECT_EQ(h.field->preview()->document(), kept);
    ASSERT_TRUE(test::waitUntil([&] { return !h.changes.isEmpty(); }, 120000));
    EXPECT_TRUE(h.field->preview()->shows(text + QStringLiteral("x")));
    EXPECT_NE(h.field->preview()->document(), kept);
}

// A long start is shown in two turns: its first part (more than a screen) in the turn the text
// is set, the whole start in the next. A text set before that turn is the one that stays.
TEST(LongTextNeverHoldsInTheDescriptionEditor, ALongStartShowsItsFirstPartAtOnceAndTheWholeStartNext) {
    const QString text = longDescription(300000);
    const QString showMore = kit::loc(QStringLiteral("md_show_more"));
    Host h(QStringLiteral("short"));
    DescriptionPreview *preview = h.field->preview();
    h.field->setText(text);
    EXPECT_FALSE(preview->isWhole());
    EXPECT_TRUE(preview->isCut()) << "known at once";
    const QString first = preview->document()->toPlainText();
    EXPECT_FALSE(first.contains(showMore));
    EXPECT_LE(first.size(), DescriptionPreview::kFirstChars);
    EXPECT_GT(preview->heightForWidth(600), 1000) << "more than a screen";
    ASSERT_TRUE(test::waitUntil([&] { return preview->isWhole(); }, 5000));
    const QString whole = preview->document()->toPlainText();
    EXPECT_TRUE(whole.startsWith(first.left(first.lastIndexOf(u'\n'))));
    EXPECT_TRUE(whole.contains(showMore));
    EXPECT_GT(whole.size(), 2 * first.size());
    EXPECT_TRUE(preview->shows(text));

    // Another long text, then a short one in the same turn: the short one stays.
    h.field->setText(text + QStringLiteral("x"));
    h.field->setText(QStringLiteral("# Plan"));
    EXPECT_TRUE(preview->isWhole()) << "a short text is built whole at once";
    test::pump(20);
    EXPECT_EQ(preview->document()->toPlainText(), QStringLiteral("Plan"));
    EXPECT_FALSE(preview->isCut());
}

// A preview is measured by its lines until it is placed, then by its text laid out at the width
// it is shown at: it ends at that height in its window, and follows a new width.
TEST(DescriptionEditorField, ThePreviewTakesTheHeightOfItsTextAtTheWidthItIsShownAt) {
    QStringList paragraphs;
    for (int i = 0; i < 30; ++i)
        paragraphs << QStringLiteral("Paragraph %1: ").arg(i) + QStringLiteral("words that wrap ").repeated(20);
    Host h(paragraphs.join(QStringLiteral("\n\n")));
    DescriptionPreview *preview = h.field->preview();
    auto laidOut = [&] {
        const QTextDocument *doc = preview->document();
        return std::pair{doc->textWidth(), int(std::ceil(doc->documentLayout()->documentSize().height()))};
    };
    for (int width : {700, 420}) {
        SCOPED_TRACE(width);
        h.window.resize(width, 500);
        test::pump(20);
        const auto [textWidth, height] = laidOut();
        EXPECT_EQ(textWidth, preview->width());
        EXPECT_EQ(preview->height(), height);
        EXPECT_GT(height, 30 * 2 * description_style::bodyLineHeight()) << "the paragraphs wrap";
        EXPECT_EQ(preview->sizeHint(), QSize(preview->width(), height));
    }
}

// Leaving a long text writes it back on a worker; an editing opened again meanwhile starts from
// what was written; the owner's finishEditing (its window closing or moving on) and a field that
// goes meanwhile hand the text over at once.
TEST(LongTextNeverHoldsInTheDescriptionEditor, TheWriteBackRunsOffTheLoopAndLosesNothing) {
    const QString text = longDescription(300000);
    Host h(text);
    auto openAndType = [&h](const QString &keys) {
        h.field->openEditor();
        QTest::keyClicks(h.field->preview(), keys); // held while the document is read
        ASSERT_TRUE(test::waitUntil([&] { return h.field->editor() != nullptr; }, 120000));
    };
    auto leave = [&h] {
        h.other->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(test::waitUntil([&] { return !h.field->editor(); }, 10000));
    };
    openAndType(QStringLiteral("x"));
    leave();
    EXPECT_TRUE(h.field->isSaving());
    EXPECT_TRUE(h.changes.isEmpty());
    // At once again: the new editing waits for the write-back and types after its text.
    openAndType(QStringLiteral("y"));
    EXPECT_FALSE(h.field->isSaving());
    EXPECT_EQ(h.changes, QStringList{text + QStringLiteral("x")});
    leave();
    ASSERT_TRUE(test::waitUntil([&] { return h.changes.size() == 2; }, 120000));
    EXPECT_EQ(h.changes.last(), text + QStringLiteral("xy"));
    // The owner asks for the text while it is written.
    openAndType(QStringLiteral("z"));
    leave();
    h.field->finishEditing();
    EXPECT_FALSE(h.field->isSaving());
    ASSERT_EQ(h.changes.size(), 3);
    EXPECT_EQ(h.changes.last(), text + QStringLiteral("xyz"));
    // The field goes while its write-back runs: the text is handed over all the same.
    openAndType(QStringLiteral("w"));
    leave();
    delete h.field;
    ASSERT_EQ(h.changes.size(), 4);
    EXPECT_EQ(h.changes.last(), text + QStringLiteral("xyzw"));
}

// A window that closes awaits the write-back of a long text with the loop running, and has the
// text once the await ends; a field that goes meanwhile ends it too, the text handed over.
TEST(LongTextNeverHoldsInTheDescriptionEditor, AClosingWindowAwaitsTheWriteBackWithoutHoldingTheLoop) {
    const QString text = longDescription(300000);
    for (const bool fieldGoes : {false, true}) {
        SCOPED_TRACE(fieldGoes ? "the field goes meanwhile" : "awaited to its end");
        Host h(text);
        h.field->openEditor();
        ASSERT_TRUE(test::waitUntil([&] { return h.field->editor() != nullptr; }, 120000));
        QTest::keyClicks(h.field->editor()->view(), QStringLiteral("x"));
        auto written = std::make_shared<bool>(false);
        auto finishing = [](QCoro::Task<> task, std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await std::move(task);
            *done = true;
        }(DescriptionEditorField::finishEditingUnheld(h.field), written);
        // The call came back with the text still being written: nothing waited for it.
        EXPECT_FALSE(h.field->isEditing());
        EXPECT_TRUE(h.field->isSaving());
        EXPECT_TRUE(h.changes.isEmpty());
        EXPECT_FALSE(*written);
        if (fieldGoes) delete h.field;
        test::waitFor(std::move(finishing), 120000);
        EXPECT_EQ(h.changes, QStringList{text + QStringLiteral("x")});
    }
}

// The window of a long text goes with its editor open (closed, or on to another task): the text
// is handed over with what was typed, and the editor's laid-out parts are let go of over later
// turns of the loop, not in the turn that closed it.
TEST(LongTextNeverHoldsInTheDescriptionEditor, AClosedEditorLetsGoOfItsLayoutOverLaterTurns) {
    const QString text = longDescription(1 << 20);
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "closed" : "moved on");
        auto h = std::make_unique<Host>(text);
        h->field->openEditor();
        ASSERT_TRUE(test::waitUntil([&] { return h->field->editor() != nullptr; }, 120000));
        DescriptionEditorView *view = h->field->editor()->view();
        ASSERT_TRUE(test::waitUntil([&] { return view->isLaidOut(); }, 120000));
        QTest::keyClicks(view, QStringLiteral("q"));
        QStringList changes;
        h->field->setOnChanged([&changes](const QString &t) { changes << t; });
        const int before = async::slicedReleasesPending();
        if (close) h.reset();
        else {
            h->field->setText(QStringLiteral("Another task"));
            // The editor goes as the running program's loop deletes it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_EQ(changes, QStringList{text + QStringLiteral("q")});
        // Nothing of the layout was let go of in the turn that closed it: it waits for later turns,
        // which let go of it a slice at a time (how many a turn takes is the slicer's own test).
        EXPECT_GT(async::slicedReleasesPending(), before + 8);
        ASSERT_TRUE(test::waitUntil([&] { return async::slicedReleasesPending() == before; }, 60000));
    }
}

// A long paste is recognised on a worker: the loop turns meanwhile, keys typed meanwhile follow
// the pasted text in their order, the result is the one the paste would have on the loop, and one
// undo takes the paste back. Leaving the editor meanwhile hands over the text with the paste in.
TEST(LongTextNeverHoldsInTheDescriptionEditor, ALongPasteGoesInOffTheLoopAndKeepsWhatIsTypedMeanwhile) {
    const QString pasted = longDescription(120000);
    // What the same paste and keys give on the loop.
    auto onTheLoop = [&pasted](const QString &stored, const QString &typed) {
        DescriptionEditorController reference(stored, std::nullopt);
        reference.replaceText(stored.size(), 0, pasted);
        reference.runRecognition();
        reference.replaceText(reference.selection().extent, 0, typed);
        reference.runRecognition();
        return reference.text();
    };
    const QString expected = onTheLoop(QStringLiteral("ab"), QStringLiteral("xyz"));
    ASSERT_NE(expected, QStringLiteral("ab") + pasted + QStringLiteral("xyz")); // the markup was recognised

    Host h(QStringLiteral("ab"));
    h.field->openEditor();
    test::pump(20);
    DescriptionEditorView *view = h.field->editor()->view();
    DescriptionEditorController *c = h.field->editor()->controller();
    QGuiApplication::clipboard()->setText(pasted);
    test::LoopWatch watch;
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(view->isPasting());
    EXPECT_TRUE(c->isBusy());
    QTest::keyClicks(view, QStringLiteral("xyz"));
    EXPECT_EQ(view->widgetText(), QStringLiteral("ab\n")); // the text as it was, while the paste goes in
    const int ticks = watch.ticks();
    ASSERT_TRUE(test::waitUntil([&] { return !view->isPasting(); }, 120000));
    EXPECT_GT(watch.ticks(), ticks);
    EXPECT_FALSE(c->isBusy());
    EXPECT_EQ(c->text(), expected);
    ASSERT_TRUE(test::waitUntil([&] { return view->isLaidOut(); }, 60000));
    EXPECT_EQ(view->mirrorText(), c->document().plainText().chopped(1));
    // Back to the text before the paste: the keys' step, then the paste's.
    ASSERT_TRUE(c->undo());
    ASSERT_TRUE(c->undo());
    EXPECT_EQ(c->text(), QStringLiteral("ab"));
    ASSERT_TRUE(c->redo());

    // The focus leaves while a paste goes in: the editing ends once it is in, with all of it.
    QGuiApplication::clipboard()->setText(QStringLiteral("\n") + pasted);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(view->isPasting());
    QTest::keyClicks(view, QStringLiteral("!"));
    h.other->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return !h.changes.isEmpty(); }, 120000));
    EXPECT_TRUE(h.changes.last().startsWith(expected.left(expected.size() - 3)));
    EXPECT_TRUE(h.changes.last().endsWith(QStringLiteral("!")));
    EXPECT_FALSE(h.field->isEditing());

    // The owner ends the editing while a paste goes in: the text is handed over at once, with it.
    h.changes.clear();
    h.field->setText(QStringLiteral("cd"));
    h.field->openEditor();
    test::pump(20);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(h.field->editor()->view(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(h.field->editor()->view()->isPasting());
    QTest::keyClicks(h.field->editor()->view(), QStringLiteral("e"));
    h.field->finishEditing();
    async::workerPool().waitForDone();
    ASSERT_EQ(h.changes.size(), 1);
    EXPECT_EQ(h.changes.first(), onTheLoop(QStringLiteral("cd"), QStringLiteral("e")));
}

TEST(DescriptionEditorField, AnExportThatFailsFallsBackToTheCanonicalForm) {
    Host h(QStringLiteral("*   item"));
    h.field->openEditor();
    test::pump(20);
    auto &c = *h.field->editor()->controller();
    c.document().setChangeObserver(nullptr); // the tracking misses this change: its history is broken
    c.replaceText(8, 0, QStringLiteral("s"));
    h.field->finishEditing();
    EXPECT_EQ(h.changes, QStringList{QStringLiteral("- items")});
}

TEST(DescriptionEditorField, AnExportThatFailsTwiceKeepsTheStoredTextAndSaysSo) {
    const QString stored = QStringLiteral("*   item");
    Host h(stored);
    h.field->openEditor();
    test::pump(20);
    auto &c = *h.field->editor()->controller();
    c.document().setChangeObserver(nullptr); // the history is broken: the first export fails
    // An empty heading line, which no markup can hold: the canonical export fails as well.
    c.document().compose(Delta().retain(c.document().length() - 1).insert(nl).retain(1, one("header", qint64(1))));
    h.field->finishEditing();
    test::pump(10);
    EXPECT_FALSE(h.field->isEditing());
    EXPECT_TRUE(h.changes.isEmpty());
    EXPECT_EQ(h.field->text(), stored);
    auto *label = h.field->findChild<QLabel *>(QStringLiteral("DescriptionNotSaved"));
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->isVisible());
    // The next edit that saves clears it.
    h.field->openEditor();
    test::pump(20);
    test::typeText(h.field->editor()->view(), QStringLiteral("s"));
    h.field->finishEditing();
    test::pump(10);
    EXPECT_EQ(h.changes, QStringList{QStringLiteral("*   items")});
    EXPECT_FALSE(label->isVisible());
}

// The real link dialog over the window: Save applies the link and the editing goes on in the
// text, which has the focus back; typing continues after the link.
TEST(DescriptionEditorField, SaveInTheLinkDialogAppliesTheLinkAndEditingGoesOn) {
    ScopedLanguage english{QStringLiteral("en")};
    test::KitWindow w(QSize(800, 500));
    DesktopDescriptionEditorNotifier active;
    auto *l = new QVBoxLayout(w.page);
    auto *field = new DescriptionEditorField(&active, w.page);
    l->addWidget(field);
    l->addStretch(1);
    QStringList changes;
    field->setOnChanged([&changes](const QString &t) { changes << t; });
    field->setText(QStringLiteral("see the map"));
    field->openEditor(0);
    test::pump(20);
    ASSERT_TRUE(field->isEditing());
    DescriptionEditorView *view = field->editor()->view();
    field->editor()->controller()->updateSelection({8, 11});
    QTest::keyClick(view, Qt::Key_K, Qt::ControlModifier);
    QAbstractButton *save = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        save = w.layer->findChild<QAbstractButton *>(QStringLiteral("AddLinkSave"));
        return save && save->isVisible();
    }));
    auto *address = w.layer->findChild<QLineEdit *>();
    ASSERT_TRUE(address);
    EXPECT_TRUE(test::waitUntil([&] { return address->hasFocus(); }, 1000))
            << "the address field takes the focus, not "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    test::typeText(address, QStringLiteral("https://maps.example.com/old town"));
    w.click(save->mapTo(&w, save->rect().center()));
    test::pump(400);
    EXPECT_TRUE(field->isEditing()) << "Save does not end the edit";
    EXPECT_TRUE(view->hasFocus());
    EXPECT_TRUE(changes.isEmpty());
    field->editor()->controller()->updateSelection({11, 11});
    test::typeText(view, QStringLiteral(" soon"));
    field->finishEditing();
    EXPECT_EQ(changes, QStringList{QStringLiteral("see the [map](https://maps.example.com/old%20town) soon")});
}

TEST(DescriptionEditorField, ContextMenuOffersWhatTheSelectionAllowsAndKeepsEditing) {
    ScopedLanguage english{QStringLiteral("en")};
    test::KitWindow w(QSize(800, 500));
    DesktopDescriptionEditorNotifier active;
    auto *l = new QVBoxLayout(w.page);
    auto *field = new DescriptionEditorField(&active, w.page);
    l->addWidget(field);
    l->addStretch(1);
    QStringList changes;
    field->setOnChanged([&changes](const QString &t) { changes << t; });
    field->setText(QStringLiteral("alpha beta"));
    field->openEditor(0);
    test::pump(20);
    ASSERT_TRUE(field->isEditing());
    DescriptionEditorView *view = field->editor()->view();
    auto labels = [&] {
        QStringList out;
        if (auto *menu = w.layer->findChild<kit::MenuOverlayView *>())
            if (auto *dropdown = qobject_cast<kit::DesktopDropdown *>(menu->panel()))
                for (auto *row : dropdown->rows()) out << row->label();
        return out;
    };
    auto rightClick = [&] {
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(10, 10), view->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(view, &e);
        test::pump(10);
    };
    QGuiApplication::clipboard()->clear();
    // A caret and an empty clipboard: only "Select all".
    rightClick();
    EXPECT_EQ(labels(), QStringList{QStringLiteral("Select all")});
    w.key(Qt::Key_Escape);
    test::pump(10);
    EXPECT_TRUE(field->isEditing()) << "closing the menu does not end editing";
    // A selection: cut and copy too; Copy puts the plain text on the clipboard.
    field->editor()->controller()->updateSelection({0, 5});
    rightClick();
    ASSERT_EQ(labels(), (QStringList{"Cut", "Copy", "Select all"}));
    auto *dropdown = qobject_cast<kit::DesktopDropdown *>(w.layer->findChild<kit::MenuOverlayView *>()->panel());
    w.click(dropdown->rows()[1]->mapTo(&w, dropdown->rows()[1]->rect().center()));
    test::pump(10);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alpha"));
    EXPECT_TRUE(field->isEditing()) << "a choice in the menu does not end editing";
    EXPECT_TRUE(view->hasFocus());
    // With text on the clipboard: paste, here over the selection.
    rightClick();
    ASSERT_EQ(labels(), (QStringList{"Cut", "Copy", "Paste", "Select all"}));
    dropdown = qobject_cast<kit::DesktopDropdown *>(w.layer->findChild<kit::MenuOverlayView *>()->panel());
    field->editor()->controller()->updateSelection({6, 10});
    w.click(dropdown->rows()[2]->mapTo(&w, dropdown->rows()[2]->rect().center()));
    test::pump(10);
    field->finishEditing();
    EXPECT_EQ(changes, QStringList{QStringLiteral("alpha alpha")});
}

// A press held on a link copies its text and says so; the release then opens nothing. A short
// press is a tap that opens it.
TEST(DescriptionEditorField, APressHeldOnALinkCopiesItInsteadOfOpeningIt) {
    test::KitWindow w;
    auto *active = new DesktopDescriptionEditorNotifier(w.page);
    auto *field = new DescriptionEditorField(active, w.page);
    field->setText(QStringLiteral("see HTTPS://Example.com/a now"));
    field->resize(400, 100);
    field->show();
    QStringList opened;
    field->setOnLinkTap([&](const QString &target) { opened << target; });
    QString clipboard;
    ClipboardText::setWriter([&](const QString &t) { clipboard = t; });
    DescriptionPreview *preview = field->preview();
    std::optional<QPoint> at;
    const int y = preview->document()->firstBlock().layout()->lineAt(0).height() / 2;
    for (int x = 0; x < 300 && !at; ++x)
        if (preview->linkTargetAt(QPoint(x, y))) at = QPoint(x + 4, y);
    ASSERT_TRUE(at);
    QTest::mouseClick(preview, Qt::LeftButton, Qt::NoModifier, *at);
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.com/a")});
    QTest::mousePress(preview, Qt::LeftButton, Qt::NoModifier, *at);
    ASSERT_TRUE(test::waitUntil([&] { return !clipboard.isEmpty(); }, 5000));
    QTest::mouseRelease(preview, Qt::LeftButton, Qt::NoModifier, *at);
    test::pump(10);
    EXPECT_EQ(clipboard, QStringLiteral("https://example.com/a"));
    EXPECT_EQ(opened.size(), 1) << "the release after a long press opens nothing";
    QStringList titles;
    for (auto *s : w.findChildren<kit::CustomOverlaySnackbar *>()) titles << s->config().title;
    EXPECT_EQ(titles, QStringList{QStringLiteral("The text has been copied successfully.")});
    ClipboardText::setWriter(nullptr);
}

TEST(DescriptionEditorField, ACheckBoxOfThePreviewTakesItsTapWhenTheOwnerAsks) {
    Host h(QStringLiteral("- [ ] milk\n- [x] bread"));
    DescriptionPreview *preview = h.field->preview();
    // The first check box: the leftmost point of the first line that hits it.
    std::optional<QPoint> box;
    const int y = preview->document()->firstBlock().layout()->lineAt(0).height() / 2;
    for (int x = 0; x < 40 && !box; ++x)
        if (preview->checkboxAt(QPoint(x, y))) box = QPoint(x + 2, y);
    ASSERT_TRUE(box);
    // Without a callback a tap on it edits, like any tap.
    QTest::mouseClick(preview, Qt::LeftButton, Qt::NoModifier, *box);
    test::pump(10);
    EXPECT_TRUE(h.field->isEditing());
    h.field->finishEditing();
    test::pump(10);
    std::vector<std::pair<int, bool>> taps;
    h.field->setOnCheckboxTap([&taps](int offset, bool checked) { taps.emplace_back(offset, checked); });
    QTest::mouseClick(h.field->preview(), Qt::LeftButton, Qt::NoModifier, *box);
    test::pump(10);
    EXPECT_FALSE(h.field->isEditing()) << "the check box takes the tap";
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0], std::make_pair(0, true));
    // The ticked one asks to be unticked, with its line's offset.
    const QTextBlock second = preview->document()->findBlockByNumber(1);
    const QRectF br = preview->document()->documentLayout()->blockBoundingRect(second);
    QTest::mouseClick(preview, Qt::LeftButton, Qt::NoModifier, QPoint(box->x(), int(br.center().y())));
    test::pump(10);
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_EQ(taps[1], std::make_pair(11, false));
    // A tap on the text still edits.
    QTest::mouseClick(h.field->preview(), Qt::LeftButton, Qt::NoModifier, QPoint(box->x() + 60, y));
    test::pump(10);
    EXPECT_TRUE(h.field->isEditing());
}

TEST(DescriptionEditorField, ADragOverThePreviewSelectsAndCopiesInsteadOfEditing) {
    Host h(QStringLiteral("# Plan\nBuy **milk** today"));
    DescriptionPreview *preview = h.field->preview();
    const QRectF second =
            preview->document()->documentLayout()->blockBoundingRect(preview->document()->findBlockByNumber(1));
    const int y = int(second.center().y());
    QTest::mousePress(preview, Qt::LeftButton, Qt::NoModifier, QPoint(1, y));
    QMouseEvent move(QEvent::MouseMove, QPointF(300, y), preview->mapToGlobal(QPointF(300, y)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(preview, &move);
    QTest::mouseRelease(preview, Qt::LeftButton, Qt::NoModifier, QPoint(300, y));
    test::pump(10);
    EXPECT_FALSE(h.field->isEditing()) << "a drag is no tap";
    EXPECT_EQ(preview->selectedText(), QStringLiteral("Buy milk today"));
    QGuiApplication::clipboard()->clear();
    preview->setFocus();
    QTest::keyClick(preview, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Buy milk today"));
    QTest::keyClick(preview, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(preview->selectedText(), QStringLiteral("Plan\nBuy milk today"));
    // The next tap drops the selection and edits.
    QTest::mouseClick(preview, Qt::LeftButton, Qt::NoModifier, QPoint(40, y));
    test::pump(10);
    EXPECT_TRUE(h.field->isEditing());
    EXPECT_TRUE(h.changes.isEmpty());
}

TEST(AddLinkDialog, SaveTrimsAndRefusesBlankOrData) {
    std::vector<std::optional<QString>> answers;
    QWidget parent;
    QWidget *card = buildAddLinkDialog(&parent, [&answers](std::optional<QString> a) { answers.push_back(a); });
    auto *field = card->findChild<QLineEdit *>();
    auto *save = card->findChild<QAbstractButton *>(QStringLiteral("AddLinkSave"));
    auto *cancel = card->findChild<QAbstractButton *>(QStringLiteral("AddLinkCancel"));
    ASSERT_TRUE(field && save && cancel);
    field->setText(QStringLiteral("   "));
    save->click();
    field->setText(QStringLiteral("data:text/plain,x"));
    save->click();
    EXPECT_TRUE(answers.empty());
    field->setText(QStringLiteral("  word  "));
    save->click();
    cancel->click();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], QStringLiteral("word"));
    EXPECT_FALSE(answers[1]);
}

TEST(AddLinkDialog, SpeaksFourLanguages) {
    struct Case {
        const char *lang, *title, *cancel, *save;
    };
    const std::vector<Case> cases = {{"en", "Link", "Cancel", "Save"},
                                     {"ru", "Ссылка", "Отмена", "Сохранить"},
                                     {"pt", "Link", "Cancelar", "Salvar"},
                                     {"es", "Enlace", "Cancelar", "Guardar"}};
    for (const Case &c : cases) {
        setCurrentLanguage(QString::fromLatin1(c.lang));
        QWidget parent;
        QWidget *card = buildAddLinkDialog(&parent, [](std::optional<QString>) {});
        EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("AddLinkTitle"))->text(), QString::fromUtf8(c.title))
                << c.lang;
        EXPECT_EQ(card->findChild<QAbstractButton *>(QStringLiteral("AddLinkCancel"))->text(),
                  QString::fromUtf8(c.cancel))
                << c.lang;
        EXPECT_EQ(card->findChild<QAbstractButton *>(QStringLiteral("AddLinkSave"))->text(), QString::fromUtf8(c.save))
                << c.lang;
    }
    setCurrentLanguage(QStringLiteral("en"));
}

// Whether a picture holds text of the colour (a pixel close to it).
bool drawsIn(const QImage &picture, const QColor &colour) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    int near = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                        std::abs(c.blue() - colour.blue()) <
                90)
                ++near;
        }
    return near > 0;
}

// Brackets, parentheses and link-like text typed key by key into an empty description: the
// text written is the document the editor holds, it reads back as that document, and a link is
// drawn as one in the editor exactly when the stored text holds one (the preview shows a link
// only to an address it can open).
TEST(DescriptionEditorView, TypedBracketsAndLinksAreStoredAsShown) {
    struct Case {
        const char *typed;
        const char *stored;
        bool link;
        bool opens = link;
    };
    const std::vector<Case> cases = {
            // A picture's text is plain text, whatever it took in while it was typed.
            {"[[]([)[](d)[](data:Z)", "[[](data:Z)", false},
            {"[[]([)", "[\\[]([)", true, false},
            {"[[]([)[](d)", "[\\[](d)", true},
            {"[a](data:x)", "[a](data:x)", false},
            {"x[](data:y)z", "x[](data:y)z", false},
            {"[![p](data:x)](t)", "[![p](data:x)\\]\\(t\\)", false},
            {"[a](b)[](data:Z)", "[a](b)[](data:Z)", true},
            // A link to "[" before a picture: an empty link after it keeps the picture's scan
            // from reading the target's "[" as the picture's start.
            {"[a]([)[](data:Z)", "[a]([)[](#)[](data:Z)", true, false},
            {"[x](y)z", "[x](y)z", true},
            {"![a](b)", "[a](b)", true},
            {"[a](b)c](d)", "[a](b)c\\]\\(d\\)", true},
            {"[[a](b)](c)", "[a](c)", true},
            {"[a](b(c))", "[a](b(c)\\)", true, false},
            {"([a](b))", "\\([a](b)\\)", true},
            {"**[a](b)**", "__[a](b)__", true},
            {"*[a](b*)c*", "*[a](b)*c\\*", true},
            {"\\[a](b)", "\\[a\\]\\(b\\)", false},
            {"[a](\\)", "\\[a\\]\\(\\)", false},
            {"[](x)a", "a", false},
    };
    const QColor editorLink = kit::role(AppColorRole::textPrimaryOrange500);
    const QColor previewLink = kit::role(AppColorRole::textMaterialBlue);
    for (const Case &k : cases) {
        const QString typed = QString::fromUtf8(k.typed);
        DescriptionEditorController c(QString(), std::nullopt);
        DescriptionEditorView view(&c);
        view.resize(400, 80);
        for (const QChar ch : typed) {
            test::typeText(&view, QString(ch));
            QCoreApplication::processEvents(); // the recognition queued by the key
        }
        const QString stored = c.text();
        EXPECT_EQ(stored, QString::fromUtf8(k.stored)) << k.typed;
        DescriptionMarkdownAdapter back(stored);
        EXPECT_EQ(DescriptionMarkdownAdapter::semanticDelta(back.initialDelta()), semantic(c)) << k.typed;
        EXPECT_EQ(drawsIn(view.grab().toImage(), editorLink), k.link) << k.typed;
        DescriptionPreview preview;
        preview.resize(400, 80);
        preview.setText(stored);
        EXPECT_EQ(drawsIn(preview.grab().toImage(), previewLink), k.opens) << k.typed;
    }
}

// The rows a word's ink covers, for each word of a one-line picture (columns of ink split at
// the widest gap between them): top and bottom of the first and of the last word.
std::pair<std::pair<int, int>, std::pair<int, int>> firstAndLastWordRows(const QImage &picture, const QColor &ground) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    auto inked = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                std::abs(c.blue() - ground.blue()) >
                240;
    };
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (inked(x, y)) {
                columns.push_back(x);
                break;
            }
    if (columns.size() < 2) return {};
    qsizetype split = 1;
    for (qsizetype i = 1; i < columns.size(); ++i)
        if (columns[i] - columns[i - 1] > columns[split] - columns[split - 1]) split = i;
    auto rows = [&](int from, int to) {
        int top = image.height(), bottom = -1;
        for (int x = from; x <= to; ++x)
            for (int y = 0; y < image.height(); ++y)
                if (inked(x, y)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return std::pair{top, bottom};
    };
    return {rows(columns.first(), columns[split - 1]), rows(columns[split], columns.last())};
}

// A picture's text stands on the line's baseline with the text around it, at every text size:
// "pb" typed and "pb" as a picture's text cover the same rows.
TEST(DescriptionEditorView, APicturesTextStandsOnTheBaselineOfItsLine) {
    for (const qreal size : {12.0, 16.0, 24.0}) {
        DescriptionEditorController c(QStringLiteral("pb ![pb](data:image/png;base64,AA)"), std::nullopt);
        DescriptionEditorView view(&c);
        QFont font = description_style::bodyFont();
        font.setPointSizeF(size);
        view.setBaseFont(font);
        view.resize(400, 120);
        QCoreApplication::processEvents();
        const QImage picture = view.grab().toImage();
        const auto [typed, shown] = firstAndLastWordRows(picture, picture.pixelColor(picture.width() - 1, 0));
        EXPECT_GE(typed.second, typed.first) << size;
        EXPECT_NEAR(shown.first, typed.first, 1) << size;
        EXPECT_NEAR(shown.second, typed.second, 1) << size;
    }
}

// A screen reader reads a picture of the description as the editor draws it (its text, or the
// picture sign without one), and the caret where it stands in that text.
TEST(DescriptionEditorView, AScreenReaderReadsAPictureAsItIsDrawn) {
    DescriptionEditorController c(QStringLiteral("A ![logo](data:x) b ![](data:y) c"), std::nullopt);
    DescriptionEditorView view(&c);
    view.resize(400, 80);
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(a && a->textInterface());
    const QString read = QStringLiteral("A logo b \U0001F5BC c\n"); // and the line's end
    EXPECT_EQ(a->textInterface()->text(0, a->textInterface()->characterCount()), read);
    struct Case {
        qint64 caret;
        int read;
    };
    // "A " | logo | " b " | picture | " c": the caret after each of them.
    for (const Case k : {Case{0, 0}, Case{2, 2}, Case{3, 6}, Case{6, 9}, Case{7, 11}, Case{9, 13}}) {
        c.updateSelection({k.caret, k.caret});
        EXPECT_EQ(a->textInterface()->cursorPosition(), k.read) << k.caret;
    }
}

} // namespace description_editor_test
