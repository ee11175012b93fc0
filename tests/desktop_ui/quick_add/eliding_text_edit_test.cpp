// The task form's text field with long texts: a megabyte pasted is kept whole but shown as its
// two ends around one "…", edits on either side reach the whole text, and removing the "…"
// removes what it stood for.
#include "desktop_ui/quick_add/eliding_text_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace eliding_text_edit_test {
namespace {

using vel::quick_add::ElidingTextEdit;

struct Field {
    Field() {
        edit.resize(600, 120);
        edit.show();
        edit.setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }
    void paste(const QString &text) {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        QApplication::processEvents();
    }
    ElidingTextEdit edit;
};

const QChar kEllipsis(0x2026);

} // namespace

TEST(ElidingTextEdit, APastedMegabyteIsKeptWholeAndShownAsItsEnds) {
    Field f;
    QSignalSpy edited(&f.edit, &ElidingTextEdit::edited);
    QTest::keyClicks(&f.edit, QStringLiteral("ab"));
    const QString big = QStringLiteral("0123456789").repeated(100'000);
    f.paste(big);
    EXPECT_EQ(f.edit.fullText(), QStringLiteral("ab") + big);
    EXPECT_TRUE(f.edit.isElided());
    const QString shown = f.edit.toPlainText();
    EXPECT_EQ(shown.size(), ElidingTextEdit::kShownHead + 1 + ElidingTextEdit::kShownTail)
            << "only the ends are laid out";
    EXPECT_EQ(shown[ElidingTextEdit::kShownHead], kEllipsis);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("ab0123")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("6789")));
    EXPECT_EQ(edited.count(), 3) << "two keys and the paste";
    EXPECT_EQ(f.edit.fullCursorPosition(), f.edit.fullText().size()) << "the caret stands after the pasted text";

    // Typing at the end and at the start reaches the whole text at the same places.
    QTest::keyClicks(&f.edit, QStringLiteral(" tomorrow"));
    EXPECT_TRUE(f.edit.fullText().endsWith(QStringLiteral("6789 tomorrow")));
    f.edit.setFullCursorPosition(0);
    QTest::keyClicks(&f.edit, QStringLiteral(">"));
    EXPECT_TRUE(f.edit.fullText().startsWith(QStringLiteral(">ab0123")));
    EXPECT_EQ(f.edit.fullText().size(), 2 + big.size() + 10);
    EXPECT_EQ(f.edit.toPlainText().size(), shown.size() + 10);

    // Positions map both ways; a range in the hidden middle shows at the "…".
    const int e = ElidingTextEdit::kShownHead + 1; // the "…" moved by the ">"
    EXPECT_EQ(f.edit.toField(5), 5);
    EXPECT_EQ(f.edit.toField(5000), e);
    EXPECT_EQ(f.edit.toFull(e + 1), f.edit.fullText().size() - (f.edit.toPlainText().size() - e - 1));
    EXPECT_FALSE(f.edit.fieldRange(5000, 10));
    const int tomorrow = int(f.edit.fullText().size()) - 8;
    const auto range = f.edit.fieldRange(tomorrow, 8);
    ASSERT_TRUE(range);
    EXPECT_EQ(f.edit.toPlainText().mid(range->first, range->second), QStringLiteral("tomorrow"));
}

TEST(ElidingTextEdit, RemovingTheEllipsisRemovesTheHiddenMiddle) {
    Field f;
    f.paste(QStringLiteral("a").repeated(5000) + QStringLiteral("END"));
    ASSERT_TRUE(f.edit.isElided());
    f.edit.setFullCursorPosition(f.edit.toFull(ElidingTextEdit::kShownHead + 1)); // right after the "…"
    QTest::keyClick(&f.edit, Qt::Key_Backspace);
    EXPECT_FALSE(f.edit.isElided());
    EXPECT_EQ(f.edit.fullText(), QStringLiteral("a").repeated(2000 - 3) + QStringLiteral("END"));
    EXPECT_EQ(f.edit.fullText(), f.edit.toPlainText());
    // Select all and type: everything is replaced.
    f.paste(QStringLiteral("b").repeated(10'000));
    QTest::keyClick(&f.edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&f.edit, QStringLiteral("new"));
    EXPECT_EQ(f.edit.fullText(), QStringLiteral("new"));
}

TEST(ElidingTextEdit, ShortTextsStayAsTheyAreAndTypingPastTheLimitElides) {
    Field f;
    f.paste(QStringLiteral("short"));
    EXPECT_FALSE(f.edit.isElided());
    EXPECT_EQ(f.edit.toPlainText(), QStringLiteral("short"));
    EXPECT_EQ(f.edit.toField(3), 3);
    f.edit.setFullText(QStringLiteral("c").repeated(ElidingTextEdit::kElideAbove));
    EXPECT_FALSE(f.edit.isElided());
    QTest::keyClicks(&f.edit, QStringLiteral("d"));
    QApplication::processEvents();
    EXPECT_TRUE(f.edit.isElided());
    EXPECT_EQ(f.edit.fullText(), QStringLiteral("c").repeated(ElidingTextEdit::kElideAbove) + QStringLiteral("d"));
    // Shown by the program: elided at once, and never announced as an edit.
    QSignalSpy edited(&f.edit, &ElidingTextEdit::edited);
    f.edit.setFullText(QStringLiteral("z").repeated(100'000), 10);
    EXPECT_TRUE(f.edit.isElided());
    EXPECT_EQ(f.edit.fullCursorPosition(), 10);
    EXPECT_EQ(edited.count(), 0);
}

} // namespace eliding_text_edit_test
