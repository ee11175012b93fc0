#pragma once

// One open quick-add form (the desktop quick-add row or the add-task sheet) without its view:
// the name with its smart date input, the description, the eight property holders started
// from the list's defaults, the stored draft, and the submission to the add-task holder.
//
// A submission waits until the add-task holder says whether the task row was stored. Only a
// stored task empties the form and removes the stored draft; when nothing was stored the form
// keeps its text and properties and the draft stays stored, so it is offered again.

#include "data/services/employees_service/employees_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/storages/add_task_storage/add_task_storage.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/add_task/add_task_bloc.h"
#include "domain/bloc/add_task/property_cubits.h"
#include "domain/bloc/add_task/smart_date_input.h"
#include "domain/bloc/add_task/task_creation_helper.h"

#include <QObject>
#include <QTimer>
#include <deque>
#include <memory>

namespace vel {

struct QuickAddServices {
    AddTaskBloc &addTask;
    SettingsService &settings;
    UserStorage &user;
    AddTaskStorage *drafts = nullptr;      // none: no stored draft
    EmployeesService *employees = nullptr; // the performer picker's members
    // The add-task sheet tidies the description's blanks; the list's quick-add row stores it as
    // it was typed.
    bool cleanDescription = true;
};

// The repeat picker's map as the task's series values (absent keys left out).
RepeatInfo repeatInfoFromMap(const QVariantMap &map);

class QuickAddSession : public QObject {
    Q_OBJECT
public:
    enum class SubmitResult { ignored, stored, failed };

    QuickAddSession(QuickAddServices services, TaskArgument argument, QString language, QObject *parent = nullptr);
    ~QuickAddSession() override;

    AssignCubit &assign() { return *_assign; }
    DateCubit &date() { return *_date; }
    RepeatCubit &repeat() { return *_repeat; }
    ProjectCubit &project() { return *_project; }
    TagsCubit &tags() { return *_tags; }
    MarkersCubit &markers() { return *_markers; }
    UrgentlyNotificationsCubit &reminders() { return *_reminders; }
    FilesCubit &files() { return *_files; }
    SmartDateInput &smart() { return *_smart; }
    // The interface language changed: recognition follows it from the next pass on.
    void setLanguage(const QString &language);
    const TaskArgument &argument() const { return _argument; }
    const TaskCreationDefaults &listDefaults() const { return _defaults; }
    // The task a new sub-task goes under ("Add subtask"); none for a task at the root. Setting
    // it starts the form afresh with the sub-task's defaults.
    const std::optional<TaskElement> &parentTask() const { return _parent; }
    void setParentTask(std::optional<TaskElement> parent);
    // The form opens on a term its list cannot express (a time picked on a calendar grid): the
    // term becomes the form's default, so it alone is no draft input. Invalid dates: none.
    void setDefaultTerm(QDateTime begin, QDateTime end);

    const QString &description() const { return _description; }
    void setDescription(const QString &text);

    // The term the form holds now (the list's default until something else is chosen).
    std::pair<QDateTime, QDateTime> term() const;
    bool hasDate() const;
    // Anything typed (blanks count) or any property changed from the list's defaults.
    bool hasDraftInput() const;
    bool hasPropertyChanges() const;
    // A submitted task is on its way to the store (one or more, in the order they were sent).
    bool isSubmitting() const { return !_line->queue.empty(); }
    // The trimmed visible name is not empty.
    bool canSubmit() const;

    // The task the form would create now.
    TaskElement buildTask() const;
    AddTaskData draft() const;

    // Creates the task and waits for the store's answer. The task is taken from the form at once
    // and the form is emptied for the next one, so what is typed while the store works belongs
    // to the next task; tasks sent in a row are stored one after the other, in order. A task the
    // store refused comes back into the form (ahead of anything typed since, on its own line).
    QCoro::Task<SubmitResult> submit();
    // Puts the stored draft into the form: true when it had a name.
    QCoro::Task<bool> restoreDraft();
    // The form now belongs to another list without the user leaving it (the day changed at
    // midnight): the typed text and picked values stay, and what still holds the old list's
    // defaults takes the new list's.
    void moveTo(TaskArgument argument);
    // Drops the draft: empty name and description, the list's defaults, no stored draft.
    void discard();

Q_SIGNALS:
    // Something the view shows changed (name, description, a property, the submitting flag).
    void changed();
    // The form started afresh (new property holders and a new smart input): views bind again.
    void rebuilt();
    // A task this form sent is in the store (as it was taken from the form), before its sender
    // hears the answer.
    void taskStored(const vel::TaskElement &task);

private:
    void build();
    TaskCreationDefaults defaultsFor(const TaskArgument &argument) const;
    void watch();
    QString fingerprint() const;
    void scheduleDraftWrite(int delayMs);
    void writeDraftNow();
    void acceptSavedDraft();
    // One task taken from the form, waiting for the store.
    struct Pending {
        TaskElement task;
        AddTaskData draft;
        QString tagUids;
        QList<MessageElement> files;
        int generation = 0; // the form's generation once the task was taken out of it
        std::shared_ptr<StoreReply> answer = std::make_shared<StoreReply>();
    };
    QCoro::Task<> runQueue();
    void putBack(const Pending &p);
    void applyDraft(const AddTaskData &d);

    QuickAddServices _s;
    TaskArgument _argument;
    std::optional<TaskElement> _parent;
    std::optional<std::pair<QDateTime, QDateTime>> _defaultTerm;
    QString _language;
    TaskCreationDefaults _defaults;
    std::unique_ptr<AssignCubit> _assign;
    std::unique_ptr<DateCubit> _date;
    std::unique_ptr<RepeatCubit> _repeat;
    std::unique_ptr<ProjectCubit> _project;
    std::unique_ptr<TagsCubit> _tags;
    std::unique_ptr<MarkersCubit> _markers;
    std::unique_ptr<UrgentlyNotificationsCubit> _reminders;
    std::unique_ptr<FilesCubit> _files;
    std::unique_ptr<SmartDateInput> _smart;
    std::vector<state::Subscription> _subs;
    QString _description;
    QString _baseline;
    struct SubmitLine {
        std::deque<Pending> queue; // front: the task being stored
        bool running = false;
    };
    std::shared_ptr<SubmitLine> _line = std::make_shared<SubmitLine>();
    int _generation = 0;
    QTimer _draftTimer;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
