#include "core/utils/diagnostics/diagnostic_delivery.h"

#include "core/async/abandoned.h"
#include "core/async/async.h"
#include "core/http_client/connectivity_service.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/db_thread.h"

#include <coroutine>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <vector>

namespace vel {

struct DiagnosticDelivery::State : std::enable_shared_from_this<DiagnosticDelivery::State> {
    std::shared_ptr<DiagnosticOutbox> outbox;
    // The outbox's file is written on this thread, the only one that touches it in the program (a
    // commit waits for the disk); none without a main loop to come back to, and then the calls
    // run where they are made. It ends with the delivery: a run still waiting on it ends then.
    std::unique_ptr<DbThread> thread;
    bool gone = false;
    std::shared_ptr<DiagnosticPoster> poster;
    std::shared_ptr<DiagnosticConnectivity> connectivity;
    QMetaObject::Connection onChanged, onFailed;
    std::shared_ptr<TimerHandle> retryTimer;
    std::shared_ptr<DiagnosticCancelHandle> inFlight;
    bool active = true;
    bool started = false;
    bool wakePending = false;
    bool forced = false;
    bool drainRunning = false;
    std::vector<std::coroutine_handle<>> drainWaiters;

    void cancelRetryTimer() {
        if (retryTimer) retryTimer->cancel();
        retryTimer.reset();
    }
};

namespace {

using State = DiagnosticDelivery::State;

// Runs fn (an outbox operation, which catches its own failures) on the outbox's thread and
// answers its value in the calling loop. Throws async::Abandoned once the delivery has gone.
template <class F>
QCoro::Task<std::invoke_result_t<F>> onOutbox(State *state, F fn) {
    using R = std::invoke_result_t<F>;
    if (state->gone) throw async::Abandoned{"diagnostic outbox thread"};
    if (!state->thread) co_return fn();
    std::optional<R> value;
    auto run = state->thread->run([&]() {
        try {
            value.emplace(fn());
        } catch (...) {}
    });
    co_await run;
    if (!value) throw std::runtime_error("diagnostic outbox call failed");
    co_return std::move(*value);
}

// Waits for the running drain to end (ready at once when none runs).
struct DrainAwaiter {
    State *state;
    bool await_ready() const noexcept { return !state->drainRunning; }
    void await_suspend(std::coroutine_handle<> h) const { state->drainWaiters.push_back(h); }
    void await_resume() const noexcept {}
};

// The coroutines below take the state by raw pointer and hold a reference in a local: the
// compiler in use mishandles coroutine parameters of class type in some call shapes.
QCoro::Task<> wakeLoop(State *state, const QString &reason, bool forced);

QCoro::Task<> send(State *state, const DiagnosticOutboxEntry *entryIn) {
    const std::shared_ptr<State> s = state->shared_from_this();
    const DiagnosticOutboxEntry entry = *entryIn;
    auto cancel = std::make_shared<DiagnosticCancelHandle>();
    s->inFlight = cancel;
    auto deadlineReached = std::make_shared<bool>(false);
    auto deadline =
            TimerSource::instance().singleShot(DiagnosticDelivery::kRequestDeadlineMs, [cancel, deadlineReached] {
                *deadlineReached = true;
                cancel->cancel(QStringLiteral("diagnostic_deadline"));
            });
    nlohmann::ordered_json body;
    body["message"] = entry.message.toStdString();
    enum class Result { accepted, refused, failed } result = Result::failed;
    std::exception_ptr abandoned;
    try {
        const int status = co_await s->poster->postJson(entry.endpoint, QByteArray::fromStdString(body.dump()), cancel);
        if (status >= 200 && status <= 299) {
            logger().info(QStringLiteral("[DIAGNOSTIC_DELIVERY] accepted_by_inspector id=") + entry.id +
                          QStringLiteral(" status=") + QString::number(status));
            result = Result::accepted;
        } else {
            logger().warning(QStringLiteral("[DIAGNOSTIC_DELIVERY] http_failed id=") + entry.id +
                             QStringLiteral(" status=") + QString::number(status));
            result = Result::refused;
        }
    } catch (const DiagnosticTransportError &e) {
        logger().warning(QStringLiteral("[DIAGNOSTIC_DELIVERY] transport_failed id=") + entry.id +
                         QStringLiteral(" kind=") + (*deadlineReached ? QStringLiteral("deadline") : e.kind()));
    } catch (const async::Abandoned &) {
        abandoned = std::current_exception(); // the entry waits for a later run; this one ends
    } catch (...) {
        logger().warning(QStringLiteral("[DIAGNOSTIC_DELIVERY] transport_failed id=") + entry.id +
                         QStringLiteral(" kind=unknown"));
    }
    deadline->cancel();
    if (s->inFlight == cancel) s->inFlight.reset();
    DiagnosticOutbox *outbox = s->outbox.get();
    try {
        auto settled = result == Result::accepted
                ? onOutbox(s.get(), [outbox, entry] { return outbox->acknowledge(entry); })
                : onOutbox(s.get(), [outbox, entry] { return outbox->retryLater(entry); });
        co_await std::move(settled);
    } catch (...) {
        if (!abandoned) throw;
    }
    if (abandoned) std::rethrow_exception(abandoned);
}

QCoro::Task<> scheduleNext(State *state) {
    const std::shared_ptr<State> s = state->shared_from_this();
    DiagnosticOutbox *outbox = s->outbox.get();
    auto lookup = onOutbox(s.get(), [outbox] { return outbox->nextWakeAt(); });
    const auto next = co_await std::move(lookup);
    // Decided on what holds now: a wake or a pause that came during the lookup wins.
    if (!next || !s->active || s->wakePending) co_return;
    qint64 delay = *next - Clock::instance().currentMSecsSinceEpoch();
    if (delay <= 0) delay = 100;
    s->cancelRetryTimer();
    std::weak_ptr<State> weak = s;
    s->retryTimer = TimerSource::instance().singleShot(delay, [weak] {
        if (auto st = weak.lock()) wakeLoop(st.get(), QStringLiteral("retry_timer"), false);
    });
}

QCoro::Task<> drain(State *state) {
    const std::shared_ptr<State> s = state->shared_from_this();
    s->drainRunning = true;
    std::exception_ptr abandoned;
    try {
        do {
            const bool force = s->forced;
            s->forced = false;
            s->wakePending = false;
            s->cancelRetryTimer();
            DiagnosticOutbox *outbox = s->outbox.get();
            while (s->active || force) {
                auto claim = onOutbox(s.get(), [outbox] { return outbox->claim(); });
                const auto entry = co_await std::move(claim);
                if (!entry) break;
                if (!s->active && !force) {
                    auto release = onOutbox(s.get(), [outbox, e = *entry] { return outbox->retryLater(e); });
                    co_await std::move(release);
                    break;
                }
                co_await send(s.get(), &*entry);
                co_await async::yieldToLoop();
            }
            if (s->active && s->started) {
                auto next = scheduleNext(s.get());
                co_await std::move(next);
            }
        } while (s->wakePending && (s->active || s->forced));
    } catch (const async::Abandoned &) {
        abandoned = std::current_exception(); // no failure: the run ends, its waiters are let go
    } catch (...) {
        logger().error(QStringLiteral("[DIAGNOSTIC_DELIVERY] drain_failed"));
    }
    s->drainRunning = false;
    for (auto h : std::exchange(s->drainWaiters, {})) h.resume();
    if (abandoned) std::rethrow_exception(abandoned);
}

QCoro::Task<> wakeLoop(State *state, const QString &reasonIn, bool forced) {
    const std::shared_ptr<State> s = state->shared_from_this();
    const QString reason = reasonIn;
    if (!s->active && !forced) co_return;
    s->cancelRetryTimer();
    s->wakePending = true;
    if (forced) s->forced = true;
    logger().debug(QStringLiteral("[DIAGNOSTIC_DELIVERY] wake reason=") + reason);
    if (!s->drainRunning) drain(s.get());
    DrainAwaiter drained{s.get()};
    co_await drained;
}

} // namespace

DiagnosticDelivery::DiagnosticDelivery(std::shared_ptr<DiagnosticOutbox> outbox,
                                       std::shared_ptr<DiagnosticPoster> poster)
    : _state(std::make_shared<State>()) {
    _state->outbox = outbox ? std::move(outbox) : std::make_shared<DiagnosticOutbox>();
    _state->poster = poster ? std::move(poster) : DiagnosticPoster::createDefault();
    if (DbThread::usableHere()) _state->thread = std::make_unique<DbThread>(QStringLiteral("velora-outbox"));
}

DiagnosticDelivery::~DiagnosticDelivery() {
    // A run waiting on the outbox's thread ends here (Abandoned); one that comes to it later too.
    _state->gone = true;
    _state->thread.reset();
    _state->cancelRetryTimer();
    QObject::disconnect(_state->onChanged);
    QObject::disconnect(_state->onFailed);
}

QCoro::Task<bool> DiagnosticDelivery::enqueue(std::shared_ptr<DiagnosticReport> report) {
    // The delivery may go while the row is written: only the state is used after the wait.
    const std::shared_ptr<State> s = _state;
    // The text is made here, where the report lives; the row is written on the outbox's thread.
    const auto text = report ? DiagnosticOutbox::storableText(*report) : std::nullopt;
    if (!text) co_return false;
    DiagnosticOutbox *outbox = s->outbox.get();
    auto store = onOutbox(s.get(), [outbox, id = report->id, at = report->occurredAt, t = *text] {
        return outbox->enqueueText(id, at, t);
    });
    const bool stored = co_await std::move(store);
    if (stored) wakeLoop(s.get(), QStringLiteral("enqueue"), true); // not awaited: the caller goes on
    co_return stored;
}

void DiagnosticDelivery::start(std::shared_ptr<DiagnosticConnectivity> connectivity) {
    auto s = _state;
    s->active = true;
    s->started = true;
    if (!s->connectivity && connectivity) {
        s->connectivity = std::move(connectivity);
        std::weak_ptr<State> weak = s;
        s->onChanged = QObject::connect(s->connectivity.get(), &DiagnosticConnectivity::changed, s->connectivity.get(),
                                        [weak](const QStringList &kinds) {
                                            auto st = weak.lock();
                                            if (!st) return;
                                            for (const QString &k : kinds) {
                                                if (k != QLatin1String("none") && k != QLatin1String("bluetooth")) {
                                                    wakeLoop(st.get(), QStringLiteral("network"), false);
                                                    return;
                                                }
                                            }
                                        });
        s->onFailed =
                QObject::connect(s->connectivity.get(), &DiagnosticConnectivity::failed, s->connectivity.get(), [] {
                    logger().warning(QStringLiteral("[DIAGNOSTIC_DELIVERY] connectivity_stream_failed"));
                });
    }
    wakeLoop(s.get(), QStringLiteral("startup"), false);
}

void DiagnosticDelivery::setActive(bool active) {
    _state->active = active;
    if (active) {
        wakeLoop(_state.get(), QStringLiteral("resume"), false);
        return;
    }
    _state->cancelRetryTimer();
    if (auto inFlight = _state->inFlight) inFlight->cancel(QStringLiteral("diagnostic_paused"));
}

QCoro::Task<> DiagnosticDelivery::stop() {
    const std::shared_ptr<State> s = _state;
    s->started = false;
    setActive(false);
    QObject::disconnect(s->onChanged);
    QObject::disconnect(s->onFailed);
    s->connectivity.reset();
    DrainAwaiter drained{s.get()};
    co_await drained;
}

std::shared_ptr<DiagnosticConnectivity> diagnosticConnectivityFrom(ConnectivityService *service) {
    auto adapter = std::make_shared<DiagnosticConnectivity>();
    if (!service) return adapter;
    QObject::connect(service, &ConnectivityService::connectivityChanged, adapter.get(),
                     [raw = adapter.get()](const QList<ConnectionKind> &kinds) {
                         QStringList names;
                         for (ConnectionKind k : kinds) names << connectionKindName(k);
                         Q_EMIT raw->changed(names);
                     });
    return adapter;
}

bool DiagnosticDelivery::isActive() const { return _state->active; }
bool DiagnosticDelivery::isStarted() const { return _state->started; }
bool DiagnosticDelivery::isDraining() const { return _state->drainRunning; }
bool DiagnosticDelivery::hasRetryTimer() const { return _state->retryTimer && _state->retryTimer->isActive(); }
DiagnosticOutbox &DiagnosticDelivery::outbox() const { return *_state->outbox; }

QCoro::Task<> DiagnosticDelivery::wake(const QString &reason) { return wakeLoop(_state.get(), reason, false); }

QCoro::Task<> DiagnosticDelivery::wakeInBackground() {
    return wakeLoop(_state.get(), QStringLiteral("background"), true);
}

} // namespace vel
