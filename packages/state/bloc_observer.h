#pragma once

#include "state/type_name.h"

#include <QString>

namespace state {

class StateHolderBase;

// What an observer learns about an event or a state: its type name at once, and its readable
// text only when the observer asks for it (text() builds it then, which can be costly for a
// large state). A Described refers to the value it describes and is valid only during the
// observer call that receives it: an observer that keeps the text calls text() inside the call.
class Described {
public:
    Described() = default;
    template <class T>
    static Described of(const T &value) {
        Described d;
        d.typeName = typeNameOf(value);
        d._value = &value;
        d._text = [](const void *v) { return textOf(*static_cast<const T *>(v)); };
        return d;
    }

    QString typeName;
    QString text() const { return _text ? _text(_value) : typeName; }

private:
    const void *_value = nullptr;
    QString (*_text)(const void *) = nullptr;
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
