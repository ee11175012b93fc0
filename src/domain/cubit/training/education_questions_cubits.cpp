/*
 * Runs two guided questionnaires, one that turns free text into tasks or delegated assignments and
 * one that turns answers into notes inside a dedicated project. Static multilingual tables are
 * flattened into configs when a cubit is built, and each cubit keeps one text input per question
 * plus a current index restored from preferences. Edits copy the state, change the copy and emit
 * it; moving forward writes the new index to preferences before emitting it. Tasks and notes are
 * handed to AddTaskBloc as events, so a true result means dispatched, not stored. The strategy
 * cubit must first obtain a project uid, which init() starts in the background, before notes can
 * be created.
 */
#include "domain/cubit/training/education_questions_cubits.h"

#include "core/async/async.h"
#include "core/errors/error_text.h"
#include "core/helpers/uuid_helper.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "core/utils/regex/app_reg_exp.h"
#include "data/services/projects_service/projects_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/add_task/add_task_bloc.h"
#include "domain/cubit/training/education_boards_cubits.h"
#include "domain/cubit/training/training_text.h"
#include "domain/stream/event_buses.h"
#include "platform/preferences/preferences_store.h"

#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

namespace vel {

namespace {

// One brain dump question before a language is chosen. The templates member packs its suggestions
// into a single string per language, separated by '|', so a suggestion cannot contain that
// character itself.
struct BrainDumpText {
    BrainDumpMode mode;
    TrainingText title, subtitle, hint, templates;
};

// Shared by several rows of kBrainDump, so an edit here changes all of them. It has to stay
// defined above the table, because the table copies it and objects in one source file are
// initialised in order of definition.
const TrainingText kListHint{"Enter text as a list, each item on a new line",
                             "Escribe el texto como una lista, cada elemento en una línea nueva",
                             "Digite o texto como uma lista, cada item em uma nova linha",
                             "Введите текст списком, каждый пункт с новой строки"};
const TrainingText kTemplateSubtitle{
        "Choose a template or write your own option", "Elige una plantilla o escribe tu propia opción",
        "Escolha um modelo ou escreva sua própria opção", "Выберите шаблон или напишите свой вариант"};

// Row order is part of the stored data: the preference keeps the position of a question, so
// inserting or moving a row makes a saved index point at a different question. The mode in each
// row decides what its lines become, for example both weekly rows produce repeating tasks, while
// the assignment row collects assignees instead of text lines and therefore has no hint or
// templates.
const BrainDumpText kBrainDump[] = {
        {BrainDumpMode::today,
         {"What exactly do you need to do today or tomorrow?", "¿Qué tienes que hacer exactamente hoy o mañana?",
          "O que exatamente você precisa fazer hoje ou amanhã?", "Что конкретно нужно сделать сегодня или завтра?"},
         {"Just write down everything that is on your mind. Velora will create the tasks",
          "Escribe todo lo que tienes en la cabeza. Velora creará las tareas",
          "Escreva tudo o que está na sua cabeça. O Velora vai criar as tarefas",
          "Просто запишите всё, что у вас в голове. Велора создаст задачи"},
         kListHint,
         {"call|pay|send|buy|check|book|reply|discuss|meet|write|plan",
          "llamar|pagar|enviar|comprar|revisar|reservar|responder|hablar|reunirse|escribir|planear",
          "ligar|pagar|enviar|comprar|verificar|reservar|responder|discutir|encontrar|escrever|planejar",
          "позвонить|оплатить|отправить|купить|проверить|забронировать|ответить|обсудить|встретиться|написать|"
          "спланировать"}},
        {BrainDumpMode::weekly,
         {"When is it more convenient for you to plan your day?", "¿Cuándo te resulta más cómodo planificar tu día?",
          "Quando é mais conveniente para você planejar o seu dia?", "Когда вам удобнее планировать свой день?"},
         {"We will create a recurring reminder. Choose a template or write your own option",
          "Crearemos un recordatorio periódico. Elige una plantilla o escribe tu propia opción",
          "Vamos criar um lembrete recorrente. Escolha um modelo ou escreva sua própria opção",
          "Мы создадим повторяющееся напоминание. Выберите шаблон или напишите свой вариант"},
         {"Example: \"Daily planning - every weekday at 9:00\", \"Weekly recap - every Friday\"",
          "Ejemplo: \"Planificación diaria - cada día laborable a las 9:00\", \"Resumen semanal - cada viernes\"",
          "Exemplo: \"Planejamento diário - todo dia útil às 9:00\", \"Resumo semanal - toda sexta-feira\"",
          "Пример: \"Планирование дня - каждый будний день в 9:00\", \"Итоги недели - каждую пятницу\""},
         {"morning|evening|on Monday|on Friday", "por la mañana|por la tarde|el lunes|el viernes",
          "de manhã|à noite|na segunda|na sexta", "утром|вечером|в понедельник|в пятницу"}},
        {BrainDumpMode::weekly,
         {"What tasks repeat every week?", "¿Qué tareas se repiten cada semana?", "Que tarefas se repetem toda semana?",
          "Какие задачи повторяются каждую неделю?"},
         kTemplateSubtitle,
         kListHint,
         {"stand-up|report|sport|shopping|finance check|content|payment|learning|cleaning|invoicing",
          "reunión diaria|informe|deporte|compras|revisión de finanzas|contenido|pago|estudio|limpieza|facturación",
          "reunião diária|relatório|esporte|compras|revisão das finanças|conteúdo|pagamento|estudo|limpeza|faturamento",
          "планёрка|отчёт|спорт|покупки|проверка финансов|контент|оплата|обучение|уборка|выставление счетов"}},
        {BrainDumpMode::monthly,
         {"What tasks repeat every month?", "¿Qué tareas se repiten cada mes?", "Que tarefas se repetem todo mês?",
          "Какие задачи повторяются каждый месяц?"},
         kTemplateSubtitle,
         kListHint,
         {"salary|taxes|rent|reports|subscription renewal|payments|sales analysis|payment|invoicing",
          "salario|impuestos|alquiler|informes|renovación de suscripción|pagos|análisis de ventas|pago|facturación",
          "salário|impostos|aluguel|relatórios|renovação de assinatura|pagamentos|análise de vendas|pagamento|"
          "faturamento",
          "зарплата|налоги|аренда|отчёты|продление подписки|платежи|анализ продаж|оплата|выставление счетов"}},
        {BrainDumpMode::today,
         {"What important meetings or events are already planned?", "¿Qué reuniones o eventos importantes ya tienes?",
          "Que reuniões ou eventos importantes já estão planejados?",
          "Какие важные встречи или события уже запланированы?"},
         kTemplateSubtitle,
         kListHint,
         {"call|meeting|birthday|vacation|business trip|webinar|doctor appointment",
          "llamada|reunión|cumpleaños|vacaciones|viaje de trabajo|seminario web|cita médica",
          "ligação|reunião|aniversário|férias|viagem de trabalho|webinar|consulta médica",
          "созвон|встреча|день рождения|отпуск|командировка|вебинар|приём у врача"}},
        {BrainDumpMode::today,
         {"Who did you promise something to but have not done it yet?",
          "¿A quién le prometiste algo que aún no has hecho?", "Para quem você prometeu algo e ainda não fez?",
          "Кому вы что-то обещали, но ещё не сделали?"},
         kTemplateSubtitle,
         {"Enter text as a list, each item on a new line.\nExamples: \"Discuss vacation dates with a friend\", "
          "\"Approve the budget with the accountant\"",
          "Escribe el texto como una lista, cada elemento en una línea nueva.\nEjemplos: \"Hablar con un amigo de las "
          "fechas de vacaciones\", \"Aprobar el presupuesto con el contable\"",
          "Digite o texto como uma lista, cada item em uma nova linha.\nExemplos: \"Combinar as datas das férias com "
          "um amigo\", \"Aprovar o orçamento com o contador\"",
          "Введите текст списком, каждый пункт с новой строки.\nПримеры: \"Обсудить с другом даты отпуска\", "
          "\"Согласовать бюджет с бухгалтером\""},
         {"client|employee|wife|friend|partner|accountant", "cliente|empleado|esposa|amigo|socio|contable",
          "cliente|funcionário|esposa|amigo|sócio|contador", "клиенту|сотруднику|жене|другу|партнёру|бухгалтеру"}},
        {BrainDumpMode::todayFocused,
         {"What task is the main one right now?", "¿Cuál es la tarea principal ahora mismo?",
          "Qual é a tarefa principal agora?", "Какая задача сейчас главная?"},
         {"What should you focus on to grow a lot and move things forward?",
          "¿En qué debes centrarte para crecer mucho y avanzar?",
          "No que você deve focar para crescer muito e avançar?",
          "На чём нужно сосредоточиться, чтобы сильно вырасти и продвинуться?"},
         kListHint,
         {"launch project|increase sales|get things organized|take a course|lose weight|move house|find an employee",
          "lanzar un proyecto|aumentar las ventas|poner orden|hacer un curso|bajar de peso|mudarse|encontrar un "
          "empleado",
          "lançar um projeto|aumentar as vendas|colocar as coisas em ordem|fazer um curso|perder peso|mudar de "
          "casa|encontrar um funcionário",
          "запустить проект|увеличить продажи|навести порядок|пройти курс|похудеть|переехать|найти сотрудника"}},
        {BrainDumpMode::today,
         {"What tasks are still hanging in your head and annoying you?",
          "¿Qué tareas siguen rondando tu cabeza y te molestan?", "Que tarefas ainda estão na sua cabeça e incomodam?",
          "Какие задачи всё ещё висят в голове и раздражают?"},
         kTemplateSubtitle,
         kListHint,
         {"sort email|close a debt|book a doctor appointment|buy|pay for services|finish|submit report|check employee "
          "tasks|call parents",
          "ordenar el correo|saldar una deuda|pedir cita médica|comprar|pagar servicios|terminar|entregar el "
          "informe|revisar las tareas del equipo|llamar a los padres",
          "organizar o e-mail|quitar uma dívida|marcar consulta médica|comprar|pagar serviços|terminar|entregar o "
          "relatório|verificar as tarefas da equipe|ligar para os pais",
          "разобрать почту|закрыть долг|записаться к врачу|купить|оплатить услуги|доделать|сдать отчёт|проверить "
          "задачи сотрудников|позвонить родителям"}},
        {BrainDumpMode::assignment,
         {"Who do you most often delegate assignments to?", "¿A quién delegas tareas con más frecuencia?",
          "Para quem você delega tarefas com mais frequência?", "Кому вы чаще всего делегируете поручения?"},
         {"Add key assignees. Fill in Email, name, and assignment",
          "Añade a los responsables clave. Rellena el correo, el nombre y el encargo",
          "Adicione os principais responsáveis. Preencha o e-mail, o nome e a delegação",
          "Добавьте ключевых исполнителей. Заполните Email, имя и поручение"},
         {"", "", "", ""},
         {"", "", "", ""}},
};

// Keeps the calendar date of the given time and labels midnight as UTC without converting it. A
// value of 14:30 on the 15th gives 00:00:00 on the 15th, whatever its own offset was.
QDateTime dayStart(const QDateTime &now) { return QDateTime(now.date(), QTime(0, 0), Qt::UTC); }
// Ends on the last whole second instead of the next midnight, so the begin and end of a one-day
// task carry the same date.
QDateTime dayEnd(const QDateTime &now) { return QDateTime(now.date(), QTime(23, 59, 59), Qt::UTC); }

// Builds the repeat settings for a weekly or monthly task, anchored on the given day. Any mode
// other than weekly takes the monthly branch, so createTask() checks the mode before calling. A
// weekly task started on a Wednesday gets seriesWeekWed = 1 and seriesWeekCount = 1; a monthly one
// started on the 15th gets seriesMonthDay = 15 and seriesMonthCount = 1. Keys that do not apply
// are written as 0 instead of being left out.
RepeatInfo brainDumpRepeat(BrainDumpMode mode, QDate today) {
    RepeatInfo m;
    // Starts on Monday to match QDate::dayOfWeek(), which returns 1 for Monday to 7 for Sunday;
    // the loop below therefore reads days[d - 1].
    static const char *days[] = {"seriesWeekMon", "seriesWeekTue", "seriesWeekWed", "seriesWeekThu",
                                 "seriesWeekFri", "seriesWeekSat", "seriesWeekSun"};
    const bool weekly = mode == BrainDumpMode::weekly;
    m[QStringLiteral("isRepeated")] = 1;
    m[QStringLiteral("seriesType")] = weekly ? 2 : 3;
    m[QStringLiteral("seriesAfterType")] = weekly ? 2 : 0;
    m[QStringLiteral("seriesAfterCount")] = 0;
    m[QStringLiteral("seriesWeekCount")] = weekly ? 1 : 0;
    // The conditional applies to the whole "weekly && d == ..." test, so a monthly task writes 0
    // for all seven days and a weekly one writes 1 for a single day.
    for (int d = 1; d <= 7; ++d) m[QString::fromLatin1(days[d - 1])] = weekly && d == today.dayOfWeek() ? 1 : 0;
    m[QStringLiteral("seriesMonthType")] = weekly ? 0 : 1;
    m[QStringLiteral("seriesMonthCount")] = weekly ? 0 : 1;
    m[QStringLiteral("seriesMonthDay")] = weekly ? 0 : today.day();
    // These settings are zero for both kinds of repeat, since a task is tied either to a weekday
    // or to a day number in the month.
    for (const char *k : {"seriesMonthWeekType", "seriesMonthDayOfWeek", "seriesYearType", "seriesYearMonth",
                          "seriesYearMonthDay", "seriesYearWeekType", "seriesYearDayOfWeek"})
        m[QString::fromLatin1(k)] = 0;
    return m;
}

// Hands one task over as a create event. Nothing comes back, so callers cannot learn here whether
// the task was saved.
void dispatchTask(AddTaskBloc &addTask, const TaskElement &task) {
    CreateTaskEvent e;
    e.task = task;
    addTask.add(AddTaskEvent{e});
}

// One life strategy question before a language is chosen. Its presets use the same '|' packing as
// the brain dump templates, but are split without an emptiness check, so each row needs preset
// text.
struct StrategyText {
    TrainingText title, hint, presets;
};
// The Spanish and Portuguese questionnaire texts fall back to English (see the closing note).
const StrategyText kStrategy[] = {
        {{"What kind of person do you want to become in 10 years?", nullptr, nullptr,
          "Каким человеком вы хотите стать через 10 лет?"},
         {"Imagine the best version of yourself in 10 years. What kind of person do you want to become and what life "
          "do you want to live?",
          nullptr, nullptr,
          "Представьте лучшую версию себя через 10 лет. Каким человеком вы хотите стать и какой жизнью жить?"},
         {"Financially independent|An expert in my field|A happy family person|Travel the world|Be in great "
          "shape|Create something meaningful",
          nullptr, nullptr,
          "Финансово независимым|Экспертом в своём деле|Счастливым семьянином|Путешествовать по миру|Быть в "
          "отличной форме|Создать что-то значимое"}},
        {{"What does your ideal day look like?", nullptr, nullptr, "Как выглядит ваш идеальный день?"},
         {"Imagine a day after which you go to sleep feeling that you lived it right.", nullptr, nullptr,
          "Представьте день, после которого вы засыпаете с чувством, что прожили его правильно."},
         {"Early wake-up and sport|Productive work|Time with family|Time with friends|Learning and growth|Rest without "
          "rushing",
          nullptr, nullptr,
          "Ранний подъём и спорт|Продуктивная работа|Время с семьёй|Время с друзьями|Обучение и развитие|Отдых без "
          "спешки"}},
        {{"What success do you want to achieve this year?", nullptr, nullptr,
          "Какого успеха вы хотите добиться в этом году?"},
         {"What should happen this year for you to say: \"This was one of the best years of my life\"?", nullptr,
          nullptr,
          "Что должно произойти в этом году, чтобы вы сказали: \"Это был один из лучших годов в моей жизни\"?"},
         {"Increase income|Get a new position|Launch my project|Buy something significant|Improve health|Reach an "
          "important goal",
          nullptr, nullptr,
          "Увеличить доход|Получить новую должность|Запустить свой проект|Купить что-то значимое|Улучшить "
          "здоровье|Достичь важной цели"}},
        {{"Which goals will change your life the most?", nullptr, nullptr,
          "Какие цели сильнее всего изменят вашу жизнь?"},
         {"Choose the goals that will truly bring you closer to your dream life.", nullptr, nullptr,
          "Выберите цели, которые действительно приблизят вас к жизни мечты."},
         {"Improve health|Increase income|Build a career|Create a family|Buy a home|Learn a new skill", nullptr,
          nullptr,
          "Улучшить здоровье|Увеличить доход|Построить карьеру|Создать семью|Купить жильё|Освоить новый навык"}},
        {{"What have you been postponing for a long time?", nullptr, nullptr, "Что вы давно откладываете?"},
         {"Which tasks or decisions have needed your attention for a long time?", nullptr, nullptr,
          "Какие дела или решения давно требуют вашего внимания?"},
         {"Important conversation|Personal project|Learning|Doctor visit|Organizing affairs|Financial questions",
          nullptr, nullptr,
          "Важный разговор|Личный проект|Обучение|Визит к врачу|Наведение порядка в делах|Финансовые вопросы"}},
        {{"What do you no longer want to tolerate in your life?", nullptr, nullptr,
          "Что вы больше не хотите терпеть в своей жизни?"},
         {"What prevents you from living the way you want?", nullptr, nullptr, "Что мешает вам жить так, как хочется?"},
         {"Constant stress|Lack of money|Laziness and procrastination|Disorder in affairs|Lack of time|Bad habits",
          nullptr, nullptr,
          "Постоянный стресс|Нехватка денег|Лень и прокрастинация|Беспорядок в делах|Нехватка времени|Вредные "
          "привычки"}},
        {{"Which life rules do you choose for yourself?", nullptr, nullptr,
          "Какие жизненные правила вы выбираете для себя?"},
         {"Principles that will help you make decisions and move forward.", nullptr, nullptr,
          "Принципы, которые помогут принимать решения и двигаться вперёд."},
         {"Keep my word|Do not postpone what matters|Keep developing|Take care of health|Put family first|Be honest "
          "with myself",
          nullptr, nullptr,
          "Держать слово|Не откладывать важное|Постоянно развиваться|Заботиться о здоровье|Семья на первом "
          "месте|Быть честным с собой"}},
        {{"What contribution do you want to leave behind?", nullptr, nullptr,
          "Какой вклад вы хотите оставить после себя?"},
         {"What do you want to create or leave for people after you?", nullptr, nullptr,
          "Что вы хотите создать или оставить людям после себя?"},
         {"Strong family|Successful business|Useful product|Helping other people|Professional legacy|Meaningful project",
          nullptr, nullptr,
          "Крепкую семью|Успешный бизнес|Полезный продукт|Помощь другим людям|Профессиональное наследие|Значимый "
          "проект"}},
        {{"What should you do every week to make life better?", nullptr, nullptr,
          "Что нужно делать каждую неделю, чтобы жизнь становилась лучше?"},
         {"Which regular actions will help you move forward?", nullptr, nullptr,
          "Какие регулярные действия помогут двигаться вперёд?"},
         {"Exercise|Plan the week|Learn new things|Spend time with loved ones|Work on my goals|Analyze results",
          nullptr, nullptr,
          "Заниматься спортом|Планировать неделю|Узнавать новое|Проводить время с близкими|Работать над "
          "целями|Анализировать результаты"}},
        {{"What is your main mission?", nullptr, nullptr, "В чём ваша главная миссия?"},
         {"What do you live, grow, and overcome difficulties for?", nullptr, nullptr,
          "Ради чего вы живёте, растёте и преодолеваете трудности?"},
         {"Create a happy family|Fulfill my potential|Help people|Achieve financial freedom|Create something "
          "great|Leave a mark on the world",
          nullptr, nullptr,
          "Создать счастливую семью|Раскрыть свой потенциал|Помогать людям|Достичь финансовой свободы|Создать "
          "что-то великое|Оставить след в мире"}},
};

} // namespace

// ---- Brain dump ----

QList<BrainDumpConfig> localizedBrainDumpConfigs() {
    QList<BrainDumpConfig> out;
    // Ids follow the row order from 0, so the id of a question equals its position in the list and
    // in taskInputs.
    int i = 0;
    for (const BrainDumpText &t : kBrainDump) {
        const QString tpl = t.templates.pick();
        // Splitting an empty string would give a list with one empty entry, which would show up as
        // a blank suggestion. The check gives the assignment question an empty list instead, while
        // "call|pay|send" becomes three entries.
        out.push_back({i++, t.title.pick(), t.subtitle.pick(), t.hint.pick(),
                       tpl.isEmpty() ? QStringList() : tpl.split(QLatin1Char('|')), t.mode});
    }
    return out;
}

// Surrounding spaces are ignored, and a blank address is rejected before the pattern is tried.
bool BrainDumpAssignee::isEmailValid() const {
    const QString e = email.trimmed();
    return !e.isEmpty() && AppRegExp::emailRegExp().match(e).hasMatch();
}

// Compares without regard to letter case or surrounding spaces. Two blank values do not count as
// equal, so an unfilled row is not taken for the user when no login is stored.
bool BrainDumpAssignee::isCurrentUserEmail(const QString &login) const {
    const QString a = email.trimmed().toLower();
    const QString b = login.trimmed().toLower();
    return !a.isEmpty() && !b.isEmpty() && a == b;
}

// Uses value(), so an index outside taskInputs reads as empty text and does not trip a bounds
// check.
QStringList BrainDumpState::currentTaskLines() const {
    return parseTrainingLines(taskInputs.value(currentSubstepIndex));
}

// A light check made before submitting. For assignments one row with an address and a task title
// is enough; validity and ownership are not tested here. createCurrentSubstepTasks() filters more
// strictly through completeAssigneesFor(), so a row addressed to the user's own login can pass
// here and still produce no task there.
bool BrainDumpState::canSubmit() const {
    if (isCreating) return false;
    if (isAssignment()) {
        for (const BrainDumpAssignee &a : assignees)
            if (!a.email.trimmed().isEmpty() && !a.taskTitle.trimmed().isEmpty()) return true;
        return false;
    }
    return !currentTaskLines().isEmpty();
}

// Keeps the order of the rows and drops the unfinished ones as well as those addressed to the
// given login, because an assignment is meant for somebody else.
QList<BrainDumpAssignee> BrainDumpState::completeAssigneesFor(const QString &login) const {
    QList<BrainDumpAssignee> out;
    for (const BrainDumpAssignee &a : assignees)
        if (a.isComplete() && !a.isCurrentUserEmail(login)) out << a;
    return out;
}

QString BrainDumpState::toString() const {
    return QStringLiteral("BrainDumpState(configs: %1, taskInputs: %2, assignees: %3, currentSubstepIndex: %4, "
                          "isCreating: %5)")
            .arg(configs.size())
            .arg(taskInputs.join(QLatin1Char('|')))
            .arg(assignees.size())
            .arg(currentSubstepIndex)
            .arg(isCreating ? QStringLiteral("true") : QStringLiteral("false"));
}

// Common part of both task kinds: a new uid, the signed-in user as customer, and a term that
// covers today. Performer, repeat and focus are left for the callers to fill in. A missing login
// or uid becomes an empty string, and without stored user data the customer name keeps its
// default.
TaskElement EducationTaskFactory::base(const QString &name) const {
    // The time is read once, so begin, end and creation time agree even when the call runs across
    // midnight.
    const QDateTime now = toWallClock(Clock::instance().now());
    TaskElement t;
    t.uid = Uuids::timeBasedUpper();
    t.name = name;
    t.customerEmail = _users.readUserLogin().value_or(QString());
    t.customerUid = _users.readUserUid().value_or(QString());
    if (const auto user = _users.readUserData()) t.customerName = user->name;
    t.termBegin = t.customerTermBegin = dayStart(now);
    t.termEnd = t.customerTermEnd = dayEnd(now);
    t.creatingDate = now;
    t.isRead = true;
    t.canShow = true;
    return t;
}

// Turns one line of text into a task the user does themselves. Weekly and monthly questions add a
// repeat rule, todayFocused sets the focus flag, and the other modes give a plain task for today.
TaskElement EducationTaskFactory::createTask(const BrainDumpConfig &config, const QString &line) const {
    TaskElement t = base(line.trimmed());
    // Customer and performer are the same person here, in contrast to createAssignment(), which
    // identifies the performer by address.
    t.performerUid = t.customerUid;
    if (config.mode == BrainDumpMode::weekly || config.mode == BrainDumpMode::monthly) {
        // Taking the anchor day from termBegin keeps the repeat rule in step with the first term:
        // a task that begins on a Friday repeats on Fridays.
        t.repeatInfo = brainDumpRepeat(config.mode, t.termBegin.date());
        t.isRepeated = true;
    }
    t.isFocused = config.mode == BrainDumpMode::todayFocused;
    return t;
}

// The performer is known only by the address and name typed into the row, so performerUid is not
// set. Rows are expected to have passed completeAssigneesFor(), as no check is repeated here.
TaskElement EducationTaskFactory::createAssignment(const BrainDumpAssignee &row) const {
    TaskElement t = base(row.taskTitle.trimmed());
    t.performerEmail = row.email.trimmed();
    t.performerName = row.name.trimmed();
    return t;
}

namespace {
BrainDumpState initialBrainDump(const PreferencesStore &prefs) {
    BrainDumpState s;
    s.configs = localizedBrainDumpConfigs();
    // One input per question, even when empty. updateTaskInput() indexes this list directly and
    // relies on it being as long as configs.
    for (int i = 0; i < s.configs.size(); ++i) s.taskInputs << QString();
    // Starts with one blank row so that there is something to fill in; removeAssignee() refuses to
    // go below that.
    s.assignees = {BrainDumpAssignee{}};
    const qint64 stored = prefs.getInt(BrainDumpCubit::kSubstepKey).value_or(0);
    // Brings a stored position back into range, for example when the table has become shorter.
    // With nine questions a stored 42 becomes 8 and a stored -3 becomes 0. Clamping happens in 64
    // bits before the cast to int, so a huge value cannot wrap into a wrong index. The empty case
    // is split off because std::clamp needs an upper bound that is not below the lower one.
    s.currentSubstepIndex = s.configs.isEmpty() ? 0 : int(std::clamp<qint64>(stored, 0, s.configs.size() - 1));
    return s;
}
} // namespace

// The base class is initialised before the members, so the initial state reads *prefs while the
// parameter still holds the pointer; the move into _prefs comes afterwards.
BrainDumpCubit::BrainDumpCubit(std::shared_ptr<PreferencesStore> prefs, const UserStorage &users)
    : state::Cubit<BrainDumpState>(initialBrainDump(*prefs)), _prefs(std::move(prefs)), _users(users), _factory(users) {
}

// Takes over what the user entered in another brain dump state while keeping this cubit's own
// configs, and so the language they were built in. Inputs are matched to questions by position, so
// a state with a different number of questions is ignored as a whole. The creating flag is not
// taken over, and the index is not written to preferences.
void BrainDumpCubit::carryOver(const BrainDumpState &from) {
    if (from.configs.size() != state().configs.size()) return;
    BrainDumpState s = state();
    s.taskInputs = from.taskInputs;
    s.assignees = from.assignees;
    s.currentSubstepIndex = from.currentSubstepIndex;
    emit(s);
}

// Stores the text exactly as typed, with spaces and line breaks; splitting into lines happens on
// reading, in currentTaskLines(). This keeps the state equal to the text field while the user is
// still typing.
void BrainDumpCubit::updateTaskInput(const QString &text) {
    BrainDumpState s = state();
    s.taskInputs[s.currentSubstepIndex] = text;
    emit(s);
}

// Puts the given lines in front of the current text. When prependTrainingLines() returns no value,
// the state stays as it is and nothing is emitted.
void BrainDumpCubit::addTaskInput(const QString &text) {
    if (const auto joined = prependTrainingLines(state().taskInputs.value(state().currentSubstepIndex), text))
        updateTaskInput(*joined);
}

// The index counts parsed lines, not raw lines of the input. The whole input is rewritten from the
// parsed list, and a blank replacement deletes the line: with "call" and "pay", setting index 1 to
// spaces leaves "call".
void BrainDumpCubit::updateTaskLine(int index, const QString &text) {
    QStringList lines = state().currentTaskLines();
    if (index < 0 || index >= lines.size()) return;
    const QString t = text.trimmed();
    if (t.isEmpty()) lines.removeAt(index);
    else lines[index] = t;
    updateTaskInput(lines.join(QLatin1Char('\n')));
}

// Uses the same parsed indexing as updateTaskLine(). An index that is no longer valid, such as one
// from a list that has since become shorter, is ignored.
void BrainDumpCubit::removeTaskLine(int index) {
    QStringList lines = state().currentTaskLines();
    if (index < 0 || index >= lines.size()) return;
    lines.removeAt(index);
    updateTaskInput(lines.join(QLatin1Char('\n')));
}

void BrainDumpCubit::addAssignee() {
    BrainDumpState s = state();
    s.assignees.push_back({});
    emit(s);
}

// The last remaining row stays, so the assignment question keeps at least one row to edit. A
// refused call emits nothing.
void BrainDumpCubit::removeAssignee(int index) {
    BrainDumpState s = state();
    if (s.assignees.size() <= 1 || index < 0 || index >= s.assignees.size()) return;
    s.assignees.removeAt(index);
    emit(s);
}

// Shared path for the three field setters: the change is applied to a copy of the state and then
// emitted as a whole. The callback runs before this returns, which is why the setters can capture
// their text by reference. An index out of range does not run the callback at all.
void BrainDumpCubit::editAssignee(int index, const std::function<void(BrainDumpAssignee &)> &change) {
    BrainDumpState s = state();
    if (index < 0 || index >= s.assignees.size()) return;
    change(s.assignees[index]);
    emit(s);
}

void BrainDumpCubit::updateAssigneeEmail(int index, const QString &text) {
    editAssignee(index, [&](BrainDumpAssignee &a) { a.email = text; });
}
void BrainDumpCubit::updateAssigneeName(int index, const QString &text) {
    editAssignee(index, [&](BrainDumpAssignee &a) { a.name = text; });
}
void BrainDumpCubit::updateAssigneeTaskTitle(int index, const QString &text) {
    editAssignee(index, [&](BrainDumpAssignee &a) { a.taskTitle = text; });
}

// With no stored login this is an empty string, which isCurrentUserEmail() treats as matching no
// row.
QString BrainDumpCubit::currentUserEmail() const { return _users.readUserLogin().value_or(QString()); }

// Saves the next position first and shows it afterwards, so the screen does not get ahead of what
// a restart would restore. On the last question it does nothing. A failed write is thrown to the
// awaiting caller, while nextQuestion() in the strategy cubit logs it and stays put.
QCoro::Task<> BrainDumpCubit::nextSubstep() {
    const auto alive = lifetime();
    const BrainDumpState &now = state();
    if (now.configs.isEmpty() || now.isLastSubstep()) co_return;
    // Computed before the suspension, because now refers to live state that may have changed by
    // the time the write finishes. Two overlapping calls made on index 2 both aim for 3, so the
    // question advances once and not twice.
    const int target = now.currentSubstepIndex + 1;
    auto write = _prefs->setInt(kSubstepKey, target);
    if (!co_await std::move(write)) throw std::runtime_error("the brain dump question was not stored");
    // The cubit may have been destroyed during the write. The flag is held by this coroutine, so
    // it can be tested without touching any member.
    if (!*alive) co_return;
    // Reads the state again, so text typed while the write was running is kept and only the index
    // changes.
    BrainDumpState s = state();
    s.currentSubstepIndex = target;
    emit(s);
}

// Creates tasks from the current question only. Returns false without emitting when a creation is
// already running or when no usable line or row exists. It neither clears the inputs nor moves on;
// advancing is left to nextSubstep().
bool BrainDumpCubit::createCurrentSubstepTasks(AddTaskBloc &addTask) {
    const QString login = currentUserEmail();
    // A copy, not a reference, since the emits below replace the live state while its lines and
    // configs are still needed.
    const BrainDumpState now = state();
    QList<TaskElement> tasks;
    if (now.isCreating) return false;
    if (now.isAssignment()) {
        for (const BrainDumpAssignee &a : now.completeAssigneesFor(login)) tasks << _factory.createAssignment(a);
    } else {
        for (const QString &line : now.currentTaskLines()) tasks << _factory.createTask(now.currentConfig(), line);
    }
    // All tasks are built before the flag is raised, so an empty result leaves no trace in the
    // state.
    if (tasks.isEmpty()) return false;
    BrainDumpState s = now;
    // Raised before dispatching, so a listener that reacts to this emit by calling again is turned
    // away by the check above.
    s.isCreating = true;
    emit(s);
    for (const TaskElement &t : tasks) dispatchTask(addTask, t);
    s.isCreating = false;
    emit(s);
    return true;
}

// ---- Life strategy ----

QList<LifeStrategyQuestion> localizedLifeStrategyQuestions() {
    QList<LifeStrategyQuestion> out;
    // Numbers run from 1 while currentQuestionIndex runs from 0, so index 0 is question number 1
    // and index 9 is number 10.
    int n = 1;
    for (const StrategyText &t : kStrategy)
        out.push_back({n++, t.title.pick(), t.hint.pick(), t.presets.pick().split(QLatin1Char('|'))});
    return out;
}

// This name is also the key by which findProject() recognises the project. Changing a translation
// makes prepareProject() look for the new wording and create another project if none carries it.
QString lifeStrategyProjectName() {
    return TrainingText{"Life strategy", "Estrategia de vida", "Estratégia de vida", "Жизненная стратегия"}.pick();
}

// Drops repeated answers and keeps the first occurrence in its place: "Learning", "Health",
// "Learning" becomes "Learning", "Health". The comparison is case-sensitive.
QStringList parseAnswerLines(const QString &text) {
    QStringList out;
    for (const QString &l : parseTrainingLines(text))
        if (!out.contains(l)) out << l;
    return out;
}

QString LifeStrategyQuestionsState::toString() const {
    return QStringLiteral("LifeStrategyQuestionsState(configs: %1, answerInputs: %2, currentQuestionIndex: %3, "
                          "projectUid: %4, status: %5)")
            .arg(configs.size())
            .arg(answerInputs.join(QLatin1Char('|')))
            .arg(currentQuestionIndex)
            .arg(projectUid.value_or(QStringLiteral("null")))
            .arg(int(status));
}

namespace {
LifeStrategyQuestionsState initialStrategy(const PreferencesStore &prefs) {
    LifeStrategyQuestionsState s;
    s.configs = localizedLifeStrategyQuestions();
    // storeLines() writes to this list by question index, so it must hold one entry per question.
    for (int i = 0; i < s.configs.size(); ++i) s.answerInputs << QString();
    const qint64 stored = prefs.getInt(LifeStrategyQuestionsCubit::kQuestionKey).value_or(0);
    // Same range repair as in initialBrainDump(): with ten questions a stored 42 becomes 9.
    s.currentQuestionIndex = s.configs.isEmpty() ? 0 : int(std::clamp<qint64>(stored, 0, s.configs.size() - 1));
    return s;
}
} // namespace

LifeStrategyQuestionsCubit::LifeStrategyQuestionsCubit(std::shared_ptr<PreferencesStore> prefs,
                                                       ProjectsService &projects, SyncService &sync,
                                                       const UserStorage &users)
    : state::Cubit<LifeStrategyQuestionsState>(initialStrategy(*prefs)), _prefs(std::move(prefs)), _projects(projects),
      _sync(sync), _users(users) {}

// Starts the project preparation without waiting for it and can be called repeatedly. It does
// nothing while loading, creating or preparing, or once a project uid is known. After a failed
// attempt the status is error and no uid is set, so a further call tries again.
void LifeStrategyQuestionsCubit::init() {
    const LifeStrategyQuestionsState &now = state();
    if (now.status == LifeStrategyStatus::loading) return;
    // Status alone cannot show that a preparation is running, because it is set to ready just
    // below, before the project exists. _preparing covers that gap.
    if (now.projectUid || now.status == LifeStrategyStatus::creating || _preparing) return;
    LifeStrategyQuestionsState s = now;
    // The questions can be answered right away; ready does not imply a project uid.
    // createCurrentQuestionNotes() checks for the uid itself.
    s.status = LifeStrategyStatus::ready;
    emit(s);
    auto job = prepareProject();
    async::detach(std::move(job), QStringLiteral("Life strategy project"));
}

// Looks for an exact name match in the user's own projects at any depth and gives nullopt when
// there is none. The name is passed by value, so the coroutine owns it across the suspension.
QCoro::Task<std::optional<QString>> LifeStrategyQuestionsCubit::findProject(QString name) {
    auto read = _projects.loadOwnProjects();
    const QList<ProjectElement> own = co_await std::move(read);
    QStringList found;
    // A std::function captured by reference lets the lambda call itself. A project is visited
    // before its children and siblings in list order, so with several matches the first in that
    // order wins; the others only cause a warning.
    std::function<void(const QList<ProjectElement> &)> walk = [&](const QList<ProjectElement> &list) {
        for (const ProjectElement &p : list) {
            if (p.name == name) found << p.uid;
            walk(p.children);
        }
    };
    walk(own);
    if (found.size() > 1)
        logger().warning(QStringLiteral("[LifeStrategyProjectFactory._findProjectByName] duplicate projects found "
                                        "count=%1 projectName=%2")
                                 .arg(found.size())
                                 .arg(name));
    if (found.isEmpty()) co_return std::nullopt;
    co_return found.first();
}

// Finds the project or creates it, then publishes its uid. Creation takes four steps: add,
// announce, sync, search again. Standard exceptions from these steps are caught here and become
// the error status, so nothing has to be handled by the detached caller.
QCoro::Task<> LifeStrategyQuestionsCubit::prepareProject() {
    // Set before the first suspension, so a second init() call made while the search is running
    // sees it.
    _preparing = true;
    // Said false when the holder goes: a page closed while the project is looked for or made.
    const auto alive = lifetime();
    const QString name = lifeStrategyProjectName();
    logger().debug(QStringLiteral("[FIX:life-strategy-notes] prepare project started"));
    try {
        logger().debug(QStringLiteral("[LifeStrategyProjectFactory.getOrCreateProject] search projectName=") + name);
        auto find = findProject(name);
        std::optional<QString> uid = co_await std::move(find);
        // After each wait the flag is tested before members are used again, because the cubit may
        // be gone by then.
        if (!*alive) co_return;
        if (uid)
            logger().info(QStringLiteral("[LifeStrategyProjectFactory.getOrCreateProject] found projectUid=%1 "
                                         "projectName=%2")
                                  .arg(*uid, name));
        if (!uid) {
            logger().debug(QStringLiteral("[LifeStrategyProjectFactory.getOrCreateProject] create projectName=") +
                           name);
            auto add = _projects.addProject(QString(), {}, false, false, name);
            // The result is used only as success or failure. The uid comes from the second search
            // further down.
            if (!co_await std::move(add)) throw std::runtime_error("Life strategy project was not created");
            if (!*alive) co_return;
            // Fired before the sync, so project pickers hear about the new project even if the
            // sync then fails.
            TasksEventBus::instance().fire<ProjectPickerUpdatedEvent>();
            try {
                SyncRequest request;
                auto job = _sync.sync(request);
                co_await std::move(job);
                if (!*alive) co_return;
            } catch (const std::exception &e) {
                logger().error(QStringLiteral("[FIX:life-strategy-notes] sync failed"), errorText(e));
            }
            if (!*alive) co_return;
            auto again = findProject(name);
            uid = co_await std::move(again);
            // A null uid cannot be published, so a project that is still not found after creation
            // ends in the error status, the same as a failed creation.
            if (!uid) throw std::runtime_error("Life strategy project uid was not resolved after creation");
            logger().info(QStringLiteral("[LifeStrategyProjectFactory.getOrCreateProject] created projectUid=%1 "
                                         "projectName=%2")
                                  .arg(*uid, name));
        }
        if (!*alive) co_return;
        // Takes the current state again instead of one saved at the start, so answers entered
        // during the preparation survive.
        LifeStrategyQuestionsState s = state();
        s.projectUid = *uid;
        s.status = LifeStrategyStatus::ready;
        emit(s);
        logger().info(QStringLiteral("[FIX:life-strategy-notes] project ready projectUid=") + *uid);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[FIX:life-strategy-notes] project prepare failed"), errorText(e));
        // Logging above does not need the cubit, but the state does, so the error is emitted only
        // while it still exists.
        if (*alive) {
            LifeStrategyQuestionsState s = state();
            s.status = LifeStrategyStatus::error;
            emit(s);
        }
    }
    // Reached after success and after failure, which lets init() start a new attempt. It is reset
    // after the emits above, so a listener calling init() directly from the error emit is still
    // refused.
    if (*alive) _preparing = false;
}

// Replaces the answers of the current question, removing duplicates and keeping the first
// occurrence. An empty list stores an empty string, which clears the question.
void LifeStrategyQuestionsCubit::storeLines(const QStringList &lines) {
    LifeStrategyQuestionsState s = state();
    QStringList unique;
    for (const QString &l : lines)
        if (!unique.contains(l)) unique << l;
    s.answerInputs[s.currentQuestionIndex] = unique.join(QLatin1Char('\n'));
    emit(s);
}

// Copies answers and position only. Project uid and status stay those of this cubit, so init()
// still has to run for it.
void LifeStrategyQuestionsCubit::carryOver(const LifeStrategyQuestionsState &from) {
    if (from.configs.size() != state().configs.size()) return;
    LifeStrategyQuestionsState s = state();
    s.answerInputs = from.answerInputs;
    s.currentQuestionIndex = from.currentQuestionIndex;
    emit(s);
}

void LifeStrategyQuestionsCubit::addAnswerInput(const QString &text) {
    const QStringList lines = parseAnswerLines(text);
    if (lines.isEmpty()) return;
    // New answers go in front, and storeLines() then drops the older duplicate. Adding "Health" to
    // "Income", "Health" gives "Health", "Income", so repeating an answer moves it to the top.
    storeLines(lines + state().currentAnswerLines());
}

// A blank text deletes the answer. Changing an answer into one that is already listed merges the
// two: with "A" and "B", setting index 1 to "A" leaves a single "A".
void LifeStrategyQuestionsCubit::updateAnswerLine(int index, const QString &text) {
    QStringList lines = state().currentAnswerLines();
    if (index < 0 || index >= lines.size()) return;
    const QString t = text.trimmed();
    if (t.isEmpty()) lines.removeAt(index);
    else lines[index] = t;
    storeLines(lines);
}

void LifeStrategyQuestionsCubit::removeAnswerLine(int index) {
    QStringList lines = state().currentAnswerLines();
    if (index < 0 || index >= lines.size()) return;
    lines.removeAt(index);
    storeLines(lines);
}

// Stores the next index before showing it, and leaves the question unchanged if that fails. The
// failure is logged and not passed on, so the caller sees a normal return either way.
QCoro::Task<> LifeStrategyQuestionsCubit::nextQuestion() {
    const auto alive = lifetime();
    const LifeStrategyQuestionsState &now = state();
    if (now.configs.isEmpty() || now.isLastQuestion()) co_return;
    const int target = now.currentQuestionIndex + 1;
    try {
        auto write = _prefs->setInt(kQuestionKey, target);
        // A false result is turned into an exception so that it ends in the same log and exit as
        // an error thrown by the store.
        if (!co_await std::move(write)) throw std::runtime_error("not stored");
        if (!*alive) co_return;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[LifeStrategyQuestionsCubit._goToQuestion] failed"), errorText(e));
        co_return;
    }
    LifeStrategyQuestionsState s = state();
    s.currentQuestionIndex = target;
    emit(s);
}

// Creates one note per answer of the current question inside the prepared project. Returns false,
// with a log entry, while the project uid is unknown or when there are no answers; the answers
// stay in the state, so the call can be repeated once the preparation has finished.
bool LifeStrategyQuestionsCubit::createCurrentQuestionNotes(AddTaskBloc &addTask) {
    const LifeStrategyQuestionsState now = state();
    const QStringList lines = now.currentAnswerLines();
    if (lines.isEmpty() || !now.projectUid) {
        logger().warning(QStringLiteral("[FIX:life-strategy-notes] skip create notes answers=%1 projectUid=%2")
                                 .arg(lines.size())
                                 .arg(now.projectUid.value_or(QStringLiteral("null"))));
        return false;
    }
    LifeStrategyQuestionsState s = now;
    // While this status is set, init() returns early. It goes back to ready as soon as the
    // dispatch loop ends, without waiting for the notes to be saved.
    s.status = LifeStrategyStatus::creating;
    emit(s);
    // value() falls back to a default config for an index out of range; the number is used only
    // for the log.
    const int number = now.configs.value(now.currentQuestionIndex).number;
    logger().info(QStringLiteral("[FIX:life-strategy-notes] create notes questionNumber=%1 count=%2 projectUid=%3 "
                                 "status=3")
                          .arg(number)
                          .arg(lines.size())
                          .arg(*now.projectUid));
    const QString name = lifeStrategyProjectName();
    for (const QString &line : lines) {
        TaskElement t;
        t.uid = Uuids::timeBasedUpper();
        t.name = line.trimmed();
        t.status = 3;
        // The user is both customer and performer, so a note is not delegated to anyone. Without a
        // stored login or uid these fields are empty strings.
        t.customerEmail = t.performerEmail = _users.readUserLogin().value_or(QString());
        t.customerUid = t.performerUid = _users.readUserUid().value_or(QString());
        if (const auto user = _users.readUserData()) t.customerName = t.performerName = user->name;
        t.projectUid = *now.projectUid;
        t.projectName = name;
        // Notes use the empty term values instead of today's range, unlike the tasks built by
        // EducationTaskFactory, so they are not tied to a day.
        t.termBegin = t.customerTermBegin = emptyTaskBegin();
        t.termEnd = t.customerTermEnd = emptyTaskEnd();
        t.creatingDate = toWallClock(Clock::instance().now());
        t.isRead = t.performerReaded = true;
        t.canShow = true;
        dispatchTask(addTask, t);
    }
    // Continues from the copy taken before the loop, so this emit differs from the previous one
    // only in its status.
    s.status = LifeStrategyStatus::ready;
    emit(s);
    logger().info(QStringLiteral("[FIX:life-strategy-notes] notes dispatched count=%1 projectUid=%2 status=3")
                          .arg(lines.size())
                          .arg(*now.projectUid));
    return true;
}

} // namespace vel
