// Workloads of the open-board holder on a fresh local database:
//  - loading a board of 1 000 cards in 20 columns, beside the raw SELECT of its stage and card
//    rows (the counter load_to_raw is the ratio of the two) and the board service's read alone;
//  - sorting one column of 1 000 cards by name (shown and written);
//  - a favourite drop that renumbers 1 000 favourites (the list resolution alone);
//  - merging a sync event of 50 changed cards (the main thread's CPU time per merge).
#include "bench_kanban_world.h"
#include "bench_main_loop.h"
#include "bench_user_storage.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/board_model.h"
#include "data/repository/database/models/message_file_models.h"
#include "data/repository/database/models/model_support.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/boards_service/boards_service_impl.h"
#include "data/services/card_properties_service/card_properties_service_impl.h"
#include "data/services/kanban_service/kanban_service_impl.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "domain/bloc/boards/boards_bloc.h"
#include "domain/bloc/kanban/kanban_bloc.h"
#include "platform/preferences/json_preferences_store.h"
#include "state/broadcast_stream.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

using namespace vel;

namespace {

using bench::spinUntil;
using KanbanWorld = bench::KanbanWorld;

void BM_BoardLoadAgainstRawSelects(benchmark::State &st) {
    KanbanWorld w(20, 50);
    double loadNs = 0, rawNs = 0, serviceNs = 0;
    qint64 runs = 0;
    for (auto _ : st) {
        QElapsedTimer raw;
        raw.start();
        auto stages = w.svc.database().query(QStringLiteral("SELECT * FROM Stages WHERE boardUid = 'BOARD'"));
        auto rows = w.svc.database().query(QStringLiteral("SELECT * FROM Cards WHERE board = 'BOARD'"));
        benchmark::DoNotOptimize(stages);
        benchmark::DoNotOptimize(rows);
        rawNs += raw.nsecsElapsed();
        QElapsedTimer read;
        read.start();
        bool readDone = false;
        // The closure outlives the coroutine, which reads its captures after each await.
        auto readingBody = [&]() -> QCoro::Task<> {
            auto job = w.kanban->getKanbanColumn(QStringLiteral("BOARD"));
            auto columns = co_await std::move(job);
            benchmark::DoNotOptimize(columns);
            readDone = true;
        };
        auto reading = readingBody();
        spinUntil([&] { return readDone; });
        serviceNs += read.nsecsElapsed();
        QElapsedTimer load;
        load.start();
        auto bloc = w.openBoard();
        loadNs += load.nsecsElapsed();
        w.close(std::move(bloc));
        ++runs;
    }
    st.counters["load_ms"] = loadNs / runs / 1e6;
    st.counters["raw_select_ms"] = rawNs / runs / 1e6;
    st.counters["load_to_raw"] = loadNs / rawNs;
    st.counters["service_read_ms"] = serviceNs / runs / 1e6; // the board service's own read
    st.SetItemsProcessed(runs * 1000);
}
BENCHMARK(BM_BoardLoadAgainstRawSelects)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SortAThousandCardColumn(benchmark::State &st) {
    KanbanWorld w(1, 1000);
    auto bloc = w.openBoard();
    int round = 0;
    for (auto _ : st) {
        const int before = w.sync.requests();
        bloc->add(SortColumnCardsEvent{QStringLiteral("S0"),
                                       round++ % 2 ? KanbanCardSortType::name : KanbanCardSortType::creationDate});
        spinUntil([&] { return w.sync.requests() > before; });
    }
    st.SetItemsProcessed(st.iterations() * 1000);
    w.close(std::move(bloc));
}
BENCHMARK(BM_SortAThousandCardColumn)->Unit(benchmark::kMillisecond);

void BM_RenumberingFavouriteDrop(benchmark::State &st) {
    FavoriteBoards list;
    for (int i = 0; i < 1000; ++i) {
        auto f = std::make_shared<FavoriteElement>();
        f->uidValue = QStringLiteral("F%1").arg(i);
        f->order = 1 + i * 1e-9; // so close that every mean needs a renumbering
        list << f;
    }
    for (auto _ : st) {
        auto r = BoardDrops::resolveFavorite(list, {QStringLiteral("F0"), 500});
        benchmark::DoNotOptimize(r);
    }
    st.SetItemsProcessed(st.iterations() * 1000);
}
BENCHMARK(BM_RenumberingFavouriteDrop)->Unit(benchmark::kMillisecond);

void BM_MergeFiftyChangedCards(benchmark::State &st) {
    KanbanWorld w(20, 50);
    auto bloc = w.openBoard();
    QStringList changed;
    for (int i = 0; i < 50; ++i) changed << QStringLiteral("C%1-%2").arg(i % 20).arg(i, 5, 10, QLatin1Char('0'));
    double cpu = 0;
    for (auto _ : st) {
        const quint64 before = bloc->loaded()->serial;
        const qint64 start = bench::threadCpuNs();
        w.sync.stream.add(DataChangedEvent{{EntityType::cards}, {}, {}, changed, {}});
        spinUntil([&] { return bloc->loaded()->serial > before; });
        cpu += double(bench::threadCpuNs() - start);
    }
    st.counters["main_thread_cpu_ms"] = cpu / double(st.iterations()) / 1e6;
    st.SetItemsProcessed(st.iterations() * 50);
    w.close(std::move(bloc));
}
BENCHMARK(BM_MergeFiftyChangedCards)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
