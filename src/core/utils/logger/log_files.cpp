/*
 * Locates and opens log files, narrows their permissions, and moves older logs under the log root.
 * The migration walks the legacy folders, picks files by the date in their name, copies each into
 * the folder of the same name, compares the copy and only then deletes the source. A
 * FileSystemError travels to the nearest loop, which prints its code and goes on with the next
 * file or folder. The console and remover hooks are process-wide and stay in force until set
 * again.
 */
#include "core/utils/logger/log_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace vel {

namespace {

// Guards g_console and is held while the replacement runs, so a replacement must not call
// printOnDebugConsole or setDebugConsoleForTests itself: the mutex is not recursive.
std::mutex g_consoleMutex;
std::function<void(const QString &)> g_console;
std::function<bool(const QString &)> g_remover;

// A file-system failure of the migration, with the operating system's error code when known.
struct FileSystemError : std::runtime_error {
    FileSystemError(const QString &message, std::optional<int> code)
        : std::runtime_error(message.toStdString()), code(code) {}
    std::optional<int> code;
};

// errno keeps the value of an earlier failure, so callers zero it ahead of the steps they check; a
// value still 0 afterwards means that no code is known, and codeText prints "null".
std::optional<int> lastErrno() {
    const int e = errno;
    return e ? std::optional<int>(e) : std::nullopt;
}

QString codeText(const std::optional<int> &code) { return code ? QString::number(*code) : QStringLiteral("null"); }

bool isRegularFile(const QFileInfo &info) { return !info.isSymLink() && info.isFile(); }

// Compares two files in chunks of up to 64 KiB.
bool sameLogContents(const QString &a, const QString &b) {
    QFile fa(a), fb(b);
    // The loop below ends where `a` ends and would not notice extra bytes in `b`: "ab" against
    // "abc" would pass as equal without this check.
    if (QFileInfo(a).size() != QFileInfo(b).size()) return false;
    errno = 0;
    if (!fa.open(QIODevice::ReadOnly)) throw FileSystemError(QStringLiteral("open failed: ") + a, lastErrno());
    if (!fb.open(QIODevice::ReadOnly)) throw FileSystemError(QStringLiteral("open failed: ") + b, lastErrno());
    for (;;) {
        const QByteArray ca = fa.read(65536);
        if (ca.isEmpty()) return true;
        const QByteArray cb = fb.read(ca.size());
        if (ca != cb) return false;
    }
}

struct FileStamp {
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const FileStamp &o) const { return size == o.size && modified == o.modified; }
};

// Builds a new QFileInfo for each stamp, because one object caches what it has read and would hide
// a later change.
FileStamp stampOf(const QString &path) {
    QFileInfo info(path);
    return {info.size(), info.lastModified()};
}

// Moves one legacy file into target: under its own name, or under the first free "_legacy_<n>"
// name; a file with equal content already there counts as the moved copy.
void migrateLogFile(const QFileInfo &source, const QString &targetFolder) {
    const QString name = source.fileName();
    // The counter goes before the extension, so "2025_3_7.txt" is followed by
    // "2025_3_7_legacy_1.txt", a name that logFileDate still accepts.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    for (qint64 n = 0;; ++n) {
        const QString candidate = targetFolder + QLatin1Char('/') + base +
                (n == 0 ? QString() : QStringLiteral("_legacy_") + QString::number(n)) + ext;
        const QFileInfo info(candidate);
        // exists() follows links and is false for a dangling one, so the link test is needed to
        // see that the name is taken.
        if (!info.exists() && !info.isSymLink()) {
            QFile out(candidate);
            errno = 0;
            // NewOnly makes the check and the creation one step: a file that appears after the
            // test above is not overwritten, and the loop tries the next name.
            if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                if (QFileInfo::exists(candidate)) continue; // another writer was faster
                throw FileSystemError(QStringLiteral("create failed: ") + candidate, lastErrno());
            }
            // Narrowed before the first byte is written, so the contents are not exposed under
            // wider default permissions.
            out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            // Taken before the first read, so that a line appended at any point during the copy
            // shows up as a different size or time in `after`.
            const FileStamp before = stampOf(source.filePath());
            QFile in(source.filePath());
            errno = 0;
            if (!in.open(QIODevice::ReadOnly)) throw FileSystemError(QStringLiteral("open failed"), lastErrno());
            for (;;) {
                const QByteArray chunk = in.read(65536);
                if (chunk.isEmpty()) break;
                if (out.write(chunk) != chunk.size())
                    throw FileSystemError(QStringLiteral("write failed"), lastErrno());
            }
            in.close();
            // The comparison below opens the copy again by its path, so buffered bytes have to
            // reach the file first.
            if (!out.flush()) throw FileSystemError(QStringLiteral("flush failed"), lastErrno());
            out.close();
            const bool same = sameLogContents(source.filePath(), candidate);
            const FileStamp after = stampOf(source.filePath());
            // The throw skips the removal at the end, so a log that is still being written stays
            // where it was. No system call failed here, hence no code.
            if (!same || !(before == after))
                throw FileSystemError(QStringLiteral("Журнал изменился во время переноса: ") + source.filePath(),
                                      std::nullopt);
            break;
        }
        if (isRegularFile(info)) {
            // This also completes an earlier run that copied the file but could not remove the
            // source: the equal copy is found and just the removal is left.
            if (sameLogContents(source.filePath(), candidate)) break; // a duplicate: nothing to copy
            continue;
        }
        // a folder, a link or anything else: try the next name
    }
    errno = 0;
    // Reached only by the two breaks above, that is, once the target folder holds equal contents.
    if (!QFile::remove(source.filePath())) throw FileSystemError(QStringLiteral("remove failed"), lastErrno());
}

} // namespace

QString logRootPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
            QStringLiteral("/velora/diagnostics");
}

QString logArchiveExportsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
            QStringLiteral("/velora/help-log-exports");
}

QCoro::Task<QString> getLogRootDirectory() {
    const QString root = logRootPath();
    makePrivateLogFolder(root);
    co_return root;
}

bool makePrivateLogFolder(const QString &path) {
    if (!QDir().mkpath(path)) return false;
    // mkpath succeeds on a folder that already exists without changing its mode, so the mode is
    // set here each time.
    return ::chmod(QFile::encodeName(path).constData(), S_IRWXU) == 0 || QFileInfo(path).isDir();
}

std::FILE *openPrivateLogFile(const QString &path) {
    // O_APPEND puts each write at the current end of the file, O_CLOEXEC keeps the descriptor out
    // of programs started later, and O_NOFOLLOW fails when the last part of the path is a link.
    // The mode given here counts only for a file being created.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) return nullptr;
    ::fchmod(fd, S_IRUSR | S_IWUSR); // a file an earlier release created readable by others
    std::FILE *f = ::fdopen(fd, "ab");
    // On success the stream owns the descriptor and fclose closes both; on failure it is still
    // ours to close.
    if (!f) ::close(fd);
    return f;
}

std::optional<QDate> logFileDate(const QString &fileName) {
    // The end is \z and not $, since $ would also match before a trailing line break. The pattern
    // checks digits only: 2025_13_1.txt matches it and is then turned down by QDate.
    static const QRegularExpression pattern(
            QStringLiteral("^(\\d{4})_(\\d{1,2})_(\\d{1,2})(?:_legacy_\\d+)?\\.(txt|jsonl)\\z"));
    const auto m = pattern.match(fileName);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid()) return std::nullopt;
    return date;
}

// Without padding the keys suit tests for equality, not ordering as text: "2025_10_1" sorts before
// "2025_9_1".
QString logDateKey(const QDate &date) {
    return QString::number(date.year()) + QLatin1Char('_') + QString::number(date.month()) + QLatin1Char('_') +
            QString::number(date.day());
}

void printOnDebugConsole(const QString &line) {
    std::lock_guard lock(g_consoleMutex);
    if (g_console) {
        g_console(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

void setDebugConsoleForTests(std::function<void(const QString &)> console) {
    std::lock_guard lock(g_consoleMutex);
    g_console = std::move(console);
}

bool removeLogFile(const QString &path) { return g_remover ? g_remover(path) : QFile::remove(path); }

void setLogFileRemoverForTests(std::function<bool(const QString &)> remover) { g_remover = std::move(remover); }

void migrateLegacyLogsNow(const QString &root, const QString &documentsFolder) {
    try {
        // An empty folder would turn the paths below into "/logs", "/errors" and so on, at the
        // root of the file system. The outer catch prints this text.
        if (documentsFolder.isEmpty()) throw std::runtime_error("MissingPlatformDirectory");
        static const char *const folders[] = {"logs", "errors", "process_all_logs", "notifications_logs",
                                              "background_sync_logs"};
        for (const char *folderName : folders) {
            const QString name = QString::fromLatin1(folderName);
            const QString legacy = documentsFolder + QLatin1Char('/') + name;
            const QFileInfo legacyInfo(legacy);
            if (!legacyInfo.exists() || legacyInfo.isSymLink() || !legacyInfo.isDir()) continue;
            try {
                const QString wantedExt = name == QLatin1String("background_sync_logs") ? QStringLiteral(".jsonl")
                                                                                        : QStringLiteral(".txt");
                const QDir dir(legacy);
                const auto entries = dir.entryInfoList(
                        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
                for (const QFileInfo &entry : entries) {
                    // The user may keep other files here: "notes.txt" carries no date and a dated
                    // ".txt" in background_sync_logs has the wrong extension, so both stay.
                    if (!isRegularFile(entry)) continue;
                    if (!logFileDate(entry.fileName()) || !entry.fileName().endsWith(wantedExt)) continue;
                    try {
                        const QString target = root + QLatin1Char('/') + name;
                        errno = 0;
                        // Created only when there is a file to move, so a legacy folder without
                        // logs leaves no empty folder under the root.
                        if (!makePrivateLogFolder(target))
                            throw FileSystemError(QStringLiteral("mkpath failed"), lastErrno());
                        migrateLogFile(entry, target);
                    } catch (const FileSystemError &e) {
                        printOnDebugConsole(QStringLiteral("Не удалось перенести журнал ") + name +
                                            QStringLiteral(": ") + codeText(e.code));
                    }
                }
                // Lists again with hidden and system entries, so anything skipped or not moved
                // keeps the legacy folder in place.
                const auto left = dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
                if (left.isEmpty()) {
                    errno = 0;
                    if (!QDir().rmdir(legacy)) throw FileSystemError(QStringLiteral("rmdir failed"), lastErrno());
                }
            } catch (const FileSystemError &e) {
                printOnDebugConsole(QStringLiteral("Не удалось перенести папку журналов ") + name +
                                    QStringLiteral(": ") + codeText(e.code));
            }
        }
    } catch (const std::exception &e) {
        printOnDebugConsole(QStringLiteral("Не удалось подготовить перенос старых журналов: ") +
                            QString::fromUtf8(e.what()));
    } catch (...) {
        printOnDebugConsole(QStringLiteral("Не удалось подготовить перенос старых журналов: unknown"));
    }
}

void migrateLegacyWindowsLogsNow(const QString &root) {
#ifdef Q_OS_WIN
    migrateLegacyLogsNow(root, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
#else
    Q_UNUSED(root);
#endif
}

// Nothing is awaited inside, so the whole move runs on the calling thread.
QCoro::Task<> migrateLegacyWindowsLogs(QString root) {
    migrateLegacyWindowsLogsNow(root);
    co_return;
}

} // namespace vel
