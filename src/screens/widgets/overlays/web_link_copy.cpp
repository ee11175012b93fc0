/*
 * Puts a board's or project's link on the clipboard and reports the outcome in a message at the
 * bottom of the window. copyWebLink builds the link from the configured hosts, then leaves the
 * copying and the choice of message to copyWebLinkText.
 */
#include "screens/widgets/overlays/web_link_copy.h"

#include "core/helpers/clipboard_text.h"
#include "core/utils/logger/logger.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QPointer>
#include <QWidget>

namespace vel::kit {

bool copyWebLink(QWidget *context, WebLinkEntityType type, const QString &uid) {
    const WebLinkHosts hosts = WebLinkHosts::configured();
    if (hosts.webAppHost.isEmpty() || uid.isEmpty()) return false;
    return copyWebLinkText(context, type, WebLinkCopyHelper::buildLink(type, uid, hosts));
}

bool copyWebLinkText(QWidget *context, WebLinkEntityType type, const QString &link) {
    if (link.isEmpty()) return false;
    QPointer<QWidget> ctx(context);
    try {
        ClipboardText::set(link);
        // Without a context only the message is lost; the link is already copied, so the answer
        // stays true.
        if (!ctx) return true;
        CustomOverlaySnackbar::showSuccess(ctx,
                                           loc(type == WebLinkEntityType::board ? QStringLiteral("board_link_copied")
                                                                                : QStringLiteral("project_link_copied")),
                                           120, QStringLiteral("assets/icons/link.svg"));
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("web link copy failed: ") + QString::fromUtf8(e.what()));
        if (ctx) CustomOverlaySnackbar::showError(ctx, loc(QStringLiteral("something_went_wrong")));
    }
    // A caught exception also ends here: false is kept for having nothing to copy.
    return true;
}

} // namespace vel::kit
