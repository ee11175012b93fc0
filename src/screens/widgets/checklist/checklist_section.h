#pragma once

// The checklist block of a task window and of a card window: a header with the title, the done
// counter and the show/hide-completed toggle, the points (a round check box, the text, and while
// a point is edited its delete button), and "Add point" / "Save" below; "Add checklist" alone
// while there are no points. Points are reordered by a long press (500 ms) and a vertical drag.
//
// How to embed, task window:
//   TaskChecklistSection::Setup s;
//   s.checklistString = task.checklist;  s.role = task.type;
//   s.settings = ChecklistSettingsAccess::from(settingsService);
//   s.onSave = [](const QString &text) { /* the task holder's checklist event */ };
//   s.resolveLink = [resolver](const QString &t) { return resolver->resolveItem(t); };
//   s.openLink = [](const QString &url) { /* the application's link handler */ };
//   auto *section = new TaskChecklistSection(s, column);
//   on every new task state:  section->update(task.checklist, task.type, holder.checklistSyncDue);
//   when the window closes:   section->flush();   (a save still waiting goes out at once)
// Card window: new CardChecklistSection(editor, role, parent) with the card binding's editor.

#include "core/helpers/enums.h"
#include "domain/cubit/checklist_editor/checklist_editor_cubit.h"
#include "domain/models/elements/task_element.h"
#include "screens/widgets/accessibility/painted_nodes.h"

#include <QAbstractButton>
#include <QMap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QHBoxLayout;
class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace vel {

class ChecklistLinkHighlighter;
namespace kit {
class IconButton;
}

// Opens a point's link: only http, https, mailto, tel and vel links open; vel links go to the
// application's own handler, the others to the system. Refused links are logged.
// It also sounds a tick: the completion sound of the audio player service unless a host gives
// its own.
struct ChecklistLinkOpener {
    std::function<void(const QString &url)> openInternal;
    std::function<void(const QString &url)> openExternal; // the system browser by default
    std::function<QCoro::Task<>()> playCompleteSound;
    bool open(const QString &url) const;
    QCoro::Task<> completeSound() const;
};

// The text field of a point being edited: wraps, never takes a line break (Enter ends the
// point), and reports pasted lines.
class ChecklistInput : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ChecklistInput(QWidget *parent = nullptr);
    void setPointText(const QString &text, std::optional<int> caret = std::nullopt);
    QString pointText() const { return toPlainText(); }
    void setChecked(bool checked);
    bool isComposing() const { return _composing; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void enterPressed();
    void pastedLines(const QString &text);
    void clicked();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void insertFromMimeData(const QMimeData *source) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    ChecklistLinkHighlighter *_highlighter;
    bool _composing = false;
};

// The read-only text of a point: its link underlined; a press records the caret under it. For a
// screen reader it is a text named by the point's text.
class ChecklistPreview : public QWidget, public a11y::PaintedNodeSource {
    Q_OBJECT
public:
    explicit ChecklistPreview(QWidget *parent = nullptr);
    void setItem(const ChecklistItem &item);
    int positionAt(const QPoint &p) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QString shownText() const { return _text; }
    const QTextDocument *document() const { return _doc.get(); }

    int nodeCount(const QString &) const override { return 0; }
    QString nodeKey(const QString &, int) const override { return {}; }
    std::optional<a11y::PaintedNode> node(const QString &) const override { return std::nullopt; }
    void nodeAction(const QString &, const QString &) override {}
    std::optional<QAccessible::Role> widgetRole() const override { return QAccessible::StaticText; }
    QString widgetName() const override { return _text; }
    std::optional<QString> widgetText() const override { return _text; }

Q_SIGNALS:
    void pressedAt(int position);
    void clicked();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    std::unique_ptr<QTextDocument> _doc;
    QString _text;
    mutable QList<std::pair<int, int>> _hfw; // widths asked for and their heights
};

class ChecklistItemView : public QWidget {
    Q_OBJECT
public:
    ChecklistItemView(ChecklistEditorCubit *editor, const ChecklistLinkOpener *opener, QWidget *parent = nullptr);
    ~ChecklistItemView() override;
    void setItem(const ChecklistItem &item, int index, bool autofocus, bool showDivider, bool canEdit,
                 bool canComplete);
    const ChecklistItem &item() const { return _item; }
    int index() const { return _index; }
    // The text field (made on first use).
    ChecklistInput *input() { return ensureInput(); }
    ChecklistPreview *preview() const { return _preview; }
    QAbstractButton *checkBox() const;
    // The delete button, shown while the point is edited (made on first use).
    QAbstractButton *deleteButton() { return ensureDelete(); }
    bool isEditing() const { return _autofocus && _canEdit; }
    // Drawn as the dragged copy: no divider.
    void setDragCopy(bool copy);

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void save();
    void finishEditing();
    void complete();
    void deleteItem();
    void openLink();
    void onFocusChanged(bool focused);
    bool inTapGroup(const QWidget *w) const;
    void outsideClick(QWidget *target, QMouseEvent *e);
    ChecklistInput *ensureInput();
    QAbstractButton *ensureDelete();
    bool inputFocused() const { return _input && _input->hasFocus(); }

    ChecklistEditorCubit *_editor;
    const ChecklistLinkOpener *_opener;
    ChecklistItem _item;
    int _index = 0;
    bool _autofocus = false;
    bool _showDivider = true;
    bool _canEdit = false;
    bool _canComplete = false;
    bool _dragCopy = false;
    bool _linkTap = false;
    bool _skipSave = false;
    bool _enterQueued = false;
    bool _shown = false; // setItem ran once
    std::optional<int> _pendingCaret;
    std::optional<std::pair<Qt::MouseButton, QPoint>> _outsidePress; // a press outside the field
    QWidget *_checkBox;
    ChecklistPreview *_preview;
    ChecklistInput *_input = nullptr;
    QHBoxLayout *_row;
    QAbstractButton *_delete = nullptr;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The points, with long-press drag reordering while editing is allowed.
class ChecklistItemsView : public QWidget {
    Q_OBJECT
public:
    ChecklistItemsView(ChecklistEditorCubit *editor, const ChecklistLinkOpener *opener, QWidget *parent = nullptr);
    void setState(const ChecklistEditorState &state);
    QList<ChecklistItemView *> rows() const;
    ChecklistItemView *rowFor(const QString &id) const { return _rows.value(id); }
    std::optional<QString> draggedId() const { return _dragged; }
    // While a point is dragged: the tinted gap where it will land.
    QWidget *gapOverlay() const { return _gap; }
    // Long-press delay that starts a drag.
    static constexpr int longPressMs = 500;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    void startDrag(ChecklistItemView *row, const QPoint &globalPos);
    void moveDrag(const QPoint &globalPos);
    void stopDrag(bool drop);
    int targetIndex() const;

    ChecklistEditorCubit *_editor;
    const ChecklistLinkOpener *_opener;
    QVBoxLayout *_layout;
    QMap<QString, ChecklistItemView *> _rows;
    QStringList _order; // the ids in the layout, in order
    ChecklistEditorState _state;
    QTimer _press;
    QPointer<ChecklistItemView> _pressRow;
    QPoint _pressGlobal;
    std::optional<QString> _dragged;
    void placeGap();
    void restoreOrder();

    QWidget *_proxy = nullptr;
    QWidget *_gap = nullptr;
    QWidget *_insertion = nullptr;
    int _dragY = 0;
    int _dragOffset = 0;
};

// The block of either window; the task and card variants differ in rights, header and frame.
class ChecklistSectionView : public QWidget {
    Q_OBJECT
public:
    enum class Variant { task, card };
    ChecklistSectionView(Variant variant, ChecklistEditorCubit *editor, ChecklistLinkOpener opener,
                         QWidget *parent = nullptr);
    ChecklistItemsView *items() const { return _items; }
    QLabel *counter() const { return _counter; }
    bool isExpanded() const { return _expanded; }
    void setExpanded(bool expanded);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void rebuild(const ChecklistEditorState &s);
    Variant _variant;
    ChecklistEditorCubit *_editor;
    ChecklistLinkOpener _opener;
    QLabel *_title;
    QLabel *_counter;
    kit::IconButton *_showCompleted;
    kit::IconButton *_expand;
    QWidget *_header;
    QWidget *_body;
    ChecklistItemsView *_items;
    QAbstractButton *_action;
    QAbstractButton *_empty;
    bool _expanded = true;
};

class TaskChecklistSection : public QWidget {
    Q_OBJECT
public:
    struct Setup {
        QString checklistString;
        TaskAssignmentType role = TaskAssignmentType::my;
        ChecklistSettingsAccess settings;
        std::function<void(const QString &)> onSave;
        bool hasPendingSync = false;
        ChecklistEditorCubit::ResolveFn resolveLink;
        std::function<void(const QString &)> openInternalLink;
        std::function<QCoro::Task<>()> playCompleteSound; // the audio player service by default
        TimerSource *timers = nullptr;                    // the process source by default
    };
    // Edit for own tasks and tasks given to someone else; a performer may only tick.
    static bool canEditFor(TaskAssignmentType role) {
        return role == TaskAssignmentType::my || role == TaskAssignmentType::byMe;
    }
    static bool canCompleteFor(TaskAssignmentType role) { return canEditFor(role) || role == TaskAssignmentType::toMe; }

    explicit TaskChecklistSection(Setup setup, QWidget *parent = nullptr);
    ~TaskChecklistSection() override;
    void update(const QString &checklistString, TaskAssignmentType role, bool hasPendingSync);
    // New permissions only; the points shown stay.
    void setRole(TaskAssignmentType role);
    // Delivers a save still waiting for its delay at once and closes the editor.
    void flush();
    // Delivers a save still waiting for its delay at once; the editor goes on (ticks, new
    // points and synchronised texts keep working).
    void saveNow() { _editor->saveNow(); }
    ChecklistEditorCubit &editor() { return *_editor; }
    ChecklistSectionView *view() const { return _view; }

private:
    std::unique_ptr<ChecklistEditorCubit> _editor;
    ChecklistSectionView *_view;
};

class CardChecklistSection : public QWidget {
    Q_OBJECT
public:
    CardChecklistSection(ChecklistEditorCubit *editor, BoardUserRole role,
                         std::function<void(const QString &)> openInternalLink, QWidget *parent = nullptr);
    void setRole(BoardUserRole role);
    ChecklistSectionView *view() const { return _view; }

private:
    ChecklistEditorCubit *_editor;
    ChecklistSectionView *_view;
};

} // namespace vel
