// The eight ready-made boards of the templates step. The titles follow the interface language;
// the columns and cards follow the language code of the locale: English, Spanish and Portuguese
// have their own sets, every other code takes the templates' own (Russian) columns.

#include "domain/cubit/training/education_boards_cubits.h"

namespace vel {

namespace {

// One row of the fixed table behind the boards, with everything about a board except its columns.
// Those come from the four language functions below, which know a board only by its row's
// position, so the order of the rows must match their case numbers.
struct TemplateMeta {
    // Plain ASCII and the same in every interface language, so it can identify a board whose title
    // changes with the language.
    const char *id;
    // Four texts each, in the order English, Spanish, Portuguese, Russian. Swapping two of them
    // still compiles and shows the wrong language.
    TrainingText title, subtitle;
    // The title in all four languages, Russian first, whatever language is current. It repeats the
    // texts of the title by hand, so a changed title must be changed in both places.
    QStringList knownTitles;
    // Roles rather than colour values; the table itself fixes no actual colour.
    AppColorRole badgeBackground, badgeText;
};

// Returns row i without a range check: i must be 0 to 7, and anything else reads outside the
// array. The reference stays valid because the table is static, so a caller need not copy the row.
const TemplateMeta &meta(int i) {
    // Built on the first call and then kept. The rows, from 0, are my_tasks, teamwork,
    // content_plan, sales, product, hiring, marketing and finance; the switches below rely on
    // these numbers. Marketing lists two known titles instead of four, as its title is spelled the
    // same in English, Spanish and Portuguese.
    static const TemplateMeta kMeta[] = {
            {"my_tasks",
             {"My tasks", "Mis tareas", "Minhas tarefas", "Мои задачи"},
             {"A universal board for any use", "Un tablero universal para cualquier uso",
              "Um quadro universal para qualquer uso", "Универсальная доска для любых задач"},
             {QStringLiteral("Мои задачи"), QStringLiteral("My tasks"), QStringLiteral("Mis tareas"),
              QStringLiteral("Minhas tarefas")},
             AppColorRole::educationPersonalBadgeBackground, AppColorRole::educationPersonalBadgeText},
            {"teamwork",
             {"Team collaboration", "Trabajo en equipo", "Trabalho em equipe", "Совместная работа команды"},
             {"Suitable for managers", "Ideal para responsables", "Ideal para gestores", "Подходит руководителям"},
             {QStringLiteral("Совместная работа команды"), QStringLiteral("Team collaboration"),
              QStringLiteral("Trabajo en equipo"), QStringLiteral("Trabalho em equipe")},
             AppColorRole::educationTeamBadgeBackground, AppColorRole::educationTeamBadgeText},
            {"content_plan",
             {"Content plan", "Plan de contenidos", "Plano de conteúdo", "Контент-план"},
             {"For bloggers, marketers, and entrepreneurs",
              "Para blogueros, especialistas en marketing y emprendedores",
              "Para blogueiros, profissionais de marketing e empreendedores",
              "Для блогеров, маркетологов и предпринимателей"},
             {QStringLiteral("Контент-план"), QStringLiteral("Content plan"), QStringLiteral("Plan de contenidos"),
              QStringLiteral("Plano de conteúdo")},
             AppColorRole::educationContentBadgeBackground, AppColorRole::educationContentBadgeText},
            {"sales",
             {"Sales", "Ventas", "Vendas", "Продажи"},
             {"One of the most common business boards", "Uno de los tableros de negocio más habituales",
              "Um dos quadros de negócios mais comuns", "Одна из самых популярных досок в бизнесе"},
             {QStringLiteral("Продажи"), QStringLiteral("Sales"), QStringLiteral("Ventas"), QStringLiteral("Vendas")},
             AppColorRole::educationSalesBadgeBackground, AppColorRole::educationSalesBadgeText},
            {"product",
             {"Product development", "Desarrollo de producto", "Desenvolvimento de produto", "Разработка продукта"},
             {"For IT teams", "Para equipos de TI", "Para equipes de TI", "Для IT-команд"},
             {QStringLiteral("Разработка продукта"), QStringLiteral("Product development"),
              QStringLiteral("Desarrollo de producto"), QStringLiteral("Desenvolvimento de produto")},
             AppColorRole::educationProductBadgeBackground, AppColorRole::educationProductBadgeText},
            {"hiring",
             {"Hiring employees", "Contratación de empleados", "Contratação de funcionários", "Найм сотрудников"},
             {"For businesses and HR specialists", "Para empresas y especialistas de RR. HH.",
              "Para empresas e especialistas de RH", "Для бизнеса и HR-специалистов"},
             {QStringLiteral("Найм сотрудников"), QStringLiteral("Hiring employees"),
              QStringLiteral("Contratación de empleados"), QStringLiteral("Contratação de funcionários")},
             AppColorRole::educationHiringBadgeBackground, AppColorRole::educationHiringBadgeText},
            {"marketing",
             {"Marketing", "Marketing", "Marketing", "Маркетинг"},
             {"For entrepreneurs and marketers", "Para emprendedores y especialistas en marketing",
              "Para empreendedores e profissionais de marketing", "Для предпринимателей и маркетологов"},
             {QStringLiteral("Маркетинг"), QStringLiteral("Marketing")},
             AppColorRole::educationMarketingBadgeBackground, AppColorRole::educationMarketingBadgeText},
            {"finance",
             {"Finance and payments", "Finanzas y pagos", "Finanças e pagamentos", "Финансы и платежи"},
             {"For personal and business finance", "Para finanzas personales y de empresa",
              "Para finanças pessoais e empresariais", "Для личных и бизнес-финансов"},
             {QStringLiteral("Финансы и платежи"), QStringLiteral("Finance and payments"),
              QStringLiteral("Finanzas y pagos"), QStringLiteral("Finanças e pagamentos")},
             AppColorRole::educationFinanceBadgeBackground, AppColorRole::educationFinanceBadgeText},
    };
    return kMeta[i];
}

// One column as "Name|card|card|...", a card as "title", "title~description" or
// "title~description~performer name".
using ColumnSpec = const char *;

// Turns the compact text of one board into columns, in the order given. Nothing can be escaped: a
// "|" or "~" inside a title or description would be taken as a separator, so the texts must not
// contain them as ordinary signs. Only the commas between the specs divide the columns;
// neighbouring literals without a comma are joined by the language into one spec before this
// function sees them.
QList<EducationDemoBoardColumn> columnsFrom(std::initializer_list<ColumnSpec> specs) {
    QList<EducationDemoBoardColumn> out;
    for (ColumnSpec spec : specs) {
        // Decoded as UTF-8 since the texts hold Cyrillic and accented letters, so the literals
        // must be compiled as UTF-8 too. split() keeps empty parts, so a stray "|" at the end of a
        // spec would add a card with no title.
        const QStringList parts = QString::fromUtf8(spec).split(QLatin1Char('|'));
        // The first part is the column's name. value() gives an empty string for a missing index
        // instead of failing.
        EducationDemoBoardColumn column{parts.value(0), {}};
        // Starts at 1 to skip the name; a spec without "|" gives a column with no cards.
        for (int i = 1; i < parts.size(); ++i) {
            // "Book a dentist appointment~Choose a convenient time next week." gives a title and a
            // description, with the performer empty. In the form "title~~name" the middle part is
            // empty, so the name still lands in the third field; with a single "~" it would become
            // the description. A fourth part would be dropped.
            const QStringList card = parts[i].split(QLatin1Char('~'));
            column.cards.push_back({card.value(0), card.value(1), card.value(2)});
        }
        out.push_back(column);
    }
    return out;
}

// Gives the columns of board i, numbered as in meta(). The cards are fuller than in Spanish and
// Portuguese: some have descriptions, and board 1 has performers. The text is parsed again on each
// call, so the caller gets a list of its own.
QList<EducationDemoBoardColumn> englishColumns(int i) {
    switch (i) {
    case 0:
        // Five columns with 3, 3, 3, 2 and 3 cards. A column may run over two literals, as the
        // first does up to "Set up a habit system"; the comma after it ends the column. Without
        // that comma the last card would read "Set up a habit systemTo do", and the cards of the
        // second column would move into Ideas.
        return columnsFrom({"Ideas|Launch a personal Telegram channel~Publish notes about productivity and project "
                            "management.|Start learning English|Set up a habit system",
                            "To do|Pay for internet|Book a dentist appointment~Choose a convenient time next "
                            "week.|Prepare a team presentation",
                            "In progress|Prepare the quarterly report~Collect sales and team activity data.|Read "
                            "\"Getting Things Done\"|Plan a vacation",
                            "Waiting|Client response on the contract~The proposal has been sent, waiting for "
                            "feedback.|Candidate interview results",
                            "Done|Pay mobile bill|Set up backups|Update Velora app"});
    case 1:
        // The one English board with performers. They are on the 8 cards of the three middle
        // columns, in the form "title~~name", so those cards have no description. The first and
        // last columns name nobody, as their tasks are not yet assigned or already finished.
        return columnsFrom({"New tasks|Prepare the sprint plan|Collect user feedback~Analyze support requests from the "
                            "last month.|Update the knowledge base",
                            "Assigned|Update the registration page design~~Emily Carter|Set up the email "
                            "campaign~~James Whitaker|Prepare a client presentation~~Olivia Bennett",
                            "In progress|Implement a new task filter~~Noah Fischer|Prepare a monthly content "
                            "plan~~Olivia Bennett|Optimize site loading speed~~Liam Porter",
                            "Review|Task card redesign~~Emily Carter|Monthly sales report~~Grace Holloway",
                            "Done|Run the weekly planning meeting|Prepare team KPIs|Connect corporate email"});
    case 2:
        // No "~" appears here, so all 13 cards are titles alone and their other two fields stay
        // empty. The slash in "Design / Shooting" belongs to the column's name.
        return columnsFrom({"Ideas|10 ways to improve personal productivity|The story behind our product|Useful AI "
                            "tools roundup",
                            "Write|How to organize a workday|Checklist for managers|How to introduce a task manager "
                            "to a team",
                            "Design / Shooting|Mobile app video review|Article banner about productivity|Telegram post "
                            "cover",
                            "Publish|Hotkeys roundup|Customer story",
                            "Published|What is a Kanban board|How to plan a week in advance"});
    case 3:
        // The only English board with six columns, one for each stage of a sale from new lead to
        // closed. A card stands for a customer here, so its title names a business rather than a
        // task.
        return columnsFrom({"New lead|TechnoService LLC|Sole proprietor Marlowe|Vector Company",
                            "Contact|Alpha Logistics LLC|Business Soft LLC",
                            "Negotiations|Finance Consult LLC|Expert Group LLC",
                            "Invoice / Proposal|PromTech LLC|Quandrix Company", "Payment|InvestTorg LLC|Grand Plus LLC",
                            "Closed|Smart Logistic LLC|TechProm Company"});
    case 4:
        // Cards are product features moving from idea to release, so the last column is Release
        // and not Done. The five columns hold 3, 3, 3, 2 and 2 cards, titles only.
        return columnsFrom({"Ideas|AI assistant for day planning|Desktop task widget|Voice task creation",
                            "Backlog|Task card redesign|Add reactions to chat messages|Dark theme support on web",
                            "In progress|New education wizard|Swipe menu for tasks|Share a task",
                            "Testing|Message reactions|New yearly calendar",
                            "Release|Task list redesign|Improved task reminders"});
    case 5:
        // The hyphen between a candidate and the job is plain text: both stay in the title, and
        // the performer is empty. The first candidate is named again in the Interview column;
        // rename both together, or the sample board contradicts itself.
        return columnsFrom({"Candidates|Daniel Hartley - Backend developer|Sofia Lindqvist - UX/UI designer|Marcus "
                            "Webb - Project Manager",
                            "Screening|Check portfolio|Schedule HR interview",
                            "Interview|Technical interview with Daniel Hartley|Final interview with manager",
                            "Offer|Prepare offer letter|Approve start date",
                            "Hired|Prepare onboarding plan|Create corporate account"});
    case 6:
        // Five columns: three cards under Ideas and two in each of the others, all of them titles
        // alone.
        return columnsFrom({"Ideas|Lead magnet for new users|Newsletter about productivity|Partner webinar",
                            "Plan|Campaign budget|Audience segments",
                            "Launch|Start ads in Yandex Direct|Publish Telegram posts",
                            "Analyze|Check conversion rate|Prepare campaign report",
                            "Done|Update landing page|Send monthly digest"});
    // Board 7, finance. As the default branch it gives every path a return value and also takes
    // any number outside 0 to 6, so a further board without a case of its own would show these
    // finance columns.
    default:
        // The smallest English set, with four columns and 9 cards.
        return columnsFrom({"Planned|Office rent payment|Payroll|Annual Velora subscription",
                            "Pay|Cloud storage|Accounting services",
                            "Check|Bank account statement|Advertising account balance",
                            "Done|Hosting payment|Equipment purchase"});
    }
}

// Uses the numbering of meta() and has as many columns for each board as the English function, but
// fewer cards. No spec holds a "~", so every description and performer comes out empty.
QList<EducationDemoBoardColumn> spanishColumns(int i) {
    switch (i) {
    case 0:
        // The fullest Spanish board: three cards in each of the first three columns and one in
        // each of the last two, 11 in all. The last source line holds two specs, divided by the
        // comma between them.
        return columnsFrom({"Ideas|Abrir un canal personal de Telegram|Empezar a aprender inglés|Crear un sistema de "
                            "hábitos",
                            "Por hacer|Pagar internet|Pedir cita con el dentista|Preparar una presentación para el "
                            "equipo",
                            "En curso|Preparar el informe trimestral|Leer un libro sobre productividad|Planear las "
                            "vacaciones",
                            "En espera|Respuesta del cliente sobre el contrato", "Hecho|Pagar la factura del móvil"});
    case 1:
        // From here to the end of the function each column has one card. The second spec is cut in
        // the middle of a phrase; the space before the closing quote is part of the text, and
        // without it the card would read "páginade registro".
        return columnsFrom({"Tareas nuevas|Preparar el plan del sprint",
                            "Asignadas|Actualizar el diseño de la página "
                            "de registro",
                            "En curso|Implementar un nuevo filtro de tareas",
                            "Revisión|Rediseño de la tarjeta de tarea",
                            "Hecho|Hacer la reunión semanal de planificación"});
    case 2:
        // Seven literals make five columns, as the second and the fourth are each written in two
        // pieces. Count the commas, not the lines, when checking a board.
        return columnsFrom({"Ideas|10 formas de mejorar la productividad personal",
                            "Escribir|Cómo organizar la "
                            "jornada laboral",
                            "Diseño / Grabación|Vídeo de la aplicación móvil",
                            "Publicar|Recopilación de atajos de "
                            "teclado",
                            "Publicado|Qué es un tablero Kanban"});
    case 3:
        // Six stages as in English, one company for each. They are the companies that open the
        // English columns, with S.L. as the legal form.
        return columnsFrom({"Nuevo contacto|TechnoService S.L.", "Contactar|Alpha Logistics S.L.",
                            "Negociación|Finance Consult S.L.", "Factura / Propuesta|PromTech S.L.",
                            "Pago|InvestTorg S.L.", "Cerrado|Smart Logistic S.L."});
    case 4:
        // Each column keeps, in translation, the first card of its English counterpart.
        return columnsFrom({"Ideas|Asistente de IA para planificar el día",
                            "Pendientes|Rediseño de la tarjeta de "
                            "tarea",
                            "En curso|Nuevo asistente de formación", "Pruebas|Reacciones a los mensajes",
                            "Lanzamiento|Rediseño de la lista de tareas"});
    case 5:
        // The candidate differs from the English ones and isn't named on a later card, so this
        // name can be changed alone.
        return columnsFrom({"Candidatos|Lucía Romero - Diseñadora UX/UI", "Selección|Revisar el portafolio",
                            "Entrevista|Entrevista final con el responsable", "Oferta|Preparar la carta de oferta",
                            "Contratado|Preparar el plan de incorporación"});
    case 6:
        // The card under Lanzamiento matches the second English card of that column; the other
        // four match the first.
        return columnsFrom({"Ideas|Imán de clientes para usuarios nuevos", "Plan|Presupuesto de la campaña",
                            "Lanzamiento|Publicar en Telegram", "Análisis|Revisar la tasa de conversión",
                            "Hecho|Actualizar la página de destino"});
    // Board 7 and, as in the English switch, any number without a case of its own. Four columns,
    // one card each.
    default:
        return columnsFrom({"Previsto|Pago del alquiler de la oficina", "Pagar|Almacenamiento en la nube",
                            "Revisar|Extracto de la cuenta bancaria", "Hecho|Pago del alojamiento web"});
    }
}

// Mirrors the Spanish function: the same number of columns and cards for each board, and no "~",
// so a card is a title alone. A card added to one of the two functions has to be added to the
// other to keep them alike.
QList<EducationDemoBoardColumn> portugueseColumns(int i) {
    switch (i) {
    case 0:
        // Again 3, 3, 3, 1 and 1 cards. The first three specs take two literals each, and the last
        // two share a line.
        return columnsFrom({"Ideias|Criar um canal pessoal no Telegram|Começar a aprender inglês|Montar um sistema de "
                            "hábitos",
                            "A fazer|Pagar a internet|Marcar consulta no dentista|Preparar uma apresentação para a "
                            "equipe",
                            "Em andamento|Preparar o relatório trimestral|Ler um livro sobre produtividade|Planejar as "
                            "férias",
                            "Aguardando|Resposta do cliente sobre o contrato", "Concluído|Pagar a conta do celular"});
    case 1:
        // The second and fourth specs are cut before their last word; the space left before the
        // closing quote keeps "de cadastro" and "de tarefa" apart.
        return columnsFrom({"Novas tarefas|Preparar o plano da sprint",
                            "Atribuídas|Atualizar o design da página de "
                            "cadastro",
                            "Em andamento|Implementar um novo filtro de tarefas",
                            "Revisão|Redesign do cartão de "
                            "tarefa",
                            "Concluído|Fazer a reunião semanal de planejamento"});
    case 2:
        // Six literals for five columns: only Escrever is written in two pieces.
        return columnsFrom({"Ideias|10 formas de aumentar a produtividade pessoal",
                            "Escrever|Como organizar o dia de "
                            "trabalho",
                            "Design / Gravação|Vídeo do aplicativo", "Publicar|Seleção de atalhos de teclado",
                            "Publicado|O que é um quadro Kanban"});
    case 3:
        // The same six companies as on the Spanish board, with Ltda. as the legal form.
        return columnsFrom({"Novo lead|TechnoService Ltda.", "Contato|Alpha Logistics Ltda.",
                            "Negociação|Finance Consult Ltda.", "Fatura / Proposta|PromTech Ltda.",
                            "Pagamento|InvestTorg Ltda.", "Fechado|Smart Logistic Ltda."});
    case 4:
        // Backlog keeps its English name here, while the Spanish board translates it. Column names
        // are free text for the parser; only the board's number ties the languages together.
        return columnsFrom({"Ideias|Assistente de IA para planejar o dia", "Backlog|Redesign do cartão de tarefa",
                            "Em andamento|Novo assistente de treinamento", "Testes|Reações às mensagens",
                            "Lançamento|Redesign da lista de tarefas"});
    case 5:
        // As in Spanish, there is a single candidate, and no later card refers to them.
        return columnsFrom({"Candidatos|Beatriz Lima - Designer UX/UI", "Triagem|Verificar o portfólio",
                            "Entrevista|Entrevista final com o gestor", "Oferta|Preparar a carta de oferta",
                            "Contratado|Preparar o plano de integração"});
    case 6:
        // Makes the same choice of cards as the Spanish board, including the Telegram one under
        // the third column.
        return columnsFrom({"Ideias|Isca digital para novos usuários", "Plano|Orçamento da campanha",
                            "Lançamento|Publicar no Telegram", "Análise|Verificar a taxa de conversão",
                            "Concluído|Atualizar a landing page"});
    // Board 7 and the fallback of this switch, again with four columns of one card.
    default:
        return columnsFrom({"Planejado|Aluguel do escritório", "Pagar|Armazenamento em nuvem",
                            "Verificar|Extrato da conta bancária", "Concluído|Pagamento da hospedagem"});
    }
}

// Serves Russian and every language code without a set of its own. It is more than a translation
// of the others: a board has 26 to 28 cards, and hiring, marketing and finance have one column
// more than elsewhere (6, 6 and 5 against 5, 5 and 4). Code that uses the boards must not expect
// equal column counts across languages.
QList<EducationDemoBoardColumn> russianColumns(int i) {
    switch (i) {
    case 0:
        // Some literals start with a separator, such as "|Начать учить английский" and "~Выбрать
        // даты". Literals are joined before parsing, so it makes no difference which side of a cut
        // holds the sign, as long as it is there once: a doubled "|" would add a card without a
        // title.
        return columnsFrom(
                {"Идеи|Запустить личный Telegram-канал~Публиковать заметки о продуктивности и управлении проектами."
                 "|Начать учить английский~20 минут в день, утром до работы.|Настроить систему привычек"
                 "|Съездить на конференцию~Выбрать одну профильную конференцию в этом году.|Пройти курс по "
                 "публичным выступлениям|Завести финансовую подушку",
                 "Надо сделать|Оплатить интернет|Записаться к стоматологу~Выбрать удобное время на следующей неделе."
                 "|Подготовить презентацию для команды~Слайды о планах на квартал.|Купить подарок коллеге"
                 "|Продлить страховку автомобиля|Разобрать почту~Ответить на важные письма и отписаться от лишнего.",
                 "В работе|Подготовить квартальный отчёт~Собрать данные по продажам и активности команды."
                 "|Прочитать книгу «Как привести дела в порядок»~По одной главе в день.|Спланировать отпуск"
                 "~Выбрать даты и забронировать жильё.|Обновить резюме|Навести порядок в документах",
                 "Жду|Ответ клиента по договору~Предложение отправлено, ждём обратную связь.|Результаты "
                 "собеседования кандидата|Доставку документов~Курьер обещал привезти до пятницы.|Счёт от подрядчика"
                 "|Решение банка по кредиту",
                 "Готово|Оплатить мобильную связь|Настроить резервное копирование~Фото и документы копируются в "
                 "облако каждую ночь.|Обновить приложение Велора|Сдать показания счётчиков|Записаться в спортзал|Продлить "
                 "загранпаспорт"});
    case 1:
        // The only board with cards that fill all three fields, as the task filter card does:
        // title, description, then performer. All 14 cards of the three middle columns have a
        // performer; 5 of them also have a description, and the other 9 leave it empty with "~~".
        // When a description is removed from such a card, both signs must stay, or the name slides
        // into the description.
        return columnsFrom(
                {"Новые задачи|Подготовить план спринта~Согласовать приоритеты с владельцем продукта.|Собрать "
                 "отзывы пользователей~Проанализировать обращения в поддержку за прошлый месяц.|Обновить базу "
                 "знаний|Описать процесс онбординга~Чек-лист первого дня для новых сотрудников.|Найти подрядчика по "
                 "дизайну|Обновить шаблоны договоров",
                 "Назначено|Обновить дизайн страницы регистрации~~Марина Лебедева|Настроить email-рассылку~Серия из "
                 "трёх писем для новых клиентов.~Игорь Васильев|Подготовить презентацию для клиента~~Ольга "
                 "Смирнова|Перевести справку на английский~~Павел Кузнецов|Собрать статистику обращений~~Игорь "
                 "Васильев",
                 "В работе|Реализовать новый фильтр задач~Фильтр по исполнителю и сроку.~Артём Николаев|Подготовить "
                 "контент-план на месяц~~Ольга Смирнова|Ускорить загрузку сайта~Сжать картинки и включить "
                 "кеширование.~Павел Кузнецов|Провести опрос клиентов~~Екатерина Морозова|Настроить "
                 "аналитику на сайте~~Артём Николаев",
                 "На проверке|Редизайн карточки задачи~~Марина Лебедева|Отчёт по продажам за месяц~Сверить цифры "
                 "с бухгалтерией.~Екатерина Морозова|Новый раздел помощи~~Артём Николаев|Договор с "
                 "новым партнёром~Проверить юристом до подписания.~Ольга Смирнова",
                 "Готово|Провести еженедельную планёрку~Итоги недели и планы на следующую.|Подготовить KPI "
                 "команды|Подключить корпоративную почту|Обновить регламент отпусков|Запустить чат поддержки|Провести "
                 "ретроспективу~Что улучшить в работе команды."});
    case 2:
        // The last two column names look alike but mean different stages: Опубликовать holds what
        // is still to be published, Опубликовано what is already out. The five columns have 6, 5,
        // 6, 5 and 5 cards.
        return columnsFrom(
                {"Идеи|10 способов повысить личную продуктивность~Статья с примерами из жизни.|История создания "
                 "нашего продукта|Подборка полезных ИИ-сервисов~Сравнить пять сервисов и выбрать лучшие."
                 "|Интервью с клиентом|Ответы на частые вопросы|Разбор ошибок новичков",
                 "Написать|Как организовать рабочий день~Черновик до среды.|Чек-лист для руководителя|Как "
                 "внедрить таск-менеджер в команду~Пошаговая инструкция со скриншотами.|Итоги месяца в блоге"
                 "|Сценарий видео о привычках",
                 "Дизайн / Съёмка|Видеообзор мобильного приложения~Снять на телефон, смонтировать за день.|Баннер "
                 "к статье о продуктивности|Обложка для поста в Telegram|Серия карточек для Instagram|Фото команды "
                 "для сайта|Иллюстрации к чек-листу",
                 "Опубликовать|Подборка горячих клавиш~Пост и короткое видео.|История клиента~Согласовать текст "
                 "с клиентом перед публикацией.|Анонс вебинара|Новость об обновлении приложения|Подборка книг о "
                 "тайм-менеджменте",
                 "Опубликовано|Что такое канбан-доска|Как спланировать неделю заранее~Набрала больше всего "
                 "просмотров за месяц.|Пять привычек продуктивных людей|Обзор новых функций|Как "
                 "делегировать задачи~Статья с разбором трёх ситуаций."});
    case 3:
        // Six columns as in the other languages, but here the descriptions carry the state of a
        // deal, such as a time to call back, a discount under discussion or a part payment. The
        // quotation marks around company names and the colon in "15:00" are plain text to the
        // parser.
        return columnsFrom(
                {"Новый лид|ООО «ТехноСервис»~Заявка с сайта, интересует тариф для команды.|ИП Марлов~Пришёл по "
                 "рекомендации.|Компания «Вектор»|ООО «СтройМаркет»|Кафе «Уют»~Нужна доска для смен персонала.",
                 "Связаться|ООО «Альфа Логистик»~Перезвонить после 15:00.|ООО «Бизнес Софт»|ИП Соколова|ООО "
                 "«Медиа Плюс»~Отправить презентацию на почту.",
                 "Переговоры|ООО «Финанс Консалт»~Обсуждаем скидку за годовую оплату.|ООО «Эксперт Групп»|Компания "
                 "«Северный ветер»~Встреча в четверг в офисе клиента.|ООО «Агро Трейд»",
                 "Счёт / КП|ООО «ПромТех»~КП отправлено, ждём решения.|Компания «Квандрикс»|ООО «Лидер»~Выставить "
                 "счёт на 10 мест.|ООО «Глобал Тур»",
                 "Оплата|ООО «ИнвестТорг»~Оплата частями, первая часть пришла.|ООО «Гранд Плюс»|ООО «Мастер "
                 "Дом»~Проверить поступление в понедельник.|ИП Громов|ООО «Ромашка»~Ждём оплату до конца недели.",
                 "Закрыто|ООО «Смарт Логистик»|Компания «ТехПром»~Подписан договор на год.|ООО «Новые "
                 "технологии»|Студия «Пиксель»~Клиент просит обучение для сотрудников.|ООО "
                 "«Вершина»"});
    case 4:
        // One word is cut at its hyphen, into "Офлайн-" and "режим", with no space on either side,
        // so that it joins up again. A space added there for tidiness would appear on the card.
        return columnsFrom(
                {"Идеи|ИИ-помощник для планирования дня~Предлагает порядок задач по приоритетам.|Виджет задач на "
                 "рабочий стол|Создание задач голосом|Интеграция с календарём~Двусторонняя синхронизация "
                 "событий.|Шаблоны повторяющихся задач|Статистика по проектам",
                 "Бэклог|Редизайн карточки задачи~Макеты готовы, нужна оценка.|Реакции на сообщения в чате|Тёмная "
                 "тема в веб-версии|Экспорт задач в таблицу|Массовое редактирование задач~Выбор нескольких задач "
                 "и смена срока.",
                 "В работе|Новый мастер обучения~Девять шагов для новых пользователей.|Свайп-меню для "
                 "задач|Поделиться задачей~Ссылка на задачу для коллеги.|Ускорение синхронизации|Новый экран "
                 "статистики~Графики выполненных задач по дням.",
                 "Тестирование|Реакции на сообщения~Проверить на всех платформах.|Новый годовой календарь|Офлайн-"
                 "режим для досок|Уведомления о дедлайнах~Проверить часовые пояса.|Перенос "
                 "задач между досками",
                 "Релиз|Редизайн списка задач|Улучшенные напоминания~Напоминания за день и за час.|Поиск по "
                 "комментариям|Вход по коду из письма|Импорт задач из "
                 "файла~Поддержка CSV и Excel.|Новые иконки приложения"});
    case 5:
        // One column more than in the other languages: Тестовое, the test task, stands between the
        // interview and the offer. Four of the five candidates return in later columns in other
        // grammatical cases, so a search for a name as written in the first column misses them.
        // Renaming a candidate means going through the later cards by eye.
        return columnsFrom(
                {"Кандидаты|Дмитрий Орлов - Backend-разработчик~Опыт 5 лет, Go и PostgreSQL.|Анна Соколова - UX/UI "
                 "дизайнер~Сильное портфолио мобильных приложений.|Илья Морозов - Project Manager|Светлана Белова - "
                 "Менеджер по продажам|Кирилл Зайцев - QA-инженер",
                 "Позвонить|Проверить портфолио~Посмотреть три последних проекта.|Назначить HR-интервью|Уточнить "
                 "ожидания по зарплате|Запросить рекомендации~С прошлого места работы.",
                 "Собеседование|Техническое интервью с Дмитрием Орловым~Задачи на архитектуру и базы данных."
                 "|Финальное интервью с руководителем|Интервью со Светланой Беловой|Знакомство с командой|Интервью с Кириллом "
                 "Зайцевым~Проверка навыков автотестов.",
                 "Тестовое|Отправить тестовое задание~Срок выполнения - три дня.|Проверить тестовое задание|Дать "
                 "обратную связь по тестовому|Тестовое для QA-инженера|Разобрать тестовое с "
                 "командой",
                 "Оффер|Подготовить оффер~Согласовать условия с финансовым отделом.|Согласовать дату выхода|Отправить "
                 "оффер Анне Соколовой|Подготовить договор~Проверить данные кандидата.",
                 "Принят / Отказ|Подготовить план адаптации~План на первые 30 дней.|Создать корпоративный "
                 "аккаунт|Отправить вежливый отказ~Поблагодарить за время и оставить контакт.|Выдать ноутбук и "
                 "доступы"});
    case 6:
        // Six columns against five elsewhere: checking comes before the launch as a stage of its
        // own, and the board ends with Результаты instead of a column for finished work. The
        // percent sign in "40%" isn't doubled, because columnsFrom() splits the text and doesn't
        // format it.
        return columnsFrom(
                {"Идеи|Лид-магнит для новых пользователей~Чек-лист «Неделя без хаоса».|Рассылка о "
                 "продуктивности|Партнёрский вебинар|Конкурс в соцсетях|Реферальная программа~Месяц подписки за "
                 "приглашённого друга.",
                 "Запланировано|Бюджет кампании~Распределить бюджет по каналам.|Сегменты аудитории|Контент для "
                 "посадочной страницы|Медиаплан на квартал",
                 "В работе|Запустить рекламу в Яндекс Директ~Три варианта объявлений для теста.|Опубликовать посты "
                 "в Telegram|Подготовить письмо для рассылки|Снять ролик для рекламы",
                 "Проверка|Проверить конверсию~Сравнить с прошлым месяцем.|Проверить тексты объявлений|Проверить "
                 "UTM-метки|Согласовать макеты баннеров",
                 "Запущено|Обновить посадочную страницу|Отправить ежемесячный дайджест~Открываемость выше 40%."
                 "|Кампания к распродаже|Ретаргетинг на посетителей сайта|Посты "
                 "у блогеров~Три интеграции в профильных каналах.",
                 "Результаты|Подготовить отчёт по кампании~Стоимость лида и окупаемость.|Подвести итоги "
                 "месяца|Выводы по A/B-тесту|Предложения на следующий квартал|Отчёт "
                 "по охватам в соцсетях"});
    // Board 7 once more, and the fallback of this switch.
    default:
        // Five columns against four elsewhere, since money still to come in and regular payments
        // have columns of their own. The first column has 7 cards, the longest in these sets.
        // Clients from the sales board appear again under Жду оплату, so a company renamed there
        // should be renamed here as well.
        return columnsFrom(
                {"Оплатить|Аренда офиса~До 5 числа каждого месяца.|Зарплата|Годовая подписка Велора|Налоги за "
                 "квартал~Проверить сумму с бухгалтером.|Коммунальные услуги|Связь и интернет|Реклама в "
                 "соцсетях",
                 "Жду оплату|Счёт клиенту «Вектор»~Отправлен 3 дня назад.|Счёт клиенту «Альфа»|Возврат "
                 "предоплаты от поставщика|Счёт клиенту «ТехноСервис»~Напомнить о сроке оплаты.",
                 "Регулярные платежи|Облачное хранилище|Бухгалтерские услуги~Ежемесячно по договору.|Сервис "
                 "рассылок|Хостинг сайта|Лизинг автомобиля|Подписка на "
                 "сервис видеозвонков",
                 "Проверить|Выписка по расчётному счёту~Сверить с актами за месяц.|Баланс рекламного "
                 "кабинета|Акты сверки с поставщиками|Расходы по корпоративной карте~Собрать чеки за командировку.",
                 "Готово|Оплата хостинга|Покупка оборудования~Два ноутбука для новых сотрудников.|Страховка "
                 "офиса|Оплата обучения сотрудников|Штраф за парковку|Возврат НДС~Документы "
                 "переданы в налоговую."});
    }
}

} // namespace

// Builds all eight boards anew for each call, in the order of the table. localeName decides only
// the columns; title and subtitle come from pick(), which isn't given it. The two can therefore be
// in different languages, so the caller should pass the locale of the interface.
QList<EducationDemoBoardTemplate> localizedEducationBoardTemplates(const QString &localeName) {
    // Keeps what stands before the first "_" or "-", in lower case: "en_US" gives "en", "pt-BR"
    // gives "pt", and "zh-Hans_CN" gives "zh", which ends at the Russian set. An empty name gives
    // an empty code and goes the same way. The tests below compare the whole code, so "eng"
    // doesn't count as English.
    const QString code = localeName.split(QLatin1Char('_')).value(0).split(QLatin1Char('-')).value(0).toLower();
    QList<EducationDemoBoardTemplate> out;
    // 8 is the number of rows in meta() and isn't derived from it. A ninth board needs this bound
    // raised, a row added at the end, and a case 8 in each of the four language functions; without
    // that case the default branch would give it the finance columns.
    for (int i = 0; i < 8; ++i) {
        // A reference to the shared row; the assignments below copy from it, so a caller may
        // change its templates without touching the table.
        const TemplateMeta &m = meta(i);
        EducationDemoBoardTemplate t;
        t.id = QString::fromLatin1(m.id);
        // The language is chosen at this moment and stored as plain text. A list built earlier
        // keeps its old titles, so it must be built again after the language changes.
        t.title = m.title.pick();
        t.subtitle = m.subtitle.pick();
        // All languages go along, not just the one picked above, so a title written in another
        // language can still be matched to its template.
        t.knownTitles = m.knownTitles;
        t.badgeBackgroundRole = m.badgeBackground;
        t.badgeTextRole = m.badgeText;
        // Exactly one set is built for each board. "de_DE", for example, has become "de", fails
        // the three tests and reaches the last arm. A new language needs its own function and a
        // test placed before that arm.
        t.columns = code == QLatin1String("en") ? englishColumns(i)
                : code == QLatin1String("es")   ? spanishColumns(i)
                : code == QLatin1String("pt")   ? portugueseColumns(i)
                                                : russianColumns(i);
        out.push_back(t);
    }
    return out;
}

} // namespace vel
