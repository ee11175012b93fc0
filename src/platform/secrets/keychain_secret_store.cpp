#include "platform/secrets/keychain_secret_store.h"

#ifdef VELORA_HAVE_KEYCHAIN

#include "core/utils/logger/logger.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace vel {

namespace {
template <class JobT>
QCoro::Task<QKeychain::Error> runJob(JobT *job) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const QKeychain::Error error = job->error();
    co_return error;
}
} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : _service(std::move(service)) {}

QCoro::Task<bool> KeychainSecretStore::probe(const QString &service) {
    auto read = std::make_unique<QKeychain::ReadPasswordJob>(service);
    read->setKey(QStringLiteral("velora.probe"));
    const auto readError = co_await runJob(read.get());
    if (readError != QKeychain::NoError && readError != QKeychain::EntryNotFound) co_return false;
    // A session bus without a secret service can answer a read with "not found" and still refuse
    // every write: only a keychain that keeps a value is used (else the password of a new sign-up
    // would be lost).
    auto write = std::make_unique<QKeychain::WritePasswordJob>(service);
    write->setKey(QStringLiteral("velora.probe"));
    write->setTextData(QStringLiteral("1"));
    const auto writeError = co_await runJob(write.get());
    if (writeError != QKeychain::NoError) co_return false;
    auto remove = std::make_unique<QKeychain::DeletePasswordJob>(service);
    remove->setKey(QStringLiteral("velora.probe"));
    co_await runJob(remove.get());
    co_return true;
}

QCoro::Task<> KeychainSecretStore::load(const QStringList &keys) {
    for (const QString &key : keys) {
        auto job = std::make_unique<QKeychain::ReadPasswordJob>(_service);
        job->setKey(key);
        const auto error = co_await runJob(job.get());
        if (error == QKeychain::NoError) _values.insert(key, job->textData());
        else if (error != QKeychain::EntryNotFound) logger().warning(QStringLiteral("Keychain read failed for ") + key);
    }
}

std::optional<QString> KeychainSecretStore::read(const QString &key) const {
    auto it = _values.constFind(key);
    if (it == _values.constEnd()) return std::nullopt;
    return *it;
}

QCoro::Task<bool> KeychainSecretStore::write(const QString &key, const QString &value) {
    _values.insert(key, value);
    auto job = std::make_unique<QKeychain::WritePasswordJob>(_service);
    job->setKey(key);
    job->setTextData(value);
    const auto error = co_await runJob(job.get());
    if (error != QKeychain::NoError) logger().warning(QStringLiteral("Keychain write failed for ") + key);
    co_return error == QKeychain::NoError;
}

QCoro::Task<bool> KeychainSecretStore::remove(const QString &key) {
    _values.remove(key);
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(_service);
    job->setKey(key);
    const auto error = co_await runJob(job.get());
    co_return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}

} // namespace vel

#else

namespace vel {

// Built without QtKeychain: no secret service can answer.
KeychainSecretStore::KeychainSecretStore(QString service) : _service(std::move(service)) {}
QCoro::Task<bool> KeychainSecretStore::probe(const QString &) { co_return false; }
QCoro::Task<> KeychainSecretStore::load(const QStringList &) { co_return; }
std::optional<QString> KeychainSecretStore::read(const QString &key) const {
    auto it = _values.constFind(key);
    if (it == _values.constEnd()) return std::nullopt;
    return *it;
}
QCoro::Task<bool> KeychainSecretStore::write(const QString &, const QString &) { co_return false; }
QCoro::Task<bool> KeychainSecretStore::remove(const QString &) { co_return false; }

} // namespace vel

#endif
