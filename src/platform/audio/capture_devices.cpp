/*
 * Finds audio inputs through Qt Multimedia, carrying device ids as UTF-8 text; an empty string
 * stands for no default device.
 */
#include "platform/audio/capture_devices.h"

#include <QMediaDevices>

namespace vel {

QString defaultCaptureDeviceId() {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) return {};
    return QString::fromUtf8(device.id());
}

std::optional<QAudioDevice> findCaptureDevice(const QString &id) {
    // An empty or unknown id gives nothing, with no fallback to the default input.
    if (id.isEmpty()) return std::nullopt;
    const QByteArray raw = id.toUtf8();
    for (const QAudioDevice &d : QMediaDevices::audioInputs())
        if (d.id() == raw) return d;
    return std::nullopt;
}

} // namespace vel
