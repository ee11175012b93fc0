/*
 * Builds and paints the tasks side column: section rows, colleagues and three project trees.
 * setData compares the shape of the new data with that of the rows; the same shape changes figures
 * in place, another one goes through rebuild. A rebuild plans steps into _next, runs them at once
 * or in timer slices, and install then swaps the finished widgets into the layout. Until that swap
 * the former rows stay usable, and _next, not _shape or _arguments, describes the rows under way.
 * Clicks leave as signals, and row names link widgets, figures and arguments.
 */
#include "desktop_ui/tasks_pane/tasks_navigation.h"

#include "core/async/release.h"
#include "core/theme/qt_theme.h"
#include "desktop_ui/menus/desktop_dropdown.h"
#include "desktop_ui/tasks_pane/overview_tiles.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/motion.h"
#include "screens/widgets/kit/turns.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

namespace vel::tasks_pane {

// Works on its own copy. With showOverdue off, the input progress 3, overdue 2, unread 0,
// unassembled without a count gives unassembled, progress, tagsAndColors: overdue is removed,
// unread has nothing to show, the inbox stays even when empty and moves to the front, and the tags
// entry is added last.
QList<PriorityElement> overviewSections(QList<PriorityElement> loaded, bool showOverdue) {
    if (!showOverdue)
        loaded.erase(std::remove_if(loaded.begin(), loaded.end(),
                                    [](const PriorityElement &e) { return e.type == PriorityType::overdue; }),
                     loaded.end());
    QList<PriorityElement> out;
    for (const PriorityElement &e : loaded)
        if (e.type == PriorityType::unassembled || e.count.value_or(0) + e.notesCount.value_or(0) > 0) out << e;
    const auto inbox = std::find_if(out.begin(), out.end(),
                                    [](const PriorityElement &e) { return e.type == PriorityType::unassembled; });
    if (inbox != out.end() && inbox != out.begin()) {
        // Copied before the erase, which invalidates the iterator and removes the element it
        // points to.
        const PriorityElement first = *inbox;
        out.erase(inbox);
        out.prepend(first);
    }
    PriorityElement tags;
    tags.type = PriorityType::tagsAndColors;
    out << tags;
    return out;
}

// The names do not match one to one: completed opens the readyToApprove list and sharedToMe the
// shared one. The return after the switch serves values outside the enumerators and falls back to
// the inbox.
TaskType listTypeOf(PriorityType type) {
    switch (type) {
    case PriorityType::progress: return TaskType::progress;
    case PriorityType::overdue: return TaskType::overdue;
    case PriorityType::unread: return TaskType::unread;
    case PriorityType::unassembled: return TaskType::unassembled;
    case PriorityType::inFocus: return TaskType::inFocus;
    case PriorityType::completed: return TaskType::readyToApprove;
    case PriorityType::sharedToMe: return TaskType::shared;
    case PriorityType::paused: return TaskType::paused;
    case PriorityType::tagsAndColors: return TaskType::tagsAndColors;
    }
    return TaskType::unassembled;
}

namespace {
const char *sectionKey(PriorityType type) {
    switch (type) {
    case PriorityType::progress: return "tp_section_progress";
    case PriorityType::overdue: return "tp_section_overdue";
    case PriorityType::unread: return "tp_section_unread";
    case PriorityType::unassembled: return "tp_section_inbox";
    case PriorityType::inFocus: return "tp_section_in_focus";
    case PriorityType::completed: return "tp_section_ready";
    case PriorityType::sharedToMe: return "tp_section_shared";
    case PriorityType::paused: return "tp_section_paused";
    case PriorityType::tagsAndColors: return "tp_section_tags_and_colors";
    }
    return "tp_section_inbox";
}
} // namespace

QString sectionLabel(PriorityType type) { return kit::loc(QString::fromLatin1(sectionKey(type))); }

QString sectionIcon(PriorityType type) {
    switch (type) {
    case PriorityType::progress: return QStringLiteral("assets/icons/clock.svg");
    case PriorityType::overdue: return QStringLiteral("assets/icons/flag.svg");
    case PriorityType::unread: return QStringLiteral("assets/icons/message.svg");
    case PriorityType::unassembled: return QStringLiteral("assets/icons/check_circle.svg");
    case PriorityType::inFocus: return QStringLiteral("assets/icons/star.svg");
    case PriorityType::completed: return QStringLiteral("assets/icons/check_status.svg");
    case PriorityType::sharedToMe: return QStringLiteral("assets/icons/share.svg");
    case PriorityType::paused: return QStringLiteral("assets/icons/pause.svg");
    case PriorityType::tagsAndColors: return QStringLiteral("assets/icons/colors.svg");
    }
    return {};
}

// Decides whether two arguments open the same list, which is what highlights a row. After the
// type, the first kind of detail that either side carries settles it: entity uid, then person,
// then date. Two project arguments with one uid match even if the project was renamed in between.
bool sameList(const TaskArgument &a, const TaskArgument &b) {
    if (a.taskType != b.taskType) return false;
    // Testing with "or" matters: when just one side has the detail, the two differ instead of
    // falling through to the looser checks below.
    if (a.entityUid() || b.entityUid()) return a.entityUid() == b.entityUid();
    if (a.person() || b.person()) return a.person() && b.person() && a.person()->email == b.person()->email;
    // The time of day is left out, so two moments of one day name the same list.
    if (a.date() || b.date()) return a.date() && b.date() && a.date()->date() == b.date()->date();
    return true;
}

// ---- NavRow ----

NavRow::NavRow(QString icon, QString label, qint64 count, bool bold, QWidget *parent)
    : QAbstractButton(parent), _icon(std::move(icon)), _label(std::move(label)), _count(count), _bold(bold) {
    setCursor(Qt::PointingHandCursor);
    // The label is painted by hand and not set as the button's text, so assistive tools get it
    // from here; setFigures has to keep it in step.
    setAccessibleName(_label);
    setFixedHeight(36);
}

// Called for the section and colleague rows on a figures refresh; the early return spares
// unchanged rows a repaint.
void NavRow::setFigures(const QString &label, qint64 count, bool bold) {
    if (label == _label && count == _count && bold == _bold) return;
    _label = label;
    _count = count;
    _bold = bold;
    setAccessibleName(_label);
    update();
}

void NavRow::setSelected(bool on) {
    if (_selected == on) return;
    changeLook([&] { _selected = on; });
    // The open list's row is the one a screen reader calls selected.
    kit::a11y::setSelected(this, on);
    update();
}

// Chooses between the two ways paintEvent draws the row. A dayNumber of 0 or less draws no number
// on the icon. Calling it again is harmless, which the column's minute timer relies on.
void NavRow::setMenuItemLook(bool on, int dayNumber) {
    _menuLook = on;
    _day = dayNumber;
    update();
}

using kit::menu_item::kChangeMs;
using kit::menu_item::kGap;
using kit::menu_item::kIconBox;
using kit::menu_item::kSide;

// The fill the row is heading for in its present state. Selection wins over hover, so moving the
// pointer over the open list's row does not change its colour.
QColor NavRow::targetFill() const {
    if (_selected)
        return kit::role(AppColorRole::macNavigationSelection,
                         kit::withOpacity(kit::role(AppColorRole::iconPrimaryOrange500), 0.14));
    if (_hover) return kit::role(AppColorRole::hoverBackground, kit::withOpacity(kit::textColor(), 0.06));
    return Qt::transparent;
}
QColor NavRow::targetLabel() const {
    return _selected ? kit::role(AppColorRole::textPrimaryOrange500, kit::primaryColor())
                     : kit::role(AppColorRole::macNavigationText, kit::textColor());
}
QColor NavRow::targetIcon() const {
    return _selected ? kit::role(AppColorRole::iconPrimaryOrange500, kit::primaryColor())
                     : kit::role(AppColorRole::macNavigationIcon, kit::textColor());
}
// These three give the colour to paint now: a blend from the colour held when the last change
// began to the target of the present state, with _t running from 0 to 1. At rest _t is 1.
QColor NavRow::fillColor() const { return kit::menu_item::mix(_fromFill, targetFill(), _t); }
QColor NavRow::labelColor() const { return kit::menu_item::mix(_fromLabel, targetLabel(), _t); }
QColor NavRow::iconColor() const { return kit::menu_item::mix(_fromIcon, targetIcon(), _t); }

// Runs a state change and fades the colours from the old look to the new one. The apply function
// must do nothing but set the state the target colours read. Rows without the menu look, and rows
// not visible, change at once.
void NavRow::changeLook(const std::function<void()> &apply) {
    if (!_menuLook || !isVisible()) {
        apply();
        _t = 1;
        return;
    }
    // The change starts from what shows now, even half-way through an earlier one.
    _fromFill = fillColor();
    _fromLabel = labelColor();
    _fromIcon = iconColor();
    apply();
    // The animation still running is dropped, so that two of them do not write _t in turn.
    if (_change) _change->deleteLater();
    _t = 0;
    // The callbacks may outlive the row, so they reach it through a guarded pointer.
    QPointer<NavRow> self(this);
    _change = kit::animate(
            this, 0, 1, kChangeMs, QEasingCurve::InOutCubic,
            [self](double t) {
                if (!self) return;
                self->_t = t;
                self->update();
            },
            [self] {
                if (self) self->_t = 1;
            });
    // With no animation to drive _t, it would stay at 0 and the row would keep its former colours.
    if (!_change) _t = 1;
}

// The drawing of rows with the menu look. It lays out from both ends: the icon from the left, the
// more button's space and the count from the right; the label gets what remains and is elided to
// fit.
void NavRow::paintMenuItem(QPainter &p) {
    const QRectF r = QRectF(rect()).adjusted(_indent, 1, 0, -1);
    if (const QColor fill = fillColor(); fill.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(r, 6, 6);
        p.fillPath(path, fill);
    }
    const QRectF box(r.left() + kSide, r.center().y() - kIconBox / 2.0, kIconBox, kIconBox);
    const QRectF iconRect(box.center().x() - 12, box.center().y() - 12, 24, 24);
    if (!_icon.isEmpty() && kit::hasIcon(_icon)) kit::paintIcon(p, iconRect, _icon, QSize(24, 24), iconColor());
    // The number is drawn over the icon and moved down by 1.5 pixels from its centre.
    if (_day > 0) {
        p.setFont(kit::kitFont(12, 500));
        p.setPen(kit::role(AppColorRole::textWhite, Qt::white));
        p.drawText(iconRect.translated(0, 1.5), Qt::AlignCenter, QString::number(_day));
    }
    // Keeps the 24 pixel more button and its 6 pixel margin free. From here right moves leftwards
    // as things are placed, so the count has to be laid out before the label.
    double right = (_moreButton ? r.right() - 24 - 6 : r.right()) - kSide;
    if (_count > 0) {
        const QString count = QString::number(_count);
        const QFont f = kit::kitFont(12);
        const int w = QFontMetrics(f).horizontalAdvance(count);
        p.setFont(f);
        p.setPen(kit::role(AppColorRole::macNavigationText, kit::textColor()));
        p.drawText(QRectF(right - w, r.top(), w, r.height()), Qt::AlignVCenter | Qt::AlignRight, count);
        right -= w + kGap;
    }
    const QFont f = kit::kitFont(14, _bold ? 600 : 400);
    p.setFont(f);
    p.setPen(labelColor());
    const double left = box.right() + kGap;
    // In a very narrow row the space left can be negative; the width is then held at 0.
    const QRectF labelRect(left, r.top(), std::max(0.0, right - left), r.height());
    p.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(_label, Qt::ElideRight, int(labelRect.width())));
}

// The first call makes the button, later calls only replace the action. The click handler reads
// _moreAction at the time of the click, so the column can renew the action on a figures refresh
// without connecting again.
void NavRow::setMoreAction(std::function<void(QWidget *)> action) {
    _moreAction = std::move(action);
    if (!_moreButton) {
        _moreButton = new QToolButton(this);
        _moreButton->setObjectName(QStringLiteral("NavRowMoreButton"));
        _moreButton->setAutoRaise(true);
        _moreButton->setFixedSize(24, 24);
        _moreButton->setIconSize(QSize(20, 20));
        _moreButton->setCursor(Qt::PointingHandCursor);
        _moreButton->setToolTip(kit::loc(QStringLiteral("tp_more")));
        _moreButton->setAccessibleName(kit::loc(QStringLiteral("tp_more")));
        _moreButton->setIcon(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/more.svg"), QSize(20, 20),
                                                   kit::role(AppColorRole::detailGrey500, kit::hintColor()), 2.0)));
        connect(_moreButton, &QToolButton::clicked, this, [this] {
            if (_moreAction) _moreAction(_moreButton);
        });
    }
    // In a row 240 wide and 36 high this gives x 210 and y 6. resizeEvent repeats the sum, since
    // the row usually gets its final width after the button was made.
    _moreButton->move(width() - 24 - 6, (height() - 24) / 2);
    update();
}

void NavRow::resizeEvent(QResizeEvent *e) {
    QAbstractButton::resizeEvent(e);
    if (_moreButton) _moreButton->move(width() - 24 - 6, (height() - 24) / 2);
}

// A right press opens the same menu as the more button, but with the row itself as the anchor. It
// does not go on to the button class, so it cannot count as a click that opens the list.
void NavRow::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::RightButton && _moreAction) {
        e->accept();
        _moreAction(this);
        return;
    }
    QAbstractButton::mousePressEvent(e);
}

void NavRow::enterEvent(QEnterEvent *) {
    // The hover flag goes through changeLook, so that the fade can start from the colours shown
    // before it changed. The update after it is needed for rows that change without an animation.
    changeLook([this] { _hover = true; });
    update();
}
void NavRow::leaveEvent(QEvent *) {
    changeLook([this] { _hover = false; });
    update();
}

void NavRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_menuLook) {
        paintMenuItem(p);
        return;
    }
    const QRectF r = QRectF(rect()).adjusted(_indent, 1, 0, -1);
    // Selected: the navigation selection fill and the accent label; hovered: the hover fill.
    if (_selected || _hover) {
        QColor bg = _selected ? kit::role(AppColorRole::macNavigationSelection,
                                          kit::withOpacity(kit::role(AppColorRole::iconPrimaryOrange500), 0.14))
                              : kit::role(AppColorRole::hoverBackground, kit::withOpacity(kit::textColor(), 0.06));
        QPainterPath path;
        path.addRoundedRect(r, 6, 6);
        p.fillPath(path, bg);
    }
    const QRectF iconRect(r.left() + 6, r.center().y() - 12, 24, 24);
    if (_ring) {
        // The colleague's picture in its ring: red for tasks given to the user, green for tasks
        // the user gave.
        const QColor ring = kit::role(*_ring, kit::primaryColor());
        p.setPen(QPen(ring, 1.5));
        p.setBrush(kit::withOpacity(ring, 0.12));
        p.drawEllipse(iconRect.adjusted(0.75, 0.75, -0.75, -0.75));
        if (!_icon.isEmpty() && kit::hasIcon(_icon)) kit::paintIcon(p, iconRect, _icon, QSize(14, 14), ring);
    } else if (!_icon.isEmpty() && kit::hasIcon(_icon)) {
        kit::paintIcon(p, iconRect, _icon, QSize(20, 20),
                       kit::role(AppColorRole::iconPrimaryOrange500, kit::primaryColor()));
    }
    QString badge;
    if (_count > 0) badge = QString::number(_count);
    QFont badgeFont = kit::kitFont(12, 500);
    // At least 22 wide, otherwise the number's width plus 12: a number 7 pixels wide gets 22, one
    // of 20 gets 32. Without a count the width is 0 and the label takes the space.
    const int badgeWidth = badge.isEmpty() ? 0 : std::max(22, QFontMetrics(badgeFont).horizontalAdvance(badge) + 12);
    QFont f = kit::kitFont(14, _bold ? 600 : 400);
    p.setFont(f);
    const QColor navigationText = kit::role(AppColorRole::macNavigationText, kit::textColor());
    p.setPen(_selected ? kit::role(AppColorRole::textPrimaryOrange500, kit::primaryColor()) : navigationText);
    // Example for a row 240 wide without indent, with a more button and a badge of 22: the icon
    // ends at 30, the label starts at 38 and is 240 - 30 - 8 - 22 - 14 - 30 = 136 wide, so it ends
    // at 174. The badge below starts at 210 - 8 - 22 = 180, clear of the label.
    const QRectF textRect(iconRect.right() + 8, r.top(),
                          r.width() - iconRect.right() - 8 - badgeWidth - 14 - (_moreButton ? 30 : 0), r.height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(_label, Qt::ElideRight, int(textRect.width())));
    const double end = _moreButton ? r.right() - 24 - 6 : r.right();
    if (!badge.isEmpty()) {
        const QRectF b(end - 8 - badgeWidth, r.center().y() - 10, badgeWidth, 20);
        p.setFont(kit::kitFont(12, 400));
        p.setPen(navigationText);
        p.drawText(b, Qt::AlignCenter, badge);
    }
}

// ---- TasksNavigationColumn ----

TasksNavigationColumn::TasksNavigationColumn(QWidget *parent)
    : QWidget(parent), _favoriteDrag(std::make_shared<DragAndDropState>()),
      _projectDrag(std::make_shared<DragAndDropState>()), _expanded(std::make_shared<overview::CursorController>()) {
    setObjectName(QStringLiteral("TasksNavigationColumn"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 16);
    _column->setSpacing(0);
    // Single shot with interval 0: one timeout runs one slice, and runSlice starts the timer again
    // while work is left. The event loop handles input and paints in between.
    _slices.setSingleShot(true);
    _slices.setInterval(0);
    connect(&_slices, &QTimer::timeout, this, [this] { runSlice(); });
    // Today's icon carries the day of the month: looked at every minute, so it turns at midnight.
    auto *dayTick = new QTimer(this);
    dayTick->setInterval(60 * 1000);
    connect(dayTick, &QTimer::timeout, this, [this] {
        // Looked up by name on each tick and not kept as a pointer, because a rebuild replaces the
        // row, and with Today switched off there is none.
        if (NavRow *today = row(QStringLiteral("section_today")))
            today->setMenuItemLook(true, QDate::currentDate().day());
    });
    dayTick->start();
    rebuild();
}

void TasksNavigationColumn::setData(const TasksNavData &data) {
    // New figures for the same rows (a count refresh after a sync, mostly) change the rows where
    // they stand; anything else builds the column again.
    if (_building) {
        // Figures for the rows under way are shown once they are in place.
        const bool samePending = _data.loaded && data.loaded && _next.shape == shapeOf(data);
        // The comparison above used _next.shape, because _shape still describes the rows on
        // screen. It also had to come first, since takeData overwrites _data and its loaded flag.
        takeData(data);
        if (!samePending) return rebuild();
        // Steps already run made their rows with the former counts, so install applies the figures
        // once more after the rows are in place.
        _figuresChanged = true;
        return;
    }
    // The two loaded flags keep the step from an empty column to a filled one, or back, from
    // passing as a mere change of figures.
    const bool sameRows = _data.loaded && data.loaded && _shape == shapeOf(data);
    takeData(data);
    if (!sameRows) return rebuild();
    applyFigures();
}

void TasksNavigationColumn::takeData(const TasksNavData &data) {
    // The figures shown before were read on a worker: they are let go there too (freed here, they
    // could hold the loop while the allocator hands their pages back).
    async::releaseOnWorker(std::exchange(_data, data));
}

// Expects _data to have the shape of the installed rows. It finds them by name, sets label, count
// and weight, and hands the trees their new lists. A name that is not found is skipped.
void TasksNavigationColumn::applyFigures() {
    for (const PriorityElement &e : overviewSections(_data.priorities, _data.showOverdue))
        if (NavRow *r = row(sectionRowName(e.type)))
            r->setFigures(sectionLabel(e.type), e.count.value_or(0), e.unreadCount != 0);
    auto people = [this](const QList<EmployeeElement> &list, const QString &prefix, bool byMe) {
        for (const EmployeeElement &e : list)
            if (NavRow *r = row(prefix + e.email)) {
                r->setFigures(personLabel(e), e.taskCount, e.unread);
                // The action holds a copy of the colleague, so it is renewed here; the menu would
                // otherwise open with the figures from when the row was made.
                r->setMoreAction([this, e, byMe](QWidget *anchor) { Q_EMIT colleagueMenuRequested(e, byMe, anchor); });
            }
    };
    people(_data.toMe, QStringLiteral("toMe_"), false);
    people(_data.byMe, QStringLiteral("byMe_"), true);
    refreshTiles();
}

// Keeps what follows the first dot of the type's name, so a name ending in ".progress" gives
// "section_progress". Building and refreshing both use this, as the name is the key by which the
// row and its argument are found.
QString TasksNavigationColumn::sectionRowName(PriorityType type) {
    return QStringLiteral("section_") + priorityTypeName(type).section(QLatin1Char('.'), 1);
}

// A name of blanks alone counts as missing, and the e-mail stands in for it.
QString TasksNavigationColumn::personLabel(const EmployeeElement &e) {
    return e.name.trimmed().isEmpty() ? e.email : e.name;
}

// Two equal shapes mean the present widgets can show the new data. Counts are left out on purpose;
// anything that adds, removes, reorders or renames a section or colleague row has to be in here,
// or setData would keep stale rows.
QStringList TasksNavigationColumn::shapeOf(const TasksNavData &data) const {
    // What the column's widgets stand for, figures aside.
    QStringList out{QString::number(int(_showToday)), QString::number(int(_addProjectShown))};
    for (const PriorityElement &e : overviewSections(data.priorities, data.showOverdue)) out << sectionRowName(e.type);
    for (const auto *list : {&data.toMe, &data.byMe}) {
        // The separator tells the two lists apart: without it, a single colleague moving from toMe
        // to byMe would give the same shape.
        out << QStringLiteral("|");
        for (const EmployeeElement &e : *list) out << e.email << personLabel(e);
    }
    // For a tree it matters only whether it has projects at all, which decides on its caption and
    // widget. Changes inside a list reach the tree through refreshTiles.
    for (const auto *list : {&data.favorites, &data.projects, &data.shared})
        out << (list->isEmpty() ? QStringLiteral("-") : QStringLiteral("+"));
    return out;
}

void TasksNavigationColumn::setShowToday(bool on) {
    if (_showToday == on) return;
    _showToday = on;
    rebuild();
}

// Makes the caption as a child of the column but outside its layout; it waits in _next.widgets,
// and install shows it.
void TasksNavigationColumn::addCaption(const QString &text, bool withAdd) {
    auto *caption = new QLabel(text, this);
    caption->setObjectName(QStringLiteral("NavCaption"));
    caption->setFont(kit::kitFont(12, 600));
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::hintColor())));
    caption->setContentsMargins(6, 14, 6, 4);
    if (!withAdd) {
        _next.widgets << caption;
        return;
    }
    // "My projects" with its add button: a new top-level project.
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("NavCaptionRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The row takes over the caption, so that deleting the row on a later rebuild takes the label
    // and the button with it.
    caption->setParent(row);
    layout->addWidget(caption, 1);
    auto *add = new kit::IconButton(QStringLiteral("assets/icons/add.svg"), 16, QSize(24, 24), row);
    add->setObjectName(QStringLiteral("AddProject"));
    add->setTintRole(AppColorRole::foregroundIcon);
    add->setToolTip(kit::loc(QStringLiteral("pk_add_project")));
    add->setCursor(Qt::PointingHandCursor);
    add->setFocusPolicy(Qt::TabFocus);
    connect(add, &QAbstractButton::clicked, this, [this] { Q_EMIT addProjectRequested(); });
    layout->addWidget(add, 0, Qt::AlignBottom);
    _next.widgets << row;
}

// The name must be unique in the column, as it is the key of _next.arguments and of later lookups.
// A null argument marks the tags and colours row, whose click sends a signal of its own. The
// shared argument is held by the click handler, so it stays valid after _arguments is replaced.
NavRow *TasksNavigationColumn::addRow(const QString &name, const QString &icon, const QString &label, qint64 count,
                                      bool bold, std::shared_ptr<const TaskArgument> argument) {
    auto *r = new NavRow(icon, label, count, bold, this);
    r->setObjectName(name);
    _next.arguments.insert(name, argument);
    connect(r, &QAbstractButton::clicked, this, [this, argument] {
        if (argument) Q_EMIT filterSelected(argument);
        else Q_EMIT tagsAndColorsSelected();
    });
    _next.widgets << r;
    return r;
}

// Makes a tree, or gives an existing one new options and items. The tiles parameter refers to the
// column's own member, so a tree made here is kept there at once. With place it also joins the
// rows under way; refreshTiles passes false because its trees are already in the layout, and a
// fresh tree is placed by growTree when complete.
void TasksNavigationColumn::addProjects(QPointer<overview::OverviewTiles> &tiles, const QList<ProjectElement> &list,
                                        const QString &prefix, bool shared, bool favorites, bool place,
                                        bool rowsLater) {
    using namespace overview;
    OverviewOptions o;
    o.rowPrefix = prefix;
    o.navigationStyle = true;
    o.showHoverActions = true;
    o.isFavoritesList = favorites;
    o.isLastBlock = true;
    o.cursor = _expanded;
    o.dragLock = _dragLock;
    // Own projects reorder and nest; favourites only reorder; shared projects stay put.
    o.isDraggable = !shared;
    o.allowNesting = !shared && !favorites;
    // An item is taken only by a tree of its own kind: favourite entries stay among favourites,
    // and other entries stay out of them.
    o.canAcceptItem = [favorites](const OverviewItem &i) { return i.favoriteEntry == favorites; };
    for (auto it = _data.projectCounts.begin(); it != _data.projectCounts.end(); ++it)
        o.counters.insert(it.key(), it.value());
    // The trees mark the open project by this uid and not through NavRow::setSelected, so a change
    // of the open project needs the options set again.
    if (_selected && _selected->taskType == TaskType::project)
        if (auto uid = _selected->entityUid()) o.selectedUid = *uid;
    o.leadingBuilder = [](const OverviewItem &i, QSize size) {
        // A missing or unreadable colour string gives an invalid QColor, and the theme's orange is
        // used in its place.
        const QColor tint = QColor::fromString(i.color).isValid()
                ? QColor::fromString(i.color)
                : kit::role(AppColorRole::iconOrange500, kit::primaryColor());
        // A project someone shares with the user shows the shared folder.
        return kit::iconPixmap(i.shared ? QStringLiteral("assets/icons/upd_share_folder.svg")
                                        : QStringLiteral("assets/icons/project.svg"),
                               size, tint, 2.0);
    };
    // The handlers below live in the tree's options, so they check that the column still exists
    // before they use it.
    QPointer<TasksNavigationColumn> self(this);
    o.onOpen = [self](const OverviewItem &i) {
        if (!self) return;
        // Looked up at the time of the click, so the list opens with the project as last loaded. A
        // uid that is no longer there opens nothing.
        if (auto p = self->projectOf(i.uid))
            Q_EMIT self->filterSelected(std::make_shared<const TaskArgument>(TaskType::project, *p));
    };
    // The item comes by value, so the coroutine owns it. The captures belong to the lambda object
    // and not to the coroutine; nothing is awaited here, and an await added later should be
    // followed by local copies only.
    o.onItemAction = [self, shared, favorites](OverviewItem i, QList<int>) -> QCoro::Task<> {
        if (!self) co_return;
        QWidget *row = nullptr;
        for (NavRow *r : self->rows())
            if (r->objectName().endsWith(i.uid)) row = r;
        auto p = self->projectOf(i.uid);
        // A shared project can also stand among the favourites, where the shared parameter is
        // false, so the project's own flag is asked too. The anchor is null when no row matches.
        Q_EMIT self->projectMenuRequested(i.uid, shared || (p && p->sharedProject), favorites, row);
        co_return;
    };
    o.onCollapsedChanged = [self](const QString &uid, bool collapsed) {
        if (self) Q_EMIT self->projectCollapsed(uid, collapsed);
    };
    // Favourites have a drag state of their own; the own and the shared projects use one together.
    // The shared tree gets no drop handler below.
    o.config.dragAndDropState = favorites ? _favoriteDrag : _projectDrag;
    if (!shared)
        o.config.onAcceptWithDetails = [self, favorites](const OverviewDropRequest &r) {
            if (!self) return;
            if (favorites) Q_EMIT self->favoriteDropped(r.selectedItemUID, r.insertPos);
            else Q_EMIT self->projectDropped(r.selectedItemUID, r.parentUid, r.insertPos);
        };
    QList<OverviewItem> items = favorites ? favoriteItems(list) : projectItems(list);
    // Set on the items because the icon builder above picks the shared folder by this flag.
    if (shared)
        for (OverviewItem &i : items) i.shared = true;
    if (!tiles) {
        tiles = new OverviewTiles(items, o, this, rowsLater);
        tiles->setObjectName(favorites        ? QStringLiteral("favorite_projects")
                                     : shared ? QStringLiteral("shared_projects")
                                              : QStringLiteral("my_projects"));
    } else {
        tiles->setOptions(o);
        tiles->setItems(items);
    }
    if (place) _next.widgets << tiles.data();
}

// Adds rows to a new tree and queues itself again until buildMore reports that nothing is left.
// The guarded pointer ends the chain if the tree is deleted between two steps.
void TasksNavigationColumn::growTree(QPointer<overview::OverviewTiles> tiles) {
    if (!tiles) return;
    // A handful of rows a step: with many projects, making and polishing a whole tree takes
    // longer than a turn may.
    constexpr int kTreeStep = 2;
    const qsizetype from = tiles->tiles().size();
    const bool more = tiles->buildMore(kTreeStep);
    const QList<overview::OverviewTile *> made = tiles->tiles();
    // Polishing costs time as well, so the rows just made are polished within this step and not
    // all together when the column is shown.
    for (qsizetype i = from; i < made.size(); ++i) made[i]->ensurePolished();
    // Put at the front of the queue: at the back, the caption and tree planned next would enter
    // _next.widgets first, and that list's order is the order on screen.
    if (more) _next.steps.prepend([this, tiles] { growTree(tiles); });
    else _next.widgets << tiles.data();
}

overview::OverviewTiles *TasksNavigationColumn::favoriteTiles() const { return _favoriteTiles; }
overview::OverviewTiles *TasksNavigationColumn::projectTiles() const { return _projectTiles; }
overview::OverviewTiles *TasksNavigationColumn::sharedTiles() const { return _sharedTiles; }

// Gives the trees that exist the present data and the present selection. It makes none, as an
// empty pointer would lead addProjects to create a tree outside the layout.
void TasksNavigationColumn::refreshTiles() {
    if (_favoriteTiles) addProjects(_favoriteTiles, _data.favorites, QStringLiteral("favorite_"), false, true, false);
    if (_projectTiles) addProjects(_projectTiles, _data.projects, QStringLiteral("project_"), false, false, false);
    if (_sharedTiles) addProjects(_sharedTiles, _data.shared, QStringLiteral("shared_"), true, false, false);
}

void TasksNavigationColumn::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Texts are translated when the rows are made and shapeOf does not record the language, so a
    // change of language has to build the rows again.
    if (event->type() == QEvent::LanguageChange) rebuild();
}

// Drops any build under way and plans a new one from _data. The installed rows stay until install
// replaces them, so the column does not go blank during a sliced build.
void TasksNavigationColumn::rebuild() {
    cancelBuild();
    planColumn();
    // Made at once while the column is not on screen (or is a window of its own); in a shown
    // window a few rows a turn, so that no turn holds the loop for the whole column.
    const bool sliced = !isWindow() && window()->isVisible();
    // Each step leaves the queue before it runs, because a step may put a follow-up at the front;
    // the loop ends when those are done too.
    if (!sliced) {
        while (!_next.steps.isEmpty()) _next.steps.takeFirst()();
        install();
        return;
    }
    _building = true;
    _slices.start();
}

// Deletes the widgets made for the unfinished build and leaves the installed rows alone.
void TasksNavigationColumn::cancelBuild() {
    _slices.stop();
    // The trees are spared because they may be on screen already. One that was half grown stays in
    // its member, so the next build treats it as an existing tree and hands it the full list.
    const QList<QWidget *> kept{_favoriteTiles.data(), _projectTiles.data(), _sharedTiles.data()};
    for (const QPointer<QWidget> &w : std::as_const(_next.widgets))
        if (w && !kept.contains(w.data())) w->deleteLater();
    _next = NextColumn();
    _building = false;
    _figuresChanged = false;
}

void TasksNavigationColumn::runSlice() {
    // Not right after another piece of work's step (the page's quick-add row, say): the loop
    // turns first.
    if (kit::stepJustDone()) return _slices.start();
    // The rows go in place in a turn of their own, after the last step.
    if (_next.steps.isEmpty()) {
        install();
        return kit::noteStepDone();
    }
    // Under a fifth of a frame a turn (the turn may also hold a paint that fell due with it): a
    // step makes a few rows or two rows of a project tree, polished here so that putting them in
    // place later only shows them.
    QElapsedTimer spent;
    spent.start();
    // At least one step runs in a slice, however long it takes; more follow while less than 3 ms
    // have passed. With steps of 1 ms, three run: the checks see 1, 2 and then 3, which ends the
    // loop.
    do {
        const qsizetype from = _next.widgets.size();
        _next.steps.takeFirst()();
        for (qsizetype i = from; i < _next.widgets.size(); ++i)
            if (QWidget *w = _next.widgets[i]) w->ensurePolished();
    } while (!_next.steps.isEmpty() && spent.elapsed() < 3);
    kit::noteStepDone();
    _slices.start();
}

// Fills _next with the shape and the steps, in the order the rows will stand. Nothing is made yet.
// Without loaded data there are no steps, and install then leaves an empty column.
void TasksNavigationColumn::planColumn() {
    _next.shape = shapeOf(_data);
    if (!_data.loaded) return;
    QList<std::function<void()>> &steps = _next.steps;
    steps << [this] {
        if (_showToday)
            addRow(QStringLiteral("section_today"), QStringLiteral("assets/icons/filter_today.svg"),
                   kit::loc(QStringLiteral("tp_today")), 0, false,
                   std::make_shared<const TaskArgument>(TaskType::today))
                    ->setMenuItemLook(true, QDate::currentDate().day());
        for (const PriorityElement &e : overviewSections(_data.priorities, _data.showOverdue)) {
            std::shared_ptr<const TaskArgument> arg;
            // The tags row keeps a null argument, which addRow turns into tagsAndColorsSelected on
            // a click.
            if (e.type != PriorityType::tagsAndColors) arg = std::make_shared<const TaskArgument>(listTypeOf(e.type));
            addRow(sectionRowName(e.type), sectionIcon(e.type), sectionLabel(e.type), e.count.value_or(0),
                   e.unreadCount != 0, arg)
                    ->setMenuItemLook(true);
        }
    };
    // The colleagues in steps of eight rows (the shape fixes who they are while the build runs).
    auto people = [this, &steps](const QList<EmployeeElement> &list, TaskType type, const QString &prefix,
                                 const char *caption) {
        if (list.isEmpty()) return;
        const bool byMe = type == TaskType::byMe;
        constexpr qsizetype kPeopleStep = 8;
        // Twenty colleagues give three steps, starting at 0, 8 and 16 and making 8, 8 and 4 rows.
        // The steps run after this function has returned, so they capture values and this, not the
        // list or the steps reference.
        for (qsizetype from = 0; from < list.size(); from += kPeopleStep)
            steps << [this, byMe, type, prefix, caption, from] {
                // Read from _data when the step runs: setData may have replaced the figures since
                // the planning, with the same people in the same order.
                const QList<EmployeeElement> &now = byMe ? _data.byMe : _data.toMe;
                // The caption belongs to the first step of a list, so it comes once, above the
                // first row.
                if (from == 0) addCaption(kit::loc(QString::fromLatin1(caption)));
                for (qsizetype i = from; i < std::min(now.size(), from + kPeopleStep); ++i) {
                    const EmployeeElement &e = now[i];
                    // The e-mail fills the first two fields of the person, and sameList compares
                    // persons by e-mail, so a changed name does not lose the highlight.
                    auto arg = std::make_shared<const TaskArgument>(type, TaskListPerson{e.email, e.email, e.name});
                    NavRow *r = addRow(prefix + e.email, QStringLiteral("assets/icons/user.svg"), personLabel(e),
                                       e.taskCount, e.unread, arg);
                    r->setRing(byMe ? AppColorRole::backgroundSpringGreen600 : AppColorRole::detailSecondaryRed500);
                    r->setMoreAction(
                            [this, e, byMe](QWidget *anchor) { Q_EMIT colleagueMenuRequested(e, byMe, anchor); });
                }
            };
    };
    people(_data.toMe, TaskType::toMe, QStringLiteral("toMe_"), "tp_assigned_to_me");
    people(_data.byMe, TaskType::byMe, QStringLiteral("byMe_"), "tp_assigned_by_me");
    // One step a project tree. A tree whose list became empty goes when the rows are put in place.
    enum class Tree { favorites, projects, shared };
    auto projects = [this, &steps](Tree which, const char *caption) {
        steps << [this, which, caption] {
            const bool favorites = which == Tree::favorites, shared = which == Tree::shared;
            QPointer<overview::OverviewTiles> &tiles = favorites ? _favoriteTiles
                    : shared                                     ? _sharedTiles
                                                                 : _projectTiles;
            const QList<ProjectElement> &list = favorites ? _data.favorites : shared ? _data.shared : _data.projects;
            const QString prefix = favorites ? QStringLiteral("favorite_")
                    : shared                 ? QStringLiteral("shared_")
                                             : QStringLiteral("project_");
            // The own projects keep their caption and add button while there are none.
            const bool own = !shared && !favorites;
            if (list.isEmpty()) {
                if (own && _addProjectShown) addCaption(kit::loc(QString::fromLatin1(caption)), true);
                // The tree is not placed here, and that absence from the new widgets is what makes
                // install delete one left from before.
                return;
            }
            addCaption(kit::loc(QString::fromLatin1(caption)), own && _addProjectShown);
            // A tree kept from the last build changes in place; a new one is made in steps.
            const bool fresh = !tiles;
            // Whether the tree is fresh had to be read before this call, which fills the pointer.
            // An existing tree is placed right away; a fresh one is made with its rows left for
            // growTree.
            addProjects(tiles, list, prefix, shared, favorites, !fresh, fresh);
            if (fresh) growTree(tiles);
        };
    };
    projects(Tree::favorites, "tp_favorite_projects");
    projects(Tree::projects, "tp_my_projects");
    projects(Tree::shared, "tp_general_projects");
}

void TasksNavigationColumn::install() {
    // A row added to a shown column is shown a turn later on its own, and every such show asks the
    // display server where the pointer is, a round trip per row that a busy server makes long.
    // Put in place while hidden, the column shows its new rows together, asking once. Not while a
    // button is held: a project tree's drag keeps the pointer it grabbed.
    const bool together = isVisible() && !isWindow() && QGuiApplication::mouseButtons() == Qt::NoButton;
    // Hiding the column takes the keyboard focus from a widget inside it, so that widget is
    // remembered and gets the focus back below if it is still visible.
    QWidget *focus = QApplication::focusWidget();
    const QPointer<QWidget> focused = together && focus && isAncestorOf(focus) ? focus : nullptr;
    if (together) hide();
    // The project trees live on across reloads (a drag or a fold in progress keeps going).
    const QList<QWidget *> kept{_favoriteTiles.data(), _projectTiles.data(), _sharedTiles.data()};
    // Empties the layout, including the stretch at its end. Taking an item hands over the item but
    // not its widget, so the two are freed separately. deleteLater lets a row whose handler led
    // here finish first.
    while (QLayoutItem *item = _column->takeAt(0)) {
        if (QWidget *w = item->widget(); w && !kept.contains(w)) w->deleteLater();
        delete item;
    }
    // The build state is taken over and cleared before the signal at the end, so a receiver of
    // built that calls setData meets a column that is not building.
    NextColumn next = std::exchange(_next, NextColumn());
    const bool figuresChanged = std::exchange(_figuresChanged, false);
    _building = false;
    _slices.stop();
    _shape = next.shape;
    _arguments = next.arguments;
    // A tree that the finished build did not place has lost its projects. Its member is cleared at
    // once, as the guarded pointer would stay set until the deferred deletion and the tree would
    // pass for an existing one.
    for (QPointer<overview::OverviewTiles> *tiles : {&_favoriteTiles, &_projectTiles, &_sharedTiles})
        if (*tiles && !next.widgets.contains(QPointer<QWidget>(tiles->data()))) {
            (*tiles)->deleteLater();
            *tiles = nullptr;
        }
    for (const QPointer<QWidget> &w : std::as_const(next.widgets)) {
        // A widget can be gone by now, which leaves its guarded pointer null.
        if (!w) continue;
        _column->addWidget(w);
        w->show();
    }
    // Takes up the free height below the rows, so that they stay together at the top.
    _column->addStretch(1);
    // Has to follow the placing of the rows: applyFigures finds them through rows(), which walks
    // the layout.
    if (figuresChanged) applyFigures();
    // New rows start unselected, so the present selection is applied to them again.
    if (_data.loaded) setSelected(_selected);
    if (together) {
        show();
        if (focused && focused->isVisible()) focused->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT built();
}

// Null clears the highlight. The argument comes by value, so install can pass _selected itself.
void TasksNavigationColumn::setSelected(std::shared_ptr<const TaskArgument> argument) {
    // The former selection counts too: going from a project to a section must clear the mark in
    // the tree.
    const bool projectChange = (_selected && _selected->taskType == TaskType::project) ||
            (argument && argument->taskType == TaskType::project);
    _selected = std::move(argument);
    // Follows the assignment above, because addProjects reads _selected to tell the trees which
    // project is open.
    if (projectChange) refreshTiles();
    for (NavRow *r : rows()) {
        // The lines of the trees are marked through their options. They have no entry in
        // _arguments, so this loop would clear their mark.
        if (qobject_cast<overview::OverviewTileLine *>(r)) continue;
        const auto arg = _arguments.value(r->objectName());
        // The tags row has a null argument and is therefore not marked here.
        r->setSelected(_selected && arg && sameList(*arg, *_selected));
    }
}

// Lists the installed rows from top to bottom, with the lines of a tree at the tree's place.
// Captions are passed over, and rows of a build under way are not in the layout yet.
QList<NavRow *> TasksNavigationColumn::rows() const {
    QList<NavRow *> out;
    for (int i = 0; i < _column->count(); ++i) {
        QWidget *w = _column->itemAt(i)->widget();
        if (auto *r = qobject_cast<NavRow *>(w)) out << r;
        else if (auto *tiles = qobject_cast<overview::OverviewTiles *>(w))
            for (overview::OverviewTileLine *line : tiles->lines()) out << line;
    }
    return out;
}

// Searches the rows afresh on each call and returns null for an unknown name; the result is good
// until the next install.
NavRow *TasksNavigationColumn::row(const QString &name) const {
    for (NavRow *r : rows())
        if (r->objectName() == name) return r;
    return nullptr;
}

QStringList TasksNavigationColumn::rowNames() const {
    QStringList out;
    for (NavRow *r : rows()) out << r->objectName();
    return out;
}

// Searches depth first, a project before its children, through the favourites, the own and then
// the shared projects. A project found in two lists is returned as the earlier list holds it. The
// search is a std::function because it calls itself by name.
std::optional<ProjectElement> TasksNavigationColumn::projectOf(const QString &uid) const {
    std::function<std::optional<ProjectElement>(const QList<ProjectElement> &)> find =
            [&](const QList<ProjectElement> &list) -> std::optional<ProjectElement> {
        for (const ProjectElement &p : list) {
            if (p.uid == uid) return p;
            if (auto c = find(p.children)) return c;
        }
        return std::nullopt;
    };
    for (const auto *list : {&_data.favorites, &_data.projects, &_data.shared})
        if (auto p = find(*list)) return p;
    return std::nullopt;
}

// Section and colleague rows have a stored argument. Tree rows do not, so their uid is cut from
// the name: "project_abc" loses 8 characters and looks up "abc". Null comes back for the tags row,
// an unknown name and a project no longer loaded.
std::shared_ptr<const TaskArgument> TasksNavigationColumn::argumentOf(const QString &rowName) const {
    if (auto a = _arguments.value(rowName)) return a;
    for (const char *prefix : {"favorite_", "project_", "shared_"})
        if (rowName.startsWith(prefix))
            if (auto p = projectOf(rowName.mid(qsizetype(qstrlen(prefix)))))
                return std::make_shared<const TaskArgument>(TaskType::project, *p);
    return nullptr;
}

} // namespace vel::tasks_pane
