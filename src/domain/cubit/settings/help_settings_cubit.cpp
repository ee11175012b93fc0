/*
 * Opens the help links and exports the app's logs as a ZIP, either to a file the user picks or to
 * a mail. exportLogs() guides the export: it raises the loading state, waits for
 * createLogsArchive(), hands the archive to saveArchive() or to the mail hooks, and lowers the
 * state at the end. Copying and packing run on a worker thread, where writeFolderZip() lays out
 * the ZIP format itself and uses zlib for compression. The hooks are optional functions, so they
 * are tested before a call.
 */
#include "domain/cubit/settings/help_settings_cubit.h"

#include "core/errors/errors.h"
#include "core/l10n/app_localizations.h"
#include "core/utils/logger/logger.h"
#include "data/storages/user_storage/user_storage.h"

#include <QCoroThread>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>
#include <QTimeZone>
#include <QUuid>
#include <zlib.h>

namespace vel {

namespace {

QString helpText(const char *key) {
    const QString lang = currentLanguage().isEmpty() ? QStringLiteral("en") : currentLanguage();
    return lookupAppLocalizations(lang).text(QString::fromLatin1(key));
}

void put16(QByteArray &b, quint16 v) {
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}
// Low byte first, as ZIP stores its numbers: 0x04034b50 becomes the bytes 50 4b 03 04, which begin
// with the letters PK.
void put32(QByteArray &b, quint32 v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff));
}

QByteArray rawDeflate(const QByteArray &data) {
    z_stream z{};
    // Negative window bits make zlib leave out its own header and checksum, which is the raw form
    // that ZIP entries hold; with 15 instead of -15 ZIP readers could not unpack the entries.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw PlatformError(QStringLiteral("The archive could not be compressed"));
    QByteArray out;
    // deflateBound gives the largest size the result can have, so a single deflate call with
    // Z_FINISH can complete; anything but Z_STREAM_END below counts as a failure.
    out.resize(int(deflateBound(&z, uLong(data.size()))));
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    // Read before deflateEnd, which runs ahead of the check so that zlib's memory is freed on
    // failure too.
    const uLong written = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw PlatformError(QStringLiteral("The archive could not be compressed"));
    out.resize(int(written));
    return out;
}

// What the central directory repeats about each entry. The zero defaults suit a folder: stored,
// without data or checksum.
struct ZipEntry {
    QByteArray name;
    quint32 crc = 0, compressed = 0, size = 0, offset = 0;
    quint16 method = 0;
};

} // namespace

// Writes each entry's header and data in turn, then the central directory and the end record, so
// the file is produced front to back without seeking.
void writeFolderZip(const QString &folder, const QString &archivePath) {
    QFile out(archivePath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw PlatformError(QStringLiteral("The archive could not be created"));
    std::vector<ZipEntry> entries;
    const QDir root(folder);
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) paths << it.next();
    // Sorting puts a folder ahead of its contents, since its path is the beginning of theirs.
    paths.sort();
    quint32 offset = 0;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isSymLink()) continue;
        ZipEntry e;
        e.name = root.relativeFilePath(path).toUtf8();
        QByteArray body;
        if (info.isDir()) {
            // The slash marks the entry as a folder for ZIP readers, and the central directory
            // below tests for it.
            e.name += '/';
        } else {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) throw PlatformError(QStringLiteral("A log file could not be read"));
            const QByteArray data = f.readAll();
            e.size = quint32(data.size());
            e.crc = quint32(crc32(0L, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
            body = rawDeflate(data);
            e.method = 8;
            e.compressed = quint32(body.size());
        }
        // The central directory needs the position of this header to find the entry. The fixed
        // part of a header is 30 bytes, so a folder at offset 0 named main_logs/ (10 bytes, no
        // data) puts the next entry at 40.
        e.offset = offset;
        QByteArray header;
        put32(header, 0x04034b50);
        put16(header, 20);
        put16(header, 0x0800); // UTF-8 names
        put16(header, e.method);
        // Time 0 and date 0x21 (month 1 shifted left by 5, plus day 1) mean midnight on 1 January
        // 1980, so the files' real times aren't kept.
        put16(header, 0);
        put16(header, 0x21);
        put32(header, e.crc);
        put32(header, e.compressed);
        put32(header, e.size);
        put16(header, quint16(e.name.size()));
        put16(header, 0);
        header += e.name;
        if (out.write(header) != header.size() || out.write(body) != body.size())
            throw PlatformError(QStringLiteral("The archive could not be written"));
        offset += quint32(header.size() + body.size());
        entries.push_back(e);
    }
    QByteArray central;
    for (const ZipEntry &e : entries) {
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0x0800);
        put16(central, e.method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, e.crc);
        put32(central, e.compressed);
        put32(central, e.size);
        put16(central, quint16(e.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, e.name.endsWith('/') ? 0x10 : 0);
        put32(central, e.offset);
        central += e.name;
    }
    QByteArray end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, quint16(entries.size()));
    put16(end, quint16(entries.size()));
    put32(end, quint32(central.size()));
    // After the loop, offset is the length of all entries together, which is where the central
    // directory starts.
    put32(end, offset);
    put16(end, 0);
    // flush() is checked too, as QFile buffers writes and a full disk may show only here.
    if (out.write(central) != central.size() || out.write(end) != end.size() || !out.flush())
        throw PlatformError(QStringLiteral("The archive could not be written"));
}

QString HelpSettingsState::toString() const {
    return QStringLiteral("HelpSettingsState(isLoading: %1)")
            .arg(isLoading ? QStringLiteral("true") : QStringLiteral("false"));
}

HelpSettingsCubit::HelpSettingsCubit(const UserStorage *user, Hooks hooks)
    : state::Cubit<HelpSettingsState>(HelpSettingsState{}), _user(user), _hooks(std::move(hooks)) {}

// A missing mounted hook counts as mounted, so then only closing the cubit matters.
bool HelpSettingsCubit::mounted() const { return !isClosed() && (!_hooks.mounted || _hooks.mounted()); }

QCoro::Task<> HelpSettingsCubit::openHelpCenter() {
    try {
        // A missing opener is thrown as an error to share the failure path: it is logged and the
        // user sees no message.
        if (!_hooks.openUrl) throw StateError(QStringLiteral("No link opener"));
        _hooks.openUrl(_hooks.helpCenterUrl);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method openHelpCenter() [HelpSettingsCubit]"),
                       QString::fromUtf8(e.what()));
    }
    co_return;
}

QCoro::Task<> HelpSettingsCubit::openHelpDesc() {
    try {
        if (!_hooks.openUrl) throw StateError(QStringLiteral("No link opener"));
        _hooks.openUrl(_hooks.contactsUrl);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method openHelpDesc() [HelpSettingsCubit]"),
                       QString::fromUtf8(e.what()));
    }
    co_return;
}

QCoro::Task<> HelpSettingsCubit::downloadLogs() { return exportLogs(LogAction::download); }
QCoro::Task<> HelpSettingsCubit::reportProblem() { return exportLogs(LogAction::email); }

QString HelpSettingsCubit::deviceInfo() const {
    const QString product = QSysInfo::prettyProductName();
    // Whole hours with an explicit plus sign: 10800 seconds give "+3", -18000 give "-5", and UTC
    // gives "+0".
    const int offsetHours = QDateTime::currentDateTime().offsetFromUtc() / 3600;
    const QString zone = offsetHours >= 0 ? QStringLiteral("+%1").arg(offsetHours) : QString::number(offsetHours);
    const QString email = _user ? _user->readUserLogin().value_or(QString()) : QString();
    QStringList lines;
    lines << QStringLiteral("Device: ") + (product.isEmpty() ? QStringLiteral("Unsupported OS") : QStringLiteral("PC"))
          << QStringLiteral("Platform: ") + product << QStringLiteral("App version: ") + _hooks.appVersion
          << QStringLiteral("Time zone: ") + zone
          << QStringLiteral("email: ") + (email.isEmpty() ? QStringLiteral("Empty email") : email);
    return lines.join(QLatin1Char('\n'));
}

// Returns the archive's path, or nothing after a failure, which is only logged here; telling the
// user is left to the caller. The archive stays in its export folder until a later export finds
// that folder more than a day old.
QCoro::Task<std::optional<QString>> HelpSettingsCubit::createLogsArchive() {
    // Pairs of a folder under the log root and its name in the archive; only the first pair
    // differs, logs becoming main_logs.
    static const char *const sources[5][2] = {{"logs", "main_logs"},
                                              {"errors", "errors"},
                                              {"process_all_logs", "process_all_logs"},
                                              {"notifications_logs", "notifications_logs"},
                                              {"background_sync_logs", "background_sync_logs"}};
    QString staging;
    std::optional<QString> result;
    try {
        const QDir root(_hooks.logRoot);
        bool any = false;
        for (const auto &s : sources) any = any || root.exists(QString::fromLatin1(s[0]));
        // One existing folder is enough to go on; the missing ones become empty folders in the
        // archive.
        if (!any) throw NotFoundError(QStringLiteral("Logs directories do not exist"));
        QDir base(_hooks.exportBase);
        if (!base.exists() && !QDir().mkpath(_hooks.exportBase))
            throw PlatformError(QStringLiteral("The export folder could not be created"));
        // Exports older than a day go.
        const QDateTime dayAgo = QDateTime::currentDateTime().addSecs(-86400);
        for (const QFileInfo &old : base.entryInfoList({QStringLiteral("export-*")}, QDir::Dirs | QDir::NoDotAndDotDot))
            if (old.lastModified() < dayAgo) QDir(old.absoluteFilePath()).removeRecursively();
        // A new name for each export keeps two exports apart. The archive sits beside the staging
        // folder, not in it, so it is never packed into itself.
        const QString exportFolder =
                base.filePath(QStringLiteral("export-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        staging = QDir(exportFolder).filePath(QStringLiteral("logs"));
        const QString archive = QDir(exportFolder).absoluteFilePath(QStringLiteral("logs_archive.zip"));
        // Read before the thread starts, so the worker holds copies and never touches the cubit.
        const QByteArray device = deviceInfo().toUtf8();
        const QString rootPath = root.absolutePath();
        // The copies and the archive are made off the main thread.
        auto failure = std::make_shared<std::exception_ptr>();
        // An exception can't leave the thread's function, so it is kept in failure and thrown
        // again after the wait.
        std::unique_ptr<QThread> worker(QThread::create([staging, archive, device, rootPath, failure] {
            try {
                for (const auto &s : sources) QDir().mkpath(QDir(staging).filePath(QString::fromLatin1(s[1])));
                QFile info(QDir(staging).filePath(QStringLiteral("device_info.txt")));
                if (!info.open(QIODevice::WriteOnly))
                    throw PlatformError(QStringLiteral("The device description failed"));
                info.write(device);
                info.close();
                for (const auto &s : sources) {
                    const QDir from(QDir(rootPath).filePath(QString::fromLatin1(s[0])));
                    if (!from.exists()) continue;
                    const QDir to(QDir(staging).filePath(QString::fromLatin1(s[1])));
                    for (const QFileInfo &f : from.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden))
                        if (!f.isSymLink()) QFile::copy(f.absoluteFilePath(), to.filePath(f.fileName()));
                }
                QFile::remove(archive);
                writeFolderZip(staging, archive);
            } catch (...) {
                *failure = std::current_exception();
            }
            // The staging copies go again, also after a failure.
            if (QDir(staging).removeRecursively())
                qDebug().noquote() << QStringLiteral("Временная директория успешно удалена");
            else qDebug().noquote() << QStringLiteral("Ошибка при удалении временной директории: ") + staging;
        }));
        worker->setObjectName(QStringLiteral("help-log-zip"));
        worker->start();
        // The calling thread's event loop goes on while the worker runs. After this only locals
        // are used, so no alive check is needed.
        co_await qCoro(worker.get()).waitForFinished();
        if (*failure) std::rethrow_exception(*failure);
        result = archive;
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Ошибка при создании ZIP файла: ") + QString::fromUtf8(e.what());
        result.reset();
    }
    // A second try, for when the worker's own removal did not succeed; staging is still empty if
    // the failure came before its path was set.
    if (!staging.isEmpty() && QDir(staging).exists()) QDir(staging).removeRecursively();
    co_return result;
}

// Returns true only after the copy succeeded. A cancelled dialog gives false without a message, a
// failed copy gives false with one.
QCoro::Task<bool> HelpSettingsCubit::saveArchive(QString archive) {
    const auto alive = lifetime();
    try {
        if (!mounted() || !_hooks.saveFileAs) co_return false;
        auto ask = _hooks.saveFileAs(helpText("settings_download_logs"), QFileInfo(archive).fileName());
        const QString target = co_await std::move(ask);
        if (target.isEmpty()) co_return false;
        // QFile::copy refuses to overwrite, so a file the user chose to replace has to go first.
        QFile::remove(target);
        if (!QFile::copy(archive, target)) throw PlatformError(QStringLiteral("The archive could not be saved"));
        co_return true;
    } catch (const std::exception &) {
        if (!*alive) co_return {};
        if (mounted() && _hooks.showError) _hooks.showError(helpText("settings_save_archive_failed"));
    }
    co_return false;
}

QCoro::Task<> HelpSettingsCubit::exportLogs(LogAction action) {
    const auto alive = lifetime();
    // The loading state also serves as the lock: a second call during an export returns at once.
    if (isClosed() || state().isLoading) co_return;
    emit(HelpSettingsState{true});
    try {
        auto build = createLogsArchive();
        const std::optional<QString> archive = co_await std::move(build);
        if (!*alive) co_return;
        if (mounted()) {
            if (!archive) {
                if (_hooks.showError) _hooks.showError(helpText("settings_archive_failed"));
            } else if (action == LogAction::download) {
                auto save = saveArchive(*archive);
                co_await std::move(save);
                if (!*alive) co_return;
            } else {
                bool composed = false;
                if (_hooks.composeMail) {
                    auto compose = _hooks.composeMail(*archive, _hooks.supportEmail);
                    composed = co_await std::move(compose);
                    if (!*alive) co_return;
                }
                // Mail falls back in steps: offer a download, save the archive, then open a
                // mailto: address. Declining the offer or not saving skips the remaining steps.
                if (!composed && mounted()) {
                    bool saveInstead = false;
                    if (_hooks.offerDownloadInstead) {
                        auto ask = _hooks.offerDownloadInstead();
                        saveInstead = co_await std::move(ask);
                        if (!*alive) co_return;
                    }
                    if (saveInstead && mounted()) {
                        auto save = saveArchive(*archive);
                        const bool saved = co_await std::move(save);
                        if (!*alive) co_return;
                        // Only explicit mailto: addresses are opened; when no mail program takes
                        // it, the snack bar names the address to write to.
                        if (saved && mounted()) {
                            const QString failed = helpText("settings_mail_failed_prefix") + _hooks.supportEmail +
                                    helpText("settings_mail_failed_suffix");
                            if (_hooks.openMailto)
                                _hooks.openMailto(QStringLiteral("mailto:") + _hooks.supportEmail,
                                                  [this, alive, failed](bool opened) {
                                                      // May run after the export has ended, so it checks
                                                      // the flag itself; the text was built beforehand and
                                                      // is held by value.
                                                      if (opened || !*alive || !mounted() || !_hooks.showError) return;
                                                      _hooks.showError(failed);
                                                  });
                            else if (_hooks.showError)
                                _hooks.showError(failed);
                        }
                    }
                }
            }
        }
    } catch (const std::exception &e) {
        if (!*alive) co_return;
        logger().error(QStringLiteral("Error with method _exportLogs() [HelpSettingsCubit]"),
                       QString::fromUtf8(e.what()));
        if (mounted() && _hooks.showError)
            _hooks.showError(action == LogAction::download ? helpText("settings_save_archive_failed")
                                                           : helpText("settings_mail_failed_prefix") +
                                             _hooks.supportEmail + helpText("settings_mail_failed_suffix"));
    }
    // Reached after success, cancel and failure alike, also when the screen is gone but the cubit
    // is still open; a loading state left on would block the next export.
    if (!isClosed()) emit(HelpSettingsState{false});
}

} // namespace vel
