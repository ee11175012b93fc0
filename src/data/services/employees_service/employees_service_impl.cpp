/*
 * Reads and writes the tables of the user's organisation (Employees, Users, Users_groups) and
 * works out the task figures of the main page from Tasks. A method takes the login or the database
 * from the shared helper, hands its SQL to readRows, to the database queue or, for the main page,
 * to keptFigureRead, and awaits the result. Employees is joined to Users by e-mail and login; a
 * colleague may lack a Users row, so the reads fall back from one table to the other for names and
 * addresses. Writes that touch several rows run in one transaction. Most edits of a Users or
 * Users_groups row also set usn to 0 and raise a counter for the changed column.
 */
#include "data/services/employees_service/employees_service_impl.h"

#include "core/errors/error_text.h"
#include "core/helpers/member_list.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/services/service_helpers/db_reads.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <algorithm>

namespace vel {

namespace {

// Takes the row's name, then its title; a row with neither, or with both NULL, gives an empty
// string.
QString displayName(const DbRow &r) {
    const QString name = r.value("name").textOr();
    if (!name.isEmpty()) return name;
    return r.value("title").textOr();
}

// The LEFT JOIN keeps employees who have no Users row; their Users columns come back NULL. The
// text ends after the join condition, so a caller can append a WHERE clause, as
// getOrganizationMemberByEmail does.
const QString kMembersSql =
        QStringLiteral("SELECT Employees.*, Users.* FROM Employees LEFT JOIN Users ON Users.login = Employees.email");

// One colleague of a group of the main page: its e-mail, task count and unread flag.
struct GroupFigure {
    QString email;
    int count = 0;
    bool unread = false;
};

// Named from the user's side: toMe holds tasks the user performs for others, byMe tasks the user
// set for others, openToMe tasks of other people whose member list contains the user. The numbers
// seen by callers are assigned in loadEmployeesFromDisk, not taken from this order.
enum class Group { toMe, byMe, openToMe };

// A whole group of the main page in one statement over the tasks, not two statements per
// colleague: each colleague once, in the order of its first listed row (row order); with
// canShow 1 only visible rows list a colleague. The counts take visible rows only (notes
// excluded for the pairs), the unread flags rows not hidden when canShow is 1.
QList<GroupFigure> groupFigures(sqlite::Connection &db, Group group, const QString &login, int canShow) {
    // Any canShow other than 1 lists a colleague even when all their tasks are hidden. Such a
    // colleague then appears with a count of 0, since the count below still asks for canShowTask =
    // 1.
    const QString listed = canShow == 1 ? QStringLiteral("canShowTask = 1") : QStringLiteral("1");
    const QString unseen =
            canShow == 1 ? QStringLiteral("isReaded = 0 AND canShowTask != 0") : QStringLiteral("isReaded = 0");
    // The key is the column holding the other person's e-mail. The number and order of params must
    // match the question marks in the where text, so change the two together.
    QString key, where, counted;
    sqlite::DbParams params;
    switch (group) {
    case Group::toMe:
        key = QStringLiteral("customerEmail");
        where = QStringLiteral("performerEmail = ? AND customerEmail != ?");
        counted = QStringLiteral("canShowTask = 1 AND status != 3");
        params = {login, login};
        break;
    case Group::byMe:
        key = QStringLiteral("performerEmail");
        where = QStringLiteral("customerEmail = ? AND performerEmail != ?");
        counted = QStringLiteral("canShowTask = 1 AND status != 3");
        params = {login, login};
        break;
    // The login is bound three times: twice for the two inequalities and once for the placeholder
    // inside the member list test. Unlike the pairs, this count does not look at status.
    case Group::openToMe:
        key = QStringLiteral("customerEmail");
        where = QStringLiteral("customerEmail != ? AND performerEmail != ? AND ") +
                MemberList::sqlContains(QStringLiteral("emails"));
        counted = QStringLiteral("canShowTask = 1");
        params = {login, login, login};
        break;
    }
    // MIN skips the NULL that CASE gives for an unlisted row, so firstRow is the first listed
    // rowid, and HAVING drops a colleague with none. Say A has a hidden row 4 and a visible row 7,
    // and B a visible row 5. With canShow 1 the keys are A 7 and B 5, so B comes first; with
    // canShow 0 they are 4 and 5, so A does. The five texts go into one arg call, so a percent
    // sign inside an inserted text is not taken for a place marker.
    const DbRows rows =
            db.query(QStringLiteral("SELECT %1 AS email, MIN(CASE WHEN %2 THEN rowid END) AS firstRow, "
                                    "COALESCE(SUM(CASE WHEN %3 THEN 1 ELSE 0 END), 0) AS taskCount, "
                                    "COALESCE(MAX(CASE WHEN %4 THEN 1 ELSE 0 END), 0) AS unread "
                                    "FROM Tasks WHERE %5 GROUP BY %1 HAVING firstRow IS NOT NULL ORDER BY firstRow")
                             .arg(key, listed, counted, unseen, where),
                     params);
    QList<GroupFigure> out;
    for (const auto &r : rows)
        out.append(GroupFigure{r.value("email").textOr(), int(r.value("taskCount").intOr(0)),
                               r.value("unread").intOr(0) != 0});
    return out;
}

// Whether any task open to the user (neither its author nor its performer) is unread.
bool hasUnreadSharedToMe(sqlite::Connection &db, int canShow, const QString &login) {
    // Uses the same row conditions as Group::openToMe, but answers once for the whole group. LIMIT
    // 1 lets the search end at the first match.
    return !db.query(QStringLiteral("SELECT 1 FROM Tasks WHERE customerEmail != ? AND performerEmail != ? AND ") +
                             MemberList::sqlContains(QStringLiteral("emails")) + QStringLiteral(" AND isReaded = 0") +
                             (canShow == 1 ? QStringLiteral(" AND canShowTask != 0") : QString()) +
                             QStringLiteral(" LIMIT 1"),
                     {login, login, login})
                    .empty();
}

} // namespace

// ---- Helper ----

EmployeesHelper::EmployeesHelper(SqfliteService &db, std::shared_ptr<UserStorage> users, std::function<int()> canShow)
    : _db(db), _users(std::move(users)), _canShow(std::move(canShow)) {}

// A missing storage, a missing login and an empty login all end in StateError, so callers can bind
// the result without checking it for emptiness.
QString EmployeesHelper::readUserLogin() const {
    const auto login = _users ? _users->readUserLogin() : std::nullopt;
    if (!login || login->isEmpty()) throw StateError(QStringLiteral("No saved user email"));
    return *login;
}

// ---- Service ----

EmployeesServiceImpl::EmployeesServiceImpl(std::shared_ptr<EmployeesHelper> helper) : _helper(std::move(helper)) {}

QCoro::Task<DbRows> EmployeesServiceImpl::getOrganizationMembersByAssign(QString login) {
    // The customer test belongs to the join, not to a WHERE clause, which would drop employees
    // without a matching task. COUNT(Tasks.uid) skips NULL, so such an employee gets 0, where
    // COUNT(*) would give 1. Tasks are counted whatever their status or visibility.
    auto reading = readRows(
            _helper->db(),
            QStringLiteral("SELECT Users.*, Employees.*, COUNT(Tasks.uid) AS task_count FROM Employees "
                           "LEFT JOIN Users ON Users.login = Employees.email "
                           "LEFT JOIN Tasks ON Tasks.performerEmail = Employees.email AND Tasks.customerEmail = ? "
                           "GROUP BY Users.login, Employees.email"),
            {login});
    co_return co_await std::move(reading);
}

QCoro::Task<QList<Persons>> EmployeesServiceImpl::getOrganizationMembers() {
    try {
        // Read inside the try block, so a missing login also reaches the caller as an AppError
        // with the method's name in its text.
        const QString login = _helper->readUserLogin();
        const DbRows rows = co_await getOrganizationMembersByAssign(login);
        QList<Persons> busy, idle;
        for (const auto &r : rows) {
            // Leaves the user out of their own list. The null test comes first because an employee
            // without a Users row has no login to compare.
            if (!r.value("login").isNull() && r.value("login").textOr() == login) continue;
            Persons p;
            p.uid = r.value("uid").textOr();
            p.name = displayName(r);
            p.email = r.value("login").isNull() ? r.value("email").textOr() : r.value("login").textOr();
            p.taskCount = int(r.value("task_count").intOr(0));
            (p.taskCount > 0 ? busy : idle).append(p);
        }
        // Only people with tasks are sorted, highest count first; the stable sort keeps the
        // query's order among equal counts. Counts 0, 2, 5, 2 come out as 5, 2, 2, 0, with the
        // idle people following in query order.
        std::stable_sort(busy.begin(), busy.end(),
                         [](const Persons &a, const Persons &b) { return a.taskCount > b.taskCount; });
        co_return busy + idle;
    } catch (const std::exception &e) {
        throw AppError(QStringLiteral("Error with method getOrganizationMembers() ") + what(e) + QStringLiteral(", "));
    }
}

QCoro::Task<DbRows> EmployeesServiceImpl::getOrganizationMembersByMap() {
    auto reading = readRows(_helper->db(), kMembersSql, {});
    co_return co_await std::move(reading);
}

QCoro::Task<Persons> EmployeesServiceImpl::getOrganizationMemberByEmail(QString email) {
    auto reading = readRows(_helper->db(), kMembersSql + QStringLiteral(" WHERE Employees.email = ? LIMIT 1"), {email});
    const DbRows rows = co_await std::move(reading);
    Persons p;
    // An unknown address is not an error: the caller gets a person whose name and e-mail are that
    // address and whose uid is empty.
    if (rows.empty()) {
        p.name = email;
        p.email = email;
        co_return p;
    }
    const DbRow &r = rows.front();
    p.uid = r.value("uid").textOr();
    const QString login = r.value("login").textOr();
    p.email = !login.isEmpty() ? login : r.value("email").textOr();
    p.name = displayName(r);
    co_return p;
}

QCoro::Task<std::optional<Persons>> EmployeesServiceImpl::getUserByUid(QString uid) {
    // The uid is bound twice because it may match either table's identifier, in any letter case.
    // The join ignores case too, unlike the one in kMembersSql.
    auto reading = readRows(
            _helper->db(),
            QStringLiteral(
                    "SELECT Users.uid AS uid, Employees.email AS email, Employees.name AS employee_name, Users.login "
                    "AS login, Users.title AS title FROM Employees LEFT JOIN Users ON lower(Users.login) = "
                    "lower(Employees.email) WHERE upper(Employees.uid_global) = upper(?) OR upper(Users.uid) = "
                    "upper(?) LIMIT 1"),
            {uid, uid});
    const DbRows rows = co_await std::move(reading);
    if (rows.empty()) co_return std::nullopt;
    const DbRow &r = rows.front();
    Persons p;
    const QString login = r.value("login").textOr();
    p.email = !login.isEmpty() ? login : r.value("email").textOr();
    const QString en = r.value("employee_name").textOr(), title = r.value("title").textOr();
    // The name given in Employees wins over the title in Users, and the e-mail is the last resort.
    p.name = !en.isEmpty() ? en : !title.isEmpty() ? title : p.email;
    // This is the Users identifier. A person found by uid_global who has no Users row comes back
    // with an empty uid.
    p.uid = r.value("uid").textOr();
    co_return p;
}

QCoro::Task<QList<Employee>> EmployeesServiceImpl::getAllEmployees() {
    // The rows become Employee objects inside the job, so the awaiting side receives the finished
    // list. SQLite sorts NULL first in ascending order, so employees without a Users row lead the
    // list.
    auto job = _helper->db().queue().addOffLoop([](sqlite::Connection &db) {
        QList<Employee> out;
        for (const auto &r :
             db.query(QStringLiteral("SELECT Employees.*, Users.uid AS uid, Users.orderInt AS orderInt, "
                                     "Users.phone AS phone FROM Employees LEFT JOIN Users ON "
                                     "Employees.email = Users.login ORDER BY Users.orderInt ASC")))
            out.append(Employee::fromMap(r));
        return out;
    });
    co_return co_await std::move(job);
}

QCoro::Task<QList<UserGroup>> EmployeesServiceImpl::getAllUserGroups() {
    auto reading = readRows(_helper->db(), QStringLiteral("SELECT * FROM Users_groups ORDER BY orderNew ASC"), {});
    const DbRows rows = co_await std::move(reading);
    QList<UserGroup> out;
    for (const auto &r : rows) out.append(UserGroup::fromMap(r));
    co_return out;
}

// The groups of colleagues are kept across runs with their figures.
template <>
struct KeptAnswerCodec<EmployeeElement> {
    // Stops the build when a field changes the size of the element, as a reminder to extend both
    // write and read.
    static_assert(sizeof(EmployeeElement) == 3 * sizeof(QString) + 2 * sizeof(int), "every field is written");
    static constexpr bool kKept = true;
    // The stream carries no field names, so read must take the fields in exactly this order and
    // with these types. The count goes out as qint32 to keep its width fixed.
    static void write(QDataStream &out, const EmployeeElement &e) {
        out << e.userUid << e.name << e.email << qint32(e.taskCount) << e.unread;
    }
    static bool read(QDataStream &in, EmployeeElement &e) {
        qint32 count = 0;
        in >> e.userUid >> e.name >> e.email >> count >> e.unread;
        e.taskCount = count;
        // Data that ends early or is damaged leaves the stream in an error state, and the result
        // is then false; the element may be partly filled by that point.
        return in.status() == QDataStream::Ok;
    }
};

QCoro::Task<QMap<int, QList<EmployeeElement>>> EmployeesServiceImpl::loadEmployeesFromDisk() {
    const QString login = _helper->readUserLogin();
    const int canShow = _helper->canShow();
    // The members and one statement per group, together on the database thread.
    std::shared_ptr<EmployeesHelper> helper = _helper;
    // Login and canShow both change the figures, so both are part of the key; otherwise one user's
    // or one setting's answer could be served for another. Anything new that the job below depends
    // on has to be added here.
    const QString key = QStringLiteral("employeeGroups|%1|%2").arg(login).arg(canShow);
    // The job captures only values, so it does not depend on this service object while it runs.
    auto read = helper->db().keptFigureRead(key, [login, canShow](sqlite::Connection &db) {
        QList<User> members;
        for (const auto &r : db.query(kMembersSql)) members.append(User::fromMap(r));
        const bool sharedUnread = hasUnreadSharedToMe(db, canShow, login);
        QMap<int, QList<EmployeeElement>> out;
        // Ties the map keys promised by the interface to the groups.
        const std::pair<int, Group> groups[] = {{0, Group::toMe}, {1, Group::byMe}, {2, Group::openToMe}};
        for (const auto &[index, group] : groups) {
            // The index operator creates the entry, so all three keys exist in the result even
            // when a group has no colleagues.
            QList<EmployeeElement> &list = out[index];
            for (const GroupFigure &f : groupFigures(db, group, login, canShow)) {
                // The pointer refers into members, which is not changed after it is filled. The
                // match is exact, including letter case.
                const User *member = nullptr;
                for (const auto &m : members)
                    if (m.login == f.email) {
                        member = &m;
                        break;
                    }
                // In the third group every known colleague carries the same flag: one unread
                // shared task marks them all, whoever wrote it. The first two groups use each
                // colleague's own flag.
                const bool unread = group == Group::openToMe ? sharedUnread : f.unread;
                // Someone who has tasks but no matching member is still listed, with the e-mail as
                // the name, an empty uid and the unread flag off.
                list.append(member ? EmployeeElement{member->uid, member->title, member->login, f.count, unread}
                                   : EmployeeElement{QString(), f.email, f.email, f.count, false});
            }
        }
        return out;
    });
    co_return co_await std::move(read);
}

QCoro::Task<std::optional<QString>> EmployeesServiceImpl::getCurrentUserPhone() {
    const QString login = _helper->readUserLogin();
    auto reading = readRows(
            _helper->db(),
            QStringLiteral(
                    "SELECT Users.phone AS phone, Employees.phone AS employee_phone FROM Users LEFT JOIN Employees ON "
                    "Users.login = Employees.email WHERE Users.login = ? LIMIT 1"),
            {login});
    const DbRows rows = co_await std::move(reading);
    if (rows.empty()) co_return std::nullopt;
    // The order sets the priority: the phone in Users first, then the one in Employees. The result
    // is empty both when the user has no Users row and when neither phone is filled in.
    for (const QString &c : {QStringLiteral("phone"), QStringLiteral("employee_phone")}) {
        const QString v = rows.front().value(c).textOr();
        if (!v.isEmpty()) co_return v;
    }
    co_return std::nullopt;
}

QCoro::Task<> EmployeesServiceImpl::addEmployee(Employee employee) {
    try {
        const DbRow row = employee.toMap();
        auto job = _helper->db().queue().addOffLoop([row](sqlite::Connection &db) {
            sql::inTransaction(db, [&] {
                // The statement and its parameters are built from the same row so that columns and
                // values line up.
                db.execute(sql::insertSql(QStringLiteral("Employees"), row, sql::Conflict::None), sql::rowParams(row));
            });
        });
        co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method addEmployee()"), what(e));
        // The caller gets an AppError holding only the text of the failure, whereas deleteEmployee
        // passes the original exception on.
        throw AppError(what(e));
    }
}

QCoro::Task<> EmployeesServiceImpl::deleteEmployee(QString email) {
    // The removal and its tombstone are one transaction; a failure reaches the caller.
    try {
        auto job = _helper->db().queue().addOffLoop([email](sqlite::Connection &db) {
            sql::inTransaction(db, [&] {
                db.execute(QStringLiteral("DELETE FROM Employees WHERE email = ?"), {email});
                // OR REPLACE lets the same e-mail be recorded again after a person was added back
                // and removed once more, even if the column is unique.
                db.execute(QStringLiteral("INSERT OR REPLACE INTO Employees_rem (email) VALUES (?)"), {email});
            });
        });
        co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method deleteEmpFromOrg()"), what(e));
        throw;
    }
}

QCoro::Task<> EmployeesServiceImpl::updateEmployeeName(QString email, QString name, QString userUid) {
    // The name is stored in both tables, and readers choose between them, so both change together.
    // COALESCE matters because NULL + 1 stays NULL in SQL: a titleUsn of NULL becomes 1, and 4
    // becomes 5.
    auto job = _helper->db().queue().addOffLoop([=](sqlite::Connection &db) {
        sql::inTransaction(db, [&] {
            db.execute(
                    QStringLiteral(
                            "UPDATE Users SET title = ?, usn = 0, titleUsn = COALESCE(titleUsn, 0) + 1 WHERE uid = ?"),
                    {name, userUid});
            db.execute(QStringLiteral("UPDATE Employees SET name = ? WHERE email = ?"), {name, email});
        });
    });
    co_await std::move(job);
}

QCoro::Task<> EmployeesServiceImpl::updateEmployeeIsAdmin(QString email, bool isAdmin) {
    auto job = _helper->db().queue().addOffLoop([=](sqlite::Connection &db) {
        // A single statement is atomic by itself, so no transaction is opened. Here isAdminUsn is
        // set to 0 rather than raised like the other counters.
        db.execute(QStringLiteral("UPDATE Employees SET isAdminUsn = 0, isAdmin = ? WHERE email = ?"),
                   {isAdmin ? 1 : 0, email});
    });
    co_await std::move(job);
}

QCoro::Task<> EmployeesServiceImpl::updateNameCurrentUser(QString userUid, QString name) {
    auto job = _helper->db().queue().addOffLoop([=](sqlite::Connection &db) {
        sql::inTransaction(db, [&] {
            const DbRows rows =
                    db.query(QStringLiteral("SELECT login FROM Users WHERE lower(uid) = lower(?) LIMIT 1"), {userUid});
            // An UPDATE that matches no row is not an SQL error, so without this check an unknown
            // uid would look like a successful save. It runs before either write.
            if (rows.empty()) throw StateError(QStringLiteral("Current user not found when updating profile name"));
            db.execute(QStringLiteral("UPDATE Users SET title = ?, usn = 0, titleUsn = COALESCE(titleUsn, 0) + 1 WHERE "
                                      "lower(uid) = lower(?)"),
                       {name, userUid});
            // Employees is matched by e-mail, so the login found above leads to the user's row
            // there. With an empty login only Users is changed.
            const QString login = rows.front().value("login").textOr();
            if (!login.isEmpty())
                db.execute(QStringLiteral("UPDATE Employees SET name = ? WHERE lower(email) = lower(?)"),
                           {name, login});
        });
    });
    co_await std::move(job);
}

QString EmployeesServiceImpl::phoneWithTimeZone(const QString &phone, int offsetSeconds) {
    // Matches one or more tags at the very end, with the spaces around them, so saving a phone
    // again replaces its tag instead of adding another. Spaces at the end of a phone without a tag
    // stay.
    static const QRegularExpression suffix(QStringLiteral("(\\s*\\(\"TimeZone: [+-]?\\d+\"\\))+\\s*$"));
    QString bare = phone;
    bare.remove(suffix);
    // Part hours are lost: 19800 seconds (5.5 hours) gives +5, -12600 gives -3, and -1800 gives
    // +0.
    const int hours = offsetSeconds / 3600; // truncated toward zero
    // QString::number writes the minus itself, so only zero and positive hours need a sign added.
    // The phone 555 with an offset of 7200 is stored as 555 ("TimeZone: +2").
    const QString signedHours = hours >= 0 ? QStringLiteral("+%1").arg(hours) : QString::number(hours);
    return bare + QStringLiteral(" (\"TimeZone: ") + signedHours + QStringLiteral("\")");
}

QCoro::Task<> EmployeesServiceImpl::updatePhoneCurrentUser(QString userUid, QString phone) {
    const QDateTime now = QDateTime::currentDateTime();
    // Uses the local offset at the moment of saving, daylight saving included. The tag is part of
    // the stored text, and getCurrentUserPhone returns it along with the number.
    const QString stored = phoneWithTimeZone(phone, now.offsetFromUtc());
    auto job = _helper->db().queue().addOffLoop([=](sqlite::Connection &db) {
        db.execute(QStringLiteral(
                           "UPDATE Users SET phone = ?, usn = 0, phoneUsn = COALESCE(phoneUsn, 0) + 1 WHERE uid = ?"),
                   {stored, userUid});
    });
    co_await std::move(job);
}

QCoro::Task<> EmployeesServiceImpl::addUserGroup(UserGroup group) {
    const DbRow row = group.toMap();
    auto job = _helper->db().queue().addOffLoop([row](sqlite::Connection &db) {
        db.execute(sql::insertSql(UserGroup::tableName, row, sql::Conflict::None), sql::rowParams(row));
    });
    co_await std::move(job);
}

QCoro::Task<> EmployeesServiceImpl::deleteUserGroup(QString uid) {
    auto job = _helper->db().queue().addOffLoop([uid](sqlite::Connection &db) {
        sql::inTransaction(db, [&] {
            // OR IGNORE keeps a record already present for this uid, so it cannot block the
            // removal. Both statements share a transaction, so the group never disappears without
            // its record.
            db.execute(QStringLiteral("INSERT OR IGNORE INTO Users_groups_rem (uid) VALUES (?)"), {uid});
            db.execute(QStringLiteral("DELETE FROM Users_groups WHERE uid = ?"), {uid});
        });
    });
    co_await std::move(job);
}

QCoro::Task<> EmployeesServiceImpl::updateGroupName(QString name, QString uid) {
    auto job = _helper->db().queue().addOffLoop([=](sqlite::Connection &db) {
        db.execute(
                QStringLiteral(
                        "UPDATE Users_groups SET name = ?, nameUsn = COALESCE(nameUsn, 0) + 1, usn = 0 WHERE uid = ?"),
                {name, uid});
    });
    co_await std::move(job);
}

QCoro::Task<> EmployeesServiceImpl::updateUserGroupEmails(QString emails, QString uid) {
    auto job = _helper->db().queue().addOffLoop([=](sqlite::Connection &db) {
        // Replaces the whole text, so the caller must pass the complete member list, not just the
        // addresses that changed.
        db.execute(QStringLiteral(
                           "UPDATE Users_groups SET emails = ?, usn = 0, emailsUsn = COALESCE(emailsUsn, 0) + 1 WHERE "
                           "uid = ?"),
                   {emails, uid});
    });
    co_await std::move(job);
}

QCoro::Task<> EmployeesServiceImpl::updateUserGroupsEmails(QList<std::pair<QString, QString>> uidEmails) {
    auto job = _helper->db().queue().addOffLoop([uidEmails](sqlite::Connection &db) {
        // An empty list changes nothing. If a uid occurs twice, the later text stays and its
        // emailsUsn rises by 2.
        sql::inTransaction(db, [&] {
            for (const auto &[uid, emails] : uidEmails)
                db.execute(QStringLiteral("UPDATE Users_groups SET emails = ?, usn = 0, emailsUsn = "
                                          "COALESCE(emailsUsn, 0) + 1 WHERE uid = ?"),
                           {emails, uid});
        });
    });
    co_await std::move(job);
}

QCoro::Task<> EmployeesServiceImpl::reorderDepartments(QList<UserGroup> groups) {
    // Only the identifiers are needed, since a group's new position is its place in the list.
    QStringList uids;
    for (auto &g : groups) uids << g.uid;
    // All new positions are one job and one transaction.
    auto job = _helper->db().queue().addOffLoop([uids](sqlite::Connection &db) {
        // The order c, a, b is stored as 0, 1, 2, which getAllUserGroups then sorts by. Every
        // listed group gets a new orderNewUsn, even one that did not move; a group left out keeps
        // its old position and may share a number with a listed one, so pass them all.
        sql::inTransaction(db, [&] {
            for (int i = 0; i < uids.size(); ++i)
                db.execute(QStringLiteral(
                                   "UPDATE Users_groups SET orderNew = ?, usn = 0, orderNewUsn = COALESCE(orderNewUsn, "
                                   "0) + 1 WHERE uid = ?"),
                           {double(i), uids[i]});
        });
    });
    co_await std::move(job);
}

} // namespace vel
