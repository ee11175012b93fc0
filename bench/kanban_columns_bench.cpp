// Workloads of the board's columns view on a fresh local database (offscreen platform):
//  - one drag move of a card over a board of 1 000 cards (two columns of 500): the mirror
//    follows, the gap is measured again, the edge tests run; the counter db_accesses_per_move
//    must stay 0 (no database work during a drag); and the same drag by the pointer, each move
//    delivered as a mouse event and the window repainted (what a user waits for per move);
//  - sorting a 1 000-card column from the view's holder: shown_ms (the sorted column emitted)
//    and written_ms (the write finished and the sync asked for);
//  - opening a board of 1 000 cards in 20 columns until its columns are painted (open_paint_ms);
//  - one search keystroke on that board: the columns filtered again and repainted (keystroke_ms);
//  - opening an archive of 10 000 cards over 100 days: read by the holder and shown by the
//    archive list (archive_ms).
#include "bench_kanban_world.h"
#include "screens/kanban/columns/kanban_card_list.h"
#include "screens/kanban/columns/kanban_columns_view.h"
#include "screens/kanban/kanban_archive_view.h"
#include "screens/kanban/kanban_logic.h"
#include "sqlite/sqlite_error.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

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

// The same drag as a user makes it: a press on a card and pointer moves over the next column,
// each move delivered to the list that took the press and the window repainted before the
// next, in a window of the program's size. The pointer sweeps down the target column and back,
// so the drop gap follows it from slot to slot. Moves come far faster than frames here, so the
// mirror moves (and repaints its place) only when a frame has ended: the figure is the cost of
// a move between frames, the gap's repaints included.
void BM_CardDragMovePaintedOverAThousandCards(benchmark::State &st) {
    bench::KanbanWorld w(2, 500);
    auto bloc = w.openBoard();
    QWidget window;
    window.resize(1280, 720);
    auto *view = new kanban_ui::KanbanColumnsView(*bloc, &window);
    view->setRole(BoardUserRole::owner);
    view->setGeometry(window.rect());
    window.show();
    QCoreApplication::processEvents();
    auto *source = view->cardList(QStringLiteral("S0"));
    auto *target = view->cardList(QStringLiteral("S1"));
    const QPoint press = source->mapFromGlobal(source->paintedCardRect(2)->center().toPoint());
    const auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(local), QPointF(source->mapToGlobal(local)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(source, &e);
    };
    send(QEvent::MouseButtonPress, press, Qt::LeftButton);
    send(QEvent::MouseMove, press + QPoint(0, 20), Qt::LeftButton);
    QCoreApplication::processEvents();
    constexpr int kSteps = 40;
    const QPoint top = source->mapFromGlobal(target->mapToGlobal(QPoint(target->width() / 2, target->height() / 5)));
    const int span = target->height() * 3 / 5;
    qint64 step = 0;
    for (auto _ : st) {
        const int k = int(step++ % (2 * kSteps));
        const int at = k < kSteps ? k : 2 * kSteps - k;
        send(QEvent::MouseMove, top + QPoint(0, span * at / kSteps), Qt::LeftButton);
        QCoreApplication::processEvents(); // the repaint the move asked for
    }
    send(QEvent::MouseButtonRelease, QPoint(-50, -50), Qt::NoButton);
    QCoreApplication::processEvents();
    delete view;
    w.close(std::move(bloc));
}
BENCHMARK(BM_CardDragMovePaintedOverAThousandCards)->Unit(benchmark::kMicrosecond);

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

void BM_OpenABoardOfAThousandCardsUntilPainted(benchmark::State &st) {
    bench::KanbanWorld w(20, 50);
    double ns = 0;
    for (auto _ : st) {
        QElapsedTimer t;
        t.start();
        auto bloc = w.openBoard();
        auto *view = new kanban_ui::KanbanColumnsView(*bloc);
        view->setRole(BoardUserRole::owner);
        view->resize(1280, 720);
        view->show();
        QCoreApplication::processEvents();
        const QPixmap painted = view->grab();
        benchmark::DoNotOptimize(painted);
        ns += double(t.nsecsElapsed());
        delete view;
        w.close(std::move(bloc));
    }
    st.counters["open_paint_ms"] = ns / double(st.iterations()) / 1e6;
    st.SetItemsProcessed(st.iterations() * 1000);
}
BENCHMARK(BM_OpenABoardOfAThousandCardsUntilPainted)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SearchKeystrokeOnAThousandCards(benchmark::State &st) {
    bench::KanbanWorld w(20, 50);
    auto bloc = w.openBoard();
    bloc->add(UpdateFilterEvent{{BoardFilterRecord{BoardFilterType::search, std::monostate{}}}});
    bench::spinUntil([&] { return !bloc->loaded()->filters.isEmpty(); });
    QString text;
    auto *view = new kanban_ui::KanbanColumnsView(*bloc);
    view->setRole(BoardUserRole::owner);
    view->setCardFilter([&](const QList<CardElement> &cards) {
        const auto *l = bloc->loaded();
        return kanban_ui::filterKanbanCards(cards, bench::kLogin, l->filters, text, l->selectedFilterColor,
                                            l->selectedFilterCreator, l->selectedFilterResponsible);
    });
    view->resize(1280, 720);
    view->show();
    QCoreApplication::processEvents();
    const QStringList typed{QStringLiteral("c"),       QStringLiteral("ca"),   QStringLiteral("card 1"),
                            QStringLiteral("card 12"), QStringLiteral("card"), QString()};
    int i = 0;
    double ns = 0;
    for (auto _ : st) {
        QElapsedTimer t;
        t.start();
        text = typed[i++ % typed.size()];
        view->refilter();
        view->repaint();
        QCoreApplication::processEvents();
        ns += double(t.nsecsElapsed());
    }
    st.counters["keystroke_ms"] = ns / double(st.iterations()) / 1e6;
    delete view;
    w.close(std::move(bloc));
}
BENCHMARK(BM_SearchKeystrokeOnAThousandCards)->Unit(benchmark::kMillisecond);

void BM_OpenAnArchiveOfTenThousandCards(benchmark::State &st) {
    bench::KanbanWorld w(1, 10000);
    auto &db = w.svc.database();
    db.transaction([&] {
        int i = 0;
        for (const auto &r : db.query(QStringLiteral("SELECT uid FROM Cards ORDER BY uid"))) {
            const QDateTime moved = rowmodel::wallClock(2026, 1, 1).addDays(i % 100).addSecs(i);
            db.execute(QStringLiteral("UPDATE Cards SET stage = ?, dateMove = ? WHERE uid = ?"),
                       {i % 3 ? QStringLiteral("SuccessStage") : QStringLiteral("FailStage"),
                        moved.toString(rowmodel::dateFormat()), r.value("uid").textOr()});
            ++i;
        }
    });
    auto bloc = w.openBoard();
    kanban_ui::KanbanArchiveList list;
    list.resize(1280, 720);
    list.QWidget::show();
    double ns = 0;
    for (auto _ : st) {
        QElapsedTimer t;
        t.start();
        bloc->add(ArchiveEvent{QStringLiteral("BOARD"), ArchiveMutation::show});
        bench::spinUntil([&] { return bloc->loaded()->isArchiveShow; });
        list.show(bloc->loaded()->archiveColumn, {}, QDate(2026, 4, 11));
        QCoreApplication::processEvents();
        ns += double(t.nsecsElapsed());
        if (list.shownDays().size() != 100) st.SkipWithError("the archive does not show 100 days");
        bloc->add(ArchiveEvent{QStringLiteral("BOARD"), ArchiveMutation::hide});
        bench::spinUntil([&] { return !bloc->loaded()->isArchiveShow; });
    }
    st.counters["archive_ms"] = ns / double(st.iterations()) / 1e6;
    st.SetItemsProcessed(st.iterations() * 10000);
    w.close(std::move(bloc));
}
BENCHMARK(BM_OpenAnArchiveOfTenThousandCards)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
