#pragma once

// A private temporary home for one test: the XDG folders point into it while it lives, so
// QStandardPaths, the database, the logs and the preferences all land in the temporary folder.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <optional>
#include <string>

namespace vel::test {

class TempEnv {
public:
    TempEnv() {
        const char *vars[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "HOME", "TMPDIR"};
        for (const char *v : vars) {
            _saved[v] = qEnvironmentVariableIsSet(v) ? std::optional<QByteArray>(qgetenv(v)) : std::nullopt;
        }
        set("XDG_DATA_HOME", "data");
        set("XDG_CONFIG_HOME", "config");
        set("XDG_CACHE_HOME", "cache");
        set("XDG_STATE_HOME", "state");
        set("HOME", "home");
    }
    ~TempEnv() {
        for (const auto &[k, v] : _saved) {
            if (v) qputenv(k.c_str(), *v);
            else qunsetenv(k.c_str());
        }
    }
    TempEnv(const TempEnv &) = delete;
    TempEnv &operator=(const TempEnv &) = delete;

    QString root() const { return _dir.path(); }
    QString path(const QString &relative) const { return _dir.filePath(relative); }
    QString dataHome() const { return path(QStringLiteral("data")); }
    QString configHome() const { return path(QStringLiteral("config")); }
    QString cacheHome() const { return path(QStringLiteral("cache")); }

private:
    void set(const char *var, const char *sub) {
        const QString p = _dir.filePath(QString::fromLatin1(sub));
        QDir().mkpath(p);
        qputenv(var, p.toUtf8());
    }
    QTemporaryDir _dir;
    std::map<std::string, std::optional<QByteArray>> _saved;
};

} // namespace vel::test
