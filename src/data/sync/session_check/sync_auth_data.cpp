/*
 * Reads which parts of the stored identity are present and, when the user uid alone is missing,
 * restores it from the server. A snapshot turns the stored values into flags and lists the missing
 * fields; the repairer returns early when that list is empty and throws when anything besides the
 * uid is in it. The server's uid is written last, after the comparisons with the stored login and
 * the stored employee record. The exception types tell apart missing fields, an answer with no
 * usable uid, and an answer about a different person.
 */
#include "data/sync/session_check/sync_auth_data.h"

#include "core/utils/logger/logger.h"
#include "data/services/auth_service/auth_service.h"
#include "data/storages/user_storage/user_storage.h"

#include <QStringList>

namespace vel {

namespace {
bool present(const std::optional<QString> &v) { return v && !v->trimmed().isEmpty(); }

QString missingText(const QList<SyncAuthDataField> &missing) {
    QStringList names;
    for (auto f : missing) names << syncAuthDataFieldName(f);
    return names.join(QStringLiteral(", "));
}
} // namespace

QString syncAuthDataFieldName(SyncAuthDataField field) {
    switch (field) {
    case SyncAuthDataField::sessionId: return QStringLiteral("sessionId");
    case SyncAuthDataField::login: return QStringLiteral("login");
    case SyncAuthDataField::credential: return QStringLiteral("credential");
    case SyncAuthDataField::userUid: return QStringLiteral("userUid");
    }
    // Reached only by a value outside the enumerators; the name is then a null string.
    return {};
}

SyncAuthDataSnapshot SyncAuthDataSnapshot::read(const UserStorage &storage) {
    SyncAuthDataSnapshot s;
    s.hasSessionId = present(storage.readSessionId());
    s.hasLogin = present(storage.readUserLogin());
    s.hasCredential = present(storage.readUserPassword()) || present(storage.readUserToken());
    s.hasUserUid = present(storage.readUserUid());
    return s;
}

QList<SyncAuthDataField> SyncAuthDataSnapshot::missingFields() const {
    QList<SyncAuthDataField> out;
    if (!hasSessionId) out << SyncAuthDataField::sessionId;
    if (!hasLogin) out << SyncAuthDataField::login;
    if (!hasCredential) out << SyncAuthDataField::credential;
    if (!hasUserUid) out << SyncAuthDataField::userUid;
    return out;
}

// The base class is initialised before the member, so the message is built from the list before it
// is moved away.
MissingSyncAuthDataException::MissingSyncAuthDataException(QList<SyncAuthDataField> missing)
    : AppError(QStringLiteral("MissingSyncAuthDataException(missingFields: ") + missingText(missing) +
               QLatin1Char(')')),
      _missing(std::move(missing)) {}

SyncAuthDataRepairException::SyncAuthDataRepairException(std::optional<qint64> code)
    : AppError(code ? QStringLiteral("SyncAuthDataRepairException(errorCode: %1)").arg(*code)
                    : QStringLiteral("SyncAuthDataRepairException")),
      _code(code) {}

QCoro::Task<bool> SyncAuthDataRepairer::repairMissingUserUid(std::shared_ptr<DiagnosticReport> report,
                                                             QString sessionId,
                                                             std::shared_ptr<SyncTimingLogger> timing,
                                                             std::function<bool()> accountOpen) {
    const SyncAuthDataSnapshot snapshot = SyncAuthDataSnapshot::read(*_storage);
    const auto missing = snapshot.missingFields();
    if (missing.isEmpty()) co_return false;
    logger().warning(QStringLiteral("Sync auth data is incomplete. Missing fields: ") + missingText(missing));
    // Only the uid can be restored here. With login and userUid both missing, for example, the
    // exception names both and no request is made.
    if (!(snapshot.hasSessionId && snapshot.hasLogin && snapshot.hasCredential))
        throw MissingSyncAuthDataException(missing);

    const QString login = _storage->readUserLogin().value_or(QString());
    auto call = _auth->verifyUser(login, std::nullopt, sessionId, _settings, timing, report);
    const VerifyUserResponse answer = co_await std::move(call);
    // Signed out while the server answered: the uid of the ended account is not stored.
    if (accountOpen && !accountOpen()) co_return false;
    if (answer.errorCode != 0) throw SyncAuthDataRepairException(answer.errorCode);

    const QString uid = answer.userid.trimmed();
    // An answer with error code 0 but a blank uid also fails, this time with no code to report.
    if (uid.isEmpty()) throw SyncAuthDataRepairException(std::nullopt);
    const QString loginLower = login.toLower();
    const std::optional<EmployeeResponse> own = _storage->readUserData();
    // A stored record with a blank e-mail gives nothing to compare, so this check is passed over.
    if (own && !own->email.trimmed().isEmpty() && own->email.trimmed().toLower() != loginLower)
        throw SyncAuthDataMismatchException();
    if (!answer.employees.isEmpty()) {
        bool found = false;
        for (const auto &e : answer.employees)
            if (e.email.trimmed().toLower() == loginLower) found = true;
        if (!found) throw SyncAuthDataMismatchException();
    }
    // Uids are compared without regard to case, so "ab12" and "AB12" count as the same person.
    if (own && !own->uidGlobal.trimmed().isEmpty() && own->uidGlobal.trimmed().toUpper() != uid.toUpper())
        throw SyncAuthDataMismatchException();
    auto write = _storage->writeUserUid(uid);
    co_await std::move(write);
    logger().info(QStringLiteral("Sync auth data repaired: userUid restored"));
    co_return true;
}

} // namespace vel
