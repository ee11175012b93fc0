// "Task Wizard": the ten life categories as cards; a card opens the picker of its template tasks,
// and "Create tasks" makes the ticked ones in one batch.

#include "data/services/sync_service/sync_service.h"
#include "core/locator/service_locator.h"
#include "core/theme/app_color_role.h"
#include "data/services/projects_service/projects_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/tasks_service/tasks_service.h"
#include "data/services/training_service/training_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "desktop_ui/pickers/desktop_pickers.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "domain/cubit/training/task_master_cubit.h"
#include "core/utils/dates/date_format_service.h"
#include "screens/pickers/repeat_rule.h"
#include "screens/training/training_frame.h"
#include "screens/training/training_screens.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/custom_snack_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace vel::training {

namespace {

struct CategoryLook {
    TaskMasterCategory category;
    const char *icon;
    AppColorRole colour;
};
const CategoryLook kCategoryLooks[] = {
        {TaskMasterCategory::home, "category_home", AppColorRole::detailPrimaryOrange500},
        {TaskMasterCategory::family, "category_family", AppColorRole::detailPurple500},
        {TaskMasterCategory::health, "category_health", AppColorRole::detailSpringGreen700},
        {TaskMasterCategory::car, "category_car", AppColorRole::detailPrimaryRed500},
        {TaskMasterCategory::finance, "category_finance", AppColorRole::detailPrimaryBlue500},
        {TaskMasterCategory::work, "category_work", AppColorRole::detailPrimaryOrange500},
        {TaskMasterCategory::education, "category_education", AppColorRole::primaryForeground},
        {TaskMasterCategory::documents, "category_documents", AppColorRole::detailPrimaryOrange500},
        {TaskMasterCategory::travel, "category_travel", AppColorRole::detailPrimaryOrange500},
        {TaskMasterCategory::shopping, "category_shopping", AppColorRole::detailPrimaryOrange500},
};

QString repeatTitle(const TaskElement &t) {
    const qint64 type = t.repeatInfo ? t.repeatInfo->value(QStringLiteral("seriesType")).value_or(0) : 0;
    switch (type) {
    case 1: return tr4("every_day");
    case 2: return tr4("every_week");
    case 3: return tr4("every_month");
    case 4: return tr4("every_year");
    default: return tr4("repeat");
    }
}

QString dateTitle(const TaskElement &t) { return taskMasterDateTitle(t.termBegin, t.termEnd); }

// One row of the picker: a click anywhere on it ticks or unticks it.
class TaskMasterRowView final : public QWidget {
public:
    TaskMasterRowView(std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("TaskMasterRow"));
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

// The row's 20 px rounded square: filled with the accent and holding a check while ticked, else
// empty on the inset surface with its border. Clicks go to the row.
class TaskMasterCheckbox final : public QWidget {
public:
    TaskMasterCheckbox(bool checked, QWidget *parent) : QWidget(parent), _checked(checked) {
        setObjectName(QStringLiteral("TaskMasterCheck"));
        setFixedSize(20, 20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool isChecked() const { return _checked; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (_checked) {
            p.setPen(Qt::NoPen);
            p.setBrush(kit::role(AppColorRole::backgroundPrimaryOrange500, kit::primaryColor()));
            p.drawRoundedRect(box, 5, 5);
            kit::paintIcon(p, QRectF(2, 2, 16, 16), QStringLiteral("assets/icons/check_status.svg"), QSize(16, 16),
                           kit::role(AppColorRole::onAccent, Qt::white));
        } else {
            p.setPen(QPen(kit::role(AppColorRole::taskMasterCheckboxBorder, kit::hintColor()), 1));
            p.setBrush(kit::role(AppColorRole::insetSurfaceBackground, kit::surfaceColor()));
            p.drawRoundedRect(box, 5, 5);
        }
    }

private:
    bool _checked;
};

QPushButton *pickerChip(const QString &icon, const QString &text, QWidget *parent) {
    // A button reads "&" as a shortcut mark: "Home & household" keeps its ampersand.
    auto *chip = new QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), parent);
    chip->setObjectName(QStringLiteral("TaskMasterChip"));
    chip->setIcon(QIcon(kit::iconPixmap(art(icon), QSize(16, 16), kit::hintColor(), 2)));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFont(kit::kitFont(12, 400));
    chip->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border: none; border-radius: 6px; padding: 4px 8px; "
                           "color: %2; }")
                    .arg(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()).name(),
                         kit::textColor().name()));
    return chip;
}

// The picker of one category: rows to tick, their chips, "Create tasks".
class TaskMasterPicker : public QWidget {
public:
    TaskMasterPicker(std::shared_ptr<TaskMasterCubit> cubit, std::shared_ptr<ProjectsService> projects, QWidget *parent)
        : QWidget(parent), _cubit(std::move(cubit)), _projects(std::move(projects)) {
        setObjectName(QStringLiteral("TaskMasterPicker"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#TaskMasterPicker { background: %1; border-radius: 16px; }")
                              .arg(kit::role(AppColorRole::elevatedSurfaceBackground, kit::surfaceColor()).name()));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(20, 16, 20, 16);
        column->setSpacing(10);
        auto *head = new QHBoxLayout;
        _title = new QLabel(this);
        _title->setFont(kit::kitFont(20, 600));
        _toggleAll = new QPushButton(this);
        _toggleAll->setObjectName(QStringLiteral("TaskMasterSelectAll"));
        _toggleAll->setFlat(true);
        _toggleAll->setCursor(Qt::PointingHandCursor);
        connect(_toggleAll, &QPushButton::clicked, this, [this] {
            const auto *l = _cubit->state().loaded();
            if (!l) return;
            if (l->selectedUids.isEmpty()) _cubit->selectAll();
            else _cubit->clearSelection();
        });
        head->addWidget(_title, 1);
        head->addWidget(_toggleAll);
        column->addLayout(head);
        auto *text = new QLabel(tr4("picker_text"), this);
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(kit::hintColor().name()));
        column->addWidget(text);
        auto *scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The rows lie on the picker's own surface (a light viewport would hide dark-theme text).
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(trainingScrollSheet());
        auto *rows = new QWidget;
        _rows = new QVBoxLayout(rows);
        _rows->setContentsMargins(0, 0, 0, 0);
        _rows->setSpacing(0);
        scroll->setWidget(rows);
        column->addWidget(scroll, 1);
        _create = primaryButton(
                tr4("create_tasks"), [this] { kit::closeRoute(this, true); }, this);
        _create->setObjectName(QStringLiteral("TaskMasterCreate"));
        _create->setMaximumWidth(QWIDGETSIZE_MAX);
        column->addWidget(_create);
        kit::rebuildOnState<TaskMasterState>(*_cubit, this, [this](const TaskMasterState &s) { render(s); });
    }
    QSize sizeHint() const override { return QSize(560, 640); }

private:
    void render(const TaskMasterState &s) {
        const auto *l = s.loaded();
        if (!l) return;
        _title->setText(l->title);
        _toggleAll->setText(l->selectedUids.isEmpty() ? tr4("select_all") : tr4("reset_all"));
        _create->setEnabled(!l->selectedUids.isEmpty());
        while (QLayoutItem *i = _rows->takeAt(0)) {
            // Out of sight at once: a row being removed takes no click meant for its successor.
            if (QWidget *w = i->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete i;
        }
        for (const TaskElement &item : l->items) {
            const bool selected = l->isSelected(item.uid);
            const QString uid = item.uid;
            auto *row = new TaskMasterRowView([this, uid] { _cubit->toggleItem(uid); });
            row->setStyleSheet(QStringLiteral("#TaskMasterRow { background: %1; border-bottom: 1px solid %2; }")
                                       .arg(selected ? kit::role(AppColorRole::selectedPickerBackground,
                                                                 kit::withOpacity(kit::primaryColor(), 0.08))
                                                               .name(QColor::HexArgb)
                                                     : QStringLiteral("transparent"),
                                            kit::withOpacity(kit::hintColor(), 0.25).name(QColor::HexArgb)));
            auto *col = new QVBoxLayout(row);
            col->setContentsMargins(8, 8, 8, 8);
            auto *line = new QHBoxLayout;
            auto *name = new QPushButton(item.name, row);
            name->setObjectName(QStringLiteral("TaskMasterRowName"));
            name->setFlat(true);
            name->setStyleSheet(QStringLiteral("text-align: left; border: none; background: transparent; color: %1;")
                                        .arg(kit::textColor().name()));
            name->setFont(kit::kitFont(15, 400));
            name->setCursor(Qt::PointingHandCursor);
            auto *box = new TaskMasterCheckbox(selected, row);
            connect(name, &QPushButton::clicked, this, [this, uid] { _cubit->toggleItem(uid); });
            line->addWidget(name, 1);
            line->addWidget(box);
            col->addLayout(line);
            if (selected) {
                auto *chips = new QWidget(row);
                QLayout *flow = makeFlowLayout(chips, 8, 6);
                auto *date = pickerChip(QStringLiteral("calendar"), dateTitle(item), chips);
                auto *repeat = pickerChip(QStringLiteral("repeat"), repeatTitle(item), chips);
                auto *project = pickerChip(QStringLiteral("project"),
                                           item.projectUid.isEmpty() ? l->title : item.projectName, chips);
                flow->addWidget(date);
                flow->addWidget(repeat);
                flow->addWidget(project);
                col->addWidget(chips);
                const TaskElement copy = item;
                connect(date, &QPushButton::clicked, this, [this, copy, date] {
                    async::detach(pickDate(copy, date), QStringLiteral("Task master date"));
                });
                connect(repeat, &QPushButton::clicked, this, [this, copy, repeat] {
                    async::detach(pickRepeat(copy, repeat), QStringLiteral("Task master repeat"));
                });
                connect(project, &QPushButton::clicked, this, [this, copy, project] {
                    async::detach(pickProject(copy, project), QStringLiteral("Task master project"));
                });
            }
            _rows->addWidget(row);
        }
        _rows->addStretch(1);
    }
    QCoro::Task<> pickDate(TaskElement item, QWidget *anchor) {
        QPointer<TaskMasterPicker> self(this);
        auto job = pickers::showDatePickerDialog(anchor, item.termBegin, item.termEnd);
        const auto term = co_await std::move(job);
        if (!self || !term) co_return;
        _cubit->selectDate(term->termBegin, term->termEnd, item.uid);
    }
    QCoro::Task<> pickRepeat(TaskElement item, QWidget *anchor) {
        QPointer<TaskMasterPicker> self(this);
        auto job = pickers::showRepeatPickerDialog(
                anchor, pickers::RepeatMap::fromRepeatInfo(item.repeatInfo, item.isRepeated));
        const auto map = co_await std::move(job);
        if (!self || !map) co_return;
        _cubit->selectRepeat(map->toRepeatInfo(), item.uid);
    }
    QCoro::Task<> pickProject(TaskElement item, QWidget *anchor) {
        QPointer<TaskMasterPicker> self(this);
        // The chip asked from goes with its row when the rows are drawn again meanwhile.
        QPointer<QWidget> chip(anchor);
        QMap<int, QList<ProjectElement>> groups;
        if (_projects) {
            auto own = _projects->loadOwnProjects();
            groups.insert(1, co_await std::move(own));
        }
        if (!self || !chip) co_return;
        auto job = pickers::showDesktopProjectPickerDialog(chip, groups, item.projectUid);
        const auto answer = co_await std::move(job);
        if (!self) co_return;
        // A dismissed picker changes nothing; only Reset takes the row back to the category project.
        if (!answer) co_return;
        if (!*answer) _cubit->revertProject(item.uid);
        else if ((*answer)->uid != item.projectUid) _cubit->selectProject(**answer, item.uid);
    }
    std::shared_ptr<TaskMasterCubit> _cubit;
    std::shared_ptr<ProjectsService> _projects;
    QLabel *_title;
    QPushButton *_toggleAll;
    QVBoxLayout *_rows;
    QPushButton *_create;
};

QCoro::Task<> openPicker(QPointer<QWidget> card, std::shared_ptr<TaskMasterCubit> cubit,
                         std::shared_ptr<ProjectsService> projects, TaskMasterCategory category) {
    cubit->loadCategory(category);
    kit::Navigator *nav = card ? kit::Navigator::rootOf(card) : nullptr;
    if (!nav) co_return;
    auto *route = new kit::PopupRoute(
            [cubit, projects](QWidget *parent) { return new TaskMasterPicker(cubit, projects, parent); },
            [](QSize layer, QWidget *content) {
                const int w = std::min(560, layer.width() - 48);
                const int h = std::min(int(layer.height() * 0.9), 680);
                return QRect((layer.width() - w) / 2, (layer.height() - h) / 2, w, h);
            },
            QStringLiteral("task_master_picker"));
    auto done = nav->push(route);
    const QVariant result = co_await done;
    // Only "Create tasks" creates: a dismissed picker changes nothing.
    if (!card || result.toBool() != true) co_return;
    auto job = cubit->createTasks();
    co_await std::move(job);
}

} // namespace

int taskMasterColumns(int width) { return std::max(1, int(std::ceil(width / 336.0))); }

QWidget *makeTaskMasterScreen(QWidget *parent) {
    auto &l = locator();
    if (!l.isRegistered<ProjectsService>() || !l.isRegistered<SettingsService>() || !l.isRegistered<TasksService>() ||
        !l.isRegistered<UserStorage>() || !l.isRegistered<TrainingService>() || !l.isRegistered<SyncService>())
        return nullptr;
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("DesktopTaskMasterScreen"));
    auto projects = l.get<ProjectsService>();
    auto cubit = ownHolder(page,
                           std::make_shared<TaskMasterCubit>(*l.get<TrainingService>(), *l.get<SettingsService>(),
                                                             *l.get<TasksService>(), *l.get<UserStorage>(),
                                                             *l.get<SyncService>()));
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(trainingScrollSheet());
    outer->addWidget(scroll);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    auto *headline = new QLabel(tr4("wizard_headline"), body);
    headline->setFont(kit::kitFont(20, 600));
    auto *hint = new QLabel(tr4("wizard_hint"), body);
    hint->setStyleSheet(
            QStringLiteral("color: %1;").arg(kit::role(AppColorRole::supportingText, kit::hintColor()).name()));
    column->addWidget(headline);
    column->addWidget(hint);
    column->addSpacing(8);
    auto *grid = new QWidget(body);
    grid->setObjectName(QStringLiteral("TaskMasterGrid"));
    auto *gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(16);
    QList<QWidget *> cards;
    for (const CategoryLook &look : kCategoryLooks) {
        auto *c = new QPushButton(grid);
        c->setObjectName(QStringLiteral("TaskMasterCategoryCard"));
        c->setProperty("category", int(look.category));
        c->setFixedHeight(160);
        c->setCursor(Qt::PointingHandCursor);
        c->setStyleSheet(
                QStringLiteral("QPushButton { background: %1; border: none; border-radius: 8px; } "
                               "QPushButton:hover { background: %2; }")
                        .arg(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()).name(),
                             kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()).darker(104).name()));
        auto *col = new QVBoxLayout(c);
        col->setContentsMargins(12, 12, 12, 12);
        col->setSpacing(12);
        col->addStretch(1);
        const QColor colour = kit::role(look.colour, kit::primaryColor());
        auto *circle = new QLabel(c);
        circle->setFixedSize(32, 32);
        circle->setAlignment(Qt::AlignCenter);
        circle->setPixmap(kit::iconPixmap(art(QString::fromLatin1(look.icon)), QSize(20, 20), colour, 2));
        circle->setStyleSheet(QStringLiteral("background: %1; border-radius: 16px;")
                                      .arg(kit::withOpacity(colour, 0.15).name(QColor::HexArgb)));
        col->addWidget(circle, 0, Qt::AlignHCenter);
        auto *title = new QLabel(TaskMasterData::title(look.category), c);
        title->setObjectName(QStringLiteral("TaskMasterCategoryTitle"));
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        title->setFont(kit::kitFont(16, 400));
        title->setMaximumHeight(44);
        col->addWidget(title);
        col->addStretch(1);
        const TaskMasterCategory category = look.category;
        QObject::connect(c, &QPushButton::clicked, c, [c, cubit, projects, category] {
            async::detach(openPicker(QPointer<QWidget>(c), cubit, projects, category), QStringLiteral("Task master"));
        });
        cards << c;
    }
    auto lay = [grid, gridLayout, cards] {
        const int columns = taskMasterColumns(grid->width());
        for (QWidget *c : cards) gridLayout->removeWidget(c);
        for (int i = 0; i < cards.size(); ++i) gridLayout->addWidget(cards[i], i / columns, i % columns);
        for (int cIdx = 0; cIdx < int(cards.size()); ++cIdx) gridLayout->setColumnStretch(cIdx, cIdx < columns ? 1 : 0);
    };
    struct Relayout final : QObject {
        std::function<void()> fn;
        int columns = -1;
        Relayout(QObject *p, std::function<void()> f) : QObject(p), fn(std::move(f)) {}
        bool eventFilter(QObject *o, QEvent *e) override {
            if (e->type() == QEvent::Resize) {
                const int c = taskMasterColumns(static_cast<QWidget *>(o)->width());
                if (c != columns) {
                    columns = c;
                    fn();
                }
            }
            return false;
        }
    };
    grid->installEventFilter(new Relayout(grid, lay));
    lay();
    column->addWidget(grid);
    column->addStretch(1);
    scroll->setWidget(body);
    kit::reactToState<TaskMasterState>(*cubit, page, [page](const TaskMasterState &s) {
        const auto *o = s.outcome();
        if (!o) return;
        if (o->isSuccess) {
            kit::CustomSnackBar::showSnackBar(page, tr4("tasks_added_ok"), kit::SnackBarOptions{.closeScreen = false});
        } else {
            kit::SnackBarOptions bad{
                    .backgroundColor = QColor(0xDC, 0x26, 0x26), .textColor = Qt::white, .closeScreen = false};
            kit::CustomSnackBar::showSnackBar(page, tr4("went_wrong"), bad);
        }
    });
    return page;
}

QString taskMasterDateTitle(const QDateTime &begin, const QDateTime &end) {
    if (begin == emptyTaskBegin() || end == emptyTaskEnd()) return tr4("date");
    return DateFormatService::getDate(begin, end);
}

} // namespace vel::training
