#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace vel {

// Protected values (password, user token, session id, AI access token): never in the preferences
// file, never in a log line. Reads are answered at once from values loaded by load(); writes
// change that view at once and complete with the store's success flag.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Brings the given keys into memory so that read() can answer them without waiting.
    virtual QCoro::Task<> load(const QStringList &keys) = 0;
    virtual std::optional<QString> read(const QString &key) const = 0;
    virtual QCoro::Task<bool> write(const QString &key, const QString &value) = 0;
    virtual QCoro::Task<bool> remove(const QString &key) = 0;
    // A short name of where the values live ("keychain", "file", "memory"), for diagnostics.
    virtual QString kind() const = 0;
    // True when the store is there but refused the last load (a locked keyring): its values are
    // out of reach, not absent. A later load() that succeeds clears it.
    virtual bool isLocked() const { return false; }
};

// The protected store of this computer: the system keychain when a secret service answers,
// otherwise (logged once per process) an owner-only file beside the preferences. Values that the
// file holds from starts without a keychain move into the keychain once one answers. A keychain
// that answers but is locked is kept (locked, see isLocked): its values are not dropped for the
// file's. The keys are loaded before the store is handed back.
// The keychain's entries belong to one data folder (KeychainSecretStore::serviceFor): two
// profiles on one keyring never read each other's values. Entries an earlier version kept for
// every folder alike move to the first folder that opens them and leave the shared place.
QCoro::Task<std::shared_ptr<SecretStore>> openSecretStore(QStringList keys, QString dataFolder);

} // namespace vel
