#pragma once

// The offline recogniser's state for one voice capture: listening starts with the holder and
// runs once, until stopListening() or close(). Every recogniser answer is read (best
// alternative, timed words kept in order over the session), normalised (numbers, times) and
// published; a phrase is reported once no newer final text came for 500 ms.

#include "domain/cubit/voice/voice_text.h"
#include "state/cubit.h"

#include <QCoroTask>
#include <functional>
#include <memory>

namespace vel {

class LinuxVoskRecording;
class OfflineRecognizer;
class OfflineModel;
class PcmSource;
class TimerHandle;

struct VoskState {
    QString text;
    bool speechEnabled = false;
    bool isListening = false;
    bool isFinalResult = false;
    QString languageCode;
    bool voiceConfirmationIsActive = false;
    bool operator==(const VoskState &) const = default;
    QString toString() const;
};

// Where recognition comes from: the model (loaded once per process, on a worker thread) and the
// audio source. The program installs its own; tests install theirs.
struct VoiceBackends {
    // Loads the model; throws when it cannot (runs on a worker thread).
    std::function<std::shared_ptr<OfflineModel>()> loadModel;
    std::function<std::unique_ptr<PcmSource>()> makeSource;
    static VoiceBackends &current();
    // Forgets the loaded model (a new model folder or back-end).
    static void resetModel();
};

class VoskCubit : public state::Cubit<VoskState> {
public:
    struct Callbacks {
        std::function<void(const QString &)> onTextChanged;
        std::function<void(const QString &)> onFinalResult;
        std::function<void(bool permissionDenied)> onSpeechUnavailable;
        std::function<void(const QString &)> onDispose; // kept, never called
    };
    VoskCubit(QString languageCode, bool voiceConfirmationIsActive, Callbacks callbacks);
    ~VoskCubit() override;

    QCoro::Task<> stopListening(bool discard = false);
    QCoro::Task<> setVoiceConfirmationIsActive(bool active);
    QCoro::Task<> close() override;

    // The recogniser's answers as the session delivers them (public for the session and tests).
    void handlePayload(const QString &payload, bool finalResult);

private:
    QCoro::Task<> initSpeech();
    static QCoro::Task<std::shared_ptr<OfflineRecognizer>> createRecognizer();
    void handleSpeechText(const QString &text, bool finalResult);
    void restartFinalTimer();
    void deliverFinal();

    Callbacks _cb;
    std::shared_ptr<LinuxVoskRecording> _recording;
    QList<voice::WordSegment> _segments;
    QString _recognizedText;
    std::optional<QString> _pendingFinalText;
    std::shared_ptr<TimerHandle> _finalTimer;
    bool _closing = false;
    bool _closed = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
