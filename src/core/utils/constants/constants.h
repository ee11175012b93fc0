#pragma once

#include <QDateTime>
#include <QString>

namespace vel {

// A term without dates carries these instead of absent values (local time).
QDateTime minEmptyTaskDate(); // 01.01.1900 00:00:00
QDateTime maxEmptyTaskDate(); // 01.01.9000 23:59:59
// The days the date pickers offer and accept as typed input, and the latest day a picker's range
// may be widened to.
QDateTime calendarFirstDay();   // 1 January 2023
QDateTime calendarLastDay();    // 31 December 2050
QDateTime calendarMaxRealDay(); // 31 December 8999

// The legal pages: on the Russian site when the code is exactly "ru", else on the international
// site. The host names are configuration (VELORA_SITE_HOST_RU and VELORA_SITE_HOST, or
// setLegalSiteHosts).
QString getPrivacyPolicyUrl(const QString &languageCode);
QString getTermsOfUseUrl(const QString &languageCode);
// The password-recovery page of the account site ("/user?t=passrecovery"), by the same rule.
QString getPasswordRecoveryUrl(const QString &languageCode);
// The page where the program is reviewed: VELORA_STORE_PAGE_URL, else the site's download page.
QString getStoreReviewUrl(const QString &languageCode);
// The product's web site ("https://" and its host), by the same rule; empty when no host is set.
QString getSiteUrl(const QString &languageCode);
void setLegalSiteHosts(const QString &russianHost, const QString &internationalHost);

} // namespace vel
