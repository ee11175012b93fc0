#include "screens/home/account_actions.h"

#include "core/async/async.h"
#include "core/http_client/connectivity_service.h"
#include "domain/bloc/auth/auth_bloc.h"
#include "screens/home/app_scope.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/loaders.h"
#include "screens/widgets/kit/completer.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vel {

bool applyAccountName(const QString &newName, const QString &currentName, const QString &userUid,
                      AccountNameTargets &targets) {
    if (newName.isEmpty() || newName == currentName) return false;
    targets.renameSelf(newName);
    if (!userUid.trimmed().isEmpty()) targets.renameColleague(userUid, newName);
    return true;
}

namespace {

// Closes one pop-up route wherever it stands in the root navigator.
void closePopup(QPointer<kit::Route> route) {
    if (route && route->navigator()) route->navigator()->removeRoute(route);
}

void showFailure(QWidget *context, const QString &message) {
    kit::showErrorDialog(context, kit::loc(QStringLiteral("kit_ok")), message,
                         kit::loc(QStringLiteral("delete_account_title")));
}

} // namespace

QCoro::Task<> confirmAccountDeletion(QWidget *context, AppScope &scope) {
    QPointer<QWidget> ctx(context);
    kit::Navigator *root = kit::Navigator::rootOf(context);
    if (!root || !scope.auth) co_return;
    auto confirmed = std::make_shared<bool>(false);
    kit::DeleteDialogOptions o;
    o.rightButtonTitle = kit::loc(QStringLiteral("delete_account_action"));
    QPointer<kit::Navigator> rootPtr(root);
    o.onRightTap = [confirmed, rootPtr] {
        *confirmed = true;
        if (rootPtr) rootPtr->pop();
    };
    Completer<QVariant> asked = kit::showDeleteDialog(context, kit::loc(QStringLiteral("delete_account_text")),
                                                      kit::loc(QStringLiteral("delete_account_title")), o);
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
                l->addWidget(new kit::RotatingDotsLoader(42, 8, kit::primaryColor(), 3000, box), 0, Qt::AlignCenter);
                return box;
            },
            false);
    QPointer<kit::Route> progress = rootPtr ? rootPtr->top() : nullptr;

    bool online = true;
    if (scope.connectivity) {
        auto check = scope.connectivity->hasInternetConnection();
        online = co_await std::move(check);
    }
    if (!ctx) co_return;
    if (!online) {
        closePopup(progress);
        kit::showErrorDialog(ctx, kit::loc(QStringLiteral("kit_ok")),
                             kit::loc(QStringLiteral("no_internet_description")),
                             kit::loc(QStringLiteral("no_internet_title")));
        co_return;
    }
    // Wait for the end of the deletion: signed out, or refused.
    AuthBloc *auth = scope.auth;
    Completer<bool> ended;
    state::Subscription sub = auth->listen([ended](const AuthState &s) mutable {
        if (std::holds_alternative<SuccessLogOutState>(s)) ended.complete(true);
        else if (std::holds_alternative<ErrorUserState>(s)) ended.complete(false);
    });
    auth->add(DeleteAccountEvent{});
    const bool deleted = co_await ended;
    sub = {};
    closePopup(progress);
    if (!deleted && ctx) showFailure(ctx, kit::loc(QStringLiteral("delete_account_failed")));
}

QWidget *makeAccountMenuButton(AppScope &scope, QWidget *parent) {
    auto *b = new QPushButton(kit::loc(QStringLiteral("delete_account_action")), parent);
    b->setObjectName(QStringLiteral("DeleteAccountButton"));
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(kit::kitFont(14, 500));
    b->setFixedHeight(36);
    const QColor red = kit::role(AppColorRole::textPrimaryRed500, QColor(0xE5, 0x39, 0x35));
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1; "
                                    "border-radius: 6px; padding: 0 14px; }")
                             .arg(red.name()));
    AppScope *s = &scope;
    QObject::connect(b, &QPushButton::clicked, b, [b, s] {
        auto job = confirmAccountDeletion(b, *s);
        async::detach(std::move(job), QStringLiteral("Account deletion"));
    });
    return b;
}

} // namespace vel
