/*
 * Registers its own sink with the global logger on construction and takes it off on destruction,
 * while tests read copies of what arrived. Writer and readers share the mutex inside the sink, so
 * lines may come from other threads while a test reads.
 */
#pragma once

// Records every line the global logger hands out while it lives.

#include "core/utils/logger/logger.h"

#include <QStringList>
#include <memory>
#include <mutex>

namespace vel::test {

class LogCapture {
public:
    LogCapture() : _sink(std::make_shared<Sink>()) { logger().addSink(_sink); }
    ~LogCapture() { logger().removeSink(_sink); }

    QStringList messages() const {
        std::lock_guard lock(_sink->mutex);
        QStringList out;
        for (const auto &r : _sink->records) out << r.message;
        return out;
    }
    std::vector<LogRecord> records() const {
        std::lock_guard lock(_sink->mutex);
        return _sink->records;
    }
    bool contains(const QString &text) const {
        // messages() returns a copy, so the search runs with the mutex already released.
        for (const auto &m : messages())
            if (m.contains(text)) return true;
        return false;
    }
    void clear() {
        std::lock_guard lock(_sink->mutex);
        _sink->records.clear();
    }

private:
    struct Sink : LogSink {
        mutable std::mutex mutex;
        std::vector<LogRecord> records;
        void write(const LogRecord &r) override {
            std::lock_guard lock(mutex);
            records.push_back(r);
        }
    };
    std::shared_ptr<Sink> _sink;
};

} // namespace vel::test
