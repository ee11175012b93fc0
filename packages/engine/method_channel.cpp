#include "engine/method_channel.h"

#include <coroutine>

namespace engine {

void MethodResult::success(const EncodableValue &value) {
    if (_answered) return;
    _answered = true;
    _reply(StandardMethodCodec::encodeSuccess(value));
}

void MethodResult::error(const std::string &code, const std::string &message, const EncodableValue &details) {
    if (_answered) return;
    _answered = true;
    _reply(StandardMethodCodec::encodeError(code, message.empty() ? EncodableValue() : EncodableValue(message),
                                            details));
}

void MethodResult::notImplemented() {
    if (_answered) return;
    _answered = true;
    _reply(std::string()); // an empty reply means the method is unknown
}

namespace {
struct ReplyAwaiter {
    BinaryMessenger *messenger;
    QString channel;
    std::string message;
    std::optional<std::string> reply;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        messenger->send(channel, message, [this, h](std::optional<std::string> r) mutable {
            reply = std::move(r);
            h.resume();
        });
    }
    std::optional<std::string> await_resume() { return std::move(reply); }
};

EncodableValue resultOf(const QString &channel, const std::string &method, const std::optional<std::string> &reply) {
    if (!reply)
        throw MethodCallError(MethodCallError::Kind::NoHandler, "channel-not-found",
                              "No handler for method " + method + " on channel " + channel.toStdString());
    if (reply->empty())
        throw MethodCallError(MethodCallError::Kind::NotImplemented, "not-implemented",
                              "No implementation for method " + method + " on channel " + channel.toStdString());
    MethodEnvelope env = StandardMethodCodec::decodeEnvelope(*reply);
    if (!env.success) {
        const std::string message =
                env.errorMessage.is<std::string>() ? env.errorMessage.as<std::string>() : std::string();
        throw MethodCallError(MethodCallError::Kind::Failed, env.errorCode, message, env.errorDetails);
    }
    return env.result;
}
} // namespace

QCoro::Task<EncodableValue> MethodChannel::invokeMethod(std::string method, EncodableValue arguments) {
    const std::string message = StandardMethodCodec::encodeMethodCall({method, std::move(arguments)});
    // A named awaiter: GCC 12 mishandles awaiter temporaries that own memory.
    ReplyAwaiter awaiter{_messenger, _name, message, {}};
    std::optional<std::string> reply = co_await awaiter;
    co_return resultOf(_name, method, reply);
}

void MethodChannel::invokeMethodAndForget(const std::string &method, EncodableValue arguments) {
    _messenger->send(_name, StandardMethodCodec::encodeMethodCall({method, std::move(arguments)}));
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
    if (!handler) {
        _messenger->setMessageHandler(_name, {});
        return;
    }
    _messenger->setMessageHandler(_name, [handler = std::move(handler)](const std::string &message, BinaryReply reply) {
        MethodCall call;
        try {
            call = StandardMethodCodec::decodeMethodCall(message);
        } catch (const CodecError &e) {
            reply(StandardMethodCodec::encodeError("bad-message", EncodableValue(std::string(e.what()))));
            return;
        }
        // The result answers "not implemented" if the handler drops it unanswered.
        auto *raw = new MethodResult(reply);
        std::shared_ptr<MethodResult> result(raw, [](MethodResult *r) {
            r->notImplemented();
            delete r;
        });
        try {
            handler(call, result);
        } catch (const std::exception &e) {
            result->error("error", e.what());
        }
    });
}

} // namespace engine
