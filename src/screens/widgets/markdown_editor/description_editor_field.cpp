#include "screens/widgets/markdown_editor/description_editor_field.h"

#include "core/async/async.h"
#include "core/async/signal_wait.h"
#include "core/async/worker_thread.h"
#include "core/services/markdown/layout_budget.h"
#include "core/services/markdown/markdown_rich_text.h"
#include "core/helpers/clipboard_text.h"
#include "core/services/markdown/markdown_text_service.h"
#include "core/utils/logger/logger.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/overlays/glass_menu.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "screens/widgets/markdown_editor/add_link_dialog.h"
#include "screens/widgets/markdown_editor/description_text_style.h"
#include "screens/widgets/markdown_editor/properties_text_selection.h"

#include <QAbstractScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextObjectInterface>
#include <QThread>
#include <QGuiApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QTimer>
#include <QImage>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace vel {

namespace {

constexpr int toolbarReserve = 52; // 44 of toolbar, 8 above the bottom edge

// The preview's embedded views: check boxes and dividers.
class PreviewCheckbox : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &) override {
        return QSizeF(MarkdownEmbedMetrics::checkboxSize + MarkdownEmbedMetrics::checkboxSpacing,
                      MarkdownEmbedMetrics::checkboxSize);
    }
    void drawObject(QPainter *p, const QRectF &rect, QTextDocument *, int, const QTextFormat &f) override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect.left(), rect.top(), MarkdownEmbedMetrics::checkboxSize,
                         MarkdownEmbedMetrics::checkboxSize);
        QPainterPath path;
        path.addRoundedRect(box, MarkdownEmbedMetrics::checkboxRadius, MarkdownEmbedMetrics::checkboxRadius);
        if (f.property(MarkdownRichText::CheckboxChecked).toBool()) {
            p->fillPath(path, kit::role(AppColorRole::textPrimaryOrange500, QColor(0xFF4C00)));
            p->setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p->drawPolyline(QPolygonF({box.topLeft() + QPointF(4, 8.5), box.topLeft() + QPointF(7, 11.5),
                                       box.topLeft() + QPointF(12, 5)}));
        } else {
            p->setPen(QPen(f.property(MarkdownRichText::CheckboxBorderColor).value<QColor>(), 1.2));
            p->drawPath(path);
        }
        p->restore();
    }
};

class PreviewDivider : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument *doc, int, const QTextFormat &) override {
        return QSizeF(std::max(10.0, doc->textWidth() - 2), 1 + 2 * MarkdownEmbedMetrics::dividerMargin);
    }
    void drawObject(QPainter *p, const QRectF &rect, QTextDocument *, int, const QTextFormat &f) override {
        p->save();
        p->setPen(QPen(f.property(MarkdownRichText::DividerColor).value<QColor>(), 1));
        const qreal y = rect.top() + rect.height() / 2;
        p->drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
        p->restore();
    }
};

MarkdownTheme previewTheme() {
    MarkdownTheme t;
    t.backgroundPrimaryOrange500 = kit::role(AppColorRole::backgroundPrimaryOrange500, t.backgroundPrimaryOrange500);
    t.textMaterialBlue = kit::role(AppColorRole::textMaterialBlue, t.textMaterialBlue);
    t.markdownDivider = kit::role(AppColorRole::markdownDivider, t.markdownDivider);
    t.insetSurfaceBackground = kit::role(AppColorRole::insetSurfaceBackground, t.insetSurfaceBackground);
    t.controlOutline = kit::role(AppColorRole::controlOutline, t.controlOutline);
    // Headings follow the user's text size as the editor's do.
    t.textSizeFactor = kit::textScale();
    return t;
}

} // namespace

// ---- notifier ---------------------------------------------------------------------------------

void DesktopDescriptionEditorNotifier::setValue(DesktopDescriptionEditor *editor) {
    if (_value == editor) return;
    _value = editor;
    Q_EMIT changed();
}

// ---- the inline editor -------------------------------------------------------------------------

DesktopDescriptionEditor::DesktopDescriptionEditor(const QString &markdown, std::optional<qint64> initialCursorOffset,
                                                   DesktopDescriptionEditorNotifier *activeEditor, QWidget *parent)
    : DesktopDescriptionEditor(new DescriptionEditorController(markdown, initialCursorOffset), activeEditor, parent) {}

DesktopDescriptionEditor::DesktopDescriptionEditor(DescriptionEditorController *controller,
                                                   DesktopDescriptionEditorNotifier *activeEditor, QWidget *parent)
    : QWidget(parent), _controller(controller), _view(nullptr), _active(activeEditor) {
    _controller->setParent(this);
    _view = new DescriptionEditorView(_controller, this);
    setObjectName(QStringLiteral("DesktopDescriptionEditor"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(_view);
    _view->setObjectName(QStringLiteral("DescriptionEditorView"));
    QPointer<DesktopDescriptionEditor> self(this);
    setLinkAsker([self]() { return showAddLinkDialog(self.data()); }); // called only while this lives
    connect(_view, &DescriptionEditorView::focusChanged, this, [this] { focusChanged(); });
    // The context menu takes the focus for a while: editing goes on once it closed, unless the
    // focus went elsewhere meanwhile.
    connect(_view, &DescriptionEditorView::menuOpened, this, [this] { ++_pendingActions; });
    connect(_view, &DescriptionEditorView::menuClosed, this, [this] {
        --_pendingActions;
        QPointer<DesktopDescriptionEditor> me(this);
        QTimer::singleShot(0, this, [me] {
            if (me) me->focusChanged();
        });
    });
    qApp->installEventFilter(this);
    QTimer::singleShot(0, this, [self] {
        if (self && !self->_submitted) self->_view->setFocus(Qt::OtherFocusReason);
    });
}

DesktopDescriptionEditor::~DesktopDescriptionEditor() {
    qApp->removeEventFilter(this);
    if (!_submitted) submit();
    if (_active && _active->value() == this) {
        QPointer<DesktopDescriptionEditorNotifier> active = _active;
        DesktopDescriptionEditor *me = this;
        QTimer::singleShot(0, active, [active, me] {
            if (active && active->value() == me) active->setValue(nullptr);
        });
    }
    delete _toolbar;
}

void DesktopDescriptionEditor::setLinkAsker(DescriptionEditorController::LinkAsker asker) {
    QPointer<DesktopDescriptionEditor> self(this);
    _controller->setLinkAsker([self, asker]() { return askKeepingTheEdit(self, asker); });
}

QCoro::Task<std::optional<QString>>
DesktopDescriptionEditor::askKeepingTheEdit(QPointer<DesktopDescriptionEditor> self,
                                            DescriptionEditorController::LinkAsker asker) {
    if (!self || !asker) co_return std::nullopt;
    // The dialog takes the focus, from the toolbar and from Ctrl+K alike: that is no end of
    // editing, and the text gets the focus back once it closed.
    ++self->_pendingActions;
    auto ask = asker();
    std::optional<QString> answer = co_await std::move(ask);
    if (!self) co_return answer;
    // The dialog's closing may still hand the focus to the window around (a window shown over
    // the main one takes it back when a dialog over it closes): the text takes it after that.
    QTimer::singleShot(0, self, [self] {
        if (!self) return;
        --self->_pendingActions;
        if (self->_submitted) return;
        self->_view->setFocus(Qt::OtherFocusReason);
        self->focusChanged();
    });
    co_return answer;
}

MarkdownEditorToolbar *DesktopDescriptionEditor::floatingToolbar() {
    if (_toolbar) return _toolbar;
    _toolbar = new MarkdownEditorToolbar(true);
    _toolbar->setObjectName(QStringLiteral("DesktopDescriptionToolbar"));
    // A click in the toolbar leaves the focus in the text: without this, a window part around
    // the toolbar that takes focus on clicks would take it and end the editing.
    _toolbar->setFocusProxy(_view);
    _toolbar->setState(_controller->activeActions(), _controller->hasSelection());
    connect(_controller, &DescriptionEditorController::toolbarStateChanged, _toolbar, [this] {
        if (_toolbar) _toolbar->setState(_controller->activeActions(), _controller->hasSelection());
    });
    connect(_toolbar, &MarkdownEditorToolbar::actionTriggered, this, [this](MarkdownEditAction a) {
        auto task = handleAction(a);
        Q_UNUSED(task);
    });
    return _toolbar;
}

QCoro::Task<> DesktopDescriptionEditor::handleAction(MarkdownEditAction action) {
    QPointer<DesktopDescriptionEditor> self(this);
    ++_pendingActions;
    // A button pressed while a long paste goes in acts on the text once it is in.
    while (self && _view->isPasting()) {
        auto landed = async::nextSignal(_view, &DescriptionEditorView::pasteFinished);
        try {
            co_await std::move(landed);
        } catch (const async::Abandoned &) {
            co_return;
        }
    }
    if (!self) co_return;
    try {
        auto task = _controller->handleAction(action);
        co_await std::move(task);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error in handleAction [DesktopDescriptionEditorState]"),
                       QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    --_pendingActions;
    if (!_submitted) {
        _view->setFocus(Qt::OtherFocusReason);
        QTimer::singleShot(0, this, [self] {
            if (self) self->focusChanged();
        });
    }
}

void DesktopDescriptionEditor::focusChanged() {
    if (_submitted) return;
    const bool focused = _view->hasFocus();
    if (!focused && _view->isPasting()) {
        // A long paste still goes in: the editing ends once it is in (unless the text has the
        // focus again by then).
        QPointer<DesktopDescriptionEditor> self(this);
        connect(
                _view, &DescriptionEditorView::pasteFinished, this,
                [self] {
                    if (self)
                        QTimer::singleShot(0, self, [self] {
                            if (self) self->focusChanged();
                        });
                },
                Qt::SingleShotConnection);
        return;
    }
    if (!focused) {
        if (_pendingActions > 0 || (_active && _active->value() != this)) return;
        if (!isVisible()) return;
        if (QGuiApplication::mouseButtons() != Qt::NoButton) {
            _finishOnRelease = true;
            return;
        }
        finishEditing();
        return;
    }
    _finishOnRelease = false;
    if (_active) _active->setValue(this);
}

bool DesktopDescriptionEditor::eventFilter(QObject *watched, QEvent *event) {
    // A press in the toolbar is the start of an action: whatever takes the focus meanwhile, the
    // editing goes on, and the text has the focus back once the button is released.
    if (_toolbar && !_submitted) {
        auto *tw = qobject_cast<QWidget *>(watched);
        const bool inToolbar = tw && (tw == _toolbar || _toolbar->isAncestorOf(tw));
        if (event->type() == QEvent::MouseButtonPress && inToolbar && !_toolbarPressed) {
            _toolbarPressed = true;
            ++_pendingActions;
        } else if (event->type() == QEvent::MouseButtonRelease && _toolbarPressed) {
            _toolbarPressed = false;
            QPointer<DesktopDescriptionEditor> self(this);
            QTimer::singleShot(0, this, [self] {
                if (!self) return;
                --self->_pendingActions;
                if (self->_submitted) return;
                self->_view->setFocus(Qt::OtherFocusReason);
                self->focusChanged();
            });
        }
    }
    if (event->type() == QEvent::MouseButtonPress && !_submitted && _pendingActions == 0 && _active &&
        _active->value() == this) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->isWindow() == false) {
            const bool inside =
                    w == this || isAncestorOf(w) || (_toolbar && (w == _toolbar || _toolbar->isAncestorOf(w)));
            // Clicks inside overlay dialogs (the link dialog) belong to a pending action.
            if (!inside && w->window() == window()) _finishOnRelease = true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease && _finishOnRelease && !_submitted) {
        _finishOnRelease = false;
        // After the release has reached the pressed control.
        QPointer<DesktopDescriptionEditor> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self || self->_submitted || self->_pendingActions != 0) return;
            if (self->_view->isPasting()) {
                // Once the long paste that still goes in is in.
                connect(
                        self->_view, &DescriptionEditorView::pasteFinished, self,
                        [self] {
                            if (self && !self->_submitted && self->_pendingActions == 0) self->finishEditing();
                        },
                        Qt::SingleShotConnection);
                return;
            }
            self->finishEditing();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopDescriptionEditor::finishEditing() {
    if (_submitted) return;
    submit();
    if (_active && _active->value() == this) _active->setValue(nullptr);
    if (_onFinish) _onFinish();
}

namespace {
// Writes a frozen document back as markup on a worker, falling back to the canonical form as the
// loop's write does; the adapter, held by the job, is let go of there.
std::shared_ptr<DescriptionWriteBack> writeBackOnWorker(std::shared_ptr<DescriptionMarkdownAdapter> adapter) {
    auto job = std::make_shared<DescriptionWriteBack>();
    auto promise = std::make_shared<QPromise<void>>();
    job->done = promise->future();
    promise->start();
    async::workerPool().start([job, adapter = std::move(adapter), promise]() mutable {
        try {
            job->text = adapter->toMarkdown(adapter->document());
        } catch (const std::exception &e) {
            job->errors << QString::fromUtf8(e.what());
            try {
                job->text = adapter->toCanonicalMarkdown(adapter->document());
            } catch (const std::exception &e2) {
                job->errors << QString::fromUtf8(e2.what());
                job->failed = true;
            }
        }
        adapter.reset();
        // Finishing publishes the text: the loop reads it only once the future is finished.
        promise->finish();
    });
    return job;
}
} // namespace

void DesktopDescriptionEditor::submit() {
    // A long paste still going in is waited for: its text (and what was typed meanwhile) is part
    // of what is handed over.
    if (_view) _view->finishPaste();
    _submitted = true;
    if (_onSubmitLater && _controller->document().length() >= kWriteOffLoopFrom) {
        // Writing megabytes of markup takes a good part of a second: the document is frozen as it
        // stands (nothing changes it after the editing ends) and written on a worker.
        _controller->document().freeze();
        _onSubmitLater(writeBackOnWorker(_controller->sharedAdapter()));
        return;
    }
    QString text;
    try {
        text = _controller->text();
    } catch (const std::exception &e) {
        // The description is never lost: the canonical form needs no change history.
        logger().error(QStringLiteral("Error in _submit [DesktopDescriptionEditorState]"), QString::fromUtf8(e.what()));
        try {
            text = _controller->adapter().toCanonicalMarkdown(_controller->document());
        } catch (const std::exception &e2) {
            logger().error(QStringLiteral("Error in _submit [DesktopDescriptionEditorState]"),
                           QString::fromUtf8(e2.what()));
            _saveFailed = true;
            return;
        }
    }
    if (_onSubmit) {
        try {
            _onSubmit(text);
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Error in _submit [DesktopDescriptionEditorState]"),
                           QString::fromUtf8(e.what()));
        }
    }
}

// ---- viewport ----------------------------------------------------------------------------------

namespace {

// The floating toolbar's soft shadow, a widget of its own under the toolbar's card. A graphics
// effect would draw the whole card again into a pixmap at each of its paints, and before that
// send every widget of the window the moves and resizes it still owes (the hidden tabs' pages as
// well): milliseconds at each paint of the toolbar.
class ToolbarShadow final : public QWidget {
public:
    static constexpr int kBlur = 8;    // how far the shadow reaches past the card
    static constexpr int kOffsetY = 2; // and how far down it is moved
    static constexpr int kAlpha = 41;

    explicit ToolbarShadow(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("DesktopDescriptionToolbarShadow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    // Placed around the card it shades.
    void follow(const QRect &card) { setGeometry(card.adjusted(-kBlur, -kBlur + kOffsetY, kBlur, kBlur + kOffsetY)); }

protected:
    void paintEvent(QPaintEvent *) override {
        const qreal dpr = devicePixelRatioF();
        if (_image.isNull() || _image.size() != size() * dpr)
            _image = shade(size() * dpr, int(std::lround(kBlur * dpr)));
        QPainter p(this);
        p.drawImage(rect(), _image);
    }

private:
    // A rectangle's blur is a row's blur times a column's: each is a step blurred by three box
    // passes, close to a gaussian of the same reach.
    static std::vector<float> blurredStep(int length, int margin) {
        std::vector<float> line(std::max(0, length), 0.f), next(line.size());
        for (int i = margin; i < length - margin; ++i) line[size_t(i)] = 1.f;
        const int r = std::max(1, margin / 3);
        for (int pass = 0; pass < 3; ++pass) {
            for (int i = 0; i < length; ++i) {
                float sum = 0;
                for (int k = i - r; k <= i + r; ++k)
                    if (k >= 0 && k < length) sum += line[size_t(k)];
                next[size_t(i)] = sum / float(2 * r + 1);
            }
            line.swap(next);
        }
        return line;
    }
    static QImage shade(QSize size, int margin) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        const std::vector<float> across = blurredStep(size.width(), margin);
        const std::vector<float> down = blurredStep(size.height(), margin);
        for (int y = 0; y < size.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                row[x] = qRgba(0, 0, 0, int(std::lround(kAlpha * across[size_t(x)] * down[size_t(y)])));
        }
        return image;
    }
    QImage _image;
};

} // namespace

DesktopDescriptionViewport::DesktopDescriptionViewport(DesktopDescriptionEditorNotifier *activeEditor, QWidget *parent)
    : QWidget(parent), _active(activeEditor), _scroll(new QScrollArea(this)), _holder(new QWidget),
      _card(new QWidget(this)), _cardShadow(new ToolbarShadow(this)) {
    setObjectName(QStringLiteral("DesktopDescriptionViewport"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new PropertiesTextSelectionViewport(_scroll, this));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(_holder);
    _holder->setAutoFillBackground(false);
    auto *hl = new QVBoxLayout(_holder);
    hl->setContentsMargins(_padding);
    _card->setObjectName(QStringLiteral("DesktopDescriptionToolbarCard"));
    auto *cl = new QHBoxLayout(_card);
    cl->setContentsMargins(0, 0, 0, 0);
    _card->hide();
    _cardShadow->hide();
    if (_active) connect(_active, &DesktopDescriptionEditorNotifier::changed, this, [this] { refresh(); });
}

void DesktopDescriptionViewport::setContent(QWidget *content) {
    auto *hl = static_cast<QVBoxLayout *>(_holder->layout());
    hl->addWidget(content);
    hl->addStretch(1);
}

void DesktopDescriptionViewport::setContentPadding(QMargins padding) {
    _padding = padding;
    refresh();
}

void DesktopDescriptionViewport::refresh() {
    DesktopDescriptionEditor *editor = _active ? _active->value() : nullptr;
    QMargins m = _padding;
    if (editor) m.setBottom(m.bottom() + toolbarReserve);
    _holder->layout()->setContentsMargins(m);
    if (_shown && (!editor || _shown != editor->floatingToolbar())) {
        _shown->hide();
        _shown->setParent(nullptr);
        _shown = nullptr;
    }
    if (editor) {
        _shown = editor->floatingToolbar();
        if (_shown->parentWidget() != _card) {
            _shown->setParent(_card);
            _card->layout()->addWidget(_shown);
        }
        _shown->show();
        _cardShadow->show();
        _cardShadow->raise();
        _card->show();
        _card->raise();
        resizeEvent(nullptr);
    } else {
        _card->hide();
        _cardShadow->hide();
    }
}

void DesktopDescriptionViewport::resizeEvent(QResizeEvent *e) {
    if (e) QWidget::resizeEvent(e);
    if (!_shown) return;
    const int w = std::min(width() - 16, _shown->sizeHint().width());
    _card->setGeometry((width() - w) / 2, height() - 8 - 44, w, 44);
    // The card's corners are rounded (radius 6); its shadow reaches past them.
    QPainterPath corners;
    corners.addRoundedRect(QRectF(_card->rect()), 6, 6);
    _card->setMask(QRegion(corners.toFillPolygon().toPolygon()));
    static_cast<ToolbarShadow *>(_cardShadow)->follow(_card->geometry());
}

// ---- preview -----------------------------------------------------------------------------------

DescriptionPreview::DescriptionPreview(Look look, QWidget *parent)
    : QWidget(parent), _look(std::move(look)), _hold(new QTimer(this)) {
    setObjectName(QStringLiteral("DescriptionPreview"));
    setFocusPolicy(Qt::ClickFocus); // for the copy keys of a selection
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setCursor(Qt::IBeamCursor);
    // A press held this long on an empty text is a long press (no tap follows it).
    _hold->setSingleShot(true);
    _hold->setInterval(500);
    connect(_hold, &QTimer::timeout, this, [this] {
        // Held on a link: its text is copied, and the release that follows opens nothing.
        if (_pressOffset && _pressCopy) {
            const QString text = *_pressCopy;
            _pressOffset.reset();
            _pressLink.reset();
            _pressCopy.reset();
            _pressCheckbox.reset();
            ClipboardText::set(text);
            kit::CustomOverlaySnackbar::showSuccess(this, kit::loc(QStringLiteral("text_copied")), 120);
            return;
        }
        if (!_pressOffset || !_text.isEmpty()) return;
        _pressOffset.reset();
        _pressLink.reset();
        _pressCheckbox.reset();
        Q_EMIT emptyLongPressed(mapToGlobal(_pressPos));
    });
    setText(QString());
    attachAccessibility(this);
}

QString DescriptionPreview::widgetName() const { return kit::loc(_look.placeholderKey); }

std::optional<QString> DescriptionPreview::widgetText() const {
    return _text.isEmpty() ? QString() : _doc->toPlainText();
}

namespace {

// The start of a text that lays out within `chars` characters and `lines` line breaks.
QString startOf(const QString &markdown, qsizetype chars, int lines) {
    const qsizetype end = layout_budget::startLength(markdown, chars, lines);
    return end == markdown.size() ? markdown : markdown.left(end);
}

} // namespace

QString DescriptionPreview::shownPart(const QString &markdown) { return startOf(markdown, kShownChars, kShownLines); }

void DescriptionPreview::setText(const QString &markdown) {
    _text = markdown;
    const quint64 setting = ++_settings;
    _rest.reset();
    const bool empty = markdown.isEmpty();
    QString shown = empty ? kit::loc(_look.placeholderKey) : shownPart(markdown);
    _cut = !empty && shown.size() < markdown.size();
    // The source offsets of the start are those of the whole text; the line after it maps past
    // the start, where the editor opens on the rest.
    if (_cut) shown += QStringLiteral("\n\n… ") + kit::loc(QStringLiteral("md_show_more"));
    const QString first = empty ? shown : startOf(shown, kFirstChars, kFirstLines);
    if (first.size() == shown.size()) {
        build(shown, empty);
        return;
    }
    // The first part now, and the whole start once the first part is painted: a call posted now
    // would come before the paint (the paint's request comes after every other event posted),
    // and it posts the call that builds the start.
    build(first, false);
    _rest = std::move(shown);
    QPointer<DescriptionPreview> self(this);
    QTimer::singleShot(0, this, [self, setting] {
        QTimer::singleShot(0, self, [self, setting] {
            if (!self || setting != self->_settings || !self->_rest) return;
            const QString whole = std::move(*self->_rest);
            self->_rest.reset();
            self->build(whole, false);
        });
    });
}

void DescriptionPreview::build(const QString &shown, bool empty) {
    _selAnchor = _selPosition = 0;
    _selecting = false;
    MarkdownBuildOptions o;
    o.enableCheckboxes = _look.checkboxes;
    o.enableMarkdown = !empty && _look.markup;
    const MarkdownBuildResult built = MarkdownTextService::buildWithHitMap(shown, previewTheme(), o);
    _map = built.hitMap;
    // The editor's line boxes, so an edit starts where the text stood.
    std::optional<qreal> lines;
    if (_look.descriptionLines) lines = description_style::bodyLineHeight();
    _builtTheme = previewTheme();
    _builtFont = _look.font ? *_look.font : description_style::bodyFont();
    _doc = MarkdownRichText::toDocument(built.spans, _builtFont, _builtTheme, lines);
    // A null page leaves the text unlaid until it has a width: the layout made below would
    // otherwise lay the whole text out unwrapped, only to do it again at the preview's width.
    _doc->setPageSize(QSizeF(0, 0));
    _doc->documentLayout()->registerHandler(MarkdownRichText::checkboxObjectType, new PreviewCheckbox(_doc.get()));
    _doc->documentLayout()->registerHandler(MarkdownRichText::dividerObjectType, new PreviewDivider(_doc.get()));
    // A preview not placed yet would be laid out at its default width only to be laid out again
    // at its real one; the first measure or paint lays it out then.
    if (testAttribute(Qt::WA_Resized) || isVisible()) _doc->setTextWidth(std::max(10, width()));
    _heights.clear();
    updateGeometry();
    update();
    widgetTextChanged();
}

bool DescriptionPreview::shows(const QString &markdown) const {
    if (!_doc || markdown.isEmpty() || _text.size() != markdown.size()) return false;
    if (_text.constData() != markdown.constData() && _text != markdown) return false;
    const MarkdownTheme now = previewTheme();
    const MarkdownTheme &was = _builtTheme;
    return now.backgroundPrimaryOrange500 == was.backgroundPrimaryOrange500 &&
            now.textMaterialBlue == was.textMaterialBlue && now.markdownDivider == was.markdownDivider &&
            now.insetSurfaceBackground == was.insetSurfaceBackground && now.controlOutline == was.controlOutline &&
            now.textSizeFactor == was.textSizeFactor &&
            (_look.font ? *_look.font : description_style::bodyFont()) == _builtFont;
}

int DescriptionPreview::heightForWidth(int w) const {
    const int width = std::max(10, w);
    // Not placed yet, the preview is measured by its lines: the text is laid out at the width it
    // is placed at (its first resize has its layouts measure it again), not at each width its
    // layouts try on the way there.
    if (!testAttribute(Qt::WA_Resized)) {
        const qreal line =
                _look.descriptionLines ? description_style::bodyLineHeight() : QFontMetricsF(_builtFont).lineSpacing();
        return std::max(24, int(std::ceil(line * std::max(1, _doc->blockCount()))));
    }
    if (auto it = _heights.constFind(width); it != _heights.constEnd()) return it.value();
    fitWidth(width);
    const int height = std::max(24, int(std::ceil(_doc->documentLayout()->documentSize().height())));
    _heights.insert(width, height);
    return height;
}

QSize DescriptionPreview::sizeHint() const {
    // Before it is placed the preview's width is Qt's default, not one it will be shown at: the
    // hint is 400 wide, its height the estimate by lines (heightForWidth).
    // Once placed, the hint is its own width: a layout that measures its height at the width of
    // the hint (a scroll area's smallest size) then reads the text laid out already, where 400
    // would lay the whole text out again at a width it is not shown at.
    const int w = testAttribute(Qt::WA_Resized) && width() > 0 ? width() : 400;
    return QSize(w, heightForWidth(w));
}

void DescriptionPreview::fitWidth(int w) const {
    // Setting the width lays the whole text out again, even when it does not change.
    const qreal width = std::max(10, w);
    if (_doc->textWidth() != width) _doc->setTextWidth(width);
}

void DescriptionPreview::resizeEvent(QResizeEvent *e) {
    // The text is laid out at the new width where the layout is read (a paint, a hit test): a
    // window that opens resizes it more than once before its first paint (the scroll bar comes
    // and goes), and each width would lay the text out again.
    QWidget::resizeEvent(e);
    // The hint follows the width: every layout above, up to the scroll area that holds the
    // preview, is told now. Told one a turn, as layouts tell each other, one of them would measure
    // the text in between at the width of the hint it still holds, laying it all out again.
    if (e->oldSize().width() == width()) return;
    for (QWidget *w = this; w && !w->isWindow(); w = w->parentWidget()) {
        w->updateGeometry();
        const QWidget *parent = w->parentWidget();
        if (parent && qobject_cast<const QAbstractScrollArea *>(parent->parentWidget())) break;
    }
}

void DescriptionPreview::paintEvent(QPaintEvent *e) {
    QPainter p(this);
    // Measuring may have left the text laid out for another width.
    fitWidth(width());
    QAbstractTextDocumentLayout::PaintContext ctx;
    // Only the lines in the region being painted are drawn.
    ctx.clip = QRectF(e->rect());
    ctx.palette = palette();
    ctx.palette.setColor(QPalette::Text,
                         _text.isEmpty() ? kit::role(AppColorRole::textGrey500, QColor(0x848594))
                                         : kit::role(AppColorRole::highContrastText, kit::textColor()));
    if (_selAnchor != _selPosition) {
        QAbstractTextDocumentLayout::Selection sel;
        sel.cursor = QTextCursor(_doc.get());
        sel.cursor.setPosition(_selAnchor);
        sel.cursor.setPosition(_selPosition, QTextCursor::KeepAnchor);
        QColor highlight = kit::role(AppColorRole::textPrimaryOrange500, QColor(0xFF4C00));
        highlight.setAlphaF(0.4);
        sel.format.setBackground(highlight);
        ctx.selections.push_back(sel);
    }
    _doc->documentLayout()->draw(&p, ctx);
}

QString DescriptionPreview::selectedText() const {
    if (_selAnchor == _selPosition) return {};
    QTextCursor c(_doc.get());
    c.setPosition(_selAnchor);
    c.setPosition(_selPosition, QTextCursor::KeepAnchor);
    QString t = c.selectedText();
    t.replace(QChar::ParagraphSeparator, u'\n');
    t.replace(QChar::LineSeparator, u'\n');
    t.remove(QChar::ObjectReplacementCharacter);
    return t;
}

void DescriptionPreview::selectAll() {
    if (_text.isEmpty()) return;
    _selAnchor = 0;
    _selPosition = _doc->characterCount() - 1;
    update();
}

void DescriptionPreview::copySelection() const {
    const QString t = selectedText();
    if (!t.isEmpty()) QGuiApplication::clipboard()->setText(t);
}

QCoro::Task<> DescriptionPreview::showContextMenu(QPoint at) {
    QPointer<DescriptionPreview> self(this);
    kit::OverlayHost *host = kit::OverlayHost::of(this);
    if (!host || _text.isEmpty()) co_return;
    std::vector<kit::MenuActionEntry> entries;
    if (_selAnchor != _selPosition) {
        kit::MenuActionEntry copy;
        copy.label = kit::loc(QStringLiteral("md_menu_copy"));
        copy.value = 0;
        entries.push_back(std::move(copy));
    }
    kit::MenuActionEntry all;
    all.label = kit::loc(QStringLiteral("md_menu_select_all"));
    all.value = 1;
    entries.push_back(std::move(all));
    const QPoint p = host->toLayer(this, at);
    constexpr double menuWidth = 220;
    Completer<QVariant> chosen =
            kit::showGlassMenu(QRectF(p.x(), p.y() - 8, menuWidth, 0), this, std::move(entries), menuWidth);
    const QVariant v = co_await chosen;
    if (!self || !v.isValid()) co_return;
    if (v.toInt() == 0) copySelection();
    else selectAll();
}

void DescriptionPreview::contextMenuEvent(QContextMenuEvent *e) {
    e->accept();
    auto task = showContextMenu(e->pos());
    Q_UNUSED(task);
}

void DescriptionPreview::keyPressEvent(QKeyEvent *e) {
    if (e->matches(QKeySequence::Copy)) return copySelection();
    if (e->matches(QKeySequence::SelectAll)) return selectAll();
    QWidget::keyPressEvent(e);
}

void DescriptionPreview::mouseMoveEvent(QMouseEvent *e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const QPoint at = e->position().toPoint();
    if ((at - _pressPos).manhattanLength() > QApplication::startDragDistance()) _hold->stop();
    if (_text.isEmpty()) return;
    if (!_selecting && (at - _pressPos).manhattanLength() <= QApplication::startDragDistance()) return;
    fitWidth(width()); // hit tests read the layout of the shown width
    // A drag selects the rendered text and is no tap.
    if (!_selecting) {
        _selecting = true;
        _selAnchor = std::max(
                0,
                _doc->documentLayout()->hitTest(description_style::intoLine(*_doc, QPointF(_pressPos)), Qt::FuzzyHit));
    }
    _selPosition =
            std::max(0, _doc->documentLayout()->hitTest(description_style::intoLine(*_doc, QPointF(at)), Qt::FuzzyHit));
    update();
}

int DescriptionPreview::sourceOffsetAt(const QPoint &point) const {
    fitWidth(width()); // hit tests read the layout of the shown width
    if (_text.isEmpty()) return 0;
    const int n = int(_text.size());
    auto map = [this, n](int rendered) { return std::clamp(_map.sourceOffsetFor(rendered), 0, n); };
    const QPointF at = description_style::intoLine(*_doc, QPointF(point));
    const int r = std::max(0, _doc->documentLayout()->hitTest(at, Qt::FuzzyHit));
    // The start of the tapped visual line.
    const int l = std::max(0, _doc->documentLayout()->hitTest(QPointF(0, at.y()), Qt::FuzzyHit));
    const QTextBlock block = _doc->findBlock(l);
    qreal x0 = 0;
    if (block.isValid() && block.layout()) {
        const QTextLine line = block.layout()->lineForTextPosition(l - block.position());
        if (line.isValid())
            x0 = _doc->documentLayout()->blockBoundingRect(block).left() + line.cursorToX(l - block.position());
    }
    const bool firstVisualLine = l == 0 || _text[std::clamp(map(l - 1), 0, n - 1)] == u'\n';
    if (point.x() <= x0 + 12 && firstVisualLine) {
        const int m = map(l);
        if (m == 0) return 0;
        const qsizetype nl = _text.lastIndexOf(u'\n', m - 1);
        return nl < 0 ? 0 : int(nl + 1);
    }
    return map(r);
}

std::optional<MarkdownLink> DescriptionPreview::linkAt(const QPoint &point) const {
    fitWidth(width()); // hit tests read the layout of the shown width
    if (_text.isEmpty()) return std::nullopt;
    const int r = _doc->documentLayout()->hitTest(description_style::intoLine(*_doc, QPointF(point)), Qt::ExactHit);
    if (r < 0) return std::nullopt;
    return MarkdownRichText::linkAt(*_doc, r);
}

std::optional<QString> DescriptionPreview::linkTargetAt(const QPoint &point) const {
    const auto link = linkAt(point);
    if (!link || link->target.isEmpty()) return std::nullopt;
    if (link->action == MarkdownLinkAction::dialPhone && !link->target.startsWith(QLatin1String("tel:")))
        return QStringLiteral("tel:") + link->target;
    return link->target;
}

std::optional<DescriptionPreview::CheckboxHit> DescriptionPreview::checkboxAt(const QPoint &point) const {
    fitWidth(width()); // hit tests read the layout of the shown width
    if (_text.isEmpty()) return std::nullopt;
    const int r = _doc->documentLayout()->hitTest(QPointF(point), Qt::FuzzyHit);
    if (r < 0) return std::nullopt;
    // The object may stand on either side of the position the hit test names.
    for (const int p : {r - 1, r}) {
        if (p < 0) continue;
        const QTextBlock block = _doc->findBlock(p);
        if (!block.isValid() || !block.layout()) continue;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (p < f.position() || p >= f.position() + f.length()) continue;
            const QTextCharFormat cf = f.charFormat();
            if (cf.objectType() != MarkdownRichText::checkboxObjectType) break;
            const int inBlock = p - block.position();
            const QTextLine line = block.layout()->lineForTextPosition(inBlock);
            if (!line.isValid()) break;
            const QRectF br = _doc->documentLayout()->blockBoundingRect(block);
            const QRectF box(br.left() + line.cursorToX(inBlock), br.top() + line.y(),
                             line.cursorToX(inBlock + 1) - line.cursorToX(inBlock), line.height());
            if (!box.contains(QPointF(point))) break;
            return CheckboxHit{cf.property(MarkdownRichText::CheckboxSourceOffset).toInt(),
                               cf.property(MarkdownRichText::CheckboxChecked).toBool()};
        }
    }
    return std::nullopt;
}

void DescriptionPreview::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return;
    // A press drops the last selection and may start the next.
    _selecting = false;
    if (_selAnchor != _selPosition) {
        _selAnchor = _selPosition = 0;
        update();
    }
    _pressPos = e->position().toPoint();
    _pressOffset = sourceOffsetAt(_pressPos);
    _pressLink = linkTargetAt(_pressPos);
    _pressCopy.reset();
    if (_pressLink)
        if (const auto link = linkAt(_pressPos); link && link->copyOnLongPress && !link->copyText.isEmpty())
            _pressCopy = link->copyText;
    _pressCheckbox = _checkboxesTappable ? checkboxAt(_pressPos) : std::nullopt;
    if (_text.isEmpty() || _pressCopy) _hold->start();
}

void DescriptionPreview::mouseReleaseEvent(QMouseEvent *e) {
    _hold->stop();
    if (!_pressOffset) return;
    const int offset = *_pressOffset;
    const std::optional<QString> link = std::move(_pressLink);
    const std::optional<CheckboxHit> box = _pressCheckbox;
    _pressOffset.reset();
    _pressLink.reset();
    _pressCheckbox.reset();
    // A drag is no tap.
    if (_selecting || (e->position().toPoint() - _pressPos).manhattanLength() > QApplication::startDragDistance())
        return;
    if (box) Q_EMIT checkboxTapped(box->sourceOffset, !box->checked);
    else if (link) Q_EMIT linkTapped(*link, offset);
    else Q_EMIT tapped(offset);
}

// ---- field -------------------------------------------------------------------------------------

DescriptionEditorField::DescriptionEditorField(DesktopDescriptionEditorNotifier *activeEditor, QWidget *parent)
    : QWidget(parent), _active(activeEditor), _layout(new QVBoxLayout(this)), _preview(new DescriptionPreview(this)),
      _failure(new QLabel(this)) {
    setObjectName(QStringLiteral("DescriptionEditorField"));
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(4);
    _layout->addWidget(_preview);
    _failure->setObjectName(QStringLiteral("DescriptionNotSaved"));
    _failure->setText(kit::loc(QStringLiteral("md_not_saved")));
    QPalette fp = _failure->palette();
    fp.setColor(QPalette::WindowText, kit::role(AppColorRole::textPrimaryOrange500, QColor(0xFF4C00)));
    _failure->setPalette(fp);
    _failure->hide();
    _layout->addWidget(_failure);
    // Tab reaches the description: the editor opens with the caret at the end (a text the
    // person may not change is still reached, to be read and copied).
    _preview->setFocusPolicy(Qt::StrongFocus);
    _preview->installEventFilter(this);
    connect(_preview, &DescriptionPreview::tapped, this, [this](int offset) {
        if (_editable) openEditor(offset);
    });
    connect(_preview, &DescriptionPreview::checkboxTapped, this, [this](int offset, bool checked) {
        if (_onCheckboxTap) _onCheckboxTap(offset, checked);
    });
    connect(_preview, &DescriptionPreview::linkTapped, this, [this](const QString &target, int offset) {
        if (_onLinkTap) _onLinkTap(target);
        else if (_editable) openEditor(offset);
    });
}

DescriptionEditorField::~DescriptionEditorField() {
    if (_editor) {
        // The window goes away with an open edit: the text is stored, not lost.
        _editor->finishEditing();
    }
    // A write-back still running lands before the field goes, for the same reason.
    if (_saving) {
        _saving->done.waitForFinished();
        landWriteBack();
    }
}

void DescriptionEditorField::setOnCheckboxTap(std::function<void(int, bool)> f) {
    _onCheckboxTap = std::move(f);
    _preview->setCheckboxesTappable(bool(_onCheckboxTap));
}

void DescriptionEditorField::setText(const QString &markdown) {
    if (_editor) finishEditing();
    stopOpening();
    // A write-back still running is handed on when it lands, but this text is the one shown.
    if (_saving) _savingSuperseded = true;
    _text = markdown;
    _preview->setText(markdown);
}

void DescriptionEditorField::setEditable(bool editable) {
    _editable = editable;
    _preview->setCursor(editable ? Qt::IBeamCursor : Qt::ArrowCursor);
    if (!editable) stopOpening();
    if (!editable && _editor) {
        _editingText.reset();
        DesktopDescriptionEditor *e = _editor;
        _editor = nullptr;
        e->setOnSubmit(nullptr);
        e->setOnSubmitLater(nullptr);
        e->finishEditing();
        e->deleteLater();
        showPreview();
    }
}

void DescriptionEditorField::openEditor(std::optional<int> sourceOffset) {
    if (!_editable || _editor || _opening) return;
    const std::optional<qint64> offset = sourceOffset ? std::optional<qint64>(*sourceOffset) : std::nullopt;
    if (_text.size() < kOpenOffLoopFrom && !_saving) {
        showEditor(new DesktopDescriptionEditor(_text, offset, _active, this));
        return;
    }
    // Reading megabytes of markup into the document takes seconds: it is done on a worker while
    // the preview stays, and holds the keys typed meanwhile. The last editing's write-back, when
    // it still runs, lands first: the editor opens on its text.
    _opening = true;
    _typedWhileOpening.clear();
    _preview->installEventFilter(this);
    if (!_preview->hasFocus()) _preview->setFocus(Qt::OtherFocusReason);
    async::detach(openOffLoop(this, ++_openings, offset), QStringLiteral("Opening the description editor"));
}

QCoro::Task<> DescriptionEditorField::openOffLoop(QPointer<DescriptionEditorField> self, quint64 opening,
                                                  std::optional<qint64> sourceOffset) {
    while (self && self->_saving) {
        const std::shared_ptr<DescriptionWriteBack> job = self->_saving;
        QFuture<void> done = job->done;
        co_await done;
        if (self && self->_saving == job) self->landWriteBack();
    }
    if (!self || !self->_opening || self->_openings != opening) co_return;
    QThread *loop = QThread::currentThread();
    auto build = async::onWorkerThread([text = self->_text, sourceOffset, loop] {
        auto *controller = new DescriptionEditorController(text, sourceOffset);
        controller->moveToThread(loop);
        return controller;
    });
    std::unique_ptr<DescriptionEditorController> controller;
    try {
        controller.reset(co_await std::move(build));
    } catch (...) {
        if (self && self->_openings == opening) self->stopOpening();
        throw;
    }
    // A new text, an end of editing or the field's end meanwhile: this opening is over.
    if (!self || !self->_opening || self->_openings != opening) co_return;
    auto typed = std::move(self->_typedWhileOpening);
    self->stopOpening();
    self->showEditor(new DesktopDescriptionEditor(controller.release(), self->_active, self));
    // The keys typed while the text was read, in their order.
    QPointer<DescriptionEditorView> view = self->_editor ? self->_editor->view() : nullptr;
    for (const auto &key : typed) {
        if (!view) break;
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
        QCoreApplication::sendEvent(view, &copy);
    }
}

bool DescriptionEditorField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _preview && event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            QPointer<DescriptionEditorField> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self && self->_editable && self->_preview->hasFocus()) self->openEditor();
            });
        }
    }
    if (_opening && watched == _preview && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            _typedWhileOpening.push_back(std::make_unique<QKeyEvent>(key->type(), key->key(), key->modifiers(),
                                                                     key->text(), key->isAutoRepeat(), key->count()));
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DescriptionEditorField::showEditor(DesktopDescriptionEditor *editor) {
    _editingText = _text;
    _editor = editor;
    const QString started = _text;
    QPointer<DescriptionEditorField> self(this);
    editor->setOnSubmit([self, started](const QString &text) {
        if (self) self->takeSubmitted(text, started);
    });
    editor->setOnSubmitLater([self, started](std::shared_ptr<DescriptionWriteBack> job) {
        if (self) self->awaitWriteBack(std::move(job), started);
    });
    editor->setOnFinish([self, editor] {
        if (!self) return;
        self->_failure->setVisible(editor->saveFailed());
        if (self->_editor == editor) self->_editor = nullptr;
        self->_editingText.reset();
        self->showPreview();
        // A focused widget that hides hands the focus on, and the scrolling column would scroll
        // to whatever takes it: the preview takes it first.
        if (editor->isAncestorOf(QApplication::focusWidget())) self->_preview->setFocus(Qt::OtherFocusReason);
        editor->hide();
        editor->deleteLater();
    });
    _layout->insertWidget(0, editor);
    // The text follows the preview in the Tab order (it was made after the rest of its window).
    QWidget::setTabOrder(_preview, editor->view());
    // A screen reader names the text as the preview was named ("Description").
    editor->view()->setAccessibleName(_preview->widgetName());
    editor->show();
    // The text takes the focus before the preview hides (see above), at the tapped place.
    editor->view()->setFocus(Qt::OtherFocusReason);
    _preview->hide();
    if (_active) _active->setValue(editor);
}

void DescriptionEditorField::takeSubmitted(const QString &text, const QString &started) {
    if (!_editable) return;
    if (text != started && text != _text) {
        _text = text;
        _preview->setText(text);
        if (_onChanged) _onChanged(text);
    }
}

void DescriptionEditorField::awaitWriteBack(std::shared_ptr<DescriptionWriteBack> job, QString started) {
    // (One editing at a time: an opening waits for the write-back before it.)
    if (_saving) {
        _saving->done.waitForFinished();
        landWriteBack();
    }
    _saving = job;
    _savingStarted = std::move(started);
    _savingSuperseded = false;
    async::detach(landWhenWritten(this, std::move(job)), QStringLiteral("Writing the description back"));
}

QCoro::Task<> DescriptionEditorField::landWhenWritten(QPointer<DescriptionEditorField> self,
                                                      std::shared_ptr<DescriptionWriteBack> job) {
    QFuture<void> done = job->done;
    co_await done;
    if (self && self->_saving == job) self->landWriteBack();
}

void DescriptionEditorField::landWriteBack() {
    const std::shared_ptr<DescriptionWriteBack> job = std::move(_saving);
    _saving.reset();
    if (!job) return;
    for (const QString &error : job->errors)
        logger().error(QStringLiteral("Error in _submit [DesktopDescriptionEditorState]"), error);
    if (!_savingSuperseded) _failure->setVisible(job->failed);
    if (job->failed || !_editable) return;
    if (_savingSuperseded) {
        // The field shows another text now; the edit is handed on all the same, as it would have
        // been had it been written at once.
        if (job->text != _savingStarted && _onChanged) _onChanged(job->text);
        return;
    }
    takeSubmitted(job->text, _savingStarted);
}

void DescriptionEditorField::finishEditing() {
    if (_editor) _editor->finishEditing();
    stopOpening();
    // The owner asks for the text now (its window closes or moves on): a write-back still
    // running is waited for, so the text reaches it while it can still store it.
    if (_saving) {
        _saving->done.waitForFinished();
        landWriteBack();
    }
}

QCoro::Task<> DescriptionEditorField::finishEditingUnheld(QPointer<DescriptionEditorField> self) {
    if (!self) co_return;
    if (self->_editor) self->_editor->finishEditing();
    self->stopOpening();
    while (self && self->_saving) {
        const std::shared_ptr<DescriptionWriteBack> job = self->_saving;
        QFuture<void> done = job->done;
        co_await done;
        if (self && self->_saving == job) self->landWriteBack();
    }
}

void DescriptionEditorField::stopOpening() {
    if (!_opening) return;
    // Nothing was edited yet: the text stays as it is.
    _opening = false;
    _typedWhileOpening.clear();
    _preview->removeEventFilter(this);
}

void DescriptionEditorField::showPreview() {
    // The preview kept the text while the editor was open: building and laying a long one out
    // again takes a frame or two, in the turn the editing ends (a window closing, often).
    if (!_preview->shows(_text)) _preview->setText(_text);
    _preview->show();
}

} // namespace vel

#include "description_editor_field.moc"
