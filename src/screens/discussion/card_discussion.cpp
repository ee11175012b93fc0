// The card window's discussion: the thread over the card holder's history, its bubbles' actions
// handed to the holder as card events.
#include "domain/bloc/card_properties/card_properties_bloc.h"
#include "screens/discussion/chat_sheet.h"
#include "screens/widgets/kit/state_binding.h"

namespace vel::discussion {

namespace {

// Keeps just a reference, so the holder must outlive this object. The uid, the name and the write
// access are read from the holder at each call, so a renamed card or a changed right shows without
// touching this class.
class CardThreadOwner final : public ThreadOwner {
public:
    explicit CardThreadOwner(card::CardPropertiesBloc &holder) : _holder(holder) {}
    ChatHistoryCubit &history() override { return _holder.chatHistory(); }
    card::CardPropertiesBloc *cardHolder() override { return &_holder; }
    bool isCard() const override { return true; }
    QString ownerUid() const override { return _holder.card().uid; }
    QString ownerName() const override { return _holder.card().name; }
    bool readOnly() const override { return !_holder.mayWrite(); }
    bool canSetCover() const override { return true; }
    void setAsCover(const MessageElement &m) override { _holder.add(card::SetMessageAsCoverEvent{m}); }
    void tickCheckbox(const MessageElement &m, int offset, bool checked) override {
        _holder.add(card::CardPropertiesMarkdownCheckboxTapEvent{offset, checked, m});
    }
    void setEmoji(const MessageElement &m, const QString &e) override { _holder.add(card::SetEmojiDataEvent{m, e}); }
    void toggleEmoji(const MessageElement &m, const QString &e) override {
        _holder.add(card::ToggleEmojiDataEvent{m, e});
    }
    void transcribe(const MessageElement &m) override { _holder.add(card::GetCardAudioTextEvent{m}); }
    void showTranscript(const MessageElement &m, bool shown) override {
        _holder.add(card::UpdateCardAudioTextUnwrappedEvent{m, shown});
    }
    // Files and text messages are deleted by different events; isFile alone decides which one is
    // sent.
    void deleteEntry(const MessageElement &m) override {
        if (m.isFile) _holder.add(card::DeleteFileCardEvent{m});
        else _holder.add(card::DeleteMessageCardEvent{m});
    }
    // The reaction captures the history pointer and the callback but not this object, so it does
    // not depend on how long the ThreadOwner lives.
    void onChanged(QObject *owner, std::function<void()> changed) override {
        ChatHistoryCubit *history = &_holder.chatHistory();
        kit::reactToState<card::CardPropertiesState>(
                _holder, owner, [changed, history](const card::CardPropertiesState &s) {
                    const auto *u = std::get_if<card::SuccessCardPropertiesUpdateState>(&s);
                    if (u) {
                        // Added, updated and deleted messages go into one upsert: two added, one
                        // updated and one deleted make a single call with four. A deleted message
                        // thus stays in the history in its new form, while removedMessage is taken
                        // out by its uid.
                        QList<MessageElement> list = u->addedMessages + u->updatedMessages;
                        if (u->deletedMessage) list << *u->deletedMessage;
                        if (!list.isEmpty()) history->upsert(list);
                        if (u->removedMessage) history->remove(u->removedMessage->uid);
                    }
                    // Called for other kinds of state too, and after the history has been brought
                    // up to date, so the callback reads the new messages.
                    if (changed) changed();
                });
    }

private:
    card::CardPropertiesBloc &_holder;
};

} // namespace

std::unique_ptr<ThreadOwner> cardThreadOwner(card::CardPropertiesBloc &holder) {
    return std::make_unique<CardThreadOwner>(holder);
}

} // namespace vel::discussion
