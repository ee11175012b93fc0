/*
 * Item text is scanned for links, each link is parsed into an entity type and a uid, and the
 * matching look-up supplies the name that takes its place. resolveItem() drives this through
 * resolveLinkTitle() and parseLink(); extractFirstLink() shares the two patterns but looks nothing
 * up. A link that yields no name stays in the text as it was. The look-ups are asynchronous and
 * run one after another, so a call can outlast the resolver it was made on.
 */
#include "domain/cubit/checklist_editor/checklist_link_resolver.h"

#include "core/async/abandoned.h"
#include "core/helpers/link_policy.h"

#include <QUrl>

namespace vel {

namespace {
const QRegularExpression &bracedUid() {
    static const QRegularExpression re(
            QStringLiteral("\\{([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})\\}"));
    return re;
}
const QRegularExpression &uidSegment() {
    static const QRegularExpression re(
            QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return re;
}
} // namespace

ChecklistLinkResolver::ChecklistLinkResolver(TitleLookup taskTitle, TitleLookup cardTitle, QStringList webHosts)
    : _taskTitle(std::move(taskTitle)), _cardTitle(std::move(cardTitle)), _webHosts(std::move(webHosts)) {
    // parseLink() compares lower-cased hosts for an exact match, so the list is lowered once here;
    // with an empty list no web address is recognised.
    for (QString &h : _webHosts) h = h.toLower();
}

const QRegularExpression &ChecklistLinkResolver::linkPattern() {
    static const QRegularExpression re(QStringLiteral("(?:https?:\\/\\/|vel:\\/\\/)\\S+"));
    return re;
}

const QRegularExpression &ChecklistLinkResolver::trailingPunctuation() {
    static const QRegularExpression re(QStringLiteral("[),.;:!?]+$"));
    return re;
}

std::optional<QString> ChecklistLinkResolver::extractFirstLink(const QString &text) {
    const auto m = linkPattern().match(text);
    if (!m.hasMatch()) return std::nullopt;
    QString link = m.captured(0);
    const auto t = trailingPunctuation().match(link);
    if (t.hasMatch()) link.chop(t.capturedLength(0));
    if (link.isEmpty()) return std::nullopt;
    return link;
}

std::optional<ChecklistLinkResolver::Parsed> ChecklistLinkResolver::parseLink(const QString &raw) const {
    const auto decoded = LinkPolicy::tryPercentDecode(raw);
    if (!decoded) return std::nullopt;
    const QString link = *decoded;
    if (link.startsWith(QStringLiteral("vel://"), Qt::CaseInsensitive)) {
        const auto m = bracedUid().match(link);
        if (!m.hasMatch()) return std::nullopt;
        const QString lower = link.toLower();
        // The card test comes first, so a link holding both words counts as a card. The uid itself
        // cannot trigger a match, as hex digits and hyphens never spell these words.
        if (lower.contains(QStringLiteral("card"))) return Parsed{ChecklistLinkEntityType::card, m.captured(1)};
        if (lower.contains(QStringLiteral("planning")) || lower.contains(QStringLiteral("task")))
            return Parsed{ChecklistLinkEntityType::task, m.captured(1)};
        return std::nullopt;
    }
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || !_webHosts.contains(url.host().toLower())) return std::nullopt;
    const QStringList segments = url.path().split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString s = segments[i].toLower();
        std::optional<ChecklistLinkEntityType> type;
        bool last = false;
        if (s == u"task") type = ChecklistLinkEntityType::task;
        else if (s == u"card") type = ChecklistLinkEntityType::card;
        else if (s == u"board") {
            // After board the scan runs on and keeps the last uid: with uids A and B, /board/A/B
            // gives B, while /task/A/B stops at A.
            type = ChecklistLinkEntityType::card;
            last = true;
        }
        if (!type) continue;
        std::optional<QString> uid;
        for (qsizetype j = i + 1; j < segments.size(); ++j) {
            if (!uidSegment().match(segments[j]).hasMatch()) continue;
            uid = segments[j];
            if (!last) break;
        }
        // A keyword with no uid behind it does not end the search; a later keyword segment may
        // still match.
        if (uid) return Parsed{*type, *uid};
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> ChecklistLinkResolver::resolveLinkTitle(QString link) const {
    try {
        const auto parsed = parseLink(link);
        if (!parsed) co_return std::nullopt;
        const TitleLookup &lookup = parsed->type == ChecklistLinkEntityType::card ? _cardTitle : _taskTitle;
        if (!lookup) co_return std::nullopt;
        auto task = lookup(parsed->uid);
        co_return co_await std::move(task);
    } catch (const async::Abandoned &) {
        // Has to stand before the catch-all, which would otherwise turn an abandoned wait into a
        // plain missing name and let resolveItem() carry on.
        throw;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<ChecklistLinkResolveResult> ChecklistLinkResolver::resolveItem(QString text) const {
    // The owner may let the resolver go while a name is looked up: the look-ups and hosts are
    // copied into this call, which never touches the resolver after its first wait.
    const ChecklistLinkResolver self = *this;
    QList<QRegularExpressionMatch> matches;
    auto it = linkPattern().globalMatch(text);
    while (it.hasNext()) matches.push_back(it.next());
    if (matches.isEmpty()) co_return ChecklistLinkResolveResult{text, false, std::nullopt, std::nullopt};
    QString out = text;
    std::optional<QString> firstVisited;
    // Working from the end keeps the offsets of the earlier matches valid, whatever the length of
    // the name put in.
    for (auto m = matches.rbegin(); m != matches.rend(); ++m) {
        QString link = m->captured(0);
        QString trail;
        const auto t = ChecklistLinkResolver::trailingPunctuation().match(link);
        if (t.hasMatch()) {
            trail = t.captured(0);
            link.chop(trail.size());
        }
        // Because of the reversed walk this is the link standing last in the text; it is recorded
        // even if no name is found for it.
        if (!firstVisited) firstVisited = link;
        auto title = self.resolveLinkTitle(link);
        const std::optional<QString> name = co_await std::move(title);
        // The match still covers the punctuation cut off above, so it is added back: a link
        // followed by ")." becomes the name followed by ").".
        if (name && !name->isEmpty()) out.replace(m->capturedStart(0), m->capturedLength(0), *name + trail);
    }
    co_return ChecklistLinkResolveResult{out, true, firstVisited, text};
}

} // namespace vel
