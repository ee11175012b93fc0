#pragma once

// The quick-add row above a desktop task list: one "Add task" line that, once it has the focus,
// expands into a small form (name, optional description, property chips, a "more" button and a
// send button). Enter or the send button creates the task in the context of the list (a project
// list gives its project, a day list its day, ...), with a date phrase of the name recognised.
//
// The row shows the result of the store: a task that could not be stored leaves the form as it
// was, with "Unknown error, please try again later". A draft with input is protected: Esc and
// the close button ask "Close without saving?" first.
//
// A list page places it with the services of the composition root and its list's argument:
//
//   auto *row = new DesktopQuickAddTask(services, TaskArgument(TaskType::today), page);
//   row->setTaskArgument(...);   // when the page shows another list
//   row->setRowEnabled(false);   // while the list is in multi-selection or a drag runs

#include "desktop_ui/quick_add/eliding_text_edit.h"
#include "desktop_ui/quick_add/quick_add_navigation_guard.h"
#include "domain/bloc/add_task/quick_add_session.h"
#include "domain/models/settings/task_creation_settings.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

class QPlainTextEdit;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;

class QPainter;

namespace vel::quick_add {

class QuickAddChip;

// Pickers the row cannot open by itself (they need lists from other holders): each answers the
// new value, or nothing when dismissed. Unset hooks leave the chip without a picker.
struct QuickAddPickerHooks {
    std::function<QCoro::Task<std::optional<Persons>>(QWidget *anchor, std::optional<Persons> current)> performer;
    std::function<QCoro::Task<std::optional<std::optional<ProjectElement>>>(QWidget *anchor,
                                                                            std::optional<ProjectElement> current)>
            project;
    std::function<QCoro::Task<std::optional<QList<TagElement>>>(QWidget *anchor, QList<TagElement> current)> tags;
    std::function<QCoro::Task<std::optional<std::optional<MarkerElement>>>(QWidget *anchor,
                                                                           std::optional<MarkerElement> current)>
            marker;
    // Picked files as file messages (the platform's file dialog).
    std::function<QCoro::Task<QList<MessageElement>>(QWidget *anchor)> files;
};

class DesktopQuickAddTask : public QWidget {
    Q_OBJECT
public:
    DesktopQuickAddTask(QuickAddServices services, TaskArgument argument, QWidget *parent = nullptr);
    ~DesktopQuickAddTask() override;
    // The height of a folded row at the text size in force, known before a row is made: the
    // place a page keeps for the row it makes a few turns after its first paint.
    static int foldedHeight();
    // The row's ground and card, also drawn by the place a page keeps for a row made later.
    static void paintCard(QPainter &p, const QRect &rect);

    QuickAddSession &session() { return *_session; }
    QuickAddPickerHooks pickers;
    // Sets the pickers; a property without one shows no chip and is not offered in the menu.
    void setPickers(QuickAddPickerHooks hooks);
    // The property has a picker here (date, repeat and reminders always do).
    bool canPick(TaskCreationProperty p) const;
    // Asks "Close without saving?"; true discards. Replaceable so tests answer it.
    std::function<QCoro::Task<bool>(QWidget *context)> confirmDiscard;
    // Opens the creation settings; replaceable (tests, and the settings page's own flow).
    std::function<QCoro::Task<std::optional<TaskCreationSettings>>(QWidget *context, TaskCreationSettings current)>
            openSettings;

    // Another list: a list of another kind or another subject resets the draft.
    void setTaskArgument(TaskArgument argument);
    void setRowEnabled(bool enabled);
    // In a sheet the form stays open while the focus is elsewhere (a picker); it folds only when
    // its task is stored or it is closed.
    void setKeepExpanded(bool keep) { _keepExpanded = keep; }
    // In a sheet the sheet decides how the form leaves: the close button calls this instead of
    // asking (the sheet closes without saving), and Escape is left to the sheet's dialog.
    std::function<void()> sheetClose;
    bool isExpanded() const { return _expanded; }
    const TaskCreationSettings &settings() const { return _settings; }
    void setSettings(TaskCreationSettings settings);

    QPlainTextEdit *nameField() const { return _name; }
    QPlainTextEdit *descriptionField() const { return _description; }
    QToolButton *sendButton() const { return _send; }
    QScrollArea *chipScroll() const { return _chipScroll; }
    QWidget *filesView() const;
    QuickAddChip *chip(TaskCreationProperty p) const;

    // Enter, the send button: creates the task and waits for the store's answer.
    QCoro::Task<QuickAddSession::SubmitResult> submit();
    // Esc, the close button: true when the draft is gone (asks first when it has input).
    QCoro::Task<bool> closeDraft();
    // The check a navigation runs before it leaves the list.
    QCoro::Task<bool> beforeNavigation();
    // Opens the picker of one property (a chip click, the "more" menu).
    QCoro::Task<> openProperty(TaskCreationProperty p);
    // The properties the "more" menu offers now.
    QList<TaskCreationProperty> menuProperties() const;

    // The home's guard this row answers to (found above the row once it is shown).
    DesktopQuickAddNavigationGuard *guard() const { return _guard; }

Q_SIGNALS:
    void expandedChanged(bool expanded);
    // A task sent from this form is in the store (emitted before the form folds or closes).
    void taskStored(const vel::TaskElement &task);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    // Colours, icons and hints of the current theme and language.
    void applyLook();
    QColor nameHintColour() const;
    void bindSession();
    void setExpanded(bool expanded);
    void syncFromSession();
    void rebuildChips();
    void applyHighlight();
    void resetDraft();
    // A press on the collapsed row (its plus, its card): the name takes the keys at once, so
    // that typing that starts before the row has opened lands in it.
    void openForTyping();
    void showMenu();
    // Puts the keys back into a field of the row after a picker closed.
    void returnFocus(QPointer<QWidget> field);
    QCoro::Task<> foldWhenTypingStops();
    QCoro::Task<> runSettings();
    static QString contextKey(const TaskArgument &a);

    QuickAddServices _services;
    TaskArgument _argument;
    std::unique_ptr<QuickAddSession> _session;
    TaskCreationSettings _settings;
    ElidingTextEdit *_name = nullptr;
    ElidingTextEdit *_description = nullptr;
    class QuickAddFiles *_files = nullptr;
    QWidget *_lower = nullptr;
    QHBoxLayout *_chips = nullptr;
    QScrollArea *_chipScroll = nullptr;
    QToolButton *_more = nullptr;
    QToolButton *_send = nullptr;
    QWidget *_sendFade = nullptr;
    QToolButton *_close = nullptr;
    QToolButton *_plus = nullptr;
    std::map<TaskCreationProperty, QuickAddChip *> _chipViews;
    QList<TaskCreationProperty> _chipOrder; // the chips' properties in the row's order
    std::vector<QMetaObject::Connection> _smartLinks;
    bool _programmatic = false;
    bool _expanded = false;
    bool _lookPending = false; // a look to put back after a paint is queued
    bool _enabled = true;
    bool _confirming = false;
    bool _menuOpen = false;
    bool _settingsOpen = false;
    bool _descriptionRequested = false;
    bool _keepExpanded = false;
    int _resets = 0; // draft resets and new sessions: a late answer of an older draft changes nothing
    // Without continuous creation the row folds after a stored task once no key came for this long.
    static constexpr qint64 kFoldQuietMs = 700;
    QPointer<DesktopQuickAddNavigationGuard> _guard;
    int _guardId = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// A 32 × 24 icon button of a task form, its icon in the grey icon role.
QToolButton *iconButton(const QString &asset, const QString &tooltip, const QString &objectName, QWidget *parent);

// The send arrow of a task form: a filled circle with an arrow pointing up, accent when the name
// can be sent.
QIcon sendIcon(bool enabled);

} // namespace vel::quick_add
