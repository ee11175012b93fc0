#pragma once

// The repeat map (how a task's repeat rule travels: "isRepeated" and the series keys, in a fixed
// order), the names of its kinds, months, weekdays and ordinals in the current language, and
// the draft of the repeat picker that reads a map and writes the map to apply.

#include "domain/models/elements/task_element.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace vel::pickers {

enum class RepeatType { none, day, week, month, year };

QString repeatName(RepeatType type);
QString monthName(int month);                // 1..12
QString monthNameFromIndex(int index);       // 0..11, any other index: January
int monthIndexFromName(const QString &text); // first month whose name the text contains; -1
QString weekDayName(int weekday);            // 1 Monday .. 7 Sunday
QString weekDayShortName(int weekday);
QString rangeName(int weekType); // 1 first .. 5 last
int daysInMonth(int month, int year);

// An ordered repeat map: integer values, "isRepeated" a boolean.
class RepeatMap {
public:
    RepeatMap() = default;
    static RepeatMap fromRepeatInfo(const std::optional<RepeatInfo> &info, bool isRepeated);
    static RepeatMap reset(); // {"seriesType": 0, "isRepeated": false}

    void set(const QString &key, QVariant value);
    std::optional<qint64> intValue(const QString &key) const;
    bool isRepeated() const;
    bool contains(const QString &key) const;
    QStringList keys() const;
    // The text form {"key":value,...} in key order (tests and logs).
    QString text() const;
    // The 21 series fields as a task stores them (a missing key is 0).
    RepeatInfo toRepeatInfo() const;
    bool operator==(const RepeatMap &) const = default;

private:
    QList<QPair<QString, QVariant>> _entries;
};

const QStringList &seriesKeys(); // "seriesType" .. "seriesYearDayOfWeek"

// The picker's draft. Labels of ordinals and weekdays are held in the current language.
struct RepeatDraft {
    int selectedMonthTab = 0; // 0 Schedule (ordinal weekday), 1 Exact date (day number)
    RepeatType repeatType = RepeatType::none;
    int dayForEveryDay = 1;
    int weekForEveryWeek = 1;
    QSet<int> selectedDaysForEveryWeek; // 0 Monday .. 6 Sunday
    int selectedDayForEveryMonth = 1;
    QString valueForEveryMonth;
    QString weekDayValueForEveryMonth;
    int monthForEveryMonth = 1;
    int selectedDayForEveryYear = 1;
    int selectedMonthForEveryYear = 1;
    QString valueForEveryYear;
    QString weekDayValueForEveryYear;

    // A draft read from a map; today gives the preselected weekday and month.
    static RepeatDraft read(const RepeatMap &map, QDate today);
    RepeatMap result() const;

    void selectRepeatType(const QString &label);
    void toggleWeekday(int index);
    // The year's month; a day beyond its length in `year` is shortened.
    void selectYearMonth(int month, int year);
};

} // namespace vel::pickers
