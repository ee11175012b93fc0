/*
 * Builds the signed-in user's tag tree from the flat Tags table and writes tag edits back. A load
 * reads all rows once, keeps the user's own, starts at the tags without a parent and descends
 * recursively, asking for an unread count per tag and sorting the siblings last. Edits run as
 * database jobs that raise the counter of the changed column. Adding a root tag first loads the
 * tree, because the new order depends on the existing roots.
 */
#include "data/services/tags_service/tags_service_impl.h"

#include "core/errors/error_text.h"
#include "core/helpers/uuid_helper.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/services/service_helpers/ordered_updates.h"
#include "data/services/service_helpers/unread_counter.h"

#include <algorithm>

namespace vel {

namespace {
const OrderColumn kTagOrder{QStringLiteral("Tags"), QStringLiteral("orderInt"), QStringLiteral("orderIntUsn")};

// The sort is stable, so tags with equal orders keep the sequence in which the database returned
// them. That matters for nested tags, which are all created with order 0.
void sortByOrder(QList<TagElement> &list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const TagElement &a, const TagElement &b) { return a.order < b.order; });
}

QString ordersText(const QList<TagElement> &list) {
    QStringList parts;
    for (const auto &t : list) parts << t.uid + QLatin1Char(':') + QString::number(t.order);
    return parts.join(QStringLiteral(", "));
}

TagElement element(const Tag &t, int count, QList<TagElement> children, const QString &parentUid) {
    TagElement e;
    e.uid = t.uid;
    e.name = t.name;
    e.favorite = t.isFavorite;
    e.order = int(t.orderInt);
    e.color = t.backColor;
    e.countElement = count;
    e.parentUid = parentUid;
    // Just the value 1 reads as collapsed; any other stored number gives an expanded tag.
    e.collapsed = t.collapsed == 1;
    e.subElements = std::move(children);
    return e;
}
} // namespace

namespace TagTrees {
// Depth first, a parent before its descendants: A with child B, followed by C, gives A, B, C. The
// copies keep their own subElements, so B is found both in the flat list and inside A.
QList<TagElement> flatTags(const QList<TagElement> &elements) {
    QList<TagElement> out;
    for (const auto &e : elements) {
        out.append(e);
        out.append(flatTags(e.subElements));
    }
    return out;
}
// A tag whose name matches is taken with its whole subtree and not searched further. One that does
// not match is replaced by its matching descendants, which move up a level: searching "lab" in
// Work > Labels returns Labels without Work.
QList<TagElement> searchTags(const QString &query, const QList<TagElement> &elements) {
    const QString q = query.toLower();
    QList<TagElement> out;
    for (const auto &e : elements) {
        if (e.name.toLower().contains(q)) out.append(e);
        else if (!e.subElements.isEmpty()) out.append(searchTags(query, e.subElements));
    }
    return out;
}
} // namespace TagTrees

namespace {
// Tags are personal: the server sends only the user's own, and a record that names no owner is
// the user's as well (its tasks carry it; hiding it would leave them with a tag nobody can see).
bool ownTag(const Tag &t, const QString &login) { return t.creatorEmail.isEmpty() || t.creatorEmail == login; }
} // namespace

// No storage, no stored login and an empty login all give nullopt, so callers need a single check.
std::optional<QString> TagsHelper::login() const {
    auto l = _users ? _users->readUserLogin() : std::nullopt;
    if (!l || l->isEmpty()) return std::nullopt;
    return l;
}

QCoro::Task<int> TagsHelper::getUnreadTasksCountByTagUid(QString tagUid, QString login) {
    // instr() keeps "_" and "%" of a uid plain characters.
    auto job = UnreadCounter::count(_db, QStringLiteral("instr(COALESCE(tagUidsStr, ''), ?) > 0"), tagUid, login);
    co_return co_await std::move(job);
}

// Scans the complete flat list again at each level and recurses into every match. A tag that is
// its own parent is skipped, since it would recurse without end. A longer loop, such as A under B
// under A, is not reached from fetchTagsFromDb, because neither tag has an empty parent to start
// from.
QCoro::Task<QList<TagElement>> TagsHelper::getTagChildren(QString parentUid, QList<Tag> tags, QString login) {
    QList<TagElement> out;
    for (const Tag &t : tags) {
        if (t.parentUid != parentUid || !ownTag(t, login) || t.uid == t.parentUid) continue;
        const int count = co_await getUnreadTasksCountByTagUid(t.uid, login);
        QList<TagElement> children = co_await getTagChildren(t.uid, tags, login);
        out.append(element(t, count, std::move(children), t.parentUid));
    }
    sortByOrder(out);
    logger().debug(QStringLiteral("TagsHelper: getTagChildren for parentUid=%1 - loaded %2 children with orders: %3")
                           .arg(parentUid)
                           .arg(out.size())
                           .arg(ordersText(out)));
    co_return out;
}

// Without a login there is no owner to filter by, so the result is empty and the database is not
// read.
QCoro::Task<QList<TagElement>> TagsHelper::fetchTagsFromDb() {
    const auto me = login();
    if (!me) co_return {};
    auto read = _db.read([](sqlite::Connection &db) { return db.query(QStringLiteral("SELECT * FROM Tags")); });
    const DbRows rows = co_await std::move(read);
    QList<Tag> tags;
    for (const auto &r : rows) tags.append(Tag::fromMap(r));
    QStringList selfParented;
    for (const auto &t : tags)
        if (ownTag(t, *me) && t.parentUid == t.uid) selfParented << t.uid;
    if (!selfParented.isEmpty()) {
        auto job = _db.queue().addOffLoop([selfParented](sqlite::Connection &db) {
            // SQLite limits the number of bound parameters in a statement, so a long uid list is
            // split into several updates.
            for (const auto &chunk : sql::chunks(selfParented))
                db.execute(
                        QStringLiteral("UPDATE Tags SET parentUid = '', parentUidUsn = parentUidUsn + 1, usn = 0 WHERE "
                                       "uid IN (") +
                                sql::placeholders(chunk.size()) + QLatin1Char(')'),
                        sql::toParams(chunk));
        });
        co_await std::move(job);
    }
    QList<TagElement> roots;
    for (const Tag &t : tags) {
        if (!t.parentUid.isEmpty() || !ownTag(t, *me)) continue;
        const int count = co_await getUnreadTasksCountByTagUid(t.uid, *me);
        QList<TagElement> children = co_await getTagChildren(t.uid, tags, *me);
        // A root is given an empty parent uid, while getTagChildren passes on the stored one.
        roots.append(element(t, count, std::move(children), QString()));
    }
    sortByOrder(roots);
    logger().debug(QStringLiteral("TagsHelper: fetchTagsFromDb - loaded %1 root tags with orders: %2")
                           .arg(roots.size())
                           .arg(ordersText(roots)));
    co_return roots;
}

QCoro::Task<qint64> TagsHelper::addTagInDataBase(QString color, QString login, QString name, qint64 order, QString uid,
                                                 QString uidParent) {
    Tag t;
    t.uid = uid;
    t.parentUid = uidParent;
    t.orderInt = order;
    t.creatorEmail = login;
    t.name = name;
    t.isShow = true;
    t.backColor = color;
    co_return co_await _db.insertModel(t);
}

// A failed read is logged and also gives an empty list, so callers cannot tell it from a user
// without tags.
QCoro::Task<QList<TagElement>> TagsServiceImpl::getTags() {
    try {
        co_return co_await _helper->fetchTagsFromDb();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method getTags() [TagsServiceImpl]"), what(e));
    }
    co_return {};
}

// Loads the whole tree, unread counts included, to find one name. Because getTags() swallows its
// errors, a failed read ends here as NotFoundError too.
QCoro::Task<QString> TagsServiceImpl::getTagName(QString uid) {
    const QList<TagElement> flat = TagTrees::flatTags(co_await getTags());
    for (const auto &t : flat)
        if (t.uid == uid) co_return t.name;
    const QString message =
            QStringLiteral("Error with method getTagName(") + uid + QStringLiteral(") [TagsServiceImpl]");
    logger().error(message);
    throw NotFoundError(message);
}

QCoro::Task<bool> TagsServiceImpl::addTag(QString color, QString name) {
    try {
        const auto login = _helper->login();
        if (!login) throw StateError(QStringLiteral("Ошибка при чтении email пользователя"));
        const QList<TagElement> roots = co_await getTags();
        // A new root goes in front of the others by taking an order one below the smallest: roots
        // with 3 and 7 give 2. The first root gets 0, the next -1, so orders may be negative.
        qint64 order = 0;
        if (!roots.isEmpty()) {
            order = roots.front().order;
            for (const auto &r : roots) order = std::min<qint64>(order, r.order);
            order -= 1;
        }
        auto job = _helper->addTagInDataBase(color, *login, name, order, Uuids::timeBasedUpper(), QString());
        const qint64 id = co_await std::move(job);
        // A row id of 0 is treated as a failed insert; the exception is caught below and turned
        // into false.
        if (id == 0) throw StateError(QStringLiteral("Ошибка при добавлении тега в базу данных"));
        co_return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Ошибка при добавлении тега [TagServiceImpl]"), what(e));
    }
    co_return false;
}

QCoro::Task<bool> TagsServiceImpl::addNestedTag(QString color, QString name, QString parentUid) {
    try {
        const auto login = _helper->login();
        if (!login) throw StateError(QStringLiteral("Ошибка при чтении email пользователя"));
        auto job = _helper->addTagInDataBase(color, *login, name, 0, Uuids::timeBasedUpper(), parentUid);
        co_await std::move(job);
        co_return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method addNestedTag() [TagsServiceImpl]"), what(e));
    }
    co_return false;
}

// Name and colour are written together and both counters rise, even when just one of them differs.
// The other fields of the passed element, such as its order or parent, are ignored.
QCoro::Task<bool> TagsServiceImpl::updateTag(TagElement tag) {
    try {
        auto job = _db.updateModelByUid<Tag>(
                Tag::tableName, tag.uid, &Tag::fromMap,
                [tag](Tag &t) {
                    t.backColor = tag.color;
                    ++t.backColorUsn;
                    t.usn = 0;
                    t.name = tag.name;
                    ++t.nameUsn;
                },
                [](const Tag &t) { return t.toMap(); });
        co_await std::move(job);
        co_return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Ошибка при обновлении тега [TagServiceImpl]"), what(e));
    }
    co_return false;
}

// There is no catch here, unlike in updateTag: a database error reaches whoever awaits the task.
// The counter is raised in SQL, so two quick toggles raise it twice.
QCoro::Task<> TagsServiceImpl::updateTagCollapsed(QString uid, bool collapsed) {
    auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
        db.execute(
                QStringLiteral("UPDATE Tags SET collapsed = ?, usn = 0, collapsedUsn = collapsedUsn + 1 WHERE uid = ?"),
                {collapsed ? 1 : 0, uid});
    });
    co_await std::move(job);
}

QCoro::Task<bool> TagsServiceImpl::moveTagWithNormalizedOrders(qint64 order, QString parentUid,
                                                               std::vector<std::pair<QString, qint64>> normalizedOrders,
                                                               QString selected) {
    // The job runs off the main loop and captures by value, so it works on its own copy of the
    // entries. The new sibling orders are applied first and the selected tag is placed afterwards;
    // both steps add to the same affected count.
    OrderEntries entries;
    for (const auto &[u, v] : normalizedOrders) entries.emplace_back(u, v);
    auto job =
            OrderedUpdates::commit(_db, QStringLiteral("moveTagWithNormalizedOrders"), QStringLiteral("tag"),
                                   [=](sqlite::Connection &db, qint64 &affected) {
                                       OrderedUpdates::apply(db, kTagOrder, entries, affected,
                                                             QStringLiteral("Не удалось нормализовать порядок меток"));
                                       OrderedUpdates::moveItem(db, kTagOrder, selected, parentUid, order, affected,
                                                                QStringLiteral("Не удалось переместить метку"));
                                   });
    co_return co_await std::move(job);
}

QCoro::Task<QStringList> TagsServiceImpl::deleteTag(QString uid) {
    try {
        // The tags and their tombstones are one transaction.
        auto job = _db.deleteByUidRecursive(Tag::tableName, {uid}, QStringLiteral("Tag_rem"));
        // The list holds the uids removed, sub-tags included. An empty one is raised as an error,
        // which the catch logs before returning an empty list again.
        const QStringList deleted = co_await std::move(job);
        if (deleted.isEmpty()) throw AppError(QStringLiteral("Ошибка при удалении тега из базы данных"));
        co_return deleted;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Ошибка при удалении тега [TagServiceImpl]"), what(e));
    }
    co_return {};
}

} // namespace vel
