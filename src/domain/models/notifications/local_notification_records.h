#pragma once

#include <QString>
#include <optional>

namespace vel {

// A scheduled notification as the notification service lists it.
struct PendingNotificationRequest {
    int id = 0;
    std::optional<QString> title;
    std::optional<QString> body;
    std::optional<QString> payload;
    bool operator==(const PendingNotificationRequest &) const = default;
};

// What the user did with a shown notification: a plain tap (no action id) or a button.
struct NotificationTapResponse {
    std::optional<int> id;
    std::optional<QString> actionId;
    std::optional<QString> payload;
    bool operator==(const NotificationTapResponse &) const = default;
};

// The reserved ids of the daily notifications.
namespace DailyNotificationIds {
inline constexpr int morning = 1001; // 1001, 1002, 1003
inline constexpr int evening = 2001; // 2001, 2002, 2003
inline constexpr int overdueAssigned = 3001;
inline bool isReserved(int id) { return (id >= 1001 && id <= 1003) || (id >= 2001 && id <= 2003) || id == 3001; }
} // namespace DailyNotificationIds

// The notification id of a reminder key: Jenkins' one-at-a-time hash of its UTF-16 code units,
// cut to 30 bits (0 becomes 1). A hash that falls on a reserved daily id moves above the 30-bit
// range (bit 30 set), where no other hash can land, so a reminder never replaces a daily
// notification. Stable across runs.
inline int notificationIdOf(const QString &key) {
    quint32 h = 0;
    for (const QChar c : key) {
        h += c.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    int id = int(h & 0x3FFFFFFFu);
    if (id == 0) id = 1;
    if (DailyNotificationIds::isReserved(id)) id |= 1 << 30;
    return id;
}

} // namespace vel
