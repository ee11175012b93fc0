#pragma once

// Copies the web link of a board or project and confirms it on the window of context.

#include "core/helpers/internal_link_helper.h"

class QWidget;

namespace vel::kit {

// Puts the board's or project's web link (on the configured web application host) on the
// clipboard as plain text and shows "The link to the board has been copied." (or the project's
// message) with the link icon; a failure shows "Something went wrong". False when no web
// application host is configured (nothing is copied then).
bool copyWebLink(QWidget *context, WebLinkEntityType type, const QString &uid);
// The same for a link already built (false for an empty one).
bool copyWebLinkText(QWidget *context, WebLinkEntityType type, const QString &link);

} // namespace vel::kit
