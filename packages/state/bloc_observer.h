#pragma once

#include <QString>

namespace state {

class StateHolderBase;

// What an observer learns about an event or a state: its type name and its readable text.
struct Described {
    QString typeName;
    QString text;
};

// Hooks into the life of every state holder. One process-wide observer may be installed.
class BlocObserver {
public:
    virtual ~BlocObserver() = default;
    virtual void onCreate(const StateHolderBase &holder) {}
    virtual void onEvent(const StateHolderBase &holder, const Described &event) {}
    virtual void onChange(const StateHolderBase &holder, const Described &current, const Described &next) {}
    virtual void onTransition(const StateHolderBase &holder, const Described &event, const Described &current,
                              const Described &next) {}
    virtual void onError(const StateHolderBase &holder, const QString &error, const QString &stackTrace) {}
    virtual void onClose(const StateHolderBase &holder) {}

    static BlocObserver *current();
    // Installs the observer (nullptr removes it); the caller keeps ownership.
    static void setCurrent(BlocObserver *observer);
};

} // namespace state
