#pragma once

// The invitation to an organisation that the sync reports: the inviter's avatar colour with a
// person on it, "User <name> (<e-mail>) invites you to the team", and "Accept" or "Decline".
// Either answer goes to the sign-in holder (which tells the server and runs a full sync) and
// closes the dialog; a dismissal sends nothing.

#include "domain/models/auth/verify_user/verify_user_response.h"
#include "screens/widgets/kit/completer.h"

#include <QCoroTask>
#include <QVariant>

class QWidget;

namespace vel {

class AuthBloc;

Completer<QVariant> showInviteDialog(QWidget *context, const InviteInfo &invite, AuthBloc *auth);
// The opener the home screen gives its sync reactions.
QCoro::Task<> openInviteDialog(QWidget *context, InviteInfo invite, AuthBloc *auth);

} // namespace vel
