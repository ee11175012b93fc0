#pragma once

#include "platform/audio/audio_level.h"

#include <QString>

namespace vel {

// How a recording is taken.
struct RecordSettings {
    int sampleRate = 48000;
    int channels = 2;
    int bitRate = 320000; // what the encoder may use at most; FLAC is lossless and ignores it
    bool autoGain = false;
    bool echoCancel = false;
    bool noiseSuppress = false;
};

// The microphone recorder as the application's services see it; tests drive a fake.
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;
    // Throws std::runtime_error when the device or the file cannot be used.
    virtual void start(const QString &path, const QString &deviceId, const RecordSettings &settings) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // The recording's file; empty when nothing was being recorded.
    virtual QString stop() = 0;
    virtual bool isRecording() const = 0;
    virtual bool isPaused() const = 0;
    virtual AudioLevel level() const = 0;
};

} // namespace vel
