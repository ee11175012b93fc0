/*
 * Turns the server's registration date text into a UTC moment, trying ISO-8601 with an explicit
 * zone first and then the plain patterns, whose fields are shifted from UTC+3.
 */
#include "domain/services/profile_phone_prompt_service/registration_date.h"

#include <QRegularExpression>

namespace vel {

std::optional<QDateTime> parseRegistrationDate(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    static const QRegularExpression zone(QStringLiteral("(z|[+-]\\d{2}:?\\d{2})$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // A text that ends in a zone but does not parse as ISO is not rejected here; it falls through
    // to the patterns.
    if (zone.match(t).hasMatch()) {
        QString iso = t;
        // Qt wants the colon in an offset.
        static const QRegularExpression bare(QStringLiteral("([+-]\\d{2})(\\d{2})$"));
        // Turns +0300 into +03:00. An offset that already has its colon does not match and stays
        // as it is.
        iso.replace(bare, QStringLiteral("\\1:\\2"));
        if (iso.endsWith(u'z')) iso[iso.size() - 1] = u'Z';
        QDateTime d = QDateTime::fromString(iso, Qt::ISODateWithMs);
        if (!d.isValid()) d = QDateTime::fromString(iso, Qt::ISODate);
        if (d.isValid()) return d.toUTC();
    }
    static const char *patterns[] = {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"};
    for (const char *p : patterns) {
        const QString pattern = QString::fromLatin1(p);
        QDateTime d;
        if (pattern.contains(u'H')) {
            d = QDateTime::fromString(t, pattern);
        } else {
            const QDate day = QDate::fromString(t, pattern);
            // A date alone counts as midnight server time, so 01.03.2024 ends up as 2024-02-29
            // 21:00 UTC after the shift below.
            if (day.isValid()) d = QDateTime(day, QTime(0, 0));
        }
        if (!d.isValid()) continue;
        // Wall-clock fields of the server at UTC+3.
        return QDateTime(d.date(), d.time(), Qt::UTC).addSecs(-3 * 3600);
    }
    return std::nullopt;
}

} // namespace vel
