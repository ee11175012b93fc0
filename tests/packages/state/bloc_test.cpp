/*
 * Checks how Bloc and Cubit order handlers, skip equal states, notify listeners and report to an
 * observer, and how SharedRows shares rows between lists. Handlers are coroutines that start
 * inside add(), so a test can hold them at a Gate and release them in an order it chooses, with no
 * timers. Emitted states change state() at once but reach listeners from the event loop, which is
 * why the tests pump before they look at what was delivered. The observer is one global pointer to
 * a local object, set before a bloc is built and reset after it is gone.
 */
#include "state/bloc.h"
#include "state/shared_rows.h"
#include "support/wait.h"

#include <QString>
#include <coroutine>
#include <gtest/gtest.h>
#include <map>

namespace {

// A suspension point the test opens by hand (copies share one gate).
class Gate {
public:
    // An open gate does not suspend at all, so a handler that arrives late runs straight through.
    bool await_ready() const noexcept { return _s->open; }
    void await_suspend(std::coroutine_handle<> h) { _s->waiters.push_back(h); }
    void await_resume() const noexcept {}
    void open() {
        // Marked open before anyone is resumed, so a coroutine that comes back to this gate passes
        // instead of queueing again.
        _s->open = true;
        // Taken out of the shared list first, so a second open() finds no one and does not resume
        // a finished coroutine.
        auto w = std::move(_s->waiters);
        // Each waiter runs here, inside open(), up to its next suspension or its end.
        for (auto h : w) h.resume();
    }

private:
    struct Shared {
        bool open = false;
        std::vector<std::coroutine_handle<>> waiters;
    };
    // Shared because a coroutine that waits on a copy must still be woken when the original is
    // opened.
    std::shared_ptr<Shared> _s = std::make_shared<Shared>();
};

struct Load {
    int id;
};
struct Other {};
using Event = std::variant<Load, Other>;

struct State {
    std::vector<int> log;
    // The bloc compares states by value to decide whether an emit is a change.
    bool operator==(const State &) const = default;
    QString toString() const { return QStringLiteral("State(%1)").arg(log.size()); }
};

// Each Load waits on its own gate, then emits "id"; tests release gates in any order.
class TestBloc : public state::Bloc<Event, State> {
public:
    explicit TestBloc(state::Transformer t) : Bloc(State{}) {
        // The event and the emitter are references used again after the suspension, so both have
        // to stay alive until the handler ends.
        on<Load>(
                [this](const Load &e, state::Emitter<State> &emit) -> QCoro::Task<> {
                    // Noted before the wait, so "started" tells the order in which handlers began
                    // and the log the order in which they finished.
                    started.push_back(e.id);
                    co_await gates[e.id];
                    // Read after the wait, not before it: concurrent handlers would otherwise all
                    // build on the empty log, and the last to finish would overwrite the others,
                    // leaving {1} where {3, 2, 1} is expected.
                    State s = this->state();
                    s.log.push_back(e.id);
                    emit(s);
                },
                t);
    }
    // Indexing makes a closed gate on first use, and a map keeps references to its entries valid
    // while others are added.
    std::map<int, Gate> gates;
    std::vector<int> started;
};

std::vector<int> runScenario(state::Transformer t, std::vector<int> &started) {
    TestBloc bloc(t);
    bloc.gates[1];
    bloc.gates[2];
    bloc.gates[3];
    bloc.add(Load{1});
    bloc.add(Load{2});
    bloc.add(Load{3});
    // Finish in reverse order of arrival.
    bloc.gates[3].open();
    // With sequential handling this gate opens while handler 2 has not begun. Opening gate 1 then
    // finishes handler 1, and 2 and 3 run through their open gates within that same call.
    bloc.gates[2].open();
    bloc.gates[1].open();
    // Copied out because the bloc ends with this function. No loop has run: adding events and
    // opening gates did all the work.
    started = bloc.started;
    return bloc.state().log;
}

} // namespace

TEST(Bloc, TransformerSemantics) {
    std::vector<int> started;
    // Concurrent: all start at once and emit in completion order.
    EXPECT_EQ(runScenario(state::Transformer::Concurrent, started), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(started, (std::vector<int>{1, 2, 3}));
    // Sequential: arrival order, one at a time.
    EXPECT_EQ(runScenario(state::Transformer::Sequential, started), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(started, (std::vector<int>{1, 2, 3}));
    // Restartable: only the newest handler's emits count.
    EXPECT_EQ(runScenario(state::Transformer::Restartable, started), (std::vector<int>{3}));
    // All three handlers begin, but each new event supersedes the one before. Handler 3 emits
    // first, and what 2 and 1 emit once their gates open is dropped.
    EXPECT_EQ(started, (std::vector<int>{1, 2, 3}));
    // Droppable: events during a running handler are ignored.
    EXPECT_EQ(runScenario(state::Transformer::Droppable, started), (std::vector<int>{1}));
    // Events 2 and 3 arrive while 1 still waits at its gate, so their handlers do not start, then
    // or later.
    EXPECT_EQ(started, (std::vector<int>{1}));
}

namespace {
struct Recorder : state::BlocObserver {
    std::vector<QString> lines;
    void onCreate(const state::StateHolderBase &h) override { lines.push_back(h.holderName() + " created"); }
    void onEvent(const state::StateHolderBase &h, const state::Described &e) override {
        lines.push_back(h.holderName() + " event " + e.typeName);
    }
    // The state before the transition is left unnamed and does not appear in the recorded line.
    void onTransition(const state::StateHolderBase &h, const state::Described &e, const state::Described &,
                      const state::Described &n) override {
        lines.push_back(h.holderName() + " transition " + e.typeName + " -> " + n.text());
    }
    void onChange(const state::StateHolderBase &h, const state::Described &, const state::Described &n) override {
        lines.push_back(h.holderName() + " change " + n.typeName);
    }
    void onError(const state::StateHolderBase &h, const QString &error, const QString &) override {
        lines.push_back(h.holderName() + " error " + error);
    }
    void onClose(const state::StateHolderBase &h) override { lines.push_back(h.holderName() + " closed"); }
};

class FailingBloc : public state::Bloc<Event, State> {
public:
    FailingBloc() : Bloc(State{}) {
        // The co_return after the throw is not reached, but it makes the lambda a coroutine.
        // Without it this would be a plain function that throws at the call instead of handing
        // back a failed task.
        on<Other>([](const Other &, state::Emitter<State> &) -> QCoro::Task<> {
            throw std::runtime_error("boom");
            co_return;
        });
        on<Load>([this](const Load &e, state::Emitter<State> &emit) -> QCoro::Task<> {
            emit(State{{e.id}});
            emit(State{{e.id}}); // equal: not emitted again
            co_return;
        });
    }
};
} // namespace

TEST(Bloc, ObserverSeesLifeAndErrorsAndEqualStatesAreSkipped) {
    Recorder rec;
    state::BlocObserver::setCurrent(&rec);
    {
        FailingBloc bloc;
        int delivered = 0;
        auto sub = bloc.listen([&](const State &) { ++delivered; });
        // The handler's exception goes to the observer and does not leave add(); the Load that
        // follows is handled as usual.
        bloc.add(Other{});
        bloc.add(Load{7});
        EXPECT_EQ(delivered, 0) << "listeners are called from the loop, not from emit";
        vel::test::pump();
        EXPECT_EQ(delivered, 1);
        // The bloc is closed within the scope, while the observer is still set, so that the
        // closing is recorded.
        vel::test::waitFor(bloc.close());
        bloc.add(Load{8}); // ignored after close
        EXPECT_EQ(bloc.state().log, std::vector<int>{7});
    }
    // The recorder is a local object, so the global pointer must not outlive it.
    state::BlocObserver::setCurrent(nullptr);
    // The failed event has no transition. Load{7} has one although it emits twice, and its text is
    // State(1) because it shows the log's length, not the id. Load{8} leaves no line at all.
    const std::vector<QString> expected{
            "FailingBloc created",
            "FailingBloc event Other",
            "FailingBloc error boom",
            "FailingBloc event Load",
            "FailingBloc transition Load -> State(1)",
            "FailingBloc change State",
            "FailingBloc closed",
    };
    EXPECT_EQ(rec.lines, expected);
}

TEST(Bloc, SupersededHandlerAfterCloseDoesNotEmit) {
    auto bloc = std::make_unique<TestBloc>(state::Transformer::Concurrent);
    bloc->gates[1];
    bloc->add(Load{1});
    // Closing completes while the handler is still held at its gate; if it waited for the handler,
    // the test would not get past this line.
    vel::test::waitFor(bloc->close());
    // The handler is resumed after the close and runs to its emit, which must have no effect. The
    // bloc object has to be alive still, as the handler uses its gates and state.
    bloc->gates[1].open();
    EXPECT_TRUE(bloc->state().log.empty());
}

namespace {
class Counter : public state::Cubit<int> {
public:
    Counter() : Cubit(0) {}
    void increment() { emit(state() + 1); }
    // Emits the value already held, which counts as no change.
    void same() { emit(state()); }
};
} // namespace

TEST(Cubit, ListenersGetLaterStatesInOrderUntilCancelled) {
    Counter c;
    std::vector<int> a, b;
    auto sa = c.listen([&](int v) { a.push_back(v); });
    c.increment();
    // Joins when the state is 1 and that change is still waiting for the loop. The new listener is
    // not given it: its first value is 2.
    auto sb = c.listen([&](int v) { b.push_back(v); });
    c.same();
    c.increment();
    vel::test::pump();
    // Cancelled before the third increment, so the first list ends at 2 while the second goes on
    // to 3.
    sa.cancel();
    c.increment();
    vel::test::pump();
    EXPECT_EQ(a, (std::vector<int>{1, 2}));
    EXPECT_EQ(b, (std::vector<int>{2, 3}));
}

namespace {
// Counts the text forms built by both types below, so a test can tell whether any were made.
int g_textBuilt = 0;

struct Row {
    int id;
    QString title;
    bool operator==(const Row &) const = default;
};

struct ListState {
    state::SharedRows<Row> rows;
    int revision = 0;
    bool operator==(const ListState &) const = default;
    QString toString() const {
        ++g_textBuilt;
        return QStringLiteral("ListState(%1 rows)").arg(rows.size());
    }
};

struct Rename {
    int index;
    QString title;
    QString toString() const {
        ++g_textBuilt;
        return QStringLiteral("Rename(%1)").arg(index);
    }
};
using ListEvent = std::variant<Rename>;

class ListBloc : public state::Bloc<ListEvent, ListState> {
public:
    explicit ListBloc(ListState initial) : Bloc(std::move(initial)) {
        on<Rename>([this](const Rename &e, state::Emitter<ListState> &emit) -> QCoro::Task<> {
            ListState next = state();
            // Gives a new list with the one row changed; the list held by the current state is
            // left as it was.
            next.rows = next.rows.updated(e.index, [&](Row &r) { r.title = e.title; });
            ++next.revision;
            emit(std::move(next));
            co_return;
        });
    }
};

// Reads what a logging observer reads by default: type names only, unless told to read texts.
struct NameObserver : state::BlocObserver {
    // Looked at on each call, so a test can switch it between two events.
    bool readTexts = false;
    std::vector<QString> lines;
    void onEvent(const state::StateHolderBase &, const state::Described &e) override {
        lines.push_back(readTexts ? e.text() : e.typeName);
    }
    void onTransition(const state::StateHolderBase &, const state::Described &e, const state::Described &c,
                      const state::Described &n) override {
        lines.push_back(readTexts ? e.text() + ": " + c.text() + " -> " + n.text()
                                  : e.typeName + ": " + c.typeName + " -> " + n.typeName);
    }
};

ListState rowsState(int n) {
    std::vector<Row> rows;
    for (int i = 0; i < n; ++i) rows.push_back({i, QStringLiteral("task %1").arg(i)});
    return ListState{state::SharedRows<Row>(std::move(rows)), 0};
}
} // namespace

TEST(Bloc, ObserverGetsTypeNamesAndTextsOnlyWhenItAsks) {
    NameObserver obs;
    state::BlocObserver::setCurrent(&obs);
    {
        ListBloc bloc(rowsState(3));
        // Reset after the bloc is built, so that only what the events cause is counted.
        g_textBuilt = 0;
        bloc.add(Rename{0, "a"});
        EXPECT_EQ(g_textBuilt, 0) << "no text form is built for an observer that reads names";
        obs.readTexts = true;
        bloc.add(Rename{1, "b"});
        // One text for the event in onEvent, then three in onTransition: the event, the current
        // state and the next one.
        EXPECT_EQ(g_textBuilt, 4);
        vel::test::waitFor(bloc.close());
    }
    state::BlocObserver::setCurrent(nullptr);
    const std::vector<QString> expected{"Rename", "Rename: ListState -> ListState", "Rename(1)",
                                        "Rename(1): ListState(3 rows) -> ListState(3 rows)"};
    EXPECT_EQ(obs.lines, expected);
}

TEST(SharedRows, AnEditSharesEveryOtherRowAndLeavesTheOldListIntact) {
    const state::SharedRows<Row> before{{1, "one"}, {2, "two"}, {3, "three"}};
    const auto after = before.updated(1, [](Row &r) { r.title = "TWO"; });
    EXPECT_EQ(before[1].title, "two");
    EXPECT_EQ(after[1].title, "TWO");
    EXPECT_EQ(after.rowAt(0), before.rowAt(0));
    EXPECT_EQ(after.rowAt(2), before.rowAt(2));
    EXPECT_NE(after.rowAt(1), before.rowAt(1));

    // Equality is by value: rows not shared by both lists compare by their contents.
    EXPECT_FALSE(before == after);
    // The title is changed and changed back, so the middle row is a different object with the same
    // contents.
    EXPECT_TRUE(before == after.updated(1, [](Row &r) { r.title = "two"; }));
    EXPECT_TRUE(before == (state::SharedRows<Row>{{1, "one"}, {2, "two"}, {3, "three"}}));
    EXPECT_FALSE(before == before.removedAt(2));
    EXPECT_TRUE(state::SharedRows<Row>() == state::SharedRows<Row>(std::vector<Row>{}));

    // Step by step the ids go 1 2 3, then 0 1 2 3, then 0 1 2 3 4, and without id 2 they are 0 1 3
    // 4.
    const auto edited =
            before.inserted(0, {0, "zero"}).appended({4, "four"}).removedWhere([](const Row &r) { return r.id == 2; });
    std::vector<int> ids;
    for (const Row &r : edited) ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(edited.indexWhere([](const Row &r) { return r.id == 3; }), 2);
    EXPECT_EQ(edited.indexWhere([](const Row &r) { return r.id == 2; }), -1);
    // By title the order is "one", "three", "two", so the row that was at 1 comes last, still the
    // same row.
    const auto byTitle = before.sorted([](const Row &a, const Row &b) { return a.title < b.title; });
    EXPECT_EQ(byTitle[0].title, "one");
    EXPECT_EQ(byTitle.rowAt(2), before.rowAt(1));
}

TEST(SharedRows, ListenersGetTheEmittedRowsWithoutACopy) {
    ListBloc bloc(rowsState(1000));
    // Taken before the edit, to be compared with the row at that place in the delivered state.
    const auto untouched = bloc.state().rows.rowAt(999);
    const ListState *delivered = nullptr;
    std::optional<ListState> kept;
    // The address shows whether the holder's own value was passed; the copy keeps the delivered
    // contents for the checks after the loop has run.
    auto sub = bloc.listen([&](const ListState &s) {
        delivered = &s;
        kept = s;
    });
    bloc.add(Rename{0, "first"});
    vel::test::pump();
    ASSERT_TRUE(kept);
    EXPECT_EQ(delivered, &bloc.state()) << "the listener sees the holder's own state value";
    EXPECT_EQ(kept->rows.rowAt(999), untouched);
    EXPECT_EQ(kept->rows[0].title, "first");
    EXPECT_EQ(kept->revision, 1);
}
