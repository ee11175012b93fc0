#pragma once

// Who a card's performer is and who may become it: shared by the card window and the add-card
// sheet.

#include "data/repository/database/models/board_model.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/models/elements/elements.h"

#include <QList>

namespace vel::card {

// The name shown for a performer: the signed-in user's stored profile name when the performer
// is that user (by e-mail, trimmed and ignoring case; by uid when no login is stored) and the
// profile name is not blank; the given name otherwise.
QString performerName(const UserStorage &user, const QString &email, const QString &name, const QString &uid);

// One entry per assignee e-mail of the board (creator, admins, writers, readers; the login
// first): a member of the organisation with that exact e-mail, else the signed-in user, else the
// bare e-mail with an empty uid. `selectedEmail` marks the current performer.
struct AssigneeSource {
    QString login;
    QString userUid;
    QString userName;               // the signed-in user's display name
    bool memberNamesByRule = false; // members' names through performerName()
};
QList<Persons> assigneePersons(const Board &board, const QList<Persons> &members, const AssigneeSource &me,
                               const QString &selectedEmail, const UserStorage *user = nullptr);

// Whether a board member text (e-mails joined by "..") lists the e-mail as a whole entry,
// trimmed and ignoring case.
bool memberListContains(const QString &members, const QString &email);

} // namespace vel::card
