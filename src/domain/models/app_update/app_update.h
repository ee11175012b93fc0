/*
 * Carries the outcome of an update check as a plain value, with equality over all its fields and a
 * text form that spells the type through the free helper.
 */
#pragma once

#include <QString>

namespace vel {

enum class AppUpdateType { none, soft, force };

inline QString appUpdateTypeText(AppUpdateType t) {
    switch (t) {
    case AppUpdateType::soft: return QStringLiteral("AppUpdateType.soft");
    case AppUpdateType::force: return QStringLiteral("AppUpdateType.force");
    case AppUpdateType::none: break;
    }
    // Reached for none and for a value outside the enum, so a text is returned on every path.
    return QStringLiteral("AppUpdateType.none");
}

// What an update check found: whether a newer version is offered (soft) or required (force).
struct AppUpdateCheckResult {
    AppUpdateType type = AppUpdateType::none;
    QString currentVersion;
    QString latestVersion;
    QString minSupportedVersion;

    bool operator==(const AppUpdateCheckResult &) const = default;
    QString toString() const {
        // Versions go in unquoted: an empty one leaves nothing between its label and the comma.
        return QStringLiteral("AppUpdateCheckResult(type: ") + appUpdateTypeText(type) +
                QStringLiteral(", currentVersion: ") + currentVersion + QStringLiteral(", latestVersion: ") +
                latestVersion + QStringLiteral(", minSupportedVersion: ") + minSupportedVersion + u')';
    }
};

} // namespace vel
