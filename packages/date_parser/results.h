// The results model of the date parser: components known (stated in the text) or implied (filled
// in from the reference time), one date phrase found in a text, the reference of a parse and the
// per-call context.
#pragma once

#include "date_parser/calendar.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace date_parser {

enum class Component { year, month, day, weekday, hour, minute, second, millisecond, meridiem, timezoneOffset };
enum class Meridiem { AM = 0, PM = 1 };
enum class Weekday { SUNDAY = 0, MONDAY, TUESDAY, WEDNESDAY, THURSDAY, FRIDAY, SATURDAY };
enum class Month {
    JANUARY = 1,
    FEBRUARY,
    MARCH,
    APRIL,
    MAY,
    JUNE,
    JULY,
    AUGUST,
    SEPTEMBER,
    OCTOBER,
    NOVEMBER,
    DECEMBER
};

QString toString(Component c); // "Component.year"
QString toString(Meridiem m);  // "Meridiem.AM"
QString toString(Weekday w);   // "Weekday.SUNDAY"
// Sunday for 0 and 7, else the weekday with that number: accepts Sunday-0 and Monday-1..Sunday-7.
Weekday weekById(int n);

// Known values as a parser gives them: component and number, in order.
using KnownValues = std::vector<std::pair<Component, int>>;
// A time-unit map: unit name ("second", "minute", "hour", "d", "w", "week", "month", "quarter",
// "year") and amount, in insertion order; a later amount of a unit replaces the earlier one.
class TimeUnits {
public:
    void set(const QString &unit, double amount);
    std::optional<double> get(const QString &unit) const;
    bool has(const QString &unit) const { return get(unit).has_value(); }
    const std::vector<std::pair<QString, double>> &entries() const { return _entries; }
    bool empty() const { return _entries.empty(); }

private:
    std::vector<std::pair<QString, double>> _entries;
};
TimeUnits reverseTimeUnits(const TimeUnits &units);

// The reference instant of a parse, read in its time zone ("local" time throughout the parser).
class ReferenceWithTimezone {
public:
    ReferenceWithTimezone(); // now, in the system zone
    // The instant of the date-time, read in its own zone when it carries one, else in the system zone.
    explicit ReferenceWithTimezone(const QDateTime &instant, std::optional<int> timezoneOffset = std::nullopt);
    ReferenceWithTimezone(const QDateTime &instant, const TimeZone &zone,
                          std::optional<int> timezoneOffset = std::nullopt);
    explicit ReferenceWithTimezone(const CalendarValue &instant, std::optional<int> timezoneOffset = std::nullopt);

    const CalendarValue &instant() const { return _instant; }
    const TimeZone &zone() const { return _instant.zone(); }
    std::optional<int> timezoneOffset() const { return _timezoneOffset; }

    // Minutes to add to a wall-clock reading to reach the instant meant by the override offset:
    // 0 without an override; else the zone's UTC offset (at the date, or now for dates before 1970)
    // minus the override.
    int getSystemTimezoneAdjustmentMinute(const CalendarValue &date, std::optional<int> overrideOffset) const;
    CalendarValue getDateWithAdjustedTimezone() const;
    QString toString() const;

private:
    CalendarValue _instant;
    std::optional<int> _timezoneOffset;
};
using ReferencePtr = std::shared_ptr<const ReferenceWithTimezone>;

class ParsingComponents {
public:
    explicit ParsingComponents(ReferencePtr reference, const KnownValues &knownValues = {});

    std::optional<int> get(Component c) const;
    bool isCertain(Component c) const;
    ParsingComponents &imply(Component c, int value);
    ParsingComponents &assign(Component c, int value);
    void remove(Component c); // drops a known or implied value

    void addTag(const QString &tag);
    void addTags(const QStringList &tags);
    QStringList tags() const { return _tags; }

    ParsingComponents clone() const; // same reference and values, no tags
    std::vector<Component> getCertainComponents() const;

    bool isOnlyDate() const;
    bool isOnlyTime() const;
    bool isOnlyWeekdayComponent() const;
    bool isDateWithUnknownYear() const;
    bool isValidDate() const;

    CalendarValue date() const;  // the instant (time-zone offset applied)
    CalendarValue dayjs() const; // the instant read in the reference's zone
    const ReferencePtr &reference() const { return _reference; }

    static ParsingComponents createRelativeFromReference(const ReferencePtr &reference, const TimeUnits &fragments);

    QString toString() const;

private:
    CalendarValue localDateTime() const;

    ReferencePtr _reference;
    std::vector<std::pair<Component, int>> _known;
    std::vector<std::pair<Component, int>> _implied;
    QStringList _tags;
};

class ParsingResult {
public:
    ParsingResult(ReferencePtr reference, qsizetype index, QString text,
                  std::optional<ParsingComponents> start = std::nullopt,
                  std::optional<ParsingComponents> end = std::nullopt);

    ReferencePtr reference;
    qsizetype index = 0; // offset in the parsed text, in UTF-16 code units
    QString text;        // the phrase as written
    ParsingComponents start;
    std::optional<ParsingComponents> end;

    // The stated date: present only when day, month, year or weekday is known; the wall-clock
    // date of the start's values (implied ones filled in).
    std::optional<QDate> date() const;
    // The stated time of day: present only when hour, minute or second is known.
    std::optional<QTime> time() const;
    // The start's instant.
    CalendarValue dateTime() const { return start.date(); }
    QStringList tags() const;
    ParsingResult clone() const;
    QString toString() const;
};

struct ParsingOption {
    bool forwardDate = true;
};

class ParsingContext {
public:
    ParsingContext(QString text, ReferenceWithTimezone reference = {}, ParsingOption option = {});

    const QString &text() const { return _text; }
    const ParsingOption &option() const { return _option; }
    const ReferencePtr &reference() const { return _reference; }

    ParsingComponents createParsingComponents() const;
    ParsingComponents createParsingComponents(const KnownValues &values) const;
    ParsingResult createParsingResult(qsizetype index, qsizetype endIndex) const;
    ParsingResult createParsingResult(qsizetype index, const QString &text) const;
    ParsingResult createParsingResult(qsizetype index, const QString &text, ParsingComponents start) const;

private:
    QString _text;
    ParsingOption _option;
    ReferencePtr _reference;
};

// Helpers on components and calendar values.
void assignSimilarDate(ParsingComponents &c, const CalendarValue &v);
void assignSimilarTime(ParsingComponents &c, const CalendarValue &v);
void implySimilarDate(ParsingComponents &c, const CalendarValue &v);
void implySimilarTime(ParsingComponents &c, const CalendarValue &v);
void implyTheNextDay(ParsingComponents &c, const CalendarValue &v);
ParsingComponents addImpliedTimeUnits(const ParsingComponents &c, const TimeUnits &units);

} // namespace date_parser
