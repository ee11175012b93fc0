/*
 * Recognizes a small markup language in a text and builds styled spans, together with one source
 * offset for every rendered UTF-16 unit. A build first swaps embedded data: pictures for their
 * description, then splits the text into line blocks, then finds inline markup between them and
 * inside headings, and last looks for bare links in what is left. Inline matching runs on a copy
 * of the same length with escaped characters blanked, so an offset found there also cuts the
 * original. The renderer appends offsets in display order, and the hit map answers from that list.
 */
#include "core/services/markdown/markdown_text_service.h"

#include "core/helpers/link_policy.h"
#include "core/utils/regex/app_reg_exp.h"
#include "core/utils/regex/ecma_regex.h"

#include <QRegularExpressionMatchIterator>
#include <algorithm>
#include <array>
#include <utility>

namespace vel {

namespace {

// One character that takes two UTF-16 units, so the places that show it add two offsets for it.
const QString kPictureSign = QString::fromUtf8("\U0001F5BC");

// ---- Patterns (compiled on first use) -------------------------------------------------------

QString lineEndOrEnd() { return ecma::lineEnd(); }

// Group 2 has to reach the end of the match: blockSpans finds where the heading's text starts by
// counting its length back from there.
const QRegularExpression &headingRe() {
    static const auto re = ecma::compile(ecma::lineStart() + QStringLiteral("(#{1,6})[ \\t]+(") + ecma::dot() +
                                         QStringLiteral("+)") + lineEndOrEnd());
    return re;
}

// The look-ahead wants the line's end or something other than white space and zero-width
// characters after the box. Blanks behind the box belong to the match, so the item's text starts
// right after it.
const QRegularExpression &checkboxRe() {
    static const auto re = ecma::compile(
            ecma::lineStart() + QStringLiteral("([ \\t]*)[-*][ \\t]+\\[([ xX])\\][ \\t]*(?=[^") +
            QLatin1String(ecma::kWhiteSpaceChars) + QStringLiteral("\\x{200B}\\x{200C}\\x{200D}\\x{2060}\\x{FEFF}]|") +
            lineEndOrEnd() + QStringLiteral(")"));
    return re;
}

// The second look-ahead leaves "- [ ] a" alone. Such a line is no bullet even with checkboxes
// turned off, and is then shown as written.
const QRegularExpression &bulletRe() {
    static const auto re = ecma::compile(ecma::lineStart() +
                                         QStringLiteral("([ \\t]*)([-+*])(?=[ \\t]+)(?![ \\t]+\\[[ xX]\\](?:[ \\t]|") +
                                         lineEndOrEnd() + QStringLiteral("))[ \\t]+"));
    return re;
}

// Group 2 holds the digits with their dot, "12." for "12. a". The number is shown as typed;
// nothing counts the items.
const QRegularExpression &numberedRe() {
    static const auto re = ecma::compile(ecma::lineStart() + QStringLiteral("([ \\t]*)(\\d+\\.)[ \\t]+"));
    return re;
}

// Three or more of the same sign: "-*-" and "- - -" do not match. Blanks on both sides belong to
// the match.
const QRegularExpression &dividerRe() {
    static const auto re =
            ecma::compile(ecma::lineStart() + QStringLiteral("[ \\t]*(-{3,}|\\*{3,}|_{3,})[ \\t]*") + lineEndOrEnd());
    return re;
}

const QRegularExpression &linkRe() {
    static const auto re = ecma::compile(QStringLiteral("!?\\[([^\\]]*)\\]\\((?!data:)([^)") +
                                         QLatin1String(ecma::kWhiteSpaceChars) + QStringLiteral("]+)\\)"));
    return re;
}

// "!?[text](target)" found in one pass: the next "]" and the next ")" or white space are looked up
// in tables built from the end, so runs of "[a](" without a closing ")" stay linear (the regular
// expressions above look at the rest of the text again from every "["). `dataUri` picks the
// "[text](data:...)" form (target "data:" in any case, then anything but ")"); otherwise the
// target is one or more characters that are neither ")" nor white space and does not start with
// "data:". Same matches as a global match of dataUriRe / linkRe, except that in the data-URI form
// an escaped "[" opens nothing and an escaped "!" takes the "[" after it along: the scan goes on
// right behind them, so text such as "\[" before a picture never swallows the picture.
struct BracketLink {
    int start, end;                // the whole match, "!" included
    int textStart, textLength;     // group 1
    int targetStart, targetLength; // group 2 (links)
};

// The white space set of ECMAScript, which ends a link target in the scan below. It has to agree
// with the character class in linkRe, or the two would accept different links.
bool isEcmaSpace(char16_t u) {
    return u == u'\t' || u == u'\n' || u == 0x0B || u == u'\f' || u == u'\r' || u == u' ' || u == 0xA0 || u == 0x1680 ||
            (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 ||
            u == 0xFEFF;
}

// The first position at or after `from` whose character stops the scan. Every lookup starts at
// or after the previous one (the "[" tried only moves on), so the cursor moves forward only and a
// whole scan stays linear without tables of the text's length.
struct BracketScanCursor {
    // Starts below zero so that the first lookup scans even when it asks from position 0.
    int at = -1;
    template <class Pred>
    int next(const QChar *c, int n, int from, Pred stops) {
        // A stop found earlier that lies at or past `from` is still the nearest one, since
        // everything before it was already passed over. The result is n when nothing stops the
        // scan.
        if (at < from) {
            at = from;
            while (at < n && !stops(c[at].unicode())) ++at;
        }
        return at;
    }
};

// Matches come out sorted by start and free of overlap, because the scan goes on at the end of
// each match. mergeNonOverlapping relies on that order.
QList<BracketLink> findBracketLinks(const QString &text, bool dataUri) {
    QList<BracketLink> out;
    const int n = static_cast<int>(text.size());
    const QChar *c = text.constData();
    // The next "]", ")" and ")"-or-white-space at or after a position (see BracketScanCursor).
    BracketScanCursor closeCursor, parenCursor, stopCursor;
    const auto nextClose = [&](int from) { return closeCursor.next(c, n, from, [](char16_t u) { return u == u']'; }); };
    const auto nextParen = [&](int from) { return parenCursor.next(c, n, from, [](char16_t u) { return u == u')'; }); };
    const auto nextStop = [&](int from) {
        return stopCursor.next(c, n, from, [](char16_t u) { return u == u')' || isEcmaSpace(u); });
    };
    // Folds ASCII capitals, so "DATA:" counts too. The five characters have to fit before the end
    // of the text.
    const auto startsWithData = [&](int at) {
        static const char16_t data[] = u"data:";
        if (at + 5 > n) return false;
        for (int k = 0; k < 5; ++k) {
            char16_t u = c[at + k].unicode();
            if (u >= u'A' && u <= u'Z') u = char16_t(u - u'A' + u'a');
            if (u != data[k]) return false;
        }
        return true;
    };
    // The match whose "[" is at b (and whose start is `start`), if any.
    const auto tryAt = [&](int start, int b) -> std::optional<BracketLink> {
        const int close = nextClose(b + 1);
        // A "(" must follow the "]" at once. The bound covers a missing "]", for which close is n,
        // and keeps close + 1 inside the text.
        if (close >= n - 1 || c[close + 1] != u'(') return std::nullopt;
        const int target = close + 2;
        if (dataUri) {
            if (!startsWithData(target)) return std::nullopt;
            const int paren = nextParen(target);
            // At least one character must follow "data:". In "![a](data:x)" the target starts at 5
            // and the ")" is at 11, exactly 5 + 6, so this passes and the match runs from 0 to 12.
            if (paren >= n || paren < target + 6) return std::nullopt;
            return BracketLink{start, paren + 1, b + 1, close - b - 1, target, paren - target};
        }
        // Raw "data:" only: the negative look-ahead of linkRe is case-sensitive.
        if (target + 5 <= n && QStringView(c + target, 5) == u"data:") return std::nullopt;
        const int stop = nextStop(target);
        // Refuses an empty target, one without an end and one cut by white space: in "[a](b c)"
        // the scan stops at the blank instead of a ")".
        if (stop == target || stop >= n || c[stop] != u')') return std::nullopt;
        return BracketLink{start, stop + 1, b + 1, close - b - 1, target, stop - target};
    };
    int p = 0;
    while (p < n) {
        if (dataUri && (c[p] == u'!' || c[p] == u'[') && MarkdownTextService::isEscapedAt(text, p)) {
            p += c[p] == u'!' && p + 1 < n && c[p + 1] == u'[' ? 2 : 1;
            continue;
        }
        std::optional<BracketLink> m;
        if (c[p] == u'!' && p + 1 < n && c[p + 1] == u'[') m = tryAt(p, p + 1);
        else if (c[p] == u'[') m = tryAt(p, p);
        if (m) {
            out.push_back(*m);
            p = m->end;
        } else {
            ++p;
        }
    }
    return out;
}

struct InlinePattern {
    QRegularExpression re;
    MarkdownInlineKind kind;
    int markerLength;              // 0: link (1 or 2 by the leading "!")
    QLatin1StringView marker = {}; // every match holds it: a text without it is not scanned
};

// The order is the precedence between matches that start at the same place. On "***a***" both the
// triple and the double star match from 0 and the earlier row wins. With the two rows swapped,
// "*a" would come out bold with a stray star behind it.
const std::vector<InlinePattern> &inlinePatterns() {
    static const std::vector<InlinePattern> patterns = [] {
        // Lets the lazy dot cross line breaks, so a pair of signs on two neighbouring plain lines
        // still makes one match.
        const auto dotAll = QRegularExpression::DotMatchesEverythingOption;
        std::vector<InlinePattern> p;
        p.push_back({ecma::compile(QStringLiteral("\\*\\*\\*(.+?)\\*\\*\\*"), dotAll), MarkdownInlineKind::boldItalic,
                     3, QLatin1StringView("***")});
        p.push_back({ecma::compile(QStringLiteral("\\*\\*(.+?)\\*\\*"), dotAll), MarkdownInlineKind::bold, 2,
                     QLatin1StringView("**")});
        p.push_back({ecma::compile(QStringLiteral("__(.+?)__"), dotAll), MarkdownInlineKind::bold, 2,
                     QLatin1StringView("__")});
        p.push_back({ecma::compile(QStringLiteral("~~(.+?)~~"), dotAll), MarkdownInlineKind::strike, 2,
                     QLatin1StringView("~~")});
        p.push_back({ecma::compile(QStringLiteral("==(.+?)=="), dotAll), MarkdownInlineKind::highlight, 2,
                     QLatin1StringView("==")});
        p.push_back({ecma::compile(QStringLiteral("\\+\\+(.+?)\\+\\+"), dotAll), MarkdownInlineKind::underline, 2,
                     QLatin1StringView("++")});
        // Gives links their place in the precedence. The matches themselves come from
        // findBracketLinks, which collectInlineMatches calls for this row.
        p.push_back({linkRe(), MarkdownInlineKind::link, 0});
        // Neither star may touch another star, so the stars of "**a**" make no italic match of
        // their own.
        p.push_back({ecma::compile(QStringLiteral("(?<!\\*)\\*(?!\\*)([^*]+?)(?<!\\*)\\*(?!\\*)")),
                     MarkdownInlineKind::italic, 1, QLatin1StringView("*")});
        // An underscore with a word character on its outer side opens or closes nothing, so
        // "snake_case_name" stays plain.
        p.push_back({ecma::compile(QStringLiteral("(?<!\\w)_(?!_)([^_]+?)(?<!_)_(?!\\w)")), MarkdownInlineKind::italic,
                     1, QLatin1StringView("_")});
        return p;
    }();
    return patterns;
}

bool isTrailingPunctuation(char16_t u) {
    switch (u) {
    case u')':
    case u']':
    case u'.':
    case u',':
    case u';':
    case u':':
    case u'!':
    case u'?':
    case u'\u2026': return true;
    default: return false;
    }
}

const QRegularExpression &schemeRe() {
    static const auto re = ecma::compile(QStringLiteral("^[a-zA-Z][a-zA-Z0-9+.-]*:"));
    return re;
}

template <class Fn>
void forEachMatch(const QRegularExpression &re, const QString &subject, Fn &&fn) {
    auto it = re.globalMatch(subject);
    while (it.hasNext()) fn(it.next());
}

// Matches and the hit map keep offsets as int while Qt sizes are wider, so a text has to be short
// enough for its length to fit in an int.
int asInt(qsizetype v) { return static_cast<int>(v); }

// Lists of matches, each sorted by start and given in tie-break order, merged by start (a tie
// goes to the earlier list, as a stable sort of their concatenation would have it), dropping every
// match that overlaps an earlier kept one. One pass over a handful of lists: no sort of the
// whole, which grows faster than the text on long texts with many matches.
template <class T>
QList<T> mergeNonOverlapping(std::vector<QList<T>> lists) {
    QList<T> kept;
    qsizetype total = 0;
    for (const auto &l : lists) total += l.size();
    if (total == 0) return kept;
    kept.reserve(total);
    std::vector<qsizetype> heads(lists.size(), 0);
    // End of the last kept match. A dropped match leaves it unchanged, so a long rejected match
    // hides nothing that comes after it.
    int lastEnd = -1;
    for (;;) {
        size_t best = lists.size();
        for (size_t k = 0; k < lists.size(); ++k) {
            if (heads[k] == lists[k].size()) continue;
            // Strictly less: on equal starts the list met first stays the best, which is what
            // gives an earlier pattern its precedence.
            if (best == lists.size() || lists[k][heads[k]].start < lists[best][heads[best]].start) best = k;
        }
        if (best == lists.size()) break;
        // The head moves on before the overlap test, so a rejected match is used up as well and
        // the loop comes to an end.
        T &m = lists[best][heads[best]++];
        // Touching is not overlapping: after a kept match from 0 to 7, one that starts at 7 is
        // kept and one that starts at 6 is dropped.
        if (kept.isEmpty() || m.start >= lastEnd) {
            lastEnd = m.end;
            kept.push_back(std::move(m));
        }
    }
    return kept;
}

int countAsciiDigits(const QString &text) {
    int n = 0;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9') ++n;
    }
    return n;
}

QString asciiDigits(const QString &text) {
    QString out;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9') out += c;
    }
    return out;
}

// True for a span that carries nothing but its own text, so that text can move into a parent span
// without losing a style, link or cursor.
bool isPlain(const MarkdownSpan &s) {
    return !s.style && !s.link && s.embed == MarkdownEmbed::none && s.children.isEmpty() &&
            s.cursor == MarkdownCursor::deferring;
}

MarkdownSpan plainSpan(const QString &text) {
    MarkdownSpan s;
    s.text = text;
    return s;
}

// ---- Rendering -----------------------------------------------------------------------------

// Cheap guards: every link form in text needs ":" (internal and web links), "@" (e-mail) or at
// least seven digits (phones); most stretches of text have none of them.
struct LinkGuards {
    bool colon = false;
    bool at = false;
    int digits = 0;
};

// Digits are counted over the whole stretch, in a row or not, because a phone number may have
// blanks and signs between them.
LinkGuards linkGuards(QStringView s) {
    LinkGuards g;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        g.colon = g.colon || u == u':';
        g.at = g.at || u == u'@';
        g.digits += (u >= u'0' && u <= u'9') ? 1 : 0;
    }
    return g;
}

// True when text renders as itself: no escape, no inline marker, no link.
bool rendersAsItself(QStringView s) {
    int digits = 0;
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'\\':
        case u'*':
        case u'_':
        case u'~':
        case u'=':
        case u'+':
        case u'[':
        case u':':
        case u'@': return false;
        default: digits += (c >= u'0' && c <= u'9') ? 1 : 0;
        }
    }
    // The same limit of seven digits as in appendLinkAware, so text that could hold a phone number
    // still takes the long way.
    return digits < 7;
}

enum class LinkKindInText { vel, project, http, email, phoneDigitsOnly, phoneIntlPretty };

// A found link before it becomes a span. `end` stops before the trimmed punctuation, so the
// pattern's whole match is `text` followed by `trailing`.
struct Hit {
    int start;
    int end;
    QString text;
    LinkKindInText kind;
    QString trailing;
};

// Builds the spans of one text and collects their offsets. `entries` has to gain one offset for
// each UTF-16 unit of text shown and one for each embed, in display order: one too many or too few
// shifts the hit map for everything after it. Theme, options and display map are held by reference
// or pointer, so they must outlive the renderer.
class Renderer {
public:
    Renderer(const MarkdownTheme &theme, const MarkdownBuildOptions &options, const QList<int> *displayMap)
        : _theme(theme), _options(options), _displayMap(displayMap) {}

    QList<int> entries;

    MarkdownTextStyle linkStyle(bool underline) const {
        MarkdownTextStyle st;
        st.color = _theme.textMaterialBlue;
        if (underline) st.decoration = decorationUnderline;
        return st;
    }

    MarkdownSpan linkSpan(const QString &shown, MarkdownLinkKind kind, MarkdownLinkAction action, const QString &target,
                          const QString &copyText, bool underline) const {
        MarkdownSpan s;
        s.text = shown;
        s.style = _linkStyles[underline ? 1 : 0];
        s.cursor = MarkdownCursor::clickingHand;
        // The last value switches copying by long press, which is off when isMsg is set.
        s.link = MarkdownLink{kind, action, target, copyText, !_options.isMsg};
        return s;
    }

    // Link-aware rendering of S with base offset b into `out` entries.
    QList<MarkdownSpan> linkAware(const QString &s, QList<int> &out, int b, bool unescape) const {
        QList<MarkdownSpan> spans;
        appendLinkAware(spans, s, out, b, unescape);
        return spans;
    }

    // The same, appended to `spans` (no list of its own for each stretch of text).
    void appendLinkAware(QList<MarkdownSpan> &spans, const QString &s, QList<int> &out, int b, bool unescape) const {
        if (s.isEmpty()) return;
        // Without a backslash nothing is escaped: the text maps onto itself.
        if (unescape && s.contains(u'\\')) {
            // Links are searched in the unescaped text and the offsets are translated back. For
            // "a\*b" with b = 10 the text is "a*b" with offsets 0, 2 and 3, so the entries are 10,
            // 12 and 13. The inner call passes false, or a backslash that came out of an escaped
            // pair would be unescaped a second time.
            const auto mapped = MarkdownTextService::unescapeInlineWithMap(s);
            QList<int> fresh;
            appendLinkAware(spans, mapped.text, fresh, 0, false);
            for (int e : fresh) out.push_back(b + mapped.offsets[e]);
            return;
        }

        const auto [colon, at, digits] = linkGuards(s);
        if (!colon && !at && digits < 7) {
            appendPlainEntries(out, b, 0, asInt(s.size()));
            spans.push_back(plainSpan(s));
            return;
        }
        QString subject; // made on first use: most stretches of text have no link
        // An earlier row wins when two patterns match from the same start, so the vel and project
        // forms stand before the general http one.
        const std::pair<const QRegularExpression *, LinkKindInText> patterns[] = {
                {&AppRegExp::urlRegExp(), LinkKindInText::vel},
                {&AppRegExp::cardUrlRegExp(), LinkKindInText::vel},
                {&AppRegExp::boardUrlRegExp(), LinkKindInText::vel},
                {&AppRegExp::projectUrlRegExp(), LinkKindInText::project},
                {&AppRegExp::httpUrlRegExp(), LinkKindInText::http},
                {&AppRegExp::emailRegExpInText(), LinkKindInText::email},
                {&AppRegExp::digitsOnlyPhoneRegExp(), LinkKindInText::phoneDigitsOnly},
                {&AppRegExp::phoneIntlPrettyRegExp(), LinkKindInText::phoneIntlPretty},
        };
        std::vector<QList<Hit>> hits(std::size(patterns)); // one list per pattern, in its order
        bool anyHit = false;
        for (size_t i = 0; i < std::size(patterns); ++i) {
            const auto &[re, kind] = patterns[i];
            // A cheap test for the character a pattern cannot do without. Seven digits is looser
            // than the ten to fifteen that hitSpan asks of a number later, so a hit here need not
            // become a link.
            const bool possible =
                    (kind == LinkKindInText::vel || kind == LinkKindInText::project || kind == LinkKindInText::http)
                    ? colon
                    : kind == LinkKindInText::email ? at
                                                    : digits >= 7;
            if (!possible) continue;
            const auto addHit = [&, kind = kind, &list = hits[i]](int start, int length) {
                // Closing brackets and sentence punctuation at the end are not part of the link.
                int textLength = length;
                while (textLength > 0 && isTrailingPunctuation(s[start + textLength - 1].unicode())) --textLength;
                list.push_back(Hit{start, start + textLength, s.mid(start, textLength), kind,
                                   s.mid(start + textLength, length - textLength)});
                anyHit = true;
            };
            if (kind == LinkKindInText::phoneIntlPretty) {
                // Same matches as the pattern, without its quadratic backtracking.
                for (const auto &[start, length] : AppRegExp::prettyPhoneMatches(s)) addHit(start, length);
                continue;
            }
            // The subject depends on s alone, so the copy made for the first pattern that needs it
            // serves the later ones too.
            if (subject.isNull()) subject = ecma::matchable(s);
            forEachMatch(*re, subject, [&](const QRegularExpressionMatch &m) {
                addHit(asInt(m.capturedStart()), asInt(m.capturedLength()));
            });
        }
        if (!anyHit) {
            appendPlainEntries(out, b, 0, asInt(s.size()));
            spans.push_back(plainSpan(s));
            return;
        }
        // Overlap is judged by `end`, which leaves the trailing punctuation out, so the next kept
        // hit may start inside it.
        const QList<Hit> kept = mergeNonOverlapping(std::move(hits));

        int cursor = 0;
        for (qsizetype i = 0; i < kept.size(); ++i) {
            const Hit &hit = kept[i];
            if (cursor < hit.start) {
                spans.push_back(plainSpan(s.mid(cursor, hit.start - cursor)));
                appendPlainEntries(out, b, cursor, hit.start);
            }
            spans.push_back(hitSpan(hit, out, b));
            // A following hit may begin inside this hit's trailing punctuation: show only the
            // part before it, so that no character is rendered twice.
            QString trailing = hit.trailing;
            // If a hit ends at 10 with ")." behind it and the next one starts at 11, just the ")"
            // is shown here.
            if (i + 1 < kept.size()) trailing = trailing.left(std::max(0, kept[i + 1].start - hit.end));
            if (!trailing.isEmpty()) {
                spans.push_back(plainSpan(trailing));
                appendPlainEntries(out, b, hit.end, hit.end + asInt(trailing.size()));
            }
            // Moves by the shortened length, so the cursor does not pass the start of the next
            // hit.
            cursor = hit.end + asInt(trailing.size());
        }
        if (cursor < s.size()) {
            spans.push_back(plainSpan(s.mid(cursor)));
            appendPlainEntries(out, b, cursor, asInt(s.size()));
        }
    }

    // Adds b + from up to b + to - 1, the offsets of text shown exactly as written. An empty or
    // reversed range adds nothing.
    static void appendPlainEntries(QList<int> &out, int b, int from, int to) {
        if (to <= from) return;
        const qsizetype at = out.size();
        out.resize(at + (to - from));
        int *d = out.data() + at;
        for (int i = from; i < to; ++i) *d++ = b + i;
    }

    // Adds the entries for the text it returns, whether that ends up as a link or as plain text.
    // The caller adds those of the trailing punctuation.
    MarkdownSpan hitSpan(const Hit &hit, QList<int> &out, int b) const {
        const int length = asInt(hit.text.size());
        switch (hit.kind) {
        case LinkKindInText::vel:
        case LinkKindInText::project: {
            appendPlainEntries(out, b, hit.start, hit.end);
            return linkSpan(hit.text,
                            hit.kind == LinkKindInText::vel ? MarkdownLinkKind::vel : MarkdownLinkKind::project,
                            MarkdownLinkAction::handleLinkTap, hit.text, hit.text, true);
        }
        case LinkKindInText::http: {
            const QString normalized = MarkdownTextService::normalizeUri(hit.text);
            if (!LinkPolicy::isOpenable(normalized)) {
                // Not decodable: shown as written, not as a link.
                appendPlainEntries(out, b, hit.start, hit.end);
                return plainSpan(hit.text);
            }
            // The shown address can be longer than the written one once characters are
            // percent-encoded. If 13 units become 18, the first 13 map one to one and the other
            // five to the last written character, so no offset points past the link.
            for (int j = 0; j < normalized.size(); ++j) out.push_back(b + hit.start + std::min(j, length - 1));
            return linkSpan(normalized, MarkdownLinkKind::http, MarkdownLinkAction::handleLinkTap, normalized,
                            normalized, true);
        }
        case LinkKindInText::email:
            appendPlainEntries(out, b, hit.start, hit.end);
            // The "mailto:" prefix goes into the target alone; the shown and the copied text stay
            // as written.
            return linkSpan(hit.text, MarkdownLinkKind::email, MarkdownLinkAction::openExternal,
                            QStringLiteral("mailto:") + hit.text, hit.text, true);
        case LinkKindInText::phoneDigitsOnly:
        case LinkKindInText::phoneIntlPretty: {
            appendPlainEntries(out, b, hit.start, hit.end);
            const int digits = countAsciiDigits(hit.text);
            // Outside ten to fifteen digits the number stays plain text. The entries added above
            // fit both outcomes, as the shown text is the same.
            if (digits < 10 || digits > 15) return plainSpan(hit.text);
            return linkSpan(hit.text,
                            hit.kind == LinkKindInText::phoneDigitsOnly ? MarkdownLinkKind::phoneDigitsOnly
                                                                        : MarkdownLinkKind::phoneIntlPretty,
                            MarkdownLinkAction::dialPhone, MarkdownTextService::normalizePhone(hit.text), hit.text,
                            false);
        }
        }
        return plainSpan(hit.text);
    }

    // The span of a markup link [visible](target). Adds no entries.
    MarkdownSpan markupLinkSpan(const QString &visible, const QString &target) const {
        const QString trimmedTarget = ecma::trimmed(target);
        // Case is folded because the inline scan refuses just the lower-case "data:". "[](DATA:)"
        // has nothing after the colon, so it does not count as a picture there, reaches this point
        // as a link and is shown as the picture sign.
        if (trimmedTarget.toLower().startsWith(QLatin1String("data:")))
            return plainSpan(visible.isEmpty() ? kPictureSign : visible);
        // Internal links go to the link handler as written: normalising would percent-encode
        // their braces, and a task or card link with encoded braces opens nothing.
        const QString normalized = LinkPolicy::schemeOf(trimmedTarget) == QLatin1String("vel")
                ? trimmedTarget
                : MarkdownTextService::normalizeUri(target);
        if (!LinkPolicy::isOpenable(normalized))
            return plainSpan(visible); // refused scheme or undecodable: text, not a link
        // A markup link hides its address, so the address is what gets copied, not the visible
        // text.
        return linkSpan(visible, MarkdownLinkKind::markup, MarkdownLinkAction::handleLinkTap, normalized, normalized,
                        true);
    }

    // Inline rendering of S with base offset b.
    QList<MarkdownSpan> inlineSpans(const QString &s, int b) {
        // Cuts s at its inline matches. The gaps go through the bare-link search, and marked parts
        // become styled spans whose content comes back through this method. Content is shorter
        // than its match by at least the markers, so the recursion ends. Nothing may add entries
        // out of display order, since each level appends to the same list.
        if (s.isEmpty()) return {};
        const auto matches = MarkdownTextService::collectInlineMatches(s);
        if (matches.isEmpty()) return linkAware(s, entries, b, true);
        QList<MarkdownSpan> spans;
        spans.reserve(2 * matches.size() + 1);
        int cursor = 0;
        for (const auto &m : matches) {
            if (cursor < m.start) appendLinkAware(spans, s.mid(cursor, m.start - cursor), entries, b + cursor, true);
            if (m.kind == MarkdownInlineKind::link) {
                // In "see [a\]b](c)" the content starts at 5 and is unescaped to "a]b" with
                // offsets 0, 2 and 3. The entries are therefore 5, 7 and 8, which skips the
                // backslash.
                const auto visible = MarkdownTextService::unescapeInlineWithMap(m.text);
                const QString url = m.url.value_or(QString());
                MarkdownSpan span = markupLinkSpan(visible.text, url);
                // The picture sign is two units but has no visible text in the source, so both
                // point at the start of the markup. This test has to agree with the one in
                // markupLinkSpan that chooses the sign.
                if (visible.text.isEmpty() && ecma::trimmed(url).toLower().startsWith(QLatin1String("data:"))) {
                    entries.push_back(b + m.start);
                    entries.push_back(b + m.start);
                } else {
                    for (int o : visible.offsets) entries.push_back(b + m.contentStart + o);
                }
                spans.push_back(std::move(span));
            } else {
                MarkdownSpan span;
                span.style = sharedStyleOf(m.kind);
                if (rendersAsItself(m.text)) {
                    // Short marked words mostly: no list of children to make and flatten.
                    span.text = m.text;
                    appendPlainEntries(entries, b + m.contentStart, 0, asInt(m.text.size()));
                    spans.push_back(std::move(span));
                    // The shortcut leaves the loop body early, so it must move the cursor itself,
                    // or the marked text would be rendered again as part of the next gap.
                    cursor = m.end;
                    continue;
                }
                // The content's own start is added to the base. In "**a _b_**" the inner text
                // starts at 2 and its italic content at 3 within that, so the "b" gets entry 5.
                span.children = inlineSpans(m.text, b + m.contentStart);
                // The child's entries are already in the list and its text keeps its length, so
                // lifting it into the parent changes no offset.
                if (span.children.size() == 1 && isPlain(span.children.first())) {
                    // One plain text inside: carried by the styled span itself (a long text of
                    // short marked words makes hundreds of thousands of these).
                    span.text = std::move(span.children.first().text);
                    span.children = {};
                }
                spans.push_back(std::move(span));
            }
            cursor = m.end;
        }
        if (cursor < s.size()) appendLinkAware(spans, s.mid(cursor), entries, b + cursor, true);
        return spans;
    }

    // One style value per kind, shared by every span of that kind.
    const SharedOptional<MarkdownTextStyle> &sharedStyleOf(MarkdownInlineKind kind) {
        auto &style = _inlineStyles[size_t(kind)];
        if (!style) style = styleOf(kind);
        return style;
    }

    MarkdownTextStyle styleOf(MarkdownInlineKind kind) const {
        MarkdownTextStyle st;
        switch (kind) {
        case MarkdownInlineKind::boldItalic:
            st.fontWeight = 700;
            st.italic = true;
            break;
        case MarkdownInlineKind::bold: st.fontWeight = 700; break;
        case MarkdownInlineKind::strike: st.decoration = decorationLineThrough; break;
        case MarkdownInlineKind::highlight: {
            QColor c = _theme.backgroundPrimaryOrange500;
            // Scales the theme colour's own alpha: an opaque colour ends up at 0.2 and a half
            // transparent one at 0.1.
            c.setAlphaF(c.alphaF() * 0.2f);
            st.background = c;
            break;
        }
        case MarkdownInlineKind::underline: st.decoration = decorationUnderline; break;
        case MarkdownInlineKind::italic: st.italic = true; break;
        // Links take their style from linkSpan, so nothing is set for them here.
        case MarkdownInlineKind::link: break;
        }
        return st;
    }

    MarkdownTextStyle headingStyle(int level) const {
        MarkdownTextStyle st;
        st.fontFamily = QStringLiteral("Sf-Pro");
        qreal size = 16;
        int weight = 400;
        switch (level) {
        case 1:
            size = 24;
            weight = 600;
            break;
        case 2:
            size = 20;
            weight = 600;
            break;
        case 3:
            size = 18;
            weight = 600;
            break;
        default: break;
        }
        // The line height below is a factor of this size, so it grows with the text. With a
        // textSizeFactor of 1.5 a level 1 heading is 36.
        st.fontSize = size * _theme.textSizeFactor;
        st.fontWeight = weight;
        // Deeper levels name no line height, so the rich text writer leaves them on the line box
        // of the body.
        if (level <= 3) st.lineHeight = 1.3;
        return st;
    }

    // Keeps the indent as written in front of a box or marker. Block offsets already count from
    // the start of the text, hence the base of 0.
    void indentSpan(QList<MarkdownSpan> &spans, const QString &indent, int blockStart) {
        if (indent.isEmpty()) return;
        spans.push_back(plainSpan(indent));
        appendPlainEntries(entries, 0, blockStart, blockStart + asInt(indent.size()));
    }

    // Walks the blocks in order and hands the text between them, line breaks included, to
    // inlineSpans piece by piece. Inline markup therefore cannot reach across a block: a "**"
    // before a heading does not pair with one after it.
    QList<MarkdownSpan> blockSpans(const QString &t) {
        const auto blocks = MarkdownTextService::collectBlockMatches(t, _options.enableCheckboxes);
        if (blocks.isEmpty()) return inlineSpans(t, 0);
        QList<MarkdownSpan> spans;
        int cursor = 0;
        for (const auto &block : blocks) {
            if (cursor < block.start) spans.append(inlineSpans(t.mid(cursor, block.start - cursor), cursor));
            switch (block.kind) {
            case MarkdownBlockKind::heading: {
                MarkdownSpan span;
                span.style = headingStyle(block.level);
                // A heading's text is the tail of its match, so its start is counted back from the
                // end. For "## Hi" that is 5 - 2 = 3.
                span.children = inlineSpans(block.text, block.end - asInt(block.text.size()));
                spans.push_back(std::move(span));
                break;
            }
            case MarkdownBlockKind::checkbox: {
                indentSpan(spans, block.checkboxIndent, block.start);
                MarkdownSpan box;
                box.embed = MarkdownEmbed::checkbox;
                box.checked = block.checked;
                // toggleCheckboxAt works on the original text. When pictures were replaced,
                // block.start counts in the display text and has to go through the map first.
                box.checkboxSourceOffset = _displayMap ? (*_displayMap)[block.start] : block.start;
                spans.push_back(std::move(box));
                // An embed is one rendered unit, so it gets one entry, which points at the list
                // sign behind the indent.
                entries.push_back(block.start + asInt(block.checkboxIndent.size()));
                break;
            }
            case MarkdownBlockKind::listItem: {
                indentSpan(spans, block.listIndent, block.start);
                // The bullet and its blank are two units that both stand for the list sign,
                // however many blanks follow it in the source.
                spans.push_back(plainSpan(QStringLiteral("\u2022 ")));
                const int marker = block.start + asInt(block.listIndent.size());
                entries.push_back(marker);
                entries.push_back(marker);
                break;
            }
            case MarkdownBlockKind::orderedList: {
                indentSpan(spans, block.listIndent, block.start);
                // The blanks after the number shrink to one. For "12.   a" at offset 0 the match
                // is 6 long while "12. " shows four units, which map to 0, 1, 2 and 3.
                const QString shown = block.listMarker + QLatin1Char(' ');
                spans.push_back(plainSpan(shown));
                const int marker = block.start + asInt(block.listIndent.size());
                const int k = block.end - marker;
                for (int j = 0; j < shown.size(); ++j) entries.push_back(marker + std::min(j, k - 1));
                break;
            }
            case MarkdownBlockKind::divider: {
                MarkdownSpan divider;
                divider.embed = MarkdownEmbed::divider;
                spans.push_back(std::move(divider));
                entries.push_back(block.start);
                break;
            }
            }
            // For a checkbox or list item the match ends right behind the marker, so the item's
            // text is picked up by the next gap or by the tail after the loop.
            cursor = block.end;
        }
        if (cursor < t.size()) spans.append(inlineSpans(t.mid(cursor), cursor));
        return spans;
    }

    // Passes false for unescaping: with markup off, a backslash is shown like other characters.
    QList<MarkdownSpan> plainLinkAware(const QString &text) { return linkAware(text, entries, 0, false); }

private:
    const MarkdownTheme &_theme;
    const MarkdownBuildOptions &_options;
    const QList<int> *_displayMap;
    // Indexed by the numeric value of the kind, with room for the seven kinds styleOf handles. A
    // new kind needs a larger array.
    std::array<SharedOptional<MarkdownTextStyle>, 7> _inlineStyles;
    // linkStyle reads _theme, which is declared above and therefore bound first. Moved in front of
    // it, this initializer would read the reference too early.
    std::array<SharedOptional<MarkdownTextStyle>, 2> _linkStyles{linkStyle(false), linkStyle(true)};
};

// Decoration combining: nested decorations add up (underline inside strike-through shows both).
void combineDecorations(MarkdownSpan &span, std::optional<int> inherited) {
    if (span.embed != MarkdownEmbed::none) return;
    const std::optional<int> own = span.style ? std::as_const(span).style->decoration : std::nullopt;
    std::optional<int> effective = own ? own : inherited;
    // Bits are joined when the span's own value lacks some of the inherited ones, so an underline
    // inside strike-through ends up with both. A span without a decoration is left unset, because
    // the writer lets it take over its parent's format.
    if (own && inherited && (*own & *inherited) != *inherited) effective = *own | *inherited;
    if (own && effective != own) span.style->decoration = effective;
    for (auto &child : span.children) combineDecorations(child, effective);
}

} // namespace

// ---- MarkdownHitMap / MarkdownSpan -------------------------------------------------------------

int MarkdownHitMap::sourceOffsetFor(int renderedOffset) const {
    // An empty rendering answers 0. A position before the first unit gets the first offset, and
    // one past the last unit gets the length of the source.
    if (_sourceOffsets.isEmpty()) return 0;
    if (renderedOffset < 1) return _sourceOffsets.first();
    if (renderedOffset < _sourceOffsets.size()) return _sourceOffsets[renderedOffset];
    return _sourceLength;
}

// Has to count as the renderer fills its entries: an embed is one unit, and a span's own text is
// added to that of its children.
int MarkdownSpan::renderedLength() const {
    if (embed != MarkdownEmbed::none) return 1;
    int n = asInt(text.size());
    for (const auto &c : children) n += c.renderedLength();
    return n;
}

QString MarkdownSpan::plainText() const {
    if (embed != MarkdownEmbed::none) return QString(QChar::ObjectReplacementCharacter);
    QString out = text;
    for (const auto &c : children) out += c.plainText();
    return out;
}

// ---- Recognition ---------------------------------------------------------------------------------

bool MarkdownTextService::isEscapable(QChar c) {
    // Masking, unescaping and picture replacement share this set. A character that one of them
    // treated as escaped and another did not would show a stray backslash or act as markup by
    // surprise. The backslash is in the set, so an escaped pair shows one of them.
    switch (c.unicode()) {
    case u'\\':
    case u'*':
    case u'_':
    case u'~':
    case u'+':
    case u'=':
    case u'[':
    case u']':
    case u'(':
    case u')':
    case u'!':
    case u'#':
    case u'-':
    case u'.':
    case u' ':
    case u'\t': return true;
    default: return false;
    }
}

bool MarkdownTextService::isEscapedAt(const QString &text, int index) {
    if (index <= 0) return false;
    // Counts the backslashes directly before the index. An odd run escapes the character: after
    // two backslashes a "[" is live, after three it is escaped.
    int i = std::min<int>(index, asInt(text.size())) - 1;
    int run = 0;
    while (i >= 0 && text[i] == u'\\') {
        ++run;
        --i;
    }
    return run % 2 == 1;
}

QList<MarkdownDataUriMatch> MarkdownTextService::collectDataUriMatches(const QString &text) {
    QList<MarkdownDataUriMatch> out;
    if (!text.contains(u'[')) return out;
    // The scan already passes over an escaped "!" or "[".
    for (const BracketLink &l : findBracketLinks(text, true))
        out.push_back({l.start, l.end, text.mid(l.textStart, l.textLength)});
    return out;
}

// Returns a copy in which characters that must not act as markup are zero: escaped ones, whole
// data: pictures, and emphasis signs within link targets. Nothing is removed, so an offset in the
// copy is the same offset in the text.
QString MarkdownTextService::inlineSyntaxText(const QString &text) {
    QString copy = text;
    QChar *c = copy.data();
    int run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (run % 2 == 1 && isEscapable(ch)) c[i] = QChar(0);
        // The run is counted in the original text, so a backslash just blanked in the copy still
        // counts for the character after it.
        run = ch == u'\\' ? run + 1 : 0;
    }
    for (const auto &m : collectDataUriMatches(text)) {
        for (int i = m.start; i < m.end; ++i) c[i] = QChar(0);
    }
    if (copy.contains(u'[')) {
        const QString snapshot = copy;
        for (const BracketLink &l : findBracketLinks(snapshot, false)) {
            for (int i = l.targetStart; i < l.targetStart + l.targetLength; ++i) {
                const char16_t u = c[i].unicode();
                // In "*a [b](c*d)" the star in the target would otherwise close the one at the
                // start and cut through the link. The brackets are left alone, so the link is
                // still found.
                if (u == u'*' || u == u'_' || u == u'~' || u == u'+' || u == u'=') c[i] = QChar(0);
            }
        }
    }
    return copy;
}

QList<MarkdownInlineMatch> MarkdownTextService::collectInlineMatches(const QString &text) {
    QList<MarkdownInlineMatch> all;
    // Every inline form needs one of these characters; plain text skips the scan.
    bool any = false;
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == u'*' || u == u'_' || u == u'~' || u == u'=' || u == u'+' || u == u'[') {
            any = true;
            break;
        }
    }
    if (!any) return all;
    // Matches are found in the blanked copy, but text and url are cut from the original. Escapes
    // inside the content thus survive for the next level, which blanks them again for itself.
    const QString syntax = ecma::matchable(inlineSyntaxText(text));
    // One list per pattern; the patterns come in precedence order.
    std::vector<QList<MarkdownInlineMatch>> lists;
    lists.reserve(inlinePatterns().size());
    for (const auto &p : inlinePatterns()) {
        QList<MarkdownInlineMatch> &found = lists.emplace_back();
        if (p.kind == MarkdownInlineKind::link) {
            for (const BracketLink &l : findBracketLinks(syntax, false)) {
                MarkdownInlineMatch im;
                im.start = l.start;
                im.end = l.end;
                im.kind = p.kind;
                im.contentStart = l.textStart;
                im.text = text.mid(l.textStart, l.textLength);
                im.url = text.mid(l.targetStart, l.targetLength);
                found.push_back(std::move(im));
            }
            continue;
        }
        // A plain search for the marker spares the expression a run over text that cannot match.
        if (!p.marker.isEmpty() && !syntax.contains(p.marker)) continue;
        forEachMatch(p.re, syntax, [&](const QRegularExpressionMatch &m) {
            MarkdownInlineMatch im;
            im.start = asInt(m.capturedStart());
            im.end = asInt(m.capturedEnd());
            im.kind = p.kind;
            int marker = p.markerLength;
            if (p.kind == MarkdownInlineKind::link) marker = text[im.start] == u'!' ? 2 : 1;
            // For "**a**" at offset 4 the content starts at 6, and group 1 gives its length of 1.
            im.contentStart = im.start + marker;
            im.text = text.mid(im.contentStart, m.capturedLength(1));
            if (p.kind == MarkdownInlineKind::link)
                im.url = text.mid(im.contentStart + im.text.size() + 2, m.capturedLength(2));
            found.push_back(std::move(im));
        });
    }
    // Markup inside a kept match is dropped here. It is found again when the renderer calls this
    // method on that match's content.
    return mergeNonOverlapping(std::move(lists));
}

// Finds at most one block for each line: the patterns are anchored at the line's start, and the
// merge keeps one match per start. Headings and dividers cover the whole line, while checkboxes
// and list items cover just their marker and the blanks around it.
QList<MarkdownBlockMatch> MarkdownTextService::collectBlockMatches(const QString &text, bool enableCheckboxes) {
    // One list per kind, in the kind's order (the tie-break between blocks at one offset).
    std::vector<QList<MarkdownBlockMatch>> lists(size_t(MarkdownBlockKind::divider) + 1);
    // The slot is the numeric value of the kind, so divider has to stay the last one for the
    // vector to have room for the others.
    const auto add = [&lists](MarkdownBlockMatch b) { lists[size_t(b.kind)].push_back(std::move(b)); };
    const QString subject = ecma::matchable(text);
    const int n = asInt(subject.size());
    const QChar *c = subject.constData();
    // Every block begins at a line start and ends before the line's end, so each pattern is tried
    // on the line alone (where the line's first character can begin it), anchored at its start:
    // one look at each line instead of five scans of the whole text. The line's start and end
    // stand for the text's start and end; matching a view of the line keeps each try as short as
    // the line.
    const auto isLineTerminator = [](char16_t u) { return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029; };
    // The bound includes n, so a text that ends in a line break has an empty last line. On the
    // last line lineEnd is n, and the step at the bottom goes past the bound.
    for (int line = 0; line <= n;) {
        int lineEnd = line;
        while (lineEnd < n && !isLineTerminator(c[lineEnd].unicode())) ++lineEnd;
        const QStringView lineView = QStringView(subject).mid(line, lineEnd - line);
        // `at` turns an offset in the line into one in the text.
        const auto tryAt = [&](const QRegularExpression &re, auto &&make) {
            const auto m = re.match(lineView, 0, QRegularExpression::NormalMatch,
                                    QRegularExpression::AnchorAtOffsetMatchOption);
            // The expression sees the line alone, so its offsets start at 0 there. In a line that
            // begins at 10, a group at 2 is stored as 12.
            if (m.hasMatch()) add(make(m, [line](qsizetype offset) { return line + asInt(offset); }));
        };
        // Blanks do not end a line, so this stops inside it or at its end. The character found
        // decides which patterns are tried below; a sign a pattern accepts but its test leaves out
        // would switch that block off.
        int k = line;
        while (k < n && (c[k] == u' ' || c[k] == u'\t')) ++k;
        const char16_t first = k < n ? c[k].unicode() : 0;
        // A heading allows no indent, unlike the other blocks, so the line's very first character
        // is tested instead of the first one after blanks.
        if (line < n && c[line] == u'#') {
            tryAt(headingRe(), [&](const QRegularExpressionMatch &m, auto at) {
                MarkdownBlockMatch b;
                b.start = at(m.capturedStart());
                b.end = at(m.capturedEnd());
                b.kind = MarkdownBlockKind::heading;
                b.level = asInt(m.capturedLength(1));
                b.text = text.mid(at(m.capturedStart(2)), m.capturedLength(2));
                return b;
            });
        }
        // A "+" starts a bullet but not a checkbox, matching what checkboxRe accepts.
        if (enableCheckboxes && (first == u'-' || first == u'*')) {
            tryAt(checkboxRe(), [&](const QRegularExpressionMatch &m, auto at) {
                MarkdownBlockMatch b;
                b.start = at(m.capturedStart());
                b.end = at(m.capturedEnd());
                b.kind = MarkdownBlockKind::checkbox;
                b.checkboxIndent = text.mid(at(m.capturedStart(1)), m.capturedLength(1));
                const QChar box = text[at(m.capturedStart(2))];
                b.checked = box == u'x' || box == u'X';
                return b;
            });
        }
        // "---" is taken here and not as a bullet, since bulletRe wants a blank after the sign.
        if (first == u'-' || first == u'*' || first == u'_') {
            tryAt(dividerRe(), [&](const QRegularExpressionMatch &m, auto at) {
                MarkdownBlockMatch b;
                b.start = at(m.capturedStart());
                b.end = at(m.capturedEnd());
                b.kind = MarkdownBlockKind::divider;
                return b;
            });
        }
        if (first == u'-' || first == u'+' || first == u'*') {
            tryAt(bulletRe(), [&](const QRegularExpressionMatch &m, auto at) {
                MarkdownBlockMatch b;
                b.start = at(m.capturedStart());
                b.end = at(m.capturedEnd());
                b.kind = MarkdownBlockKind::listItem;
                b.listIndent = text.mid(at(m.capturedStart(1)), m.capturedLength(1));
                return b;
            });
        }
        if (first >= u'0' && first <= u'9') {
            tryAt(numberedRe(), [&](const QRegularExpressionMatch &m, auto at) {
                MarkdownBlockMatch b;
                b.start = at(m.capturedStart());
                b.end = at(m.capturedEnd());
                b.kind = MarkdownBlockKind::orderedList;
                b.listIndent = text.mid(at(m.capturedStart(1)), m.capturedLength(1));
                b.listMarker = text.mid(at(m.capturedStart(2)), m.capturedLength(2));
                return b;
            });
        }
        line = lineEnd + 1; // past the terminator: every terminator begins a line, "\r\n" an empty one between
    }
    // Blocks found on one line share its start, so the kind with the lower value wins there.
    return mergeNonOverlapping(std::move(lists));
}

QString MarkdownTextService::toggleCheckboxAt(const QString &text, int offset, bool checked) {
    // The offset should be a checkboxSourceOffset, the start of the checkbox line. One outside the
    // text changes nothing.
    if (offset < 0 || offset >= text.size()) return text;
    // The first "[" from the offset on is taken as the box, and three characters have to be left
    // from there. For "- [ ] a" with offset 0 it is at 2, and checking gives "- [X] a". The length
    // stays the same, so offsets taken earlier still fit.
    const qsizetype bracket = text.indexOf(u'[', offset);
    if (bracket < 0 || text.size() - bracket < 3) return text;
    QString out = text;
    out.replace(bracket, 3, checked ? QStringLiteral("[X]") : QStringLiteral("[ ]"));
    return out;
}

// Replaces each embedded picture by its description, or by the picture sign when it has none, and
// keeps for each unit of the new text where it came from. The block and inline passes then run on
// this text as if it had been typed.
MarkdownTextService::Mapped MarkdownTextService::preprocessBlockMarkdown(const QString &text) {
    Mapped out;
    out.text.reserve(text.size());
    out.offsets.reserve(text.size() + 1);
    int cursor = 0;
    auto copyRange = [&](int from, int to) {
        out.text += QStringView(text).mid(from, to - from);
        for (int i = from; i < to; ++i) out.offsets.push_back(i);
    };
    for (const auto &image : collectDataUriMatches(text)) {
        copyRange(cursor, image.start);
        // Trimming drops the leading white space of the description, so it is counted first to
        // keep base pointing at the first character shown.
        int lead = 0;
        while (lead < image.altText.size() && ecma::isWhiteSpace(image.altText[lead])) ++lead;
        const QString alt = ecma::trimmed(image.altText);
        if (!alt.isEmpty()) {
            // Steps over the "!" if there is one, the "[" and the leading blanks. For "![
            // cat](data:x)" at 0 that is 0 + 1 + 1 + 1 = 3, where the "c" stands.
            const int base = image.start + (text[image.start] == u'!' ? 1 : 0) + 1 + lead;
            // The text is shown as it is: a character that the markup after it would read as
            // markup ("[" of a link further on, a "#" or "-" at a line's start, a last "\")
            // goes escaped, and the escapes it holds stay as they are. An escape's backslash
            // maps where its character does.
            const int n = asInt(alt.size());
            for (int i = 0; i < n; ++i) {
                const QChar ch = alt[i];
                if (ch == u'\\' && i + 1 < n && isEscapable(alt[i + 1])) {
                    out.text += ch;
                    out.text += alt[i + 1];
                    out.offsets.push_back(base + i);
                    out.offsets.push_back(base + i + 1);
                    // The pair was copied as one escape. Without this step the second character
                    // would be met alone and could get another backslash.
                    ++i;
                    continue;
                }
                // "a#b" becomes "a\#b" with offsets base, base + 1, base + 1 and base + 2. The
                // added backslash disappears again when the text is unescaped. Blanks are
                // escapable but are not marked up here.
                if (isEscapable(ch) && ch != u' ' && ch != u'\t') {
                    out.text += u'\\';
                    out.offsets.push_back(base + i);
                }
                out.text += ch;
                out.offsets.push_back(base + i);
            }
        } else {
            // The sign is two units, so two offsets follow, both at the start of the picture's
            // markup.
            out.text += kPictureSign;
            out.offsets.push_back(image.start);
            out.offsets.push_back(image.start);
        }
        cursor = image.end;
    }
    copyRange(cursor, asInt(text.size()));
    // One offset more than the text has units, so the position at its very end can be looked up
    // too.
    out.offsets.push_back(asInt(text.size()));
    return out;
}

MarkdownTextService::Mapped MarkdownTextService::unescapeInlineWithMap(const QString &text) {
    Mapped out;
    out.text.reserve(text.size());
    out.offsets.reserve(text.size());
    const int n = asInt(text.size());
    for (int i = 0; i < n; ++i) {
        // Steps onto the escaped character before storing, so the offset is that character's and
        // not its backslash's: "\*a" gives "*a" with 1 and 2. A backslash at the end, or before a
        // character that cannot be escaped, is kept.
        if (text[i] == u'\\' && i + 1 < n && isEscapable(text[i + 1])) ++i;
        out.text += text[i];
        out.offsets.push_back(i);
    }
    return out;
}

QString MarkdownTextService::normalizeUri(const QString &text) {
    const QString t = ecma::trimmed(text);
    if (t.isEmpty()) return {};
    // Text without a scheme at its start, such as a bare host name, is read as an https address.
    const bool hasScheme = schemeRe().match(ecma::matchable(t)).hasMatch();
    QUrl url(hasScheme ? t : QStringLiteral("https://") + t, QUrl::TolerantMode);
    if (!url.isValid()) {
        // Carried as a path-only address.
        return QString::fromLatin1(QUrl::toPercentEncoding(t, "/:@!$&'()*+,;=%"));
    }
    const QString scheme = url.scheme();
    // Drops the port when it is the scheme's default; -1 means no port to QUrl. ":443" after an
    // https host goes away, while ":8443" stays.
    if ((scheme == QLatin1String("https") && url.port() == 443) ||
        (scheme == QLatin1String("http") && url.port() == 80))
        url.setPort(-1);
    // Full encoding can make the result longer than what was typed, and hitSpan maps the added
    // units back.
    return url.toString(QUrl::FullyEncoded);
}

QString MarkdownTextService::normalizePhone(const QString &text) {
    QString cleaned;
    for (QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u'+') cleaned += c;
    }
    if (cleaned.startsWith(u'+')) return cleaned;
    // A leading "00" is the dialled form of "+" and is replaced by it. asciiDigits also drops a
    // plus from the middle.
    if (cleaned.startsWith(QLatin1String("00"))) return QStringLiteral("+") + asciiDigits(cleaned.mid(2));
    const QString d = asciiDigits(cleaned);
    // Has to come before the general rule below, which would put "+7" in front of the leading 8
    // instead of in its place: 80000000000 becomes +70000000000, not +780000000000.
    if (d.size() == 11 && d.startsWith(u'8')) return QStringLiteral("+7") + d.mid(1);
    if (d.size() == 11 && d.startsWith(u'7')) return QStringLiteral("+") + d;
    if (d.startsWith(u'7') && d.size() > 1) return QStringLiteral("+") + d;
    // Other numbers of ten to fifteen digits are taken as written without a country code and get
    // +7. What remains just gets a plus.
    if (d.size() >= 10 && d.size() <= 15) return QStringLiteral("+7") + d;
    return QStringLiteral("+") + d;
}

// ---- Rendering -----------------------------------------------------------------------------------

MarkdownBuildResult MarkdownTextService::buildWithHitMap(const QString &text, const MarkdownTheme &theme,
                                                         const MarkdownBuildOptions &options) {
    MarkdownBuildResult result;
    // With markup off just the bare links are searched. No span is nested then, so there are no
    // decorations to combine.
    if (!options.enableMarkdown) {
        Renderer r(theme, options, nullptr);
        r.entries.reserve(text.size());
        result.spans = r.plainLinkAware(text);
        result.hitMap = MarkdownHitMap(std::move(r.entries), asInt(text.size()));
        return result;
    }
    // Without an embedded image the text is shown as it is: the renderer's entries are the hit
    // map, with no copy of the text and no second list of offsets to pass through.
    if (collectDataUriMatches(text).isEmpty()) {
        Renderer r(theme, options, nullptr);
        r.entries.reserve(text.size());
        result.spans = r.blockSpans(text);
        for (auto &span : result.spans) combineDecorations(span, std::nullopt);
        result.hitMap = MarkdownHitMap(std::move(r.entries), asInt(text.size()));
        return result;
    }
    const Mapped display = preprocessBlockMarkdown(text);
    // display has to live as long as r, which keeps a pointer to its offsets for the checkbox
    // lines.
    Renderer r(theme, options, &display.offsets);
    r.entries.reserve(display.text.size());
    result.spans = r.blockSpans(display.text);
    for (auto &span : result.spans) combineDecorations(span, std::nullopt);
    QList<int> offsets;
    offsets.reserve(r.entries.size());
    // Two maps in a row: an entry is an offset in the display text, and display.offsets turns it
    // into one in the original.
    for (int e : r.entries) offsets.push_back(display.offsets[e]);
    result.hitMap = MarkdownHitMap(std::move(offsets), asInt(text.size()));
    return result;
}

QList<MarkdownSpan> MarkdownTextService::buildTextSpans(const QString &text, const MarkdownTheme &theme,
                                                        const MarkdownBuildOptions &options) {
    return buildWithHitMap(text, theme, options).spans;
}

int MarkdownTextService::getSourcePosition(const QString &text, int renderedOffset, const MarkdownTheme &theme,
                                           bool enableMarkdown, bool enableCheckboxes) {
    // Renders the whole text again to answer for one offset. Both flags have to be those the text
    // was shown with, since they decide which characters are hidden or replaced. The theme and
    // isMsg affect styles and link data, not offsets.
    MarkdownBuildOptions options;
    options.enableMarkdown = enableMarkdown;
    options.enableCheckboxes = enableCheckboxes;
    options.isMsg = false;
    const auto result = buildWithHitMap(text, theme, options);
    return std::clamp(result.hitMap.sourceOffsetFor(renderedOffset), 0, asInt(text.size()));
}

} // namespace vel
