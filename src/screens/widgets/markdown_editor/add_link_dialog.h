#pragma once

// The dialog that asks for a link address: a title with a close button, one field, Cancel and
// Save. Save answers the trimmed text; blank text, or a "data:" address (which would embed
// content instead of linking to it), keeps the dialog open.

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace vel {

QCoro::Task<std::optional<QString>> showAddLinkDialog(QWidget *context);
// The dialog's content, for tests and pictures: `answer` receives the address when Save accepts.
QWidget *buildAddLinkDialog(QWidget *parent, std::function<void(std::optional<QString>)> answer);

} // namespace vel
