#include "domain/bloc/kanban/card_people.h"

#include "core/helpers/board_roles.h"

namespace vel::card {

QString performerName(const UserStorage &user, const QString &email, const QString &name, const QString &uid) {
    if (email.trimmed().isEmpty()) return name;
    const QString login = user.readUserLogin().value_or(QString()).trimmed().toLower();
    bool isMe = false;
    if (!login.isEmpty()) {
        isMe = email.trimmed().toLower() == login;
    } else {
        if (uid.isEmpty()) return name;
        const QString myUid = user.readUserUid().value_or(QString()).toUpper();
        isMe = !myUid.isEmpty() && uid.toUpper() == myUid;
    }
    if (!isMe) return name;
    const auto stored = user.readUserData();
    if (!stored) return name;
    const QString storedName = stored->name;
    return storedName.trimmed().isEmpty() ? name : storedName;
}

QList<Persons> assigneePersons(const Board &board, const QList<Persons> &members, const AssigneeSource &me,
                               const QString &selectedEmail, const UserStorage *user) {
    QList<Persons> out;
    const QStringList emails =
            boardAssigneeEmails(board.creatorEmail, board.admins, board.writes, board.reads, me.login);
    for (const auto &email : emails) {
        Persons p;
        p.selected = email == selectedEmail;
        const auto member =
                std::find_if(members.begin(), members.end(), [&](const Persons &m) { return m.email == email; });
        if (member != members.end()) {
            p.uid = member->uid;
            p.email = member->email;
            p.name = me.memberNamesByRule && user ? performerName(*user, member->email, member->name, member->uid)
                                                  : member->name;
        } else if (email == me.login) {
            p.uid = me.userUid;
            p.email = me.login;
            p.name = me.userName;
        } else {
            p.email = email;
            p.name = email;
        }
        out << p;
    }
    return out;
}

bool memberListContains(const QString &members, const QString &email) {
    const QString wanted = email.trimmed().toLower();
    if (wanted.isEmpty()) return false;
    for (const auto &entry : members.split(QStringLiteral("..")))
        if (entry.trimmed().toLower() == wanted) return true;
    return false;
}

} // namespace vel::card
