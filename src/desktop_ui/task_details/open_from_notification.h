#pragma once

// Opens the project, board or card that a tapped notification names, on the tab the home shell
// switched to: found in the local data, it opens (half a second later, once the tab shows);
// not there yet, it opens after the sync that brings it. One object opens at most once at a
// time however often it is asked for; a wait for a sync ends when its object opens, when its
// guard is released and when the account signs out or changes.

#include "domain/bloc/navigation/navigation_bloc.h"
#include "screens/widgets/kit/completer.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <functional>

class QWidget;

namespace vel::task_details {

class OpenFromNotificationHelper {
public:
    // Pushes a named page on the tab that shows the object; completes when the page closed.
    using Push = std::function<Completer<QVariant>(const QString &route, const QVariantMap &arguments)>;

    static QCoro::Task<> openProjectFromNotification(QWidget *context, QString uid, Push push);
    static QCoro::Task<> openBoardByNotification(QWidget *context, QString uid, Push push);
    static QCoro::Task<> openCardFromNotification(QWidget *context, QString uid, Push push);

    // Whether the object is being opened or shown now.
    static bool isGuarded(const QString &uid);
    // How many objects wait for a sync to bring them.
    static int waitingCount();
    // The account signed out: every wait ends and every guard is released.
    static void releaseAll();
};

// A notification named a project, a board or a card: opens it through the helper above.
QCoro::Task<> openNotificationTarget(QWidget *context, NotificationType type, QString uid,
                                     OpenFromNotificationHelper::Push push);

} // namespace vel::task_details
