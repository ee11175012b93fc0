/*
 * Keeps a speech recogniser shared by the whole process in step with one cubit at a time.
 * Construction starts the initialisation, which first waits for the close of the previous holder
 * and then begins listening unless voice confirmation is active. Starting, stopping and closing
 * are shared tasks: a stop waits for a running start, and a close waits for all of them before it
 * cancels the recogniser and clears its handlers. Results flow into the state at once, but a final
 * text reaches its callback only after a pause without newer text.
 */
#include "domain/cubit/voice/speech_to_text_cubit.h"

#include "core/async/async.h"
#include "core/async/shared_task.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"

namespace vel {

namespace {
// The pause after the latest text, in milliseconds, before a final result is delivered.
constexpr qint64 kSystemFinalDelayMs = 2000;

class UnavailableSpeechRecognizer final : public SystemSpeechRecognizer {
public:
    // Together with the permission answer below, this makes initSpeech() report speech as
    // unavailable without blaming a denied permission.
    QCoro::Task<bool> initialize() override { co_return false; }
    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<> listen(std::function<void(const Result &)>, const QString &) override { co_return; }
    QCoro::Task<> stop() override { co_return; }
    QCoro::Task<> cancel() override { co_return; }
};

// Returns a reference to the pointer so that setInstance() can assign through it. Null selects the
// built-in recogniser, which always refuses.
SystemSpeechRecognizer *&installedRecognizer() {
    static SystemSpeechRecognizer *r = nullptr;
    return r;
}

// The close of the most recently closed holder (the next one starts after it).
async::SharedTask<bool> &pendingClose() {
    static async::SharedTask<bool> task;
    return task;
}

// Gives a task without a value the bool that the shared tasks here carry; true means only that it
// ran to its end.
QCoro::Task<bool> asBool(QCoro::Task<> t) {
    co_await std::move(t);
    co_return true;
}

// Waits for order, not for success: an unset task counts as done and a failure is swallowed.
QCoro::Task<> awaitShared(async::SharedTask<bool> t) {
    if (!t.isValid()) co_return;
    try {
        auto r = t.result();
        co_await std::move(r);
    } catch (...) {}
}
} // namespace

QString speechToTextTypeName(SpeechToTextType t) {
    return t == SpeechToTextType::vosk ? QStringLiteral("SpeechToTextType.vosk")
                                       : QStringLiteral("SpeechToTextType.speech_to_text");
}

SystemSpeechRecognizer &SystemSpeechRecognizer::instance() {
    static UnavailableSpeechRecognizer platform;
    return installedRecognizer() ? *installedRecognizer() : platform;
}
void SystemSpeechRecognizer::setInstance(SystemSpeechRecognizer *recognizer) { installedRecognizer() = recognizer; }

SpeechToTextCubit::SpeechToTextCubit(QString languageCode, bool voiceConfirmationIsActive,
                                     VoskCubit::Callbacks callbacks)
    : ::state::Cubit<SpeechToTextState>(
              SpeechToTextState{{}, false, false, false, std::move(languageCode), voiceConfirmationIsActive}),
      _cb(std::move(callbacks)) {
    _initialization = async::SharedTask<bool>::start(asBool(initSpeech()));
}

// Coroutines, timers and handlers hold copies of this flag, so they can still read it when the
// cubit is gone.
SpeechToTextCubit::~SpeechToTextCubit() { *_alive = false; }

QCoro::Task<> SpeechToTextCubit::initSpeech() {
    const std::shared_ptr<bool> alive = _alive;
    auto previous = awaitShared(pendingClose());
    co_await std::move(previous);
    if (!*alive || _closing) co_return;
    try {
        // Set before the call, so that close() also cancels an initialisation that failed halfway.
        // A cubit closed while still waiting for the previous holder never sets it and leaves the
        // recogniser alone.
        _recognizerTouched = true;
        SystemSpeechRecognizer &r = SystemSpeechRecognizer::instance();
        auto init = r.initialize();
        const bool available = co_await std::move(init);
        if (!*alive || !open()) co_return;
        if (!available) {
            // Asked only after a failed initialisation, to tell a denied permission from a missing
            // recogniser.
            auto perm = r.hasPermission();
            const bool granted = co_await std::move(perm);
            if (*alive) reportUnavailable(!granted);
            co_return;
        }
        r.onStatus = [this, alive](const QString &status) {
            if (!*alive || !open()) return;
            logger().info(QStringLiteral("Статус распознавания речи: ") + status);
        };
        r.onError = [this, alive](const QString &message, bool permanent) {
            if (!*alive || !open()) return;
            logger().error(QStringLiteral("Ошибка speech_to_text: ") + message);
            // Passing errors are only logged; a permanent one ends speech for this cubit.
            if (permanent) reportUnavailable(false);
        };
        SpeechToTextState s = state();
        s.speechEnabled = true;
        emit(s);
        if (!state().voiceConfirmationIsActive) {
            auto listen = startListening();
            co_await std::move(listen);
        }
    } catch (const std::exception &e) {
        if (!*alive) co_return;
        logger().error(QStringLiteral("Error with method _initSpeech() [SpeechToTextCubit]"),
                       QString::fromUtf8(e.what()));
        reportUnavailable(false);
    }
}

QCoro::Task<> SpeechToTextCubit::startListening() {
    // Calls made during a running start share it; once that one is done, the next call begins a
    // new attempt.
    if (!_starting.isValid() || _starting.isDone()) _starting = async::SharedTask<bool>::start(asBool(listenBody()));
    auto w = awaitShared(_starting);
    co_await std::move(w);
}

QCoro::Task<> SpeechToTextCubit::listenBody() {
    const std::shared_ptr<bool> alive = _alive;
    if (!open() || _unavailableReported || state().voiceConfirmationIsActive) co_return;
    const QString code = state().languageCode;
    // The language code serves as the region too: "pt" gives "pt_PT".
    const QString locale = code + u'_' + code.toUpper();
    try {
        const std::shared_ptr<bool> a = alive;
        auto listen = SystemSpeechRecognizer::instance().listen(
                [this, a](const SystemSpeechRecognizer::Result &r) {
                    if (*a) onResult(r);
                },
                locale);
        co_await std::move(listen);
        if (!*alive) co_return;
        // Asked again because voice confirmation, a permanent error or a close may have come while
        // the recogniser was starting; the state must not then claim to be listening.
        if (open() && !state().voiceConfirmationIsActive && !_unavailableReported) {
            SpeechToTextState s = state();
            s.isListening = true;
            emit(s);
        }
    } catch (const std::exception &e) {
        if (!*alive) co_return;
        logger().error(QStringLiteral("Error with method startListening() [SpeechToTextCubit]"),
                       QString::fromUtf8(e.what()));
        reportUnavailable(false);
    }
}

QCoro::Task<> SpeechToTextCubit::stopListening() {
    if (!_stopping.isValid() || _stopping.isDone()) _stopping = async::SharedTask<bool>::start(asBool(stopBody()));
    auto w = awaitShared(_stopping);
    co_await std::move(w);
}

QCoro::Task<> SpeechToTextCubit::stopBody() {
    const std::shared_ptr<bool> alive = _alive;
    // Without this wait a stop could overtake a start still under way, which would then set
    // isListening after the stop had cleared it.
    auto starting = awaitShared(_starting);
    co_await std::move(starting);
    if (!*alive || !open()) co_return;
    try {
        auto stop = SystemSpeechRecognizer::instance().stop();
        co_await std::move(stop);
        if (*alive && open()) {
            SpeechToTextState s = state();
            s.isListening = false;
            emit(s);
        }
    } catch (const std::exception &e) {
        if (!*alive) co_return;
        logger().error(QStringLiteral("Не удалось остановить распознавание речи"), QString::fromUtf8(e.what()));
        reportUnavailable(false);
    }
}

// After the first final result every later one counts as final, even a partial one, and restarts
// the delay. Final "buy milk" at 0 ms and partial "buy milk today" at 1500 ms give one callback at
// 3500 ms, with the longer text.
void SpeechToTextCubit::onResult(const SystemSpeechRecognizer::Result &r) {
    if (!open() || _unavailableReported) return;
    if (_cb.onTextChanged) _cb.onTextChanged(r.words);
    SpeechToTextState s = state();
    s.text = r.words;
    if (r.final) {
        _finalSeen = true;
        _pendingFinalText = r.words;
        restartFinalTimer(r.words);
        s.isFinalResult = true;
    } else if (_finalSeen) {
        // Needed here because restartFinalTimer() returns on an empty text before it cancels
        // anything.
        if (_finalTimer) _finalTimer->cancel();
        _pendingFinalText = r.words;
        restartFinalTimer(r.words);
        s.isFinalResult = true;
    } else {
        s.isFinalResult = false;
    }
    emit(s);
}

void SpeechToTextCubit::restartFinalTimer(const QString &text) {
    if (text.isEmpty()) return;
    if (_finalTimer) _finalTimer->cancel();
    const std::shared_ptr<bool> alive = _alive;
    _finalTimer = TimerSource::instance().singleShot(kSystemFinalDelayMs, [this, alive] {
        // Reads the pending text when the timer fires, so a final result that has since become
        // empty is not delivered.
        if (*alive && !_pendingFinalText.isEmpty() && _cb.onFinalResult) _cb.onFinalResult(_pendingFinalText);
    });
}

void SpeechToTextCubit::setVoiceConfirmationIsActive(bool active) {
    if (!open()) return;
    SpeechToTextState s = state();
    s.voiceConfirmationIsActive = active;
    // The flag goes out before the stop, so a start still in progress sees it and does not report
    // listening.
    emit(s);
    if (active) async::detach(stopListening(), QStringLiteral("speech stop"));
    else if (state().speechEnabled && !state().isListening)
        async::detach(startListening(), QStringLiteral("speech start"));
}

void SpeechToTextCubit::reportUnavailable(bool permissionDenied) {
    if (_unavailableReported || !open()) return;
    // Never reset: from here on new starts and results are ignored. The state is emitted before
    // the callback, which therefore finds listening already off.
    _unavailableReported = true;
    SpeechToTextState s = state();
    s.speechEnabled = false;
    s.isListening = false;
    emit(s);
    if (_cb.onSpeechUnavailable) _cb.onSpeechUnavailable(permissionDenied);
}

QCoro::Task<> SpeechToTextCubit::close() {
    if (!_closingTask.isValid()) {
        // Set before the first wait, so an initialisation still queued behind another holder gives
        // up when its turn comes.
        _closing = true;
        if (_finalTimer) _finalTimer->cancel();
        auto release = [](SpeechToTextCubit *self, std::shared_ptr<bool> alive) -> QCoro::Task<> {
            // The three handles are copied before the first wait. A start made by the
            // initialisation is covered even so, because the initialisation itself awaits it.
            for (async::SharedTask<bool> t : {self->_initialization, self->_starting, self->_stopping}) {
                auto w = awaitShared(t);
                co_await std::move(w);
                if (!*alive) co_return;
            }
            SystemSpeechRecognizer &r = SystemSpeechRecognizer::instance();
            if (self->_recognizerTouched) {
                try {
                    auto c = r.cancel();
                    co_await std::move(c);
                } catch (const std::exception &e) {
                    logger().error(QStringLiteral("Не удалось завершить распознавание речи"),
                                   QString::fromUtf8(e.what()));
                }
            }
            // The next holder sets its handlers only after this close has ended, so clearing them
            // here cannot remove the new ones.
            r.onStatus = {};
            r.onError = {};
            if (!*alive) co_return;
            self->_closed = true;
            auto base = self->::state::Cubit<SpeechToTextState>::close();
            co_await std::move(base);
        };
        _closingTask = async::SharedTask<bool>::start(asBool(release(this, _alive)));
        // Published for the next cubit, whose initialisation waits on it. Repeated calls to
        // close() skip this block and wait for the same task.
        pendingClose() = _closingTask;
    }
    auto w = awaitShared(_closingTask);
    co_await std::move(w);
}

} // namespace vel
