#pragma once

// The notification service's way into the notification state holder of the open window: each
// tap becomes the holder's event.

#include "data/services/local_notifications_service/background_services.h"

#include <QPointer>

namespace vel {

class NotificationBloc;

class NotificationBlocSink final : public NotificationOpenSink {
public:
    explicit NotificationBlocSink(NotificationBloc *bloc);
    void open(NotificationTarget target, const QString &uid) override;

private:
    QPointer<NotificationBloc> _bloc; // the window may close before a late tap
};

} // namespace vel
