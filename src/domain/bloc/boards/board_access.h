#pragma once

// The signed-in user's role on a board, by one rule wherever it is asked: the board's creator
// is its owner; otherwise the exact member lists decide (admin before writer before reader);
// anyone else reads. E-mails compare exactly.

#include "core/helpers/enums.h"
#include "data/repository/database/models/board_model.h"
#include "domain/models/elements/elements.h"

#include <QStringList>

namespace vel {

struct BoardAccess {
    QString login;
    BoardUserRole role = BoardUserRole::reader;
    // The creator, then the admin, writer and reader entries as split (blanks and repeats kept).
    QStringList members;
    bool operator==(const BoardAccess &) const = default;
};

BoardUserRole boardUserRole(const QString &creatorEmail, const QString &admins, const QString &writes,
                            const QString &reads, const QString &login);
// The access of a stored board row (no row: a reader with no members).
BoardAccess resolveBoardAccess(const std::optional<Board> &board, const QString &login);
// The role given by a loaded member list (the form's members with their roles).
BoardUserRole boardUserRoleOf(const QString &creatorEmail, const QList<Persons> &members, const QString &login);
// Owners and admins edit a board; writers and readers only mark it as a favourite.
inline bool mayEditBoard(BoardUserRole role) { return role == BoardUserRole::owner || role == BoardUserRole::admin; }

} // namespace vel
