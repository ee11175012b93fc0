#pragma once

#include "platform/secrets/secret_store.h"

#include <QMap>

namespace vel {

// The system keychain (the secret service on Linux) through QtKeychain, one entry per key under
// a service name of its data folder (serviceFor). Values are loaded once into memory so reads answer at once; the
// insecure plain-text fallback of the library stays off.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("velora"));

    // Whether a secret service answers and keeps values (a probe entry is written and removed):
    // available, there but locked (it refused the read), or absent.
    using Probe = KeychainProbe;
    static QCoro::Task<Probe> probe(QString service = QStringLiteral("velora"));
    // Whether the secret service answers now and says its default keyring is locked: a read it
    // has not answered is then waiting for the person at its unlock prompt, not lost, and a read
    // it answered with "not found" (its prompt dismissed) found nothing because it could not look.
    static QCoro::Task<bool> keyringLocked();

    // The service name of a data folder's entries: "velora:" and the folder's absolute path.
    static QString serviceFor(const QString &dataFolder);
    // The service of every folder alike, as earlier versions kept it.
    static QString sharedService() { return QStringLiteral("velora"); }

    QCoro::Task<> load(QStringList keys) override;
    std::optional<QString> read(const QString &key) const override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;
    QString kind() const override { return QStringLiteral("keychain"); }
    bool isLocked() const override { return _locked; }
    QCoro::Task<bool> readableWithoutPrompt() override;

private:
    QString _service;
    QMap<QString, QString> _values;
    bool _locked = false;
};

} // namespace vel
