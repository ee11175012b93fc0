#pragma once

// The discussion of a task (and, through the same owner interface, of a card): the thread view,
// its header and the side panel that stacks header, thread, input and the scroll-to-latest button.

#include "domain/cubit/task_input/task_input_cubit.h"
#include "screens/discussion/message_widget.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QToolButton;

namespace vel {
class ChatHistoryCubit;
class TaskPropertiesBloc;
class UploadBloc;
} // namespace vel
namespace vel::card {
class CardPropertiesBloc;
}

namespace vel::discussion {

class ChatInputWidget;
class ChatTimeline;

// Whose discussion a thread shows, and where its bubbles' actions go: a task's or a card's.
class ThreadOwner {
public:
    virtual ~ThreadOwner() = default;
    virtual ChatHistoryCubit &history() = 0;
    virtual bool isCard() const = 0;
    virtual QString ownerUid() const = 0;
    virtual QString ownerName() const = 0;
    // A board reader writes nothing: no reactions, replies, edits, deletions or covers.
    virtual bool readOnly() const { return false; }
    virtual bool canSetCover() const { return false; }
    virtual void tickCheckbox(const MessageElement &m, int offset, bool checked) = 0;
    virtual void setEmoji(const MessageElement &m, const QString &emoji) = 0;
    virtual void toggleEmoji(const MessageElement &m, const QString &emoji) = 0;
    virtual void transcribe(const MessageElement &m) = 0;
    virtual void showTranscript(const MessageElement &m, bool shown) = 0;
    virtual void deleteEntry(const MessageElement &m) = 0;
    virtual void setAsCover(const MessageElement &) {}
    // The holder whose changes the media gallery follows (one of the two).
    virtual TaskPropertiesBloc *taskHolder() { return nullptr; }
    virtual card::CardPropertiesBloc *cardHolder() { return nullptr; }
    // Entries whose files are still being prepared.
    virtual QList<MessageElement> pending() const { return {}; }
    // Calls back with each change of the owner's discussion; the subscription ends with `owner`.
    virtual void onChanged(QObject *owner, std::function<void()> changed) = 0;
};

std::unique_ptr<ThreadOwner> taskThreadOwner(TaskPropertiesBloc &holder, UploadBloc *upload);
// The card window's discussion over its holder (card_discussion.cpp); a board reader's is read-only.
std::unique_ptr<ThreadOwner> cardThreadOwner(card::CardPropertiesBloc &holder);

// The thread: a timeline of rows with one bubble each.
class ChatWidget : public QWidget {
    Q_OBJECT
public:
    ChatWidget(ThreadOwner &owner, std::function<void(const MessageElement &)> onReply,
               std::function<void(const MessageElement &)> onEdit, QWidget *parent = nullptr);
    ChatTimeline *timeline() const { return _timeline; }
    ThreadOwner &owner() const { return _owner; }
    // The message the one at index quotes: loaded, else from the history's quotes, else none.
    std::optional<MessageElement> quoteOf(int index, const QList<MessageElement> &messages) const;
    // The bubble of a loaded message when its row is built.
    MessageWidget *bubbleOf(const QString &uid) const;
    void openGallery(const MessageElement &m);

private:
    QWidget *buildRow(const QList<MessageElement> &messages, int index, int width, QWidget *parent);
    QCoro::Task<> confirmAndDelete(MessageElement m);

    ThreadOwner &_owner;
    std::function<void(const MessageElement &)> _onReply, _onEdit;
    ChatTimeline *_timeline;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// A card's thread: the same view; readers get no cover and no writing actions.
class CardChatWidget : public ChatWidget {
    Q_OBJECT
public:
    using ChatWidget::ChatWidget;
};

// Back, "Comments · N" and the owner's name.
class DesktopChatHeader : public QWidget {
    Q_OBJECT
public:
    DesktopChatHeader(QString uid, QString name, bool isCard, std::function<void()> onBack, QWidget *parent = nullptr);
    void setName(const QString &name);
    // Reads the count again.
    void refresh();
    QString title() const;
    QToolButton *backButton() const { return _back; }

protected:
    void changeEvent(QEvent *e) override;

private:
    void applyLook();
    QCoro::Task<> loadCount();
    QString _uid;
    bool _isCard;
    QLabel *_title;
    QLabel *_name;
    QToolButton *_back;
    quint64 _request = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The side panel: header, thread, input and the round button that goes to the newest message.
class ChatSheet : public QWidget {
    Q_OBJECT
public:
    ChatSheet(ThreadOwner &owner, TaskInputCubit &input, bool showInput, std::function<void()> onClose,
              std::function<QCoro::Task<QStringList>(QWidget *)> pickFiles, QWidget *parent = nullptr);
    ~ChatSheet() override;
    ChatWidget *thread() const { return _thread; }
    ChatInputWidget *input() const { return _input; }
    DesktopChatHeader *header() const { return _header; }
    QToolButton *latestButton() const { return _latest; }
    void setReply(const MessageElement &m);
    void setEdit(const MessageElement &m);
    void clearSelection();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void placeLatest();
    ThreadOwner &_owner;
    TaskInputCubit &_cubit;
    std::function<void()> _onClose;
    DesktopChatHeader *_header;
    ChatWidget *_thread;
    ChatInputWidget *_input = nullptr;
    QToolButton *_latest;
    TaskInputHooks _previousHooks;
};

} // namespace vel::discussion
