/*
 * Maps a status code to what is shown for it: a translated title, an icon path and the name of a
 * palette role. Roles stay names until a palette lookup turns them into colours, so a badge can be
 * described without a palette and its painter resolves the colours. A code without an entry gives
 * an empty string, an absent value or the fallback role, depending on the question.
 */
#include "core/helpers/task_helper.h"

#include "core/helpers/statuses.h"
#include "core/l10n/app_localizations.h"
#include "core/theme/app_palette.h"

namespace vel {

namespace {

// Catalogue keys of the status titles.
const char *titleKey(int code) {
    switch (code) {
    case TaskStatus::notBegin: return "status_not_begin";
    case TaskStatus::completed: return "status_completed";
    case TaskStatus::note: return "status_note";
    case TaskStatus::inWork: return "status_in_work";
    case TaskStatus::readyToApprove: return "status_ready_to_approve";
    case TaskStatus::paused: return "status_paused";
    case TaskStatus::canceled: return "status_canceled";
    case TaskStatus::rejected: return "status_rejected";
    case TaskStatus::refine: return "status_refine";
    default: break;
    }
    // Null marks a code without a title, such as 2; statusTitle() tests for it before it builds
    // the catalogue key.
    return nullptr;
}

} // namespace

QString TaskHelper::statusTitle(std::optional<int> code, const QString &languageCode) {
    if (!code) return {};
    const char *key = titleKey(*code);
    if (!key) return {};
    // The language is settled before the lookup, so a code the delegate does not support reads the
    // English catalogue and not an empty title.
    const bool known = AppLocalizationsDelegate::isSupported(languageCode);
    return lookupAppLocalizations(known ? languageCode : QStringLiteral("en")).text(QLatin1String(key));
}

QString TaskHelper::statusTitle(std::optional<int> code) { return statusTitle(code, currentLanguage()); }

QString TaskHelper::statusIconPath(int code) {
    switch (code) {
    // These two share one icon and differ by colour: 5 has the role "taskStatusReady", while 1 has
    // none of its own and falls back to "taskHelperIcon".
    case TaskStatus::completed:
    case TaskStatus::readyToApprove: return QStringLiteral("assets/icons/statuses_new/new_status_ready.svg");
    case TaskStatus::note: return QStringLiteral("assets/icons/statuses_new/new_status_note.svg");
    case TaskStatus::inWork: return QStringLiteral("assets/icons/statuses_new/new_status_progress.svg");
    case TaskStatus::paused: return QStringLiteral("assets/icons/statuses_new/new_status_pause.svg");
    case TaskStatus::canceled: return QStringLiteral("assets/icons/statuses_new/new_status_cancel.svg");
    case TaskStatus::rejected: return QStringLiteral("assets/icons/statuses_new/new_status_rejected.svg");
    case TaskStatus::refine: return QStringLiteral("assets/icons/statuses_new/new_status_revision.svg");
    default: break;
    }
    return {};
}

std::optional<QString> taskStatusColorFilterRole(int code) {
    switch (code) {
    case TaskStatus::inWork: return QStringLiteral("taskStatusProgress");
    case TaskStatus::readyToApprove: return QStringLiteral("taskStatusReady");
    case TaskStatus::rejected: return QStringLiteral("taskStatusRejected");
    case TaskStatus::refine: return QStringLiteral("taskStatusRevision");
    default: break;
    }
    return std::nullopt;
}

QString TaskHelper::statusIconColorRole(int code) {
    return taskStatusColorFilterRole(code).value_or(QStringLiteral("taskHelperIcon"));
}

std::optional<QColor> taskStatusColorFilter(const PaletteLookup &palette, int code) {
    const auto role = taskStatusColorFilterRole(code);
    // Calling an empty std::function throws std::bad_function_call, so a missing lookup is caught
    // here and counts as no filter.
    if (!role || !palette) return std::nullopt;
    return palette(*role);
}

PaletteLookup paletteLookup(const AppPalette &palette) {
    // The lambda holds its own copy of the palette object, so the returned function may outlive
    // the reference passed in.
    return [palette](const QString &name) {
        const auto role = appColorRoleFromName(name);
        // An unknown role name and a role without a colour both end as transparent. A filter read
        // through this lookup is therefore still present in those cases; it is absent only for a
        // status without a role.
        return role ? palette.optionalColor(*role).value_or(QColor(Qt::transparent)) : QColor(Qt::transparent);
    };
}

std::optional<QColor> taskStatusColorFilter(const AppPalette &palette, int code) {
    // The argument is already a PaletteLookup, so this picks the overload above and does not call
    // itself.
    return taskStatusColorFilter(paletteLookup(palette), code);
}

StatusBadgeSpec describeStatusBadge(int code, bool isRepeat, QSize size, std::optional<QColor> borderColor,
                                    bool darkTheme) {
    StatusBadgeSpec badge;
    badge.boxSize = size;
    badge.fillRole = QStringLiteral("repeatBadgeBackground");
    badge.borderColor = borderColor;
    badge.borderRole = QStringLiteral("repeatBadgeBorder");
    badge.iconPath = TaskHelper::statusIconPath(code);
    badge.iconColorRole = TaskHelper::statusIconColorRole(code);
    badge.repeat = isRepeat;
    if (isRepeat) {
        badge.repeatPadding = 4;
        badge.repeatMarkPath = darkTheme ? QStringLiteral("assets/icons/statuses_new/new_status_repeat_dark.svg")
                                         : QStringLiteral("assets/icons/statuses_new/new_status_repeat.svg");
    }
    // Must come after the repeat block, which sets the padding. A 24x24 box totals 28x28 with the
    // mark and stays 24x24 without it, where the padding keeps its default of 0.
    badge.totalSize = QSize(size.width() + badge.repeatPadding, size.height() + badge.repeatPadding);
    return badge;
}

} // namespace vel
