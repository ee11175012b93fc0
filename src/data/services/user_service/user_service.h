#pragma once

// The client side of the sync server's action protocol for the sync, file and organisation
// actions, and the account actions that ride on the same endpoint. Every call is one request
// (plus the HTTP client's retries); the object keeps no state between calls.

#include "domain/models/auth/change_password/change_user_password_response.h"
#include "domain/models/change_board_owner_request/change_board_owner.h"
#include "domain/models/employees_management/employees_management.h"
#include "domain/models/employees_management/return_code_result.h"
#include "domain/models/get_session_changes/get_session_changes_response.h"
#include "domain/models/put_all_request/put_all_request.h"
#include "domain/models/put_all_response/put_all_response.h"
#include "domain/models/session_exist/session_exist_response.h"
#include "domain/models/upload_photo_response/upload_photo_response.h"

#include <QByteArray>
#include <functional>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <optional>

namespace vel {

class DiagnosticReport;
class SyncTimingLogger;

// The fixed text that names the desktop client to the servers: the first part of the
// User-Agent, the "system_name" of VerifyUser, CreateSession and createuser.
inline constexpr const char *kClientSystemName = "VeloraDesktopWindows";

// The run's diagnostics that a call writes into; both may be absent.
struct SyncRunDiagnostics {
    std::shared_ptr<DiagnosticReport> report;
    std::shared_ptr<SyncTimingLogger> timing;
};

// The body of a downloadfile answer, written as it arrived to a file of its own in the folder the
// caller named: moveTo() puts it in its place in one step (a reader never sees a part of it), and
// a body never moved is removed with the last copy of its answer.
class DownloadedBody {
public:
    DownloadedBody(QString path, qint64 size) : _path(std::move(path)), _size(size) {}
    ~DownloadedBody();
    DownloadedBody(const DownloadedBody &) = delete;
    DownloadedBody &operator=(const DownloadedBody &) = delete;

    qint64 size() const { return _size; }
    bool isEmpty() const { return _size == 0; }
    // The bytes themselves, for a small answer (a status text).
    QByteArray readAll() const;
    // Where the body waits until it is moved (empty once moved), for a look at what it holds.
    const QString &filePath() const { return _path; }
    // Replaces `target` (in the same folder tree) with the body; throws PlatformError.
    void moveTo(const QString &target);

private:
    QString _path; // empty once moved
    qint64 _size;
};

// The answer of downloadfile: status, headers and the body.
struct DownloadedFile {
    int statusCode = 0;
    QList<QPair<QString, QString>> headers;
    std::shared_ptr<DownloadedBody> body;
    qint64 size() const { return body ? body->size() : 0; }
    // The first value of a header (names compare without regard to case), or none.
    std::optional<QString> header(const QString &name) const {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
        return std::nullopt;
    }
};

// A PutAll answer read piece by piece while it arrives: the pieces of its text in order, then the
// end, which gives the answer. Its answer and failures are those of SyncAnswerDecoder::putAll.
class PutAllAnswerReader {
public:
    virtual ~PutAllAnswerReader() = default;
    virtual void feed(const char *data, std::size_t size) = 0;
    virtual PutAllResponse finish() = 0;
};

// Decoding of the three big answers (ProcessAll, PutAll, getsessionchanges) from their bytes. The
// sync layer installs a fast reader; the default goes through the ordinary JSON parser. A body
// that is not a JSON object of the record's shape throws DecodeError (a FormatError).
class SyncAnswerDecoder {
public:
    virtual ~SyncAnswerDecoder() = default;
    virtual ResponseProcessAll processAll(const QByteArray &body) const = 0;
    virtual PutAllResponse putAll(const QByteArray &body) const = 0;
    virtual GetSessionChangesResponse sessionChanges(const QByteArray &body) const = 0;
    // putAll for a body the caller holds alone: a reader may empty it as soon as it no longer
    // needs it, before the records are made (a sort's answer is a hundred megabytes). When the
    // answer does not decode, the body is left as it came.
    virtual PutAllResponse putAllTaking(QByteArray &body) const { return putAll(body); }
    // A reader of a PutAll answer while it arrives; none: the answer is read once it is whole.
    virtual std::unique_ptr<PutAllAnswerReader> putAllReader() const { return nullptr; }
};

class CancelToken;

// A PutAll request's text being written ahead (UserService::packPutAllAhead); its owner only holds it.
class PutAllTextAhead {
public:
    virtual ~PutAllTextAhead() = default;
};

class UserService {
public:
    virtual ~UserService() = default;

    // The token of the work under way that this service's requests are cancelled with when they
    // name none of their own (the sync run's, given by the sync service). Empty: none.
    virtual void followCancelToken(std::function<std::shared_ptr<CancelToken>()> source) { Q_UNUSED(source); }

    // ProcessAll; none when the server is unavailable (503 with an answer that does not decode).
    virtual QCoro::Task<std::optional<ResponseProcessAll>> processAllRequest(Json request, SyncRunDiagnostics diag) = 0;
    // PutAll; none under the same 503 rule.
    virtual QCoro::Task<std::optional<PutAllResponse>> putAllRequest(Json request, SyncRunDiagnostics diag) = 0;
    // The same for a request still in records: its text is written and compressed a record at a
    // time, never held whole (a sort's request is a hundred megabytes of text); the same bytes go.
    virtual QCoro::Task<std::optional<PutAllResponse>> putAllRequest(std::shared_ptr<const PutAllRequest> request,
                                                                     SyncRunDiagnostics diag) = 0;
    // The head of a request's text (up to its tasks: see put_all::writeTextHead) written and
    // compressed on a worker, while the lists after the tasks are still being built. Dropping it
    // stops that work. None: nothing is written ahead.
    virtual std::shared_ptr<PutAllTextAhead> packPutAllAhead(std::shared_ptr<const PutAllRequest> head) {
        Q_UNUSED(head);
        return nullptr;
    }
    // PutAll of a request whose head may have been written ahead: when the request's head is the
    // one written, only its tail is compressed after it; otherwise the whole text is written
    // again. The same bytes go either way.
    virtual QCoro::Task<std::optional<PutAllResponse>> putAllRequest(std::shared_ptr<const PutAllRequest> request,
                                                                     std::shared_ptr<PutAllTextAhead> ahead,
                                                                     SyncRunDiagnostics diag) {
        Q_UNUSED(ahead);
        return putAllRequest(std::move(request), std::move(diag));
    }
    virtual QCoro::Task<std::optional<GetSessionChangesResponse>> getSessionChanges(QString sessionId,
                                                                                    SyncRunDiagnostics diag) = 0;
    virtual QCoro::Task<> clearSessionChanges(QString sessionId, qint64 order, SyncRunDiagnostics diag) = 0;
    virtual QCoro::Task<SessionExistResponse> sessionExist(QString sessionId, SyncRunDiagnostics diag) = 0;
    virtual QCoro::Task<> sendAchievement(QString sessionId, QString awardUid, SyncRunDiagnostics diag) = 0;
    virtual QCoro::Task<UpdateEmpRoleResponse> updateEmpRole(Json request, SyncRunDiagnostics diag) = 0;
    virtual QCoro::Task<ReturnCodeResult> addEmpToOrg(Json request, SyncRunDiagnostics diag) = 0;
    // 1 when the server removed the member, 0 when it refused. Every failure is a GeneralError.
    virtual QCoro::Task<int> deleteEmpFromOrg(Json request, SyncRunDiagnostics diag) = 0;
    // uploadFile as a multipart form: the part "file" (the file at filePath, or an empty
    // "empty.txt"), then every field that has a value.
    virtual QCoro::Task<UploadPhotoResponse> sendFile(QList<QPair<QString, std::optional<QString>>> fields,
                                                      std::optional<QString> filePath, SyncRunDiagnostics diag) = 0;
    // downloadfile; none for status 519 (no such file), else the answer whatever its status. The
    // body is written to `folder` as it arrives, within the limit of its kind; an answer that
    // does not arrive whole leaves nothing there. A file whose record declares its size
    // (`declaredBytes` above 0) ends with an error at the first byte past that size.
    virtual QCoro::Task<std::optional<DownloadedFile>>
    downloadFile(Json request, QString folder, SyncRunDiagnostics diag, std::optional<qint64> declaredBytes) = 0;
    // A photo or a cover: no size is declared for them.
    QCoro::Task<std::optional<DownloadedFile>> downloadFile(Json request, QString folder, SyncRunDiagnostics diag) {
        return downloadFile(std::move(request), std::move(folder), std::move(diag), std::nullopt);
    }

    // Account actions. Owner changes raise every failure as a GeneralError with the cause.
    virtual QCoro::Task<ChangeBoardOwnerResponse> changeBoardOwner(Json request) = 0;
    virtual QCoro::Task<ReturnCodeResult> changeProjectOwner(Json request) = 0;
    // Never retried; fails with TimeoutError("changepassword") when not done within 20 s.
    virtual QCoro::Task<ChangeUserPasswordResponse> changePassword(Json request) = 0;
    // 1 when the request completed with any answer, 0 on any failure.
    virtual QCoro::Task<int> deleteAccount(QString sessionId) = 0;
};

} // namespace vel
