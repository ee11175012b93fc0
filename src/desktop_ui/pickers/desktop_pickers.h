#pragma once

// The desktop pickers of a task's term, time of day, repeat rule and reminders. Each is a view
// that edits a draft (the models of screens/pickers) and closes its route with exactly what to
// apply; an opener returns nothing when the picker was dismissed.

#include "desktop_ui/pickers/picker_kit.h"
#include "screens/pickers/reminder_models.h"
#include "screens/pickers/repeat_rule.h"
#include "screens/pickers/term_picker_model.h"

#include <QLabel>
#include <QMetaType>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>

Q_DECLARE_METATYPE(vel::pickers::TermResult)
Q_DECLARE_METATYPE(vel::pickers::RepeatMap)
Q_DECLARE_METATYPE(vel::NotifyDetails)

namespace vel::kit {
class DesktopTimeField;
}

namespace vel::pickers {

// Rebuilt from its draft after every discrete change.
class PickerView : public QWidget {
public:
    explicit PickerView(QWidget *parent);
    // Only when something in it wraps: a layout above measures a widget with a layout through that
    // layout, so a view claiming a height for its width without one measured as a strip.
    bool hasHeightForWidth() const override { return _root->hasHeightForWidth(); }
    int heightForWidth(int w) const override;

protected:
    void rebuild();
    virtual void build(QVBoxLayout *into) = 0;
    QVBoxLayout *_root;
    bool _building = false;
};

// The one-day body: date field, month grid, start and end time fields.
class DayBodyView : public QWidget {
public:
    // inputReady: told on every keystroke whether the start field holds a whole typed time not
    // committed yet, and false once it is committed.
    DayBodyView(std::shared_ptr<DayBodyModel> model, bool hideEndTime, std::function<void()> changed, QWidget *parent,
                std::function<void(bool)> inputReady = {});

private:
    void refresh();
    std::shared_ptr<DayBodyModel> _m;
    std::function<void()> _changed;
    QLineEdit *_date;
    QLabel *_notice; // "not a date": the date stayed
    MonthCalendar *_calendar;
    kit::DesktopTimeField *_start;
    kit::DesktopTimeField *_end = nullptr;
};

// ---- term ---------------------------------------------------------------------------------

class TermPickerView : public PickerView {
public:
    TermPickerView(std::optional<QDateTime> begin, std::optional<QDateTime> end, bool showResetButton,
                   std::function<void(std::optional<TermResult>)> onDraftChanged, QWidget *parent = nullptr);
    const TermPickerModel &model() const { return _model; }

protected:
    void build(QVBoxLayout *into) override;

private:
    void reportDraft();
    TermPickerModel _model;
    std::function<void(std::optional<TermResult>)> _onDraft;
    std::shared_ptr<DayBodyModel> _day;
    std::shared_ptr<RangeBodyModel> _range;
};

// The term picker in a dialog: a term, the empty-term pair ("No deadline"), or nothing; with
// saveOnDismiss a dismissal returns the last draft reported.
QCoro::Task<std::optional<TermResult>>
showDatePickerDialog(QWidget *context, std::optional<QDateTime> begin, std::optional<QDateTime> end,
                     bool showResetButton = false, bool saveOnDismiss = false, QWidget *popoverAnchor = nullptr,
                     kit::DesktopSelectorSide side = kit::DesktopSelectorSide::bottom);

// ---- time of day --------------------------------------------------------------------------

class TimePickerView : public PickerView {
public:
    // title: the heading; "Time setting" when empty.
    TimePickerView(HourMinute time, bool useDial, QWidget *parent = nullptr, QString title = {});
    HourMinute time() const { return _time; }
    bool useDial() const { return _useDial; }
    // The time one step (d = +1 or -1) of the hour or minute box away from t: on the 12-hour face
    // the period stays, elsewhere the hour wraps at midnight; the minute keeps its hour.
    static HourMinute stepTime(HourMinute t, bool hour, int d, HourDialType type);

protected:
    void build(QVBoxLayout *into) override;

private:
    HourMinute _time;
    bool _useDial;
    QString _title;
    HourMinuteMode _mode = HourMinuteMode::hour;
    // Where the face built before showed its hand: the next face turns from there.
    std::optional<std::pair<double, double>> _handFrom;
    bool _hoursActive = true;
};
// The chosen time today, or nothing. title: the picker's heading ("Time setting" when empty).
QCoro::Task<std::optional<QDateTime>> showTimePickerDialog(QWidget *context, HourMinute time, bool useDial = true,
                                                           QString title = {});

// ---- repeat -------------------------------------------------------------------------------

class RepeatPanel : public PickerView {
public:
    // `day` is the task's day (today when invalid): a new weekly rule starts on its weekday, a
    // yearly one in its month.
    RepeatPanel(const RepeatMap &map, std::function<void(RepeatMap)> onChanged, bool withReset,
                QWidget *parent = nullptr, QDate day = {});
    const RepeatDraft &draft() const { return _draft; }

protected:
    void build(QVBoxLayout *into) override;

private:
    void change(const std::function<void(RepeatDraft &)> &fn);
    RepeatDraft _draft;
    std::function<void(RepeatMap)> _onChanged;
    bool _withReset;
};
// The repeat picker; with saveOnDismiss a dismissal after a change returns the last draft map.
// `day` is the task's day (see RepeatPanel).
QCoro::Task<std::optional<RepeatMap>>
showRepeatPickerDialog(QWidget *context, RepeatMap map, bool saveOnDismiss = false, QWidget *popoverAnchor = nullptr,
                       kit::DesktopSelectorSide side = kit::DesktopSelectorSide::bottom, QDate day = {});

// ---- reminders ----------------------------------------------------------------------------

class ReminderTimeView : public PickerView {
public:
    ReminderTimeView(NotifyDetails others, std::optional<QDateTime> start, std::optional<bool> urgently, bool canDelete,
                     std::function<void(NotifyElement)> onSave, std::function<void()> onBack,
                     std::function<void()> onDelete, QWidget *parent = nullptr);
    ReminderTimeModel &model() { return _model; }

protected:
    void build(QVBoxLayout *into) override;

private:
    ReminderTimeModel _model;
    std::shared_ptr<DayBodyModel> _day;
    bool _canDelete;
    std::function<void(NotifyElement)> _onSave;
    std::function<void()> _onBack, _onDelete;
};

class ReminderPickerView : public PickerView {
public:
    ReminderPickerView(NotifyDetails reminders, bool inlineForm, QWidget *parent = nullptr);
    const ReminderListModel &model() const { return _model; }

protected:
    void build(QVBoxLayout *into) override;

private:
    ReminderListModel _model;
};
// The reminders to store, or nothing when dismissed (the task's reminders stay as they are).
QCoro::Task<std::optional<NotifyDetails>>
showReminderPicker(QWidget *context, NotifyDetails reminders, QWidget *popoverAnchor = nullptr,
                   kit::DesktopSelectorSide side = kit::DesktopSelectorSide::bottom);

} // namespace vel::pickers
