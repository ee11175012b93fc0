#pragma once

#include <QString>

class QWidget;

namespace vel::kit {

// Opens a web page of ours (the account site's recovery page, the terms, the privacy policy) in
// the desktop's browser. A page that cannot be opened there (no browser, an opener that failed)
// shows the no-internet dialog over the calling view, while that view is still on screen.
void baseLaunchUrl(QWidget *context, const QString &url);

// Opens a "mailto:" address in the desktop's mail program; when no mail program takes it, the same
// dialog shows over the calling view.
void baseLaunchMailto(QWidget *context, const QString &mailto);

} // namespace vel::kit
