/*
 * Loads projects from the database, turns them into elements with members and unread marks,
 * assembles trees from them, and queues the writes. The three tree loaders share the helper's
 * projectsFromDatabase, sort the flat list, filtered for own or shared projects, and pass it to
 * buildTree. The helper's readers of login, uid and name throw when nothing is saved; depending on
 * the method this reaches the caller or becomes an empty result. Where an edit here sets a column
 * itself, it also raises that column's counter and sets usn to 0.
 */
#include "data/services/projects_service/projects_service_impl.h"

#include "core/errors/error_text.h"
#include "core/helpers/member_list.h"
#include "core/helpers/uuid_helper.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/services/projects_service/unread_projects.h"
#include "data/services/service_helpers/ordered_updates.h"

#include <QHash>
#include <algorithm>

namespace vel {

namespace {

// Favourites have an order column of their own, so rearranging them leaves the order in the
// project tree alone.
const OrderColumn kFavorite{QStringLiteral("Projects"), QStringLiteral("favoriteOrder"),
                            QStringLiteral("favoriteOrderUsn")};
const OrderColumn kProjectOrder{QStringLiteral("Projects"), QStringLiteral("orderInt"), QStringLiteral("orderIntUsn")};

// Sorts siblings by ascending order at every depth; siblings with equal orders keep their relative
// position.
void sortTree(QList<ProjectElement> &list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const ProjectElement &a, const ProjectElement &b) { return a.order < b.order; });
    for (auto &e : list)
        if (!e.children.isEmpty()) sortTree(e.children);
}

// Attaches every element under its parent when the parent is among them; the rest are roots.
// Elements that only hang under each other in a ring are not reachable and are left out.
QList<ProjectElement> buildTree(const QList<ProjectElement> &sorted) {
    // Maps a uid to its position in the list. For a duplicate uid the last position wins, because
    // insert replaces the earlier value.
    QHash<QString, int> index;
    for (int i = 0; i < sorted.size(); ++i) index.insert(sorted[i].uid, i);
    QHash<QString, QList<int>> children;
    QList<int> roots;
    for (int i = 0; i < sorted.size(); ++i) {
        const QString parent = sorted[i].parentUid.value_or(QString());
        // Positions are added in list order, so siblings stay as sorted as the input. A parent
        // outside the list, for example one that was filtered out, makes its child a root. An
        // element that names itself as parent does find it here and is therefore no root.
        if (!parent.isEmpty() && index.contains(parent)) children[parent] << i;
        else roots << i;
    }
    // Holds the path from the current root down, not everything visited, so the test below stops
    // only a descent into an ancestor, which would otherwise recurse without end.
    QSet<int> building;
    std::function<ProjectElement(int)> build = [&](int i) {
        // Works on a copy with its children cleared, so the result holds only links found in this
        // list.
        ProjectElement e = sorted[i];
        e.children.clear();
        building.insert(i);
        for (int c : children.value(e.uid))
            if (!building.contains(c)) e.children.append(build(c));
        building.remove(i);
        return e;
    };
    QList<ProjectElement> out;
    for (int i : roots) out.append(build(i));
    return out;
}

} // namespace

namespace ProjectTrees {

// A match is returned with its whole subtree and is not searched further. A project that does not
// match is replaced by its matching descendants, which move up to its place: for Home with a child
// Garden, the query gar gives Garden at the top level.
QList<ProjectElement> searchProjects(const QList<ProjectElement> &elements, const QString &query) {
    const QString q = query.toLower();
    QList<ProjectElement> out;
    for (const auto &e : elements) {
        if (e.name.toLower().contains(q)) out.append(e);
        else if (!e.children.isEmpty()) out.append(searchProjects(e.children, query));
    }
    return out;
}

// Favourites are a flat list, so there is no descent into children. The pointers are dereferenced
// without a test and must not be null.
QList<std::shared_ptr<const FavoriteElement>>
searchFavoriteProjects(const QList<std::shared_ptr<const FavoriteElement>> &elements, const QString &query) {
    QList<std::shared_ptr<const FavoriteElement>> out;
    for (const auto &e : elements)
        if (e->nameValue.toLower().contains(query.toLower())) out.append(e);
    return out;
}

} // namespace ProjectTrees

// ---- Helper ----

QString ProjectHelper::readUserLogin() const {
    // A missing storage, a missing value and an empty one all throw StateError, so a caller that
    // wants a quiet result has to catch it, as getProject does.
    const auto v = _users ? _users->readUserLogin() : std::nullopt;
    if (!v || v->isEmpty()) throw StateError(QStringLiteral("No saved user email"));
    return *v;
}

QString ProjectHelper::readUserUid() const {
    const auto v = _users ? _users->readUserUid() : std::nullopt;
    if (!v || v->isEmpty()) throw StateError(QStringLiteral("No saved user UID"));
    return *v;
}

QString ProjectHelper::readUserName() const {
    // Only missing user data throws here; unlike the login and uid, an empty name is accepted.
    const auto v = _users ? _users->readUserData() : std::nullopt;
    if (!v) throw StateError(QStringLiteral("No saved user data"));
    return v->name;
}

// Without an employee source the list is empty rather than an error; getProjectMembers then falls
// back on the saved user and on bare addresses.
QCoro::Task<QList<User>> ProjectHelper::loadOrganizationMembers() {
    QList<User> out;
    if (!_employees) co_return out;
    const DbRows rows = co_await _employees->getOrganizationMembersByMap();
    for (const auto &r : rows) out.append(User::fromMap(r));
    co_return out;
}

// Puts the creator first, then the entries of sharedUsers in stored order. Each is resolved in
// three steps: an organisation member with that login, then the signed-in user from local storage,
// and last the bare address with an empty uid. An exception is logged and gives an empty list, so
// missing user data empties it even if the members are known.
QCoro::Task<QList<Persons>> ProjectHelper::getProjectMembers(Project project, std::optional<QList<User>> members) {
    try {
        const QString name = readUserName();
        const QString login = readUserLogin();
        const QString uid = readUserUid();
        // projectsFromDatabase passes the members in, so that they are loaded once for all
        // projects; getProject passes none and has them loaded here.
        if (!members) members = co_await loadOrganizationMembers();
        auto find = [&](const QString &l) -> const User * {
            for (const auto &m : *members)
                if (m.login == l) return &m;
            return nullptr;
        };
        // Gives 1 for the creator's login and an empty optional for everyone else.
        auto owner = [&](const QString &l) { return l == project.creatorEmail ? std::optional<int>(1) : std::nullopt; };
        QList<Persons> out;
        if (const User *m = find(project.creatorEmail))
            out.append(Persons{m->uid, m->title, m->login, 1, std::nullopt, std::nullopt, false, 0});
        else if (project.creatorEmail == login)
            out.append(Persons{uid, name, login, 1, std::nullopt, std::nullopt, false, 0});
        else
            out.append(Persons{QString(), project.creatorEmail, project.creatorEmail, 1, std::nullopt, std::nullopt,
                               false, 0});
        if (project.sharedUsers) {
            // Two dots separate the entries, so one..two yields one and two. Splitting an empty
            // string yields a single empty entry, which the isEmpty test further down keeps out of
            // the list.
            for (const QString &entry : project.sharedUsers->split(QStringLiteral(".."))) {
                if (const User *m = find(entry))
                    out.append(
                            Persons{m->uid, m->title, m->login, owner(m->login), std::nullopt, std::nullopt, false, 0});
                else if (entry == login)
                    out.append(Persons{uid, name, login, owner(login), std::nullopt, std::nullopt, false, 0});
                else if (!entry.isEmpty())
                    out.append(Persons{QString(), entry, entry, owner(entry), std::nullopt, std::nullopt, false, 0});
            }
        }
        co_return out;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method getProjectMembers() [ProjectHelper]"), what(e));
    }
    co_return {};
}

// Takes the connection as an argument and is static, so it can run inside a read job without
// touching the helper.
QSet<QString> ProjectHelper::getUnreadProjectUids(sqlite::Connection &db, const QString &login) {
    return unreadProjectUids(db, login);
}

QCoro::Task<QList<ProjectElement>> ProjectHelper::projectsFromDatabase(QString login,
                                                                       std::optional<QSet<QString>> unread) {
    // The projects and the unread walk over every task: on the database thread, not in the loop.
    struct Read {
        QList<Project> projects;
        QSet<QString> unread;
    };
    // Without the unread set at hand, askers at the same moment share one walk.
    const QString key = unread ? QString() : QStringLiteral("projectsWithUnread|") + login;
    // The unread walk is the one the unread projects' figure keeps: asked by both at start and
    // after a change, it walks the tasks once.
    auto body = [login, given = std::move(unread),
                 slot = _db.figureSlot<QSet<QString>>(unreadProjectsKey(login))](sqlite::Connection &conn) {
        Read out;
        for (const auto &r : conn.query(QStringLiteral("SELECT * FROM Projects")))
            out.projects.append(Project::fromMap(r));
        // With no projects there is nothing to mark, so the walk over the tasks is skipped. A set
        // given by the caller is used as it is.
        if (!out.projects.isEmpty())
            out.unread = given
                    ? *given
                    : slot.answer(conn, [&login](sqlite::Connection &c) { return getUnreadProjectUids(c, login); });
        return out;
    };
    // A result built on one caller's own set must not be handed to others, so that case takes the
    // plain read. The shared key contains the login, which keeps the results of two users apart.
    auto read = key.isEmpty() ? _db.read(std::move(body)) : _db.keptFigureRead(key, std::move(body));
    const Read loaded = co_await std::move(read);
    const QList<Project> &projects = loaded.projects;
    if (projects.isEmpty()) co_return {};
    // unread was moved into the read body, so it has to be filled again from the result before the
    // loop uses it.
    unread = loaded.unread;
    // Members are an addition: if loading them fails, this stays empty, the error is logged and
    // the projects are still returned, only without users.
    std::optional<QList<User>> members;
    try {
        members = co_await loadOrganizationMembers();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method _loadOrganizationMembers() [ProjectHelper]"), what(e));
    }
    QList<ProjectElement> out;
    for (const Project &p : projects) {
        ProjectElement e;
        e.uid = p.uid;
        e.name = p.name;
        e.parentUid = p.parentUid;
        e.color = p.color;
        e.collapsed = p.collapsed == 1;
        e.isQuiet = p.isQuite;
        e.favorite = p.isFavorite;
        e.order = int(p.orderInt);
        e.favoriteOrder = p.favoriteOrder;
        e.emailCreator = p.creatorEmail;
        e.emails = p.sharedUsers;
        // A mark rather than a number: 1 when the project is in the unread set, otherwise 0.
        e.countElement = unread->contains(p.uid) ? 1 : 0;
        const QString shared = p.sharedUsers.value_or(QString());
        if (shared.isEmpty()) e.sharedProject = false;
        else {
            const QStringList list = shared.split(QStringLiteral(".."));
            e.sharedProject = !(list.contains(login) && p.creatorEmail == login);
        }
        if (members) {
            auto membersOf = getProjectMembers(p, members);
            e.users = co_await std::move(membersOf);
        }
        out.append(std::move(e));
    }
    co_return out;
}

// ---- Service ----

QCoro::Task<std::optional<ProjectElement>> ProjectsServiceImpl::getProject(QString uid) {
    // Turns the reader's exception into nullopt, so a missing login ends in an empty result
    // instead of an error. The login serves only as this test; the lookup below goes by uid alone.
    const auto login = [&]() -> std::optional<QString> {
        try {
            return _helper->readUserLogin();
        } catch (...) {
            return std::nullopt;
        }
    }();
    if (!login || uid.isEmpty()) co_return std::nullopt;
    const DbRow row = co_await _db.getModel(Project::tableName, uid);
    if (row.isEmpty()) co_return std::nullopt;
    const Project p = Project::fromMap(row);
    // Built for one project on its own: countElement, sharedProject and children are not set here
    // and keep the defaults of ProjectElement.
    ProjectElement e;
    e.uid = p.uid;
    e.name = p.name;
    e.parentUid = p.parentUid;
    e.color = p.color;
    e.collapsed = p.collapsed == 1;
    e.isQuiet = p.isQuite;
    e.favorite = p.isFavorite;
    e.order = int(p.orderInt);
    e.favoriteOrder = p.favoriteOrder;
    e.emailCreator = p.creatorEmail;
    e.emails = p.sharedUsers;
    auto members = _helper->getProjectMembers(p, std::nullopt);
    e.users = co_await std::move(members);
    co_return e;
}

QCoro::Task<QList<Project>> ProjectsServiceImpl::getAllProjects() {
    try {
        auto read = _db.read([](sqlite::Connection &db) { return db.query(QStringLiteral("SELECT * FROM Projects")); });
        const DbRows rows = co_await std::move(read);
        QList<Project> out;
        for (const auto &r : rows) out.append(Project::fromMap(r));
        co_return out;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method getAllProjects() [ProjectsServiceImpl]"), what(e));
        // Thrown on after logging, so a caller can tell a failed read from an empty table.
        throw;
    }
}

QCoro::Task<QList<ProjectElement>> ProjectsServiceImpl::loadAllProjects() {
    try {
        // Read inside the try, so a missing login is logged and gives an empty list; loadFiltered
        // reads it before its try and lets the exception out.
        const QString login = _helper->readUserLogin();
        QList<ProjectElement> elements = co_await _helper->projectsFromDatabase(login, std::nullopt);
        // One sort of the flat list is enough for every level, because buildTree keeps the list
        // order among siblings.
        std::stable_sort(elements.begin(), elements.end(),
                         [](const ProjectElement &a, const ProjectElement &b) { return a.order < b.order; });
        co_return buildTree(elements);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method loadAllProjects()"), what(e));
    }
    co_return {};
}

// With own set it keeps the projects the login created; otherwise those created by someone else
// that name the login in sharedUsers. Projects of neither kind are dropped. A missing login throws
// to the caller, while a later failure is logged and gives an empty list.
QCoro::Task<QList<ProjectElement>> ProjectsServiceImpl::loadFiltered(bool own, std::optional<QSet<QString>> unread) {
    const QString login = _helper->readUserLogin();
    try {
        QList<ProjectElement> all = co_await _helper->projectsFromDatabase(login, unread);
        QList<ProjectElement> kept;
        for (const auto &e : all) {
            if (own ? e.emailCreator == login
                    : (e.emailCreator != login &&
                       e.emails.value_or(QString()).split(QStringLiteral("..")).contains(login)))
                kept.append(e);
        }
        std::stable_sort(kept.begin(), kept.end(),
                         [](const ProjectElement &a, const ProjectElement &b) { return a.order < b.order; });
        if (own) {
            // A project that is its own parent would hang under itself, never become a root and so
            // drop out of the tree. Its parent is cleared in the list for this load and in the
            // table for later ones. Only own projects are repaired; rows created by others stay as
            // they are.
            QStringList selfParented;
            for (auto &e : kept)
                if (e.parentUid.value_or(QString()) == e.uid) {
                    selfParented << e.uid;
                    e.parentUid = QString();
                }
            if (!selfParented.isEmpty()) {
                auto job = _db.queue().addOffLoop([selfParented](sqlite::Connection &db) {
                    // SQLite limits the number of parameters in one statement, so a long uid list
                    // is written in chunks.
                    for (const auto &chunk : sql::chunks(selfParented))
                        db.execute(
                                QStringLiteral("UPDATE Projects SET parentUid = '', parentUidUsn = parentUidUsn + 1, "
                                               "usn = 0 WHERE uid IN (") +
                                        sql::placeholders(chunk.size()) + QLatin1Char(')'),
                                sql::toParams(chunk));
                });
                co_await std::move(job);
            }
        }
        QList<ProjectElement> roots = buildTree(kept);
        sortTree(roots);
        co_return roots;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method loadProjects() [ProjectsServiceImpl]"), what(e));
    }
    co_return {};
}

QCoro::Task<QList<ProjectElement>> ProjectsServiceImpl::loadOwnProjects(std::optional<QSet<QString>> unread) {
    co_return co_await loadFiltered(true, std::move(unread));
}

QCoro::Task<QList<ProjectElement>> ProjectsServiceImpl::loadSharedProjects(std::optional<QSet<QString>> unread) {
    co_return co_await loadFiltered(false, std::move(unread));
}

QCoro::Task<QSet<QString>> ProjectsServiceImpl::getUnreadProjectUids() {
    // One pass over every task: on the database thread, not in the main loop.
    const QString login = _helper->readUserLogin();
    // The key has to match the one projectsFromDatabase uses for its slot; with another key the
    // two would walk the tasks separately.
    auto read = _db.keptFigureRead(ProjectHelper::unreadProjectsKey(login), [login](sqlite::Connection &conn) {
        return ProjectHelper::getUnreadProjectUids(conn, login);
    });
    co_return co_await std::move(read);
}

// Stores a project created by the saved login. Nothing is caught here, so the exception for a
// missing login reaches the caller.
QCoro::Task<bool> ProjectsServiceImpl::addProject(QString color, QList<Persons> members, bool favorite, bool quiet,
                                                  QString name, QString parentUid, std::optional<QString> uid) {
    const QString login = _helper->readUserLogin();
    Project p;
    p.uid = uid.value_or(Uuids::timeBasedUpper());
    QStringList emails;
    for (const auto &m : members) emails << m.email;
    p.sharedUsers = MemberList::join(emails);
    p.parentUid = parentUid;
    p.creatorEmail = login;
    p.name = name;
    p.isShow = true;
    p.isFavorite = favorite;
    p.isQuite = quiet;
    p.color = color;
    // mutable, because the order is filled in on the job's own copy of the project.
    auto job = _db.queue().addOffLoop([p](sqlite::Connection &db) mutable {
        // The order is read in the storing job: after every write queued before it.
        const DbValue smallest = db.scalar(QStringLiteral("SELECT MIN(orderInt) FROM Projects"));
        // Places the project before all stored ones, as trees sort ascending: a smallest order of
        // 0 gives -1, and -5 gives -6. MIN over an empty table is NULL, which gives 0.
        p.orderInt = smallest.isNull() ? 0 : smallest.intOr(0) - 1;
        const DbRow row = p.toMap();
        db.execute(sql::insertSql(Project::tableName, row), sql::rowParams(row));
        return db.lastInsertRowId();
    });
    const qint64 id = co_await std::move(job);
    co_return id >= 1;
}

// Writes the fields of the element into the stored row whether they differ or not, and raises the
// counter of each. collapsed and favoriteOrder are left alone, since updateProjectCollapsed and
// updateFavoriteProjectOrders look after them.
QCoro::Task<bool> ProjectsServiceImpl::updateProject(ProjectElement element, QString login) {
    try {
        // The creator is already held in creatorEmail, and getProjectMembers adds them from there,
        // so their own address is left out when they save. If someone else saves, all addresses
        // are kept, the creator's included.
        QStringList emails;
        for (const auto &u : element.users)
            if (!(element.emailCreator == login && u.email == login)) emails << u.email;
        const QString shared = MemberList::join(emails);
        auto job = _db.updateModelByUid<Project>(
                Project::tableName, element.uid, &Project::fromMap,
                [=](Project &p) {
                    p.color = element.color;
                    ++p.colorUsn;
                    p.isFavorite = element.favorite;
                    ++p.isFavoriteUsn;
                    p.name = element.name;
                    ++p.nameUsn;
                    p.sharedUsers = shared;
                    ++p.sharedUsersUsn;
                    p.orderInt = element.order;
                    ++p.orderIntUsn;
                    p.parentUid = element.parentUid.value_or(QString());
                    ++p.parentUidUsn;
                    p.isQuite = element.isQuiet;
                    ++p.isQuiteUsn;
                    p.usn = 0;
                },
                [](const Project &p) { return p.toMap(); });
        co_return (co_await std::move(job)) >= 1;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method _updateProjectInDatabase()"), what(e));
    }
    co_return false;
}

// Reports nothing back: an unknown uid simply changes no row, and an exception from the job
// reaches the awaiting caller.
QCoro::Task<> ProjectsServiceImpl::updateProjectCollapsed(QString uid, bool collapsed) {
    auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
        db.execute(QStringLiteral(
                           "UPDATE Projects SET collapsed = ?, collapsedUsn = collapsedUsn + 1, usn = 0 WHERE uid = ?"),
                   {collapsed ? 1 : 0, uid});
    });
    co_await std::move(job);
}

QCoro::Task<bool> ProjectsServiceImpl::updateFavoriteProjectOrders(RealOrderMap orders) {
    OrderEntries entries;
    // The orders are real numbers, so a favourite can be placed between two neighbours, such as
    // 1.5 between 1 and 2, without renumbering the rest.
    for (const auto &[u, v] : orders) entries.emplace_back(u, v);
    auto job = OrderedUpdates::commit(_db, QStringLiteral("updateFavoriteProjectOrders"), QStringLiteral("project"),
                                      [entries](sqlite::Connection &db, qint64 &affected) {
                                          OrderedUpdates::apply(
                                                  db, kFavorite, entries, affected,
                                                  QStringLiteral("Не удалось обновить порядок избранного проекта"));
                                      });
    co_return co_await std::move(job);
}

QCoro::Task<bool> ProjectsServiceImpl::moveProjectWithNormalizedOrders(qint64 order, QString parentUid,
                                                                       IntOrderMap normalizedOrders, QString selected) {
    OrderEntries entries;
    for (const auto &[u, v] : normalizedOrders) entries.emplace_back(u, v);
    // Renumbering and move go through one commit call. The renumbering has to come first: moveItem
    // then gets the final parent and order of the selected project, which an entry for it in the
    // list would otherwise overwrite.
    auto job = OrderedUpdates::commit(
            _db, QStringLiteral("moveProjectWithNormalizedOrders"), QStringLiteral("project"),
            [=](sqlite::Connection &db, qint64 &affected) {
                OrderedUpdates::apply(db, kProjectOrder, entries, affected,
                                      QStringLiteral("Не удалось нормализовать порядок проектов"));
                OrderedUpdates::moveItem(db, kProjectOrder, selected, parentUid, order, affected,
                                         QStringLiteral("Не удалось переместить проект после нормализации порядка"));
            });
    co_return co_await std::move(job);
}

// Reads the member list and writes it back in one transaction, so no other write can slip in
// between. An unknown uid throws NotFoundError, which is not caught here and reaches the caller.
QCoro::Task<bool> ProjectsServiceImpl::leaveSharedProject(QString uid) {
    const QString login = _helper->readUserLogin();
    auto job = _db.queue().addOffLoop([uid, login](sqlite::Connection &db) {
        return sql::inTransaction(db, [&]() -> qint64 {
            const DbRows rows = db.query(QStringLiteral("SELECT sharedUsers FROM Projects WHERE uid = ?"), {uid});
            if (rows.empty()) throw NotFoundError(QStringLiteral("No model found with UID: ") + uid);
            QString shared = rows.front().value("sharedUsers").textOr();
            // Not a member: the row is written back as it is.
            if (!MemberList::removeFirst(shared, login))
                return db.execute(QStringLiteral("UPDATE Projects SET usn = usn WHERE uid = ?"), {uid});
            // Leaving also clears the favourite mark in the same statement, and both columns raise
            // their own counter.
            return db.execute(
                    QStringLiteral("UPDATE Projects SET sharedUsers = ?, sharedUsersUsn = sharedUsersUsn + 1, "
                                   "isFavorite = 0, isFavoriteUsn = isFavoriteUsn + 1, usn = 0 WHERE uid = ?"),
                    {shared, uid});
        });
    });
    // SQLite counts a matched row as changed even if its values stay the same, so a login that was
    // not in the list also ends in true.
    const qint64 changed = co_await std::move(job);
    if (changed < 1) logger().error(QStringLiteral("No leave shared project in Database"));
    co_return changed >= 1;
}

QCoro::Task<bool> ProjectsServiceImpl::deleteProject(QString uid) {
    try {
        // The projects and their tombstones are one transaction.
        auto job = _db.deleteByUidRecursive(Project::tableName, {uid}, QStringLiteral("Project_rem"));
        // Holds the uids that were deleted. None at all is turned into an exception, so that it
        // takes the same way through the log to false.
        const QStringList deleted = co_await std::move(job);
        if (deleted.isEmpty()) throw AppError(QStringLiteral("Project is not deleted"));
        co_return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method deleteProject() [ProjectsServiceImpl]"), what(e));
    }
    co_return false;
}

} // namespace vel
