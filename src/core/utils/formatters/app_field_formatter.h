#pragma once

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace vel {

// What a text field holds: its text and selection (base and extent offsets in UTF-16 units).
struct TextEditingValue {
    QString text;
    int selectionBase = 0;
    int selectionExtent = 0;

    static TextEditingValue collapsed(QString text, int offset) { return {std::move(text), offset, offset}; }
    int start() const { return std::min(selectionBase, selectionExtent); }
    int end() const { return std::max(selectionBase, selectionExtent); }
    bool isCollapsed() const { return selectionBase == selectionExtent; }
    bool operator==(const TextEditingValue &) const = default;
};

// Shapes what the user types before the field accepts it: given the old and the proposed value,
// returns the value the field keeps.
class TextInputFormatter {
public:
    virtual ~TextInputFormatter() = default;
    virtual TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) = 0;
};

// The typed-date field of the date picker: the fixed mask "dd.MM.yyyy" with "_" for missing
// digits; refuses digits that cannot lead to a date in 2023..2050 and corrects a day past the
// month's end. Stateless; one shared instance serves every field.
class DateDdMmYyyyInputFormatter final : public TextInputFormatter {
public:
    using Slots = std::array<QChar, 8>; // QChar() = empty
    static DateDdMmYyyyInputFormatter &shared();
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override;

    // Steps, exposed for tests.
    static Slots slotsFromText(const QString &text);
    static bool isValidPartial(const Slots &slots);
    static std::optional<Slots> normalizeIfCompleteDate(const Slots &slots);
    static QString maskedFromSlots(const Slots &slots);
    static int slotIndexFromCursorPos(int position);
    static int textPosFromSlotIndex(int slot, int textLength);
    static int firstDiffIndex(const QString &a, const QString &b);
    static TextEditingValue buildValue(const Slots &slots, int slotIndex);
};

// Refuses a non-empty text of white space only that is not a deletion.
class LetterWithSpaceInputFormatter final : public TextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override;
};

// Lower-cases the text; the selection is kept.
class LowerCaseTextFormatter final : public TextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override;
};

// Refuses any edit that would put a Russian letter into the field and asks its owner, once per
// frame (after the current event-loop turn), to show the keyboard-layout warning.
class RussianLettersWarningFormatter final : public TextInputFormatter {
public:
    explicit RussianLettersWarningFormatter(std::function<void()> onWarning);
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override;
    bool pending() const { return *_pending; }

private:
    std::function<void()> _onWarning;
    std::shared_ptr<bool> _pending;
};

} // namespace vel
