#include "data/repository/database/helpers/db_thread.h"

#include "core/async/abandoned.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <vector>

namespace vel {

DbThread::DbThread(const QString &name)
    : _thread(std::make_unique<QThread>()), _worker(std::make_unique<QObject>()), _home(std::make_unique<QObject>()) {
    _thread->setObjectName(name);
    _worker->moveToThread(_thread.get());
    _thread->start();
}

DbThread::~DbThread() {
    _thread->quit();
    _thread->wait();
    // The worker belongs to a thread that has ended; it is deleted here, where nothing uses it,
    // with its postings; the functions that had not run yet go with them.
    _worker.reset();
    _first.clear();
    _rest.clear();
    // Deleting the home object drops the answers still posted to it.
    _home.reset();
    // Their callers unwind now, before the connection and the rest of their service go.
    std::vector<std::shared_ptr<Call>> left(_calls.begin(), _calls.end());
    _calls.clear();
    for (auto &call : left) {
        call->abandoned = true;
        if (auto h = std::exchange(call->waiter, {})) h.resume();
    }
}

bool DbThread::usableHere() {
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void DbThread::Awaiter::await_suspend(std::coroutine_handle<> h) {
    call = std::make_shared<Call>();
    call->waiter = h;
    thread->_calls.insert(call);
    {
        std::lock_guard hold(thread->_pendingLock);
        (first ? thread->_first : thread->_rest).push_back({std::move(fn), call});
    }
    // Each posting runs one function, the first waiting of the first kind; the thread outlives
    // its postings (the destructor waits for it).
    QMetaObject::invokeMethod(
            thread->_worker.get(), [self = thread] { self->runNext(); }, Qt::QueuedConnection);
}

void DbThread::runNext() {
    Pending next;
    {
        std::lock_guard hold(_pendingLock);
        auto &from = _first.empty() ? _rest : _first;
        if (from.empty()) return;
        next = std::move(from.front());
        from.pop_front();
    }
    next.fn();
    // Back to the main loop: the caller goes on there (a program that has ended its loop has no
    // caller left to go on). The home object outlives this function: the destructor waits for the
    // thread first. The call is only read and written in the main loop.
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(
                _home.get(),
                [call = std::move(next.call), self = this]() {
                    if (!self->_calls.erase(call)) return;
                    if (auto h = std::exchange(call->waiter, {})) h.resume();
                },
                Qt::QueuedConnection);
}

void DbThread::Awaiter::await_resume() const {
    if (call && call->abandoned) throw async::Abandoned{"database thread"};
}

} // namespace vel
