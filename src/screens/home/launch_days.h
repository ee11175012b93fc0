#pragma once

// The usage events of the first week: reported once each, counted in whole days from the
// recorded launch date.

#include <QDateTime>
#include <QString>
#include <optional>

namespace vel {

class MainAnalytics;
class SettingsService;

// "open_2days", "open_3days", "open_4days" or "open_7days" for 1, 2, 3 or 6 whole days since the
// launch date; none for any other count, and none when no launch date is recorded (year 1900).
std::optional<QString> launchDayEvent(const QDateTime &launchDate, const QDateTime &now);

// Reads the launch date from the settings and reports its event, if any, once.
void reportLaunchDay(SettingsService &settings, MainAnalytics &analytics, const QDateTime &now);

} // namespace vel
