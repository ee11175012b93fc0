/*
 * Converts a repeat rule between its stored form (RepeatInfo), an ordered key/value map
 * (RepeatMap) and the values a form edits (RepeatDraft). A stored rule goes through fromRepeatInfo
 * and RepeatDraft::read into a draft, and comes back through result and toRepeatInfo. The draft
 * holds the week range and weekday as translated labels, which result looks up again by text, so
 * the language must not change between the two steps. A rule that lacks a required part turns into
 * "no repeat" in either direction.
 */
#include "screens/pickers/repeat_rule.h"

#include "screens/widgets/kit/kit_style.h"

#include <QDate>

namespace vel::pickers {

using kit::loc;

// The enum's number is the index into keys, so the order of the two must match.
QString repeatName(RepeatType type) {
    static const char *keys[] = {"pk_repeat_none", "pk_repeat_day", "pk_repeat_week", "pk_repeat_month",
                                 "pk_repeat_year"};
    return loc(QString::fromLatin1(keys[static_cast<int>(type)]));
}
QString monthName(int month) { return loc(QStringLiteral("pk_month_%1").arg(month)); }
// Takes an index from 0, while monthName counts from 1: index 2 gives month 3, and an index
// outside 0 to 11 falls back to month 1.
QString monthNameFromIndex(int index) { return monthName(index >= 0 && index < 12 ? index + 1 : 1); }
// Searches for the name inside the text, so a caption with more than the month in it still
// matches. The first hit in calendar order wins, and -1 means none.
int monthIndexFromName(const QString &text) {
    for (int i = 0; i < 12; ++i)
        if (text.contains(monthName(i + 1))) return i;
    return -1;
}
QString weekDayName(int weekday) { return loc(QStringLiteral("pk_weekday_%1").arg(weekday)); }
QString weekDayShortName(int weekday) { return loc(QStringLiteral("pk_wd_short_%1").arg(weekday)); }
QString rangeName(int weekType) { return loc(QStringLiteral("pk_range_%1").arg(weekType)); }
// An invalid month or year gives 0, as QDate does for an invalid date. February 2024 gives 29.
int daysInMonth(int month, int year) { return QDate(year, month, 1).daysInMonth(); }

const QStringList &seriesKeys() {
    static const QStringList keys = {QStringLiteral("seriesType"),          QStringLiteral("seriesAfterType"),
                                     QStringLiteral("seriesAfterCount"),    QStringLiteral("seriesWeekCount"),
                                     QStringLiteral("seriesWeekMon"),       QStringLiteral("seriesWeekTue"),
                                     QStringLiteral("seriesWeekWed"),       QStringLiteral("seriesWeekThu"),
                                     QStringLiteral("seriesWeekFri"),       QStringLiteral("seriesWeekSat"),
                                     QStringLiteral("seriesWeekSun"),       QStringLiteral("seriesMonthType"),
                                     QStringLiteral("seriesMonthCount"),    QStringLiteral("seriesMonthDay"),
                                     QStringLiteral("seriesMonthWeekType"), QStringLiteral("seriesMonthDayOfWeek"),
                                     QStringLiteral("seriesYearType"),      QStringLiteral("seriesYearMonth"),
                                     QStringLiteral("seriesYearMonthDay"),  QStringLiteral("seriesYearWeekType"),
                                     QStringLiteral("seriesYearDayOfWeek")};
    return keys;
}

namespace {
// Position 0 is Monday, matching the weekday indexes in the draft's selectedDaysForEveryWeek.
const QStringList &weekKeys() {
    static const QStringList keys = {QStringLiteral("seriesWeekMon"), QStringLiteral("seriesWeekTue"),
                                     QStringLiteral("seriesWeekWed"), QStringLiteral("seriesWeekThu"),
                                     QStringLiteral("seriesWeekFri"), QStringLiteral("seriesWeekSat"),
                                     QStringLiteral("seriesWeekSun")};
    return keys;
}
// Turns a translated label back into its number from 1 to count; 0 is free to mean "not found".
int labelIndex(const QString &label, QString (*name)(int), int count) {
    for (int i = 1; i <= count; ++i)
        if (name(i) == label) return i;
    return 0;
}
} // namespace

// Without info the map stays empty, lacking even isRepeated, and read then returns its defaults.
// Keys without a value are skipped, so that contains can tell a missing key from a stored 0.
RepeatMap RepeatMap::fromRepeatInfo(const std::optional<RepeatInfo> &info, bool isRepeated) {
    RepeatMap map;
    if (!info) return map;
    map.set(QStringLiteral("isRepeated"), isRepeated);
    for (const QString &key : seriesKeys())
        if (auto it = info->find(key); it != info->end() && it->has_value()) map.set(key, **it);
    return map;
}

RepeatMap RepeatMap::reset() {
    RepeatMap map;
    map.set(QStringLiteral("seriesType"), 0);
    map.set(QStringLiteral("isRepeated"), false);
    return map;
}

// Replaces a value in place, so keys are unique and keep the position of their first insertion,
// which is also the order of keys and text.
void RepeatMap::set(const QString &key, QVariant value) {
    for (auto &e : _entries)
        if (e.first == key) {
            e.second = std::move(value);
            return;
        }
    _entries.push_back({key, std::move(value)});
}

// Booleans come back as 1 or 0, and a value that can't be converted gives 0, not nullopt.
std::optional<qint64> RepeatMap::intValue(const QString &key) const {
    for (const auto &e : _entries)
        if (e.first == key) return e.second.toLongLong();
    return std::nullopt;
}
bool RepeatMap::contains(const QString &key) const { return intValue(key).has_value(); }
bool RepeatMap::isRepeated() const {
    for (const auto &e : _entries)
        if (e.first == QStringLiteral("isRepeated")) return e.second.toBool();
    return false;
}
QStringList RepeatMap::keys() const {
    QStringList out;
    for (const auto &e : _entries) out << e.first;
    return out;
}
// Builds a compact JSON-like object such as {"isRepeated":true,"seriesType":1}. Whatever isn't a
// boolean is written as an integer.
QString RepeatMap::text() const {
    QStringList parts;
    for (const auto &e : _entries) {
        const QString v = e.second.typeId() == QMetaType::Bool
                ? (e.second.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                : QString::number(e.second.toLongLong());
        parts << QStringLiteral("\"%1\":%2").arg(e.first, v);
    }
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}
// Each series key is written, with 0 for the ones the map lacks. isRepeated is not among them, so
// it is lost here and fromRepeatInfo needs it as a separate argument.
RepeatInfo RepeatMap::toRepeatInfo() const {
    RepeatInfo info;
    for (const QString &key : seriesKeys()) info.insert(key, intValue(key).value_or(0));
    return info;
}

RepeatDraft RepeatDraft::read(const RepeatMap &map, QDate today) {
    RepeatDraft d;
    // Qt numbers weekdays from 1 for Monday, the draft from 0: a Wednesday (3) preselects index 2.
    d.selectedDaysForEveryWeek = {today.dayOfWeek() - 1};
    d.valueForEveryMonth = d.valueForEveryYear = rangeName(1);
    d.weekDayValueForEveryMonth = d.weekDayValueForEveryYear = weekDayName(1);
    d.selectedMonthForEveryYear = today.month();
    const auto type = map.intValue(QStringLiteral("seriesType"));
    if (!type) return d;
    auto v = [&](const char *key) { return map.intValue(QString::fromLatin1(key)); };
    switch (*type) {
    case 1:
        // A count of 0 is treated like a missing one, since toRepeatInfo writes 0 for absent keys.
        if (auto n = v("seriesAfterCount"); n && *n != 0) {
            d.repeatType = RepeatType::day;
            d.dayForEveryDay = int(*n);
        }
        break;
    case 2: {
        auto n = v("seriesWeekCount");
        bool all = n.has_value();
        // The count and all seven day keys must be present, even if 0; otherwise the rule is
        // dropped and the defaults stay. The check also makes reading *n below valid.
        for (const QString &k : weekKeys()) all = all && map.contains(k);
        if (!all) break;
        d.repeatType = RepeatType::week;
        d.weekForEveryWeek = int(*n);
        // Today's preselected weekday has to go first, or it would join the stored days. Monday
        // and Wednesday set to 1 give {0, 2}.
        d.selectedDaysForEveryWeek.clear();
        for (int i = 0; i < 7; ++i)
            if (map.intValue(weekKeys()[i]) == 1) d.selectedDaysForEveryWeek.insert(i);
        break;
    }
    case 3: {
        auto mt = v("seriesMonthType"), mc = v("seriesMonthCount");
        if (!mt || !mc) break;
        d.repeatType = RepeatType::month;
        d.monthForEveryMonth = int(*mc);
        // Tab 1 is a fixed day of the month, tab 0 a week range with a weekday. Any stored type
        // other than 1 opens tab 0, and result writes 2 for it.
        d.selectedMonthTab = *mt == 1 ? 1 : 0;
        if (d.selectedMonthTab == 1) {
            auto day = v("seriesMonthDay");
            // The repeat type was set before this check, so a bad day has to put it back to none.
            if (day && *day >= 1 && *day <= 31) d.selectedDayForEveryMonth = int(*day);
            else d.repeatType = RepeatType::none;
        } else {
            auto wt = v("seriesMonthWeekType"), wd = v("seriesMonthDayOfWeek");
            if (!wt || !wd) {
                d.repeatType = RepeatType::none;
                break;
            }
            // A number out of range does not reject the rule: the label keeps the default set at
            // the top, so a week type of 6 shows range 1.
            if (*wt >= 1 && *wt <= 5) d.valueForEveryMonth = rangeName(int(*wt));
            if (*wd >= 1 && *wd <= 7) d.weekDayValueForEveryMonth = weekDayName(int(*wd));
        }
        break;
    }
    case 4: {
        auto yt = v("seriesYearType"), ym = v("seriesYearMonth");
        // The month is checked before anything is taken over, so a bad one leaves today's month
        // and the default repeat type.
        if (!yt || !ym || *ym < 1 || *ym > 12) break;
        d.repeatType = RepeatType::year;
        d.selectedMonthForEveryYear = int(*ym);
        d.selectedMonthTab = *yt == 1 ? 1 : 0;
        if (d.selectedMonthTab == 1) {
            auto day = v("seriesYearMonthDay");
            if (day && *day >= 1 && *day <= 31) d.selectedDayForEveryYear = int(*day);
            else d.repeatType = RepeatType::none;
        } else {
            auto wt = v("seriesYearWeekType"), wd = v("seriesYearDayOfWeek");
            if (!wt || !wd) {
                d.repeatType = RepeatType::none;
                break;
            }
            if (*wt >= 1 && *wt <= 5) d.valueForEveryYear = rangeName(int(*wt));
            if (*wd >= 1 && *wd <= 7) d.weekDayValueForEveryYear = weekDayName(int(*wd));
        }
        break;
    }
    default: break;
    }
    return d;
}

RepeatMap RepeatDraft::result() const {
    RepeatMap m;
    m.set(QStringLiteral("isRepeated"), repeatType != RepeatType::none);
    // Turns the map into "no repeat" by overwriting the two deciding keys. Other keys set so far
    // remain, which read tolerates because it goes by seriesType first.
    auto fail = [&m] {
        m.set(QStringLiteral("seriesType"), 0);
        m.set(QStringLiteral("isRepeated"), false);
        return m;
    };
    switch (repeatType) {
    case RepeatType::none: m.set(QStringLiteral("seriesType"), 0); break;
    case RepeatType::day:
        m.set(QStringLiteral("seriesType"), 1);
        m.set(QStringLiteral("seriesAfterType"), 1);
        m.set(QStringLiteral("seriesAfterCount"), dayForEveryDay);
        break;
    case RepeatType::week:
        // A weekly rule without a day would never fall due, so it is saved as no repeat.
        if (selectedDaysForEveryWeek.isEmpty()) return fail();
        m.set(QStringLiteral("seriesType"), 2);
        m.set(QStringLiteral("seriesAfterType"), 2);
        m.set(QStringLiteral("seriesWeekCount"), weekForEveryWeek);
        // Unselected days are written as 0 rather than left out, because read rejects a weekly
        // rule with a day key missing.
        for (int i = 0; i < 7; ++i) m.set(weekKeys()[i], selectedDaysForEveryWeek.contains(i) ? 1 : 0);
        break;
    case RepeatType::month:
    case RepeatType::year: {
        const bool month = repeatType == RepeatType::month;
        // The prefix builds the keys that month and year name alike, such as seriesMonthType and
        // seriesYearType. The day key differs (seriesMonthDay, seriesYearMonthDay) and is spelled
        // out.
        const QString p = month ? QStringLiteral("seriesMonth") : QStringLiteral("seriesYear");
        m.set(QStringLiteral("seriesType"), month ? 3 : 4);
        m.set(p + QStringLiteral("Type"), selectedMonthTab == 1 ? 1 : 2);
        if (month) m.set(QStringLiteral("seriesMonthCount"), monthForEveryMonth);
        else m.set(QStringLiteral("seriesYearMonth"), selectedMonthForEveryYear);
        const int day = month ? selectedDayForEveryMonth : selectedDayForEveryYear;
        // Written for both tabs, but checked only on tab 1; read ignores it for the week and
        // weekday form.
        m.set(month ? QStringLiteral("seriesMonthDay") : QStringLiteral("seriesYearMonthDay"), day);
        if (selectedMonthTab == 1) {
            if (day < 1 || day > 31) return fail();
        } else {
            const int wt = labelIndex(month ? valueForEveryMonth : valueForEveryYear, rangeName, 5);
            if (!wt) return fail();
            m.set(p + QStringLiteral("WeekType"), wt);
            const int wd = labelIndex(month ? weekDayValueForEveryMonth : weekDayValueForEveryYear, weekDayName, 7);
            if (!wd) return fail();
            m.set(month ? QStringLiteral("seriesMonthDayOfWeek") : QStringLiteral("seriesYearDayOfWeek"), wd);
        }
        break;
    }
    }
    return m;
}

// A label that matches no repeat name leaves the current type unchanged.
void RepeatDraft::selectRepeatType(const QString &label) {
    for (int i = 0; i <= 4; ++i)
        if (repeatName(RepeatType(i)) == label) {
            repeatType = RepeatType(i);
            return;
        }
}

void RepeatDraft::toggleWeekday(int index) {
    // remove reports whether the day was there, so a day is inserted only if it was not selected
    // before.
    if (!selectedDaysForEveryWeek.remove(index)) selectedDaysForEveryWeek.insert(index);
}

// Lowers the day to the month's length: 31 becomes 30 for April and 28 for February 2023. It is
// never raised again, so moving on to March keeps 28.
void RepeatDraft::selectYearMonth(int month, int year) {
    selectedMonthForEveryYear = month;
    const int len = daysInMonth(month, year);
    if (selectedDayForEveryYear > len) selectedDayForEveryYear = len;
}

} // namespace vel::pickers
