#pragma once

#include "core/helpers/enums.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

namespace vel {

// One member record of a board: its e-mail and its member role by name ("owner", "admin",
// "writer", "reader"; absent or anything else reads as reader).
struct BoardMemberRecord {
    QString email;
    std::optional<QString> role;
};

// The signed-in user's role on a board. The creator (exact comparison with the login) is the
// owner; otherwise the user's member records decide, shared boards included (owner before admin
// before writer before the first one); reader when there are no records to ask.
using BoardMembersFetch = std::function<QCoro::Task<QList<BoardMemberRecord>>()>;
QCoro::Task<BoardUserRole> boardRoleForUser(QString creatorEmail, QString login, BoardMembersFetch fetchMembers);

// The role given by the member records alone.
BoardUserRole boardRoleFromMembers(const QList<BoardMemberRecord> &members, const QString &login);

// Who may be assigned to a board's cards: the creator, then the admins, writers and readers
// (member lists joined by ".."), without repeats or blank entries, with the given e-mail moved to
// the front when it is among them.
QStringList boardAssigneeEmails(const QString &creatorEmail, const QString &admins, const QString &writes,
                                const QString &reads, const QString &email);

} // namespace vel
