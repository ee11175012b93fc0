#pragma once

// The card side of the comment input: text and voice go to the card window's holder, which
// checks the user's role on the board; a board reader sends nothing. Picked files go to the
// upload holder as the card's files.

#include "domain/cubit/task_input/chat_input_target.h"

namespace vel::card {
class CardPropertiesBloc;
}

namespace vel {

class CardChatInputTarget final : public ChatInputTarget {
public:
    explicit CardChatInputTarget(card::CardPropertiesBloc &holder, UploadBloc *upload = nullptr)
        : _holder(holder), _upload(upload) {}
    bool isCard() const override { return true; }
    QString ownerUid() const override;
    bool maySend() const override;
    QCoro::Task<bool> sendText(MessageElement message) override;
    void updateText(MessageElement message) override;
    QCoro::Task<bool> sendVoice(MessageElement message) override;
    QCoro::Task<UploadOutcome> attach(QStringList paths) override;

private:
    card::CardPropertiesBloc &_holder;
    UploadBloc *_upload;
};

} // namespace vel
