/*
 * Sorts log records into daily files, one stream per sink, and manages the life of those files.
 * Preparation builds the folders, prunes old days and fills the slots of _files and _paths.
 * write() formats a record, picks the sink by markers in the text, then by level, and appends to
 * its stream. Closing empties the stream slots but leaves the paths, which the sign-out cleanup
 * uses to start again on the same names. _mutex guards both arrays; a null stream means closed and
 * swallows what is written to it.
 */
#include "core/utils/logger/vel_observer.h"

#include "core/utils/clock/clock.h"
#include "core/utils/logger/log_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vel {

namespace {

// Indexed by VelObserver::Sink, like kCreatedNotice, _files and _paths; an order that differs from
// the enum would send records to the wrong folder.
const char *const kFolders[4] = {kGeneralLogFolder, kSyncLogFolder, kNotificationLogFolder, kErrorLogFolder};
const char *const kCreatedNotice[4] = {"лог файл создан", "ProcessAll лог файл создан", "Notifications лог файл создан",
                                       "Errors лог файл создан"};

// "yyyy-MM-dd HH:mm:ss.zzz" in local time. The date-and-seconds part is cached per second, as
// turning an instant into local fields is the costly part.
void appendLocalTime(QByteArray &out, qint64 ms) {
    // Each thread has its own cache, so no lock is needed. The lowest value matches no real
    // second, so the first call fills the prefix.
    thread_local qint64 cachedSecond = std::numeric_limits<qint64>::min();
    thread_local QByteArray cachedPrefix;
    // Rounds down before the epoch too: -1 gives second -1 and millisecond 999, where plain
    // division would give second 0 and millisecond -1.
    const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (second != cachedSecond) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::LocalTime);
        cachedPrefix = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        cachedSecond = second;
    }
    const int millis = int(ms - second * 1000);
    out += cachedPrefix;
    out += '.';
    out += char('0' + millis / 100);
    out += char('0' + millis / 10 % 10);
    out += char('0' + millis % 10);
}

// The message, then the error's text (already masked by the logger) when the record has one, so
// that "Start-up failed" is followed by its cause in the file.
QByteArray entryText(const LogRecord &record) {
    QByteArray text = record.message.toUtf8();
    if (!record.error.isEmpty()) {
        text += ": ";
        text += record.error.toUtf8();
    }
    return text;
}

} // namespace

std::shared_ptr<VelObserver> VelObserver::instance() {
    static std::shared_ptr<VelObserver> single = [] {
        auto o = std::make_shared<VelObserver>();
        logger().addSink(o);
        return o;
    }();
    return single;
}

VelObserver::VelObserver() = default;

VelObserver::~VelObserver() { disposeLogSinkNow(); }

QCoro::Task<> VelObserver::prepareLogSink() {
    prepareLogSinkNow();
    co_return;
}

// Folders must exist before files are opened, and pruning follows the migration so that old days
// it brings in are pruned as well. A later call replaces the open streams, which moves logging on
// to the new day's files.
void VelObserver::prepareLogSinkNow() {
    try {
        // Today, and the instants 24 and 48 hours earlier (hours, not calendar days).
        const qint64 nowMs = Clock::instance().currentMSecsSinceEpoch();
        const auto keyAt = [](qint64 ms) {
            return logDateKey(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).date());
        };
        const QString today = keyAt(nowMs);
        // On a Friday this normally keeps Friday, Thursday and Wednesday; around a clock change
        // two of the instants can share a date.
        const QStringList keep{today, keyAt(nowMs - 86400LL * 1000), keyAt(nowMs - 172800LL * 1000)};
        const QString fileName = today + QStringLiteral(".txt");

        const QString root = logRootPath();
        if (!makePrivateLogFolder(root)) throw std::runtime_error("cannot create the log root");
        migrateLegacyWindowsLogsNow(root);

        QString folders[4];
        for (int i = 0; i < 4; ++i) {
            folders[i] = root + QLatin1Char('/') + QString::fromLatin1(kFolders[i]);
            if (!makePrivateLogFolder(folders[i])) throw std::runtime_error("cannot create a log folder");
        }

        // Pruning. A file that cannot be deleted is left behind; the others are still pruned and
        // the sinks still open, so one stubborn file never leaves the process without logs.
        for (const QString &folder : folders) {
            const auto entries =
                    QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
            for (const QFileInfo &entry : entries) {
                // The link test is needed because isFile() follows links and would accept a link
                // to a file.
                if (entry.isSymLink() || !entry.isFile()) continue;
                const QString name = entry.fileName();
                if (!name.endsWith(QLatin1String(".txt"))) continue;
                const auto date = logFileDate(name);
                // Membership decides, not age: a file dated after today goes too. A name that
                // yields no date is kept.
                if (!date || keep.contains(logDateKey(*date))) continue;
                if (!removeLogFile(entry.filePath()))
                    printOnDebugConsole(QStringLiteral("Не удалось удалить старый лог файл: ") + entry.filePath());
            }
        }

        for (int i = 0; i < 4; ++i) {
            const QString path = folders[i] + QLatin1Char('/') + fileName;
            const bool existed = QFileInfo::exists(path);
            std::FILE *f = openPrivateLogFile(path);
            if (!f) throw std::runtime_error(("cannot open " + QFile::encodeName(path)).toStdString());
            // Has to come before any other use of the stream. Text then stays in the process until
            // the buffer fills or the stream is flushed or closed.
            std::setvbuf(f, nullptr, _IOFBF, 64 * 1024);
            if (!existed) printOnDebugConsole(QString::fromUtf8(kCreatedNotice[i]));
            // The new file is opened before the lock is taken, so writers wait only for the swap.
            // Slots change one by one: if the third open fails, the first two already use the new
            // files.
            std::lock_guard lock(_mutex);
            if (_files[i]) std::fclose(_files[i]);
            _files[i] = f;
            _paths[i] = path;
        }

        bool mainOpen;
        {
            std::lock_guard lock(_mutex);
            mainOpen = _files[General] && _files[SyncLog] && _files[Notification];
        }
        if (mainOpen) {
            printOnDebugConsole(QStringLiteral("Потоки для записи логов созданы"));
            printOnDebugConsole(QStringLiteral("Путь к логам: ") + folders[General]);
            printOnDebugConsole(QStringLiteral("Путь к ProcessAll логам: ") + folders[SyncLog]);
            printOnDebugConsole(QStringLiteral("Путь к логам уведомлений: ") + folders[Notification]);
            printOnDebugConsole(QStringLiteral("Путь к логам ошибок: ") + folders[ErrorLog]);
        }
    } catch (const std::exception &e) {
        printOnDebugConsole(QString::fromUtf8(e.what()));
    } catch (...) {
        printOnDebugConsole(QStringLiteral("prepareLogSink failed"));
    }
}

QCoro::Task<> VelObserver::disposeLogSink() {
    disposeLogSinkNow();
    co_return;
}

// Null marks a slot as closed, so a repeated call, such as the destructor's after an explicit one,
// does nothing. filePath() still answers afterwards.
void VelObserver::disposeLogSinkNow() {
    std::lock_guard lock(_mutex);
    for (auto &f : _files) {
        if (!f) continue;
        std::fflush(f);
        std::fclose(f);
        f = nullptr;
    }
}

// The mutex is not recursive and stays held to the end, so nothing called here may lock it again.
// Failures go to the debug console; a log call could lead back to write() on this thread and
// block.
bool VelObserver::forgetLoggedAccountNow() {
    // Under the lock: no line of another thread lands between the old files and the new ones.
    std::lock_guard lock(_mutex);
    std::array<bool, 4> wasOpen{};
    for (int i = 0; i < 4; ++i) {
        wasOpen[i] = _files[i] != nullptr;
        if (!_files[i]) continue;
        // Closed before removal: Windows normally refuses to delete a file that is open, and
        // elsewhere the stream would go on writing to the deleted file.
        std::fclose(_files[i]);
        _files[i] = nullptr;
    }
    bool all = true;
    const QString root = logRootPath();
    for (const char *folder :
         {kGeneralLogFolder, kSyncLogFolder, kNotificationLogFolder, kErrorLogFolder, kBackgroundSyncLogFolder}) {
        const QDir dir(root + QLatin1Char('/') + QString::fromLatin1(folder));
        if (!dir.exists()) continue;
        for (const QFileInfo &entry :
             dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (entry.isDir() && !entry.isSymLink()) continue;
            if (QFile::remove(entry.filePath())) continue;
            all = false;
            // What cannot be removed is at least emptied (a link is never opened).
            if (!entry.isSymLink()) QFile(entry.filePath()).resize(0);
            printOnDebugConsole(QStringLiteral("Не удалось удалить лог файл: ") + entry.filePath());
        }
    }
    const QFileInfo exports(logArchiveExportsPath());
    // The link test comes first because exists() follows links: a dangling one would count as
    // gone, and a recursive removal could clear the target's contents. A missing folder counts as
    // success.
    const bool exportsGone = exports.isSymLink() ? QFile::remove(exports.filePath())
                                                 : !exports.exists() || QDir(exports.filePath()).removeRecursively();
    if (!exportsGone) {
        all = false;
        printOnDebugConsole(QStringLiteral("Не удалось удалить архивы логов: ") + exports.filePath());
    }
    for (int i = 0; i < 4; ++i) {
        // Reuses the path from the last preparation, even if the day has changed since. A failed
        // reopening leaves the sink closed without changing the result.
        if (!wasOpen[i] || _paths[i].isEmpty()) continue;
        if (!makePrivateLogFolder(QFileInfo(_paths[i]).path())) continue;
        if (std::FILE *f = openPrivateLogFile(_paths[i])) {
            std::setvbuf(f, nullptr, _IOFBF, 64 * 1024);
            _files[i] = f;
        }
    }
    return all;
}

void VelObserver::flush() {
    std::lock_guard lock(_mutex);
    for (auto *f : _files)
        if (f) std::fflush(f);
}

bool VelObserver::isOpen(Sink sink) const {
    std::lock_guard lock(_mutex);
    return _files[sink] != nullptr;
}

QString VelObserver::filePath(Sink sink) const {
    std::lock_guard lock(_mutex);
    return _paths[sink];
}

// Each entry goes out in one call under the lock, so entries from different threads do not mix.
void VelObserver::writeEntry(int sink, const QByteArray &bytes) {
    // Caller holds the lock.
    if (std::FILE *f = _files[sink]) std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
}

void VelObserver::write(const LogRecord &record) {
    // The markers are plain ASCII: searched in the UTF-8 bytes, which every line needs anyway.
    static constexpr const char *kSync = "PROCESS ALL";
    static constexpr const char *kNotification = "[NOTIFICATION]";
    // The error text is joined before the search, so a marker found there routes the record as
    // well.
    const QByteArray message = entryText(record);
    QByteArray line;
    line.reserve(message.size() + record.stackTrace.size() + 48);

    // Tested first, so a record with both markers goes here only, whatever its level, and without
    // its stack trace.
    if (message.contains(kSync)) {
        // Sync entries carry the time of writing, not the record's time.
        line += '[';
        appendLocalTime(line, Clock::instance().currentMSecsSinceEpoch());
        line += "] ";
        line += message;
        line += '\n';
        std::lock_guard lock(_mutex);
        writeEntry(SyncLog, line);
        return;
    }
    const QByteArray stack = record.stackTrace.toUtf8();
    // Returns before the severity check, so even a critical notification skips the error file and
    // the flush below.
    if (message.contains(kNotification)) {
        appendLocalTime(line, record.timeMs);
        line += ' ';
        line += message;
        line += " \n";
        line += stack;
        line += '\n';
        std::lock_guard lock(_mutex);
        writeEntry(Notification, line);
        return;
    }
    QByteArray time;
    appendLocalTime(time, record.timeMs);
    const bool severe = record.level == LogLevel::Error || record.level == LogLevel::Critical;
    std::lock_guard lock(_mutex);
    if (severe && _files[ErrorLog]) {
        QByteArray e;
        e.reserve(message.size() + stack.size() + 48);
        e += time;
        e += " [";
        e += record.level == LogLevel::Error ? "ERROR" : "CRITICAL";
        e += "] ";
        e += message;
        e += " \n";
        e += stack;
        e += '\n';
        writeEntry(ErrorLog, e);
    }
    line += time;
    line += ' ';
    line += message;
    line += " \n";
    line += stack;
    line += '\n';
    writeEntry(General, line);
    // Errors reach the operating system at once, so a crash right after one still leaves it on file.
    if (severe) {
        // The null tests matter: fflush on null would flush every open output stream of the
        // process.
        if (_files[ErrorLog]) std::fflush(_files[ErrorLog]);
        if (_files[General]) std::fflush(_files[General]);
    }
}

// write() routes on this prefix, but a text that also holds "PROCESS ALL" still ends up in the
// sync log.
void notificationInfo(const QString &text) { logger().info(QStringLiteral("[NOTIFICATION] ") + text); }

void notificationWarning(const QString &text) { logger().warning(QStringLiteral("[NOTIFICATION] ") + text); }

void notificationError(const QString &text, const QString &error, const QString &stackTrace) {
    logger().error(QStringLiteral("[NOTIFICATION] ") + text, error, stackTrace);
}

} // namespace vel
