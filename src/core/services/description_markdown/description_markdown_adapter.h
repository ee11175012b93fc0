#pragma once

// The converter between a description's light markup and the editor document, living as long as
// one opening of the editor: it builds the document from the stored text, recognises markup that
// the user types, follows every change of the document, and writes the document back as markup
// in which every line the user did not touch comes back exactly as stored.
//
// Document vocabulary: inline attributes "bold", "italic", "underline", "strike", "background"
// (the highlight value) and "link" (the target); line attributes on a line's newline: "header"
// (1..6), "list" ("bullet", "ordered", "checked", "unchecked") and "token" (an origin token);
// embeds "description-divider" and "description-data-uri" holding their source text.

#include "core/services/description_markdown/description_document.h"
#include "delta/delta.h"

#include <QList>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace vel {

struct DescriptionBlockPrefix {
    delta::Attributes attributes;
    QString leading;
    QString prefix;
    bool operator==(const DescriptionBlockPrefix &) const = default;
};
using DescriptionBlockPrefixes = std::map<qint64, DescriptionBlockPrefix>;

struct DescriptionExportLine {
    delta::Attributes attributes;
    delta::Delta body;
    qint64 newlineOffset = 0;
    bool sourceNewline = true;
    qint64 start = 0;
};

// A line of a document without its text: where it starts, the offset and attributes of its
// newline, and the blanks and tabs it begins with (what exportLeading gives for its body).
struct DescriptionLineSpan {
    delta::Attributes attributes;
    qint64 newlineOffset = 0;
    qint64 start = 0;
    QString leading;
};

struct DescriptionRange {
    qint64 start = 0;
    qint64 end = 0;
    bool operator==(const DescriptionRange &) const = default;
};

struct DescriptionSelection {
    qint64 base = 0;
    qint64 extent = 0;
    bool isCollapsed() const { return base == extent; }
    qint64 start() const { return std::min(base, extent); }
    qint64 end() const { return std::max(base, extent); }
    bool isValid() const { return base >= 0 && extent >= 0; }
    bool operator==(const DescriptionSelection &) const = default;
};

struct DescriptionMarkdownRecognition {
    delta::Delta change;
    DescriptionSelection selection;
    std::optional<delta::Attributes> typingAttributes;
    DescriptionBlockPrefixes blockPrefixes;
    std::optional<QString> token;
    std::set<qint64> escapedOffsets;
};

class DescriptionMarkdownAdapter {
public:
    explicit DescriptionMarkdownAdapter(const QString &markdown);
    ~DescriptionMarkdownAdapter();
    DescriptionMarkdownAdapter(const DescriptionMarkdownAdapter &) = delete;
    DescriptionMarkdownAdapter &operator=(const DescriptionMarkdownAdapter &) = delete;

    DescriptionDocument &document() { return *_document; }
    const QString &markdown() const { return _markdown; }

    // The document offset for a source offset (clamped to the text).
    qint64 documentOffsetForSource(qint64 sourceOffset) const;
    // Marker text ("1.", "12.") of every ordered-list line, keyed by the offset of its newline.
    std::map<qint64, QString> orderedListMarkers(DescriptionDocument &document);

    // The markup of the document: the stored text itself while the document is the initial one.
    // Fails with a state error on shapes the markup cannot express or when the change history
    // is broken.
    QString toMarkdown(DescriptionDocument &document);
    // The same without the stored prefixes and empty links: one canonical form of every line.
    // Needs no change history, so it serves when the history is broken.
    QString toCanonicalMarkdown(DescriptionDocument &document);
    static QString markdownForDataUriEmbed(const QString &source, const delta::Attributes &attributes);

    // Recognises markup typed in the touched ranges; nothing when nothing changes.
    std::optional<DescriptionMarkdownRecognition> recognizeMarkdown(DescriptionDocument &document,
                                                                    const QList<DescriptionRange> &touched,
                                                                    DescriptionSelection selection);
    void rememberRecognition(DescriptionDocument &document, const DescriptionMarkdownRecognition &recognition);

    static const QString &highlightValue(); // "#33ff4c00"
    // The six inline attribute keys, in the order the editor handles them.
    static const QList<QString> &inlineKeys();
    static bool isEscapable(QChar c);

    // Steps, exposed for the editor and for tests.
    const QList<qint64> &sourceToDocument() const { return _sourceToDocument; }
    const DescriptionBlockPrefixes &blockPrefixes() const { return _blockPrefixes; }
    const delta::Delta &initialDelta() const { return _initialDelta; }
    bool historyIntact() const { return _historyIntact; }
    static QList<DescriptionExportLine> exportLines(const delta::Delta &content, qint64 lastNewlineOffset);
    // The lines as exportLines finds them, without copying their text.
    static QList<DescriptionLineSpan> lineSpans(const delta::Delta &content);
    static QString exportLeading(const delta::Delta &body);
    static delta::Delta semanticDelta(const delta::Delta &content);
    static std::map<qint64, QString> originTokens(const delta::Delta &content);

private:
    struct EmptyLink {
        qint64 offset;
        QString source;
        qint64 sourceEnd;
        qint64 sourceStart;
    };
    struct Block {
        delta::Attributes attributes;
        qint64 end;
        QString leading;
        QString prefix;
    };
    struct Provenance {
        delta::Delta initialContent;
        qint64 initialLength = 0;
        DescriptionBlockPrefixes blockPrefixes;
        std::optional<QString> token;
        std::set<qint64> escapedOffsets;
        quint64 observedVersion = 0; // the document's version when its last change was heard
        delta::Delta changeSinceRecognition;
        std::map<qint64, QString> originTokens;
        std::map<qint64, qint64> revivedOrigins;
        bool historyIntact = true;
    };
    struct Tracking {
        const delta::Delta *baseline;
        qint64 baselineLength;
        quint64 *observed;
        delta::Delta *change;
        std::map<qint64, qint64> *revived;
        const std::map<qint64, QString> *origins;
        bool *intact;
    };

    // Construction.
    void appendBlocks(const QString &source);
    void append(const QString &text, qint64 at, const delta::Attributes &attributes);
    void appendLiteral(const QString &text, qint64 at, const delta::Attributes &attributes);
    void appendEmbed(const QString &source, qint64 start, qint64 end, const QString &key,
                     const delta::Attributes &attributes);
    void mapHidden(qint64 from, qint64 to);
    static QList<DescriptionRange> dataUriRanges(const QString &text);

    // Export.
    QString exportDocument(const delta::Delta &content, bool keepSource);
    QString encodeInline(const delta::Delta &run, qint64 start, std::map<qint64, QStringList> &anchors,
                         bool escapeLeadingWhitespace, bool includeFinalAnchors);
    static QString targetBracketsFenced(QString out, QList<std::pair<qsizetype, qsizetype>> brackets);
    static std::map<qint64, QString> orderedMarkers(const delta::Delta &content,
                                                    const DescriptionBlockPrefixes &prefixes);

    // Change tracking.
    void observeChange(const delta::Delta &change, bool fromHistory);
    void observeInto(Tracking t, const delta::Delta &change, bool fromHistory);
    delta::Delta actualChange(DescriptionDocument &document, const delta::Delta &content,
                              const Provenance *recognized = nullptr);
    DescriptionBlockPrefixes currentBlockPrefixes(DescriptionDocument &document, const delta::Delta &content);
    static DescriptionBlockPrefixes remapBlockPrefixes(const delta::Delta &change, const delta::Delta &current,
                                                       std::map<qint64, qint64> &claims, const delta::Delta &baseline,
                                                       const DescriptionBlockPrefixes &prefixes);
    static void restoreLineOrigins(const delta::Delta &baseline, const delta::Delta &observed,
                                   const delta::Delta &change, const std::map<qint64, QString> &origins,
                                   std::map<qint64, qint64> &revived);
    static void updateRevivedOrigins(std::map<qint64, qint64> &revived, const delta::Delta &change);
    static delta::Delta withRevivedOrigins(const delta::Delta &baseline, const delta::Delta &change,
                                           const delta::Delta &current, const std::map<qint64, qint64> &revived);
    static bool isDeletedAt(const delta::Delta &change, qint64 offset);
    static bool containsRecognitionToken(const delta::Delta &content, const QString &token);

    QString _markdown;
    QList<qint64> _sourceToDocument;
    delta::Delta _content;
    QList<Block> _blocks;
    DescriptionBlockPrefixes _blockPrefixes;
    QList<EmptyLink> _emptyLinks;
    std::vector<Provenance> _recognitions;
    qint64 _recognitionCount = 0;
    std::map<qint64, QString> _initialOriginTokens;
    std::map<qint64, qint64> _revivedOrigins;
    quint64 _observedVersion = 0; // the document's version when its last change was heard
    delta::Delta _changeSinceInitial;
    bool _historyIntact = true;
    qint64 _documentLength = 0;
    delta::Delta _initialDelta;
    qint64 _initialLength = 0;
    // Whether a document of this length holds the initial content (the length is compared
    // first: a comparison of megabytes of content would cost every key).
    bool isInitial(const delta::Delta &content, qint64 length) const {
        return length == _initialLength && content == _initialDelta;
    }
    // Document offsets of the characters stored escaped (in the initial document).
    QList<qint64> _initialEscapes;
    // For every line of the initial document, keyed by its newline's offset: the source range of
    // its text (without the line break). An untouched line is written back as this text.
    std::map<qint64, DescriptionRange> _sourceLines;
    // Lines whose markup stands alone (no inline span runs on from or into a neighbour).
    std::set<qint64> _selfContainedLines;
    QList<DescriptionLineSpan> _initialLines;
    // The "[" of link targets in the text of the last encodeInline, each with the place of its
    // link's last ")".
    QList<std::pair<qsizetype, qsizetype>> _targetBrackets;
    std::unique_ptr<DescriptionDocument> _document;
};

} // namespace vel
