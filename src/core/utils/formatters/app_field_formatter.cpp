/*
 * Turns each proposed edit of a text field into the value the field keeps. For dates, the text is
 * taken apart into eight digit slots, the edit is applied to the slots, and buildValue() makes the
 * masked text and cursor from them again. Returning the old value is how an edit is refused. The
 * other formatters test or convert the text as a whole, and the one for Russian letters also
 * schedules a callback.
 */
#include "core/utils/formatters/app_field_formatter.h"

#include "core/utils/constants/constants.h"
#include "core/utils/dates/date_format_service.h"
#include "core/utils/dates/date_time_helpers.h"
#include "core/utils/regex/app_reg_exp.h"

#include <QTimer>
#include <algorithm>

namespace vel {
namespace {

// Text position of each slot in "dd.MM.yyyy"; positions 2 and 5 are the dots. It must stay
// ascending and in step with the mask in maskedFromSlots().
constexpr std::array<int, 8> P = {0, 1, 3, 4, 6, 7, 8, 9};

using Slots = DateDdMmYyyyInputFormatter::Slots;

// ASCII digits only, because number() works by subtracting u'0'.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool has(QChar c) { return !c.isNull(); }
int clampInt(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

QString digitsOf(const QString &text) {
    QString out;
    for (QChar c : text)
        if (isDigit(c)) out.append(c);
    return out;
}

// The slot that sits at text position p, or -1.
int slotAtPosition(int p) {
    for (int i = 0; i < 8; ++i)
        if (P[i] == p) return i;
    return -1;
}

// The end of the selection is exclusive: a selection from 1 to 4 covers positions 1 and 3, so
// slots 1 and 2 are emptied. The offsets are clamped to the text first.
void clearSelection(Slots &slots, const TextEditingValue &old) {
    const int len = static_cast<int>(old.text.size());
    const int a = clampInt(old.start(), 0, len);
    const int b = clampInt(old.end(), 0, len);
    for (int i = 0; i < 8; ++i)
        if (P[i] >= a && P[i] < b) slots[i] = QChar();
}

// Both characters must be digits; an empty slot would give a meaningless number.
int number(QChar a, QChar b) { return (a.unicode() - u'0') * 10 + (b.unicode() - u'0'); }

TextEditingValue emptyValue() { return TextEditingValue::collapsed(QString(), 0); }

} // namespace

DateDdMmYyyyInputFormatter &DateDdMmYyyyInputFormatter::shared() {
    static DateDdMmYyyyInputFormatter instance;
    return instance;
}

// Text in the full mask keeps its gaps: "1_.03.____" leaves slot 1 empty. Other text has its
// digits packed from slot 0, and digits after the eighth are dropped.
Slots DateDdMmYyyyInputFormatter::slotsFromText(const QString &text) {
    Slots slots{};
    if (text.size() == 10 && text[2] == u'.' && text[5] == u'.') {
        for (int i = 0; i < 8; ++i)
            if (isDigit(text[P[i]])) slots[i] = text[P[i]];
        return slots;
    }
    const QString digits = digitsOf(text);
    for (int i = 0; i < 8 && i < digits.size(); ++i) slots[i] = digits[i];
    return slots;
}

// Slots can be filled in any order, so each group is judged by the digits it has. An empty slot is
// a null character and never equals a digit, which is why the equality tests need no has().
bool DateDdMmYyyyInputFormatter::isValidPartial(const Slots &s) {
    // Day.
    if (has(s[0]) && s[0] > u'3') return false;
    if (s[0] == u'3' && has(s[1]) && s[1] > u'1') return false;
    if (s[0] == u'0' && s[1] == u'0') return false;
    if (has(s[0]) && has(s[1])) {
        const int d = number(s[0], s[1]);
        if (d < 1 || d > 31) return false;
    }
    // Month.
    if (has(s[2]) && s[2] > u'1') return false;
    if (s[2] == u'1' && has(s[3]) && s[3] > u'2') return false;
    if (s[2] == u'0' && s[3] == u'0') return false;
    if (has(s[2]) && has(s[3])) {
        const int m = number(s[2], s[3]);
        if (m < 1 || m > 12) return false;
    }
    // Year.
    if (has(s[4]) && (s[4] < u'2' || s[4] > u'8')) return false;
    // Stops a year too early before it is complete: 201 fails at its third digit, 2022 at its
    // fourth. Both cutoffs are literals, so moving calendarFirstDay() back would not be enough to
    // admit earlier years.
    if (has(s[4]) && has(s[5]) && has(s[6]) && s[4] == u'2' && s[5] == u'0' && s[6] < u'2') return false;
    if (has(s[4]) && has(s[5]) && has(s[6]) && has(s[7]) && s[4] == u'2' && s[5] == u'0' && s[6] == u'2' && s[7] < u'3')
        return false;
    // An unfinished year passes; only a full one is compared with the calendar's range.
    if (!has(s[4]) || !has(s[5]) || !has(s[6]) || !has(s[7])) return true;
    const int year = number(s[4], s[5]) * 100 + number(s[6], s[7]);
    return year >= calendarFirstDay().date().year() && year <= calendarLastDay().date().year();
}

// No value means "keep the slots as they are", which covers an incomplete date, a day that fits
// its month and a corrected date outside the supported range. For 31.02.2025 the day exceeds 28,
// so the date goes to rolledDate().
std::optional<Slots> DateDdMmYyyyInputFormatter::normalizeIfCompleteDate(const Slots &s) {
    for (QChar c : s)
        if (!has(c)) return std::nullopt;
    const int day = number(s[0], s[1]);
    const int month = number(s[2], s[3]);
    const int year = number(s[4], s[5]) * 100 + number(s[6], s[7]);
    if (month < 1 || month > 12) return std::nullopt;
    if (day <= QDate(year, month, 1).daysInMonth()) return std::nullopt;
    const QDate rolled = rolledDate(year, month, day);
    if (!rolled.isValid() || !isDatePickerInputDateSupported(QDateTime(rolled, QTime(0, 0)))) return std::nullopt;
    // The formatted date has the mask's shape, so all eight slots are read back by position.
    return slotsFromText(rolled.toString(QStringLiteral("dd.MM.yyyy")));
}

QString DateDdMmYyyyInputFormatter::maskedFromSlots(const Slots &s) {
    QString out = QStringLiteral("__.__.____");
    for (int i = 0; i < 8; ++i)
        if (has(s[i])) out[P[i]] = s[i];
    return out;
}

// Counts the digit positions left of the cursor, which gives the slot the next digit goes to.
// Positions 2 and 3, on either side of the first dot, both give 2; position 10 gives 8, one past
// the last slot.
int DateDdMmYyyyInputFormatter::slotIndexFromCursorPos(int position) {
    const int p = clampInt(position, 0, 10);
    int count = 0;
    for (int pos : P)
        if (pos < p) ++count;
    return clampInt(count, 0, 8);
}

// Slots 2 and 4 put the cursor before the dot, at 2 and 5, right behind the pair just completed.
// Slot 8 is the end of the text and must not reach P, which has eight entries.
int DateDdMmYyyyInputFormatter::textPosFromSlotIndex(int slot, int textLength) {
    if (slot < 1) return 0;
    if (slot > 7) return textLength;
    if (slot == 2) return 2;
    if (slot == 4) return 5;
    return clampInt(P[slot], 0, textLength);
}

// -1 means equal; if one text begins with the other, the result is the shorter length.
int DateDdMmYyyyInputFormatter::firstDiffIndex(const QString &a, const QString &b) {
    const int shorter = static_cast<int>(std::min(a.size(), b.size()));
    for (int i = 0; i < shorter; ++i)
        if (a[i] != b[i]) return i;
    return a.size() == b.size() ? -1 : shorter;
}

TextEditingValue DateDdMmYyyyInputFormatter::buildValue(const Slots &given, int slotIndex) {
    const Slots slots = normalizeIfCompleteDate(given).value_or(given);
    // Without any digit the field becomes empty instead of showing the bare mask.
    if (std::all_of(slots.begin(), slots.end(), [](QChar c) { return !has(c); })) return emptyValue();
    const QString text = maskedFromSlots(slots);
    return TextEditingValue::collapsed(text,
                                       textPosFromSlotIndex(clampInt(slotIndex, 0, 8), static_cast<int>(text.size())));
}

TextEditingValue DateDdMmYyyyInputFormatter::formatEditUpdate(const TextEditingValue &oldValue,
                                                              const TextEditingValue &newValue) {
    const QString &oldText = oldValue.text;
    const QString &newText = newValue.text;
    if (newText.isEmpty()) return emptyValue();
    // One foreign character refuses the whole edit, pasted text included.
    for (QChar c : newText)
        if (!isDigit(c) && c != u'.' && c != u'_') return oldValue;
    const bool sameSelection =
            oldValue.selectionBase == newValue.selectionBase && oldValue.selectionExtent == newValue.selectionExtent;
    // A mere cursor or selection move passes through untouched.
    if (oldText == newText && !sameSelection) return newValue;
    if (oldText == newText && oldValue.isCollapsed() && newValue.isCollapsed()) {
        // An edit that changed nothing: move the cursor one slot on.
        const int a = clampInt(newValue.selectionBase, 0, static_cast<int>(newText.size()));
        const Slots slots = slotsFromText(oldText);
        int slot = slotAtPosition(clampInt(a - 1, 0, 9));
        if (slot < 0) slot = slotAtPosition(a);
        if (slot >= 0 && slot < 8 && has(slots[slot])) return buildValue(slots, slot + 1);
        return buildValue(slots, clampInt(slotIndexFromCursorPos(a) + 1, 0, 8));
    }

    const int oldCount = static_cast<int>(digitsOf(oldText).size());
    const QString newDigits = digitsOf(newText).left(8);
    const int newCount = static_cast<int>(newDigits.size());
    if (newCount == 0) return emptyValue();
    Slots slots = slotsFromText(oldText);

    // A jump of more than one digit, such as a paste, is read afresh from slot 0. "01032025" put
    // into an empty field becomes "01.03.2025" with the cursor at the end.
    if (std::abs(newCount - oldCount) > 1) {
        Slots fresh{};
        for (int i = 0; i < newCount; ++i) fresh[i] = newDigits[i];
        if (!isValidPartial(fresh)) return oldValue;
        return buildValue(fresh, newCount);
    }

    // The length is compared too, because erasing a dot leaves the number of digits unchanged and
    // must still count as a deletion.
    if (newCount >= oldCount && newText.size() >= oldText.size()) {
        const int newLen = static_cast<int>(newText.size());
        const int d = firstDiffIndex(oldText, newText);
        const int c = clampInt(clampInt(newValue.selectionBase, 0, newLen) - 1, 0, newLen - 1);
        // The first changed character is what was typed if it is a digit; otherwise the one left
        // of the new cursor is taken.
        const QChar typed = (d >= 0 && d < newLen && isDigit(newText[d])) ? newText[d] : newText[c];
        if (isDigit(typed)) {
            if (!oldValue.isCollapsed()) clearSelection(slots, oldValue);
            const int b = clampInt(oldValue.selectionBase, 0, 10);
            const int g = slotIndexFromCursorPos(b);
            const int s = d >= 0 ? slotAtPosition(d) : -1;
            const bool insertion = newText.size() > oldText.size() || newCount > oldCount;
            // An insertion goes to the slot at the old cursor, an overwrite of equal length to the
            // slot whose character changed. Typing 0 in "12.__.____" at position 2 gives slot 2,
            // and the result is "12.0_.____" with the cursor at 4.
            int h = insertion ? clampInt(g, 0, 7) : clampInt(s >= 0 ? s : g, 0, 7);
            // At the end of an unfinished pair the digit completes that pair first: in
            // "1_.__.____" with the cursor at 2 it goes to slot 1, not to the month.
            if (b == 2 && !(has(slots[0]) && has(slots[1]))) h = has(slots[0]) ? 1 : 0;
            if (b == 5 && !(has(slots[2]) && has(slots[3]))) h = has(slots[2]) ? 3 : 2;
            if (h == 1 && !has(slots[0]) && !has(slots[1])) h = 0;
            if (h == 3 && !has(slots[2]) && !has(slots[3])) h = 2;
            // Retyping the digit already there only moves the cursor on.
            if (slots[h] != typed) {
                slots[h] = typed;
                if (!isValidPartial(slots)) return oldValue;
            }
            return buildValue(slots, clampInt(h + 1, 0, 8));
        }
        if (typed == u'.') {
            const int b = clampInt(oldValue.selectionBase, 0, 10);
            // A dot is not stored but moves the cursor to the end of the day, the end of the month
            // or the end of the text.
            const int target = b <= 2 ? 2 : (b <= 5 ? 4 : 8);
            return buildValue(slotsFromText(oldText), target);
        }
        return oldValue;
    }

    // Deletion.
    int cursor = 0;
    if (oldValue.isCollapsed()) {
        // Erasing empties a slot and shifts nothing. Empty slots and dots are skipped on the way
        // left: in "12.03.2025" with the cursor at 3, slot 1 is emptied, giving "1_.03.2025".
        int i = slotIndexFromCursorPos(oldValue.selectionBase) - 1;
        while (i >= 0 && !has(slots[i])) --i;
        if (i < 0) return emptyValue();
        slots[i] = QChar();
        cursor = i;
    } else {
        clearSelection(slots, oldValue);
        cursor = slotIndexFromCursorPos(oldValue.start());
    }
    return buildValue(slots, cursor);
}

TextEditingValue LetterWithSpaceInputFormatter::formatEditUpdate(const TextEditingValue &oldValue,
                                                                 const TextEditingValue &newValue) {
    // Shorter text is accepted first, so cutting " a" down to " " works, while typing a space into
    // an empty field is refused.
    if (newValue.text.size() < oldValue.text.size() || !newValue.text.trimmed().isEmpty() || newValue.text.isEmpty())
        return newValue;
    return oldValue;
}

TextEditingValue LowerCaseTextFormatter::formatEditUpdate(const TextEditingValue &, const TextEditingValue &newValue) {
    TextEditingValue v = newValue;
    v.text = v.text.toLower();
    return v;
}

RussianLettersWarningFormatter::RussianLettersWarningFormatter(std::function<void()> onWarning)
    : _onWarning(std::move(onWarning)), _pending(std::make_shared<bool>(false)) {}

TextEditingValue RussianLettersWarningFormatter::formatEditUpdate(const TextEditingValue &oldValue,
                                                                  const TextEditingValue &newValue) {
    if (!AppRegExp::matches(AppRegExp::cyrillicRegExp(), newValue.text)) return newValue;
    if (!*_pending) {
        *_pending = true;
        // The timer gets copies of the flag's pointer and the callback, not this, so the formatter
        // may be destroyed before it fires. Whatever onWarning itself refers to must still live
        // then.
        auto pending = _pending;
        auto onWarning = _onWarning;
        // After the current turn of the event loop, as the end of the frame.
        QTimer::singleShot(0, [pending, onWarning] {
            *pending = false;
            // The flag is already lowered, so an edit refused during the callback can schedule
            // another warning.
            if (onWarning) onWarning();
        });
    }
    return oldValue;
}

} // namespace vel
