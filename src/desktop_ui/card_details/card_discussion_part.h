#pragma once

// The discussion inside the card window: the preview of the newest message and, for those who may
// write, the comment entry at the foot of the content column. Either opens the card's whole
// discussion in a second window of the card window's size (840 x 760); a message that arrives
// while the window shows opens it too (not for a reader). One input holder serves the entry and
// the discussion window.

#include "screens/discussion/discussion_env.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <memory>

class QVBoxLayout;
class QWidget;

namespace vel {
class ChatInputTarget;
class ScreenWakeLock;
class TaskInputCubit;
class VoiceRecorder;
namespace card {
class CardPropertiesBloc;
}
namespace discussion {
class ChatInputWidget;
class ChatSheet;
class TaskDiscussionPreview;
class ThreadOwner;
} // namespace discussion
} // namespace vel

namespace vel::card_details {

class CardDiscussionPart : public QObject {
    Q_OBJECT
public:
    CardDiscussionPart(card::CardPropertiesBloc &holder, bool mayWrite, QVBoxLayout *place, QWidget *window);
    ~CardDiscussionPart() override;

    discussion::TaskDiscussionPreview *preview() const { return _preview; }
    discussion::ChatInputWidget *entry() const { return _entry; }
    discussion::ChatSheet *sheet() const;
    bool isOpen() const { return _open; }
    int revision() const { return _revision; }
    // Opens the discussion window; a second call while it opens or shows does nothing.
    void open(bool focusInput);

private:
    card::CardPropertiesBloc &_holder;
    bool _mayWrite;
    QPointer<QWidget> _window;
    std::unique_ptr<discussion::ChatAttachmentPresentation> _presentation =
            std::make_unique<discussion::ChatAttachmentPresentation>();
    quint64 _token = 0;
    std::unique_ptr<ChatInputTarget> _target;
    std::unique_ptr<VoiceRecorder> _recorder;
    std::unique_ptr<ScreenWakeLock> _wakeLock;
    std::unique_ptr<TaskInputCubit> _input;
    std::unique_ptr<discussion::ThreadOwner> _owner;
    discussion::TaskDiscussionPreview *_preview = nullptr;
    discussion::ChatInputWidget *_entry = nullptr;
    QPointer<discussion::ChatSheet> _sheet;
    QSet<QString> _known;
    bool _open = false;
    int _revision = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel::card_details
