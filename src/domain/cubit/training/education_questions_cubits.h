#pragma once

// The two question steps whose answers become tasks through the app-wide add-task holder:
// - the brain dump of the education course: nine questions; each line typed becomes a task of
//   the user dated today (some repeating, one in focus); the ninth question's rows become tasks
//   assigned to colleagues by e-mail;
// - the life-strategy questionnaire: ten questions; each answer line becomes a note in the
//   project "Life strategy", found or created first.
// The question on screen survives restarts in the preferences store; typed text does not.

#include "domain/models/elements/task_element.h"
#include "state/cubit.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

namespace vel {

class AddTaskBloc;
class PreferencesStore;
class ProjectsService;
class SyncService;
class UserStorage;

// ---- Brain dump ----

enum class BrainDumpMode { today, weekly, monthly, todayFocused, assignment };

struct BrainDumpConfig {
    int index = 0;
    QString title, subtitle, hint;
    QStringList templates;
    BrainDumpMode mode = BrainDumpMode::today;
    bool operator==(const BrainDumpConfig &) const = default;
};
QList<BrainDumpConfig> localizedBrainDumpConfigs();

struct BrainDumpAssignee {
    QString email, name, taskTitle;
    bool isEmailValid() const;
    bool isComplete() const { return isEmailValid() && !taskTitle.trimmed().isEmpty(); }
    bool isCurrentUserEmail(const QString &login) const;
    bool operator==(const BrainDumpAssignee &) const = default;
};

struct BrainDumpState {
    QList<BrainDumpConfig> configs;
    QStringList taskInputs;
    QList<BrainDumpAssignee> assignees;
    int currentSubstepIndex = 0;
    bool isCreating = false;

    const BrainDumpConfig &currentConfig() const { return configs.at(currentSubstepIndex); }
    QStringList currentTaskLines() const;
    bool isLastSubstep() const { return currentSubstepIndex + 1 == configs.size(); }
    bool isAssignment() const { return currentConfig().mode == BrainDumpMode::assignment; }
    bool canSubmit() const;
    QList<BrainDumpAssignee> completeAssigneesFor(const QString &login) const;
    bool operator==(const BrainDumpState &) const = default;
    QString toString() const;
};

// The task values of the brain dump (own tasks and assignments), over today.
class EducationTaskFactory {
public:
    explicit EducationTaskFactory(const UserStorage &users) : _users(users) {}
    TaskElement createTask(const BrainDumpConfig &config, const QString &line) const;
    TaskElement createAssignment(const BrainDumpAssignee &row) const;

private:
    TaskElement base(const QString &name) const;
    const UserStorage &_users;
};

class BrainDumpCubit : public state::Cubit<BrainDumpState> {
public:
    static inline const QString kSubstepKey = QStringLiteral("education_step_third_substep_index");
    BrainDumpCubit(std::shared_ptr<PreferencesStore> prefs, const UserStorage &users);
    // Takes over what was written in the holder of a page built again (in a new look or language);
    // the questions stay in this holder's language.
    void carryOver(const BrainDumpState &from);

    void updateTaskInput(const QString &text);
    void addTaskInput(const QString &text);
    void addTemplateLine(const QString &text) { addTaskInput(text); }
    void updateTaskLine(int index, const QString &text);
    void removeTaskLine(int index);
    void addAssignee();
    void removeAssignee(int index);
    void updateAssigneeEmail(int index, const QString &text);
    void updateAssigneeName(int index, const QString &text);
    void updateAssigneeTaskTitle(int index, const QString &text);
    QString currentUserEmail() const;
    QCoro::Task<> nextSubstep();
    // True when tasks were handed to the add-task holder.
    bool createCurrentSubstepTasks(AddTaskBloc &addTask);

private:
    void editAssignee(int index, const std::function<void(BrainDumpAssignee &)> &change);
    std::shared_ptr<PreferencesStore> _prefs;
    const UserStorage &_users;
    EducationTaskFactory _factory;
};

// ---- Life strategy ----

struct LifeStrategyQuestion {
    int number = 0;
    QString title, hint;
    QStringList presets;
    bool operator==(const LifeStrategyQuestion &) const = default;
};
QList<LifeStrategyQuestion> localizedLifeStrategyQuestions();
QString lifeStrategyProjectName();
// Split at line breaks, trimmed, empty and repeated lines dropped (the first stays).
QStringList parseAnswerLines(const QString &text);

enum class LifeStrategyStatus { initial, loading, ready, creating, error };

struct LifeStrategyQuestionsState {
    QList<LifeStrategyQuestion> configs;
    QStringList answerInputs;
    int currentQuestionIndex = 0;
    std::optional<QString> projectUid;
    LifeStrategyStatus status = LifeStrategyStatus::initial;

    const LifeStrategyQuestion &currentConfig() const { return configs.at(currentQuestionIndex); }
    QStringList currentAnswerLines() const { return parseAnswerLines(answerInputs.value(currentQuestionIndex)); }
    bool isLastQuestion() const { return currentQuestionIndex + 1 == configs.size(); }
    bool canSubmitCurrentQuestion() const {
        return !currentAnswerLines().isEmpty() && projectUid && status != LifeStrategyStatus::loading &&
                status != LifeStrategyStatus::creating;
    }
    bool operator==(const LifeStrategyQuestionsState &) const = default;
    QString toString() const;
};

class LifeStrategyQuestionsCubit : public state::Cubit<LifeStrategyQuestionsState> {
public:
    static inline const QString kQuestionKey = QStringLiteral("life_strategy_question_index");
    LifeStrategyQuestionsCubit(std::shared_ptr<PreferencesStore> prefs, ProjectsService &projects, SyncService &sync,
                               const UserStorage &users);
    void init();
    // Goes on with what was written in another holder of the course (its page built again in a
    // new look or language): the answers of every question and the question shown.
    void carryOver(const LifeStrategyQuestionsState &from);
    void addAnswerInput(const QString &text);
    void addPreset(const QString &text) { addAnswerInput(text); }
    void updateAnswerLine(int index, const QString &text);
    void removeAnswerLine(int index);
    QCoro::Task<> nextQuestion();
    bool createCurrentQuestionNotes(AddTaskBloc &addTask);

private:
    QCoro::Task<> prepareProject();
    QCoro::Task<std::optional<QString>> findProject(QString name);
    void storeLines(const QStringList &lines);
    std::shared_ptr<PreferencesStore> _prefs;
    ProjectsService &_projects;
    SyncService &_sync;
    const UserStorage &_users;
    bool _preparing = false;
};

} // namespace vel
