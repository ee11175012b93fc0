// Workloads of the board data services on a fresh local database:
//  - getKanbanColumn on one board of 30 columns x 100 cards (3 000 cards) with 20 000 card messages;
//  - updateCardsOrder of 10 000 card uids (one job, one transaction, statements of 400 rows);
//  - the own board tree of 2 000 boards (a third of them nested);
//  - tag unread counts: 200 tags over 20 000 tasks (each task carries one tag, half of them unread);
//  - the productivity statistics (counts, both charts, heat map) over 100 000 tasks.
// Each prints its rows per second (items_per_second).
#include "bench_main_loop.h"
#include "bench_user_storage.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/board_model.h"
#include "data/repository/database/models/message_file_models.h"
#include "data/repository/database/models/model_support.h"
#include "data/repository/database/models/organisation_models.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/boards_service/boards_service_impl.h"
#include "data/services/kanban_service/kanban_service_impl.h"
#include "data/services/statistic_service/statistic_service_impl.h"
#include "data/services/tags_service/tags_service_impl.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>

using namespace vel;

namespace {

using bench::kLogin;

using bench::Storage;

// Turns an asynchronous call into a blocking one: a small coroutine awaits the task and stores its
// result while the event loop runs here. Timers and other events are handled during the wait, so
// call it from the thread that owns the loop.
template <class T>
T run(QCoro::Task<T> task) {
    // An optional, so T needs no default constructor.
    std::optional<T> out;
    bool done = false;
    // The closure outlives the coroutine, which reads its captures after each await.
    auto runnerBody = [&]() -> QCoro::Task<> {
        // The result is stored before the flag is set, so the wait cannot end with an empty
        // optional.
        out.emplace(co_await std::move(task));
        done = true;
    };
    auto runner = runnerBody();
    vel::bench::waitUntil([&] { return done; });
    return std::move(*out);
}

// Each benchmark builds its own instance, so no rows pass from one to another. The folder is
// declared before the service and so is removed after the service is gone.
struct Fresh {
    QTemporaryDir dir;
    SqfliteService svc;
    std::shared_ptr<Storage> users = std::make_shared<Storage>();
    Fresh() {
        svc.setLegacyDatabasesFolder({});
        // The task is a local that the coroutine moves from by reference, which holds because the
        // constructor waits for the flag before it returns.
        auto open = svc.initDatabase(dir.path());
        bool done = false;
        // The closure outlives the coroutine, which reads its captures after each await.
        auto runnerBody = [&]() -> QCoro::Task<> {
            co_await std::move(open);
            done = true;
        };
        auto runner = runnerBody();
        vel::bench::waitUntil([&] { return done; });
    }
    // Statement and parameters are made from the same row, so the columns and the bound values
    // match.
    void insert(const QString &table, const DbRow &row) {
        svc.database().execute(sql::insertSql(table, row, sql::Conflict::None), sql::rowParams(row));
    }
    // Runs fn inside one transaction. Filling many thousand rows without it would cost a commit
    // for each.
    template <class Fn>
    void bulk(Fn &&fn) {
        svc.database().transaction([&] { fn(); });
    }
};

// Zero padding makes the text order of the ids equal to their number order: "C" and 205 give
// C-00000205.
QString uid(const char *prefix, int i) {
    return QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(i, 8, 10, QLatin1Char('0'));
}

// Fills the fields that the two card workloads share. The dates are fixed, so the rows are the
// same on each run.
Card cardRow(const QString &id, const QString &board, const QString &stage, double order) {
    Card c;
    c.uid = id;
    c.board = board;
    c.stage = stage;
    c.orderNew = order;
    c.name = QStringLiteral("Card ") + id;
    c.creatorEmail = kLogin;
    c.user = QStringLiteral("performer@x.com");
    c.createdDate = c.dateMove = c.termBegin = c.termEnd = rowmodel::wallClock(2026, 1, 1);
    return c;
}

// The rows are inserted before the timed loop, so only the column query is measured.
void BM_GetKanbanColumn(benchmark::State &state) {
    Fresh f;
    Board b;
    b.uid = QStringLiteral("BOARD");
    b.creatorEmail = kLogin;
    f.bulk([&] {
        f.insert(Board::tableName, b.toMap());
        for (int s = 0; s < 30; ++s) {
            const QString stage = uid("S", s);
            // The stage's uid serves as its name too, and its index as its position.
            f.insert(Stage::tableName, Stage{stage, stage, QString(), b.uid, double(s)}.toMap());
            for (int c = 0; c < 100; ++c)
                f.insert(Card::tableName, cardRow(uid("C", s * 100 + c), b.uid, stage, c).toMap());
        }
        for (int m = 0; m < 20000; ++m) {
            CardMessage msg;
            msg.uid = uid("M", m);
            // Deals the messages out in turn: 20 000 over 3 000 cards gives 7 each to the first 2
            // 000 cards and 6 each to the other 1 000. The modulus must equal the number of cards
            // inserted above, whose ids run from 0 to 2999.
            msg.cardUid = uid("C", m % 3000);
            msg.message = QStringLiteral("hello");
            msg.createdDate = rowmodel::wallClock(2026, 1, 2);
            f.insert(CardMessage::tableName, msg.toMap());
        }
    });
    KanbanServiceImpl kanban(f.svc, std::make_shared<KanbanHelper>(f.svc), f.users);
    for (auto _ : state) {
        const auto columns = run(kanban.getKanbanColumn(b.uid));
        // Guards against timing an empty or partial answer; after the error the library ends the
        // loop and reports no figure.
        if (columns.size() != 30) state.SkipWithError("wrong column count");
        benchmark::DoNotOptimize(columns);
    }
    // Counts the cards (30 x 100), not the messages that are stored with them.
    state.SetItemsProcessed(state.iterations() * 3000);
}

// The stored positions run against the list: card 0 starts at 10000 and card 9999 at 1, so the
// first round has to turn the order round. Later rounds ask for the same order again.
void BM_UpdateCardsOrder(benchmark::State &state) {
    Fresh f;
    QStringList uids;
    f.bulk([&] {
        for (int i = 0; i < 10000; ++i) {
            uids << uid("C", i);
            f.insert(Card::tableName,
                     cardRow(uids.back(), QStringLiteral("B"), QStringLiteral("S"), 10000 - i).toMap());
        }
    });
    KanbanServiceImpl kanban(f.svc, std::make_shared<KanbanHelper>(f.svc), f.users);
    for (auto _ : state)
        if (!run(kanban.updateCardsOrder(uids))) state.SkipWithError("update failed");
    state.SetItemsProcessed(state.iterations() * uids.size());
}

void BM_OwnBoardTree(benchmark::State &state) {
    Fresh f;
    f.bulk([&] {
        for (int i = 0; i < 2000; ++i) {
            Board b;
            b.uid = uid("B", i);
            b.creatorEmail = kLogin;
            b.name = b.uid;
            b.orderNew = i;
            // Puts boards 2, 5, 8 and so on under the board before them, which is a top-level one.
            // That makes 666 nested boards and 1 334 top-level boards, two levels deep.
            b.parentUid = i % 3 == 2 ? uid("B", i - 1) : QString();
            // Two addresses in one text, joined by "..", so each board has a list of readers to
            // carry.
            b.reads = QStringLiteral("a@x.com..b@x.com");
            f.insert(Board::tableName, b.toMap());
        }
    });
    BoardsServiceImpl boards(std::make_shared<BoardsHelper>(f.users, f.svc), f.svc);
    for (auto _ : state) {
        const auto tree = run(boards.getOwnBoards(false));
        benchmark::DoNotOptimize(tree);
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}

// Tag and read flag both come from the task's index. As 200 is even, the tasks of one tag are
// either all read or all unread: the 100 tasks of tag 0 have the flag 0, the 100 of tag 1 have the
// flag 1.
void BM_TagUnreadCounts(benchmark::State &state) {
    Fresh f;
    f.bulk([&] {
        for (int t = 0; t < 200; ++t) {
            Tag tag;
            tag.uid = uid("T", t);
            tag.creatorEmail = kLogin;
            tag.name = tag.uid;
            tag.orderInt = t;
            f.insert(Tag::tableName, tag.toMap());
        }
        // Each fourth task is a sub-task of the one before it, so task 3 lies under task 2 and
        // carries a different tag.
        for (int i = 0; i < 20000; ++i)
            f.svc.database().execute(
                    QStringLiteral(
                            "INSERT INTO Tasks (uid, parentUid, status, customerEmail, performerEmail, isReaded, "
                            "tagUidsStr, canShowTask, usn) VALUES (?, ?, 0, ?, ?, ?, ?, 1, 1)"),
                    {uid("K", i), i % 4 == 3 ? uid("K", i - 1) : QString(), kLogin, kLogin, i % 2, uid("T", i % 200)});
    });
    TagsServiceImpl tags(f.svc, std::make_shared<TagsHelper>(f.svc, f.users));
    for (auto _ : state) {
        const auto tree = run(tags.getTags());
        // The tags are stored without a parent, so all 200 must stand at the top level of the
        // tree.
        if (tree.size() != 200) state.SkipWithError("wrong tag count");
        benchmark::DoNotOptimize(tree);
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}

void BM_Statistics(benchmark::State &state) {
    Fresh f;
    // A fixed day, given to both the rows and the service, keeps the periods filled in the same
    // way whatever day the benchmark runs.
    const QDate today(2026, 3, 29);
    f.bulk([&] {
        for (int i = 0; i < 100000; ++i) {
            // Spreads the tasks over 40 days back to 18 February, 2 500 on each day, so the data
            // reaches further than one month.
            const QDate d = today.addDays(-(i % 40));
            // Hours run from 8 to 19, so some lie inside the 09:00-18:00 given to the service and
            // some outside. Task 75 lands 35 days back, on 22 February at 11:15.
            const QString when =
                    rowmodel::formatDate(rowmodel::wallClock(d.year(), d.month(), d.day(), 8 + i % 12, i % 60));
            // The status goes by thirds: 1, 5 and 0, and the tasks with 0 get no completion time.
            // The customer is the signed-in user throughout, while the performer alternates
            // between another user and that user, so both assigned and own tasks occur.
            f.svc.database().execute(
                    QStringLiteral(
                            "INSERT INTO Tasks (uid, parentUid, status, customerEmail, performerEmail, createdTime, "
                            "completeTime, usn) VALUES (?, '', ?, ?, ?, ?, ?, 1)"),
                    {uid("K", i), i % 3 == 0 ? 1 : (i % 3 == 1 ? 5 : 0), kLogin,
                     i % 2 ? kLogin : QStringLiteral("other@x.com"), when, i % 3 == 2 ? QString() : when});
        }
    });
    // The service gets the working hours and the current day through callbacks, which is how the
    // fixed day reaches it.
    StatisticServiceImpl stats(
            f.svc, f.users, [] { return QStringLiteral("09:00-18:00"); }, [today] { return today; });
    // One round makes all seven calls one after another, so the time shown is their sum.
    for (auto _ : state) {
        benchmark::DoNotOptimize(run(stats.getCreatedByMeCount(StatisticPeriod::month)));
        benchmark::DoNotOptimize(run(stats.getCompletedByMeCount(StatisticPeriod::month)));
        benchmark::DoNotOptimize(run(stats.getAssignedByMeCompletedCount(StatisticPeriod::month)));
        benchmark::DoNotOptimize(run(stats.getAssignedToMeCompletedCount(StatisticPeriod::month)));
        benchmark::DoNotOptimize(run(stats.getCompletionChartData(StatisticPeriod::month)));
        benchmark::DoNotOptimize(run(stats.getCreateChartData(StatisticPeriod::month)));
        benchmark::DoNotOptimize(run(stats.getWeekHeatmapData()));
    }
    // Counts the table's rows once a round, although seven calls are made over them.
    state.SetItemsProcessed(state.iterations() * 100000);
}

} // namespace

// With a fixed iteration count the library does not have to call the function again and again to
// find one, which would fill a new database each time.
BENCHMARK(BM_GetKanbanColumn)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UpdateCardsOrder)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OwnBoardTree)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TagUnreadCounts)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Statistics)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv) {
    // Must exist before any benchmark runs, since the timers and the event loop behind run() and
    // Fresh need the application object.
    QCoreApplication app(argc, argv);
    // Takes the library's own options out of argc and argv, so it has to come before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
