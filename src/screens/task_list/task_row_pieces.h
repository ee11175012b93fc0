#pragma once

// What a task row shows besides its status icon: the name line with the focus mark, the
// captions (who assigned the task to whom, the dates, the project), the indicators (reminders,
// checklist, files, discussion, description, sharing) and the tag chips with the "Overdue" chip.
// Each piece is computed from the task and the signed-in login alone, so the desktop row, the
// drag preview and the pictures draw the same thing. Colours are resolved against the palette
// in force (kit::role) when asked.

#include "core/theme/app_color_role.h"
#include "domain/models/elements/task_argument.h"
#include "domain/models/elements/task_element.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace vel::rows {

// ---- Row colour -----------------------------------------------------------------------------

// The colour text the row is painted with: the task's own colour for its customer; for anyone
// else the user's own colour when set, none when only the user's text colour is set, else the
// task's colour.
QString rowColorText(const TaskElement &task, const QString &login);
// The variant of the customer's date text: the user's colour when either personal colour is set.
QString customerDateColorText(const TaskElement &task);
// Brightness 0.299 R + 0.587 G + 0.114 B with components from 0 to 1.
double brightness(const QColor &c);
// Dark grey 0xFF27282D on a light colour (brightness 0.5 or more), light grey 0xFFC5C6CF on a
// dark one; none for an empty colour text.
std::optional<QColor> contrastTint(const QString &colorText);
// The tint of a piece: the contrast tint of the row colour, else the role's colour.
QColor pieceColor(const QString &colorText, AppColorRole role);
// The row background: the row colour, else the palette's taskBackground.
QColor rowBackground(const TaskElement &task, const QString &login);
// The chevron colour on the row background: near black on light, white on dark, else taskForeground.
QColor chevronColor(const TaskElement &task, const QString &login);

// ---- Name line ------------------------------------------------------------------------------

struct NameLine {
    QString text;
    bool struck = false;   // completed or cancelled
    bool semiBold = false; // unread
    QColor color;
    int maxLines = 6; // 0: the whole name
    bool focused = false;
};
NameLine nameLine(const TaskElement &task, const QString &login, bool showFullName);

// ---- Captions and indicators ----------------------------------------------------------------

// One drawn piece of the property line: a round badge with an icon, a bare icon, or a text.
struct RowPiece {
    enum class Kind { badge, icon, text };
    Kind kind = Kind::text;
    QString icon;
    int iconSize = 14; // the icon (a badge's inner icon)
    int boxSize = 16;  // the box the icon or badge takes
    QColor color;      // icon tint or text colour
    QColor border;     // badge border
    QColor fill;       // badge fill
    QString text;
    int fontPx = 12;
    int gapAfter = 4;
    bool operator==(const RowPiece &) const = default;
};

// The captions in row order: Delegated, CustomerDateToMe, SharedCustomerDate, AnotherPerformer,
// PerformerDate, ProjectName. `dark` picks the dark-theme variants of the calendar icons.
QList<RowPiece> captions(const TaskElement &task, const QString &login, bool dark);
// The captions of the drag preview: Delegated, CustomerDateByMe, CustomerDateToMe,
// SharedCustomerDate, PerformerDate, ProjectName.
QList<RowPiece> previewCaptions(const TaskElement &task, const QString &login, bool dark);
// Reminders, checklist, files, discussion, description, sharing (reminders only on the row).
QList<RowPiece> indicators(const TaskElement &task, const QString &login, bool withReminders = true);
// The share indicator shows unless the task is shared with nobody or only with the user.
bool shareIndicatorVisible(const TaskElement &task, const QString &login);
// Whether the row has a property line (captions or indicators), without making their texts and
// colours: measuring a long list asks this for every row.
bool hasPropertyLine(const TaskElement &task, const QString &login, bool preview);

// ---- Tag chips ------------------------------------------------------------------------------

struct TagChip {
    QString text;
    QColor background;
    QColor foreground;
    std::optional<QColor> border; // the overdue chip, and a tag chip without a colour
    bool operator==(const TagChip &) const = default;
};
// The "Overdue" chip first (when overdue), then one chip per tag in the task's order (names
// shortened to 20 characters).
QList<TagChip> tagChips(const TaskElement &task);

// ---- Status ---------------------------------------------------------------------------------

// The status icon asset ("" for not started) and its tint.
QString statusIcon(int status);
QColor statusTint(int status);
// Statuses that close a task (completed, ready for approval, cancelled, rejected).
bool isClosingStatus(int status);

// Whether a row stays shown: always in a search list; with canShow 1 completed (1) and cancelled
// (7) tasks leave, and so do tasks assigned to the user by someone else in 5 or 8.
bool rowVisible(const TaskElement &task, int statusAsBuilt, qint64 canShow, bool searchList, const QString &login);

// ---- Icons ----------------------------------------------------------------------------------

// The assets the pieces draw, by meaning.
namespace icons {
QString reminder();
QString checklist();
QString file();
QString messages();
QString description();
QString share();
QString calendar();
QString project();
QString checkMark();
QString doubleCheckMark();
QString arrowRight();
QString focus();
QString chevron();
} // namespace icons

// ---- Empty list and Today title -------------------------------------------------------------

struct TaskListEmptyMessage {
    QString icon;
    QString title; // empty: no title
    QString description;
};
TaskListEmptyMessage emptyMessage(const TaskArgument &argument);

// The heading of the Today list: a selected month ("March", "March 2023"), a selected ISO week
// ("Week 10", "Week 1, 2026"), today ("Today: 5 March, Tue") or another day ("6 March,Wed").
struct TodaySelection {
    QDate selectedDate;
    std::optional<int> selectedWeek;
    std::optional<QDate> selectedMonth;
};
QString todayListTitle(const TodaySelection &selection, const QDate &today);

} // namespace vel::rows
