#include "engine/binary_messenger.h"

#include <QMetaObject>
#include <QPointer>
#include <memory>

namespace engine {

void LocalMessenger::send(const QString &channel, const std::string &message, BinaryReply reply) {
    QPointer<LocalMessenger> self(this);
    QMetaObject::invokeMethod(
            this,
            [self, channel, message, reply = std::move(reply)]() {
                if (!self) return;
                auto it = self->_handlers.find(channel);
                if (it == self->_handlers.end()) {
                    if (reply) reply(std::nullopt);
                    return;
                }
                // A handler may answer later; the answer is delivered on a later turn of the loop too.
                auto answered = std::make_shared<bool>(false);
                BinaryMessageHandler handler = it->second; // may be replaced while it runs
                handler(message, [self, reply, answered](std::optional<std::string> bytes) {
                    if (*answered) return; // a reply goes once
                    *answered = true;
                    if (!reply) return;
                    if (!self) return;
                    QMetaObject::invokeMethod(
                            self.data(), [reply, bytes = std::move(bytes)]() { reply(bytes ? bytes : std::string()); },
                            Qt::QueuedConnection);
                });
            },
            Qt::QueuedConnection);
}

void LocalMessenger::setMessageHandler(const QString &channel, BinaryMessageHandler handler) {
    if (handler) _handlers[channel] = std::move(handler);
    else _handlers.erase(channel);
}

} // namespace engine
