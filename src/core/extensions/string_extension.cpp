/*
 * Small text helpers for names, e-mail lists and phone fields, and two screen-size tests. Each
 * result depends on the arguments alone; the regular expressions are compiled at first use and
 * kept for later calls.
 */
#include "core/extensions/string_extension.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <cmath>

namespace vel {
namespace {
// ECMAScript \s: Unicode white space and line terminators.
const QString kSpace = QStringLiteral("[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
                                      "\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]");
} // namespace

QString cleanedText(const QString &text) {
    // Takes a line break, any white space after it and the last break of that stretch as one
    // match: "a\n  \n\nb" becomes "a\nb".
    static const QRegularExpression blankLines(QStringLiteral("\\n") + kSpace + QStringLiteral("*\\n+"));
    static const QRegularExpression blankRuns(QStringLiteral("[ \\t]{2,}"));
    static const QRegularExpression indentation(QStringLiteral("^[ \\t]+"), QRegularExpression::MultilineOption);
    QString out = text.trimmed();
    // Most texts (a task's name) are one line without runs of blanks: nothing below would change
    // them, and three expression passes per text are the cost of a long list's rows.
    bool plain = true;
    for (qsizetype i = 0; plain && i < out.size(); ++i) {
        const char16_t c = out[i].unicode();
        // A single blank between words keeps the text plain; a second blank, a tab or any line
        // break sends it through the expressions.
        plain = !(c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 ||
                  c == 0x2029 || (c == u' ' && i + 1 < out.size() && out[i + 1] == u' '));
    }
    if (plain) return out;
    out.replace(blankLines, QStringLiteral("\n"));
    // Folding can leave one blank at a line start, which the next pass removes: "a\n   b" becomes
    // "a\n b" and then "a\nb".
    out.replace(blankRuns, QStringLiteral(" "));
    out.replace(indentation, QString());
    return out;
}

QString truncateText(const QString &text, int maxLength) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype cut = -1;
    for (qsizetype pos = finder.toNextBoundary(); pos != -1; pos = finder.toNextBoundary()) {
        ++count;
        // The cut is only remembered here, because a text of exactly maxLength characters must
        // come back unchanged. With a limit of 3, "abc" stays and "abcd" becomes "abc…"; with a
        // limit of 0 a non-empty text gives just "…".
        if (count == maxLength) cut = pos;
        if (count > maxLength) return text.left(cut < 0 ? 0 : cut) + QChar(0x2026);
    }
    return text;
}

QString capitalize(const QString &text) {
    if (text.isEmpty()) return text;
    return text.left(1).toUpper() + text.mid(1);
}

QStringList splitEmails(const QString &text) {
    QStringList out;
    for (const QString &piece : text.split(QStringLiteral("..")))
        if (!piece.isEmpty()) out.append(piece);
    return out;
}

QString extractPhoneNumber(const std::optional<QString> &field) {
    if (!field || field->trimmed().isEmpty()) return QString();
    // A field that starts with the note has no number before it and gives an empty text.
    const qsizetype note = field->indexOf(QStringLiteral("(\"TimeZone:"));
    return (note < 0 ? *field : field->left(note)).trimmed();
}

bool isSmallPhone(const QSizeF &screen) { return screen.width() >= 360 && screen.width() < 400; }

// The diagonal is the same in portrait and landscape: 1024 x 768 gives 1280 and passes, 844 x 390
// gives about 930 and does not.
bool isTablet(const QSizeF &screen) { return std::hypot(screen.width(), screen.height()) > 1100; }

} // namespace vel
