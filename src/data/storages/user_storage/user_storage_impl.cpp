/*
 * Divides the signed-in identity between two stores: the password, tokens and session id go to the
 * secret store, the rest to the preferences. The login ties them together: writeUserLogin puts a
 * copy in each store, and readProtected compares the copies before it gives out a secret. Clearing
 * empties both stores apart from the preferences on the keep-list.
 */
#include "data/storages/user_storage/user_storage_impl.h"

#include "core/errors/errors.h"
#include "core/utils/logger/logger.h"

namespace vel {

using namespace UserStorageKeys;

UserStorageImpl::UserStorageImpl(std::shared_ptr<PreferencesStore> prefs, std::shared_ptr<SecretStore> secrets)
    : _prefs(std::move(prefs)), _secrets(std::move(secrets)) {}

namespace {
// Makes " Admin" and "admin" the same login, so a difference in case or outer spaces does not lock
// a user out of the stored session.
QString sameLogin(const QString &login) { return login.trimmed().toLower(); }
} // namespace

std::optional<QString> UserStorageImpl::readUserLogin() const { return _prefs->getString(userLogin); }
QCoro::Task<bool> UserStorageImpl::writeUserLogin(const QString &login) {
    // The protected values from now on belong to this login (a sign-in writes them just before).
    auto owner = _secrets->write(secretsLogin, login);
    // Both writes are under way before the first wait. If just one of them succeeds, the two
    // copies may differ, and readProtected then answers none.
    auto stored = _prefs->setString(userLogin, login);
    const bool ownerStored = co_await std::move(owner);
    const bool loginStored = co_await std::move(stored);
    // Each result is awaited into its own variable first; awaiting inside the && would skip the
    // second wait when the first write failed.
    co_return ownerStored &&loginStored;
}

std::optional<QString> UserStorageImpl::readProtected(const QString &key) const {
    // Values stored for another account than this profile's are never used: a keychain that two
    // profiles once shared may hold the other's session. Sign-in is asked again instead.
    const std::optional<QString> owner = _secrets->read(secretsLogin);
    // With no owner recorded there is nothing to compare, and the value is returned as the secret
    // store gives it.
    if (owner) {
        const std::optional<QString> login = readUserLogin();
        // A profile without a login counts as a mismatch too, so secrets that still have an owner
        // entry stay unread while nobody is signed in.
        if (!login || sameLogin(*owner) != sameLogin(*login)) {
            // exchange returns the previous value, so the first mismatch logs and later ones on
            // this object stay quiet, even after another sign-in.
            if (!_ownerMismatchLogged.exchange(true))
                logger().warning(QStringLiteral("The stored session belongs to another account than this profile's; "
                                                "it is not used"));
            return std::nullopt;
        }
    }
    return _secrets->read(key);
}

std::optional<QString> UserStorageImpl::readUserPassword() const { return readProtected(userPassword); }
// Leaves the owner entry alone, as the other secret writers do. When the account changes,
// writeUserLogin has to follow, or readProtected still compares with the former login.
QCoro::Task<bool> UserStorageImpl::writeUserPassword(const QString &password) {
    return _secrets->write(userPassword, password);
}

std::optional<QString> UserStorageImpl::readUserToken() const { return readProtected(userToken); }
QCoro::Task<bool> UserStorageImpl::writeUserToken(const QString &token) { return _secrets->write(userToken, token); }

std::optional<QString> UserStorageImpl::readSessionId() const { return readProtected(sessionId); }
QCoro::Task<bool> UserStorageImpl::writeSessionId(const QString &id) { return _secrets->write(sessionId, id); }

std::optional<QString> UserStorageImpl::readUserUid() const { return _prefs->getString(userUid); }
QCoro::Task<bool> UserStorageImpl::writeUserUid(const QString &uid) {
    // "ab-1f" is stored as "AB-1F", so comparisons with the value read back must use upper case.
    return _prefs->setString(userUid, uid.toUpper());
}

std::optional<EmployeeResponse> UserStorageImpl::readUserData() const {
    const auto text = _prefs->getString(userData);
    if (!text) return std::nullopt;
    Json json;
    try {
        json = Json::parse(text->toStdString());
    } catch (const nlohmann::json::exception &) {
        // Turns the JSON library's exception into the project's own error type. Empty text ends
        // here as well, since it is not valid JSON.
        throw FormatError(QStringLiteral("Stored user record is not JSON"));
    }
    return EmployeeResponse::fromJson(json);
}

QCoro::Task<bool> UserStorageImpl::writeUserData(const EmployeeResponse &user) {
    return _prefs->setString(userData, QString::fromStdString(user.toJson().dump()));
}

// Kept as {"email_director": text, "registration_date": text}, each key only when known.
std::optional<OrganisationRecord> UserStorageImpl::readOrganisation() const {
    const auto text = _prefs->getString(organisationData);
    if (!text) return std::nullopt;
    // The false turns parse exceptions off: broken text gives a discarded value, which is not an
    // object, so the one check below covers bad syntax and a wrong type alike.
    const Json json = Json::parse(text->toStdString(), nullptr, false);
    if (!json.is_object()) {
        logger().warning(QStringLiteral("Stored organisation record is not a JSON object; reading none"));
        return std::nullopt;
    }
    auto field = [&json](const char *key) -> std::optional<QString> {
        const auto it = json.find(key);
        // A missing, null or non-text field reads as absent without costing the other field.
        if (it == json.end() || !it->is_string()) return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    return OrganisationRecord{field("email_director"), field("registration_date")};
}

QCoro::Task<bool> UserStorageImpl::writeOrganisation(const std::optional<OrganisationRecord> &organisation) {
    if (!organisation) return _prefs->remove(organisationData);
    // Starts as an object so that a record with neither field is stored as {}. A default Json
    // would be dumped as null, which readOrganisation rejects with a warning.
    Json json = Json::object();
    if (organisation->ownerEmail) json["email_director"] = organisation->ownerEmail->toStdString();
    if (organisation->registrationDate) json["registration_date"] = organisation->registrationDate->toStdString();
    return _prefs->setString(organisationData, QString::fromStdString(json.dump()));
}

QCoro::Task<QStringList> UserStorageImpl::getExpandedTasks() const {
    // An absent list and a stored empty one look the same to the caller.
    co_return _prefs->getStringList(expandedTasks).value_or(QStringList{});
}

QCoro::Task<> UserStorageImpl::setExpandedTasks(const QStringList &uids) {
    co_await _prefs->setStringList(expandedTasks, uids);
}

QStringList UserStorageImpl::readInitializedLogins() const {
    return _prefs->getStringList(initializedLogins).value_or(QStringList{});
}
void UserStorageImpl::writeInitializedLogins(const QStringList &logins) {
    _prefs->setStringList(initializedLogins, logins);
}

std::optional<QString> UserStorageImpl::readAiUserAccessToken() const { return readProtected(aiUserAccessToken); }
void UserStorageImpl::writeAiUserAccessToken(const QString &token) { _secrets->write(aiUserAccessToken, token); }

std::optional<QString> UserStorageImpl::readGeneratedReports() const { return _prefs->getString(generatedReports); }
void UserStorageImpl::writeGeneratedReports(const QString &reports) { _prefs->setString(generatedReports, reports); }

QCoro::Task<> UserStorageImpl::clear() {
    // Matching is by exact key, so a new preference is wiped at sign-out unless it is added to
    // this list.
    const QStringList keep = keptOnClear();
    std::vector<QCoro::Task<bool>> removals;
    for (const QString &key : _prefs->keys())
        if (!keep.contains(key)) removals.push_back(_prefs->remove(key));
    // The list includes secretsLogin, so the owner entry goes together with the secrets it
    // describes.
    for (const QString &key : protectedKeys()) removals.push_back(_secrets->remove(key));
    // Every removal was started above; wait for each, and fail only after all have finished.
    int failed = 0;
    for (auto &removal : removals)
        if (!co_await std::move(removal)) ++failed;
    if (failed) {
        logger().error(QStringLiteral("Sign-out wipe: %1 removals failed").arg(failed));
        throw PlatformError(QStringLiteral("Stored identity could not be removed completely"));
    }
}

} // namespace vel
