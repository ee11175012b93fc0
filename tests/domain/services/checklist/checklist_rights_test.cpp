#include "domain/services/checklist/checklist_codec.h"
#include "domain/services/checklist/checklist_rights.h"

#include "support/checklist_text.h"

#include <gtest/gtest.h>

using namespace vel;

namespace checklist_rights_test {

using test::checklistText;

TEST(ChecklistRights, CreatorPerformerAndOthers) {
    const QString stored = checklistText({{false, "a"}, {false, "b"}});
    struct Case {
        const char *name;
        QString next;
        bool creator, performer, allowed;
    };
    const std::vector<Case> cases = {
            {"creator renames", checklistText({{false, "x"}}), true, false, true},
            {"performer ticks", checklistText({{true, "a"}, {false, "b"}}), false, true, true},
            {"performer renames", checklistText({{false, "a"}, {false, "c"}}), false, true, false},
            {"performer reorders", checklistText({{false, "b"}, {false, "a"}}), false, true, false},
            {"performer adds", checklistText({{false, "a"}, {false, "b"}, {false, "c"}}), false, true, false},
            {"other ticks", checklistText({{true, "a"}, {false, "b"}}), false, false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(checklistChangeAllowed(stored, c.next, c.creator, c.performer), c.allowed) << c.name;
}

} // namespace checklist_rights_test
