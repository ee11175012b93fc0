#pragma once

// The task master's ready-made routine tasks: ten categories of everyday life, each with its
// title and its template rows in four languages, compiled into the program.

#include "domain/models/elements/task_element.h"

#include <QDate>
#include <QList>
#include <QString>

namespace vel {

enum class TaskMasterCategory { home, family, health, car, finance, work, education, documents, travel, shopping };
inline constexpr int kTaskMasterCategoryCount = 10;

enum class TaskMasterRepeatType {
    empty,
    everyDay,
    everyWeek,
    everyWeekOnDay,
    everyTwoWeeksOnDay,
    everyMonthOnDay,
    everyMonthOnWeekday,
    everyYear,
    everyYearOnDay,
    everyQuarter,
    everyHalfYear,
};

// One template row: a title and a repeat rule with its values (the weekday 1 = Monday .. 7,
// the day of the month, the week 1..4 or 5 = last, or the month, as the kind says).
struct TaskMasterItem {
    QString title;
    TaskMasterRepeatType repeatType = TaskMasterRepeatType::empty;
    int firstValue = 0;
    int secondValue = 0;

    // The series values of the rule for a task starting on start; "isRepeated" is 1 or 0.
    RepeatInfo repeatInfo(QDate start) const;
    // A row for the picker: today 00:00:00 to 23:59:59, a fresh lower-case row uid, no project.
    TaskElement toTaskElement(const QDateTime &now) const;
    bool operator==(const TaskMasterItem &) const = default;
};

namespace TaskMasterData {
// In the current interface language, built afresh at every call.
QString title(TaskMasterCategory category);
QList<TaskMasterItem> items(TaskMasterCategory category);
} // namespace TaskMasterData

} // namespace vel
