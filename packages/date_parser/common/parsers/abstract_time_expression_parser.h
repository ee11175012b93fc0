// Clock times and time ranges: "10:30", "9:05 pm", "10:00 - 11:30"; the locale gives the words
// around a time and between two times.
#pragma once

#include "date_parser/chrono.h"

namespace date_parser {

// Derives from Parser directly, because its own pattern handles what stands before a time.
// Subclasses supply the locale's words and may override the two component readers to accept more
// forms or refuse some.
class AbstractTimeExpressionParser : public Parser {
public:
    explicit AbstractTimeExpressionParser(bool strictMode = false) : _strictMode(strictMode) {}

    const EcmaRegex &pattern(const ParsingContext &context) override;
    Extracted extract(const ParsingContext &context, RegExpChronoMatch &match) override;

protected:
    // These three strings are put into the patterns as regular expression source, unescaped, so
    // special characters keep their meaning.
    virtual QString primaryPrefix() const = 0;
    virtual QString primarySuffix() const = 0;
    virtual QString followingPhase() const = 0;

    virtual std::optional<ParsingComponents> extractPrimaryTimeComponents(const ParsingContext &context,
                                                                          const RegExpChronoMatch &match);
    // `result` can be changed because the end of a range may correct the hour and meridiem of its
    // start.
    virtual std::optional<ParsingComponents> extractFollowingTimeComponents(const ParsingContext &context,
                                                                            const QRegularExpressionMatch &match,
                                                                            ParsingResult &result);

    static QString primaryTimePattern(const QString &prefix, const QString &suffix);
    static QString followingTimePatten(const QString &followingPhase);

private:
    const EcmaRegex &getPrimaryTimePatternThroughCache();
    const EcmaRegex &getFollowingTimePatternThroughCache();

    bool _strictMode;
    QString _cachedPrefix, _cachedSuffix, _cachedFollowingPhase;
    // Empty until first use; the strings above record what each pattern was built from.
    std::optional<EcmaRegex> _cachedPrimaryTimePattern, _cachedFollowingTimePattern;
};

} // namespace date_parser
