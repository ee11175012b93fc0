#pragma once

#include "data/services/user_service/user_service.h"

#include <memory>

namespace vel {

class DioClient;

// The ordinary decoder of the big answers: the JSON parser, then the records' own decoding.
class JsonAnswerDecoder final : public SyncAnswerDecoder {
public:
    ResponseProcessAll processAll(const QByteArray &body) const override;
    PutAllResponse putAll(const QByteArray &body) const override;
    GetSessionChangesResponse sessionChanges(const QByteArray &body) const override;
};

class UserServiceImpl final : public UserService {
public:
    // Talks to the sync action endpoint of the configuration through its own HTTP client (with
    // the application's logging interceptor). `decoder` reads the big answers; none: the JSON one.
    explicit UserServiceImpl(std::shared_ptr<const SyncAnswerDecoder> decoder = nullptr);
    // Tests and owners that bring their own client.
    UserServiceImpl(std::unique_ptr<DioClient> client, std::shared_ptr<const SyncAnswerDecoder> decoder);
    ~UserServiceImpl() override;

    void followCancelToken(std::function<std::shared_ptr<CancelToken>()> source) override;

    QCoro::Task<std::optional<ResponseProcessAll>> processAllRequest(Json request, SyncRunDiagnostics diag) override;
    QCoro::Task<std::optional<PutAllResponse>> putAllRequest(Json request, SyncRunDiagnostics diag) override;
    QCoro::Task<std::optional<PutAllResponse>> putAllRequest(std::shared_ptr<const PutAllRequest> request,
                                                             SyncRunDiagnostics diag) override;
    std::shared_ptr<PutAllTextAhead> packPutAllAhead(std::shared_ptr<const PutAllRequest> head) override;
    QCoro::Task<std::optional<PutAllResponse>> putAllRequest(std::shared_ptr<const PutAllRequest> request,
                                                             std::shared_ptr<PutAllTextAhead> ahead,
                                                             SyncRunDiagnostics diag) override;
    QCoro::Task<std::optional<GetSessionChangesResponse>> getSessionChanges(QString sessionId,
                                                                            SyncRunDiagnostics diag) override;
    QCoro::Task<> clearSessionChanges(QString sessionId, qint64 order, SyncRunDiagnostics diag) override;
    QCoro::Task<SessionExistResponse> sessionExist(QString sessionId, SyncRunDiagnostics diag) override;
    QCoro::Task<> sendAchievement(QString sessionId, QString awardUid, SyncRunDiagnostics diag) override;
    QCoro::Task<UpdateEmpRoleResponse> updateEmpRole(Json request, SyncRunDiagnostics diag) override;
    QCoro::Task<ReturnCodeResult> addEmpToOrg(Json request, SyncRunDiagnostics diag) override;
    QCoro::Task<int> deleteEmpFromOrg(Json request, SyncRunDiagnostics diag) override;
    QCoro::Task<UploadPhotoResponse> sendFile(QList<QPair<QString, std::optional<QString>>> fields,
                                              std::optional<QString> filePath, SyncRunDiagnostics diag) override;
    QCoro::Task<std::optional<DownloadedFile>> downloadFile(Json request, QString folder, SyncRunDiagnostics diag,
                                                            std::optional<qint64> declaredBytes) override;
    using UserService::downloadFile;

    QCoro::Task<ChangeBoardOwnerResponse> changeBoardOwner(Json request) override;
    QCoro::Task<ReturnCodeResult> changeProjectOwner(Json request) override;
    QCoro::Task<ChangeUserPasswordResponse> changePassword(Json request) override;
    QCoro::Task<int> deleteAccount(QString sessionId) override;

    // The largest answer of an action: what that kind of answer can hold.
    static qint64 answerLimitFor(const QString &action);
    // The PutAll time-outs for a compressed body size: {send, receive} in milliseconds.
    static std::pair<qint64, qint64> putAllTimeouts(qsizetype gzipBytes);
    // The largest PutAll answer to a request of `requestBytes` bytes of JSON text: the answer gives
    // back every record sent as the server now keeps it, so it grows with the request.
    static qint64 putAllAnswerLimit(qint64 requestBytes);
    // The limit of the whole password change.
    static constexpr qint64 kChangePasswordLimitMs = 20'000;

private:
    std::unique_ptr<DioClient> _client;
    std::shared_ptr<const SyncAnswerDecoder> _decoder;
};

} // namespace vel
