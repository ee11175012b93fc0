/*
 * Keeps a list of reminders in order of moment with at most one edit open on it, and checks a
 * single reminder before it is handed back for that list. An edit opens through openTimePicker or
 * editReminder and ends in saveReminder, removeReminder or backToList. The index held by the edit
 * points into the list, so each method that changes the list also drops the edit.
 */
#include "screens/pickers/reminder_models.h"

#include "core/utils/constants/constants.h"
#include "screens/pickers/term_picker_model.h"
#include "screens/widgets/kit/kit_style.h"

#include <algorithm>

namespace vel::pickers {

namespace {
// Stable, so a reminder appended by saveReminder lands after existing ones with the same moment.
void sortByMoment(NotifyDetails &list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const NotifyElement &a, const NotifyElement &b) { return a.date < b.date; });
}
// Cuts seconds off, 10:15:42 becoming 10:15:00. The clock reading is relabelled as local time, not
// converted from another zone.
QDateTime toMinute(const QDateTime &v) {
    return QDateTime(v.date(), QTime(v.time().hour(), v.time().minute()), Qt::LocalTime);
}
} // namespace

ReminderListModel::ReminderListModel(NotifyDetails input, bool inlineForm, QDateTime now)
    : _reminders(std::move(input)), _inline(inlineForm), _inputHadReminders(!_reminders.isEmpty()) {
    // With nothing to list, the inline form opens on a new reminder 600 seconds ahead: at 10:15:42
    // it proposes 10:25:00.
    if (_inline && _reminders.isEmpty()) _editing = Editing{toMinute(now.addSecs(600)), std::nullopt};
}

NotifyDetails ReminderListModel::otherReminders() const {
    NotifyDetails out = _reminders;
    if (_editing && _editing->index) out.removeAt(*_editing->index);
    return out;
}

std::optional<bool> ReminderListModel::editedUrgently() const {
    if (!_editing || !_editing->index) return std::nullopt;
    return _reminders[*_editing->index].urgently;
}

void ReminderListModel::openTimePicker(std::optional<QDateTime> start) {
    _editing = Editing{std::move(start), std::nullopt};
}

void ReminderListModel::editReminder(int index) {
    if (index < 0 || index >= _reminders.size()) return;
    _editing = Editing{_reminders[index].date, index};
}

void ReminderListModel::saveReminder(NotifyElement element, std::optional<int> original) {
    // Removal comes before the append and the sort, while the index still fits the list. An index
    // out of range is ignored and the element is simply added.
    if (original && *original >= 0 && *original < _reminders.size()) _reminders.removeAt(*original);
    _reminders.push_back(std::move(element));
    sortByMoment(_reminders);
    _editing.reset();
}

void ReminderListModel::removeReminder(int index) {
    if (index >= 0 && index < _reminders.size()) _reminders.removeAt(index);
    _editing.reset();
}

ReminderTimeModel::ReminderTimeModel(NotifyDetails otherReminders, std::optional<QDateTime> termBeginInit,
                                     std::optional<bool> isUrgentlyInit)
    : _others(std::move(otherReminders)), _urgently(isUrgentlyInit.value_or(false)) {
    // A date of 1 January 1900 stands for "no moment", so both the moment and the time text stay
    // empty.
    if (termBeginInit && termBeginInit->date() == QDate(1900, 1, 1)) termBeginInit.reset();
    if (termBeginInit) {
        _termBegin = termBeginInit;
        _timeText = pickers::timeText(termBeginInit->time().hour(), termBeginInit->time().minute());
    }
}

bool ReminderTimeModel::complete() const {
    return _termBegin && *_termBegin != minEmptyTaskDate() && _termBegin->date().year() != 1900 && !_timeText.isEmpty();
}

std::optional<NotifyElement> ReminderTimeModel::choose(const QDateTime &now) {
    if (_timeText.isEmpty() || !_termBegin) return std::nullopt;
    const QDateTime t = asLocal(*_termBegin);
    const QDateTime n = asLocal(now);
    // Compared at full precision: a moment equal to now is refused too.
    if (!(n < t)) {
        _error = kit::loc(QStringLiteral("pk_reminder_in_past"));
        return std::nullopt;
    }
    // 10:15:10 and 10:15:50 count as duplicates, yet the returned reminder keeps its own seconds.
    const QDateTime tm = toMinute(t);
    for (const NotifyElement &o : _others)
        if (toMinute(asLocal(o.date)) == tm) {
            _error = kit::loc(QStringLiteral("pk_duplicate_reminder"));
            return std::nullopt;
        }
    _error.clear();
    return NotifyElement{t, _urgently};
}

} // namespace vel::pickers
