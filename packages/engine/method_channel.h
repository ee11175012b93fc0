#pragma once

#include "engine/binary_messenger.h"
#include "engine/standard_codec.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

namespace engine {

// Why a method call did not give a result.
class MethodCallError : public std::runtime_error {
public:
    enum class Kind {
        NoHandler,      // nobody listens on the channel
        NotImplemented, // the channel's handler does not know the method
        Failed,         // the handler answered with an error envelope
    };
    MethodCallError(Kind kind, std::string code, std::string message, EncodableValue details = {})
        : std::runtime_error(code + ": " + message), kind(kind), code(std::move(code)),
          errorMessage(std::move(message)), details(std::move(details)) {}
    Kind kind;
    std::string code;
    std::string errorMessage;
    EncodableValue details;
};

// How a method handler answers: once, with success, an error, or "not implemented".
class MethodResult {
public:
    explicit MethodResult(BinaryReply reply) : _reply(std::move(reply)) {}
    void success(const EncodableValue &value = {});
    void error(const std::string &code, const std::string &message = {}, const EncodableValue &details = {});
    void notImplemented();
    bool answered() const { return _answered; }

private:
    BinaryReply _reply;
    bool _answered = false;
};

using MethodCallHandler = std::function<void(const MethodCall &call, std::shared_ptr<MethodResult> result)>;

// A named channel of method calls over a messenger, with the standard method codec.
class MethodChannel {
public:
    MethodChannel(BinaryMessenger *messenger, QString name) : _messenger(messenger), _name(std::move(name)) {}

    const QString &name() const { return _name; }
    // Calls a method on the other side; throws MethodCallError when it gives no result.
    QCoro::Task<EncodableValue> invokeMethod(std::string method, EncodableValue arguments = {});
    // Calls without waiting for a result.
    void invokeMethodAndForget(const std::string &method, EncodableValue arguments = {});
    // Sets or (with an empty handler) removes this side's handler. A handler that neither
    // answers nor throws leaves the call unanswered until the result object goes away, which
    // answers "not implemented".
    void setMethodCallHandler(MethodCallHandler handler);

private:
    BinaryMessenger *_messenger;
    QString _name;
};

} // namespace engine
