// Workloads of the board's columns view on a fresh local database (offscreen platform):
//  - one drag move of a card over a board of 1 000 cards (two columns of 500): the mirror
//    follows, the gap is measured again, the edge tests run; the counter db_accesses_per_move
//    must stay 0 (no database work during a drag);
//  - sorting a 1 000-card column from the view's holder: shown_ms (the sorted column emitted)
//    and written_ms (the write finished and the sync asked for).
#include "bench_kanban_world.h"
#include "screens/kanban/columns/kanban_card_list.h"
#include "screens/kanban/columns/kanban_columns_view.h"
#include "sqlite/sqlite_error.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

using namespace vel;

namespace {

void BM_CardDragMoveOverAThousandCards(benchmark::State &st) {
    bench::KanbanWorld w(2, 500);
    auto bloc = w.openBoard();
    auto *view = new kanban_ui::KanbanColumnsView(*bloc);
    view->setRole(BoardUserRole::owner);
    view->resize(1280, 720);
    view->show();
    QCoreApplication::processEvents();
    auto *source = view->cardList(QStringLiteral("S0"));
    auto *target = view->cardList(QStringLiteral("S1"));
    const CardElement card = source->cards().value(2);
    view->cardDragStarted(source, card, source->paintedCardRect(2)->center().toPoint());
    const QPoint a = target->mapToGlobal(QPoint(target->width() / 2, target->height() / 3));
    const QPoint b = target->mapToGlobal(QPoint(target->width() / 2, target->height() / 2));
    const qint64 accesses = sqlite::FaultInjection::accessCount();
    qint64 moves = 0;
    for (auto _ : st) {
        view->cardDragMoved(moves++ % 2 ? a : b);
    }
    st.counters["db_accesses_per_move"] = double(sqlite::FaultInjection::accessCount() - accesses) / double(moves);
    view->cardDragEnded(view->mapToGlobal(QPoint(-50, -50)));
    delete view;
    w.close(std::move(bloc));
}
BENCHMARK(BM_CardDragMoveOverAThousandCards)->Unit(benchmark::kMicrosecond);

void BM_SortAThousandCardColumnFromTheView(benchmark::State &st) {
    bench::KanbanWorld w(1, 1000);
    auto bloc = w.openBoard();
    auto *view = new kanban_ui::KanbanColumnsView(*bloc);
    view->setRole(BoardUserRole::owner);
    view->resize(1280, 720);
    view->show();
    QCoreApplication::processEvents();
    double shownNs = 0, writtenNs = 0;
    int round = 0;
    for (auto _ : st) {
        const int before = w.sync.requests();
        const quint64 serial = bloc->loaded()->serial;
        QElapsedTimer t;
        t.start();
        bloc->add(SortColumnCardsEvent{QStringLiteral("S0"),
                                       round++ % 2 ? KanbanCardSortType::name : KanbanCardSortType::creationDate});
        bench::spinUntil([&] { return bloc->loaded()->serial > serial; });
        QCoreApplication::processEvents(); // the view redraws the column
        shownNs += double(t.nsecsElapsed());
        bench::spinUntil([&] { return w.sync.requests() > before; });
        writtenNs += double(t.nsecsElapsed());
    }
    st.counters["shown_ms"] = shownNs / double(st.iterations()) / 1e6;
    st.counters["written_ms"] = writtenNs / double(st.iterations()) / 1e6;
    delete view;
    w.close(std::move(bloc));
}
BENCHMARK(BM_SortAThousandCardColumnFromTheView)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
