/*
 * Holds the built-in catalogue of suggested tasks, grouped by category in four languages, and
 * turns a chosen suggestion into a task with its repeat rule. items() finds the table of a
 * category, picks the text of each row and copies its rule into a TaskMasterItem. toTaskElement()
 * then makes a one-day task from such an item and asks repeatInfo() to translate the rule into the
 * key-value map that the task carries. The tables are constant and nothing is cached, so calls
 * don't depend on each other. The meaning of the two numbers in a row depends on its repeat kind,
 * and only repeatInfo() interprets them.
 */
#include "domain/cubit/training/task_master_catalogue.h"

#include "domain/cubit/training/training_text.h"

#include <QUuid>

namespace vel {

namespace {

using R = TaskMasterRepeatType;

// One suggestion. The meaning of first and second follows from kind: a weekday for the weekly
// kinds, a day of the month for the monthly, quarterly and half-year kinds, and month then day for
// everyYearOnDay. For everyMonthOnWeekday they are the week type and the day of the week. A row
// that gives only a title keeps the defaults and becomes a task that doesn't repeat.
struct CatalogueRow {
    TrainingText title;
    R kind = R::empty;
    int first = 0;
    int second = 0;
};

// title() indexes this table with the numeric value of the category, so the rows must stand in the
// order of the enumerators. A new category needs its row at the matching place, besides its own
// table and a case in categoryRows().
const TrainingText kCategoryTitles[kTaskMasterCategoryCount] = {
        {"Home & household", "Hogar y vida diaria", "Casa e cotidiano", "Дом и быт"},
        {"Family", "Familia", "Família", "Семья"},
        {"Health", "Salud", "Saúde", "Здоровье"},
        {"Car", "Automóvil", "Automóvel", "Автомобиль"},
        {"Finance", "Finanzas", "Finanças", "Финансы"},
        {"Work & career", "Trabajo y carrera", "Trabalho e carreira", "Работа и карьера"},
        {"Learning & growth", "Aprendizaje y desarrollo", "Aprendizado e desenvolvimento", "Обучение и развитие"},
        {"Documents", "Documentos", "Documentos", "Документы"},
        {"Travel & leisure", "Viajes y descanso", "Viagens e lazer", "Путешествия и отдых"},
        {"Shopping", "Compras", "Compras", "Покупки"},
};

// Weekdays count from 1 for Monday, so the weekly cleaning with 6 falls on Saturday and the expiry
// check with 5 on Friday. The bathroom row uses both numbers: 1 goes to seriesMonthWeekType and 7
// to seriesMonthDayOfWeek. The water filter row has day 1 and comes back every three months.
const CatalogueRow kHome[] = {
        {{"Do a weekly apartment cleaning", "Hacer la limpieza semanal del apartamento",
          "Fazer a limpeza semanal do apartamento", "Провести еженедельную уборку квартиры"},
         R::everyWeekOnDay,
         6},
        {{"Check food expiration dates", "Revisar las fechas de caducidad de los alimentos",
          "Verificar a validade dos alimentos", "Проверить сроки годности продуктов"},
         R::everyWeekOnDay,
         5},
        {{"Change bed linen and towels", "Cambiar la ropa de cama y las toallas", "Trocar a roupa de cama e as toalhas",
          "Сменить постельное бельё и полотенца"},
         R::everyTwoWeeksOnDay,
         6},
        {{"Vacuum carpets and upholstered furniture", "Aspirar alfombras y muebles tapizados",
          "Aspirar tapetes e móveis estofados", "Пропылесосить ковры и мягкую мебель"}},
        {{"Clean the bathroom and toilet", "Limpiar el baño y el inodoro", "Limpar o banheiro e o vaso sanitário",
          "Убрать ванную и туалет"},
         R::everyMonthOnWeekday,
         1,
         7},
        {{"Clean the fridge and its drawers", "Limpiar el frigorífico y sus cajones", "Limpar a geladeira e as gavetas",
          "Помыть холодильник и его ящики"},
         R::everyMonthOnWeekday,
         5,
         7},
        {{"Clean the washing machine", "Limpiar la lavadora", "Limpar a máquina de lavar",
          "Почистить стиральную машину"},
         R::everyMonthOnDay,
         15},
        {{"Read utility meters and pay utility bills", "Leer los contadores y pagar los servicios",
          "Ler os medidores e pagar as contas de consumo", "Снять показания счётчиков и оплатить коммунальные услуги"},
         R::everyMonthOnDay,
         20},
        {{"Declutter one storage area", "Ordenar un espacio de almacenamiento", "Organizar um espaço de armazenamento",
          "Разобрать одно место хранения"}},
        {{"Clean drains and siphons", "Limpiar desagües y sifones", "Limpar ralos e sifões",
          "Прочистить сливы и сифоны"},
         R::everyMonthOnDay,
         15},
        {{"Wash windows and window frames", "Lavar ventanas y marcos", "Lavar janelas e caixilhos",
          "Помыть окна и рамы"}},
        {{"Wash curtains and drapes", "Lavar cortinas y visillos", "Lavar cortinas e persianas de tecido",
          "Постирать шторы и занавески"}},
        {{"Replace the water filter cartridge", "Cambiar el cartucho del filtro de agua",
          "Trocar o cartucho do filtro de água", "Заменить картридж фильтра для воды"},
         R::everyQuarter,
         1},
};

// No row here names a repeat kind, so each suggestion becomes a single task and the user decides
// whether it should repeat.
const CatalogueRow kFamily[] = {
        {{"Discuss the family plans for the week", "Hablar de los planes familiares de la semana",
          "Conversar sobre os planos da família para a semana", "Обсудить планы семьи на неделю"}},
        {{"Have a family evening without phones", "Pasar una tarde en familia sin teléfonos",
          "Ter uma noite em família sem celulares", "Провести семейный вечер без телефонов"}},
        {{"Call parents or older relatives", "Llamar a los padres o a familiares mayores",
          "Ligar para os pais ou parentes mais velhos", "Позвонить родителям или старшим родственникам"}},
        {{"Spend time alone with your partner", "Pasar tiempo a solas con tu pareja",
          "Passar um tempo a sós com o parceiro", "Провести время наедине с партнёром"}},
        {{"Go on a family walk or shared activity", "Salir a pasear en familia o hacer algo juntos",
          "Fazer um passeio ou atividade em família", "Сходить на семейную прогулку или общее занятие"}},
        {{"Have a family board game night", "Organizar una noche de juegos de mesa en familia",
          "Fazer uma noite de jogos de tabuleiro em família", "Устроить семейный вечер настольных игр"}},
        {{"Discuss the family budget and major expenses", "Hablar del presupuesto familiar y los gastos grandes",
          "Conversar sobre o orçamento familiar e os grandes gastos", "Обсудить семейный бюджет и крупные расходы"}},
        {{"Plan a family day out", "Planear un día de salida en familia", "Planejar um passeio de um dia em família",
          "Спланировать семейный выходной"}},
        {{"Visit relatives", "Visitar a los familiares", "Visitar os parentes", "Навестить родственников"}},
        {{"Check school, activities, and family trip schedules",
          "Revisar los horarios de la escuela, las actividades y los viajes familiares",
          "Verificar os horários da escola, das atividades e das viagens em família",
          "Проверить расписание школы, кружков и семейных поездок"}},
};

// The habits at the top carry no rule, while the check-ups below do. For yearly rows the month
// comes first: the eye exam with 10 and 1 means 1 October, and the health checkup with 9 and 1
// means 1 September. Swapping the two numbers would still compile.
const CatalogueRow kHealth[] = {
        {{"Walk for at least 30 minutes", "Caminar al menos 30 minutos", "Caminhar pelo menos 30 minutos",
          "Пройтись пешком не меньше 30 минут"}},
        {{"Do a morning workout", "Hacer ejercicio por la mañana", "Fazer exercícios pela manhã",
          "Сделать утреннюю зарядку"}},
        {{"Do a strength training session", "Hacer un entrenamiento de fuerza", "Fazer um treino de força",
          "Провести силовую тренировку"}},
        {{"Do stretching or a mobility workout", "Hacer estiramientos o ejercicios de movilidad",
          "Fazer alongamento ou treino de mobilidade", "Сделать растяжку или тренировку на подвижность"}},
        {{"Go to bed at the set time", "Acostarse a la hora fijada", "Ir para a cama no horário definido",
          "Лечь спать в назначенное время"}},
        {{"Take a screen break and stretch", "Descansar de las pantallas y estirarse",
          "Fazer uma pausa das telas e se alongar", "Отдохнуть от экрана и размяться"}},
        {{"Spend time outdoors", "Pasar tiempo al aire libre", "Passar um tempo ao ar livre",
          "Побыть на свежем воздухе"}},
        {{"Check how you feel and plan physical activity for the week",
          "Revisar cómo te sientes y planear la actividad física de la semana",
          "Avaliar como você se sente e planejar a atividade física da semana",
          "Оценить самочувствие и спланировать физическую активность на неделю"}},
        {{"Check the home first-aid kit contents and expiration dates",
          "Revisar el botiquín de casa y las fechas de caducidad",
          "Verificar o conteúdo e a validade do kit de primeiros socorros de casa",
          "Проверить домашнюю аптечку и сроки годности лекарств"},
         R::everyQuarter,
         1},
        {{"Replace your toothbrush or brush head", "Cambiar el cepillo de dientes o el cabezal",
          "Trocar a escova de dentes ou a ponta", "Заменить зубную щётку или насадку"},
         R::everyQuarter,
         1},
        {{"Schedule a preventive dental visit", "Pedir una cita preventiva con el dentista",
          "Agendar uma consulta preventiva no dentista", "Записаться на профилактический приём к стоматологу"},
         R::everyHalfYear,
         1},
        {{"Get an eye exam", "Hacerse un examen de la vista", "Fazer um exame de vista", "Проверить зрение"},
         R::everyYearOnDay,
         10,
         1},
        {{"Schedule a preventive health checkup", "Pedir un chequeo médico preventivo",
          "Agendar um check-up preventivo", "Записаться на профилактический медосмотр"},
         R::everyYearOnDay,
         9,
         1},
};

// The battery row shows the yearly order with two numbers that can't be mixed up: 9 and 15 are 15
// September, as there is no month 15. The wipers row repeats every second week on Saturday, and
// the row on fines fills both fields of everyMonthOnWeekday with 5.
const CatalogueRow kCar[] = {
        {{"Do a monthly car check: tires, fluids, and lights",
          "Hacer la revisión mensual del coche: neumáticos, líquidos y luces",
          "Fazer a revisão mensal do carro: pneus, fluidos e luzes",
          "Провести ежемесячный осмотр машины: шины, жидкости и свет"},
         R::everyMonthOnDay,
         1},
        {{"Check the wipers and top up washer fluid", "Revisar los limpiaparabrisas y rellenar el líquido",
          "Verificar os limpadores e completar o fluido do lavador", "Проверить дворники и долить омывающую жидкость"},
         R::everyTwoWeeksOnDay,
         6},
        {{"Wash the car", "Lavar el coche", "Lavar o carro", "Помыть машину"}},
        {{"Clean the cabin and trunk", "Limpiar el interior y el maletero", "Limpar o interior e o porta-malas",
          "Убрать в салоне и багажнике"}},
        {{"Get scheduled maintenance, replace the cabin filter, and check the A/C",
          "Hacer el mantenimiento programado, cambiar el filtro del habitáculo y revisar el aire acondicionado",
          "Fazer a manutenção programada, trocar o filtro de cabine e verificar o ar-condicionado",
          "Пройти плановое ТО, заменить салонный фильтр и проверить кондиционер"},
         R::everyHalfYear,
         1},
        {{"Book a seasonal tire change", "Reservar el cambio de neumáticos de temporada",
          "Agendar a troca sazonal de pneus", "Записаться на сезонную смену шин"},
         R::everyHalfYear,
         10},
        {{"Check the car first-aid kit and fire extinguisher", "Revisar el botiquín y el extintor del coche",
          "Verificar o kit de primeiros socorros e o extintor do carro",
          "Проверить автомобильную аптечку и огнетушитель"},
         R::everyHalfYear,
         1},
        {{"Check car insurance and inspection certificate validity",
          "Revisar la vigencia del seguro del coche y de la inspección técnica",
          "Verificar a validade do seguro do carro e da inspeção", "Проверить срок действия страховки и техосмотра"},
         R::everyYearOnDay,
         9,
         1},
        {{"Check fines, tolls, and parking charges", "Revisar multas, peajes y cargos de aparcamiento",
          "Verificar multas, pedágios e estacionamento", "Проверить штрафы, платные дороги и парковки"},
         R::everyMonthOnWeekday,
         5,
         5},
        {{"Check the battery before the cold season", "Revisar la batería antes del frío",
          "Verificar a bateria antes da estação fria", "Проверить аккумулятор перед холодами"},
         R::everyYearOnDay,
         9,
         15},
};

// The weekly rows fall on Friday (5) and Sunday (7). The comparison of planned and actual expenses
// asks for day 31; that number is passed on unchanged, as nothing in this code fits it to shorter
// months. The tax row with 2 and 1 means 1 February.
const CatalogueRow kFinance[] = {
        {{"Log and categorize weekly expenses", "Anotar y clasificar los gastos de la semana",
          "Registrar e categorizar os gastos da semana", "Записать и разнести по категориям расходы за неделю"},
         R::everyWeekOnDay,
         5},
        {{"Reconcile account and card balances", "Cuadrar los saldos de cuentas y tarjetas",
          "Conferir os saldos das contas e dos cartões", "Сверить остатки на счетах и картах"},
         R::everyWeekOnDay,
         7},
        {{"Create a monthly budget and plan major expenses",
          "Hacer el presupuesto del mes y planear los gastos grandes",
          "Montar o orçamento do mês e planejar os grandes gastos",
          "Составить бюджет на месяц и спланировать крупные траты"},
         R::everyMonthOnDay,
         1},
        {{"Compare planned and actual expenses", "Comparar los gastos previstos y los reales",
          "Comparar os gastos planejados e os reais", "Сравнить плановые и фактические расходы"},
         R::everyMonthOnDay,
         31},
        {{"Pay recurring bills", "Pagar las facturas periódicas", "Pagar as contas recorrentes",
          "Оплатить регулярные счета"},
         R::everyMonthOnDay,
         5},
        {{"Transfer money to savings", "Transferir dinero a los ahorros", "Transferir dinheiro para a poupança",
          "Перевести деньги в накопления"},
         R::everyMonthOnDay,
         10},
        {{"Check card balances and grace periods", "Revisar los saldos de las tarjetas y los periodos de gracia",
          "Verificar os saldos dos cartões e os prazos de carência", "Проверить баланс карт и льготные периоды"},
         R::everyMonthOnDay,
         15},
        {{"Review paid subscriptions and auto-charges", "Revisar las suscripciones de pago y los cobros automáticos",
          "Revisar as assinaturas pagas e as cobranças automáticas", "Проверить платные подписки и автосписания"},
         R::everyMonthOnDay,
         25},
        {{"Review financial goals", "Revisar los objetivos financieros", "Revisar as metas financeiras",
          "Пересмотреть финансовые цели"}},
        {{"Review insurance policy terms", "Revisar las condiciones de las pólizas de seguro",
          "Revisar as condições das apólices de seguro", "Проверить условия страховых полисов"},
         R::everyHalfYear,
         1},
        {{"Check your credit history", "Consultar tu historial crediticio", "Consultar seu histórico de crédito",
          "Проверить кредитную историю"},
         R::everyYearOnDay,
         10,
         1},
        {{"Prepare documents for taxes and mandatory payments",
          "Preparar los documentos de impuestos y pagos obligatorios",
          "Preparar os documentos de impostos e pagamentos obrigatórios",
          "Подготовить документы для налогов и обязательных платежей"},
         R::everyYearOnDay,
         2,
         1},
};

// These rows carry titles alone, so kind stays R::empty and repeatInfo() marks the tasks as not
// repeated.
const CatalogueRow kWork[] = {
        {{"Plan the work week", "Planificar la semana de trabajo", "Planejar a semana de trabalho",
          "Спланировать рабочую неделю"}},
        {{"Define the three main work tasks for the day", "Definir las tres tareas de trabajo principales del día",
          "Definir as três principais tarefas de trabalho do dia", "Определить три главные рабочие задачи на день"}},
        {{"Clear work inbox messages", "Vaciar la bandeja de entrada del trabajo",
          "Limpar a caixa de entrada do trabalho", "Разобрать рабочие входящие сообщения"}},
        {{"Update task statuses and review the work week", "Actualizar los estados de las tareas y repasar la semana",
          "Atualizar os status das tarefas e revisar a semana de trabalho",
          "Обновить статусы задач и подвести итоги рабочей недели"}},
        {{"Set work goals for the month", "Fijar los objetivos de trabajo del mes",
          "Definir as metas de trabalho do mês", "Поставить рабочие цели на месяц"}},
        {{"Have a one-on-one with your manager", "Tener una reunión individual con tu responsable",
          "Fazer uma conversa individual com o gestor", "Провести встречу один на один с руководителем"}},
        {{"Record monthly results and achievements", "Anotar los resultados y logros del mes",
          "Registrar os resultados e as conquistas do mês", "Записать итоги и достижения месяца"}},
        {{"Attend a professional event or meeting", "Asistir a un evento o encuentro profesional",
          "Participar de um evento ou encontro profissional", "Посетить профессиональное мероприятие или встречу"}},
        {{"Ask for feedback and review career goals", "Pedir opiniones y revisar los objetivos profesionales",
          "Pedir feedback e revisar as metas de carreira", "Запросить обратную связь и пересмотреть карьерные цели"}},
        {{"Update your resume", "Actualizar tu currículum", "Atualizar seu currículo", "Обновить резюме"}},
        {{"Update your portfolio and work samples", "Actualizar tu portafolio y tus muestras de trabajo",
          "Atualizar seu portfólio e exemplos de trabalho", "Обновить портфолио и примеры работ"}},
};

// As with the work rows, the titles may sound regular, yet none has a rule; a rhythm mentioned in
// a title, such as a plan for the month, is text only and has no effect on the task.
const CatalogueRow kEducation[] = {
        {{"Practice the chosen skill for at least 30 minutes", "Practicar la habilidad elegida al menos 30 minutos",
          "Praticar a habilidade escolhida por pelo menos 30 minutos",
          "Практиковать выбранный навык не меньше 30 минут"}},
        {{"Review materials with flashcards or notes", "Repasar el material con tarjetas o apuntes",
          "Revisar o conteúdo com flashcards ou anotações", "Повторить материал по карточкам или конспектам"}},
        {{"Complete a practical exercise", "Hacer un ejercicio práctico", "Fazer um exercício prático",
          "Выполнить практическое упражнение"}},
        {{"Continue the current online course", "Continuar el curso en línea actual", "Continuar o curso online atual",
          "Продолжить текущий онлайн-курс"}},
        {{"Review what you learned this week and tidy your notes",
          "Repasar lo aprendido esta semana y ordenar los apuntes",
          "Revisar o que aprendeu na semana e organizar as anotações",
          "Повторить изученное за неделю и привести в порядок заметки"}},
        {{"Make a learning plan for the month", "Hacer un plan de estudio para el mes",
          "Fazer um plano de estudos para o mês", "Составить план обучения на месяц"}},
        {{"Take a quiz on the studied topic", "Hacer un test sobre el tema estudiado",
          "Fazer um teste sobre o tema estudado", "Пройти тест по изученной теме"}},
        {{"Finish a small practical project", "Terminar un pequeño proyecto práctico",
          "Concluir um pequeno projeto prático", "Завершить небольшой практический проект"}},
        {{"Attend a lecture, webinar, or workshop", "Asistir a una charla, un seminario web o un taller",
          "Assistir a uma palestra, webinar ou workshop", "Посетить лекцию, вебинар или мастер-класс"}},
        {{"Discuss the topic with a professional community", "Hablar del tema con una comunidad profesional",
          "Discutir o tema com uma comunidade profissional", "Обсудить тему с профессиональным сообществом"}},
        {{"Sort saved learning materials", "Ordenar los materiales de estudio guardados",
          "Organizar os materiais de estudo salvos", "Разобрать сохранённые учебные материалы"}},
        {{"Assess progress and choose the next skill to develop",
          "Evaluar el progreso y elegir la siguiente habilidad a desarrollar",
          "Avaliar o progresso e escolher a próxima habilidade a desenvolver",
          "Оценить прогресс и выбрать следующий навык для развития"}},
};

// Mixes yearly, half-year, quarterly and monthly checks with single tasks. The passport row with 1
// and 15 means 15 January, the medical insurance row 1 October and the property row 1 November.
// The quarterly and half-year rows give just the day of the month, here 1.
const CatalogueRow kDocuments[] = {
        {{"Check passport and driver's license expiration dates",
          "Revisar la caducidad del pasaporte y del carné de conducir",
          "Verificar a validade do passaporte e da carteira de motorista",
          "Проверить сроки действия паспорта и водительских прав"},
         R::everyYearOnDay,
         1,
         15},
        {{"Check insurance policy expiration dates", "Revisar la caducidad de las pólizas de seguro",
          "Verificar a validade das apólices de seguro", "Проверить сроки действия страховых полисов"},
         R::everyHalfYear,
         1},
        {{"Check e-signature and certificate validity",
          "Revisar la vigencia de la firma electrónica y los certificados",
          "Verificar a validade da assinatura eletrônica e dos certificados",
          "Проверить срок действия электронной подписи и сертификатов"},
         R::everyMonthOnDay,
         1},
        {{"Scan new important documents", "Escanear los documentos importantes nuevos",
          "Digitalizar os novos documentos importantes", "Отсканировать новые важные документы"}},
        {{"Back up document scans", "Hacer una copia de seguridad de los documentos escaneados",
          "Fazer backup dos documentos digitalizados", "Сделать резервную копию сканов документов"},
         R::everyQuarter,
         1},
        {{"Sort paper documents", "Ordenar los documentos en papel", "Organizar os documentos em papel",
          "Разобрать бумажные документы"}},
        {{"Review contracts nearing renewal", "Revisar los contratos que están por renovarse",
          "Revisar os contratos próximos da renovação", "Проверить договоры, которые скоро продлевать"},
         R::everyQuarter,
         1},
        {{"Check warranty cards and receipts", "Revisar las garantías y los recibos",
          "Verificar os certificados de garantia e os recibos", "Проверить гарантийные талоны и чеки"}},
        {{"Update the tax documents folder", "Actualizar la carpeta de documentos fiscales",
          "Atualizar a pasta de documentos fiscais", "Обновить папку с налоговыми документами"},
         R::everyQuarter,
         1},
        {{"Check medical insurance policy details", "Revisar las condiciones del seguro médico",
          "Verificar as condições do plano de saúde", "Проверить условия медицинского полиса"},
         R::everyYearOnDay,
         10,
         1},
        {{"Check property and asset documents", "Revisar los documentos de propiedades y bienes",
          "Verificar os documentos de imóveis e bens", "Проверить документы на недвижимость и имущество"},
         R::everyYearOnDay,
         11,
         1},
        {{"Update emergency contacts and document copies",
          "Actualizar los contactos de emergencia y las copias de documentos",
          "Atualizar os contatos de emergência e as cópias dos documentos",
          "Обновить экстренные контакты и копии документов"},
         R::everyHalfYear,
         1},
        {{"Check power of attorney and permit expiration dates", "Revisar la caducidad de poderes y permisos",
          "Verificar a validade de procurações e autorizações", "Проверить сроки действия доверенностей и разрешений"},
         R::everyQuarter,
         1},
        {{"Move outdated documents to the archive", "Pasar los documentos antiguos al archivo",
          "Mover os documentos antigos para o arquivo", "Перенести устаревшие документы в архив"}},
};

// Only the passport and visa check repeats, on day 1 every three months; the other rows are single
// tasks.
const CatalogueRow kTravel[] = {
        {{"Take a full rest day without work messages", "Tomar un día de descanso completo sin mensajes de trabajo",
          "Tirar um dia inteiro de descanso sem mensagens de trabalho",
          "Устроить полноценный выходной без рабочих сообщений"}},
        {{"Choose a leisure activity for the weekend", "Elegir una actividad de ocio para el fin de semana",
          "Escolher uma atividade de lazer para o fim de semana", "Выбрать досуг на выходные"}},
        {{"Take a walk or trip to a new place", "Pasear o ir de excursión a un lugar nuevo",
          "Passear ou viajar para um lugar novo", "Сходить на прогулку или съездить в новое место"}},
        {{"Plan a short weekend trip", "Planear una escapada de fin de semana",
          "Planejar uma viagem curta de fim de semana", "Спланировать короткую поездку на выходные"}},
        {{"Update the list of places you want to visit", "Actualizar la lista de lugares que quieres visitar",
          "Atualizar a lista de lugares que você quer visitar", "Обновить список мест, которые хочется посетить"}},
        {{"Check available vacation dates", "Revisar las fechas de vacaciones disponibles",
          "Verificar as datas de férias disponíveis", "Проверить доступные даты отпуска"}},
        {{"Top up the travel budget", "Ampliar el presupuesto de viajes", "Reforçar o orçamento de viagens",
          "Пополнить бюджет на путешествия"}},
        {{"Start planning the next trip", "Empezar a planear el próximo viaje", "Começar a planejar a próxima viagem",
          "Начать планировать следующую поездку"}},
        {{"Check passport and visa validity for trips", "Revisar la vigencia del pasaporte y los visados para viajar",
          "Verificar a validade do passaporte e dos vistos para viagens",
          "Проверить срок действия паспорта и виз для поездок"},
         R::everyQuarter,
         1},
        {{"Back up travel documents", "Hacer una copia de seguridad de los documentos de viaje",
          "Fazer backup dos documentos de viagem", "Сделать резервные копии документов для поездок"}},
        {{"Check bonus miles and loyalty programs", "Revisar las millas y los programas de fidelidad",
          "Verificar as milhas e os programas de fidelidade", "Проверить бонусные мили и программы лояльности"}},
        {{"Check suitcase and travel gear", "Revisar la maleta y el equipo de viaje",
          "Verificar a mala e o equipamento de viagem", "Проверить чемодан и дорожное снаряжение"}},
        {{"Sort photos after trips", "Ordenar las fotos de los viajes", "Organizar as fotos das viagens",
          "Разобрать фотографии после поездок"}},
        {{"Plan the main vacation for next year", "Planear las vacaciones principales del próximo año",
          "Planejar as férias principais do próximo ano", "Спланировать главный отпуск на следующий год"}},
};

// The weekly shopping list has weekday 4, a Thursday. Recurring orders are reviewed on day 25 of
// each month and household stocks on day 1 every three months; the remaining rows don't repeat.
const CatalogueRow kShopping[] = {
        {{"Check food stocks and make a weekly shopping list",
          "Revisar la despensa y hacer la lista de la compra de la semana",
          "Verificar a despensa e fazer a lista de compras da semana",
          "Проверить запасы продуктов и составить список покупок на неделю"},
         R::everyWeekOnDay,
         4},
        {{"Check household cleaning supplies", "Revisar los productos de limpieza del hogar",
          "Verificar os produtos de limpeza da casa", "Проверить запас бытовой химии"}},
        {{"Check hygiene, pet, and stationery supplies", "Revisar los productos de higiene, de mascotas y de papelería",
          "Verificar os itens de higiene, para pets e de papelaria",
          "Проверить запасы гигиены, товаров для питомцев и канцелярии"}},
        {{"Review recurring orders and automatic deliveries",
          "Revisar los pedidos periódicos y las entregas automáticas",
          "Revisar os pedidos recorrentes e as entregas automáticas",
          "Проверить регулярные заказы и автоматические доставки"},
         R::everyMonthOnDay,
         25},
        {{"Review your wish list", "Revisar tu lista de deseos", "Revisar sua lista de desejos",
          "Пересмотреть список желаний"}},
        {{"Make a list of planned major purchases", "Hacer una lista de las compras grandes previstas",
          "Fazer uma lista das grandes compras planejadas", "Составить список запланированных крупных покупок"}},
        {{"Compare prices for planned major purchases", "Comparar precios de las compras grandes previstas",
          "Comparar preços das grandes compras planejadas", "Сравнить цены на запланированные крупные покупки"}},
        {{"Prepare gifts for next month", "Preparar los regalos del próximo mes",
          "Preparar os presentes do próximo mês", "Подготовить подарки на следующий месяц"}},
        {{"Check seasonal clothes and shoes", "Revisar la ropa y el calzado de temporada",
          "Verificar as roupas e os calçados da estação", "Проверить сезонную одежду и обувь"}},
        {{"Buy basic long-shelf-life staples", "Comprar productos básicos de larga duración",
          "Comprar itens básicos de longa validade", "Купить базовые продукты длительного хранения"}},
        {{"Check expiration dates of household stocks", "Revisar la caducidad de las reservas de casa",
          "Verificar a validade dos estoques da casa", "Проверить сроки годности домашних запасов"},
         R::everyQuarter,
         1},
        {{"Sort unused purchases and return eligible items", "Revisar las compras sin usar y devolver lo que se pueda",
          "Separar compras não usadas e devolver o que for possível",
          "Разобрать неиспользуемые покупки и вернуть то, что можно"}},
};

// A view of one category's table. The tables differ in length and so in type; pointer and count
// give them a common form. It owns nothing, and the pointer stays valid because the tables live as
// long as the program.
struct CategoryRows {
    const CatalogueRow *rows;
    int count;
};

// Takes the array by reference so that N is deduced from its real length; passed by value it would
// decay to a pointer and lose it. Rows can therefore be added to a table without a count to keep
// in step.
template <int N>
constexpr CategoryRows rowsOf(const CatalogueRow (&rows)[N]) {
    return {rows, N};
}

// The switch has no default, which lets compilers warn when an enumerator has no case.
CategoryRows categoryRows(TaskMasterCategory category) {
    switch (category) {
    case TaskMasterCategory::home: return rowsOf(kHome);
    case TaskMasterCategory::family: return rowsOf(kFamily);
    case TaskMasterCategory::health: return rowsOf(kHealth);
    case TaskMasterCategory::car: return rowsOf(kCar);
    case TaskMasterCategory::finance: return rowsOf(kFinance);
    case TaskMasterCategory::work: return rowsOf(kWork);
    case TaskMasterCategory::education: return rowsOf(kEducation);
    case TaskMasterCategory::documents: return rowsOf(kDocuments);
    case TaskMasterCategory::travel: return rowsOf(kTravel);
    case TaskMasterCategory::shopping: return rowsOf(kShopping);
    }
    // Reached only with a value that matches no case. The zero count keeps items() from touching
    // the null pointer, so the result is an empty list.
    return {nullptr, 0};
}

// Fills the keys of a weekly rule. count is the number of weeks between repeats and weekday runs
// from 1 (Monday) to 7 (Sunday), the numbering of QDate::dayOfWeek(). Note that count comes before
// the day here, while monthOnDay() takes the day first; both are int, so a mix-up compiles.
void weekRepeat(RepeatInfo &m, int count, int weekday) {
    static const char *days[] = {"seriesWeekMon", "seriesWeekTue", "seriesWeekWed", "seriesWeekThu",
                                 "seriesWeekFri", "seriesWeekSat", "seriesWeekSun"};
    m[QStringLiteral("seriesType")] = 2;
    m[QStringLiteral("seriesAfterType")] = 2;
    m[QStringLiteral("seriesWeekCount")] = count;
    // All seven day keys are written, the unchosen ones as 0, so the map names the state of each
    // day. Weekday 6 sets seriesWeekSat to 1 and the others to 0; a value outside 1 to 7 would
    // leave every day at 0.
    for (int d = 1; d <= 7; ++d) m[QString::fromLatin1(days[d - 1])] = d == weekday ? 1 : 0;
}

// Shared by the monthly, quarterly and half-year kinds, which differ only in count, the number of
// months between repeats. Day 15 with count 1 is the 15th of each month. The day is stored as
// given, without a range check.
void monthOnDay(RepeatInfo &m, int day, int count) {
    m[QStringLiteral("seriesType")] = 3;
    m[QStringLiteral("seriesMonthType")] = 1;
    m[QStringLiteral("seriesMonthCount")] = count;
    m[QStringLiteral("seriesMonthDay")] = day;
}

} // namespace

// Translates the repeat kind and its two values into the series keys. Only everyWeek and everyYear
// read start, because they have no fixed day of their own; for the other kinds the result is the
// same whatever date is passed. An invalid date would put zeros in the day and month keys of those
// two kinds.
RepeatInfo TaskMasterItem::repeatInfo(QDate start) const {
    RepeatInfo m;
    // Written for each kind, also for R::empty, since toTaskElement() takes the task's own flag
    // from this key.
    m[QStringLiteral("isRepeated")] = repeatType == R::empty ? 0 : 1;
    switch (repeatType) {
    // A task without repetition still gets a filled map, with isRepeated and seriesType both 0.
    case R::empty: m[QStringLiteral("seriesType")] = 0; break;
    case R::everyDay:
        m[QStringLiteral("seriesType")] = 1;
        m[QStringLiteral("seriesAfterType")] = 1;
        m[QStringLiteral("seriesAfterCount")] = 1;
        break;
    // Takes the weekday from the start date: a task added on a Wednesday has day 3 and repeats
    // each Wednesday.
    case R::everyWeek: weekRepeat(m, 1, start.dayOfWeek()); break;
    case R::everyWeekOnDay: weekRepeat(m, 1, firstValue); break;
    // Same keys as the weekly rule with a week count of 2. The map doesn't say which of the two
    // weeks is meant, only the weekday.
    case R::everyTwoWeeksOnDay: weekRepeat(m, 2, firstValue); break;
    case R::everyMonthOnDay: monthOnDay(m, firstValue, 1); break;
    // The second form of a monthly rule, told apart from monthOnDay() by seriesMonthType 2 instead
    // of 1. It writes no seriesMonthDay; the day is given by a week type and a day of the week.
    // The fridge row with 5 and 7 stores seriesMonthWeekType 5 and seriesMonthDayOfWeek 7.
    case R::everyMonthOnWeekday:
        m[QStringLiteral("seriesType")] = 3;
        m[QStringLiteral("seriesMonthType")] = 2;
        m[QStringLiteral("seriesMonthCount")] = 1;
        m[QStringLiteral("seriesMonthWeekType")] = firstValue;
        m[QStringLiteral("seriesMonthDayOfWeek")] = secondValue;
        break;
    // Anchored to the start date: a task added on 3 March stores month 3 and day 3, and one added
    // on 29 February stores 2 and 29 as they are.
    case R::everyYear:
        m[QStringLiteral("seriesType")] = 4;
        m[QStringLiteral("seriesYearType")] = 1;
        m[QStringLiteral("seriesYearMonth")] = start.month();
        m[QStringLiteral("seriesYearMonthDay")] = start.day();
        break;
    // Writes the same keys as everyYear, but from the catalogue: firstValue is the month,
    // secondValue the day. With 9 and 15 the rule is 15 September, whenever the task is added.
    case R::everyYearOnDay:
        m[QStringLiteral("seriesType")] = 4;
        m[QStringLiteral("seriesYearType")] = 1;
        m[QStringLiteral("seriesYearMonth")] = firstValue;
        m[QStringLiteral("seriesYearMonthDay")] = secondValue;
        break;
    // A quarter is a monthly rule with a step of three months. firstValue 1 gives seriesMonthCount
    // 3 and seriesMonthDay 1; the month in which the series begins isn't part of the map.
    case R::everyQuarter: monthOnDay(m, firstValue, 3); break;
    case R::everyHalfYear: monthOnDay(m, firstValue, 6); break;
    }
    // Keys that belong to other kinds are absent, not 0, so a reader has to cope with a missing
    // key, as toTaskElement() does with value_or(0).
    return m;
}

// Builds a new task on each call, so adding the same suggestion twice gives two tasks with
// different uids. The term is the day of now even if the rule names another day: a suggestion for
// day 15 added on the 5th has its term on the 5th and 15 in its rule. Nothing is stored here; the
// caller gets the value.
TaskElement TaskMasterItem::toTaskElement(const QDateTime &now) const {
    TaskElement t;
    // A random uid in lower case, without the braces QUuid adds by default.
    t.uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    t.name = title;
    // The calendar day as now itself sees it, in its own time zone. That day is then labelled as
    // UTC without conversion: at 23:30 local time on the 5th the term is still the 5th, whereas
    // converting now to UTC first could move it to a neighbouring day.
    const QDate day = now.date();
    t.termBegin = QDateTime(day, QTime(0, 0), Qt::UTC);
    // The term ends in the last second of the same day, not at midnight of the next, so begin and
    // end share one date.
    t.termEnd = QDateTime(day, QTime(23, 59, 59), Qt::UTC);
    // The customer's term starts out equal to the task's own, so these lines must follow the two
    // above.
    t.customerTermBegin = t.termBegin;
    t.customerTermEnd = t.termEnd;
    // Uses the same day as the term, so a weekly or yearly rule without a fixed day agrees with
    // the date of the task. It has to be set before the next line, which reads the map back.
    t.repeatInfo = repeatInfo(day);
    // Derived from the map instead of from repeatType, so the flag and the rule can't disagree. A
    // missing key counts as not repeated.
    t.isRepeated = t.repeatInfo->value(QStringLiteral("isRepeated")).value_or(0) == 1;
    t.canShow = true;
    return t;
}

namespace TaskMasterData {

// The category is used as an index without a check, so it must be one of the enumerators; unlike
// items(), there is no fallback for other values.
QString title(TaskMasterCategory category) { return kCategoryTitles[int(category)].pick(); }

// Builds a new list on each call, in table order. Each title is the text that pick() returns at
// that moment, so a list made earlier keeps its wording and must be asked for again to show
// another language.
QList<TaskMasterItem> items(TaskMasterCategory category) {
    const CategoryRows rows = categoryRows(category);
    QList<TaskMasterItem> out;
    out.reserve(rows.count);
    for (int i = 0; i < rows.count; ++i) {
        const CatalogueRow &r = rows.rows[i];
        // Filled by position: title, repeat kind, first value, second value. The last two are both
        // int, so their order here has to match the fields of TaskMasterItem; swapped, 15
        // September would turn into day 9 of month 15.
        out.push_back({r.title.pick(), r.kind, r.first, r.second});
    }
    return out;
}

} // namespace TaskMasterData

} // namespace vel
