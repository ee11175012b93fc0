#include "core/utils/dates/smart_input_match_helper.h"

#include <memory>

namespace vel {
namespace {
// A single UTF-16 unit that is a letter or a combining mark (the pattern [\p{L}\p{M}]).
bool isLetterOrMark(QChar c) { return c.isLetter() || c.isMark(); }
} // namespace

date_parser::ChronoInstance &smartInputParserForLanguage(const QString &languageCode) {
    if (languageCode == u"ru") {
        static const std::shared_ptr<date_parser::ChronoInstance> russian = date_parser::Chrono::create();
        return *russian;
    }
    return date_parser::Chrono::en();
}

std::vector<date_parser::ParsingResult> parseSmartInputText(date_parser::ChronoInstance &parser, const QString &text,
                                                            const date_parser::ReferenceWithTimezone &reference,
                                                            qsizetype window) {
    if (text.size() <= window) return parser.parse(text, reference);
    qsizetype start = text.size() - window;
    // From a word's start, so that the first phrase read is not the tail of a longer one.
    qsizetype from = start;
    while (from < text.size() && !text[from - 1].isSpace()) ++from;
    if (from < text.size()) start = from;
    if (text[start].isLowSurrogate()) ++start;
    auto results = parser.parse(text.mid(start), reference);
    for (auto &r : results) r.index += start;
    return results;
}

bool isChronoMatchWholeWord(const QString &text, const date_parser::ParsingResult &result) {
    const QString &matched = result.text;
    const qsizetype start = result.index;
    if (matched.isEmpty() || start < 0) return false;
    const qsizetype end = start + matched.size();
    if (end > text.size()) return false;
    if (text.mid(start, matched.size()).toLower() != matched.toLower()) return false;
    if (start > 0 && isLetterOrMark(text[start - 1])) return false;
    if (end == text.size()) return true;
    return !isLetterOrMark(text[end]);
}

std::optional<date_parser::ParsingResult>
findLastValidChronoMatch(const QString &text, const std::vector<date_parser::ParsingResult> &results,
                         const QSet<QString> &excludedTexts) {
    for (auto it = results.rbegin(); it != results.rend(); ++it) {
        if (excludedTexts.contains(it->text.toLower())) continue;
        if (!isChronoMatchWholeWord(text, *it)) continue;
        if (it->date() || it->time()) return *it;
    }
    return std::nullopt;
}

} // namespace vel
