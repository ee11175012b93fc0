#pragma once

#include "platform/secrets/secret_store.h"

#include <QMap>

namespace vel {

// Values kept in memory only: the store of tests, and of a process that must not persist them.
class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<> load(QStringList) override { co_return; }
    std::optional<QString> read(const QString &key) const override {
        auto it = _values.constFind(key);
        if (it == _values.constEnd()) return std::nullopt;
        return *it;
    }
    QCoro::Task<bool> write(QString key, QString value) override {
        if (_failWrites) co_return false;
        _values.insert(key, value);
        co_return true;
    }
    QCoro::Task<bool> remove(QString key) override {
        if (_failWrites) co_return false;
        _values.remove(key);
        co_return true;
    }
    QString kind() const override { return QStringLiteral("memory"); }

    // Fault injection for tests: writes and removals answer false and change nothing.
    void setFailWrites(bool fail) { _failWrites = fail; }
    qsizetype size() const { return _values.size(); }

private:
    QMap<QString, QString> _values;
    bool _failWrites = false;
};

} // namespace vel
