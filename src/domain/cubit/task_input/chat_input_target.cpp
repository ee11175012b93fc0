/*
 * Turns what the user writes in a task's chat into events for the task and upload holders, and
 * wraps the sound service as a voice recorder. The senders share one pattern: make a shared
 * answer, add an event that carries it, then await it. StoreAnswer works whichever comes first,
 * the answer or the wait.
 */
#include "domain/cubit/task_input/chat_input_target.h"

#include "domain/bloc/task_properties/task_properties_bloc.h"
#include "domain/contracts/integrations/sound_record_service.h"
#include "domain/cubit/task_input/voice_recorder.h"

#include <QCoroSignal>
#include <QPointer>

namespace vel {

// The first answer wins. The value is set before the signal, since the waiter reads it when it
// wakes.
void StoreAnswer::complete(bool value) {
    if (_value) return;
    _value = value;
    Q_EMIT completed();
}

QCoro::Task<bool> StoreAnswer::wait() {
    // With the value already there the signal has passed, and waiting for it would never end.
    if (!_value) co_await qCoro(this, &StoreAnswer::completed);
    co_return *_value;
}

QString TaskChatInputTarget::ownerUid() const { return _holder.task() ? _holder.task()->uid : QString(); }

// The task may be absent, so the methods below ask this before they dereference it.
bool TaskChatInputTarget::maySend() const { return _holder.task().has_value() && !_holder.isClosed(); }

QCoro::Task<bool> TaskChatInputTarget::sendText(MessageElement message) {
    if (!maySend()) co_return false;
    auto answer = std::make_shared<StoreAnswer>();
    _holder.add(SendTextMessageEvent{std::move(message), *_holder.task(), [answer](bool ok) { answer->complete(ok); }});
    auto wait = answer->wait();
    co_return co_await std::move(wait);
}

void TaskChatInputTarget::updateText(MessageElement message) {
    if (!maySend()) return;
    _holder.add(UpdateTextMessageEvent{std::move(message), *_holder.task()});
}

QCoro::Task<bool> TaskChatInputTarget::sendVoice(MessageElement message) {
    if (!maySend()) co_return false;
    const TaskElement task = *_holder.task();
    // The file row shares the message's uid, and absent optional fields become empty or 0. It is
    // filled before the message is moved into the event.
    TaskFile row;
    row.uid = message.uid;
    row.taskUid = task.uid;
    row.fileUid = message.fileUid.value_or(QString());
    row.creatorEmail = message.emailCreator;
    row.createdDate = message.createTime.toUTC();
    row.fileName = message.fileName.value_or(QString());
    row.fileSize = message.fileSize.value_or(0);
    row.fileVersion = 1;
    row.isLoaded = 0;
    row.quoteUid = message.quoteUid.value_or(QString());
    FileModel file{message.fileUid.value_or(QString()), 0};
    auto answer = std::make_shared<StoreAnswer>();
    _holder.add(SendVoiceEvent{file, std::move(message), row, task, [answer](bool ok) { answer->complete(ok); }});
    auto wait = answer->wait();
    co_return co_await std::move(wait);
}

QCoro::Task<UploadOutcome> TaskChatInputTarget::attach(QStringList paths) {
    if (!_upload || !maySend() || paths.isEmpty()) co_return UploadOutcome{};
    auto reply = std::make_shared<UploadReply>();
    _upload->add(SendTaskImageEvent{*_holder.task(), std::move(paths), reply});
    auto wait = reply->wait();
    co_return co_await std::move(wait);
}

// ---- the recorder over the sound service ----

QCoro::Task<> SoundServiceVoiceRecorder::start() {
    auto job = _service.record();
    co_await std::move(job);
}
QCoro::Task<> SoundServiceVoiceRecorder::pause() {
    auto job = _service.pauseRecord();
    co_await std::move(job);
}
QCoro::Task<> SoundServiceVoiceRecorder::resume() {
    auto job = _service.resumeRecord();
    co_await std::move(job);
}
QCoro::Task<std::optional<QString>> SoundServiceVoiceRecorder::stop() {
    auto job = _service.stopRecord();
    co_return co_await std::move(job);
}
QCoro::Task<double> SoundServiceVoiceRecorder::levelDb() {
    auto job = _service.getNoiseLevel();
    // The service's answer is a reading with more than one use; only its current level is passed
    // on.
    co_return (co_await std::move(job)).current;
}
void SoundServiceVoiceRecorder::discard(const QString &path) { _service.deleteRecording(path); }

} // namespace vel
