// Parser instances: an ordered list of parsers and of refiners, run over a text.
#pragma once

#include "date_parser/regexp.h"
#include "date_parser/results.h"

#include <memory>
#include <variant>
#include <vector>

namespace date_parser {

// What a parser's extract gives: nothing, a result, components or known values.
using Extracted = std::variant<std::monostate, ParsingResult, ParsingComponents, KnownValues>;

class Parser {
public:
    virtual ~Parser() = default;
    virtual const EcmaRegex &pattern(const ParsingContext &context) = 0;
    virtual Extracted extract(const ParsingContext &context, RegExpChronoMatch &match) = 0;
};

class Refiner {
public:
    virtual ~Refiner() = default;
    virtual std::vector<ParsingResult> refine(const ParsingContext &context, std::vector<ParsingResult> results) = 0;
};

class Filter : public Refiner {
public:
    virtual bool isValid(const ParsingContext &context, const ParsingResult &result) = 0;
    std::vector<ParsingResult> refine(const ParsingContext &context, std::vector<ParsingResult> results) override;
};

// Base of most parsers: a match may begin only at the start of the text or after a character that
// is not an ASCII letter, digit, underscore or Russian letter.
class AbstractParserWithWordBoundaryChecking : public Parser {
public:
    const EcmaRegex &pattern(const ParsingContext &context) final;
    Extracted extract(const ParsingContext &context, RegExpChronoMatch &match) final;

protected:
    virtual const EcmaRegex &innerPattern(const ParsingContext &context) = 0;
    virtual Extracted innerExtract(const ParsingContext &context, RegExpChronoMatch &match) = 0;

private:
    QString _cachedInnerSource;
    EcmaRegex _cachedPattern;
};

struct Configuration {
    std::vector<std::shared_ptr<Parser>> parsers;
    std::vector<std::shared_ptr<Refiner>> refiners;
};

namespace configurations {
Configuration includeCommonConfiguration(Configuration configuration);
}

class ChronoInstance {
public:
    explicit ChronoInstance(Configuration configuration);
    // "ru" (after trimming, lower-casing and cutting at "-" or "_") gives the Russian configuration,
    // anything else the English one.
    static std::shared_ptr<ChronoInstance> withLocale(const QString &locale, bool littleEndian = false);

    std::vector<ParsingResult> parse(const QString &text, const ReferenceWithTimezone &reference = {},
                                     ParsingOption option = {}) const;

    const Configuration &configuration() const { return _configuration; }

private:
    static std::vector<ParsingResult> executeParser(const ParsingContext &context, Parser &parser, SearchText &search);
    Configuration _configuration;
};

namespace Chrono {
// The English instance, built on first use and kept for the process.
ChronoInstance &en();
// A new Russian instance (day-first numeric dates).
std::shared_ptr<ChronoInstance> create();
} // namespace Chrono

// The regular expression flags used by most parsers: case-insensitive.
inline EcmaRegex ciRegex(const QString &source) { return EcmaRegex(source, RegexFlags{}); }

} // namespace date_parser
