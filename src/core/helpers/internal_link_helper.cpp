#include "core/helpers/internal_link_helper.h"

#include "core/config/app_config.h"
#include "core/helpers/link_policy.h"
#include "core/utils/regex/app_reg_exp.h"
#include "core/utils/regex/ecma_regex.h"

#include <QUrl>

namespace vel {

namespace {

const QRegularExpression &uuidRe() {
    static const auto re = ecma::compile(
            QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\z"));
    return re;
}

// Group 1 is the kind of link and group 2 whatever stands between the braces; internalLinkUid()
// tests separately that it is a UUID.
const QRegularExpression &internalLinkRe() {
    static const auto re = ecma::compile(QStringLiteral("^") + ecma::caseless(u"vel://") + QStringLiteral("(") +
                                         ecma::caseless(u"board") + QStringLiteral("|") + ecma::caseless(u"project") +
                                         QStringLiteral(")\\?\\{([^{}]+)\\}\\z"));
    return re;
}

const QRegularExpression &bracesRe() {
    static const auto re = ecma::compile(QStringLiteral("\\{([^}]+)\\}"));
    return re;
}

// A trailing slash stays as an empty last piece: "/board/x/" gives "board", "x" and "".
// internalLinkUid() drops that piece itself.
QStringList pathSegments(const QUrl &url) {
    QStringList segments = url.path(QUrl::FullyDecoded).split(u'/');
    if (!segments.isEmpty() && segments.first().isEmpty()) segments.removeFirst(); // the leading "/"
    return segments;
}

bool equalsIgnoringCase(const QString &a, const char *b) {
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

// Only the host part of the origin is used, without scheme or port. An origin that QUrl finds no
// host in gives an empty one, which internalLinkUid() never matches.
WebLinkHosts WebLinkHosts::configured() {
    const AppConfig &c = AppConfig::current();
    return WebLinkHosts{QUrl(c.webApiOrigin).host(), c.betaBoardHost.trimmed(), c.betaProjectHost.trimmed()};
}

WebDomains WebDomains::configured() {
    const AppConfig &c = AppConfig::current();
    return WebDomains{c.webDomainRussian.trimmed(), c.webDomainInternational.trimmed()};
}

bool InternalLinkHelper::isUuid(const QString &text) { return AppRegExp::matches(uuidRe(), text); }

std::optional<InternalLinkTarget> InternalLinkHelper::internalLinkUid(const QString &link, const WebLinkHosts &hosts) {
    const QString decoded = LinkPolicy::tryPercentDecode(link).value_or(link);
    const QUrl url(decoded, QUrl::StrictMode);
    const QString scheme = LinkPolicy::schemeOf(decoded);
    // The vel form is settled by the pattern alone, before the QUrl validity test, so its braces
    // need not pass strict URL parsing. The uid is upper-cased so that links differing only in
    // letter case give equal targets.
    if (scheme == QLatin1String("vel")) {
        const auto m = internalLinkRe().match(ecma::matchable(decoded));
        if (!m.hasMatch() || !isUuid(m.captured(2))) return std::nullopt;
        return InternalLinkTarget{m.captured(1).toLower() == QLatin1String("board"), m.captured(2).toUpper()};
    }
    if (!url.isValid()) return std::nullopt;
    // port(443) returns 443 when the link names no port, so a link without a port and one with
    // ":443" both pass, while ":8443" is refused.
    if (scheme != QLatin1String("https") || !url.userInfo().isEmpty() || url.port(443) != 443) return std::nullopt;
    QStringList segments = pathSegments(url);
    if (!segments.isEmpty() && segments.last().isEmpty()) segments.removeLast();
    if (segments.isEmpty() || !isUuid(segments.last())) return std::nullopt;
    const QString host = url.host().toLower();
    const QString uid = segments.last().toUpper();
    // The path must be exactly the given words plus the uid: {"web", "board"} needs three
    // segments. Host case is ignored, path case is not, and an empty configured host switches its
    // form off.
    auto is = [&](const QString &wantedHost, std::initializer_list<const char *> path) {
        if (wantedHost.isEmpty() || host != wantedHost.toLower() || segments.size() != qsizetype(path.size()) + 1)
            return false;
        qsizetype i = 0;
        for (const char *p : path) {
            if (segments[i++] != QLatin1String(p)) return false;
        }
        return true;
    };
    if (is(hosts.betaBoardHost, {"board"}) || is(hosts.webAppHost, {"web", "board"}))
        return InternalLinkTarget{true, uid};
    if (is(hosts.betaProjectHost, {"project"}) || is(hosts.webAppHost, {"web", "project"}))
        return InternalLinkTarget{false, uid};
    return std::nullopt;
}

// The uid goes out in lower case; internalLinkUid() turns it back to upper case when it reads the
// link.
QString WebLinkCopyHelper::buildLink(WebLinkEntityType type, const QString &uid, const WebLinkHosts &hosts) {
    return QStringLiteral("https://") + hosts.webAppHost + QStringLiteral("/web/") +
            (type == WebLinkEntityType::board ? QStringLiteral("board") : QStringLiteral("project")) +
            QLatin1Char('/') + uid.toLower();
}

std::optional<QString> LinkTapRules::extractUidFromUrl(const QString &text) {
    const auto m = bracesRe().match(ecma::matchable(text));
    if (!m.hasMatch()) return std::nullopt;
    // Cut from the text itself by the position of the match, so matchable() has to keep character
    // positions unchanged.
    return text.mid(m.capturedStart(1), m.capturedLength(1));
}

std::optional<QString> LinkTapRules::extractWebCardUid(const QString &link, const WebDomains &domains) {
    const auto decoded = LinkPolicy::tryPercentDecode(link);
    if (!decoded) return std::nullopt;
    const QUrl url(*decoded, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString host = url.host().toLower();
    bool known = false;
    for (const QString &d : domains.domains()) known = known || (!d.isEmpty() && host.contains(d.toLower()));
    if (!known) return std::nullopt;
    const QStringList segments = pathSegments(url);
    // An address without a path leaves no segments, and last() needs at least one.
    if (segments.isEmpty()) return std::nullopt;
    const QString last = segments.last();
    if (segments.size() == 3 && equalsIgnoringCase(segments[0], "board") && InternalLinkHelper::isUuid(last))
        return last;
    // Four segments are the minimum here: web/board/<uid> has three and is a board link, while
    // web/board/<x>/<uid> names a card. The uid keeps the letter case of the link.
    if (segments.size() >= 4 && equalsIgnoringCase(segments[0], "web") && equalsIgnoringCase(segments[1], "board") &&
        InternalLinkHelper::isUuid(last))
        return last;
    return std::nullopt;
}

LinkTapDecision LinkTapRules::decide(const QString &link, const WebLinkHosts &hosts, const WebDomains &domains,
                                     bool signedIn) {
    using A = LinkTapDecision::Action;
    LinkTapDecision d;
    if (const auto target = InternalLinkHelper::internalLinkUid(link, hosts)) {
        d.action = A::boardOrProject;
        d.target = target;
        return d;
    }
    if (link.startsWith(QLatin1String("vel://"))) {
        const auto uid = extractUidFromUrl(link);
        // Cards are settled before the sign-in test, so a card link gives openCard even when
        // nobody is signed in, and its uid is not checked for UUID form here.
        if (link.contains(QLatin1String("card")) && uid) {
            d.action = A::openCard;
            d.uid = *uid;
            return d;
        }
        if (!uid || !signedIn) return d;
        d.uid = *uid;
        // A uid in the wrong form leads to the not-found message instead of a lookup; d.uid is set
        // in both cases.
        d.action = InternalLinkHelper::isUuid(*uid) ? A::openTask : A::notFound;
        return d;
    }
    // Everything else opens outside, when the link is one we open at all.
    const auto decoded = LinkPolicy::tryPercentDecode(link);
    // Returns the initial decision, whose action is nothing.
    if (!decoded || !LinkPolicy::isOpenable(link)) return d;
    const auto m = AppRegExp::uidPattern().match(ecma::matchable(*decoded));
    const std::optional<QString> found = m.hasMatch() ? std::optional<QString>(m.captured(1)) : std::nullopt;
    bool ours = false;
    for (const QString &domain : domains.domains()) {
        if (domain.isEmpty()) continue;
        ours = ours || decoded->contains(domain + QStringLiteral("/web")) ||
                decoded->contains(QStringLiteral("beta.") + domain + QLatin1Char('/'));
    }
    // The card form is tried before the general uid pattern, as a card address can hold a uid too.
    // With no card, and with no uid or nobody signed in, control falls through and the page opens
    // outside.
    if (ours) {
        if (const auto card = extractWebCardUid(*decoded, domains)) {
            d.action = A::openCard;
            d.uid = *card;
            return d;
        }
        if (found && signedIn) {
            d.uid = *found;
            d.action = InternalLinkHelper::isUuid(*found) ? A::openTask : A::notFound;
            return d;
        }
    }
    d.action = A::openExternal;
    d.external = *decoded;
    return d;
}

} // namespace vel
