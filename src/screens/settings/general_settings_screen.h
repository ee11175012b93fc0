#pragma once

// The general settings: task creation and lists, the task details, and the workspace (media
// download, working hours, language); and the working-hours picker.

#include "screens/settings/settings_environment.h"

#include <QWidget>
#include <memory>
#include <optional>
#include <variant>

class QLabel;
class QAbstractButton;
class QVBoxLayout;

namespace vel {
class TaskSettingsCubit;
class WorkspaceSettingsCubit;
} // namespace vel

namespace vel::settings {

// "09:05" from 9 and 5.
QString formatTime(int hour, int minute);
struct WorkTimeDraft {
    int startHour = 8, startMinute = 0, endHour = 17, endMinute = 0;
};
// The draft of a stored interval "HH:mm-HH:mm"; a text that does not read as one gives 08:00-20:00.
WorkTimeDraft parseWorkTime(const QString &interval);
// What "Save" makes of a draft: an end hour of 0 becomes 23:59; the interval text when it lasts
// at least four hours, else the error text. The draft shows the changed end.
struct WorkTimeRefused {
    QString message;
};
std::variant<QString, WorkTimeRefused> saveWorkTime(WorkTimeDraft &draft);

// The working hours: the start and end fields, the dial (or, switched by the mode icon, the
// hour and minute wheels) for the field being edited, "Save" and its error.
class WorkTimePicker : public QWidget {
    Q_OBJECT
public:
    WorkTimePicker(const QString &interval, std::function<void(QString)> onSave, QWidget *parent = nullptr);
    WorkTimeDraft &draft() { return _draft; }
    QAbstractButton *startField() const { return _start; }
    QAbstractButton *endField() const { return _end; }
    QAbstractButton *modeButton() const { return _mode; }
    // The 16 px clear icons at the fields' ends (shown while a field has text).
    QAbstractButton *startClear() const { return _startClear; }
    QAbstractButton *endClear() const { return _endClear; }
    bool dialShown() const { return _dial; }
    QWidget *selector() const { return _selector; }
    QLabel *error() const { return _error; }
    // The time of the field being edited, as its selector sets it.
    void setEditedTime(int hour, int minute);
    void save();
    void editStart(bool start);
    void setDialShown(bool dial);

private:
    void refresh();
    void buildSelector();
    void clearField(bool start);
    WorkTimeDraft _draft;
    std::function<void(QString)> _onSave;
    bool _editingStart = true;
    bool _dial = true;
    QAbstractButton *_start;
    QAbstractButton *_end;
    QAbstractButton *_mode;
    QAbstractButton *_startClear = nullptr;
    QAbstractButton *_endClear = nullptr;
    QWidget *_selector = nullptr;
    QVBoxLayout *_selectorSlot;
    QLabel *_error;
};

class GeneralSettingsScreen : public QWidget {
    Q_OBJECT
public:
    GeneralSettingsScreen(const SettingsEnvironment &env, bool isSection, QWidget *parent = nullptr);
    ~GeneralSettingsScreen() override;
    TaskSettingsCubit *tasks() const { return _tasks.get(); }
    WorkspaceSettingsCubit *workspace() const { return _workspace.get(); }
    // A row by its title's catalogue key.
    QAbstractButton *row(const QString &titleKey) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void openWorkTime();
    void openSubtaskDates();
    void openCreationSettings();
    SettingsEnvironment _env;
    bool _isSection;
    std::unique_ptr<TaskSettingsCubit> _tasks;
    std::unique_ptr<WorkspaceSettingsCubit> _workspace;
    QWidget *_content = nullptr;
    bool _creationOpen = false;
    bool _rebuildQueued = false;
};

} // namespace vel::settings
