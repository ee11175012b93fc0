#include "desktop_ui/quick_add/add_task_bottom_sheet.h"

#include "core/async/async.h"
#include "screens/widgets/kit/key_hold.h"
#include "core/locator/service_locator.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "desktop_ui/quick_add/desktop_quick_add_task.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/custom_snack_bar.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vel::quick_add {

namespace {
int liveSheets = 0;
}

AddTaskReport addTaskReport(const TaskElement &task, const QString &login, TaskType listType,
                            const QString &preselectedPerformer) {
    const QString performer = task.performerEmail;
    const bool mine = performer.isEmpty() || performer.compare(login, Qt::CaseInsensitive) == 0;
    if (!mine) {
        const bool chosenByList =
                !preselectedPerformer.isEmpty() && performer.compare(preselectedPerformer, Qt::CaseInsensitive) == 0;
        return chosenByList ? AddTaskReport::none : AddTaskReport::assigned;
    }
    const bool noDates = task.termBegin.date().year() == 1900 && task.termEnd.date().year() == 9000;
    if (noDates && task.tags.isEmpty() && task.projectUid.isEmpty() && task.markerUid.isEmpty() &&
        task.parentUid.isEmpty() && !task.isFocused && listType != TaskType::unassembled)
        return AddTaskReport::inbox;
    return AddTaskReport::none;
}

AddTaskBottomSheet::AddTaskBottomSheet(QuickAddServices services, AddTaskSheetInputs inputs, QWidget *parent)
    : QWidget(parent), _inputs(inputs), _services(services) {
    ++liveSheets;
    _form = inputs.makeForm ? inputs.makeForm(inputs.argument, this) : nullptr;
    if (!_form) _form = new DesktopQuickAddTask(services, inputs.argument, this);
    // A task sent from this sheet is reported once it is in the store, before the sheet closes
    // (the report stays on the window).
    connect(_form, &DesktopQuickAddTask::taskStored, this, [this](const TaskElement &task) { report(task); });
    _form->setObjectName(QStringLiteral("AddTaskForm"));
    if (inputs.term) _form->session().setDefaultTerm(inputs.term->first, inputs.term->second);
    setObjectName(QStringLiteral("AddTaskBottomSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The parent line of a sub-task: its icon and the parent's name, in the muted colour.
    _parentRow = new QWidget(this);
    auto *parentLine = new QHBoxLayout(_parentRow);
    parentLine->setContentsMargins(16, 12, 16, 0);
    parentLine->setSpacing(8);
    auto *parentIcon = new QLabel(_parentRow);
    parentIcon->setPixmap(kit::iconPixmap(QStringLiteral("assets/icons/subtask.svg"), QSize(20, 20),
                                          kit::role(AppColorRole::iconGrey500), 2.0));
    parentIcon->setFixedSize(20, 20);
    parentLine->addWidget(parentIcon);
    _parentName = new QLabel(_parentRow);
    _parentName->setObjectName(QStringLiteral("add-task-parent"));
    _parentName->setFont(kit::kitFont(14));
    _parentName->setMinimumWidth(0);
    _parentName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPalette muted = _parentName->palette();
    muted.setColor(QPalette::WindowText, kit::hintColor());
    _parentName->setPalette(muted);
    parentLine->addWidget(_parentName, 1);
    _parentRow->hide();
    column->addWidget(_parentRow);
    column->addWidget(_form);
    if (inputs.parent) {
        _form->session().setParentTask(inputs.parent);
        showParent();
    }
    _form->setKeepExpanded(true);
    // The sheet opens with the form unfolded (as the row does when its name takes the focus), so
    // the dialog is sized for the whole form.
    {
        QFocusEvent unfold(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(_form->nameField(), &unfold);
    }
    // The name takes the focus once the sheet is shown; keys typed from the press that opened it
    // until then are the name's.
    kit::holdKeysFor(_form->nameField());
    if (!inputs.taskName.isEmpty()) _form->nameField()->setPlainText(inputs.taskName);
    // The form folds away when its task is stored (without continuous creation) or when it is
    // closed: the sheet goes with it.
    connect(_form, &DesktopQuickAddTask::expandedChanged, this, [this](bool expanded) {
        if (!expanded && !_restoring) kit::closeRoute(this);
    });
    _form->sheetClose = [this] {
        if (_saving) return;
        _closed = true;
        kit::closeRoute(this);
    };
    if (inputs.fromDraft) {
        _restoring = true;
        auto restore = [](QPointer<AddTaskBottomSheet> self, std::shared_ptr<bool> alive) -> QCoro::Task<> {
            auto job = self->_form->session().restoreDraft();
            co_await std::move(job);
            if (!*alive || !self) co_return;
            self->_restoring = false;
            self->showParent();
            const QString description = self->_form->session().description();
            if (!description.isEmpty()) self->_form->descriptionField()->setPlainText(description);
            self->_form->nameField()->setFocus(Qt::OtherFocusReason);
        };
        auto job = restore(QPointer<AddTaskBottomSheet>(this), _alive);
        async::detach(std::move(job), QStringLiteral("Add-task draft"));
    }
}

void AddTaskBottomSheet::report(const TaskElement &task) {
    QuickAddSession &session = _form->session();
    const std::optional<Persons> &preselected = session.listDefaults().person;
    const AddTaskReport kind =
            addTaskReport(task, _services.user.readUserLogin().value_or(QString()), session.listDefaults().taskType,
                          preselected ? preselected->email : QString());
    if (kind == AddTaskReport::none) return;
    // The notice on the window's messenger; its link leads to the Inbox or to the tasks given to
    // the performer (and closes the sheet when it is still open for the next task).
    auto redirect = _inputs.onRedirect;
    kit::SnackBarOptions o;
    QString text, link;
    if (kind == AddTaskReport::inbox) {
        text = kit::loc(QStringLiteral("qa_task_added_to")) + QLatin1Char(' ');
        link = kit::loc(QStringLiteral("qa_inbox"));
        if (redirect) o.onTap = [redirect] { redirect(std::nullopt); };
    } else {
        Persons person;
        person.email = task.performerEmail;
        person.name = task.performerName;
        person.uid = task.performerUid;
        text = kit::loc(QStringLiteral("tl_task_assigned_to"));
        link = task.performerName.isEmpty() ? task.performerEmail : task.performerName;
        if (redirect) o.onTap = [redirect, person] { redirect(person); };
    }
    o.contentMessage = kit::CustomSnackBar::textWithLink(text, link);
    kit::CustomSnackBar::showSnackBar(this, text + link, std::move(o));
}

void AddTaskBottomSheet::showParent() {
    const std::optional<TaskElement> &parent = _form->session().parentTask();
    _parentRow->setVisible(parent.has_value());
    if (!parent) return;
    _parentName->setText(QFontMetrics(_parentName->font()).elidedText(parent->name, Qt::ElideRight, 560));
    _parentName->setToolTip(parent->name);
}

AddTaskBottomSheet::~AddTaskBottomSheet() {
    *_alive = false;
    --liveSheets;
}

int AddTaskBottomSheet::liveCount() { return liveSheets; }

QCoro::Task<bool> AddTaskBottomSheet::saveOnClose() {
    QuickAddSession &session = _form->session();
    if (_closed || !session.canSubmit()) {
        // Nothing is stored: what was typed or picked goes with the sheet, the stored draft too.
        if (session.hasDraftInput()) session.discard();
        co_return true;
    }
    if (_saving || session.isSubmitting()) co_return false;
    const auto alive = _alive;
    _saving = true;
    auto job = _form->submit();
    const auto result = co_await std::move(job);
    if (!*alive) co_return true;
    _saving = false;
    // A store that failed keeps the sheet open with its text (the form says so).
    co_return result == QuickAddSession::SubmitResult::stored;
}

void AddTaskBottomSheet::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    QPointer<QPlainTextEdit> name(_form->nameField());
    QTimer::singleShot(0, this, [name] {
        if (!name) return;
        name->setFocus(Qt::OtherFocusReason);
        name->moveCursor(QTextCursor::End);
    });
}

std::optional<QuickAddServices> appQuickAddServices() {
    auto &l = locator();
    if (!l.isRegistered<AddTaskBloc>() || !l.isRegistered<SettingsService>() || !l.isRegistered<UserStorage>())
        return std::nullopt;
    return QuickAddServices{*l.get<AddTaskBloc>(), *l.get<SettingsService>(), *l.get<UserStorage>(),
                            l.isRegistered<AddTaskStorage>() ? l.get<AddTaskStorage>().get() : nullptr,
                            l.isRegistered<EmployeesService>() ? l.get<EmployeesService>().get() : nullptr};
}

QCoro::Task<> showAddTaskModal(QWidget *context, QuickAddServices services, AddTaskSheetInputs inputs) {
    if (!context) co_return;
    auto sheet = std::make_shared<QPointer<AddTaskBottomSheet>>();
    kit::WillPop guard = [sheet](QVariant) -> QCoro::Task<bool> {
        if (!*sheet) co_return true;
        auto save = (*sheet)->saveOnClose();
        co_return co_await std::move(save);
    };
    auto dialog = kit::showDesktopFormFrame(
            context,
            [services, inputs, sheet](QWidget *holder) {
                auto *s = new AddTaskBottomSheet(services, inputs, holder);
                *sheet = s;
                return s;
            },
            640, 24, std::move(guard));
    co_await dialog;
}

} // namespace vel::quick_add
