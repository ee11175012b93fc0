#pragma once

#include <QString>
#include <functional>

namespace engine {
class BinaryMessenger;
}
namespace vel {
class SupportMailComposer;
}

namespace host {

// The host's own channels: the default recording device ("velora/audio_input"), the support
// e-mail with the log archive attached ("velora/support_email"), and "wake" on
// "velora/desktop_power" after the computer resumed from sleep.
class HostChannels {
public:
    static constexpr const char *kAudioInput = "velora/audio_input";
    static constexpr const char *kSupportEmail = "velora/support_email";
    static constexpr const char *kDesktopPower = "velora/desktop_power";

    struct Providers {
        std::function<QString()> defaultCaptureDeviceId; // empty text for none
        vel::SupportMailComposer *mailer = nullptr;
    };

    HostChannels(engine::BinaryMessenger *messenger, Providers providers);
    ~HostChannels();
    HostChannels(const HostChannels &) = delete;
    HostChannels &operator=(const HostChannels &) = delete;

    // One "wake" with a null argument; nobody answering is fine.
    void sendWake();

private:
    engine::BinaryMessenger *_messenger;
    Providers _providers;
};

} // namespace host
