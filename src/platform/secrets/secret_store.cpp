#include "platform/secrets/secret_store.h"

#include "core/utils/logger/logger.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/secrets/keychain_secret_store.h"

#include <atomic>

namespace vel {

namespace {
std::atomic_bool g_fallbackLogged{false};
} // namespace

QCoro::Task<std::shared_ptr<SecretStore>> openSecretStore(const QStringList &keys) {
    std::shared_ptr<SecretStore> store;
    if (co_await KeychainSecretStore::probe()) {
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
