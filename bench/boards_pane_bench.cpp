// Workloads of the desktop boards pane's selection:
//  - synchronising the selection with 1 000 boards (800 own, a fifth of them nested one level,
//    200 shared, 100 favourites) and repairing the selection;
//  - choosing a board in another section of that catalogue (the listeners hear it).
// Target: one update of the selection in at most 20 ms. Each prints boards per second.
#include "desktop_ui/boards_pane/desktop_boards_selection.h"
#include "domain/bloc/boards/boards_bloc.h"

#include <benchmark/benchmark.h>

#include <QApplication>

using namespace vel;
using namespace vel::boards_pane;

namespace {

BoardElement benchBoard(int i) {
    BoardElement b;
    b.uid = QStringLiteral("B%1").arg(i, 5, 10, QLatin1Char('0'));
    b.name = QStringLiteral("Board %1").arg(i);
    b.color = QStringLiteral("#4CAF50");
    return b;
}

LoadedBoardsState catalogue() {
    LoadedBoardsState s;
    for (int i = 0; i < 800; ++i) {
        BoardElement b = benchBoard(i);
        // Every fifth own board holds the next four as sub-boards.
        if (i % 5 == 0) {
            for (int k = 1; k < 5 && i + k < 800; ++k) b.subElements << benchBoard(i + k);
            s.ownBoards << b;
        }
    }
    for (int i = 800; i < 1000; ++i) s.sharedBoards << benchBoard(i);
    for (int i = 0; i < 1000; i += 10) {
        auto f = std::make_shared<FavoriteElement>();
        f->uidValue = benchBoard(i).uid;
        f->type = FavoriteType::board;
        s.favoriteBoards.push_back(f);
    }
    return s;
}

void BM_SynchronizeOneThousandBoards(benchmark::State &st) {
    const LoadedBoardsState s = catalogue();
    DesktopBoardsSelectionController c;
    int heard = 0;
    QObject::connect(&c, &DesktopBoardsSelectionController::changed, [&] { ++heard; });
    for (auto _ : st) {
        c.synchronize(s);
        benchmark::DoNotOptimize(c.selectedBoard());
    }
    st.SetItemsProcessed(st.iterations() * 1000);
    st.counters["heard"] = heard;
}
BENCHMARK(BM_SynchronizeOneThousandBoards)->Unit(benchmark::kMillisecond);

void BM_SelectAcrossSectionsOfOneThousandBoards(benchmark::State &st) {
    const LoadedBoardsState s = catalogue();
    DesktopBoardsSelectionController c;
    c.synchronize(s);
    int i = 0;
    for (auto _ : st) {
        // Alternate between a shared board and a favourite own board.
        if (++i % 2) c.select(benchBoard(900).uid, DesktopBoardsSection::shared);
        else c.select(benchBoard(10).uid, DesktopBoardsSection::favorites);
        benchmark::DoNotOptimize(c.selectedBoard());
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_SelectAcrossSectionsOfOneThousandBoards)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
