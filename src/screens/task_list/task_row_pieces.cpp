/*
 * Turns a task into the ready-made parts of its list row: name line, captions, indicators, tag
 * chips and colours, plus the rule for hiding a row and the texts for list titles and empty lists.
 * rowColorText picks the row's colour for the viewer, and most colour helpers derive dark or light
 * tints from that text, an empty text meaning the theme's roles. Captions and indicators are flat
 * lists of pieces which the row painter measures and draws in list order, so that order decides
 * what is lost when space runs out. Nothing is cached here: colours are resolved on each call.
 * hasPropertyLine repeats the conditions of the piece builders without building anything, so the
 * two have to change together.
 */
#include "screens/task_list/task_row_pieces.h"

#include "core/extensions/color_to_hex.h"
#include "core/extensions/string_extension.h"
#include "core/helpers/task_helper.h"
#include "core/utils/dates/date_format_service.h"
#include "core/utils/dates/date_time_helpers.h"
#include "screens/widgets/kit/kit_style.h"

#include <QLocale>

namespace vel::rows {

namespace {

// An empty login matches nobody, not even an empty e-mail, so a task without a customer is not
// taken for the viewer's own.
bool sameLogin(const QString &a, const QString &b) { return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0; }

QColor parsed(const QString &text) { return HexColor::fromHex(text); }

// A valid date can still be the sentinel, so both tests are needed before a date is shown.
bool hasDate(const QDateTime &d) { return d.isValid() && !isTaskDateSentinel(d); }

// The box is the width the painter advances by, and the smaller icon is drawn inside it. A
// calendar icon of 12 in a box of 16 with gap 2 moves the next piece 18 pixels on.
RowPiece iconPiece(const QString &icon, QColor color, int iconSize = 14, int box = 16, int gap = 4) {
    RowPiece p;
    p.kind = RowPiece::Kind::icon;
    p.icon = icon;
    p.iconSize = iconSize;
    p.boxSize = box;
    p.color = color;
    p.gapAfter = gap;
    return p;
}

// No box size is set, because the painter takes the width of a text from the font.
RowPiece textPiece(const QString &text, QColor color, int gap = 8) {
    RowPiece p;
    p.kind = RowPiece::Kind::text;
    p.text = text;
    p.color = color;
    p.gapAfter = gap;
    return p;
}

RowPiece badgePiece(const QString &icon, QColor border, QColor fill, QColor tint, int size = 16, int iconSize = 10,
                    int gap = 2) {
    RowPiece p;
    p.kind = RowPiece::Kind::badge;
    p.icon = icon;
    p.border = border;
    p.fill = fill;
    p.color = tint;
    p.boxSize = size;
    p.iconSize = iconSize;
    p.gapAfter = gap;
    return p;
}

QColor badgeFill(const TaskElement &task) {
    if (!task.backgroundColor.isEmpty()) return kit::role(AppColorRole::backgroundNeutralWhite75);
    return kit::role(AppColorRole::surfaceBackground, kit::surfaceColor());
}

// The colour of the shared badges: from the row colour when there is one, else the role.
QColor sharedBadgeColor(const QString &colorText) {
    // Without a row colour there is no brightness to judge, so the theme's role stands in.
    if (colorText.isEmpty()) return kit::role(AppColorRole::sharedTaskIndicator);
    return brightness(parsed(colorText)) >= 0.5 ? QColor(0xFF1B1B1C) : QColor(Qt::white);
}

// Fills a badge against its own mark: a dark mark gets a white disc, a white mark gets black at
// about half opacity (128 of 255), which lets the row colour show through.
QColor contrastOf(const QColor &c) { return brightness(c) >= 0.5 ? QColor(0, 0, 0, 128) : QColor(Qt::white); }

QString customerName(const TaskElement &t) { return t.customerName.isEmpty() ? t.customerEmail : t.customerName; }
QString performerName(const TaskElement &t) { return t.performerName.isEmpty() ? t.performerEmail : t.performerName; }

// Names the other person of the task, with a badge for the direction. Being first in the captions,
// this part is the last to be cut in a narrow row.
void addDelegated(QList<RowPiece> &out, const TaskElement &task, const QString &colorText) {
    const QColor secondary = pieceColor(colorText, AppColorRole::taskSecondaryText);
    switch (task.type) {
    case TaskAssignmentType::byMe:
        // The sender sees the double mark once the performer has read the task, the single one
        // until then.
        out << badgePiece(task.performerReaded ? icons::doubleCheckMark() : icons::checkMark(),
                          kit::role(AppColorRole::borderSpringGreen700), badgeFill(task),
                          kit::role(AppColorRole::iconSpringGreen700));
        out << textPiece(performerName(task), secondary, 4);
        break;
    case TaskAssignmentType::toMe:
        out << badgePiece(icons::arrowRight(), kit::role(AppColorRole::borderPrimaryRed500), badgeFill(task),
                          kit::role(AppColorRole::iconPrimaryRed500), 16, 12, 4);
        out << textPiece(customerName(task), secondary);
        break;
    case TaskAssignmentType::shared:
    case TaskAssignmentType::notMy: {
        const QColor k = sharedBadgeColor(colorText);
        out << badgePiece(icons::arrowRight(), k, contrastOf(k), k, 16, 12, 4);
        out << textPiece(customerName(task), secondary);
        break;
    }
    // The viewer's own task has no other person to name, so nothing is added. hasPropertyLine
    // relies on this being the one type without a caption here.
    case TaskAssignmentType::my: break;
    }
}

// Does not test the date itself, unlike addPerformerDate: callers check hasDate(customerTermBegin)
// first. The colour comes from customerDateColorText, not from the row colour the other captions
// use.
void addCustomerDate(QList<RowPiece> &out, const TaskElement &task, bool redIcon) {
    const QString colorText = customerDateColorText(task);
    const QColor iconColor =
            redIcon ? kit::role(AppColorRole::iconPrimaryRed500) : pieceColor(colorText, AppColorRole::taskDateIcon);
    out << iconPiece(icons::calendar(), iconColor, 12, 16, 2);
    out << textPiece(DateFormatService::getDate(task.customerTermBegin, task.customerTermEnd),
                     pieceColor(colorText, AppColorRole::taskDateText));
}

void addPerformerDate(QList<RowPiece> &out, const TaskElement &task, const QString &colorText) {
    // The begin date alone decides, here and in hasPropertyLine; an end date without a begin shows
    // nothing.
    if (!hasDate(task.termBegin)) return;
    out << iconPiece(icons::calendar(), pieceColor(colorText, AppColorRole::taskDateIcon), 12, 16, 2);
    out << textPiece(DateFormatService::getDate(task.termBegin, task.termEnd),
                     pieceColor(colorText, AppColorRole::taskDateText));
}

void addProject(QList<RowPiece> &out, const TaskElement &task, const QString &colorText) {
    if (task.projectName.isEmpty()) return;
    const QColor c = pieceColor(colorText, AppColorRole::taskSecondaryText);
    out << iconPiece(icons::project(), c, 12, 16, 2);
    out << textPiece(task.projectName, c);
}

bool foreign(const TaskElement &t) {
    return t.type == TaskAssignmentType::shared || t.type == TaskAssignmentType::notMy;
}

} // namespace

// The customer sees the task's own colour. Anyone else sees their own background if set; if they
// set only a text colour, the result is empty and the row takes the theme's background instead of
// the customer's. With neither set, the task's colour shows through.
QString rowColorText(const TaskElement &task, const QString &login) {
    if (sameLogin(login, task.customerEmail)) return task.backgroundColor;
    if (!task.userBackgroundColor.isEmpty()) return task.userBackgroundColor;
    if (!task.userForegroundColor.isEmpty()) return {};
    return task.backgroundColor;
}

QString customerDateColorText(const TaskElement &task) {
    // A user text colour alone also counts as a choice: the user background is then returned
    // though it is empty, and the date falls back to the theme's roles.
    if (!task.userBackgroundColor.isEmpty() || !task.userForegroundColor.isEmpty()) return task.userBackgroundColor;
    return task.backgroundColor;
}

// Weighted sum from 0 (black) to 1 (white), as the weights add up to 1. The callers split at 0.5:
// pure green gives 0.587 and counts as light, pure red gives 0.299 and counts as dark. Alpha plays
// no part.
double brightness(const QColor &c) { return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF(); }

// No value means "no row colour", which lets pieceColor tell that case from a chosen tint and use
// the role.
std::optional<QColor> contrastTint(const QString &colorText) {
    if (colorText.isEmpty()) return std::nullopt;
    return brightness(parsed(colorText)) >= 0.5 ? QColor(0xFF27282D) : QColor(0xFFC5C6CF);
}

QColor pieceColor(const QString &colorText, AppColorRole role) {
    if (auto tint = contrastTint(colorText)) return *tint;
    return kit::role(role, kit::textColor());
}

QColor rowBackground(const TaskElement &task, const QString &login) {
    const QString text = rowColorText(task, login);
    if (text.isEmpty()) return kit::role(AppColorRole::taskBackground, kit::surfaceColor());
    return parsed(text);
}

QColor chevronColor(const TaskElement &task, const QString &login) {
    const QString text = rowColorText(task, login);
    if (text.isEmpty()) return kit::role(AppColorRole::taskForeground, kit::textColor());
    return brightness(parsed(text)) >= 0.5 ? QColor(0xFF0A0A0C) : QColor(Qt::white);
}

NameLine nameLine(const TaskElement &task, const QString &login, bool showFullName) {
    NameLine line;
    // Decides whose styling applies, for capitals and text colour alike: the task's for the
    // customer and for a viewer who set no colours, otherwise the viewer's own. In the latter case
    // userUppercased counts even when only a background was set.
    const bool own = sameLogin(login, task.customerEmail) ||
            (task.userForegroundColor.isEmpty() && task.userBackgroundColor.isEmpty());
    const bool upper = own ? task.isUppercased : task.userUppercased;
    const QString fg = own ? task.foregroundColor : task.userForegroundColor;
    line.text = cleanedText(task.name);
    if (upper) line.text = line.text.toUpper();
    line.struck = task.isCompleted || task.status == 1 || task.status == 7;
    line.semiBold = !task.isRead;
    // An explicit text colour wins, even on a struck name. Next, a task with a background gets the
    // ink role, and only a task without one uses the completed or normal theme colour.
    if (!fg.isEmpty()) line.color = parsed(fg);
    else if (!task.backgroundColor.isEmpty()) line.color = kit::role(AppColorRole::textInk, QColor(0xFF27282D));
    else
        line.color = kit::role(line.struck ? AppColorRole::taskCompletedText : AppColorRole::taskForeground,
                               kit::textColor());
    // Zero lifts the limit in the painter's layout; otherwise the sixth line is elided.
    line.maxLines = showFullName ? 0 : 6;
    line.focused = task.isFocused;
    return line;
}

// The order is a priority: the painter elides the first text that does not fit and drops
// everything after it, so the project goes first and the other person's name last.
QList<RowPiece> captions(const TaskElement &task, const QString &login, bool dark) {
    Q_UNUSED(dark);
    QList<RowPiece> out;
    const QString colorText = rowColorText(task, login);
    addDelegated(out, task, colorText);
    if (task.type == TaskAssignmentType::toMe && hasDate(task.customerTermBegin)) addCustomerDate(out, task, true);
    if (foreign(task) && hasDate(task.customerTermBegin)) addCustomerDate(out, task, false);
    // The performer is named only when it is someone other than the customer, whom addDelegated
    // has already named; otherwise the same person would appear twice.
    if (foreign(task) && !task.performerEmail.isEmpty() &&
        task.performerEmail.compare(task.customerEmail, Qt::CaseInsensitive) != 0 && !task.performerName.isEmpty()) {
        const QColor k = sharedBadgeColor(colorText);
        out << badgePiece(task.isRead ? icons::doubleCheckMark() : icons::checkMark(), k, contrastOf(k), k, 14, 9);
        out << textPiece(performerName(task), pieceColor(colorText, AppColorRole::taskSecondaryText));
    }
    addPerformerDate(out, task, colorText);
    addProject(out, task, colorText);
    return out;
}

// Differs from captions in two ways: a task given by the viewer also shows the customer's date,
// and a shared task does not name its performer.
QList<RowPiece> previewCaptions(const TaskElement &task, const QString &login, bool dark) {
    Q_UNUSED(dark);
    QList<RowPiece> out;
    const QString colorText = rowColorText(task, login);
    addDelegated(out, task, colorText);
    if (task.type == TaskAssignmentType::byMe && hasDate(task.customerTermBegin)) addCustomerDate(out, task, false);
    if (task.type == TaskAssignmentType::toMe && hasDate(task.customerTermBegin)) addCustomerDate(out, task, true);
    if (foreign(task) && hasDate(task.customerTermBegin)) addCustomerDate(out, task, false);
    addPerformerDate(out, task, colorText);
    addProject(out, task, colorText);
    return out;
}

bool shareIndicatorVisible(const TaskElement &task, const QString &login) {
    if (task.sharedEmails.isEmpty()) return false;
    // Compares the whole field with the login: a field holding just the viewer's login hides the
    // icon, while one with anything more differs and shows it.
    return task.sharedEmails.compare(login, Qt::CaseInsensitive) != 0;
}

// The painter's height reserves the line by this answer, while its paint draws the line when
// captions or indicators are not empty. If the two disagree, the chips shift against the measured
// height, so a new caption or indicator needs its condition here too.
bool hasPropertyLine(const TaskElement &task, const QString &login, bool preview) {
    // Captions: a task of another's (assigned either way or shared) names the other person; any
    // task shows its date and its project.
    if (task.type != TaskAssignmentType::my || hasDate(task.termBegin) || !task.projectName.isEmpty()) return true;
    // Indicators (the drag preview shows no reminders).
    return (!preview && !task.notifyDetails.isEmpty()) || task.checkListAll >= 1 || task.countFiles >= 1 ||
            task.countMessages >= 1 || !task.description.isEmpty() || shareIndicatorVisible(task, login);
}

QList<RowPiece> indicators(const TaskElement &task, const QString &login, bool withReminders) {
    QList<RowPiece> out;
    const QString colorText = rowColorText(task, login);
    const QColor icon = pieceColor(colorText, AppColorRole::taskSecondaryIcon);
    if (withReminders && !task.notifyDetails.isEmpty()) out << iconPiece(icons::reminder(), icon, 14, 16, 6);
    if (task.checkListAll >= 1) {
        const QColor c = pieceColor(colorText, AppColorRole::taskChecklistText);
        out << iconPiece(icons::checklist(), c, 14, 16, 2);
        out << textPiece(QStringLiteral("%1/%2").arg(task.checkListCompleted).arg(task.checkListAll), c, 6);
    }
    if (task.countFiles >= 1) out << iconPiece(icons::file(), icon, 14, 16, 6);
    if (task.countMessages >= 1) out << iconPiece(icons::messages(), icon, 14, 16, 6);
    if (!task.description.isEmpty()) out << iconPiece(icons::description(), icon, 14, 16, 6);
    if (shareIndicatorVisible(task, login)) out << iconPiece(icons::share(), icon, 14, 16, 6);
    // The group is aligned by its total width, so a gap after the last piece would push it off the
    // right edge. Files and messages alone take 16 + 6 + 16 = 38 pixels.
    if (!out.isEmpty()) out.last().gapAfter = 0;
    return out;
}

QList<TagChip> tagChips(const TaskElement &task) {
    QList<TagChip> out;
    if (task.isOverdue)
        out << TagChip{kit::loc(QStringLiteral("tl_overdue")), kit::role(AppColorRole::backgroundPrimaryRed50),
                       kit::role(AppColorRole::textRed), kit::role(AppColorRole::borderRed)};
    for (const TagByTaskElement &tag : task.tags) {
        TagChip chip;
        chip.text = truncateText(tag.tagName, 20);
        chip.background = tag.tagColor.isEmpty() ? QColor(Qt::transparent) : parsed(tag.tagColor);
        // The text must stand out from what lies behind it: the tag's colour if it has one,
        // otherwise the row seen through the clear chip, where the user's background goes before
        // the task's.
        QString basis = !tag.tagColor.isEmpty()       ? tag.tagColor
                : !task.userBackgroundColor.isEmpty() ? task.userBackgroundColor
                                                      : task.backgroundColor;
        if (basis.isEmpty()) chip.foreground = kit::role(AppColorRole::highContrastForeground, kit::textColor());
        else chip.foreground = brightness(parsed(basis)) < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
        // A clear chip is outlined in its text colour.
        if (chip.background.alpha() == 0) chip.border = chip.foreground;
        out << chip;
    }
    return out;
}

QString statusIcon(int status) { return TaskHelper::statusIconPath(status); }

QColor statusTint(int status) {
    if (auto c = taskStatusColorFilter(kit::palette(), status)) return *c;
    return kit::role(AppColorRole::taskForeground, kit::textColor());
}

// The same four statuses that rowVisible can hide; keep the two in step.
bool isClosingStatus(int status) { return status == 1 || status == 5 || status == 7 || status == 8; }

// Judges by the status passed in, not by task.status, so a row can stay in place after its task's
// status changes until the caller passes a new one. Search lists, and any canShow other than 1,
// hide nothing.
bool rowVisible(const TaskElement &task, int statusAsBuilt, qint64 canShow, bool searchList, const QString &login) {
    if (searchList || canShow != 1) return true;
    if (statusAsBuilt == 1 || statusAsBuilt == 7) return false;
    // The logins are compared only for the two statuses they decide (a reloaded list asks this of
    // every row).
    if (statusAsBuilt != 5 && statusAsBuilt != 8) return true;
    // Statuses 5 and 8 hide a row only from a performer who is not also the customer. Someone who
    // gave the task to themselves keeps seeing it, as does a viewer with an empty login.
    const bool assignedToMe =
            sameLogin(login, task.performerEmail) && task.customerEmail.compare(login, Qt::CaseInsensitive) != 0;
    return !assignedToMe;
}

namespace icons {
QString reminder() { return QStringLiteral("assets/icons/bell.svg"); }
QString checklist() { return QStringLiteral("assets/icons/check-list.svg"); }
QString file() { return QStringLiteral("assets/icons/file.svg"); }
QString messages() { return QStringLiteral("assets/icons/comments.svg"); }
QString description() { return QStringLiteral("assets/icons/description.svg"); }
QString share() { return QStringLiteral("assets/icons/share.svg"); }
QString calendar() { return QStringLiteral("assets/icons/calendar.svg"); }
QString project() { return QStringLiteral("assets/icons/project.svg"); }
QString checkMark() { return QStringLiteral("assets/icons/check_simple.svg"); }
QString doubleCheckMark() { return QStringLiteral("assets/icons/check.svg"); }
QString arrowRight() { return QStringLiteral("assets/icons/chevron_right.svg"); }
QString focus() { return QStringLiteral("assets/icons/star.svg"); }
// Shares its image with arrowRight. It points right when collapsed, and the painter turns it by 90
// degrees times the expansion.
QString chevron() { return QStringLiteral("assets/icons/chevron_right.svg"); }
} // namespace icons

TaskListEmptyMessage emptyMessage(const TaskArgument &argument) {
    const QString calendarIcon = QStringLiteral("assets/icons/calendar.svg");
    auto l = [](const char *key) { return kit::loc(QString::fromLatin1(key)); };
    // The default for types not handled below; a case either replaces all three parts or, for the
    // automatic lists, only the description.
    TaskListEmptyMessage m{calendarIcon, l("tl_empty_title"), l("tl_hint_add")};
    switch (argument.taskType) {
    case TaskType::progress:
    case TaskType::overdue:
    case TaskType::unread:
    case TaskType::readyToApprove:
    case TaskType::shared:
    case TaskType::paused: m.description = l("tl_hint_automatic"); break;
    case TaskType::project:
        m = {QStringLiteral("assets/icons/project.svg"), l("tl_empty_project"), l("tl_hint_add_project")};
        break;
    case TaskType::marker:
        m = {QStringLiteral("assets/icons/colors.svg"), l("tl_empty_color"), l("tl_hint_add_color")};
        break;
    case TaskType::tag: m = {QStringLiteral("assets/icons/tag.svg"), l("tl_empty_tag"), l("tl_hint_add_tag")}; break;
    case TaskType::toMe: {
        QString who;
        // The name may be blank and the person may be missing: the e-mail replaces a blank name,
        // and without a person the hint stands alone. Nothing is put between name and hint.
        if (const TaskListPerson *p = argument.person()) {
            who = p->name.trimmed();
            if (who.isEmpty()) who = p->email;
        }
        m = {QStringLiteral("assets/icons/user.svg"), l("tl_empty_employee"), who + l("tl_hint_not_assigned")};
        break;
    }
    case TaskType::byMe:
    case TaskType::employee:
        m = {QStringLiteral("assets/icons/user.svg"), l("tl_empty_employee"), l("tl_hint_assign")};
        break;
    case TaskType::tagsAndColors:
        m = {QStringLiteral("assets/icons/colors.svg"), QString(), l("tl_hint_tags_colors")};
        break;
    default: break;
    }
    return m;
}

QString todayListTitle(const TodaySelection &s, const QDate &today) {
    const QLocale locale(kit::language());
    // A selected month goes before a selected week, and a week before the single day. The year is
    // added to a month or week only when it differs from today's.
    if (s.selectedMonth) {
        QString name = kit::loc(QStringLiteral("pk_month_%1").arg(s.selectedMonth->month()));
        if (s.selectedMonth->year() != today.year())
            name += QLatin1Char(' ') + QString::number(s.selectedMonth->year());
        return name;
    }
    if (s.selectedWeek) {
        // Treats selectedDate as the first day of the week. A week starting on 29 December ends on
        // 4 January, so it is titled week 1 and takes the year of its last day, whatever number
        // was selected.
        const QDate last = s.selectedDate.addDays(6);
        const int number = last.year() != s.selectedDate.year() ? 1 : *s.selectedWeek;
        QString text = kit::loc(QStringLiteral("tl_week")) + QLatin1Char(' ') + QString::number(number);
        if (last.year() != today.year()) text += QStringLiteral(", ") + QString::number(last.year());
        return text;
    }
    if (s.selectedDate == today)
        return kit::loc(QStringLiteral("tl_today_prefix")) +
                locale.toString(s.selectedDate, QStringLiteral("d MMMM, ")) +
                kit::loc(QStringLiteral("weekday_short_%1").arg(s.selectedDate.dayOfWeek()));
    return locale.toString(s.selectedDate, QStringLiteral("d MMMM,")) +
            kit::loc(QStringLiteral("weekday_short_%1").arg(s.selectedDate.dayOfWeek()));
}

} // namespace vel::rows
