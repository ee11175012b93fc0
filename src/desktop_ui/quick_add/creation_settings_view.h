#pragma once

// The task-creation settings: which properties sit on the quick-add panel and in which order,
// which only in its "more" menu, whether chips show the property names and whether the
// description field is always shown; a preview of the panel follows every change.
//
// Closing saves. A failed save keeps the dialog open with "Could not save settings. Try
// closing them again." and offers "Close without saving", so the dialog can always be closed.

#include "data/services/settings_service/settings_service.h"
#include "domain/models/settings/task_creation_settings.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vel::kit {
class BaseSwitch;
}

namespace vel::quick_add {

// An empty quick-add form as these settings would show it: the name, the description when it is
// always shown, and the quick bar's chips (without Repeat, which a form without a date never shows).
class TaskCreationPreview : public QWidget {
    Q_OBJECT
public:
    explicit TaskCreationPreview(QWidget *parent = nullptr);
    void setSettings(const TaskCreationSettings &settings);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *_descriptionLine;
    QWidget *_chips;
};

class TaskCreationSettingsView : public QWidget {
    Q_OBJECT
public:
    TaskCreationSettingsView(TaskCreationSettings settings, SettingsService &service, QWidget *parent = nullptr);

    const TaskCreationSettings &settings() const { return _settings; }
    void setSettings(TaskCreationSettings settings);
    bool isSaving() const { return _saving; }
    bool saveFailed() const { return _saveFailed; }
    // A property is being moved: closing waits until it is placed.
    void setDragging(bool dragging);
    bool isDragging() const { return _dragging; }
    // Stores the working copy; false while a save runs, while dragging, or when the store fails.
    QCoro::Task<bool> save();

    QPushButton *doneButton() const { return _done; }
    QPushButton *closeWithoutSavingButton() const { return _discard; }
    QLabel *errorLabel() const { return _error; }
    kit::BaseSwitch *namesSwitch() const { return _names; }
    kit::BaseSwitch *descriptionSwitch() const { return _description; }
    QScrollArea *scrollArea() const { return _scroll; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    // Drags a property row within its group (the drop on the group's card reorders it).
    void dragRow(QWidget *row, QPoint hotSpot);
    SettingsService &_service;
    TaskCreationSettings _settings;
    bool _saving = false;
    bool _dragging = false;
    bool _saveFailed = false;
    kit::BaseSwitch *_names;
    kit::BaseSwitch *_description;
    QScrollArea *_scroll;
    QVBoxLayout *_groups;
    TaskCreationPreview *_preview;
    QLabel *_error;
    QPushButton *_done;
    QPushButton *_discard;
    QPointer<QWidget> _pressRow;
    QPoint _pressAt;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Shows the settings in a dialog and answers what was saved (nothing when it closed unsaved).
QCoro::Task<std::optional<TaskCreationSettings>>
showTaskCreationSettingsDialog(QWidget *context, TaskCreationSettings settings, SettingsService &service);

} // namespace vel::quick_add
