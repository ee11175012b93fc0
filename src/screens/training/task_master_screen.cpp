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

#include <QAbstractButton>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOption>
#include <QPainter>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace vel::training {

namespace {

// Builds the page of category cards and the popup picker a card opens, with one TaskMasterCubit
// shared by the page, its cards and the picker. A card click loads its category into the cubit and
// then pushes the picker. Ticks and chip choices go to the cubit, and the state that comes back
// redraws the rows in place. The picker creates nothing itself: its button closes the route with
// true, and openPicker then asks the cubit to create the tasks. The page watches the same state
// for the outcome and shows it as a snack bar.
struct CategoryLook {
    TaskMasterCategory category;
    const char *icon;
    AppColorRole colour;
};
// The order here is the order of the cards in the grid. The colour is used twice on a card: in
// full for the icon and at 15 percent opacity for the circle behind it.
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

// A task with no repeatInfo, or whose map lacks seriesType, counts as type 0 and falls to the
// plain "repeat" caption, as does a number outside 1 to 4. A seriesType of 3 gives "every_month".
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

// Goes through taskMasterDateTitle, so a task with an unset begin or end shows the plain "date"
// caption.
QString dateTitle(const TaskElement &t) { return taskMasterDateTitle(t.termBegin, t.termEnd); }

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
    // present() calls this for each row on each state, so an unchanged value returns early and
    // costs no repaint.
    void setChecked(bool checked) {
        if (_checked == checked) return;
        _checked = checked;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side, because a 1 px pen is centred on its path: with the path
        // from 0.5 to 19.5 the border fills whole pixels and stays inside the 20 px widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (_checked) {
            p.setPen(Qt::NoPen);
            p.setBrush(kit::role(AppColorRole::backgroundPrimaryOrange500, kit::primaryColor()));
            p.drawRoundedRect(box, 5, 5);
            // A 16 px check at offset 2 leaves 2 px on each side of the 20 px box.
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

// A chip's text on one line, cut with an ellipsis past this width.
constexpr int kChipTextWidth = 180;

// The text is measured with the chip's current font, so the font has to be set before this call,
// as pickerChip does.
void setChipText(QPushButton *chip, const QString &text) {
    // Cut before the ampersands are doubled: done the other way round, the width would count the
    // extra marks and the cut could fall between the two halves of a pair.
    const QString shown = QFontMetrics(chip->font()).elidedText(text, Qt::ElideRight, kChipTextWidth);
    // A button reads "&" as a shortcut mark: "Home & household" keeps its ampersand.
    chip->setText(QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&")));
    // The tooltip appears just for a cut text and is cleared when the new text fits. The
    // accessible name carries the whole text in both cases.
    chip->setToolTip(shown == text ? QString() : text);
    chip->setAccessibleName(text);
}

// Builds the chip's fixed look. The row makes its chips with empty text, and present() fills them
// in through setChipText.
QPushButton *pickerChip(const QString &icon, const QString &text, QWidget *parent) {
    auto *chip = new QPushButton(parent);
    chip->setObjectName(QStringLiteral("TaskMasterChip"));
    chip->setIcon(QIcon(kit::iconPixmap(art(icon), QSize(16, 16), kit::hintColor(), 2)));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFont(kit::kitFont(12, 400));
    // A mouse click opens the chip's picker without moving the keyboard focus.
    chip->setFocusPolicy(Qt::TabFocus);
    setChipText(chip, text);
    chip->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border: none; border-radius: 6px; padding: 4px 8px; "
                           "color: %2; }")
                    .arg(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()).name(),
                         kit::textColor().name()));
    return chip;
}

// One row of the picker: a click anywhere on it ticks or unticks it. The row is built once per
// template and follows the state in place, so a pick never moves the list under the pointer.
class TaskMasterRowView final : public QAbstractButton {
public:
    explicit TaskMasterRowView(QWidget *parent = nullptr) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("TaskMasterRow"));
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
        // A checkable button flips itself on a click before clicked is sent. The cubit's state
        // still decides: present() sets the check again from the selection. Without this flag
        // setChecked would do nothing.
        setCheckable(true);
        // Only the keyboard's Tab gives it the focus: a click must not scroll the list to it.
        setFocusPolicy(Qt::TabFocus);
        // The row accepts whatever width the list gives it and takes its height from
        // heightForWidth, so a long name can't widen the list.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(12, 10, 12, 10);
        col->setSpacing(8);
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        _name = new QLabel(this);
        _name->setObjectName(QStringLiteral("TaskMasterRowName"));
        _name->setWordWrap(true);
        _name->setFont(kit::kitFont(16, 400));
        // A press on the name lands on the row itself and ticks it.
        _name->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A long name wraps inside the row instead of pushing the check box out of sight.
        _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        _box = new TaskMasterCheckbox(false, this);
        line->addWidget(_name, 1);
        line->addWidget(_box, 0, Qt::AlignVCenter);
        col->addLayout(line);
        // The chips are buttons and take their own clicks, so opening a date or project picker
        // doesn't untick the row. A press in the gaps between them passes on to the row.
        _chips = new QWidget(this);
        _chips->setObjectName(QStringLiteral("TaskMasterChips"));
        QLayout *flow = makeFlowLayout(_chips, 8, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        _date = pickerChip(QStringLiteral("calendar"), QString(), _chips);
        _repeat = pickerChip(QStringLiteral("repeat"), QString(), _chips);
        _project = pickerChip(QStringLiteral("project"), QString(), _chips);
        flow->addWidget(_date);
        flow->addWidget(_repeat);
        flow->addWidget(_project);
        // A hidden widget takes no room in the layout, so an unticked row is just as tall as its
        // name needs.
        _chips->hide();
        col->addWidget(_chips);
    }
    QPushButton *dateChip() const { return _date; }
    QPushButton *repeatChip() const { return _repeat; }
    QPushButton *projectChip() const { return _project; }
    // The task as last presented. The chip handlers read it at click time, so a picker opens on
    // the current date, repeat or project and not on the values the row was built with.
    const TaskElement &item() const { return _item; }

    // Writes one task's state into the existing widgets. It may run any number of times on a row,
    // and setChecked doesn't send clicked, so presenting a row can't toggle it back in the cubit.
    void present(const TaskElement &item, const QString &projectLabel, bool selected, bool divider) {
        _item = item;
        _name->setText(item.name);
        setAccessibleName(item.name);
        setChecked(selected);
        _box->setChecked(selected);
        setChipText(_date, dateTitle(item));
        setChipText(_repeat, repeatTitle(item));
        setChipText(_project, projectLabel);
        // The chips show on ticked rows alone, so date, repeat and project are edited just for
        // tasks that are selected.
        _chips->setVisible(selected);
        // The #TaskMasterRow selector keeps the background and divider off the child widgets.
        // HexArgb keeps the alpha, which a plain name() would drop, turning the 0.25 divider into
        // a solid line.
        const QString sheet =
                QStringLiteral("#TaskMasterRow { background: %1; border: none; border-bottom: %2; }")
                        .arg(selected ? kit::role(AppColorRole::selectedPickerBackground,
                                                  kit::withOpacity(kit::primaryColor(), 0.08))
                                                .name(QColor::HexArgb)
                                      : QStringLiteral("transparent"),
                             divider ? QStringLiteral("1px solid ") +
                                             kit::withOpacity(kit::hintColor(), 0.25).name(QColor::HexArgb)
                                     : QStringLiteral("none"));
        // Setting a style sheet makes Qt restyle the widget and its children, so an unchanged
        // sheet is not set again on each pick.
        if (styleSheet() != sheet) setStyleSheet(sheet);
        _name->setStyleSheet(QStringLiteral("color: %1;").arg(kit::textColor().name()));
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    // A minimum width of 0 lets the row shrink with the picker, which has its horizontal scroll
    // bar switched off.
    QSize minimumSizeHint() const override { return {0, layout()->minimumSize().height()}; }
    bool hasHeightForWidth() const override { return layout()->hasHeightForWidth(); }
    // The name wraps and the chips flow onto further lines, so the height depends on the width: a
    // narrower picker gives taller rows.
    int heightForWidth(int w) const override { return layout()->totalHeightForWidth(w); }

protected:
    // QAbstractButton leaves painting to its subclasses, so the row has to ask the style to draw
    // the widget primitive. Without that call the style sheet would have no visible effect.
    void paintEvent(QPaintEvent *) override {
        // The background and the divider come from the style sheet.
        QStyleOption o;
        o.initFrom(this);
        QPainter p(this);
        style()->drawPrimitive(QStyle::PE_Widget, &o, &p, this);
    }

private:
    TaskElement _item;
    QLabel *_name = nullptr;
    TaskMasterCheckbox *_box = nullptr;
    QWidget *_chips = nullptr;
    QPushButton *_date = nullptr, *_repeat = nullptr, *_project = nullptr;
};

// The picker of one category: rows to tick, their chips, "Create tasks".
class TaskMasterPicker : public QWidget {
public:
    // The projects service may be null, in which case the project picker opens with no groups. The
    // cubit is expected to be non-null.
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
            // One ticked row is enough to turn the button into a reset: with 2 of 8 ticked the
            // first press clears both and the next ticks all 8. render() picks the caption by the
            // same test, so the two have to change together.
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
        // Closes the route with true, the answer openPicker waits for. The choices stay in the
        // cubit, which outlives this widget, so the tasks can be made after the picker has gone.
        _create = primaryButton(
                tr4("create_tasks"), [this] { kit::closeRoute(this, true); }, this);
        _create->setObjectName(QStringLiteral("TaskMasterCreate"));
        _create->setMaximumWidth(QWIDGETSIZE_MAX);
        column->addWidget(_create);
        // Bound last, because render() writes to the title, the buttons and the rows layout, and
        // those pointers hold nothing valid until the lines above have run.
        kit::rebuildOnState<TaskMasterState>(*_cubit, this, [this](const TaskMasterState &s) { render(s); });
    }
    QSize sizeHint() const override { return QSize(560, 640); }

private:
    // Brings the picker in line with the state. A state without a loaded category leaves the
    // widgets as they stand.
    void render(const TaskMasterState &s) {
        const auto *l = s.loaded();
        if (!l) return;
        _title->setText(l->title);
        _toggleAll->setText(l->selectedUids.isEmpty() ? tr4("select_all") : tr4("reset_all"));
        _create->setEnabled(!l->selectedUids.isEmpty());
        QStringList uids;
        for (const TaskElement &item : l->items) uids << item.uid;
        // The uids are compared in order, so a tick or a new date keeps the rows and their scroll
        // position, while another set of tasks or another order builds them again.
        if (uids != _shownUids) {
            // Another category: its rows anew.
            for (TaskMasterRowView *r : std::as_const(_rowViews)) {
                r->hide();
                // Deleted later and not at once, since a state change can start inside a signal of
                // one of these very rows. Hiding takes them out of sight until then.
                r->deleteLater();
            }
            // The loop below frees the layout items, the old trailing stretch among them. It
            // doesn't free the row widgets, which were handed to deleteLater above.
            _rowViews.clear();
            while (QLayoutItem *i = _rows->takeAt(0)) delete i;
            for (const TaskElement &item : l->items) {
                auto *row = new TaskMasterRowView(_rows->parentWidget());
                // Copied for the handler, because item refers into a state that later states
                // replace.
                const QString uid = item.uid;
                connect(row, &QAbstractButton::clicked, this, [this, uid] { _cubit->toggleItem(uid); });
                // Holding the bare row pointer works here because the sender is the row's own
                // child: once the row is deleted, the chip and this connection are gone too.
                connect(row->dateChip(), &QPushButton::clicked, this, [this, row] {
                    async::detach(pickDate(row->item(), row->dateChip()), QStringLiteral("Task master date"));
                });
                connect(row->repeatChip(), &QPushButton::clicked, this, [this, row] {
                    async::detach(pickRepeat(row->item(), row->repeatChip()), QStringLiteral("Task master repeat"));
                });
                connect(row->projectChip(), &QPushButton::clicked, this, [this, row] {
                    async::detach(pickProject(row->item(), row->projectChip()),
                                  QStringLiteral("Task master project"));
                });
                _rows->addWidget(row);
                _rowViews << row;
            }
            // Takes up the spare height, so a short list stays at the top.
            _rows->addStretch(1);
            _shownUids = uids;
        }
        // After the check above there is one row per item in the same order, so index i means the
        // same task in both lists.
        for (int i = 0; i < l->items.size() && i < _rowViews.size(); ++i) {
            const TaskElement &item = l->items[i];
            // A task without a project of its own shows the category's title on its project chip.
            // The last row gets no divider: of three rows, the first two have one.
            _rowViews[i]->present(item, item.projectUid.isEmpty() ? l->title : item.projectName,
                               l->isSelected(item.uid), i + 1 < l->items.size());
        }
    }
    // Takes the task by value: the coroutine outlives the click, and the row's own copy may be
    // overwritten while the dialog is open.
    QCoro::Task<> pickDate(TaskElement item, QWidget *anchor) {
        QPointer<TaskMasterPicker> self(this);
        auto job = pickers::showDatePickerDialog(anchor, item.termBegin, item.termEnd);
        const auto term = co_await std::move(job);
        // The picker may be destroyed during the wait, so self is tested before _cubit, a member,
        // is touched. An empty answer leaves the dates alone.
        if (!self || !term) co_return;
        _cubit->selectDate(term->termBegin, term->termEnd, item.uid);
    }
    // The dialog works on a RepeatMap, so the task's repeatInfo and isRepeated are converted on
    // the way in and the answer is converted back for the cubit.
    QCoro::Task<> pickRepeat(TaskElement item, QWidget *anchor) {
        QPointer<TaskMasterPicker> self(this);
        auto job = pickers::showRepeatPickerDialog(
                anchor, pickers::RepeatMap::fromRepeatInfo(item.repeatInfo, item.isRepeated));
        const auto map = co_await std::move(job);
        if (!self || !map) co_return;
        _cubit->selectRepeat(map->toRepeatInfo(), item.uid);
    }
    // Waits twice, first for the user's own projects and then for the dialog, and checks after
    // each wait that the picker still exists.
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
        // The answer has two levels: an empty outer one is a dismissal, an empty inner one is
        // Reset. Choosing the project the task already has calls nothing.
        if (!*answer) _cubit->revertProject(item.uid);
        else if ((*answer)->uid != item.projectUid) _cubit->selectProject(**answer, item.uid);
    }
    std::shared_ptr<TaskMasterCubit> _cubit;
    std::shared_ptr<ProjectsService> _projects;
    QLabel *_title;
    QPushButton *_toggleAll;
    QVBoxLayout *_rows;
    QPushButton *_create;
    // Entry i shows item i of the loaded state. The rows belong to their Qt parent, so clearing
    // the list frees none of them.
    QList<TaskMasterRowView *> _rowViews;
    // The uids the present rows were built for. It has to be set together with _rowViews, or
    // render() would keep rows that belong to other tasks.
    QStringList _shownUids;
};

// Runs one visit to the picker from load to creation. The parameters are taken by value so the
// cubit and the service stay alive across the waits, and the card is a QPointer because the page
// may close meanwhile.
QCoro::Task<> openPicker(QPointer<QWidget> card, std::shared_ptr<TaskMasterCubit> cubit,
                         std::shared_ptr<ProjectsService> projects, TaskMasterCategory category) {
    // Loaded before the route is pushed, so the picker is built for the category just clicked and
    // not for the one before.
    cubit->loadCategory(category);
    kit::Navigator *nav = card ? kit::Navigator::rootOf(card) : nullptr;
    if (!nav) co_return;
    auto *route = new kit::PopupRoute(
            [cubit, projects](QWidget *parent) { return new TaskMasterPicker(cubit, projects, parent); },
            [](QSize layer, QWidget *content) {
                // Centres the picker with at least 24 px free on each side. A layer of 1000 by 800
                // gives 560 by 680 at (220, 60), and one of 500 by 600 gives 452 by 540 at (24,
                // 30).
                const int w = std::min(560, layer.width() - 48);
                const int h = std::min(int(layer.height() * 0.9), 680);
                return QRect((layer.width() - w) / 2, (layer.height() - h) / 2, w, h);
            },
            QStringLiteral("task_master_picker"));
    auto done = nav->push(route);
    const QVariant result = co_await done;
    // Only "Create tasks" creates: a dismissed picker changes nothing.
    if (!card || result.toBool() != true) co_return;
    // The result isn't read here. Success or failure reaches the user through the state watcher
    // set up in makeTaskMasterScreen.
    auto job = cubit->createTasks();
    co_await std::move(job);
}

} // namespace

// Rounds up, so a column is at most 336 px wide: 336 gives 1, 337 gives 2 and 1000 gives 3. The
// floor of 1 covers a width of 0, since the grid divides by this number.
int taskMasterColumns(int width) { return std::max(1, int(std::ceil(width / 336.0))); }

// Returns null when one of the services is not registered, so the caller has to check. The test
// comes before any widget is made, which leaves nothing to clean up.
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
        // darker(104) lowers the brightness by about 4 percent, a faint change under the pointer.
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
        // A radius of 16 on a 32 px square makes it a full circle.
        circle->setStyleSheet(QStringLiteral("background: %1; border-radius: 16px;")
                                      .arg(kit::withOpacity(colour, 0.15).name(QColor::HexArgb)));
        col->addWidget(circle, 0, Qt::AlignHCenter);
        auto *title = new QLabel(TaskMasterData::title(look.category), c);
        title->setObjectName(QStringLiteral("TaskMasterCategoryTitle"));
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        title->setFont(kit::kitFont(16, 400));
        // Keeps a long wrapped title within the fixed card: 24 of margins, 32 of circle, 44 of
        // title and at most three gaps of 12 come to 136 of the 160 px.
        title->setMaximumHeight(44);
        col->addWidget(title);
        col->addStretch(1);
        const TaskMasterCategory category = look.category;
        QObject::connect(c, &QPushButton::clicked, c, [c, cubit, projects, category] {
            async::detach(openPicker(QPointer<QWidget>(c), cubit, projects, category), QStringLiteral("Task master"));
        });
        cards << c;
    }
    // Places the cards row by row for the grid's present width. With 3 columns, card 7 (counted
    // from 0) goes to row 2, column 1.
    auto lay = [grid, gridLayout, cards] {
        const int columns = taskMasterColumns(grid->width());
        // Each card is taken out first, as adding it again would leave it in the layout twice.
        for (QWidget *c : cards) gridLayout->removeWidget(c);
        for (int i = 0; i < cards.size(); ++i) gridLayout->addWidget(cards[i], i / columns, i % columns);
        // Columns no longer in use go back to stretch 0. Otherwise, after a change from 3 columns
        // to 2, the empty third would still claim its share of the width.
        for (int cIdx = 0; cIdx < int(cards.size()); ++cIdx) gridLayout->setColumnStretch(cIdx, cIdx < columns ? 1 : 0);
    };
    struct Relayout final : QObject {
        std::function<void()> fn;
        // No real column count is -1, so the first resize lays the cards out whatever the width.
        // After that just a changed count does.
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
            // Returning false lets the grid handle the resize itself as well.
            return false;
        }
    };
    // The filter is a child of the grid and is deleted with it. The cast in eventFilter relies on
    // its being installed on widgets alone.
    grid->installEventFilter(new Relayout(grid, lay));
    // Puts the cards into the layout before the first resize arrives, so the grid has a size to
    // ask for from the start.
    lay();
    column->addWidget(grid);
    column->addStretch(1);
    // The body has had no parent so far. The scroll area takes ownership of it here, once its
    // layout is filled.
    scroll->setWidget(body);
    // States that carry no outcome, such as a tick or a loaded category, pass without a message.
    // closeScreen is false in both cases, so the user stays on the wizard and can open another
    // category.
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

// Both ends have to be set for a formatted date. If either still equals its empty marker, the
// caption is the plain "date".
QString taskMasterDateTitle(const QDateTime &begin, const QDateTime &end) {
    if (begin == emptyTaskBegin() || end == emptyTaskEnd()) return tr4("date");
    return DateFormatService::getDate(begin, end);
}

} // namespace vel::training
