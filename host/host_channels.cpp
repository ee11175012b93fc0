/*
 * Registers handlers for two method channels on the messenger and sends on a third. Requests are
 * passed to the providers given at construction, and each may be absent. The handlers use this
 * object, so they are removed when it is destroyed, and the messenger has to outlive it.
 */
#include "host_channels.h"

#include "engine/method_channel.h"
#include "platform/support_mail/support_mail_composer.h"

#include <QPointer>

namespace host {

HostChannels::HostChannels(engine::BinaryMessenger *messenger, Providers providers)
    : _messenger(messenger), _providers(std::move(providers)) {
    engine::MethodChannel audio(_messenger, QString::fromLatin1(kAudioInput));
    audio.setMethodCallHandler([this](const engine::MethodCall &call, std::shared_ptr<engine::MethodResult> result) {
        if (call.method != "getDefaultRecordingDeviceId") return result->notImplemented();
        // Without a provider the answer is empty text, the same as for no device.
        const QString id = _providers.defaultCaptureDeviceId ? _providers.defaultCaptureDeviceId() : QString();
        result->success(engine::EncodableValue(id.toStdString()));
    });

    engine::MethodChannel mail(_messenger, QString::fromLatin1(kSupportEmail));
    mail.setMethodCallHandler([this](const engine::MethodCall &call, std::shared_ptr<engine::MethodResult> result) {
        if (call.method != "compose") return result->notImplemented();
        // The arguments must be a list of exactly two strings, path first; checking the size
        // before the elements keeps the indexing within range.
        const auto *list =
                call.arguments.is<engine::EncodableList>() ? &call.arguments.as<engine::EncodableList>() : nullptr;
        if (!list || list->size() != 2 || !(*list)[0].is<std::string>() || !(*list)[1].is<std::string>())
            return result->error("invalid_argument", "Expected archive path and recipient");
        // Having no mailer is answered as an unsent mail, not as an error. Otherwise the callback
        // holds the shared result, which keeps it alive until the answer comes.
        if (!_providers.mailer) return result->success(engine::EncodableValue(false));
        // Answered when the mail program has exited; the main loop runs on meanwhile.
        _providers.mailer->compose(QString::fromStdString((*list)[0].as<std::string>()),
                                   QString::fromStdString((*list)[1].as<std::string>()),
                                   [result](bool ok) { result->success(engine::EncodableValue(ok)); });
    });
}

HostChannels::~HostChannels() {
    engine::MethodChannel(_messenger, QString::fromLatin1(kAudioInput)).setMethodCallHandler({});
    engine::MethodChannel(_messenger, QString::fromLatin1(kSupportEmail)).setMethodCallHandler({});
}

void HostChannels::sendWake() {
    engine::MethodChannel(_messenger, QString::fromLatin1(kDesktopPower)).invokeMethodAndForget("wake");
}

} // namespace host
