/*
 * Keeps the date and time parts of a parse and turns them into calendar values relative to a
 * reference moment. ParsingComponents holds known (certain) and implied values apart, and a
 * component sits in at most one of the two sets. ParsingContext shares one reference with the
 * components and results it creates. ParsingComponents::date() builds the fields in the
 * reference's zone and then shifts them by the offset difference, while ParsingResult::date() and
 * time() report the fields without that shift. The helpers at the end copy fields from a calendar
 * value, either as certain or as implied.
 */
#include "date_parser/results.h"

#include <algorithm>
#include <cmath>

namespace date_parser {

// The enum value indexes the table, so the names must stay in enumerator order.
// ParsingComponents::toString() cuts the ten characters of "Component." off again, so a change of
// prefix must be made there too.
QString toString(Component c) {
    static const char *names[] = {"year",   "month",  "day",         "weekday",  "hour",
                                  "minute", "second", "millisecond", "meridiem", "timezoneOffset"};
    return QStringLiteral("Component.") + QLatin1String(names[int(c)]);
}
QString toString(Meridiem m) {
    return m == Meridiem::AM ? QStringLiteral("Meridiem.AM") : QStringLiteral("Meridiem.PM");
}
QString toString(Weekday w) {
    static const char *names[] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};
    return QStringLiteral("Weekday.") + QLatin1String(names[int(w)]);
}
// Anything outside 1 to 6 gives Sunday, so both 0 and 7 are accepted for it.
Weekday weekById(int n) {
    if (n <= 0 || n >= 7) return Weekday::SUNDAY;
    return Weekday(n);
}

// ---- TimeUnits ----

void TimeUnits::set(const QString &unit, double amount) {
    // A repeated unit overwrites the amount but keeps its first position. Order matters because
    // the units are later added to a date one after another in this order.
    for (auto &e : _entries) {
        if (e.first == unit) {
            e.second = amount;
            return;
        }
    }
    _entries.emplace_back(unit, amount);
}

// An absent unit gives nullopt, which differs from a stored amount of 0.
std::optional<double> TimeUnits::get(const QString &unit) const {
    for (const auto &e : _entries)
        if (e.first == unit) return e.second;
    return std::nullopt;
}

// Keeps the order of the units and flips each sign: 2 hours becomes -2 hours.
TimeUnits reverseTimeUnits(const TimeUnits &units) {
    TimeUnits out;
    for (const auto &[k, v] : units.entries()) out.set(k, -v);
    return out;
}

// ---- ReferenceWithTimezone ----

ReferenceWithTimezone::ReferenceWithTimezone() : _instant(CalendarValue::now()) {}

// An invalid instant is replaced by the current time, so the reference always starts from a usable
// moment.
ReferenceWithTimezone::ReferenceWithTimezone(const QDateTime &instant, std::optional<int> timezoneOffset)
    : _instant(instant.isValid() ? CalendarValue::fromQDateTime(instant, TimeZone::fromQDateTime(instant))
                                 : CalendarValue::now()),
      _timezoneOffset(timezoneOffset) {}

ReferenceWithTimezone::ReferenceWithTimezone(const QDateTime &instant, const TimeZone &zone,
                                             std::optional<int> timezoneOffset)
    : _instant(instant.isValid() ? CalendarValue::fromQDateTime(instant, zone) : CalendarValue::now(zone)),
      _timezoneOffset(timezoneOffset) {}

ReferenceWithTimezone::ReferenceWithTimezone(const CalendarValue &instant, std::optional<int> timezoneOffset)
    : _instant(instant), _timezoneOffset(timezoneOffset) {}

// Minutes to add to a local time in the date's zone so that it stands for the same clock reading
// at the wanted offset. An override wins over the reference's own offset; with neither, nothing is
// shifted. A zone at +180 minutes and an offset of 60 give 120.
int ReferenceWithTimezone::getSystemTimezoneAdjustmentMinute(const CalendarValue &date,
                                                             std::optional<int> overrideOffset) const {
    if (!overrideOffset) overrideOffset = _timezoneOffset;
    if (!overrideOffset) return 0;
    // For moments before 1970 the zone's present offset is used in place of the one in force at
    // that date.
    const CalendarValue at = date.toMSecsSinceEpoch() < 0 ? CalendarValue::now(date.zone()) : date;
    return at.offsetFromUtcSeconds() / 60 - *overrideOffset;
}

// Passes no override, so the reference's own offset decides; without one the instant comes back
// unmoved.
CalendarValue ReferenceWithTimezone::getDateWithAdjustedTimezone() const {
    return _instant.addMinutes(getSystemTimezoneAdjustmentMinute(_instant, std::nullopt));
}

QString ReferenceWithTimezone::toString() const {
    return QStringLiteral("{\"instant\":\"%1\",\"timezoneOffset\":%2}")
            .arg(_instant.toIsoString(), _timezoneOffset ? QString::number(*_timezoneOffset) : QStringLiteral("null"));
}

// ---- ParsingComponents ----

namespace {
// These three helpers treat a vector of pairs as a small map that keeps insertion order. put()
// overwrites an existing entry, so a component never appears twice.
std::optional<int> find(const std::vector<std::pair<Component, int>> &m, Component c) {
    for (const auto &e : m)
        if (e.first == c) return e.second;
    return std::nullopt;
}
void put(std::vector<std::pair<Component, int>> &m, Component c, int v) {
    for (auto &e : m) {
        if (e.first == c) {
            e.second = v;
            return;
        }
    }
    m.emplace_back(c, v);
}
// Erasing a component that isn't there does nothing.
void erase(std::vector<std::pair<Component, int>> &m, Component c) {
    m.erase(std::remove_if(m.begin(), m.end(), [c](const auto &e) { return e.first == c; }), m.end());
}
} // namespace

ParsingComponents::ParsingComponents(ReferencePtr reference, const KnownValues &knownValues)
    : _reference(std::move(reference)) {
    // Known values go in first because imply() skips components that are certain. With only month
    // 5 known and a reference of 10 March 2024, the outcome is 10 May 2024 at 12:00, where just
    // the month is certain.
    for (const auto &[c, v] : knownValues) put(_known, c, v);
    const CalendarValue &ref = _reference->instant();
    imply(Component::day, ref.day());
    imply(Component::month, ref.month());
    imply(Component::year, ref.year());
    imply(Component::hour, 12);
    imply(Component::minute, 0);
    imply(Component::second, 0);
    imply(Component::millisecond, 0);
}

// Known values are looked up first; nullopt means the component is neither known nor implied.
std::optional<int> ParsingComponents::get(Component c) const {
    if (auto v = find(_known, c)) return v;
    return find(_implied, c);
}

bool ParsingComponents::isCertain(Component c) const { return find(_known, c).has_value(); }

// Never touches a certain value, but replaces an earlier implied one, so the last call wins among
// implied values.
ParsingComponents &ParsingComponents::imply(Component c, int value) {
    if (isCertain(c)) return *this;
    put(_implied, c, value);
    return *this;
}

ParsingComponents &ParsingComponents::assign(Component c, int value) {
    put(_known, c, value);
    // Dropping the implied entry keeps the component in one set only.
    erase(_implied, c);
    return *this;
}

// Afterwards get() returns nullopt for the component, and localDateTime() uses its fallback for
// it.
void ParsingComponents::remove(Component c) {
    erase(_known, c);
    erase(_implied, c);
}

void ParsingComponents::addTag(const QString &tag) {
    if (!_tags.contains(tag)) _tags << tag;
}
void ParsingComponents::addTags(const QStringList &tags) {
    for (const auto &t : tags) addTag(t);
}

// Copies both value sets and keeps the same reference, but starts without tags.
ParsingComponents ParsingComponents::clone() const {
    ParsingComponents c(*this);
    c._tags.clear();
    return c;
}

// Lists components in the order in which they first became known.
std::vector<Component> ParsingComponents::getCertainComponents() const {
    std::vector<Component> out;
    for (const auto &e : _known) out.push_back(e.first);
    return out;
}

// Tests only that no time part is certain, so it also holds when nothing at all is certain; the
// same goes for isOnlyTime() and date parts.
bool ParsingComponents::isOnlyDate() const {
    return !isCertain(Component::hour) && !isCertain(Component::minute) && !isCertain(Component::second);
}
bool ParsingComponents::isOnlyTime() const {
    return !isCertain(Component::weekday) && !isCertain(Component::day) && !isCertain(Component::month);
}
bool ParsingComponents::isOnlyWeekdayComponent() const {
    return isCertain(Component::weekday) && !isCertain(Component::day) && !isCertain(Component::month);
}
bool ParsingComponents::isDateWithUnknownYear() const {
    return isCertain(Component::month) && !isCertain(Component::year);
}

// Reads the fields as wall-clock time in the reference's zone, with no offset shift yet. The
// fallbacks matter only for components that were removed, since the constructor implies all seven
// fields.
CalendarValue ParsingComponents::localDateTime() const {
    return CalendarValue::fromFields(_reference->zone(), get(Component::year).value_or(0),
                                     get(Component::month).value_or(1), get(Component::day).value_or(1),
                                     get(Component::hour).value_or(0), get(Component::minute).value_or(0),
                                     get(Component::second).value_or(0), get(Component::millisecond).value_or(0));
}

// Builds a calendar value from the fields and checks that it reads back the same: 31 February
// passes only if the value really shows day 31 of month 2. Seconds and milliseconds are not
// compared.
bool ParsingComponents::isValidDate() const {
    const CalendarValue d = CalendarValue::fromFields(
            _reference->zone(), get(Component::year).value_or(0), get(Component::month).value_or(999),
            get(Component::day).value_or(1), get(Component::hour).value_or(0), get(Component::minute).value_or(0),
            get(Component::second).value_or(0), get(Component::millisecond).value_or(0));
    // An empty optional is unequal to any number, so a missing year, month or day makes the date
    // invalid. A missing hour or minute is merely skipped below.
    if (d.year() != get(Component::year)) return false;
    if (d.month() != get(Component::month)) return false;
    if (d.day() != get(Component::day)) return false;
    if (auto h = get(Component::hour); h && d.hour() != *h) return false;
    if (auto m = get(Component::minute); m && d.minute() != *m) return false;
    return true;
}

// A timezoneOffset component takes precedence over the reference's offset. For 12:00 with offset
// 60 in a zone at +180 the shift is 120 minutes, giving 14:00 in that zone.
CalendarValue ParsingComponents::date() const {
    const CalendarValue local = localDateTime();
    const int adjust = _reference->getSystemTimezoneAdjustmentMinute(local, get(Component::timezoneOffset));
    return local.addMinutes(adjust);
}

CalendarValue ParsingComponents::dayjs() const { return date(); }

// Adds the units to the reference in entry order, then chooses how much of the outcome is certain
// by the finest unit given: a time unit fixes everything, while coarser units leave the finer
// fields implied.
ParsingComponents ParsingComponents::createRelativeFromReference(const ReferencePtr &reference,
                                                                 const TimeUnits &fragments) {
    CalendarValue v = reference->instant();
    for (const auto &[unit, amount] : fragments.entries()) v = v.add(unit, amount);
    ParsingComponents c(reference);
    if (fragments.has(QStringLiteral("hour")) || fragments.has(QStringLiteral("minute")) ||
        fragments.has(QStringLiteral("second"))) {
        // A span with hours, minutes or seconds names an exact moment, so date and time both
        // become certain: 2 hours after 23:00 on 10 May is 01:00 on 11 May, day included.
        assignSimilarTime(c, v);
        assignSimilarDate(c, v);
        return c;
    }
    // Replaces the 12:00 implied by the constructor with the clock time of the shifted moment.
    implySimilarTime(c, v);
    if (fragments.has(QStringLiteral("d"))) {
        c.assign(Component::day, v.day());
        c.assign(Component::month, v.month());
        c.assign(Component::year, v.year());
        return c;
    }
    // Weeks alone make nothing certain: weekday, day, month and year are only implied, so later
    // steps may still replace them.
    if (fragments.has(QStringLiteral("week"))) c.imply(Component::weekday, int(weekById(v.weekday())));
    c.imply(Component::day, v.day());
    if (fragments.has(QStringLiteral("month"))) {
        // The year becomes certain along with the month, since the shift may cross a year end: one
        // month after 15 December 2024 gives month 1 and year 2025, with day 15 implied.
        c.assign(Component::month, v.month());
        c.assign(Component::year, v.year());
    } else {
        c.imply(Component::month, v.month());
        if (fragments.has(QStringLiteral("year"))) {
            c.assign(Component::year, v.year());
        } else {
            c.imply(Component::year, v.year());
        }
    }
    return c;
}

QString ParsingComponents::toString() const {
    auto dump = [](const std::vector<std::pair<Component, int>> &m) {
        QStringList parts;
        // The namespace is spelled out because the member toString() hides the free function of
        // that name; mid(10) drops "Component.".
        for (const auto &[c, v] : m) parts << QStringLiteral("\"%1\":%2").arg(date_parser::toString(c).mid(10)).arg(v);
        return QStringLiteral("{") + parts.join(QLatin1Char(',')) + QStringLiteral("}");
    };
    QStringList tags;
    for (const auto &t : _tags) tags << QStringLiteral("\"%1\"").arg(t);
    return QStringLiteral("[ParsingComponents {\ntags: [%1],\nknownValues: %2,\nimpliedValues: %3},\nreference: %4]")
            .arg(tags.join(QLatin1Char(',')), dump(_known), dump(_implied), _reference->toString());
}

// ---- ParsingResult ----

ParsingResult::ParsingResult(ReferencePtr ref, qsizetype idx, QString txt, std::optional<ParsingComponents> s,
                             std::optional<ParsingComponents> e)
    : reference(ref), index(idx), text(std::move(txt)), start(s ? std::move(*s) : ParsingComponents(ref)),
      end(std::move(e)) {}

// Gives nullopt unless some date part of start is certain. Otherwise implied values fill the gaps,
// so a certain weekday is enough to get a date.
std::optional<QDate> ParsingResult::date() const {
    if (!start.isCertain(Component::day) && !start.isCertain(Component::month) && !start.isCertain(Component::year) &&
        !start.isCertain(Component::weekday))
        return std::nullopt;
    // The fixed zero offset keeps zone rules and any timezoneOffset component out of the calendar
    // date.
    const CalendarValue v =
            CalendarValue::fromFields(TimeZone::fixedOffset(0), start.get(Component::year).value_or(0),
                                      start.get(Component::month).value_or(1), start.get(Component::day).value_or(1));
    return v.date();
}

std::optional<QTime> ParsingResult::time() const {
    if (!start.isCertain(Component::hour) && !start.isCertain(Component::minute) && !start.isCertain(Component::second))
        return std::nullopt;
    // A fixed day at offset zero has no clock changes, so the hour comes out as it was given.
    const CalendarValue v = CalendarValue::fromFields(
            TimeZone::fixedOffset(0), 1970, 1, 1, start.get(Component::hour).value_or(0),
            start.get(Component::minute).value_or(0), start.get(Component::second).value_or(0),
            start.get(Component::millisecond).value_or(0));
    return QTime(v.hour(), v.minute(), v.second(), v.millisecond());
}

// Tags of start come before those of end; one present in both is listed twice.
QStringList ParsingResult::tags() const {
    QStringList t = start.tags();
    if (end) t << end->tags();
    return t;
}

// The components are cloned one by one, so the copy has no tags, unlike a plain copy of the
// result.
ParsingResult ParsingResult::clone() const {
    ParsingResult r(reference, index, text, start.clone());
    if (end) r.end = end->clone();
    return r;
}

QString ParsingResult::toString() const {
    QStringList tags;
    for (const auto &t : this->tags()) tags << QStringLiteral("\"%1\"").arg(t);
    return QStringLiteral("ParsingResult {index: %1, text: '%2', tags: [%3], dateTime: %4}")
            .arg(index)
            .arg(text, tags.join(QLatin1Char(',')), dateTime().toIsoString());
}

// ---- ParsingContext ----

ParsingContext::ParsingContext(QString text, ReferenceWithTimezone reference, ParsingOption option)
    : _text(std::move(text)), _option(option),
      _reference(std::make_shared<const ReferenceWithTimezone>(std::move(reference))) {}

ParsingComponents ParsingContext::createParsingComponents() const { return ParsingComponents(_reference); }
ParsingComponents ParsingContext::createParsingComponents(const KnownValues &values) const {
    return ParsingComponents(_reference, values);
}

// endIndex is exclusive: index 5 and endIndex 9 take four characters.
ParsingResult ParsingContext::createParsingResult(qsizetype index, qsizetype endIndex) const {
    return ParsingResult(_reference, index, _text.mid(index, endIndex - index));
}
// The given text is stored as it is, without comparing it with the context's text at that index.
ParsingResult ParsingContext::createParsingResult(qsizetype index, const QString &text) const {
    return ParsingResult(_reference, index, text);
}
ParsingResult ParsingContext::createParsingResult(qsizetype index, const QString &text, ParsingComponents start) const {
    return ParsingResult(_reference, index, text, std::move(start));
}

// ---- helpers ----

void assignSimilarDate(ParsingComponents &c, const CalendarValue &v) {
    c.assign(Component::day, v.day());
    c.assign(Component::month, v.month());
    c.assign(Component::year, v.year());
}
void assignSimilarTime(ParsingComponents &c, const CalendarValue &v) {
    c.assign(Component::hour, v.hour());
    c.assign(Component::minute, v.minute());
    c.assign(Component::second, v.second());
    c.assign(Component::millisecond, v.millisecond());
    // Hour 12 counts as PM and hour 0 as AM. implySimilarTime() leaves the meridiem alone.
    c.assign(Component::meridiem, int(v.hour() < 12 ? Meridiem::AM : Meridiem::PM));
}
void implySimilarDate(ParsingComponents &c, const CalendarValue &v) {
    c.imply(Component::day, v.day());
    c.imply(Component::month, v.month());
    c.imply(Component::year, v.year());
}
void implySimilarTime(ParsingComponents &c, const CalendarValue &v) {
    c.imply(Component::hour, v.hour());
    c.imply(Component::minute, v.minute());
    c.imply(Component::second, v.second());
    c.imply(Component::millisecond, v.millisecond());
}
void implyTheNextDay(ParsingComponents &c, const CalendarValue &v) {
    // Going through the calendar value handles month ends, so 31 January is followed by 1
    // February; values already certain in c are kept.
    const CalendarValue next = v.addDays(1);
    implySimilarDate(c, next);
    implySimilarTime(c, next);
}

// Starts from the resolved date of the components, adds the units in order and writes the outcome
// back with imply(), so certain values survive. The returned copy carries no tags, and the input
// is left unchanged.
ParsingComponents addImpliedTimeUnits(const ParsingComponents &components, const TimeUnits &units) {
    ParsingComponents out = components.clone();
    CalendarValue v = components.dayjs();
    for (const auto &[unit, amount] : units.entries()) v = v.add(unit, amount);
    // Date fields are rewritten only when a date unit was added.
    if (units.has(QStringLiteral("day")) || units.has(QStringLiteral("d")) || units.has(QStringLiteral("week")) ||
        units.has(QStringLiteral("month")) || units.has(QStringLiteral("year"))) {
        out.imply(Component::day, v.day());
        out.imply(Component::month, v.month());
        out.imply(Component::year, v.year());
    }
    // A shift by date units alone skips this, so the implied time stays as it was.
    if (units.has(QStringLiteral("second")) || units.has(QStringLiteral("minute")) ||
        units.has(QStringLiteral("hour"))) {
        out.imply(Component::second, v.second());
        out.imply(Component::minute, v.minute());
        out.imply(Component::hour, v.hour());
    }
    return out;
}

} // namespace date_parser
