/*
 * Keeps text values by key in memory, backed by one JSON object in an owner-only file. The
 * constructor loads the file once, and reads are then answered from the map alone. A write or
 * removal changes the map first, then hands a snapshot of all of it to the atomic writer and waits
 * for that submission's result.
 */
#include "platform/secrets/file_secret_store.h"

#include "core/utils/logger/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

namespace vel {

namespace {
// A directory needs the execute bit as well, or its owner could not reach the files inside.
constexpr auto kOwnerOnlyDir = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
} // namespace

FileSecretStore::FileSecretStore(QString filePath)
    : _writer(std::make_unique<AtomicFileWriter>(std::move(filePath), kOwnerOnly)) {
    const QString dir = QFileInfo(_writer->path()).absolutePath();
    QDir().mkpath(dir);
    QFile::setPermissions(dir, kOwnerOnlyDir);
    QFile file(_writer->path());
    // The check below masks out the User bits because Qt may report the current user's access
    // beside the owner's: a 0600 file leaves nothing over, while 0644 leaves the group and other
    // read bits and is narrowed.
    if (!file.exists()) return;
    // A file left with a wider mode (copied, restored) is narrowed before it is read.
    if (file.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser))
        file.setPermissions(kOwnerOnly);
    if (!file.open(QIODevice::ReadOnly)) {
        logger().warning(QStringLiteral("Protected values file cannot be opened"));
        return;
    }
    const QByteArray bytes = file.readAll();
    try {
        const auto root = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd());
        // Valid JSON of another shape, such as a list, takes the same path as a parse error. Both
        // come before the first insert, so the map is still empty then.
        if (!root.is_object()) throw std::runtime_error("not an object");
        for (auto it = root.begin(); it != root.end(); ++it)
            if (it.value().is_string())
                _values.insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
    } catch (const std::exception &) {
        // The damaged file is kept aside (owner-only, it may hold the very values it failed to
        // parse) before the next write replaces it. Never echo the content.
        const QString aside = _writer->path() + QStringLiteral(".corrupt");
        // QFile::copy refuses to overwrite, so an older copy has to go first.
        QFile::remove(aside);
        const bool kept = QFile::copy(_writer->path(), aside) && QFile::setPermissions(aside, kOwnerOnly);
        if (kept)
            logger().warning(QStringLiteral("Protected values file is unreadable, kept as %1, starting empty")
                                     .arg(QFileInfo(aside).fileName()));
        else
            logger().warning(QStringLiteral("Protected values file is unreadable and could not be kept aside, "
                                            "starting empty"));
    }
}

FileSecretStore::~FileSecretStore() = default;

QString FileSecretStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/velora/private/secrets.json");
}

std::optional<QString> FileSecretStore::read(const QString &key) const {
    auto it = _values.constFind(key);
    if (it == _values.constEnd()) return std::nullopt;
    return *it;
}

QCoro::Task<bool> FileSecretStore::write(QString key, QString value) {
    // The map keeps the new value even when the task later yields false.
    _values.insert(key, value);
    co_return co_await persist();
}

QCoro::Task<bool> FileSecretStore::remove(QString key) {
    _values.remove(key);
    co_return co_await persist();
}

QCoro::Task<bool> FileSecretStore::persist() {
    // The lambda runs on the writer thread, so it owns its implicitly shared copy; a later change
    // to _values detaches and leaves the snapshot as it was. Each snapshot holds the whole map,
    // which lets a newer submission stand in for an older one still pending.
    const quint64 generation = _writer->submit([snapshot = _values]() {
        nlohmann::ordered_json root = nlohmann::ordered_json::object();
        for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it)
            root[it.key().toStdString()] = it.value().toStdString();
        return QByteArray::fromStdString(root.dump());
    });
    co_return co_await _writer->written(generation);
}

} // namespace vel
