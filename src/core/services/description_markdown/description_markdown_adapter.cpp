/*
 * Turns stored markup into an editable document and writes the document back as markup.
 * Construction parses blocks, then inline spans, while a table records where each source position
 * lands in the document; lines that need their source carry an origin token on their newline. The
 * document reports its changes to the adapter, which composes them onto the baseline, so export
 * can tell untouched lines, copied from the source, from those it must encode anew. Recognition
 * reads markup typed by the user, rewrites it through a second adapter and returns a change; once
 * that change is composed, rememberRecognition stores it as a further baseline.
 */
#include "core/services/description_markdown/description_markdown_adapter.h"

#include "core/errors/errors.h"
#include "core/services/markdown/markdown_text_service.h"

#include <QHash>
#include <functional>
#include <algorithm>
#include <unordered_map>

namespace vel {

using delta::Attributes;
using delta::Delta;
using delta::Embed;
using delta::Null;
using delta::Op;
using delta::Value;

namespace {

// How far from an edit, in characters, recognition reads a paragraph (whole lines).
constexpr qint64 kRecognitionReach = 16384;

const QString kToken = QStringLiteral("token");
const QString kHeader = QStringLiteral("header");
const QString kList = QStringLiteral("list");
const QString kBold = QStringLiteral("bold");
const QString kItalic = QStringLiteral("italic");
const QString kUnderline = QStringLiteral("underline");
const QString kStrike = QStringLiteral("strike");
const QString kBackground = QStringLiteral("background");
const QString kLink = QStringLiteral("link");
const QString kDivider = QStringLiteral("description-divider");
const QString kDataUri = QStringLiteral("description-data-uri");
// Token values written here start with this prefix: "initial:" and a newline offset follow at
// construction, a recognition number and a newline offset after a recognition. The prefix lets
// semanticDelta strip these tokens and leave other values of the attribute alone.
const QString kTokenPrefix = QStringLiteral("description-markdown:");

// The document has a newline wherever a line of the markup ends (a carriage return before a line
// feed stays a character of its line).
bool endsLineAt(const QString &text, qsizetype i) { return MarkdownTextService::endsLineAt(text, i); }

// Gives nothing both for a missing key and for a value of another type, so a comparison such as
// textAttr(a, kList) == "ordered" is simply false in both cases.
std::optional<QString> textAttr(const Attributes &a, const QString &key) {
    auto it = a.find(key);
    if (it == a.end()) return std::nullopt;
    if (const QString *s = std::get_if<QString>(&it->second)) return *s;
    return std::nullopt;
}

// A missing key, a null, a false and a value of another type all count as not set.
bool isTrue(const Attributes &a, const QString &key) {
    auto it = a.find(key);
    if (it == a.end()) return false;
    const bool *b = std::get_if<bool>(&it->second);
    return b && *b;
}

// Absent and null count as the same.
std::optional<Value> present(const Attributes &a, const QString &key) {
    auto it = a.find(key);
    if (it == a.end() || delta::isNull(it->second)) return std::nullopt;
    return it->second;
}

// Goes through present(), so a null header on one side matches a missing header on the other.
bool sameValue(const Attributes &a, const Attributes &b, const QString &key) {
    return present(a, key) == present(b, key);
}

// Pieces of a text: each newline alone, everything else in maximal runs.
template <class F>
void forEachPiece(const QString &text, F &&f) {
    // For "a\n\nb" the calls are "a", "\n", "\n", "b"; an empty text makes no call. The views
    // point into the text, so a callback that keeps a piece has to copy it, as the callers here do
    // with toString().
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (text[i] == u'\n') {
            f(QStringView(text).mid(i, 1), true);
            ++i;
            continue;
        }
        qsizetype j = text.indexOf(u'\n', i);
        if (j < 0) j = n;
        f(QStringView(text).mid(i, j - i), false);
        i = j;
    }
}

// Some callers ignore the result and call this for its check alone: an embed of a type that the
// markup cannot express must stop the export instead of vanishing from it. The reference points
// into the operation and lives no longer than it does.
const QString &rawEmbed(const Op &op) {
    if (!op.embed || (op.embed->type != kDivider && op.embed->type != kDataUri))
        throw StateError(QStringLiteral("Описание содержит неподдержанный embed"));
    return op.embed->data;
}

// Where each baseline character is after a change (-1 when the change deletes it).
QList<qint64> charImages(const Delta &change, qint64 baselineLength) {
    // Two cursors walk the change: i counts baseline characters, c counts characters of the
    // result. For a baseline of 4 and the change "retain 1, delete 1, insert xy" the images are 0,
    // -1, 3, 4: the deleted character keeps the initial -1, and the tail that the change does not
    // mention is shifted by the insert.
    QList<qint64> images(baselineLength, -1);
    qint64 i = 0, c = 0;
    for (const Op &op : change.ops()) {
        if (op.isInsert()) {
            c += op.length();
        } else if (op.isRetain()) {
            for (qint64 k = 0; k < op.count && i < baselineLength; ++k) images[i++] = c++;
        } else {
            i += op.count;
        }
    }
    while (i < baselineLength) images[i++] = c++;
    return images;
}

// Random access to the characters of a document.
class CharView {
public:
    // Notes for each character the operation it belongs to, which costs one pass and one int per
    // character and makes later lookups constant. The view refers to the content's own list of
    // operations, so the delta must outlive the view and stay unedited while it is used.
    explicit CharView(const Delta &content) : _ops(content.ops()) {
        qint64 at = 0;
        _opOf.reserve(content.length());
        for (qsizetype k = 0; k < _ops.size(); ++k) {
            _starts.push_back(at);
            for (qint64 j = 0; j < _ops[k].length(); ++j) _opOf.push_back(int(k));
            at += _ops[k].length();
        }
    }
    qint64 size() const { return _opOf.size(); }
    const Op &op(qint64 i) const { return _ops[_opOf[i]]; }
    const Attributes &attributes(qint64 i) const { return op(i).attributes; }
    bool sameUnit(qint64 i, const CharView &other, qint64 j) const {
        const Op &a = op(i);
        const Op &b = other.op(j);
        // If just one side is an embed the optionals differ and the answer is false; the text
        // lookup below is reached only when both sides are characters.
        if (a.embed || b.embed) return a.embed == b.embed;
        return a.text[i - _starts[_opOf[i]]] == b.text[j - other._starts[other._opOf[j]]];
    }

private:
    const QList<Op> &_ops;
    QList<qint64> _starts;
    QList<int> _opOf;
};

// The line of a sorted list that holds the offset (start <= offset <= newline), or -1.
template <class Line>
qsizetype lineAt(const QList<Line> &lines, qint64 offset) {
    auto it = std::lower_bound(lines.begin(), lines.end(), offset,
                               [](const Line &l, qint64 o) { return l.newlineOffset < o; });
    if (it == lines.end() || it->start > offset) return -1;
    return it - lines.begin();
}

// Decimal digits plus one, of any length.
QString incremented(QString digits) {
    while (digits.size() > 1 && digits.front() == u'0') digits.remove(0, 1);
    if (digits.isEmpty()) return QStringLiteral("1");
    // Carries from the last digit: "129" turns its 9 into 0 and its 2 into 3, giving "130"; "99"
    // runs out of digits as "00" and gets a "1" in front. Working on the text keeps a list number
    // of any size from overflowing an integer.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] == u'9') {
            digits[i] = u'0';
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
    }
    return QLatin1Char('1') + digits;
}

// The close of a link holds its target, and equality compares both members. Two neighbouring links
// with different targets are therefore different markers, and the first is closed before the
// second opens.
struct InlineMarker {
    QString open;
    QString close;
    bool operator==(const InlineMarker &) const = default;
};

// The order is the nesting order, outermost first, and it is the same for any run, so that
// neighbouring runs share a prefix of markers that can stay open. The link has to come last:
// append() reads link text literally, so a delimiter written inside the brackets would come back
// as text, and writeEmptyLinks looks for an open link at the end of the list.
QList<InlineMarker> markersOf(const Attributes &a) {
    QList<InlineMarker> m;
    if (isTrue(a, kBold)) m.push_back({QStringLiteral("__"), QStringLiteral("__")});
    if (isTrue(a, kUnderline)) m.push_back({QStringLiteral("++"), QStringLiteral("++")});
    if (isTrue(a, kStrike)) m.push_back({QStringLiteral("~~"), QStringLiteral("~~")});
    // Only the one highlight colour has a marker; a run with another background is written without
    // one.
    if (textAttr(a, kBackground) == DescriptionMarkdownAdapter::highlightValue())
        m.push_back({QStringLiteral("=="), QStringLiteral("==")});
    if (isTrue(a, kItalic)) m.push_back({QStringLiteral("*"), QStringLiteral("*")});
    if (auto link = textAttr(a, kLink))
        m.push_back({QStringLiteral("["), QStringLiteral("](") + *link + QLatin1Char(')')});
    return m;
}

// Normalises the newlines of a run: a line break between two runs takes their common attributes.
Delta exportDelta(const Delta &run) {
    Delta out;
    Attributes last;
    // Newlines, with the carriage returns right before them (the CR of a stored "\r\n", which
    // the markup can only write next to its line feed), take what the text on both sides shares.
    QString pending;
    // Carriage returns at the end of a piece: they join the newlines if one follows.
    QString returns;
    Attributes returnsAttributes;
    // Writes the held newlines once the attributes of what follows are known. Bold "a", a newline
    // and bold "b" give a bold newline, so encodeInline keeps the "__" open across the break; if
    // "b" is plain, the newline is plain too and the bold closes before it.
    auto flush = [&](const Attributes &next) {
        if (pending.isEmpty()) return;
        Attributes common;
        for (const auto &[k, v] : last) {
            auto it = next.find(k);
            if (it != next.end() && it->second == v) common.emplace(k, v);
        }
        out.insert(pending, common);
        pending.clear();
    };
    // Called when something other than a newline followed the held returns: they are then ordinary
    // characters with their own attributes. Earlier newlines are flushed first because they stand
    // before the returns.
    auto keepReturns = [&] {
        if (returns.isEmpty()) return;
        flush(returnsAttributes);
        out.insert(returns, returnsAttributes);
        last = returnsAttributes;
        returns.clear();
    };
    // Splits the returns off the end of a piece: "ab\r" writes "ab" and holds "\r" until the next
    // piece shows whether a newline follows. A piece of nothing but returns is held whole and
    // leaves the text before it as the last one seen.
    auto text = [&](const QString &piece, const Attributes &attributes) {
        keepReturns();
        qsizetype end = piece.size();
        while (end > 0 && piece[end - 1] == u'\r') --end;
        if (end > 0) {
            flush(attributes);
            out.insert(piece.left(end), attributes);
            last = attributes;
        }
        if (end < piece.size()) {
            returns = piece.mid(end);
            returnsAttributes = attributes;
        }
    };
    for (const Op &op : run.ops()) {
        if (op.embed) {
            // Called for its check: an unsupported embed throws before anything of it is written.
            rawEmbed(op);
            keepReturns();
            flush(op.attributes);
            out.push(op);
            last = op.attributes;
            continue;
        }
        forEachPiece(op.text, [&](QStringView piece, bool newline) {
            if (newline) {
                pending += returns + u'\n';
                returns.clear();
                return;
            }
            text(piece.toString(), op.attributes);
        });
    }
    // The run ends where its line does: returns at its end stand before that line feed.
    pending += returns;
    if (!pending.isEmpty()) out.insert(pending);
    return out;
}

} // namespace

// Recognition walks these keys to set the typing format after a rewritten span. The header, list
// and token keys are left out because they belong to a line's newline, not to its characters.
const QList<QString> &DescriptionMarkdownAdapter::inlineKeys() {
    static const QList<QString> keys = {kBold, kItalic, kUnderline, kStrike, kBackground, kLink};
    return keys;
}

// append() writes this value and markersOf() compares with it, so both directions must go on using
// the same one.
const QString &DescriptionMarkdownAdapter::highlightValue() {
    static const QString value = QStringLiteral("#33ff4c00");
    return value;
}

bool DescriptionMarkdownAdapter::isEscapable(QChar c) { return MarkdownTextService::isEscapable(c); }

// ---- construction -----------------------------------------------------------------------------

DescriptionMarkdownAdapter::DescriptionMarkdownAdapter(const QString &markdown)
    : _markdown(markdown), _sourceToDocument(markdown.size() + 1, 0) {
    // For the source "# Hi" the document text is "Hi" and the table reads 0, 0, 0, 1, 2: the two
    // characters of the prefix map to the place of "H", and the entry past the end maps to the end
    // of the text.
    appendBlocks(markdown);
    _sourceToDocument[markdown.size()] = _documentLength;
    // The document ends in a newline that has no line break in the source. It gives the last line
    // a place for its attributes, and export leaves it out again through sourceNewline.
    _content.insert(QStringLiteral("\n"));

    std::map<qint64, Attributes> lineAttributes;
    for (const Block &b : _blocks) {
        // The source position of a line's end maps to the offset of that line's newline in the
        // document, which is where block attributes live and what the prefix records are keyed by.
        const qint64 n = _sourceToDocument[b.end];
        lineAttributes[n] = delta::attributes::compose(lineAttributes[n], b.attributes, false);
        _blockPrefixes[n] = {b.attributes, b.leading, b.prefix};
    }
    // Lines whose source the document alone cannot rebuild carry an origin token.
    std::set<qint64> marked;
    for (const auto &[k, _] : _blockPrefixes) marked.insert(k);
    const QList<DescriptionLineSpan> lines = lineSpans(_content);
    // An empty link such as "[](u)" leaves no character in the document, so its line is marked to
    // keep the link traceable.
    for (const EmptyLink &link : _emptyLinks)
        if (qsizetype l = lineAt(lines, link.offset); l >= 0) marked.insert(lines[l].newlineOffset);
    const QString plain = _content.plainText();
    for (qsizetype i = 0; i + 1 < _markdown.size(); ++i) {
        if (_markdown[i] != u'\\' || !isEscapable(_markdown[i + 1])) continue;
        // Both the backslash and the character behind it map to the same document offset.
        // Comparing the character found there leaves out backslashes that were no escape, such as
        // those hidden in a link target.
        const qint64 k = _sourceToDocument[i + 1];
        if (k < plain.size() && plain[k] == _markdown[i + 1]) {
            _initialEscapes.push_back(k);
            if (qsizetype l = lineAt(lines, k); l >= 0) marked.insert(lines[l].newlineOffset);
        }
        // Steps over the escaped character, so that in "\\\\*" the second backslash is not taken
        // for the start of another escape. The offsets are gathered in text order, which the
        // binary search in recognizeMarkdown relies on.
        ++i;
    }
    // The newline offset makes the token different for each marked line. restoreLineOrigins uses
    // that to find a line again after an undo.
    for (qint64 k : marked) lineAttributes[k][kToken] = kTokenPrefix + QStringLiteral("initial:") + QString::number(k);
    if (!lineAttributes.empty()) {
        Delta change;
        qint64 at = 0;
        for (const auto &[k, attrs] : lineAttributes) {
            // The retain with attributes covers just the newline. The keys come out of the map in
            // rising order: for 2 and 5 the change is retain 2, format 1, retain 2, format 1.
            change.retain(k - at).retain(1, attrs);
            at = k + 1;
        }
        _content = _content.compose(change);
    }

    // Where each line of the document stands in the source, for lines the user leaves alone.
    {
        const QList<DescriptionRange> uris = dataUriRanges(_markdown);
        qint64 lineStart = 0;
        qsizetype u = 0;
        for (qsizetype i = 0; i < _markdown.size(); ++i) {
            // A line break inside a picture's source belongs to the embed and makes no line in the
            // document, so the check below passes over it. The ranges are sorted and do not
            // overlap, which lets one cursor follow the text.
            if (!endsLineAt(_markdown, i)) continue;
            while (u < uris.size() && uris[u].end <= i) ++u;
            if (u < uris.size() && uris[u].start <= i && i < uris[u].end) continue;
            _sourceLines[_sourceToDocument[i]] = {lineStart, i};
            lineStart = i + 1;
        }
        // The last line has no break of its own in the source; it ends with the text and is keyed
        // by the document's closing newline.
        _sourceLines[_documentLength] = {lineStart, qint64(_markdown.size())};
    }
    _document = std::make_unique<DescriptionDocument>(_content);
    // A list of its own, not shared with the document's: the document is edited in place, and a
    // shared list would be copied whole at the first key.
    _initialDelta = Delta(QList<Op>(_document->content().ops().begin(), _document->content().ops().end()));
    _initialLength = _document->length();
    _initialOriginTokens = originTokens(_initialDelta);
    _initialLines = lineSpans(_initialDelta);
    // A line stands alone when no inline attribute runs on across the line breaks around it.
    {
        const CharView chars(_initialDelta);
        auto inlineOf = [](const Attributes &a) {
            Attributes out;
            for (const auto &[k, v] : a)
                if (k != kHeader && k != kList && k != kToken) out.emplace(k, v);
            return out;
        };
        // Says whether two characters have an inline attribute in common, with the same value. For
        // "__a\nb__" the lines "a" and "b" share bold, so neither source line could be copied
        // alone: it would bring a "__" without its partner.
        auto shares = [&](qint64 x, qint64 y) {
            if (x < 0 || y >= chars.size()) return false;
            const Attributes a = inlineOf(chars.attributes(x));
            const Attributes b = inlineOf(chars.attributes(y));
            for (const auto &[k, v] : a) {
                auto it = b.find(k);
                if (it != b.end() && it->second == v) return true;
            }
            return false;
        };
        for (const auto &line : _initialLines) {
            // line.start - 1 is the newline of the line before, so line.start - 2 is the last
            // character ahead of it. Positions outside the document count as sharing nothing, and
            // an empty line is tied to neither side.
            const bool before = line.start > 0 && line.start < line.newlineOffset && shares(line.start - 2, line.start);
            const bool after =
                    line.newlineOffset > line.start && shares(line.newlineOffset - 1, line.newlineOffset + 1);
            if (!before && !after) _selfContainedLines.insert(line.newlineOffset);
        }
    }
    // Must match the document before the observer is set: observeChange accepts a change only when
    // it directly follows the version noted here.
    _observedVersion = _document->version();
    // The parsed content and blocks serve construction alone; from here on the document and the
    // initial delta hold the text.
    _content = Delta();
    _blocks.clear();
    _document->setChangeObserver([this](const Delta &change, bool fromHistory) { observeChange(change, fromHistory); });
}

// Closing the document drops its observer, which holds a pointer to this adapter.
DescriptionMarkdownAdapter::~DescriptionMarkdownAdapter() {
    if (_document) _document->close();
}

// Finds the pictures written as data URIs, each widened by the links written around it. In
// "[![a](data:x)](u)" the bracket text holds one further unescaped "[", so one link may close
// behind the picture, and the range grows over "](u)".
QList<DescriptionRange> DescriptionMarkdownAdapter::dataUriRanges(const QString &text) {
    QList<DescriptionRange> out;
    const auto matches = MarkdownTextService::collectDataUriMatches(text);
    for (const auto &m : matches) {
        qint64 s = m.start, e = m.end;
        // Unescaped "[" in the bracket text: each may be the opening of a link around the image.
        int count = 0;
        const qsizetype altStart = text.indexOf(m.altText, s);
        for (qsizetype i = 0; i < m.altText.size(); ++i) {
            if (m.altText[i] != u'[') continue;
            int run = 0;
            for (qsizetype j = i - 1; j >= 0 && m.altText[j] == u'\\'; --j) ++run;
            if (altStart >= 0 && i == 0)
                for (qsizetype j = altStart - 1; j >= s && text[j] == u'\\'; --j) ++run;
            // An even number of backslashes escape one another and leave the bracket itself
            // unescaped; with an odd number the last one escapes it.
            if (run % 2 == 0) ++count;
        }
        while (count > 0) {
            if (!QStringView(text).mid(e).startsWith(u"](")) break;
            // The link scanner judges the tail by its own rules once a "[" stands in front of it:
            // "](u)" is tried as "[](u)". That bracket is not in the text, so the match's end of 5
            // moves the range by 4.
            const QString probe = QLatin1Char('[') + text.mid(e);
            const auto inl = MarkdownTextService::collectInlineMatches(probe);
            if (inl.isEmpty() || inl.first().kind != MarkdownInlineKind::link || inl.first().start != 0 ||
                !inl.first().text.isEmpty())
                break;
            e += inl.first().end - 1;
            --count;
        }
        // A match that begins inside the range before it is part of that picture. Dropping it
        // keeps the ranges from overlapping, which the callers that walk or mask them need.
        if (!out.isEmpty() && s < out.last().end) continue;
        out.push_back({s, e});
    }
    return out;
}

// Reads the line markup and hands the text between the prefixes to append(). Text goes in strictly
// from front to back, because the document offsets in the table are taken from the running length.
void DescriptionMarkdownAdapter::appendBlocks(const QString &source) {
    const QList<DescriptionRange> uris = dataUriRanges(source);
    // The pictures are blanked out with a character of the same width for the block scanner:
    // nothing inside them can look like markup, and the positions it reports still fit the source,
    // from which the text is taken.
    QString masked = source;
    for (const auto &r : uris)
        for (qint64 i = r.start; i < r.end; ++i) masked[i] = QChar(0);
    auto insideUri = [&uris](qint64 p) {
        for (const auto &r : uris)
            if (p >= r.start && p < r.end) return true;
        return false;
    };
    // The end of the line that holds a position, not counting breaks inside a picture; without
    // such a break it is the end of the source.
    auto lineEnd = [&](qint64 p) {
        for (qint64 i = p; i < source.size(); ++i)
            if (endsLineAt(source, i) && !insideUri(i)) return i;
        return qint64(source.size());
    };
    const auto matches = MarkdownTextService::collectBlockMatches(masked, true);
    qint64 c = 0;
    for (const auto &m : matches) {
        const qint64 d = m.start, e = m.end;
        if (d < c) continue;
        append(source.mid(c, d - c), c, {});
        if (m.kind == MarkdownBlockKind::divider) {
            appendEmbed(source.mid(d, e - d), d, e, kDivider, {});
            c = e;
            continue;
        }
        const bool heading = m.kind == MarkdownBlockKind::heading;
        // The place where the prefix ends. For "## Title" the match ends at 8 and its text has 5
        // characters, so t is 3; the other kinds end their match right after the marker.
        const qint64 t = heading ? e - m.text.size() : e;
        const QString leading =
                heading ? QString() : (m.kind == MarkdownBlockKind::checkbox ? m.checkboxIndent : m.listIndent);
        // The indentation stays in the document as text and just the marker is hidden: "  - x"
        // becomes "  x" with a list attribute on its newline.
        appendLiteral(leading, d, {});
        mapHidden(d + leading.size(), t);
        Attributes attrs;
        switch (m.kind) {
        case MarkdownBlockKind::heading: attrs[kHeader] = qint64(m.level); break;
        case MarkdownBlockKind::listItem: attrs[kList] = QStringLiteral("bullet"); break;
        case MarkdownBlockKind::orderedList: attrs[kList] = QStringLiteral("ordered"); break;
        case MarkdownBlockKind::checkbox:
            attrs[kList] = m.checked ? QStringLiteral("checked") : QStringLiteral("unchecked");
            break;
        case MarkdownBlockKind::divider: break;
        }
        // Keeps the prefix exactly as written, indentation included, so that export can bring back
        // a "*" or an unusual spacing instead of the standard marker.
        _blocks.push_back({attrs, lineEnd(t), leading, source.mid(d, t - d)});
        if (heading) {
            append(source.mid(t, e - t), t, {});
            c = e;
        } else {
            // The text of a list item is left to the next append(), together with the lines behind
            // it, so that an inline span may run from the item across its line break.
            c = t;
        }
    }
    append(source.mid(c), c, {});
}

// Splits a text into literal parts, pictures and inline spans, and calls itself for the content of
// a span with the attributes gathered so far. "at" is the source position of the text's first
// character, so the table is filled with absolute positions at any depth.
void DescriptionMarkdownAdapter::append(const QString &text, qint64 at, const Attributes &attributes) {
    if (text.isEmpty()) return;
    struct Item {
        qint64 start, end;
        std::optional<MarkdownInlineMatch> match;
    };
    QList<Item> items;
    // A data-URI picture with the link around it is one embed: nothing inside it, the link's
    // target included, is markup, so none of its characters can pair with a delimiter after it.
    const QList<DescriptionRange> uris = dataUriRanges(text);
    QString scanned = text;
    for (const auto &r : uris)
        for (qint64 i = r.start; i < r.end; ++i) scanned[i] = QChar(0);
    for (auto m : MarkdownTextService::collectInlineMatches(scanned)) {
        // The scanner saw blanked pictures, so the content and the target are read again from the
        // real text at the same positions. The target starts two characters behind the content,
        // after "](".
        m.text = text.mid(m.contentStart, m.text.size());
        if (m.url) m.url = text.mid(m.contentStart + m.text.size() + 2, m.url->size());
        items.push_back({m.start, m.end, m});
    }
    for (const auto &r : uris) items.push_back({r.start, r.end, std::nullopt});
    // With the longer item first, an outer span comes before one that starts at the same place.
    // The inner one is then skipped by the loop, as it starts before p, and is found again when
    // the outer content is read.
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        if (a.start != b.start) return a.start < b.start;
        return a.end - a.start > b.end - b.start;
    });
    qint64 p = 0;
    for (const Item &item : items) {
        if (item.start < p) continue;
        const qint64 s = item.start, e = item.end;
        appendLiteral(text.mid(p, s - p), at + p, attributes);
        if (!item.match) {
            appendEmbed(text.mid(s, e - s), at + s, at + e, kDataUri, attributes);
            p = e;
            continue;
        }
        const MarkdownInlineMatch &m = *item.match;
        const qint64 u = m.contentStart;
        // The opening delimiter adds nothing to the document; its positions map to the first
        // character of the content.
        mapHidden(at + s, at + u);
        Attributes inner = attributes;
        switch (m.kind) {
        case MarkdownInlineKind::boldItalic:
            inner[kBold] = true;
            inner[kItalic] = true;
            break;
        case MarkdownInlineKind::bold: inner[kBold] = true; break;
        case MarkdownInlineKind::italic: inner[kItalic] = true; break;
        case MarkdownInlineKind::underline: inner[kUnderline] = true; break;
        case MarkdownInlineKind::strike: inner[kStrike] = true; break;
        case MarkdownInlineKind::highlight: inner[kBackground] = highlightValue(); break;
        case MarkdownInlineKind::link: inner[kLink] = m.url.value_or(QString()); break;
        }
        if (m.kind == MarkdownInlineKind::link) {
            // An empty link is remembered with its source text and its place, as there is no
            // character that could carry the link attribute. Export writes it back at that place.
            if (m.text.isEmpty()) _emptyLinks.push_back({_documentLength, text.mid(s, e - s), at + e, at + s});
            // Link text is not searched for further spans; escapes in it are still resolved.
            appendLiteral(m.text, at + u, inner);
        } else {
            append(m.text, at + u, inner);
        }
        mapHidden(at + u + m.text.size(), at + e);
        p = e;
    }
    appendLiteral(text.mid(p), at + p, attributes);
}

// Adds text with its escapes resolved and fills the table for it. For "\\*a" the document gets
// "*a" and the four entries from the first position on are 0, 0, 1, 2, counted from the document
// length before the call.
void DescriptionMarkdownAdapter::appendLiteral(const QString &text, qint64 at, const Attributes &attributes) {
    if (text.isEmpty()) return;
    // Character by character through plain pointers: this runs over the whole stored text.
    const qsizetype n = text.size();
    const QChar *in = text.constData();
    // Writes the table through a raw pointer, so it must not be resized or shared during the loop.
    // The entry behind the text is written too, which is in range because the table has one entry
    // more than the source.
    qint64 *map = _sourceToDocument.data() + at;
    QString out(n, Qt::Uninitialized);
    QChar *o = out.data();
    qsizetype written = 0;
    for (qsizetype i = 0; i < n; ++i) {
        map[i] = _documentLength;
        // A backslash at the end of the text or before a character that cannot be escaped stays in
        // the document as itself.
        if (in[i] == u'\\' && i + 1 < n && isEscapable(in[i + 1])) {
            map[i + 1] = _documentLength;
            ++i;
        }
        // Asks about the position in the whole source, not in this piece: whether a carriage
        // return ends a line depends on the character behind it, which may lie outside the piece.
        // A return that does end one becomes a newline.
        o[written++] = endsLineAt(_markdown, at + i) ? QChar(u'\n') : in[i];
        ++_documentLength;
        map[i + 1] = _documentLength;
    }
    out.truncate(written);
    forEachPiece(out, [&](QStringView piece, bool newline) {
        // Newlines take no inline attributes; what a line carries is set later on its newline by
        // the constructor.
        _content.insert(piece.toString(), newline ? Attributes{} : attributes);
    });
}

// However long its source, an embed takes one document position: its source characters map to that
// position and the end of the range to the one behind it.
void DescriptionMarkdownAdapter::appendEmbed(const QString &source, qint64 start, qint64 end, const QString &key,
                                             const Attributes &attributes) {
    for (qint64 i = start; i < end; ++i) _sourceToDocument[i] = _documentLength;
    _content.insert(Embed{key, source}, attributes);
    ++_documentLength;
    _sourceToDocument[end] = _documentLength;
}

// Maps a stretch of markup to the next visible character without making the document longer. The
// range includes "to", the boundary where that next character begins.
void DescriptionMarkdownAdapter::mapHidden(qint64 from, qint64 to) {
    for (qint64 i = from; i <= to; ++i) _sourceToDocument[i] = _documentLength;
}

// An offset inside a hidden marker gives the character behind it, and one inside a picture gives
// the embed. Offsets outside the source are pulled to its start or end, which both have an entry.
qint64 DescriptionMarkdownAdapter::documentOffsetForSource(qint64 sourceOffset) const {
    return _sourceToDocument[std::clamp<qint64>(sourceOffset, 0, _markdown.size())];
}

// Collects the tokens by newline offset. A token on any character other than a newline is passed
// over, since it does not stand for a line.
std::map<qint64, QString> DescriptionMarkdownAdapter::originTokens(const Delta &content) {
    std::map<qint64, QString> out;
    qint64 at = 0;
    for (const Op &op : content.ops()) {
        if (!op.embed) {
            if (auto t = textAttr(op.attributes, kToken); t && t->startsWith(kTokenPrefix))
                for (qsizetype i = 0; i < op.text.size(); ++i)
                    if (op.text[i] == u'\n') out[at + i] = *t;
        }
        at += op.length();
    }
    return out;
}

// Numbers the ordered items. A line that kept its written prefix keeps its number and the count
// goes on from there: after a stored "3." a new item gets "4.". Any line that is not an ordered
// item sets the count back to 1.
std::map<qint64, QString> DescriptionMarkdownAdapter::orderedMarkers(const Delta &content,
                                                                     const DescriptionBlockPrefixes &prefixes) {
    std::map<qint64, QString> out;
    QString counter = QStringLiteral("1");
    for (const auto &line : lineSpans(content)) {
        if (textAttr(line.attributes, kList) != QStringLiteral("ordered")) {
            counter = QStringLiteral("1");
            continue;
        }
        QString marker = counter + QLatin1Char('.');
        auto it = prefixes.find(line.newlineOffset);
        if (it != prefixes.end() && textAttr(it->second.attributes, kList) == QStringLiteral("ordered") &&
            it->second.leading == line.leading) {
            // The stored prefix is read by the block scanner with an "x" as the item's text, so
            // that the number comes out by the same rules as at parsing.
            const auto matches = MarkdownTextService::collectBlockMatches(it->second.prefix + QLatin1Char('x'), false);
            for (const auto &m : matches)
                if (m.kind == MarkdownBlockKind::orderedList) {
                    marker = m.listMarker;
                    break;
                }
        }
        out[line.newlineOffset] = marker;
        // Drops the last character of the marker before counting on: "9." gives "9", and the next
        // number is "10".
        counter = incremented(marker.chopped(1));
    }
    return out;
}

// The keys are newline offsets and the values texts such as "3.". Looking up the prefixes may need
// the tracked changes, so a document that is not this adapter's own, or whose history broke off,
// can raise a StateError.
std::map<qint64, QString> DescriptionMarkdownAdapter::orderedListMarkers(DescriptionDocument &document) {
    return orderedMarkers(document.content(), currentBlockPrefixes(document, document.content()));
}

// ---- export -----------------------------------------------------------------------------------

QList<DescriptionExportLine> DescriptionMarkdownAdapter::exportLines(const Delta &content, qint64 lastNewlineOffset) {
    QList<DescriptionExportLine> lines;
    qint64 offset = 0, start = 0;
    Delta body;
    for (const Op &op : content.ops()) {
        if (!op.isInsert()) continue;
        if (op.embed) {
            rawEmbed(op);
            body.push(op);
            ++offset;
            continue;
        }
        forEachPiece(op.text, [&](QStringView piece, bool newline) {
            if (newline) {
                // The line takes the attributes of its newline. The newline at lastNewlineOffset
                // is marked as having no break in the source; characters after the final newline
                // would make no line.
                lines.push_back({op.attributes, std::move(body), offset, offset != lastNewlineOffset, start});
                body = Delta();
                ++offset;
                start = offset;
                return;
            }
            body.insert(piece.toString(), op.attributes);
            offset += piece.size();
        });
    }
    return lines;
}

// The lines without their bodies, for callers that need just places, attributes and indentation. "
// ab\n" gives start 0, newline offset 4 and a leading part of two blanks.
QList<DescriptionLineSpan> DescriptionMarkdownAdapter::lineSpans(const Delta &content) {
    QList<DescriptionLineSpan> lines;
    qint64 offset = 0, start = 0;
    bool inLeading = true;
    QString leading;
    for (const Op &op : content.ops()) {
        if (!op.isInsert()) continue;
        if (op.embed) {
            rawEmbed(op);
            // An embed is content, so blanks behind it are no indentation.
            inLeading = false;
            ++offset;
            continue;
        }
        const QChar *text = op.text.constData();
        const qsizetype n = op.text.size();
        for (qsizetype i = 0; i < n; ++i) {
            if (!inLeading) {
                // Past the blanks that begin the line: on to its break.
                i = op.text.indexOf(u'\n', i);
                // The line goes on in the next operation. inLeading stays false, so the search for
                // the break carries on there.
                if (i < 0) break;
            }
            const char16_t u = text[i].unicode();
            if (u == u'\n') {
                lines.push_back({op.attributes, offset + i, start, std::move(leading)});
                leading = QString();
                start = offset + i + 1;
                inLeading = true;
            } else if (u == u' ' || u == u'\t') {
                leading += QChar(u);
            } else {
                inLeading = false;
            }
        }
        offset += n;
    }
    return lines;
}

// The blanks may be spread over operations with different formats, so reading goes on until one
// holds another character or an embed comes.
QString DescriptionMarkdownAdapter::exportLeading(const Delta &body) {
    QString leading;
    for (const Op &op : body.ops()) {
        if (op.embed) break;
        qsizetype i = 0;
        while (i < op.text.size() && (op.text[i] == u' ' || op.text[i] == u'\t')) ++i;
        leading += op.text.left(i);
        if (i < op.text.size()) break;
    }
    return leading;
}

// The closing markers go in reverse order so that the pairs nest: a bold italic picture is written
// as "__*", the source, "*__".
QString DescriptionMarkdownAdapter::markdownForDataUriEmbed(const QString &source, const Attributes &attributes) {
    const auto markers = markersOf(attributes);
    QString out;
    for (const auto &m : markers) out += m.open;
    out += source;
    for (auto it = markers.rbegin(); it != markers.rend(); ++it) out += it->close;
    return out;
}

// Text that still counts as initial is returned as it was stored, character for character, without
// passing through the encoder.
QString DescriptionMarkdownAdapter::toMarkdown(DescriptionDocument &document) {
    const Delta &content = document.content();
    if (isInitial(content, document.length())) return _markdown;
    return exportDocument(content, true);
}

// Takes nothing from the source or the tracked changes, so it works even when the history is
// broken. Prefixes come out in their standard form, ordered lists count from 1, and the remembered
// empty links are not written.
QString DescriptionMarkdownAdapter::toCanonicalMarkdown(DescriptionDocument &document) {
    return exportDocument(document.content(), false);
}

QString DescriptionMarkdownAdapter::exportDocument(const Delta &content, bool keepSource) {
    Delta actual;
    DescriptionBlockPrefixes prefixes;
    std::map<qint64, QStringList> anchors;
    // Current newline offset -> the source text of an untouched line.
    std::map<qint64, DescriptionRange> untouched;
    if (keepSource) {
        actual = actualChange(*_document, content);
        // A line is untouched when the change keeps every character of it, its line break
        // included, as it was, and nothing was put in front of it.
        const qint64 n = _initialDelta.length();
        // For each baseline character its present place, and whether it was kept without a change
        // of format. A deleted character keeps -1 and false.
        QList<qint64> images(n, -1);
        QList<bool> plain(n, false);
        {
            qint64 i = 0, c = 0;
            for (const Op &op : actual.ops()) {
                if (op.isInsert()) {
                    c += op.length();
                } else if (op.isRetain()) {
                    for (qint64 k = 0; k < op.count && i < n; ++k, ++i, ++c) {
                        images[i] = c;
                        plain[i] = op.attributes.empty();
                    }
                } else {
                    i += op.count;
                }
            }
            // What the change does not mention at its end is kept as it is.
            for (; i < n; ++i, ++c) {
                images[i] = c;
                plain[i] = true;
            }
        }
        const QString text = content.plainText();
        for (const auto &L : _initialLines) {
            if (!_selfContainedLines.count(L.newlineOffset)) continue;
            bool same = true;
            // The images must follow one another without a gap; an insert or a deletion inside the
            // line breaks the sequence. The plain flag also catches a deleted empty line, whose
            // single character has nothing to be compared with.
            for (qint64 x = L.start; x <= L.newlineOffset && same; ++x)
                same = plain[x] && images[x] == images[L.start] + (x - L.start);
            if (!same) continue;
            const qint64 start = images[L.start];
            // The line's text is whole but something now stands before it on the same line, so its
            // source no longer fits there.
            if (start > 0 && text[start - 1] != u'\n') continue;
            auto source = _sourceLines.find(L.newlineOffset);
            if (source != _sourceLines.end()) untouched[images[L.newlineOffset]] = source->second;
        }
        prefixes = currentBlockPrefixes(*_document, content);
        // Places the empty links by the present offset they moved to. Several may meet at one
        // offset, so each place holds a list in the order of the source.
        for (const EmptyLink &link : _emptyLinks)
            anchors[actual.transformPosition(link.offset, false)].push_back(link.source);
    }
    const std::map<qint64, QString> markers = orderedMarkers(content, prefixes);

    QString out;
    // Where the "[" of link targets stand in the output, each with its link's last ")".
    QList<std::pair<qsizetype, qsizetype>> brackets;
    // encodeInline leaves the bracket positions counted from the start of its own result. They are
    // moved by the output's length before the text is added, and this has to happen before the
    // next encodeInline call clears them.
    auto writeInline = [&](const QString &text) {
        for (const auto &[b, end] : _targetBrackets) brackets.push_back({out.size() + b, out.size() + end});
        out += text;
    };
    // Neighbouring plain lines are gathered into one run, so that a span reaching over a line
    // break is written with one pair of delimiters. A block line or an untouched line ends the run
    // and has it written first, to keep the order.
    Delta pending;
    std::optional<qint64> pendingStart;
    for (const DescriptionExportLine &line : exportLines(content, content.length() - 1)) {
        if (auto kept = untouched.find(line.newlineOffset); kept != untouched.end()) {
            if (pendingStart) {
                // The final anchors are left alone here: an empty link at the offset behind the
                // run belongs to the line that comes next.
                writeInline(encodeInline(pending, *pendingStart, anchors, false, false));
                pending = Delta();
                pendingStart.reset();
            }
            // The copied source already holds the line's empty links, so their anchors are removed
            // and not written a second time.
            anchors.erase(anchors.lower_bound(line.start), anchors.upper_bound(line.newlineOffset));
            out += QStringView(_markdown).mid(kept->second.start, kept->second.end - kept->second.start);
            if (line.sourceNewline) out += QLatin1Char('\n');
            continue;
        }
        const auto header = present(line.attributes, kHeader);
        const auto list = present(line.attributes, kList);
        bool divider = false;
        for (const Op &op : line.body.ops())
            if (op.embed && op.embed->type == kDivider) divider = true;
        // The body must be the divider and nothing else: text beside it, or a heading or list
        // prefix, would keep the line from reading back as a divider.
        if (divider && (line.body.ops().size() > 1 || header || list))
            throw StateError(QStringLiteral("Разделитель должен занимать отдельную строку"));
        if (header && line.body.isEmpty())
            throw StateError(QStringLiteral("Пустой заголовок не поддерживается Markdown-диалектом"));
        if (!header && !list && !divider) {
            if (!pendingStart) pendingStart = line.start;
            for (const Op &op : line.body.ops()) pending.push(op);
            // The newline goes in without attributes; exportDelta decides which ones it shares
            // with the text on both sides.
            if (line.sourceNewline) pending.insert(QStringLiteral("\n"));
            continue;
        }
        if (pendingStart) {
            writeInline(encodeInline(pending, *pendingStart, anchors, false, false));
            pending = Delta();
            pendingStart.reset();
        }
        const QString leading = exportLeading(line.body);
        qint64 skip = 0;
        QString head;
        auto kept = prefixes.find(line.newlineOffset);
        // The written prefix is used again while the kind of line and its indentation are
        // unchanged. It contains the indentation, so that many characters of the body are skipped.
        if (kept != prefixes.end() && sameValue(kept->second.attributes, line.attributes, kHeader) &&
            sameValue(kept->second.attributes, line.attributes, kList) && kept->second.leading == leading) {
            head = kept->second.prefix;
            skip = leading.size();
        } else if (!header) {
            if (list) {
                const QString *kind = std::get_if<QString>(&*list);
                QString marker;
                if (kind && *kind == u"bullet") marker = QStringLiteral("- ");
                else if (kind && *kind == u"ordered") marker = markers.at(line.newlineOffset) + QLatin1Char(' ');
                else if (kind && *kind == u"checked") marker = QStringLiteral("- [X] ");
                else if (kind && *kind == u"unchecked") marker = QStringLiteral("- [ ] ");
                else throw StateError(QStringLiteral("Неподдержанный вид списка"));
                head = leading + marker;
                skip = leading.size();
            }
        } else {
            const qint64 *level = std::get_if<qint64>(&*header);
            if (!level || *level < 1 || *level > 6)
                throw StateError(QStringLiteral("Неподдержанный уровень заголовка"));
            head = QString(*level, u'#') + QLatin1Char(' ');
        }
        // In a heading the leading blanks are escaped, because unescaped they would read back as
        // part of the space behind the "#" signs. In a list item they were moved into the head and
        // skipped in the body.
        const QString body = encodeInline(line.body.slice(skip), line.start + skip, anchors, header.has_value(), true);
        // A bullet whose text opens with a link of one blank or "x" ("- [x](u)") would read back
        // as a check item: such a bullet takes the "+" marker, which no check item uses.
        if (list && std::get_if<QString>(&*list) && *std::get_if<QString>(&*list) == u"bullet" && body.size() >= 3 &&
            body[0] == u'[' && (body[1] == u' ' || body[1] == u'x' || body[1] == u'X') && body[2] == u']') {
            const qsizetype marker = leading.size();
            if (marker < head.size() && (head[marker] == u'-' || head[marker] == u'*')) head[marker] = u'+';
        }
        out += head;
        writeInline(body);
        if (line.sourceNewline) out += QLatin1Char('\n');
    }
    // Nothing follows this run, so it also takes the empty links that stand at its end.
    if (pendingStart) writeInline(encodeInline(pending, *pendingStart, anchors, false, true));
    return brackets.isEmpty() ? out : targetBracketsFenced(std::move(out), std::move(brackets));
}

// The data-URI scanner reads the text before the links do, from any "[" to the next "](data:": a
// "[" of a link's target (a link to "[" right before a picture) would take the link's end and
// the text behind it into a picture when read back. The target is read as it is written (a
// backslash or a percent sign in it stays), so the "[" stays and an empty link is written right
// after the link instead: its "]" ends the scan, and it reads back as no text at all. A picture
// that ends inside the target stays: the link reads back around it.
QString DescriptionMarkdownAdapter::targetBracketsFenced(QString out, QList<std::pair<qsizetype, qsizetype>> brackets) {
    static const QString fence = QStringLiteral("[](#)");
    // A fence changes what the scanner sees, so the text is scanned again until no target bracket
    // opens a picture that reaches past its link. Links that were fenced leave the list, so it
    // shrinks with each round and the loop ends.
    for (;;) {
        std::map<qsizetype, qsizetype> opening; // where a picture's "[" stands -> its end
        // A match may start at the "!" of a picture; the bracket then stands one character further
        // on.
        for (const MarkdownDataUriMatch &m : MarkdownTextService::collectDataUriMatches(out))
            opening[out[m.start] == u'!' ? m.start + 1 : m.start] = m.end;
        QList<qsizetype> ends; // the last ")" of each link whose target "[" opens a picture
        for (const auto &[b, last] : brackets)
            if (auto it = opening.find(b); it != opening.end() && it->second > last) ends.push_back(last);
        if (ends.isEmpty()) return out;
        std::sort(ends.begin(), ends.end());
        // Several brackets in one target share the same last ")", and one fence behind the link
        // serves them together.
        ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
        // Inserting from the back leaves the earlier positions valid.
        for (auto it = ends.rbegin(); it != ends.rend(); ++it) out.insert(*it + 1, fence);
        const auto shifted = [&](qsizetype at) {
            // Moves a position by the fences placed before it, five characters each: with links
            // ending at 10 and 30, position 20 has one fence before it and becomes 25.
            return at + fence.size() * (std::lower_bound(ends.begin(), ends.end(), at) - ends.begin());
        };
        QList<std::pair<qsizetype, qsizetype>> rest;
        for (const auto &[b, last] : brackets) {
            if (std::binary_search(ends.begin(), ends.end(), last)) continue;
            rest.push_back({shifted(b), shifted(last)});
        }
        brackets = std::move(rest);
    }
}

// Writes a run as inline markup, character by character, keeping a stack of the open delimiters.
// "start" is the document offset of the run's first character, and p follows the text from there
// to find the empty links due at each place. Links that were written are removed from anchors, so
// the caller's later runs do not repeat them.
QString DescriptionMarkdownAdapter::encodeInline(const Delta &run, qint64 start, std::map<qint64, QStringList> &anchors,
                                                 bool escapeLeadingWhitespace, bool includeFinalAnchors) {
    QString out;
    QList<InlineMarker> open;
    qint64 p = start;
    // Blanks before this offset are escaped; without the flag the limit is the start itself and
    // has no effect.
    const qint64 limit = start + (escapeLeadingWhitespace ? exportLeading(run).size() : 0);
    _targetBrackets.clear();
    // Writes a marker's close; the "[" of a link's target are noted with the place of the link's
    // last ")" (see targetBracketsFenced).
    auto close = [&](const InlineMarker &m) {
        // The close of a link is "](", the target and ")". The loop runs from index 2 to the
        // character before the last and so reads the target alone.
        if (m.open == u"[")
            for (qsizetype i = 2; i + 1 < m.close.size(); ++i)
                if (m.close[i] == u'[') _targetBrackets.push_back({out.size() + i, out.size() + m.close.size() - 1});
        out += m.close;
    };
    auto writeEmptyLinks = [&] {
        auto it = anchors.find(p);
        if (it == anchors.end()) return;
        // The list is copied because erasing the entry ends the life of the original.
        const QStringList list = it->second;
        anchors.erase(it);
        // Links do not nest, so an open one is closed before the empty link is written, and the
        // next changeMarkers opens it again: "ab" linked to u with an empty link between the
        // letters becomes "[a](u)[](v)[b](u)".
        if (!open.isEmpty() && open.last().open == u"[") {
            close(open.last());
            open.removeLast();
        }
        for (const QString &s : list) out += s;
    };
    // Keeps the common outer markers open and replaces the rest, closing from the inside out. From
    // bold italic to bold this closes just the "*"; from bold italic to italic the outer "__" has
    // to go, so both close and "*" opens again.
    auto changeMarkers = [&](const QList<InlineMarker> &wanted) {
        qsizetype i = 0;
        while (i < open.size() && i < wanted.size() && open[i] == wanted[i]) ++i;
        if (i == open.size() && i == wanted.size()) return;
        for (qsizetype j = open.size() - 1; j >= i; --j) close(open[j]);
        for (qsizetype j = i; j < wanted.size(); ++j) out += wanted[j].open;
        open = wanted;
    };
    // Whether the current line has a character other than blanks yet, and whether a delimiter
    // was opened before it: a line that opens with blanks, a delimiter and a blank (" * ") would
    // read back as a list item, so that blank is escaped.
    bool lineHasText = false;
    bool delimiterAtHead = false;
    int heldReturns = 0;
    auto writeHeldReturns = [&] {
        if (heldReturns == 0) return;
        out += QString(heldReturns, u'\r');
        heldReturns = 0;
        lineHasText = false;
        delimiterAtHead = false;
    };
    const Delta normalised = exportDelta(run);
    for (const Op &op : normalised.ops()) {
        const QList<InlineMarker> wanted = markersOf(op.attributes);
        if (op.embed) {
            // An empty link due here goes before the picture, and held returns go before the
            // picture's opening delimiters, as both stand ahead of it in the document.
            writeEmptyLinks();
            writeHeldReturns();
            changeMarkers(wanted);
            const QString &raw = rawEmbed(op);
            // "\![" opens nothing (an escaped "!" takes its "[" along): a picture written
            // "[...](data:...)" right behind an escaped "!" takes the optional "!" of its form.
            if (op.embed->type == kDataUri && raw.startsWith(u'[') && out.endsWith(u'!') &&
                MarkdownTextService::isEscapedAt(out, int(out.size() - 1)))
                out += QLatin1Char('!');
            // A picture with a link around it is written as it was read: the "[" of the link's
            // target behind the picture are noted like those of any other link's target.
            if (op.embed->type == kDataUri) {
                const auto pictures = MarkdownTextService::collectDataUriMatches(raw);
                if (!pictures.isEmpty())
                    for (qsizetype i = pictures.first().end; i + 1 < raw.size(); ++i)
                        if (raw[i] == u'[') _targetBrackets.push_back({out.size() + i, out.size() + raw.size() - 1});
            }
            out += raw;
            lineHasText = true;
            ++p;
            continue;
        }
        for (const QChar ch : op.text) {
            writeEmptyLinks();
            // A carriage return is held until the next character: before a line feed (what a
            // stored "\r\n" leaves at the end of its line) it follows the delimiters closed there,
            // so that it never stands alone, where the markup would end a line.
            if (ch == u'\r') {
                ++heldReturns;
                ++p;
                continue;
            }
            if (ch != u'\n') writeHeldReturns();
            const qsizetype before = out.size();
            changeMarkers(wanted);
            // At a line feed the order is closing delimiters, held returns, line feed: bold "a"
            // before a stored "\r\n" is written "__a__\r\n".
            if (ch == u'\n') writeHeldReturns();
            if (!lineHasText && out.size() > before) delimiterAtHead = true;
            const bool blank = ch == u' ' || ch == u'\t';
            // Any escapable character other than a blank gets its backslash, wherever it stands,
            // so literal text can never be read back as a delimiter.
            if (isEscapable(ch) && !blank) out += QLatin1Char('\\');
            if (blank && (p < limit || (!lineHasText && delimiterAtHead))) out += QLatin1Char('\\');
            out += ch;
            ++p;
            // The block scanner starts a line after a CR too.
            if (ch == u'\n' || ch == u'\r') {
                lineHasText = false;
                delimiterAtHead = false;
            } else if (!blank) {
                lineHasText = true;
            }
        }
    }
    // The caller sets this for a run with nothing behind it that could take the links at its end.
    if (includeFinalAnchors) writeEmptyLinks();
    for (qsizetype j = open.size() - 1; j >= 0; --j) close(open[j]);
    // Returns held at the end of the run follow the closed delimiters, directly before the line
    // feed that the caller may add.
    writeHeldReturns();
    return out;
}

// ---- change tracking --------------------------------------------------------------------------

Delta DescriptionMarkdownAdapter::semanticDelta(const Delta &content) {
    // Removes this adapter's origin tokens, so that two contents compare equal when they differ in
    // nothing but where their lines came from.
    Delta out;
    for (Op op : content.ops()) {
        if (auto t = textAttr(op.attributes, kToken); t && t->startsWith(kTokenPrefix)) op.attributes.erase(kToken);
        out.push(std::move(op));
    }
    return out;
}

// Counts in offsets of the text before the change, so inserts are passed over. With "retain 2,
// delete 3" the offsets 2, 3 and 4 are deleted and 5 is not.
bool DescriptionMarkdownAdapter::isDeletedAt(const Delta &change, qint64 offset) {
    qint64 base = 0;
    for (const Op &op : change.ops()) {
        if (op.isInsert()) continue;
        if (op.isDelete() && offset >= base && offset < base + op.count) return true;
        base += op.count;
        if (base > offset) return false;
    }
    return false;
}

bool DescriptionMarkdownAdapter::containsRecognitionToken(const Delta &content, const QString &token) {
    // The colon ends the number: without it, the token of recognition 1 would also be found in the
    // values of recognition 12.
    const QString wanted = token + QLatin1Char(':');
    for (const Op &op : content.ops())
        if (auto t = textAttr(op.attributes, kToken); t && t->startsWith(wanted)) return true;
    return false;
}

void DescriptionMarkdownAdapter::observeChange(const Delta &change, bool fromHistory) {
    // The change heard is the one right after the last heard: the document's version says so. A
    // change composed while nothing listened breaks the history.
    const quint64 before = _document->version() - 1;
    if (_observedVersion != before) {
        // The composed change would now lack a step. From here on actualChange throws instead of
        // giving offsets that no longer fit.
        _historyIntact = false;
        return;
    }
    observeInto({&_initialDelta, _initialLength, &_observedVersion, &_changeSinceInitial, &_revivedOrigins,
                 &_initialOriginTokens, &_historyIntact},
                change, fromHistory);
    // Each recognition has its own baseline and version, and a gap in the tracking of one does not
    // stop the others.
    for (Provenance &p : _recognitions) {
        if (p.observedVersion != before) {
            p.historyIntact = false;
            continue;
        }
        observeInto({&p.initialContent, p.initialLength, &p.observedVersion, &p.changeSinceRecognition,
                     &p.revivedOrigins, &p.originTokens, &p.historyIntact},
                    change, fromHistory);
    }
}

void DescriptionMarkdownAdapter::observeInto(Tracking t, const Delta &change, bool fromHistory) {
    *t.change = t.change->compose(change);
    *t.observed = _document->version();
    // The revived places count in the text before this change, so they are moved first;
    // restoreLineOrigins below reads them as places in the present text.
    updateRevivedOrigins(*t.revived, change);
    const Delta &current = _document->content();
    // The length is compared first, since comparing the contents reads the whole text.
    if (_document->length() == t.baselineLength && current == *t.baseline) {
        *t.change = Delta();
        // The text is back at the baseline, and with an empty change its lines count as untouched
        // again.
        t.revived->clear();
    } else if (fromHistory) {
        // An undo brings deleted text back as an insert, so the composed change alone no longer
        // links it to its baseline line. The origin tokens come back with the text and are used to
        // restore that link.
        restoreLineOrigins(*t.baseline, current, *t.change, *t.origins, *t.revived);
    }
}

// The map leads from a baseline offset to the place of the same character in the present text. A
// character that the change deletes is dropped, and the others move along.
void DescriptionMarkdownAdapter::updateRevivedOrigins(std::map<qint64, qint64> &revived, const Delta &change) {
    for (auto it = revived.begin(); it != revived.end();) {
        if (isDeletedAt(change, it->second)) {
            it = revived.erase(it);
        } else {
            it->second = change.transformPosition(it->second, true);
            ++it;
        }
    }
}

void DescriptionMarkdownAdapter::restoreLineOrigins(const Delta &baseline, const Delta &observed, const Delta &change,
                                                    const std::map<qint64, QString> &origins,
                                                    std::map<qint64, qint64> &revived) {
    const auto baseLines = lineSpans(baseline);
    const auto obsLines = lineSpans(observed);
    const qint64 n = baseline.length();
    const QList<qint64> images = charImages(change, n);
    // For each present character the baseline character it came from, or -1 when it is new. A
    // revived place has priority over the one the change gives.
    QList<qint64> owners(observed.length(), -1);
    for (qint64 i = 0; i < n; ++i) {
        auto r = revived.find(i);
        const qint64 c = r != revived.end() ? r->second : images[i];
        if (c >= 0 && c < owners.size()) owners[c] = i;
    }
    QHash<QString, QList<qsizetype>> byToken;
    for (qsizetype k = 0; k < obsLines.size(); ++k)
        if (auto t = textAttr(obsLines[k].attributes, kToken)) byToken[*t].push_back(k);
    for (const auto &L : baseLines) {
        auto o = origins.find(L.newlineOffset);
        if (o == origins.end()) continue;
        auto found = byToken.find(o->second);
        // The token has to stand on exactly one line. When two lines carry it, nothing tells which
        // of them is the original.
        if (found == byToken.end() || found->size() != 1) continue;
        const auto &M = obsLines[found->first()];
        // The line must also read as it did in the baseline, formats included and tokens aside; an
        // altered line is not revived.
        if (!(semanticDelta(baseline.slice(L.start, L.newlineOffset + 1)) ==
              semanticDelta(observed.slice(M.start, M.newlineOffset + 1))))
            continue;
        const qint64 d = M.start - L.start;
        bool taken = false;
        for (qint64 s = L.start; s <= L.newlineOffset && !taken; ++s) {
            // A present character that already belongs to another baseline character rules the
            // line out, since two origins for one place would contradict each other.
            const qint64 c = s + d;
            if (c >= 0 && c < owners.size() && owners[c] >= 0 && owners[c] != s) taken = true;
        }
        if (taken) continue;
        for (qint64 s = L.start; s <= L.newlineOffset; ++s) {
            revived[s] = s + d;
            if (s + d < owners.size()) owners[s + d] = s;
        }
    }
}

// Rewrites the change so that revived characters are kept instead of deleted and inserted again.
// When "ab\n" was deleted and brought back whole, its three characters turn into plain retains
// and, after chop(), the change is empty.
Delta DescriptionMarkdownAdapter::withRevivedOrigins(const Delta &baseline, const Delta &change, const Delta &current,
                                                     const std::map<qint64, qint64> &revived) {
    if (revived.empty()) return change;
    const qint64 n = baseline.length(), m = current.length();
    const QList<qint64> images = charImages(change, n);
    const CharView base(baseline), cur(current);
    Delta result;
    qint64 e = 0, f = 0;
    // e and f are the first baseline and present positions not yet dealt with. Baseline characters
    // passed over are removed, present ones passed over are inserted, and a matched pair becomes a
    // retain with the difference of its attributes.
    for (qint64 i = 0; i < n; ++i) {
        auto r = revived.find(i);
        const qint64 t = r != revived.end() ? r->second : images[i];
        if (t < 0) continue;
        // A change can only keep characters in their order, so the places have to rise from one
        // kept character to the next.
        if (t < f || t >= m) throw StateError(QStringLiteral("Нарушено происхождение восстановленной строки"));
        if (!base.sameUnit(i, cur, t))
            throw StateError(QStringLiteral("Восстановленная позиция описания не соответствует исходнику"));
        if (e < i) result.remove(i - e);
        if (t > f) result = result.concat(current.slice(f, t));
        result.retain(1, delta::attributes::diff(base.attributes(i), cur.attributes(t)));
        e = i + 1;
        f = t + 1;
    }
    result.remove(n - e);
    if (f < m) result = result.concat(current.slice(f));
    result.chop();
    // Applying the result must give exactly the present content; a mismatch throws, so that no
    // wrong source is written from it.
    if (!(baseline.compose(result) == current))
        throw StateError(QStringLiteral("Нельзя восстановить происхождение строки описания"));
    return result;
}

// Returns the change from a baseline to the present content: the text as loaded, or the text right
// after a recognition when one is given. It throws when the document is another one, when the
// history has a gap or when the content passed in is not the document's current one.
Delta DescriptionMarkdownAdapter::actualChange(DescriptionDocument &document, const Delta &content,
                                               const Provenance *recognized) {
    if (&document != _document.get() || !_historyIntact)
        throw StateError(QStringLiteral("История изменения описания недоступна"));
    if (recognized && !recognized->historyIntact)
        throw StateError(QStringLiteral("История распознанного блока недоступна"));
    const Delta &baseline = recognized ? recognized->initialContent : _initialDelta;
    const quint64 observed = recognized ? recognized->observedVersion : _observedVersion;
    const Delta &change = recognized ? recognized->changeSinceRecognition : _changeSinceInitial;
    const auto &revived = recognized ? recognized->revivedOrigins : _revivedOrigins;
    if (document.version() != observed || !(content == document.content()))
        throw StateError(QStringLiteral("История изменения описания не соответствует документу"));
    return withRevivedOrigins(baseline, change, content, revived);
}

// Moves prefix records from baseline lines to the lines that now hold their text. A record follows
// the first surviving character of its line, not the newline: when "ab" is split after "a", the
// record stays with the line of "a".
DescriptionBlockPrefixes DescriptionMarkdownAdapter::remapBlockPrefixes(const Delta &change, const Delta &current,
                                                                        std::map<qint64, qint64> &claims,
                                                                        const Delta &baseline,
                                                                        const DescriptionBlockPrefixes &prefixes) {
    const auto baseLines = lineSpans(baseline);
    const auto curLines = lineSpans(current);
    const qint64 m = current.length();
    const QList<qint64> images = charImages(change, baseline.length());
    DescriptionBlockPrefixes result;
    std::set<qint64> taken;
    for (const auto &[k, record] : prefixes) {
        const qsizetype l = lineAt(baseLines, k);
        if (l < 0 || baseLines[l].newlineOffset != k) continue;
        const auto &L = baseLines[l];
        std::optional<qint64> survivor;
        for (qint64 s = L.start; s < k; ++s)
            if (images[s] >= 0) {
                survivor = s;
                break;
            }
        // Neither a character of the line nor its newline is left, so the record goes. When just
        // the newline survives, as in an emptied list item, the record follows that.
        if (!survivor && (k >= images.size() || images[k] < 0)) continue;
        const qint64 p = survivor ? images[*survivor] : change.transformPosition(k, false);
        const qsizetype tl = lineAt(curLines, p);
        if (tl < 0) continue;
        const qint64 target = curLines[tl].newlineOffset;
        // When two lines were joined, the record of the earlier one holds the line.
        if (taken.count(target)) continue;
        // A record that came with surviving text replaces one that came with a newline alone.
        if (survivor || !result.count(target)) {
            result[target] = record;
            // The claim says how early in the text the record's right to the line begins. The
            // content's length stands for a newline alone and is larger than any real place, so it
            // is the weakest claim.
            claims[target] = survivor ? p : m;
        }
        if (survivor) taken.insert(target);
    }
    return result;
}

DescriptionBlockPrefixes DescriptionMarkdownAdapter::currentBlockPrefixes(DescriptionDocument &document,
                                                                          const Delta &content) {
    std::map<qint64, qint64> claims;
    DescriptionBlockPrefixes result;
    // (Counted once: a pasted text of many list lines makes as many records, and counting the
    // length of a long content for each of them held the window for minutes.)
    const qint64 length = content.length();
    const bool initial = isInitial(content, document.length());
    if (initial || _blockPrefixes.empty()) result = _blockPrefixes;
    else result = remapBlockPrefixes(actualChange(document, content), content, claims, _initialDelta, _blockPrefixes);
    // Untouched lines are given claims by the same rule: their start when they have text, the
    // length when they are empty.
    if (initial)
        for (const auto &line : lineSpans(content))
            if (_blockPrefixes.count(line.newlineOffset))
                claims[line.newlineOffset] = line.start == line.newlineOffset ? length : line.start;
    for (const Provenance &p : _recognitions) {
        if (p.blockPrefixes.empty()) continue;
        // A recognition whose token is no longer in the text, for instance after an undo, has no
        // say in the prefixes.
        if (p.token && !containsRecognitionToken(content, *p.token)) continue;
        std::map<qint64, qint64> own;
        const auto mine = remapBlockPrefixes(actualChange(document, content, &p), content, own, p.initialContent,
                                             p.blockPrefixes);
        for (const auto &[nl, record] : mine) {
            auto c = claims.find(nl);
            const qint64 existing = c != claims.end() ? c->second : length;
            const qint64 theirs = own.count(nl) ? own[nl] : length;
            // The claim nearer to the start of the text wins. On a tie the recognition does, and
            // among recognitions the later one, since they are read in order.
            if (existing < theirs) continue;
            result[nl] = record;
            claims[nl] = theirs;
        }
    }
    return result;
}

// ---- recognition ------------------------------------------------------------------------------

std::optional<DescriptionMarkdownRecognition>
DescriptionMarkdownAdapter::recognizeMarkdown(DescriptionDocument &document, const QList<DescriptionRange> &touched,
                                              DescriptionSelection selection) {
    // The document is not changed here: the result holds a change for the caller to compose, or
    // nothing when no touched range gives a rewrite. The offsets in the result count in the text
    // after that change.
    const Delta content = document.content();
    const QString text = document.plainText();
    const qint64 n = text.size();

    // 2. The scan text: escaped characters never count as markup. Markup does not reach across an
    // empty line, so the scanners read only the paragraphs that the edits touched, and of a long
    // paragraph the lines within kRecognitionReach characters of the edits: a key costs the same
    // in a text of any length.
    qint64 ws = n, we = 0;
    for (const auto &t : touched) {
        ws = std::min(ws, t.start);
        we = std::max(we, t.end);
    }
    ws = std::clamp<qint64>(ws, 0, n);
    we = std::clamp<qint64>(we, ws, n);
    {
        // The empty line before the edits is looked for within the reach only (a long text
        // without one would be read whole at every key): past it, the line at the reach's start.
        const QStringView all(text);
        const qint64 reachStart = ws - kRecognitionReach;
        qint64 start = 0;
        if (ws > 0) {
            const qint64 lo = std::max<qint64>(0, reachStart - 1);
            // The search takes in the character at ws, so an empty line whose second newline
            // stands right there is found. The window then starts at that second newline.
            const qsizetype found = all.mid(lo, std::min<qint64>(n, ws + 1) - lo).lastIndexOf(u"\n\n");
            if (found >= 0) start = lo + found + 1;
            else if (reachStart > 0) start = text.lastIndexOf(u'\n', reachStart) + 1;
        }
        // And the one after them.
        qint64 end = n;
        const qsizetype found = all.mid(we, std::min<qint64>(n, we + kRecognitionReach + 1) - we).indexOf(u"\n\n");
        if (found >= 0 && we + found < we + kRecognitionReach) {
            end = we + found + 1;
        } else if (we + kRecognitionReach < n) {
            const qsizetype nl = text.indexOf(u'\n', we + kRecognitionReach);
            end = nl < 0 ? n : nl + 1;
        }
        // The window may grow but never cuts into the edits themselves.
        ws = std::min(start, ws);
        we = std::max(end, we);
    }
    // 1. Characters whose markup meaning is escaped (those the scan text holds).
    std::set<qint64> S;
    if (!_initialEscapes.isEmpty()) {
        const Delta since = isInitial(content, document.length()) ? Delta() : actualChange(document, content);
        // The escapes stand in text order and the change keeps their order: only those whose
        // place falls in the scan text are read (a long text holds hundreds of thousands).
        auto first = std::partition_point(_initialEscapes.begin(), _initialEscapes.end(),
                                          [&](qint64 k) { return since.transformPosition(k, true) < ws; });
        auto last = std::partition_point(first, _initialEscapes.end(),
                                         [&](qint64 k) { return since.transformPosition(k, true) < we; });
        for (auto e = first; e != last; ++e) {
            const qint64 k = *e;
            // A deleted character still has a transformed place, namely where the deletion
            // happened, so deletion must be checked before the place is used.
            if (isDeletedAt(since, k)) continue;
            const qint64 at = since.transformPosition(k, true);
            if (at >= ws && at < we) S.insert(at);
        }
    }
    for (const Provenance &p : _recognitions) {
        if (p.escapedOffsets.empty()) continue;
        if (p.token && !containsRecognitionToken(content, *p.token)) continue;
        const Delta since = actualChange(document, content, &p);
        for (qint64 k : p.escapedOffsets)
            if (!isDeletedAt(since, k)) S.insert(since.transformPosition(k, true));
    }
    const QString window = text.mid(ws, we - ws);
    // Escaped characters are replaced one for one, so the scanners cannot see them as markup while
    // positions in the scan text stay ws behind those of the document.
    QString scan = window;
    for (qint64 s : S)
        if (s >= ws && s < we) scan[s - ws] = QChar(0);
    // 3. Link targets, where a backslash is no escape.
    // The spans of the scan text are found once: the link targets here, the rewrites below.
    const QList<MarkdownInlineMatch> scanMatches = MarkdownTextService::collectInlineMatches(scan);
    QList<DescriptionRange> targets;
    std::function<void(const QList<MarkdownInlineMatch> &, qint64)> collectTargets =
            [&](const QList<MarkdownInlineMatch> &matches, qint64 shift) {
                for (const auto &m : matches) {
                    if (m.kind == MarkdownInlineKind::link) {
                        const qint64 len = m.url ? m.url->size() : 0;
                        // The target ends just before the closing parenthesis: "[a](uv)" ends at 7
                        // and its target has 2 characters, which gives the range from 4 up to 6.
                        targets.push_back({shift + m.end - 1 - len, shift + m.end - 1});
                    } else {
                        // Links inside a span are found by scanning its content again, with the
                        // shift moved to where that content begins.
                        collectTargets(MarkdownTextService::collectInlineMatches(m.text), shift + m.contentStart);
                    }
                }
            };
    collectTargets(scanMatches, ws);
    for (const auto &m : MarkdownTextService::collectDataUriMatches(window)) {
        const qsizetype open = window.indexOf(QStringLiteral("]("), m.start);
        if (open >= 0 && open < m.end) targets.push_back({ws + open + 2, ws + m.end - 1});
    }
    auto inTarget = [&](qint64 j) {
        for (const auto &r : targets)
            if (j >= r.start && j < r.end) return true;
        return false;
    };
    // 4. The ranges to rewrite.
    auto isTouched = [&](qint64 x, qint64 y) {
        for (const auto &t : touched) {
            // A range with characters has to overlap the span. An empty one, such as a deletion
            // leaves, counts when it stands at the span's start or inside it, but not at its end.
            if (t.start < t.end ? (x < t.end && t.start < y) : (x <= t.start && t.start < y)) return true;
        }
        return false;
    };
    QList<DescriptionRange> ranges;
    std::map<qint64, std::pair<qint64, QString>> checkInsertions; // range start -> (offset, text)
    // 4.1 A blank typed right after an empty check item joins its prefix.
    if (selection.isCollapsed() && touched.size() == 1) {
        // An item written "- [ ]" without a blank is already a check item with no text, and the
        // blank typed next would become its text. It is put into the prefix instead. The newest
        // recognition is asked first.
        for (auto it = _recognitions.rbegin(); it != _recognitions.rend(); ++it) {
            const Provenance &p = *it;
            if (p.blockPrefixes.empty() || (p.token && !containsRecognitionToken(content, *p.token))) continue;
            for (const auto &[k, record] : p.blockPrefixes) {
                const auto kind = textAttr(record.attributes, kList);
                if (kind != QStringLiteral("checked") && kind != QStringLiteral("unchecked")) continue;
                if (!record.prefix.endsWith(u']')) continue;
                if (k >= n || (text[k] != u' ' && text[k] != u'\t')) continue;
                if (!(touched.first() == DescriptionRange{k, k + 1}) || selection.extent != k + 1) continue;
                Delta since;
                // A recognition that lost its history is passed over here; the other rewrites can
                // still go on.
                try {
                    since = actualChange(document, content, &p);
                } catch (const StateError &) {
                    continue;
                }
                Delta expected;
                expected.retain(k).insert(QString(text[k]), CharView(content).attributes(k));
                // The blank must be the single change since that recognition, which rules out
                // items that were edited in any other way.
                if (!(since == expected)) continue;
                const auto lines = lineSpans(content);
                const qsizetype l = lineAt(lines, k + 1);
                if (l < 0 || lines[l].newlineOffset != k + 1) continue;
                const auto &line = lines[l];
                if (line.newlineOffset - line.start != record.leading.size() + 1) continue;
                if (line.leading != record.leading + text[k]) continue;
                // Keeps the marker without its indentation, and the offset behind the indentation
                // where it goes back in. The line is then read as "- [ ] " with the typed blank as
                // part of the prefix.
                checkInsertions[line.start] = {record.leading.size(), record.prefix.mid(record.leading.size())};
                ranges.push_back({line.start, line.newlineOffset + 1});
            }
        }
    }
    // 4.2 Block lines.
    // Block markup is a line's: only the touched lines are read for it.
    qint64 ls = n, le = 0;
    for (const auto &t : touched) {
        ls = std::min(ls, t.start);
        le = std::max(le, t.end);
    }
    ls = std::clamp<qint64>(ls, ws, we);
    le = std::clamp<qint64>(le, ls, we);
    // Goes back to the start of the first touched line, since block markup is recognised at a
    // line's beginning.
    ls = ls > ws ? std::max<qint64>(ws, text.lastIndexOf(u'\n', ls - 1) + 1) : ws;
    {
        const qsizetype e = text.indexOf(u'\n', le);
        le = e < 0 ? we : std::min<qint64>(we, e + 1);
    }
    const qint64 lineShift = ls - ws;
    const QString lineScan = scan.mid(lineShift, le - ls);
    for (const auto &m : MarkdownTextService::collectBlockMatches(lineScan, true)) {
        qsizetype nl = lineScan.indexOf(u'\n', m.end);
        if (nl < 0) nl = lineScan.size() - 1;
        const DescriptionRange r{ls + m.start, ls + nl + 1};
        if (!isTouched(r.start, r.end)) continue;
        if (m.kind == MarkdownBlockKind::listItem || m.kind == MarkdownBlockKind::orderedList) {
            QString rest = lineScan.mid(m.end, nl - m.end);
            while (!rest.isEmpty() && rest.front().isSpace()) rest.remove(0, 1);
            // A list marker with no text yet, or with the beginnings of a check box, is left as
            // typed. Turning "- " into a bullet at once would hide the marker that "- [ ] " needs
            // to be read as a check item.
            if (rest.isEmpty() || rest == u"[" || rest.startsWith(u"[ ") || rest.startsWith(u"[x") ||
                rest.startsWith(u"[X"))
                continue;
        }
        ranges.push_back(r);
    }
    // 4.3 Inline spans.
    // (Only spans inside the window are read against them.)
    std::set<qint64> dividers;
    {
        const QList<Op> &ops = content.ops();
        // Starts at the run that holds the window's start and stops behind its end, so the rest of
        // a long text is not walked.
        for (qsizetype k = document.runAt(ws); k < ops.size(); ++k) {
            const qint64 at = document.runStarts()[k];
            if (at >= we) break;
            if (ops[k].embed && ops[k].embed->type == kDivider) dividers.insert(at);
        }
    }
    for (const auto &m : scanMatches) {
        const qint64 x = ws + m.start, y = ws + m.end;
        if (!isTouched(x, y)) continue;
        // A divider has to stand alone on its line for export, so a span that would reach across
        // one is not applied.
        if (dividers.lower_bound(x) != dividers.end() && *dividers.lower_bound(x) < y) continue;
        const qint64 contentStart = ws + m.contentStart;
        const qint64 contentEnd = contentStart + m.text.size();
        bool escapedMarker = false;
        // An escaped character in the opening or closing part means that the part was meant as
        // text.
        for (qint64 s : S)
            if ((s >= x && s < contentStart) || (s >= contentEnd && s < y)) escapedMarker = true;
        if (escapedMarker) continue;
        const QChar first = scan[m.start];
        // The same character right outside the span means that the delimiter is longer than the
        // match. While "**a**" is being typed, "**a*" already contains "*a*"; rewriting that would
        // leave a stray "*" behind.
        if (QStringView(u"*_~+=").contains(first) &&
            ((x > 0 && text[x - 1] == first) || (y < n && text[y] == text[y - 1])))
            continue;
        ranges.push_back({x, y});
    }
    // 4.4 Data URIs.
    for (const auto &r : dataUriRanges(window))
        if (isTouched(ws + r.start, ws + r.end)) ranges.push_back({ws + r.start, ws + r.end});
    // 4.5 Escapes.
    for (qint64 j = ws; j + 1 < we; ++j) {
        // A backslash that is itself escaped, or that stands in a link target, is an ordinary
        // character and starts no escape.
        if (text[j] != u'\\' || S.count(j) || inTarget(j) || !isEscapable(text[j + 1])) continue;
        if (isTouched(j, j + 2)) ranges.push_back({j, j + 2});
        ++j;
    }
    if (ranges.isEmpty()) return std::nullopt;

    // 5, 6. Rewrite every range through a second adapter over its markup.
    std::stable_sort(ranges.begin(), ranges.end(), [](const DescriptionRange &a, const DescriptionRange &b) {
        // Among ranges with the same start the longest comes first, and the loop below skips those
        // that begin inside one already rewritten. What they hold is read by the second adapter
        // along with the outer range.
        if (a.start != b.start) return a.start < b.start;
        return a.end - a.start > b.end - b.start;
    });
    struct Rewrite {
        qint64 start, end, outputStart;
        QList<qint64> offsets;
    };
    QList<Rewrite> records;
    DescriptionMarkdownRecognition result;
    Delta change;
    qint64 lastEnd = 0, lengthDiff = 0;
    const Delta windowContent = document.slice(ws, we);
    const CharView chars(windowContent); // indexed from ws
    for (const DescriptionRange &r : ranges) {
        if (r.start < lastEnd) continue;
        const qint64 s = r.start, e = r.end, len = e - s;
        const Delta old = document.slice(s, e);
        QString md;
        // Where each old character begins in the markup, with a final entry for the end. Embeds
        // and added backslashes take more than one character there, so old offsets cannot be used
        // directly.
        QList<qint64> outPos(len + 1, 0);
        const auto insertion = checkInsertions.find(s);
        for (qint64 j = 0; j < len; ++j) {
            if (insertion != checkInsertions.end() && j == insertion->second.first) md += insertion->second.second;
            outPos[j] = md.size();
            const Op &op = chars.op(s + j - ws);
            // An embed is turned back into its source. In the text, escaped characters regain
            // their backslash, except in link targets, where it would be read as part of the
            // target.
            if (op.embed) md += rawEmbed(op);
            else if (S.count(s + j)) md += (inTarget(s + j) ? QString() : QStringLiteral("\\")) + text[s + j];
            else md += text[s + j];
        }
        outPos[len] = md.size();
        DescriptionMarkdownAdapter second(md);
        const Delta sem = semanticDelta(second._initialDelta);
        // Drops the closing newline that the second adapter adds to any text; the range has no
        // character for it.
        const Delta fresh = sem.slice(0, sem.length() - 1);
        std::unordered_map<qint64, Attributes> remembered;
        for (qint64 j = 0; j < len; ++j) {
            const qint64 a = second._sourceToDocument[outPos[j]];
            const qint64 b = second._sourceToDocument[outPos[j + 1]];
            // A character that moves the document on by one position survived, while that of a
            // delimiter has the same place before and behind it. For a survivor the old attributes
            // are kept, so formats set before are not lost in the rewrite.
            if (b == a + 1) remembered[a] = chars.attributes(s + j - ws);
        }
        Delta rebuilt;
        {
            qint64 x = 0;
            for (const Op &op : fresh.ops()) {
                // Lays the newly recognised attributes over the remembered ones. A line is either
                // a heading or a list item, so a new attribute of one kind removes an old one of
                // the other.
                auto build = [&](const Attributes &own) {
                    Attributes attrs;
                    if (auto it = remembered.find(x); it != remembered.end()) attrs = it->second;
                    for (const auto &[k, v] : own) attrs[k] = v;
                    if (own.count(kHeader)) attrs.erase(kList);
                    if (own.count(kList)) attrs.erase(kHeader);
                    return attrs;
                };
                if (op.embed) {
                    rebuilt.insert(*op.embed, build(op.attributes));
                    ++x;
                    continue;
                }
                for (const QChar ch : op.text) {
                    rebuilt.insert(QString(ch), build(op.attributes));
                    ++x;
                }
            }
        }
        if (rebuilt == old) continue;
        const Delta diff = old.diff(rebuilt);
        change.retain(s - lastEnd);
        qint64 consumed = 0;
        for (const Op &op : diff.ops()) {
            if (!op.isInsert()) consumed += op.count;
            change.push(op);
        }
        // The difference may end before the range does. The rest is retained, so that the change
        // has consumed exactly up to e when the next range's retain is counted from there.
        change.retain(len - consumed);
        lastEnd = e;
        // The place of the range in the new text: a range at 20 starts at 16 when an earlier
        // "__a__" shrank to "a".
        const qint64 newStart = s + lengthDiff;
        Rewrite rec{s, e, newStart, {}};
        for (qint64 j = 0; j <= len; ++j) rec.offsets.push_back(second._sourceToDocument[outPos[j]]);
        const QString rebuiltText = rebuilt.plainText();
        for (qint64 j = 0; j < len; ++j) {
            if (S.count(s + j)) {
                const qint64 x = second._sourceToDocument[outPos[j]];
                // Escapes that still hold are recorded at their new place, but only if the same
                // character is found there.
                if (x < rebuiltText.size() && rebuiltText[x] == text[s + j]) result.escapedOffsets.insert(newStart + x);
            }
        }
        for (qint64 j = 0; j + 1 < len; ++j) {
            if (text[s + j] != u'\\' || S.count(s + j) || inTarget(s + j) || !isEscapable(text[s + j + 1])) continue;
            const qint64 x = second._sourceToDocument[outPos[j + 1]];
            if (x < rebuiltText.size() && rebuiltText[x] == text[s + j + 1]) result.escapedOffsets.insert(newStart + x);
            ++j;
        }
        // With the caret right behind the rewritten span, the next typed character would take on
        // the span's format. The typing format is set to that of the last character before the
        // rewrite, with null for missing keys, which switches them off explicitly.
        if (selection.isCollapsed() && selection.extent == e && text[e - 1] != u'\n') {
            Attributes typing;
            const Attributes &last = chars.attributes(e - 1 - ws);
            for (const QString &k : inlineKeys()) {
                auto it = last.find(k);
                typing[k] = it != last.end() ? it->second : Value(Null{});
            }
            result.typingAttributes = typing;
        }
        for (const auto &[k, record] : second._blockPrefixes) result.blockPrefixes[newStart + k] = record;
        lengthDiff += rebuilt.length() - len;
        records.push_back(std::move(rec));
    }
    change.chop();
    // The rewrites left nothing to do, for example because the typed markup already reads the way
    // the document stands.
    if (change.isEmpty()) return std::nullopt;

    // 8. Offsets of the old document in the new one.
    auto mapOffset = [&records](qint64 o) {
        qint64 shift = 0;
        for (const Rewrite &r : records) {
            if (o < r.start) return o + shift;
            if (o <= r.end) return r.outputStart + r.offsets[o - r.start];
            shift = r.outputStart + r.offsets.last() - r.end;
        }
        return o + shift;
    };
    // 9. The recognition's token on every line it marks.
    if (!result.blockPrefixes.empty() || !result.escapedOffsets.empty()) {
        ++_recognitionCount;
        const QString token = kTokenPrefix + QString::number(_recognitionCount);
        result.token = token;
        const Delta after = content.compose(change);
        const auto lines = lineSpans(after);
        std::set<qint64> marked;
        for (const auto &[k, _] : result.blockPrefixes) marked.insert(k);
        for (qint64 o : result.escapedOffsets)
            if (qsizetype l = lineAt(lines, o); l >= 0) marked.insert(lines[l].newlineOffset);
        // Marked lines get this recognition's token in place of the one they had, and an earlier
        // recognition without its token is ignored. Records and escapes still valid on such lines
        // are therefore taken over, translated to the new offsets.
        for (const auto &[k, record] : currentBlockPrefixes(document, content)) {
            const qint64 mk = mapOffset(k);
            if (marked.count(mk) && !result.blockPrefixes.count(mk)) result.blockPrefixes[mk] = record;
        }
        for (qint64 o : S) {
            const qint64 mo = mapOffset(o);
            const qsizetype l = lineAt(lines, mo);
            if (l >= 0 && mo < lines[l].newlineOffset && marked.count(lines[l].newlineOffset))
                result.escapedOffsets.insert(mo);
        }
        Delta tokens;
        qint64 at = 0;
        for (qint64 k : marked) {
            // Puts the token on the newline of each marked line, with the line's new offset behind
            // it.
            tokens.retain(k - at).retain(1, {{kToken, token + QLatin1Char(':') + QString::number(k)}});
            at = k + 1;
        }
        // The tokens travel in the same change as the rewrite. Undoing it removes them too, and
        // with the token gone the records of this recognition no longer count.
        change = change.compose(tokens);
    }
    result.change = change;
    result.selection = {mapOffset(selection.base), mapOffset(selection.extent)};
    return result;
}

// Must be called right after the recognition's change was composed and before any other: the
// current content becomes the baseline, and the recorded offsets count in exactly that text. Later
// changes are composed onto this baseline by observeChange.
void DescriptionMarkdownAdapter::rememberRecognition(DescriptionDocument &document,
                                                     const DescriptionMarkdownRecognition &recognition) {
    // Without prefixes or escapes there is nothing to look up later, so no baseline has to be
    // stored and followed.
    if (recognition.blockPrefixes.empty() && recognition.escapedOffsets.empty()) return;
    Provenance p;
    p.initialContent = document.content();
    p.initialLength = document.length();
    p.blockPrefixes = recognition.blockPrefixes;
    p.token = recognition.token;
    p.escapedOffsets = recognition.escapedOffsets;
    p.observedVersion = document.version();
    p.originTokens = originTokens(p.initialContent);
    _recognitions.push_back(std::move(p));
}

} // namespace vel
