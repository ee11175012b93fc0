/*
 * Works out one user's role on a board from the creator's e-mail and member lists, either as
 * stored strings or as loaded persons. Both routes test the creator before the lists, and a stored
 * row also yields its flat member list.
 */
#include "domain/bloc/boards/board_access.h"

namespace vel {

namespace {
// Splitting an empty string would give one blank entry, so it is turned into an empty list;
// "a@x..b@x" gives two entries.
QStringList splitMembers(const QString &list) {
    return list.isEmpty() ? QStringList() : list.split(QStringLiteral(".."));
}
} // namespace

BoardUserRole boardUserRole(const QString &creatorEmail, const QString &admins, const QString &writes,
                            const QString &reads, const QString &login) {
    if (!login.isEmpty() && creatorEmail == login) return BoardUserRole::owner;
    if (splitMembers(admins).contains(login)) return BoardUserRole::admin;
    if (splitMembers(writes).contains(login)) return BoardUserRole::writer;
    return BoardUserRole::reader;
}

BoardAccess resolveBoardAccess(const std::optional<Board> &board, const QString &login) {
    BoardAccess a;
    a.login = login;
    if (!board) return a;
    a.role = boardUserRole(board->creatorEmail, board->admins, board->writes, board->reads, login);
    a.members << board->creatorEmail;
    for (const QString *list : {&board->admins, &board->writes, &board->reads}) a.members << splitMembers(*list);
    return a;
}

// An admin entry settles the answer at once, while a writer entry is only remembered, because a
// later entry with the same e-mail may still be admin.
BoardUserRole boardUserRoleOf(const QString &creatorEmail, const QList<Persons> &members, const QString &login) {
    if (!login.isEmpty() && creatorEmail == login) return BoardUserRole::owner;
    std::optional<BoardRole> best;
    for (const Persons &p : members) {
        if (p.email != login || !p.role) continue;
        if (*p.role == BoardRole::owner || *p.role == BoardRole::admin) return BoardUserRole::admin;
        if (*p.role == BoardRole::writer) best = BoardRole::writer;
    }
    return best ? BoardUserRole::writer : BoardUserRole::reader;
}

} // namespace vel
