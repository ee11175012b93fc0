// Workloads of a task's discussion of 10 000 messages on a fresh local database, views on the
// offscreen platform:
//  - opening the thread at its newest message (the first page of 30 and its rows; goal <= 150 ms);
//  - one scrolled frame with 1 000 messages loaded (goal <= 16 ms);
//  - revealing the oldest message (every page loaded; goal <= 2 s);
//  - the page query against a raw SELECT of the same 30 rows (goal < 30 ms);
//  - opening a thread of six hostile messages (5 MB of mixed markup, 100 000 quote markers,
//    brackets, stars, line breaks, a 1 MB word) under the main-loop probe (goal: no hold over
//    100 ms).
#include "bench_main_loop.h"
#include "bench_user_storage.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/message_file_models.h"
#include "data/repository/database/models/model_support.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/chat_history_service/chat_history_service_impl.h"
#include "screens/discussion/chat_sheet.h"
#include "screens/discussion/chat_timeline.h"
#include "screens/discussion/discussion_env.h"
#include "screens/widgets/kit/kit_style.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QScrollBar>
#include <QTemporaryDir>

using namespace vel;
using namespace vel::discussion;

namespace {

// Times a message thread against one filled local database that the benchmarks here share. The
// widget benchmarks each wire a chat service, a BenchOwner and a ChatWidget together, then let the
// event loop turn until a condition on the loaded messages or built rows holds. Coroutine work is
// turned into blocking calls by run and runVoid. Teardown keeps one order: the widget is deleted
// first, then the owner's cubit is closed, and only then do the window and the owner leave scope.
const QString kTask = QStringLiteral("DISCUSSED-TASK");

// Blocks the caller until the task has finished, while the event loop keeps turning. The optional
// carries the result out of the coroutine, so T needs no default constructor.
template <class T>
T run(QCoro::Task<T> task) {
    std::optional<T> out;
    bool done = false;
    // Named: the coroutine reads its captures from the lambda, which must outlive it.
    auto body = [&]() -> QCoro::Task<> {
        // The value is stored before the flag is raised, so once done is true, out is known to
        // hold a result.
        out.emplace(co_await std::move(task));
        done = true;
    };
    auto runner = body();
    vel::bench::waitUntil([&] { return done; });
    return std::move(*out);
}

// Same wait as run, for tasks without a result: only the flag has to come back.
void runVoid(QCoro::Task<> task) {
    bool done = false;
    auto body = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
    };
    auto runner = body();
    vel::bench::waitUntil([&] { return done; });
}

struct Discussion {
    // Declared before svc, so it is destroyed after it: the folder is removed only once the
    // service that keeps its database there is gone.
    QTemporaryDir dir;
    SqfliteService svc;
    Discussion() {
        svc.setLegacyDatabasesFolder({});
        auto open = svc.initDatabase(dir.path());
        bool done = false;
        auto body = [&]() -> QCoro::Task<> {
            co_await std::move(open);
            done = true;
        };
        auto runner = body();
        vel::bench::waitUntil([&] { return done; });
        // One transaction for all the inserts; otherwise SQLite would commit each of the 10 000
        // rows on its own.
        svc.database().transaction([&] {
            for (int k = 0; k < 10000; ++k) {
                TaskMessage m;
                // Zero padding makes text order equal number order: MSG-000009 sorts before
                // MSG-000010. The message with k = 0 gets MSG-000000, the uid that BM_RevealOldest
                // asks for.
                m.uid = QStringLiteral("MSG-%1").arg(k, 6, 10, QLatin1Char('0'));
                m.taskUid = kTask;
                // Even messages belong to the login that the benchmarks put in env(), odd ones to
                // somebody else, so the thread mixes own and foreign rows.
                m.creatorEmail = k % 2 ? QStringLiteral("ann@x.ru") : bench::kLogin;
                m.message = QStringLiteral("Message number %1 about the **launch** plan").arg(k);
                // Each message is a minute later than the one before, so no two share a date and
                // the highest k is the newest.
                m.createdDate = rowmodel::wallClock(2026, 1, 1).addSecs(60 * k);
                m.modifyDate = m.createdDate;
                const DbRow row = m.toMap();
                svc.database().execute(sql::insertSql(TaskMessage::tableName, row, sql::Conflict::None),
                                       sql::rowParams(row));
            }
        });
    }
};

// The smallest owner a ChatWidget can run on: it supplies a real history and a task identity,
// while the message actions do nothing because no benchmark here triggers an edit.
class BenchOwner final : public ThreadOwner {
public:
    // The cubit gets a lambda that reads task when called, not a copy of its value, so a benchmark
    // may still change task after construction. The lambda holds this, so the owner must stay
    // where it was built.
    explicit BenchOwner(ChatHistoryService &s)
        : cubit(
                  false, [this] { return task; }, s) {}
    // Declared before cubit, so it is already initialised if the cubit's constructor calls the
    // lambda.
    QString task = kTask;
    ChatHistoryCubit cubit;
    ChatHistoryCubit &history() override { return cubit; }
    bool isCard() const override { return false; }
    QString ownerUid() const override { return task; }
    QString ownerName() const override { return QStringLiteral("Launch"); }
    void tickCheckbox(const MessageElement &, int, bool) override {}
    void setEmoji(const MessageElement &, const QString &) override {}
    void toggleEmoji(const MessageElement &, const QString &) override {}
    void transcribe(const MessageElement &) override {}
    void showTranscript(const MessageElement &, bool) override {}
    void deleteEntry(const MessageElement &) override {}
    void onChanged(QObject *, std::function<void()>) override {}
};

// The database is created and filled on the first call and reused by later ones, so tests that add
// rows must keep them apart by task uid.
Discussion &shared() {
    static Discussion d;
    return d;
}

void settle(const std::function<bool()> &until) { vel::bench::waitUntil(until); }

void BM_OpenAtNewest(benchmark::State &state) {
    ChatHistoryServiceImpl service(shared().svc);
    env().login = bench::kLogin;
    for (auto _ : state) {
        BenchOwner owner(service);
        QWidget window;
        window.resize(480, 700);
        auto *thread = new ChatWidget(owner, {}, {}, &window);
        thread->resize(480, 700);
        window.show();
        // Loaded messages alone are not enough: the thread must also have built rows and stand at
        // its newest end before the opening counts as done.
        settle([&] {
            return owner.cubit.messages().size() >= 30 && thread->timeline()->builtRows() > 0 &&
                    thread->timeline()->atLatest();
        });
        state.PauseTiming();
        // Deleting the child also takes it out of the window's child list, so the window does not
        // delete it a second time.
        delete thread;
        runVoid(owner.cubit.close());
        state.ResumeTiming();
    }
}

void BM_ScrollFrameWith1000Loaded(benchmark::State &state) {
    ChatHistoryServiceImpl service(shared().svc);
    env().login = bench::kLogin;
    BenchOwner owner(service);
    QWidget window;
    window.resize(480, 700);
    auto *thread = new ChatWidget(owner, {}, {}, &window);
    thread->resize(480, 700);
    window.show();
    // The first page is loaded by the thread itself; the loop below then asks for more. With pages
    // of 30 it stops after 34 pages, at 1 020 messages.
    settle([&] { return owner.cubit.messages().size() >= 30; });
    while (owner.cubit.messages().size() < 1000) runVoid(owner.cubit.loadNext());
    ChatTimeline *timeline = thread->timeline();
    QScrollBar *bar = timeline->verticalScrollBar();
    // The last page reaches the thread a turn later: frames are measured once it is laid out.
    settle([&] { return timeline->builtRows() > 0 && bar->maximum() > 0; });
    // Allocated once, outside the loop, so a frame's time holds scrolling and painting but no
    // image allocation.
    QImage frame(timeline->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int step = -120;
    for (auto _ : state) {
        // Turns round at either end, so each step really moves the view. With a maximum of 1 000
        // the bar goes down from 1 000 to 40; the next step would give -80, so the sign flips and
        // it goes to 160.
        if (bar->value() + step < 0 || bar->value() + step > bar->maximum()) step = -step;
        bar->setValue(bar->value() + step);
        // Paints at once into the image instead of waiting for a paint event, which keeps the
        // whole cost inside this iteration.
        timeline->viewport()->render(&frame);
    }
    state.counters["rows_built"] = timeline->builtRows();
    delete thread;
    runVoid(owner.cubit.close());
}

void BM_RevealOldest(benchmark::State &state) {
    ChatHistoryServiceImpl service(shared().svc);
    env().login = bench::kLogin;
    for (auto _ : state) {
        // A new owner per iteration starts with an empty history, so the pages have to be loaded
        // again each time.
        BenchOwner owner(service);
        QWidget window;
        window.resize(480, 700);
        auto *thread = new ChatWidget(owner, {}, {}, &window);
        thread->resize(480, 700);
        window.show();
        settle([&] { return owner.cubit.messages().size() >= 30; });
        const bool shown = run(thread->timeline()->reveal(QStringLiteral("MSG-000000")));
        // This marks the run as failed but does not leave the loop body, so the teardown below
        // still happens.
        if (!shown) state.SkipWithError("the oldest message was not shown");
        state.PauseTiming();
        delete thread;
        runVoid(owner.cubit.close());
        state.ResumeTiming();
    }
}

void BM_PageQuery(benchmark::State &state) {
    ChatHistoryServiceImpl service(shared().svc);
    for (auto _ : state) {
        const ChatPage page = run(service.page(false, kTask, std::nullopt, false, ChatHistoryOrder::newestFirst));
        // A shorter or longer page would make the comparison with the 30-row raw SELECT
        // meaningless.
        if (page.items.size() != 30) state.SkipWithError("wrong page size");
        benchmark::DoNotOptimize(page);
    }
    state.SetItemsProcessed(state.iterations() * 30);
}

void BM_RawSelectOfThePage(benchmark::State &state) {
    for (auto _ : state) {
        // The baseline for BM_PageQuery: the same task and newest-first order, but without the
        // service or a coroutine. The uid settles the order of rows with equal dates.
        const auto rows = shared().svc.database().query(
                QStringLiteral(
                        "SELECT * FROM Task_messages WHERE taskUid = ? ORDER BY createdDate DESC, uid DESC LIMIT 30"),
                {kTask});
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * 30);
}

} // namespace

// A task of its own keeps these messages out of the 10 000-message thread in the same database.
const QString kHostileTask = QStringLiteral("HOSTILE-TASK");

void BM_OpenHostileThread(benchmark::State &state) {
    // A static initialiser runs once, even if the library calls this function again, so the same
    // six uids are not inserted twice.
    static const bool filled = [] {
        QString mixed;
        const QString piece =
                QStringLiteral("**bold _it [link](https://a.b) `code` ~~x~~\n> quote\n- [ ] item\n# head\n");
        while (mixed.size() < 5 * 1024 * 1024) mixed += piece;
        // The position in this list becomes the uid suffix and the minute offset, so the 1 MB word
        // is the newest message. The wait below expects exactly this many bodies.
        const QStringList bodies{mixed,
                                 QStringLiteral("> ").repeated(100000),
                                 QString(100000, u'[') + QString(100000, u']'),
                                 QString(100000, u'*'),
                                 QStringLiteral("a\n").repeated(100000),
                                 QString(1000000, u'w')};
        auto &db = shared().svc.database();
        db.transaction([&] {
            for (int k = 0; k < bodies.size(); ++k) {
                TaskMessage m;
                m.uid = QStringLiteral("HOSTILE-%1").arg(k);
                m.taskUid = kHostileTask;
                m.creatorEmail = QStringLiteral("ann@x.ru");
                m.message = bodies[k];
                m.createdDate = rowmodel::wallClock(2026, 2, 1).addSecs(60 * k);
                m.modifyDate = m.createdDate;
                const DbRow row = m.toMap();
                db.execute(sql::insertSql(TaskMessage::tableName, row, sql::Conflict::None), sql::rowParams(row));
            }
        });
        return true;
    }();
    (void)filled;
    ChatHistoryServiceImpl service(shared().svc);
    env().login = bench::kLogin;
    // Lives outside the loop, so the probes of all iterations are gathered before the report.
    bench::Hold worst;
    for (auto _ : state) {
        BenchOwner owner(service);
        // Must be set before the widget is built, or the thread would open on the default task.
        owner.task = kHostileTask;
        QWidget window;
        window.resize(480, 700);
        ChatWidget *thread = nullptr;
        worst.add(bench::probe(
                [&] {
                    thread = new ChatWidget(owner, {}, {}, &window);
                    thread->resize(480, 700);
                    window.show();
                },
                [&] {
                    // Six messages are the entire thread, so waiting for a page of 30 would never
                    // end.
                    return owner.cubit.messages().size() >= 6 && thread->timeline()->builtRows() > 0 &&
                            thread->timeline()->atLatest();
                }));
        state.PauseTiming();
        delete thread;
        runVoid(owner.cubit.close());
        state.ResumeTiming();
    }
    worst.report(state);
}

BENCHMARK(BM_OpenAtNewest)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ScrollFrameWith1000Loaded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RevealOldest)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PageQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSelectOfThePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenHostileThread)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv) {
    // Must come before QApplication, whose constructor chooses the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Qt's font database needs the application object, so this follows it.
    kit::installKitFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
