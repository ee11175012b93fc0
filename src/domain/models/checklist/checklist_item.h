#pragma once

#include <QString>
#include <optional>

namespace vel {

// One entry of a task's or card's checklist.
struct ChecklistItem {
    QString id;   // owner uid, "-", index of the entry's mark line
    QString text; // as displayed
    bool isChecked = false;
    bool isLink = false;
    std::optional<QString> link;       // first link found in the text
    std::optional<QString> linkSource; // the stored text, when it holds a link

    bool hasLink() const { return isLink || (link && !link->isEmpty()); }
    // The text that is stored and shown for editing.
    QString editableText() const {
        if (hasLink()) {
            if (linkSource) return *linkSource;
            if (link) return *link;
        }
        return text;
    }
    ChecklistItem copyWith(std::optional<QString> newText = std::nullopt,
                           std::optional<bool> checked = std::nullopt) const {
        ChecklistItem c = *this;
        if (newText) c.text = *newText;
        if (checked) c.isChecked = *checked;
        return c;
    }
    bool operator==(const ChecklistItem &) const = default;
};

} // namespace vel
