/*
 * Drives the chat input: text with its saved draft, pasted files and one voice recording at a
 * time, all shown through ChatInputState. send() picks voice or text by whether a recording runs.
 * A recording starts, may be paused, resumed or locked, and ends sent or cancelled; its session id
 * lets late answers for an older one be dropped, and _busy keeps start, send and cancel from
 * overlapping. Code that resumes after an await or a timer tests the shared alive flag before it
 * touches members, because the cubit may be gone.
 */
#include "domain/cubit/task_input/task_input_cubit.h"

#include "core/errors/device_errors.h"

#include "core/errors/error_text.h"
#include "core/helpers/chat_clipboard.h"
#include "core/helpers/safe_path.h"
#include "core/helpers/uuid_helper.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/cubit/task_input/voice_recorder.h"
#include "platform/file_modes/owner_only_files.h"
#include "platform/preferences/preferences_store.h"
#include "platform/wake_lock/screen_wake_lock.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cmath>
#include <typeinfo>

namespace vel {

namespace {

// endRecording drops a recording of 999 ms and sends one of 1000 ms; a locked recording sent
// through send() is not measured.
constexpr qint64 kShortestVoiceMs = 1000;
const QString kVoiceFileName = QStringLiteral("record.flac");

// Pads to at least two digits: 7 gives "07", 100 stays "100".
QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Prints the caller's session id beside the state's, so a call for an ended session shows in the
// log. Guards without an id pass 0.
void logTransition(const QString &action, int id, const ChatInputState &s, bool busy, const QString &extra = {}) {
    logger().debug(QStringLiteral("[VoiceRecordFix] action=%1 sessionId=%2 stateSessionId=%3 isStartRecord=%4 "
                                  "isLocked=%5 busy=%6 extra=%7")
                           .arg(action)
                           .arg(id)
                           .arg(s.recordingSessionId)
                           .arg(s.isStartRecord)
                           .arg(s.isLocked)
                           .arg(busy)
                           .arg(extra.isEmpty() ? QStringLiteral("null") : extra));
}

} // namespace

QString toString(const ChatInputState &s) {
    return QStringLiteral("ChatInputState(isTextType: %1, isStartRecord: %2, isPaused: %3, isLocked: %4, "
                          "permissionEnabled: %5, recordingSessionId: %6, second: %7, minute: %8, milliseconds: %9, "
                          "recordTime: %10, noiseLevel: %11)")
            .arg(s.isTextType)
            .arg(s.isStartRecord)
            .arg(s.isPaused)
            .arg(s.isLocked)
            .arg(s.permissionEnabled)
            .arg(s.recordingSessionId)
            .arg(s.second)
            .arg(s.minute)
            .arg(s.milliseconds)
            .arg(s.recordTime)
            .arg(s.noiseLevel);
}

TaskInputCubit::TaskInputCubit(TaskInputServices services, TaskInputHooks hooks)
    : Cubit(ChatInputState{}), _s(std::move(services)), _hooks(std::move(hooks)) {
    ChatInputState next = state();
    // The draft comes back without being written again.
    if (const auto draft = _s.prefs.getString(draftKey()); draft && !draft->isEmpty()) {
        next.text = *draft;
        next.isTextType = true;
        next.textRevision = 1;
    }
    next.permissionEnabled = _s.recorder && _s.recorder->permitted();
    emit(std::move(next));
}

// The flag is cleared first, so a coroutine still waiting on the recorder or the store finds the
// cubit gone. The wake lock is released here because such a coroutine will no longer do it.
TaskInputCubit::~TaskInputCubit() {
    *_alive = false;
    stopTimers();
    for (auto &t : _later)
        if (t) t->cancel();
    if (_s.wakeLock) _s.wakeLock->release();
}

// Empty text removes the stored draft instead of storing a blank one. Without an owner uid nothing
// is written. The write is not awaited, so its result is not seen here.
void TaskInputCubit::saveDraft(const QString &text) {
    if (uid().isEmpty()) return;
    if (text.isEmpty()) {
        auto job = _s.prefs.remove(draftKey());
        Q_UNUSED(job);
    } else {
        auto job = _s.prefs.setString(draftKey(), text);
        Q_UNUSED(job);
    }
}

void TaskInputCubit::textEdited(const QString &text) {
    // Text equal to the state's ends here, so a field that reports back what replaceText set
    // causes neither an emit nor a draft write.
    if (isClosed() || text == state().text) return;
    ChatInputState next = state();
    next.text = text;
    next.isTextType = !text.isEmpty();
    emit(std::move(next));
    saveDraft(text);
}

void TaskInputCubit::replaceText(const QString &text, bool save) {
    if (isClosed()) return;
    ChatInputState next = state();
    next.text = text;
    next.isTextType = !text.isEmpty();
    // Raised for text set from here and left alone by textEdited, which lets a view tell the two
    // apart and not overwrite what is being typed.
    next.textRevision += 1;
    emit(std::move(next));
    if (save) saveDraft(text);
}

void TaskInputCubit::setText(const QString &text) { replaceText(text, true); }

// The timers are kept in _later for the destructor to cancel; the weak flag covers one that fires
// all the same.
void TaskInputCubit::scrollLater(int ms) {
    std::weak_ptr<bool> alive = _alive;
    _later.push_back(TimerSource::instance().singleShot(ms, [this, alive] {
        if (alive.lock() && *alive.lock() && _hooks.scrollToLatest) _hooks.scrollToLatest();
    }));
}

// A running recording goes first: it is sent, edit is left aside and any text stays in the field.
QCoro::Task<> TaskInputCubit::send(std::optional<MessageElement> edit, std::function<void()> onSent,
                                   std::optional<MessageElement> reply) {
    if (isClosed()) co_return;
    if (state().isStartRecord) {
        auto job = sendRecording(std::move(onSent), std::move(reply), state().recordingSessionId);
        co_await std::move(job);
        co_return;
    }
    if (!state().isTextType) co_return;
    auto job = sendText(std::move(edit), std::move(onSent), std::move(reply));
    co_await std::move(job);
}

QCoro::Task<> TaskInputCubit::sendText(std::optional<MessageElement> edit, std::function<void()> onSent,
                                       std::optional<MessageElement> reply) {
    const std::optional<QString> login = _s.user.readUserLogin();
    const QString text = state().text;
    // isTextType is true for a field with only spaces, so blank text has to be stopped here.
    if (!login || login->isEmpty() || uid().isEmpty() || text.trimmed().isEmpty() || !maySend()) co_return;
    std::weak_ptr<bool> alive = _alive;
    // updateText returns nothing to wait for, so an edit clears the field and scrolls at once.
    if (edit) {
        MessageElement changed = *edit;
        changed.msg = text;
        _s.target.updateText(std::move(changed));
        if (onSent) onSent();
        replaceText(QString(), true);
        scrollLater(500);
        co_return;
    }
    MessageElement m;
    m.isFile = false;
    m.uid = Uuids::randomUpper();
    m.parentUid = uid();
    m.emailCreator = *login;
    m.creatorName = *login;
    // Cards take the clock's now() and tasks its nowUtc(); voice messages follow the same rule.
    m.createTime = _s.target.isCard() ? Clock::instance().now() : Clock::instance().nowUtc();
    m.type = 0;
    m.audioText = QString();
    m.audioTextUnwrapped = true;
    m.quoteUid = reply ? std::optional<QString>(reply->uid) : std::nullopt;
    // Only the message is trimmed; text keeps the original for putting back after a refusal.
    m.msg = text.trimmed();
    if (onSent) onSent();
    // The field empties at once; the text comes back when the store refuses it.
    replaceText(QString(), true);
    auto store = _s.target.sendText(m);
    const bool stored = co_await std::move(store);
    if (!alive.lock() || !*alive.lock() || isClosed()) co_return;
    if (!stored) {
        const QString now = state().text;
        // The user may have typed during the wait. If "hello" is refused and the field now holds
        // "bye", it becomes "hello", a line break, then "bye", and that is saved as the draft.
        replaceText(now.isEmpty() ? text : text + QLatin1Char('\n') + now, true);
        if (_hooks.textSendFailed) _hooks.textSendFailed();
        co_return;
    }
    scrollLater(500);
}

// Text goes to onText and files to attachFiles; one clipboard may give both. onEmpty is called
// only when there is no clipboard object at all.
QCoro::Task<> TaskInputCubit::pasteClipboard(std::function<void(QString)> onText, std::function<bool()> isActive,
                                             std::function<void()> onEmpty) {
    if (!isActive || !isActive() || isClosed()) co_return;
    std::shared_ptr<ChatClipboard> clipboard;
    try {
        clipboard = _s.readClipboard ? _s.readClipboard() : ChatClipboard::read();
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("chat_clipboard read type=") + QString::fromLatin1(typeid(e).name()));
        if (isActive()) showError();
        co_return;
    }
    // Asked again because the view may have gone during the read. From here a clipboard must be
    // disposed on each way out: here, at the end, or by attachFiles.
    if (!isActive()) {
        if (clipboard) clipboard->dispose();
        co_return;
    }
    if (!clipboard) {
        if (onEmpty) onEmpty();
        co_return;
    }
    if (!clipboard->text().isEmpty() && onText) onText(clipboard->text());
    // Preparation errors go on even when no file came out, since attachFiles is what reports them.
    if (clipboard->hasFiles() || clipboard->hasPreparationErrors()) {
        const QStringList files = clipboard->prepareFiles();
        auto job = attachFiles(files, clipboard, isActive);
        co_await std::move(job);
    } else {
        clipboard->dispose();
    }
}

QCoro::Task<> TaskInputCubit::attachFiles(QStringList files, std::shared_ptr<ChatClipboard> clipboard,
                                          std::function<bool()> isActive) {
    // The paste folder goes whichever way this ends.
    struct Disposer {
        // Lives in the coroutine frame, so each co_return and an exception run it, and only after
        // the awaited upload has finished with the files.
        std::shared_ptr<ChatClipboard> c;
        ~Disposer() {
            if (c) c->dispose();
        }
    } disposer{clipboard};
    std::weak_ptr<bool> alive = _alive;
    if (isClosed() || !maySend()) co_return;
    if (clipboard && isActive && !isActive()) co_return;
    // Fetched before the await, so the outcome goes to the function that was in place when the
    // upload began. captureReport wins over report when both are set.
    const std::function<void(UploadOutcome)> report = _hooks.captureReport ? _hooks.captureReport() : _hooks.report;
    UploadOutcome outcome;
    const bool sent = !files.isEmpty();
    if (sent) {
        auto upload = _s.target.attach(files);
        outcome = co_await std::move(upload);
        if (!alive.lock() || !*alive.lock()) co_return;
    }
    if (clipboard) {
        // Joins the clipboard's own problems to the upload's. When preparation left no files,
        // nothing is sent and these flags alone reach report.
        outcome.hasOversizedFiles = outcome.hasOversizedFiles || clipboard->hasOversizedFiles();
        outcome.hasPreparationErrors = outcome.hasPreparationErrors || clipboard->hasPreparationErrors();
    }
    if ((outcome.hasOversizedFiles || outcome.hasPreparationErrors) && report) report(outcome);
    if (sent) scrollLater(500);
}

// ---- voice ----

void TaskInputCubit::checkPermission() {
    if (isClosed()) return;
    ChatInputState next = state();
    next.permissionEnabled = _s.recorder && _s.recorder->permitted();
    emit(std::move(next));
}

// Recorded time without pauses. Started at 10000, paused from 12000 to 15000, now 16000: 16000 -
// 10000 - 3000 = 3000 ms. During a pause the open part grows with the clock, so the result stands
// still.
qint64 TaskInputCubit::elapsedMs() const {
    if (!state().isStartRecord) return 0;
    const qint64 now = Clock::instance().currentMSecsSinceEpoch();
    const qint64 paused = _pausedMs + (state().isPaused ? now - _pausedAt : 0);
    return now - _startedAt - paused;
}

double TaskInputCubit::scaleValue() const {
    if (!state().isStartRecord) return 1.0;
    if (state().isLocked) return 2.3;
    // The button shrinks as it is dragged: 0 gives 2.3, 30 gives 1.61, and from 50 on it stays at
    // 1.15.
    return (1.0 - std::clamp(state().dragDistance / 100.0, 0.0, 0.5)) * 2.3;
}

void TaskInputCubit::emitIdle() {
    if (isClosed()) return;
    ChatInputState next = state();
    next.isStartRecord = next.isPaused = next.isLocked = false;
    // With the id at 0, answers still on their way for the old session no longer match. Text, its
    // revision and the permission are kept.
    next.recordingSessionId = 0;
    next.dragDistance = next.verticalDragDistance = 0;
    next.second = next.minute = next.milliseconds = 0;
    next.recordTime.clear();
    next.noiseLevel = 0;
    emit(std::move(next));
}

void TaskInputCubit::stopTimers() {
    if (_counter) _counter->cancel();
    if (_noise) _noise->cancel();
    _counter.reset();
    _noise.reset();
}

// Resets the shown state only if id is still the current session, so a late call cannot wipe a
// newer one's display. The timers and the wake lock go in either case.
void TaskInputCubit::finishSession(int id) {
    if (isActiveSession(id)) {
        logTransition(QStringLiteral("finish"), id, state(), _busy);
        emitIdle();
    } else {
        logTransition(QStringLiteral("inactive finish skip"), id, state(), _busy);
    }
    stopTimers();
    if (_s.wakeLock) _s.wakeLock->release();
}

// A one-second shot that arms itself again until the recording ends, also through a pause, when it
// leaves the time alone. It carries 00:59 to 01:00. This is display only; endRecording judges by
// elapsedMs.
void TaskInputCubit::armCounter() {
    std::weak_ptr<bool> alive = _alive;
    _counter = TimerSource::instance().singleShot(1000, [this, alive] {
        if (!alive.lock() || !*alive.lock() || isClosed() || !state().isStartRecord) return;
        if (!state().isPaused) {
            ChatInputState next = state();
            if (next.second == 59) {
                next.second = 0;
                next.minute += 1;
            } else {
                next.second += 1;
            }
            next.recordTime = two(next.minute) + QLatin1Char(':') + two(next.second) + QLatin1Char(',') +
                    QString::number(next.milliseconds);
            emit(std::move(next));
        }
        armCounter();
    });
}

// Bound to the session id, so the chain of an ended recording stops by itself. The tick is not
// awaited, so a slow level reading does not delay the next shot.
void TaskInputCubit::armNoise() {
    std::weak_ptr<bool> alive = _alive;
    const int id = state().recordingSessionId;
    _noise = TimerSource::instance().singleShot(100, [this, alive, id] {
        if (!alive.lock() || !*alive.lock() || isClosed() || !isActiveSession(id)) return;
        auto tick = noiseTick(id);
        Q_UNUSED(tick);
        armNoise();
    });
}

QCoro::Task<> TaskInputCubit::noiseTick(int id) {
    if (state().isPaused) {
        if (state().noiseLevel != 0) {
            ChatInputState next = state();
            next.noiseLevel = 0;
            emit(std::move(next));
        }
        co_return;
    }
    std::weak_ptr<bool> alive = _alive;
    // The milliseconds field holds tenths: 9 wraps to 0 without a carry, since armCounter moves
    // the seconds.
    const int tenths = state().milliseconds == 9 ? 0 : state().milliseconds + 1;
    // Stands for silence when there is no recorder: the formula below gives -2.1, clamped to 0.
    double db = -160;
    if (_s.recorder) {
        auto level = _s.recorder->levelDb();
        db = co_await std::move(level);
    }
    if (!alive.lock() || !*alive.lock() || isClosed() || !isActiveSession(id)) co_return;
    // Maps -55 dB and quieter to 0, -30 to 0.5 and -5 up to 0 to 1. The result is averaged with
    // the last level, so a jump from 0 to 1 shows as 0.5 first.
    const double level = std::clamp((55 - std::abs(db)) / 50, 0.0, 1.0);
    // The state is read again after the wait, so a second counted meanwhile is not overwritten.
    ChatInputState next = state();
    next.milliseconds = tenths;
    next.noiseLevel = (next.noiseLevel + level) / 2;
    next.recordTime =
            two(next.minute) + QLatin1Char(':') + two(next.second) + QLatin1Char(',') + QString::number(tenths);
    emit(std::move(next));
}

// Stops the recorder and deletes the file it names; with no path there is nothing to delete. The
// caller resets the session.
QCoro::Task<> TaskInputCubit::stopAndDiscard() {
    const auto alive = _alive;
    if (!_s.recorder) co_return;
    auto stop = _s.recorder->stop();
    const std::optional<QString> path = co_await std::move(stop);
    if (!*alive) co_return;
    if (path) _s.recorder->discard(*path);
}

// Returns the new session id, or 0 when no recording is running as a result. isAttemptActive tells
// whether the press still holds; it is asked again after the recorder has started.
QCoro::Task<int> TaskInputCubit::startRecording(std::function<bool()> isAttemptActive, bool locked) {
    if (isClosed() || !isAttemptActive || !isAttemptActive() || !_s.recorder) co_return 0;
    if (_busy || state().isStartRecord) {
        logTransition(QStringLiteral("guard skip start"), 0, state(), _busy);
        co_return 0;
    }
    if (!maySend()) co_return 0;
    const int id = ++_sessionCounter;
    // Set before the first wait, so pause, cancel and send are refused while the recorder starts.
    // A release in that time is caught by isAttemptActive below.
    _busy = true;
    logTransition(QStringLiteral("start transition begin"), id, state(), _busy);
    std::weak_ptr<bool> alive = _alive;
    const auto living = [&] { return alive.lock() && *alive.lock() && !isClosed(); };
    int answer = 0;
    try {
        if (!_s.recorder->permitted()) {
            // The answer stays 0: after the permission is granted, recording needs a new call.
            if (_hooks.askMicrophone) _hooks.askMicrophone();
        } else {
            ChatInputState next = state();
            next.isStartRecord = true;
            next.isPaused = false;
            next.isLocked = locked;
            next.recordingSessionId = id;
            next.dragDistance = next.verticalDragDistance = 0;
            next.second = next.minute = next.milliseconds = 0;
            next.recordTime = QStringLiteral("00:00,0");
            next.noiseLevel = 0;
            // Shown before the recorder runs, so the view reacts to the press at once. _startedAt
            // is taken here too, so the recorder's start-up time counts in elapsedMs.
            emit(std::move(next));
            _startedAt = Clock::instance().currentMSecsSinceEpoch();
            _pausedMs = 0;
            auto start = _s.recorder->start();
            co_await std::move(start);
            if (!living()) co_return 0;
            // Taken before the attempt is checked; the branch that gives up releases it again
            // through finishSession.
            if (_s.wakeLock) _s.wakeLock->acquire(QStringLiteral("Recording a voice message"));
            if (isAttemptActive() && isActiveSession(id)) {
                stopTimers();
                armCounter();
                armNoise();
                answer = id;
            } else {
                // The button was released, or the view went, while the recorder started.
                auto stop = stopAndDiscard();
                co_await std::move(stop);
                if (!living()) co_return 0;
                finishSession(id);
            }
        }
    } catch (const std::exception &e) {
        if (!living()) co_return {};
        logger().error(QStringLiteral("[VoiceRecordFix] Error with method startRecording() [TaskInputCubit] "
                                      "sessionId=%1")
                               .arg(id),
                       errorText(e));
        // A missing device has its own message; other errors, or an unset hook, get the general
        // one. Both are shown only while the attempt is still active.
        const bool noDevice = dynamic_cast<const NoRecordingDeviceError *>(&e) != nullptr;
        if (living()) {
            finishSession(id);
            if (isAttemptActive()) {
                if (noDevice && _hooks.showNoMicrophone) _hooks.showNoMicrophone();
                else showError();
            }
        }
        answer = 0;
    }
    if (!living()) co_return 0;
    _busy = false;
    logTransition(QStringLiteral("start transition end"), id, state(), _busy);
    co_return answer;
}

QCoro::Task<> TaskInputCubit::endRecording(std::function<void()> onSent, std::optional<MessageElement> reply,
                                           int sessionId) {
    const auto alive = _alive;
    // A locked recording ignores the release of the button and runs on until send() or
    // cancelRecording().
    if (!isActiveSession(sessionId) || state().isLocked) {
        logTransition(QStringLiteral("inactive end skip"), sessionId, state(), _busy);
        co_return;
    }
    const ChatInputState s = state();
    // Judged by the whole time recorded: a release at 60.5 s is sent like one at 1.5 s.
    QString decision;
    // Up 80 and across 20 locks; up 10 and across 120 cancels. Lock needs at least 72 up and
    // cancel at most 40, so both can never hold. Up 50 and across 120 fits neither, and the
    // recorded time decides.
    if (s.verticalDragDistance >= 72 && s.dragDistance <= 140) decision = QStringLiteral("lock");
    else if (s.dragDistance >= 100 && s.verticalDragDistance <= 40) decision = QStringLiteral("cancel");
    else decision = elapsedMs() >= kShortestVoiceMs ? QStringLiteral("send") : QStringLiteral("ignoreShort");
    logTransition(QStringLiteral("gesture decision end"), sessionId, s, _busy, decision);
    if (decision == QLatin1String("lock")) {
        ChatInputState next = state();
        next.isLocked = true;
        next.isPaused = false;
        next.dragDistance = next.verticalDragDistance = 0;
        emit(std::move(next));
    } else if (decision == QLatin1String("send")) {
        stopTimers();
        auto job = sendRecording(std::move(onSent), std::move(reply), sessionId);
        co_await std::move(job);
        if (!*alive) co_return;
    } else {
        // Both a cancel and a too short recording end here, and the file is discarded.
        auto job = cancelRecording(sessionId);
        co_await std::move(job);
    }
}

QCoro::Task<> TaskInputCubit::pauseRecording() {
    const auto alive = _alive;
    if (_busy || !state().isStartRecord || state().isPaused || !_s.recorder) {
        logTransition(QStringLiteral("guard skip pause"), 0, state(), _busy);
        co_return;
    }
    const int id = state().recordingSessionId;
    try {
        auto job = _s.recorder->pause();
        co_await std::move(job);
        if (!*alive) co_return;
        // The session may have ended while the recorder was pausing; its answer must not mark
        // another one as paused.
        if (!isActiveSession(id)) co_return;
        // Set before the emit, because elapsedMs starts to use it as soon as isPaused is true.
        _pausedAt = Clock::instance().currentMSecsSinceEpoch();
        ChatInputState next = state();
        next.isPaused = true;
        emit(std::move(next));
    } catch (const std::exception &e) {
        if (!*alive) co_return;
        logger().error(QStringLiteral("[VoiceRecordFix] Error with method pauseRecording() [TaskInputCubit]"),
                       errorText(e));
        finishSession(id);
    }
}

QCoro::Task<> TaskInputCubit::resumeRecording() {
    const auto alive = _alive;
    if (_busy || !state().isStartRecord || !state().isPaused || !_s.recorder) {
        logTransition(QStringLiteral("guard skip resume"), 0, state(), _busy);
        co_return;
    }
    const int id = state().recordingSessionId;
    try {
        auto job = _s.recorder->resume();
        co_await std::move(job);
        if (!*alive) co_return;
        if (!isActiveSession(id)) co_return;
        // Adds the finished pause before isPaused is cleared; otherwise elapsedMs would jump by
        // its length. Pauses of 2000 and 1500 ms add up to 3500.
        _pausedMs += Clock::instance().currentMSecsSinceEpoch() - _pausedAt;
        ChatInputState next = state();
        next.isPaused = false;
        emit(std::move(next));
    } catch (const std::exception &e) {
        if (!*alive) co_return;
        logger().error(QStringLiteral("[VoiceRecordFix] Error with method resumeRecording() [TaskInputCubit]"),
                       errorText(e));
        finishSession(id);
    }
}

QCoro::Task<> TaskInputCubit::cancelRecording(int sessionId) {
    // An id of 0 means the current session, which is how close() calls it.
    const int id = sessionId != 0 ? sessionId : state().recordingSessionId;
    if (!isActiveSession(id)) {
        logTransition(QStringLiteral("inactive cancel skip"), id, state(), _busy);
        co_return;
    }
    if (_busy) {
        logTransition(QStringLiteral("guard skip cancel"), id, state(), _busy);
        co_return;
    }
    _busy = true;
    logTransition(QStringLiteral("cancel transition begin"), id, state(), _busy);
    std::weak_ptr<bool> alive = _alive;
    // The view goes idle before the recorder has stopped, while _busy stays set, so a new
    // recording cannot start until the old one is put away.
    emitIdle();
    stopTimers();
    try {
        auto stop = stopAndDiscard();
        co_await std::move(stop);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[VoiceRecordFix] Error with method cancelRecording() [TaskInputCubit] "
                                      "sessionId=%1")
                               .arg(id),
                       errorText(e));
    }
    // Reached after a failed stop too: the error is only logged, and _busy must be cleared or no
    // recording could start again.
    if (!alive.lock() || !*alive.lock()) co_return;
    _busy = false;
    logTransition(QStringLiteral("cancel transition end"), id, state(), _busy);
    if (_s.wakeLock) _s.wakeLock->release();
}

// Stops the recorder, copies the file into a folder of its own, hands the message to the target
// and waits for the store. Until the copy exists the recording is the only one, so it is discarded
// after that step or in the failure branch.
QCoro::Task<> TaskInputCubit::sendRecording(std::function<void()> onSent, std::optional<MessageElement> reply, int id) {
    std::weak_ptr<bool> alive = _alive;
    const auto living = [&] { return alive.lock() && *alive.lock(); };
    if (_busy) {
        logTransition(QStringLiteral("guard skip send"), id, state(), _busy);
        co_return;
    }
    if (!isActiveSession(id) || !_s.recorder) co_return;
    const std::optional<QString> login = _s.user.readUserLogin();
    // Without an author, an owner or the right to write there is no message to build, so the
    // recording is dropped and the session ended.
    if (!login || login->isEmpty() || uid().isEmpty() || !maySend()) {
        logTransition(QStringLiteral("send rollback missing data"), id, state(), _busy);
        auto stop = stopAndDiscard();
        co_await std::move(stop);
        if (!living()) co_return;
        finishSession(id);
        co_return;
    }
    _busy = true;
    logTransition(QStringLiteral("send transition begin"), id, state(), _busy);
    std::optional<QString> recorded;
    QString folder;
    try {
        auto stop = _s.recorder->stop();
        recorded = co_await std::move(stop);
        if (!living()) co_return;
        // Two cases: no path means the recording failed, which is shown; a session that ended
        // during the stop has its file dropped without a message.
        if (!recorded || !isActiveSession(id)) {
            if (recorded) _s.recorder->discard(*recorded);
            finishSession(id);
            if (!recorded) showError();
        } else {
            QString source = *recorded;
            // The recorder may answer with a file URL, while the copy needs a plain local path.
            if (source.startsWith(QLatin1String("file://"))) source = QUrl(source).toLocalFile();
            const QString fileUid = Uuids::randomUpper();
            const QString messageUid = Uuids::randomUpper();
            const std::optional<QString> target =
                    safe_path::join(_s.filesRoot, fileUid, safe_path::Kind::Uid, kVoiceFileName, safe_path::Kind::Name);
            if (!target) throw std::runtime_error("Voice file path refused");
            // Set only once the path is accepted. The folder is named by a fresh uid, so the
            // failure branch removes nothing but this message's files.
            folder = QFileInfo(*target).absolutePath();
            if (!QDir().mkpath(folder) || !copyFileOwnerOnly(source, *target))
                throw std::runtime_error("Voice file could not be copied");
            // The recording has its stored copy now.
            _s.recorder->discard(source);
            // Emptied so that the failure branch does not discard the same recording twice.
            recorded.reset();
            const QDateTime now = _s.target.isCard() ? Clock::instance().now() : Clock::instance().nowUtc();
            MessageElement m;
            m.isFile = true;
            m.uid = messageUid;
            m.parentUid = uid();
            m.emailCreator = *login;
            // Without a stored name the login stands for the author, on tasks and cards alike.
            const auto data = _s.user.readUserData();
            m.creatorName = data && !data->name.isEmpty() ? data->name : *login;
            m.createTime = now;
            m.type = 0;
            m.audioText = QString();
            m.audioTextUnwrapped = true;
            m.fileUid = fileUid;
            m.fileName = kVoiceFileName;
            m.fileSize = QFileInfo(*target).size();
            m.downloaded = true;
            m.path = *target;
            m.quoteUid = reply ? reply->uid : QString();
            if (onSent) onSent();
            // The input goes idle before the store answers, yet _busy holds off a new recording
            // until then.
            finishSession(id);
            auto store = _s.target.sendVoice(m);
            const bool stored = co_await std::move(store);
            if (!living()) co_return;
            if (!stored) {
                // The holder removed the copy; the recording is gone as well.
                logTransition(QStringLiteral("send refused"), id, state(), _busy);
                showError();
            } else {
                logTransition(QStringLiteral("task send event queued"), id, state(), _busy,
                              QStringLiteral("messageUid=%1 fileUid=%2").arg(messageUid, fileUid));
                scrollLater(500);
            }
            // The store has answered, so the folder is no longer this method's to remove.
            folder.clear();
        }
    } catch (const std::exception &e) {
        if (!living()) co_return;
        logger().error(
                QStringLiteral("[VoiceRecordFix] Error with method sendRecording() [TaskInputCubit] sessionId=%1")
                        .arg(id),
                errorText(e));
        // Removes what the failed step left: the recording if it was not yet copied, and the
        // folder if one was chosen.
        if (recorded) _s.recorder->discard(*recorded);
        if (!folder.isEmpty()) QDir(folder).removeRecursively();
        if (living()) {
            finishSession(id);
            showError();
        }
    }
    if (!living()) co_return;
    // A last net for a session still marked as running, so the state is idle before _busy is given
    // up.
    if (isActiveSession(id)) {
        logTransition(QStringLiteral("send rollback active finally"), id, state(), _busy);
        finishSession(id);
    }
    _busy = false;
    logTransition(QStringLiteral("send transition end"), id, state(), _busy);
}

// _closed stops a second call while the first one waits. The recording is cancelled before the
// base closes, because emitIdle does nothing on a closed cubit. A start or send already under way
// is not cancelled here.
QCoro::Task<> TaskInputCubit::close() {
    const auto alive = _alive;
    if (isClosed() || _closed) co_return;
    _closed = true;
    saveDraft(state().text);
    if (state().isStartRecord && !_busy) {
        auto cancel = cancelRecording();
        co_await std::move(cancel);
        if (!*alive) co_return;
    }
    stopTimers();
    auto base = Cubit::close();
    co_await std::move(base);
}

} // namespace vel
