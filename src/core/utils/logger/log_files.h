#pragma once

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <functional>
#include <optional>

namespace vel {

// The log root is "<XDG cache>/velora/diagnostics" (QStandardPaths::GenericCacheLocation, then the
// product folder "velora"), so the program, its background work and the tests share one place
// whatever the executable is called. Created with its parents whenever it is asked for.
QString logRootPath();
QCoro::Task<QString> getLogRootDirectory();

// The four daily-log folders under the log root, in the order the sink opens them.
inline constexpr const char *kGeneralLogFolder = "logs";
inline constexpr const char *kSyncLogFolder = "process_all_logs";
inline constexpr const char *kNotificationLogFolder = "notifications_logs";
inline constexpr const char *kErrorLogFolder = "errors";

// The calendar date of a log file name (2025_3_7.txt, 2025_03_07_legacy_2.txt, 2025_3_7.jsonl),
// or none when the name is not one or names no real date (2025_2_29.txt).
std::optional<QDate> logFileDate(const QString &fileName);

// Year, month and day joined by "_" without leading zeros (2025_3_7): the name of a day's file
// without its extension, and the key that pruning compares.
QString logDateKey(const QDate &date);

// Moves log files that earlier versions kept in the user's documents folder into root. Never
// fails; problems are printed on the debug console.
QCoro::Task<> migrateLegacyWindowsLogs(QString root);
void migrateLegacyLogsNow(const QString &root, const QString &documentsFolder);

// The debug console: the sink's own notices (files created, paths, migration problems). Tests
// may replace it; nullptr restores printing to stderr.
void printOnDebugConsole(const QString &line);
void setDebugConsoleForTests(std::function<void(const QString &)> console);

// How pruning deletes one old file (QFile::remove); tests make it fail for chosen files.
bool removeLogFile(const QString &path);
void setLogFileRemoverForTests(std::function<bool(const QString &)> remover);

} // namespace vel
