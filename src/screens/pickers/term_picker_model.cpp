/*
 * Holds the draft of a term while it is edited as one day with optional times or as a period of
 * whole days, and turns it into a begin and end pair. A body model keeps its dates and field texts
 * in step; the picker model takes the body's begin and end through its two update methods and
 * derives the result and the state of Save from them. Absence has two forms here, an unset
 * optional and the sentinel dates in 1900 and 9000, so several checks test both. Typed text goes
 * through strict readers, and a date text that cannot be read leaves the last good date in place.
 */
#include "screens/pickers/term_picker_model.h"

#include "core/utils/constants/constants.h"
#include "core/utils/dates/date_time_helpers.h"
#include "screens/widgets/kit/kit_style.h"

#include <QRegularExpression>

namespace vel::pickers {

namespace {
QDateTime at(QDate day, int h, int m, int s = 0) { return QDateTime(day, QTime(h, m, s), Qt::LocalTime); }
QDateTime withTime(const QDateTime &v, int h, int m, int s = 0) { return at(v.date(), h, m, s); }
// Tests the whole year, so it is wider than isOnSentinelDay; a missing value is not real either.
bool real(const std::optional<QDateTime> &v) { return v && v->date().year() != 1900 && v->date().year() != 9000; }
QString dayText(QDate d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }
} // namespace

TermResult emptyTerm() { return {minEmptyTaskDate(), maxEmptyTaskDate()}; }
bool isEmptyTerm(const TermResult &term) { return term == emptyTerm(); }

// Rebuilds the value from its date and time fields instead of converting it, so 10:00 marked as
// UTC stays 10:00 in any time zone.
QDateTime asLocal(const QDateTime &value) {
    if (!value.isValid()) return value;
    return QDateTime(value.date(), value.time(), Qt::LocalTime);
}

bool isOnSentinelDay(const std::optional<QDateTime> &value) {
    if (!value) return false;
    const QDate d = value->date();
    return (d == QDate(1900, 1, 1)) || (d == QDate(9000, 1, 1));
}

std::optional<QDate> tryParseDdMmYyyy(const QString &text) {
    static const QRegularExpression re(QStringLiteral("^\\d{2}\\.\\d{2}\\.\\d{4}$"));
    // The size test is not redundant: $ also matches before a final line break, which would let an
    // eleventh character through.
    if (text.size() != 10 || !re.match(text).hasMatch()) return std::nullopt;
    const QDate d(text.mid(6, 4).toInt(), text.mid(3, 2).toInt(), text.left(2).toInt());
    // The pattern checks digits and dots alone, so a text such as 31.02.2025 gets this far and is
    // rejected by isValid.
    if (!d.isValid() || !isDatePickerInputDateSupported(QDateTime(d, QTime(0, 0), Qt::LocalTime))) return std::nullopt;
    return d;
}

QString timeText(int hour, int minute) {
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

std::optional<std::pair<int, int>> parseTimeText(const QString &text) {
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0) return std::nullopt;
    bool okH = false, okM = false;
    // toInt fails on an empty part, so "9:" gives nothing, while "9:5" is accepted as 9 and 5.
    const int h = text.left(colon).toInt(&okH);
    const int m = text.mid(text.lastIndexOf(QLatin1Char(':')) + 1).toInt(&okM);
    if (!okH || !okM || h < 0 || h > 23 || m < 0 || m > 59) return std::nullopt;
    return std::make_pair(h, m);
}

// ---- TermPickerModel ----------------------------------------------------------------------

TermPickerModel::TermPickerModel(std::optional<QDateTime> beginInit, std::optional<QDateTime> endInit,
                                 bool showResetButton)
    : _showResetButton(showResetButton) {
    // One sentinel end discards the whole pair, so a half-empty term opens as no term.
    if (isOnSentinelDay(beginInit) || isOnSentinelDay(endInit)) beginInit = endInit = std::nullopt;
    _beginInit = beginInit;
    _endInit = endInit;
    // Without a full pair _initialTab stays -1 and matches neither tab, so no later report counts
    // as clearing an initial term and a tab change starts from an empty draft.
    if (beginInit && endInit) {
        _begin = beginInit;
        _end = endInit;
        if (beginInit->date() != endInit->date()) _tab = periodTab;
        _initialTab = _tab;
    }
}

std::optional<QDateTime> TermPickerModel::bodyBeginInit() const {
    return _initialTermCleared ? std::nullopt : _beginInit;
}
std::optional<QDateTime> TermPickerModel::bodyEndInit() const { return _initialTermCleared ? std::nullopt : _endInit; }

std::optional<TermResult> TermPickerModel::updateTermBegin(std::optional<QDateTime> value) {
    // The initial term can be removed just on the tab that showed it. The sentinel counts as
    // removal because DayBodyModel::clearDate reports an emptied day that way. Once set, the flag
    // stays set for the life of the model.
    if (_tab == _initialTab && (!value || *value == minEmptyTaskDate())) _initialTermCleared = true;
    _begin = std::move(value);
    return buildResult();
}

std::optional<TermResult> TermPickerModel::updateTermEnd(std::optional<QDateTime> value) {
    if (_tab == _initialTab && (!value || *value == maxEmptyTaskDate())) _initialTermCleared = true;
    _end = std::move(value);
    return buildResult();
}

bool TermPickerModel::changeTab(int index) {
    if (index == _tab) return false;
    _tab = index;
    _timeInputReady = false;
    // Returning to the initial tab restores the opening term, so edits made there before the
    // switch are dropped; the other tab starts blank.
    if (index != _initialTab || _initialTermCleared) {
        _begin.reset();
        _end.reset();
    } else {
        _begin = _beginInit;
        _end = _endInit;
    }
    return true;
}

std::optional<TermResult> TermPickerModel::buildResult() const {
    // An end equal to the begin passes, because a day with a start time and no end time is
    // reported as such a pair.
    if (!_begin || !_end || _begin->date().year() == 1900 || _end->date().year() == 9000 || *_end < *_begin)
        return std::nullopt;
    const QDateTime b = asLocal(*_begin), e = asLocal(*_end);
    if (_tab == dateTab) return TermResult{b, e};
    // The range body reports both days at midnight, so the end is stretched to its last second: 3
    // to 5 May becomes 3 May 00:00:00 to 5 May 23:59:59.
    return TermResult{at(b.date(), 0, 0), at(e.date(), 23, 59, 59)};
}

bool TermPickerModel::saveEnabled() const {
    const bool beginAbsent = !_begin || *_begin == minEmptyTaskDate();
    const bool endAbsent = !_end || *_end == maxEmptyTaskDate();
    // Half a period (one day tapped of two) never saves: it would clear the term.
    if (_tab == periodTab && beginAbsent != endAbsent) return false;
    // Removing the initial term is itself a change worth saving; with no new pair, save() then
    // answers with emptyTerm().
    if (_initialTermCleared) return true;
    const bool empty = beginAbsent && endAbsent;
    const bool incomplete = beginAbsent || endAbsent;
    bool oneDay;
    if (!_begin && !_end) oneDay = true;
    else if (!_begin || !_end) oneDay = false;
    else oneDay = _begin->date() == _end->date();
    // A period needs two different days, so tapping the same day twice does not enable Save here.
    if (_tab == periodTab) return !(incomplete || oneDay);
    if (_timeInputReady) return true;
    // With just one end present oneDay is false, and with both sentinels empty is true, so both
    // cases keep Save off.
    return !(empty || !oneDay);
}

std::optional<TermResult> TermPickerModel::save() const {
    if (!saveEnabled()) return std::nullopt;
    if (auto r = buildResult()) return r;
    return emptyTerm();
}

std::optional<TermResult> TermPickerModel::noDeadline() const {
    if (!resetVisible()) return std::nullopt;
    return emptyTerm();
}

// ---- DayBodyModel -------------------------------------------------------------------------

DayBodyModel::DayBodyModel(std::optional<QDateTime> beginInit, std::optional<QDateTime> endInit, QDate today)
    : _begin(minEmptyTaskDate()), _end(maxEmptyTaskDate()), _today(today) {
    // A term across two dates belongs to the range body, so this one then starts empty. Checking
    // the begin is enough because both ends share the date.
    if (beginInit && endInit && real(beginInit) && beginInit->date() == endInit->date()) {
        _begin = *beginInit;
        _end = *endInit;
        _selected = _begin.date();
        // 00:00 to 23:59:59 is how a day without times is stored, so both time fields stay empty
        // for it.
        const bool wholeDay = _begin.time() == QTime(0, 0) && _end.time() == QTime(23, 59, 59);
        if (!wholeDay) {
            _startText = timeText(_begin.time().hour(), _begin.time().minute());
            _endText = timeText(_end.time().hour(), _end.time().minute());
        }
        _dateText = dayText(_begin.date());
    }
}

// Rebuilds both ends from the time texts, so chosen times survive a change of day. A start of
// 09:30 without an end gives 09:30 to 09:30; no times give the whole day.
void DayBodyModel::updateDay(QDate day, bool updateText) {
    const auto start = parseTimeText(_startText);
    const auto end = parseTimeText(_endText);
    _begin = start ? at(day, start->first, start->second) : at(day, 0, 0);
    if (end) _end = at(day, end->first, end->second);
    else if (start) _end = at(day, start->first, start->second);
    else _end = at(day, 23, 59, 59);
    if (updateText) _dateText = dayText(day);
}

void DayBodyModel::selectDay(QDate day) {
    _selected = day;
    updateDay(day, true);
}

bool DayBodyModel::dateTextChanged(const QString &text) {
    _dateText = text;
    const auto d = tryParseDdMmYyyy(text);
    if (!d) return false;
    _selected = *d;
    // Passing false keeps the field from being rewritten while the user types in it.
    updateDay(*d, false);
    return true;
}

void DayBodyModel::keepDate() { _dateText = _selected ? dayText(*_selected) : QString(); }

void DayBodyModel::clearDate() {
    _dateText.clear();
    _startText.clear();
    _endText.clear();
    _begin = minEmptyTaskDate();
    _end = maxEmptyTaskDate();
    _selected.reset();
}

void DayBodyModel::setStartTime(int hour, int minute) {
    _begin = withTime(_begin, hour, minute);
    // An end at 23:59:59 marks a day without times. Setting 09:30 on it gives 09:30 to 09:30, with
    // the end field still empty.
    if (_end.time() == QTime(23, 59, 59)) _end = withTime(_end, hour, minute);
    _startText = timeText(hour, minute);
    // A start moved past the end pulls the end along: 10:00 to 11:00 with a new start of 12:00
    // becomes 12:00 to 12:00.
    if (_begin > _end) {
        _end = withTime(_end, hour, minute);
        _endText = _startText;
    }
    if (const auto e = parseTimeText(_endText); e && e->first * 60 + e->second < hour * 60 + minute)
        _endText = _startText;
    // The sentinel date shows that no day was chosen yet, so the time is placed on today and today
    // becomes the selected day.
    if (_begin.date() == QDate(1900, 1, 1)) {
        _begin = at(_today, hour, minute);
        _end = _begin;
        _dateText = dayText(_today);
        _selected = _today;
    }
}

// An end time cannot stand without a start, so both go. On a draft without a day the ends keep
// their sentinel dates.
void DayBodyModel::clearStartTime() {
    _startText.clear();
    _endText.clear();
    _begin = withTime(_begin, 0, 0);
    _end = withTime(_end, 23, 59, 59);
}

void DayBodyModel::setEndTime(int hour, int minute) {
    const auto start = parseTimeText(_startText);
    if (!start) return; // the end field exists only with a start time
    // An end before the start is raised to it: with a start of 10:00, picking 09:00 stores and
    // shows 10:00.
    if (hour * 60 + minute < start->first * 60 + start->second) {
        _end = withTime(_end, start->first, start->second);
        _endText = _startText;
        return;
    }
    _end = withTime(_end, hour, minute);
    _endText = timeText(hour, minute);
}

void DayBodyModel::clearEndTime() {
    _endText.clear();
    // Collapses the end onto the start, the same state updateDay builds for a start without an
    // end.
    _end = withTime(_end, _begin.time().hour(), _begin.time().minute());
}

// ---- RangeBodyModel -----------------------------------------------------------------------

RangeBodyModel::RangeBodyModel(std::optional<QDateTime> beginInit, std::optional<QDateTime> endInit) {
    if (beginInit && endInit && real(beginInit) && real(endInit) && beginInit->date() != endInit->date())
        rangeSelected(beginInit->date(), endInit->date());
}

std::optional<QDateTime> RangeBodyModel::termBegin() const {
    if (!_rangeStart) return std::nullopt;
    return at(*_rangeStart, 0, 0);
}
std::optional<QDateTime> RangeBodyModel::termEnd() const {
    if (!_rangeEnd) return std::nullopt;
    return at(*_rangeEnd, 0, 0);
}

// A tap while a range is open closes it, with the earlier day first; once both days are set, the
// next tap starts a new range.
void RangeBodyModel::tapDay(QDate day) {
    if (_rangeStart && !_rangeEnd) {
        if (day < *_rangeStart) rangeSelected(day, *_rangeStart);
        else rangeSelected(*_rangeStart, day);
        return;
    }
    rangeSelected(day, std::nullopt);
}

void RangeBodyModel::rangeSelected(std::optional<QDate> start, std::optional<QDate> end) {
    _rangeStart = start;
    _rangeEnd = end;
    _startText = start ? dayText(*start) : QString();
    _endText = end ? dayText(*end) : QString();
}

bool RangeBodyModel::startTextChanged(const QString &text) {
    _startText = text;
    const auto d = tryParseDdMmYyyy(text);
    if (!d) return false;
    _rangeStart = *d;
    // The day just typed wins: with 10 to 12 May, typing 15 May as the start moves the end to 15
    // May too.
    if (_rangeEnd && *_rangeEnd < *d) {
        _rangeEnd = *d;
        _endText = dayText(*d);
    }
    _dayToShow = *d;
    return true;
}

bool RangeBodyModel::endTextChanged(const QString &text) {
    _endText = text;
    const auto d = tryParseDdMmYyyy(text);
    if (!d) return false;
    _rangeEnd = *d;
    if (_rangeStart && *_rangeStart > *d) {
        _rangeStart = *d;
        _startText = dayText(*d);
    }
    _dayToShow = *d;
    return true;
}

void RangeBodyModel::keepRange() {
    _startText = _rangeStart ? dayText(*_rangeStart) : QString();
    _endText = _rangeEnd ? dayText(*_rangeEnd) : QString();
}

void RangeBodyModel::reset() {
    _startText.clear();
    _endText.clear();
    _rangeStart.reset();
    _rangeEnd.reset();
}

// ---- month grid ---------------------------------------------------------------------------

QList<MonthCell> monthCells(QDate month, QDate firstDay, QDate lastDay, QDate today) {
    const QDate first(month.year(), month.month(), 1);
    // Monday gives 0 and Sunday 6, so the longest case needs 6 + 31 = 37 cells and fits into 42.
    const int offset = first.dayOfWeek() - 1;
    QList<MonthCell> cells;
    cells.reserve(42);
    for (int i = 0; i < 42; ++i) {
        const QDate d = first.addDays(i - offset);
        MonthCell c;
        // The month number alone is enough, because 42 days cannot reach the same month of another
        // year.
        if (d.month() == first.month()) {
            c.day = d;
            c.enabled = d >= firstDay && d <= lastDay;
            c.weekend = d.dayOfWeek() >= 6;
            c.today = d == today;
        }
        cells.push_back(c);
    }
    return cells;
}

QString monthTitle(QDate month) {
    return kit::loc(QStringLiteral("pk_month_%1").arg(month.month())) + QLatin1Char(' ') +
            QString::number(month.year());
}

} // namespace vel::pickers
