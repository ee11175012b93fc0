/*
 * Checks the text-field formatters and validators by feeding them the edits a field would propose.
 * Small helper functions build the raw proposal from the old value, and MaskField hands old and
 * proposed value to the shared date formatter and stores the answer, so chained calls act like
 * successive keystrokes. The other formatters are called directly with an old and a new value.
 * Validators take plain or optional strings and return a message, or nullopt when the input is
 * accepted. Messages depend on the ScopedLanguage in force, and the Russian-letters warning
 * arrives only after test::pump().
 */
#include "core/l10n/app_localizations.h"
#include "core/utils/formatters/app_field_formatter.h"
#include "core/utils/validators/app_field_validator.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace vel;

namespace {

using V = TextEditingValue;

// What a text field proposes for a keystroke: the selection is replaced by the typed text.
V typed(const V &v, const QString &s) {
    // start() and end() are used, not base and extent, so the cut does not depend on the direction
    // of the selection. With "15.05.2024", selection 3 to 5 and "7", the proposal is "15.7.2024"
    // with the cursor at 4.
    const int a = v.start(), b = v.end();
    return V::collapsed(v.text.left(a) + s + v.text.mid(b), a + static_cast<int>(s.size()));
}
// A selection is removed as a whole; otherwise the character left of the cursor goes. At position
// 0 the old value comes back unchanged.
V backspace(const V &v) {
    if (!v.isCollapsed()) return V::collapsed(v.text.left(v.start()) + v.text.mid(v.end()), v.start());
    if (v.selectionBase == 0) return v;
    return V::collapsed(v.text.left(v.selectionBase - 1) + v.text.mid(v.selectionBase), v.selectionBase - 1);
}
// Expects a collapsed cursor: only selectionBase is read, so a selection would not be removed as a
// block.
V forwardDelete(const V &v) {
    return V::collapsed(v.text.left(v.selectionBase) + v.text.mid(v.selectionBase + 1), v.selectionBase);
}

// Holds the current value between edits and returns itself from each step so that steps can be
// chained. The value must stay the first member, because tests set it through brace
// initialization.
struct MaskField {
    V value;
    DateDdMmYyyyInputFormatter &f = DateDdMmYyyyInputFormatter::shared();
    MaskField &key(const QString &s) {
        value = f.formatEditUpdate(value, typed(value, s));
        return *this;
    }
    MaskField &back() {
        value = f.formatEditUpdate(value, backspace(value));
        return *this;
    }
    MaskField &del() {
        value = f.formatEditUpdate(value, forwardDelete(value));
        return *this;
    }
    MaskField &at(int cursor) {
        value.selectionBase = value.selectionExtent = cursor;
        return *this;
    }
};

} // namespace

// The cursor stops in front of a dot, not behind it: after "15" it is 2, and the next digit lands
// at index 3, leaving the cursor at 4.
TEST(DateMask, TypingDigitByDigit) {
    MaskField field;
    const char *steps[] = {"1_.__.____", "15.__.____", "15.0_.____", "15.03.____",
                           "15.03.2___", "15.03.20__", "15.03.202_", "15.03.2024"};
    const int cursors[] = {1, 2, 4, 5, 7, 8, 9, 10};
    const QString digits = "15032024";
    for (int i = 0; i < 8; ++i) {
        field.key(digits.mid(i, 1));
        EXPECT_EQ(field.value.text, steps[i]) << i;
        EXPECT_EQ(field.value.selectionBase, cursors[i]) << i;
        EXPECT_TRUE(field.value.isCollapsed());
    }
    // A first day digit 4 is refused; so is a year in 2010..2019 at its third digit.
    MaskField four;
    four.key("4");
    EXPECT_EQ(four.value.text, "");
    MaskField year;
    for (QString d : {"1", "5", "0", "3", "2", "0"}) year.key(d);
    // The whole value is kept for comparison, so the refused digit must leave the cursor in place
    // as well as the text.
    const V before = year.value;
    year.key("1");
    EXPECT_EQ(year.value, before);
}

TEST(DateMask, OverwriteDotsAndDeletion) {
    // A digit typed into a filled slot overwrites it. The raw proposal is "15.102.2024", and the
    // mask turns it into month 12 with the cursor behind the new digit.
    MaskField f{V::collapsed("15.02.2024", 3)};
    f.key("1");
    EXPECT_EQ(f.value, V::collapsed("15.12.2024", 4));
    // At the very end there is no slot to the right, so the last year digit is replaced and the
    // cursor stays at 10.
    MaskField end{V::collapsed("15.05.2024", 10)};
    end.key("5");
    EXPECT_EQ(end.value, V::collapsed("15.05.2025", 10));
    // Overwriting the 0 of "03" with 1 would give month 13, so neither text nor cursor changes.
    MaskField refused{V::collapsed("15.03.2024", 3)};
    refused.key("1");
    EXPECT_EQ(refused.value, V::collapsed("15.03.2024", 3));

    // "." jumps to the end of the current part without changing the text.
    MaskField dot{V::collapsed("1_.__.____", 1)};
    dot.key(".");
    EXPECT_EQ(dot.value, V::collapsed("1_.__.____", 2));
    dot.key("5"); // the incomplete day still takes the digit
    EXPECT_EQ(dot.value, V::collapsed("15.__.____", 2));
    MaskField dotMonth{V::collapsed("15.0_.____", 4)};
    dotMonth.key(".");
    EXPECT_EQ(dotMonth.value.selectionBase, 5);
    // The jump does not need a complete part: two year digits are still open, yet the cursor goes
    // to 10.
    MaskField dotYear{V::collapsed("15.05.20__", 8)};
    dotYear.key(".");
    EXPECT_EQ(dotYear.value, V::collapsed("15.05.20__", 10));

    // The character left of position 3 is the dot, which cannot be removed. The day digit before
    // it is blanked instead, and the cursor moves to 1.
    MaskField bs{V::collapsed("15.05.2024", 3)};
    bs.back();
    EXPECT_EQ(bs.value, V::collapsed("1_.05.2024", 1));
    // A deletion at the first day slot empties the field, even though month and year are filled.
    // The next case shows the same when that slot is already blank.
    MaskField clearStart{V::collapsed("15.05.2024", 0)};
    clearStart.del();
    EXPECT_EQ(clearStart.value, V::collapsed("", 0));
    MaskField clearAfter{V::collapsed("__.05.2024", 1)};
    clearAfter.back();
    EXPECT_EQ(clearAfter.value, V::collapsed("", 0));

    // Both month digits selected and one digit typed: treated as deleting the selection.
    MaskField sel{V{"15.05.2024", 3, 5}};
    sel.key("7");
    EXPECT_EQ(sel.value, V::collapsed("15.__.2024", 2));

    // An edit that changed nothing moves the cursor one slot on.
    const V same = V::collapsed("15.05.2024", 3);
    EXPECT_EQ(DateDdMmYyyyInputFormatter::shared().formatEditUpdate(same, same), V::collapsed("15.05.2024", 4));
    // Here the unchanged edit does not advance the cursor: it stands behind the day and the month
    // is still blank.
    const V afterDay = V::collapsed("15.__.____", 2);
    EXPECT_EQ(DateDdMmYyyyInputFormatter::shared().formatEditUpdate(afterDay, afterDay), afterDay);
    // Moving the cursor only is kept as it is.
    EXPECT_EQ(DateDdMmYyyyInputFormatter::shared().formatEditUpdate(same, V::collapsed("15.05.2024", 7)),
              V::collapsed("15.05.2024", 7));
}

TEST(DateMask, PastesCorrectionsAndRefusals) {
    // A paste is modelled as typing the whole text at once into an empty field, so a refusal shows
    // up as the empty value V().
    auto paste = [](const QString &text) {
        const V empty;
        return DateDdMmYyyyInputFormatter::shared().formatEditUpdate(empty, typed(empty, text));
    };
    EXPECT_EQ(paste("15.05.2024"), V::collapsed("15.05.2024", 10));
    EXPECT_EQ(paste("31.13.2024"), V());
    EXPECT_EQ(paste("1/5/2024"), V());
    EXPECT_EQ(paste("29.02.2024").text, "29.02.2024");
    // A day past the end of its month rolls over instead of being refused. February 2024 has 29
    // days, so the 30th becomes 1 March; in the same way 31 April becomes 1 May. Month 13 above is
    // refused outright.
    EXPECT_EQ(paste("30.02.2024").text, "01.03.2024");
    EXPECT_EQ(paste("31.04.2025").text, "01.05.2025");
    EXPECT_EQ(paste("31.12.2050").text, "31.12.2050");
    EXPECT_EQ(paste("01.01.2051"), V());
    // 2050 is the last accepted year. The refused 1 must leave the cursor at 9, since the
    // following 0 has to land in the same slot.
    MaskField year{V::collapsed("15.05.205_", 9)};
    year.key("1");
    EXPECT_EQ(year.value.text, "15.05.205_");
    year.key("0");
    EXPECT_EQ(year.value.text, "15.05.2050");
    MaskField letter{V::collapsed("15.0_.____", 4)};
    letter.key("a");
    EXPECT_EQ(letter.value.text, "15.0_.____");
    // The placeholder character itself is no valid input either.
    letter.key("_");
    EXPECT_EQ(letter.value.text, "15.0_.____");

    using F = DateDdMmYyyyInputFormatter;
    // Maps the 11 cursor positions to the 8 digit slots. The positions before and after a dot
    // share a slot: 2 and 3 give slot 2, 5 and 6 give slot 4. Position 10 gives 8, one past the
    // last slot.
    const int expected[] = {0, 1, 2, 2, 3, 4, 4, 5, 6, 7, 8};
    for (int p = 0; p <= 10; ++p) EXPECT_EQ(F::slotIndexFromCursorPos(p), expected[p]) << p;
    EXPECT_EQ(F::firstDiffIndex("abc", "abc"), -1);
    // When one text is a prefix of the other, the index is the length of the shorter one; -1 is
    // kept for equal texts.
    EXPECT_EQ(F::firstDiffIndex("ab", "abc"), 2);
}

TEST(TextFormatters, WhitespaceLowerCaseAndRussianLetters) {
    LetterWithSpaceInputFormatter ws;
    EXPECT_EQ(ws.formatEditUpdate(V(), V::collapsed(" ", 1)), V());
    // The no-break space counts as whitespace too, so text made only of such characters falls back
    // to the old value. A blank after a letter is fine, and clearing the field is allowed.
    EXPECT_EQ(ws.formatEditUpdate(V::collapsed("\u00A0", 1), V::collapsed("\u00A0\t", 2)), V::collapsed("\u00A0", 1));
    EXPECT_EQ(ws.formatEditUpdate(V::collapsed("a ", 2), V::collapsed("a b", 3)), V::collapsed("a b", 3));
    EXPECT_EQ(ws.formatEditUpdate(V::collapsed("abc", 3), V::collapsed("", 0)), V::collapsed("", 0));
    LowerCaseTextFormatter lower;
    // Lowercasing keeps the selection 2 to 4 as it was.
    EXPECT_EQ(lower.formatEditUpdate(V(), V{"Mail@EXAMPLE.com", 2, 4}), (V{"mail@example.com", 2, 4}));

    // Declared before the formatter because the callback captures it by reference and runs later.
    int warnings = 0;
    RussianLettersWarningFormatter ru([&] { ++warnings; });
    const V old = V::collapsed("mail", 4);
    EXPECT_EQ(ru.formatEditUpdate(old, V::collapsed("mailпочта", 9)), old);
    // "ё" needs its own case: in Unicode it lies outside the contiguous range from "а" to "я".
    EXPECT_EQ(ru.formatEditUpdate(old, V::collapsed("mailё", 5)), old);
    EXPECT_EQ(ru.formatEditUpdate(old, V::collapsed("mail@x", 6)), V::collapsed("mail@x", 6));
    // Two refused edits have asked for a warning, and the accepted one after them does not cancel
    // it. The callback has not run yet; pumping delivers a single call for both.
    EXPECT_TRUE(ru.pending());
    EXPECT_EQ(warnings, 0);
    test::pump();
    EXPECT_EQ(warnings, 1);
    EXPECT_FALSE(ru.pending());
}

TEST(FieldValidators, MessagesFollowTheCurrentLanguage) {
    ScopedLanguage en("en");
    EXPECT_EQ(AppFieldValidator::validateName(QString("  ")), "Enter name");
    EXPECT_EQ(AppFieldValidator::validateName(std::nullopt), "Enter name");
    EXPECT_EQ(AppFieldValidator::validateName(QString("a ")), "Name must contain more than one character");
    // Blanks are removed before counting, so "a b" counts as two characters while "a " counts as
    // one.
    EXPECT_EQ(AppFieldValidator::validateName(QString("a b")), std::nullopt);
    EXPECT_EQ(AppFieldValidator::validateName(QString("a\t")), std::nullopt); // only blanks are removed
    EXPECT_EQ(AppFieldValidator::validateField(QString("a")), "Name must contain more than one character");
    // Unlike validateName, a lone blank is not treated as empty here; it is one character and gets
    // the length message.
    EXPECT_EQ(AppFieldValidator::validateField(QString(" ")), "Name must contain more than one character");
    EXPECT_EQ(AppFieldValidator::validateField(QString("ab")), std::nullopt);
    EXPECT_EQ(AppFieldValidator::validateField(QString()), "This field is required");
    EXPECT_EQ(AppFieldValidator::validatePassword(QString("1234567")),
              "The password must contain at least 8 characters");
    // Only the length counts for a password: eight blanks pass.
    EXPECT_EQ(AppFieldValidator::validatePassword(QString("        ")), std::nullopt);
    EXPECT_EQ(AppFieldValidator::validatePassword(QString()), "Field cannot be empty");
    EXPECT_EQ(AppFieldValidator::validateEmail(""), "This field is required");
    EXPECT_EQ(AppFieldValidator::validateEmail("user@localhost"),
              "Invalid email address. Please check the entered data");
    EXPECT_EQ(AppFieldValidator::validateEmail("user@mail.example.com"), std::nullopt);
    EXPECT_EQ(AppFieldValidator::validateEmailDefault(std::nullopt), "This field is required");
    // The default variant accepts consecutive dots in the domain, but still refuses a domain
    // without a dot.
    EXPECT_EQ(AppFieldValidator::validateEmailDefault(QString("a@b..c.com")), std::nullopt);
    EXPECT_EQ(AppFieldValidator::validateEmailDefault(QString("a@bc")),
              "Invalid email address. Please check the entered data");
    {
        ScopedLanguage ru("ru");
        EXPECT_EQ(AppFieldValidator::validateEmail(""), "Это поле обязательно для заполнения");
        EXPECT_EQ(AppFieldValidator::validatePassword(QString("1")), "Пароль должен содержать не менее 8 символов");
    }
    // The Russian block has ended, so this language takes over from the outer English one. The
    // Spanish one below then applies while this object is still alive.
    ScopedLanguage pt("pt");
    EXPECT_EQ(AppFieldValidator::validateName(QString("x")), "O nome deve ter mais de um caractere");
    ScopedLanguage es("es");
    EXPECT_EQ(AppFieldValidator::validateField(QString()), "Este campo es obligatorio");
}
