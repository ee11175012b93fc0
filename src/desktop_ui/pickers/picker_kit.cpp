/*
 * Builds the small controls and painted widgets that the date and time pickers are made of, and
 * wraps finished picker content for a popover. The calendar, dial and wheel draw themselves and
 * report input through callbacks such as onDayTapped and onTimeChanged, while their setters change
 * the display without calling back. Geometry is shared on purpose: the calendar's painting, hit
 * testing, keyboard and accessibility nodes rest on the same month cells and rectangles. On the
 * dial, one angle and ring pair is moved either by the pointer or by a turning animation, so
 * whoever takes over stops the animation first.
 */
#include "desktop_ui/pickers/picker_kit.h"

#include "core/theme/qt_theme.h"
#include "core/utils/dates/date_time_helpers.h"
#include "core/utils/formatters/app_field_formatter.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "screens/pickers/repeat_rule.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QLocale>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace vel::pickers {

using kit::role;

namespace {
QColor accent() { return role(AppColorRole::backgroundPrimaryOrange500, QColor(0xF5, 0x7C, 0x00)); }
QColor onAccent() { return role(AppColorRole::onAccent, Qt::white); }
QColor kitGrey() { return role(AppColorRole::textGrey500, QColor(0x8A, 0x8A, 0x8A)); }
QColor fg() { return role(AppColorRole::foregroundText, kit::textColor()); }
} // namespace

QPushButton *accentButton(const QString &text, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setFixedHeight(44);
    b->setFont(kit::kitFont(16, 500));
    b->setCursor(Qt::PointingHandCursor);
    // The colours come from setAccentEnabled, so a new button and one switched on later get the
    // same style sheet.
    setAccentEnabled(b, true);
    return b;
}

// Use this rather than a bare setEnabled. The style sheet holds one fixed pair of colours and no
// :disabled rule, so switching the button alone would leave the colours of the former state.
void setAccentEnabled(QPushButton *b, bool enabled) {
    b->setEnabled(enabled);
    const QColor bg = enabled ? role(AppColorRole::detailPrimaryOrange500, accent())
                              : role(AppColorRole::timePickerSurface, kitGrey());
    const QColor tx =
            enabled ? role(AppColorRole::detailWhite, Qt::white) : role(AppColorRole::timePickerOutline, kitGrey());
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; }")
                             .arg(css(bg), css(tx)));
}

QPushButton *plainTextButton(const QString &text, QWidget *parent, int pixelSize) {
    auto *b = new QPushButton(text, parent);
    b->setFlat(true);
    b->setFont(kit::kitFont(pixelSize, 500));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 4px 0px; }")
                    .arg(css(kitGrey())));
    return b;
}

QLabel *titleLabel(const QString &text, QWidget *parent, int pixelSize) {
    auto *l = new QLabel(text, parent);
    l->setFont(kit::kitFont(pixelSize, 600));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(fg())));
    return l;
}

QLabel *hintLabel(const QString &text, QWidget *parent, int pixelSize) {
    auto *l = new QLabel(text, parent);
    l->setFont(kit::kitFont(pixelSize, 400));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(kitGrey())));
    return l;
}

void styleField(QLineEdit *e, bool focusBorder) {
    e->setFixedHeight(44);
    e->setFont(kit::kitFont(16, 400));
    const QColor border = role(AppColorRole::timeInputDisabledBorder, kitGrey());
    // Without focusBorder the :focus rule gets the idle border's colour, so the field looks the
    // same with and without the focus.
    const QColor focus = focusBorder ? role(AppColorRole::timeInputBorder, accent()) : border;
    e->setStyleSheet(
            QStringLiteral(
                    "QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 16px; padding: 0 16px; }"
                    "QLineEdit:focus { border-color: %4; }")
                    .arg(css(role(AppColorRole::inputSurfaceBackground, kit::surfaceColor())), css(fg()), css(border),
                         css(focus)));
    e->setClearButtonEnabled(true);
}

// Two records let the mask compare old and new text: _before holds the text and selection from
// before a key or input method event and is set only while that event runs, and _last is the
// fallback for edits that arrive another way.
MaskedDateEdit::MaskedDateEdit(const QString &text, QWidget *parent) : QLineEdit(text, parent), _last(text) {
    // Connected first, so every later receiver of textEdited reads the masked text from text().
    connect(this, &QLineEdit::textEdited, this, [this] { format(); });
    connect(this, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (!_before) _last = t; // set by the program
    });
}

// The base class emits textEdited from inside its own handling, when the field already holds the
// new text. The old text and selection must therefore be saved before that call, because format()
// needs both sides. With the caret at 3 and nothing selected the saved range is (3, 3); with
// characters 2 to 5 selected it is (2, 5).
void MaskedDateEdit::keyPressEvent(QKeyEvent *event) {
    const int a = hasSelectedText() ? selectionStart() : cursorPosition();
    const int b = hasSelectedText() ? selectionEnd() : a;
    _before = std::make_pair(text(), std::make_pair(a, b));
    QLineEdit::keyPressEvent(event);
    // Cleared as soon as the key is done; left set, it would make the textChanged receiver ignore
    // text the program sets later.
    _before.reset();
    _last = text();
}

// Composed text is committed through this event and not through a key press, so it needs the same
// record of the state before it.
void MaskedDateEdit::inputMethodEvent(QInputMethodEvent *event) {
    const int a = hasSelectedText() ? selectionStart() : cursorPosition();
    const int b = hasSelectedText() ? selectionEnd() : a;
    _before = std::make_pair(text(), std::make_pair(a, b));
    QLineEdit::inputMethodEvent(event);
    _before.reset();
    _last = text();
}

// Runs on textEdited: hands the state before the edit and the proposed one to the formatter, then
// puts back whatever text and selection the formatter kept. An edit outside both event handlers,
// such as a paste from the context menu, has no saved selection, so the old caret is taken to be
// at the end of _last.
void MaskedDateEdit::format() {
    const TextEditingValue old = _before ? TextEditingValue{_before->first, _before->second.first, _before->second.second}
                                         : TextEditingValue::collapsed(_last, static_cast<int>(_last.size()));
    const int a = hasSelectedText() ? selectionStart() : cursorPosition();
    const int b = hasSelectedText() ? selectionEnd() : a;
    const TextEditingValue proposed{text(), a, b};
    const TextEditingValue kept = DateDdMmYyyyInputFormatter::shared().formatEditUpdate(old, proposed);
    if (kept.text != text()) {
        const bool inKey = _before.has_value();
        // setText emits textChanged at once, and its receiver would overwrite _last while _before
        // is empty. The placeholder blocks that during the call. setText does not emit textEdited,
        // so format() is not entered again.
        if (!inKey) _before = std::make_pair(QString(), std::make_pair(0, 0)); // keep _last for below
        setText(kept.text);
        if (!inKey) _before.reset();
    }
    // This has to follow setText, which moves the caret to the end. The clamp keeps the caret
    // within the kept text. A selection is given as start and length, so base 2 and extent 5
    // become setSelection(2, 3).
    if (kept.isCollapsed()) setCursorPosition(std::clamp(kept.selectionBase, 0, static_cast<int>(kept.text.size())));
    else setSelection(kept.selectionBase, kept.selectionExtent - kept.selectionBase);
    _last = kept.text;
}

QPushButton *optionCell(const QString &label, bool selected, QWidget *parent) {
    auto *b = new QPushButton(label, parent);
    b->setFixedHeight(32);
    b->setFont(kit::kitFont(14, 600));
    b->setCursor(Qt::PointingHandCursor);
    b->setCheckable(true);
    b->setChecked(selected);
    // The colours are worked out once from the selected argument. A click toggles the button's
    // checked state but leaves the style sheet as it is, so showing another choice takes a
    // restyled or newly built cell.
    const QColor bg =
            role(selected ? AppColorRole::repeatOptionSelectedBackground : AppColorRole::repeatOptionBackground,
                 selected ? accent() : kit::surfaceColor());
    const QColor bd =
            role(selected ? AppColorRole::repeatOptionSelectedBorder : AppColorRole::repeatOptionBorder, kitGrey());
    const QColor tx = selected ? role(AppColorRole::textWhite, Qt::white) : kitGrey();
    b->setStyleSheet(
            QStringLiteral(
                    "QPushButton { background: %1; border: 1px solid %2; color: %3; border-radius: 6px; padding: 0 2px; }")
                    .arg(css(bg), css(bd), css(tx)));
    return b;
}

// The highlighted segment is fixed when the bar is built, and a click only passes its index to
// onTap; showing another segment as selected means building the bar again. onTap is called without
// a check, so it must hold a function. A selected index outside the list highlights no segment.
QWidget *segmentedTabs(const QStringList &labels, int selected, std::function<void(int)> onTap, QWidget *parent) {
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("SegmentedTabs"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(36);
    // The rule is bound to the object name, so the bar's background does not spread to the buttons
    // inside it.
    bar->setStyleSheet(QStringLiteral("#SegmentedTabs { background: %1; border-radius: 6px; }")
                               .arg(css(role(AppColorRole::attachmentBackground, kit::surfaceColor()))));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto *b = new QPushButton(labels[i], bar);
        b->setFont(kit::kitFont(14, 600));
        b->setCursor(Qt::PointingHandCursor);
        const bool on = i == selected;
        b->setStyleSheet(
                QStringLiteral(
                        "QPushButton { background: %1; color: %2; border: none; border-radius: 5px; min-height: 32px; }")
                        .arg(on ? css(role(AppColorRole::surfaceBackground, kit::surfaceColor()))
                                : QStringLiteral("transparent"),
                             css(on ? fg() : kitGrey())));
        QObject::connect(b, &QPushButton::clicked, bar, [onTap, i] { onTap(i); });
        // Equal stretch lets the segments share the width evenly whatever the length of their
        // labels.
        row->addWidget(b, 1);
    }
    return bar;
}

// ---- MonthCalendar ------------------------------------------------------------------------

MonthCalendar::MonthCalendar(QWidget *parent) : QWidget(parent), _first(2023, 1, 1), _last(2050, 12, 31) {
    // Only the opening month is taken from the resolved bounds here; the limits stay at the two
    // dates of the initialiser list until setSelection or setBounds replaces them.
    setMonth(resolveDatePickerCalendarBounds(std::nullopt).initialDate.date());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Its days are painted: the walker test clicks the calendar as one control.
    setProperty("walkerClickable", true);
    attachAccessibility(this);
}

// Gives the keyboard a day to start from. A cursor already in the shown month stays; otherwise it
// goes to the chosen day if that is in this month, then to today, then to the 1st. With April
// shown, the cursor on 15 March, no chosen day and today in March, it lands on 1 April.
void MonthCalendar::focusInEvent(QFocusEvent *e) {
    QWidget::focusInEvent(e);
    const auto inMonth = [this](QDate d) {
        return d.isValid() && d.year() == _month.year() && d.month() == _month.month();
    };
    if (!inMonth(_cursor)) {
        const QDate today = QDate::currentDate();
        _cursor = _day && inMonth(*_day) ? *_day : (inMonth(today) ? today : _month);
    }
    update();
    nodeFocused(focusedNode());
}

void MonthCalendar::focusOutEvent(QFocusEvent *e) {
    QWidget::focusOutEvent(e);
    update();
}

// Movement keys work out a new cursor day, and Return, Enter or Space reports the current one. The
// cursor moves without choosing anything. addMonths shortens a day the target month lacks: Page Up
// from 31 March of a common year gives 28 February, and Page Down from there gives 28 March.
void MonthCalendar::keyPressEvent(QKeyEvent *e) {
    QDate next;
    switch (e->key()) {
    case Qt::Key_Left: next = _cursor.addDays(-1); break;
    case Qt::Key_Right: next = _cursor.addDays(1); break;
    case Qt::Key_Up: next = _cursor.addDays(-7); break;
    case Qt::Key_Down: next = _cursor.addDays(7); break;
    case Qt::Key_PageUp: next = _cursor.addMonths(-1); break;
    case Qt::Key_PageDown: next = _cursor.addMonths(1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        e->accept();
        // The cursor day is looked up among the cells of the shown month, so it is reported only
        // if it is visible and enabled. The key counts as handled even when nothing is reported.
        const auto cells = monthCells(_month, _first, _last, QDate::currentDate());
        for (const auto &c : cells)
            if (c.day == _cursor && c.enabled) {
                if (onDayTapped) onDayTapped(c.day);
                break;
            }
        return;
    }
    default: QWidget::keyPressEvent(e); return;
    }
    // Accepted before the limits are checked, so an arrow key at the first or last selectable day
    // stops here and is not passed on to the parent.
    e->accept();
    if (!next.isValid() || next < _first || next > _last) return;
    _cursor = next;
    // The month is turned before the focus is announced, so the newly focused day is already among
    // the shown ones.
    if (next.year() != _month.year() || next.month() != _month.month()) setMonth(next);
    update();
    nodeFocused(focusedNode());
}

namespace {
// Counts the grid rows for weeks that begin on Monday: the blank cells before the 1st plus the
// days, rounded up to whole weeks. For 31 days from a Saturday that is (5 + 31 + 6) / 7 = 6, for
// 30 days from a Saturday 41 / 7 = 5, and for 28 days from a Monday 34 / 7 = 4.
int weeksOf(QDate month) {
    const QDate first(month.year(), month.month(), 1);
    return (first.dayOfWeek() - 1 + first.daysInMonth() + 6) / 7;
}
} // namespace

// Takes any day of the wanted month and stores the 1st, which the paging and comparisons rely on.
// The limits are not checked here; pageMonth and the key handler do that before calling.
void MonthCalendar::setMonth(QDate month) {
    const QDate shown = _month;
    _month = QDate(month.year(), month.month(), 1);
    // The height follows the number of weeks at 41 pixels a row below a 64 pixel head: four weeks
    // make 228, six make 310. The layout around the calendar must therefore cope with a height
    // that changes from month to month.
    setFixedHeight(64 + 41 * weeksOf(_month));
    update();
    if (_month != shown) {
        nodesChanged();
        nodeNameChanged(QStringLiteral("title"));
    }
}
// Limits and shown month are resolved again only when the selection really differs, so passing the
// same values again does not throw the user back from a month they paged to. _selectionSet makes
// the first call count even when all three dates are empty and so equal the initial state.
void MonthCalendar::setSelection(std::optional<QDate> day, std::optional<QDate> start, std::optional<QDate> end) {
    if (!_selectionSet || day != _day || start != _start || end != _end) {
        _selectionSet = true;
        const auto asTime = [](const std::optional<QDate> &d) -> std::optional<QDateTime> {
            if (!d) return std::nullopt;
            // Midnight merely carries the date into the helper; only the date part of its answer
            // is read back.
            return QDateTime(*d, QTime(0, 0), Qt::LocalTime);
        };
        // The month to open on is decided by the single day first, then by the end of the range,
        // then by its start.
        const auto primary = day ? day : (end ? end : start);
        const auto bounds = resolveDatePickerCalendarBounds(asTime(primary), {asTime(day), asTime(start), asTime(end)});
        _first = bounds.firstDate.date();
        _last = bounds.lastDate.date();
        setMonth(bounds.initialDate.date());
    }
    _day = day;
    _start = start;
    _end = end;
    update();
    // The state names the flag that changed, not its new value. It is sent for all nodes because
    // moving one end of a range can alter many days at once.
    QAccessible::State selected;
    selected.selected = true;
    everyNodeStateChanged(selected);
}
void MonthCalendar::setRangeMode(bool range) {
    _range = range;
    update();
}

// The shown month stays where it is. A later setSelection with a different selection resolves both
// limits anew, so limits that must hold have to be set after it.
void MonthCalendar::setBounds(QDate first, QDate last) {
    _first = first;
    _last = last;
    update();
}

// The head takes 64 pixels: 40 for the title and the two buttons, and the rest for the row of
// weekday names that starts at 40.
QRect MonthCalendar::gridRect() const { return QRect(0, 64, width(), height() - 64); }
QRect MonthCalendar::previousButtonRect() const { return QRect(0, 0, 40, 40); }
QRect MonthCalendar::nextButtonRect() const { return QRect(width() - 40, 0, 40, 40); }

// Places a day by its cell index, blank leading cells included, which puts it under its weekday.
// With a width of 280 and five weeks, index 9 is column 2 of row 1, at x 80 and y 64 + 41 = 105.
// The arithmetic must match paintEvent, or clicks and accessibility rectangles drift from the
// picture. A day not in the shown month gives a null rectangle.
QRect MonthCalendar::dayRect(QDate day) const {
    const auto cells = monthCells(_month, _first, _last, QDate::currentDate());
    const QRect g = gridRect();
    const int cw = g.width() / 7, ch = g.height() / weeksOf(_month);
    for (int i = 0; i < cells.size(); ++i)
        if (cells[i].day == day) return QRect(g.x() + (i % 7) * cw, g.y() + (i / 7) * ch, cw, ch);
    return {};
}

// Each day is painted in layers, and the order matters: range band, box for a chosen day or
// outline for today, keyboard ring, and the number last so that nothing covers it.
void MonthCalendar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QDate today = QDate::currentDate();
    p.setFont(kit::kitFont(16, 500));
    p.setPen(kitGrey());
    p.drawText(QRect(40, 0, width() - 80, 40), Qt::AlignCenter, monthTitle(_month));
    kit::paintIcon(p, nextButtonRect(), QStringLiteral("assets/icons/chevron_right.svg"), {16, 16}, kitGrey());
    // A left chevron drawn by hand: the icon set has the right one.
    {
        const QPointF c = previousButtonRect().center();
        QPainterPath path;
        path.moveTo(c + QPointF(3, -6));
        path.lineTo(c + QPointF(-3, 0));
        path.lineTo(c + QPointF(3, 6));
        p.setPen(QPen(kitGrey(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }
    const QRect g = gridRect();
    const int cw = g.width() / 7, ch = g.height() / weeksOf(_month);
    // The one-day grid writes the weekdays small and upper-cased, the range grid as they are.
    p.setFont(kit::kitFont(_range ? 14 : 10, 400));
    for (int d = 1; d <= 7; ++d) {
        p.setPen(d >= 6 ? role(_range ? AppColorRole::textOrange500 : AppColorRole::textPrimaryOrange500, accent())
                        : kitGrey());
        const QString name = weekDayShortName(d);
        p.drawText(QRect((d - 1) * cw, 40, cw, 22), Qt::AlignCenter, _range ? name : name.toUpper());
    }
    const auto cells = monthCells(_month, _first, _last, today);
    const QColor band = role(AppColorRole::calendarItemRangeForeground, kit::withOpacity(accent(), 0.2));
    for (int i = 0; i < cells.size(); ++i) {
        const MonthCell &c = cells[i];
        if (!c.day.isValid()) continue;
        const QRect r(g.x() + (i % 7) * cw, g.y() + (i / 7) * ch, cw, ch);
        const bool isStart = _start && c.day == *_start;
        const bool isEnd = _end && c.day == *_end;
        if (_start && _end && c.day >= *_start && c.day <= *_end) {
            // Inner days fill the whole cell width so the band runs on without gaps, while the
            // first and last days are drawn in by 4 pixels on their outer side. When start and end
            // are the same day, only the left side is drawn in.
            QRect b = r.adjusted(isStart ? 4 : 0, 4, isEnd && !isStart ? -4 : 0, -4);
            p.fillRect(b, band);
        }
        // The single day counts only outside range mode, but the ends of a range count in both
        // modes.
        const bool chosen = (!_range && _day && c.day == *_day) || isStart || isEnd;
        const bool inside = _start && _end && c.day > *_start && c.day < *_end;
        // A day inside the range keeps the plain text colour, on a weekend too.
        QColor text = c.weekend && !inside ? role(AppColorRole::textOrange500, accent()) : fg();
        // Being disabled overrides the weekend colour, and the next condition also keeps the
        // filled box from a chosen day that lies outside the limits.
        if (!c.enabled) text = kit::withOpacity(kitGrey(), 0.5);
        if (chosen && c.enabled) {
            const QRectF box = QRectF(r).adjusted(4, 4, -4, -4);
            p.setBrush(accent());
            if (isStart || isEnd) {
                // The ends of a range round their outer side: the start its left corners (all four
                // while the range has no end yet), the end its right ones.
                p.setPen(Qt::NoPen);
                // A range of one day takes the start's look.
                const bool roundLeft = isStart, roundRight = isStart ? !_end : true;
                const qreal rad = 6;
                QPainterPath path;
                // The squared half added below overlaps the rounded box. Under the default
                // odd-even rule the overlap would become a hole; winding fill joins both shapes,
                // and simplified() turns them into one outline.
                path.setFillRule(Qt::WindingFill);
                path.addRoundedRect(box, rad, rad);
                // Covers the half whose corners should stay square: for a box 32 wide, the 16
                // pixels on that side.
                if (!roundLeft) path.addRect(box.adjusted(0, 0, -box.width() / 2, 0));
                if (!roundRight) path.addRect(box.adjusted(box.width() / 2, 0, 0, 0));
                p.drawPath(path.simplified());
            } else {
                // The chosen day: a box with a hairline in the accent when it is today.
                p.setPen(c.today ? QPen(role(AppColorRole::borderPrimaryOrange500, accent()), 1) : QPen(Qt::NoPen));
                p.drawRoundedRect(box, 4, 4);
            }
            text = onAccent();
        } else if (c.today) {
            p.setPen(QPen(role(AppColorRole::borderPrimaryOrange500, accent()), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(r).adjusted(4.5, 4.5, -4.5, -4.5), 6, 6);
            text = fg();
        }
        // The keyboard's day shows its place while the calendar has the focus.
        if (hasFocus() && c.day == _cursor) {
            p.setPen(QPen(role(AppColorRole::textPrimaryOrange500, accent()), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(r).adjusted(2, 2, -2, -2), 7, 7);
        }
        p.setPen(text);
        p.setFont(kit::kitFont(14, chosen ? 600 : 400));
        p.drawText(r, Qt::AlignCenter, QString::number(c.day.day()));
    }
}

// The paging buttons are tried before the days. The cells are a local copy, so a receiver of
// onDayTapped may change the month or the selection while this loop still refers to the tapped
// cell.
void MonthCalendar::mouseReleaseEvent(QMouseEvent *e) {
    const QPoint pos = e->position().toPoint();
    if (previousButtonRect().contains(pos)) return pageMonth(-1);
    if (nextButtonRect().contains(pos)) return pageMonth(1);
    const auto cells = monthCells(_month, _first, _last, QDate::currentDate());
    for (const auto &c : cells)
        if (c.day.isValid() && c.enabled && dayRect(c.day).contains(pos)) return tapDay(c);
}

void MonthCalendar::pageMonth(int by) {
    // No further back than the month of the first selectable day, no further on than the last's.
    const QDate to = _month.addMonths(by);
    if (to < QDate(_first.year(), _first.month(), 1) || to > QDate(_last.year(), _last.month(), 1)) return;
    setMonth(to);
}

// The calendar does not mark the day itself. The receiver decides what the tap means and passes
// the result back through setSelection.
void MonthCalendar::tapDay(const MonthCell &cell) {
    if (cell.day.isValid() && cell.enabled && onDayTapped) onDayTapped(cell.day);
}

// Blank cells are dropped, so a position in this list is not a position in the grid; use dayRect
// for the place of a day.
QList<MonthCell> MonthCalendar::shownDays() const {
    QList<MonthCell> out;
    for (const MonthCell &c : monthCells(_month, _first, _last, QDate::currentDate()))
        if (c.day.isValid()) out << c;
    return out;
}

QString MonthCalendar::widgetName() const { return monthTitle(_month); }

// The tree is flat: previous, title and next come first, then the days, and no node has children.
// nodeKey must keep the same order and offset of 3.
int MonthCalendar::nodeCount(const QString &parent) const {
    return parent.isEmpty() ? 3 + int(shownDays().size()) : 0;
}

QString MonthCalendar::nodeKey(const QString &parent, int index) const {
    if (!parent.isEmpty() || index < 0) return {};
    if (index == 0) return QStringLiteral("previous");
    if (index == 1) return QStringLiteral("title");
    if (index == 2) return QStringLiteral("next");
    const auto days = shownDays();
    // A day is keyed by its date, for example D:2024-02-09, so the key names the same day whatever
    // its index. An index past the last day gives an empty key.
    return index - 3 < days.size() ? QStringLiteral("D:") + days[index - 3].day.toString(Qt::ISODate) : QString();
}

std::optional<a11y::PaintedNode> MonthCalendar::node(const QString &key) const {
    a11y::PaintedNode n;
    if (key == QLatin1String("previous") || key == QLatin1String("next")) {
        const bool previous = key == QLatin1String("previous");
        n.name = kit::loc(previous ? QStringLiteral("cal_previous_month") : QStringLiteral("cal_next_month"));
        n.role = QAccessible::Button;
        n.rect = previous ? previousButtonRect() : nextButtonRect();
        n.actions = {QAccessibleActionInterface::pressAction()};
        return n;
    }
    if (key == QLatin1String("title")) {
        n.name = monthTitle(_month);
        n.role = QAccessible::StaticText;
        n.rect = QRect(40, 0, width() - 80, 40);
        return n;
    }
    // Unknown keys, and days of a month that is no longer shown, end in nullopt, so a key kept
    // from before paging describes nothing.
    if (!key.startsWith(QLatin1String("D:"))) return std::nullopt;
    const QDate day = QDate::fromString(key.mid(2), Qt::ISODate);
    for (const MonthCell &c : shownDays()) {
        if (c.day != day) continue;
        n.name = a11y::spokenDate(day);
        if (c.today) n.description = kit::loc(QStringLiteral("today"));
        n.role = QAccessible::Cell;
        n.state.focusable = true;
        n.state.selectable = true;
        // Days between the two ends are reported as selected as well; this is how the painted band
        // is told to assistive tools.
        n.state.selected = (_day && day == *_day) || (_start && day == *_start) || (_end && day == *_end) ||
                (_start && _end && day > *_start && day < *_end);
        n.state.disabled = !c.enabled;
        n.rect = dayRect(day);
        n.actions = {QAccessibleActionInterface::pressAction()};
        return n;
    }
    return std::nullopt;
}

// Goes through pageMonth and tapDay, so the limits and the enabled check apply as they do for the
// mouse. The title key has no action: what remains after its first two letters is not a date, and
// an invalid date matches none of the shown days.
void MonthCalendar::nodeAction(const QString &key, const QString &) {
    if (key == QLatin1String("previous")) return pageMonth(-1);
    if (key == QLatin1String("next")) return pageMonth(1);
    const QDate day = QDate::fromString(key.mid(2), Qt::ISODate);
    for (const MonthCell &c : shownDays())
        if (c.day == day) return tapDay(c);
}

// ---- DialFace -----------------------------------------------------------------------------

HourDialType hourDialTypeFor(const QString &language, bool systemUses24HourTime) {
    // Of the interface languages only English writes the time of day in 12-hour form.
    const bool twelveHourLanguage = language.isEmpty() || language == QLatin1String("en");
    // Both conditions are needed: en on a system with 24-hour time still gets the double ring, and
    // other languages get it whatever the system says. An empty language counts as English.
    if (twelveHourLanguage && !systemUses24HourTime) return HourDialType::twelveHour;
    return HourDialType::twentyFourHourDoubleRing;
}

namespace {
// Kept as a function-local static so that it exists by the first use, whichever code asks first.
std::optional<bool> &systemTimeOverride() {
    static std::optional<bool> uses24;
    return uses24;
}
} // namespace

// An empty value goes back to the system's setting. DialFace reads the answer only in its
// constructor, so an existing dial changes its face only through setDialType.
void overrideSystemUses24HourTime(std::optional<bool> uses24) { systemTimeOverride() = uses24; }

bool systemUses24HourTime() {
    if (systemTimeOverride()) return *systemTimeOverride();
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    // In Qt's time formats the letter a, in either case, stands for the AM/PM marker: h:mm AP
    // gives false and HH:mm gives true.
    return !format.contains(QLatin1Char('a'), Qt::CaseInsensitive);
}

namespace {
constexpr int kTurnMs = 200;
// A pointer that moved less than this since its press still clicks.
constexpr double kClickSlop = 2;

QEasingCurve handEase() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // A spline curve has no shape until a segment is added, and the segment must end at (1, 1) for
    // the turn to finish exactly at its target.
    curve.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// On a tie the second candidate wins.
double nearest(double target, double a, double b) { return std::abs(target - a) < std::abs(target - b) ? a : b; }
} // namespace

DialFace::DialFace(HourMinute time, QWidget *parent)
    : QWidget(parent), _time(time), _type(hourDialTypeFor(kit::language(), systemUses24HourTime())) {
    setMinimumSize(256, 256);
    setCursor(Qt::PointingHandCursor);
    _theta = thetaForTime(time, _mode, _type);
    _ring = ringForTime(time, _mode, _type);
}

// Does not call onTimeChanged, so a receiver may hand the reported time straight back. During a
// drag the hand belongs to the pointer and is not turned from here.
void DialFace::setTime(HourMinute time) {
    const bool changed = !(time == _time);
    _time = time;
    if (changed && !_dragging) animateToTime();
    update();
}

void DialFace::setMode(HourMinuteMode mode) {
    if (mode == _mode) return;
    _mode = mode;
    if (!_dragging) animateToTime();
    update();
}

// The hand jumps instead of turning, because its old angle and ring belong to the layout of the
// former face.
void DialFace::setDialType(HourDialType type) {
    if (type == _type) return;
    _type = type;
    if (_turn) _turn->stop();
    _theta = thetaForTime(_time, _mode, _type);
    _ring = ringForTime(_time, _mode, _type);
    update();
}

// Puts the hand at a given place and turns it from there to the current time, in place of starting
// from where it last stood.
void DialFace::turnFrom(double theta, double ring) {
    if (_turn) _turn->stop();
    _theta = theta;
    _ring = ring;
    animateToTime();
}

void DialFace::animateToTime() { animateTo(thetaForTime(_time, _mode, _type), ringForTime(_time, _mode, _type)); }

void DialFace::animateTo(double target, double targetRing) {
    // The short way round; the ring changes at once (its start is always its target).
    const double from = nearest(target, nearest(target, _theta, _theta + 2 * std::numbers::pi),
                                _theta - 2 * std::numbers::pi);
    // Settles on the target's own ring when that is 0 or 1. With target 0 and _ring at 0.3 the
    // inner call keeps 0.3, and the outer one then picks 0 as nearer.
    _ring = nearest(targetRing, nearest(targetRing, _ring, 1), 0);
    if (_turn) _turn->stop();
    // The start is the copy of the current angle nearest the target among itself and a full turn
    // either way. From 6.2 to 0.1 the candidates are 6.2, about 12.48 and about -0.08; the last
    // wins, so the hand turns by about 0.18 and not 6.1.
    _fromTheta = from;
    _toTheta = target;
    if (std::abs(target - from) < 1e-9) {
        _theta = target;
        update();
        return;
    }
    // The animation is made once, on the first real turn, and used again afterwards. It runs from
    // 0 to 1, and its receiver reads _fromTheta and _toTheta at each step, so both must be set
    // before it starts.
    if (!_turn) {
        _turn = new QVariantAnimation(this);
        _turn->setStartValue(0.0);
        _turn->setEndValue(1.0);
        _turn->setDuration(kTurnMs);
        _turn->setEasingCurve(handEase());
        connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _theta = _fromTheta + (_toTheta - _fromTheta) * v.toDouble();
            update();
        });
    }
    _theta = from;
    _turn->setCurrentTime(0);
    _turn->start();
}

// Gives the centre of a value's label in widget coordinates. The two insets of 28 match the label
// radii in paintEvent: at 256 by 256 the rings lie at 100 and 72. The sine is subtracted because y
// grows downwards.
QPoint DialFace::pointFor(int value) const {
    const double side = std::min(width(), height());
    const double label = side / 2 - 28;
    HourMinute t = _mode == HourMinuteMode::hour ? HourMinute{value, 0} : HourMinute{0, value};
    // Keeps the current half of the day, since the face shows only twelve hours. With the time at
    // 15:00, value 3 becomes 12 + 3 = 15 and value 12 becomes 12 + 0 = 12; in the morning value 12
    // becomes 0.
    if (_mode == HourMinuteMode::hour && _type == HourDialType::twelveHour)
        t.hour = (_time.hour >= 12 ? 12 : 0) + value % 12;
    const double theta = thetaForTime(t, _mode, _type);
    const double r = ringForTime(t, _mode, _type) < 0.5 ? label - 28 : label;
    return QPoint(int(std::lround(width() / 2.0 + r * std::cos(theta))),
                  int(std::lround(height() / 2.0 - r * std::sin(theta))));
}

void DialFace::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    constexpr double kDotRadius = 24;
    const double side = std::min(width(), height());
    const QPointF c(width() / 2.0, height() / 2.0);
    // The lower limits keep the hand and labels from collapsing on a tiny widget. At a side of 256
    // the radii are 128 for the face, 100 for the outer labels and 72 for the inner ones.
    const double dialR = std::max(side / 2, kDotRadius + 50);
    const double labelR = std::max(dialR - 28, 50.0);
    const double innerR = std::max(labelR - 28, 0.0);
    p.setPen(Qt::NoPen);
    p.setBrush(role(AppColorRole::pageBackground, kit::surfaceColor()));
    p.drawEllipse(c, dialR, dialR);
    const QColor hand = role(AppColorRole::detailPrimaryOrange500, accent());
    // Only the hours of the two-ring face sit on two rings.
    const double ring =
            _mode == HourMinuteMode::hour && _type == HourDialType::twentyFourHourDoubleRing ? _ring : 1.0;
    const double handR = std::max(ring < 0.5 ? innerR : labelR, 50.0);
    const QPointF end(c.x() + handR * std::cos(_theta), c.y() - handR * std::sin(_theta));
    struct Label {
        QString text;
        bool inner;
    };
    std::vector<Label> labels;
    if (_mode == HourMinuteMode::minute) {
        for (int i = 0; i < 12; ++i) labels.push_back({QStringLiteral("%1").arg(i * 5, 2, 10, QLatin1Char('0')), false});
    } else if (_type == HourDialType::twelveHour) {
        for (int h = 0; h < 12; ++h) labels.push_back({QString::number(h == 0 ? 12 : h), false});
    } else if (_type == HourDialType::twentyFourHour) {
        for (int h = 0; h < 24; h += 2) labels.push_back({QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')), false});
    } else {
        for (int h = 0; h < 24; ++h) labels.push_back({h == 0 ? QStringLiteral("00") : QString::number(h), h >= 12});
    }
    // Each ring's labels start at 12 o'clock and go round clockwise.
    auto drawLabels = [&](const QColor &colour) {
        // Labels are grouped by ring so that the spacing uses the ring's own count. On the
        // two-ring face 3 and 15 are both fourth in a ring of twelve, so both get the angle pi/2 -
        // 3 * pi/6 = 0, which points right.
        for (const bool inner : {false, true}) {
            std::vector<const Label *> group;
            for (const Label &l : labels)
                if (l.inner == inner) group.push_back(&l);
            const double r = inner ? innerR : labelR;
            for (size_t i = 0; i < group.size(); ++i) {
                const double theta = std::numbers::pi / 2 - double(i) * 2 * std::numbers::pi / double(group.size());
                p.setPen(colour);
                p.setFont(kit::kitFont(inner ? 13 : 16, 400));
                const QPointF at(c.x() + r * std::cos(theta), c.y() - r * std::sin(theta));
                p.drawText(QRectF(at.x() - 18, at.y() - 12, 36, 24), Qt::AlignCenter, group[i]->text);
            }
        }
    };
    drawLabels(fg());
    p.setPen(Qt::NoPen);
    p.setBrush(hand);
    p.drawEllipse(c, 4, 4);
    p.drawEllipse(end, kDotRadius, kDotRadius);
    p.setPen(QPen(hand, 2));
    p.drawLine(c, end);
    // The marker between two labels, in the hand's colour.
    const double step = 2 * std::numbers::pi / double(labels.size());
    // The second fmod brings a negative angle into the range from 0 to step, which matters because
    // a turn may start below 0. With twelve labels the step is about 0.524, so an angle of -0.1
    // becomes about 0.424.
    const double between = std::fmod(std::fmod(_theta, step) + step, step);
    if (between > 0.1 && between < 0.45) {
        p.setPen(Qt::NoPen);
        p.drawEllipse(end, 2, 2);
    }
    // The labels are drawn a second time, clipped to a circle inside the hand's knob. Only the
    // part of a label under the knob changes colour, and it does so smoothly while the hand passes
    // over.
    QPainterPath clip;
    clip.addEllipse(end, kDotRadius - 5, kDotRadius - 5);
    p.setClipPath(clip);
    drawLabels(onAccent());
}

// Shared by press, drag and click: turns a pointer position into an angle and ring, then into a
// time. The animation is stopped first, or its next step would overwrite the angle. onTimeChanged
// fires only when the time differs, and after _time is stored, so moving within one value stays
// silent.
void DialFace::pointer(QPointF pos, bool round) {
    if (_turn) _turn->stop();
    const QPointF o = pos - QPointF(width() / 2.0, height() / 2.0);
    const DialHit hit = dialHit(o, std::min(width(), height()), round, _mode, _type, _time);
    _theta = hit.theta;
    _ring = hit.ring;
    const HourMinute t = timeForTheta(_theta, round, _ring, _mode, _type, _time);
    update();
    if (!(t == _time)) {
        _time = t;
        if (onTimeChanged) onTimeChanged(t);
    }
}

void DialFace::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return;
    // The drag starts at the press: the hand goes to the pointer and the time is told at once.
    _dragging = true;
    _moved = false;
    _pressedAt = e->position();
    pointer(e->position(), false);
}

void DialFace::mouseMoveEvent(QMouseEvent *e) {
    if (!_dragging) return;
    // The slop matters only until the first real movement; after that, returning to the starting
    // point still counts as a drag. The distance is the sum of both axes, so one pixel right and
    // one down already reaches the limit of 2.
    if (!_moved && (e->position() - _pressedAt).manhattanLength() < kClickSlop) return;
    _moved = true;
    pointer(e->position(), false);
}

void DialFace::mouseReleaseEvent(QMouseEvent *e) {
    if (!_dragging || e->button() != Qt::LeftButton) return;
    const bool click = !_moved;
    // A click picks where it was released, minutes in steps of five; the hand is there at once.
    if (click) pointer(e->position(), true);
    // Cleared only after a click's pointer() call, so a setTime from that callback leaves the hand
    // alone, and before onHourSelected, so a receiver that switches to minutes gets the turning
    // hand.
    _dragging = false;
    _moved = false;
    // While dragged, the hand can stand between two values; this turns it to the exact angle of
    // the time that was picked.
    if (!click) animateToTime();
    if (_mode == HourMinuteMode::hour && onHourSelected) onHourSelected();
}

// ---- TimeWheel ----------------------------------------------------------------------------

TimeWheel::TimeWheel(int max, int value, QWidget *parent) : QWidget(parent), _model(0, max, value) {
    // The minimum height is three rows of 61, so the selected number and one neighbour on each
    // side fit.
    setMinimumSize(90, 183);
    setCursor(Qt::SizeVerCursor);
}

// Does not call onChanged, which is kept for changes made with the wheel or by dragging.
void TimeWheel::setValue(int value) {
    _model.setValue(value);
    update();
}
void TimeWheel::setActive(bool active) {
    _active = active;
    update();
}

void TimeWheel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int rowH = 61;
    const int centreY = height() / 2;
    const QColor selected =
            _active ? role(AppColorRole::textPrimaryOrange500, accent()) : role(AppColorRole::timePickerText, fg());
    const QColor idle = _active ? role(AppColorRole::timeWheelSelectedText, kitGrey())
                                : role(AppColorRole::timeWheelIdleText, kitGrey());
    // The last entry sets the width for all: if it is 59, two digits are used and 7 is written as
    // 07.
    const int digits = QString::number(_model.valueAt(_model.count() - 1)).size();
    // Five rows are drawn, but at the minimum height the outer two fall completely outside the
    // widget; they show only when it is taller.
    for (int k = -2; k <= 2; ++k) {
        // Wraps the index in both directions. Adding the count before the second remainder handles
        // negative values: with 24 entries, index 0 and k = -1 give (-1 + 24) % 24 = 23.
        const int idx = int(((_model.selectedIndex() + k) % _model.count() + _model.count()) % _model.count());
        const QRect r(0, centreY - rowH / 2 + k * rowH, width(), rowH);
        QColor col = k == 0 ? selected : idle;
        col.setAlphaF(col.alphaF() * (k == 0 ? 1.0 : (std::abs(k) == 1 ? 0.55 : 0.2)));
        p.setPen(col);
        // Every row in the same 56 px type; the rows away from the centre fade as under a mask
        // that is clear from 0.3 to 0.7 of the height.
        p.setFont(kit::kitFont(56, 400));
        p.drawText(r, Qt::AlignCenter, QStringLiteral("%1").arg(_model.valueAt(idx), digits, 10, QLatin1Char('0')));
    }
}

void TimeWheel::wheelEvent(QWheelEvent *e) {
    const int dy = e->angleDelta().y();
    if (dy == 0) return;
    // Turning the wheel towards the user shows the next number.
    if (auto v = _model.wheelNotch(dy < 0 ? 1 : -1)) {
        // An empty answer from the model skips both the repaint and the callback. Only the sign of
        // the delta is used, so one event moves by at most one notch however large it is.
        update();
        if (onChanged) onChanged(*v);
    }
    // Accepted even when the value did not change, so a scroll area around the wheel does not
    // start scrolling.
    e->accept();
}

void TimeWheel::mousePressEvent(QMouseEvent *e) { _dragY = e->position().y(); }

// Moves by whole rows of 61 pixels. Dragging down lowers the position, so the numbers follow the
// pointer. A drag of 130 gives 2 rows.
void TimeWheel::mouseMoveEvent(QMouseEvent *e) {
    const double dy = e->position().y() - _dragY;
    if (std::abs(dy) < 61) return;
    const int rows = int(dy / 61);
    // Only the used rows are added to the anchor, so the remainder counts towards the next one:
    // after a drag of 130 the anchor moves by 122 and 8 pixels are left over. Setting it to the
    // pointer would lose them.
    _dragY += rows * 61;
    const int v = _model.scrolledTo(_model.position() - rows);
    update();
    if (onChanged) onChanged(v);
}

// ---- selector content ---------------------------------------------------------------------

namespace {

// The picker inside the popover: as tall as its content wants, scrolling when the window has
// less room; whenever the content's layout changes (a field shown, a panel rebuilt), the popover
// is placed again for the new height.
class PickerScroll final : public QScrollArea {
public:
    // The content must not be null, since it is used right here. setWidget makes the scroll area
    // its owner.
    explicit PickerScroll(QWidget *content) : _content(content) {
        setObjectName(QStringLiteral("PickerScroll"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAttribute(Qt::WA_TranslucentBackground);
        viewport()->setAutoFillBackground(false);
        // setWidget turns the content's own fill on, and with the window's style sheet that is the
        // light default palette: the content keeps what it had and lies on the popover's card.
        const bool fills = content->autoFillBackground();
        setWidget(content);
        content->setAutoFillBackground(fills);
        // Layout requests are delivered to the content and not to the scroll area, so they have to
        // be watched there.
        content->installEventFilter(this);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        if (!_content) return 0;
        // The scroll area never makes the content shorter than its layout's minimum, which can
        // exceed the height the layout reports for a width (a child that wraps measures itself
        // below its minimum): the popover is at least that tall, or the last row scrolls away.
        const int wanted = _content->hasHeightForWidth() ? _content->heightForWidth(w) : _content->sizeHint().height();
        return std::max(wanted, _content->minimumSizeHint().height());
    }
    QSize sizeHint() const override {
        return _content ? QSize(_content->sizeHint().width(), heightForWidth(_content->sizeHint().width()))
                        : QScrollArea::sizeHint();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == _content && event->type() == QEvent::LayoutRequest && !_pending) {
            // Several requests in one pass of the event loop lead to a single relayout. The zero
            // timer lets the content finish its own layout first, so the popover measures the new
            // size.
            _pending = true;
            QPointer<PickerScroll> self(this);
            QTimer::singleShot(0, this, [self] {
                if (!self) return;
                // Reset before the relayout, so a request that comes out of it can schedule
                // another one.
                self->_pending = false;
                if (auto *popup = qobject_cast<kit::PopupRoute *>(kit::Route::of(self))) popup->relayout();
            });
        }
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // A guarded pointer, because the content may be deleted first; the size methods then fall back
    // to 0 and to the plain scroll area's hint.
    QPointer<QWidget> _content;
    bool _pending = false;
};

} // namespace

// The builder is copied into the returned function and run again at each call, so it must return a
// new, non-null widget each time rather than a shared one.
kit::SelectorContent pickerSelectorContent(std::function<QWidget *(QWidget *parent)> content) {
    return [content](QWidget *parent) -> QWidget * {
        QWidget *c = content(parent);
        kit::DesktopPropertyPickerScope::mark(c, false);
        return c;
    };
}

// Adds the scrolling only; the picker scope mark is not set here, unlike in the two functions
// beside it.
std::function<QWidget *(QWidget *parent)> scrollingPickerContent(std::function<QWidget *(QWidget *parent)> content) {
    return [content](QWidget *parent) -> QWidget * { return new PickerScroll(content(parent)); };
}

kit::SelectorContent fittingPickerContent(std::function<QWidget *(QWidget *parent)> content) {
    return [content](QWidget *parent) -> QWidget * {
        QWidget *c = content(parent);
        // The mark goes on the picker itself, not on the scroll area around it, and is set before
        // the wrapping gives the picker a new parent.
        kit::DesktopPropertyPickerScope::mark(c, false);
        return new PickerScroll(c);
    };
}

} // namespace vel::pickers
