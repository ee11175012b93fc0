/*
 * Writes background-sync events as JSON lines, one file per day, and removes files older than the
 * two days before today. The stage methods build an event name and pass it to write, which gets
 * its folder from prepareDirectory; that step also does the pruning when the day's file name
 * changes. Error texts go through sanitize before they reach a record. A failure to log is printed
 * on the debug console and not passed on, so it does not stop the sync; an Abandoned exception is
 * the exception to this.
 */
#include "data/sync/background_sync/background_sync_run_logger.h"

#include <chrono>

#include "core/async/abandoned.h"
#include "core/errors/error_text.h"
#include "core/errors/type_name.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/log_files.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <typeinfo>

namespace vel {

namespace {

const char *kFolder = kBackgroundSyncLogFolder;

// deleteExpiredFiles reads the date back out of this name with logFileDate, so the two formats
// must stay in step.
QString fileNameFor(const QDate &day) { return logDateKey(day) + QStringLiteral(".jsonl"); }

// The unqualified, demangled name of the failure's runtime type.
QString errorTypeName(const std::exception_ptr &error) {
    // Needs a non-null error, which write checks before calling. The pointer stays valid after the
    // catch block because type_info objects live as long as the program.
    const std::type_info *type = nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // e is a reference to a polymorphic type, so typeid gives the class that was thrown and
        // not std::exception.
        type = &typeid(e);
    } catch (...) {
        return QStringLiteral("unknown");
    }
    const QString name = typeName(*type);
    const qsizetype cut = name.lastIndexOf(QStringLiteral("::"));
    // "vel::FormatError" becomes "FormatError"; the 2 skips the two colons.
    return cut >= 0 ? name.mid(cut + 2) : name;
}

// Carries no zone offset; the UTC time beside it in the record shows what the offset was.
QString localIso(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }
QString utcIso(const QDateTime &t) {
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

} // namespace

BackgroundSyncRunLogger::BackgroundSyncRunLogger(DirectoryProvider directory, const Clock *clock, QString platform)
    : _directoryProvider(std::move(directory)), _clock(clock), _platform(std::move(platform)) {
    // An empty provider is replaced by one that answers the sync folder below the log root. It
    // runs at the first write, not here, because finding the root is asynchronous.
    if (!_directoryProvider)
        _directoryProvider = []() -> QCoro::Task<QString> {
            auto root = getLogRootDirectory();
            const QString path = co_await std::move(root);
            co_return path + QLatin1Char('/') + QString::fromLatin1(kFolder);
        };
}

QString BackgroundSyncRunLogger::createTraceId() {
    // Microseconds: the system clock's own when it is the clock in use, else the installed
    // clock's milliseconds.
    const Clock &clock = Clock::instance();
    const qint64 micros = dynamic_cast<const SystemClock *>(&clock)
            ? qint64(std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count())
            : clock.currentMSecsSinceEpoch() * 1000;
    // The upper bound is excluded, so the value is at most 2147483646. With 1700000000000000
    // microseconds and a random 255, the id is "bg-1700000000000000-ff".
    const quint32 random = QRandomGenerator::system()->bounded(2147483647u);
    return QStringLiteral("bg-%1-%2").arg(micros).arg(random, 0, 16);
}

QString BackgroundSyncRunLogger::sanitize(const QString &text, int limit) {
    static const QRegularExpression email(QStringLiteral("[\\w.+-]+@[\\w.-]+\\.[A-Za-z]{2,}"));
    static const QRegularExpression bearer(QStringLiteral("Bearer\\s+[^\\s,;]+"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression secret(
            QStringLiteral("(token|password|session[_-]?(?:id|uid)?|authorization)\\s*[:=]\\s*[^\\s,;]+"),
            QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(email, QStringLiteral("<email>"));
    // Must run before the secret pattern. "authorization: Bearer abc" becomes "authorization:
    // Bearer <redacted>" here; the other way round, the secret pattern would take "Bearer" as the
    // value and leave abc in the text.
    out.replace(bearer, QStringLiteral("Bearer <redacted>"));
    // The captured name stays and the separator becomes "=": "sessionId: 42" turns into
    // "sessionId=<redacted>".
    out.replace(secret, QStringLiteral("\\1=<redacted>"));
    // Cutting comes last, since a cut through an e-mail address could leave a piece that the
    // pattern no longer matches. The result can be limit + 1 characters long, because the ellipsis
    // is added after the cut.
    if (out.size() > limit) out = out.left(limit) + QChar(0x2026);
    return out;
}

// The arguments are taken by value because callers pass temporary strings, which are gone before a
// suspended coroutine resumes.
QCoro::Task<> BackgroundSyncRunLogger::write(QString event, QString status, QString traceId,
                                             std::optional<qint64> durationUs, std::exception_ptr error,
                                             std::optional<QString> stackTrace) {
    const Clock &clock = _clock ? *_clock : Clock::instance();
    // Read once before any wait, so the file name and both timestamps agree even if midnight
    // passes while the folder is prepared.
    const QDateTime now = clock.now();
    try {
        const QString fileName = fileNameFor(now.date());
        auto preparing = prepareDirectory(fileName);
        const std::optional<QString> directory = co_await std::move(preparing);
        if (!directory) throw std::runtime_error("the log folder cannot be created");

        nlohmann::ordered_json record;
        record["timestampLocal"] = localIso(now).toStdString();
        record["timestampUtc"] = utcIso(now).toStdString();
        record["traceId"] = traceId.toStdString();
        record["platform"] = _platform.toStdString();
        record["event"] = event.toStdString();
        record["status"] = status.toStdString();
        // Whole milliseconds, rounded down: 1999 microseconds are recorded as 1.
        if (durationUs) record["durationMs"] = *durationUs / 1000;
        if (error) {
            record["errorType"] = errorTypeName(error).toStdString();
            record["errorMessage"] = sanitize(errorText(error), 1000).toStdString();
            record["stackTrace"] = sanitize(stackTrace.value_or(QString()), 8000).toStdString();
        }
        // The -1 keeps the record on one line, and line breaks inside values are escaped, so a
        // line is one record. The replace handler substitutes invalid UTF-8, where the default
        // would throw and lose the record.
        const std::string line = record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
        const QString path = *directory + QLatin1Char('/') + fileName;
        std::FILE *file = openPrivateLogFile(path);
        if (!file) throw std::runtime_error("the log file cannot be opened");
        // The flush belongs to the check: fwrite may just fill the buffer, and a full disk can
        // first show up when the buffer is written out.
        const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size() && std::fflush(file) == 0;
        std::fclose(file);
        if (!written) throw std::runtime_error("the record could not be written");
    } catch (const async::Abandoned &) {
        // Has to pass on to the awaiting code; the catch-all below would swallow it and let the
        // coroutine finish as if nothing had happened.
        throw;
    } catch (...) {
        printOnDebugConsole(QStringLiteral("Не удалось записать журнал фоновой синхронизации: ") +
                            errorText(std::current_exception()) + QLatin1Char('\n'));
    }
}

QCoro::Task<std::optional<QString>> BackgroundSyncRunLogger::prepareDirectory(const QString &fileName) {
    // The provider's answer is kept for later records. If the provider throws, _directory stays
    // empty and the next record asks again.
    if (!_directory) {
        auto providing = _directoryProvider();
        _directory = co_await std::move(providing);
    }
    const QString directory = *_directory;
    // Runs for each record, not just the first, so a folder that cannot be made is noticed at the
    // record it affects.
    if (!makePrivateLogFolder(directory)) co_return std::nullopt;
    // True for the first record of this object and again when the day changes, so the folder is
    // not scanned for each record.
    if (fileName != _lastPrunedFile) {
        deleteExpiredFiles(directory, (_clock ? *_clock : Clock::instance()).now());
        // Set after the pruning, so an exception there leaves the old name and the next record
        // tries again.
        _lastPrunedFile = fileName;
    }
    co_return directory;
}

void BackgroundSyncRunLogger::deleteExpiredFiles(const QString &directory, const QDateTime &now) {
    // Local midnight today minus two days: the files of today and the two days before stay.
    const QDate oldestKept = now.date().addDays(-2);
    const QFileInfoList entries = QDir(directory).entryInfoList({QStringLiteral("*.jsonl")}, QDir::Files);
    for (const QFileInfo &entry : entries) {
        const std::optional<QDate> date = logFileDate(entry.fileName());
        // On 10 March oldestKept is 8 March: the file of 7 March goes, those of 8, 9 and 10 March
        // stay. A file whose name gives no date is left alone.
        if (date && *date < oldestKept) removeLogFile(entry.absoluteFilePath());
    }
}

QCoro::Task<> BackgroundSyncRunLogger::startStage(const QString &stage, const QString &traceId) {
    auto writing = write(stage + QStringLiteral("_started"), QStringLiteral("started"), traceId);
    co_await std::move(writing);
}

QCoro::Task<> BackgroundSyncRunLogger::endStage(const QString &stage, const QString &traceId, qint64 durationUs,
                                                std::exception_ptr error) {
    // A null error means success. On failure an empty stack trace is passed, so the record has the
    // stackTrace field with no text in it.
    auto writing = error
            ? write(stage + QStringLiteral("_failed"), QStringLiteral("failed"), traceId, durationUs, error, QString())
            : write(stage + QStringLiteral("_completed"), QStringLiteral("success"), traceId, durationUs);
    co_await std::move(writing);
}

QCoro::Task<> BackgroundSyncRunLogger::runStage(std::function<QCoro::Task<>()> operation, QString stage,
                                                QString traceId) {
    // Gives an operation without a result a dummy true, so that the runStage<bool> form can run
    // it; the value is dropped below. An exception from the operation passes through the wrapper
    // unchanged.
    auto wrapped = [operation]() -> QCoro::Task<bool> {
        auto running = operation();
        co_await std::move(running);
        co_return true;
    };
    auto running = runStage<bool>(wrapped, std::move(stage), std::move(traceId));
    co_await std::move(running);
}

} // namespace vel
