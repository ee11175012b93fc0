#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

namespace vel {

// One button of a shown notification: the key that comes back in a response, and its label.
struct NotificationAction {
    QString key;
    QString label;
    bool operator==(const NotificationAction &) const = default;
};

// A notification as the application schedules it: an id of its own (one notification per id),
// title, body, the payload text handed back on a tap, the moment it is due (an instant) and its
// buttons.
struct LocalNotification {
    int id = 0;
    QString title;
    QString body;
    QString payload;
    QDateTime moment;
    QList<NotificationAction> actions;
    bool operator==(const LocalNotification &) const = default;
};

// A pending notification as the layer lists it.
struct PendingNotification {
    int id = 0;
    std::optional<QString> title;
    std::optional<QString> body;
    std::optional<QString> payload;
    QDateTime moment; // when it is due (UTC)
};

// What the user did with a shown notification: a plain tap (actionId empty) or one of its buttons.
struct NotificationResponse {
    int id = 0;
    QString actionId;
    QString payload;
    bool operator==(const NotificationResponse &) const = default;
};

// A scheduling request the layer refuses (a moment in the past, a layer not initialised).
struct NotificationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// No notification server answered this session: nothing can be shown until one appears.
struct NotificationsUnavailable : NotificationError {
    using NotificationError::NotificationError;
};

// Shows notifications now (the desktop's notification server). It cannot schedule.
class NotificationPresenter {
public:
    virtual ~NotificationPresenter() = default;
    // False when no notification server answers.
    virtual QCoro::Task<bool> initialize() = 0;
    // Shows the notification, replacing the one shown earlier under the same id.
    virtual QCoro::Task<> show(LocalNotification notification) = 0;
    // Takes a shown notification away (nothing when none is shown under that id).
    virtual QCoro::Task<> close(int id) = 0;
    // Called on the main loop for every tap and button press.
    std::function<void(const NotificationResponse &)> onResponse;
    // Called on the main loop when a notification server appears (registers its name) while the
    // program runs, so that a failed initialisation can be tried again.
    std::function<void()> onServerAppeared;
};

} // namespace vel
