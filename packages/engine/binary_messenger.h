#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace engine {

// The answer to one binary message: none when no handler is registered for the channel,
// otherwise the reply bytes (possibly empty).
using BinaryReply = std::function<void(std::optional<std::string> reply)>;
using BinaryMessageHandler = std::function<void(const std::string &message, BinaryReply reply)>;

// Carries named binary messages between the host and the application.
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;
    // Sends a message; the reply callback (if any) runs later on the main loop.
    virtual void send(const QString &channel, const std::string &message, BinaryReply reply = {}) = 0;
    // Sets or (with an empty handler) removes the handler of a channel.
    virtual void setMessageHandler(const QString &channel, BinaryMessageHandler handler) = 0;
};

// The in-process messenger: both sides live in one process and one main loop. Delivery is queued,
// never re-entrant: a message sent from inside a handler is delivered after that handler returns.
class LocalMessenger final : public QObject, public BinaryMessenger {
    Q_OBJECT
public:
    explicit LocalMessenger(QObject *parent = nullptr) : QObject(parent) {}
    void send(const QString &channel, const std::string &message, BinaryReply reply = {}) override;
    void setMessageHandler(const QString &channel, BinaryMessageHandler handler) override;
    bool hasHandler(const QString &channel) const { return _handlers.count(channel) > 0; }

private:
    std::map<QString, BinaryMessageHandler> _handlers;
};

} // namespace engine
