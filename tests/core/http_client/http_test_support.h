#pragma once

#include "core/config/app_config.h"
#include "core/http_client/request_diagnostics.h"
#include "core/utils/logger/logger.h"

#include <QCoreApplication>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

namespace vel::test {

// Deletes the objects whose deletion was deferred (network managers of finished clients) when it
// goes, so that their connections close before a fake server that outlives it stops.
struct FlushDeferredDeletes {
    ~FlushDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// Records the lines the logger writes while it lives.
class LogRecorder {
public:
    struct Sink final : LogSink {
        std::mutex mutex;
        std::vector<LogRecord> records;
        void write(const LogRecord &record) override {
            std::lock_guard lock(mutex);
            records.push_back(record);
        }
    };
    LogRecorder() : _sink(std::make_shared<Sink>()) { logger().addSink(_sink); }
    ~LogRecorder() { logger().removeSink(_sink); }
    std::vector<LogRecord> records() const {
        std::lock_guard lock(_sink->mutex);
        return _sink->records;
    }
    QString all() const {
        QString out;
        for (const auto &r : records()) out += r.message + u'\n';
        return out;
    }
    int countContaining(const QString &text, std::optional<LogLevel> level = std::nullopt) const {
        int n = 0;
        for (const auto &r : records())
            if (r.message.contains(text) && (!level || r.level == *level)) ++n;
        return n;
    }

private:
    std::shared_ptr<Sink> _sink;
};

// A diagnostic report that keeps what the request diagnostics tell it.
class RecordingReport final : public HttpDiagnosticReport {
public:
    int counter = 0;
    std::vector<HttpAttemptRecord> attempts;
    std::vector<HttpRejectionRecord> rejections;
    std::vector<std::pair<HttpErrorKind, HttpFailureRecord>> failures;
    std::vector<int> recovered;
    bool internalFailure = false;

    int nextHttpRequestId() override { return ++counter; }
    void addHttpAttempt(const HttpAttemptRecord &a) override { attempts.push_back(a); }
    void addHttpRejection(const HttpRejectionRecord &r) override { rejections.push_back(r); }
    void recordHttpFailure(const HttpRequestError &e, const HttpFailureRecord &f) override {
        failures.emplace_back(e.httpKind(), f);
    }
    void markHttpRecovered(int id) override { recovered.push_back(id); }
    void observe(const std::function<void()> &step) override {
        try {
            step();
        } catch (...) {
            internalFailure = true;
        }
    }
};

class RecordingTiming final : public HttpTimingLogger {
public:
    QStringList events;
    void startStep(const QString &name, StepKind kind) override {
        events << QStringLiteral("start %1 %2").arg(name, kind == StepKind::Network ? u"network" : u"waiting");
    }
    void completeStep(const QString &name) override { events << QStringLiteral("complete ") + name; }
};

// Points the sync URL, the diagnostics and the web API origins at test servers for a test's life.
class ScopedConfig {
public:
    explicit ScopedConfig(const QString &syncOrigin, const QString &diagnosticsOrigin = {},
                          const QString &webApiOrigin = {})
        : _saved(AppConfig::current()) {
        AppConfig c = _saved;
        c.syncUrl = syncOrigin + QStringLiteral("/ver2/api.ashx?action=");
        c.diagnosticsOrigin = diagnosticsOrigin;
        c.webApiOrigin = webApiOrigin;
        AppConfig::setCurrent(c);
    }
    ~ScopedConfig() { AppConfig::setCurrent(_saved); }

private:
    AppConfig _saved;
};

} // namespace vel::test
