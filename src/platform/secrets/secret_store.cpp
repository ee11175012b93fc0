#include "platform/secrets/secret_store.h"

#include "core/async/async.h"
#include "core/errors/error_text.h"
#include "core/utils/logger/logger.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/secrets/keychain_secret_store.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <atomic>
#include <utility>
#include <coroutine>
#include <vector>

namespace vel {

namespace {
std::atomic_bool g_fallbackLogged{false};

void logFallbackOnce() {
    if (!g_fallbackLogged.exchange(true))
        logger().warning(QStringLiteral("No system keychain is available; protected values are kept in an "
                                        "owner-only file (0600) instead"));
}

// Values that earlier starts kept in the owner-only file, while no keychain answered, move into
// the keychain now that one does: each value is dropped from the file only once the keychain has
// stored it, and the file goes when nothing is left in it. A value the keychain refuses stays in
// the file for the next start. Keys in `gone` were removed while the keychain had not answered:
// they leave the keychain too.
QCoro::Task<> moveFileValuesInto(SecretStore &keychain, FileSecretStore &file, QStringList gone) {
    int moved = 0, kept = 0;
    // Every write starts before the first is awaited: the keychain's own view holds all of the
    // file's values at once, so a read meanwhile never sees an older value of the keychain.
    std::vector<std::pair<QString, QCoro::Task<bool>>> writes;
    for (const QString &key : file.keys())
        if (const std::optional<QString> value = file.read(key)) writes.emplace_back(key, keychain.write(key, *value));
    std::vector<QCoro::Task<bool>> removals;
    for (const QString &key : gone) removals.push_back(keychain.remove(key));
    for (auto &entry : writes) {
        bool done = co_await std::move(entry.second);
        if (done) {
            auto dropping = file.remove(entry.first);
            done = co_await std::move(dropping);
        }
        ++(done ? moved : kept);
    }
    for (auto &removal : removals) co_await std::move(removal);
    auto flushing = file.flush();
    co_await std::move(flushing);
    if (file.keys().isEmpty()) QFile::remove(file.filePath());
    if (moved || kept)
        logger().info(QStringLiteral("Protected values moved from the owner-only file into the keychain: %1, left: %2")
                              .arg(moved)
                              .arg(kept));
}

QCoro::Task<> moveFileValuesInto(SecretStore &keychain, QString path) {
    if (!QFileInfo::exists(path)) co_return;
    FileSecretStore file(path);
    auto moving = moveFileValuesInto(keychain, file, {});
    co_await std::move(moving);
}

// Values that earlier versions kept under the one service of every data folder move into this
// folder's entries, unless it has its own already, and leave the shared place: a second profile
// on the same keyring finds nothing there to take.
QCoro::Task<> moveSharedValuesInto(SecretStore &own, QStringList keys, KeychainAccess access) {
    std::shared_ptr<SecretStore> shared = access.open(KeychainSecretStore::sharedService());
    auto loading = shared->load(keys);
    co_await std::move(loading);
    if (shared->isLocked()) co_return;
    for (const QString &key : keys)
        if (own.read(key)) co_return;
    int moved = 0;
    for (const QString &key : keys) {
        const std::optional<QString> value = shared->read(key);
        if (!value) continue;
        bool done = co_await own.write(key, *value);
        if (done) done = co_await shared->remove(key);
        if (done) ++moved;
    }
    if (moved)
        logger().info(QStringLiteral("Protected values moved from the shared keychain entries into this data "
                                     "folder's: %1")
                              .arg(moved));
}

// The keychain's first answer to one start, which may come after the start went on without it.
struct KeychainAnswer {
    bool settled = false;
    KeychainProbe probe = KeychainProbe::absent;
    std::shared_ptr<SecretStore> store; // loaded; none when there is no keychain
    std::vector<std::coroutine_handle<>> waiters;
    std::vector<std::function<void()>> listeners;

    void settle(KeychainProbe p, std::shared_ptr<SecretStore> s) {
        probe = p;
        store = std::move(s);
        settled = true;
        for (auto &listener : std::exchange(listeners, {})) listener();
        for (auto waiter : std::exchange(waiters, {})) waiter.resume();
    }
};

// Holds no owning member (GCC 12 destroys an awaiter temporary twice).
struct AnswerAwaiter {
    KeychainAnswer *answer;
    bool await_ready() const noexcept { return answer->settled; }
    void await_suspend(std::coroutine_handle<> h) const { answer->waiters.push_back(h); }
    void await_resume() const noexcept {}
};

QCoro::Task<bool> untilSettled(std::shared_ptr<KeychainAnswer> answer) {
    AnswerAwaiter awaiter{answer.get()};
    co_await awaiter;
    co_return true;
}

// Probes the keychain and, when one is there, loads its values (and takes the shared entries of
// earlier versions); the answer is settled on every path.
QCoro::Task<> askKeychain(std::shared_ptr<KeychainAnswer> answer, KeychainAccess access, QString service,
                          QStringList keys) {
    KeychainProbe probe = KeychainProbe::absent;
    std::shared_ptr<SecretStore> store;
    try {
        auto probing = access.probe(service);
        probe = co_await std::move(probing);
        if (probe != KeychainProbe::absent) {
            store = access.open(service);
            auto loading = store->load(keys);
            co_await std::move(loading);
            if (probe == KeychainProbe::available) {
                auto moving = moveSharedValuesInto(*store, keys, access);
                co_await std::move(moving);
            }
        }
    } catch (...) {
        logger().warning(QStringLiteral("The keychain could not be read: ") + errorText(std::current_exception()));
        probe = KeychainProbe::absent;
        store.reset();
    }
    answer->settle(probe, std::move(store));
}

// The store of a start that did not wait for the keychain: the owner-only file until the keychain
// answers, then the keychain (with the file's values moved into it) or, when there is none, the
// file for good.
class PendingKeychainStore final : public SecretStore, public std::enable_shared_from_this<PendingKeychainStore> {
public:
    PendingKeychainStore(std::shared_ptr<FileSecretStore> file, std::shared_ptr<KeychainAnswer> answer)
        : _file(std::move(file)), _current(_file), _answer(std::move(answer)) {}

    void watchAnswer(int giveUpAfterMs, std::function<QCoro::Task<bool>()> waitsForUnlock) {
        std::weak_ptr<PendingKeychainStore> weak = weak_from_this();
        _answer->listeners.push_back([weak] {
            auto taking = takeAnswer(weak);
            async::detach(std::move(taking), QStringLiteral("Taking the keychain's late answer"));
        });
        _giveUpAfterMs = giveUpAfterMs;
        _waitsForUnlock = std::move(waitsForUnlock);
        armGiveUp();
    }

    QCoro::Task<> load(QStringList keys) override {
        // The locked-keyring page asks again through here: it goes on once the keychain answered.
        if (!_ready) {
            auto waiting = untilReady(shared_from_this());
            co_await std::move(waiting);
            co_return; // the keychain's values were read with its answer
        }
        // While the file's values move in, the keychain's own view is the newest there is: a
        // read of the keychain now could bring back a value a move has not yet replaced.
        if (_moving) co_return;
        std::shared_ptr<SecretStore> current = _current;
        auto loading = current->load(keys);
        co_await std::move(loading);
    }
    std::optional<QString> read(const QString &key) const override { return _current->read(key); }
    QCoro::Task<bool> write(QString key, QString value) override {
        if (!_ready) _touched.insert(key);
        std::shared_ptr<SecretStore> current = _current;
        auto writing = current->write(key, value);
        co_return co_await std::move(writing);
    }
    QCoro::Task<bool> remove(QString key) override {
        if (!_ready) _touched.insert(key);
        std::shared_ptr<SecretStore> current = _current;
        auto removing = current->remove(key);
        co_return co_await std::move(removing);
    }
    QString kind() const override { return _current->kind(); }
    // While the keychain has not answered, what it holds is out of reach.
    bool isLocked() const override { return !_ready || _current->isLocked(); }
    QCoro::Task<bool> readableWithoutPrompt() override {
        // The keychain's first read is still out (its prompt may be up): its answer is awaited.
        if (!_ready) {
            auto waiting = untilReady(shared_from_this());
            co_await std::move(waiting);
        }
        std::shared_ptr<SecretStore> current = _current;
        auto asking = current->readableWithoutPrompt();
        co_return co_await std::move(asking);
    }

private:
    static QCoro::Task<> untilReady(std::shared_ptr<PendingKeychainStore> self) {
        while (!self->_ready) {
            AnswerAwaiter awaiter{self->_readyGate.get()};
            co_await awaiter;
        }
    }

    static QCoro::Task<> takeAnswer(std::weak_ptr<PendingKeychainStore> weak) {
        std::shared_ptr<PendingKeychainStore> self = weak.lock();
        // Gone, or given up on: this run keeps the file.
        if (!self || self->_ready) co_return;
        if (self->_giveUp) self->_giveUp->cancel();
        const KeychainProbe probe = self->_answer->probe;
        std::shared_ptr<SecretStore> keychain = self->_answer->store;
        const bool wroteMeanwhile = !self->_touched.isEmpty();
        if (probe == KeychainProbe::available && keychain) {
            logger().info(QStringLiteral("The system keychain answered after the start went on; its values are "
                                         "used from now on"));
            QStringList gone;
            for (const QString &key : self->_touched)
                if (!self->_file->read(key)) gone << key;
            self->_touched.clear();
            // The writes start at once (each changes the keychain's view before it is awaited), so
            // the keychain is the current store before the first of them has finished.
            self->_moving = true;
            auto moving = moveFileValuesInto(*keychain, *self->_file, gone);
            self->_current = keychain;
            self->markReady();
            try {
                co_await std::move(moving);
            } catch (...) {
                self->_moving = false;
                throw;
            }
            self->_moving = false;
        } else if (probe == KeychainProbe::locked && keychain && !wroteMeanwhile) {
            logger().warning(QStringLiteral("The system keychain is locked; protected values are read once it is "
                                            "unlocked"));
            self->_current = keychain;
            self->markReady();
        } else {
            // No keychain (or a locked one after this run kept a new sign-in in the file): the
            // file's values stay in use.
            if (probe == KeychainProbe::absent) logFallbackOnce();
            self->markReady();
        }
    }

    void armGiveUp() {
        std::weak_ptr<PendingKeychainStore> weak = weak_from_this();
        _giveUp = TimerSource::instance().singleShot(_giveUpAfterMs, [weak] {
            auto deciding = decideOnSilence(weak);
            async::detach(std::move(deciding), QStringLiteral("Keychain silence"));
        });
    }

    // The keychain has not answered in the give-up time: it is waited for again while it says a
    // person is at its unlock prompt, otherwise this run keeps the owner-only file.
    static QCoro::Task<> decideOnSilence(std::weak_ptr<PendingKeychainStore> weak) {
        std::shared_ptr<PendingKeychainStore> self = weak.lock();
        if (!self || self->_ready) co_return;
        bool unlocking = false;
        if (self->_waitsForUnlock) {
            std::function<QCoro::Task<bool>()> ask = self->_waitsForUnlock;
            self.reset(); // the store may go while the keychain is asked
            auto asking = ask();
            unlocking = co_await std::move(asking);
            self = weak.lock();
            if (!self || self->_ready) co_return;
        }
        if (unlocking) {
            if (!std::exchange(self->_unlockLogged, true))
                logger().info(QStringLiteral("The system keychain waits for its unlock; the start waits for it"));
            self->armGiveUp();
            co_return;
        }
        logger().warning(QStringLiteral("The system keychain has not answered in %1 ms more; this run keeps "
                                        "the owner-only file")
                                 .arg(self->_giveUpAfterMs));
        self->markReady();
    }

    void markReady() {
        _ready = true;
        _readyGate->settle(KeychainProbe::available, nullptr);
    }

    std::shared_ptr<FileSecretStore> _file;
    std::shared_ptr<SecretStore> _current;
    std::shared_ptr<KeychainAnswer> _answer;
    std::shared_ptr<KeychainAnswer> _readyGate = std::make_shared<KeychainAnswer>();
    QSet<QString> _touched; // keys written or removed before the keychain answered
    std::shared_ptr<TimerHandle> _giveUp;
    int _giveUpAfterMs = kKeychainGiveUpMs;
    std::function<QCoro::Task<bool>()> _waitsForUnlock;
    bool _unlockLogged = false;
    bool _ready = false;
    bool _moving = false;
};
} // namespace

KeychainAccess KeychainAccess::system() {
    KeychainAccess access;
    access.probe = [](QString service) { return KeychainSecretStore::probe(std::move(service)); };
    access.open = [](QString service) -> std::shared_ptr<SecretStore> {
        return std::make_shared<KeychainSecretStore>(std::move(service));
    };
    access.waitsForUnlock = [] { return KeychainSecretStore::keyringLocked(); };
    return access;
}

QCoro::Task<std::shared_ptr<SecretStore>> openSecretStore(QStringList keys, QString dataFolder,
                                                          SecretStoreOptions options) {
    const QString filePath = options.filePath.isEmpty() ? FileSecretStore::defaultPath() : options.filePath;
    const QString service = KeychainSecretStore::serviceFor(dataFolder);
    auto answer = std::make_shared<KeychainAnswer>();
    auto asking = askKeychain(answer, options.keychain, service, keys);
    async::detach(std::move(asking), QStringLiteral("Keychain probe"));
    if (!answer->settled) {
        auto waiting = async::within(untilSettled(answer), options.answerWithinMs);
        co_await std::move(waiting);
    }
    if (!answer->settled) {
        logger().warning(QStringLiteral("The system keychain has not answered within %1 ms; the start goes on with "
                                        "the owner-only file and takes the keychain's values once it answers")
                                 .arg(options.answerWithinMs));
        auto pending = std::make_shared<PendingKeychainStore>(std::make_shared<FileSecretStore>(filePath), answer);
        pending->watchAnswer(options.giveUpAfterMs, options.keychain.waitsForUnlock);
        co_return pending;
    }
    std::shared_ptr<SecretStore> store = answer->store;
    if (answer->probe == KeychainProbe::available && store) {
        auto moving = moveFileValuesInto(*store, filePath);
        co_await std::move(moving);
    } else if (answer->probe == KeychainProbe::locked && store) {
        // The values are in the keychain, out of reach until it is unlocked; the file's values
        // (if any) wait for it too.
        logger().warning(QStringLiteral("The system keychain is locked; protected values are read once it is "
                                        "unlocked"));
    } else {
        logFallbackOnce();
        store = std::make_shared<FileSecretStore>(filePath);
    }
    co_return store;
}

} // namespace vel
