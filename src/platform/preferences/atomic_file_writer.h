#pragma once

#include "core/async/abandoned.h"

#include <QCoroTask>
#include <QFileDevice>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <coroutine>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vel {

// Read and write for the owner only: what files holding the user's data are created with.
inline constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Persists the latest content of one file on a thread of its own, atomically (QSaveFile: a
// temporary file renamed over the old one), so the main thread never waits for the disk.
// Submissions coalesce: when several arrive while a write runs, only the newest is written, and
// it answers for all of them. Results are delivered on the thread that created the writer.
class AtomicFileWriter {
public:
    AtomicFileWriter(QString path, QFileDevice::Permissions permissions);
    // Writes what is still pending, then stops the thread.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    const QString &path() const { return _path; }

    // Queues new content; produce runs on the writer thread. Returns the submission's number.
    quint64 submit(std::function<QByteArray()> produce);
    // Completes with the success flag of the write that carried submission generation.
    QCoro::Task<bool> written(quint64 generation);
    // Completes once everything submitted so far has been written (or has failed).
    QCoro::Task<> idle();
    quint64 lastSubmitted() const { return _submitted; }

    // Fault injection for tests: the next n writes fail without touching the file.
    void failNextWrites(int n);

    // Writes bytes to path atomically with the given permissions (set on the temporary file
    // before any byte is written). Used by the thread and by synchronous callers.
    static bool writeAtomically(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions);

private:
    struct Waiter {
        quint64 generation;
        std::coroutine_handle<> handle;
        bool *result;
        bool *abandoned;
    };
    struct WrittenAwaiter {
        AtomicFileWriter *writer;
        quint64 generation;
        bool result = false;
        bool abandoned = false;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            writer->_waiters.push_back({generation, h, &result, &abandoned});
        }
        // Throws async::Abandoned when the writer went before the write was reported.
        bool await_resume() const {
            if (abandoned) throw async::Abandoned{"preferences writer"};
            return result;
        }
    };

    void run();
    void onWritten(quint64 generation, bool ok);

    QString _path;
    QFileDevice::Permissions _permissions;
    QObject *_context; // lives on the creating thread; results are queued to it

    // Shared with the thread, under _mutex.
    std::mutex _mutex;
    std::condition_variable _wake;
    std::function<QByteArray()> _pending;
    quint64 _pendingGeneration = 0;
    bool _stop = false;
    int _failWrites = 0;

    // Creating thread only.
    quint64 _submitted = 0;
    quint64 _completed = 0;
    bool _lastResult = true;
    bool _closed = false; // the thread has stopped: writes still waited for are never made
    std::vector<Waiter> _waiters;

    std::thread _thread;
};

} // namespace vel
