/*
 * Turns each log call into a masked record and passes it to stderr and the registered sinks. One
 * mutex covers the sink list and the calls into the sinks, so a sink must not log, add or remove
 * sinks from write or flush: it would wait for itself.
 */
#include "core/utils/logger/logger.h"

#include "core/utils/clock/clock.h"

#include <algorithm>
#include <cstdio>

#if __has_include("core/utils/logger/secret_mask.h")
#include "core/utils/logger/secret_mask.h"
#define VEL_HAVE_SECRET_MASK 1
#endif

namespace vel {

QString logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Debug: return QStringLiteral("DEBUG");
    case LogLevel::Info: return QStringLiteral("INFO");
    case LogLevel::Warning: return QStringLiteral("WARNING");
    case LogLevel::Error: return QStringLiteral("ERROR");
    case LogLevel::Critical: return QStringLiteral("CRITICAL");
    }
    return QStringLiteral("DEBUG");
}

QString maskLogText(const QString &text) {
#ifdef VEL_HAVE_SECRET_MASK
    return text.isEmpty() ? text : maskSecrets(text);
#else
    return text;
#endif
}

void Logger::log(LogLevel level, const QString &message, const QString &error, const QString &stackTrace) {
    // Comes first so that dropped lines cost no masking.
    if (level < _minimum) return;
    // Masking happens before the lock is taken, so a long text does not hold up other threads.
    LogRecord record{level, Clock::instance().currentMSecsSinceEpoch(), maskLogText(message), maskLogText(error),
                     maskLogText(stackTrace)};
    std::lock_guard lock(_mutex);
    if (_console) {
        // The stack trace is left out here; it goes to the sinks alone.
        QByteArray line = logLevelName(level).toUtf8() + ' ' + record.message.toUtf8();
        if (!record.error.isEmpty()) line += ' ' + record.error.toUtf8();
        std::fprintf(stderr, "%s\n", line.constData());
    }
    for (const auto &sink : _sinks) sink->write(record);
}

void Logger::addSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(_mutex);
    _sinks.push_back(std::move(sink));
}

void Logger::removeSink(const std::shared_ptr<LogSink> &sink) {
    std::lock_guard lock(_mutex);
    // Compares pointers and erases every match, so a sink added twice is gone after one call.
    _sinks.erase(std::remove(_sinks.begin(), _sinks.end(), sink), _sinks.end());
}

void Logger::flush() {
    std::lock_guard lock(_mutex);
    for (const auto &sink : _sinks) sink->flush();
}

Logger &logger() {
    static Logger instance;
    return instance;
}

} // namespace vel
