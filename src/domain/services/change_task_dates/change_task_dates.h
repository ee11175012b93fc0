#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QStringList>

namespace vel {

class TaskPropertiesService;
class SettingsService;
class UserStorage;

// The answer of the sub-task date question; a dismissed question answers both false.
struct SubtaskDateAnswer {
    bool moveSubtasks = false;
    bool rememberChoice = false;
};

// The window side of changing dates: the question whether sub-tasks move along, and the note
// that a remembered choice could not be saved. A view implements it over its dialog and snack
// bar; tests use a stub.
class SubtaskDatePrompt {
public:
    virtual ~SubtaskDatePrompt() = default;
    // Whether a window is there to ask in.
    virtual bool canAsk() const = 0;
    // Asks about moving the sub-tasks to the new term; `noDeadline` when the dates are removed
    // (the view then says so in place of the dates).
    virtual QCoro::Task<SubtaskDateAnswer> askSubtaskDates(QDateTime begin, QDateTime end, bool noDeadline) = 0;
    // Tells the user that the remembered choice was not saved.
    virtual void showChoiceNotSaved() = 0;
};

// Stands in while no window can ask about sub-task dates.
class NoWindowPrompt final : public SubtaskDatePrompt {
public:
    bool canAsk() const override { return false; }
    QCoro::Task<SubtaskDateAnswer> askSubtaskDates(QDateTime, QDateTime, bool) override { co_return {}; }
    void showChoiceNotSaved() override {}
};

// Changes the term of one or more tasks, moving their editable sub-tasks along as the user's
// sub-task date setting (or the question) decides. True when a task changed and the same
// account and session are still signed in.
QCoro::Task<bool> changeTaskDates(QDateTime begin, QDateTime end, TaskPropertiesService &properties, QStringList uids,
                                  SettingsService &settings, UserStorage &users, SubtaskDatePrompt &prompt);

} // namespace vel
