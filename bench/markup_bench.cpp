// Light markup on a long description: recognition and rendering with the hit map.
#include "core/services/markdown/markdown_rich_text.h"
#include "core/services/markdown/markdown_text_service.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace vel;

namespace {

// Times the markup service on generated text in three stages: recognising blocks and inline
// matches, building spans with the hit map, and turning spans into a text document. Those three
// benchmarks share one cached text of 10,000 lines, made by cycling through ten patterns. A fourth
// feeds repeated fragments of growing size to show how the cost scales. Inputs are prepared before
// the timed loops, so only the service calls and the release of their results are measured.
QString description(int lines) {
    static const char *patterns[] = {
            "## Section %1",
            "- [ ] check item %1 with **bold** text",
            "- [x] done %1, see http://example.com/path/%1.",
            "  - bullet %1 with *italic* and ~~strike~~",
            "%1. numbered step, call +7 (916) 123-45-67",
            "Plain line %1 mentioning ivan.petrov@example.ru and ==highlight==",
            "Link [docs %1](https://docs.example.com/a_b_c) and vel://planning?{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}",
            "Escaped \\*stars\\* and __under__ with ++underline++ %1",
            "---",
            "Just an ordinary sentence of moderate length, number %1, without any markup at all.",
    };
    QStringList out;
    out.reserve(lines);
    for (int i = 0; i < lines; ++i) {
        const QString line = QString::fromUtf8(patterns[i % std::size(patterns)]);
        out << (line.contains(QLatin1String("%1")) ? line.arg(i) : line);
    }
    return out.join(u'\n');
}

const QString &text10k() {
    // Built on the first call and kept, so every benchmark reads the same string.
    static const QString t = description(10000);
    return t;
}

void BM_Markup_Recognise_10000Lines(benchmark::State &state) {
    const QString &text = text10k();
    for (auto _ : state) {
        // One iteration makes both passes over the text, so lines/s covers the pair, not either
        // pass alone.
        auto blocks = MarkdownTextService::collectBlockMatches(text, true);
        auto inlines = MarkdownTextService::collectInlineMatches(text);
        benchmark::DoNotOptimize(blocks);
        benchmark::DoNotOptimize(inlines);
    }
    state.counters["lines/s"] = benchmark::Counter(10000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Markup_Recognise_10000Lines)->Unit(benchmark::kMillisecond);

void BM_Markup_BuildWithHitMap_10000Lines(benchmark::State &state) {
    const QString &text = text10k();
    MarkdownBuildOptions options;
    options.enableCheckboxes = true;
    for (auto _ : state) {
        auto result = MarkdownTextService::buildWithHitMap(text, MarkdownTheme{}, options);
        benchmark::DoNotOptimize(result);
    }
    state.counters["lines/s"] = benchmark::Counter(10000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Markup_BuildWithHitMap_10000Lines)->Unit(benchmark::kMillisecond);

void BM_Markup_ToTextDocument_10000Lines(benchmark::State &state) {
    const QString &text = text10k();
    MarkdownBuildOptions options;
    options.enableCheckboxes = true;
    // Built once outside the loop: only the conversion of the finished spans is timed.
    const auto result = MarkdownTextService::buildWithHitMap(text, MarkdownTheme{}, options);
    for (auto _ : state) {
        auto document = MarkdownRichText::toDocument(result.spans, QFont());
        benchmark::DoNotOptimize(document);
    }
    state.counters["lines/s"] = benchmark::Counter(10000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Markup_ToTextDocument_10000Lines)->Unit(benchmark::kMillisecond);

} // namespace

// Long hostile texts, 10 kB, 100 kB and 1 MB: runs of "[a](" without a closing parenthesis
// (markup links, recognition only), and rendered with the hit map: runs of "1-" and "+7 999 "
// (phone detection), "==a" and "**a" (highlight and bold markers without their pairs), and the
// mixed description above. The time per character must stay flat from one size to the next.
void BM_Markup_LongRuns(benchmark::State &state) {
    static const char *labels[] = {"[a]( runs", "1- runs", "+7 999 runs", "==a runs", "**a runs", "description"};
    // Indexed by shape like the labels, but with one entry fewer: shape 5 has no unit and must
    // take the description branch.
    static const QString units[] = {QStringLiteral("[a]("), QStringLiteral("1-"), QStringLiteral("+7 999 "),
                                    QStringLiteral("==a"), QStringLiteral("**a")};
    const int shape = int(state.range(0));
    QString text;
    if (shape == 5) {
        // The lines average well over 30 characters, so this overshoots the wanted size: 1,000,000
        // gives 33,343 lines, and the cut below trims the rest.
        text = description(int(state.range(1) / 30 + 10));
    } else {
        while (text.size() < state.range(1)) text += units[shape];
    }
    // Makes the length exact for every shape. 1,429 units of "+7 999 " are 10,003 characters, cut
    // to 10,000, so the last unit may be incomplete.
    text.truncate(state.range(1));
    MarkdownBuildOptions options;
    options.enableCheckboxes = true;
    for (auto _ : state) {
        if (shape == 0) {
            auto inlines = MarkdownTextService::collectInlineMatches(text);
            benchmark::DoNotOptimize(inlines);
        } else {
            auto result = MarkdownTextService::buildWithHitMap(text, MarkdownTheme{}, options);
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetLabel(labels[shape]);
    state.counters["chars/s"] =
            benchmark::Counter(double(text.size()) * state.iterations(), benchmark::Counter::kIsRate);
}
// Eighteen runs of one iteration each. From 10 kB to 1 MB a linear run takes 100 times as long and
// chars/s stays level; a quadratic one would take 10,000 times as long and chars/s would fall a
// hundredfold.
BENCHMARK(BM_Markup_LongRuns)
        ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {10'000, 100'000, 1'000'000}})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

int main(int argc, char **argv) {
    // Must be set before the application object is constructed, which is when Qt picks its
    // platform plugin; no display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
