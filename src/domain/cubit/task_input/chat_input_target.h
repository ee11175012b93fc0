#pragma once

// Where the comment input of a discussion hands what the user writes: the task's holder (and
// the upload holder for files), or a card's. The card side comes with the boards' state; it
// implements the same interface, with `maySend` false for a board reader.

#include "domain/bloc/upload/upload_bloc.h"
#include "domain/models/elements/message_element.h"

#include <QCoroTask>
#include <QObject>
#include <memory>

namespace vel {

class TaskPropertiesBloc;

class ChatInputTarget {
public:
    virtual ~ChatInputTarget() = default;
    virtual bool isCard() const = 0;
    virtual QString ownerUid() const = 0;
    // Whether the signed-in user may write here at all (text, voice, files).
    virtual bool maySend() const = 0;
    // Stores a new text message; whether it was stored.
    virtual QCoro::Task<bool> sendText(MessageElement message) = 0;
    // Stores the new text of one of the user's own messages.
    virtual void updateText(MessageElement message) = 0;
    // Stores a voice message whose file lies at message.path (its own folder under the files
    // root); whether it was stored. A failure removes that folder.
    virtual QCoro::Task<bool> sendVoice(MessageElement message) = 0;
    // Hands picked or pasted files to the upload.
    virtual QCoro::Task<UploadOutcome> attach(QStringList paths) = 0;
};

// A yes or no that arrives later (a store's answer), for one waiter.
class StoreAnswer : public QObject {
    Q_OBJECT
public:
    void complete(bool value);
    QCoro::Task<bool> wait();

Q_SIGNALS:
    void completed();

private:
    std::optional<bool> _value;
};

// The task side: messages and voice go to the task's holder, files to the upload holder.
class TaskChatInputTarget final : public ChatInputTarget {
public:
    TaskChatInputTarget(TaskPropertiesBloc &holder, UploadBloc *upload) : _holder(holder), _upload(upload) {}
    bool isCard() const override { return false; }
    QString ownerUid() const override;
    bool maySend() const override;
    QCoro::Task<bool> sendText(MessageElement message) override;
    void updateText(MessageElement message) override;
    QCoro::Task<bool> sendVoice(MessageElement message) override;
    QCoro::Task<UploadOutcome> attach(QStringList paths) override;

private:
    TaskPropertiesBloc &_holder;
    UploadBloc *_upload;
};

} // namespace vel
