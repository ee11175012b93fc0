#pragma once

#include "platform/secrets/secret_store.h"

#include <QMap>

namespace vel {

// The system keychain (the secret service on Linux) through QtKeychain, one entry per key under
// the service name "velora". Values are loaded once into memory so reads answer at once; the
// insecure plain-text fallback of the library stays off.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("velora"));

    // Whether a secret service answers and keeps values (a probe entry is written and removed).
    static QCoro::Task<bool> probe(const QString &service = QStringLiteral("velora"));

    QCoro::Task<> load(const QStringList &keys) override;
    std::optional<QString> read(const QString &key) const override;
    QCoro::Task<bool> write(const QString &key, const QString &value) override;
    QCoro::Task<bool> remove(const QString &key) override;
    QString kind() const override { return QStringLiteral("keychain"); }

private:
    QString _service;
    QMap<QString, QString> _values;
};

} // namespace vel
