/*
 * Supplies the dates that mark open terms and limit the date pickers, and builds the addresses of
 * the site's pages. The addresses take their host name from host(), which chooses between two
 * strings guarded by hostsMutex and filled by setLegalSiteHosts() or from the environment.
 */
#include "core/utils/constants/constants.h"

#include <QMutex>

namespace vel {

QDateTime minEmptyTaskDate() { return QDateTime(QDate(1900, 1, 1), QTime(0, 0, 0), Qt::LocalTime); }
QDateTime maxEmptyTaskDate() { return QDateTime(QDate(9000, 1, 1), QTime(23, 59, 59), Qt::LocalTime); }
QDateTime calendarFirstDay() { return QDateTime(QDate(2023, 1, 1), QTime(0, 0), Qt::LocalTime); }
// Midnight at the start of the last day, so a comparison must use whole days or local midnights
// for that day to count as inside.
QDateTime calendarLastDay() { return QDateTime(QDate(2050, 12, 31), QTime(0, 0), Qt::LocalTime); }
QDateTime calendarMaxRealDay() { return QDateTime(QDate(8999, 12, 31), QTime(0, 0), Qt::LocalTime); }

namespace {
QMutex hostsMutex;
bool hostsSet = false;
QString ruHost;
QString intlHost;

QString host(bool russian) {
    QMutexLocker lock(&hostsMutex);
    // The environment is read once, at the first request. setLegalSiteHosts() sets the same flag,
    // so after it the variables are not consulted, even when the names it was given are empty.
    if (!hostsSet) {
        ruHost = qEnvironmentVariable("VELORA_SITE_HOST_RU");
        intlHost = qEnvironmentVariable("VELORA_SITE_HOST");
        hostsSet = true;
    }
    return russian ? ruHost : intlHost;
}

QString page(const QString &code, const char *path) {
    return QStringLiteral("https://") + host(code == u"ru") + QLatin1String(path);
}
} // namespace

void setLegalSiteHosts(const QString &russianHost, const QString &internationalHost) {
    QMutexLocker lock(&hostsMutex);
    ruHost = russianHost;
    intlHost = internationalHost;
    hostsSet = true;
}

QString getPrivacyPolicyUrl(const QString &languageCode) { return page(languageCode, "/privacy-policy"); }
QString getTermsOfUseUrl(const QString &languageCode) { return page(languageCode, "/offer"); }
QString getPasswordRecoveryUrl(const QString &languageCode) { return page(languageCode, "/user?t=passrecovery"); }

QString getSiteUrl(const QString &languageCode) {
    const QString h = host(languageCode == u"ru");
    return h.isEmpty() ? QString() : QStringLiteral("https://") + h;
}

QString getStoreReviewUrl(const QString &languageCode) {
    // Read on each call, unlike the host names, so a changed variable takes effect at once.
    const QString configured = qEnvironmentVariable("VELORA_STORE_PAGE_URL");
    return configured.isEmpty() ? page(languageCode, "/download") : configured;
}

} // namespace vel
