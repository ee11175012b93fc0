// Date texts of task rows: DateFormatService::getDate over a 10 000-line workload of terms (whole
// days, timed ranges, ranges across months and years, today/tomorrow), in English and Russian.
#include "core/l10n/app_localizations.h"
#include "core/utils/dates/date_format_service.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace vel;

namespace {

struct Term {
    QDateTime start;
    QDateTime end;
};

// Texts depend on the day of the run, since the terms are placed around the current date; it is
// read once, so all terms share the same base day.
std::vector<Term> workload(int lines) {
    std::vector<Term> terms;
    terms.reserve(lines);
    const QDate today = QDate::currentDate();
    for (int i = 0; i < lines; ++i) {
        // Offsets run from -400 to 399 days; i = 30 gives 1110 % 800 - 400 = -90. As 37 and 800
        // share no factor, a day comes back only after 800 lines.
        const QDate day = today.addDays((i * 37) % 800 - 400);
        switch (i % 5) {
        case 0: terms.push_back({QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(23, 59, 59))}); break;
        case 1: terms.push_back({QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(11, 30))}); break;
        case 2: terms.push_back({QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(5), QTime(23, 59, 59))}); break;
        // Forty days is longer than any month, so the two ends always fall in different months,
        // and for late starts in different years.
        case 3: terms.push_back({QDateTime(day, QTime(9, 0)), QDateTime(day.addDays(40), QTime(18, 0))}); break;
        // Start equals end here, and i % 3 - 1 picks the day: i = 4 gives today, 9 yesterday, 14
        // tomorrow.
        default:
            terms.push_back({QDateTime(today.addDays(i % 3 - 1), QTime(8, 15)),
                             QDateTime(today.addDays(i % 3 - 1), QTime(8, 15))});
            break;
        }
    }
    return terms;
}

void run(benchmark::State &state, const char *language) {
    // Built on the first call and kept, so both languages format the same terms and the timed loop
    // never pays for building them.
    static const std::vector<Term> terms = workload(10000);
    const AppLocalizations l10n = lookupAppLocalizations(QString::fromLatin1(language));
    const QString lang = QString::fromLatin1(language);
    qint64 chars = 0;
    for (auto _ : state) {
        for (const Term &t : terms) chars += DateFormatService::getDate(t.start, t.end, l10n, lang).size();
    }
    // Using the summed sizes keeps the compiler from dropping the formatting calls as dead code.
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(terms.size()));
    // This counter kind multiplies by the iteration count itself, so it takes the lines of one
    // pass, unlike SetItemsProcessed above, which needs the total.
    state.counters["lines_per_second"] =
            benchmark::Counter(static_cast<double>(terms.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TermTexts_10000Lines_English(benchmark::State &state) { run(state, "en"); }
void BM_TermTexts_10000Lines_Russian(benchmark::State &state) { run(state, "ru"); }
BENCHMARK(BM_TermTexts_10000Lines_English)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TermTexts_10000Lines_Russian)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv); // the catalogues are read from compiled-in resources
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
