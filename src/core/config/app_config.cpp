/*
 * Resolves each setting through three layers and turns the raw address strings into checked URLs
 * on request. load() stores plain strings without judging them; pushOrigin() and
 * presenceEndpoint() check them at every call and answer nullopt for an address they refuse, with
 * isLoopbackHost() deciding where http or ws will do. current() loads lazily into one process-wide
 * copy, which setCurrent() replaces under the same mutex.
 */
#include "core/config/app_config.h"
#include "core/config/transport_policy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <mutex>

namespace vel {

namespace {
std::optional<AppConfig> g_config;
std::mutex g_mutex;

// A file that is missing, unreadable, malformed or without an object at its root gives an empty
// object, so its layer contributes nothing and load() goes on.
QJsonObject readJson(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// An empty environment variable counts as unset, but a key present in the user's file wins even
// when its value is empty, so that file can blank a shipped setting. A value that is not a string,
// such as the number 443, reads as empty.
QString pick(const char *env, const QString &key, const QJsonObject &user, const QJsonObject &shipped) {
    const QByteArray e = qgetenv(env);
    if (!e.isEmpty()) return QString::fromUtf8(e);
    if (user.contains(key)) return user.value(key).toString();
    return shipped.value(key).toString();
}
} // namespace

namespace {
// An origin or root address: no user part, query, fragment or path beyond "/".
bool isPlainRoot(const QUrl &u) {
    return u.isValid() && !u.host().isEmpty() && u.userInfo().isEmpty() && !u.hasQuery() && !u.hasFragment() &&
            (u.path().isEmpty() || u.path() == QLatin1String("/"));
}
} // namespace

std::optional<QUrl> AppConfig::pushOrigin() const {
    const QUrl sync(syncUrl, QUrl::StrictMode);
    {
        // Tried first, because the rules below would turn down http. Both ends must be loopback: a
        // local push origin beside a remote sync server gets no exception here.
        const QUrl push(pushOriginText, QUrl::StrictMode);
        if (sync.isValid() && isLoopbackHost(sync.host()) && isPlainRoot(push) && isLoopbackHost(push.host()) &&
            (push.scheme() == QLatin1String("http") || push.scheme() == QLatin1String("https")))
            return push;
    }
    // port(443) answers 443 when the URL names no port, so a URL without a port and one with :443
    // both pass, while :8443 does not.
    if (!sync.isValid() || sync.scheme() != QLatin1String("https") || sync.host() != syncHost || sync.port(443) != 443)
        return std::nullopt;
    const QUrl push(pushOriginText, QUrl::StrictMode);
    if (!push.isValid() || push.scheme() != QLatin1String("https") || push.host().isEmpty() ||
        !push.userInfo().isEmpty() || push.hasQuery() || push.hasFragment() ||
        !(push.path().isEmpty() || push.path() == QLatin1String("/")))
        return std::nullopt;
    return push;
}

std::optional<QUrl> AppConfig::presenceEndpoint() const {
    const QUrl u(presenceUrl, QUrl::StrictMode);
    if (!isPlainRoot(u)) return std::nullopt;
    if (u.scheme() == QLatin1String("wss")) return u;
    if (u.scheme() == QLatin1String("ws") && isLoopbackHost(u.host())) return u;
    return std::nullopt;
}

QString AppConfig::syncOrigin() const {
    const QUrl u(syncUrl);
    return u.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString(QUrl::StripTrailingSlash);
}

AppConfig AppConfig::load() {
    QString shippedPath;
    // applicationDirPath() needs a live QCoreApplication; without one the shipped layer stays
    // empty.
    if (QCoreApplication::instance())
        shippedPath = QCoreApplication::applicationDirPath() + QStringLiteral("/data/app_config.json");
    const QJsonObject shipped = shippedPath.isEmpty() ? QJsonObject() : readJson(shippedPath);
    const QString userPath = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/velora/app_config.json");
    const QJsonObject user = readJson(userPath);

    AppConfig c;
    c.syncHost = pick("VELORA_SYNC_HOST", QStringLiteral("syncHost"), user, shipped);
    c.syncUrl = pick("VELORA_SYNC_URL", QStringLiteral("syncUrl"), user, shipped);
    // An explicit syncUrl is left as it is. The derived one has to end in "action=", because
    // actionUrl() does nothing but append the name.
    if (c.syncUrl.isEmpty() && !c.syncHost.isEmpty())
        c.syncUrl = QStringLiteral("https://") + c.syncHost + QStringLiteral("/ver2/api.ashx?action=");
    c.applicationKey = pick("VELORA_APP_KEY", QStringLiteral("applicationKey"), user, shipped);
    c.pushOriginText = pick("VELORA_PUSH_ORIGIN", QStringLiteral("pushOrigin"), user, shipped);
    c.diagnosticsOrigin = pick("VELORA_DIAGNOSTICS_ORIGIN", QStringLiteral("diagnosticsOrigin"), user, shipped);
    c.webApiOrigin = pick("VELORA_WEB_API_ORIGIN", QStringLiteral("webApiOrigin"), user, shipped);
    c.presenceUrl = pick("VELORA_PRESENCE_URL", QStringLiteral("presenceUrl"), user, shipped);
    c.webDomainRussian = pick("VELORA_WEB_DOMAIN_RU", QStringLiteral("webDomainRussian"), user, shipped);
    c.webDomainInternational = pick("VELORA_WEB_DOMAIN_INTL", QStringLiteral("webDomainInternational"), user, shipped);
    c.betaBoardHost = pick("VELORA_BETA_BOARD_HOST", QStringLiteral("betaBoardHost"), user, shipped);
    c.betaProjectHost = pick("VELORA_BETA_PROJECT_HOST", QStringLiteral("betaProjectHost"), user, shipped);
    return c;
}

const AppConfig &AppConfig::current() {
    std::lock_guard lock(g_mutex);
    // load() runs with the mutex held, so two threads asking first cannot both load. It must
    // therefore not call current() itself: std::mutex is not recursive.
    if (!g_config) g_config = load();
    return *g_config;
}

void AppConfig::setCurrent(const AppConfig &config) {
    std::lock_guard lock(g_mutex);
    g_config = config;
}

} // namespace vel
