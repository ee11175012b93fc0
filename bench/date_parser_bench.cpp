// Date parser throughput: a corpus of 10 000 mixed English and Russian task names parsed on one
// core, and the same corpus with texts ten times longer, to show the cost grows with the length;
// long texts of slashes, dots, dashes, time ranges, month names, colons and hours after "at" and "в"
// (10 kB to 1 MB) show that it grows linearly.
#include "date_parser/date_parser.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

using namespace date_parser;

const ReferenceWithTimezone &reference() {
    static const ReferenceWithTimezone ref(
            CalendarValue::fromFields(TimeZone(QTimeZone("Europe/Moscow")), 2025, 12, 10, 15, 0));
    return ref;
}

struct Corpus {
    std::vector<QString> english, russian;
};

// 10 000 task names, half English and half Russian, most with a date phrase; `repeat` copies of
// each name are joined into one text.
Corpus makeCorpus(int repeat) {
    static const QStringList en = {"call Anna tomorrow at 10:00",
                                   "send the report by friday",
                                   "dentist 5 March at 9:30 am",
                                   "pay rent in 3 days",
                                   "team sync 10:00 - 11:30",
                                   "buy milk",
                                   "review PR next week",
                                   "flight 2026-01-15T07:40+03:00",
                                   "renew passport 12/25/2026",
                                   "call back 2 hours later",
                                   "quarterly plan this month",
                                   "standup every monday",
                                   "gym tonight",
                                   "book hotel for Mar 2026",
                                   "water the plants"};
    static const QStringList ru = {"позвонить Анне завтра в 10:00",
                                   "отчёт к пятнице",
                                   "врач 5 марта в 9:30",
                                   "оплатить через 3 дня",
                                   "созвон с 10:00 до 11:30",
                                   "купить молоко",
                                   "встреча в следующий вторник",
                                   "рейс 15.01.2026",
                                   "продлить паспорт 2027 15 января",
                                   "перезвонить через 2 часа",
                                   "план на следующий месяц",
                                   "планёрка в понедельник",
                                   "спортзал вечером",
                                   "3 дня назад отправил",
                                   "полить цветы"};
    Corpus c;
    for (int i = 0; i < 5000; ++i) {
        QStringList e, r;
        for (int k = 0; k < repeat; ++k) {
            e << en[(i + k) % en.size()];
            r << ru[(i + k) % ru.size()];
        }
        c.english.push_back(e.join(QStringLiteral(", ")));
        c.russian.push_back(r.join(QStringLiteral(", ")));
    }
    return c;
}

void parseCorpus(benchmark::State &state, int repeat) {
    const Corpus corpus = makeCorpus(repeat);
    ChronoInstance &english = instanceForLocale(QStringLiteral("en"));
    ChronoInstance &russian = instanceForLocale(QStringLiteral("ru"));
    qint64 chars = 0, found = 0;
    for (const auto &t : corpus.english) chars += t.size();
    for (const auto &t : corpus.russian) chars += t.size();
    for (auto _ : state) {
        for (size_t i = 0; i < corpus.english.size(); ++i) {
            auto a = english.parse(corpus.english[i], reference());
            auto b = russian.parse(corpus.russian[i], reference());
            found += qint64(a.size() + b.size());
            benchmark::DoNotOptimize(a);
            benchmark::DoNotOptimize(b);
        }
    }
    const double texts = double(corpus.english.size() + corpus.russian.size());
    state.counters["texts_per_s"] = benchmark::Counter(texts * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["chars_per_s"] =
            benchmark::Counter(double(chars) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["avg_chars"] = double(chars) / texts;
    state.counters["phrases_found_per_s"] = benchmark::Counter(double(found), benchmark::Counter::kIsRate);
}

void BM_Parse10000MixedTaskNames(benchmark::State &state) { parseCorpus(state, 1); }
void BM_Parse10000MixedTaskNamesTenTimesLonger(benchmark::State &state) { parseCorpus(state, 10); }

// Long texts of the shapes that make every match look at the rest of the text: runs of slashes,
// dots, dashes and time ranges, 10 kB, 100 kB and 1 MB long. The cost per character must stay
// flat from one size to the next (linear growth).
QString longText(int shape, qsizetype size) {
    static const QString units[] = {QStringLiteral("1/"),       QStringLiteral("1."),
                                    QStringLiteral("1-"),       QStringLiteral("10:00 - 11:00 "),
                                    QStringLiteral("january "), QStringLiteral("10:"),
                                    QStringLiteral("at 1 "),    QStringLiteral("в 1 ")};
    QString out;
    out.reserve(size + 16);
    while (out.size() < size) out += units[shape];
    out.truncate(size);
    return out;
}

void BM_ParseLongText(benchmark::State &state) {
    const QString text = longText(int(state.range(0)), qsizetype(state.range(1)));
    ChronoInstance &english = instanceForLocale(QStringLiteral("en"));
    ChronoInstance &russian = instanceForLocale(QStringLiteral("ru"));
    for (auto _ : state) {
        auto a = english.parse(text, reference());
        auto b = russian.parse(text, reference());
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
    state.SetLabel(std::vector<const char *>{"slashes", "dots", "dashes", "time ranges", "month names", "colons",
                                             "at hours", "в hours"}[size_t(state.range(0))]);
    state.counters["chars_per_s"] =
            benchmark::Counter(double(text.size()) * 2 * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_ParseLongText)
        ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {10'000, 100'000, 1'000'000}})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
BENCHMARK(BM_Parse10000MixedTaskNames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Parse10000MixedTaskNamesTenTimesLonger)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
