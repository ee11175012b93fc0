#include "core/helpers/task_helper.h"

#include "core/helpers/statuses.h"

namespace vel {

namespace {

struct StatusTitles {
    int code;
    const char *en;
    const char *es;
    const char *pt;
    const char *ru;
};

// Until the shared catalogue carries them, the status titles live here in the four languages.
constexpr StatusTitles kTitles[] = {
    {TaskStatus::notBegin, "Not Started", "No iniciado", "Não iniciado", "Не началось"},
    {TaskStatus::completed, "Completed", "Completado", "Concluído", "Завершено"},
    {TaskStatus::note, "Note", "Nota", "Nota", "Заметка"},
    {TaskStatus::inWork, "In progress", "En progreso", "Em andamento", "В работе"},
    {TaskStatus::readyToApprove, "Ready for approval", "Listo para aprobar", "Pronto para aprovar", "Готово к сдаче"},
    {TaskStatus::paused, "Postponed", "Aplazado", "Adiado", "Отложено"},
    {TaskStatus::canceled, "Canceled", "Cancelado", "Cancelado", "Отменено"},
    {TaskStatus::rejected, "Rejected", "Rechazado", "Rejeitado", "Отклонено"},
    {TaskStatus::refine, "For revision", "En revisión", "Em revisão", "На доработку"},
};

} // namespace

QString TaskHelper::statusTitle(std::optional<int> code, const QString &languageCode)
{
    if (!code)
        return {};
    for (const auto &t : kTitles) {
        if (t.code != *code)
            continue;
        const char *text = t.en;
        if (languageCode == QLatin1String("ru"))
            text = t.ru;
        else if (languageCode == QLatin1String("pt"))
            text = t.pt;
        else if (languageCode == QLatin1String("es"))
            text = t.es;
        return QString::fromUtf8(text);
    }
    return {};
}

QString TaskHelper::statusIconPath(int code)
{
    switch (code) {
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

std::optional<QString> taskStatusColorFilterRole(int code)
{
    switch (code) {
    case TaskStatus::inWork: return QStringLiteral("taskStatusProgress");
    case TaskStatus::readyToApprove: return QStringLiteral("taskStatusReady");
    case TaskStatus::rejected: return QStringLiteral("taskStatusRejected");
    case TaskStatus::refine: return QStringLiteral("taskStatusRevision");
    default: break;
    }
    return std::nullopt;
}

QString TaskHelper::statusIconColorRole(int code)
{
    return taskStatusColorFilterRole(code).value_or(QStringLiteral("taskHelperIcon"));
}

std::optional<QColor> taskStatusColorFilter(const PaletteLookup &palette, int code)
{
    const auto role = taskStatusColorFilterRole(code);
    if (!role || !palette)
        return std::nullopt;
    return palette(*role);
}

StatusBadgeSpec describeStatusBadge(int code, bool isRepeat, QSize size, std::optional<QColor> borderColor,
                                    bool darkTheme)
{
    StatusBadgeSpec spec;
    spec.boxSize = size;
    spec.fillRole = QStringLiteral("repeatBadgeBackground");
    spec.borderColor = borderColor;
    spec.borderRole = QStringLiteral("repeatBadgeBorder");
    spec.iconPath = TaskHelper::statusIconPath(code);
    spec.iconColorRole = TaskHelper::statusIconColorRole(code);
    spec.repeat = isRepeat;
    if (isRepeat) {
        spec.repeatPadding = 4;
        spec.repeatMarkPath = darkTheme ? QStringLiteral("assets/icons/statuses_new/new_status_repeat_dark.svg")
                                        : QStringLiteral("assets/icons/statuses_new/new_status_repeat.svg");
    }
    spec.totalSize = QSize(size.width() + spec.repeatPadding, size.height() + spec.repeatPadding);
    return spec;
}

} // namespace vel
