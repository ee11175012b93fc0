/*
 * Translates a notification target into the matching event of the notification holder, which does
 * the uid checks and emits the state.
 */
#include "domain/bloc/notification/notification_bloc_sink.h"

#include "domain/bloc/navigation/navigation_bloc.h"

namespace vel {

NotificationBlocSink::NotificationBlocSink(NotificationBloc *bloc) : _bloc(bloc) {}

void NotificationBlocSink::open(NotificationTarget target, const QString &uid) {
    // The guarded pointer reads as null once the holder is destroyed, and the tap is then dropped.
    if (!_bloc) return;
    switch (target) {
    // The three page targets ignore uid; the other four pass it on unchecked.
    case NotificationTarget::mainPage: _bloc->add(OpenMainPageEvent{}); break;
    case NotificationTarget::productivityPage: _bloc->add(OpenProductivityPageEvent{}); break;
    case NotificationTarget::tomorrowPage: _bloc->add(OpenTomorrowPageEvent{}); break;
    case NotificationTarget::task: _bloc->add(OpenTaskByNotificationEvent{uid}); break;
    case NotificationTarget::project: _bloc->add(OpenProjectByNotificationEvent{uid}); break;
    case NotificationTarget::board: _bloc->add(OpenBoardByNotificationEvent{uid}); break;
    case NotificationTarget::card: _bloc->add(OpenCardByNotificationEvent{uid}); break;
    }
}

} // namespace vel
