/*
 * Declares the process-wide observer that logs state holders, and the switches that decide which
 * callbacks write and how much of an event or state they show.
 */
#pragma once

#include "state/bloc_observer.h"

namespace app {

// Writes the life of every state holder to the log: events, changes, creations and closings by
// type name; errors with their text. One instance per process.
class AppBlocObserver final : public state::BlocObserver {
public:
    // No member changes these after construction, so the defaults below are what applies.
    struct Switches {
        bool enabled = true;
        bool logEvents = true;
        // A transition line would repeat the event and both states that the event and change lines
        // already carry.
        bool logTransitions = false;
        bool logChanges = true;
        // False logs the type name, true the whole text, which puts the event's contents into the
        // log.
        bool fullEventData = false;
        bool fullStateData = false;
        bool logCreations = true;
        bool logClosings = true;
    };

    static AppBlocObserver &instance();
    const Switches &switches() const { return _switches; }

    void onCreate(const state::StateHolderBase &holder) override;
    void onEvent(const state::StateHolderBase &holder, const state::Described &event) override;
    void onChange(const state::StateHolderBase &holder, const state::Described &current,
                  const state::Described &next) override;
    void onTransition(const state::StateHolderBase &holder, const state::Described &event,
                      const state::Described &current, const state::Described &next) override;
    void onError(const state::StateHolderBase &holder, const QString &error, const QString &stackTrace) override;
    void onClose(const state::StateHolderBase &holder) override;

private:
    // Private, so that instance() stays the only way to get one.
    AppBlocObserver() = default;
    QString eventText(const state::Described &d) const { return _switches.fullEventData ? d.text() : d.typeName; }
    QString stateText(const state::Described &d) const { return _switches.fullStateData ? d.text() : d.typeName; }
    Switches _switches;
};

} // namespace app
