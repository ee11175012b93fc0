/*
 * Collects callbacks in one process-wide queue and runs them from a low-priority event, so they
 * come after the events of normal priority already waiting in the loop. The public functions hand
 * over to the single queue object: add stores the callback and posts the event unless one is on
 * its way, event takes it and calls flush. Callbacks run in the order they were added.
 */
#include "screens/widgets/kit/post_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <vector>

namespace vel::kit {
namespace {

class PostFrameQueue final : public QObject {
public:
    static PostFrameQueue &instance() {
        static auto *queue = new PostFrameQueue(); // lives for the process, like the application
        return *queue;
    }

    void add(QObject *context, std::function<void()> fn) {
        _pending.push_back({QPointer<QObject>(context), context != nullptr, std::move(fn)});
        if (!_posted) {
            _posted = true;
            // Low priority: the paint and layout requests posted in this turn are handled first.
            QCoreApplication::postEvent(this, new QEvent(kEventType), Qt::LowEventPriority);
        }
    }

    void flush() {
        // The batch is moved out first because a callback may call add: that entry then lands in
        // the fresh _pending and waits for the next event or flush.
        auto batch = std::move(_pending);
        _pending.clear();
        for (auto &e : batch)
            if (!e.hadContext || e.context) e.fn();
    }

    int pending() const { return static_cast<int>(_pending.size()); }

protected:
    bool event(QEvent *e) override {
        if (e->type() == kEventType) {
            _posted = false;
            flush();
            return true;
        }
        return QObject::event(e);
    }

private:
    static constexpr QEvent::Type kEventType = static_cast<QEvent::Type>(QEvent::User + 721);
    struct Entry {
        QPointer<QObject> context;
        bool hadContext;
        std::function<void()> fn;
    };
    std::vector<Entry> _pending;
    bool _posted = false;
};

} // namespace

void addPostFrameCallback(QObject *context, std::function<void()> callback) {
    PostFrameQueue::instance().add(context, std::move(callback));
}

void flushPostFrameCallbacks() { PostFrameQueue::instance().flush(); }

int pendingPostFrameCallbacks() { return PostFrameQueue::instance().pending(); }

} // namespace vel::kit
