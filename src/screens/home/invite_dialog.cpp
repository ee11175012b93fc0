/*
 * Builds the invitation dialog and turns a button press into an AcceptInviteEvent for the auth
 * bloc. showInviteDialog passes a builder to kit::showCustomAlertDialog, and the builder lays out
 * the avatar, the text and the two buttons. Both buttons work in the same order: answer() adds the
 * event, then closeRoute ends the dialog with true or false. The handlers keep their own copy of
 * the invite but only a raw pointer to the bloc, so the bloc has to outlive the dialog.
 */
#include "screens/home/invite_dialog.h"

#include "core/theme/avatar_color.h"
#include "core/theme/qt_theme.h"
#include "core/utils/logger/logger.h"
#include "domain/bloc/auth/auth_bloc.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/custom_buttons.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace vel {

namespace {

// The 80 x 80 rounded square in the inviter's avatar colour with a white person on it.
class InviterAvatar : public QWidget {
public:
    // The fixed 80 x 80 size is what the constants in paintEvent count on; change them together.
    InviterAvatar(QColor color, QWidget *parent) : QWidget(parent), _color(color) { setFixedSize(80, 80); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 20, 20);
        p.fillPath(box, _color);
        // The icon is requested for the widget's current pixel ratio, while the target rectangle
        // stays in logical pixels: (80 - 40) / 2 = 20 on each side centres it.
        const QPixmap person =
                kit::iconPixmap(QStringLiteral("assets/icons/user.svg"), QSize(40, 40), Qt::white, devicePixelRatioF());
        p.drawPixmap(QRect(20, 20, 40, 40), person);
    }

private:
    QColor _color;
};

// A std::exception from the bloc is logged and ends here, so the click handler still goes on to
// close the dialog. With a null bloc nothing is sent and nothing is logged.
void answer(AuthBloc *auth, const InviteInfo &invite, bool accept) {
    try {
        if (auth) auth->add(AcceptInviteEvent{accept, invite.uidInvite});
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method _handleInviteResponse() [InviteDialog] ") +
                       QString::fromUtf8(e.what()));
    }
}

} // namespace

Completer<QVariant> showInviteDialog(QWidget *context, const InviteInfo &invite, AuthBloc *auth) {
    AuthBloc *bloc = auth;
    // The invite is captured by value because the click handlers run long after the caller's
    // reference may have gone.
    return kit::showCustomAlertDialog(context, [invite, bloc](QWidget *parent) -> QWidget * {
        auto *body = new QWidget(parent);
        body->setObjectName(QStringLiteral("InviteDialog"));
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(4, 8, 4, 4);
        col->setSpacing(12);
        col->addWidget(new InviterAvatar(generateAvatarColor(invite.emailDirector), body), 0, Qt::AlignHCenter);
        auto *text = new QLabel(body);
        text->setObjectName(QStringLiteral("InviteText"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setTextFormat(Qt::RichText);
        text->setFont(kit::kitFont(15, 400));
        text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(kit::textColor())));
        // The label renders rich text, so the translated strings, the name and the e-mail are
        // escaped one by one and only the bold and line-break tags act as markup. A name such as
        // "A<b" is therefore shown as typed.
        text->setText(kit::loc(QStringLiteral("invite_user")).toHtmlEscaped() + QStringLiteral("<b>") +
                      invite.nameDirector.toHtmlEscaped() + QStringLiteral("</b><br>(") +
                      invite.emailDirector.toHtmlEscaped() + QStringLiteral(") ") +
                      kit::loc(QStringLiteral("invite_to_team")).toHtmlEscaped());
        col->addWidget(text);
        col->addSpacing(4);
        // The QPointer turns null once the body is deleted, so a handler whose answer() has
        // already brought the dialog down skips closeRoute.
        auto target = std::make_shared<QPointer<QWidget>>(body);
        auto *accept = kit::CustomButton::standart(
                kit::role(AppColorRole::backgroundOrange500, kit::primaryColor()),
                [target, invite, bloc] {
                    answer(bloc, invite, true);
                    if (*target) kit::closeRoute(*target, true);
                },
                kit::loc(QStringLiteral("invite_accept")), kit::role(AppColorRole::onAccent, Qt::white), 8, {}, false,
                body);
        accept->setObjectName(QStringLiteral("InviteAccept"));
        accept->setFixedHeight(48);
        col->addWidget(accept);
        auto *decline = new kit::PlainTextButton(kit::loc(QStringLiteral("invite_decline")), kit::hintColor(), body);
        decline->setObjectName(QStringLiteral("InviteDecline"));
        // With body as the context object, the connection ends together with the dialog's content.
        QObject::connect(decline, &QAbstractButton::clicked, body, [target, invite, bloc] {
            answer(bloc, invite, false);
            if (*target) kit::closeRoute(*target, false);
        });
        col->addWidget(decline, 0, Qt::AlignHCenter);
        return body;
    });
}

// The invite is taken by value so that the coroutine frame owns it across the suspension. The
// dialog's result is ignored, since the button handlers have already sent the answer.
QCoro::Task<> openInviteDialog(QWidget *context, InviteInfo invite, AuthBloc *auth) {
    if (!context) co_return;
    Completer<QVariant> closed = showInviteDialog(context, invite, auth);
    co_await closed;
}

} // namespace vel
