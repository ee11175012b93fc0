#pragma once

#include "core/services/markdown/markdown_types.h"

#include <QUrl>

namespace vel {

// The light markup of descriptions, card texts and discussion messages: recognition, styled
// spans with a hit map back to the source, links inside text, and checkbox toggling. All
// operations are static and pure; patterns are compiled once and shared.
class MarkdownTextService {
public:
    // ---- Recognition ----
    // True when the run of backslashes just before index has odd length.
    static bool isEscapedAt(const QString &text, int index);
    // True for the 16 characters a backslash escapes.
    static bool isEscapable(QChar c);
    // Whether a line of markup ends at text[i]: a line feed, a carriage return not followed by
    // a line feed (in "\r\n" the line feed ends the line), U+2028 or U+2029. The block scanner,
    // the description document and the views that cut a text by lines all break there.
    static bool endsLineAt(const QString &text, qsizetype i) {
        const char16_t u = text[i].unicode();
        if (u == u'\n' || u == 0x2028 || u == 0x2029) return true;
        return u == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n');
    }
    static QList<MarkdownDataUriMatch> collectDataUriMatches(const QString &text);
    static QList<MarkdownInlineMatch> collectInlineMatches(const QString &text);
    static QList<MarkdownBlockMatch> collectBlockMatches(const QString &text, bool enableCheckboxes);
    // The text with the checkbox at or after offset set to checked ("[X]") or unchecked ("[ ]").
    static QString toggleCheckboxAt(const QString &text, int offset, bool checked);

    // ---- Rendering ----
    static MarkdownBuildResult buildWithHitMap(const QString &text, const MarkdownTheme &theme,
                                               const MarkdownBuildOptions &options);
    static QList<MarkdownSpan> buildTextSpans(const QString &text, const MarkdownTheme &theme,
                                              const MarkdownBuildOptions &options);
    // The source offset of a rendered offset, clamped to 0..text length.
    static int getSourcePosition(const QString &text, int renderedOffset, const MarkdownTheme &theme,
                                 bool enableMarkdown, bool enableCheckboxes);

    // ---- Steps, exposed for the description editor and for tests ----
    // A copy of text, same length, with every character that must not act as inline markup
    // replaced by U+0000 (escaped characters, embedded images, emphasis markers in link targets).
    static QString inlineSyntaxText(const QString &text);
    struct Mapped {
        QString text;
        QList<int> offsets; // per code unit of text: offset in the input
    };
    // Embedded images replaced by their alternative text (or a picture sign); offsets has one
    // entry per display code unit plus one final entry (the input's length).
    static Mapped preprocessBlockMarkdown(const QString &text);
    // Backslash escapes removed; one offset per written code unit.
    static Mapped unescapeInlineWithMap(const QString &text);
    // A web address or markup target as it is shown and opened (RFC 3986 form).
    static QString normalizeUri(const QString &text);
    // A matched phone text as a dialable number (default country code +7).
    static QString normalizePhone(const QString &text);
};

} // namespace vel
