#pragma once

// The state of a capture through the operating system's speech recogniser, in the same shape
// as the offline one. It can stop and start listening again within a capture; a phrase is
// reported 2 s after the last final result. Linux has no such service: its recogniser answers
// "not available", so the holder reports unavailability at once.

#include "core/async/shared_task.h"
#include "domain/cubit/voice/vosk_cubit.h"

#include <QCoroTask>
#include <functional>
#include <memory>

namespace vel {

enum class SpeechToTextType { vosk, speech_to_text };
QString speechToTextTypeName(SpeechToTextType t);

// The process-wide system recogniser.
class SystemSpeechRecognizer {
public:
    struct Result {
        QString words;
        bool final = false;
    };
    virtual ~SystemSpeechRecognizer() = default;
    virtual QCoro::Task<bool> initialize() = 0;
    virtual QCoro::Task<bool> hasPermission() = 0;
    virtual QCoro::Task<> listen(std::function<void(const Result &)> onResult, const QString &localeId) = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> cancel() = 0;
    // Replaceable listeners; empty functions remove them.
    std::function<void(const QString &status)> onStatus;
    std::function<void(const QString &message, bool permanent)> onError;

    static SystemSpeechRecognizer &instance();
    static void setInstance(SystemSpeechRecognizer *recognizer); // null: the platform's
};

using SpeechToTextState = VoskState;

class SpeechToTextCubit : public state::Cubit<SpeechToTextState> {
public:
    SpeechToTextCubit(QString languageCode, bool voiceConfirmationIsActive, VoskCubit::Callbacks callbacks);
    ~SpeechToTextCubit() override;

    QCoro::Task<> startListening();
    QCoro::Task<> stopListening();
    void setVoiceConfirmationIsActive(bool active);
    QCoro::Task<> close() override;

private:
    QCoro::Task<> initSpeech();
    QCoro::Task<> listenBody();
    QCoro::Task<> stopBody();
    void onResult(const SystemSpeechRecognizer::Result &r);
    void reportUnavailable(bool permissionDenied);
    void restartFinalTimer(const QString &text);
    bool open() const { return !_closing && !_closed; }

    VoskCubit::Callbacks _cb;
    async::SharedTask<bool> _initialization, _starting, _stopping, _closingTask;
    bool _unavailableReported = false;
    bool _recognizerTouched = false;
    bool _closing = false;
    bool _closed = false;
    bool _finalSeen = false;
    std::shared_ptr<TimerHandle> _finalTimer;
    QString _pendingFinalText;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
