/*
 * Fills a user's calendar with a localized demo set and reports how much of it is present. Two
 * constant tables supply texts, dates and colours, and stored tasks and markers are matched
 * against them by name. init() only reads and publishes the state, while createDemoCalendarData()
 * writes the markers first, then the tasks that refer to them, announces the changes, syncs and
 * reads the result back. The status and isCreating fields of the shared state keep a repeated call
 * from starting the same work again. Since the cubit can go away during a wait, a lifetime flag is
 * tested before members are used again.
 */
#include "domain/cubit/training/education_calendar_cubit.h"

#include "core/errors/error_text.h"
#include "core/helpers/uuid_helper.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "data/services/markers_service/markers_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/tasks_service/tasks_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/cubit/training/training_text.h"
#include "domain/stream/event_buses.h"

namespace vel {

namespace {

// The name is also the key by which a stored marker is recognised, so after an edit here, markers
// saved under the old text count as missing.
struct DemoMarkerText {
    TrainingText name;
    const char *back, *text;
};
// Rows of kDemoTasks point here by position, from 0 for Projects to 4 for Reports and deadlines.
// Append new markers at the end, because a row inserted in the middle would recolour the tasks
// that refer to later positions.
const DemoMarkerText kDemoMarkers[] = {
        {{"Projects", "Proyectos", "Projetos", "Проекты"}, "#E9D5FF", "#7E22CE"},
        {{"Marketing", "Marketing", "Marketing", "Маркетинг"}, "#FFEDD5", "#EA580C"},
        {{"Learning and events", "Formación y eventos", "Aprendizado e eventos", "Обучение и мероприятия"},
         "#DBEAFE",
         "#2563EB"},
        {{"Personal matters", "Asuntos personales", "Assuntos pessoais", "Личные дела"}, "#DCFCE7", "#16A34A"},
        {{"Reports and deadlines", "Informes y plazos", "Relatórios e prazos", "Отчёты и дедлайны"},
         "#FEE2E2",
         "#DC2626"},
};

struct DemoTaskText {
    TrainingText title, description;
    // The dates carry no year. The offset is what the end year adds to the begin year, so it is 1
    // for a task that runs across New Year and 0 otherwise. A marker index of 0 or more must name
    // an existing row of kDemoMarkers.
    int bm, bd, em, ed, offset, marker; // marker: index into kDemoMarkers, -1 for none
};
// The numbers read begin month and day, end month and day, year offset, marker. So 3, 10, 4, 4, 0,
// 1 runs from 10 March to 4 April with the Marketing marker, and 12, 29, 1, 11, 1, 3 from 29
// December to 11 January of the following year. Titles must differ within a language: tasks are
// looked up by title, and with two equal ones the set could never count as complete.
const DemoTaskText kDemoTasks[] = {
        {{"Prepare annual strategy", "Preparar la estrategia anual", "Preparar a estratégia anual",
          "Подготовить годовую стратегию"},
         {"Define company goals and key development areas for the year.",
          "Definir los objetivos de la empresa y las áreas clave de desarrollo del año.",
          "Definir as metas da empresa e as principais áreas de desenvolvimento do ano.",
          "Определить цели компании и ключевые направления развития на год."},
         1,
         13,
         1,
         24,
         0,
         0},
        {{"Update the mobile app", "Actualizar la aplicación móvil", "Atualizar o aplicativo",
          "Обновить мобильное приложение"},
         {"", "", "", ""},
         2,
         3,
         2,
         14,
         0,
         -1},
        {{"Prepare quarterly report", "Preparar el informe trimestral", "Preparar o relatório trimestral",
          "Подготовить квартальный отчёт"},
         {"Collect sales and completed project statistics.",
          "Reunir las estadísticas de ventas y de proyectos terminados.",
          "Reunir as estatísticas de vendas e de projetos concluídos.",
          "Собрать статистику продаж и завершённых проектов."},
         2,
         17,
         2,
         28,
         0,
         4},
        {{"Launch spring ad campaign", "Lanzar la campaña publicitaria de primavera",
          "Lançar a campanha publicitária de primavera", "Запустить весеннюю рекламную кампанию"},
         {"", "", "", ""},
         3,
         10,
         4,
         4,
         0,
         1},
        {{"Hire a developer", "Contratar a un desarrollador", "Contratar um desenvolvedor", "Нанять разработчика"},
         {"", "", "", ""},
         3,
         24,
         4,
         11,
         0,
         -1},
        {{"Prepare for the conference", "Prepararse para la conferencia", "Preparar-se para a conferência",
          "Подготовиться к конференции"},
         {"", "", "", ""},
         4,
         7,
         4,
         18,
         0,
         2},
        {{"Redesign corporate website", "Rediseñar el sitio web corporativo", "Redesenhar o site corporativo",
          "Редизайн корпоративного сайта"},
         {"Update the site structure and visual style.", "Actualizar la estructura y el estilo visual del sitio.",
          "Atualizar a estrutura e o estilo visual do site.", "Обновить структуру и визуальный стиль сайта."},
         5,
         12,
         6,
         6,
         0,
         0},
        {{"Prepare summer ad campaign", "Preparar la campaña publicitaria de verano",
          "Preparar a campanha publicitária de verão", "Подготовить летнюю рекламную кампанию"},
         {"", "", "", ""},
         5,
         5,
         5,
         23,
         0,
         1},
        {{"Vacation", "Vacaciones", "Férias", "Отпуск"},
         {"A seaside trip with the family.", "Un viaje a la playa con la familia.", "Uma viagem à praia com a família.",
          "Поездка на море с семьёй."},
         6,
         14,
         6,
         28,
         0,
         3},
        {{"Team training", "Formación del equipo", "Treinamento da equipe", "Обучение команды"},
         {"", "", "", ""},
         7,
         7,
         7,
         11,
         0,
         2},
        {{"Launch new product", "Lanzar un producto nuevo", "Lançar um novo produto", "Запуск нового продукта"},
         {"Prepare the release, marketing, and documentation.",
          "Preparar el lanzamiento, el marketing y la documentación.",
          "Preparar o lançamento, o marketing e a documentação.", "Подготовить релиз, маркетинг и документацию."},
         7,
         21,
         8,
         22,
         0,
         0},
        {{"Prepare product roadmap", "Preparar la hoja de ruta del producto", "Preparar o roadmap do produto",
          "Подготовить дорожную карту продукта"},
         {"", "", "", ""},
         8,
         4,
         8,
         22,
         0,
         0},
        {{"Prepare next year budget", "Preparar el presupuesto del próximo año", "Preparar o orçamento do próximo ano",
          "Подготовить бюджет на следующий год"},
         {"", "", "", ""},
         9,
         1,
         9,
         19,
         0,
         4},
        {{"Autumn marketing launch", "Lanzamiento de marketing de otoño", "Lançamento de marketing de outono",
          "Осенний маркетинговый запуск"},
         {"Ad campaign and publication series.", "Campaña publicitaria y serie de publicaciones.",
          "Campanha publicitária e série de publicações.", "Рекламная кампания и серия публикаций."},
         9,
         29,
         10,
         24,
         0,
         1},
        {{"Infrastructure security audit", "Auditoría de seguridad de la infraestructura",
          "Auditoria de segurança da infraestrutura", "Аудит безопасности инфраструктуры"},
         {"", "", "", ""},
         10,
         20,
         10,
         31,
         0,
         4},
        {{"Prepare for Black Friday", "Prepararse para el Black Friday", "Preparar-se para a Black Friday",
          "Подготовиться к Чёрной пятнице"},
         {"", "", "", ""},
         11,
         3,
         11,
         21,
         0,
         1},
        {{"Corporate training", "Formación corporativa", "Treinamento corporativo", "Корпоративное обучение"},
         {"", "", "", ""},
         11,
         17,
         11,
         28,
         0,
         2},
        {{"Sum up the year", "Hacer balance del año", "Fazer o balanço do ano", "Подвести итоги года"},
         {"Prepare the annual report and plan for next year.", "Preparar el informe anual y el plan del próximo año.",
          "Preparar o relatório anual e o plano do próximo ano.", "Подготовить годовой отчёт и план на следующий год."},
         12,
         8,
         12,
         19,
         0,
         4},
        {{"Plan next year", "Planificar el próximo año", "Planejar o próximo ano", "Спланировать следующий год"},
         {"", "", "", ""},
         12,
         15,
         12,
         30,
         0,
         0},
        {{"New Year holidays", "Vacaciones de Año Nuevo", "Feriado de Ano Novo", "Новогодние каникулы"},
         {"Rest and recover before the new work season.", "Descansar y recuperarse antes de la nueva temporada.",
          "Descansar e recuperar as energias antes da nova temporada.",
          "Отдохнуть и восстановиться перед новым рабочим сезоном."},
         12,
         29,
         1,
         11,
         1,
         3},
};

QString calendarStatusName(EducationCalendarStatus s) {
    switch (s) {
    case EducationCalendarStatus::initial: return QStringLiteral("initial");
    case EducationCalendarStatus::loading: return QStringLiteral("loading");
    case EducationCalendarStatus::ready: return QStringLiteral("ready");
    case EducationCalendarStatus::error: return QStringLiteral("error");
    }
    // Reached only for a value outside the enumerators. Without a default label, compilers can
    // warn when a new status has no case above.
    return {};
}

// The set is complete when each demo title has a stored task with the right marker. The map holds
// one task per title, so comparing sizes rejects a partial set before any lookup.
bool hasExpectedDemoData(const QHash<QString, TaskElement> &existing, const QHash<QString, QString> &markers) {
    const auto tasks = localizedEducationCalendarDemoTasks();
    if (existing.size() != tasks.size()) return false;
    for (const EducationCalendarDemoTask &t : tasks) {
        const auto it = existing.find(t.title);
        if (it == existing.end()) return false;
        const QString uid = markers.value(t.markerName);
        // An empty uid means that the task has no marker in the table or that the marker's uid is
        // not known, and then the stored marker is not compared. "Hire a developer" therefore
        // passes with whatever marker it carries.
        if (!uid.isEmpty() && it->markerUid != uid) return false;
    }
    return true;
}

} // namespace

QDateTime EducationCalendarDemoTask::termBegin(int year) const {
    // Labelling the wall-clock value as UTC keeps midnight as it stands; in a local zone a
    // daylight-saving change could shift or skip it.
    return QDateTime(QDate(year, beginMonth, beginDay), QTime(0, 0), Qt::UTC);
}

QDateTime EducationCalendarDemoTask::termEnd(int year) const {
    // Ending on the last second makes the final day part of the task. For 2025 the New Year
    // holidays row gives 11 January 2026, 23:59:59.
    return QDateTime(QDate(year + endYearOffset, endMonth, endDay), QTime(23, 59, 59), Qt::UTC);
}

// The list is built anew on each call, so its names follow the language in force at that moment.
QList<EducationCalendarDemoMarker> localizedEducationCalendarDemoMarkers() {
    QList<EducationCalendarDemoMarker> out;
    for (const DemoMarkerText &m : kDemoMarkers)
        out.push_back({m.name.pick(), QString::fromLatin1(m.back), QString::fromLatin1(m.text)});
    return out;
}

QList<EducationCalendarDemoTask> localizedEducationCalendarDemoTasks() {
    QList<EducationCalendarDemoTask> out;
    // The marker index becomes the marker's localized name, or an empty string for none. Looking
    // up that empty name among the marker uids finds nothing, which leaves the task without a
    // marker.
    for (const DemoTaskText &t : kDemoTasks)
        out.push_back({t.title.pick(), t.description.pick(), t.bm, t.bd, t.em, t.ed, t.offset,
                       t.marker < 0 ? QString() : kDemoMarkers[t.marker].name.pick()});
    return out;
}

int educationDemoTaskYear(const EducationCalendarDemoTask &task, const QDateTime &now) {
    const int y = now.date().year();
    // On 10 June 2025 the website redesign, which ends on 6 June, goes to 2026, while the vacation
    // of 14 to 28 June stays in 2025. A task with a year offset of 1 ends in the year after y, so
    // it is never moved.
    return task.termEnd(y) < now ? y + 1 : y;
}

QString EducationCalendarState::toString() const {
    // Chained arg() calls fill the lowest-numbered placeholder first, so the calls must keep the
    // order of the numbers.
    return QStringLiteral("EducationCalendarState(status: %1, isCreating: %2, isCreated: %3, createdCount: %4)")
            .arg(calendarStatusName(status))
            .arg(isCreating ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(isCreated ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(createdCount);
}

// The services are kept as references and must outlive the cubit.
EducationCalendarCubit::EducationCalendarCubit(MarkersService &markers, SettingsService &settings, SyncService &sync,
                                               TasksService &tasks, UserStorage &users)
    : state::Cubit<EducationCalendarState>({}), _markers(markers), _settings(settings), _sync(sync), _tasks(tasks),
      _users(users) {}

// Collects the stored demo tasks that have not ended yet, keyed by title. A task that was renamed,
// or saved under a title in another language, is not found.
QCoro::Task<QHash<QString, TaskElement>> EducationCalendarCubit::existingDemoTasks() {
    const auto alive = lifetime();
    QHash<QString, TaskElement> out;
    const QString login = _users.readUserLogin().value_or(QString());
    // Without a login the result is empty rather than an error, so init() still reaches ready,
    // with a count of 0.
    if (login.isEmpty()) co_return out;
    const QDateTime now = toWallClock(Clock::instance().now());
    QSet<QString> titles;
    for (const auto &t : localizedEducationCalendarDemoTasks()) titles.insert(t.title);
    // Both years are needed because educationDemoTaskYear() moves tasks whose end has passed into
    // the next one.
    for (int year : {now.date().year(), now.date().year() + 1}) {
        LoadTasksRequest request;
        request.argument = TaskArgument(TaskType::year, QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::UTC));
        request.login = login;
        auto load = _tasks.loadTasks(request);
        const TaskListResult result = co_await std::move(load);
        // The cubit may have been destroyed during the wait, so no member may be used from here
        // on. The empty result does no harm, as the callers test their own flag before reading it.
        if (!*alive) co_return {};
        // An ended copy is skipped so that last season's task does not stand in for the coming
        // one. The current year is read first, so its copy wins when a title turns up in both
        // years, as a task crossing New Year may.
        for (const TaskElement &t : result.mine)
            if (titles.contains(t.name) && !(t.termEnd < now) && !out.contains(t.name)) out.insert(t.name, t);
    }
    co_return out;
}

// Without create, a missing marker is entered with an empty uid. With create it is added, and one
// that cannot be obtained is left out of the map and reported through failed. Reading the map with
// value() gives an empty string in both cases.
QCoro::Task<QHash<QString, QString>> EducationCalendarCubit::markerUidsByName(bool create, QString login,
                                                                              bool *failed) {
    const auto alive = lifetime();
    auto read = _markers.getMarkers();
    QList<MarkerElement> markers = (co_await std::move(read)).value_or(QList<MarkerElement>{});
    if (!*alive) co_return {};
    // The list is captured by reference, so the lookup also sees the markers read again after an
    // addition. With equal names the first one wins.
    auto uidOf = [&](const QString &name) {
        for (const MarkerElement &m : markers)
            if (m.name == name) return m.uid;
        return QString();
    };
    QHash<QString, QString> out;
    for (const EducationCalendarDemoMarker &m : localizedEducationCalendarDemoMarkers()) {
        QString uid = uidOf(m.name);
        if (uid.isEmpty() && create) {
            // The text colour is passed before the background colour, the reverse of the field
            // order in EducationCalendarDemoMarker.
            auto add = _markers.addOrUpdateMarker(m.name, login, false, std::nullopt, m.textColor, m.backColor);
            const bool added = co_await std::move(add);
            if (!*alive) co_return {};
            if (added) {
                // The call above only tells whether it succeeded, so the new uid has to be fetched
                // by reading the markers again.
                auto again = _markers.getMarkers();
                markers = (co_await std::move(again)).value_or(QList<MarkerElement>{});
                if (!*alive) co_return {};
                uid = uidOf(m.name);
            }
            if (uid.isEmpty()) {
                // The pointer may be null when the caller does not ask. One failed marker does not
                // stop the others from being added.
                if (failed) *failed = true;
                continue;
            }
        }
        out.insert(m.name, uid);
    }
    co_return out;
}

QCoro::Task<> EducationCalendarCubit::init() {
    const auto alive = lifetime();
    // After an error, or before the first load, the check runs; during a load or once ready, a
    // further call does nothing.
    if (state().status == EducationCalendarStatus::loading || state().status == EducationCalendarStatus::ready)
        co_return;
    EducationCalendarState s = state();
    s.status = EducationCalendarStatus::loading;
    emit(s);
    try {
        auto existingJob = existingDemoTasks();
        const auto existing = co_await std::move(existingJob);
        if (!*alive) co_return;
        auto markersJob = markerUidsByName(false, QString(), nullptr);
        const auto markers = co_await std::move(markersJob);
        if (!*alive) co_return;
        // The state is read afresh because createDemoCalendarData() may have changed it during the
        // waits; emitting the old copy would undo its isCreating flag.
        s = state();
        s.status = EducationCalendarStatus::ready;
        s.isCreated = hasExpectedDemoData(existing, markers);
        s.createdCount = int(existing.size());
        emit(s);
    } catch (const std::exception &) {
        if (!*alive) co_return;
        s = state();
        s.status = EducationCalendarStatus::error;
        emit(s);
    }
}

// Can be repeated after a partial failure: tasks already stored are found by title and kept, and
// only missing tasks or differing markers are written.
QCoro::Task<bool> EducationCalendarCubit::createDemoCalendarData() {
    const auto alive = lifetime();
    const QString login = _users.readUserLogin().value_or(QString());
    if (state().isCreating || state().isCreated || login.isEmpty()) co_return false;
    EducationCalendarState s = state();
    s.status = EducationCalendarStatus::ready;
    // Set and emitted before the first wait, so a second call arriving meanwhile is turned away by
    // the check above.
    s.isCreating = true;
    emit(s);
    try {
        bool failed = false;
        // Taken once for the whole run, so the years of new tasks are all worked out from the same
        // moment even if the run passes midnight.
        const QDateTime now = toWallClock(Clock::instance().now());
        // Markers come first because a new task stores its marker's uid. If a marker fails, its
        // tasks are still created without one, and a later run can assign it.
        auto markersJob = markerUidsByName(true, login, &failed);
        const auto markerUids = co_await std::move(markersJob);
        if (!*alive) co_return {};
        auto existingJob = existingDemoTasks();
        const auto existing = co_await std::move(existingJob);
        if (!*alive) co_return {};
        QStringList created, changed;
        for (const EducationCalendarDemoTask &t : localizedEducationCalendarDemoTasks()) {
            const QString markerUid = markerUids.value(t.markerName);
            const auto it = existing.find(t.title);
            if (it == existing.end()) {
                const int year = educationDemoTaskYear(t, now);
                CreateTaskRequest r;
                r.login = login;
                // The uid is made here because createTask() returns only success or failure, and
                // the update event below needs to name the new task.
                r.uid = Uuids::timeBasedUpper();
                r.name = t.title;
                r.description = t.description;
                r.termBegin = t.termBegin(year);
                r.termEnd = t.termEnd(year);
                r.markerUid = markerUid;
                auto add = _tasks.createTask(r);
                const bool added = co_await std::move(add);
                if (!*alive) co_return {};
                if (added) created << r.uid;
                else failed = true;
            } else if (!markerUid.isEmpty() && it->markerUid != markerUid) {
                // Only a task whose demo marker has a known uid is changed; its dates and
                // description stay as they are.
                auto setJob = _tasks.changeTaskMarker(markerUid, {it->uid});
                const bool set = co_await std::move(setJob);
                if (!*alive) co_return {};
                if (set) changed << it->uid;
                else failed = true;
            }
        }
        // A run that wrote nothing fires no events and starts no sync. The events go out before
        // the sync, so listeners need not wait for it.
        if (!created.isEmpty() || !changed.isEmpty()) {
            TasksEventBus::instance().fire<MultipleTasksByUidUpdatedEvent>(created + changed, QStringList{});
            TasksEventBus::instance().fire<CreateColorEvent>();
            // The tasks are already written at this point, so a failed sync is only logged and
            // does not count as a failure of the run.
            try {
                SyncRequest request;
                auto job = _sync.sync(request);
                co_await std::move(job);
                if (!*alive) co_return {};
            } catch (const std::exception &e) {
                logger().error(QStringLiteral("[EducationCalendarCubit] sync after the demo data failed"),
                               errorText(e));
            }
        }
        // An exception from the sync skips the test inside the inner block, so the flag is tested
        // again before members are used.
        if (!*alive) co_return {};
        auto againJob = existingDemoTasks();
        const auto again = co_await std::move(againJob);
        if (!*alive) co_return {};
        s = state();
        s.status = EducationCalendarStatus::ready;
        s.isCreating = false;
        // Success of the single writes is not enough: the set read back must also match. The count
        // likewise comes from that reading, not from the number of attempts.
        s.isCreated = !failed && hasExpectedDemoData(again, markerUids);
        s.createdCount = int(again.size());
        emit(s);
        co_return !failed;
    } catch (const std::exception &e) {
        if (!*alive) co_return {};
        logger().error(QStringLiteral("[EducationCalendarCubit] the demo data broke off"), errorText(e));
        s = state();
        s.status = EducationCalendarStatus::error;
        // Clearing the flag lets the user try again; left set, it would block each later call.
        s.isCreating = false;
        emit(s);
        co_return false;
    }
}

// Nothing of the cubit is used after the wait, so no lifetime test is needed. An exception from
// the settings update passes on to the caller.
QCoro::Task<> EducationCalendarCubit::prepareYearCalendarOpening() {
    auto job = _settings.updateParameter(SettingsArgument::currentCalendarType, SettingValue(qint64(3)), true);
    co_await std::move(job);
}

} // namespace vel
