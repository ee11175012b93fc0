#pragma once

// A stored checklist text from (ticked, text) pairs, for tests.

#include "domain/services/checklist/checklist_codec.h"

#include <initializer_list>
#include <utility>

namespace vel::test {

inline QString checklistText(std::initializer_list<std::pair<bool, const char *>> points) {
    QList<ChecklistItem> items;
    for (const auto &[checked, text] : points) {
        ChecklistItem i;
        i.text = QString::fromUtf8(text);
        i.isChecked = checked;
        items.push_back(i);
    }
    return ChecklistCodec::encode(items);
}

} // namespace vel::test
