/*
 * Draws the calendar's entries, opens the task sheets reached from them, and builds the row of
 * removable marker chips. The painting functions work straight on the caller's QPainter and
 * neither save nor restore it, so pen, brush and font stay changed afterwards. Colours follow one
 * pattern: a task's own hex colour when it has one, otherwise a theme role with a plain kit colour
 * behind it. The chip row hands one removal callback to its chips, and a chip calls it shortly
 * after its close icon is released.
 */
#include "screens/calendar/calendar_parts.h"

#include "core/async/async.h"
#include "core/extensions/color_to_hex.h"
#include "core/extensions/string_extension.h"
#include "core/utils/dates/date_format_service.h"
#include "core/utils/logger/logger.h"
#include "desktop_ui/quick_add/add_task_bottom_sheet.h"
#include "desktop_ui/task_details/task_details_window.h"
#include "domain/bloc/calendar/calendar_periods.h"
#include "screens/tasks/list_quick_add.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/motion.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/custom_snack_bar.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

namespace vel::calendar {

// Draws the count of entries that did not fit, centred in the rectangle. The width test keeps 4 px
// free: in a 60 px column a text of 58 px exceeds 56, so "+3" is drawn without the word.
void paintMore(QPainter &p, const QRectF &rect, int count) {
    p.setPen(kit::role(AppColorRole::calendarMoreText, kit::hintColor()));
    p.setFont(kit::kitFont(11, 500));
    QString text = QStringLiteral("+%1 %2").arg(count).arg(kit::loc(QStringLiteral("cal_more")));
    // A narrow column of overlapping entries has room for the count alone.
    if (p.fontMetrics().horizontalAdvance(text) > rect.width() - 4) text = QStringLiteral("+%1").arg(count);
    p.drawText(rect, Qt::AlignCenter, text);
}

// Puts the time before the title, with two spaces between them: 09:00 to 10:30 gives "09:00–10:30
// Title". A range whose ends are equal shows the start alone, "09:00  Title".
QString plannerTitle(const TaskElement &task, const TimeRange &range) {
    QString times = range.first.toString(QStringLiteral("HH:mm"));
    if (range.second != range.first) times += QStringLiteral("–") + range.second.toString(QStringLiteral("HH:mm"));
    return times + QStringLiteral("  ") + entryTitle(task);
}

// An empty background string means the task has no colour of its own and takes the role. The same
// role is the alternative handed to the hex conversion, so both cases end in one colour.
QColor taskFill(const TaskElement &task, AppColorRole fallback) {
    const QString bg = task.getTaskActualBackgroundColor();
    const QColor role = kit::role(fallback, kit::withOpacity(kit::primaryColor(), 0.2));
    return bg.isEmpty() ? role : HexColor::fromHexOr(bg, role);
}

// The counterpart of taskFill for text and icons. The caller picks the role, so one task can have
// different inks for its title and its icon while an own foreground colour overrides both.
QColor taskInk(const TaskElement &task, AppColorRole fallback) {
    const QString fg = task.getTaskActualForegroundColor();
    const QColor role = kit::role(fallback, kit::textColor());
    return fg.isEmpty() ? role : HexColor::fromHexOr(fg, role);
}

QString barTitle(const TaskElement &task) { return task.isUppercased ? task.name.toUpper() : task.name; }

// Paints in layers: the rounded fill, then an optional icon, then the title in what width is left.
// The icon must come before the title because it moves the title's left edge.
void paintTaskBar(QPainter &p, const QRectF &bar, const TaskElement &task, double fontPx, bool icons, double radius) {
    p.setPen(Qt::NoPen);
    p.setBrush(taskFill(task, AppColorRole::calendarCellHighlight));
    p.drawRoundedRect(bar, radius, radius);
    QRectF inner = bar.adjusted(4, 0, -3, 0);
    // A completed task never counts as repeating here, so the check icon wins over the repeat
    // icon. Otherwise a repeat start date is enough, or non-empty repeat info whose seriesType is
    // not 0; a missing seriesType is read as 1 and so counts as repeating.
    const bool repeat = !task.isCompleted &&
            (task.termBeginRepeat.has_value() ||
             (task.repeatInfo && !task.repeatInfo->isEmpty() &&
              task.repeatInfo->value(QStringLiteral("seriesType")).value_or(1) != 0));
    if (icons && (task.isCompleted || repeat)) {
        // The icon shrinks with a low bar. A bar 16 px high gets a 12 px icon and its title starts
        // 4 + 12 + 2 = 18 px from the left; at 10 px high the icon is 8 px and the title starts at
        // 14.
        const double s = std::min(12.0, bar.height() - 2);
        const QColor ic =
                taskInk(task, task.isCompleted ? AppColorRole::foregroundIcon : AppColorRole::calendarTaskIcon);
        kit::paintIcon(p, QRectF(inner.left(), bar.center().y() - s / 2, s, s),
                       task.isCompleted ? QStringLiteral("assets/icons/check.svg")
                                        : QStringLiteral("assets/icons/feature_repeat.svg"),
                       QSize(int(s), int(s)), ic);
        inner.setLeft(inner.left() + s + 2);
    }
    QFont f = kit::kitFont(fontPx, 500);
    f.setStrikeOut(task.isCompleted);
    p.setFont(f);
    p.setPen(taskInk(task, AppColorRole::calendarTaskText));
    // On a very narrow bar the insets and the icon can use more than the whole width, which makes
    // inner's width negative; the elision then gets 0 instead.
    p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(f).elidedText(barTitle(task), Qt::ElideRight, std::max(0.0, inner.width())));
}

// Paints one grid entry inside a 1 px margin. Markers in the entry's id choose the form: a count
// or all-day limit entry is bare text, a "__compact" one is a coloured box without icon or title,
// and others get the full drawing.
void paintEntry(QPainter &p, const QRectF &rect, const GridEntry &entry, const std::optional<TaskElement> &task,
                const EntryLook &look) {
    const QRectF box = rect.adjusted(1, 1, -1, -1);
    // This test stands before the task check because these entries show their own subject and need
    // no task.
    if (entry.id.startsWith(kAllDayLimitId) || entry.id.contains(QStringLiteral("__count"))) {
        p.setPen(kit::role(AppColorRole::calendarMoreText, kit::hintColor()));
        p.setFont(kit::kitFont(11, 600));
        p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, entry.subject);
        return;
    }
    // An ordinary entry without its task paints nothing at all, not even an empty box.
    if (!task) return;
    const QString bg = task->getTaskActualBackgroundColor();
    const QString fg = task->getTaskActualForegroundColor();
    // Unlike taskFill, a task with its own colour has the translucent primary colour as its
    // alternative here, not the highlight role.
    const QColor fill = bg.isEmpty()
            ? kit::role(AppColorRole::calendarCellHighlight, kit::withOpacity(kit::primaryColor(), 0.2))
            : HexColor::fromHexOr(bg, kit::withOpacity(kit::primaryColor(), 0.2));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, 6, 6);
    if (entry.id.contains(QStringLiteral("__compact"))) return;
    const QColor text = fg.isEmpty() ? kit::role(AppColorRole::highContrastText, kit::textColor())
                                     : HexColor::fromHexOr(fg, kit::textColor());
    const QColor icon = fg.isEmpty() ? kit::role(AppColorRole::foregroundIcon, kit::iconColor())
                                     : HexColor::fromHexOr(fg, kit::iconColor());
    QRectF inner = box.adjusted(4, 2, -4, -2);
    const double iconTop = inner.top() + 2;
    if (task->isCompleted) {
        kit::paintIcon(p, QRectF(inner.left(), iconTop, 12, 12), QStringLiteral("assets/icons/check.svg"),
                       QSize(12, 12), icon);
        // 12 px of icon and a 2 px gap. A completed task takes the first branch, so a completed
        // repeating task shows the check alone.
        inner.setLeft(inner.left() + 14);
    } else if (task->isRepeated) {
        kit::paintIcon(p, QRectF(inner.left(), iconTop, 12, 12), QStringLiteral("assets/icons/feature_repeat.svg"),
                       QSize(12, 12), icon);
        inner.setLeft(inner.left() + 14);
    }
    QFont f = kit::kitFont(12, 500);
    f.setStrikeOut(task->isCompleted);
    p.setFont(f);
    p.setPen(text);
    // Times appear in the title only when the look is marked as planner and also carries a range;
    // either one missing gives the plain title.
    const QString title = look.planner && look.titleRange ? plannerTitle(*task, *look.titleRange) : entryTitle(*task);
    const QFontMetricsF fm(f);
    // Whole lines that fit, at least one. An entry 44 px high leaves 44 - 2 - 4 = 38 px, so with a
    // line spacing of 15 it gets 2 lines and wraps; at 30 px high 24 px remain, which is one line,
    // and the title is elided instead.
    const int lines = std::max(1, std::min(10, int(inner.height() / fm.lineSpacing())));
    const QString shown = lines == 1 ? fm.elidedText(title, Qt::ElideRight, inner.width()) : title;
    p.drawText(inner, Qt::AlignLeft | Qt::AlignTop | (lines > 1 ? Qt::TextWordWrap : Qt::TextSingleLine), shown);
}

// A standard exception thrown while the details open is logged and stops here, so it does not
// reach the caller's event handling.
void showTaskProperties(QWidget *context, const TaskElement &task) {
    try {
        task_details::showTaskDetails(context, task);
    } catch (const std::exception &e) {
        logger().debug(
                QStringLiteral("failed showAddTaskBottomSheet in CalendarPage: %1").arg(QString::fromUtf8(e.what())));
    }
}

// The dates and the marker are taken by value, so the coroutine holds its own copies while it is
// suspended on the sheet. A null context or absent quick-add services end it quietly with no
// sheet.
QCoro::Task<> showAddTask(QWidget *context, QDateTime begin, QDateTime end, std::optional<MarkerElement> marker) {
    QPointer<QWidget> self(context);
    if (!self) co_return;
    const std::optional<QuickAddServices> services = quick_add::appQuickAddServices();
    if (!services) co_return;
    quick_add::AddTaskSheetInputs inputs;
    // The sheet opens in the list of the picked day (or of the marker chosen in the filter, which
    // colours the task) and holds the picked times themselves, as zone-free wall-clock dates.
    if (marker) inputs.argument = TaskArgument(TaskType::marker, *marker);
    else inputs.argument = TaskArgument(TaskType::date, calendar_periods::startOfDay(begin));
    // The term is set only when both ends are valid; otherwise the sheet opens without one. The
    // clock digits are relabelled as UTC, not converted: 14:30 picked in any zone stays 14:30.
    if (begin.isValid() && end.isValid())
        inputs.term = std::make_pair(QDateTime(begin.date(), begin.time(), Qt::UTC),
                                     QDateTime(end.date(), end.time(), Qt::UTC));
    inputs.makeForm = makeListQuickAdd;
    auto show = quick_add::showAddTaskModal(context, *services, inputs);
    co_await std::move(show);
}

// Tells the user where a moved task now lies. For a whole-day term the date text is made from both
// ends; for a timed one, such as 10:00 to 12:00, the start is passed twice.
void showChangeTermSnackBar(QWidget *context, const TaskElement &task, const QDateTime &start, const QDateTime &end) {
    const bool whole = calendar_periods::isWholeDay(start, end);
    const QString date = DateFormatService::getDate(start, whole ? end : start);
    kit::SnackBarOptions options;
    // Shortened before it is escaped further down, so the cut cannot fall inside an HTML entity
    // such as &amp;.
    const QString name = truncateText(task.name, 30);
    // The strings are captured by value, so the builder does not depend on the task reference when
    // it runs.
    options.contentMessage = [name, date](QWidget *parent) -> QWidget * {
        auto *label = new QLabel(parent);
        label->setTextFormat(Qt::RichText);
        // The label is rich text, so each part is escaped and only the underline tags act as
        // markup. Passing all the parts to a single arg call also keeps a "%1" inside a task name
        // from being replaced.
        label->setText(QStringLiteral("%1 <u>%2</u> %3 %4")
                               .arg(kit::loc(QStringLiteral("cal_task")).toHtmlEscaped(), name.toHtmlEscaped(),
                                    kit::loc(QStringLiteral("cal_moved_to")).toHtmlEscaped(), date.toHtmlEscaped()));
        label->setStyleSheet(QStringLiteral("color: white;"));
        label->setFont(kit::kitFont(14));
        return label;
    };
    kit::CustomSnackBar::showSnackBar(context, QString(), options);
}

// ---- marker chips -------------------------------------------------------------------------

namespace calendar_parts_impl {

// One marker as a coloured pill with a close icon. The chip does not remove itself: it reports its
// marker through the callback, and the owner decides what happens to the list.
class MarkerChip : public QWidget {
public:
    MarkerChip(const MarkerElement &m, std::function<void(const MarkerElement &)> onRemove, QWidget *parent)
        : QWidget(parent), _marker(m), _onRemove(std::move(onRemove)) {
        // The name serves twice: the style rule below uses it to stay off the child widgets, and
        // CalendarMarkersList::chipOf searches by it.
        setObjectName(QStringLiteral("MarkerChip"));
        setAttribute(Qt::WA_StyledBackground);
        const QColor back = HexColor::fromHexOr(m.backgroundColor, kit::surfaceColor());
        const QColor text = HexColor::fromHexOr(m.foregroundColor, kit::textColor());
        setStyleSheet(QStringLiteral("#MarkerChip { background: %1; border: 1px solid %2; border-radius: 12px; }")
                              .arg(back.name(QColor::HexArgb),
                                   kit::withOpacity(kit::role(AppColorRole::calendarDayBorder, Qt::black), 0.5)
                                           .name(QColor::HexArgb)));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(6, 2, 6, 2);
        row->setSpacing(3);
        auto *drop = new kit::SvgIcon(QStringLiteral("assets/icons/drop.svg"), QSize(12, 12), this);
        drop->setTint(text);
        row->addWidget(drop);
        auto *name = new QLabel(truncateText(m.name, 20), this);
        name->setFont(kit::kitFont(12));
        name->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(text.name(QColor::HexArgb)));
        row->addWidget(name);
        _close = new kit::SvgIcon(QStringLiteral("assets/icons/close.svg"), QSize(16, 16), this);
        _close->setObjectName(QStringLiteral("ChipClose"));
        _close->setTint(kit::withOpacity(text, 0.5));
        _close->setCursor(Qt::PointingHandCursor);
        _close->setAccessibleName(kit::loc(QStringLiteral("kit_close")));
        // Presses and releases on the icon are handled in eventFilter below; without this line the
        // chip could not be closed.
        _close->installEventFilter(this);
        row->addWidget(_close);
        // The effect covers the whole chip with its children, so a single opacity value fades
        // background, icons and name together.
        _fade = new QGraphicsOpacityEffect(this);
        _fade->setOpacity(1);
        setGraphicsEffect(_fade);
    }

protected:
    // Follows a press and release on the close icon. The press starts the fade and still goes on
    // to the icon, while the release is consumed whether or not it removes the chip.
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o != _close) return false;
        if (e->type() == QEvent::MouseButtonPress) setPressed(true);
        if (e->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(e);
            // Letting go outside the icon cancels the removal and fades the chip back in. For a 16
            // by 16 icon, point (15, 15) is inside and (16, 15) is not.
            const bool inside = _close->rect().contains(me->position().toPoint());
            if (!inside) {
                setPressed(false);
                return true;
            }
            // The chip stays half-faded for a moment before it goes.
            QPointer<MarkerChip> self(this);
            // The timer is bound to the chip, so a chip destroyed within the 50 ms never reports.
            // The callback comes last because it may lead to the chip's own deletion, and the chip
            // is not used after it.
            QTimer::singleShot(50, this, [self] {
                if (!self) return;
                self->setPressed(false);
                if (self->_onRemove) self->_onRemove(self->_marker);
            });
            return true;
        }
        return false;
    }

private:
    // Repeating the current state does nothing, so a running fade is not restarted.
    void setPressed(bool on) {
        if (_pressed == on) return;
        _pressed = on;
        // The chip fades to half and back over 250 ms, from wherever a running fade stands.
        if (_fading) _fading->stop();
        // A running fade is stopped first so that two never write the opacity at once. Released
        // outside after 100 ms, the chip stands at 1 - 0.5 × 100/250 = 0.8 and returns to 1 from
        // there. The guarded pointer covers a tick that arrives after the effect is gone.
        QPointer<QGraphicsOpacityEffect> fade(_fade);
        _fading = kit::animate(this, _fade->opacity(), on ? 0.5 : 1.0, 250, QEasingCurve::Linear, [fade](double v) {
            if (fade) fade->setOpacity(v);
        });
    }
    MarkerElement _marker;
    std::function<void(const MarkerElement &)> _onRemove;
    kit::SvgIcon *_close;
    QGraphicsOpacityEffect *_fade;
    // Guarded, so it turns null by itself once the animation object is deleted.
    QPointer<QVariantAnimation> _fading;
    bool _pressed = false;
};

} // namespace calendar_parts_impl

// Lays the chips in one row that scrolls sideways without visible bars. The reversed flag moves
// the row to the right edge and trims the bottom margin; the chips keep the order of the list.
CalendarMarkersList::CalendarMarkersList(QList<MarkerElement> markers,
                                         std::function<void(const MarkerElement &)> onRemove, bool reversed,
                                         QWidget *parent)
    : QWidget(parent), _markers(std::move(markers)) {
    setObjectName(QStringLiteral("CalendarMarkersList"));
    auto *outer = new QHBoxLayout(this);
    // With the 28 px scroll area the widget needs 8 + 28 + 20 = 56 px of height, or 44 px when
    // reversed.
    outer->setContentsMargins(0, reversed ? 8 : 8, 0, reversed ? 8 : 20);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(28);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(16, 2, 16, 2);
    row->setSpacing(8);
    // A stretch ahead of the chips pushes them right; the one added after the loop pushes them
    // left.
    if (reversed) row->addStretch(1);
    // Reads the member, since the parameter was already moved from in the initialiser list.
    for (const MarkerElement &m : _markers) {
        auto *chip = new calendar_parts_impl::MarkerChip(m, onRemove, inner);
        // The key by which chipOf finds this chip again.
        chip->setProperty("markerUid", m.uid);
        row->addWidget(chip);
    }
    if (!reversed) row->addStretch(1);
    // The content is handed over once its layout is filled, as QScrollArea expects, and the scroll
    // area then owns it.
    scroll->setWidget(inner);
    outer->addWidget(scroll);
}

// Searches the live child widgets, so there is no separate index to keep in step. If two chips
// share a uid the first found is returned, and an unknown uid gives null, which callers must
// check.
QWidget *CalendarMarkersList::chipOf(const QString &uid) const {
    for (QWidget *w : findChildren<QWidget *>(QStringLiteral("MarkerChip")))
        if (w->property("markerUid").toString() == uid) return w;
    return nullptr;
}

} // namespace vel::calendar
