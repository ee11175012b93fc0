#include "desktop_ui/quick_add/creation_settings_view.h"

#include "core/utils/logger/logger.h"
#include "desktop_ui/quick_add/quick_add_chip.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <typeinfo>

namespace vel::quick_add {

namespace {

QLabel *label(const QString &text, double size, int weight, AppColorRole color, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setFont(kit::kitFont(size, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, kit::role(color));
    l->setPalette(pal);
    return l;
}

QToolButton *smallButton(const QString &text, const QString &tooltip, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setAutoRaise(true);
    b->setFixedSize(28, 28);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

void styleCheck(QCheckBox *c) {
    c->setFont(kit::kitFont(14));
    QPalette pal = c->palette();
    pal.setColor(QPalette::WindowText, kit::role(AppColorRole::foregroundText));
    c->setPalette(pal);
}

} // namespace

// ---- preview ------------------------------------------------------------------------------

TaskCreationPreview::TaskCreationPreview(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("add-task-settings-preview"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(16, 12, 16, 12);
    v->setSpacing(8);
    v->addWidget(label(kit::loc(QStringLiteral("qa_task_name")), 16, 600, AppColorRole::textGrey500, this));
    _chips = new QWidget(this);
    auto *h = new QHBoxLayout(_chips);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    v->addWidget(_chips);
}

void TaskCreationPreview::setSettings(const TaskCreationSettings &settings) {
    auto *h = static_cast<QHBoxLayout *>(_chips->layout());
    while (QLayoutItem *item = h->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto *plus = new QLabel(_chips);
    plus->setPixmap(kit::iconPixmap(QStringLiteral("assets/icons/add.svg"), QSize(24, 24),
                                    kit::role(AppColorRole::iconGrey500), 2.0));
    h->addWidget(plus);
    for (TaskCreationProperty p : settings.quickProperties()) {
        auto *c = new QuickAddChip(p, _chips);
        c->setContent({}, settings.showPropertyNames());
        c->setFixedSize(c->sizeHint());
        h->addWidget(c);
    }
    h->addStretch(1);
}

void TaskCreationPreview::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, kit::role(AppColorRole::surfaceBackground));
    p.setPen(QPen(kit::role(AppColorRole::elevatedSurfaceBorder), 1));
    p.drawPath(path);
}

// ---- the settings -------------------------------------------------------------------------

TaskCreationSettingsView::TaskCreationSettingsView(TaskCreationSettings settings, SettingsService &service,
                                                   QWidget *parent)
    : QWidget(parent), _service(service), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("add-task-settings"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(24, 20, 24, 20);
    v->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->addWidget(label(kit::loc(QStringLiteral("qa_customize")), 18, 600, AppColorRole::foregroundText, this), 1);
    _done = new QPushButton(kit::loc(QStringLiteral("qa_done")), this);
    _done->setObjectName(QStringLiteral("add-task-settings-done"));
    _done->setCursor(Qt::PointingHandCursor);
    header->addWidget(_done);
    v->addLayout(header);

    v->addWidget(label(kit::loc(QStringLiteral("qa_preview")), 13, 500, AppColorRole::textGrey500, this));
    _preview = new TaskCreationPreview(this);
    v->addWidget(_preview);

    _names = new QCheckBox(kit::loc(QStringLiteral("qa_show_names")), this);
    _names->setObjectName(QStringLiteral("add-task-settings-names"));
    _description = new QCheckBox(kit::loc(QStringLiteral("qa_show_description")), this);
    _description->setObjectName(QStringLiteral("add-task-settings-description"));
    styleCheck(_names);
    styleCheck(_description);
    v->addWidget(_names);
    v->addWidget(_description);
    _groups = new QVBoxLayout;
    _groups->setSpacing(2);
    v->addLayout(_groups);
    v->addStretch(1);

    _error = label(kit::loc(QStringLiteral("qa_save_failed")), 13, 500, AppColorRole::textPrimaryOrange500, this);
    _error->setObjectName(QStringLiteral("add-task-settings-error"));
    _error->setWordWrap(true);
    v->addWidget(_error);
    _discard = new QPushButton(kit::loc(QStringLiteral("qa_close_unsaved")), this);
    _discard->setObjectName(QStringLiteral("add-task-settings-close-unsaved"));
    v->addWidget(_discard, 0, Qt::AlignRight);

    connect(_names, &QCheckBox::toggled, this, [this](bool on) {
        if (on != _settings.showPropertyNames()) setSettings(_settings.copyWith(on));
    });
    connect(_description, &QCheckBox::toggled, this, [this](bool on) {
        if (on != _settings.showDescription()) setSettings(_settings.copyWith(std::nullopt, on));
    });
    connect(_done, &QPushButton::clicked, this, [this] { kit::closeRoute(this, QStringLiteral("done")); });
    connect(_discard, &QPushButton::clicked, this, [this] { kit::closeRoute(this, QStringLiteral("discard")); });
    rebuild();
}

void TaskCreationSettingsView::setSettings(TaskCreationSettings settings) {
    _settings = std::move(settings);
    rebuild();
}

void TaskCreationSettingsView::rebuild() {
    _names->setChecked(_settings.showPropertyNames());
    _description->setChecked(_settings.showDescription());
    _preview->setSettings(_settings);
    while (QLayoutItem *item = _groups->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto group = [&](bool quick) {
        const QList<TaskCreationProperty> &list = quick ? _settings.quickProperties() : _settings.otherProperties();
        _groups->addWidget(label(kit::loc(quick ? QStringLiteral("qa_quick_group") : QStringLiteral("qa_other_group")),
                                 13, 500, AppColorRole::textGrey500, this));
        for (int i = 0; i < list.size(); ++i) {
            const TaskCreationProperty p = list[i];
            auto *row = new QWidget(this);
            row->setObjectName(QStringLiteral("add-task-settings-") + storageValue(p));
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            auto *icon = new QLabel(row);
            icon->setPixmap(kit::iconPixmap(propertyIcon(p), QSize(20, 20), kit::role(AppColorRole::iconGrey500), 2.0));
            h->addWidget(icon);
            h->addWidget(label(propertyLabel(p), 14, 400, AppColorRole::foregroundText, row), 1);
            if (i > 0) {
                auto *up = smallButton(QStringLiteral("↑"), QString(), row);
                connect(up, &QToolButton::clicked, this,
                        [this, i, quick] { setSettings(_settings.reorderProperties(i, i - 1, quick)); });
                h->addWidget(up);
            }
            if (p != TaskCreationProperty::date) {
                auto *move = smallButton(
                        quick ? QStringLiteral("↓") : QStringLiteral("↑"),
                        kit::loc(quick ? QStringLiteral("qa_move_down") : QStringLiteral("qa_move_up")), row);
                move->setObjectName(QStringLiteral("add-task-settings-move-") + storageValue(p));
                move->setFixedWidth(28);
                connect(move, &QToolButton::clicked, this,
                        [this, p, quick] { setSettings(_settings.moveProperty(p, !quick)); });
                h->addWidget(move);
            }
            _groups->addWidget(row);
        }
    };
    group(true);
    group(false);
    _error->setVisible(_saveFailed);
    _discard->setVisible(_saveFailed);
    _done->setEnabled(!_saving && !_dragging);
}

QCoro::Task<bool> TaskCreationSettingsView::save() {
    if (_saving || _dragging) co_return false;
    const auto alive = _alive;
    _saving = true;
    rebuild();
    bool stored = false;
    try {
        auto store = _service.updateParameter(SettingsArgument::taskCreationSettings, _settings);
        co_await std::move(store);
        stored = true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Task creation settings editor save failed: ") +
                       QString::fromLatin1(typeid(e).name()));
    }
    if (*alive) {
        _saving = false;
        _saveFailed = !stored;
        rebuild();
    }
    co_return stored;
}

void TaskCreationSettingsView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), kit::role(AppColorRole::surfaceBackground));
}

QCoro::Task<std::optional<TaskCreationSettings>>
showTaskCreationSettingsDialog(QWidget *context, TaskCreationSettings settings, SettingsService &service) {
    auto saved = std::make_shared<std::optional<TaskCreationSettings>>();
    auto view = std::make_shared<QPointer<TaskCreationSettingsView>>();
    kit::PropertyPickerOptions options;
    // Every way of closing saves first; "Close without saving" leaves without storing.
    options.onWillPop = [saved, view](QVariant result) -> QCoro::Task<bool> {
        if (result.toString() == QStringLiteral("discard")) co_return true;
        QPointer<TaskCreationSettingsView> v = *view;
        if (!v) co_return true;
        auto store = v->save();
        const bool ok = co_await std::move(store);
        if (ok && v) *saved = v->settings();
        co_return ok;
    };
    auto dialog = kit::showPropertyPickerModal(
            context,
            [settings, svc = &service, view](QWidget *parent) {
                auto *v = new TaskCreationSettingsView(settings, *svc, parent);
                v->setMinimumSize(440, 560);
                *view = v;
                return v;
            },
            options);
    auto closed = dialog.future();
    co_await std::move(closed);
    co_return *saved;
}

} // namespace vel::quick_add
