#include "domain/cubit/task_input/card_chat_input_target.h"

#include "domain/bloc/card_properties/card_properties_bloc.h"

namespace vel {

QString CardChatInputTarget::ownerUid() const { return _holder.card().uid; }

bool CardChatInputTarget::maySend() const { return _holder.mayWrite() && !_holder.isClosed(); }

QCoro::Task<bool> CardChatInputTarget::sendText(MessageElement message) {
    if (_holder.isClosed()) co_return false;
    auto answer = std::make_shared<StoreAnswer>();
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

} // namespace vel
