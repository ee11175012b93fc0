/*
 * Builds the texts of dates and terms and parses typed dates and times. The short getDate() and
 * getDayTitle() overloads fill in the language and pass on to the full ones, which join a day
 * title, a year suffix and times. Parsing goes through toInt(), which throws FormatError, and
 * dates then through rolledDate(). The state kept between calls is the language provider, guarded
 * by a mutex, and a locale cache for each thread.
 */
#include "core/utils/dates/date_format_service.h"

#include "core/errors/errors.h"
#include "core/utils/clock/clock.h"

#include <QHash>
#include <QLocale>
#include <QMutex>

namespace vel {
namespace {

QMutex providerMutex;
std::function<QString()> &provider() {
    static std::function<QString()> p;
    return p;
}

// Building a QLocale from its name is costly; task rows format thousands of dates.
const QLocale &localeFor(const QString &name) {
    // One cache per thread needs no lock. A later insertion may move the entries, so use the
    // returned reference at once, as fmt() does, and do not keep it.
    thread_local QHash<QString, QLocale> cache;
    auto it = cache.find(name);
    if (it == cache.end()) it = cache.insert(name, QLocale(name));
    return *it;
}

QString fmt(const QDateTime &d, const QString &pattern, const QString &locale) {
    return localeFor(locale).toString(d, pattern);
}

QString yearSuffix(const QDateTime &d, int currentYear) {
    return d.date().year() == currentYear ? QString() : QStringLiteral(" ") + d.toString(QStringLiteral("yyyy"));
}

// Spaces around the number are accepted; an empty part is not a number and throws.
int toInt(const QString &part) {
    bool ok = false;
    const int v = part.trimmed().toInt(&ok);
    if (!ok) throw FormatError(QStringLiteral("Invalid radix-10 number (at character 1): ") + part);
    return v;
}

} // namespace

// Counts months from zero and rounds the year shift down, which plain division would not do below
// zero. Month 14 of 2024 has m0 = 13, shift 1 and becomes February 2025; month 0 has m0 = -1,
// shift -1 and becomes December 2023. Days are then added to the first of that month, so 31
// February 2025 becomes 3 March.
QDate rolledDate(int year, int month, int day) {
    const int m0 = month - 1;
    const int yearShift = m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
    const int m = m0 - yearShift * 12 + 1;
    return QDate(year + yearShift, m, 1).addDays(day - 1);
}

void DateFormatService::setSettingsLanguageProvider(std::function<QString()> p) {
    QMutexLocker lock(&providerMutex);
    provider() = std::move(p);
}

QString DateFormatService::settingsLanguage() {
    std::function<QString()> p;
    {
        // Only the copy is made under the lock. The provider runs after it is released, so it may
        // itself call setSettingsLanguageProvider() without a deadlock.
        QMutexLocker lock(&providerMutex);
        p = provider();
    }
    if (p) return p();
    const QString current = currentLanguage();
    return current.isEmpty() ? QStringLiteral("en") : current;
}

QString DateFormatService::getDayTitle(const QDateTime &date, const AppLocalizations &l10n) {
    return getDayTitle(date, l10n, settingsLanguage());
}

QString DateFormatService::getDayTitle(const QDateTime &date, const AppLocalizations &l10n,
                                       const QString &settingsLanguage) {
    const QDate today = Clock::instance().now().date();
    // Counts calendar days, not hours: at 23:50, a date twenty minutes ahead is already tomorrow.
    const qint64 diff = today.daysTo(date.date());
    if (diff == 0) return l10n.today();
    if (diff == -1) return l10n.yesterday();
    if (diff == 1) return l10n.tomorrow();
    return getMonthAndDate(date, settingsLanguage);
}

QString DateFormatService::getDate(const std::optional<QDateTime> &start, const std::optional<QDateTime> &end) {
    if (!start || !end) return QString();
    return getDate(start, end, localization(), settingsLanguage());
}

QString DateFormatService::getDate(const std::optional<QDateTime> &startOpt, const std::optional<QDateTime> &endOpt,
                                   const AppLocalizations &l10n, const QString &lang) {
    if (!startOpt || !endOpt) return QString();
    const QDateTime &start = *startOpt;
    const QDateTime &end = *endOpt;
    const int currentYear = Clock::instance().now().date().year();
    // An open start (1900) or an open end (9000) is no date to show: the other end is shown
    // alone, with its time when it has one; a term open at both ends has no text.
    const bool openStart = start.date().year() == 1900;
    const bool openEnd = end.date().year() == 9000;
    if (openStart && openEnd) return QString();
    if (openStart || openEnd) {
        const QDateTime &shown = openEnd ? start : end;
        QString out = getDayTitle(shown, l10n, lang) + yearSuffix(shown, currentYear);
        // The time that means "no time" depends on which end is shown: 00:00 for a start, 23:59:59
        // for an end. An open start with an end on 15 December at 18:30 gives "15 December,
        // 18:30"; at 23:59:59 the time is left out.
        const bool timed = openEnd ? getTime(shown) != u"00:00" : getTimeWithSeconds(shown) != u"23:59:59";
        if (timed) out += QStringLiteral(", ") + getTime(shown);
        return out;
    }
    const QString startHm = getTime(start);
    const QString endHm = getTime(end);
    // A term from 00:00 to 23:59:59 covers whole days and shows no times. The seconds matter: an
    // end at 23:59:00 counts as a real time.
    const bool hasTime = !(startHm == u"00:00" && getTimeWithSeconds(end) == u"23:59:59");
    const QDate s = start.date(), e = end.date();
    const bool sameYear = s.year() == e.year();
    const bool sameMonth = s.month() == e.month();
    const bool sameDay = s.day() == e.day();

    QString timeSuffix;
    if (hasTime)
        timeSuffix = startHm == endHm ? QStringLiteral(", ") + startHm : QStringLiteral(", ") + startHm + u'-' + endHm;

    if (sameYear && sameMonth && sameDay)
        return getDayTitle(start, l10n, lang) + yearSuffix(start, currentYear) + timeSuffix;
    // Both ends need their own month here. In 2025, whole days from 30 December to 2 January give
    // "30 December-2 January 2026". The start may read as today or tomorrow, but the end is
    // written as a date.
    if (!sameMonth || !sameYear || hasTime) {
        QString out = getDayTitle(start, l10n, lang) + yearSuffix(start, currentYear);
        out += hasTime ? QStringLiteral(", ") + startHm + u'-' : QStringLiteral("-");
        out += getMonthAndDate(end, lang) + yearSuffix(end, currentYear);
        if (hasTime) out += QStringLiteral(", ") + endHm;
        return out;
    }
    // Whole days within one month share its name, as in "3-5 May". Both years are equal here, so
    // the start's year serves for the suffix.
    return getDayNumber(start) + u'-' + getMonthAndDate(end, lang) + yearSuffix(start, currentYear);
}

QString DateFormatService::getMonthAndDate(const QDateTime &date, const QString &locale) {
    // Qt's "MMMM" gives the month name in its format (genitive) form for Russian: "15 декабря".
    return fmt(date, QStringLiteral("d MMMM"), locale);
}

// The locale is fixed to English, whatever language the interface uses.
QString DateFormatService::getDayAndMonthString(const QDateTime &date) {
    return fmt(date, QStringLiteral("d MMMM"), QStringLiteral("en"));
}

QString DateFormatService::getDayNumber(const QDateTime &date) { return QString::number(date.date().day()); }

QString DateFormatService::getMonthName(const QDateTime &date) {
    return fmt(date, QStringLiteral("MMMM"), QStringLiteral("en")).remove(u'.');
}

namespace {
QString twoDigits(int v) { return QString::number(v).rightJustified(2, u'0'); }
} // namespace

// Seconds are dropped, not rounded, so 10:59:59 gives "10:59". getDate() compares this text with
// "00:00", so the two-digit form must stay.
QString DateFormatService::getTime(const QDateTime &date) {
    const QTime t = date.time();
    return twoDigits(t.hour()) + u':' + twoDigits(t.minute());
}

QString DateFormatService::getTimeWithSeconds(const QDateTime &date) {
    const QTime t = date.time();
    return twoDigits(t.hour()) + u':' + twoDigits(t.minute()) + u':' + twoDigits(t.second());
}

QString DateFormatService::getYearString(const QDateTime &date) { return date.toString(QStringLiteral("yyyy")); }

// Despite the name, the text is day, month and year: 5 March 2025 gives "05.03.2025".
QString DateFormatService::getHHMMYYYY(const QDateTime &date, const QString &locale) {
    return fmt(date, QStringLiteral("dd.MM.yyyy"), locale);
}

QDateTime DateFormatService::getDateTimeFromString(const QString &text) {
    const QStringList parts = text.split(u'.');
    // Parts after the third are ignored.
    if (parts.size() < 3) throw FormatError(QStringLiteral("Invalid date text: ") + text);
    const int day = toInt(parts[0]);
    const int month = toInt(parts[1]);
    const int year = toInt(parts[2]);
    return QDateTime(rolledDate(year, month, day), QTime(0, 0), Qt::LocalTime);
}

TimeOfDay DateFormatService::parseTimeString(const QString &text) {
    const QStringList parts = text.split(u':');
    // Further parts are ignored, so "09:30:15" gives 9 and 30.
    if (parts.size() < 2) throw FormatError(QStringLiteral("Invalid time text: ") + text);
    return TimeOfDay{toInt(parts[0]), toInt(parts[1])};
}

} // namespace vel
