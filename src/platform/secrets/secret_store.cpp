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
} // namespace

QCoro::Task<std::shared_ptr<SecretStore>> openSecretStore(const QStringList &keys) {
    std::shared_ptr<SecretStore> store;
    auto probing = KeychainSecretStore::probe(QStringLiteral("velora"));
    const KeychainSecretStore::Probe probe = co_await std::move(probing);
    if (probe == KeychainSecretStore::Probe::available) {
        store = std::make_shared<KeychainSecretStore>();
        co_await moveFileValuesInto(*store, FileSecretStore::defaultPath());
    } else if (probe == KeychainSecretStore::Probe::locked) {
        // The values are in the keychain, out of reach until it is unlocked; the file's values
        // (if any) wait for it too.
        logger().warning(QStringLiteral("The system keychain is locked; protected values are read once it is "
                                        "unlocked"));
        store = std::make_shared<KeychainSecretStore>();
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
