#include "screens/widgets/base/base_launch_url.h"

#include "screens/home/app_scope.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"

#include <QPointer>
#include <QWidget>

namespace vel::kit {

void baseLaunchUrl(QWidget *context, const QString &url) {
    AppScope *scope = AppScope::current();
    if (!scope) return;
    if (!scope->launchUrl) {
        if (scope->openUrl) scope->openUrl(url);
        return;
    }
    QPointer<QWidget> view(context);
    scope->launchUrl(url, [view](bool opened) {
        if (opened || !view || !view->isVisible()) return;
        showErrorDialog(view, loc(QStringLiteral("kit_close")), loc(QStringLiteral("pk_no_internet_body")),
                        loc(QStringLiteral("pk_no_internet_title")));
    });
}

} // namespace vel::kit
