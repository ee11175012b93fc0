#pragma once

// Who may store which checklist text: the task's creator may change anything; its performer, when
// not the creator, may only tick and untick points (the same texts in the same order and
// number); anyone else may change nothing. The task holder asks this before it stores a
// checklist, and a refusal is logged.

#include <QString>

namespace vel {

bool checklistChangeAllowed(const QString &stored, const QString &next, bool isCreator, bool isPerformer);

} // namespace vel
