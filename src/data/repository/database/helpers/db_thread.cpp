#include "data/repository/database/helpers/db_thread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vel {

DbThread::DbThread()
    : _thread(std::make_unique<QThread>()), _worker(std::make_unique<QObject>()), _home(std::make_unique<QObject>()) {
    _thread->setObjectName(QStringLiteral("velora-db"));
    _worker->moveToThread(_thread.get());
    _thread->start();
}

DbThread::~DbThread() {
    _thread->quit();
    _thread->wait();
    // The worker belongs to a thread that has ended; it is deleted here, where nothing uses it.
    _worker.reset();
    // Deleting the home object drops the resumptions still posted to it.
    _home.reset();
}

bool DbThread::usableHere() {
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void DbThread::Awaiter::await_suspend(std::coroutine_handle<> h) {
    QMetaObject::invokeMethod(
            thread->_worker.get(),
            [fn = std::move(fn), h, home = thread->_home.get()]() {
                fn();
                // Back to the main loop: the caller goes on there (a program that has ended its
                // loop has no caller left to go on). The home object outlives this function: the
                // destructor waits for the thread first.
                if (QCoreApplication::instance())
                    QMetaObject::invokeMethod(
                        home, [h]() { h.resume(); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
}

} // namespace vel
