#pragma once

// What a tap on a link in rendered text (a description, a checklist point) opens: a task or card
// of ours in its window, a board or project through the application's link handling, anything
// else that the link policy allows in the system's program for it. The link is opened exactly as
// written, never in its percent-decoded form.

#include "domain/cubit/checklist_editor/checklist_editor_cubit.h"
#include "domain/models/boards/board_elements.h"

#include <QCoroTask>
#include <QString>
#include <functional>

class QUrl;
class QWidget;

namespace vel::task_details {

// Handles one tapped link; completes once it was handled (a window it opened may stay).
QCoro::Task<> handleLinkTap(QWidget *context, QString link);

// Who opens what leaves the application, and who opens boards, projects and cards (tests replace
// them; none: the system's program, the home shell's link handling and the card window).
struct LinkTapTargets {
    std::function<void(const QUrl &)> openExternal;
    std::function<void(const QString &boardUid, const QString &cardUid)> openBoard;
    std::function<void(const QString &projectUid)> openProject;
    std::function<void(const CardElement &card)> openCard; // the card window (a placeholder: uid only)
};
void setLinkTapTargets(LinkTapTargets targets);

// Finds the links of a checklist point as it is stored, and puts the names of linked tasks and
// cards of the user in their place (none when the stores are not there).
ChecklistEditorCubit::ResolveFn checklistLinkResolve();

} // namespace vel::task_details
