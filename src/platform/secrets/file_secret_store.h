#pragma once

#include "platform/preferences/atomic_file_writer.h"
#include "platform/secrets/secret_store.h"

#include <QMap>
#include <memory>

namespace vel {

// The fallback where no keychain is available: the values in a JSON file that only the user can
// read (0600, in a 0700 folder), written atomically off the main thread. Never the preferences
// file.
class FileSecretStore final : public SecretStore {
public:
    explicit FileSecretStore(QString filePath = defaultPath());
    ~FileSecretStore() override;

    // <config>/velora/private/secrets.json
    static QString defaultPath();
    QString filePath() const { return _writer->path(); }

    QCoro::Task<> load(QStringList) override { co_return; }
    std::optional<QString> read(const QString &key) const override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;
    QString kind() const override { return QStringLiteral("file"); }

    QCoro::Task<> flush() { return _writer->idle(); }
    // The keys held (the move into a keychain that appeared later reads them).
    QStringList keys() const { return _values.keys(); }

private:
    QCoro::Task<bool> persist();

    QMap<QString, QString> _values;
    std::unique_ptr<AtomicFileWriter> _writer;
};

} // namespace vel
