/*
 * Builds the phone number prompt and the update dialog from a shared set of helpers for text,
 * header and buttons. Each dialog is a builder passed to kit::showCustomAlertDialog, and its
 * buttons end it through closeRoute, whose value is the result the caller gets from the Completer.
 * Callbacks run before the closing, and in the update dialog an invalid result on the accent
 * button means that it stays open.
 */
#include "screens/home/start_up_prompt_dialogs.h"

#include "core/theme/qt_theme.h"
#include "domain/models/app_update/app_update.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/custom_buttons.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vel {

namespace {

// The object name is a Latin-1 literal, and the colour goes in through the style sheet along with
// a transparent background, so the label shows whatever lies behind it.
QLabel *label(const QString &text, double px, int weight, QColor color, QWidget *parent, const char *name) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    l->setFont(kit::kitFont(px, weight));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
    return l;
}

// An empty onClose leaves out the close icon altogether. Otherwise the callback receives the icon
// button itself, a widget inside the dialog that can be passed to closeRoute.
QWidget *header(const QString &title, QWidget *parent, std::function<void(QWidget *)> onClose) {
    auto *row = new QWidget(parent);
    auto *lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(8);
    // The stretch of 1 gives the title all the spare width, which keeps the icon at the far edge,
    // and the top alignment holds both in place when the title wraps.
    lay->addWidget(label(title, 18, 600, kit::textColor(), row, "PromptTitle"), 1, Qt::AlignTop);
    if (onClose) {
        auto *close = new kit::IconButton(QStringLiteral(":/assets/icons/close.svg"), 20, QSize(24, 24), row);
        close->setObjectName(QStringLiteral("PromptClose"));
        close->setTintRole(AppColorRole::iconGrey500);
        QObject::connect(close, &QAbstractButton::clicked, close, [close, onClose] { onClose(close); });
        lay->addWidget(close, 0, Qt::AlignTop);
    }
    return row;
}

// A full-width accent button that closes its dialog with `result` after running `before`.
QWidget *accentButton(const QString &text, int height, QWidget *parent, const char *name, QVariant result,
                      std::function<void()> before = {}) {
    // The click handler has to be passed in before the button exists, so it shares an empty
    // pointer that is filled in once standart() has returned.
    auto target = std::make_shared<QPointer<QWidget>>();
    auto *b = kit::CustomButton::standart(
            kit::role(AppColorRole::backgroundOrange500, kit::primaryColor()),
            [target, result, before] {
                if (before) before();
                // The pointer is tested after `before` has run, because that callback may have
                // taken the button away. An invalid result skips the closing, which is how a
                // forced update keeps its dialog.
                if (*target && result.isValid()) kit::closeRoute(*target, result);
            },
            text, kit::role(AppColorRole::onAccent, Qt::white), 8, {}, false, parent);
    *target = b;
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedHeight(height);
    return b;
}

// Unlike accentButton, this one closes the dialog whatever the result is, after running `before`
// if there is one.
QWidget *greyButton(const QString &text, QWidget *parent, const char *name, QVariant result,
                    std::function<void()> before = {}) {
    auto *b = new kit::PlainTextButton(text, kit::hintColor(), parent);
    b->setObjectName(QString::fromLatin1(name));
    QObject::connect(b, &QAbstractButton::clicked, b, [b, result, before] {
        if (before) before();
        kit::closeRoute(b, result);
    });
    return b;
}

} // namespace

// The answers travel as plain ints. addPhone is 0, which is also what toInt() gives for an invalid
// QVariant, so a caller must test isValid() first or a dismissal reads as a wish to add a phone.
Completer<QVariant> showProfilePhonePromptDialog(QWidget *context) {
    return kit::showCustomAlertDialog(context, [](QWidget *parent) -> QWidget * {
        auto *body = new QWidget(parent);
        body->setObjectName(QStringLiteral("ProfilePhonePromptDialog"));
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(4, 4, 4, 4);
        col->setSpacing(12);
        // The close icon answers with PhonePromptAnswer::close, which keeps it distinct from a
        // dismissal without a result.
        col->addWidget(header(kit::loc(QStringLiteral("phone_prompt_title")), body,
                              [](QWidget *w) { kit::closeRoute(w, int(PhonePromptAnswer::close)); }));
        col->addWidget(
                label(kit::loc(QStringLiteral("phone_prompt_text")), 14, 400, kit::textColor(), body, "PromptText"));
        col->addSpacing(8);
        col->addWidget(accentButton(kit::loc(QStringLiteral("phone_prompt_add")), 44, body, "PhonePromptAdd",
                                    int(PhonePromptAnswer::addPhone)));
        col->addWidget(greyButton(kit::loc(QStringLiteral("phone_prompt_never")), body, "PhonePromptNever",
                                  int(PhonePromptAnswer::neverShow)),
                       0, Qt::AlignHCenter);
        return body;
    });
}

Completer<QVariant> showAppUpdateDialog(QWidget *context, const AppUpdateCheckResult &result,
                                        std::function<void()> later, std::function<void()> update) {
    // This one flag decides the title, the text, the close icon, the "Later" button, the result of
    // the update button and the last argument of showCustomAlertDialog, so the two variants cannot
    // drift apart.
    const bool force = result.type == AppUpdateType::force;
    return kit::showCustomAlertDialog(
            context,
            [result, force, later, update](QWidget *parent) -> QWidget * {
                auto *body = new QWidget(parent);
                body->setObjectName(QStringLiteral("AppUpdateDialog"));
                auto *col = new QVBoxLayout(body);
                col->setContentsMargins(4, 4, 4, 4);
                col->setSpacing(12);
                const QString title = kit::loc(force ? QStringLiteral("update_required_title")
                                                     : QStringLiteral("update_available_title"));
                // Left empty for a forced update, which makes header() omit the close icon.
                std::function<void(QWidget *)> onClose;
                if (!force)
                    onClose = [later](QWidget *w) {
                        if (later) later();
                        // The icon passes no value, whereas the "Later" button below passes false;
                        // both run `later` first.
                        kit::closeRoute(w);
                    };
                col->addWidget(header(title, body, onClose));
                // The forced text is filled with two versions and the soft one with a single
                // version, so translations need the matching number of placeholders.
                const QString text = force
                        ? kit::loc(QStringLiteral("update_required_text"))
                                  .arg(result.currentVersion, result.minSupportedVersion)
                        : kit::loc(QStringLiteral("update_available_text")).arg(result.latestVersion);
                col->addWidget(label(text, 14, 400, kit::textColor(), body, "PromptText"));
                col->addSpacing(8);
                // A forced update stays open: the store page is the only way on.
                col->addWidget(accentButton(kit::loc(QStringLiteral("update_button")), 44, body, "UpdateButton",
                                            force ? QVariant() : QVariant(true), update));
                // greyButton would close the dialog, so a forced update must not get one.
                if (!force)
                    col->addWidget(
                            greyButton(kit::loc(QStringLiteral("update_later")), body, "UpdateLater", false, later), 0,
                            Qt::AlignHCenter);
                return body;
            },
            !force);
}

} // namespace vel
