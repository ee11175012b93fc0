/*
 * Splits tag handling in two: a helper that reads the tree and inserts rows, and a service that
 * implements the public interface on top of it. Reads and inserts pass through the helper, while
 * updates, moves and deletions go straight to the database service. Both classes therefore have to
 * be built on the same database.
 */
#pragma once

#include "data/repository/database/models/organisation_models.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/tags_service/tags_service.h"
#include "data/storages/user_storage/user_storage.h"

#include <memory>

namespace vel {

class TagsHelper {
public:
    TagsHelper(SqfliteService &db, std::shared_ptr<UserStorage> users) : _db(db), _users(std::move(users)) {}
    QCoro::Task<QList<TagElement>> fetchTagsFromDb();
    // Recursive: `tags` is the full flat list, not just the children, because deeper levels are
    // looked up in it.
    QCoro::Task<QList<TagElement>> getTagChildren(QString parentUid, QList<Tag> tags, QString login);
    QCoro::Task<int> getUnreadTasksCountByTagUid(QString tagUid, QString login);
    QCoro::Task<qint64> addTagInDataBase(QString color, QString login, QString name, qint64 order, QString uid,
                                         QString uidParent = {});
    std::optional<QString> login() const;

private:
    SqfliteService &_db;
    // May be null, in which case login() gives nullopt.
    std::shared_ptr<UserStorage> _users;
};

class TagsServiceImpl final : public TagsService {
public:
    TagsServiceImpl(SqfliteService &db, std::shared_ptr<TagsHelper> helper) : _db(db), _helper(std::move(helper)) {}
    QCoro::Task<QList<TagElement>> getTags() override;
    QCoro::Task<QString> getTagName(QString uid) override;
    QCoro::Task<bool> addTag(QString color, QString name) override;
    QCoro::Task<bool> addNestedTag(QString color, QString name, QString parentUid) override;
    QCoro::Task<bool> updateTag(TagElement tag) override;
    QCoro::Task<> updateTagCollapsed(QString uid, bool collapsed) override;
    QCoro::Task<bool> moveTagWithNormalizedOrders(qint64 order, QString parentUid,
                                                  std::vector<std::pair<QString, qint64>> normalizedOrders,
                                                  QString selectedItemUID) override;
    QCoro::Task<QStringList> deleteTag(QString uid) override;

private:
    SqfliteService &_db;
    // Must not be null: the service calls it without a check.
    std::shared_ptr<TagsHelper> _helper;
};

} // namespace vel
