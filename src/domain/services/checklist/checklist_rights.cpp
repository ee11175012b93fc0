/*
 * Decides whether a new checklist text may replace the stored one, comparing decoded items rather
 * than raw text. The creator check comes first, so a creator who is also the performer is not
 * restricted.
 */
#include "domain/services/checklist/checklist_rights.h"

#include "core/utils/logger/logger.h"
#include "domain/services/checklist/checklist_codec.h"

namespace vel {

bool checklistChangeAllowed(const QString &stored, const QString &next, bool isCreator, bool isPerformer) {
    if (isCreator) return true;
    if (isPerformer) {
        const auto before = ChecklistCodec::decode(stored, QString());
        const auto after = ChecklistCodec::decode(next, QString());
        bool same = before.size() == after.size();
        // Ticks are left out of the comparison: "0" to "1" over "Milk" passes, "Milk" to "Bread"
        // does not. Starting from `same` keeps the index in range when the sizes differ.
        for (qsizetype i = 0; same && i < before.size(); ++i) same = before[i].text == after[i].text;
        if (same) return true;
        logger().warning(QStringLiteral("Checklist change refused: a performer may only tick points"));
        return false;
    }
    logger().warning(QStringLiteral("Checklist change refused: no right to change the checklist"));
    return false;
}

} // namespace vel
