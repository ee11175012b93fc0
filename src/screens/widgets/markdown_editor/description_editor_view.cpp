#include "screens/widgets/markdown_editor/description_editor_view.h"

#include "core/services/markdown/markdown_text_service.h"
#include "core/utils/logger/logger.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/overlays/glass_menu.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextObjectInterface>

namespace vel {

using delta::Attributes;
using delta::Delta;
using delta::Op;

namespace {

constexpr int dividerObject = QTextFormat::UserObject + 11;
constexpr int dataUriObject = QTextFormat::UserObject + 12;
constexpr int embedDataProperty = QTextFormat::UserProperty + 20;
constexpr int embedMarkupProperty = QTextFormat::UserProperty + 21;
constexpr int listIndent = 24;
// Above this many characters the mirror is laid out from the top down, the rest on idle.
constexpr int longTextCharacters = 20000;

std::optional<QString> viewAttrText(const Attributes &a, const QString &key) {
    auto it = a.find(key);
    if (it == a.end()) return std::nullopt;
    if (const QString *s = std::get_if<QString>(&it->second)) return *s;
    return std::nullopt;
}
bool viewIsTrue(const Attributes &a, const char *key) {
    auto it = a.find(QString::fromLatin1(key));
    if (it == a.end()) return false;
    const bool *b = std::get_if<bool>(&it->second);
    return b && *b;
}
qint64 viewHeaderOf(const Attributes &a) {
    auto it = a.find(QStringLiteral("header"));
    if (it == a.end()) return 0;
    const qint64 *v = std::get_if<qint64>(&it->second);
    return v ? *v : 0;
}

// An embed's place in the mirror: a text object of its kind, carrying its data and markup.
void markEmbed(QTextCharFormat &f, const Op &op) {
    f.setObjectType(op.embed->type == QStringLiteral("description-divider") ? dividerObject : dataUriObject);
    f.setProperty(embedDataProperty, op.embed->data);
    f.setProperty(embedMarkupProperty,
                  DescriptionMarkdownAdapter::markdownForDataUriEmbed(op.embed->data, op.attributes));
}

// The divider: a thin line across the editor, 8 above and below.
class DividerHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument *doc, int, const QTextFormat &) override {
        return QSizeF(std::max(10.0, doc->textWidth() - listIndent - 2), 17);
    }
    void drawObject(QPainter *p, const QRectF &rect, QTextDocument *, int, const QTextFormat &) override {
        p->save();
        p->setPen(QPen(kit::role(AppColorRole::markdownDivider, QColor(0xAF, 0xB0, 0xBC)), 1));
        const qreal y = rect.top() + rect.height() / 2;
        p->drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
        p->restore();
    }
};

// A data-URI image or link: drawn as its rendered markup (its link text or a picture sign).
class DataUriHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    static QString shown(const QTextFormat &f) {
        const QString markup = f.property(embedMarkupProperty).toString();
        const auto built =
                MarkdownTextService::buildWithHitMap(markup, MarkdownTheme{}, MarkdownBuildOptions{true, true, false});
        QString s;
        for (const auto &span : built.spans) s += span.plainText();
        return s.isEmpty() ? QStringLiteral("\U0001F5BC") : s;
    }
    QSizeF intrinsicSize(QTextDocument *doc, int, const QTextFormat &f) override {
        const QFontMetricsF m(f.toCharFormat().font());
        return QSizeF(m.horizontalAdvance(shown(f)) + 2, m.height());
    }
    void drawObject(QPainter *p, const QRectF &rect, QTextDocument *, int, const QTextFormat &f) override {
        p->save();
        p->setFont(f.toCharFormat().font());
        p->setPen(kit::role(AppColorRole::textPrimaryOrange500, QColor(0xFF4C00)));
        p->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, shown(f));
        p->restore();
    }
};

} // namespace

DescriptionEditorView::DescriptionEditorView(DescriptionEditorController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller), _font(kit::kitFont(16)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _mirror.setDocumentMargin(0);
    _mirror.setUndoRedoEnabled(false);
    _mirror.documentLayout()->registerHandler(dividerObject, new DividerHandler(&_mirror));
    _mirror.documentLayout()->registerHandler(dataUriObject, new DataUriHandler(&_mirror));
    // The owner lays the view out again only when the text's height changes, not on every key.
    connect(_mirror.documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
    // The part of a long text below the first screen is laid out on idle, a slice at a time.
    _idleLayout.setSingleShot(true);
    _idleLayout.setInterval(0);
    connect(&_idleLayout, &QTimer::timeout, this, &DescriptionEditorView::layOutSlice);
    // The mirror is built once the view knows its width, so a long text is laid out once.
    connect(_controller, &DescriptionEditorController::documentChanged, this,
            [this](const Delta &before, const Delta &change) { applyChange(before, change); });
    connect(_controller, &DescriptionEditorController::selectionChanged, this, [this] {
        update();
        revealCaret();
    });
    connect(_controller, &DescriptionEditorController::toolbarStateChanged, this, qOverload<>(&QWidget::update));
}

DescriptionEditorView::~DescriptionEditorView() = default;

void DescriptionEditorView::setBaseFont(const QFont &font) {
    _font = font;
    _formats.clear();
    if (_built) rebuildMirror();
}

QTextCharFormat DescriptionEditorView::charFormat(const Attributes &a, const Attributes &line) const {
    // Formats repeat all over a long text: each combination is made once.
    const qint64 level = viewHeaderOf(line);
    QString key = QString::number(level);
    for (const auto &[k, v] : a)
        if (k != QStringLiteral("token") && k != QStringLiteral("list") && k != QStringLiteral("header"))
            key += QLatin1Char('|') + k + QLatin1Char('=') + delta::valueText(v);
    if (auto it = _formats.constFind(key); it != _formats.constEnd()) return *it;
    QTextCharFormat f;
    QFont font = _font;
    switch (level) {
    case 1: font = kit::kitFont(24, 600); break;
    case 2: font = kit::kitFont(20, 600); break;
    case 3: font = kit::kitFont(18, 600); break;
    default: break;
    }
    if (viewIsTrue(a, "bold")) font.setWeight(QFont::Bold);
    if (viewIsTrue(a, "italic")) font.setItalic(true);
    if (viewIsTrue(a, "underline")) font.setUnderline(true);
    if (viewIsTrue(a, "strike")) font.setStrikeOut(true);
    f.setFont(font);
    f.setForeground(kit::role(AppColorRole::highContrastText, kit::textColor()));
    if (viewAttrText(a, QStringLiteral("background"))) f.setBackground(QColor(QStringLiteral("#33ff4c00")));
    if (viewAttrText(a, QStringLiteral("link"))) {
        f.setForeground(kit::role(AppColorRole::textPrimaryOrange500, QColor(0xFF4C00)));
        f.setFontUnderline(true);
    }
    _formats.insert(key, f);
    return f;
}

QTextBlockFormat DescriptionEditorView::blockFormat(const Attributes &line, bool rightToLeft) const {
    QTextBlockFormat b;
    if (viewAttrText(line, QStringLiteral("list"))) b.setLeftMargin(listIndent);
    b.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
    // The direction is given, not found: left open, the mirror reads each later line's text
    // again whenever an earlier line changes.
    b.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    return b;
}

void DescriptionEditorView::ensureMirror(int width) const {
    if (_built) return;
    auto *self = const_cast<DescriptionEditorView *>(this);
    self->_built = true;
    self->_mirror.setTextWidth(std::max(10, width - 2 * _padding));
    self->rebuildMirror();
}

void DescriptionEditorView::rebuildMirror() {
    // Without a page the mirror lays nothing out while the lines go in; the width given back
    // afterwards starts one layout that does the shown part first and the rest on idle.
    const qreal textWidth = _mirror.textWidth();
    _mirror.setPageSize(QSizeF(0, 0));
    _mirror.clear();
    QTextCursor c(&_mirror);
    c.beginEditBlock();
    const Delta &content = _controller->content();
    // Each line's runs take the line's heading size, so lines are written once their newline's
    // attributes are known.
    const auto lines = DescriptionMarkdownAdapter::exportLines(content, content.length() - 1);
    bool first = true;
    const Attributes listLine{{QStringLiteral("list"), QStringLiteral("bullet")}};
    const QTextBlockFormat blocks[2][2] = {{blockFormat({}, false), blockFormat({}, true)},
                                           {blockFormat(listLine, false), blockFormat(listLine, true)}};
    for (const auto &line : lines) {
        QString lineText;
        for (const Op &op : line.body.ops())
            if (!op.embed) lineText += op.text;
        const QTextBlockFormat &bf =
                blocks[line.attributes.count(QStringLiteral("list")) ? 1 : 0][lineText.isRightToLeft() ? 1 : 0];
        const QTextCharFormat cf = charFormat({}, line.attributes);
        if (first) {
            c.setBlockFormat(bf);
            c.setBlockCharFormat(cf);
        } else {
            c.insertBlock(bf, cf);
        }
        first = false;
        for (const Op &op : line.body.ops()) {
            QTextCharFormat f = charFormat(op.attributes, line.attributes);
            if (op.embed) {
                markEmbed(f, op);
                c.insertText(QString(QChar::ObjectReplacementCharacter), f);
            } else {
                c.insertText(op.text, f);
            }
        }
    }
    c.endEditBlock();
    _mirror.setTextWidth(textWidth);
    if (!isLaidOut()) _idleLayout.start();
    updateGeometry();
    update();
}

void DescriptionEditorView::applyChange(const Delta &, const Delta &change) {
    if (!_built) return; // built later from the content as it is then
    QTextCursor c(&_mirror);
    c.beginEditBlock();
    qint64 at = 0;
    qint64 first = -1, last = 0;
    for (const Op &op : change.ops()) {
        if (op.isRetain()) {
            if (!op.attributes.empty()) {
                if (first < 0) first = at;
                last = at + op.count;
            }
            at += op.count;
        } else if (op.isDelete()) {
            if (first < 0) first = at;
            c.setPosition(int(at));
            c.setPosition(int(std::min<qint64>(at + op.count, _mirror.characterCount() - 1)), QTextCursor::KeepAnchor);
            c.removeSelectedText();
            last = std::max(last, at);
        } else {
            if (first < 0) first = at;
            c.setPosition(int(at));
            if (op.embed) {
                QTextCharFormat f;
                markEmbed(f, op);
                c.insertText(QString(QChar::ObjectReplacementCharacter), f);
            } else {
                c.insertText(op.text);
            }
            at += op.length();
            last = std::max(last, at);
        }
    }
    // One edit block: the mirror lays the changed lines out once.
    if (first >= 0) refreshBlocks(first, std::max(first, last));
    c.endEditBlock();
    update();
}

void DescriptionEditorView::refreshBlocks(qint64 from, qint64 to) {
    const Delta &content = _controller->content();
    QTextBlock block = _mirror.findBlock(int(from));
    QTextCursor c(&_mirror);
    c.beginEditBlock();
    while (block.isValid() && block.position() <= to) {
        const qint64 start = block.position();
        const qint64 newline = start + block.length() - 1;
        const Delta lineContent = content.slice(start, newline + 1);
        Attributes lineAttrs;
        if (!lineContent.isEmpty()) lineAttrs = lineContent.ops().last().attributes;
        c.setPosition(int(start));
        c.setBlockFormat(blockFormat(lineAttrs, block.text().isRightToLeft()));
        c.setBlockCharFormat(charFormat({}, lineAttrs));
        qint64 p = start;
        for (const Op &op : lineContent.ops()) {
            qint64 len = op.length();
            if (p + len > newline) len = newline - p; // the newline itself is the block's end
            if (len > 0) {
                QTextCharFormat f = charFormat(op.attributes, lineAttrs);
                if (op.embed) {
                    markEmbed(f, op);
                }
                c.setPosition(int(p));
                c.setPosition(int(p + len), QTextCursor::KeepAnchor);
                c.setCharFormat(f);
            }
            p += op.length();
        }
        block = block.next();
    }
    c.endEditBlock();
}

int DescriptionEditorView::laidOutBlockCount() const {
    // The mirror lays a long text out from the top, part by part: the blocks laid out so far
    // come first, so the count is found by halving.
    const auto laidOut = [this](int number) {
        const QTextBlock b = _mirror.findBlockByNumber(number);
        return b.layout() && b.layout()->lineCount() > 0;
    };
    const int count = _mirror.blockCount();
    if (laidOut(count - 1)) return count;
    int lo = 0, hi = count - 1; // laidOut(hi) is false
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (laidOut(mid)) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

qreal DescriptionEditorView::textHeight() const {
    const int count = _mirror.blockCount();
    const int done = laidOutBlockCount();
    auto *layout = _mirror.documentLayout();
    if (done == count) return layout->documentSize().height();
    // Part of a long text is still to be laid out: the height so far, and the lines not yet
    // laid out at the average height of those that are. The owner gets the true height as the
    // layout goes on.
    if (done == 0) return count * QFontMetricsF(_font).lineSpacing();
    const qreal bottom = layout->blockBoundingRect(_mirror.findBlockByNumber(done - 1)).bottom();
    return bottom + (count - done) * (bottom / done);
}

bool DescriptionEditorView::isLaidOut() const { return laidOutBlockCount() == _mirror.blockCount(); }

void DescriptionEditorView::layOutSlice() {
    // Some 200 lines at a time (a few milliseconds), so a key pressed meanwhile hardly waits.
    const int done = laidOutBlockCount();
    const int count = _mirror.blockCount();
    if (done >= count) return;
    _mirror.documentLayout()->blockBoundingRect(_mirror.findBlockByNumber(std::min(count - 1, done + 200)));
    if (!isLaidOut()) _idleLayout.start();
}

QTextBlock DescriptionEditorView::firstBlockBelow(qreal y) const {
    // Blocks stand in order down the page: the first one whose bottom is below y, by halving
    // over the blocks laid out so far (asking for a later block's place would lay it out).
    auto *layout = _mirror.documentLayout();
    int lo = 0, hi = std::max(0, laidOutBlockCount() - 1);
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (layout->blockBoundingRect(_mirror.findBlockByNumber(mid)).bottom() <= y) lo = mid + 1;
        else hi = mid;
    }
    return _mirror.findBlockByNumber(lo);
}

QSize DescriptionEditorView::sizeHint() const { return QSize(400, heightForWidth(width() > 0 ? width() : 400)); }
QSize DescriptionEditorView::minimumSizeHint() const { return QSize(100, 24); }

int DescriptionEditorView::heightForWidth(int w) const {
    ensureMirror(w);
    // The width asked for is the width the view is about to get: the mirror keeps it.
    auto *doc = const_cast<QTextDocument *>(&_mirror);
    const qreal tw = std::max(10, w - 2 * _padding);
    if (doc->textWidth() != tw) {
        // A long text keeps its width until the view gets the new one (each new width lays it
        // out again from the top): meanwhile its height is scaled to the width asked for.
        if (doc->characterCount() > longTextCharacters) {
            const qreal scaled = textHeight() * doc->textWidth() / tw;
            return std::max(24, int(std::ceil(scaled)) + 2 * _padding);
        }
        doc->setTextWidth(tw);
    }
    const int h = int(std::ceil(textHeight())) + 2 * _padding;
    return std::max(24, h);
}

void DescriptionEditorView::resizeEvent(QResizeEvent *e) {
    ensureMirror(width());
    const qreal tw = std::max(10, width() - 2 * _padding);
    if (_mirror.textWidth() != tw) {
        _mirror.setTextWidth(tw);
        if (!isLaidOut()) _idleLayout.start();
    }
    QWidget::resizeEvent(e);
}

qint64 DescriptionEditorView::positionAt(const QPoint &point) const {
    ensureMirror(width());
    const QPointF p = QPointF(point) - documentOrigin();
    const int pos = _mirror.documentLayout()->hitTest(p, Qt::FuzzyHit);
    return std::clamp<qint64>(pos < 0 ? _mirror.characterCount() - 1 : pos, 0, _mirror.characterCount() - 1);
}

QRect DescriptionEditorView::caretRect() const {
    ensureMirror(width());
    const qint64 pos = _controller->selection().extent;
    const QTextBlock block = _mirror.findBlock(int(pos));
    if (!block.isValid() || !block.layout()) return {};
    const QRectF br = _mirror.documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineForTextPosition(int(pos - block.position()));
    if (!line.isValid()) return QRect(QPoint(int(br.left()), int(br.top())) + documentOrigin().toPoint(), QSize(1, 20));
    const qreal x = line.cursorToX(int(pos - block.position()));
    return QRectF(br.left() + x + _padding, br.top() + line.y() + _padding, 1, line.height()).toAlignedRect();
}

void DescriptionEditorView::paintEvent(QPaintEvent *event) {
    ensureMirror(width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(documentOrigin());
    // Only the exposed part is drawn: a long text sits in a scrolling window.
    const QRectF clip = QRectF(event->rect()).translated(-documentOrigin());
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = clip;
    ctx.cursorPosition = hasFocus() ? int(_controller->selection().extent) : -1;
    ctx.palette = palette();
    ctx.palette.setColor(QPalette::Text, kit::role(AppColorRole::highContrastText, kit::textColor()));
    const DescriptionSelection s = _controller->selection();
    if (!s.isCollapsed()) {
        QAbstractTextDocumentLayout::Selection sel;
        sel.cursor = QTextCursor(&_mirror);
        sel.cursor.setPosition(int(s.start()));
        sel.cursor.setPosition(int(s.end()), QTextCursor::KeepAnchor);
        sel.format.setBackground(
                kit::withOpacity(kit::role(AppColorRole::textPrimaryOrange500, QColor(0xFF4C00)), 0.2));
        ctx.selections.push_back(sel);
    }
    _mirror.documentLayout()->draw(&p, ctx);
    // List markers in the left margin: bullets, numbers and check boxes.
    const auto &markers = _controller->listMarkers();
    const Delta &content = _controller->content();
    Q_UNUSED(content);
    for (QTextBlock b = firstBlockBelow(clip.top()); b.isValid(); b = b.next()) {
        if (_mirror.documentLayout()->blockBoundingRect(b).top() > clip.bottom()) break;
        if (b.blockFormat().leftMargin() < listIndent) continue;
        const qint64 nl = b.position() + b.length() - 1;
        const auto kind = viewAttrText(_controller->lineAttributes(nl), QStringLiteral("list"));
        if (!kind) continue;
        const QRectF br = _mirror.documentLayout()->blockBoundingRect(b);
        const QTextLine line = b.layout()->lineCount() > 0 ? b.layout()->lineAt(0) : QTextLine();
        const qreal lh = line.isValid() ? line.height() : 20;
        const qreal ascent = line.isValid() ? line.ascent() : 15;
        const QRectF lead(br.left(), br.top(), listIndent, lh);
        p.setFont(_font);
        p.setPen(kit::role(AppColorRole::highContrastText, kit::textColor()));
        if (*kind == u"bullet") {
            p.drawText(QPointF(lead.left() + 6, lead.top() + ascent), QStringLiteral("\u2022"));
        } else if (*kind == u"ordered") {
            auto m = markers.find(nl);
            const QString text = m != markers.end() ? m->second : QStringLiteral("1.");
            QFont small = _font;
            if (QFontMetrics(small).horizontalAdvance(text) > listIndent - 2)
                small.setPixelSize(std::max(8, _font.pixelSize() * 2 / 3));
            p.setFont(small);
            p.drawText(QRectF(lead.left(), lead.top(), listIndent - 4, lh), Qt::AlignRight | Qt::AlignVCenter, text);
        } else {
            const bool checked = *kind == u"checked";
            const QRectF box(lead.left() + 2, lead.top() + (lh - 16) / 2, 16, 16);
            QPainterPath path;
            path.addRoundedRect(box, 2, 2);
            if (checked) {
                p.fillPath(path, kit::role(AppColorRole::textPrimaryOrange500, QColor(0xFF4C00)));
                p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.drawPolyline(QPolygonF({box.topLeft() + QPointF(4, 8.5), box.topLeft() + QPointF(7, 11.5),
                                          box.topLeft() + QPointF(12, 5)}));
            } else {
                p.setPen(QPen(kit::role(AppColorRole::textLightGray, QColor(0xAFB0BC)), 1.2));
                p.drawPath(path);
            }
        }
    }
}

void DescriptionEditorView::revealCaret() {
    if (!hasFocus() || !_controller->selection().isCollapsed()) return;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            if (!area->widget()) return;
            const QRect r = caretRect();
            const QPoint inArea = mapTo(area->widget(), r.topLeft());
            const bool ahead = r.top() >= height() || inArea.y() >= area->widget()->height() ||
                    inArea.y() >= area->viewport()->height() + area->verticalScrollBar()->maximum();
            if (ahead && _revealTries < 3) {
                // The caret went past the height the owner knows (a jump into the part of a long
                // text laid out only now): shown once the owner has laid the view out again.
                ++_revealTries;
                updateGeometry();
                QMetaObject::invokeMethod(this, [this] { revealCaret(); }, Qt::QueuedConnection);
                return;
            }
            _revealTries = 0;
            area->ensureVisible(inArea.x(), inArea.y() + r.height() / 2, 0, r.height() / 2 + _bottomInset);
            return;
        }
    }
}

bool DescriptionEditorView::handleShortcut(QKeyEvent *e) {
    const Qt::KeyboardModifiers m = e->modifiers();
    const bool ctrl = m.testFlag(Qt::ControlModifier) != m.testFlag(Qt::MetaModifier); // one of them, not both
    if (!ctrl || m.testFlag(Qt::AltModifier)) return false;
    const bool shift = m.testFlag(Qt::ShiftModifier);
    // The editor's combinations (with Ctrl or Meta); nothing bound to the swallowed ones.
    struct Shortcut {
        int key;
        bool shift;
        std::optional<MarkdownEditAction> action;
    };
    static const Shortcut table[] = {
            {Qt::Key_B, false, MarkdownEditAction::bold},
            {Qt::Key_I, false, MarkdownEditAction::italic},
            {Qt::Key_U, false, MarkdownEditAction::underline},
            {Qt::Key_S, true, MarkdownEditAction::strikethrough},
            {Qt::Key_K, false, MarkdownEditAction::link},
            {Qt::Key_1, false, MarkdownEditAction::h1},
            {Qt::Key_2, false, MarkdownEditAction::h2},
            {Qt::Key_3, false, MarkdownEditAction::h3},
            {Qt::Key_L, true, MarkdownEditAction::unorderedList},
            {Qt::Key_O, true, MarkdownEditAction::orderedList},
            {Qt::Key_C, true, MarkdownEditAction::taskList},
            {Qt::Key_QuoteLeft, false, std::nullopt},
            {Qt::Key_AsciiTilde, true, std::nullopt},
            {Qt::Key_B, true, std::nullopt},
            {Qt::Key_M, false, std::nullopt},
            {Qt::Key_M, true, std::nullopt},
            {Qt::Key_0, false, std::nullopt},
            {Qt::Key_4, false, std::nullopt},
            {Qt::Key_5, false, std::nullopt},
            {Qt::Key_6, false, std::nullopt},
    };
    std::optional<MarkdownEditAction> action;
    bool swallow = false;
    for (const Shortcut &sc : table)
        if (sc.key == e->key() && sc.shift == shift) {
            action = sc.action;
            swallow = true;
            break;
        }
    if (action) {
        auto task = _controller->handleAction(*action);
        Q_UNUSED(task);
        return true;
    }
    return swallow;
}

void DescriptionEditorView::moveCaret(int operation, bool extend, int count) {
    QTextCursor c(&_mirror);
    const DescriptionSelection s = _controller->selection();
    c.setPosition(int(s.extent));
    c.movePosition(QTextCursor::MoveOperation(operation), QTextCursor::MoveAnchor, count);
    const qint64 to = c.position();
    if (extend) _controller->updateSelection({s.base, to});
    else if (!s.isCollapsed() && (operation == QTextCursor::Left || operation == QTextCursor::Right))
        _controller->updateSelection(operation == QTextCursor::Left ? DescriptionSelection{s.start(), s.start()}
                                                                    : DescriptionSelection{s.end(), s.end()});
    else _controller->updateSelection({to, to});
}

void DescriptionEditorView::deleteBackward() {
    const DescriptionSelection s = _controller->selection();
    if (!s.isCollapsed()) _controller->replaceText(s.start(), s.end() - s.start(), QString());
    else if (s.extent > 0) {
        QTextCursor c(&_mirror);
        c.setPosition(int(s.extent));
        c.movePosition(QTextCursor::PreviousCharacter);
        _controller->replaceText(c.position(), s.extent - c.position(), QString());
    }
}

void DescriptionEditorView::deleteForward() {
    const DescriptionSelection s = _controller->selection();
    if (!s.isCollapsed()) _controller->replaceText(s.start(), s.end() - s.start(), QString());
    else if (s.extent < _controller->document().length() - 1) {
        QTextCursor c(&_mirror);
        c.setPosition(int(s.extent));
        c.movePosition(QTextCursor::NextCharacter);
        _controller->replaceText(s.extent, c.position() - s.extent, QString());
    }
}

void DescriptionEditorView::copySelection(bool cut) {
    if (!_controller->hasCopyableSelection()) return;
    QString text = _controller->selectedText();
    text.remove(QChar(delta::embedChar));
    QGuiApplication::clipboard()->setText(text);
    if (cut) deleteBackward();
}

void DescriptionEditorView::paste() {
    QString text = QGuiApplication::clipboard()->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.remove(QChar(delta::embedChar));
    if (text.isEmpty()) return;
    const DescriptionSelection s = _controller->selection();
    _controller->replaceText(s.start(), s.end() - s.start(), text);
}

void DescriptionEditorView::keyPressEvent(QKeyEvent *e) {
    ensureMirror(width());
    try {
        const DescriptionSelection s = _controller->selection();
        const bool shift = e->modifiers().testFlag(Qt::ShiftModifier);
        const bool ctrl = e->modifiers().testFlag(Qt::ControlModifier) || e->modifiers().testFlag(Qt::MetaModifier);
        if (e->matches(QKeySequence::Undo)) return void(_controller->undo());
        if (e->matches(QKeySequence::Redo) || (ctrl && shift && e->key() == Qt::Key_Z))
            return void(_controller->redo());
        if (e->matches(QKeySequence::Copy)) return copySelection(false);
        if (e->matches(QKeySequence::Cut)) return copySelection(true);
        if (e->matches(QKeySequence::Paste)) return paste();
        if (e->matches(QKeySequence::SelectAll))
            return _controller->updateSelection({0, _controller->document().length() - 1});
        if (handleShortcut(e)) return;
        switch (e->key()) {
        case Qt::Key_Backspace: return deleteBackward();
        case Qt::Key_Delete: return deleteForward();
        case Qt::Key_Return:
        case Qt::Key_Enter: return _controller->replaceText(s.start(), s.end() - s.start(), QStringLiteral("\n"));
        case Qt::Key_Left: return moveCaret(ctrl ? QTextCursor::PreviousWord : QTextCursor::Left, shift);
        case Qt::Key_Right: return moveCaret(ctrl ? QTextCursor::NextWord : QTextCursor::Right, shift);
        case Qt::Key_Up: return moveCaret(QTextCursor::Up, shift);
        case Qt::Key_Down: return moveCaret(QTextCursor::Down, shift);
        case Qt::Key_Home: return moveCaret(ctrl ? QTextCursor::Start : QTextCursor::StartOfLine, shift);
        case Qt::Key_End: return moveCaret(ctrl ? QTextCursor::End : QTextCursor::EndOfLine, shift);
        case Qt::Key_Escape: e->ignore(); return;
        default: break;
        }
        const QString text = e->text();
        if (!text.isEmpty() && !ctrl && text.at(0).isPrint()) {
            _controller->replaceText(s.start(), s.end() - s.start(), text);
            return;
        }
        e->ignore();
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error in keyPressEvent [DescriptionMarkdownEditorState]"),
                       QString::fromUtf8(ex.what()));
    }
}

std::vector<DescriptionEditorView::MenuCommand> DescriptionEditorView::contextMenuCommands() const {
    std::vector<MenuCommand> out;
    if (_controller->hasCopyableSelection()) {
        out.push_back(MenuCommand::cut);
        out.push_back(MenuCommand::copy);
    }
    if (!QGuiApplication::clipboard()->text().isEmpty()) out.push_back(MenuCommand::paste);
    if (_controller->document().length() > 1) out.push_back(MenuCommand::selectAll);
    return out;
}

void DescriptionEditorView::runMenuCommand(MenuCommand command) {
    try {
        switch (command) {
        case MenuCommand::cut: return copySelection(true);
        case MenuCommand::copy: return copySelection(false);
        case MenuCommand::paste: return paste();
        case MenuCommand::selectAll: return _controller->updateSelection({0, _controller->document().length() - 1});
        }
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error in _buildContextMenu [DescriptionMarkdownEditorState]"),
                       QString::fromUtf8(ex.what()));
    }
}

QCoro::Task<> DescriptionEditorView::showContextMenu(QPoint at) {
    QPointer<DescriptionEditorView> self(this);
    const std::vector<MenuCommand> commands = contextMenuCommands();
    kit::OverlayHost *host = kit::OverlayHost::of(this);
    if (commands.empty() || !host) co_return;
    static const char *const keys[] = {"md_menu_cut", "md_menu_copy", "md_menu_paste", "md_menu_select_all"};
    std::vector<kit::MenuActionEntry> entries;
    for (const MenuCommand c : commands) {
        kit::MenuActionEntry e;
        e.label = kit::loc(QString::fromLatin1(keys[int(c)]));
        e.value = int(c);
        entries.push_back(std::move(e));
    }
    const QPoint p = host->toLayer(this, at);
    QPointer<QWidget> layer(host->layer());
    Q_EMIT menuOpened();
    // The menu's top left corner at the pointer (a menu hangs 8 below its anchor's bottom, right-aligned).
    constexpr double menuWidth = 220;
    Completer<QVariant> chosen =
            kit::showGlassMenu(QRectF(p.x(), p.y() - 8, menuWidth, 0), this, std::move(entries), menuWidth);
    const QVariant v = co_await chosen;
    if (!self) co_return;
    // The focus comes back from the menu; a click elsewhere that closed it keeps its own.
    QWidget *focused = QApplication::focusWidget();
    if (v.isValid() || !focused || (layer && layer->isAncestorOf(focused))) setFocus(Qt::OtherFocusReason);
    if (v.isValid()) runMenuCommand(MenuCommand(v.toInt()));
    Q_EMIT menuClosed();
}

void DescriptionEditorView::contextMenuEvent(QContextMenuEvent *e) {
    e->accept();
    auto task = showContextMenu(e->pos());
    Q_UNUSED(task);
}

void DescriptionEditorView::mousePressEvent(QMouseEvent *e) {
    ensureMirror(width());
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    const QPointF local = QPointF(e->position()) - documentOrigin();
    // A click on a check box in the margin ticks it.
    const int hit = _mirror.documentLayout()->hitTest(local, Qt::FuzzyHit);
    const QTextBlock block = _mirror.findBlock(std::max(0, hit));
    if (block.isValid()) {
        const QRectF br = _mirror.documentLayout()->blockBoundingRect(block);
        const qint64 nl = block.position() + block.length() - 1;
        const auto kind = viewAttrText(_controller->lineAttributes(nl), QStringLiteral("list"));
        if ((kind == QStringLiteral("checked") || kind == QStringLiteral("unchecked")) &&
            local.x() < br.left() + listIndent && local.y() >= br.top() && local.y() < br.top() + 24) {
            _controller->toggleCheckAt(nl);
            return;
        }
    }
    const qint64 pos = positionAt(e->position().toPoint());
    const DescriptionSelection s = _controller->selection();
    _controller->updateSelection(e->modifiers().testFlag(Qt::ShiftModifier) ? DescriptionSelection{s.base, pos}
                                                                            : DescriptionSelection{pos, pos});
    _selecting = true;
}

void DescriptionEditorView::mouseMoveEvent(QMouseEvent *e) {
    if (!_selecting || !(e->buttons() & Qt::LeftButton)) return;
    const DescriptionSelection s = _controller->selection();
    _controller->updateSelection({s.base, positionAt(e->position().toPoint())});
}

void DescriptionEditorView::mouseDoubleClickEvent(QMouseEvent *e) {
    QTextCursor c(&_mirror);
    c.setPosition(int(positionAt(e->position().toPoint())));
    c.select(QTextCursor::WordUnderCursor);
    _controller->updateSelection({c.anchor(), c.position()});
}

void DescriptionEditorView::inputMethodEvent(QInputMethodEvent *e) {
    ensureMirror(width());
    try {
        _preedit = e->preeditString();
        _controller->setComposing(!_preedit.isEmpty());
        if (!e->commitString().isEmpty() || e->replacementLength() > 0) {
            const DescriptionSelection s = _controller->selection();
            const qint64 start = std::max<qint64>(0, s.start() + e->replacementStart());
            const qint64 length = (s.end() - s.start()) + e->replacementLength();
            _controller->replaceText(start, length, e->commitString());
        }
        update();
        e->accept();
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error in inputMethodEvent [DescriptionMarkdownEditorState]"),
                       QString::fromUtf8(ex.what()));
    }
}

QVariant DescriptionEditorView::inputMethodQuery(Qt::InputMethodQuery q) const {
    ensureMirror(width());
    switch (q) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: return caretRect();
    case Qt::ImFont: return _font;
    case Qt::ImCursorPosition: {
        const qint64 pos = _controller->selection().extent;
        return int(pos - _mirror.findBlock(int(pos)).position());
    }
    case Qt::ImSurroundingText: return _mirror.findBlock(int(_controller->selection().extent)).text();
    case Qt::ImAnchorPosition: {
        const qint64 pos = _controller->selection().base;
        return int(pos - _mirror.findBlock(int(pos)).position());
    }
    default: return QWidget::inputMethodQuery(q);
    }
}

void DescriptionEditorView::focusInEvent(QFocusEvent *e) {
    QWidget::focusInEvent(e);
    update();
    Q_EMIT focusChanged(true);
}

void DescriptionEditorView::focusOutEvent(QFocusEvent *e) {
    QWidget::focusOutEvent(e);
    _selecting = false;
    update();
    Q_EMIT focusChanged(false);
}

} // namespace vel

#include "description_editor_view.moc"
