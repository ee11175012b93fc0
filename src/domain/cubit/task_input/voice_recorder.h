#pragma once

// The microphone as the comment input sees it: one recording at a time into a file of the private
// recordings folder (0700, in the user's cache), which the input removes once it is copied,
// sent, dropped or refused.

#include <QCoroTask>
#include <QString>
#include <optional>

namespace vel {

class SoundRecordService;

class VoiceRecorder {
public:
    virtual ~VoiceRecorder() = default;
    // Whether the microphone may be used.
    virtual bool permitted() const { return true; }
    // Throws when the device or the file cannot be used.
    virtual QCoro::Task<> start() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> resume() = 0;
    // The recorded file; none when nothing was recorded.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // The latest input peak in dBFS.
    virtual QCoro::Task<double> levelDb() = 0;
    // Removes a finished recording of this recorder.
    virtual void discard(const QString &path) = 0;
};

class SoundServiceVoiceRecorder final : public VoiceRecorder {
public:
    explicit SoundServiceVoiceRecorder(SoundRecordService &service) : _service(service) {}
    QCoro::Task<> start() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> resume() override;
    QCoro::Task<std::optional<QString>> stop() override;
    QCoro::Task<double> levelDb() override;
    void discard(const QString &path) override;

private:
    SoundRecordService &_service;
};

} // namespace vel
