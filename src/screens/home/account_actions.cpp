/*
 * Applies a rename to the profile and the colleagues' row, and runs account deletion as one
 * coroutine. Deletion goes through a two-step question, a progress route, a connectivity check and
 * an event to the auth bloc, whose next success or error state ends the wait. Between these steps
 * the screen may disappear, so widgets and routes are held in QPointer and tested again after a
 * suspension.
 */
#include "screens/home/account_actions.h"

#include "core/async/async.h"
#include "core/http_client/connectivity_service.h"
#include "domain/bloc/auth/auth_bloc.h"
#include "desktop_ui/pickers/small_dialogs.h"
#include "screens/home/app_scope.h"
#include "screens/settings/account_screen.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/loaders.h"
#include "screens/widgets/kit/completer.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vel {

// The result tells whether anything was sent. With the current name "Ann", both "" and "Ann"
// return false and reach no target, while "Anna" returns true. The comparison is exact, so a
// change of case counts as a new name.
bool applyAccountName(const QString &newName, const QString &currentName, const QString &userUid,
                      AccountNameTargets &targets) {
    if (newName.isEmpty() || newName == currentName) return false;
    targets.renameSelf(newName);
    // Trimming serves the test only: a uid of spaces counts as unknown, and a real one is passed
    // on as given.
    if (!userUid.trimmed().isEmpty()) targets.renameColleague(userUid, newName);
    return true;
}

namespace {

// Closes one pop-up route wherever it stands in the root navigator.
void closePopup(QPointer<kit::Route> route) {
    // Removes this very route instead of popping the top one, because another pop-up may have
    // opened above it during the wait. A route already destroyed reads as null and is skipped.
    if (route && route->navigator()) route->navigator()->removeRoute(route);
}

void showFailure(QWidget *context, const QString &message) {
    kit::showErrorDialog(context, kit::loc(QStringLiteral("kit_ok")), message,
                         kit::loc(QStringLiteral("delete_account_title")));
}

} // namespace

Completer<QVariant> showTwoStepDeleteDialog(QWidget *context, const QString &title, const QString &description,
                                            std::function<void()> onDelete) {
    kit::Navigator *root = kit::Navigator::rootOf(context);
    QPointer<kit::Navigator> rootPtr(root);
    // Shared because the callback runs after this function has returned, and the flag must last
    // from the first press to the second.
    auto armed = std::make_shared<bool>(false);
    kit::DeleteDialogOptions o;
    o.rightButtonTitle = kit::loc(QStringLiteral("delete_account_action"));
    o.rightTextColor = kit::role(AppColorRole::textPrimaryRed500, QColor(0xE5, 0x39, 0x35));
    o.onRightTap = [armed, rootPtr, onDelete] {
        // The button is looked up at each press, since the dialog does not exist yet when this
        // callback is made. Without a button the first press still arms the dialog.
        kit::Route *top = rootPtr ? rootPtr->top() : nullptr;
        auto *right = top && top->widget() ? top->widget()->findChild<QAbstractButton *>(QStringLiteral("DeleteDialogRight"))
                                           : nullptr;
        if (!*armed) {
            // The first press turns the red button into the active "Delete".
            *armed = true;
            if (right) {
                right->setText(kit::loc(QStringLiteral("kit_delete")));
                right->setProperty("armed", true);
                right->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 6px; padding: 4px 12px;")
                                             .arg(QColor(0xE5, 0x39, 0x35).name()));
                right->update();
            }
            return;
        }
        // The action is decided before the dialog closes (closing resumes whoever waits on it).
        if (onDelete) onDelete();
        if (rootPtr) rootPtr->pop();
    };
    return kit::showDeleteDialog(context, description, title, o);
}

QCoro::Task<> confirmAccountDeletion(QWidget *context, AppScope &scope) {
    QPointer<QWidget> ctx(context);
    kit::Navigator *root = kit::Navigator::rootOf(context);
    if (!root || !scope.auth) co_return;
    QPointer<kit::Navigator> rootPtr(root);
    // The awaited dialog result is ignored. Only onDelete sets this flag, so a dialog closed in
    // another way leaves it false and nothing is deleted.
    auto confirmed = std::make_shared<bool>(false);
    Completer<QVariant> asked =
            showTwoStepDeleteDialog(context, kit::loc(QStringLiteral("delete_account_title")),
                                    kit::loc(QStringLiteral("delete_account_text")), [confirmed] { *confirmed = true; });
    co_await asked;
    if (!ctx || !*confirmed) co_return;

    // The progress dialog cannot be dismissed; it stays until the server has answered.
    kit::showCustomAlertDialog(
            ctx,
            [](QWidget *parent) -> QWidget * {
                auto *box = new QWidget(parent);
                box->setObjectName(QStringLiteral("DeletionProgress"));
                auto *l = new QVBoxLayout(box);
                l->setContentsMargins(32, 32, 32, 32);
                l->addWidget(new kit::ProgressCircle(
                                     36, 4, kit::role(AppColorRole::controlPrimaryOrange500, kit::primaryColor()), box),
                             0, Qt::AlignCenter);
                return box;
            },
            false);
    // Taken straight after the dialog is shown, while it is still on top; later the top may be
    // some other route.
    QPointer<kit::Route> progress = rootPtr ? rootPtr->top() : nullptr;

    // The server decides: a network that is up without reaching it cannot delete the account.
    bool online = true;
    // The server probe takes precedence over the network check. With neither present, online stays
    // true and the deletion is attempted.
    if (scope.serverReachable) {
        auto probe = scope.serverReachable();
        online = co_await std::move(probe);
    } else if (scope.connectivity) {
        auto check = scope.connectivity->hasInternetConnection();
        online = co_await std::move(check);
    }
    if (!ctx) co_return;
    if (!online) {
        closePopup(progress);
        kit::showErrorHandlerDialog(ctx);
        co_return;
    }
    // Wait for the end of the deletion: signed out, or refused.
    AuthBloc *auth = scope.auth;
    Completer<bool> ended;
    // Listening starts before the event is added, so even an immediate answer is caught. Other
    // auth states leave the wait running.
    state::Subscription sub = auth->listen([ended](const AuthState &s) mutable {
        if (std::holds_alternative<SuccessLogOutState>(s)) ended.complete(true);
        else if (std::holds_alternative<ErrorUserState>(s)) ended.complete(false);
    });
    auth->add(DeleteAccountEvent{});
    const bool deleted = co_await ended;
    sub = {};
    closePopup(progress);
    // A successful sign-out makes the home screen replace the whole stack, so ctx may be null by
    // now; a refusal is reported only while the screen exists.
    if (!deleted && ctx) showFailure(ctx, kit::loc(QStringLiteral("delete_account_failed")));
}

} // namespace vel
