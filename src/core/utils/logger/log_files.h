#pragma once

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <cstdio>
#include <functional>
#include <optional>

namespace vel {

// The log root is "<XDG cache>/velora/diagnostics" (QStandardPaths::GenericCacheLocation, then the
// product folder "velora"), so the program, its background work and the tests share one place
// whatever the executable is called. Created with its parents whenever it is asked for. The logs
// hold names, e-mails and task titles: the root and every folder in it are private (0700), every
// file in them owner-only (0600).
QString logRootPath();
QCoro::Task<QString> getLogRootDirectory();

// Where the help page puts the log archives it makes for support ("<XDG cache>/velora/help-log-exports").
QString logArchiveExportsPath();

// Creates a diagnostics folder (with its parents) and makes it private (0700), also when an
// earlier release left it readable by others. False when it cannot be created.
bool makePrivateLogFolder(const QString &path);
// Opens a log file for appending, creating it owner-only (0600) and narrowing an existing file to
// 0600. Null on failure.
std::FILE *openPrivateLogFile(const QString &path);

// The four daily-log folders under the log root, in the order the sink opens them.
inline constexpr const char *kGeneralLogFolder = "logs";
inline constexpr const char *kSyncLogFolder = "process_all_logs";
inline constexpr const char *kNotificationLogFolder = "notifications_logs";
inline constexpr const char *kErrorLogFolder = "errors";
// The background sync runs' own folder of ".jsonl" files under the log root.
inline constexpr const char *kBackgroundSyncLogFolder = "background_sync_logs";

// The calendar date of a log file name (2025_3_7.txt, 2025_03_07_legacy_2.txt, 2025_3_7.jsonl),
// or none when the name is not one or names no real date (2025_2_29.txt).
std::optional<QDate> logFileDate(const QString &fileName);

// Year, month and day joined by "_" without leading zeros (2025_3_7): the name of a day's file
// without its extension, and the key that pruning compares.
QString logDateKey(const QDate &date);

// Moves log files that earlier versions kept in the user's documents folder into root. Only the
// Windows releases wrote logs there: on every other platform the user's documents belong to the
// user alone and nothing outside the application's own folders is touched. Never fails; problems
// are printed on the debug console.
QCoro::Task<> migrateLegacyWindowsLogs(QString root);
void migrateLegacyWindowsLogsNow(const QString &root);
// The move itself, from the given documents folder (tests call it directly on any platform).
void migrateLegacyLogsNow(const QString &root, const QString &documentsFolder);

// The debug console: the sink's own notices (files created, paths, migration problems). Tests
// may replace it; nullptr restores printing to stderr.
void printOnDebugConsole(const QString &line);
void setDebugConsoleForTests(std::function<void(const QString &)> console);

// How pruning deletes one old file (QFile::remove); tests make it fail for chosen files.
bool removeLogFile(const QString &path);
void setLogFileRemoverForTests(std::function<bool(const QString &)> remover);

} // namespace vel
