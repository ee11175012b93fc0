#include "desktop_ui/card_details/card_discussion_part.h"

#include <QPointer>
#include <QTimer>

#include "core/async/async.h"
#include "core/locator/service_locator.h"
#include "data/services/chat_history_service/chat_history_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "desktop_ui/card_details/card_file_picker.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "desktop_ui/pickers/attachment_picker.h"
#include "domain/bloc/upload/upload_bloc.h"
#include "domain/bloc/card_properties/card_properties_bloc.h"
#include "domain/contracts/integrations/sound_record_service.h"
#include "domain/cubit/chat_history/chat_history_cubit.h"
#include "domain/cubit/task_input/card_chat_input_target.h"
#include "domain/cubit/task_input/task_input_cubit.h"
#include "domain/cubit/task_input/voice_recorder.h"
#include "platform/preferences/preferences_store.h"
#include "platform/wake_lock/screen_wake_lock.h"
#include "screens/discussion/chat_input.h"
#include "screens/discussion/chat_sheet.h"
#include "screens/discussion/discussion_env.h"
#include "screens/discussion/discussion_preview.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QVBoxLayout>

namespace vel::card_details {

namespace {
// The files to attach: the card's source picker, then the system's dialog (none when dismissed).
QCoro::Task<QStringList> pickCardDiscussionFiles(QWidget *context) {
    auto pick = showCardFilePickerDialogActionSheet(context);
    const std::optional<QStringList> files = co_await std::move(pick);
    co_return files.value_or(QStringList());
}
// The discussion block still stands: not destroyed, and not being torn down (its destructor clears the flag
// before it closes the discussion window).
bool cardDiscussionAlive(const std::weak_ptr<bool> &alive) {
    const auto flag = alive.lock();
    return flag && *flag;
}
} // namespace

CardDiscussionPart::CardDiscussionPart(card::CardPropertiesBloc &holder, bool mayWrite, QVBoxLayout *place,
                                       QWidget *window)
    : QObject(window), _holder(holder), _mayWrite(mayWrite), _window(window) {
    discussion::loadEnvFromLocator();
    auto &l = locator();
    UploadBloc *upload = l.isRegistered<UploadBloc>() ? l.get<UploadBloc>().get() : nullptr;
    _target = std::make_unique<CardChatInputTarget>(holder, upload);
    if (l.isRegistered<SoundRecordService>())
        _recorder = std::make_unique<SoundServiceVoiceRecorder>(*l.get<SoundRecordService>());
    _wakeLock = std::make_unique<DbusScreenWakeLock>();
    TaskInputHooks hooks;
    QPointer<QWidget> w = window;
    hooks.showUnknownError = [w] { discussion::showChatUnknownError(w); };
    hooks.showNoMicrophone = [w] { discussion::showChatNoMicrophone(w); };
    hooks.textSendFailed = [w] {
        if (w) kit::CustomOverlaySnackbar::showError(w, kit::loc(QStringLiteral("chat_send_failed")));
    };
    hooks.askMicrophone = [w] {
        if (!w) return;
        auto dialog =
                kit::showErrorDialog(w, kit::loc(QStringLiteral("chat_ok")), kit::loc(QStringLiteral("chat_mic_text")),
                                     kit::loc(QStringLiteral("chat_mic_title")));
        Q_UNUSED(dialog);
    };
    // A file over the limit gets the size notice; a file that could not be prepared the general error.
    hooks.captureReport = [this, w] {
        // Files attached from the card's own entry are reported over the card window.
        if (!_presentation->running()) {
            _token = _presentation->begin();
            _presentation->present(_token, w ? kit::Route::of(w) : nullptr);
        }
        return _presentation->capture(w);
    };
    _input = std::make_unique<TaskInputCubit>(TaskInputServices{*_target,
                                                                *l.get<PreferencesStore>(),
                                                                *l.get<UserStorage>(),
                                                                _recorder.get(),
                                                                _wakeLock.get(),
                                                                discussion::env().filesRoot,
                                                                {}},
                                              hooks);
    _owner = discussion::cardThreadOwner(holder);

    QWidget *parent = place->parentWidget();
    // The stored newest message and count come from the preview service; without it (a window
    // shown without the signed-in services) only the messages in memory show.
    discussion::TaskDiscussionPreview::LatestLoader latest;
    discussion::TaskDiscussionPreview::CountLoader count;
    if (!l.isRegistered<TaskDiscussionPreviewService>()) {
        latest = [](QString) -> QCoro::Task<std::optional<MessageElement>> { co_return std::nullopt; };
        count = [](QString) -> QCoro::Task<qint64> { co_return 0; };
    }
    _preview = new discussion::TaskDiscussionPreview(
            holder.card().uid, false, [this] { open(false); }, latest, count, parent);
    _preview->setObjectName(QStringLiteral("CardDiscussionPreview"));
    place->addWidget(_preview);
    if (_mayWrite) {
        // The entry only opens the discussion window, where the typing happens.
        discussion::ChatInputWidget::Options o;
        o.readOnly = true;
        o.cardEntry = true;
        o.enableVoice = false;
        o.onTap = [this] { open(true); };
        // Files attach from here as well, without the discussion opening first.
        o.pickFiles = pickCardDiscussionFiles;
        _entry = new discussion::ChatInputWidget(*_input, o, parent);
        _entry->setObjectName(QStringLiteral("CardCommentEntry"));
        place->addWidget(_entry);
    }
    for (const MessageElement &m : holder.chatHistory().messages()) _known << m.uid;
    kit::rebuildOnState<card::CardPropertiesState>(holder, this, [this](const card::CardPropertiesState &s) {
        bool added = false;
        if (const auto *init = std::get_if<card::InitialCardPropertiesState>(&s)) {
            for (const MessageElement &m : init->messages) _known << m.uid;
            _preview->setMessages(init->messages);
            return;
        }
        if (std::holds_alternative<card::CardDiscussionPersistedState>(s)) {
            ++_revision;
            _preview->reload();
            return;
        }
        if (const auto *u = std::get_if<card::SuccessCardPropertiesUpdateState>(&s)) {
            for (const MessageElement &m : u->addedMessages) {
                if (!_known.contains(m.uid)) added = true;
                _known << m.uid;
            }
            if (!u->addedMessages.isEmpty() || !u->updatedMessages.isEmpty() || u->deletedMessage ||
                u->removedMessage) {
                QList<MessageElement> list = _holder.chatHistory().messages();
                list += u->addedMessages;
                _preview->setMessages(list);
            }
        }
        // A new message while the card shows opens the discussion (not for a reader).
        if (added && _mayWrite && !_open) open(false);
    });
}

CardDiscussionPart::~CardDiscussionPart() {
    *_alive = false;
    _presentation->dispose();
    // The discussion window's frame leaves the overlay later, but the sheet in it borrows the
    // input holder and the thread owner: it goes now, before them.
    if (_sheet) {
        kit::closeRoute(_sheet);
        delete _sheet.data();
    }
    auto closing = _input->close();
    async::detach(std::move(closing), QStringLiteral("Card comment input closed"));
}

discussion::ChatSheet *CardDiscussionPart::sheet() const { return _sheet.data(); }

void CardDiscussionPart::open(bool focusInput) {
    if (_open || !_window || _input->isClosed() || _holder.isClosed()) return;
    _open = true;
    _token = _presentation->begin();
    std::weak_ptr<bool> alive = _alive;
    auto flow = [](CardDiscussionPart *self, std::weak_ptr<bool> alive, bool focusInput) -> QCoro::Task<> {
        ChatHistoryCubit &history = self->_holder.chatHistory();
        bool failed = false;
        try {
            auto load = history.loadInitial();
            co_await std::move(load);
        } catch (const async::Abandoned &) {
            // The store went with the card: nothing opens and nothing is read again.
            if (cardDiscussionAlive(alive)) self->_open = false;
            co_return;
        } catch (...) {
            failed = true;
        }
        if (!failed && cardDiscussionAlive(alive) && self->_window) {
            const bool canWrite = self->_mayWrite;
            auto factory = [self, canWrite, focusInput](QWidget *parent) -> QWidget * {
                auto *sheet = new discussion::ChatSheet(
                        *self->_owner, *self->_input, canWrite,
                        [self] {
                            if (self->_sheet) kit::closeRoute(self->_sheet);
                        },
                        canWrite ? discussion::PickFiles(pickCardDiscussionFiles) : discussion::PickFiles(), parent);
                sheet->setObjectName(QStringLiteral("card-chat-sheet"));
                self->_sheet = sheet;
                if (focusInput && sheet->input()) sheet->input()->focusField();
                return sheet;
            };
            Completer<QVariant> closed = showDesktopPropertiesDialog(self->_window, factory, false, QSizeF(840, 760));
            if (self->_sheet) self->_presentation->present(self->_token, kit::Route::of(self->_sheet));
            // The field takes the keyboard once its window is on screen (and again after the
            // dialog settled its own focus), so the first typed text lands in it.
            if (focusInput && self->_sheet && self->_sheet->input()) {
                QPointer<discussion::ChatSheet> sheet = self->_sheet.data();
                sheet->input()->focusField();
                QTimer::singleShot(0, sheet, [sheet] {
                    if (sheet && sheet->input()) sheet->input()->focusField();
                });
            }
            co_await closed;
            // The window may close because everything around it goes (a navigator torn down with
            // its window, or this part's own destructor): carry on only on a later turn of the
            // loop, and only while the block is still there.
            co_await async::yieldToLoop();
        }
        if (!cardDiscussionAlive(alive)) co_return;
        self->_open = false;
        self->_sheet = nullptr;
        self->_presentation->end(self->_token);
        auto release = history.releaseOlderPages();
        co_await std::move(release);
        if (!cardDiscussionAlive(alive)) co_return;
        ++self->_revision;
        self->_preview->reload();
    };
    async::detach(flow(this, alive, focusInput), QStringLiteral("Card discussion"));
}

} // namespace vel::card_details
