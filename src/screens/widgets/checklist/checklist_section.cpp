/*
 * Shows and edits a checklist as rows inside a section, with the editor cubit holding the only
 * authoritative state. Clicks, typing and drags become calls to the editor; its new state comes
 * back through ChecklistSectionView::rebuild() to ChecklistItemsView::setState() and on to
 * setItem() of the rows. A row shows a light preview and swaps it for a text field when the
 * editor's autofocus index names it, and losing the keyboard focus is what normally stores the
 * text. Rows keep raw pointers to the editor and to the section's link opener, so both must
 * outlive them.
 */
#include "screens/widgets/checklist/checklist_section.h"

#include "core/async/async.h"
#include "core/helpers/link_policy.h"
#include "domain/contracts/integrations/sound_record_service.h"
#include "core/utils/logger/logger.h"
#include "screens/widgets/checklist/checklist_text_presentation.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

namespace vel {

namespace {

// In the dark theme "task_checklist_add" becomes "assets/icons/task_checklist_add_dark.svg". The
// theme is read at the call, so an icon named inside a paint handler follows a theme change at the
// next repaint.
QString themed(const char *name) {
    return QStringLiteral("assets/icons/%1%2.svg")
            .arg(QString::fromLatin1(name), kit::isDark() ? QStringLiteral("_dark") : QString());
}

QColor chipBorder() { return kit::role(AppColorRole::elevatedSurfaceBorder, QColor(0xC5C6CF)); }

// The round check box of a point: a screen reader reads the point's text, a check box ticked or
// not.
class ChecklistCheckBox : public QAbstractButton {
public:
    explicit ChecklistCheckBox(QWidget *parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("checklist-completion-toggle"));
        setFixedSize(24, 24);
        // Without a focus policy a click on the tick leaves the keyboard focus in the text field,
        // so ticking does not end the editing of a point.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        kit::a11y::setRole(this, QAccessible::CheckBox);
        kit::a11y::setChecked(this, false);
    }
    // Called from the row's setItem() only. A click does not tick the box by itself: it asks the
    // editor, and the tick follows with the new state.
    void setTicked(bool ticked) {
        _ticked = ticked;
        // The button is not checkable in Qt's sense, so assistive tools have to be told about the
        // tick here.
        kit::a11y::setChecked(this, ticked);
        update();
    }
    bool ticked() const { return _ticked; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        kit::paintIcon(p, QRectF(rect()), themed("task_checklist_circle"), QSize(24, 24));
        if (_ticked) kit::paintIcon(p, QRectF(rect()), themed("task_checklist_tick"), QSize(24, 24));
    }

private:
    bool _ticked = false;
};

// "Add point", "Save" and "Add checklist".
class ChecklistActionButton : public QAbstractButton {
public:
    ChecklistActionButton(QWidget *parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The mode is more than a label: the section reads isSave() at the click to choose between
    // storing the current point and adding a new one.
    void setSave(bool save, const QString &label) {
        _save = save;
        setText(label);
        update();
    }
    bool isSave() const { return _save; }
    // The height of 40 belongs to the fixed icon place in paintEvent(): (40 - 24) / 2 = 8 from the
    // top.
    QSize sizeHint() const override { return QSize(200, 40); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Only the adding mode has the plus icon; the text starts at 32 in both modes, so the
        // label does not jump when the mode changes.
        if (!_save)
            kit::paintIcon(p, QRectF(0, 8, 24, 24), themed("task_checklist_add"), QSize(24, 24),
                           kit::role(AppColorRole::textGrey500, QColor(0x848594)));
        p.setFont(kit::kitFont(16));
        p.setPen(kit::role(AppColorRole::textGrey500, QColor(0x848594)));
        p.drawText(QRectF(32, 0, width() - 32, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    bool _save = false;
};

} // namespace

// ---- links -------------------------------------------------------------------------------------

bool ChecklistLinkOpener::open(const QString &url) const {
    // A point without an address is an ordinary case and is left without a log entry.
    if (url.isEmpty()) return false;
    if (!LinkPolicy::isOpenable(url)) {
        // Only the scheme goes to the log, not the address the user wrote.
        logger().warning(QStringLiteral("ChecklistItemView: link refused: scheme %1").arg(LinkPolicy::schemeOf(url)));
        return false;
    }
    if (LinkPolicy::schemeOf(url) == u"vel") {
        if (openInternal) openInternal(url);
        // True means that the link was accepted; it does not tell whether a handler was set or
        // what the handler achieved.
        return true;
    }
    // Addresses leaving the application are passed on in the form the link policy returns, not as
    // they were typed.
    const QString safe = LinkPolicy::openableForm(url);
    if (openExternal) openExternal(safe);
    else QDesktopServices::openUrl(QUrl(safe));
    return true;
}

// A player given by the host comes first; otherwise the application's shared audio service plays.
QCoro::Task<> ChecklistLinkOpener::completeSound() const {
    if (playCompleteSound) return playCompleteSound();
    return AudioPlayerService::instance().playCompleteSound();
}

// ---- input -------------------------------------------------------------------------------------

ChecklistInput::ChecklistInput(QWidget *parent)
    : QPlainTextEdit(parent), _highlighter(new ChecklistLinkHighlighter(document())) {
    setObjectName(QStringLiteral("checklist-input"));
    setFrameShape(QFrame::NoFrame);
    // There is nothing to scroll: the field grows with its text through the documentSizeChanged
    // connection below.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setPlaceholderText(kit::loc(QStringLiteral("cl_new_point")));
    // The preview's document has no margin either, so the text does not shift when one replaces
    // the other.
    document()->setDocumentMargin(0);
    setFont(kit::kitFont(16));
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; padding: 0; }"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Wrapping alone can change the height, for example when the window gets narrower, so the
    // height follows the layout and not just the typed text.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { setFixedHeight(sizeHint().height()); });
    QPalette p = palette();
    p.setColor(QPalette::PlaceholderText, kit::role(AppColorRole::textLightGray, QColor(0xAFB0BC)));
    setPalette(p);
    setFixedHeight(sizeHint().height());
}

QSize ChecklistInput::sizeHint() const {
    // The layout of a plain text edit reports its document height in lines, not in pixels. With a
    // font height of 19, three lines give 3 * 19 + 2 = 59 pixels; an empty document still counts
    // as one line.
    const int lines = std::max(1, int(document()->documentLayout()->documentSize().height()));
    return QSize(200, std::max(fontMetrics().height() + 2, int(lines * fontMetrics().height()) + 2));
}

void ChecklistInput::setPointText(const QString &text, std::optional<int> caret) {
    // Setting equal text would throw the caret and the undo history away, so without a wanted
    // caret nothing is touched.
    if (text == toPlainText() && !caret) return;
    // With signals on, textChanged would report this text to the editor as if the user had typed
    // it.
    QSignalBlocker block(this);
    setPlainText(text);
    QTextCursor c = textCursor();
    // A missing or negative caret goes to the end, and one past the end is pulled back: 50 in a
    // text of 12 characters becomes 12.
    c.setPosition(caret && *caret >= 0 ? std::clamp(*caret, 0, int(text.size())) : int(text.size()));
    setTextCursor(c);
    setFixedHeight(sizeHint().height());
}

void ChecklistInput::setChecked(bool checked) {
    QPalette p = palette();
    p.setColor(QPalette::Text,
               checked ? kit::role(AppColorRole::mutedText, QColor(0x848594))
                       : kit::role(AppColorRole::highContrastText, kit::textColor()));
    setPalette(p);
    QFont f = font();
    f.setStrikeOut(checked);
    setFont(f);
    _highlighter->setChecked(checked);
}

void ChecklistInput::keyPressEvent(QKeyEvent *e) {
    // Enter ends the point instead of breaking the line. During an input method composition the
    // key is passed on, since there it may confirm the composed word.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !_composing) {
        Q_EMIT enterPressed();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void ChecklistInput::inputMethodEvent(QInputMethodEvent *e) {
    // A non-empty preedit string means that a composition is still open; keyPressEvent() relies on
    // this flag.
    _composing = !e->preeditString().isEmpty();
    QString commit = e->commitString();
    // A composition committed together with the line break keeps the text and ends the point.
    if (commit.endsWith(u'\n') && commit.count(u'\n') == 1) {
        commit.chop(1);
        // The event is rebuilt without the break: a commit of "milk\n" inserts "milk" and then
        // reports Enter. A commit with further breaks inside it does not take this path.
        QInputMethodEvent copy(e->preeditString(), e->attributes());
        copy.setCommitString(commit, e->replacementStart(), e->replacementLength());
        QPlainTextEdit::inputMethodEvent(&copy);
        Q_EMIT enterPressed();
        return;
    }
    QPlainTextEdit::inputMethodEvent(e);
}

void ChecklistInput::insertFromMimeData(const QMimeData *source) {
    QString text = source->text();
    // Line ends are unified first, so that splitting at "\n" later leaves no stray carriage
    // returns.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!text.contains(u'\n')) return QPlainTextEdit::insertFromMimeData(source);
    // The field itself is not changed here. The signal carries the text as it would read after the
    // paste: "buy milk" with "milk" selected and "tea\njam" pasted gives "buy tea\njam".
    QTextCursor c = textCursor();
    QString whole = toPlainText();
    whole.replace(c.selectionStart(), c.selectionEnd() - c.selectionStart(), text);
    Q_EMIT pastedLines(whole);
}

void ChecklistInput::mouseReleaseEvent(QMouseEvent *e) {
    // The base class goes first, so the caret and the selection are settled when clicked() is
    // handled.
    QPlainTextEdit::mouseReleaseEvent(e);
    Q_EMIT clicked();
}

// ---- preview -----------------------------------------------------------------------------------

ChecklistPreview::ChecklistPreview(QWidget *parent) : QWidget(parent), _doc(std::make_unique<QTextDocument>()) {
    setObjectName(QStringLiteral("checklist-preview"));
    _doc->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    attachAccessibility(this);
}

void ChecklistPreview::setItem(const ChecklistItem &item) {
    const bool renamed = _text != item.text;
    _text = item.text;
    if (renamed) {
        // Screen readers take the point's text as the name of the preview, so they hear of it only
        // when the text differs, not at a tick.
        QAccessibleEvent event(this, QAccessible::NameChanged);
        if (QAccessible::isActive()) QAccessible::updateAccessibility(&event);
    }
    _doc->clear();
    QTextCursor c(_doc.get());
    const auto range = ChecklistTextPresentation(item).linkRangeInPreviewText();
    const QTextCharFormat base = ChecklistTextPresentation::baseFormat(item.isChecked);
    if (!range) {
        c.insertText(item.text, base);
    } else {
        c.insertText(item.text.left(range->start), base);
        c.insertText(item.text.mid(range->start, range->end - range->start),
                     ChecklistTextPresentation::linkFormat(item.isChecked));
        c.insertText(item.text.mid(range->end), base);
    }
    // The widths asked for so far are copied before the cache is emptied, because heightForWidth()
    // fills it again with heights of the new text.
    const auto asked = _hfw;
    _hfw.clear();
    // A tick changes the look, not the height: the list is laid out again only when it changes.
    bool changed = asked.isEmpty();
    // Stops measuring at the first height that differs. With no widths remembered the height
    // counts as changed, since there is nothing to compare with.
    for (const auto &[w, h] : asked) changed = changed || heightForWidth(w) != h;
    if (changed) updateGeometry();
    // The measuring above may have left the document laid out for another width; painting and hit
    // testing need the real one.
    const qreal tw = std::max(10, width());
    if (_doc->textWidth() != tw) _doc->setTextWidth(tw);
    update();
}

int ChecklistPreview::heightForWidth(int w) const {
    // Laying the text out again for every question of a long list's layout is what costs.
    // The layouts ask for a few widths in turn; each is kept until the text changes.
    for (const auto &[cw, ch] : _hfw)
        if (cw == w) return ch;
    // A width below 10, such as 0 before the first layout, is measured as 10 so that the document
    // gets a usable positive width.
    const qreal tw = std::max(10, w);
    if (_doc->textWidth() != tw) _doc->setTextWidth(tw);
    // An empty point still takes 20 pixels, which leaves something to click on.
    const int h = std::max(20, int(std::ceil(_doc->documentLayout()->documentSize().height())));
    // At most four widths are kept, and the oldest one makes room for the next.
    if (_hfw.size() >= 4) _hfw.removeFirst();
    _hfw.push_back({w, h});
    return h;
}

QSize ChecklistPreview::sizeHint() const { return QSize(200, heightForWidth(width() > 0 ? width() : 200)); }

void ChecklistPreview::resizeEvent(QResizeEvent *e) {
    const qreal tw = std::max(10, width());
    if (_doc->textWidth() != tw) _doc->setTextWidth(tw);
    QWidget::resizeEvent(e);
}

int ChecklistPreview::positionAt(const QPoint &p) const {
    const qreal tw = std::max(10, width());
    if (_doc->textWidth() != tw) _doc->setTextWidth(tw);
    // The fuzzy hit gives the nearest character for a press beside the text; a result of -1
    // becomes 0, so the answer is a valid caret position.
    return std::clamp(_doc->documentLayout()->hitTest(QPointF(p), Qt::FuzzyHit), 0, int(_text.size()));
}

void ChecklistPreview::paintEvent(QPaintEvent *) {
    const qreal tw = std::max(10, width());
    if (_doc->textWidth() != tw) _doc->setTextWidth(tw);
    QPainter p(this);
    QAbstractTextDocumentLayout::PaintContext ctx;
    _doc->documentLayout()->draw(&p, ctx);
}

void ChecklistPreview::mousePressEvent(QMouseEvent *e) {
    // Reported at the press, before clicked() at the release, so the row already knows the caret
    // place when the click starts the editing.
    if (e->button() == Qt::LeftButton) Q_EMIT pressedAt(positionAt(e->position().toPoint()));
    e->ignore(); // the list sees the press too (long press starts a drag)
}

void ChecklistPreview::mouseReleaseEvent(QMouseEvent *e) {
    // A release after the pointer has left the preview is no click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) Q_EMIT clicked();
}

// ---- row ---------------------------------------------------------------------------------------

ChecklistItemView::ChecklistItemView(ChecklistEditorCubit *editor, const ChecklistLinkOpener *opener, QWidget *parent)
    : QWidget(parent), _editor(editor), _opener(opener) {
    setObjectName(QStringLiteral("checklist-item"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(8);
    auto *box = new ChecklistCheckBox(this);
    _checkBox = box;
    row->addWidget(box, 0, Qt::AlignTop);
    _preview = new ChecklistPreview(this);
    row->addWidget(_preview, 1);
    _row = row;
    // The text field and the delete button are made when the point is first edited: a long list
    // holds previews only.

    connect(box, &QAbstractButton::clicked, this, [this] { complete(); });
    // Only remembered here; setItem() uses it up when the row enters editing.
    connect(_preview, &ChecklistPreview::pressedAt, this, [this](int pos) {
        if (_canEdit) _pendingCaret = pos;
    });
    // In a list that cannot be edited a click opens the link at once. Otherwise the first click
    // starts the editing and arms _linkTap, and the next click inside the field opens the link.
    connect(_preview, &ChecklistPreview::clicked, this, [this] {
        if (!_canEdit) return openLink();
        _linkTap = _item.hasLink();
        _editor->setFocusedIndex(_index);
    });
}

// Tells the queued focus call of setItem() that the row has gone.
ChecklistItemView::~ChecklistItemView() { *_alive = false; }

// Makes the field at the first call and returns the same one afterwards. It starts hidden;
// setItem() decides whether the field or the preview shows.
ChecklistInput *ChecklistItemView::ensureInput() {
    if (_input) return _input;
    _input = new ChecklistInput(this);
    _input->hide();
    // Place 2 follows the tick and the preview, so the delete button, added at the end, stays
    // rightmost even when it is made later.
    _row->insertWidget(2, _input, 1);
    // Runs for the user's own edits only, because setPointText() blocks the signal. Typing also
    // disarms the link, so the next click places the caret.
    connect(_input, &QPlainTextEdit::textChanged, this, [this] {
        _linkTap = false;
        _skipSave = false; // text typed after a tick is saved when the focus leaves
        _editor->updateItemTextLive(_index, _input->pointText());
    });
    // The field keeps the first line that is not blank, while the editor receives the whole text
    // to split. For "\ntea\njam" the field shows "tea".
    connect(_input, &ChecklistInput::pastedLines, this, [this](const QString &whole) {
        QString first;
        for (const QString &l : whole.split(u'\n'))
            if (!l.trimmed().isEmpty()) {
                first = l;
                break;
            }
        _input->setPointText(first);
        auto task = _editor->saveItemText(_index, true, whole);
        Q_UNUSED(task);
    });
    // Queued, so the field's key handler has returned before the list changes under it.
    // _enterQueued drops further presses of Enter until the waiting call has run.
    connect(_input, &ChecklistInput::enterPressed, this, [this] {
        if (_enterQueued) return;
        _enterQueued = true;
        QMetaObject::invokeMethod(
                this, [this] { finishEditing(); }, Qt::QueuedConnection);
    });
    connect(_input, &ChecklistInput::clicked, this, [this] {
        if (_linkTap) {
            _linkTap = false;
            openLink();
        } else {
            _linkTap = _item.hasLink();
        }
    });
    // Focus changes of the field reach the row through eventFilter().
    _input->installEventFilter(this);
    // The field may be made long after the point was ticked, so it takes over the current look at
    // once.
    _input->setChecked(_item.isChecked);
    return _input;
}

// Made at the first editing, like the field, and kept hidden whenever the row is not being edited.
QAbstractButton *ChecklistItemView::ensureDelete() {
    if (_delete) return _delete;
    auto *del = new kit::IconButton(QStringLiteral("assets/icons/delete.svg"), 24, QSize(24, 24), this);
    del->setObjectName(QStringLiteral("checklist-delete"));
    del->setAccessibleName(kit::loc(QStringLiteral("kit_delete")));
    del->setTintRole(AppColorRole::iconGrey500);
    del->hide();
    _delete = del;
    _row->addWidget(del, 0, Qt::AlignTop);
    connect(del, &QAbstractButton::clicked, this, [this] { deleteItem(); });
    return _delete;
}

QAbstractButton *ChecklistItemView::checkBox() const { return static_cast<QAbstractButton *>(_checkBox); }

// While set, paintEvent() leaves the divider out, so the picture carried by the pointer has no
// line under it.
void ChecklistItemView::setDragCopy(bool copy) {
    _dragCopy = copy;
    update();
}

void ChecklistItemView::setItem(const ChecklistItem &item, int index, bool autofocus, bool showDivider, bool canEdit,
                                bool canComplete) {
    // A point shown as its preview that nothing changed for stays as it is: a tick in a long list
    // touches one row.
    if (_shown && item == _item && index == _index && autofocus == _autofocus && showDivider == _showDivider &&
        canEdit == _canEdit && canComplete == _canComplete && !(autofocus && canEdit) && !_input)
        return;
    // The old values are read before they are overwritten below: they tell a row that has just
    // entered editing from one that was in it already.
    const bool wasEditing = _autofocus && _canEdit;
    const bool hadLink = _item.hasLink();
    const bool sameItem = _shown && item == _item;
    _shown = true;
    const bool focused = inputFocused();
    if (!canEdit && focused) {
        _skipSave = true;
        // clearFocus() runs the focus handler immediately, while _index still names the point that
        // was being edited.
        _input->clearFocus();
    }
    // A different address needs a new first click before it can be opened from the field.
    if (_item.link != item.link) _linkTap = false;
    _item = item;
    _index = index;
    _autofocus = autofocus;
    _showDivider = showDivider;
    _canEdit = canEdit;
    _canComplete = canComplete;
    static_cast<ChecklistCheckBox *>(_checkBox)->setTicked(item.isChecked);
    // A point not yet written is read as a new point.
    _checkBox->setAccessibleName(item.text.trimmed().isEmpty() ? kit::loc(QStringLiteral("cl_new_point")) : item.text);
    _checkBox->setEnabled(canComplete);
    // A row that only moved or changed its rights keeps the laid out document of its preview.
    if (!sameItem) _preview->setItem(item);
    const bool editing = autofocus && canEdit;
    if (editing || _input) {
        ensureInput()->setChecked(item.isChecked);
        // While the user types, the field is ahead of the editor's text and is left alone. The
        // exception is a point that has just gained a link: its text is replaced by the editable
        // form with the caret kept at its position.
        if (!_input->hasFocus() || (!hadLink && item.hasLink()))
            _input->setPointText(item.editableText(),
                                 _input->hasFocus() ? std::optional<int>(_input->textCursor().position())
                                                    : std::nullopt);
    }
    _preview->setVisible(!editing);
    if (_input) _input->setVisible(editing);
    if (editing) ensureDelete()->setVisible(true);
    else if (_delete) _delete->setVisible(false);
    // Only the change into editing places the caret and takes the focus; later states of the same
    // editing must not move them.
    if (editing && !wasEditing) {
        // The caret goes where the preview was pressed. A point opened in another way, such as a
        // newly added one, gets it at the end.
        const int caret = _pendingCaret.value_or(int(item.editableText().size()));
        _pendingCaret.reset();
        _input->setPointText(item.editableText(), caret);
        std::weak_ptr<bool> alive = _alive;
        // Queued, so the field takes the focus after the current state has been applied to the
        // whole list.
        QMetaObject::invokeMethod(
                this,
                [this, alive, caret] {
                    // Another state may have hidden the field before this call runs, and a hidden
                    // field must not take the focus.
                    if (!alive.lock() || !_input->isVisible()) return;
                    _input->setFocus(Qt::OtherFocusReason);
                    QTextCursor c = _input->textCursor();
                    c.setPosition(std::clamp(caret, 0, int(_input->pointText().size())));
                    _input->setTextCursor(c);
                },
                Qt::QueuedConnection);
    }
    update();
}

// Serves two filters: the one on the field, which reports its focus, and the one on the
// application, present while the field has the focus, which shows clicks on other widgets.
bool ChecklistItemView::eventFilter(QObject *watched, QEvent *event) {
    if (_input && watched == _input) {
        if (event->type() == QEvent::FocusIn) onFocusChanged(true);
        else if (event->type() == QEvent::FocusOut) onFocusChanged(false);
    }
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) &&
        watched->isWidgetType() && _input && _input->hasFocus())
        outsideClick(static_cast<QWidget *>(watched), static_cast<QMouseEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

// Climbs from the clicked widget to its ancestors, so a click on a child counts too. The action
// button belongs to the section and is recognised by its object name, which has to match the one
// set there. The tick of another row is not in the group.
bool ChecklistItemView::inTapGroup(const QWidget *w) const {
    // The field, the tick, the delete button and the list's action button: a click on them is
    // no click outside the point.
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (p == _input || p == _checkBox || (_delete && p == _delete) ||
            p->objectName() == QLatin1String("checklist-action-button"))
            return true;
    return false;
}

void ChecklistItemView::outsideClick(QWidget *target, QMouseEvent *e) {
    // Clicks in other windows, such as menus and dialogs, do not end the point.
    if (target->window() != window() || inTapGroup(target)) return;
    const QPoint at = e->globalPosition().toPoint();
    if (e->type() == QEvent::MouseButtonPress) {
        // The first press outside since the last release outside (a press passed on to the
        // parents is the same press).
        if (!_outsidePress) _outsidePress = std::make_pair(e->button(), at);
        return;
    }
    // Taken out before the test, so each outside release closes its press whether it stores or
    // not. Pressed at (10, 10) and released at (14, 10) is a drag, and nothing is stored.
    const auto pressed = _outsidePress;
    _outsidePress.reset();
    // A click outside (pressed and released at one place) stores the text; the keys stay here.
    if (pressed && pressed->first == e->button() && pressed->second == at && _canEdit) save();
}

void ChecklistItemView::onFocusChanged(bool focused) {
    _outsidePress.reset();
    if (focused) {
        // The application-wide filter sees each event of the program, so it is installed only for
        // the time of the focus.
        qApp->installEventFilter(this);
        _editor->setFocusedIndex(_index);
        return;
    }
    qApp->removeEventFilter(this);
    _linkTap = false;
    // When the focus goes to another point, the editor may already name that one; clearing the
    // index without this test would end the new editing.
    if (_editor->state().autofocusIndex == _index) _editor->setFocusedIndex(std::nullopt);
    if (_skipSave) {
        _skipSave = false;
        return;
    }
    if (_canEdit) save();
}

void ChecklistItemView::save() {
    try {
        if (!_input) return;
        // The result is not waited for; what the save changes comes back as a new editor state.
        auto task = _editor->saveItemText(_index, false, _input->pointText());
        Q_UNUSED(task);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error in _save [ChecklistItemView]"), QString::fromUtf8(e.what()));
    }
}

void ChecklistItemView::finishEditing() {
    try {
        // Checked again because the call was queued: since Enter was pressed, the rights, the
        // focus or the editor may have gone.
        if (_canEdit && inputFocused() && !_editor->isClosed()) {
            // The text goes to the editor before a new point is requested, so the request works on
            // a list that has had this text handed over.
            auto task = _editor->saveItemText(_index, false, _input->pointText());
            Q_UNUSED(task);
            _skipSave = true; // stored already: the focus leaving the point saves nothing more
            if (_canEdit && !_editor->isClosed()) _editor->requestAddNewItem();
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error in _finishEditing [ChecklistItemView]"), QString::fromUtf8(e.what()));
    }
    // Reset outside the try block, so an exception cannot leave Enter blocked for the rest of the
    // row's life.
    _enterQueued = false;
}

void ChecklistItemView::complete() {
    // Ticking (never unticking) sounds, when the setting says so; a sound that fails is only logged.
    if (!_item.isChecked && _opener && _editor->completeSoundOn()) {
        try {
            // A failure while it plays is logged as "ChecklistItemView: completion sound failed".
            async::detach(_opener->completeSound(), QStringLiteral("ChecklistItemView: completion sound"));
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("ChecklistItemView: completion sound failed"), QString::fromUtf8(e.what()));
        }
    }
    try {
        _skipSave = inputFocused();
        // The typed text is handed over before the toggle, whose new state would otherwise be
        // built on the older text.
        if (_canEdit && _input && _input->isVisible()) save();
        _editor->toggleItemChecked(_index);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error in _complete [ChecklistItemView]"), QString::fromUtf8(e.what()));
    }
}

// The row does not remove itself: the list's setState() drops it once its id is missing from the
// editor's state.
void ChecklistItemView::deleteItem() {
    _skipSave = true;
    _editor->deleteItem(_index);
}

void ChecklistItemView::openLink() {
    if (_item.link && !_item.link->isEmpty() && _opener) _opener->open(*_item.link);
}

void ChecklistItemView::paintEvent(QPaintEvent *) {
    if (!_showDivider || _dragCopy) return;
    QPainter p(this);
    p.setPen(QPen(chipBorder(), 1));
    // The line starts under the text: 24 for the tick plus the spacing of 8 is 32. The half pixel
    // centres the one pixel pen on a row of pixels.
    p.drawLine(QPointF(32, height() - 0.5), QPointF(width(), height() - 0.5));
}

// ---- list --------------------------------------------------------------------------------------

ChecklistItemsView::ChecklistItemsView(ChecklistEditorCubit *editor, const ChecklistLinkOpener *opener, QWidget *parent)
    : QWidget(parent), _editor(editor), _opener(opener), _layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("checklist-items"));
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    // The timer measures the long press. The list's eventFilter() starts it at a press and stops
    // it when the pointer moves too far or the button is released.
    _press.setSingleShot(true);
    _press.setInterval(longPressMs);
    connect(&_press, &QTimer::timeout, this, [this] {
        if (_pressRow) startDrag(_pressRow, _pressGlobal);
    });
}

// Read from the layout, so during a drag the rows come in the order on screen and not in the
// editor's order.
QList<ChecklistItemView *> ChecklistItemsView::rows() const {
    QList<ChecklistItemView *> out;
    for (int i = 0; i < _layout->count(); ++i)
        if (auto *r = qobject_cast<ChecklistItemView *>(_layout->itemAt(i)->widget())) out.push_back(r);
    return out;
}

void ChecklistItemsView::setState(const ChecklistEditorState &given) {
    // A copy: rows may report to the editor while they are set, which replaces its state.
    const ChecklistEditorState s = given;
    // A change of the editing right starts from fresh rows, so no field, delete button or half
    // finished press survives from the other mode.
    if (s.canEdit != _state.canEdit) {
        for (auto *r : _rows) r->deleteLater();
        _rows.clear();
    }
    // Compared before _state is replaced; the drag test below needs it, because showing or hiding
    // ticked points moves the places under the pointer.
    const bool showChanged = s.showCompletedTasks != _state.showCompletedTasks;
    _state = s;
    QSet<QString> ids;
    for (const auto &item : s.checklist) ids.insert(item.id);
    for (auto it = _rows.begin(); it != _rows.end();) {
        if (!ids.contains(it.key())) {
            it.value()->deleteLater();
            it = _rows.erase(it);
        } else {
            ++it;
        }
    }
    if (_dragged && (!s.canEdit || !ids.contains(*_dragged) || showChanged)) stopDrag(false);
    // The last row that shows has no divider in a list that cannot be edited. With five points and
    // the last two ticked and hidden, this is 2, so lines go under rows 0 and 1. An editable list
    // draws them under all rows.
    int lastVisible = -1;
    for (int i = 0; i < s.checklist.size(); ++i)
        if (s.showCompletedTasks || !s.checklist[i].isChecked) lastVisible = i;
    // The rows are laid out again only when points came, went or moved.
    QStringList order;
    order.reserve(s.checklist.size());
    for (const auto &item : s.checklist) order.push_back(item.id);
    bool relayout = order != _order || _layout->count() != order.size();
    QList<ChecklistItemView *> shown;
    shown.reserve(s.checklist.size());
    for (int i = 0; i < s.checklist.size(); ++i) {
        const ChecklistItem &item = s.checklist[i];
        // Rows are found by id and not by index, so a point that moves keeps its widget, and with
        // it the field and the focus.
        ChecklistItemView *row = _rows.value(item.id);
        if (!row) {
            row = new ChecklistItemView(_editor, _opener, this);
            // The list watches the preview for the long press; a point in editing shows its field
            // instead, so selecting text there starts no drag.
            row->preview()->installEventFilter(this);
            _rows.insert(item.id, row);
            relayout = true;
        }
        row->setItem(item, i, s.autofocusIndex == i, s.canEdit || i < lastVisible, s.canEdit, s.canComplete);
        // A row shows with the list unless it was hidden; only a change is made (each call on a
        // thousand rows polishes and lays out again).
        const bool want = s.showCompletedTasks || !item.isChecked;
        // A row that was never shown also counts as hidden in Qt; the attribute tells it from a
        // row hidden on purpose.
        const bool explicitlyHidden = row->isHidden() && row->testAttribute(Qt::WA_WState_ExplicitShowHide);
        // The first test finds a row whose wanted state differs from its explicit one. The second
        // shows a row newly made while the list is already on screen, which Qt would not show by
        // itself.
        if (want == explicitlyHidden || (want && row->isHidden() && isVisible())) row->setVisible(want);
        shown.push_back(row);
    }
    if (relayout) {
        while (_layout->count() > 0) delete _layout->takeAt(0);
        // Deleting a layout item leaves its widget alive, so the rows survive the emptying. Hidden
        // rows are put back too, which makes a place in the layout equal to an index in the
        // checklist; targetIndex() depends on it.
        for (ChecklistItemView *row : shown) _layout->addWidget(row);
        _order = order;
        updateGeometry();
    }
}

bool ChecklistItemsView::eventFilter(QObject *watched, QEvent *event) {
    // The watched object is a preview, so its parent is the row.
    auto *row = qobject_cast<ChecklistItemView *>(watched->parent());
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(event);
        // Only starts the clock. The event goes on to the preview, so a short press still works as
        // a click.
        if (m->button() == Qt::LeftButton && _state.canEdit && row && !row->isEditing()) {
            _pressRow = row;
            _pressGlobal = m->globalPosition().toPoint();
            _press.start();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(event);
        if (_dragged) {
            // While a row is dragged the preview does not get the moves.
            moveDrag(m->globalPosition().toPoint());
            return true;
        }
        // A pointer that travels before the time is up is no long press. Small trembling within
        // the platform's drag distance is allowed.
        if ((m->globalPosition().toPoint() - _pressGlobal).manhattanLength() > QApplication::startDragDistance())
            _press.stop();
        break;
    }
    case QEvent::MouseButtonRelease:
        _press.stop();
        if (_dragged) {
            stopDrag(true);
            return true; // the release ends the drag; it is no click
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void ChecklistItemsView::startDrag(ChecklistItemView *row, const QPoint &globalPos) {
    // The timer fires some time after the press, so the right to edit and the row's mode are
    // tested again.
    if (!_state.canEdit || row->isEditing()) return;
    _dragged = row->item().id;
    // The picture is taken without the divider and before the row is made transparent below.
    row->setDragCopy(true);
    const QPixmap shot = row->grab();
    row->setDragCopy(false);
    delete _proxy;
    auto *proxy = new QLabel(this);
    proxy->setObjectName(QStringLiteral("checklist-drag-proxy"));
    // The proxy lies right under the pointer; if it took mouse events, the row would miss the
    // moves and the release.
    proxy->setAttribute(Qt::WA_TransparentForMouseEvents);
    proxy->setPixmap(shot);
    proxy->setAutoFillBackground(true);
    proxy->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 6px; }")
                                 .arg(kit::surfaceColor().name(),
                                      kit::role(AppColorRole::elevatedSurfaceBorder, QColor(0xC5C6CF)).name()));
    proxy->setGeometry(row->geometry());
    _proxy = proxy;
    // The distance from the row's top to the pointer, so the copy does not jump. For a row at 80
    // pressed at 95 it is 15, and a pointer at 135 puts the copy at 120.
    _dragOffset = mapFromGlobal(globalPos).y() - row->y();
    // The dragged row keeps its place in the layout as the gap, drawn empty: it still takes the
    // pointer's events (a hidden row would lose the release and the next click).
    auto *clear = new QGraphicsOpacityEffect(row);
    clear->setOpacity(0);
    row->setGraphicsEffect(clear);
    delete _gap;
    _gap = new QWidget(this);
    _gap->setObjectName(QStringLiteral("checklist-drag-gap"));
    _gap->setAttribute(Qt::WA_TransparentForMouseEvents);
    _gap->setAttribute(Qt::WA_StyledBackground);
    QColor tint = kit::role(AppColorRole::checklistItemsViewBackground, QColor(0xC5C6CF));
    tint.setAlphaF(0.25);
    _gap->setStyleSheet(QStringLiteral("#checklist-drag-gap { background: %1; }").arg(tint.name(QColor::HexArgb)));
    auto *circle = new kit::SvgIcon(themed("task_checklist_drag_placeholder"), QSize(24, 24), _gap);
    circle->setObjectName(QStringLiteral("checklist-drag-placeholder"));
    circle->move(0, 6);
    _insertion = new QWidget(_gap);
    _insertion->setObjectName(QStringLiteral("checklist-insertion-indicator"));
    _insertion->setAttribute(Qt::WA_TransparentForMouseEvents);
    _insertion->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px;")
                                      .arg(kit::role(AppColorRole::mutedForeground, QColor(0x848594)).name()));
    _gap->show();
    // Places the proxy, the gap and the insertion line before the proxy is first shown.
    moveDrag(globalPos);
    proxy->show();
    proxy->raise();
}

// Moves the copy with the pointer and the dragged row's slot among the other rows. Nothing is
// reported to the editor until the drop.
void ChecklistItemsView::moveDrag(const QPoint &globalPos) {
    if (!_dragged || !_proxy) return;
    _dragY = mapFromGlobal(globalPos).y();
    // The copy stays inside the list; the outer max keeps the range valid when the copy is taller
    // than the list.
    _proxy->move(0, std::clamp(_dragY - _dragOffset, 0, std::max(0, height() - _proxy->height())));
    // The dragged row's slot moves under the last shown row above the pointer.
    ChecklistItemView *dragged = _rows.value(*_dragged);
    if (!dragged) return;
    // position counts the other rows, hidden ones included, and place keeps the count at the last
    // shown row whose middle is above the pointer. With A, B, C, D and A pulled below the middle
    // of C, place is 2 and the layout becomes B, C, A, D.
    int place = 0, position = 0;
    for (int i = 0; i < _layout->count(); ++i) {
        auto *r = qobject_cast<ChecklistItemView *>(_layout->itemAt(i)->widget());
        if (!r || r == dragged) continue;
        ++position;
        if (r->isVisible() && r->geometry().center().y() < _dragY) place = position;
    }
    // Most moves stay within one slot and need no new layout.
    if (_layout->indexOf(dragged) != place) {
        _layout->removeWidget(dragged);
        _layout->insertWidget(place, dragged);
        // Applies the layout at once, because placeGap() reads the dragged row's new position
        // right after.
        _layout->activate();
    }
    placeGap();
}

void ChecklistItemsView::placeGap() {
    ChecklistItemView *dragged = _dragged ? _rows.value(*_dragged) : nullptr;
    if (!_gap || !dragged) return;
    _gap->setGeometry(0, dragged->y(), width(), dragged->height());
    // The insertion line takes the lowest two pixels of the gap.
    _insertion->setGeometry(0, std::max(0, _gap->height() - 2), _gap->width(), 2);
    if (auto *circle = _gap->findChild<QWidget *>(QStringLiteral("checklist-drag-placeholder")))
        circle->move(0, std::max(0, (_gap->height() - circle->height()) / 2));
    // The order matters: the gap covers the transparent row, and the copy has to end up above the
    // gap.
    _gap->raise();
    if (_proxy) _proxy->raise();
}

// Valid only during a drag; -1 stands for no dragged row.
int ChecklistItemsView::targetIndex() const {
    ChecklistItemView *dragged = _dragged ? _rows.value(*_dragged) : nullptr;
    if (!dragged) return -1;
    // The layout holds every point, hidden ones included, so the slot's place is the index.
    return std::clamp(_layout->indexOf(dragged), 0, int(_state.checklist.size()) - 1);
}

void ChecklistItemsView::restoreOrder() {
    while (_layout->count() > 0) delete _layout->takeAt(0);
    // Uses the last state received, so it also undoes the provisional moves of a cancelled drag.
    for (const auto &item : _state.checklist)
        if (auto *row = _rows.value(item.id)) _layout->addWidget(row);
}

// Ends the drag and removes its helpers. With drop the new place goes to the editor; without it
// the list returns to the editor's order. A call without a drag does nothing.
void ChecklistItemsView::stopDrag(bool drop) {
    if (!_dragged) return;
    int from = -1;
    for (int i = 0; i < _state.checklist.size(); ++i)
        if (_state.checklist[i].id == _dragged) from = i;
    // Read before _dragged is reset and before the order is restored, since both would lose the
    // slot. A cancelled drag gets its own index back, so no move is reported.
    const int to = drop ? targetIndex() : from;
    // Removing the effect deletes it and makes the row visible in its place again.
    if (auto *row = _rows.value(*_dragged)) row->setGraphicsEffect(nullptr);
    _dragged.reset();
    _pressRow = nullptr;
    delete _proxy;
    _proxy = nullptr;
    delete _gap;
    _gap = nullptr;
    // The line was a child of the gap and went with it, so only the pointer is cleared.
    _insertion = nullptr;
    // The editor's order until it says otherwise.
    restoreOrder();
    update();
    // Comes last, because the editor may answer at once with a new state, and setState() should
    // then find no drag running. For A pulled below C in A, B, C, D the call is reorderItems(0,
    // 2): the target is the index in the finished order.
    if (drop && from >= 0 && to >= 0 && to != from) _editor->reorderItems(from, to);
}

void ChecklistItemsView::paintEvent(QPaintEvent *) {}

// ---- section -----------------------------------------------------------------------------------

ChecklistSectionView::ChecklistSectionView(Variant variant, ChecklistEditorCubit *editor, ChecklistLinkOpener opener,
                                           QWidget *parent)
    : QWidget(parent), _variant(variant), _editor(editor), _opener(std::move(opener)) {
    setObjectName(variant == Variant::task ? QStringLiteral("TaskChecklistSection")
                                           : QStringLiteral("CardChecklistSection"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(variant == Variant::task ? QMargins(16, 12, 16, 12) : QMargins(0, 0, 0, 0));
    col->setSpacing(8);
    _header = new QWidget(this);
    auto *hrow = new QHBoxLayout(_header);
    hrow->setContentsMargins(0, 0, 0, 0);
    hrow->setSpacing(8);
    _title = new QLabel(kit::loc(QStringLiteral("cl_title")), _header);
    _title->setObjectName(QStringLiteral("checklist-title"));
    _title->setFont(kit::kitFont(16, 600));
    _counter = new QLabel(_header);
    _counter->setObjectName(QStringLiteral("checklist-counter"));
    _counter->setFont(kit::kitFont(14));
    QPalette cp = _counter->palette();
    cp.setColor(QPalette::WindowText, kit::role(AppColorRole::mutedText, QColor(0x848594)));
    _counter->setPalette(cp);
    QPalette tp = _title->palette();
    tp.setColor(QPalette::WindowText, kit::role(AppColorRole::highContrastText, kit::textColor()));
    _title->setPalette(tp);
    hrow->addWidget(_title);
    hrow->addWidget(_counter, 0, Qt::AlignBaseline);
    hrow->addStretch(1);
    _showCompleted = new kit::IconButton(themed("task_checklist_show"), 24, QSize(28, 28), _header);
    _showCompleted->setObjectName(variant == Variant::task ? QStringLiteral("checklist-show-completed")
                                                           : QStringLiteral("card-checklist-show-completed"));
    hrow->addWidget(_showCompleted);
    _expand = new kit::IconButton(QStringLiteral("assets/icons/chevron_down.svg"), 24, QSize(28, 28), _header);
    _expand->setObjectName(QStringLiteral("desktop-task-checklist-expand"));
    _expand->setTintRole(AppColorRole::secondaryIcon);
    _expand->setVisible(variant == Variant::task);
    hrow->addWidget(_expand);
    col->addWidget(_header);

    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("checklist-body"));
    auto *bcol = new QVBoxLayout(_body);
    bcol->setContentsMargins(variant == Variant::card ? QMargins(12, 4, 12, 4) : QMargins(0, 0, 0, 0));
    bcol->setSpacing(0);
    // The rows keep this address of the section's own opener, so they must not outlive the
    // section.
    _items = new ChecklistItemsView(editor, &_opener, _body);
    bcol->addWidget(_items);
    auto *action = new ChecklistActionButton(_body);
    action->setObjectName(QStringLiteral("checklist-action-button"));
    _action = action;
    bcol->addWidget(action);
    auto *empty = new ChecklistActionButton(this);
    empty->setObjectName(QStringLiteral("add-checklist-action-button"));
    empty->setSave(false, kit::loc(QStringLiteral("cl_add_checklist")));
    empty->setFocusPolicy(Qt::TabFocus); // reached with Tab; space adds the checklist
    _empty = empty;
    col->addWidget(_body);
    col->addWidget(empty);

    connect(_showCompleted, &QAbstractButton::clicked, this, [this] { _editor->toggleShowCompletedTasks(); });
    connect(_expand, &QAbstractButton::clicked, this, [this] { setExpanded(!_expanded); });
    connect(action, &QAbstractButton::clicked, this, [this, action] {
        if (action->isSave()) {
            // The button takes no focus itself, so the field still has it here. Clearing it starts
            // the same storing as leaving the point in any other way.
            if (QWidget *f = QApplication::focusWidget()) f->clearFocus();
        } else {
            _editor->requestAddNewItem();
        }
    });
    connect(empty, &QAbstractButton::clicked, this, [this] { _editor->requestCreateChecklist(); });
    // Bound last, because rebuild() touches every widget made above.
    kit::rebuildOnState<ChecklistEditorState>(*editor, this, [this](const ChecklistEditorState &s) { rebuild(s); });
}

void ChecklistSectionView::setExpanded(bool expanded) {
    if (_expanded && !expanded && _editor->state().autofocusIndex)
        if (QWidget *f = QApplication::focusWidget()) f->clearFocus(); // the point saves its text first
    _expanded = expanded;
    // Whether the block is open is known to the view only, so no editor state will trigger this
    // rebuild.
    rebuild(_editor->state());
}

void ChecklistSectionView::rebuild(const ChecklistEditorState &given) {
    // A copy, because setting the rows below can change the editor's state while this method is
    // still using it.
    const ChecklistEditorState s = given;
    // A reader of an empty checklist sees no section at all; someone who may edit still gets the
    // button for adding one.
    const bool absent = !s.canEdit && s.checklistString.isEmpty() && s.checklist.isEmpty();
    setVisible(!absent);
    if (absent) return;
    // The block's own drawing (its frame) follows the body's place only: a tick in a long list
    // repaints its row and the counter, not every row of the block.
    const bool bodyWasHidden = _body->isHidden();
    const bool empty = s.checklist.isEmpty();
    const int done = s.completedCount();
    _counter->setText(QStringLiteral("%1/%2").arg(done).arg(s.checklist.size()));
    // In a task the empty block consists of the adding button alone; a card keeps its title.
    _header->setVisible(_variant == Variant::card || !empty);
    _counter->setVisible(!empty);
    _showCompleted->setVisible(done > 0);
    _showCompleted->setAsset(themed(s.showCompletedTasks ? "task_checklist_show" : "task_checklist_hide"));
    _showCompleted->setToolTip(
            kit::loc(s.showCompletedTasks ? QStringLiteral("cl_hide_completed") : QStringLiteral("cl_show_completed")));
    _expand->setAsset(_expanded ? QStringLiteral("assets/icons/chevron_down.svg")
                                : QStringLiteral("assets/icons/chevron_right.svg"));
    _expand->setToolTip(kit::loc(_expanded ? QStringLiteral("cl_collapse") : QStringLiteral("cl_expand")));
    kit::a11y::setExpanded(_expand, _expanded);
    _empty->setVisible(empty && s.canEdit);
    // The button shows once a point has text or is being edited. A single blank point without
    // focus offers no further one.
    const bool showAction = s.canEdit && (s.hasNonEmptyItem() || s.autofocusIndex.has_value());
    // Every point ticked and hidden, and nothing to add: no empty frame under the header.
    const bool nothingShown = !s.showCompletedTasks && done == s.checklist.size() && !showAction;
    // Three of three points ticked and hidden for a reader leave the body out. Collapsing counts
    // for the task variant only; a card's body ignores _expanded.
    _body->setVisible(!empty && !nothingShown && (_variant == Variant::card || _expanded));
    _items->setState(s);
    _action->setVisible(showAction);
    // The same button changes its role with the focus: it stores while a point is being edited and
    // adds a point otherwise.
    static_cast<ChecklistActionButton *>(_action)->setSave(
            s.autofocusIndex.has_value(),
            kit::loc(s.autofocusIndex ? QStringLiteral("cl_save") : QStringLiteral("cl_add_point")));
    if (_body->isHidden() != bodyWasHidden) update();
}

void ChecklistSectionView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r = _variant == Variant::task ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)
                                         : QRectF(_body->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A card frames only its body, so without a visible body there is nothing to draw. A task's
    // frame surrounds the whole section, header included.
    if (_variant == Variant::card && !_body->isVisible()) return;
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    p.fillPath(path, kit::surfaceColor());
    p.setPen(QPen(chipBorder(), 1));
    p.drawPath(path);
}

TaskChecklistSection::TaskChecklistSection(Setup setup, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TaskChecklistSectionHost"));
    // Copied out of the setup, because the callback given to the editor lives longer than the
    // constructor's parameter.
    auto save = setup.onSave;
    _editor = std::make_unique<ChecklistEditorCubit>(
            canCompleteFor(setup.role), canEditFor(setup.role), setup.checklistString,
            [save](const QString &text) {
                if (save) save(text);
            },
            setup.resolveLink, setup.settings, ChecklistEditorCubit::StatsFn{}, 220, setup.timers);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    ChecklistLinkOpener opener;
    opener.openInternal = setup.openInternalLink;
    opener.playCompleteSound = setup.playCompleteSound;
    _view = new ChecklistSectionView(ChecklistSectionView::Variant::task, _editor.get(), opener, this);
    l->addWidget(_view);
    // Done after the view exists, so whatever state results from the waiting sync reaches the
    // widgets as an ordinary change.
    if (setup.hasPendingSync) _editor->handleExternalSync(setup.checklistString, std::nullopt, std::nullopt, true);
}

TaskChecklistSection::~TaskChecklistSection() {
    flush();
    // Qt deletes child widgets only in the base destructor, after the members are gone, so the
    // view cannot be left to it.
    delete _view; // its rows use the editor, which goes with this object's members
    _view = nullptr;
}

void TaskChecklistSection::update(const QString &checklistString, TaskAssignmentType role, bool hasPendingSync) {
    _editor->handleExternalSync(checklistString, canEditFor(role), canCompleteFor(role), hasPendingSync);
}

// Changes the rights only; the text and the sync state stay as they are, unlike in update().
void TaskChecklistSection::setRole(TaskAssignmentType role) {
    _editor->updatePermissions(canCompleteFor(role), canEditFor(role));
}

// Delivers the waiting save by closing the editor, so it belongs to the end of the section's use
// and not between edits. A second call, such as the one from the destructor, returns at once.
void TaskChecklistSection::flush() {
    if (_editor->isClosed()) return;
    auto task = _editor->close(); // delivers the waiting save before it suspends
    Q_UNUSED(task);
}

// The editor belongs to the caller, unlike in TaskChecklistSection, and must outlive this widget;
// nothing here closes it.
CardChecklistSection::CardChecklistSection(ChecklistEditorCubit *editor, BoardUserRole role,
                                           std::function<void(const QString &)> openInternalLink, QWidget *parent)
    : QWidget(parent), _editor(editor) {
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // No sound player is set, so a completed point plays through the shared audio service.
    ChecklistLinkOpener opener;
    opener.openInternal = std::move(openInternalLink);
    _view = new ChecklistSectionView(ChecklistSectionView::Variant::card, editor, opener, this);
    l->addWidget(_view);
    // Called after the view is bound to the editor, so the rights for this role reach the rows
    // through the normal rebuild.
    setRole(role);
}

void CardChecklistSection::setRole(BoardUserRole role) {
    // On a board, editing and ticking go together: each role except the reader may do both.
    const bool allowed = role != BoardUserRole::reader;
    _editor->updatePermissions(allowed, allowed);
}

} // namespace vel
