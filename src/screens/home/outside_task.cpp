/*
 * Turns a text from outside into a task and hands it to the add-task bloc, and tells whether a
 * stored draft is empty. outsideTaskFromText only computes a name and dates from its arguments;
 * storeOutsideTask then adds the signed-in user's details and sends the event.
 */
#include "screens/home/outside_task.h"

#include "data/storages/add_task_storage/add_task_storage.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/add_task/add_task_bloc.h"
#include "domain/bloc/add_task/task_creation_helper.h"
#include "date_parser/date_parser.h"

namespace vel {

OutsideTask outsideTaskFromText(const QString &text, int creationType, bool smartInput, const QString &language,
                                const QDateTime &now) {
    OutsideTask task;
    task.name = text;
    const QDate today = now.date();
    // These are the fallback dates, which stay in place when smart input is off or finds nothing
    // usable.
    if (creationType == 0) {
        task.start = QDateTime(today, QTime(0, 0));
        task.end = QDateTime(today, QTime(23, 59, 59));
    }
    if (!smartInput) return task;
    // Passing `now` as the reference lets relative phrases be counted from the same day as
    // `today`.
    const auto matches = date_parser::parse(text, date_parser::ReferenceWithTimezone(now),
                                            date_parser::ParseOptions{language, true});
    if (matches.empty()) return task;
    const date_parser::ParsingResult &last = matches.back();
    const std::optional<QDate> date = last.date();
    const std::optional<QTime> time = last.time();
    if (!date && !time) return task;
    if (date && time) {
        // A phrase with a time gives a single moment, so start and end are equal and the seconds
        // are zero; "15:30" on a date gives 15:30:00 for both.
        task.start = task.end = QDateTime(*date, QTime(time->hour(), time->minute()));
    } else if (date) {
        task.start = QDateTime(*date, QTime(0, 0));
        task.end = QDateTime(*date, QTime(23, 59, 59));
    } else {
        // A time without a date means today, even when creationType alone would have left the task
        // undated.
        task.start = task.end = QDateTime(today, QTime(time->hour(), time->minute()));
    }
    QString name = text;
    name.remove(last.text);
    // Only the date phrase: the text stays the name.
    if (!name.trimmed().isEmpty()) task.name = name;
    return task;
}

void storeOutsideTask(AddTaskBloc &addTask, const UserStorage &user, const OutsideTask &task, const QDateTime &now) {
    std::optional<EmployeeResponse> me;
    try {
        me = user.readUserData();
    } catch (const std::exception &) {} // an unreadable record names nobody
    // The task's dates are wall-clock values, free of any zone.
    auto wall = [](const QDateTime &d) { return d.isValid() ? std::optional(toWallClock(d)) : std::nullopt; };
    CreateTaskEvent e;
    // A missing login, name or uid is passed on as an empty string, so the task is still created.
    e.task = buildNewTask(user.readUserLogin().value_or(QString()), me ? me->name : QString(),
                          user.readUserUid().value_or(QString()), std::nullopt, task.name, wall(task.start),
                          wall(task.end), {}, toWallClock(now));
    addTask.add(std::move(e));
}

// Text made of nothing but spaces counts as absent, while a single file is enough to make the
// draft worth keeping.
bool isEmptyDraft(const AddTaskData &draft) {
    const bool noName = !draft.name || draft.name->trimmed().isEmpty();
    const bool noDescription = !draft.description || draft.description->trimmed().isEmpty();
    const bool noFiles = !draft.files || draft.files->isEmpty();
    return noName && noDescription && noFiles;
}

} // namespace vel
