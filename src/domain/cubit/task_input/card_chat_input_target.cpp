/*
 * Passes text and voice as events to the card holder and files to the upload holder, and waits for
 * each result through a shared answer object.
 */
#include "domain/cubit/task_input/card_chat_input_target.h"

#include "domain/bloc/card_properties/card_properties_bloc.h"

namespace vel {

QString CardChatInputTarget::ownerUid() const { return _holder.card().uid; }

bool CardChatInputTarget::maySend() const { return _holder.mayWrite() && !_holder.isClosed(); }

QCoro::Task<bool> CardChatInputTarget::sendText(MessageElement message) {
    if (_holder.isClosed()) co_return false;
    auto answer = std::make_shared<StoreAnswer>();
    // The callback holds its own reference, so the answer object lives as long as either side
    // needs it; an answer given before the wait begins is kept and returned at once.
    _holder.add(card::SendTextMessageEvent{std::move(message), [answer](bool ok) { answer->complete(ok); }});
    auto wait = answer->wait();
    co_return co_await std::move(wait);
}

void CardChatInputTarget::updateText(MessageElement message) {
    if (!_holder.isClosed()) _holder.add(card::UpdateTextMessageEvent{std::move(message)});
}

QCoro::Task<bool> CardChatInputTarget::sendVoice(MessageElement message) {
    if (_holder.isClosed()) co_return false;
    auto answer = std::make_shared<StoreAnswer>();
    _holder.add(card::SendVoiceEvent{std::move(message), [answer](bool ok) { answer->complete(ok); }});
    auto wait = answer->wait();
    co_return co_await std::move(wait);
}

// Without an upload holder or paths, or when the user may not send, a default outcome comes back
// and no event goes out.
QCoro::Task<UploadOutcome> CardChatInputTarget::attach(QStringList paths) {
    // The role is asked where the files are about to go: a board reader attaches nothing.
    if (!_upload || paths.isEmpty() || !maySend()) co_return UploadOutcome{};
    auto reply = std::make_shared<UploadReply>();
    _upload->add(SendCardImageEvent{_holder.card(), std::move(paths), reply});
    auto wait = reply->wait();
    co_return co_await std::move(wait);
}

} // namespace vel
