#include "screens/discussion/task_discussion.h"

#include "core/async/async.h"
#include "core/locator/service_locator.h"
#include "desktop_ui/card_details/card_file_picker.h"
#include "desktop_ui/pickers/attachment_picker.h"
#include "domain/bloc/task_properties/task_properties_bloc.h"
#include "domain/bloc/upload/upload_bloc.h"
#include "domain/contracts/integrations/sound_record_service.h"
#include "domain/cubit/task_input/task_input_cubit.h"
#include "domain/cubit/task_input/voice_recorder.h"
#include "data/storages/user_storage/user_storage.h"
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

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

namespace vel::discussion {

namespace {
// The preview's scroll view: as tall as the preview (nothing while the preview is hidden), never
// taller than its maximum, which the column sets to 40 % of its own height.
class PreviewScroll : public QScrollArea {
public:
    explicit PreviewScroll(QWidget *parent) : QScrollArea(parent) {
        setObjectName(QStringLiteral("TaskDiscussionPreviewScroll"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        viewport()->setAutoFillBackground(false);
    }
    QSize sizeHint() const override {
        QWidget *w = widget();
        if (!w) return {0, 0};
        const int width = viewport()->width() > 0 ? viewport()->width() : w->sizeHint().width();
        const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
        return {w->sizeHint().width(), std::min(maximumHeight(), std::max(0, h))};
    }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    // The preview shows and hides itself with its message (also one read later from the
    // store): the view follows it, and takes its new height.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == widget()) {
            if (event->type() == QEvent::ShowToParent) setVisible(true);
            else if (event->type() == QEvent::HideToParent) setVisible(false);
            else if (event->type() == QEvent::LayoutRequest) updateGeometry();
        }
        return QScrollArea::eventFilter(watched, event);
    }
};

// Keeps the preview's view within 40 % of the editor column's height.
class PreviewCap : public QObject {
public:
    PreviewCap(QWidget *column, QScrollArea *scroll) : QObject(scroll), _column(column), _scroll(scroll) {
        column->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == _column && event->type() == QEvent::Resize) apply();
        return QObject::eventFilter(watched, event);
    }

private:
    void apply() {
        const int cap = int(std::floor(_column->height() * 0.4));
        if (_scroll->maximumHeight() != cap) {
            _scroll->setMaximumHeight(cap);
            _scroll->updateGeometry();
        }
    }
    QPointer<QWidget> _column;
    QScrollArea *_scroll;
};

// The files to attach: the source picker (a video, photos, documents), then the system's dialog
// for that source once the picker has gone; none when it was closed or nothing was chosen.
QCoro::Task<QStringList> pickTaskDiscussionFiles(QWidget *context) {
    auto sheet = card_details::showFilePickerDialogActionSheet(context);
    const std::optional<QStringList> files = co_await std::move(sheet);
    co_return files.value_or(QStringList());
}
} // namespace

TaskDiscussion::TaskDiscussion(TaskPropertiesBloc &holder, QWidget *window, QWidget *footerParent)
    : QObject(window), _holder(holder), _window(window) {
    loadEnvFromLocator();
    auto &l = locator();
    UploadBloc *upload = l.isRegistered<UploadBloc>() ? l.get<UploadBloc>().get() : nullptr;
    _target = std::make_unique<TaskChatInputTarget>(holder, upload);
    if (l.isRegistered<SoundRecordService>())
        _recorder = std::make_unique<SoundServiceVoiceRecorder>(*l.get<SoundRecordService>());
    _wakeLock = std::make_unique<DbusScreenWakeLock>();
    PreferencesStore &prefs = *l.get<PreferencesStore>();
    UserStorage &user = *l.get<UserStorage>();
    TaskInputHooks hooks;
    QPointer<QWidget> w = window;
    hooks.showUnknownError = [w] { showChatUnknownError(w); };
    hooks.showNoMicrophone = [w] { showChatNoMicrophone(w); };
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
    // A file that could not be prepared gets the general error, a file over the limit the size notice.
    hooks.captureReport = [this, w] {
        // Files attached from the entry while the panel is closed are reported over the window
        // that shows the entry.
        if (!_presentation->running()) {
            _token = _presentation->begin();
            _presentation->present(_token, w ? kit::Route::of(w) : nullptr);
        }
        return _presentation->capture(w);
    };
    _input = std::make_unique<TaskInputCubit>(
            TaskInputServices{*_target, prefs, user, _recorder.get(), _wakeLock.get(), env().filesRoot, {}}, hooks);
    _owner = taskThreadOwner(holder, upload);

    _footer = new QWidget(footerParent ? footerParent : window);
    _footer->setObjectName(QStringLiteral("TaskDiscussionFooter"));
    auto *col = new QVBoxLayout(_footer);
    col->setContentsMargins(24, 12, 24, 16);
    col->setSpacing(12);
    _footer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    _previewScroll = new PreviewScroll(_footer);
    _preview = new TaskDiscussionPreview(
            _owner->ownerUid(), true, [this] { open(false); }, {}, {}, _previewScroll);
    _previewScroll->setWidget(_preview);
    _previewScroll->setVisible(false);
    col->addWidget(_previewScroll);
    ChatInputWidget::Options o;
    o.readOnly = true;
    o.enableVoice = false;
    o.onTap = [this] { open(true); };
    o.pickFiles = pickTaskDiscussionFiles;
    _entry = new ChatInputWidget(*_input, o, _footer);
    col->addWidget(_entry);
    if (holder.task())
        for (const MessageElement &m : holder.task()->messages) _known << m.uid;
    kit::rebuildOnState<TaskPropertiesState>(holder, _footer, [this](const TaskPropertiesState &s) {
        if (const auto *init = std::get_if<InitialTaskPropertiesState>(&s)) _preview->setMessages(init->messages);
        else if (_holder.task()) _preview->setMessages(_holder.task()->messages);
        // A sync may have brought or removed messages (from another device, say): the latest
        // message and the count are read again from the store.
        if (std::holds_alternative<SuccessTaskPropertiesSyncUpdateState>(s)) _preview->reload();
        // The preview's view shows with the preview's message.
        _previewScroll->setVisible(_preview->shown().has_value());
        // A new entry (a file attached from the entry below, say) opens the discussion.
        bool added = false;
        const auto note = [&](const QList<MessageElement> &list, bool fresh) {
            for (const MessageElement &m : list) {
                if (!_known.contains(m.uid)) added = added || fresh;
                _known << m.uid;
            }
        };
        if (const auto *init = std::get_if<InitialTaskPropertiesState>(&s)) note(init->messages, false);
        else if (const auto *sync = std::get_if<SuccessTaskPropertiesSyncUpdateState>(&s)) note(sync->messages, false);
        else if (const auto *up = std::get_if<SuccessTaskPropertiesUpdateState>(&s); up && up->messages)
            note(*up->messages, true);
        if (added && !_panel) open(false);
    });
}

TaskDiscussion::~TaskDiscussion() {
    _presentation->dispose();
    if (_panel) delete _panel.data();
    auto closing = _input->close();
    Q_UNUSED(closing);
}

ChatSheet *TaskDiscussion::panel() const { return _panel.data(); }

void TaskDiscussion::open(bool focusInput) {
    if (!_panel) {
        _token = _presentation->begin();
        QWidget *parent = _row && _row->parentWidget() ? _row->parentWidget() : _window.data();
        _panel = new ChatSheet(
                *_owner, *_input, true, [this] { close(); }, pickTaskDiscussionFiles, parent);
        _panel->setObjectName(QStringLiteral("task-chat-sheet"));
        if (!_shown) {
            _panel->setMinimumWidth(380);
            _panel->setMaximumWidth(460);
        }
        if (_row) _row->insertWidget(_rowIndex < 0 ? _row->count() : _rowIndex, _panel);
        auto older = _holder.chatHistory().releaseOlderPages();
        Q_UNUSED(older);
    }
    if (_shown) _shown(true);
    _panel->show();
    _presentation->present(_token, _window ? kit::Route::of(_window) : nullptr);
    if (focusInput && _panel->input()) _panel->input()->focusField();
    else _panel->setFocus();
}

void TaskDiscussion::close() {
    if (!_panel) return;
    QWidget *focus = QApplication::focusWidget();
    const bool hadKeys = focus && (focus == _panel || _panel->isAncestorOf(focus));
    _panel->hide();
    _panel->deleteLater();
    _panel = nullptr;
    // Reports of files picked in the panel go with it.
    _presentation->end(_token);
    if (_shown) _shown(false);
    _preview->reload();
    // The keys go back to the entry that opens the discussion, not to a control the hidden panel
    // happened to pass them to.
    if (hadKeys && _entry && _entry->isVisible()) _entry->focusField();
}

TaskDiscussion *attachTaskDiscussion(TaskPropertiesBloc &holder, QBoxLayout *editorColumn, QBoxLayout *row,
                                     QWidget *window) {
    // A window shown without the signed-in services (some tests) has no discussion.
    if (!locator().isRegistered<PreferencesStore>() || !locator().isRegistered<UserStorage>() || !holder.task())
        return nullptr;
    // Made in the column it is shown in, not moved there (each of its widgets would be styled
    // again).
    auto *d = new TaskDiscussion(holder, window, editorColumn->parentWidget());
    editorColumn->addWidget(d->footer(), 0);
    if (QWidget *column = editorColumn->parentWidget()) new PreviewCap(column, d->previewScroll());
    // The panel stands right after the editor's column in the row.
    d->setPanelLayout(row, row->count());
    return d;
}

} // namespace vel::discussion
