#include "platform/secrets/secret_store.h"

#include "core/utils/logger/logger.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/secrets/keychain_secret_store.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>

namespace vel {

namespace {
std::atomic_bool g_fallbackLogged{false};

// Values that earlier starts kept in the owner-only file, while no keychain answered, move into
// the keychain now that one does: each value is dropped from the file only once the keychain has
// stored it, and the file goes when nothing is left in it. A value the keychain refuses stays in
// the file for the next start.
QCoro::Task<> moveFileValuesInto(SecretStore &keychain, QString path) {
    if (!QFileInfo::exists(path)) co_return;
    FileSecretStore file(path);
    int moved = 0, kept = 0;
    for (const QString &key : file.keys()) {
        const std::optional<QString> value = file.read(key);
        if (!value) continue;
        bool done = co_await keychain.write(key, *value);
        if (done) done = co_await file.remove(key);
        ++(done ? moved : kept);
    }
    co_await file.flush();
    if (file.keys().isEmpty()) QFile::remove(path);
    if (moved || kept)
        logger().info(QStringLiteral("Protected values moved from the owner-only file into the keychain: %1, left: %2")
                              .arg(moved)
                              .arg(kept));
}
// Values that earlier versions kept under the one service of every data folder move into this
// folder's entries, unless it has its own already, and leave the shared place: a second profile
// on the same keyring finds nothing there to take.
QCoro::Task<> moveSharedValuesInto(SecretStore &own, QStringList keys) {
    KeychainSecretStore shared(KeychainSecretStore::sharedService());
    co_await shared.load(keys);
    if (shared.isLocked()) co_return;
    for (const QString &key : keys)
        if (own.read(key)) co_return;
    int moved = 0;
    for (const QString &key : keys) {
        const std::optional<QString> value = shared.read(key);
        if (!value) continue;
        bool done = co_await own.write(key, *value);
        if (done) done = co_await shared.remove(key);
        if (done) ++moved;
    }
    if (moved)
        logger().info(QStringLiteral("Protected values moved from the shared keychain entries into this data "
                                     "folder's: %1")
                              .arg(moved));
}
} // namespace

QCoro::Task<std::shared_ptr<SecretStore>> openSecretStore(QStringList keys, QString dataFolder) {
    std::shared_ptr<SecretStore> store;
    const QString service = KeychainSecretStore::serviceFor(dataFolder);
    auto probing = KeychainSecretStore::probe(service);
    const KeychainSecretStore::Probe probe = co_await std::move(probing);
    if (probe == KeychainSecretStore::Probe::available) {
        store = std::make_shared<KeychainSecretStore>(service);
        co_await store->load(keys);
        co_await moveSharedValuesInto(*store, keys);
        co_await moveFileValuesInto(*store, FileSecretStore::defaultPath());
    } else if (probe == KeychainSecretStore::Probe::locked) {
        // The values are in the keychain, out of reach until it is unlocked; the file's values
        // (if any) wait for it too.
        logger().warning(QStringLiteral("The system keychain is locked; protected values are read once it is "
                                        "unlocked"));
        store = std::make_shared<KeychainSecretStore>(service);
    } else {
        if (!g_fallbackLogged.exchange(true))
            logger().warning(QStringLiteral("No system keychain is available; protected values are kept in an "
                                            "owner-only file (0600) instead"));
        store = std::make_shared<FileSecretStore>();
    }
    co_await store->load(keys);
    co_return store;
}

} // namespace vel
