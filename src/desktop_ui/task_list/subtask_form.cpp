#include "desktop_ui/task_list/subtask_form.h"

#include "core/async/async.h"
#include "core/locator/service_locator.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "desktop_ui/quick_add/desktop_quick_add_task.h"
#include "domain/bloc/add_task/task_creation_helper.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vel {

SubtaskFormServices SubtaskFormServices::fromApp() {
    auto &l = locator();
    SubtaskFormServices s;
    if (l.isRegistered<AddTaskBloc>()) s.addTask = l.get<AddTaskBloc>().get();
    if (l.isRegistered<UserStorage>()) s.user = l.get<UserStorage>().get();
    return s;
}

TaskElement buildSubtask(const TaskElement &parent, const QString &name, const UserStorage &user) {
    NewTaskOptions o;
    o.parentTask = parent;
    o.isFocused = false;
    if (!parent.projectUid.isEmpty()) {
        ProjectElement project;
        project.uid = parent.projectUid;
        project.name = parent.projectName;
        o.project = project;
    }
    const auto data = user.readUserData();
    // No term: a new sub-task starts without dates whatever list it is added from.
    return buildNewTask(user.readUserLogin().value_or(QString()), data ? data->name : QString(),
                        user.readUserUid().value_or(QString()), std::nullopt, name.trimmed(), std::nullopt,
                        std::nullopt, o, toWallClock(Clock::instance().now()));
}

SubtaskForm::SubtaskForm(TaskElement parent, SubtaskFormServices services, QWidget *parentWidget)
    : QWidget(parentWidget), _parent(std::move(parent)), _s(services) {
    setObjectName(QStringLiteral("SubtaskForm"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);

    // Header: the close button and the parent line.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    _close = quick_add::iconButton(QStringLiteral("assets/icons/task_properties_close.svg"),
                                   kit::loc(QStringLiteral("tl_subtask_cancel")), QStringLiteral("add-task-close"),
                                   this);
    header->addWidget(_close);
    auto *parentIcon = new QLabel(this);
    parentIcon->setPixmap(kit::iconPixmap(QStringLiteral("assets/icons/subtask.svg"), QSize(20, 20),
                                          kit::role(AppColorRole::iconGrey500), 2.0));
    parentIcon->setFixedSize(20, 20);
    header->addWidget(parentIcon);
    auto *parentName = new QLabel(this);
    parentName->setObjectName(QStringLiteral("add-task-parent"));
    parentName->setFont(kit::kitFont(14));
    parentName->setMinimumWidth(0);
    parentName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    parentName->setText(QFontMetrics(parentName->font()).elidedText(_parent.name, Qt::ElideRight, 420));
    parentName->setToolTip(_parent.name);
    QPalette muted = parentName->palette();
    muted.setColor(QPalette::WindowText, kit::hintColor());
    parentName->setPalette(muted);
    header->addWidget(parentName, 1);
    column->addLayout(header);

    _name = new QLineEdit(this);
    _name->setObjectName(QStringLiteral("SubtaskName"));
    _name->setFrame(false);
    _name->setFont(kit::kitFont(20, 600));
    _name->setPlaceholderText(kit::loc(QStringLiteral("qa_task_name")));
    _name->setMinimumHeight(36);
    QPalette field = _name->palette(); // on the dialog's surface, in the theme's text colours
    field.setColor(QPalette::Base, Qt::transparent);
    field.setColor(QPalette::Text, kit::textColor());
    field.setColor(QPalette::PlaceholderText, kit::hintColor());
    _name->setPalette(field);
    _name->setAutoFillBackground(false);
    column->addWidget(_name);

    _error = new QLabel(this);
    _error->setObjectName(QStringLiteral("SubtaskError"));
    _error->setFont(kit::kitFont(13));
    _error->setWordWrap(true);
    QPalette red = _error->palette();
    red.setColor(QPalette::WindowText, kit::role(AppColorRole::textSecondaryRed500, Qt::red));
    _error->setPalette(red);
    _error->hide();
    column->addWidget(_error);

    auto *panel = new QHBoxLayout;
    panel->addStretch(1);
    _add = new QToolButton(this);
    _add->setObjectName(QStringLiteral("add-task-create"));
    _add->setAutoRaise(true);
    _add->setFixedSize(36, 36);
    _add->setIconSize(QSize(32, 32));
    _add->setCursor(Qt::PointingHandCursor);
    _add->setFocusPolicy(Qt::NoFocus);
    _add->setToolTip(kit::loc(QStringLiteral("tl_subtask_add")));
    _add->setAccessibleName(_add->toolTip());
    panel->addWidget(_add);
    column->addLayout(panel);

    connect(_name, &QLineEdit::textChanged, this, [this]() {
        _error->hide();
        refresh();
    });
    auto send = [this]() {
        QPointer<SubtaskForm> self(this);
        auto run = [](QPointer<SubtaskForm> form) -> QCoro::Task<> {
            if (!form) co_return;
            auto job = form->submit();
            const bool stored = co_await std::move(job);
            if (stored && form) kit::closeRoute(form, QVariant(true));
        };
        auto job = run(self);
        async::detach(std::move(job), QStringLiteral("Add subtask"));
    };
    connect(_name, &QLineEdit::returnPressed, this, send);
    connect(_add, &QToolButton::clicked, this, send);
    connect(_close, &QToolButton::clicked, this, [this]() {
        if (!_submitting) kit::closeRoute(this);
    });
    refresh();
}

void SubtaskForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    QPointer<QLineEdit> name(_name);
    QTimer::singleShot(0, this, [name]() {
        if (name) name->setFocus(Qt::OtherFocusReason);
    });
}

void SubtaskForm::refresh() {
    const bool can = !_submitting && !_name->text().trimmed().isEmpty();
    _add->setEnabled(can);
    _add->setIcon(quick_add::sendIcon(can));
    _close->setEnabled(!_submitting);
    _name->setReadOnly(_submitting);
}

QCoro::Task<bool> SubtaskForm::submit() {
    if (_submitting || _name->text().trimmed().isEmpty() || !_s.ready()) co_return false;
    QPointer<SubtaskForm> self(this);
    _submitting = true;
    refresh();
    bool stored = false;
    try {
        const TaskElement task = buildSubtask(_parent, _name->text(), *_s.user);
        auto reply = std::make_shared<StoreReply>();
        _s.addTask->add(CreateTaskEvent{reply, task, QString(), {}});
        auto answer = reply->wait();
        stored = co_await std::move(answer);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("The sub-task could not be sent"), QString::fromUtf8(e.what()));
        stored = false;
    }
    if (!self) co_return stored;
    _submitting = false;
    if (!stored) {
        _error->setText(kit::loc(QStringLiteral("qa_unknown_error")));
        _error->show();
    }
    refresh();
    co_return stored;
}

QCoro::Task<bool> addTaskChild(QWidget *context, TaskElement parent, SubtaskFormServices services) {
    if (!context || !services.ready()) co_return false;
    auto dialog = kit::showDesktopFormFrame(
            context, [parent, services](QWidget *holder) { return new SubtaskForm(parent, services, holder); }, 520,
            12);
    const QVariant result = co_await dialog;
    co_return result.toBool();
}

} // namespace vel
