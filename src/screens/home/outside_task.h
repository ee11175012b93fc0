#pragma once

// Tasks that arrive from outside the window (the add-task shortcut) and the add-task draft that
// may be left from the last run.

#include "screens/home/app_scope.h"

#include <QDateTime>
#include <QString>

namespace vel {

struct AddTaskData;
class AddTaskBloc;
class UserStorage;

// The task for a text from outside: creationType 0 dates it today, any other value leaves it
// undated; with smart input the text's last date phrase gives the dates and is taken out of the
// name. A text that is nothing but the date phrase keeps its whole text as the name, so no task
// is ever created without one.
OutsideTask outsideTaskFromText(const QString &text, int creationType, bool smartInput, const QString &language,
                                const QDateTime &now);

// Hands a task from outside to the add-task holder, as the signed-in user's own new task.
// `now` is the local creation time.
void storeOutsideTask(AddTaskBloc &addTask, const UserStorage &user, const OutsideTask &task, const QDateTime &now);

// Whether a stored draft holds nothing at all (no name, no description, no files): only such a
// draft is thrown away at start.
bool isEmptyDraft(const AddTaskData &draft);

} // namespace vel
