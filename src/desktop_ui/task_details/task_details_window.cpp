#include "desktop_ui/task_details/task_details_window.h"
#include "desktop_ui/modals/desktop_selector.h"

#include "core/async/async.h"
#include "core/locator/service_locator.h"
#include "core/utils/logger/logger.h"
#include "data/services/settings_service/settings_service.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "desktop_ui/task_details/task_functions_menu.h"
#include "desktop_ui/task_details/task_link_taps.h"
#include "desktop_ui/task_details/task_properties_column.h"
#include "domain/stream/event_buses.h"
#include "screens/discussion/task_discussion.h"
#include "screens/widgets/checklist/checklist_section.h"
#include "screens/widgets/custom/custom_buttons.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/markdown_editor/description_editor_field.h"
#include "screens/widgets/overlays/glass_menu.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace vel::task_details {

using namespace kit;

namespace {

QString tdCss(QColor c) { return c.name(QColor::HexArgb); }

QSet<QString> &openUids() {
    static QSet<QString> uids;
    return uids;
}

bool mayEdit(const TaskElement &t) { return t.type == TaskAssignmentType::my || t.type == TaskAssignmentType::byMe; }

// The room a field keeps under its last line.
constexpr int kNameFieldRoom = 8;

// A plain text editor that grows with its text instead of scrolling.
class GrowingEdit : public QPlainTextEdit {
public:
    explicit GrowingEdit(QWidget *parent) : QPlainTextEdit(parent) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        document()->setDocumentMargin(0);
        connect(document(), &QTextDocument::contentsChanged, this, [this] { updateGeometry(); });
    }
    // As tall as the laid-out lines in the font they are laid out in (not the widget's rounded
    // metrics), so the last line's descenders are never cut.
    QSize sizeHint() const override {
        const int lines = std::max(1, int(document()->size().height()));
        const QFontMetricsF fm(document()->defaultFont());
        const qreal line = std::max(fm.lineSpacing(), fm.ascent() + fm.descent());
        const QMargins m = contentsMargins();
        const int text = int(std::ceil(lines * line + 2 * document()->documentMargin()));
        return {200, text + m.top() + m.bottom() + 2 * frameWidth() + kNameFieldRoom};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    void resizeEvent(QResizeEvent *e) override {
        QPlainTextEdit::resizeEvent(e);
        updateGeometry();
    }
};

void styleEditor(QPlainTextEdit *e, double px, int weight, const QString &placeholder) {
    e->setFont(kitFont(px, weight));
    e->setPlaceholderText(placeholder);
    e->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; border: none; padding: 0; }")
                             .arg(tdCss(role(AppColorRole::highContrastText, textColor()))));
}

IconButton *headerButton(const QString &asset, const char *name, QWidget *parent) {
    auto *b = new IconButton(asset, 24, QSize(40, 40), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCursor(Qt::PointingHandCursor);
    // Reached with Tab (a click leaves the focus where it was).
    b->setFocusPolicy(Qt::TabFocus);
    // A 40 circle on the block background, outlined in the property chips' border colour, with
    // the icon in their text colour.
    b->setTintRole(AppColorRole::taskPropertyChipText);
    b->setCircle(AppColorRole::taskPropertyBlockBackground, AppColorRole::taskPropertyChipBorder);
    return b;
}

// One line of text cut with an ellipsis at the width the layout gives it (the parent's name).
class ElidedLine : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        QString line = text();
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        p.drawText(contentsRect(), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(line, Qt::ElideRight, contentsRect().width()));
    }
};

// A click target: the parent line of the header (a button, so the keyboard and accessibility
// reach it too).
class ClickRow : public QAbstractButton {
public:
    ClickRow(std::function<void()> onClick, QWidget *parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (onClick) connect(this, &QAbstractButton::clicked, this, std::move(onClick));
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    void paintEvent(QPaintEvent *) override {}
};

void tapLink(QWidget *context, const QString &link) {
    auto job = handleLinkTap(context, link);
    async::detach(std::move(job), QStringLiteral("Link tap"));
}

} // namespace

// ---- the register of open tasks ----------------------------------------------------------------

bool OpenTasks::isOpen(const QString &uid) { return !uid.isEmpty() && openUids().contains(uid.toUpper()); }
void OpenTasks::add(const QString &uid) {
    if (!uid.isEmpty()) openUids().insert(uid.toUpper());
}
void OpenTasks::remove(const QString &uid) { openUids().remove(uid.toUpper()); }
QSet<QString> OpenTasks::all() { return openUids(); }

// ---- name ------------------------------------------------------------------------------------

TaskNameField::TaskNameField(TaskPropertiesBloc &holder, QWidget *parent)
    : QWidget(parent), _holder(holder),
      _preview(new DescriptionPreview({QStringLiteral("td_enter_task_name"), kitFont(20, 600), false, false, false},
                                      this)),
      _edit(new GrowingEdit(this)) {
    setObjectName(QStringLiteral("TaskNameField"));
    auto *l = new QVBoxLayout(this);
    // The shown name takes the field's height (its lines and the room under them), so nothing
    // under it moves when the field opens.
    l->setContentsMargins(0, 0, 0, 12 + kNameFieldRoom);
    l->setSpacing(0);
    l->addWidget(_preview);
    l->addWidget(_edit);
    _preview->setObjectName(QStringLiteral("TaskNamePreview"));
    _edit->setObjectName(QStringLiteral("TaskNameEdit"));
    _edit->setAccessibleName(loc(QStringLiteral("td_enter_task_name")));
    styleEditor(_edit, 20, 600, loc(QStringLiteral("td_enter_task_name")));
    _edit->setTabChangesFocus(true);
    _edit->installEventFilter(this);
    _edit->hide();
    if (const auto &t = holder.task()) {
        _uid = t->uid;
        _editable = mayEdit(*t);
        setName(t->name);
    }
    // Read-only for others: the text can still be selected and copied, and Tab passes it by.
    _edit->setReadOnly(!_editable);
    if (_editable) {
        _preview->setFocusPolicy(Qt::StrongFocus);
        _preview->installEventFilter(this);
        _preview->setCursor(Qt::IBeamCursor);
    } else {
        _preview->setCursor(Qt::ArrowCursor);
    }
    connect(_preview, &DescriptionPreview::tapped, this, [this](int offset) {
        if (_editable) startEditing(_committed.isEmpty() ? 0 : offset);
    });
    connect(_preview, &DescriptionPreview::linkTapped, this,
            [this](const QString &target, int) { tapLink(this, target); });
    // A long press on an empty name opens the field with its paste menu at the pointer.
    connect(_preview, &DescriptionPreview::emptyLongPressed, this, [this](QPoint global) {
        if (!_editable) return;
        startEditing(0);
        QPointer<QPlainTextEdit> edit(_edit);
        QTimer::singleShot(0, this, [edit, global] {
            if (!edit || !edit->isVisible()) return;
            QMenu *menu = edit->createStandardContextMenu(edit->viewport()->mapFromGlobal(global));
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(global);
        });
    });
}

void TaskNameField::setName(const QString &name) {
    if (_received && *_received == name) return;
    _received = name;
    const bool typing = _editing && _edit->toPlainText() != _committed;
    _committed = name;
    if (!typing && _edit->toPlainText() != name) {
        const int caret = _edit->textCursor().position();
        _edit->setPlainText(name);
        QTextCursor c = _edit->textCursor();
        c.setPosition(std::min(caret, int(name.size())));
        _edit->setTextCursor(c);
    }
    if (!_editing) _preview->setText(name);
}

void TaskNameField::startEditing(std::optional<int> offset) {
    if (!_editable) return;
    if (!_editing) {
        _editing = true;
        if (_edit->toPlainText() != _committed) _edit->setPlainText(_committed);
        _preview->hide();
        layout()->setContentsMargins(0, 0, 0, 12);
        _edit->show();
    }
    if (offset) {
        QTextCursor c = _edit->textCursor();
        c.setPosition(std::clamp(*offset, 0, int(_edit->toPlainText().size())));
        _edit->setTextCursor(c);
    }
    _edit->setFocus(Qt::MouseFocusReason);
}

void TaskNameField::leaveEditing() {
    if (!_editing) return;
    _editing = false;
    _preview->setText(_committed);
    _preview->show();
    layout()->setContentsMargins(0, 0, 0, 12 + kNameFieldRoom);
    _edit->hide();
}

void TaskNameField::commit() {
    if (!_editable || _uid.isEmpty()) return;
    QString text = _edit->toPlainText();
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    if (text == _committed) return;
    if (text.trimmed().isEmpty()) return; // a blank name is never saved; the stored one stays
    _committed = text;
    _received = text;
    _holder.add(UpdateTaskPropertiesNameEvent{_uid, text, QString(), true});
}

bool TaskNameField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _edit && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // The field's own menu (paste) keeps it open; another window takes the keys for a while.
        if (reason != Qt::PopupFocusReason) {
            commit();
            if (reason != Qt::ActiveWindowFocusReason) {
                // The field keeps what was committed: the text without its trailing blanks, or
                // the stored name again after a blank one.
                if (_edit->toPlainText() != _committed) _edit->setPlainText(_committed);
                _edit->moveCursor(QTextCursor::End);
                leaveEditing();
            }
        }
    }
    // The keyboard reaches the name: the field opens with the caret where it was.
    if (watched == _preview && event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            QTimer::singleShot(0, this, [this] { startEditing(); });
    }
    return QWidget::eventFilter(watched, event);
}

// ---- description ---------------------------------------------------------------------------

DescriptionSlot::DescriptionSlot(TaskPropertiesBloc &holder, DesktopDescriptionEditorNotifier *active, QWidget *parent)
    : TaskEditorSlot(parent), _holder(holder), _field(new DescriptionEditorField(active, this)) {
    setObjectName(QStringLiteral("TaskDescriptionSlot"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 12);
    l->addWidget(_field);
    _field->setOnChanged([this](const QString &markup) {
        const auto &t = _holder.task();
        // Dropped when the window moved to another task meanwhile or the task is no longer editable.
        if (_uid.isEmpty() || !_editable || !t || t->uid != _uid) return;
        _text = markup;
        _holder.add(UpdateTaskPropertiesNameEvent{_uid, QString(), markup, false});
    });
    _field->setOnLinkTap([this](const QString &link) { tapLink(this, link); });
}

void DescriptionSlot::setTask(const TaskElement &task, bool editable) {
    const bool other = task.uid != _uid;
    _uid = task.uid;
    _editable = editable;
    _field->setEditable(editable);
    // The creator ticks the description's check items in the preview; others only see them.
    if (editable)
        _field->setOnCheckboxTap([this](int offset, bool checked) {
            if (_editable) _holder.add(TaskPropertiesMarkdownCheckboxTapEvent{offset, checked});
        });
    else _field->setOnCheckboxTap(nullptr);
    // A read-only task without description has no description block.
    setVisible(editable || !task.description.trimmed().isEmpty());
    if (other || task.description != _text) {
        _text = task.description;
        _field->setText(task.description);
    }
}

void DescriptionSlot::commit() { _field->finishEditing(); }

// ---- checklist ---------------------------------------------------------------------------------

ChecklistSlot::ChecklistSlot(TaskPropertiesBloc &holder, QWidget *parent) : TaskEditorSlot(parent), _holder(holder) {
    setObjectName(QStringLiteral("TaskChecklistSlot"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 12);
}

void ChecklistSlot::setTask(const TaskElement &task, bool) {
    if (_section && task.uid == _uid) {
        _role = task.type;
        _section->update(task.checkListString, task.type, _holder.checklistSyncDue());
        return;
    }
    // Another task gets a section (and an editor) of its own.
    delete _section;
    _uid = task.uid;
    _role = task.type;
    TaskChecklistSection::Setup setup;
    setup.checklistString = task.checkListString;
    setup.role = task.type;
    if (locator().isRegistered<SettingsService>())
        setup.settings = ChecklistSettingsAccess::from(*locator().get<SettingsService>());
    setup.hasPendingSync = _holder.checklistSyncDue();
    const QString uid = task.uid;
    setup.onSave = [this, uid](const QString &text) { _holder.add(UpdateTaskChecklistEvent{text, uid}); };
    setup.openInternalLink = [this](const QString &link) { tapLink(this, link); };
    setup.resolveLink = task_details::checklistLinkResolve();
    _section = new TaskChecklistSection(setup, this);
    layout()->addWidget(_section);
}

void ChecklistSlot::setRole(const TaskElement &task) {
    if (!_section || task.uid != _uid || task.type == _role) return;
    _role = task.type;
    _section->setRole(task.type);
}

// The window stays (a discussion opened over it): the editor goes on after its save; closing
// the window deletes the section, which closes the editor itself.
void ChecklistSlot::commit() {
    if (_section) _section->saveNow();
}

// ---- the holder --------------------------------------------------------------------------------

std::shared_ptr<TaskPropertiesBloc> makeTaskPropertiesHolder(std::optional<TaskElement> task, QString notificationUid) {
    auto &l = locator();
    TaskPropertiesBlocServices s{*l.get<AchievmentService>(),
                                 *l.get<SyncService>(),
                                 *l.get<TasksService>(),
                                 *l.get<TaskPropertiesService>(),
                                 *l.get<TaskNotificationPlanner>(),
                                 *l.get<UserStorage>()};
    if (l.isRegistered<ChatHistoryService>()) s.chatHistory = l.get<ChatHistoryService>().get();
    s.settings = l.get<SettingsService>().get();
    s.subtaskPrompt = [] {
        return locator().isRegistered<SubtaskDatePrompt>() ? locator().get<SubtaskDatePrompt>() : nullptr;
    };
    // The window may have gone by then: the error shows on the application's window.
    auto failed = [] {
        if (QWidget *w = mainWindow()) CustomOverlaySnackbar::showError(w, loc(QStringLiteral("td_delete_failed")));
    };
    return std::make_shared<TaskPropertiesBloc>(s, std::move(task),
                                                TaskPropertiesBlocOptions{std::move(notificationUid), {}, failed});
}

// ---- the window --------------------------------------------------------------------------------

TaskDetailsWindow::TaskDetailsWindow(std::shared_ptr<TaskPropertiesBloc> holder, std::optional<TaskElement> task,
                                     QString notificationUid, QWidget *parent)
    : QWidget(parent), _holder(std::move(holder)) {
    setObjectName(QStringLiteral("TaskDetailsWindow"));
    // It holds the keys when it opens (Escape closes it); Tab goes round its controls, not to it.
    setFocusPolicy(Qt::ClickFocus);
    kit::a11y::setRole(this, QAccessible::Dialog);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (task) {
        _registered = task->uid.toUpper();
        OpenTasks::add(_registered);
    } else if (!notificationUid.isEmpty()) {
        // Counted as open while it waits for its task, so a second tap does not open another.
        _registered = notificationUid.toUpper();
        OpenTasks::add(_registered);
    }
    if (_holder->task()) {
        buildShown();
        _holder->add(LoadMessagesByTaskUidEvent{});
    } else {
        auto *loading = new QLabel(loc(QStringLiteral("td_loading")), this);
        loading->setObjectName(QStringLiteral("TaskDetailsLoading"));
        loading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        loading->setContentsMargins(0, 50, 0, 0);
        loading->setFont(kitFont(16));
        loading->setStyleSheet(QStringLiteral("color: %1;").arg(tdCss(hintColor())));
        col->addWidget(loading, 1);
        _loading = loading;
    }
    reactToState<TaskPropertiesState>(*_holder, this, [this](const TaskPropertiesState &s) { apply(s); });
}

TaskDetailsWindow::~TaskDetailsWindow() {
    *_alive = false;
    commitEditors();
    if (!_registered.isEmpty()) OpenTasks::remove(_registered);
    if (_holder->task()) OpenTasks::remove(_holder->task()->uid);
    // The window's parts use the holder while they go (the discussion's input keeps its draft
    // through it): they go first, while the holder is still there.
    QList<QPointer<QObject>> parts;
    for (QObject *child : children()) parts << child;
    for (const QPointer<QObject> &part : parts) delete part.data();
    // The holder finishes its queued writes and running handlers after the window has gone.
    auto finish = TaskPropertiesBloc::finishAndClose(std::move(_holder));
    async::detach(std::move(finish), QStringLiteral("Task details closed"));
}

void TaskDetailsWindow::setRoute(Route *route) { _route = route; }

bool TaskDetailsWindow::focusNextPrevChild(bool next) {
    kit::a11y::focusWithinInLayoutOrder(this, next);
    return true;
}

void TaskDetailsWindow::commitEditors() {
    if (_name) _name->commit();
    if (_description) _description->commit();
    if (_checklist) _checklist->commit();
}

void TaskDetailsWindow::closeWindow() {
    if (_closing) return;
    _closing = true;
    commitEditors();
    // Unregistered now: the widget itself goes later, and the task may be opened again at once.
    if (!_registered.isEmpty()) OpenTasks::remove(_registered);
    if (_holder->task()) OpenTasks::remove(_holder->task()->uid);
    _registered.clear();
    Route *route = _route ? _route.data() : Route::of(this);
    if (route && route->navigator()) route->navigator()->removeRoute(route);
}

QCoro::Task<> TaskDetailsWindow::closeAfterWriteBack(QPointer<TaskDetailsWindow> self) {
    if (!self || self->_closing) co_return;
    auto *slot = static_cast<DescriptionSlot *>(self->_description);
    auto written = DescriptionEditorField::finishEditingUnheld(slot ? slot->field() : nullptr);
    co_await std::move(written);
    if (self) self->closeWindow();
}

bool TaskDetailsWindow::closeDiscussion() {
    if (!_discussion || !_discussion->isOpen()) return false;
    _discussion->close();
    return true;
}

void TaskDetailsWindow::buildShown() {
    if (_shown || !_holder->task()) return;
    _shown = true;
    if (_loading) {
        _loading->deleteLater();
        _loading = nullptr;
    }
    const TaskElement &task = *_holder->task();
    if (_registered.isEmpty() || _registered != task.uid.toUpper()) {
        if (!_registered.isEmpty()) OpenTasks::remove(_registered);
        _registered = task.uid.toUpper();
        OpenTasks::add(_registered);
    }
    auto *col = static_cast<QVBoxLayout *>(layout());

    // Header: close, parent task, focus, menu.
    _header = new QWidget(this);
    _header->setObjectName(QStringLiteral("TaskDetailsHeader"));
    _header->setAttribute(Qt::WA_StyledBackground);
    _header->setStyleSheet(QStringLiteral("#TaskDetailsHeader { border-bottom: 1px solid %1; }")
                                   .arg(tdCss(role(AppColorRole::surfaceBorder))));
    auto *h = new QHBoxLayout(_header);
    h->setContentsMargins(16, 12, 16, 12);
    h->setSpacing(0);
    _close = headerButton(QStringLiteral("assets/icons/task_properties_close.svg"), "task-properties-close", _header);
    _close->setToolTip(loc(QStringLiteral("kit_close")));
    connect(_close, &QAbstractButton::clicked, this,
            [this] { async::detach(closeAfterWriteBack(this), QStringLiteral("Closing the task window")); });
    h->addWidget(_close);
    h->addSpacing(8);
    _parentLine = new ClickRow(
            [this] {
                auto job = openParent();
                async::detach(std::move(job), QStringLiteral("Open the parent task"));
            },
            _header);
    _parentLine->setObjectName(QStringLiteral("TaskParentLine"));
    _parentLine->setFixedHeight(40);
    auto *ph = new QHBoxLayout(_parentLine);
    ph->setContentsMargins(0, 0, 0, 0);
    ph->setSpacing(8);
    auto *picon = new SvgIcon(QStringLiteral("assets/icons/subtask.svg"), QSize(20, 20), _parentLine);
    picon->setTintRole(AppColorRole::mutedText);
    ph->addWidget(picon);
    _parentName = new ElidedLine(_parentLine);
    _parentName->setObjectName(QStringLiteral("TaskParentName"));
    _parentName->setTextFormat(Qt::PlainText);
    _parentName->setFont(kitFont(14));
    _parentName->setStyleSheet(QStringLiteral("color: %1;").arg(tdCss(role(AppColorRole::mutedText, hintColor()))));
    _parentName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ph->addWidget(_parentName, 1);
    h->addWidget(_parentLine, 1);
    h->addStretch(0);
    h->addSpacing(8);
    _focus = headerButton(QStringLiteral("assets/icons/flag.svg"), "TaskFocusButton", _header);
    connect(_focus, &QAbstractButton::clicked, this, [this] {
        if (const auto &t = _holder->task()) _holder->add(UpdateTaskPropertiesFocusEvent{t->uid, !_focused});
    });
    h->addWidget(_focus);
    h->addSpacing(8);
    _menu = headerButton(QStringLiteral("assets/icons/task_properties_menu.svg"), "TaskMenuButton", _header);
    _menu->setIconRotation(270);
    connect(_menu, &QAbstractButton::clicked, this, [this] {
        auto job = openMenu();
        async::detach(std::move(job), QStringLiteral("Task functions menu"));
    });
    h->addWidget(_menu);
    col->addWidget(_header);

    // The columns: at least 560 wide; a narrower window scrolls them sideways.
    _columnsArea = new QScrollArea(this);
    _columnsArea->setObjectName(QStringLiteral("TaskDetailsColumns"));
    // The scroll areas follow the focused control; they are no Tab stops of their own.
    _columnsArea->setFocusPolicy(Qt::NoFocus);
    _columnsArea->setFrameShape(QFrame::NoFrame);
    _columnsArea->setWidgetResizable(true);
    _columnsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _columnsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _columnsArea->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Each part is made under the parent it stays in: a part moved under another parent has
    // each of its widgets styled again (most of the opening's time with a long description).
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("TaskDetailsRow"));
    row->setMinimumWidth(560);
    _columnsArea->setWidget(row);
    auto *rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);

    // The editor column: the task fields fill the height above the discussion's preview and the
    // comment field, which stay pinned at its foot.
    _editorFrame = new QWidget(row);
    _editorFrame->setObjectName(QStringLiteral("TaskEditorFrame"));
    {
        QPalette pal = _editorFrame->palette();
        pal.setColor(QPalette::Window, role(AppColorRole::surfaceBackground, surfaceColor()));
        _editorFrame->setPalette(pal);
        _editorFrame->setAutoFillBackground(true);
    }
    auto *frameLayout = new QVBoxLayout(_editorFrame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(0);

    _activeEditor = new DesktopDescriptionEditorNotifier(this);
    // The editor column scrolls inside the description viewport, which floats the active
    // description editor's toolbar above its bottom edge.
    auto *editorViewport = new DesktopDescriptionViewport(_activeEditor, _editorFrame);
    editorViewport->setObjectName(QStringLiteral("TaskEditorViewport"));
    editorViewport->setContentPadding(QMargins(0, 0, 0, 0));
    QScrollArea *editorScroll = editorViewport->scrollArea();
    editorScroll->setObjectName(QStringLiteral("TaskEditorScroll"));
    editorScroll->setFocusPolicy(Qt::NoFocus);
    _editorColumn = new QWidget;
    _editorColumn->setObjectName(QStringLiteral("TaskEditorColumn"));
    editorViewport->setContent(_editorColumn);
    _editorColumn->setAutoFillBackground(true);
    {
        QPalette pal = _editorColumn->palette();
        pal.setColor(QPalette::Window, role(AppColorRole::surfaceBackground, surfaceColor()));
        _editorColumn->setPalette(pal);
        editorScroll->viewport()->setPalette(pal);
        editorScroll->viewport()->setAutoFillBackground(true);
        // The scroll areas of the window are see-through: the surface is painted behind them.
        editorViewport->setPalette(pal);
        editorViewport->setAutoFillBackground(true);
    }
    auto *ec = new QVBoxLayout(_editorColumn);
    ec->setContentsMargins(24, 20, 24, 20);
    ec->setSpacing(0);
    _name = new TaskNameField(*_holder, _editorColumn);
    ec->addWidget(_name);
    _description = new DescriptionSlot(*_holder, _activeEditor, _editorColumn);
    ec->addWidget(_description);
    _checklist = new ChecklistSlot(*_holder, _editorColumn);
    ec->addWidget(_checklist);
    ec->addStretch(1);
    frameLayout->addWidget(editorViewport, 1);
    rl->addWidget(_editorFrame, 1);
    // The properties column's room, kept from the start: the editor column keeps its width when
    // the properties come (a new width would lay the description out again).
    auto *columnRoom = new QSpacerItem(TaskPropertiesColumn::kWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    rl->addItem(columnRoom);
    col->addWidget(_columnsArea, 1);
    _description->setTask(task, mayEdit(task));
    _focused = task.isFocused;
    refreshHeader();

    // The rest comes in the turns that follow, one part a turn: building and styling every part
    // of the window at once held the loop for tens of milliseconds. The first two of those turns
    // are the first paint's and the long description's (its preview builds its whole start then).
    QPointer<QWidget> rowPart(row);
    QPointer<QBoxLayout> footLayout(frameLayout);
    buildLater({[] {}, [] {},
                [this, rowPart] {
                    if (!rowPart) return;
                    // Made and styled in a turn of its own, hidden: the turn that shows it then
                    // holds its first paint, not its making as well.
                    _column = new TaskPropertiesColumn(*_holder, rowPart);
                    _column->ensurePolished();
                },
                [this, rowPart, rl, columnRoom] {
                    if (!rowPart || !_column) return;
                    rl->removeItem(columnRoom);
                    delete columnRoom;
                    connect(_column, &TaskPropertiesColumn::openTaskRequested, this,
                            &TaskDetailsWindow::openTaskRequested);
                    connect(_column, &TaskPropertiesColumn::reassigned, this, [this](const TaskElement &subTask) {
                        // This window goes; the new sub-task opens over the application's window.
                        QPointer<QWidget> context = window();
                        closeWindow();
                        if (context) showTaskDetails(context, subTask);
                    });
                    rl->addWidget(_column);
                    // Shown now, in the room it takes over (a layout would otherwise lay the row
                    // out once without it).
                    _column->show();
                },
                [this, rowPart, footLayout, rl] {
                    if (!rowPart || !footLayout) return;
                    _discussion = discussion::attachTaskDiscussion(*_holder, footLayout, rl, this);
                    // The open discussion takes the place of the header and the columns, which
                    // stay built (so their editors keep what they hold) and come back when it
                    // closes.
                    if (_discussion)
                        _discussion->replaceContent(static_cast<QVBoxLayout *>(layout()), [this](bool open) {
                            if (open) commitEditors();
                            _header->setVisible(!open);
                            _columnsArea->setVisible(!open);
                        });
                },
                [this] {
                    // A sync may have built the checklist already.
                    if (const auto &t = _holder->task(); t && !static_cast<ChecklistSlot *>(_checklist)->section())
                        _checklist->setTask(*t, mayEdit(*t));
                }});
}

void TaskDetailsWindow::buildLater(std::vector<std::function<void()>> parts) {
    if (parts.empty()) return;
    _building = true;
    auto rest = std::make_shared<std::vector<std::function<void()>>>(std::move(parts));
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, rest, weak = std::weak_ptr<std::function<void()>>(step)] {
        // A closing window builds no more.
        if (_closing) {
            _building = false;
            return;
        }
        auto part = std::move(rest->front());
        rest->erase(rest->begin());
        part();
        if (rest->empty()) {
            _building = false;
            Q_EMIT built();
            return;
        }
        if (auto next = weak.lock()) QTimer::singleShot(0, this, [next] { (*next)(); });
    };
    _buildSteps = step;
    QTimer::singleShot(0, this, [step] { (*step)(); });
}

void TaskDetailsWindow::refreshHeader() {
    const auto &t = _holder->task();
    if (!t || !_header) return;
    const bool hasParent = !t->parentUid.isEmpty() && !t->parentName.isEmpty();
    _parentName->setText(t->parentName);
    _parentLine->setVisible(hasParent);
    if (auto *h = qobject_cast<QHBoxLayout *>(_header->layout())) h->setStretch(3, hasParent ? 0 : 1);
    _focus->setAsset(_focused ? QStringLiteral("assets/icons/flag.svg") : QStringLiteral("assets/icons/flag.svg"));
    if (_focused) _focus->setTintRole(AppColorRole::iconPrimaryRed500);
    else _focus->setTintRole(AppColorRole::taskPropertyChipText);
    _focus->setProperty("focused", _focused);
    // A screen reader: the window is the task, the flag is "In focus", on or off.
    setAccessibleName(t->name);
    _focus->setAccessibleName(loc(QStringLiteral("tp_section_in_focus")));
    kit::a11y::setChecked(_focus, _focused);
    _menu->setAccessibleName(loc(QStringLiteral("tp_more")));
}

void TaskDetailsWindow::apply(const TaskPropertiesState &state) {
    if (std::holds_alternative<NeedCloseTaskPropertiesState>(state)) {
        closeWindow();
        return;
    }
    if (const auto *sync = std::get_if<SuccessTaskPropertiesSyncUpdateState>(&state)) {
        if (!_shown) {
            buildShown();
            return;
        }
        _focused = sync->task.isFocused;
        if (_name) _name->setName(sync->task.name);
        if (_description) _description->setTask(sync->task, mayEdit(sync->task));
        if (_checklist) _checklist->setTask(sync->task, mayEdit(sync->task));
        refreshHeader();
        return;
    }
    if (const auto *update = std::get_if<SuccessTaskPropertiesUpdateState>(&state)) {
        if (update->isFocused) _focused = *update->isFocused;
        if (update->description && _description) _description->setTask(update->task, mayEdit(update->task));
        if (_checklist) static_cast<ChecklistSlot *>(_checklist)->setRole(update->task);
        refreshHeader();
        // Every list showing the task redraws its row.
        TasksEventBus::instance().fire(
                std::make_shared<TaskPropertiesUpdatedEvent>(std::make_shared<const TaskElement>(update->task)));
        TasksEventBus::instance().fire(std::make_shared<TaskUpdatedEvent>(update->task.uid));
    }
}

QCoro::Task<> TaskDetailsWindow::openMenu() {
    QPointer<TaskDetailsWindow> self(this);
    if (GlassMenuOverlayRegistry::menuIsOpened()) {
        GlassMenuOverlayRegistry::hideAll();
        co_return;
    }
    if (!_holder->task()) co_return;
    auto run = showTaskFunctionsMenu(_menu, _holder, [self] {
        if (self) self->closeWindow();
    });
    co_await std::move(run);
}

QCoro::Task<> TaskDetailsWindow::openParent() {
    QPointer<TaskDetailsWindow> self(this);
    const auto &t = _holder->task();
    if (!t || t->parentUid.isEmpty()) co_return;
    auto open = openTaskByUid(this, t->parentUid);
    co_await std::move(open);
}

// ---- opening -----------------------------------------------------------------------------------

Completer<QVariant> showTaskDetails(QWidget *context, std::optional<TaskElement> task, QString notificationUid) {
    const QString key = task ? task->uid : notificationUid;
    if (OpenTasks::isOpen(key) || !context || !Navigator::rootOf(context)) {
        Completer<QVariant> none;
        none.complete(QVariant());
        return none;
    }
    auto holder = makeTaskPropertiesHolder(task, notificationUid);
    auto window = std::make_shared<QPointer<TaskDetailsWindow>>();
    auto factory = [holder, task, notificationUid, window](QWidget *parent) -> QWidget * {
        // Closed, the window is hidden and goes a turn later, without the main window styled again
        // (parent is the dialog frame; its parent is the window's entry in the overlay).
        kit::OverlayHost::keepInLayerUntilDeleted(parent ? parent->parentWidget() : nullptr);
        auto *w = new TaskDetailsWindow(holder, task, notificationUid, parent);
        w->setProperty(BaseDesktopSelector::kWindowBoundsProperty, true);
        *window = w;
        QObject::connect(w, &TaskDetailsWindow::openTaskRequested, w,
                         [w](const TaskElement &t) { showTaskDetails(w, t); });
        return w;
    };
    // Escape, the barrier and the close button ask here: an open menu closes first, and the
    // typed text is committed before the window goes.
    WillPop willPop = [window](QVariant) -> QCoro::Task<bool> {
        if (GlassMenuOverlayRegistry::menuIsOpened()) {
            GlassMenuOverlayRegistry::hideAll();
            co_return false;
        }
        if (*window && (*window)->closeDiscussion()) co_return false;
        // A long description is written back on a worker: awaited here with the loop running,
        // rather than in the commit that follows.
        if (*window) {
            auto *slot = static_cast<DescriptionSlot *>((*window)->descriptionSlot());
            auto written = DescriptionEditorField::finishEditingUnheld(slot ? slot->field() : nullptr);
            co_await std::move(written);
        }
        if (*window) (*window)->commitEditors();
        co_return true;
    };
    Completer<QVariant> done =
            showDesktopPropertiesDialog(context, factory, false, QSizeF(1040, std::numeric_limits<double>::infinity()),
                                        QMargins(24, 32, 24, 32), willPop);
    if (*window) (*window)->setRoute(Route::of(*window));
    return done;
}

QCoro::Task<> openTaskByUid(QWidget *context, QString uid) {
    QPointer<QWidget> ctx(context);
    auto &l = locator();
    if (uid.isEmpty() || !l.isRegistered<TaskPropertiesService>()) co_return;
    const QString login = l.get<UserStorage>()->readUserLogin().value_or(QString());
    if (login.isEmpty()) co_return;
    auto read = l.get<TaskPropertiesService>()->getTask(uid.toUpper(), login);
    std::optional<TaskElement> task = co_await std::move(read);
    if (!ctx) co_return;
    if (!task) {
        CustomOverlaySnackbar::showError(ctx, loc(QStringLiteral("td_not_found")));
        co_return;
    }
    showTaskDetails(ctx, *task);
}

QCoro::Task<> openTaskByNotification(QWidget *context, QString uid) {
    QPointer<QWidget> ctx(context);
    const QString key = uid.toUpper();
    auto &l = locator();
    if (key.isEmpty() || OpenTasks::isOpen(key) || !l.isRegistered<TaskPropertiesService>()) co_return;
    const QString login = l.get<UserStorage>()->readUserLogin().value_or(QString());
    if (login.isEmpty()) co_return;
    // Counted as open while it is read, so a second tap meanwhile does nothing.
    OpenTasks::add(key);
    auto read = l.get<TaskPropertiesService>()->getTask(key, login);
    std::optional<TaskElement> task = co_await std::move(read);
    if (task && !task->isRead) {
        // An unread task is marked read as it opens, with no task list needed above.
        auto mark = l.get<TaskPropertiesService>()->setRead(*task, login);
        const qint64 stored = co_await std::move(mark);
        if (stored != 0) {
            task->isRead = true;
            TasksEventBus::instance().fire(std::make_shared<TaskListUpdatedEvent>());
            if (l.isRegistered<SyncService>()) {
                auto sync = l.get<SyncService>()->sync(SyncRequest{});
                async::detach(std::move(sync), QStringLiteral("Sync after a task was read"));
            }
        }
    }
    OpenTasks::remove(key);
    if (!ctx) co_return;
    if (task) showTaskDetails(ctx, *task);
    else showTaskDetails(ctx, std::nullopt, key);
}

QWidget *mainWindow() {
    if (QWidget *active = QApplication::activeWindow(); active && Navigator::rootOf(active)) return active;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && Navigator::rootOf(w)) return w;
    return nullptr;
}

void openTaskFromList(const QString &uid) {
    QWidget *w = mainWindow();
    if (!w) return;
    auto open = openTaskByUid(w, uid);
    async::detach(std::move(open), QStringLiteral("Open a task"));
}

} // namespace vel::task_details
