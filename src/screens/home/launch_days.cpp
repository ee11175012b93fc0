/*
 * Turns the time since the recorded launch into at most one named usage event and reports it. The
 * caller supplies the current time, so launchDayEvent depends on its two arguments alone.
 */
#include "screens/home/launch_days.h"

#include "core/errors/error_text.h"
#include "core/utils/logger/logger.h"
#include "data/services/settings_service/settings_service.h"
#include "domain/bloc/main/main_bloc.h"

namespace vel {

std::optional<QString> launchDayEvent(const QDateTime &launchDate, const QDateTime &now) {
    if (!launchDate.isValid() || launchDate.date().year() == 1900) return std::nullopt;
    // Integer division drops the part day: 47 hours are 169200 s, which gives 1 and "open_2days".
    // A launch date in the future gives 0 or less and so no event.
    const qint64 days = launchDate.secsTo(now) / 86400;
    switch (days) {
    case 1: return QStringLiteral("open_2days");
    case 2: return QStringLiteral("open_3days");
    case 3: return QStringLiteral("open_4days");
    case 6: return QStringLiteral("open_7days");
    default: return std::nullopt;
    }
}

void reportLaunchDay(SettingsService &settings, MainAnalytics &analytics, const QDateTime &now) {
    try {
        const SettingValue value = settings.getParameter(SettingsArgument::launchDate);
        const auto *launch = std::get_if<QDateTime>(&value);
        // A setting that holds another type than QDateTime counts as no launch date.
        if (!launch) return;
        if (const auto event = launchDayEvent(*launch, now)) analytics.reportOnce(*event);
    } catch (...) {
        logger().warning(QStringLiteral("The launch date could not be read: ") + errorText(std::current_exception()));
    }
}

} // namespace vel
