#pragma once

// Finds links in checklist points and shows the names of linked tasks and cards in their place:
// internal links (vel://...{uid}...) and addresses on the application's own web hosts. The
// owner gives the look-ups of a task's and a card's name.

#include <QCoroTask>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vel {

enum class ChecklistLinkEntityType { task, card };

struct ChecklistLinkResolveResult {
    QString text;
    bool hasLink = false;
    std::optional<QString> link;
    std::optional<QString> sourceText;
    bool operator==(const ChecklistLinkResolveResult &) const = default;
};

class ChecklistLinkResolver {
public:
    using TitleLookup = std::function<QCoro::Task<std::optional<QString>>(const QString &uid)>;

    // webHosts: the host names of the application's own web pages (bare, www. and beta. forms).
    ChecklistLinkResolver(TitleLookup taskTitle, TitleLookup cardTitle, QStringList webHosts = {});

    // The link pattern and the trailing punctuation cut off a found link; compiled once.
    static const QRegularExpression &linkPattern();
    static const QRegularExpression &trailingPunctuation();
    // The first link of a text without its trailing punctuation.
    static std::optional<QString> extractFirstLink(const QString &text);

    QCoro::Task<ChecklistLinkResolveResult> resolveItem(QString text) const;

    struct Parsed {
        ChecklistLinkEntityType type;
        QString uid;
    };
    std::optional<Parsed> parseLink(const QString &link) const;

private:
    QCoro::Task<std::optional<QString>> resolveLinkTitle(QString link) const;

    TitleLookup _taskTitle;
    TitleLookup _cardTitle;
    QStringList _webHosts;
};

} // namespace vel
