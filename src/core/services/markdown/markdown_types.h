#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace vel {

// ---- Recognised structure of the light markup -------------------------------------------------
// All offsets are UTF-16 code units.

// Line-level blocks. The order is the tie-break between blocks that begin at the same offset.
enum class MarkdownBlockKind { heading, checkbox, listItem, orderedList, divider };

struct MarkdownBlockMatch {
    int start = 0;
    int end = 0; // exclusive; never includes the line break
    MarkdownBlockKind kind = MarkdownBlockKind::heading;
    int level = 0;          // headings: number of "#"
    QString text;           // headings: the heading text
    QString checkboxIndent; // checkboxes: blanks before the marker
    bool checked = false;   // checkboxes: "x" or "X" in the box
    QString listIndent;     // bullet and numbered items: blanks before the marker
    QString listMarker;     // numbered items: digits and full stop as written
    bool operator==(const MarkdownBlockMatch &) const = default;
};

// Inline spans. The position is the precedence between spans that begin at the same offset.
enum class MarkdownInlineKind { boldItalic, bold, strike, highlight, underline, link, italic };
constexpr int precedenceOf(MarkdownInlineKind kind) { return static_cast<int>(kind); }

struct MarkdownInlineMatch {
    int start = 0;
    int end = 0; // exclusive, markers included
    MarkdownInlineKind kind = MarkdownInlineKind::bold;
    QString text;               // content between the markers (escapes still present)
    int contentStart = 0;       // offset of text
    std::optional<QString> url; // links only: the target as written
    bool operator==(const MarkdownInlineMatch &) const = default;
};

// An image embedded as a data URI.
struct MarkdownDataUriMatch {
    int start = 0;
    int end = 0;
    QString altText; // group 1
};

// Maps every code unit of the rendered text back to the source text.
class MarkdownHitMap {
public:
    MarkdownHitMap() = default;
    MarkdownHitMap(QList<int> sourceOffsets, int sourceLength)
        : _sourceOffsets(std::move(sourceOffsets)), _sourceLength(sourceLength) {}

    const QList<int> &sourceOffsets() const { return _sourceOffsets; }
    int sourceLength() const { return _sourceLength; }

    // The source offset for a caret or tap position in the rendered text.
    int sourceOffsetFor(int renderedOffset) const;

private:
    QList<int> _sourceOffsets;
    int _sourceLength = 0;
};

// ---- Styled spans ------------------------------------------------------------------------------

// Decoration lines, combinable.
enum MarkdownDecoration : int { decorationNone = 0, decorationUnderline = 1, decorationLineThrough = 2 };

// A text style; every field left empty is inherited from the enclosing span.
struct MarkdownTextStyle {
    std::optional<int> fontWeight; // 100..900
    std::optional<bool> italic;
    std::optional<int> decoration; // MarkdownDecoration bits
    std::optional<QColor> color;
    std::optional<QColor> background;
    std::optional<QString> fontFamily;
    std::optional<qreal> fontSize;   // logical pixels
    std::optional<qreal> lineHeight; // multiple of the font size
    bool operator==(const MarkdownTextStyle &) const = default;
};

enum class MarkdownCursor { deferring, clickingHand };

enum class MarkdownEmbed { none, checkbox, divider };

// The kind of a link found in text, plus markup links written as [text](target).
enum class MarkdownLinkKind { vel, project, http, email, phoneDigitsOnly, phoneIntlPretty, markup };

// What a tap on a link does.
enum class MarkdownLinkAction {
    handleLinkTap, // hand the target to the application's link handler
    openExternal,  // open the target (a mailto: address) in an external program, when one can
    dialPhone,     // dial the target number
};

struct MarkdownLink {
    MarkdownLinkKind kind = MarkdownLinkKind::http;
    MarkdownLinkAction action = MarkdownLinkAction::handleLinkTap;
    QString target;              // what a tap opens
    QString copyText;            // what a long press copies
    bool copyOnLongPress = true; // false in discussion messages
    bool operator==(const MarkdownLink &) const = default;
};

// An optional value kept behind one shared pointer: copies share it until one of them is
// written through (operator-> or operator* on a non-const holder). A long text has hundreds of
// thousands of spans, most of them without style or link, so a span holds two pointers instead
// of both values in place. Reads like std::optional.
template <class T>
class SharedOptional {
public:
    SharedOptional() = default;
    SharedOptional(std::nullopt_t) {}
    SharedOptional(T value) : _d(std::make_shared<T>(std::move(value))) {}
    SharedOptional(const std::optional<T> &value) {
        if (value) _d = std::make_shared<T>(*value);
    }
    SharedOptional &operator=(std::nullopt_t) {
        _d.reset();
        return *this;
    }
    SharedOptional &operator=(T value) {
        _d = std::make_shared<T>(std::move(value));
        return *this;
    }

    bool has_value() const { return bool(_d); }
    explicit operator bool() const { return bool(_d); }
    const T &operator*() const { return *_d; }
    const T *operator->() const { return _d.get(); }
    T &operator*() { return *detached(); }
    T *operator->() { return detached(); }
    const T &value() const {
        if (!_d) throw std::bad_optional_access();
        return *_d;
    }
    void reset() { _d.reset(); }
    operator std::optional<T>() const { return _d ? std::optional<T>(*_d) : std::nullopt; }

    friend bool operator==(const SharedOptional &a, const SharedOptional &b) {
        if (a._d == b._d) return true;
        if (!a._d || !b._d) return false;
        return *a._d == *b._d;
    }
    friend bool operator==(const SharedOptional &a, std::nullopt_t) { return !a._d; }

private:
    T *detached() {
        if (_d.use_count() > 1) _d = std::make_shared<T>(*_d);
        return _d.get();
    }
    std::shared_ptr<T> _d;
};

// One styled span: a text, or a list of children, or an embedded view (one code unit).
struct MarkdownSpan {
    QString text;
    QList<MarkdownSpan> children;
    SharedOptional<MarkdownTextStyle> style;
    MarkdownCursor cursor = MarkdownCursor::deferring;
    SharedOptional<MarkdownLink> link;
    MarkdownEmbed embed = MarkdownEmbed::none;
    bool checked = false;          // checkbox state
    int checkboxSourceOffset = -1; // source offset of the checkbox line's first character

    // Code units this span renders (an embedded view counts as one).
    int renderedLength() const;
    // The rendered text, embedded views as U+FFFC.
    QString plainText() const;
};

} // namespace vel

// Matches and spans move as blocks of bytes when a list of them grows (all their members do).
Q_DECLARE_TYPEINFO(vel::MarkdownInlineMatch, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(vel::MarkdownSpan, Q_RELOCATABLE_TYPE);

namespace vel {

// Sizes of the embedded views, in logical pixels.
struct MarkdownEmbedMetrics {
    static constexpr qreal checkboxSize = 16;
    static constexpr qreal checkboxRadius = 2;
    static constexpr qreal checkboxSpacing = 6; // space on the right, part of the tap area
    static constexpr qreal dividerThickness = 1;
    static constexpr qreal dividerMargin = 8; // above and below
};

// The colours and scale the renderer reads from the view's palette and typography.
struct MarkdownTheme {
    QColor backgroundPrimaryOrange500 = QColor(0xFFFF9500); // highlight, drawn at opacity 0.2
    QColor textMaterialBlue = QColor(0xFF2196F3);           // links
    QColor markdownDivider = QColor(0x1F000000);
    QColor insetSurfaceBackground = QColor(0xFFFFFFFF); // unchecked box fill
    QColor controlOutline = QColor(0xFF8E8E93);         // unchecked box border
    qreal textSizeFactor = 1.0;                         // body size of the text-size setting / body size of "normal"

    // Reads the roles above from a palette looked up by role name.
    template <class Lookup>
    static MarkdownTheme fromPalette(const Lookup &colorOf, qreal textSizeFactor = 1.0) {
        MarkdownTheme t;
        t.backgroundPrimaryOrange500 = colorOf(QStringLiteral("backgroundPrimaryOrange500"));
        t.textMaterialBlue = colorOf(QStringLiteral("textMaterialBlue"));
        t.markdownDivider = colorOf(QStringLiteral("markdownDivider"));
        t.insetSurfaceBackground = colorOf(QStringLiteral("insetSurfaceBackground"));
        t.controlOutline = colorOf(QStringLiteral("controlOutline"));
        t.textSizeFactor = textSizeFactor;
        return t;
    }
};

struct MarkdownBuildOptions {
    bool enableCheckboxes = false;
    bool enableMarkdown = true;
    bool isMsg = false; // discussion messages: a long press on a link does not copy
};

struct MarkdownBuildResult {
    MarkdownHitMap hitMap;
    QList<MarkdownSpan> spans;
};

} // namespace vel
