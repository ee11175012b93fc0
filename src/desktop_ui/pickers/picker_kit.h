#pragma once

// The pieces the desktop pickers are made of: their buttons and fields in the kit's look, the
// painted month calendar, clock dial and time wheel, and the arrowed popover that anchors a
// picker to the control that opened it.

#include "desktop_ui/modals/desktop_selector.h"
#include "desktop_ui/modals/desktop_selector_layout.h"
#include "screens/pickers/term_picker_model.h"
#include "screens/pickers/time_models.h"
#include "screens/widgets/accessibility/painted_nodes.h"
#include "screens/widgets/kit/completer.h"

#include <QDate>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVariant>
#include <QVariantAnimation>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace vel::pickers {

QPushButton *accentButton(const QString &text, QWidget *parent);
QPushButton *plainTextButton(const QString &text, QWidget *parent, int pixelSize = 14);
QLabel *titleLabel(const QString &text, QWidget *parent, int pixelSize = 20);
QLabel *hintLabel(const QString &text, QWidget *parent, int pixelSize = 14);
// A rounded input field in the picker look.
void styleField(QLineEdit *edit, bool focusBorder = true);
// The typed-date field: what is typed goes through the "dd.MM.yyyy" mask ("15.__.____" while
// digits are missing); textEdited carries the masked text.
class MaskedDateEdit : public QLineEdit {
public:
    explicit MaskedDateEdit(const QString &text, QWidget *parent);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    void format();
    QString _last;            // the text after the last edit, for edits that come without a key
    std::optional<std::pair<QString, std::pair<int, int>>> _before; // text and selection before a key
};
// Enables or disables an accent button and paints it accordingly.
void setAccentEnabled(QPushButton *button, bool enabled);
// A rounded selectable cell (weekdays, days, months).
QPushButton *optionCell(const QString &label, bool selected, QWidget *parent);
// A segmented two-tab bar; onTap gets the tab index.
QWidget *segmentedTabs(const QStringList &labels, int selected, std::function<void(int)> onTap, QWidget *parent);

// The month grid of the term picker: one month, weeks from Monday, a header with the previous
// and next month buttons; single days or a range. The arrows ("previous", "next"), the title
// ("title") and every day ("D:yyyy-MM-dd") are accessible nodes, the keyboard's day the focused one.
// From the keyboard: the arrows move a day (a week up and down), Page Up and Page Down a month,
// Return, Enter and space choose the day as a click does.
class MonthCalendar : public QWidget, public a11y::PaintedNodeSource {
public:
    explicit MonthCalendar(QWidget *parent = nullptr);
    // The day the keyboard is on.
    QDate keyboardDay() const { return _cursor; }
    std::function<void(QDate)> onDayTapped;
    void setMonth(QDate month);
    QDate month() const { return _month; }
    // The chosen day (in range mode: the day whose month to show) and the range. When any of them
    // changes, the selectable span is widened to take them in and the grid turns to the month of
    // the day (else the range's end, else its start); paging in between stays where it is.
    void setSelection(std::optional<QDate> day, std::optional<QDate> rangeStart = {},
                      std::optional<QDate> rangeEnd = {});
    // Range mode: the range ends are painted as ends, the weekday names in full case.
    void setRangeMode(bool range);
    void setBounds(QDate first, QDate last);
    QDate firstDay() const { return _first; }
    QDate lastDay() const { return _last; }
    // The cell rectangle of a day of the shown month (for tests and hit testing).
    QRect dayRect(QDate day) const;
    QRect previousButtonRect() const;
    QRect nextButtonRect() const;
    QSize sizeHint() const override { return {343, height()}; }

    int nodeCount(const QString &parent) const override;
    QString nodeKey(const QString &parent, int index) const override;
    std::optional<a11y::PaintedNode> node(const QString &key) const override;
    void nodeAction(const QString &key, const QString &action) override;
    std::optional<QAccessible::Role> widgetRole() const override { return QAccessible::Grouping; }
    QString widgetName() const override;
    QString focusedNode() const override {
        return _cursor.isValid() ? QStringLiteral("D:") + _cursor.toString(Qt::ISODate) : QString();
    }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override { e->accept(); } // the grid takes its own presses
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;

private:
    QRect gridRect() const;
    // The shown days, each once (the cells of neighbouring months are empty).
    QList<MonthCell> shownDays() const;
    void tapDay(const MonthCell &cell);
    void pageMonth(int by);
    QDate _cursor;
    QDate _month;
    QDate _first, _last;
    std::optional<QDate> _day, _start, _end;
    bool _selectionSet = false;
    bool _range = false;
};

// The face a dial shows for the hours: 12 hours when the interface language writes times in
// 12-hour form and the system does not ask for 24-hour time, else the two rings of 24 hours.
HourDialType hourDialTypeFor(const QString &language, bool systemUses24HourTime);
// Whether the desktop's locale writes times in 24-hour form (or what a test said in its place).
bool systemUses24HourTime();
void overrideSystemUses24HourTime(std::optional<bool> uses24);

// The clock face: the hours (the face of hourDialTypeFor for the interface language, unless told
// otherwise), then the minutes. A press moves the hand to the pointer at once and a drag follows
// it minute by minute; a click picks on its release, minutes in steps of five. Every other change
// of the time or the mode turns the hand the short way round in 200 ms.
class DialFace : public QWidget {
public:
    explicit DialFace(HourMinute time, QWidget *parent = nullptr);
    std::function<void(HourMinute)> onTimeChanged;
    std::function<void()> onHourSelected;
    void setTime(HourMinute time);
    void setMode(HourMinuteMode mode);
    void setDialType(HourDialType type);
    HourMinuteMode mode() const { return _mode; }
    HourDialType dialType() const { return _type; }
    HourMinute time() const { return _time; }
    // Where a value sits on the face (widget coordinates): an hour in hour mode, a minute in
    // minute mode.
    QPoint pointFor(int value) const;
    // The hand's angle and ring as drawn now (the animated values).
    double handAngle() const { return _theta; }
    double handRing() const { return _ring; }
    // The hand's turn while one runs (none otherwise).
    QVariantAnimation *handAnimation() const { return _turn; }
    // Turns the hand from where another face showed it to this face's time (a face built afresh
    // in place of one that showed another mode).
    void turnFrom(double theta, double ring);
    QSize sizeHint() const override { return {256, 256}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    void pointer(QPointF pos, bool round);
    void animateTo(double theta, double ring);
    void animateToTime();
    HourMinute _time;
    HourMinuteMode _mode = HourMinuteMode::hour;
    HourDialType _type;
    double _theta = 0, _ring = 1;
    double _fromTheta = 0, _toTheta = 0;
    QPointer<QVariantAnimation> _turn;
    QPointF _pressedAt;
    bool _dragging = false;
    bool _moved = false;
};

// One drum of numbers (hours 00..23 or minutes 00..59); the mouse wheel and dragging turn it.
class TimeWheel : public QWidget {
public:
    TimeWheel(int max, int value, QWidget *parent = nullptr);
    std::function<void(int)> onChanged;
    void setValue(int value);
    void setActive(bool active);
    int value() const { return _model.selectedValue(); }
    QSize sizeHint() const override { return {110, 183}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void wheelEvent(QWheelEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;

private:
    NumberWheelModel _model;
    bool _active = false;
    double _dragY = 0;
};

// Picker content for the anchored selector (showBaseDesktopSelector): marked as shown inside a
// desktop picker frame that draws no title, so it takes its desktop layout.
kit::SelectorContent pickerSelectorContent(std::function<QWidget *(QWidget *parent)> content);
// The same for a picker whose height changes with its content (term, repeat, reminders): the
// popover follows the content's height and scrolls it when the window has less room.
kit::SelectorContent fittingPickerContent(std::function<QWidget *(QWidget *parent)> content);
// The same measure for a picker in a centred dialog: the dialog is as tall as the picker's
// layout needs (never the shorter height it reports for a width, which laid the time field over
// the month's last week), and the picker scrolls only when the window is shorter than that.
std::function<QWidget *(QWidget *parent)> scrollingPickerContent(std::function<QWidget *(QWidget *parent)> content);

} // namespace vel::pickers
