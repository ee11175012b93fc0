#include "platform/secrets/keychain_secret_store.h"

#include <QDir>

#ifdef VELORA_HAVE_KEYCHAIN

#include "core/utils/logger/logger.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <qt6keychain/keychain.h>

namespace vel {

namespace {
// The error kind as the log names it.
QString errorName(QKeychain::Error error) {
    switch (error) {
    case QKeychain::NoError: return QStringLiteral("NoError");
    case QKeychain::EntryNotFound: return QStringLiteral("EntryNotFound");
    case QKeychain::CouldNotDeleteEntry: return QStringLiteral("CouldNotDeleteEntry");
    case QKeychain::AccessDeniedByUser: return QStringLiteral("AccessDeniedByUser");
    case QKeychain::AccessDenied: return QStringLiteral("AccessDenied");
    case QKeychain::NoBackendAvailable: return QStringLiteral("NoBackendAvailable");
    case QKeychain::NotImplemented: return QStringLiteral("NotImplemented");
    case QKeychain::OtherError: return QStringLiteral("OtherError");
    }
    return QStringLiteral("Unknown");
}

// A keychain that refused to be read: locked, or its unlock prompt was dismissed.
bool refused(QKeychain::Error error) {
    return error == QKeychain::AccessDenied || error == QKeychain::AccessDeniedByUser;
}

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

QString KeychainSecretStore::serviceFor(const QString &dataFolder) {
    return sharedService() + QLatin1Char(':') + QDir::cleanPath(QDir(dataFolder).absolutePath());
}

QCoro::Task<KeychainSecretStore::Probe> KeychainSecretStore::probe(QString service) {
    const auto verdict = [](QKeychain::Error error, const QString &text) {
        logger().warning(QStringLiteral("Keychain probe failed: %1 (%2)").arg(errorName(error), text));
        return refused(error) ? Probe::locked : Probe::absent;
    };
    auto read = std::make_unique<QKeychain::ReadPasswordJob>(service);
    read->setKey(QStringLiteral("velora.probe"));
    const auto readError = co_await runJob(read.get());
    // The verdict is named before it is returned: GCC 12 destroys a temporary inside a
    // co_return expression twice.
    if (readError != QKeychain::NoError && readError != QKeychain::EntryNotFound) {
        const Probe refusedRead = verdict(readError, read->errorString());
        co_return refusedRead;
    }
    // A session bus without a secret service can answer a read with "not found" and still refuse
    // every write: only a keychain that keeps a value is used (else the password of a new sign-up
    // would be lost).
    auto write = std::make_unique<QKeychain::WritePasswordJob>(service);
    write->setKey(QStringLiteral("velora.probe"));
    write->setTextData(QStringLiteral("1"));
    const auto writeError = co_await runJob(write.get());
    if (writeError != QKeychain::NoError) {
        logger().warning(QStringLiteral("Keychain probe write failed: %1 (%2)")
                                 .arg(errorName(writeError), write->errorString()));
        // A locked keyring whose unlock was dismissed refuses the write as it refuses reads: it
        // is there, locked. A service that reads but keeps nothing is no keychain: the
        // owner-only file is used.
        if (refused(writeError)) co_return Probe::locked;
        co_return Probe::absent;
    }
    auto remove = std::make_unique<QKeychain::DeletePasswordJob>(service);
    remove->setKey(QStringLiteral("velora.probe"));
    co_await runJob(remove.get());
    co_return Probe::available;
}

QCoro::Task<bool> KeychainSecretStore::keyringLocked() {
    // A property read of the default keyring, answered by the service's own loop even while an
    // unlock prompt is up; a service that does not answer it within the time is stuck.
    constexpr int kAnswerMs = 2000;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) co_return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/aliases/default"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(call, kAnswerMs));
    if (!watcher->isFinished()) co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    QDBusPendingReply<QDBusVariant> reply = *watcher;
    if (reply.isError()) co_return false;
    const bool locked = reply.value().variant().toBool();
    co_return locked;
}

QCoro::Task<> KeychainSecretStore::load(QStringList keys) {
    // A keyring whose unlock prompt is dismissed answers "not found" for what it holds, and one
    // unlocked at a later key's prompt holds the earlier keys after all: the keys not found are
    // read again once when the keyring was locked as the reads began and is open after them, and
    // stay out of reach (not absent) while it is still locked.
    auto before = keyringLocked();
    const bool lockedBefore = co_await std::move(before);
    bool locked = false;
    QStringList missing;
    for (int pass = 0; pass < 2 && !keys.isEmpty(); ++pass) {
        missing.clear();
        for (const QString &key : keys) {
            auto job = std::make_unique<QKeychain::ReadPasswordJob>(_service);
            job->setKey(key);
            const auto error = co_await runJob(job.get());
            if (error == QKeychain::NoError) {
                _values.insert(key, job->textData());
            } else if (error == QKeychain::EntryNotFound) {
                missing << key;
            } else {
                // Not read is not absent: the value stays out of reach until the keychain answers.
                locked = true;
                logger().warning(QStringLiteral("Keychain read failed for %1: %2 (%3)")
                                         .arg(key, errorName(error), job->errorString()));
            }
        }
        if (locked || missing.isEmpty()) break;
        auto after = keyringLocked();
        locked = co_await std::move(after);
        if (locked || !lockedBefore) break;
        keys = missing;
    }
    _locked = locked;
}

std::optional<QString> KeychainSecretStore::read(const QString &key) const {
    auto it = _values.constFind(key);
    if (it == _values.constEnd()) return std::nullopt;
    return *it;
}

QCoro::Task<bool> KeychainSecretStore::readableWithoutPrompt() {
    if (!_locked) co_return true;
    auto asking = keyringLocked();
    const bool locked = co_await std::move(asking);
    co_return !locked;
}

QCoro::Task<bool> KeychainSecretStore::write(QString key, QString value) {
    _values.insert(key, value);
    auto job = std::make_unique<QKeychain::WritePasswordJob>(_service);
    job->setKey(key);
    job->setTextData(value);
    const auto error = co_await runJob(job.get());
    if (error != QKeychain::NoError) logger().warning(QStringLiteral("Keychain write failed for ") + key);
    co_return error == QKeychain::NoError;
}

QCoro::Task<bool> KeychainSecretStore::remove(QString key) {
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
QString KeychainSecretStore::serviceFor(const QString &dataFolder) {
    return sharedService() + QLatin1Char(':') + QDir::cleanPath(QDir(dataFolder).absolutePath());
}
QCoro::Task<KeychainSecretStore::Probe> KeychainSecretStore::probe(QString) { co_return Probe::absent; }
QCoro::Task<bool> KeychainSecretStore::keyringLocked() { co_return false; }
QCoro::Task<> KeychainSecretStore::load(QStringList) { co_return; }
QCoro::Task<bool> KeychainSecretStore::readableWithoutPrompt() { co_return true; }
std::optional<QString> KeychainSecretStore::read(const QString &key) const {
    auto it = _values.constFind(key);
    if (it == _values.constEnd()) return std::nullopt;
    return *it;
}
QCoro::Task<bool> KeychainSecretStore::write(QString, QString) { co_return false; }
QCoro::Task<bool> KeychainSecretStore::remove(QString) { co_return false; }

} // namespace vel

#endif
