#include "platform/preferences/atomic_file_writer.h"

#include "core/utils/logger/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QSaveFile>
#include <QThread>

namespace vel {

AtomicFileWriter::AtomicFileWriter(QString path, QFileDevice::Permissions permissions)
    : _path(std::move(path)), _permissions(permissions), _context(new QObject) {
    _thread = std::thread([this] { run(); });
}

AtomicFileWriter::~AtomicFileWriter() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    if (_thread.joinable()) _thread.join();
    _closed = true; // from here on nothing is written, and nothing waits for a write
    if (!QCoreApplication::instance()) {
        // The program is ending and its objects are gone already (a store held until the exit
        // handlers): what a waiting coroutine would go on with cannot run any more, so it stays
        // suspended and goes with the process.
        delete _context;
        return;
    }
    // Coroutines may still wait for writes, reported or not: the objects they would go on with are
    // being torn down with this writer's owner, so none of their code runs any more. Each wait ends
    // with Abandoned and its chain unwinds and frees its frames (a frame left suspended would never
    // be freed). Results already queued are dropped with the context.
    while (!_waiters.empty()) {
        std::vector<Waiter> rest;
        rest.swap(_waiters);
        for (auto &w : rest) {
            *w.abandoned = true;
            w.handle.resume();
        }
    }
    delete _context;
}

quint64 AtomicFileWriter::submit(std::function<QByteArray()> produce) {
    const quint64 generation = ++_submitted;
    {
        std::lock_guard lock(_mutex);
        _pending = std::move(produce);
        _pendingGeneration = generation;
    }
    _wake.notify_one();
    return generation;
}

QCoro::Task<bool> AtomicFileWriter::written(quint64 generation) {
    if (_completed >= generation) co_return bool(_lastResult); // a copy: a bare member would be moved out
    if (_closed) co_return false;
    WrittenAwaiter awaiter{this, generation};
    bool ok = co_await awaiter;
    co_return ok;
}

QCoro::Task<> AtomicFileWriter::idle() {
    while (_completed < _submitted && !_closed) co_await written(_submitted);
}

void AtomicFileWriter::failNextWrites(int n) {
    std::lock_guard lock(_mutex);
    _failWrites = n;
}

bool AtomicFileWriter::writeAtomically(const QString &path, const QByteArray &bytes,
                                       QFileDevice::Permissions permissions) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // The temporary file gets its final mode before it holds anything.
    if (!file.setPermissions(permissions)) {
        file.cancelWriting();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void AtomicFileWriter::run() {
    for (;;) {
        std::function<QByteArray()> produce;
        quint64 generation = 0;
        bool fail = false;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stop || _pending; });
            if (!_pending) return; // stopping with nothing left to write
            produce = std::move(_pending);
            _pending = nullptr;
            generation = _pendingGeneration;
            if (_failWrites > 0) {
                --_failWrites;
                fail = true;
            }
        }
        bool ok = false;
        if (!fail) {
            const QByteArray bytes = produce();
            ok = writeAtomically(_path, bytes, _permissions);
        }
        QMetaObject::invokeMethod(
                _context, [this, generation, ok] { onWritten(generation, ok); }, Qt::QueuedConnection);
    }
}

void AtomicFileWriter::onWritten(quint64 generation, bool ok) {
    if (!ok) logger().warning(QStringLiteral("File write failed: ") + QFileInfo(_path).fileName());
    _completed = std::max(_completed, generation);
    _lastResult = ok;
    std::vector<Waiter> ready;
    for (auto it = _waiters.begin(); it != _waiters.end();) {
        if (it->generation <= generation) {
            *it->result = ok;
            ready.push_back(*it);
            it = _waiters.erase(it);
        } else {
            ++it;
        }
    }
    // Resumed coroutines may submit again; they see a consistent writer.
    for (auto &w : ready) w.handle.resume();
}

} // namespace vel
