/*
 * Runs one voice capture: construction starts the recording session, whose answers are parsed,
 * normalised and merged into the state and the callbacks, with the finished phrase held back by a
 * timer. Captures share one model, kept in a process-wide slot and loaded by the first that needs
 * it. Coroutines and callbacks can outlive the object, so they hold a copy of `_alive` and test it
 * before touching members. `_closing` marks the wait for the session to stop; `_closed` is set
 * after it and ends the handling of answers.
 */
#include "domain/cubit/voice/vosk_cubit.h"

#include "core/async/async.h"
#include "core/async/shared_task.h"
#include "core/async/worker_thread.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "domain/cubit/voice/linux_vosk_recording.h"
#include "platform/voice/offline_recognizer.h"
#include "platform/voice/pcm_source.h"

namespace vel {

namespace {
constexpr qint64 kFinalDelayMs = 500;

// The process-wide model: loaded by the first recogniser (one load in flight at a time), shared
// by later ones; a failed load is forgotten so that the next capture tries again.
struct ModelSlot {
    std::shared_ptr<OfflineModel> model;
    async::SharedTask<bool> loading;
};
ModelSlot &modelSlot() {
    static ModelSlot slot;
    return slot;
}

// The bool only signals completion; the model itself goes through the slot. A null model becomes
// an exception, so waiters have one failure path.
QCoro::Task<bool> loadModelInto(std::function<std::shared_ptr<OfflineModel>()> loader) {
    auto load = async::onWorkerThread(std::move(loader));
    std::shared_ptr<OfflineModel> model = co_await std::move(load);
    if (!model) throw std::runtime_error("Failed to load model");
    modelSlot().model = std::move(model);
    co_return true;
}
} // namespace

QString VoskState::toString() const {
    return QStringLiteral("VoskState(text: %1, speechEnabled: %2, isListening: %3, isFinalResult: %4, "
                          "languageCode: %5, voiceConfirmationIsActive: %6)")
            .arg(text)
            .arg(speechEnabled)
            .arg(isListening)
            .arg(isFinalResult)
            .arg(languageCode)
            .arg(voiceConfirmationIsActive);
}

VoiceBackends &VoiceBackends::current() {
    static VoiceBackends backends;
    return backends;
}

// Model and load handle go together: with only the model cleared, createRecognizer() would wait on
// the finished load, find no model and throw instead of loading again.
void VoiceBackends::resetModel() { modelSlot() = {}; }

VoskCubit::VoskCubit(QString languageCode, bool voiceConfirmationIsActive, Callbacks callbacks)
    : ::state::Cubit<VoskState>(VoskState{{}, false, false, false, std::move(languageCode), voiceConfirmationIsActive}),
      _cb(std::move(callbacks)) {
    async::detach(initSpeech(), QStringLiteral("voice start"));
}

// The flag is cleared before the stop, so a callback that arrives while the session ends leaves
// the members alone.
VoskCubit::~VoskCubit() {
    *_alive = false;
    // The session lets the microphone and the recogniser go on its own.
    if (_recording) async::detach(_recording->stop(true), QStringLiteral("voice stop"));
}

QCoro::Task<> VoskCubit::initSpeech() {
    const std::shared_ptr<bool> alive = _alive;
    // The flag is tested before any member is read, as the session may report after the holder is
    // gone. While closing, the error is only logged.
    auto onError = [this, alive](const QString &error) {
        if (!*alive) return;
        logger().error(QStringLiteral("Ошибка распознавания Vosk на Linux"), error);
        if (_closing || _closed) return;
        VoskState s = state();
        s.speechEnabled = false;
        s.isListening = false;
        emit(s);
        if (_cb.onSpeechUnavailable) _cb.onSpeechUnavailable(false);
    };
    _recording = std::make_shared<LinuxVoskRecording>(
            &VoskCubit::createRecognizer,
            []() -> std::unique_ptr<PcmSource> {
                if (!VoiceBackends::current().makeSource) throw std::runtime_error("There is no recording device");
                return VoiceBackends::current().makeSource();
            },
            [this, alive](const QString &payload, bool final) {
                if (*alive) handlePayload(payload, final);
            },
            onError);
    auto start = _recording->start();
    const bool ok = co_await std::move(start);
    // `*alive` comes first because the other two flags are members, which may be gone after the
    // wait.
    if (!*alive || !ok || _closing || _closed) co_return;
    // Copied after the wait, so text published in the meantime is kept.
    VoskState s = state();
    s.speechEnabled = true;
    s.isListening = true;
    emit(s);
}

// Static, so waiting for the model does not depend on the cubit. Calls that come during a load
// wait for that same load, and each then creates its own recogniser from the shared model.
QCoro::Task<std::shared_ptr<OfflineRecognizer>> VoskCubit::createRecognizer() {
    ModelSlot &slot = modelSlot();
    if (!slot.model) {
        if (!slot.loading.isValid()) {
            std::function<std::shared_ptr<OfflineModel>()> loader = VoiceBackends::current().loadModel;
            if (!loader) throw std::runtime_error("Failed to load model");
            slot.loading = async::SharedTask<bool>::start(loadModelInto(std::move(loader)));
        }
        const async::SharedTask<bool> mine = slot.loading;
        try {
            auto r = mine.result();
            co_await std::move(r);
        } catch (const std::exception &e) {
            // Several waiters may see the same failure, and the first may already have made room
            // for a new load; the comparison keeps the others from forgetting that one.
            if (modelSlot().loading == mine) modelSlot().loading = {};
            logger().error(QStringLiteral("Ошибка загрузки модели Vosk"), QString::fromUtf8(e.what()));
            throw;
        }
    }
    const std::shared_ptr<OfflineModel> model = modelSlot().model;
    if (!model) throw std::runtime_error("Failed to load model");
    co_return std::shared_ptr<OfflineRecognizer>(model->createRecognizer(16000.0f));
}

void VoskCubit::handlePayload(const QString &payload, bool finalResult) {
    const std::optional<voice::ParsedPayload> parsed = voice::parsePayload(payload);
    if (!parsed || (!parsed->text && parsed->segments.isEmpty())) return;
    QString text;
    if (!parsed->segments.isEmpty()) {
        // Timed words give the text of the whole session, not just of this answer. For a final
        // after "купи хлеб" that adds "молоко", the text is "купи хлеб молоко", and
        // mergeRecognizedText() replaces the old text with it.
        voice::mergeSegments(_segments, parsed->segments);
        QStringList words;
        for (const voice::WordSegment &s : _segments) words << s.word;
        text = words.join(u' ').trimmed();
    } else {
        // The check at the top guarantees a text when there are no segments.
        text = *parsed->text;
    }
    if (!text.isEmpty()) handleSpeechText(text, finalResult);
}

void VoskCubit::handleSpeechText(const QString &raw, bool final) {
    if (_closed) return;
    const std::optional<QString> normalized = voice::normalizeText(raw);
    if (!normalized || normalized->isEmpty()) return;
    const bool seenFinal = state().isFinalResult;
    QString text = *normalized;
    if (final) {
        const std::optional<QString> merged = voice::mergeRecognizedText(_recognizedText, text);
        if (!merged || merged->isEmpty()) return;
        _recognizedText = *merged;
        text = *merged;
    } else if (!_recognizedText.isEmpty()) {
        // A partial is shown after the finals but not stored in `_recognizedText`, so the next
        // partial replaces it instead of adding to it.
        text = _recognizedText + u' ' + text;
    }
    VoskState s = state();
    s.text = text;
    // Once set, the flag stays set. Later partials then also renew the pending text and the timer,
    // so a phrase is not reported while its speaker goes on: final "купи хлеб", then partial "и",
    // leaves "купи хлеб и" pending.
    s.isFinalResult = final || seenFinal;
    emit(s);
    if (_cb.onTextChanged) _cb.onTextChanged(text);
    if (!final && !seenFinal) return;
    _pendingFinalText = text;
    // An answer that arrives while close() waits for the session is reported at once, since
    // close() has already cancelled the timer and will soon end the holder.
    if (_closing) {
        if (_finalTimer) _finalTimer->cancel();
        deliverFinal();
    } else {
        restartFinalTimer();
    }
}

void VoskCubit::restartFinalTimer() {
    if (!_pendingFinalText || _pendingFinalText->isEmpty()) return;
    if (_finalTimer) _finalTimer->cancel();
    const std::shared_ptr<bool> alive = _alive;
    _finalTimer = TimerSource::instance().singleShot(kFinalDelayMs, [this, alive] {
        if (*alive) deliverFinal();
    });
}

void VoskCubit::deliverFinal() {
    if (_pendingFinalText && !_pendingFinalText->isEmpty() && _cb.onFinalResult) _cb.onFinalResult(*_pendingFinalText);
}

// Leaves the final timer running, so a phrase that is already pending is still reported after the
// stop.
QCoro::Task<> VoskCubit::stopListening(bool discard) {
    const std::shared_ptr<bool> alive = _alive;
    if (_recording) {
        auto stop = _recording->stop(discard);
        co_await std::move(stop);
    }
    if (!*alive || _closing || _closed) co_return;
    VoskState s = state();
    s.isListening = false;
    emit(s);
}

// Turning it on stops listening before the flag is published; turning it off changes only the flag
// and does not start listening again.
QCoro::Task<> VoskCubit::setVoiceConfirmationIsActive(bool active) {
    const std::shared_ptr<bool> alive = _alive;
    if (active) {
        auto stop = stopListening(false);
        co_await std::move(stop);
        if (!*alive || _closing || _closed) co_return;
    }
    VoskState s = state();
    s.voiceConfirmationIsActive = active;
    emit(s);
}

QCoro::Task<> VoskCubit::close() {
    if (_closing || _closed) co_return;
    const std::shared_ptr<bool> alive = _alive;
    _closing = true;
    // Cancelled before the wait, so the timer cannot report a phrase in the middle of closing.
    if (_finalTimer) _finalTimer->cancel();
    if (_recording) {
        auto stop = _recording->stop(true);
        co_await std::move(stop);
    }
    if (!*alive) co_return;
    // Set only after the session has stopped, because handleSpeechText() refuses answers from here
    // on. The base is closed last, as those answers still emit state.
    _closed = true;
    auto base = ::state::Cubit<VoskState>::close();
    co_await std::move(base);
}

} // namespace vel
