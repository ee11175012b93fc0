/*
 * Writes a starter set for one login: tasks, a board with stages, cards and covers, tags, markers
 * and projects, with texts picked from the four-language tables at the top. createDemoData awaits
 * these steps one after another, and the inserts run as jobs on the database queue, one row per
 * job except for the tasks. Rows refer to each other by uids generated here, so a parent row is
 * written before the rows that point at it. Standard exceptions in the tag and marker steps are
 * logged and swallowed; in the other steps they end the run, and jobs already done are not undone.
 */
#include "data/services/demo_data_service/demo_data_service_impl.h"

#include "core/errors/error_text.h"
#include "core/extensions/color_to_hex.h"
#include "core/helpers/language_texts.h"
#include "core/helpers/safe_path.h"
#include "core/helpers/uuid_helper.h"
#include "core/l10n/app_localizations.h"
#include "core/utils/constants/constants.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/board_model.h"
#include "data/repository/database/models/message_file_models.h"
#include "data/repository/database/models/model_support.h"
#include "data/repository/database/models/task_model.h"

#include <QDir>
#include <QFile>

namespace vel {

namespace {

// Each entry runs English, Spanish, Portuguese, Russian. Entry i names demo task i and pairs by
// index with terms[i] in createDemoProject: 0 is due today, 1 tomorrow, 2 on Sunday and 3 is
// unscheduled. Reordering one table without the other gives a task a text that contradicts its
// dates.
const LanguageTexts kTaskNames[4] = {
        LanguageTexts{QStringLiteral("Start small - add your first task +"),
                      QStringLiteral("Comience poco a poco - agregue su primera tarea +"),
                      QStringLiteral("Comece pequeno - adicione sua primeira tarefa +"),
                      QStringLiteral("Начните с малого – добавьте первую задачу +")},
        LanguageTexts{QStringLiteral("Planning ahead saves time tomorrow - add a task +"),
                      QStringLiteral("Planificar con anticipación ahorra tiempo mañana - agregue una tarea +"),
                      QStringLiteral("Planejar com antecedência economiza tempo amanhã - adicione uma tarefa +"),
                      QStringLiteral("Планируя наперёд, вы экономите время завтра – добавьте задачу +")},
        LanguageTexts{QStringLiteral("Ready for a new week? Make a plan right now!"),
                      QStringLiteral("¿Listo para una nueva semana? ¡Haga un plan ahora mismo!"),
                      QStringLiteral("Pronto para uma nova semana? Faça um plano agora mesmo!"),
                      QStringLiteral("Готовы к новой неделе? Составьте план прямо сейчас!")},
        LanguageTexts{
                QStringLiteral(
                        "Everything that hasn't been scheduled yet is collected here. Take control of your tasks"),
                QStringLiteral("Todo lo que aún no se ha programado se recopila aquí. Tome el control de sus tareas"),
                QStringLiteral("Tudo o que ainda não foi programado é coletado aqui. Tome o controle de suas tarefas"),
                QStringLiteral("Всё, что ещё не запланировано, собирается здесь. Возьмите под контроль свои дела")},
};
// The index ties this table to kCardComments and kCardColumn, and CoverDef::card points into it
// too. A card added or moved here has to be added or moved there as well, and the bound of 11 in
// createDemoBoard must follow.
const LanguageTexts kCardNames[11] = {
        LanguageTexts{QStringLiteral("Card can be a \"task\""), QStringLiteral("La tarjeta puede ser una \"tarea\""),
                      QStringLiteral("O cartão pode ser uma \"tarefa\""),
                      QStringLiteral("Карточка может быть «задачей»")},
        LanguageTexts{QStringLiteral("Card can be an \"application\""),
                      QStringLiteral("La tarjeta puede ser una \"solicitud\""),
                      QStringLiteral("O cartão pode ser uma \"solicitação\""),
                      QStringLiteral("Карточка может быть «заявкой»")},
        LanguageTexts{QStringLiteral("Card can be a \"goal\""), QStringLiteral("La tarjeta puede ser un \"objetivo\""),
                      QStringLiteral("O cartão pode ser um \"objetivo\""),
                      QStringLiteral("Карточка может быть «целью»")},
        LanguageTexts{QStringLiteral("Card can be an \"order\""), QStringLiteral("La tarjeta puede ser un \"pedido\""),
                      QStringLiteral("O cartão pode ser um \"pedido\""),
                      QStringLiteral("Карточка может быть «заказом»")},
        LanguageTexts{QStringLiteral("Add employees to the Board to work on cards in a team"),
                      QStringLiteral("Agregue empleados al Tablero para trabajar en tarjetas en equipo"),
                      QStringLiteral("Adicione funcionários ao Quadro para trabalhar em cartões em equipe"),
                      QStringLiteral("Добавьте сотрудников в Доску, чтобы работать над карточками в команде")},
        LanguageTexts{QStringLiteral("Grab the card with your finger and move it to the Done column"),
                      QStringLiteral("Tome la tarjeta con el dedo y muévala a la columna Completado"),
                      QStringLiteral("Pegue o cartão com o dedo e mova-o para a coluna Concluído"),
                      QStringLiteral("Захватите карточку пальцем и переместите ее в колонку Готово")},
        LanguageTexts{QStringLiteral("Click on the card to open its properties"),
                      QStringLiteral("Toque la tarjeta para abrir sus propiedades"),
                      QStringLiteral("Toque no cartão para abrir suas propriedades"),
                      QStringLiteral("Нажмите на карточку, чтобы открыть ее свойства")},
        LanguageTexts{QStringLiteral("Once you add an employee, set them as responsible for this card"),
                      QStringLiteral("Una vez que agregue un empleado, asígnele como responsable de esta tarjeta"),
                      QStringLiteral("Depois de adicionar um funcionário, atribua-o como responsável por este cartão"),
                      QStringLiteral("Как только добавите сотрудника, установите его ответственным за эту карточку")},
        LanguageTexts{QStringLiteral("Study board statistics"), QStringLiteral("Estudiar estadísticas del tablero"),
                      QStringLiteral("Estudar estatísticas do quadro"), QStringLiteral("Изучить статистику доски")},
        LanguageTexts{QStringLiteral("Change board description"), QStringLiteral("Cambiar descripción del tablero"),
                      QStringLiteral("Alterar descrição do quadro"), QStringLiteral("Изменить описание доски")},
        LanguageTexts{QStringLiteral("Complete work on this card"),
                      QStringLiteral("Completar el trabajo en esta tarjeta"),
                      QStringLiteral("Completar o trabalho neste cartão"),
                      QStringLiteral("Завершить работу над этой карточкой")},
};
// Note of the card with the same index in kCardNames. Entries 4 and 5 carry no text but must stay
// in place: without them the note of card 6 would land on card 4.
const LanguageTexts kCardComments[11] = {
        LanguageTexts{
                QStringLiteral(
                        "Complete cards as tasks!\n\nIn this case, board columns will become card completion stages:\nTo Do - In Progress - Done"),
                QStringLiteral(
                        "¡Complete las tarjetas como tareas!\n\nEn este caso, las columnas del tablero se convertirán en etapas de completar la tarjeta:\nHacer - En progreso - Completado"),
                QStringLiteral(
                        "Complete os cartões como tarefas!\n\nNeste caso, as colunas do quadro se tornarão etapas de completar o cartão:\nFazer - Em andamento - Concluído"),
                QStringLiteral(
                        "Выполняйте карточки как задачи!\n\nВ таком случае колонки доски станут этапами выполнения карточки:\nСделать - В работе - Готово")},
        LanguageTexts{
                QStringLiteral(
                        "Create an application collection form for this board through the Menu in the upper right corner\n\nAnd organize application reception for the sales department from your website"),
                QStringLiteral(
                        "Cree un formulario de recolección de solicitudes para este tablero a través del Menú en la esquina superior derecha\n\nY organice la recepción de solicitudes para el departamento de ventas desde su sitio web"),
                QStringLiteral(
                        "Crie um formulário de coleta de solicitações para este quadro através do Menu no canto superior direito\n\nE organize a recepção de solicitações para o departamento de vendas do seu site"),
                QStringLiteral(
                        "Создайте форму сбора заявок для этой доски через Меню в верхнем правом углу\n\nИ организуйте приём заявок для отдела продаж с вашего сайта")},
        LanguageTexts{
                QStringLiteral(
                        "Set a cover for the card and visualize goals!\n\nAnd columns will become directions of your goals: Work, Health, Family, Finance"),
                QStringLiteral(
                        "¡Establezca una portada para la tarjeta y visualice objetivos!\n\nY las columnas se convertirán en direcciones de sus objetivos: Trabajo, Salud, Familia, Finanzas"),
                QStringLiteral(
                        "Defina uma capa para o cartão e visualize objetivos!\n\nE as colunas se tornarão direções de seus objetivos: Trabalho, Saúde, Família, Finanças"),
                QStringLiteral(
                        "Установите карточке обложку и визуализируйте цели!\n\nИ колонки станут направлениями ваших целей: Работа, Здоровье, Семья, Финансы")},
        LanguageTexts{
                QStringLiteral(
                        "Set a budget for the card!\n\nAnd columns will become stages of the deal: Incoming - Invoice Issued - Shipped\n\nP.S. The column shows the sum of budgets of all cards in it"),
                QStringLiteral(
                        "¡Establezca un presupuesto para la tarjeta!\n\nY las columnas se convertirán en etapas de la transacción: Entrantes - Factura emitida - Enviado\n\nP.D. En la columna se muestra la suma de los presupuestos de todas las tarjetas en ella"),
                QStringLiteral(
                        "Defina um orçamento para o cartão!\n\nE as colunas se tornarão etapas da transação: Entrantes - Fatura emitida - Enviado\n\nP.S. Na coluna é mostrada a soma dos orçamentos de todos os cartões nela"),
                QStringLiteral(
                        "Установите карточке бюджет!\n\nИ колонки станут этапами проведения сделки: Входящие - Выставлен счёт - Отгружено\n\nP.S. В колонке отображается сумма бюджетов всех карточек в ней")},
        LanguageTexts{},
        LanguageTexts{},
        LanguageTexts{
                QStringLiteral("This is a note - you can add all card details here, for example, detailed description and links.\n\nAnd you can also attach files to the card, chat with colleagues, create a checklist and much more."), QStringLiteral("Esta es una nota: aquí puede ingresar todos los detalles de la tarjeta, por ejemplo, descripción detallada y enlaces.\n\nTambién puede adjuntar archivos a la tarjeta, mantener correspondencia con colegas en el chat, crear una lista de verificación y mucho más."),
                QStringLiteral(
                        "Esta é uma nota: aqui você pode inserir todos os detalhes do cartão, por exemplo, descrição detalhada e links.\n\nVocê também pode anexar arquivos ao cartão, manter correspondência com colegas no chat, criar uma lista de verificação e muito mais."),
                QStringLiteral(
                        "Это заметка - сюда можно вносить все детали по карточке, например, детальное описание и ссылки.\n\nА ещё к карточке можно прикрепить файлы, вести переписку с коллегами в чате, создать чек-лист и многое другое.")},
        LanguageTexts{
                QStringLiteral(
                        "Click on Responsible and select an employee from the list.\n\nNow the employee is responsible for completing this card."),
                QStringLiteral(
                        "Toque en Responsable y seleccione un empleado de la lista.\n\nAhora el empleado es responsable de completar esta tarjeta."),
                QStringLiteral(
                        "Toque em Responsável e selecione um funcionário da lista.\n\nAgora o funcionário é responsável por completar este cartão."),
                QStringLiteral(
                        "Нажмите на Ответственный и выберите сотрудника из списка.\n\nТеперь сотрудник отвечает за выполнение этой карточки.")},
        LanguageTexts{
                QStringLiteral(
                        "Go to the Board Menu in the upper right corner of the card list and select \"Board Statistics\"\n\nYou will see data on cards in progress, successfully completed cards, and canceled cards\n\nAnd you can also view employee work statistics by month"),
                QStringLiteral("Vaya al Menú del tablero en la esquina superior derecha de la lista de tarjetas y seleccione \"Estadísticas del tablero\"\n\nVerá datos sobre tarjetas en progreso, tarjetas completadas exitosamente y tarjetas canceladas\n\nY también podrá ver estadísticas del trabajo de los empleados por meses"), QStringLiteral("Vá para o Menu do quadro no canto superior direito da lista de cartões e selecione \"Estatísticas do quadro\"\n\nVocê verá dados sobre cartões em andamento, cartões concluídos com sucesso e cartões cancelados\n\nE também poderá ver estatísticas do trabalho dos funcionários por meses"),
                QStringLiteral(
                        "Перейдите в Меню доски в правом верхнем углу списка карточек и выберите «Статистика доски»\n\nВы увидите данные по карточкам в работе, успешно выполненные карточки, а также отменённые карточки\n\nА также сможете просмотреть статистику работы сотрудников по месяцам")},
        LanguageTexts{
                QStringLiteral(
                        "Go to the Board Menu in the upper right corner of the card list and select \"Board Properties\"\n\nChange the board description so that it explains the main idea, goals and tasks of the work being done here"),
                QStringLiteral(
                        "Vaya al Menú del tablero en la esquina superior derecha de la lista de tarjetas y seleccione \"Propiedades del tablero\"\n\nCambie la descripción del tablero para que explique la idea principal, objetivos y tareas del trabajo que se realiza aquí"),
                QStringLiteral(
                        "Vá para o Menu do quadro no canto superior direito da lista de cartões e selecione \"Propriedades do quadro\"\n\nAltere a descrição do quadro para que explique a ideia principal, objetivos e tarefas do trabalho que está sendo realizado aqui"),
                QStringLiteral(
                        "Перейдите в Меню доски в правом верхнем углу списка карточек и выберите «Свойства доски»\n\nИзмените описание доски так, чтобы оно объясняло основную идею, цели и задачи ведущихся тут работ")},
        LanguageTexts{
                QStringLiteral(
                        "You can close the card in two ways - send it to the Archive with \"Success\" or \"Discard\" status from the card menu in the list or from its properties"),
                QStringLiteral(
                        "La tarjeta se puede cerrar de dos maneras: enviarla al Archivo con el estado \"Éxito\" o \"Rechazo\" desde el menú de la tarjeta en la lista o desde sus propiedades"),
                QStringLiteral(
                        "O cartão pode ser fechado de duas maneiras: enviá-lo para o Arquivo com o status \"Sucesso\" ou \"Rejeição\" a partir do menu do cartão na lista ou de suas propriedades"),
                QStringLiteral(
                        "Карточку можно закрыть двумя способами - отправить её в Архив со статусом «Успех» или «Отказ» из меню карточки в списке или из её свойств")},
};

// A board column. The colour is plain ASCII text, converted with fromLatin1 when the row is built.
struct StageDef {
    LanguageTexts name;
    const char *color;
};
// The position is both the column number used in kCardColumn and the stage's order on the board.
// kCardColumn goes no higher than 2, so the last stage, Done, starts without cards; card 5 asks
// the user to drag it there.
const StageDef kStages[4] = {
        {{QStringLiteral("Unsorted"), QStringLiteral("Sin clasificar"), QStringLiteral("Não classificado"),
          QStringLiteral("Неразобранное")},
         "#EF7665"},
        {{QStringLiteral("To Do"), QStringLiteral("Hacer"), QStringLiteral("Fazer"), QStringLiteral("Сделать")}, ""},
        {{QStringLiteral("In Progress"), QStringLiteral("En progreso"), QStringLiteral("Em andamento"),
          QStringLiteral("В работе")},
         "#7FC870"},
        {{QStringLiteral("Done"), QStringLiteral("Completado"), QStringLiteral("Concluído"), QStringLiteral("Готово")},
         "#FFAF40"},
};
// Column index of each card, and the covers of cards 2, 4 and 8.
const int kCardColumn[11] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2};
// card is a zero-based index into kCardNames. fileName is the name the picture gets on disk and in
// its CardFile row, while asset is the path its bytes are loaded from; the two names need not
// match.
struct CoverDef {
    int card;
    const char *fileName;
    const char *asset;
};
// Card 2, the goal card, gets a file demo_image1.png with the bytes of demo_image_first.png. The
// asset paths carry no resource prefix, because loadBundledAsset puts it in front.
const CoverDef kCovers[3] = {{2, "demo_image1.png", "assets/images/demo_image_first.png"},
                             {4, "demo_image2.png", "assets/images/demo_image_second.png"},
                             {8, "demo_image3.png", "assets/images/demo_image_third.png"}};

const LanguageTexts kBoardName{QStringLiteral("How boards work"), QStringLiteral("Cómo funcionan los tableros"),
                               QStringLiteral("Como funcionam os quadros"), QStringLiteral("Как работают доски")};

// back becomes the tag's backColor, and the position in kTags becomes its orderInt.
struct TagDef {
    LanguageTexts name;
    const char *back;
};
const TagDef kTags[3] = {
        {{QStringLiteral("Urgent"), QStringLiteral("Urgente"), QStringLiteral("Urgente"), QStringLiteral("Срочно")},
         "#BB271A"},
        {{QStringLiteral("Important"), QStringLiteral("Importante"), QStringLiteral("Importante"),
          QStringLiteral("Важно")},
         "#0000F5"},
        {{QStringLiteral("Later"), QStringLiteral("Después"), QStringLiteral("Depois"), QStringLiteral("Позже")},
         "#264E5A"},
};
// Entries are filled by position and both colours have the same type, so swapping text and back
// here would still compile and would exchange letter and background colours.
struct MarkerDef {
    LanguageTexts name;
    const char *text;
    const char *back;
};
// The position gives orderInt: Health 0, Shopping 1, Meeting 2. Health, for example, is stored
// with textColor #000000 and backColor #75FBFD.
const MarkerDef kMarkers[3] = {
        {{QStringLiteral("Health"), QStringLiteral("Salud"), QStringLiteral("Saúde"), QStringLiteral("Здоровье")},
         "#000000",
         "#75FBFD"},
        {{QStringLiteral("Shopping"), QStringLiteral("Compras"), QStringLiteral("Compras"), QStringLiteral("Покупки")},
         "#F3F3F3",
         "#634FA2"},
        {{QStringLiteral("Meeting"), QStringLiteral("Reunión"), QStringLiteral("Reunião"), QStringLiteral("Встреча")},
         "#274482",
         "#FFFF54"},
};
// createDemoData depends on this order: entries 0 to 4 become projects without a parent, and entry
// 5, the bicycle trip, becomes a child of entry 4, Hobby. Inserting an entry in the middle means
// changing the indexes there.
const LanguageTexts kProjects[6] = {
        {QStringLiteral("Health"), QStringLiteral("Salud"), QStringLiteral("Saúde"), QStringLiteral("Здоровье")},
        {QStringLiteral("Business"), QStringLiteral("Negocios"), QStringLiteral("Negócios"), QStringLiteral("Бизнес")},
        {QStringLiteral("Family"), QStringLiteral("Familia"), QStringLiteral("Família"), QStringLiteral("Семья")},
        {QStringLiteral("Travel"), QStringLiteral("Viajes"), QStringLiteral("Viagens"), QStringLiteral("Путешествия")},
        {QStringLiteral("Hobby"), QStringLiteral("Pasatiempos"), QStringLiteral("Hobbies"), QStringLiteral("Хобби")},
        {QStringLiteral("Travel by bicycle"), QStringLiteral("Viajar en bicicleta"),
         QStringLiteral("Viajar de bicicleta"), QStringLiteral("Путешествовать на велосипеде")},
};

// Joins a calendar date and a time of day given in whole seconds, so the dates of the demo rows
// are built by the same wallClock helper as the fixed 1900 and 9000 limits.
QDateTime at(const QDate &d, int h, int m, int s) { return rowmodel::wallClock(d.year(), d.month(), d.day(), h, m, s); }

// Inserts one row inside a queue job. The statement and its values come from the same row object,
// because the placeholders and the bound values have to agree in number and order.
void insert(sqlite::Connection &db, const QString &table, const DbRow &row) {
    db.execute(sql::insertSql(table, row, sql::Conflict::None), sql::rowParams(row));
}

} // namespace

// Both functions can be left empty. An empty loadAsset falls back to the bundled pictures and an
// empty now to the system clock, so the methods below can call them without a check. The database
// service is kept by reference and must outlive this object and its running coroutines.
DemoDataServiceImpl::DemoDataServiceImpl(SqfliteService &db, std::function<QByteArray(const QString &)> loadAsset,
                                         std::function<QDateTime()> now)
    : _db(db), _loadAsset(std::move(loadAsset)), _now(std::move(now)) {
    if (!_loadAsset) _loadAsset = &DemoDataServiceImpl::loadBundledAsset;
    if (!_now) _now = [] { return QDateTime::currentDateTime(); };
}

QByteArray DemoDataServiceImpl::loadBundledAsset(const QString &assetPath) {
    // The pictures are compiled into the library (src/CMakeLists.txt), not read beside it.
    QFile f(QStringLiteral(":/") + assetPath);
    // A missing picture throws instead of giving empty bytes. For
    // assets/images/demo_image_first.png the path opened is :/assets/images/demo_image_first.png.
    // The exception passes through setCardCover and createDemoBoard and ends createDemoData before
    // tags, markers and projects are made.
    if (!f.open(QIODevice::ReadOnly)) throw PlatformError(QStringLiteral("Asset not found: ") + assetPath);
    return f.readAll();
}

// The steps run strictly one after another, since each is awaited before the next begins. There is
// no check for earlier demo data and the uids are new on each run, so a second call for the same
// login adds a second set.
QCoro::Task<> DemoDataServiceImpl::createDemoData(QString login) {
    co_await createDemoProject(login);
    co_await createDemoBoard(login);
    co_await createDemoTags(login);
    co_await createDemoMarkers(login);
    // Read once before the awaits below, so the project names share one language even if the
    // setting changes while rows are being written.
    const QString lang = currentLanguage();
    Project hobby;
    // Creates the five projects without a parent. Their order numbers run from 1 to 5, one above
    // the table index, and only the first, Health, is marked as favourite.
    for (int i = 0; i < 5; ++i) {
        auto job = createProjectWithName(kProjects[i].pick(lang), i + 1, login, i == 0, QString());
        Project p = co_await std::move(job);
        // Index 4 is Hobby. Its copy is kept because the uid was generated inside
        // createProjectWithName and is needed as the parent of the last project.
        if (i == 4) hobby = p;
    }
    // Must come after the loop: before it hobby has no uid from a stored row. The order number 6
    // continues the series of the loop.
    auto last = createProjectWithName(kProjects[5].pick(lang), 6, login, false, hobby.uid);
    co_await std::move(last);
}

// Builds the four tasks in memory first and then writes them in a single job. The order numbers
// are left open until that job runs, because they depend on what the table holds at that time.
QCoro::Task<> DemoDataServiceImpl::createDemoProject(QString login) {
    const QDateTime nowLocal = _now();
    // Only hour, minute and second are passed on, so the milliseconds of the clock are dropped. A
    // clock reading of 10:15:30.250 is stored as 10:15:30.
    const QDateTime created =
            at(nowLocal.date(), nowLocal.time().hour(), nowLocal.time().minute(), nowLocal.time().second());
    // Calendar days: a day with a daylight-saving change is neither skipped nor repeated.
    const QDate today = nowLocal.date();
    // The days derive from the one clock reading above; a second reading could fall after midnight
    // and leave the tasks a day apart from each other.
    const QDate tomorrow = today.addDays(1);
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so this is the Sunday that closes the
    // current week. On a Wednesday 7 - 3 = 4 days are added. On a Sunday 0 are added and the third
    // task shares the term of the first; on a Saturday it shares that of the second.
    const QDate sunday = today.addDays(7 - today.dayOfWeek());
    const QString lang = currentLanguage();
    struct Term {
        QDateTime begin, end;
    };
    // Terms cover whole days and include the last second, 23:59:59. The fourth reaches from 1900
    // to 9000 and belongs to the task about things not yet scheduled; the demo cards use the same
    // wide range for their terms.
    const Term terms[4] = {{at(today, 0, 0, 0), at(today, 23, 59, 59)},
                           {at(tomorrow, 0, 0, 0), at(tomorrow, 23, 59, 59)},
                           {at(sunday, 0, 0, 0), at(sunday, 23, 59, 59)},
                           {rowmodel::wallClock(1900, 1, 1), rowmodel::wallClock(9000, 1, 1, 23, 59, 59)}};
    QList<Task> tasks;
    for (int i = 0; i < 4; ++i) {
        Task t;
        t.uid = Uuids::randomUpper();
        t.name = kTaskNames[i].pick(lang);
        // Customer and performer terms start out equal, as both roles are held by the same login.
        t.termBegin = t.termBeginCustomer = terms[i].begin;
        t.termEnd = t.termEndCustomer = terms[i].end;
        // One chained assignment puts the creation moment into all six dates, so the completion,
        // reminder and series end dates hold that moment too.
        t.createTime = t.performTime = t.completeTime = t.inWorkTime = t.reminder = t.seriesEnd = created;
        t.readed = t.performerReaded = true;
        t.canShowTask = 1;
        t.emailCustomer = t.emailPerformer = login;
        tasks.append(t);
    }
    // The job owns copies of the task list and the login. It is mutable because the order numbers
    // are filled into its own copy; the list outside keeps its old values.
    auto job = _db.queue().addOffLoop([tasks, login](sqlite::Connection &db) mutable {
        // The query for the highest number and the inserts share one transaction, so the four
        // tasks appear together or not at all, and the numbers are based on the same state of the
        // table they are written to.
        sql::inTransaction(db, [&] {
            const DbValue top =
                    db.scalar(QStringLiteral("SELECT MAX(orderNew) FROM Tasks WHERE customerEmail = ?"), {login});
            // MAX gives null when the login has no tasks yet, and numbering then starts at 0,
            // giving 0, 1, 2, 3. With a highest value of 7 it starts at 8 and the new tasks get 8,
            // 9, 10 and 11, behind the existing ones.
            const double x = top.isNull() ? 0.0 : top.realOr(0) + 1;
            sqlite::Batch batch;
            for (int i = 0; i < tasks.size(); ++i) {
                // Has to be set before toMap, which turns the task into the row that is inserted.
                tasks[i].orderNew = x + i;
                const DbRow row = tasks[i].toMap();
                batch.add(sql::insertSql(Task::tableName, row, sql::Conflict::None), sql::rowParams(row));
            }
            batch.commit(db);
        });
    });
    co_await std::move(job);
}

// Writes from the top down: the board, its stages, the cards and last the covers. Each level needs
// uids from the one before. The jobs are separate, so an error part way leaves a board with the
// stages and cards written up to then.
QCoro::Task<> DemoDataServiceImpl::createDemoBoard(QString login) {
    const QString lang = currentLanguage();
    const QDateTime nowLocal = _now();
    const QDateTime created =
            at(nowLocal.date(), nowLocal.time().hour(), nowLocal.time().minute(), nowLocal.time().second());
    Board board;
    board.uid = Uuids::randomUpper();
    board.creatorEmail = login;
    board.name = kBoardName.pick(lang);
    const DbRow boardRow = board.toMap();
    auto job1 = _db.queue().addOffLoop([boardRow](sqlite::Connection &db) { insert(db, Board::tableName, boardRow); });
    co_await std::move(job1);
    QStringList stageUids;
    for (int i = 0; i < 4; ++i) {
        // The fields are filled by position: uid, name, colour, board uid, order. The order is the
        // loop index as a double, so the columns follow kStages from left to right.
        const Stage s{Uuids::randomUpper(), kStages[i].name.pick(lang), QString::fromLatin1(kStages[i].color),
                      board.uid, double(i)};
        // Collected in table order, so stageUids[n] belongs to kStages[n]; the cards find their
        // column through this list.
        stageUids << s.uid;
        const DbRow row = s.toMap();
        auto job = _db.queue().addOffLoop([row](sqlite::Connection &db) { insert(db, Stage::tableName, row); });
        co_await std::move(job);
    }
    QStringList cardUids;
    for (int i = 0; i < 11; ++i) {
        Card c;
        c.uid = Uuids::randomUpper();
        c.board = board.uid;
        // Goes from card number to column number to stage uid. Card 9 has column 2 and lands in In
        // Progress. A value in kCardColumn must stay below 4, the number of uids collected above.
        c.stage = stageUids[kCardColumn[i]];
        // The numbers run through the whole board and do not restart per column: the first card of
        // To Do gets 4 and the first of In Progress gets 8.
        c.orderNew = i;
        c.createdDate = c.dateMove = created;
        c.termBegin = rowmodel::wallClock(1900, 1, 1);
        c.termEnd = rowmodel::wallClock(9000, 1, 1, 23, 59, 59);
        c.cost = i == 2 ? 100000 : 0;
        c.name = kCardNames[i].pick(lang);
        c.comment = kCardComments[i].pick(lang);
        c.creatorEmail = login;
        // The file name is only a first value for cards 2, 4 and 8. setCardCover later replaces it
        // with the uid of the CardFile row.
        for (const auto &cover : kCovers)
            if (cover.card == i) c.coverFile = QString::fromLatin1(cover.fileName);
        // Indexed by card number, which is how the cover loop below finds its cards.
        cardUids << c.uid;
        const DbRow row = c.toMap();
        auto job = _db.queue().addOffLoop([row](sqlite::Connection &db) { insert(db, Card::tableName, row); });
        co_await std::move(job);
    }
    // Runs after the cards are stored because setCardCover ends with an UPDATE on the card's row.
    // Without that row the statement would match nothing and the cover would be lost without an
    // error.
    for (const auto &cover : kCovers) {
        auto job = setCardCover(cardUids[cover.card], login, QString::fromLatin1(cover.fileName),
                                QString::fromLatin1(cover.asset));
        co_await std::move(job);
    }
}

// Stores the picture on disk first, then a FileModel row, a CardFile row linking it to the card,
// and finally the cover fields of the card. A failed load or write therefore throws before any row
// names the file. The parameters are taken by value, so they stay valid in the coroutine across
// its awaits.
QCoro::Task<> DemoDataServiceImpl::setCardCover(QString cardUid, QString login, QString fileName, QString assetPath) {
    // Two identities are needed: fileUid names the folder on disk and the FileModel row,
    // cardFileUid names the link between card and file. The card's coverFile ends up with the
    // second.
    const QString fileUid = Uuids::randomUpper();
    const QString cardFileUid = Uuids::randomUpper();
    // The picture lies in a folder of its own, named by fileUid under the database path, so
    // pictures with equal names do not overwrite each other.
    const auto folder = safe_path::join(_db.databasePath(), fileUid, safe_path::Kind::Uid);
    const auto target =
            safe_path::join(_db.databasePath(), fileUid, safe_path::Kind::Uid, fileName, safe_path::Kind::Name);
    // join gives no path when it refuses a part. Both results are tested before they are
    // dereferenced below.
    if (!folder || !target) throw StateError(QStringLiteral("No place for the cover file"));
    // The result of mkpath is not tested here; if the folder could not be made, opening the file
    // below fails and throws.
    QDir().mkpath(*folder);
    const QByteArray bytes = _loadAsset(assetPath);
    // Computed from the picture's bytes in memory and stored as the card's coverColor by the last
    // job.
    const QString average = HexColor::getAverageHexColor(bytes);
    QFile out(*target);
    // write returns the number of bytes taken, or -1 on error, so comparing it with the full size
    // treats a partial write as a failure too.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        throw PlatformError(QStringLiteral("Could not write the cover file"));
    // Closes, and so flushes, the file before the first row that refers to it is queued.
    out.close();
    const DbRow fileRow = FileModel{fileUid, 0}.toMap();
    auto job1 =
            _db.queue().addOffLoop([fileRow](sqlite::Connection &db) { insert(db, FileModel::tableName, fileRow); });
    // Awaited before the CardFile row is queued, since that row carries this fileUid.
    co_await std::move(job1);
    CardFile cf;
    cf.uid = cardFileUid;
    cf.cardUid = cardUid;
    cf.fileUid = fileUid;
    cf.creatorEmail = login;
    cf.createdDate = rowmodel::nowWallClock();
    cf.fileName = fileName;
    // Equals the number of bytes accepted by the write above, because any other count has already
    // thrown.
    cf.fileSize = bytes.size();
    cf.fileVersion = 1;
    cf.isLoaded = 0;
    const DbRow cardFileRow = cf.toMap();
    auto job2 = _db.queue().addOffLoop(
            [cardFileRow](sqlite::Connection &db) { insert(db, CardFile::tableName, cardFileRow); });
    co_await std::move(job2);
    // Replaces the file name set in createDemoBoard with the CardFile uid. The size of 800 by 600
    // is fixed in the statement and not read from the picture. coverUsn is raised inside SQL, so
    // it counts on from the stored value without reading it first.
    auto job3 = _db.queue().addOffLoop([=](sqlite::Connection &db) {
        db.execute(QStringLiteral("UPDATE Cards SET coverFile = ?, coverColor = ?, coverSizeX = 800, coverSizeY = 600, "
                                  "coverUsn = coverUsn + 1 WHERE uid = ?"),
                   {cardFileUid, average, cardUid});
    });
    co_await std::move(job3);
}

// An error here is logged and not passed on, so createDemoData still goes on to markers and
// projects. Each tag is a job of its own: if the second insert fails, the first tag stays and the
// third is not tried.
QCoro::Task<> DemoDataServiceImpl::createDemoTags(QString login) {
    try {
        for (int i = 0; i < 3; ++i) {
            Tag t;
            t.uid = Uuids::randomUpper();
            t.orderInt = i;
            t.creatorEmail = login;
            t.name = kTags[i].name.pick();
            t.isShow = true;
            t.backColor = QString::fromLatin1(kTags[i].back);
            const DbRow row = t.toMap();
            // The lambda copies the row, so the job does not depend on the loop variable.
            auto job = _db.queue().addOffLoop([row](sqlite::Connection &db) { insert(db, Tag::tableName, row); });
            co_await std::move(job);
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method createDemoTags() [DemoDataServiceImpl]"), what(e));
    }
}

// Works like createDemoTags, with the same handling of errors, but a marker carries a text colour
// beside its background and is set to upper case.
QCoro::Task<> DemoDataServiceImpl::createDemoMarkers(QString login) {
    try {
        for (int i = 0; i < 3; ++i) {
            MarkerModel m;
            m.uid = Uuids::randomUpper();
            m.orderInt = i;
            m.creatorEmail = login;
            m.name = kMarkers[i].name.pick();
            m.isUpperCase = true;
            m.textColor = QString::fromLatin1(kMarkers[i].text);
            m.backColor = QString::fromLatin1(kMarkers[i].back);
            const DbRow row = m.toMap();
            auto job =
                    _db.queue().addOffLoop([row](sqlite::Connection &db) { insert(db, MarkerModel::tableName, row); });
            co_await std::move(job);
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method createDemoMarkers() [DemoDataServiceImpl]"), what(e));
    }
}

// Inserts one project and returns it, because the uid is generated here and the caller may need it
// as a parent. parentUid must belong to a project already stored; createDemoData ensures this by
// awaiting Hobby first. Errors are not caught and reach the caller.
QCoro::Task<Project> DemoDataServiceImpl::createProjectWithName(QString name, qint64 order, QString login,
                                                                bool isFavorite, QString parentUid) {
    Project p;
    p.uid = Uuids::randomUpper();
    p.parentUid = parentUid;
    p.creatorEmail = login;
    p.name = name;
    p.orderInt = order;
    p.isShow = true;
    p.isFavorite = isFavorite;
    p.sharedUsers = QString();
    const DbRow row = p.toMap();
    auto job = _db.queue().addOffLoop([row](sqlite::Connection &db) { insert(db, Project::tableName, row); });
    // The project is returned only once its insert has finished, so a caller holding the result
    // can rely on the row being there.
    co_await std::move(job);
    co_return p;
}

} // namespace vel
