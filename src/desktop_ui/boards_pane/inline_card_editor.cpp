/*
 * Turns key presses and focus changes of one text field into saving or closing a new card. The
 * event filter calls finish() or close(); finish() lets one save run at a time and hands the text
 * to save(), which creates the card and then clears the field or closes. The coroutines can
 * outlast the widget, so each keeps its own copy of the _alive flag and checks it after waiting
 * for the save, before it touches a member.
 */
#include "desktop_ui/boards_pane/inline_card_editor.h"

#include "core/async/async.h"
#include "core/extensions/string_extension.h"
#include "core/utils/logger/logger.h"
#include "data/services/settings_service/settings_service.h"
#include "domain/bloc/add_card/add_card_cubit.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vel::boards_pane {

using namespace kit;

DesktopInlineCardEditor::DesktopInlineCardEditor(InlineCardEditorSetup setup, QWidget *parent)
    : QWidget(parent), _s(std::move(setup)), _field(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("DesktopInlineCardEditor"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    _field->setObjectName(QStringLiteral("InlineCardField"));
    _field->setPlaceholderText(loc(QStringLiteral("ac_enter_card_name")));
    _field->setFont(kitFont(14, 500));
    _field->setFixedHeight(64);
    _field->setTabChangesFocus(true); // Tab goes on to the next control: a card's name holds no tab
    _field->setStyleSheet(
            QStringLiteral("QPlainTextEdit { background: %1; color: %4; border: 1px solid %2; border-radius: 10px; "
                           "padding: 6px; }"
                           "QPlainTextEdit:focus { border-color: %3; }")
                    .arg(role(AppColorRole::insetSurfaceBackground, surfaceColor()).name(QColor::HexArgb),
                         role(AppColorRole::chipBorder, withOpacity(textColor(), 0.1)).name(QColor::HexArgb),
                         role(AppColorRole::detailOrange500, primaryColor()).name(QColor::HexArgb),
                         textColor().name(QColor::HexArgb)));
    // The hint in the look's hint colour.
    {
        QPalette pal = _field->palette();
        pal.setColor(QPalette::PlaceholderText, hintColor());
        _field->setPalette(pal);
    }
    _field->installEventFilter(this);
    l->addWidget(_field);
    setFocusProxy(_field);
    _field->setFocus();
}

// The flag is shared with suspended coroutines, which read it after the widget's memory is gone.
DesktopInlineCardEditor::~DesktopInlineCardEditor() { *_alive = false; }

bool DesktopInlineCardEditor::eventFilter(QObject *watched, QEvent *event) {
    if (watched != _field) return QWidget::eventFilter(watched, event);
    // A non-empty preedit string means a word is still being composed; the event that commits it
    // arrives with an empty one.
    if (event->type() == QEvent::InputMethod)
        _composing = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
    // close() sets _closed before it calls out, so focus lost while the editor is being removed
    // starts no second finish().
    if (event->type() == QEvent::FocusOut && !_closed) {
        auto job = finish(false);
        async::detach(std::move(job), QStringLiteral("Inline card editor"));
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool isEnter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (_composing) return false; // the input method finishes its word first
    // Returning true also keeps the field from inserting a line break for the held key.
    if (isEnter && key->isAutoRepeat()) return true;
    // The release of Enter is swallowed like its press; other releases go on to the field.
    if (event->type() != QEvent::KeyPress) return isEnter;
    if (isEnter) {
        auto job = finish(true);
        async::detach(std::move(job), QStringLiteral("Inline card editor"));
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        // During a save Escape is swallowed without closing, since the card is already being
        // created.
        if (!_pending) close();
        return true;
    }
    return false;
}

QCoro::Task<bool> DesktopInlineCardEditor::finish(bool enter) {
    std::shared_ptr<bool> alive = _alive;
    if (_closed) co_return true;
    // This must come before the check for a running save: save() reads _keepOpen only after its
    // wait, so leaving the field in the middle of a save makes the editor close instead of
    // clearing for the next card.
    if (!enter) _keepOpen = false;
    if (_pending) {
        // The running save answers; no second save starts.
        std::shared_ptr<std::optional<bool>> pending = _pending;
        while (!pending->has_value()) co_await async::yieldToLoop();
        co_return **pending;
    }
    const QString text = cleanedText(_field->toPlainText());
    // Enter on an empty field leaves the editor open; leaving an empty field closes it. Both
    // answer true, as nothing is lost.
    if (text.isEmpty()) {
        if (!enter) close();
        co_return true;
    }
    _keepOpen = enter && _s.settings && _s.settings->get<qint64>(SettingsArgument::continuousCreateTasks) == 1;
    // The result lives in a shared holder, so callers waiting above can still read it once
    // _pending is reset or the editor is gone.
    auto pending = std::make_shared<std::optional<bool>>();
    _pending = pending;
    // Text typed during the save would be wiped by the clear() that follows it.
    _field->setReadOnly(true);
    auto job = save(text);
    const bool ok = co_await std::move(job);
    *pending = ok;
    // The save may have ended in close(), after which the caller may have removed the editor.
    // After a failure the text is still in the field for another try.
    if (*alive) {
        _pending.reset();
        _field->setReadOnly(false);
    }
    co_return ok;
}

QCoro::Task<bool> DesktopInlineCardEditor::save(QString text) {
    std::shared_ptr<bool> alive = _alive;
    std::shared_ptr<AddCardCubit> cubit = _s.addCard;
    // Without a usable cubit the save fails silently: the editor stays open and no message is
    // shown.
    if (!cubit || cubit->isClosed()) co_return false;
    try {
        cubit->initial(_s.cards, _s.boardUid, _s.atTop ? 1 : 0, _s.columnUid);
        auto create = cubit->createCard(text, QString());
        co_await std::move(create);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[DesktopInlineCardEditor] the card could not be created"),
                       QString::fromUtf8(e.what()));
        if (*alive) CustomOverlaySnackbar::showError(this, loc(QStringLiteral("qa_unknown_error")));
        co_return false;
    }
    // The card exists even though the editor does not, so this counts as saved.
    if (!*alive) co_return true;
    if (_keepOpen) {
        _field->clear();
        _field->setFocus();
    } else {
        close();
    }
    co_return true;
}

void DesktopInlineCardEditor::close() {
    if (_closed) return;
    // Set before the callback, so a call back into close() or finish() during it does nothing.
    _closed = true;
    if (_s.onClose) _s.onClose();
}

} // namespace vel::boards_pane
