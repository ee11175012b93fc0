/*
 * Shows the discussion of a task or card as a header, a thread of messages and, when asked for, an
 * input field. The widgets act on messages through the ThreadOwner they are given; the task
 * version here turns those calls into events for the task's holder. Changes come back as holder
 * states, which are written into the chat history the timeline was built on before the widget's
 * own callback runs. Owners are kept by reference and must outlive the widgets. Work that finishes
 * later checks an alive token or a QPointer before it touches a widget.
 */
#include "screens/discussion/chat_sheet.h"

#include "core/locator/service_locator.h"
#include "data/services/chat_history_service/chat_history_service.h"
#include "domain/bloc/task_properties/task_properties_bloc.h"
#include "domain/bloc/upload/upload_bloc.h"
#include "screens/discussion/chat_input.h"
#include "screens/discussion/chat_media_gallery.h"
#include "screens/discussion/chat_timeline.h"
#include "screens/discussion/discussion_env.h"
#include "screens/discussion/message_menu.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/state_binding.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vel::discussion {

namespace {

// Adapts a task's holder to the interface the chat widgets use. It owns neither pointer nor
// reference, so both objects must outlive it; the upload holder may be null, and then there are no
// pending messages.
class TaskThreadOwner final : public ThreadOwner {
public:
    TaskThreadOwner(TaskPropertiesBloc &holder, UploadBloc *upload) : _holder(holder), _upload(upload) {}
    ChatHistoryCubit &history() override { return _holder.chatHistory(); }
    TaskPropertiesBloc *taskHolder() override { return &_holder; }
    bool isCard() const override { return false; }
    // Empty while the holder has no task yet, so callers must cope with an empty uid.
    QString ownerUid() const override { return _holder.task() ? _holder.task()->uid : QString(); }
    QString ownerName() const override { return _holder.task() ? _holder.task()->name : QString(); }
    void tickCheckbox(const MessageElement &m, int offset, bool checked) override {
        _holder.add(TaskMarkdownMessageCheckboxTapEvent{offset, checked, m});
    }
    void setEmoji(const MessageElement &m, const QString &e) override { _holder.add(SetEmojiDataEvent{m, e}); }
    void toggleEmoji(const MessageElement &m, const QString &e) override { _holder.add(ToggleEmojiDataEvent{m, e}); }
    void transcribe(const MessageElement &m) override { _holder.add(GetTaskAudioTextEvent{m}); }
    void showTranscript(const MessageElement &m, bool shown) override {
        _holder.add(UpdateTaskAudioTextUnwrappedEvent{m, shown});
    }
    // Files and texts take different events: a file is passed as it is, a text as a copy already
    // marked deleted, which leaves the caller's message unchanged.
    void deleteEntry(const MessageElement &m) override {
        if (m.isFile) _holder.add(DeleteFileEvent{m});
        else _holder.add(DeleteMessageEvent{m.copyWith({.deleted = true})});
    }
    QList<MessageElement> pending() const override {
        return _upload ? _upload->pendingMessages(ownerUid()) : QList<MessageElement>{};
    }
    // Keeps the history in step with the holder and then calls changed, which may be empty when
    // only the history matters.
    void onChanged(QObject *owner, std::function<void()> changed) override {
        // The callback captures the history's address and not this adapter, so it depends on the
        // holder staying alive but not on the adapter.
        ChatHistoryCubit *history = &_holder.chatHistory();
        kit::reactToState<TaskPropertiesState>(_holder, owner, [changed, history](const TaskPropertiesState &s) {
            // A sync brings the thread its new entries itself; the count around it is read again.
            if (std::holds_alternative<SuccessTaskPropertiesSyncUpdateState>(s)) {
                if (changed) changed();
                return;
            }
            // States other than the sync and the update end here, without a call to changed.
            const auto *u = std::get_if<SuccessTaskPropertiesUpdateState>(&s);
            if (!u) return;
            // Messages, an emoji change and a deletion can come in one state; they are gathered so
            // that the history gets a single upsert, and none at all when the state carries no
            // entries.
            QList<MessageElement> list;
            if (u->messages) list << *u->messages;
            if (u->emojiMessage) list << *u->emojiMessage;
            if (u->deletedMessage) list << *u->deletedMessage;
            if (!list.isEmpty()) history->upsert(list);
            // Comes after the upsert, so that an entry found in both does not stay in the history.
            if (u->removedMessage) history->remove(u->removedMessage->uid);
            // Also runs for updates without messages, such as a rename, which is how the sheet's
            // header learns of a new name.
            if (changed) changed();
        });
    }

private:
    TaskPropertiesBloc &_holder;
    UploadBloc *_upload;
};

} // namespace

// The caller owns the adapter, but holder and upload stay with their own owners.
std::unique_ptr<ThreadOwner> taskThreadOwner(TaskPropertiesBloc &holder, UploadBloc *upload) {
    return std::make_unique<TaskThreadOwner>(holder, upload);
}

// ---- the thread ----

ChatWidget::ChatWidget(ThreadOwner &owner, std::function<void(const MessageElement &)> onReply,
                       std::function<void(const MessageElement &)> onEdit, QWidget *parent)
    : QWidget(parent), _owner(owner), _onReply(std::move(onReply)), _onEdit(std::move(onEdit)) {
    setObjectName(owner.isCard() ? QStringLiteral("CardChatWidget") : QStringLiteral("ChatWidget"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    ChatHistoryCubit &history = _owner.history();
    // Attachments still being prepared show before the first page arrives.
    if (const auto pending = _owner.pending(); !pending.isEmpty()) history.upsert(pending);
    _timeline = new ChatTimeline(
            history,
            [this](const QList<MessageElement> &messages, int index, int width, QWidget *parent) {
                return buildRow(messages, index, width, parent);
            },
            this);
    col->addWidget(_timeline);
    // The empty callback is enough here: the owner still writes the holder's changes into the
    // history. Subscribing before the first load starts means that changes arriving during the
    // load are taken in too.
    _owner.onChanged(this, {});
    auto load = history.loadInitial();
    Q_UNUSED(load);
}

// Finds the message that the one at index quotes: first in the given list, then among the quotes
// kept in the history's state, which covers a quoted message that is not in the list. Nothing is
// returned when there is no quote or neither place has it. The index must be valid.
std::optional<MessageElement> ChatWidget::quoteOf(int index, const QList<MessageElement> &messages) const {
    const auto &quoted = messages[index].quoteUid;
    if (!quoted || quoted->isEmpty()) return std::nullopt;
    for (const MessageElement &m : messages)
        if (m.uid == *quoted) return m;
    const auto &quotes = _owner.history().state().quotes;
    if (quotes.contains(*quoted)) return quotes.value(*quoted);
    return std::nullopt;
}

// Null when the timeline has no row for the uid, or the row holds no bubble.
MessageWidget *ChatWidget::bubbleOf(const QString &uid) const {
    QWidget *row = _timeline->rowOf(uid);
    return row ? row->findChild<MessageWidget *>() : nullptr;
}

// Called by the timeline for a row; collects what the bubble needs and binds its actions to this
// widget and the owner.
QWidget *ChatWidget::buildRow(const QList<MessageElement> &messages, int index, int width, QWidget *parent) {
    const MessageElement &m = messages[index];
    const bool own = m.isMyMessage(env().login);
    // Gathered anew for each row built, in thread order, so a bubble knows the audio entries as
    // they were when it was built.
    QList<MessageElement> audio;
    for (const MessageElement &e : messages)
        if (isThreadAudio(e)) audio << e;
    const std::optional<MessageElement> quote = quoteOf(index, messages);
    std::weak_ptr<bool> alive = _alive;
    BubbleActions a;
    a.readOnly = _owner.readOnly();
    // Needs a card, the owner's consent and a thread that can be written to; a task's thread never
    // offers it.
    a.canSetCover = _owner.isCard() && _owner.canSetCover() && !_owner.readOnly();
    a.reply = _onReply;
    a.edit = _onEdit;
    a.remove = [this](const MessageElement &msg) {
        // A QCoro task starts at once and runs on after its Task object is gone, so the job can be
        // dropped here.
        auto job = confirmAndDelete(msg);
        Q_UNUSED(job);
    };
    a.setEmoji = [this](const MessageElement &msg, const QString &e) { _owner.setEmoji(msg, e); };
    a.toggleEmoji = [this](const MessageElement &msg, const QString &e) { _owner.toggleEmoji(msg, e); };
    a.quoteTap = [this](const QString &uid) {
        auto job = _timeline->reveal(uid);
        Q_UNUSED(job);
    };
    a.audioTextUnwrapped = [this](const MessageElement &msg, bool shown) { _owner.showTranscript(msg, shown); };
    a.getAudioText = [this](const MessageElement &msg) { _owner.transcribe(msg); };
    a.openGallery = [this](const MessageElement &msg) { openGallery(msg); };
    a.checkboxTap = [this](const MessageElement &msg, int offset, bool checked) {
        _owner.tickCheckbox(msg, offset, checked);
    };
    // Left empty when a cover cannot be set.
    if (a.canSetCover) a.setAsCover = [this](const MessageElement &msg) { _owner.setAsCover(msg); };
    // Leaves 16 pixels of the row free: a row 400 wide gives a bubble of at most 384.
    const double maxWidth = width - 16;
    // The bubble factory captures the message, quote, audio and actions by value, so it does not
    // depend on the list passed in here.
    return new ChatMessageRow(
            messages, index, own,
            [m, quote, audio, maxWidth, a](QWidget *p) { return new MessageWidget(m, quote, audio, maxWidth, a, p); },
            parent);
}

// Asks first, then deletes. The message is taken by value because the caller's reference may be
// gone by the time the user answers.
QCoro::Task<> ChatWidget::confirmAndDelete(MessageElement m) {
    std::weak_ptr<bool> alive = _alive;
    const QString uid = m.uid;
    auto ask = confirmDeleteMessage(this);
    const bool yes = co_await std::move(ask);
    // The widget can be destroyed while the question is open; the token is checked before any
    // member is used.
    if (!yes || !alive.lock() || !*alive.lock()) co_return;
    // The bubble must still be in the thread.
    if (!_owner.history().contains(uid)) co_return;
    _owner.deleteEntry(m);
}

// Opens the gallery at the tapped file, with the loaded media of the thread around it. Does
// nothing for a text, or for a file without a local path.
void ChatWidget::openGallery(const MessageElement &tapped) {
    if (!tapped.isFile || localPath(tapped).isEmpty()) return;
    QList<MessageElement> items;
    // Each message is a copy, so marking it downloaded below affects the gallery's list and not
    // the history.
    for (MessageElement m : _owner.history().messages()) {
        // A file downloaded since the thread was read is on disk before the history says so.
        if (m.isFile && m.downloaded != true && m.deleted != true && fileExists(m)) m.downloaded = true;
        if (isGalleryMedia(m)) items << m;
    }
    const auto at =
            std::find_if(items.begin(), items.end(), [&](const MessageElement &m) { return m.uid == tapped.uid; });
    // The tapped file itself may not count as gallery media, and then there is no position to open
    // at.
    if (at == items.end()) return;
    // Further media load from the store, older ones first, as the thread pages.
    GallerySource source;
    if (locator().isRegistered<ChatHistoryService>()) source.history = locator().get<ChatHistoryService>().get();
    source.ownerUid = _owner.ownerUid();
    source.isCard = _owner.isCard();
    source.order = ChatHistoryOrder::newestFirst;
    source.taskHolder = _owner.taskHolder();
    source.cardHolder = _owner.cardHolder();
    // The distance from the start is the index: the third item gives 2.
    ChatMediaGallery::open(this, source, items, int(at - items.begin()));
}

// ---- the header ----

DesktopChatHeader::DesktopChatHeader(QString uid, QString name, bool isCard, std::function<void()> onBack,
                                     QWidget *parent)
    : QWidget(parent), _uid(std::move(uid)), _isCard(isCard) {
    setObjectName(QStringLiteral("DesktopChatHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    _back = new QToolButton(this);
    _back->setObjectName(QStringLiteral("ChatBack"));
    _back->setText(QStringLiteral("\u2039"));
    _back->setFont(kit::kitFont(24));
    _back->setAutoRaise(true);
    _back->setToolTip(kit::loc(QStringLiteral("chat_back")));
    // Read as what it does, not as its arrow.
    _back->setAccessibleName(kit::loc(QStringLiteral("chat_back")));
    connect(_back, &QToolButton::clicked, this, [onBack] {
        if (onBack) onBack();
    });
    row->addWidget(_back, 0, Qt::AlignTop);
    auto *col = new QVBoxLayout();
    col->setSpacing(2);
    _title = new QLabel(kit::loc(QStringLiteral("chat_comments")), this);
    _title->setObjectName(QStringLiteral("ChatHeaderTitle"));
    _title->setFont(kit::kitFont(20, 600));
    _name = new QLabel(this);
    _name->setObjectName(QStringLiteral("ChatHeaderName"));
    _name->setFont(kit::kitFont(14));
    col->addWidget(_title);
    col->addWidget(_name);
    row->addLayout(col, 1);
    // Must follow setFont on the name label, since the name is shortened by that font's measure.
    setName(name);
    applyLook();
    refresh();
}

// The title and the back arrow in the text colour, the name in the hint colour of the look in
// use (the labels would otherwise keep the window's light palette in the dark look).
void DesktopChatHeader::applyLook() {
    const QString text = kit::textColor().name(QColor::HexArgb);
    _back->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; }").arg(text));
    _title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(text));
    _name->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(kit::hintColor().name(QColor::HexArgb)));
}

void DesktopChatHeader::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // Style sheets hold fixed colour values, so they are written again when the palette changes.
    if (e->type() == QEvent::PaletteChange) applyLook();
}

// A name wider than 300 pixels in the label's font is cut at the right with an ellipsis; the label
// keeps only the shortened text.
void DesktopChatHeader::setName(const QString &name) {
    _name->setText(QFontMetrics(_name->font()).elidedText(name, Qt::ElideRight, 300));
}

// Includes the count once it has been loaded.
QString DesktopChatHeader::title() const { return _title->text(); }

void DesktopChatHeader::refresh() {
    auto job = loadCount();
    Q_UNUSED(job);
}

// Adds the number of comments to the title, for example the title word, a dot and 12. Without the
// service, or when counting throws, the title stays as it was.
QCoro::Task<> DesktopChatHeader::loadCount() {
    if (!locator().isRegistered<TaskDiscussionPreviewService>()) co_return;
    // Numbers the requests so that only the latest may write. If a second refresh starts while the
    // first still waits, the first resumes with 1 against a _request of 2 and drops its result.
    const quint64 request = ++_request;
    std::weak_ptr<bool> alive = _alive;
    auto service = locator().get<TaskDiscussionPreviewService>();
    try {
        auto count = service->count(_uid, _isCard);
        const qint64 n = co_await std::move(count);
        if (!alive.lock() || !*alive.lock() || request != _request) co_return;
        _title->setText(kit::loc(QStringLiteral("chat_comments")) + QStringLiteral(" \u00B7 ") + QString::number(n));
    } catch (const std::exception &) {}
}

// ---- the sheet ----

ChatSheet::ChatSheet(ThreadOwner &owner, TaskInputCubit &input, bool showInput, std::function<void()> onClose,
                     std::function<QCoro::Task<QStringList>(QWidget *)> pickFiles, QWidget *parent)
    : QWidget(parent), _owner(owner), _cubit(input), _onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("ChatSheet"));
    setAccessibleName(kit::loc(QStringLiteral("chat_discussion")));
    // Lets the sheet itself take the focus, so that Escape reaches keyPressEvent even when no
    // child has it.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kit::role(AppColorRole::surfaceBackground, Qt::white));
    setPalette(pal);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 8);
    col->setSpacing(0);
    _header = new DesktopChatHeader(
            owner.ownerUid(), owner.ownerName(), owner.isCard(),
            [this] {
                if (_onClose) _onClose();
            },
            this);
    col->addWidget(_header);
    _thread = new ChatWidget(
            owner, [this](const MessageElement &m) { setReply(m); }, [this](const MessageElement &m) { setEdit(m); },
            this);
    col->addWidget(_thread, 1);
    // The name follows the task or card as its holder now has it (a rename here or from a sync).
    _owner.onChanged(this, [this] {
        _header->setName(_owner.ownerName());
        _header->refresh();
    });
    // Without the input _input stays null, and reply, edit and clear do nothing.
    if (showInput) {
        ChatInputWidget::Options o;
        o.readOnly = false;
        o.enableVoice = true;
        o.onClearSelection = [this] { clearSelection(); };
        o.pickFiles = std::move(pickFiles);
        // A click in the field brings the thread to its newest message.
        o.onTap = [this] {
            auto job = _thread->timeline()->scrollToLatest();
            Q_UNUSED(job);
        };
        _input = new ChatInputWidget(input, o, this);
        // Messages the task's holder stored (sent here, edited, or attached) bring the thread to its
        // newest message a moment later, once their rows are in.
        if (TaskPropertiesBloc *holder = _owner.taskHolder()) {
            QPointer<ChatTimeline> latest = _thread->timeline();
            kit::reactToState<TaskPropertiesState>(*holder, this, [latest](const TaskPropertiesState &s) {
                const auto *u = std::get_if<SuccessTaskPropertiesUpdateState>(&s);
                // Only updates that carry messages scroll the thread; a rename or an emoji change
                // alone leaves the reader where they are.
                if (!u || !u->messages || !latest) return;
                // The timeline is the timer's context, so the call is dropped if the timeline is
                // destroyed within the 200 ms.
                QTimer::singleShot(200, latest.data(), [latest] {
                    // A thread hidden in the meantime is not scrolled.
                    if (!latest || !latest->isVisible()) return;
                    auto job = latest->scrollToLatest();
                    Q_UNUSED(job);
                });
            });
        }
        auto *wrap = new QHBoxLayout();
        wrap->setContentsMargins(12, 0, 12, 0);
        wrap->addWidget(_input);
        col->addLayout(wrap);
    }
    _latest = new QToolButton(this);
    _latest->setObjectName(QStringLiteral("ChatScrollToLatest"));
    _latest->setText(QStringLiteral("\u2193"));
    // Said as what it does (the arrow is no word).
    _latest->setToolTip(kit::loc(QStringLiteral("a11y_scroll_to_latest")));
    _latest->setAccessibleName(kit::loc(QStringLiteral("a11y_scroll_to_latest")));
    _latest->setFixedSize(36, 36);
    _latest->setStyleSheet(
            QStringLiteral("QToolButton { border-radius: 18px; background: %1; color: %2; }")
                    .arg(kit::role(AppColorRole::inputSurfaceBackground, Qt::white).name(), kit::textColor().name()));
    // Stays hidden until the timeline reports that it has left the newest message.
    _latest->hide();
    connect(_latest, &QToolButton::clicked, this, [this] {
        auto job = _thread->timeline()->scrollToLatest();
        Q_UNUSED(job);
    });
    connect(_thread->timeline(), &ChatTimeline::atLatestChanged, this, [this](bool latest) {
        // Shown only away from the newest message and while no recording runs. It is placed again
        // right after, as the input's height may have changed since the last resize.
        _latest->setVisible(!latest && !_cubit.state().isStartRecord);
        placeLatest();
    });
    // The input holder scrolls this thread after a send while the sheet is open.
    _previousHooks = _cubit.hooks();
    // Works on a copy of the hooks in place, so that only scrollToLatest is replaced and the
    // others go on working.
    TaskInputHooks hooks = _previousHooks;
    QPointer<ChatTimeline> timeline = _thread->timeline();
    hooks.scrollToLatest = [timeline] {
        if (!timeline) return;
        auto job = timeline->scrollToLatest();
        Q_UNUSED(job);
    };
    _cubit.setHooks(hooks);
}

// Gives the input holder back the hooks it had before the sheet, unless it has been closed.
ChatSheet::~ChatSheet() {
    if (!_cubit.isClosed()) _cubit.setHooks(_previousHooks);
}

// A reply and an edit exclude each other: setting one passes nothing for the other.
void ChatSheet::setReply(const MessageElement &m) {
    if (_input) _input->setSelection(m, std::nullopt);
}
void ChatSheet::setEdit(const MessageElement &m) {
    if (_input) _input->setSelection(std::nullopt, m);
}
void ChatSheet::clearSelection() {
    if (_input) _input->setSelection(std::nullopt, std::nullopt);
}

void ChatSheet::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        // Escape ends here even when there is no close callback; other keys go on to QWidget.
        if (_onClose) _onClose();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ChatSheet::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    placeLatest();
}

// Puts the button at the lower right, above the input. In a sheet of 400 by 600 with an input 52
// high, the 36 pixel button goes to x 348 (400 - 36 - 16) and y 500 (600 - 60 - 36 - 4); without
// an input y is 552.
void ChatSheet::placeLatest() {
    const int inputHeight = _input ? _input->height() + 8 : 8;
    _latest->move(width() - _latest->width() - 16, height() - inputHeight - _latest->height() - 4);
    // Keeps the button above the thread, which covers the same area.
    _latest->raise();
}

} // namespace vel::discussion
