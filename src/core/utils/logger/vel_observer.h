#pragma once

#include "core/utils/logger/logger.h"

#include <QCoroTask>
#include <QString>
#include <array>
#include <cstdio>
#include <memory>
#include <mutex>

namespace vel {

// The daily log files. Every record the logger hands over goes to one of four files in the log
// root (log_files.h), named for the day on which the sink was prepared:
//   - a message holding "PROCESS ALL" goes to process_all_logs only;
//   - else one holding "[NOTIFICATION]" goes to notifications_logs only;
//   - else it goes to logs, and at level error or critical also to errors.
// Writes append to buffered files and never wait for the disk, so logging is cheap from any
// thread. Records logged before prepareLogSink (or after disposeLogSink) reach no file.
class VelObserver final : public LogSink {
public:
    enum Sink { General = 0, SyncLog = 1, Notification = 2, ErrorLog = 3 };

    // The process's single observer; the first request creates it and attaches it to logger().
    static std::shared_ptr<VelObserver> instance();

    // A free-standing observer (tests); not attached to the logger.
    VelObserver();
    ~VelObserver() override;

    // Prunes files older than the day before yesterday, moves legacy folders from the documents
    // folder, creates the folders and today's files and opens the four sinks. Never fails: a
    // failure is printed on the debug console and the sinks opened so far stay open.
    QCoro::Task<> prepareLogSink();
    void prepareLogSinkNow();
    // Flushes and closes the sinks in the order general, sync, notification, error.
    QCoro::Task<> disposeLogSink();
    void disposeLogSinkNow();
    // Sign-out: the logs hold the account's e-mail, names and task titles, so every file in the
    // log folders (the daily logs of each kept day, the background sync run logs) and the log
    // archives made for support go. The sinks that were open start again on empty files of the
    // same names, so the next account is logged as before. Links are removed, never followed.
    // False when a file could not be removed (it is then emptied where it can be).
    bool forgetLoggedAccountNow();

    void write(const LogRecord &record) override; // onLog
    void onLog(const LogRecord &record) { write(record); }
    void flush() override;

    bool isOpen(Sink sink) const;
    // The full path of a sink's file (empty before the sink was prepared).
    QString filePath(Sink sink) const;

private:
    void writeEntry(int sink, const QByteArray &bytes);

    mutable std::mutex _mutex;
    std::array<std::FILE *, 4> _files{};
    std::array<QString, 4> _paths;
};

// Lines for the notification log: "[NOTIFICATION] " and the text. notificationError's entry goes
// to the notification log only, not to the error log.
void notificationInfo(const QString &text);
void notificationWarning(const QString &text);
void notificationError(const QString &text, const QString &error = {}, const QString &stackTrace = {});

// The route observer that the tab navigators attach. Its push hook writes nothing.
class NavigationObserver {
public:
    void didPush(const QString &route, const QString &previousRoute) {
        Q_UNUSED(route);
        Q_UNUSED(previousRoute);
    }
};

} // namespace vel
