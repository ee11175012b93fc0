#include "screens/widgets/base/base_launch_url.h"

#include "screens/home/app_scope.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"

#include <QPointer>
#include <QWidget>

namespace vel::kit {

namespace {

// The answer of an opener: a page or address nobody took shows the no-internet dialog over the
// calling view, while it is still on screen.
std::function<void(bool)> sayWhenNotOpened(QWidget *context) {
    return [view = QPointer<QWidget>(context)](bool opened) {
        if (opened || !view || !view->isVisible()) return;
        showErrorDialog(view, loc(QStringLiteral("kit_close")), loc(QStringLiteral("pk_no_internet_body")),
                        loc(QStringLiteral("pk_no_internet_title")));
    };
}

} // namespace

void baseLaunchUrl(QWidget *context, const QString &url) {
    AppScope *scope = AppScope::current();
    if (!scope) return;
    if (!scope->launchUrl) {
        if (scope->openUrl) scope->openUrl(url);
        return;
    }
    scope->launchUrl(url, sayWhenNotOpened(context));
}

void baseLaunchMailto(QWidget *context, const QString &mailto) {
    AppScope *scope = AppScope::current();
    if (!scope) return;
    if (!scope->openMailto) {
        sayWhenNotOpened(context)(false);
        return;
    }
    scope->openMailto(mailto, sayWhenNotOpened(context));
}

} // namespace vel::kit
