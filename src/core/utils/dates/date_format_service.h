#pragma once

#include "core/l10n/app_localizations.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace vel {

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    bool operator==(const TimeOfDay &) const = default;
};

// Texts of dates and terms in task rows, cards and titles. Stateless; "today" comes from the
// process clock and the settings language from the installed provider.
class DateFormatService {
public:
    // The interface language the settings store gives ("ru", "en", ...). Until the settings
    // service installs its provider, the current interface language (or "en").
    static void setSettingsLanguageProvider(std::function<QString()> provider);
    static QString settingsLanguage();

    // The text of a term; "" when either date is absent.
    static QString getDate(const std::optional<QDateTime> &start, const std::optional<QDateTime> &end);
    static QString getDate(const std::optional<QDateTime> &start, const std::optional<QDateTime> &end,
                           const AppLocalizations &l10n, const QString &settingsLanguage);
    // Today / yesterday / tomorrow in the catalogue's language, else "d MMMM" in the settings language.
    static QString getDayTitle(const QDateTime &date, const AppLocalizations &l10n);
    static QString getDayTitle(const QDateTime &date, const AppLocalizations &l10n, const QString &settingsLanguage);
    static QString getMonthAndDate(const QDateTime &date, const QString &locale);
    static QString getDayAndMonthString(const QDateTime &date);
    static QString getDayNumber(const QDateTime &date);
    static QString getMonthName(const QDateTime &date);
    static QString getTime(const QDateTime &date);
    static QString getTimeWithSeconds(const QDateTime &date);
    static QString getYearString(const QDateTime &date);
    static QString getHHMMYYYY(const QDateTime &date, const QString &locale = QStringLiteral("en"));
    // "dd.MM.yyyy" -> local midnight of that day; an out-of-range day or month rolls over.
    // FormatError when a part is missing or not an integer.
    static QDateTime getDateTimeFromString(const QString &text);
    // "HH:mm"; FormatError when a part is missing or not an integer.
    static TimeOfDay parseTimeString(const QString &text);
};

// Splits "d.M.y"-style integer parts; shared with the mask formatter.
QDate rolledDate(int year, int month, int day);

} // namespace vel
