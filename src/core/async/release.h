#pragma once

// Letting go of a large value away from the loop.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vel::async {

// Below this many bytes a block is freed as it is.
inline constexpr std::size_t kGentleFreeFrom = std::size_t(4) << 20;

// Hands the pages inside [data, data + bytes) back to the system a few megabytes at a time; the
// block stays allocated (its bytes read as zeros afterwards) and is freed by its owner as usual.
//
// Why: freeing a block of hundreds of megabytes unmaps all of its pages in one call, which holds
// the process's memory map for tens of milliseconds; any thread that maps or unmaps memory
// meanwhile (a growing buffer, a new thread, another free) waits, and the loop thread with it as
// soon as it allocates. Given back in steps, each step is short and touches only this block, and
// the free that follows has nothing left to unmap. Only whole pages inside the range are given
// back, so the range may be any part of one live block that its caller owns alone. A range under
// `from` bytes is left as it is.
inline void givePagesBack(const void *data, std::size_t bytes, std::size_t from = kGentleFreeFrom) {
#ifdef __linux__
    if (!data || bytes < from) return;
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    constexpr std::uintptr_t kStep = std::uintptr_t(2) << 20;
    const std::uintptr_t begin = (std::uintptr_t(data) + page - 1) / page * page;
    const std::uintptr_t end = (std::uintptr_t(data) + bytes) / page * page;
    for (std::uintptr_t at = begin; at < end; at += kStep)
        madvise(reinterpret_cast<void *>(at), std::size_t(std::min(kStep, end - at)), MADV_DONTNEED);
#else
    (void)data;
    (void)bytes;
    (void)from;
#endif
}

// Empties `bytes`; a large buffer that nothing else shares gives its pages back first (see
// givePagesBack), from `from` bytes on. Meant for a thread other than the loop's.
inline void freeGently(QByteArray &bytes, std::size_t from = kGentleFreeFrom) {
    // (A text over bytes it does not own counts as shared.) Its size, not its capacity: the room
    // the buffer may keep before the text is not counted in what follows it.
    if (bytes.isDetached()) givePagesBack(bytes.constData(), std::size_t(bytes.size()), from);
    bytes = QByteArray();
}

// Empties the pieces of a long answer as it came (a megabyte or less each, allocated one after
// the other). Freed as they are, they merge into one free stretch at the top of the heap, which
// the allocator hands back to the system in one call made under its lock: every thread that
// allocates meanwhile, the loop's among them, waits while hundreds of megabytes are unmapped (61 ms
// after an answer cut off at 384 MB). Each piece gives its pages back first, a short call of its
// own outside that lock, so that the stretch has nothing left to unmap. For a thread other than
// the loop's.
inline void freePiecesGently(QList<QByteArray> &pieces) {
    for (QByteArray &piece : pieces) freeGently(piece, 0);
    pieces = QList<QByteArray>();
}

// Drops `value` on a pool thread: the records of a large answer or request (thousands of tasks)
// take milliseconds to free, which the loop would be held for. Only a value that nothing on the
// loop touches any more is handed over; what it shares with copies kept elsewhere (implicitly
// shared lists and texts) loses one reference there, and is freed where its last one goes.
template <class T>
void releaseOnWorker(T value) {
    auto held = std::make_shared<T>(std::move(value));
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}

// Gives the free memory of every thread's heap back to the system. The records of a large sync
// (tens of thousands of tasks, read, sent, answered and stored on several threads) are freed once
// it is done, but the allocator keeps what they took, scattered over the heaps of the threads that
// made them: the process would stay that large, and the next large sync would add its own peak on
// top. Takes a while on a large heap: meant for a thread other than the loop's.
inline void giveFreeMemoryBack() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// How many times giveFreeMemoryBackWhenQuiet gave the free memory back (for tests).
inline std::atomic<int> &quietGiveBacks() {
    static std::atomic<int> count{0};
    return count;
}

// Gives the free memory back (see giveFreeMemoryBack) on a pool thread once `quietMs` passed
// without another call; callable from any thread. For the end of a large piece of work (a long
// list loaded in place of another, a sort's rows written, a long task closed): what it freed
// stays with the allocator, spread over the heaps of the threads that made it, and a session's
// resident size would grow from one such piece to the next. One give-back follows a burst of
// them (a user going from list to list), after it is over, so that the loop seldom asks for
// memory while a heap it uses is being given back.
inline void giveFreeMemoryBackWhenQuiet(int quietMs = 2500) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        giveFreeMemoryBack();
        ++quietGiveBacks();
        return;
    }
    QMetaObject::invokeMethod(
            app,
            [app, quietMs] {
                static QPointer<QTimer> timer;
                if (!timer) {
                    timer = new QTimer(app);
                    timer->setSingleShot(true);
                    QObject::connect(timer, &QTimer::timeout, app, [] {
                        QThreadPool::globalInstance()->start([] {
                            giveFreeMemoryBack();
                            ++quietGiveBacks();
                        });
                    });
                }
                timer->start(quietMs);
            },
            Qt::QueuedConnection);
}

// Drops `value` on a pool thread, and gives the free memory back (see giveFreeMemoryBack) a few
// seconds later, once the views have followed what the large sync stored: while the allocator
// gives back the loop thread's heap, the loop waits for any memory it asks for, and it asks for
// much while it shows a changed list, little once the program is quiet again.
template <class T>
void releaseAndGiveBackLater(T value, int afterMs = 3000) {
    releaseOnWorker(std::move(value));
    const auto giveBack = [] { QThreadPool::globalInstance()->start([] { giveFreeMemoryBack(); }); };
    if (auto *app = QCoreApplication::instance()) QTimer::singleShot(afterMs, app, giveBack);
    else giveBack();
}

// A large text (an answer's body) is given back in steps there (see freeGently).
inline void releaseOnWorker(QByteArray bytes) {
    auto held = std::make_shared<QByteArray>(std::move(bytes));
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { freeGently(*held); });
}

// An answer's pieces are given back in steps there (see freePiecesGently).
inline void releaseOnWorker(QList<QByteArray> pieces) {
    auto held = std::make_shared<QList<QByteArray>>(std::move(pieces));
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { freePiecesGently(*held); });
}

// The thread kept for letting go of objects away from the loop (see deleteOnWorker).
inline QThread *releaseThread() {
    static QThread *const thread = [] {
        auto *t = new QThread; // kept until the process ends
        t->setObjectName(QStringLiteral("velora-release"));
        t->start(QThread::LowPriority);
        return t;
    }();
    return thread;
}

// A QObject without a parent let go of away from the loop (a laid-out text of megabytes takes a
// while to free): it moves to the release thread and is deleted there by that thread's loop.
// Its timers move with it as Qt moves them; moved to no thread at all, the call that registers
// them again would never run, and its list would be lost. The move visits every child object: one
// with thousands of them (a document's tables and frames) is better made on a worker and moved to
// releaseThread() there, so that the loop only posts its deletion.
inline void deleteOnWorker(QObject *object) {
    if (!object) return;
    object->moveToThread(releaseThread()); // nothing to do when it is there already
    object->deleteLater();
}

// How many values handed to releaseInSlices still wait to be let go of (for tests).
inline int &slicedReleasesPending() {
    static int pending = 0;
    return pending;
}

namespace detail {
template <class T>
struct SlicedRelease {
    std::vector<T> items;
    std::size_t next = 0;
    int budgetMs = 4;
    ~SlicedRelease() { slicedReleasesPending() -= int(items.size() - next); }
    static void step(std::shared_ptr<SlicedRelease> q) {
        QElapsedTimer clock;
        clock.start();
        while (q->next < q->items.size() && clock.elapsed() < q->budgetMs) {
            q->items[q->next++] = T{};
            --slicedReleasesPending();
        }
        if (q->next < q->items.size()) QTimer::singleShot(0, QCoreApplication::instance(), [q] { step(q); });
    }
};
} // namespace detail

// Lets go of `items` on the loop a few at a time, from its next turn on: each turn destroys them
// for about `budgetMs` at most and then gives the turn back. For values that belong to the loop's
// thread (the laid-out parts of a long text are objects of that thread, each with its fonts and
// text engines) and take hundreds of milliseconds to free together. Called on the loop's thread;
// without an application they go at once, and what is left when it ends goes with it.
template <class T>
void releaseInSlices(std::vector<T> items, int budgetMs = 4) {
    if (items.empty() || !QCoreApplication::instance()) return;
    auto queue = std::make_shared<detail::SlicedRelease<T>>();
    queue->items = std::move(items);
    queue->budgetMs = budgetMs;
    slicedReleasesPending() += int(queue->items.size());
    QTimer::singleShot(0, QCoreApplication::instance(), [queue] { detail::SlicedRelease<T>::step(queue); });
}

} // namespace vel::async
