#pragma once

#include <QObject>
#include <QString>

namespace state {

// The untyped part of every state holder: identity for observers, closed flag.
class StateHolderBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The holder's class name, as the logs show it.
    virtual QString holderName() const = 0;
    bool isClosed() const { return _closed; }

protected:
    bool _closed = false;
};

} // namespace state
