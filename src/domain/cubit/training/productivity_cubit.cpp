/*
 * Turns achievement ids into texts, picture paths and counts, and feeds the productivity page with
 * the stored course step and the achievement board. The presentation functions are plain lookups:
 * they find the row of an id in one table and fall back to a shared "not found" entry. The cubit
 * loads once when built, then again from its two subscriptions. A load runs synchronously and
 * emits the old data marked as loading first, then the new data, or the old data again after an
 * exception. Closing cancels both subscriptions, whose callbacks hold a bare pointer to the cubit.
 */
#include "domain/cubit/training/productivity_cubit.h"

#include "core/errors/error_text.h"
#include "core/utils/logger/logger.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "domain/cubit/training/course_progress_cubit.h"
#include "domain/cubit/training/training_text.h"
#include "domain/stream/event_buses.h"
#include "platform/preferences/preferences_store.h"

namespace vel {

namespace {

struct AchievementText {
    const char *id;
    TrainingText title, description;
};
// The row order matters: icon() and lockedIcon() build file names from the row index plus one, so
// moving a row gives its achievement another picture. The four texts go by position: English,
// Spanish, Portuguese, Russian.
const AchievementText kAchievements[] = {
        {"8C50B534-33E7-4F4C-B4C1-9191CE89BB57",
         {"Cleared your mind", "Mente despejada", "Mente aliviada", "Разгрузил голову"},
         {"Added your first task", "Agregaste tu primera tarea", "Adicionou sua primeira tarefa",
          "Добавил первую задачу"}},
        {"4EF009CF-2D1E-4EE6-B0C4-491BB78A274E",
         {"First 10 tasks under control", "Primeras 10 tareas bajo control", "Primeiras 10 tarefas sob controle",
          "Первые 10 дел под контролем"},
         {"Added 10 tasks", "Agregaste 10 tareas", "Adicionou 10 tarefas", "Добавил 10 задач"}},
        {"8A0109E3-BF15-49A1-9301-97143E0EF8F9",
         {"Reminder master", "Maestro de recordatorios", "Mestre dos lembretes", "Мастер напоминаний"},
         {"Set 5 reminders", "Configuraste 5 recordatorios", "Definiu 5 lembretes", "Поставил 5 напоминаний"}},
        {"6AA411CA-FB98-41B0-80DB-21BFB5F62088",
         {"Repeat achiever", "Repetidor útil", "Repetidor útil", "Повторитель полезного"},
         {"Created 5 recurring tasks", "Creaste 5 tareas recurrentes", "Criou 5 tarefas recorrentes",
          "Создал 5 повторяющихся задач"}},
        {"2A86072A-4C7C-468D-81A7-371AA80BBA15",
         {"Delegator", "Delegador", "Delegador", "Делегатор"},
         {"Assigned your first task to an employee", "Asignaste tu primera tarea a un empleado",
          "Atribuiu sua primeira tarefa a um funcionário", "Поручил первую задачу сотруднику"}},
        {"92957C12-5693-4F8E-8FFD-59DF61EC9380",
         {"Team commander", "Comandante del equipo", "Comandante da equipe", "Командир команды"},
         {"Added 3 employees", "Agregaste 3 empleados", "Adicionou 3 funcionários", "Добавил 3 сотрудников"}},
        {"B2963C72-2264-4EBE-83CF-6DCE5DBBB3CD",
         {"Board of order", "Tablero del orden", "Quadro da ordem", "Доска порядка"},
         {"Created your first shared board", "Creaste tu primer tablero compartido",
          "Criou seu primeiro quadro compartilhado", "Создал первую общую доску"}},
        {"046933EB-0421-4C84-A4F6-4668FE4BCAD4",
         {"Focus of the month", "Enfoque del mes", "Foco do mês", "Фокус месяца"},
         {"Set focus on a task", "Estableciste el enfoque en una tarea", "Definiu o foco em uma tarefa",
          "Установил фокус на задачу"}},
        {"E582A805-1547-4FA3-9A0D-BB2D7DD8F0E1",
         {"Level 10 sprint", "Sprint de nivel 10", "Sprint de nível 10", "Спринт 10-го уровня"},
         {"Set a 10-year plan", "Estableciste un plan a 10 años", "Definiu um plano de 10 anos",
          "Поставил план на 10 лет"}},
        {"2DD7F59B-69DC-40AC-B975-50E1B8E8195A",
         {"Productivity machine", "Máquina de productividad", "Máquina de produtividade", "Машина продуктивности"},
         {"Completed 100 tasks", "Completaste 100 tareas", "Concluiu 100 tarefas", "Завершил 100 задач"}},
};
// Stands in for both the title and the description of an unknown id.
const TrainingText kNotFound{"Achievement not found", "Logro no encontrado", "Conquista não encontrada",
                             "Достижение не найдено"};

// The bound 10 is the length of kAchievements and has to change together with it. The comparison
// is case-sensitive, so an id in lower case gives -1.
int achievementRow(const QString &id) {
    for (int i = 0; i < 10; ++i)
        if (id == QLatin1String(kAchievements[i].id)) return i;
    return -1;
}

} // namespace

namespace AchievementPresentation {

QString title(const AchievementItem &item) {
    const int row = achievementRow(item.id);
    return row < 0 ? kNotFound.pick() : kAchievements[row].title.pick();
}

QString description(const AchievementItem &item) {
    const int row = achievementRow(item.id);
    return row < 0 ? kNotFound.pick() : kAchievements[row].description.pick();
}

// The third row has index 2 and gives achievement_3.png.
QString icon(const AchievementItem &item) {
    const int row = achievementRow(item.id);
    return row < 0 ? QStringLiteral("assets/icons/achievements/achievement_not_found.png")
                   : QStringLiteral("assets/icons/achievements/achievement_%1.png").arg(row + 1);
}

// For an unknown id this is the same picture as in icon(), so its two states look alike.
QString lockedIcon(const AchievementItem &item) {
    const int row = achievementRow(item.id);
    return row < 0 ? QStringLiteral("assets/icons/achievements/achievement_not_found.png")
                   : QStringLiteral("assets/icons/achievements/achievement_%1_locked.png").arg(row + 1);
}

// A value equal to completedValue counts: 10 of 10 adds one, 9 of 10 adds nothing. An empty board
// gives 0.
int unlockedCount(const AchievementData &data) {
    int n = 0;
    for (const AchievementItem &i : data.items) n += isUnlocked(i) ? 1 : 0;
    return n;
}

// Works on a copy and saves nothing; without a matching id the copy comes back unchanged.
AchievementData setCompletedValue(const AchievementData &data, const QString &id) {
    AchievementData out = data;
    for (AchievementItem &i : out.items)
        if (i.id.compare(id, Qt::CaseInsensitive) == 0) i.value = i.completedValue;
    return out;
}

} // namespace AchievementPresentation

QString ProductivityState::toString() const {
    return QStringLiteral("ProductivityState(isLoading: %1, achievementData: %2 items, myProductivityStepIndex: %3)")
            .arg(isLoading ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(achievementData.items.size())
            .arg(myProductivityStepIndex);
}

ProductivityCubit::ProductivityCubit(std::shared_ptr<PreferencesStore> prefs, SettingsService &settings,
                                     SyncService &sync)
    : state::Cubit<ProductivityState>({}), _prefs(std::move(prefs)), _settings(settings) {
    // _prefs and _settings are already initialized here, and the first load needs both.
    loadProductivity();
    _tasksSub = TasksEventBus::instance().listen([this](const auto &) { loadProductivity(); });
    _syncSub = sync.listenSyncEvents([this](const SyncEvents &event) {
        const auto *changed = std::get_if<DataChangedEvent>(&event);
        if (!changed) return;
        // Uid lists count as well as entity types, so a change that names only task uids still
        // reloads, while one about other entities is ignored.
        if (changed->contains(EntityType::tasks) || changed->contains(EntityType::tags) ||
            changed->contains(EntityType::markers) || !changed->taskUids.isEmpty() ||
            !changed->deletedTaskUids.isEmpty())
            loadProductivity();
    });
}

ProductivityCubit::~ProductivityCubit() = default;

// Both callbacks capture this, so they are cut off before the cubit goes away.
void ProductivityCubit::onClosing() {
    _tasksSub.cancel();
    _syncSub.cancel();
}

// Emits twice: the current data with isLoading set, so the page can keep showing it, then the
// result.
void ProductivityCubit::loadProductivity() {
    ProductivityState s = state();
    s.isLoading = true;
    emit(s);
    try {
        // A step that was never stored reads as 0.
        const int step = int(_prefs->getInt(EducationCubit::kMaxStepKey).value_or(0));
        const SettingValue v = _settings.getParameter(SettingsArgument::achievementData);
        // The setting is a variant; if it holds another type, the board becomes empty instead of
        // failing.
        const AchievementData *data = std::get_if<AchievementData>(&v);
        s.achievementData = data ? *data : AchievementData{};
        s.myProductivityStepIndex = step;
        s.isLoading = false;
        emit(s);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method loadProductivity() [ProductivityCubit]"), errorText(e));
        // Starts again from the last emitted state, so values filled into s before the exception
        // are dropped and only the loading flag is cleared.
        s = state();
        s.isLoading = false;
        emit(s);
    }
}

} // namespace vel
