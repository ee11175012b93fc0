// The refiners shared by the locales.
#pragma once

#include "date_parser/chrono.h"

namespace date_parser {

// Joins neighbouring results: the subclass decides and builds the merged result.
class MergingRefiner : public Refiner {
public:
    std::vector<ParsingResult> refine(const ParsingContext &context, std::vector<ParsingResult> results) override;

protected:
    virtual bool shouldMergeResults(const QString &textBetween, const ParsingResult &current, const ParsingResult &next,
                                    const ParsingContext &context) = 0;
    virtual ParsingResult mergeResults(const QString &textBetween, ParsingResult current, ParsingResult next,
                                       const ParsingContext &context) = 0;
};

class OverlapRemovalRefiner : public Refiner {
public:
    std::vector<ParsingResult> refine(const ParsingContext &context, std::vector<ParsingResult> results) override;
};

class MergeWeekdayComponentRefiner : public MergingRefiner {
protected:
    bool shouldMergeResults(const QString &, const ParsingResult &, const ParsingResult &,
                            const ParsingContext &) override;
    ParsingResult mergeResults(const QString &, ParsingResult, ParsingResult, const ParsingContext &) override;
};

// A date next to a time; the locale gives the words allowed between them.
class AbstractMergeDateTimeRefiner : public MergingRefiner {
protected:
    virtual const EcmaRegex &patternBetween() = 0;
    bool shouldMergeResults(const QString &, const ParsingResult &, const ParsingResult &,
                            const ParsingContext &) override;
    ParsingResult mergeResults(const QString &, ParsingResult, ParsingResult, const ParsingContext &) override;
};

// Two dates joined by a range word.
class AbstractMergeDateRangeRefiner : public MergingRefiner {
protected:
    virtual const EcmaRegex &patternBetween() = 0;
    bool shouldMergeResults(const QString &, const ParsingResult &, const ParsingResult &,
                            const ParsingContext &) override;
    ParsingResult mergeResults(const QString &, ParsingResult, ParsingResult, const ParsingContext &) override;
};

class UnlikelyFormatFilter : public Filter {
public:
    explicit UnlikelyFormatFilter(bool strictMode = false) : _strict(strictMode) {}
    bool isValid(const ParsingContext &context, const ParsingResult &result) override;

private:
    bool _strict;
};

class ForwardDateRefiner : public Refiner {
public:
    std::vector<ParsingResult> refine(const ParsingContext &context, std::vector<ParsingResult> results) override;
};

class ExtractTimezoneOffsetRefiner : public Refiner {
public:
    std::vector<ParsingResult> refine(const ParsingContext &context, std::vector<ParsingResult> results) override;
};

class ExtractTimezoneAbbrRefiner : public Refiner {
public:
    std::vector<ParsingResult> refine(const ParsingContext &context, std::vector<ParsingResult> results) override;
};

namespace mergingCalculation {
ParsingResult mergeDateTimeResult(const ParsingResult &dateResult, const ParsingResult &timeResult);
ParsingComponents mergeDateTimeComponent(const ParsingComponents &dateComponent,
                                         const ParsingComponents &timeComponent);
} // namespace mergingCalculation

} // namespace date_parser
