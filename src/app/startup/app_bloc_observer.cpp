/*
 * Turns the callbacks of the state holders into log lines, each opened by the holder's name.
 * Creation, event, change, transition and closing lines go out at debug level and need both the
 * master switch and a switch of their own; errors need the master switch alone. States and events
 * appear as type names unless the full-data switches ask for their text.
 */
#include "app/startup/app_bloc_observer.h"

#include "core/utils/logger/logger.h"
#include "state/state_holder_base.h"

#include <QStringBuilder>

namespace app {

AppBlocObserver &AppBlocObserver::instance() {
    // Built on the first call, and only once even if several threads get here together.
    static AppBlocObserver observer;
    return observer;
}

void AppBlocObserver::onCreate(const state::StateHolderBase &holder) {
    if (_switches.enabled && _switches.logCreations)
        vel::logger().debug(holder.holderName() + QStringLiteral(" created"));
}

void AppBlocObserver::onEvent(const state::StateHolderBase &holder, const state::Described &event) {
    // The switches are tested first, so no event text is built when the line is not wanted.
    if (_switches.enabled && _switches.logEvents)
        vel::logger().debug(holder.holderName() % QLatin1StringView(" receive event: ") % eventText(event));
}

void AppBlocObserver::onChange(const state::StateHolderBase &holder, const state::Described &current,
                               const state::Described &next) {
    if (_switches.enabled && _switches.logChanges)
        vel::logger().debug(holder.holderName() % QLatin1StringView(" changed\nCURRENT state: ") % stateText(current) %
                            QLatin1StringView("\nNEXT state: ") % stateText(next));
}

void AppBlocObserver::onTransition(const state::StateHolderBase &holder, const state::Described &event,
                                   const state::Described &current, const state::Described &next) {
    if (_switches.enabled && _switches.logTransitions)
        vel::logger().debug(holder.holderName() + QStringLiteral(" transition\nEVENT: ") + eventText(event) +
                            QStringLiteral("\nCURRENT state: ") + stateText(current) +
                            QStringLiteral("\nNEXT state: ") + stateText(next));
}

void AppBlocObserver::onError(const state::StateHolderBase &holder, const QString &error, const QString &stackTrace) {
    // With no switch of its own, an error is still logged when the other kinds are turned off.
    if (_switches.enabled) vel::logger().error(holder.holderName(), error, stackTrace);
}

void AppBlocObserver::onClose(const state::StateHolderBase &holder) {
    if (_switches.enabled && _switches.logClosings)
        vel::logger().debug(holder.holderName() + QStringLiteral(" closed"));
}

} // namespace app
