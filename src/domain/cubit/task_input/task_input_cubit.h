#pragma once

// The comment input of one discussion (a task's or a card's): its text and the per-discussion
// draft ("chat_draft_" + uid in the preferences), sending and editing messages, pasting and
// attaching files, and recording voice messages.
//
// A text is emptied from the field when it is sent; when the store refuses it, it comes back
// into the field and the draft and the view is told. Recordings are numbered sessions: a late
// answer of an abandoned one never changes a newer one. A held recording is sent on release when
// at least one second passed in all (not judged by the seconds field alone), else dropped; a
// recording file is removed once it was copied, dropped or refused.

#include "domain/cubit/task_input/chat_input_target.h"
#include "state/cubit.h"

#include <functional>
#include <memory>
#include <optional>

namespace vel {

class ChatClipboard;
class PreferencesStore;
class ScreenWakeLock;
class TimerHandle;
class UserStorage;
class VoiceRecorder;

struct ChatInputState {
    bool isTextType = false;
    bool isStartRecord = false;
    bool isPaused = false;
    bool isLocked = false;
    bool permissionEnabled = false;
    int recordingSessionId = 0;
    double dragDistance = 0;
    double verticalDragDistance = 0;
    int second = 0;
    int minute = 0;
    int milliseconds = 0; // the tenths digit
    QString recordTime;
    double noiseLevel = 0;
    // The field's text; `textRevision` grows whenever the holder replaced it (restored draft,
    // setText, a send, a failed send put back), so the view copies it then and only then.
    QString text;
    quint64 textRevision = 0;
    bool operator==(const ChatInputState &) const = default;
};
QString toString(const ChatInputState &s);

struct TaskInputServices {
    ChatInputTarget &target;
    PreferencesStore &prefs;
    UserStorage &user;
    VoiceRecorder *recorder = nullptr;
    ScreenWakeLock *wakeLock = nullptr;
    QString filesRoot; // the databases folder: one folder per stored file uid
    // The clipboard's content when pasting (none: no clipboard).
    std::function<std::shared_ptr<ChatClipboard>()> readClipboard;
};

// What the input's views show for the holder.
struct TaskInputHooks {
    std::function<void()> scrollToLatest;
    std::function<void()> showUnknownError; // the "Attention" dialog
    // The "Attention" dialog when a recording cannot start for want of a microphone: the same
    // text, and that no microphone was found (the unknown error without it).
    std::function<void()> showNoMicrophone;
    std::function<void()> textSendFailed;      // the text is back in the field
    std::function<void()> askMicrophone;       // the permission dialog
    std::function<void(UploadOutcome)> report; // oversized or unprepared attachments
    // Taken as files are attached (before they are prepared), for where they were picked:
    // reports their outcome in place of report.
    std::function<std::function<void(UploadOutcome)>()> captureReport;
};

class TaskInputCubit : public state::Cubit<ChatInputState> {
public:
    TaskInputCubit(TaskInputServices services, TaskInputHooks hooks = {});
    ~TaskInputCubit() override;

    QString uid() const { return _s.target.ownerUid(); }
    QString draftKey() const { return QStringLiteral("chat_draft_") + uid(); }
    bool maySend() const { return _s.target.maySend(); }
    void setHooks(TaskInputHooks hooks) { _hooks = std::move(hooks); }
    TaskInputHooks &hooks() { return _hooks; }

    // The user changed the field's text (the draft follows).
    void textEdited(const QString &text);
    // Replaces the field's text (editing a message) and stores the draft.
    void setText(const QString &text);
    // Sends the running recording, else the text (a new message quoting `reply`, or the new text
    // of `edit`); a blank text sends nothing.
    QCoro::Task<> send(std::optional<MessageElement> edit, std::function<void()> onSent,
                       std::optional<MessageElement> reply);
    // Pastes the clipboard: its text through onText, its files as attachments.
    QCoro::Task<> pasteClipboard(std::function<void(QString)> onText, std::function<bool()> isActive,
                                 std::function<void()> onEmpty);
    // Attaches files (picked, or prepared from a clipboard that is disposed afterwards).
    QCoro::Task<> attachFiles(QStringList files, std::shared_ptr<ChatClipboard> clipboard = {},
                              std::function<bool()> isActive = {});

    // ---- voice ----
    // The new session's id, or 0 when nothing started.
    QCoro::Task<int> startRecording(std::function<bool()> isAttemptActive, bool locked);
    QCoro::Task<> endRecording(std::function<void()> onSent, std::optional<MessageElement> reply, int sessionId);
    // The running session, or the given one only.
    QCoro::Task<> cancelRecording(int sessionId = 0);
    QCoro::Task<> pauseRecording();
    QCoro::Task<> resumeRecording();
    void checkPermission();
    // The whole time recorded so far (pauses left out), in ms.
    qint64 elapsedMs() const;
    // The record button's scale: 1 at rest, 2.3 while locked, shrinking as it is dragged towards cancel.
    double scaleValue() const;

    // Saves the draft, drops a running recording, then closes.
    QCoro::Task<> close() override;

private:
    bool isActiveSession(int id) const { return id != 0 && state().recordingSessionId == id; }
    void finishSession(int id);
    void emitIdle();
    void stopTimers();
    void armCounter();
    void armNoise();
    QCoro::Task<> noiseTick(int id);
    QCoro::Task<> sendText(std::optional<MessageElement> edit, std::function<void()> onSent,
                           std::optional<MessageElement> reply);
    QCoro::Task<> sendRecording(std::function<void()> onSent, std::optional<MessageElement> reply, int id);
    QCoro::Task<> stopAndDiscard();
    void replaceText(const QString &text, bool saveDraft);
    void saveDraft(const QString &text);
    void scrollLater(int ms);
    void showError() {
        if (_hooks.showUnknownError) _hooks.showUnknownError();
    }

    TaskInputServices _s;
    TaskInputHooks _hooks;
    bool _closed = false;
    bool _busy = false;
    int _sessionCounter = 0;
    qint64 _startedAt = 0;
    qint64 _pausedAt = 0;
    qint64 _pausedMs = 0;
    std::shared_ptr<TimerHandle> _counter;
    std::shared_ptr<TimerHandle> _noise;
    std::vector<std::shared_ptr<TimerHandle>> _later;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
