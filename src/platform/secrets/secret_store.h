#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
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
    virtual QCoro::Task<> load(QStringList keys) = 0;
    virtual std::optional<QString> read(const QString &key) const = 0;
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;
    // A short name of where the values live ("keychain", "file", "memory"), for diagnostics.
    virtual QString kind() const = 0;
    // True when the store is there but refused the last load (a locked keyring): its values are
    // out of reach, not absent. A later load() that succeeds clears it.
    virtual bool isLocked() const { return false; }
    // Whether the values would be read now without asking the person anything (a locked
    // keyring's read puts its unlock prompt up): a watch for an unlock made elsewhere asks this
    // before it loads.
    virtual QCoro::Task<bool> readableWithoutPrompt() { co_return !isLocked(); }
};

// What a keychain says when it is first asked: it keeps values, it is there but locked (it refused
// the read), or there is none.
enum class KeychainProbe { available, locked, absent };

// How the keychain is reached: the system keychain unless a test puts another in its place.
struct KeychainAccess {
    std::function<QCoro::Task<KeychainProbe>(QString service)> probe;
    // A store over the entries of one service (not yet loaded).
    std::function<std::shared_ptr<SecretStore>(QString service)> open;
    // Whether a keychain that has not answered is waiting for the person to unlock it (its
    // prompt is up): it is then waited for past the give-up time. None: never.
    std::function<QCoro::Task<bool>()> waitsForUnlock;
    static KeychainAccess system();
};

// How long a start waits for the keychain's first answer before it goes on without it (a working
// keychain answers in a tenth of that). A secret service that takes the call and never answers
// would otherwise hold the start for the bus's own time-outs (25 s a call) on an empty window.
inline constexpr int kKeychainAnswerMs = 500;
// How long after that the store still waits for a late answer before this run keeps the
// owner-only file for good (the sign-in is then asked for; a later start moves what the file
// holds into the keychain). A keychain that says it is waiting for its unlock is asked again
// after each such time instead: a person typing the keyring's password is not given up on.
inline constexpr int kKeychainGiveUpMs = 10000;

struct SecretStoreOptions {
    int answerWithinMs = kKeychainAnswerMs;
    int giveUpAfterMs = kKeychainGiveUpMs;
    KeychainAccess keychain = KeychainAccess::system();
    QString filePath; // the owner-only file; empty: FileSecretStore::defaultPath()
};

// The protected store of this computer: the system keychain when a secret service answers,
// otherwise (logged once per process) an owner-only file beside the preferences. Values that the
// file holds from starts without a keychain move into the keychain once one answers. A keychain
// that answers but is locked is kept (locked, see isLocked): its values are not dropped for the
// file's. The keys are loaded before the store is handed back.
// The keychain's entries belong to one data folder (KeychainSecretStore::serviceFor): two
// profiles on one keyring never read each other's values. Entries an earlier version kept for
// every folder alike move to the first folder that opens them and leave the shared place.
// A keychain that has not answered within the options' limit is not waited for: the store comes
// back at once over the owner-only file and reads as locked while the keychain's answer is out
// (the sign-in it holds is out of reach, not absent). Values written meanwhile go to the file.
// When the keychain answers, the store takes its values, and what the file holds moves into it;
// a load() awaits that answer. When it turns out there is none, or it has not come within the
// options' second limit, the file stays and the store no longer reads as locked.
QCoro::Task<std::shared_ptr<SecretStore>> openSecretStore(QStringList keys, QString dataFolder,
                                                          SecretStoreOptions options);
inline QCoro::Task<std::shared_ptr<SecretStore>> openSecretStore(QStringList keys, QString dataFolder) {
    return openSecretStore(std::move(keys), std::move(dataFolder), SecretStoreOptions{});
}

} // namespace vel
