#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace vel {

// Server addresses and keys. They are configuration, not code: read from the environment, then
// the user's config file (<config>/velora/app_config.json), then the file shipped beside the
// application (data/app_config.json). A key missing everywhere stays empty.
//
// keys (file)             environment
// syncHost                VELORA_SYNC_HOST           sync server host (https, port 443)
// syncUrl                 VELORA_SYNC_URL            full action URL, overrides syncHost (test servers)
// applicationKey          VELORA_APP_KEY
// pushOrigin              VELORA_PUSH_ORIGIN
// diagnosticsOrigin       VELORA_DIAGNOSTICS_ORIGIN
// webApiOrigin            VELORA_WEB_API_ORIGIN
// presenceUrl             VELORA_PRESENCE_URL
// webDomainRussian        VELORA_WEB_DOMAIN_RU       the web version's domains, whose task and card
// webDomainInternational  VELORA_WEB_DOMAIN_INTL     links open inside (each with a "beta." host)
// betaBoardHost           VELORA_BETA_BOARD_HOST     https://<host>/board/<uid> opens that board
// betaProjectHost         VELORA_BETA_PROJECT_HOST   https://<host>/project/<uid> opens that project
class AppConfig {
public:
    QString syncHost;
    QString syncUrl; // ends with "action=" so the action name can be appended
    QString applicationKey;
    QString pushOriginText;
    QString diagnosticsOrigin;
    QString webApiOrigin;
    QString presenceUrl;
    QString webDomainRussian;
    QString webDomainInternational;
    QString betaBoardHost;
    QString betaProjectHost;

    // The push server's origin, or none unless the sync URL is https on the configured host at
    // port 443 and the push origin is a plain https origin. A server on this computer (a loopback
    // sync URL and a loopback push origin, both set explicitly) is reached over http too.
    std::optional<QUrl> pushOrigin() const;
    // The presence socket's address: a wss address with the root path, or a ws one on this
    // computer when set explicitly; none otherwise.
    std::optional<QUrl> presenceEndpoint() const;
    // The action URL for one action name.
    QString actionUrl(const QString &action) const { return syncUrl + action; }
    // The sync server's origin (scheme, host and port of the sync URL).
    QString syncOrigin() const;

    // Reads the layered configuration described above.
    static AppConfig load();
    // The process-wide configuration; load() on first use unless a test set one.
    static const AppConfig &current();
    static void setCurrent(const AppConfig &config);
};

} // namespace vel
