#include "data/repository/database/helpers/db_worker.h"

#include "core/errors/error_text.h"
#include "core/async/async.h"
#include "core/utils/logger/logger.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace vel {

namespace {
// A queue that runs many short jobs back to back gives the event loop a turn at least this often.
constexpr qint64 kYieldAfterMs = 8;
} // namespace

WriteQueue::WriteQueue(sqlite::Connection &connection, QObject *parent) : WriteQueue(connection, nullptr, parent) {}

WriteQueue::WriteQueue(sqlite::Connection &connection, std::shared_ptr<DbThread> thread, QObject *parent)
    : QObject(parent), _core(std::make_shared<Core>()) {
    _core->connection = &connection;
    _core->thread = std::move(thread);
    logger().info(QStringLiteral("DB Queue: Инициализация очереди для базы данных"));
    _loop.emplace(run(_core));
}

WriteQueue::~WriteQueue() {
    if (!_core->stopped && _core->busy)
        logger().error(QStringLiteral("DB Queue: queue destroyed while a job runs; the job finishes on its own"));
    // The loop's task is let go here: a loop suspended in a job frees itself once it ends.
    disposeNow();
}

void WriteQueue::Core::jobEnded(quint64 count) {
    ended += count;
    if (barriers.empty()) return;
    std::vector<std::shared_ptr<detail::DbEvent>> due;
    for (auto it = barriers.begin(); it != barriers.end();) {
        if (it->target <= ended) {
            due.push_back(std::move(it->event));
            it = barriers.erase(it);
        } else {
            ++it;
        }
    }
    for (auto &e : due) e->set();
}

QCoro::Task<> WriteQueue::afterQueuedJobs() {
    auto core = _core;
    if (core->ended >= core->added) co_return;
    auto event = std::make_shared<detail::DbEvent>();
    core->barriers.push_back({core->added, event});
    co_await event->wait();
    if (core->tornDown) throw async::Abandoned{"write queue"};
}

void WriteQueue::wake() {
    if (!_core->busy) _core->wake.set();
}

std::exception_ptr WriteQueue::staleWrite() {
    logger().warning(QStringLiteral("DB Queue: refused a write made for an account that is no longer signed in"));
    return std::make_exception_ptr(StaleWriteError());
}

void WriteQueue::logFailure(qint64 elapsedMs, const std::exception_ptr &error) {
    logger().error(
            QStringLiteral("DB Queue: Ошибка при выполнении задачи за %1мс: %2").arg(elapsedMs).arg(errorText(error)),
            errorText(error));
}

QCoro::Task<> WriteQueue::run(std::shared_ptr<Core> core) {
    // Yielding needs an event loop; a worker thread without one runs its jobs straight through.
    const bool canYield = QThread::currentThread()->eventDispatcher() != nullptr;
    QElapsedTimer sinceYield;
    sinceYield.start();
    for (;;) {
        if (core->jobs.empty()) {
            if (core->closed) break;
            core->wake.reset();
            co_await core->wake.wait();
            continue;
        }
        auto job = std::move(core->jobs.front());
        core->jobs.pop_front();
        core->busy = true;
        co_await job.run();
        core->busy = false;
        core->jobEnded();
        if (canYield && !core->jobs.empty() && sinceYield.elapsed() >= kYieldAfterMs) {
            auto turn = async::yieldToLoop();
            co_await turn;
            sinceYield.restart();
        }
    }
    core->stopped = true;
    core->jobEnded(core->added - core->ended);
    if (auto after = std::exchange(core->afterLast, nullptr)) after();
    core->stoppedEvent.set();
}

QCoro::Task<> WriteQueue::dispose() {
    auto core = _core;
    core->closed = true;
    wake();
    if (!core->stopped) co_await core->stoppedEvent.wait();
}

void WriteQueue::disposeNow(std::function<void()> afterLast) {
    auto core = _core;
    core->closed = true;
    core->tornDown = true;
    auto waiting = std::move(core->jobs);
    core->jobs.clear();
    // With a job running, the loop counts these once it has ended (they come after it).
    if (!core->busy) core->jobEnded(quint64(waiting.size()));
    const bool resumeLater = QThread::currentThread()->eventDispatcher() != nullptr;
    for (auto &job : waiting) {
        auto error = std::make_exception_ptr(async::Abandoned{"write queue"});
        // Callers go on from the loop, not from inside the disposing code (often a destructor).
        if (resumeLater) QTimer::singleShot(0, [fail = std::move(job.fail), error] { fail(error); });
        else job.fail(error);
    }
    if (afterLast) {
        if (core->stopped || !core->busy) {
            // Nothing runs: the idle loop ends below and no job uses the connection any more.
            core->afterLast = nullptr;
            afterLast();
        } else {
            core->afterLast = std::move(afterLast);
        }
    }
    wake();
}

} // namespace vel
