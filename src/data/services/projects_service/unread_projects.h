#pragma once

// The projects that hold an unread task the user sees: one read of the tasks and a walk of their
// tree in C++ (a recursive statement over 100 000 tasks costs three times the read).

#include <QSet>
#include <QString>

namespace vel {

namespace sqlite {
class Connection;
}

// The same answer as one recursive statement (its text, bound with the login twice): a task
// counts when it is open to the user (not done or deleted, not one the user handed in for
// approval) and it hangs, through open tasks only, from a top task (no parent, or a parent that
// is not in the file).
QString unreadProjectsStatement();
QSet<QString> unreadProjectUids(sqlite::Connection &db, const QString &login);

} // namespace vel
