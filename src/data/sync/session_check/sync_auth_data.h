#pragma once

// What a sync session needs of the stored identity, and the repair of a missing user uid from the
// server's VerifyUser answer.

#include "core/errors/errors.h"
#include "domain/models/auth/auth_data_snapshot.h"

#include <QCoroTask>
#include <QList>
#include <functional>
#include <QString>
#include <memory>
#include <optional>

namespace vel {

class AuthService;
class DiagnosticReport;
class SettingsService;
class SyncTimingLogger;
class UserStorage;

QString syncAuthDataFieldName(SyncAuthDataField field);

// Four flags read from the identity store at one moment; a value is present when not blank.
struct SyncAuthDataSnapshot {
    bool hasSessionId = false;
    bool hasLogin = false;
    bool hasCredential = false; // a password or a user token
    bool hasUserUid = false;

    static SyncAuthDataSnapshot read(const UserStorage &storage);
    // In the order sessionId, login, credential, userUid.
    QList<SyncAuthDataField> missingFields() const;
    bool isReadyForSync() const { return missingFields().isEmpty(); }
};

class MissingSyncAuthDataException : public AppError {
public:
    explicit MissingSyncAuthDataException(QList<SyncAuthDataField> missing);
    const QList<SyncAuthDataField> &missingFields() const { return _missing; }

private:
    QList<SyncAuthDataField> _missing;
};

class SyncAuthDataMismatchException : public AppError {
public:
    SyncAuthDataMismatchException() : AppError(QStringLiteral("SyncAuthDataMismatchException")) {}
};

class SyncAuthDataRepairException : public AppError {
public:
    explicit SyncAuthDataRepairException(std::optional<qint64> code);
    std::optional<qint64> errorCode() const { return _code; }

private:
    std::optional<qint64> _code;
};

// Restores a missing user uid from VerifyUser after checking that the answer is the same person.
class SyncAuthDataRepairer {
public:
    SyncAuthDataRepairer(AuthService *auth, UserStorage *storage, SettingsService *settings)
        : _auth(auth), _storage(storage), _settings(settings) {}

    // True when the uid was restored; false when nothing was missing. `accountOpen`, when given,
    // is asked after the server answered: an account that ended meanwhile gets nothing stored.
    QCoro::Task<bool> repairMissingUserUid(std::shared_ptr<DiagnosticReport> report, QString sessionId,
                                           std::shared_ptr<SyncTimingLogger> timing,
                                           std::function<bool()> accountOpen = {});

private:
    AuthService *_auth;
    UserStorage *_storage;
    SettingsService *_settings;
};

} // namespace vel
