#pragma once

#include "platform/audio/audio_recorder.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace engine {
class BinaryMessenger;
}

namespace vel {

// An input device as the recorder names it.
struct InputDevice {
    QString id;
    QString label;
    bool operator==(const InputDevice &) const = default;
};

// Records voice messages. Every recording goes to a new file of its own in a folder only this
// user can read; the caller deletes it (deleteRecording) once it is uploaded.
class SoundRecordService {
public:
    static constexpr const char *kAudioInputChannel = "velora/audio_input";

    SoundRecordService(engine::BinaryMessenger *messenger, std::shared_ptr<AudioRecorder> recorder,
                       QString folder = defaultRecordingsFolder());

    // "<cache>/velora/recordings".
    static QString defaultRecordingsFolder();
    // The host's default recording device; fails with "<system> has no default recording device" ("Linux" here)
    // when it names none.
    static QCoro::Task<InputDevice> defaultWindowsInput(engine::BinaryMessenger *messenger);

    QCoro::Task<> record();
    // The recording's file, or none when nothing was being recorded.
    QCoro::Task<std::optional<QString>> stopRecord();
    QCoro::Task<> pauseRecord();
    QCoro::Task<> resumeRecord();
    QCoro::Task<AudioLevel> getNoiseLevel();
    // A new, unused file path in the private recordings folder (created 0700 when missing).
    QCoro::Task<QString> getPathForRecording();
    // Removes a finished recording; only files of the recordings folder are touched.
    bool deleteRecording(const QString &path) const;

    const QString &folder() const { return _folder; }

private:
    QString preparedFolder() const;

    engine::BinaryMessenger *_messenger;
    std::shared_ptr<AudioRecorder> _recorder;
    QString _folder;
};

// Plays the short sound of a completed task or checklist item.
class AudioPlayerService {
public:
    static AudioPlayerService &instance();
    // Stops a sound still playing, then plays the completion sound from its start.
    QCoro::Task<> playCompleteSound();
    int timesStarted() const { return _started; }

private:
    AudioPlayerService();
    struct Player;
    std::shared_ptr<Player> _player;
    int _started = 0;
};

} // namespace vel
