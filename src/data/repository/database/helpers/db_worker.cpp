#include "data/repository/database/helpers/db_worker.h"

#include "core/utils/logger/logger.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace vel {

namespace {
QString errorText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Resumes the awaiting coroutine from the event loop of its thread.
struct YieldAwaiter {
    QObject *context;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { QTimer::singleShot(0, context, [h] { h.resume(); }); }
    void await_resume() const noexcept {}
};

// A queue that runs many short jobs back to back gives the event loop a turn at least this often.
constexpr qint64 kYieldAfterMs = 8;
} // namespace

WriteQueue::WriteQueue(sqlite::Connection &connection, QObject *parent) : QObject(parent), _conn(connection) {
    logger().info(QStringLiteral("DB Queue: Инициализация очереди для базы данных"));
    _loop.emplace(run());
}

WriteQueue::~WriteQueue() {
    // A queue destroyed without dispose() still ends its loop, so the loop's coroutine is freed:
    // an idle loop is woken with the queue closed and nothing left to run.
    if (!_stopped && !_busy) {
        _closed = true;
        _jobs.clear();
        _wake.set();
    }
}

void WriteQueue::wake() {
    if (!_busy) _wake.set();
}

void WriteQueue::logFailure(qint64 elapsedMs, const std::exception_ptr &error) {
    logger().error(QStringLiteral("DB Queue: Ошибка при выполнении задачи за %1мс: %2").arg(elapsedMs).arg(errorText(error)),
                   errorText(error));
}

QCoro::Task<> WriteQueue::yieldToEventLoop() {
    YieldAwaiter awaiter{this};
    co_await awaiter;
}

QCoro::Task<> WriteQueue::run() {
    // Yielding needs an event loop; a worker thread without one runs its jobs straight through.
    const bool canYield = QThread::currentThread()->eventDispatcher() != nullptr;
    QElapsedTimer sinceYield;
    sinceYield.start();
    for (;;) {
        if (_jobs.empty()) {
            if (_closed) break;
            _wake.reset();
            co_await _wake.wait();
            continue;
        }
        auto job = std::move(_jobs.front());
        _jobs.pop_front();
        _busy = true;
        co_await job();
        _busy = false;
        if (canYield && !_jobs.empty() && sinceYield.elapsed() >= kYieldAfterMs) {
            co_await yieldToEventLoop();
            sinceYield.restart();
        }
    }
    _stopped = true;
    _stoppedEvent.set();
}

QCoro::Task<> WriteQueue::dispose() {
    _closed = true;
    wake();
    if (!_stopped) co_await _stoppedEvent.wait();
}

} // namespace vel
