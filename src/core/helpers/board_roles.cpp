/*
 * Works out a user's role on a board and the list of people its cards can be assigned to. The
 * creator is settled first, without waiting; for others the member records are fetched and the
 * role is picked from them. Roles compare e-mails exactly, while the assignee list ignores case
 * and outer blanks when it looks for the entry to put first.
 */
#include "core/helpers/board_roles.h"

#include "core/utils/regex/ecma_regex.h"

namespace vel {

// The arguments are taken by value because login is still needed after the wait, when a caller's
// own strings may be gone.
QCoro::Task<BoardUserRole> boardRoleForUser(QString creatorEmail, QString login, BoardMembersFetch fetchMembers) {
    // Without the test for an empty login, a board with an empty creator would make a user without
    // a login its owner.
    if (!login.isEmpty() && creatorEmail == login) co_return BoardUserRole::owner;
    if (!fetchMembers) co_return BoardUserRole::reader;
    const QList<BoardMemberRecord> members = co_await fetchMembers();
    co_return boardRoleFromMembers(members, login);
}

BoardUserRole boardRoleFromMembers(const QList<BoardMemberRecord> &members, const QString &login) {
    QList<BoardMemberRecord> mine;
    for (const auto &m : members) {
        if (m.email == login) mine.push_back(m);
    }
    if (mine.isEmpty()) return BoardUserRole::reader;
    // Points into `mine`, which must not change from here on. A single record is used as it is;
    // with several, "reader" and "admin" together give admin.
    const BoardMemberRecord *chosen = &mine.first();
    if (mine.size() > 1) {
        for (const char *wanted : {"owner", "admin", "writer"}) {
            const auto it = std::find_if(mine.cbegin(), mine.cend(),
                                         [&](const BoardMemberRecord &m) { return m.role == QLatin1String(wanted); });
            if (it != mine.cend()) {
                chosen = &*it;
                break;
            }
        }
    }
    const QString role = chosen->role.value_or(QString());
    if (role == QLatin1String("owner")) return BoardUserRole::owner;
    if (role == QLatin1String("admin")) return BoardUserRole::admin;
    if (role == QLatin1String("writer")) return BoardUserRole::writer;
    return BoardUserRole::reader;
}

QStringList boardAssigneeEmails(const QString &creatorEmail, const QString &admins, const QString &writes,
                                const QString &reads, const QString &email) {
    QStringList all;
    auto add = [&](const QString &e) {
        if (!all.contains(e)) all.push_back(e);
    };
    add(creatorEmail);
    for (const QString *list : {&admins, &writes, &reads}) {
        for (const QString &part : list->split(QStringLiteral(".."))) add(part);
    }
    QStringList kept;
    for (const QString &e : all) {
        // Splitting an empty member list yields one empty piece, which is dropped here. Kept
        // entries stay untrimmed.
        if (!ecma::trimmed(e).isEmpty()) kept.push_back(e);
    }
    const QString wanted = ecma::trimmed(email).toLower();
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (ecma::trimmed(kept[i]).toLower() == wanted) {
            // The others keep their order: a, b, c with "C" wanted becomes c, a, b.
            if (i > 0) kept.move(i, 0);
            break;
        }
    }
    return kept;
}

} // namespace vel
