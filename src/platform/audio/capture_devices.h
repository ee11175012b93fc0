#pragma once

#include <QAudioDevice>
#include <QString>
#include <optional>

namespace vel {

// The identifier of the default recording device, as UTF-8 text; empty when there is none.
QString defaultCaptureDeviceId();
// The input device with this identifier, when it is present.
std::optional<QAudioDevice> findCaptureDevice(const QString &id);

} // namespace vel
