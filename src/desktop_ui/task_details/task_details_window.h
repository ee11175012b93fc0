#pragma once

// The task details window: one task shown and edited in a wide dialog over the main window. A
// header (close, the parent task, focus, the functions menu) above two columns: the editor
// column (name, description, checklist) and the 280 px properties column. One task-properties
// holder per window stores every change; the window redraws from its states.
//
// Closing, by whatever way, first commits what is typed (name, description, checklist) and only
// then lets the holder go; the holder finishes its last writes after the window has gone.

#include "domain/bloc/task_properties/task_properties_bloc.h"
#include "screens/widgets/kit/completer.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace vel::kit {
class IconButton;
class Route;
} // namespace vel::kit

namespace vel {
class DescriptionEditorField;
class DescriptionPreview;
class DesktopDescriptionEditorNotifier;
class TaskChecklistSection;
} // namespace vel

namespace vel::discussion {
class TaskDiscussion;
} // namespace vel::discussion

namespace vel::task_details {

class TaskPropertiesColumn;

// The uids of the tasks shown in a window now (upper-cased), so a second tap on the same task,
// link or notification does not open a second window.
class OpenTasks {
public:
    static bool isOpen(const QString &uid);
    static void add(const QString &uid);
    static void remove(const QString &uid);
    static QSet<QString> all();
};

// A place of the editor column for an editor built on its own (the description editor, the
// checklist section): it is given the task and told when to commit before the window closes.
class TaskEditorSlot : public QWidget {
public:
    using QWidget::QWidget;
    // The task as the holder holds it now; editable: the user may change this part.
    virtual void setTask(const TaskElement &task, bool editable) = 0;
    // Sends what is typed but not yet saved.
    virtual void commit() = 0;
};

// The description: the inline markup editor, saved once when an edit ends and only when the
// text changed.
class DescriptionSlot : public TaskEditorSlot {
public:
    DescriptionSlot(TaskPropertiesBloc &holder, DesktopDescriptionEditorNotifier *active, QWidget *parent);
    void setTask(const TaskElement &task, bool editable) override;
    void commit() override;
    DescriptionEditorField *field() const { return _field; }

private:
    TaskPropertiesBloc &_holder;
    DescriptionEditorField *_field;
    QString _uid;
    QString _text;
    bool _editable = false;
};

// The checklist section: every change is saved 220 ms after the last one (at once on commit).
class ChecklistSlot : public TaskEditorSlot {
public:
    ChecklistSlot(TaskPropertiesBloc &holder, QWidget *parent);
    void setTask(const TaskElement &task, bool editable) override;
    void commit() override;
    // A local change of the task: only a new relation reaches the checklist (its text is the one
    // this section sent).
    void setRole(const TaskElement &task);
    TaskChecklistSection *section() const { return _section; }

private:
    TaskPropertiesBloc &_holder;
    TaskChecklistSection *_section = nullptr;
    QString _uid;
    TaskAssignmentType _role = TaskAssignmentType::my;
};

// The name: shown with its links (a click on a link opens it), and a plain text field while it is
// edited (a click on the name opens the field with the caret at the clicked character; Tab opens
// it too). Leaving the field commits the text trimmed at its end; a blank name is never saved.
// Others' tasks show the name only, selectable and copyable.
class TaskNameField : public QWidget {
public:
    TaskNameField(TaskPropertiesBloc &holder, QWidget *parent);
    // The name as stored (a sync read it again). What the person is typing stays in the field
    // and is saved over it when they leave.
    void setName(const QString &name);
    void commit();
    // Opens the field, the caret at a source offset of the name (none: where it was).
    void startEditing(std::optional<int> offset = std::nullopt);
    bool editing() const { return _editing; }
    QPlainTextEdit *editor() const { return _edit; }
    DescriptionPreview *preview() const { return _preview; }
    bool editable() const { return _editable; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void leaveEditing();
    TaskPropertiesBloc &_holder;
    DescriptionPreview *_preview;
    QPlainTextEdit *_edit;
    QString _uid;
    QString _committed;
    std::optional<QString> _received; // the name as last read from the store
    bool _editable = false;
    bool _editing = false;
};

// Builds a task-properties holder over the application's services (from the locator).
std::shared_ptr<TaskPropertiesBloc> makeTaskPropertiesHolder(std::optional<TaskElement> task,
                                                             QString notificationUid = {});

class TaskDetailsWindow : public QWidget {
    Q_OBJECT
public:
    using HolderFactory = std::function<std::shared_ptr<TaskPropertiesBloc>(std::optional<TaskElement>, QString)>;

    TaskDetailsWindow(std::shared_ptr<TaskPropertiesBloc> holder, std::optional<TaskElement> task,
                      QString notificationUid, QWidget *parent = nullptr);
    ~TaskDetailsWindow() override;

    TaskPropertiesBloc &holder() const { return *_holder; }
    TaskNameField *nameField() const { return _name; }
    TaskEditorSlot *descriptionSlot() const { return _description; }
    TaskEditorSlot *checklistSlot() const { return _checklist; }
    TaskPropertiesColumn *propertiesColumn() const { return _column; }
    QWidget *editorColumn() const { return _editorColumn; }
    // The whole editor column: the scrolling task fields above the pinned discussion foot.
    QWidget *editorFrame() const { return _editorFrame; }
    QScrollArea *columnsArea() const { return _columnsArea; }
    QWidget *header() const { return _header; }
    QWidget *parentLine() const { return _parentLine; }
    kit::IconButton *focusButton() const { return _focus; }
    kit::IconButton *menuButton() const { return _menu; }
    kit::IconButton *closeButton() const { return _close; }
    // Commits the editors (name, description, checklist) before the window goes.
    void commitEditors();
    // Takes this window's own route away (whatever lies above it stays).
    void closeWindow();
    // The close button's way: a long description's write-back is awaited with the loop running,
    // then the window closes.
    static QCoro::Task<> closeAfterWriteBack(QPointer<TaskDetailsWindow> self);
    // The discussion, shown in place of the header and the columns while open (none without
    // the signed-in services).
    discussion::TaskDiscussion *discussion() const { return _discussion; }
    // Closes an open discussion; false when none was open.
    bool closeDiscussion();
    // The route that shows this window (absent until pushed).
    void setRoute(kit::Route *route);
    // The window shows its header, name and description at once; the properties column, the
    // discussion and the checklist follow over the next turns of the loop. True until then.
    bool isBuilding() const { return _building; }

Q_SIGNALS:
    // The last part of the window is built.
    void built();
    // A task the window opens from itself (the parent task, a reassigned sub-task).
    void openTaskRequested(const TaskElement &task);

protected:
    // Tab goes round the window's controls as they are laid out (the checklist and the
    // description's editor are built after the properties, and still come before them).
    bool focusNextPrevChild(bool next) override;

private:
    void buildShown();
    // Builds the remaining sections of the window, one per turn of the loop, in order.
    void buildLater(std::vector<std::function<void()>> parts);
    void apply(const TaskPropertiesState &state);
    void refreshHeader();
    QCoro::Task<> openMenu();
    QCoro::Task<> openParent();

    std::shared_ptr<TaskPropertiesBloc> _holder;
    QString _registered;
    QWidget *_loading = nullptr;
    QWidget *_header = nullptr;
    QWidget *_parentLine = nullptr;
    QLabel *_parentName = nullptr;
    kit::IconButton *_close = nullptr;
    kit::IconButton *_focus = nullptr;
    kit::IconButton *_menu = nullptr;
    QScrollArea *_columnsArea = nullptr;
    QWidget *_editorColumn = nullptr;
    QWidget *_editorFrame = nullptr;
    TaskNameField *_name = nullptr;
    TaskEditorSlot *_description = nullptr;
    TaskEditorSlot *_checklist = nullptr;
    DesktopDescriptionEditorNotifier *_activeEditor = nullptr;
    TaskPropertiesColumn *_column = nullptr;
    discussion::TaskDiscussion *_discussion = nullptr;
    QPointer<kit::Route> _route;
    bool _shown = false;
    bool _building = false;
    std::shared_ptr<std::function<void()>> _buildSteps;
    bool _focused = false;
    bool _closing = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Opens a task in the details window over the window of context; a task already open is not
// opened twice. Completes when the window closed.
Completer<QVariant> showTaskDetails(QWidget *context, std::optional<TaskElement> task, QString notificationUid = {});
// Reads the task for the signed-in user and opens it ("not found" snack bar when it is gone).
QCoro::Task<> openTaskByUid(QWidget *context, QString uid);
// A notification named this task: it opens when stored, else a window waits for the next sync
// to bring it. A second tap while its window is open does nothing.
QCoro::Task<> openTaskByNotification(QWidget *context, QString uid);
// The application's window (the active one with a root navigator, else the first visible one).
QWidget *mainWindow();
// A row of a list was clicked: its task opens over the application's window.
void openTaskFromList(const QString &uid);

} // namespace vel::task_details
