/*
 * Declares the asynchronous interface for reading and editing tags, with two free helpers that
 * work on a tree already in memory. Arguments are passed by value, so a suspended task keeps its
 * own copies.
 */
#pragma once

#include "domain/models/elements/elements.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <utility>
#include <vector>

namespace vel {

// The signed-in user's tags as a tree with unread counts, and their changes.
class TagsService {
public:
    virtual ~TagsService() = default;
    virtual QCoro::Task<QList<TagElement>> getTags() = 0;
    virtual QCoro::Task<QString> getTagName(QString uid) = 0;
    virtual QCoro::Task<bool> addTag(QString color, QString name) = 0;
    virtual QCoro::Task<bool> addNestedTag(QString color, QString name, QString parentUid) = 0;
    virtual QCoro::Task<bool> updateTag(TagElement tag) = 0;
    virtual QCoro::Task<> updateTagCollapsed(QString uid, bool collapsed) = 0;
    // The pairs hold a tag uid and its new order; they are applied before the selected tag gets
    // `order` and its parent.
    virtual QCoro::Task<bool> moveTagWithNormalizedOrders(qint64 order, QString parentUid,
                                                          std::vector<std::pair<QString, qint64>> normalizedOrders,
                                                          QString selectedItemUID) = 0;
    // An empty list means that nothing was deleted.
    virtual QCoro::Task<QStringList> deleteTag(QString uid) = 0;
};

namespace TagTrees {
QList<TagElement> flatTags(const QList<TagElement> &elements);
QList<TagElement> searchTags(const QString &query, const QList<TagElement> &elements);
} // namespace TagTrees

} // namespace vel
