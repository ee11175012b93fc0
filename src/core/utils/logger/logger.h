#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <vector>

namespace vel {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Critical = 4 };

QString logLevelName(LogLevel level);

// One line as the logger hands it to its sinks.
struct LogRecord {
    LogLevel level = LogLevel::Debug;
    qint64 timeMs = 0; // milliseconds since the epoch, from the process clock
    QString message;
    QString error;      // optional error text
    QString stackTrace; // optional
};

// A destination for log lines (daily files, the console, a test recorder).
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogRecord &record) = 0;
    virtual void flush() {}
};

// The process-wide logger. Cheap to call from any thread; sinks are called under one lock, in
// the order they were added. Message, error and stack texts are masked (maskLogText) before any
// sink or the console sees them.
class Logger {
public:
    void debug(const QString &message) { log(LogLevel::Debug, message); }
    void info(const QString &message) { log(LogLevel::Info, message); }
    void warning(const QString &message) { log(LogLevel::Warning, message); }
    void error(const QString &message, const QString &error = {}, const QString &stackTrace = {}) {
        log(LogLevel::Error, message, error, stackTrace);
    }
    void critical(const QString &message, const QString &error = {}, const QString &stackTrace = {}) {
        log(LogLevel::Critical, message, error, stackTrace);
    }
    void log(LogLevel level, const QString &message, const QString &error = {}, const QString &stackTrace = {});

    void addSink(std::shared_ptr<LogSink> sink);
    void removeSink(const std::shared_ptr<LogSink> &sink);
    void flush();
    // Lines below this level are dropped before they reach any sink.
    void setMinimumLevel(LogLevel level) { _minimum = level; }
    // Mirrors lines to stderr (on by default outside tests).
    void setConsoleEnabled(bool enabled) { _console = enabled; }

private:
    std::mutex _mutex;
    std::vector<std::shared_ptr<LogSink>> _sinks;
    LogLevel _minimum = LogLevel::Debug;
    bool _console = true;
};

// The global logger.
Logger &logger();

// Every text that leaves the process through a log line or a report passes here first: secret
// values (passwords, tokens, session ids) are masked wherever they sit in the text.
QString maskLogText(const QString &text);

} // namespace vel
