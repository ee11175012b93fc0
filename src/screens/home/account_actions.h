#pragma once

// The signed-in user's account actions: renaming oneself (also in the colleagues' list) and
// deleting the account, with the more-actions button of the account page.

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <functional>

#include "screens/widgets/kit/completer.h"

class QWidget;

namespace vel {

struct AppScope;

// Where a new name of one's own goes: the profile, and one's row among the colleagues.
class AccountNameTargets {
public:
    virtual ~AccountNameTargets() = default;
    virtual void renameSelf(const QString &name) = 0;
    virtual void renameColleague(const QString &uid, const QString &name) = 0;
};

// Sends a real change of the name (not empty, not the current one). The colleagues' row is
// renamed only for a known uid: a row with an empty uid is never written.
bool applyAccountName(const QString &newName, const QString &currentName, const QString &userUid,
                      AccountNameTargets &targets);

// The red confirmation in two steps: the first press on the red button makes it the active
// "Delete", the second closes the dialog and runs onDelete. Cancel and the close icon run nothing.
Completer<QVariant> showTwoStepDeleteDialog(QWidget *context, const QString &title, const QString &description,
                                            std::function<void()> onDelete);

// Asks for confirmation and deletes the account. A progress dialog stays until the server has
// answered: after a refusal (or without a connection) it closes and the failure is shown; after
// the deletion the sign-out replaces every screen.
QCoro::Task<> confirmAccountDeletion(QWidget *context, AppScope &scope);

} // namespace vel
