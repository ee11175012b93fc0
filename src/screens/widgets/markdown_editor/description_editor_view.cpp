#include "screens/widgets/markdown_editor/description_editor_view.h"

#include "core/async/release.h"
#include "core/services/markdown/markdown_rich_text.h"
#include "core/services/markdown/markdown_text_service.h"
#include "core/utils/logger/logger.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/overlays/glass_menu.h"
#include "screens/widgets/markdown_editor/description_text_style.h"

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
#include <map>

namespace vel {

using delta::Attributes;
using delta::Delta;
using delta::Op;

namespace {

// The mirror's text for a run of the document: the text layout would end a paragraph at a carriage
// return and at U+2029 (and take "\r\n" as one), where the document's line goes on. A carriage
// return (the one of a stored "\r\n") shows as nothing, U+2029 as a line break inside the line, so
// every document character stays one mirror character.
QString shownInMirror(const QString &text) {
    if (!text.contains(u'\r') && !text.contains(QChar::ParagraphSeparator)) return text;
    QString out = text;
    out.replace(u'\r', QChar(0x200B));
    out.replace(QChar::ParagraphSeparator, QChar::LineSeparator);
    return out;
}

constexpr int dividerObject = QTextFormat::UserObject + 11;
constexpr int dataUriObject = QTextFormat::UserObject + 12;
constexpr int embedDataProperty = QTextFormat::UserProperty + 20;
constexpr int embedMarkupProperty = QTextFormat::UserProperty + 21;
constexpr int listKindProperty = QTextFormat::UserProperty + 22;
// The number an ordered line shows ("12."), and the width its marker takes in front of the text.
constexpr int listNumberProperty = QTextFormat::UserProperty + 23;
constexpr int markerWidthProperty = QTextFormat::UserProperty + 24;
// Above this many characters the mirror is laid out from the top down as it is shown, the rest
// on idle.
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
        return QSizeF(std::max(10.0, doc->textWidth() - 2), 1 + 2 * MarkdownEmbedMetrics::dividerMargin);
    }
    void drawObject(QPainter *p, const QRectF &rect, QTextDocument *, int, const QTextFormat &) override {
        p->save();
        p->setPen(QPen(kit::role(AppColorRole::markdownDivider, QColor(0xAF, 0xB0, 0xBC)), 1));
        const qreal y = rect.top() + rect.height() / 2;
        p->drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
        p->restore();
    }
};

// A data-URI image or link: its markup rendered as the description shows it (its link text or a
// picture sign), in the style the editor gives its place. Only what the markup makes a link is
// drawn as one: a picture's text is plain text, as it is once stored and shown again.
class DataUriHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    // The rendered markup, made once for each markup and style.
    QTextDocument *shown(const QTextFormat &f) {
        const QTextCharFormat style = f.toCharFormat();
        QTextCharFormat base;
        base.setFont(style.font());
        base.setForeground(style.foreground());
        const QString markup = f.property(embedMarkupProperty).toString();
        const QString key =
                markup + QChar(0) + base.font().key() + QChar(0) + base.foreground().color().name(QColor::HexArgb);
        if (auto it = _shown.find(key); it != _shown.end()) return it->second.get();
        if (_shown.size() >= kKept) _shown.clear();
        // Links look as the editor's own links do.
        MarkdownTheme theme;
        theme.textMaterialBlue = kit::role(AppColorRole::textPrimaryOrange500, QColor(0xFF4C00));
        theme.backgroundPrimaryOrange500 = kit::role(AppColorRole::backgroundPrimaryOrange500, QColor(0xFFFF9500));
        const auto built = MarkdownTextService::buildWithHitMap(markup, theme, MarkdownBuildOptions{true, true, false});
        auto doc = std::make_unique<QTextDocument>();
        doc->setDocumentMargin(0);
        doc->setUndoRedoEnabled(false);
        doc->setDefaultFont(base.font());
        QTextCursor c(doc.get());
        QString text;
        for (const auto &span : built.spans) text += span.plainText();
        if (text.isEmpty()) c.insertText(QStringLiteral("\U0001F5BC"), base);
        else MarkdownRichText::write(c, built.spans, base, theme);
        QTextDocument *out = doc.get();
        _shown.emplace(key, std::move(doc));
        return out;
    }
    // An object stands on the line's baseline: a one-line markup is as tall as its font's ascent
    // and is drawn with its own baseline there, so its text lines up with the text around it and
    // the line keeps the height of a line of text.
    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &f) override {
        const QFontMetricsF m(f.toCharFormat().font());
        QTextDocument *doc = shown(f);
        const qreal height = doc->blockCount() > 1 ? doc->size().height() : m.ascent();
        return QSizeF(doc->idealWidth() + 2, height);
    }
    void drawObject(QPainter *p, const QRectF &rect, QTextDocument *, int, const QTextFormat &f) override {
        QTextDocument *doc = shown(f);
        p->save();
        qreal top = rect.top() + (rect.height() - doc->size().height()) / 2;
        if (doc->blockCount() == 1) {
            doc->documentLayout()->documentSize(); // lays the markup out
            const QTextLayout *layout = doc->firstBlock().layout();
            if (layout && layout->lineCount() > 0) {
                const QTextLine line = layout->lineAt(0);
                top = rect.bottom() - (layout->position().y() + line.y() + line.ascent());
            }
        }
        p->translate(rect.left(), top);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.palette.setColor(QPalette::Text, f.toCharFormat().foreground().color());
        doc->documentLayout()->draw(p, ctx);
        p->restore();
    }

private:
    static constexpr size_t kKept = 256;
    std::map<QString, std::unique_ptr<QTextDocument>> _shown;
};

} // namespace

QString DescriptionEditorView::embedText(const Op &op) const {
    if (op.embed->type != QStringLiteral("description-data-uri")) return QString(QChar(delta::embedChar));
    const QString markup = DescriptionMarkdownAdapter::markdownForDataUriEmbed(op.embed->data, op.attributes);
    if (auto it = _embedTexts.find(markup); it != _embedTexts.end()) return it->second;
    if (_embedTexts.size() >= 256) _embedTexts.clear();
    const auto built =
            MarkdownTextService::buildWithHitMap(markup, MarkdownTheme{}, MarkdownBuildOptions{true, true, false});
    QString text;
    for (const auto &span : built.spans) text += span.plainText();
    if (text.isEmpty()) text = QStringLiteral("\U0001F5BC");
    return _embedTexts.emplace(markup, text).first->second;
}

std::optional<QString> DescriptionEditorView::widgetText() const {
    // (While a long paste goes in, what the view showed before it.)
    if (_pasting) return _pastePlain;
    QString out;
    for (const Op &op : _controller->document().content().ops()) {
        if (!op.isInsert()) continue;
        if (op.embed) out += embedText(op);
        else out += op.text;
    }
    return out;
}

int DescriptionEditorView::widgetCaret() const {
    const qint64 caret = (_pasting ? _pasteSelection : _controller->selection()).extent;
    if (_pasting) return int(caret);
    // The document's offset in the text read out: an embed before it counts as its text.
    qint64 at = 0, shown = 0;
    for (const Op &op : _controller->document().content().ops()) {
        if (!op.isInsert() || at >= caret) continue;
        if (op.embed) {
            shown += embedText(op).size();
            ++at;
            continue;
        }
        const qint64 take = std::min<qint64>(op.text.size(), caret - at);
        at += take;
        shown += take;
    }
    return int(shown + std::max<qint64>(0, caret - at));
}

DescriptionEditorView::DescriptionEditorView(DescriptionEditorController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller), _font(description_style::bodyFont()) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The chunks of a long text below the first screen are laid out on idle, one at a time.
    _idleLayout.setSingleShot(true);
    _idleLayout.setInterval(0);
    connect(&_idleLayout, &QTimer::timeout, this, &DescriptionEditorView::layOutSlice);
    _geometryLater.setSingleShot(true);
    _geometryLater.setInterval(100);
    connect(&_geometryLater, &QTimer::timeout, this, [this] { updateGeometry(); });
    // The mirror is built once the view knows its width, so a long text is laid out once.
    connect(_controller, &DescriptionEditorController::documentChanged, this, [this](const Delta &change) {
        applyChange(change);
        widgetTextChanged();
    });
    connect(_controller, &DescriptionEditorController::selectionChanged, this, [this] {
        update();
        revealCaret();
        widgetCaretMoved();
    });
    connect(_controller, &DescriptionEditorController::toolbarStateChanged, this, qOverload<>(&QWidget::update));
    connect(_controller, &DescriptionEditorController::listMarkersChanged, this, [this] { refreshMarkers(); });
    attachAccessibility(this);
}

void DescriptionEditorView::refreshMarkers() {
    // A number that changed width moves its line's text: those lines take the new width.
    if (!_built) return;
    bool any = false;
    for (const auto &[nl, number] : _controller->listMarkers()) {
        const int k = chunkAt(nl);
        Chunk &chunk = _chunks[k];
        if (!chunk.doc) continue; // written with the numbers of the day when it is first needed
        const QTextBlock block = chunk.doc->findBlock(int(nl - chunk.start));
        if (!block.isValid() || block.blockFormat().stringProperty(listNumberProperty) == number) continue;
        QTextCursor c(block);
        c.setBlockFormat(blockFormat(_controller->lineAttributes(nl), block.text().isRightToLeft(), nl));
        if (chunk.laidOut) chunk.lastHeight = chunk.doc->documentLayout()->documentSize().height();
        any = true;
    }
    if (any) updateTops();
    update();
}

DescriptionEditorView::~DescriptionEditorView() { releaseDocuments(0, int(_chunks.size())); }

void DescriptionEditorView::releaseDocuments(int first, int count) {
    // The laid-out blocks of a text of megabytes take a good part of a second to free together
    // (an editor closed with its window, or a text replaced whole): a few documents go at once,
    // more on the next turns of the loop, a few milliseconds' worth a turn.
    std::vector<std::unique_ptr<QTextDocument>> docs;
    for (int i = first; i < first + count; ++i)
        if (_chunks[i].doc) docs.push_back(std::move(_chunks[i].doc));
    if (docs.size() > releasedAtOnce) async::releaseInSlices(std::move(docs));
}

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

QTextBlockFormat DescriptionEditorView::blockFormat(const Attributes &line, bool rightToLeft, qint64 newline) const {
    QTextBlockFormat b;
    if (const auto kind = viewAttrText(line, QStringLiteral("list"))) {
        // The marker stands after the line's indentation, as in the preview; the first line of
        // the text starts behind it and the lines it wraps onto at the left edge. Read by the
        // painter without asking the document.
        QString number;
        if (*kind == u"ordered") {
            const auto &markers = _controller->listMarkers();
            const auto m = markers.find(newline);
            number = m != markers.end() ? m->second : QStringLiteral("1.");
            b.setProperty(listNumberProperty, number);
        }
        const qreal width = description_style::markerWidth(*kind, number, _font);
        b.setTextIndent(width);
        b.setProperty(markerWidthProperty, width);
        b.setProperty(listKindProperty, *kind);
    }
    // The preview's line boxes: the body's, or 1.3 times a heading's size.
    const qint64 level = viewHeaderOf(line);
    b.setLineHeight(level >= 1 && level <= 3 ? description_style::headingLineHeight(charFormat({}, line).font())
                                             : description_style::bodyLineHeight(),
                    QTextBlockFormat::FixedHeight);
    // The direction is given, not found: left open, the mirror reads each later line's text
    // again whenever an earlier line changes.
    b.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    return b;
}

void DescriptionEditorView::ensureMirror(int width) const {
    if (_built) return;
    auto *self = const_cast<DescriptionEditorView *>(this);
    self->_built = true;
    self->_textWidth = std::max(10, width - 2 * _padding);
    self->rebuildMirror();
}

std::unique_ptr<QTextDocument> DescriptionEditorView::makeChunkDocument() const {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDocumentMargin(0);
    doc->setUndoRedoEnabled(false);
    doc->documentLayout()->registerHandler(dividerObject, new DividerHandler(doc.get()));
    doc->documentLayout()->registerHandler(dataUriObject, new DataUriHandler(doc.get()));
    // Without a page a part lays nothing out until it is asked to (layOutChunk).
    doc->setPageSize(QSizeF(0, 0));
    return doc;
}

std::unique_ptr<QTextDocument> DescriptionEditorView::writeChunk(const QList<DescriptionExportLine> &lines,
                                                                 qsizetype from, qsizetype to, qint64 base) const {
    auto doc = makeChunkDocument();
    QTextCursor c(doc.get());
    c.beginEditBlock();
    // Each line's runs take the line's heading size, so lines are written once their newline's
    // attributes are known.
    for (qsizetype i = from; i < to; ++i) {
        const DescriptionExportLine &line = lines[i];
        QString lineText;
        for (const Op &op : line.body.ops())
            if (!op.embed) lineText += op.text;
        const QTextBlockFormat bf = blockFormat(line.attributes, lineText.isRightToLeft(), base + line.newlineOffset);
        const QTextCharFormat cf = charFormat({}, line.attributes);
        if (i == from) {
            c.setBlockFormat(bf);
            c.setBlockCharFormat(cf);
        } else {
            c.insertBlock(bf, cf);
        }
        for (const Op &op : line.body.ops()) {
            QTextCharFormat f = charFormat(op.attributes, line.attributes);
            if (op.embed) {
                markEmbed(f, op);
                c.insertText(QString(QChar::ObjectReplacementCharacter), f);
            } else {
                c.insertText(shownInMirror(op.text), f);
            }
        }
    }
    c.endEditBlock();
    return doc;
}

QTextDocument *DescriptionEditorView::docOf(const Chunk &chunk) const {
    if (!chunk.doc) {
        const Delta part = _controller->document().slice(chunk.start, chunk.end());
        const auto lines = DescriptionMarkdownAdapter::exportLines(part, part.length() - 1);
        chunk.doc = lines.isEmpty() ? writeChunk({DescriptionExportLine{}}, 0, 1, chunk.start)
                                    : writeChunk(lines, 0, lines.size(), chunk.start);
    }
    return chunk.doc.get();
}

void DescriptionEditorView::rebuildMirror() {
    releaseDocuments(0, int(_chunks.size()));
    _chunks.clear();
    _laidOut = 0;
    rebuildChunks(0, 0, 0, _controller->document().length());
    // A short text is laid out at once; a long one from the top as it is shown, the rest on idle.
    if (_controller->document().length() <= longTextCharacters) ensureLaidOutThrough(int(_chunks.size()) - 1);
    if (!isLaidOut()) _idleLayout.start();
    updateGeometry();
    update();
}

void DescriptionEditorView::rebuildChunks(int first, int count, qint64 from, qint64 to) {
    // The chunks are cut at every hundredth line or so of the plain text; each is written into its
    // document when it is first shown or laid out.
    const QString &plain = _controller->document().plainText();
    to = std::min<qint64>(to, plain.size());
    std::vector<Chunk> built;
    for (qint64 at = from; at < to;) {
        Chunk chunk;
        chunk.start = at;
        while (chunk.lines < chunkLines && at < to) {
            const qsizetype nl = plain.indexOf(u'\n', at);
            at = nl < 0 || nl >= to ? to : nl + 1;
            ++chunk.lines;
        }
        chunk.length = at - chunk.start;
        built.push_back(std::move(chunk));
    }
    if (built.empty()) {
        Chunk chunk;
        chunk.start = from;
        chunk.doc = writeChunk({DescriptionExportLine{}}, 0, 1, from);
        chunk.length = docOf(chunk)->characterCount();
        chunk.lines = 1;
        built.push_back(std::move(chunk));
    }
    // Parts replaced inside the laid-out top stay laid out, so the top stays exact.
    const bool laidOut = first < _laidOut;
    const int oldLaid = _laidOut;
    releaseDocuments(first, count);
    _chunks.erase(_chunks.begin() + first, _chunks.begin() + first + count);
    const int added = int(built.size());
    _chunks.insert(_chunks.begin() + first, std::make_move_iterator(built.begin()),
                   std::make_move_iterator(built.end()));
    if (laidOut && added <= 2) {
        for (int i = first; i < first + added; ++i) layOutChunk(_chunks[i]);
        _laidOut = std::max(oldLaid - count, first) + added;
        while (_laidOut < int(_chunks.size()) && _chunks[_laidOut].laidOut) ++_laidOut;
    } else if (laidOut) {
        // Many new parts (a long paste): laid out from here down on idle, as a long text is when
        // it opens; the parts below them keep their layout.
        _laidOut = first;
        _idleLayout.start();
    }
    updateTops();
}

void DescriptionEditorView::applyChange(const Delta &change) {
    if (!_built) return; // built later from the content as it is then
    // The span of the text before the change that the change reaches.
    qint64 old = 0, lo = -1, hi = -1;
    bool joinsParts = false;
    for (const Op &op : change.ops()) {
        if (op.isInsert()) {
            if (lo < 0) lo = old;
            hi = std::max(hi, old);
        } else if (op.isRetain()) {
            if (!op.attributes.empty()) {
                if (lo < 0) lo = old;
                hi = std::max(hi, old + op.count - 1);
            }
            old += op.count;
        } else {
            if (lo < 0) lo = old;
            hi = std::max(hi, old + op.count - 1);
            // Deleting the last line break of a part joins its last line with the next part's first.
            const int k = chunkAt(old + op.count - 1);
            if (_chunks[k].end() - 1 <= old + op.count - 1 && k + 1 < int(_chunks.size())) joinsParts = true;
            old += op.count;
        }
    }
    if (lo < 0) return;
    // A change that brings many lines (a paste) writes new parts, laid out on idle, rather than
    // growing one part's document by all of them.
    qint64 insertedLines = 0;
    for (const Op &op : change.ops())
        if (op.isInsert() && !op.embed) insertedLines += op.text.count(u'\n');
    const bool manyLines = insertedLines > chunkLines;
    const int k0 = chunkAt(lo);
    int k1 = chunkAt(hi);
    if (joinsParts) k1 = std::min(int(_chunks.size()) - 1, k1 + 1);
    const qint64 shift = change.changeLength();
    const qint64 oldEnd = _chunks[k1].end();
    if (k0 == k1 && !joinsParts && !manyLines && !_chunks[k0].doc) {
        // Inside a part not written yet: it is written from the content as it is when it is needed.
        Chunk &chunk = _chunks[k0];
        chunk.length += shift;
        chunk.lines = int(QStringView(_controller->document().plainText()).mid(chunk.start, chunk.length).count(u'\n'));
        for (size_t i = k0 + 1; i < _chunks.size(); ++i) _chunks[i].start += shift;
        updateTops();
    } else if (k0 == k1 && !joinsParts && !manyLines) {
        // The usual edit: inside one part, which alone lays its lines out again.
        Chunk &chunk = _chunks[k0];
        QTextCursor c(docOf(chunk));
        c.beginEditBlock();
        qint64 at = 0, first = -1, last = 0;
        for (const Op &op : change.ops()) {
            if (op.isRetain()) {
                if (!op.attributes.empty()) {
                    if (first < 0) first = at;
                    last = at + op.count;
                }
                at += op.count;
            } else if (op.isDelete()) {
                if (first < 0) first = at;
                c.setPosition(int(at - chunk.start));
                c.setPosition(int(std::min<qint64>(at + op.count - chunk.start, docOf(chunk)->characterCount() - 1)),
                              QTextCursor::KeepAnchor);
                c.removeSelectedText();
                last = std::max(last, at);
            } else {
                if (first < 0) first = at;
                c.setPosition(int(at - chunk.start));
                if (op.embed) {
                    QTextCharFormat f;
                    markEmbed(f, op);
                    c.insertText(QString(QChar::ObjectReplacementCharacter), f);
                } else {
                    c.insertText(shownInMirror(op.text));
                }
                at += op.length();
                last = std::max(last, at);
            }
        }
        // One edit block: the chunk lays the changed lines out once.
        if (first >= 0) refreshBlocks(chunk, first, std::max(first, last));
        c.endEditBlock();
        chunk.length = docOf(chunk)->characterCount();
        chunk.lines = docOf(chunk)->blockCount();
        for (size_t i = k0 + 1; i < _chunks.size(); ++i) _chunks[i].start += shift;
        if (chunk.lines > 2 * chunkLines) {
            // Grown past twice its size: cut in two again.
            rebuildChunks(k0, 1, chunk.start, chunk.end());
        } else {
            if (chunk.laidOut) chunk.lastHeight = docOf(chunk)->documentLayout()->documentSize().height();
            updateTops();
        }
    } else {
        // Across parts: those parts are written again from the content.
        const qint64 from = _chunks[k0].start;
        for (size_t i = k1 + 1; i < _chunks.size(); ++i) _chunks[i].start += shift;
        rebuildChunks(k0, k1 - k0 + 1, from, oldEnd + shift);
    }
    if (!isLaidOut()) _idleLayout.start();
    update();
}

void DescriptionEditorView::refreshBlocks(Chunk &chunk, qint64 from, qint64 to) {
    const DescriptionDocument &document = _controller->document();
    QTextBlock block = docOf(chunk)->findBlock(int(from - chunk.start));
    QTextCursor c(docOf(chunk));
    c.beginEditBlock();
    while (block.isValid() && chunk.start + block.position() <= to) {
        const qint64 start = chunk.start + block.position();
        const qint64 newline = start + block.length() - 1;
        const Delta lineContent = document.slice(start, newline + 1);
        Attributes lineAttrs;
        if (!lineContent.isEmpty()) lineAttrs = lineContent.ops().last().attributes;
        c.setPosition(block.position());
        c.setBlockFormat(blockFormat(lineAttrs, block.text().isRightToLeft(), newline));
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
                c.setPosition(int(p - chunk.start));
                c.setPosition(int(p + len - chunk.start), QTextCursor::KeepAnchor);
                c.setCharFormat(f);
            }
            p += op.length();
        }
        block = block.next();
    }
    c.endEditBlock();
}

int DescriptionEditorView::chunkAt(qint64 position) const {
    // The last part that starts at or before the position.
    auto it = std::upper_bound(_chunks.begin(), _chunks.end(), position,
                               [](qint64 p, const Chunk &c) { return p < c.start; });
    return std::max(0, int(it - _chunks.begin()) - 1);
}

int DescriptionEditorView::chunkAtY(qreal y) const {
    auto it = std::upper_bound(_chunks.begin(), _chunks.end(), y, [](qreal v, const Chunk &c) { return v < c.top; });
    return std::max(0, int(it - _chunks.begin()) - 1);
}

qreal DescriptionEditorView::chunkHeight(const Chunk &chunk) const {
    if (chunk.laidOut) return chunk.lastHeight;
    // Not laid out yet: its last height at the width it had, or its lines at the average height
    // of the lines laid out so far.
    if (chunk.lastHeight >= 0 && chunk.lastWidth > 0) return chunk.lastHeight * chunk.lastWidth / _textWidth;
    qreal height = 0;
    int blocks = 0;
    for (const Chunk &c : _chunks)
        if (c.laidOut) {
            height += c.lastHeight;
            blocks += c.lines;
        }
    const qreal perLine = blocks > 0 ? height / blocks : QFontMetricsF(_font).lineSpacing();
    return chunk.lines * perLine;
}

void DescriptionEditorView::layOutChunk(Chunk &chunk) const {
    QTextDocument *doc = docOf(chunk);
    doc->setTextWidth(_textWidth);
    chunk.lastHeight = doc->documentLayout()->documentSize().height();
    chunk.lastWidth = _textWidth;
    chunk.laidOut = true;
}

void DescriptionEditorView::ensureLaidOutThrough(int index) const {
    index = std::min(index, int(_chunks.size()) - 1);
    if (index < _laidOut) return;
    while (_laidOut <= index) {
        Chunk &chunk = _chunks[_laidOut++];
        if (!chunk.laidOut) layOutChunk(chunk);
    }
    while (_laidOut < int(_chunks.size()) && _chunks[_laidOut].laidOut) ++_laidOut;
    updateTops();
}

void DescriptionEditorView::ensureLaidOutThroughY(qreal y) const {
    // Parts above the laid-out ones stand where they are estimated, so a part is laid out as long
    // as the next one starts above y.
    bool any = false;
    while (_laidOut < int(_chunks.size()) && _chunks[_laidOut].top <= y) {
        Chunk &chunk = _chunks[_laidOut++];
        if (!chunk.laidOut) layOutChunk(chunk);
        any = true;
        if (_laidOut < int(_chunks.size()))
            _chunks[_laidOut].top = _chunks[_laidOut - 1].top + _chunks[_laidOut - 1].lastHeight;
    }
    if (any) updateTops();
}

void DescriptionEditorView::updateTops() const {
    qreal top = 0;
    // The height per line of the parts laid out so far, for those not laid out (counted once).
    std::optional<qreal> perLine;
    for (Chunk &c : _chunks) {
        c.top = top;
        if (c.laidOut || (c.lastHeight >= 0 && c.lastWidth > 0)) {
            top += chunkHeight(c);
            continue;
        }
        if (!perLine) {
            qreal height = 0;
            int lines = 0;
            for (const Chunk &d : _chunks)
                if (d.laidOut) {
                    height += d.lastHeight;
                    lines += d.lines;
                }
            perLine = lines > 0 ? height / lines : QFontMetricsF(_font).lineSpacing();
        }
        top += c.lines * *perLine;
    }
    // The owner lays the view out again only when the text's height changes, not on every key;
    // while the rest of a long text is laid out on idle, at most every 100 ms (each new height
    // resizes and repaints the view).
    if (top != _reportedHeight) {
        _reportedHeight = top;
        auto *self = const_cast<DescriptionEditorView *>(this);
        if (_onIdle && !isLaidOut()) {
            if (!self->_geometryLater.isActive()) self->_geometryLater.start();
        } else {
            self->_geometryLater.stop();
            self->updateGeometry();
        }
    }
}

void DescriptionEditorView::setMirrorWidth(qreal width) {
    if (width == _textWidth) return;
    _textWidth = width;
    // Every part is laid out again at the new width: from the top, the rest on idle.
    for (Chunk &c : _chunks) {
        if (c.laidOut) c.doc->setPageSize(QSizeF(0, 0));
        c.laidOut = false;
    }
    _laidOut = 0;
    updateTops();
    if (!_chunks.empty() && _controller->document().length() <= longTextCharacters)
        ensureLaidOutThrough(int(_chunks.size()) - 1);
    if (!isLaidOut()) _idleLayout.start();
}

qreal DescriptionEditorView::textHeight() const {
    if (_chunks.empty()) return 0;
    const Chunk &last = _chunks.back();
    return last.top + chunkHeight(last);
}

QString DescriptionEditorView::mirrorText() const {
    ensureMirror(width());
    QStringList parts;
    for (const Chunk &c : _chunks) parts << docOf(c)->toPlainText();
    return parts.join(u'\n');
}

bool DescriptionEditorView::isLaidOut() const { return _laidOut >= int(_chunks.size()); }

void DescriptionEditorView::layOutSlice() {
    // One part (about a hundred lines, a few milliseconds) per pass, so a key pressed meanwhile
    // hardly waits.
    if (isLaidOut() || _pasting) return;
    _onIdle = true;
    ensureLaidOutThrough(_laidOut);
    _onIdle = false;
    if (!isLaidOut()) _idleLayout.start();
    if (_revealWhenLaidOut && (isLaidOut() || chunkAt(_controller->selection().extent) <= _laidOut + 2)) revealCaret();
}

QTextBlock DescriptionEditorView::firstBlockBelow(const Chunk &chunk, qreal y) const {
    // Blocks stand in order down the chunk: the first one whose bottom is below y, by halving.
    auto *layout = docOf(chunk)->documentLayout();
    int lo = 0, hi = std::max(0, docOf(chunk)->blockCount() - 1);
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (layout->blockBoundingRect(docOf(chunk)->findBlockByNumber(mid)).bottom() <= y) lo = mid + 1;
        else hi = mid;
    }
    return docOf(chunk)->findBlockByNumber(lo);
}

QSize DescriptionEditorView::sizeHint() const {
    // A view not placed yet has Qt's default width, one it is never shown at: its text would be
    // laid out at it, and then again at its real width.
    return QSize(400, heightForWidth(testAttribute(Qt::WA_Resized) && width() > 0 ? width() : 400));
}
QSize DescriptionEditorView::minimumSizeHint() const { return QSize(100, 24); }

int DescriptionEditorView::heightForWidth(int w) const {
    if (_pasting) return _pasteHeight;
    ensureMirror(w);
    // The width asked for is the width the view is about to get: the mirror keeps it.
    const qreal tw = std::max(10, w - 2 * _padding);
    if (_textWidth != tw) {
        // A long text keeps its width until the view gets the new one (each new width lays it
        // out again from the top): meanwhile its height is scaled to the width asked for.
        if (_controller->document().length() > longTextCharacters) {
            const qreal scaled = textHeight() * _textWidth / tw;
            return std::max(24, int(std::ceil(scaled)) + 2 * _padding);
        }
        const_cast<DescriptionEditorView *>(this)->setMirrorWidth(tw);
    }
    if (_laidOut == 0) ensureLaidOutThrough(0);
    const int h = int(std::ceil(textHeight())) + 2 * _padding;
    return std::max(24, h);
}

void DescriptionEditorView::resizeEvent(QResizeEvent *e) {
    // (A paste going in takes the new width when it is in: its landing lays the view out again.)
    if (_pasting) return QWidget::resizeEvent(e);
    ensureMirror(width());
    setMirrorWidth(std::max(10, width() - 2 * _padding));
    QWidget::resizeEvent(e);
}

qint64 DescriptionEditorView::positionAt(const QPoint &point) const {
    ensureMirror(width());
    const QPointF p = QPointF(point) - documentOrigin();
    ensureLaidOutThroughY(p.y());
    const qint64 end = _controller->document().length() - 1;
    const Chunk &chunk = _chunks[chunkAtY(p.y())];
    const QPointF inChunk = description_style::intoLine(*docOf(chunk), p - QPointF(0, chunk.top));
    const int pos = docOf(chunk)->documentLayout()->hitTest(inChunk, Qt::FuzzyHit);
    return std::clamp<qint64>(pos < 0 ? end : chunk.start + pos, 0, std::max<qint64>(0, end));
}

QRect DescriptionEditorView::caretRect() const { return caretRectAt(_controller->selection().extent); }

QRect DescriptionEditorView::caretRectAt(qint64 pos) const {
    ensureMirror(width());
    const int k = chunkAt(pos);
    ensureLaidOutThrough(k);
    const Chunk &chunk = _chunks[k];
    const QTextBlock block = docOf(chunk)->findBlock(int(pos - chunk.start));
    if (!block.isValid() || !block.layout()) return {};
    const QRectF br = docOf(chunk)->documentLayout()->blockBoundingRect(block).translated(0, chunk.top);
    const QTextLine line = block.layout()->lineForTextPosition(int(pos - chunk.start - block.position()));
    if (!line.isValid()) return QRect(QPoint(int(br.left()), int(br.top())) + documentOrigin().toPoint(), QSize(1, 20));
    const qreal x = line.cursorToX(int(pos - chunk.start - block.position()));
    return QRectF(br.left() + x + _padding, br.top() + line.y() + _padding, 1, line.height()).toAlignedRect();
}

void DescriptionEditorView::paintEvent(QPaintEvent *event) {
    ensureMirror(width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(documentOrigin());
    // Only the exposed part is drawn: a long text sits in a scrolling window.
    const QRectF clip = QRectF(event->rect()).translated(-documentOrigin());
    // While a paste goes in on a worker the parts laid out are drawn as they were: nothing reads
    // the document meanwhile.
    if (!_pasting) ensureLaidOutThroughY(clip.bottom());
    const DescriptionSelection s = _pasting ? _pasteSelection : _controller->selection();
    const qint64 caret = hasFocus() ? s.extent : -1;
    QAbstractTextDocumentLayout::PaintContext base;
    base.palette = palette();
    base.palette.setColor(QPalette::Text, kit::role(AppColorRole::highContrastText, kit::textColor()));
    for (int k = chunkAtY(clip.top()); k < _laidOut && _chunks[k].top <= clip.bottom(); ++k) {
        const Chunk &chunk = _chunks[k];
        const qint64 end = chunk.end();
        p.save();
        p.translate(0, chunk.top);
        const QRectF local = clip.translated(0, -chunk.top);
        QAbstractTextDocumentLayout::PaintContext ctx = base;
        ctx.clip = local;
        ctx.cursorPosition = caret >= chunk.start && caret < end ? int(caret - chunk.start) : -1;
        if (!s.isCollapsed() && s.start() < end && s.end() > chunk.start) {
            QAbstractTextDocumentLayout::Selection sel;
            sel.cursor = QTextCursor(docOf(chunk));
            sel.cursor.setPosition(int(std::max(s.start(), chunk.start) - chunk.start));
            sel.cursor.setPosition(int(std::min(s.end(), end - 1) - chunk.start), QTextCursor::KeepAnchor);
            sel.format.setBackground(
                    kit::withOpacity(kit::role(AppColorRole::textPrimaryOrange500, QColor(0xFF4C00)), 0.2));
            ctx.selections.push_back(sel);
        }
        docOf(chunk)->documentLayout()->draw(&p, ctx);
        paintMarkers(p, chunk, local);
        p.restore();
    }
}

QRectF DescriptionEditorView::markerRect(const QTextBlock &b, const QRectF &br, const QFont &font) {
    const qreal width = b.blockFormat().doubleProperty(markerWidthProperty);
    if (!b.layout() || b.layout()->lineCount() == 0) return QRectF(br.left(), br.top(), width, 24);
    const QTextLine line = b.layout()->lineAt(0);
    // Behind the line's indentation (blanks and tabs, which stay text).
    const QString text = b.text();
    int lead = 0;
    while (lead < text.size() && (text[lead] == u' ' || text[lead] == u'\t')) ++lead;
    const qreal x = br.left() + line.cursorToX(lead) - width;
    const QString kind = b.blockFormat().stringProperty(listKindProperty);
    if (kind == u"checked" || kind == u"unchecked") {
        // Placed as the preview places its check box: a text object aligned to the middle.
        const qreal halfX = QFontMetrics(font).xHeight() / 2.0;
        const qreal ascent = (MarkdownEmbedMetrics::checkboxSize + halfX) / 2.0;
        const qreal top = br.top() + line.y() + line.ascent() - ascent;
        return QRectF(x, top, width, MarkdownEmbedMetrics::checkboxSize);
    }
    return QRectF(x, br.top() + line.y(), width, line.height());
}

void DescriptionEditorView::paintMarkers(QPainter &p, const Chunk &chunk, const QRectF &clip) const {
    // List markers in front of the text: bullets, numbers and check boxes, where the preview has
    // them.
    auto *layout = docOf(chunk)->documentLayout();
    for (QTextBlock b = firstBlockBelow(chunk, clip.top()); b.isValid(); b = b.next()) {
        const QRectF br = layout->blockBoundingRect(b);
        if (br.top() > clip.bottom()) break;
        const QString kind = b.blockFormat().stringProperty(listKindProperty);
        if (kind.isEmpty()) continue;
        const QRectF lead = markerRect(b, br, _font);
        const QTextLine line = b.layout()->lineCount() > 0 ? b.layout()->lineAt(0) : QTextLine();
        const qreal baseline = line.isValid() ? br.top() + line.y() + line.ascent() : lead.top() + 15;
        p.setFont(_font);
        p.setPen(kit::role(AppColorRole::highContrastText, kit::textColor()));
        if (kind == u"bullet") {
            p.drawText(QPointF(lead.left(), baseline), description_style::bulletMarker());
        } else if (kind == u"ordered") {
            // At the body's size whatever its length: the text stands behind it.
            p.drawText(QPointF(lead.left(), baseline),
                       description_style::orderedMarker(b.blockFormat().stringProperty(listNumberProperty)));
        } else {
            const bool checked = kind == u"checked";
            const QRectF box(lead.left(), lead.top(), MarkdownEmbedMetrics::checkboxSize,
                             MarkdownEmbedMetrics::checkboxSize);
            QPainterPath path;
            path.addRoundedRect(box, MarkdownEmbedMetrics::checkboxRadius, MarkdownEmbedMetrics::checkboxRadius);
            if (checked) {
                p.fillPath(path, kit::role(AppColorRole::textPrimaryOrange500, QColor(0xFF4C00)));
                p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.drawPolyline(QPolygonF({box.topLeft() + QPointF(4, 8.5), box.topLeft() + QPointF(7, 11.5),
                                          box.topLeft() + QPointF(12, 5)}));
            } else {
                p.setPen(QPen(kit::role(AppColorRole::controlOutline, QColor(0xAFB0BC)), 1.2));
                p.drawPath(path);
            }
        }
    }
}

void DescriptionEditorView::revealCaret() {
    if (_pasting || !hasFocus() || !_controller->selection().isCollapsed()) return;
    if (_revealWhenLaidOut && _built && !_chunks.empty()) {
        // After a long paste the caret, far below the text laid out so far, is shown once the
        // layout on idle reaches it: laying out every part above it at once would hold the window.
        const int k = chunkAt(_controller->selection().extent);
        if (k > _laidOut + 2 && !_chunks[k].laidOut) {
            _revealWhenLaidOut = true;
            _idleLayout.start();
            return;
        }
    }
    _revealWhenLaidOut = false;
    QScrollArea *area = nullptr;
    for (QWidget *w = parentWidget(); w && !area; w = w->parentWidget()) area = qobject_cast<QScrollArea *>(w);
    if (!area || !area->widget()) return;
    QRect r;
    QPoint inArea;
    bool ahead = true;
    for (int tries = 0; ahead && tries < 3; ++tries) {
        if (tries > 0) {
            // The caret went past the height the owner knows (a jump into the chunk of a long
            // text laid out only now): the owner lays the view out again first.
            updateGeometry();
            for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        r = caretRect();
        inArea = mapTo(area->widget(), r.topLeft());
        ahead = r.top() >= height() || inArea.y() >= area->widget()->height() ||
                inArea.y() >= area->viewport()->height() + area->verticalScrollBar()->maximum();
    }
    if (ahead && _revealTries < 3) {
        // Still ahead: the owner resizes on a later pass of the event loop.
        ++_revealTries;
        QMetaObject::invokeMethod(
                this, [this] { revealCaret(); }, Qt::QueuedConnection);
        return;
    }
    _revealTries = 0;
    area->ensureVisible(inArea.x(), inArea.y() + r.height() / 2, 0, r.height() / 2 + _bottomInset);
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

qint64 DescriptionEditorView::movedPosition(qint64 from, int operation) const {
    const qint64 last = _controller->document().length() - 1;
    if (operation == QTextCursor::Start) return 0;
    if (operation == QTextCursor::End) return last;
    const int k = chunkAt(from);
    ensureLaidOutThrough(k);
    const Chunk &chunk = _chunks[k];
    QTextCursor c(docOf(chunk));
    c.setPosition(int(from - chunk.start));
    const int before = c.position();
    const bool moved = c.movePosition(QTextCursor::MoveOperation(operation)) && c.position() != before;
    if (moved) return chunk.start + c.position();
    // At the edge of a part: on into the neighbouring one.
    const bool back = operation == QTextCursor::Left || operation == QTextCursor::PreviousWord ||
            operation == QTextCursor::PreviousCharacter || operation == QTextCursor::Up;
    const bool ahead = operation == QTextCursor::Right || operation == QTextCursor::NextWord ||
            operation == QTextCursor::NextCharacter || operation == QTextCursor::Down;
    if (back && k > 0) {
        if (operation != QTextCursor::Up) return chunk.start - 1;
        const QRect caret = caretRectAt(from);
        const Chunk &prev = _chunks[k - 1];
        const QTextBlock b = docOf(prev)->lastBlock();
        const QTextLine line = b.layout()->lineAt(std::max(0, b.layout()->lineCount() - 1));
        if (!line.isValid()) return chunk.start - 1;
        return prev.start + b.position() + line.xToCursor(caret.left() - _padding);
    }
    if (ahead && k + 1 < int(_chunks.size())) {
        const Chunk &next = _chunks[k + 1];
        if (operation != QTextCursor::Down) return next.start;
        ensureLaidOutThrough(k + 1);
        const QRect caret = caretRectAt(from);
        const QTextBlock b = docOf(next)->firstBlock();
        const QTextLine line = b.layout()->lineCount() > 0 ? b.layout()->lineAt(0) : QTextLine();
        if (!line.isValid()) return next.start;
        return next.start + line.xToCursor(caret.left() - _padding);
    }
    return std::clamp<qint64>(chunk.start + c.position(), 0, last);
}

void DescriptionEditorView::moveCaret(int operation, bool extend, int count) {
    const DescriptionSelection s = _controller->selection();
    qint64 to = s.extent;
    for (int i = 0; i < count; ++i) to = movedPosition(to, operation);
    if (extend) _controller->updateSelection({s.base, to});
    else if (!s.isCollapsed() && (operation == QTextCursor::Left || operation == QTextCursor::Right))
        _controller->updateSelection(operation == QTextCursor::Left ? DescriptionSelection{s.start(), s.start()}
                                                                    : DescriptionSelection{s.end(), s.end()});
    else _controller->updateSelection({to, to});
    // A move shows the caret even where it stays (a jump to the end while it stands there).
    revealCaret();
}

void DescriptionEditorView::deleteBackward() {
    const DescriptionSelection s = _controller->selection();
    if (!s.isCollapsed()) _controller->replaceText(s.start(), s.end() - s.start(), QString());
    else if (s.extent > 0) {
        const qint64 from = movedPosition(s.extent, QTextCursor::PreviousCharacter);
        _controller->replaceText(from, s.extent - from, QString());
    }
}

void DescriptionEditorView::deleteForward() {
    const DescriptionSelection s = _controller->selection();
    if (!s.isCollapsed()) _controller->replaceText(s.start(), s.end() - s.start(), QString());
    else if (s.extent < _controller->document().length() - 1) {
        const qint64 to = movedPosition(s.extent, QTextCursor::NextCharacter);
        _controller->replaceText(s.extent, to - s.extent, QString());
    }
}

void DescriptionEditorView::copySelection(bool cut) {
    if (!_controller->hasCopyableSelection()) return;
    QString text = _controller->selectedText();
    text.remove(QChar(delta::embedChar));
    QGuiApplication::clipboard()->setText(text);
    if (cut) deleteBackward();
}

namespace {
// The clipboard's text as the document takes it: every line break the markup knows becomes the
// document's newline, and embeds come only through insertEmbed.
QString pastedText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QChar lineEnd : {QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
        text.replace(lineEnd, u'\n');
    text.remove(QChar(delta::embedChar));
    return text;
}
} // namespace

void DescriptionEditorView::paste() {
    QString text = QGuiApplication::clipboard()->text();
    const DescriptionSelection s = _controller->selection();
    if (text.size() < DescriptionEditorController::kReplaceOffLoopFrom) {
        text = pastedText(std::move(text));
        if (!text.isEmpty()) _controller->replaceText(s.start(), s.end() - s.start(), text);
        return;
    }
    // Megabytes of markup take seconds to recognise and lay out: the edit is made on a worker
    // while the view shows the text as it was, and what is typed meanwhile waits for it.
    _pasting = true;
    _pastePlain = _controller->document().plainText();
    _pasteSelection = s;
    _pasteHeight = height();
    _idleLayout.stop();
    QPointer<DescriptionEditorView> self(this);
    _controller->replaceTextOffLoop(
            s.start(), s.end() - s.start(), [text = std::move(text)]() mutable { return pastedText(std::move(text)); },
            [self] {
                if (self) self->pasteLanded();
            });
}

void DescriptionEditorView::pasteLanded() {
    _pasting = false;
    _pastePlain = QString();
    if (_built) setMirrorWidth(std::max(10, width() - 2 * _padding));
    updateGeometry();
    if (!isLaidOut()) _idleLayout.start();
    _revealWhenLaidOut = true;
    revealCaret();
    update();
    widgetTextChanged();
    Q_EMIT pasteFinished();
    // What was typed meanwhile, in its order; a paste among it holds the rest again.
    auto held = std::move(_heldWhilePasting);
    _heldWhilePasting.clear();
    for (size_t i = 0; i < held.size(); ++i) {
        if (_pasting) {
            for (size_t j = i; j < held.size(); ++j) _heldWhilePasting.push_back(std::move(held[j]));
            break;
        }
        QCoreApplication::sendEvent(this, held[i].get());
    }
}

void DescriptionEditorView::keyPressEvent(QKeyEvent *e) {
    if (_pasting) {
        _heldWhilePasting.push_back(std::make_unique<QKeyEvent>(e->type(), e->key(), e->modifiers(), e->text(),
                                                                e->isAutoRepeat(), e->count()));
        e->accept();
        return;
    }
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
    if (_pasting) return;
    auto task = showContextMenu(e->pos());
    Q_UNUSED(task);
}

void DescriptionEditorView::mousePressEvent(QMouseEvent *e) {
    if (_pasting) {
        // The text shown is the one before the paste: a click there places nothing.
        setFocus(Qt::MouseFocusReason);
        return;
    }
    ensureMirror(width());
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    const QPointF local = QPointF(e->position()) - documentOrigin();
    // A click on a check box in the margin ticks it.
    const qint64 hit = positionAt(e->position().toPoint());
    const Chunk &chunk = _chunks[chunkAt(hit)];
    const QTextBlock block = docOf(chunk)->findBlock(int(hit - chunk.start));
    if (block.isValid()) {
        const QRectF br = docOf(chunk)->documentLayout()->blockBoundingRect(block).translated(0, chunk.top);
        const qint64 nl = chunk.start + block.position() + block.length() - 1;
        const QString kind = block.blockFormat().stringProperty(listKindProperty);
        if ((kind == QStringLiteral("checked") || kind == QStringLiteral("unchecked")) &&
            markerRect(block, br, _font).adjusted(0, -4, 0, 4).contains(local)) {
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
    if (_pasting || !_selecting || !(e->buttons() & Qt::LeftButton)) return;
    const DescriptionSelection s = _controller->selection();
    _controller->updateSelection({s.base, positionAt(e->position().toPoint())});
}

void DescriptionEditorView::mouseDoubleClickEvent(QMouseEvent *e) {
    if (_pasting) return;
    const qint64 at = positionAt(e->position().toPoint());
    const Chunk &chunk = _chunks[chunkAt(at)];
    QTextCursor c(docOf(chunk));
    c.setPosition(int(at - chunk.start));
    c.select(QTextCursor::WordUnderCursor);
    _controller->updateSelection({chunk.start + c.anchor(), chunk.start + c.position()});
}

void DescriptionEditorView::inputMethodEvent(QInputMethodEvent *e) {
    if (_pasting) {
        auto held = std::make_unique<QInputMethodEvent>(e->preeditString(), e->attributes());
        held->setCommitString(e->commitString(), e->replacementStart(), e->replacementLength());
        _heldWhilePasting.push_back(std::move(held));
        e->accept();
        return;
    }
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
    if (_pasting) return q == Qt::ImEnabled ? QVariant(true) : QWidget::inputMethodQuery(q);
    ensureMirror(width());
    switch (q) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: return caretRect();
    case Qt::ImFont: return _font;
    case Qt::ImCursorPosition:
        return int(_controller->selection().extent - lineStartOf(_controller->selection().extent));
    case Qt::ImSurroundingText: return lineTextOf(_controller->selection().extent);
    case Qt::ImAnchorPosition: return int(_controller->selection().base - lineStartOf(_controller->selection().base));
    default: return QWidget::inputMethodQuery(q);
    }
}

qint64 DescriptionEditorView::lineStartOf(qint64 position) const {
    const Chunk &chunk = _chunks[chunkAt(position)];
    return chunk.start + docOf(chunk)->findBlock(int(position - chunk.start)).position();
}

QString DescriptionEditorView::lineTextOf(qint64 position) const {
    const Chunk &chunk = _chunks[chunkAt(position)];
    return docOf(chunk)->findBlock(int(position - chunk.start)).text();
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
