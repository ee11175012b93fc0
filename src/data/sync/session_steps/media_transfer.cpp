/*
 * Moves attachments, board covers and user photos between the files folder and the server, and
 * keeps the matching database rows in step with the files. The senders upload the files named in
 * the ResponseProcessAll answer and write the columns the server sends back through
 * applyChangeObjects. The downloaders ask for one picture at a time, put it at the path photoPath
 * derives from a uid, and store the usn from the response header. downloadPhotos is the entry for
 * all downloads: covers first, then user photos between two avatar loading signals. A failed item
 * in a download loop is recorded and the loop goes on, while a failed upload ends its whole step.
 * An async::Abandoned raised during a transfer is passed on at once and is not recorded.
 */
#include "data/sync/session_steps/media_transfer.h"

#include "core/async/abandoned.h"
#include "core/helpers/safe_path.h"
#include "core/utils/images/scaled_picture.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/schema.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/service_helpers/db_reads.h"
#include "data/services/user_service/action_call.h"
#include "domain/models/download_photo_request/download_photo_request.h"
#include "domain/models/upload_photo_request/upload_photo_request.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace vel {

namespace {

// Joins two lists without repeats, and each entry keeps the place where it was first met. The set
// answers the membership test, while the list holds the order.
QStringList uniqueInOrder(const QStringList &a, const QStringList &b = {}) {
    QStringList out;
    QSet<QString> seen;
    for (const auto &list : {a, b})
        for (const auto &u : list)
            if (!seen.contains(u)) {
                seen.insert(u);
                out << u;
            }
    return out;
}

void startStep(const SyncRunDiagnostics &diag, const QString &name, const QString &label, const QString &group) {
    action::startStep(diag, name, label, group);
}

// A missing header gives nullopt, and the callers then write no row. A header that is present must
// be a whole number once trimmed, so " 12 " gives 12 and "12a" throws. Without the ok test such
// text would be stored as usn 0, because toLongLong answers 0 on failure.
std::optional<qint64> usnHeader(const DownloadedFile &file) {
    auto h = file.header(QStringLiteral("foto_usn_entity"));
    if (!h) return std::nullopt;
    bool ok = false;
    const qint64 v = h->trimmed().toLongLong(&ok);
    if (!ok) throw FormatError(QStringLiteral("foto_usn_entity is not a decimal integer"));
    return v;
}

Json toJson(const DownloadPhotoRequest &r) { return r.toJson(); }

// A downloaded photo takes the place of the old one in one step. No answer, an empty one or bytes
// that are no picture leave no file at the photo's place (an old photo there goes): the default
// picture shows, and every file there is a picture. Answers whether the place changed: a place
// that held no photo and gets none shows the default picture as before.
bool placePhoto(const QString &path, const std::optional<DownloadedFile> &file) {
    if (file && !file->body->isEmpty()) {
        // The check runs on the downloaded file before the move, so bytes that are no picture
        // never reach the photo's place.
        if (isPictureFile(file->body->filePath())) {
            file->body->moveTo(path);
            return true;
        }
        logger().warning(
                QStringLiteral("A downloaded photo is no picture (%1 bytes); it is not kept").arg(file->body->size()));
    }
    if (!QFileInfo::exists(path)) return false;
    // The throw also keeps the caller from its usn write, so no new usn is stored while the old
    // photo is still on disk.
    if (!QFile::remove(path))
        throw PlatformError(QStringLiteral("Could not remove the photo ") + QFileInfo(path).fileName());
    return true;
}

// Turns the request into the name and text pairs that sendFile takes. A null stays nullopt and
// does not become the text "null", a string goes without its JSON quotes, and other values go as
// their JSON text, so the number 7 becomes "7".
QList<QPair<QString, std::optional<QString>>> formFields(const UploadPhotoRequest &r) {
    QList<QPair<QString, std::optional<QString>>> out;
    const Json j = r.toJson();
    for (auto it = j.begin(); it != j.end(); ++it)
        out.push_back({QString::fromStdString(it.key()),
                       it->is_null()
                               ? std::nullopt
                               : std::optional<QString>(it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                                        : QString::fromStdString(it->dump()))});
    return out;
}

} // namespace

// Decides whether a stored or received path may be used as a file of the files folder. The folder
// itself does not count, and both sides are cleaned before they are compared: with the folder
// "/files", the path "/files/a.png" can pass, but "/files/." and "/files/x/.." are refused.
bool MediaTransfer::insideFolder(const QString &path) const {
    return !path.isEmpty() && safe_path::isInside(_ctx.filesFolder, path) &&
            QDir::cleanPath(path) != QDir::cleanPath(_ctx.filesFolder);
}

// The uid and the name come from the server's answer and from the database, so each is checked as
// its own kind of path part. sendPhotos treats a nullopt in the same way as a missing file.
std::optional<QString> MediaTransfer::attachmentPath(const QString &fileUid, const QString &fileName) const {
    return safe_path::join(_ctx.filesFolder, fileUid, safe_path::Kind::Uid, fileName, safe_path::Kind::Name);
}

// Board covers and user photos share this layout: one uid has one place, "<uid>.png" directly in
// the files folder, however the picture was asked for. The uid is tested before the suffix is
// added, since the join only checks the finished name. Callers must test the result before they
// use it.
std::optional<QString> MediaTransfer::photoPath(const QString &uid) const {
    if (!safe_path::isUidShaped(uid)) return std::nullopt;
    return safe_path::join(_ctx.filesFolder, uid + QStringLiteral(".png"), safe_path::Kind::Name);
}

// Writes the columns the server names into the row whose keyColumn equals key. Each column is an
// UPDATE of its own, awaited before the next, so the changes are not one transaction, and if a
// column appears in two maps the later value stays. The arguments are taken by value because the
// coroutine still needs them after it has been suspended.
QCoro::Task<> MediaTransfer::applyChangeObjects(QString table, QString keyColumn, QString key, QList<TextMap> changes) {
    for (const auto &map : changes) {
        for (const auto &[column, value] : map.entries()) {
            // The answer names columns; only the table's own columns are written.
            if (!schema::isKnownColumn(table, column) || column == keyColumn) continue;
            // An empty value passes, so the server can clear a stored path. Any other value must
            // lie inside the files folder, because sendBoardCover later opens and removes files at
            // the path it reads from the row.
            if (column == QLatin1String("pathToFile") && !value.isEmpty() && !insideFolder(value)) continue;
            // SQL cannot bind a column name, so it becomes part of the statement text, and the
            // schema test above limits it to known columns. The value and the key are bound. The
            // key column is skipped as well, since after a changed key the following updates would
            // no longer find the row.
            const QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + column +
                    QStringLiteral(" = ? WHERE ") + keyColumn + QStringLiteral(" = ?");
            // The binding is copied by name: clang 14 cannot capture a structured binding.
            auto job = _ctx.database->queue().addOffLoop([sql, text = value, key](sqlite::Connection &c) {
                c.execute(sql, {text, key});
            });
            co_await std::move(job);
        }
    }
}

// Uploads the requested attachments in the server's order, each as a diagnostics step of its own.
// The first failure is kept, its step is closed and the remaining files are not sent; the code
// after the loop then decides whether the failure is dropped or thrown.
QCoro::Task<> MediaTransfer::sendPhotos(ResponseProcessAll answer) {
    const auto &creds = _ctx.credentials;
    std::exception_ptr failure;
    for (const auto &fileUid : answer.filesResponse.listSendObjects) {
        const QString step = QStringLiteral("sendPhotos");
        startStep(_ctx.diag, step, QStringLiteral("Подготовка и применение файлов"), QStringLiteral("apply"));
        try {
            // After every write queued before it, never inside an apply's open transaction.
            auto reading = _ctx.database->read([fileUid](sqlite::Connection &db) {
                // Card_files is asked only when Task_files has no row, so for a uid found in both
                // the task's row supplies the name, the creator and the usn.
                DbRows found = db.query(QStringLiteral("SELECT * FROM Task_files WHERE fileUid = ?"), {fileUid});
                if (found.empty())
                    found = db.query(QStringLiteral("SELECT * FROM Card_files WHERE fileUid = ?"), {fileUid});
                return found;
            });
            const DbRows rows = co_await std::move(reading);
            // A uid without a row here has nothing to send and is no error. The continue jumps
            // over the completeStep at the end of the loop body, so the step is closed here.
            if (rows.empty()) {
                action::completeStep(_ctx.diag, step);
                continue;
            }
            const DbRow &row = rows.front();
            const auto path = attachmentPath(fileUid, row.value("fileName").textOr());
            // A row whose file is gone is a failure, unlike a missing row, and it stops the loop.
            if (!path || !QFileInfo::exists(*path))
                throw NotFoundError(QStringLiteral("The attachment file is missing"));
            const auto request =
                    UploadPhotoRequest::forFile(creds.sessionId, creds.login, creds.password, fileUid,
                                                row.value("creatorEmail").textOr(), row.value("usn").intOr());
            auto upload = _ctx.userService->sendFile(formFields(request), *path, _ctx.diag);
            const UploadPhotoResponse response = co_await std::move(upload);
            auto apply = applyChangeObjects(QStringLiteral("Files"), QStringLiteral("uid"), fileUid,
                                            response.listChangeObjects);
            co_await std::move(apply);
        } catch (const async::Abandoned &) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        // Closed before the break, so the step of a failed upload does not stay open.
        action::completeStep(_ctx.diag, step);
        if (failure) break;
    }
    if (!failure) co_return;
    _ctx.record(failure, QStringLiteral("SyncHelper._sendPhotos"));
    _ctx.monitorError(QStringLiteral("Error with method _isolateSendPhotos() [SyncIsolateHelper]"),
                      action::errorText(failure), QStringLiteral("Error"));
    // Recording and monitoring come before this test, so a skippable transport failure is still
    // reported, but the caller sees a normal return. Other failures reach the caller as a
    // GeneralError that carries the original text.
    if (isSkippableTransportFailure(failure)) co_return;
    if (isTransportFailure(failure)) logTransportException(_ctx, failure, QStringLiteral("isolateSendPhotos"));
    if (_ctx.logger) _ctx.logger->logError();
    throw GeneralError(QStringLiteral("Error in _isolateSendPhotos [SyncIsolateHelper] ") + action::errorText(failure) +
                       QLatin1Char(' '));
}

// One diagnostics step spans all covers here, unlike sendPhotos. The first failure leaves the
// loop, so the covers after it are not sent in this run.
QCoro::Task<> MediaTransfer::sendBoardCover(ResponseProcessAll answer) {
    const auto &creds = _ctx.credentials;
    const QString step = QStringLiteral("SyncHelper._sendBoardCover.local");
    startStep(_ctx.diag, step, QStringLiteral("Подготовка и применение обложек"), QStringLiteral("media"));
    std::exception_ptr failure;
    try {
        QStringList changedHere;
        // Rows with usn 0 are uploaded whether or not the server asked for them. If the server
        // lists b1 and b2 and the rows with usn 0 are b2 and b3, uniqueInOrder gives b1, b2, b3,
        // so b2 is sent once.
        auto changed = readRows(*_ctx.database, QStringLiteral("SELECT uid FROM Board_photo WHERE usn = ?"), {0});
        const DbRows changedRows = co_await std::move(changed);
        for (const auto &r : changedRows) changedHere << r.value("uid").textOr();
        for (const auto &boardUid : uniqueInOrder(answer.boardPhotosResponse.listSendObjects, changedHere)) {
            auto reading =
                    readRows(*_ctx.database, QStringLiteral("SELECT * FROM Board_photo WHERE uid = ?"), {boardUid});
            const DbRows rows = co_await std::move(reading);
            if (rows.empty()) continue;
            const DbRow &row = rows.front();
            const QString stored = row.value("pathToFile").textOr();
            // Only a file inside the files folder is ever sent.
            std::optional<QString> file;
            if (insideFolder(stored) && QFileInfo::exists(stored)) file = stored;
            const auto request = UploadPhotoRequest::forBoardCover(creds.sessionId, creds.login, creds.password,
                                                                   boardUid, row.value("usn").intOr());
            // The request goes out even without a file: when the stored path is empty, outside the
            // folder or has no file behind it, sendFile gets nullopt in place of a path.
            auto upload = _ctx.userService->sendFile(formFields(request), file, _ctx.diag);
            const UploadPhotoResponse response = co_await std::move(upload);
            auto apply = applyChangeObjects(QStringLiteral("Board_photo"), QStringLiteral("uid"), boardUid,
                                            response.listChangeObjects);
            co_await std::move(apply);
            // The delete list is acted on only when it has exactly one entry. Every string value
            // in that entry is taken as a board uid, whatever its key is called, and values of
            // other types are passed over.
            if (response.listDeleteObjects.size() == 1) {
                const Json &entry = response.listDeleteObjects.front().json();
                for (auto it = entry.begin(); it != entry.end(); ++it) {
                    if (!it->is_string()) continue;
                    const QString uid = QString::fromStdString(it->get<std::string>());
                    // The row is read before it is deleted, because it is the only source of the
                    // cover's path. The file goes after the row, and only if it lies inside the
                    // files folder. A uid without a row changes nothing.
                    auto photos =
                            readRows(*_ctx.database, QStringLiteral("SELECT * FROM Board_photo WHERE uid = ?"), {uid});
                    const DbRows photoRows = co_await std::move(photos);
                    for (const auto &photo : photoRows) {
                        auto job = _ctx.database->queue().addOffLoop([uid](sqlite::Connection &c) {
                            c.execute(QStringLiteral("DELETE FROM Board_photo WHERE uid = ?"), {uid});
                        });
                        co_await std::move(job);
                        const QString path = photo.value("pathToFile").textOr();
                        if (insideFolder(path) && QFileInfo::exists(path)) QFile::remove(path);
                    }
                }
            }
        }
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    action::completeStep(_ctx.diag, step);
    if (!failure) co_return;
    _ctx.record(failure, QStringLiteral("SyncHelper._sendBoardCover"));
    _ctx.monitorError(QStringLiteral("Error with method _isolateSendBoardCover() [SyncIsolateHelper]"),
                      action::errorText(failure), QStringLiteral("Error"));
    // The same rule as in sendPhotos: a skippable transport failure has been reported by now and
    // ends the step quietly, and the rest are thrown.
    if (isSkippableTransportFailure(failure)) co_return;
    if (isTransportFailure(failure)) logTransportException(_ctx, failure, QStringLiteral("isolateSendBoardCover"));
    if (_ctx.logger) _ctx.logger->logError();
    throw GeneralError(QStringLiteral("Error in _isolateSendBoardCover [SyncIsolateHelper] ") +
                       action::errorText(failure) + QLatin1Char(' '));
}

// Each board is handled on its own, so a bad uid or a failed download is recorded and the next
// board still gets its turn. The signal goes out once after the loop, and only if some cover
// appeared or disappeared.
QCoro::Task<> MediaTransfer::downloadBoardCover(QStringList boardUids) {
    const auto &creds = _ctx.credentials;
    const QString step = QStringLiteral("SyncHelper._downloadBoardCover.local");
    startStep(_ctx.diag, step, QStringLiteral("Применение обложек досок"), QStringLiteral("media"));
    bool changed = false;
    for (const auto &boardUid : boardUids) {
        try {
            const auto path = photoPath(boardUid);
            if (!path) throw ArgumentError(QStringLiteral("A board uid is not a plain name"));
            DownloadPhotoRequest request{.sessionUid = creds.sessionId,
                                         .login = creds.login,
                                         .password = creds.password,
                                         .fileUid = std::nullopt,
                                         .photoUid = boardUid,
                                         .photoLogin = std::nullopt};
            auto download = _ctx.userService->downloadFile(toJson(request), _ctx.filesFolder, _ctx.diag);
            const std::optional<DownloadedFile> file = co_await std::move(download);
            // No answer leaves the old cover and its row as they are. placePhoto, used for the
            // user photos, removes the old file in that case.
            if (!file) continue;
            QString stored;
            if (!file->body->isEmpty()) {
                // This must be asked before moveTo, since afterwards a file is there either way. A
                // cover that replaces an older one does not set the flag; it only has its cached
                // image dropped.
                if (!QFileInfo::exists(*path)) changed = true;
                file->body->moveTo(*path);
                // The new cover has the same path as the old one, so an image cached under that
                // path would no longer match the file. The callback is optional.
                if (_ctx.evictImage) _ctx.evictImage(*path);
                stored = *path;
            }
            // An answer with an empty body still gets a row: stored is empty then, so the new usn
            // is kept with no path, and the old file is removed below. Without the header the row
            // stays untouched, but the file is still replaced or removed.
            if (auto usn = usnHeader(*file)) {
                DbRow row{{"uid", boardUid}, {"usn", *usn}, {"pathToFile", stored}};
                auto job = _ctx.database->queue().addOffLoop([row](sqlite::Connection &c) {
                    c.execute(QStringLiteral(
                                      "INSERT OR REPLACE INTO Board_photo (uid, usn, pathToFile) VALUES (?, ?, ?)"),
                              {row.value("uid"), row.value("usn"), row.value("pathToFile")});
                });
                co_await std::move(job);
            }
            if (file->body->isEmpty() && QFileInfo::exists(*path)) {
                QFile::remove(*path);
                if (_ctx.evictImage) _ctx.evictImage(*path);
                changed = true;
            }
        } catch (const async::Abandoned &) {
            throw;
        } catch (...) {
            _ctx.record(std::current_exception(), QStringLiteral("SyncHelper._downloadBoardCover"));
        }
    }
    try {
        if (changed) {
            auto s = _ctx.send(UpdateBoardPhotoSignal{});
            co_await std::move(s);
        }
    } catch (...) {
        // Unlike a failure in the loop, a failed signal ends the method. The step is closed here
        // because the rethrow never reaches the last line.
        _ctx.record(std::current_exception(), QStringLiteral("SyncHelper._downloadBoardCover"));
        action::completeStep(_ctx.diag, step);
        throw;
    }
    action::completeStep(_ctx.diag, step);
}

// Asks for the user's own photo only while User_photos has no row for that uid. Once a usn has
// been stored, later calls end after the query.
QCoro::Task<> MediaTransfer::downloadCurrentUserPhoto() {
    const auto &creds = _ctx.credentials;
    const QString step = QStringLiteral("SyncHelper._downloadCurrentUserPhoto.local");
    startStep(_ctx.diag, step, QStringLiteral("Применение фото пользователя"), QStringLiteral("media"));
    DbRows own;
    try {
        auto reading =
                readRows(*_ctx.database, QStringLiteral("SELECT * FROM User_photos WHERE uid = ?"), {creds.userUid});
        own = co_await std::move(reading);
    } catch (...) {
        // A failed read is thrown on to downloadPhotos, whereas a failed download further down is
        // only recorded. The step has to be closed on this path too.
        action::completeStep(_ctx.diag, step);
        throw;
    }
    if (!own.empty()) {
        action::completeStep(_ctx.diag, step);
        co_return;
    }
    try {
        const auto path = photoPath(creds.userUid);
        if (!path) throw ArgumentError(QStringLiteral("The user uid is not a plain name"));
        DownloadPhotoRequest request{.sessionUid = creds.sessionId,
                                     .login = creds.login,
                                     .password = creds.password,
                                     .fileUid = std::nullopt,
                                     .photoUid = std::nullopt,
                                     .photoLogin = creds.login};
        auto download = _ctx.userService->downloadFile(toJson(request), _ctx.filesFolder, _ctx.diag);
        const std::optional<DownloadedFile> file = co_await std::move(download);
        const bool changed = placePhoto(*path, file);
        if (changed && _ctx.evictImage) _ctx.evictImage(*path);
        // The row depends on the header alone, not on whether a picture was kept. An empty answer
        // with a usn therefore also gets a row, and the photo is not asked for again by this
        // method.
        if (file)
            if (auto usn = usnHeader(*file)) {
                const QString uid = creds.userUid, p = *path;
                const qint64 v = *usn;
                auto job = _ctx.database->queue().addOffLoop([uid, v, p](sqlite::Connection &c) {
                    c.execute(QStringLiteral(
                                      "INSERT OR REPLACE INTO User_photos (uid, usn, pathToFile) VALUES (?, ?, ?)"),
                              {uid, v, p});
                });
                co_await std::move(job);
            }
        // No photo there before and none now (an account without one, asked again each session):
        // the views show the default picture as they did, and nothing reloads.
        if (changed) {
            auto s = _ctx.send(UpdateEmployeePhotoSignal{{creds.userUid}});
            co_await std::move(s);
        }
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        _ctx.record(std::current_exception(), QStringLiteral("SyncHelper._downloadCurrentUserPhoto"));
    }
    action::completeStep(_ctx.diag, step);
}

// Asks for photos by login but stores them by uid, so a picture lands in the same place as one
// fetched by downloadEmpsPhotos. Failures are recorded per login and do not stop the rest.
QCoro::Task<> MediaTransfer::downloadUserPhotos(QStringList logins) {
    const auto &creds = _ctx.credentials;
    const QString step = QStringLiteral("SyncHelper._downloadUserPhotos.local");
    startStep(_ctx.diag, step, QStringLiteral("Применение фото пользователей"), QStringLiteral("media"));
    QStringList rewritten;
    for (const auto &login : logins) {
        try {
            DownloadPhotoRequest request{.sessionUid = creds.sessionId,
                                         .login = login,
                                         .password = creds.password,
                                         .fileUid = std::nullopt,
                                         .photoUid = std::nullopt,
                                         .photoLogin = login};
            auto download = _ctx.userService->downloadFile(toJson(request), _ctx.filesFolder, _ctx.diag);
            const std::optional<DownloadedFile> file = co_await std::move(download);
            auto reading = readRows(*_ctx.database, QStringLiteral("SELECT uid FROM Users WHERE login = ?"), {login});
            const DbRows users = co_await std::move(reading);
            // A login that matches no local user has no uid to build a path from, so its download
            // is dropped without a record in the log. An empty or badly formed uid is passed over
            // in the same way below.
            if (users.empty()) continue;
            const QString uid = users.front().value("uid").textOr();
            const auto path = photoPath(uid);
            if (uid.isEmpty() || !path) continue;
            if (placePhoto(*path, file)) {
                if (_ctx.evictImage) _ctx.evictImage(*path);
                rewritten << uid;
            }
            if (file)
                if (auto usn = usnHeader(*file)) {
                    // The delete is awaited before the insert is queued. In the other order it
                    // would take the new row away as well.
                    auto del = _ctx.database->queue().addOffLoop([uid](sqlite::Connection &c) {
                        c.execute(QStringLiteral("DELETE FROM User_photos WHERE uid = ?"), {uid});
                    });
                    co_await std::move(del);
                    const QString p = *path;
                    const qint64 v = *usn;
                    auto ins = _ctx.database->queue().addOffLoop([uid, v, p](sqlite::Connection &c) {
                        c.execute(QStringLiteral(
                                          "INSERT OR REPLACE INTO User_photos (uid, usn, pathToFile) VALUES (?, ?, ?)"),
                                  {uid, v, p});
                    });
                    co_await std::move(ins);
                }
        } catch (const async::Abandoned &) {
            throw;
        } catch (...) {
            _ctx.record(std::current_exception(), QStringLiteral("SyncHelper._downloadUserPhotos"));
        }
    }
    // One signal names all users whose place changed. Those who had no photo and got none are not
    // in the list, and an empty list sends nothing.
    if (!rewritten.isEmpty()) {
        auto s = _ctx.send(UpdateEmployeePhotoSignal{rewritten});
        co_await std::move(s);
    }
    action::completeStep(_ctx.diag, step);
}

// Works like downloadUserPhotos, but the list already holds uids, so no lookup in Users is needed
// and the path is checked before anything is requested. A badly formed uid counts as an error here
// and is recorded, while the other uids go on.
QCoro::Task<> MediaTransfer::downloadEmpsPhotos(QStringList uids) {
    const auto &creds = _ctx.credentials;
    const QString step = QStringLiteral("SyncHelper._downloadEmpsPhotos.local");
    startStep(_ctx.diag, step, QStringLiteral("Применение фото сотрудников"), QStringLiteral("media"));
    QStringList rewritten;
    for (const auto &uid : uids) {
        try {
            const auto path = photoPath(uid);
            if (!path) throw ArgumentError(QStringLiteral("A photo uid is not a plain name"));
            DownloadPhotoRequest request{.sessionUid = creds.sessionId,
                                         .login = creds.login,
                                         .password = creds.password,
                                         .fileUid = std::nullopt,
                                         .photoUid = uid,
                                         .photoLogin = std::nullopt};
            auto download = _ctx.userService->downloadFile(toJson(request), _ctx.filesFolder, _ctx.diag);
            const std::optional<DownloadedFile> file = co_await std::move(download);
            if (placePhoto(*path, file)) {
                if (_ctx.evictImage) _ctx.evictImage(*path);
                rewritten << uid;
            }
            // The usn is stored for every answer that carries one, even if its bytes were no
            // picture and placePhoto left no file at the path.
            if (file)
                if (auto usn = usnHeader(*file)) {
                    const QString p = *path;
                    const qint64 v = *usn;
                    auto job = _ctx.database->queue().addOffLoop([uid, v, p](sqlite::Connection &c) {
                        c.execute(QStringLiteral(
                                          "INSERT OR REPLACE INTO User_photos (uid, usn, pathToFile) VALUES (?, ?, ?)"),
                                  {uid, v, p});
                    });
                    co_await std::move(job);
                }
        } catch (const async::Abandoned &) {
            throw;
        } catch (...) {
            _ctx.record(std::current_exception(), QStringLiteral("SyncHelper._downloadEmpsPhotos"));
        }
    }
    if (!rewritten.isEmpty()) {
        auto s = _ctx.send(UpdateEmployeePhotoSignal{rewritten});
        co_await std::move(s);
    }
    action::completeStep(_ctx.diag, step);
}

// Runs the four downloads one after another under a step of its own, while each of them also opens
// and closes its own. Failures of single pictures have been absorbed by then, so what arrives here
// is, for example, a failed read of User_photos or a signal that could not be sent.
QCoro::Task<> MediaTransfer::downloadPhotos(ResponseProcessAll answer) {
    const QString step = QStringLiteral("SyncHelper._downloadPhotos.local");
    startStep(_ctx.diag, step, QStringLiteral("Применение файлов задач и карточек"), QStringLiteral("media"));
    std::exception_ptr failure;
    try {
        // Covers come before the loading signal, so the avatar loading state does not include
        // them. If this call throws, the user photos are not asked for and neither loading signal
        // is sent.
        auto covers = downloadBoardCover(boardCoversToDownload(answer.boardPhotosResponse));
        co_await std::move(covers);
        auto on = _ctx.send(AvatarLoadingSignal{true});
        co_await std::move(on);
        try {
            auto own = downloadCurrentUserPhoto();
            co_await std::move(own);
            auto users = downloadUserPhotos(answer.userPhotosResponse.listNeedDownloadObjects);
            co_await std::move(users);
            auto emps = downloadEmpsPhotos(employeePhotosToDownload(answer.empsPhotosResponse));
            co_await std::move(emps);
        } catch (const async::Abandoned &) {
            throw;
        } catch (...) {
            // Held back instead of thrown, so that the signal that ends the loading state is still
            // sent. A throw from one of the three downloads skips those after it.
            failure = std::current_exception();
        }
        auto off = _ctx.send(AvatarLoadingSignal{false});
        co_await std::move(off);
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        // If ending the loading state fails as well, the earlier failure stays the one that is
        // reported.
        if (!failure) failure = std::current_exception();
    }
    action::completeStep(_ctx.diag, step);
    // There is no test for skippable transport failures as in the two senders: whatever failure is
    // left here is recorded and thrown as a GeneralError.
    if (!failure) co_return;
    _ctx.record(failure, QStringLiteral("SyncHelper._downloadPhotos"));
    _ctx.monitorError(QString::fromLatin1(kPhotoDownloadFailureMarker), action::errorText(failure),
                      QStringLiteral("Error"));
    if (_ctx.logger) _ctx.logger->logError();
    throw GeneralError(QStringLiteral("Error in ") + QString::fromLatin1(kPhotoDownloadFailureMarker) +
                       QStringLiteral(" [SyncIsolateHelper] ") + action::errorText(failure));
}

} // namespace vel
