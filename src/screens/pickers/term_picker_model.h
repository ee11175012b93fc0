#pragma once

// The drafts behind the term picker: the picker itself (two tabs, the result rules, Save and
// "No deadline"), its one-day body (a day with optional start and end times) and its range body
// (a period of whole days), the reading of typed dates and the month grid they share. The
// widgets only draw these and forward the user's actions, so every rule is testable without them.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace vel::pickers {

// The term a picker hands back: "termBegin" and "termEnd" as local wall-clock date-times.
struct TermResult {
    QDateTime termBegin;
    QDateTime termEnd;
    bool operator==(const TermResult &) const = default;
};

// 01.01.1900 00:00:00 .. 01.01.9000 23:59:59: no term.
TermResult emptyTerm();
bool isEmptyTerm(const TermResult &term);
// The same wall-clock fields as a local date-time (a UTC mark is dropped).
QDateTime asLocal(const QDateTime &value);
// A date-time on 1 January 1900 or on 1 January 9000 (the time of day does not matter).
bool isOnSentinelDay(const std::optional<QDateTime> &value);

// "dd.MM.yyyy" for a complete text of a supported day (2023..2050), else nothing.
std::optional<QDate> tryParseDdMmYyyy(const QString &text);
// "HH:mm" of a time of day.
QString timeText(int hour, int minute);
// The hour and minute of an "HH:mm" text; nothing for an empty or unreadable text.
std::optional<std::pair<int, int>> parseTimeText(const QString &text);

// ---- the picker ---------------------------------------------------------------------------

class TermPickerModel {
public:
    enum Tab { dateTab = 0, periodTab = 1 };

    TermPickerModel(std::optional<QDateTime> beginInit, std::optional<QDateTime> endInit, bool showResetButton);

    int tab() const { return _tab; }
    int initialTab() const { return _initialTab; }
    bool initialTermCleared() const { return _initialTermCleared; }
    const std::optional<QDateTime> &termBegin() const { return _begin; }
    const std::optional<QDateTime> &termEnd() const { return _end; }
    // What a body of the current tab starts with (nothing once the initial term was removed).
    std::optional<QDateTime> bodyBeginInit() const;
    std::optional<QDateTime> bodyEndInit() const;

    // Reports of the current body. Each returns the result the draft now gives.
    std::optional<TermResult> updateTermBegin(std::optional<QDateTime> value);
    std::optional<TermResult> updateTermEnd(std::optional<QDateTime> value);
    // A tap on a tab; false (and nothing changes) when it is the current one.
    bool changeTab(int index);
    void setTimeInputReady(bool ready) { _timeInputReady = ready; }
    bool timeInputReady() const { return _timeInputReady; }

    std::optional<TermResult> buildResult() const;
    bool saveEnabled() const;
    // The "No deadline" text button is shown (and only then acts).
    bool resetVisible() const { return _showResetButton || saveEnabled(); }
    // Save: the draft's term, or no term when the draft gives none. Nothing while Save is off.
    std::optional<TermResult> save() const;
    // "No deadline": no term; nothing while the button is hidden.
    std::optional<TermResult> noDeadline() const;

private:
    std::optional<QDateTime> _beginInit, _endInit;
    std::optional<QDateTime> _begin, _end;
    bool _showResetButton = false;
    int _tab = 0;
    int _initialTab = -1;
    bool _initialTermCleared = false;
    bool _timeInputReady = false;
};

// How the opener turns the picker's outcome into its answer: a dismissal (nothing) returns the
// last draft reported when saveOnDismiss is on and a draft was reported.
struct TermDraftHolder {
    std::optional<TermResult> last;
    bool reported = false;
    void update(std::optional<TermResult> value) {
        last = std::move(value);
        reported = true;
    }
    std::optional<TermResult> resolve(std::optional<TermResult> outcome, bool saveOnDismiss) const {
        if (!outcome && saveOnDismiss && reported) return last;
        return outcome;
    }
};

// ---- the one-day body ----------------------------------------------------------------------

class DayBodyModel {
public:
    // today: the local date the body takes when a time is set before a day.
    DayBodyModel(std::optional<QDateTime> beginInit, std::optional<QDateTime> endInit, QDate today);

    QDateTime termBegin() const { return _begin; }
    QDateTime termEnd() const { return _end; }
    QString dateText() const { return _dateText; }
    QString startTimeText() const { return _startText; }
    QString endTimeText() const { return _endText; }
    std::optional<QDate> selectedDay() const { return _selected; }

    void selectDay(QDate day);
    // A typed date: a complete supported date selects it (the text is kept); false otherwise.
    bool dateTextChanged(const QString &text);
    // The field was left with a text that is not a date: the date stays, and so does its text
    // (empty when there is no date). Only an emptied field clears the date.
    void keepDate();
    void clearDate();
    void setStartTime(int hour, int minute);
    void clearStartTime();
    void setEndTime(int hour, int minute);
    void clearEndTime();

private:
    void updateDay(QDate day, bool updateText);
    QDateTime _begin, _end;
    QString _dateText, _startText, _endText;
    std::optional<QDate> _selected;
    QDate _today;
};

// ---- the range body ------------------------------------------------------------------------

class RangeBodyModel {
public:
    RangeBodyModel(std::optional<QDateTime> beginInit, std::optional<QDateTime> endInit);

    std::optional<QDate> rangeStart() const { return _rangeStart; }
    std::optional<QDate> rangeEnd() const { return _rangeEnd; }
    QString startText() const { return _startText; }
    QString endText() const { return _endText; }
    std::optional<QDate> dayToShow() const { return _dayToShow; }
    // The draft as the owner receives it (whole days at midnight).
    std::optional<QDateTime> termBegin() const;
    std::optional<QDateTime> termEnd() const;

    // A tap in the calendar: the first tap starts a range, the second closes it (in order).
    void tapDay(QDate day);
    void rangeSelected(std::optional<QDate> start, std::optional<QDate> end);
    bool startTextChanged(const QString &text);
    bool endTextChanged(const QString &text);
    // A field was left with a text that is not a date: the range stays, with its texts.
    void keepRange();
    void reset();

private:
    std::optional<QDate> _rangeStart, _rangeEnd, _dayToShow;
    QString _startText, _endText;
};

// ---- the month grid ------------------------------------------------------------------------

struct MonthCell {
    QDate day; // invalid for the empty cells of neighbouring months
    bool enabled = false;
    bool weekend = false;
    bool today = false;
};
// Six weeks of seven cells, weeks starting on Monday, for the month of `month`.
QList<MonthCell> monthCells(QDate month, QDate firstDay, QDate lastDay, QDate today);
// "January 2025": the month name of the current language and the year.
QString monthTitle(QDate month);

} // namespace vel::pickers
