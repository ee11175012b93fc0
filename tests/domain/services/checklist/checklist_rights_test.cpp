/*
 * Checks who may replace a stored checklist with a new one, by encoding both lists with the codec
 * and asking the rights function for each role.
 */
#include "domain/services/checklist/checklist_codec.h"
#include "domain/services/checklist/checklist_rights.h"

#include <gtest/gtest.h>

using namespace vel;

namespace checklist_rights_test {

// Builds the stored text from pairs of mark and text; the items get no ids, since the encoded form
// does not carry them.
QString list(std::initializer_list<std::pair<bool, const char *>> points) {
    QList<ChecklistItem> items;
    for (const auto &[checked, text] : points) {
        ChecklistItem i;
        i.text = QString::fromUtf8(text);
        i.isChecked = checked;
        items.push_back(i);
    }
    return ChecklistCodec::encode(items);
}

TEST(ChecklistRights, CreatorPerformerAndOthers) {
    const QString stored = list({{false, "a"}, {false, "b"}});
    struct Case {
        const char *name;
        QString next;
        bool creator, performer, allowed;
    };
    // The creator may rename and drop items at once. A performer may change marks only: a new
    // text, order or number of items is refused. Someone who is neither may not even tick.
    const std::vector<Case> cases = {
            {"creator renames", list({{false, "x"}}), true, false, true},
            {"performer ticks", list({{true, "a"}, {false, "b"}}), false, true, true},
            {"performer renames", list({{false, "a"}, {false, "c"}}), false, true, false},
            {"performer reorders", list({{false, "b"}, {false, "a"}}), false, true, false},
            {"performer adds", list({{false, "a"}, {false, "b"}, {false, "c"}}), false, true, false},
            {"other ticks", list({{true, "a"}, {false, "b"}}), false, false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(checklistChangeAllowed(stored, c.next, c.creator, c.performer), c.allowed) << c.name;
}

} // namespace checklist_rights_test
