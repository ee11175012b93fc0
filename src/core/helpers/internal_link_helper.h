#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vel {

// The hosts of the product's web application (configuration values).
struct WebLinkHosts {
    QString webAppHost;      // https://<webAppHost>/web/board/<uid>, /web/project/<uid>
    QString betaBoardHost;   // https://<betaBoardHost>/board/<uid>
    QString betaProjectHost; // https://<betaProjectHost>/project/<uid>
    // The hosts of the application's configuration (the web application's is webApiOrigin's).
    static WebLinkHosts configured();
};

enum class WebLinkEntityType { board, project };

struct InternalLinkTarget {
    bool isBoard = false;
    QString uid; // upper case
    bool operator==(const InternalLinkTarget &) const = default;
};

// Recognises board and project links: vel://board?{UID} and vel://project?{UID} (braces literal
// or percent-encoded, any letter case) and their web forms over https on port 443.
class InternalLinkHelper {
public:
    static bool isUuid(const QString &text); // 8-4-4-4-12 hexadecimal digits
    static std::optional<InternalLinkTarget> internalLinkUid(const QString &link, const WebLinkHosts &hosts);
};

// The web link of a board or project: https://<webAppHost>/web/<board|project>/<uid in lower case>.
class WebLinkCopyHelper {
public:
    static QString buildLink(WebLinkEntityType type, const QString &uid, const WebLinkHosts &hosts);
};

// The product's web version for task and card links (configuration values): a Russian-language
// domain and an international one, each with a beta host "beta." + domain.
struct WebDomains {
    QString russian;
    QString international;
    QStringList domains() const { return {russian, international}; }
    // The domains of the application's configuration.
    static WebDomains configured();
};

// What a tap on a link in rendered text leads to, before any lookup.
struct LinkTapDecision {
    enum class Action {
        boardOrProject, // the internal link handler opens it (target set)
        openCard,       // uid set
        openTask,       // uid set; look the task up, not-found message when missing
        notFound,       // show the not-found message
        openExternal,   // open `external` in the system's program for it
        nothing,        // do nothing (no uid, nobody signed in, or a refused link)
    };
    Action action = Action::nothing;
    std::optional<InternalLinkTarget> target;
    QString uid;
    QString external;
};

class LinkTapRules {
public:
    // The first "{...}" of the text, or none.
    static std::optional<QString> extractUidFromUrl(const QString &text);
    // A card uid from a web link: on either domain (or its beta host), path board/<x>/<uid> or
    // web/board/.../<uid>.
    static std::optional<QString> extractWebCardUid(const QString &link, const WebDomains &domains);
    // The decision for a tapped link. Links that cannot be percent-decoded and links of schemes
    // other than http, https, mailto, tel and vel:// are refused (nothing).
    static LinkTapDecision decide(const QString &link, const WebLinkHosts &hosts, const WebDomains &domains,
                                  bool signedIn);
};

} // namespace vel
