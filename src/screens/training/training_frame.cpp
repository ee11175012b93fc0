/*
 * Supplies the building blocks of the training screens: a table of four-language texts, the
 * geometry of a lesson, a contents panel, a step page, and the buttons, chips, draft rows and
 * input field that go into a step. TrainingLessonLayout holds a step and, if given, a contents
 * panel, and on each resize places both by the result of lessonGeometry. TrainingStepPage must be
 * built before titles, texts and actions are added, since its constructor makes the body and the
 * action row they go into. User input leaves through std::function callbacks, and an empty
 * callback given to one of the button makers yields a disabled button. Colours and texts are read
 * while a widget is built, so most of these widgets keep the look and language they were created
 * with.
 */
#include "screens/training/training_frame.h"

#include "core/theme/app_color_role.h"
#include "domain/cubit/training/training_text.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QAbstractButton>
#include <QTextDocument>
#include <QKeyEvent>
#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// Q_INIT_RESOURCE declares an external function, so it has to be expanded outside any namespace;
// inside vel::training the declared name would belong to the namespace and not link. That is why
// this small wrapper stands here, and art() calls it.
static void initTrainingArt() { Q_INIT_RESOURCE(velora_training_art); }

namespace vel::training {

namespace {

// Maps a key to its text in English, Spanish, Portuguese and Russian, in that order; a new entry
// must keep the order, because the strings carry no language tag. Some entries are fragments glued
// to other text and hold their own spaces or quotes: "of" has a space on both sides, and
// "board_created_a" ends with the opening quote that "board_created_b" closes. Trimming them would
// run words together.
const QHash<QString, TrainingText> &viewTexts() {
    // Built once, at the first call, and never changed afterwards, so the returned reference stays
    // valid for the rest of the run and lookups need no copy of the table.
    static const QHash<QString, TrainingText> texts = {
            {"start", {"Start with Velora", "Empezar con Velora", "Começar com o Velora", "Старт в Велора"}},
            {"productivity", {"Productivity", "Productividad", "Produtividade", "Продуктивность"}},
            {"remote", {"Remote business", "Negocio remoto", "Negócio remoto", "Бизнес на удаленке"}},
            {"upgrade", {"Upgrade", "Actualizar", "Atualizar", "Апгрейд"}},
            {"life", {"Life strategy", "Estrategia de vida", "Estratégia de vida", "Жизненная стратегия"}},
            {"wizard", {"Task Wizard", "Asistente de tareas", "Assistente de tarefas", "Мастер задач"}},
            {"not_found", {"Page not found", "Página no encontrada", "Página não encontrada", "Страница не найдена"}},
            {"back", {"Back", "Volver", "Voltar", "Назад"}},
            {"next", {"Next", "Siguiente", "Avançar", "Далее"}},
            {"skip", {"Skip", "Omitir", "Pular", "Пропустить"}},
            {"done", {"Done", "Listo", "Concluir", "Готово"}},
            {"try_again", {"Try again", "Reintentar", "Tentar novamente", "Повторить"}},
            {"creating", {"Creating...", "Creando...", "Criando...", "Создаем..."}},
            {"create_tasks", {"Create tasks", "Crear tareas", "Criar tarefas", "Создать задачи"}},
            {"create_assignments", {"Create assignments", "Crear encargos", "Criar delegações", "Создать поручения"}},
            {"create_goals", {"Create goals", "Crear objetivos", "Criar metas", "Создать цели"}},
            {"question", {"Question ", "Pregunta ", "Pergunta ", "Вопрос "}},
            {"of", {" of ", " de ", " de ", " из "}},
            {"tap_template",
             {"Tap a template or enter your own text", "Pulsa una plantilla o introduce tu propio texto",
              "Toque em um modelo ou digite seu próprio texto", "Нажмите на шаблон или введите свой текст"}},
            {"enter_text", {"Enter text", "Introduce texto", "Digite o texto", "Введите текст"}},
            {"tasks_empty",
             {"Your tasks will appear here", "Tus tareas aparecerán aquí", "Suas tarefas aparecerão aqui",
              "Ваши задачи появятся здесь"}},
            {"tasks_added", {" tasks added", " tareas añadidas", " tarefas adicionadas", " задачи"}},
            {"goals_empty",
             {"Your goals will appear here", "Tus objetivos aparecerán aquí", "Suas metas aparecerão aqui",
              "Ваши цели появятся здесь"}},
            {"goals_added", {" goals added", " objetivos añadidos", " metas adicionadas", " цели"}},
            {"added_prefix_ru", {"", "", "", "Добавлено "}},
            {"goals_failed",
             {"Failed to prepare the goals board", "No se pudo preparar el tablero de objetivos",
              "Não foi possível preparar o quadro de metas", "Не удалось подготовить доску целей"}},
            {"assignee", {"Assignee #", "Responsable #", "Responsável #", "Исполнитель #"}},
            {"name", {"Name", "Nombre", "Nome", "Имя"}},
            {"assignment", {"Assignment", "Encargo", "Delegação", "Поручение"}},
            {"add_assignee", {"Add assignee", "Añadir responsable", "Adicionar responsável", "Добавить исполнителя"}},
            {"invalid_email",
             {"Invalid email address. Please check the entered data",
              "Dirección de correo no válida. Comprueba los datos introducidos",
              "Endereço de e-mail inválido. Verifique os dados inseridos",
              "Неверный адрес почты. Проверьте введённые данные"}},
            {"other_email",
             {"Please enter another email", "Por favor, ingrese otro correo electrónico",
              "Por favor, insira outro email", "Пожалуйста, введите другой email"}},
            {"welcome_title",
             {"Welcome to Velora!", "¡Bienvenido a Velora!", "Bem-vindo ao Velora!", "Добро пожаловать в Велора!"}},
            {"welcome_text",
             {"I will help you set up a system that clears your head from chaos and takes your productivity to the "
              "next level",
              "Te ayudaré a montar un sistema que libere tu cabeza del caos y lleve tu productividad al siguiente "
              "nivel",
              "Vou ajudar você a montar um sistema que livra a cabeça do caos e leva sua produtividade a outro nível",
              "Я помогу вам настроить систему, которая освободит голову от хаоса и выведет вашу продуктивность на "
              "новый уровень"}},
            {"welcome_bots",
             {"First, subscribe to the chatbot in Max or Telegram and to the email sequence to get the Kelmoran "
              "training course",
              "Primero, suscríbete al chatbot en Max o Telegram y a la serie de correos para recibir el curso "
              "«Kelmoran»",
              "Primeiro, assine o chatbot no Max ou no Telegram e a série de e-mails para receber o curso «Kelmoran»",
              "Сначала подпишитесь на чат-бот в Max или Telegram и на email-рассылку, чтобы получить курс "
              "«Kelmoran»"}},
            {"telegram_bot", {"Telegram chatbot", "Chatbot en Telegram", "Chatbot no Telegram", "Чат-бот в Telegram"}},
            {"max_bot", {"Max chatbot", "Chatbot en Max", "Chatbot no Max", "Чат-бот в Max"}},
            {"bot_missing",
             {"The chatbot link is not configured", "El enlace del chatbot no está configurado",
              "O link do chatbot não está configurado", "Ссылка на чат-бот не настроена"}},
            {"saved_title",
             {"Tasks saved successfully!", "¡Tareas guardadas correctamente!", "Tarefas salvas com sucesso!",
              "Задачи успешно записаны!"}},
            {"saved_text",
             {"Congratulations - you did a great job and unloaded everything that was distracting you. Now your "
              "mind is free and ready to generate great ideas!",
              "¡Enhorabuena! Has hecho un gran trabajo y has descargado todo lo que te distraía. ¡Ahora tu mente está "
              "libre y lista para grandes ideas!",
              "Parabéns! Você fez um ótimo trabalho e tirou da cabeça tudo o que distraía. Agora sua mente está livre "
              "e pronta para grandes ideias!",
              "Поздравляю - ты хорошо поработал и выгрузил из головы то, что тебе мешает - теперь твоя голова "
              "свободна и готова к генерации супер идей!"}},
            {"saved_next",
             {"Now let us set up your goals so they always show the direction of your movement!",
              "¡Ahora configuremos tus objetivos para que siempre marquen tu dirección!",
              "Agora vamos definir suas metas para que sempre mostrem a direção do seu movimento!",
              "Теперь настроим твои цели - чтобы они всегда показывали направление твоего движения!"}},
            {"goals_ready_title",
             {"Well done! The goals board is ready!", "¡Bien hecho! ¡El tablero de objetivos está listo!",
              "Muito bem! O quadro de metas está pronto!", "Молодец! Доска с целями готова!"}},
            {"goals_ready_text",
             {"Tap the button below and take a look at it", "Pulsa el botón de abajo y revísalo",
              "Toque no botão abaixo e dê uma olhada", "Перейдите по кнопке ниже и ознакомьтесь с ней"}},
            {"templates_title",
             {"Let us build your first team management system in 5 minutes",
              "Construyamos en 5 minutos tu primer sistema de gestión de equipo",
              "Vamos montar em 5 minutos seu primeiro sistema de gestão de equipe",
              "Давайте за 5 минут соберём вашу первую систему управления командой?"}},
            {"templates_text",
             {"Do not create a board from scratch. Choose a ready template - Velora will add columns and first task "
              "examples",
              "No crees un tablero desde cero. Elige una plantilla lista: Velora añadirá las columnas y los primeros "
              "ejemplos de tareas",
              "Não crie um quadro do zero. Escolha um modelo pronto - o Velora adiciona as colunas e os primeiros "
              "exemplos de tarefas",
              "Не создавайте доску с нуля. Выберите готовый шаблон - Велора сам добавит колонки и первые примеры "
              "задач"}},
            {"board_created_a", {"Board \"", "Tablero \"", "Quadro \"", "Доска «"}},
            {"board_created_b",
             {"\" created. Tap to open it", "\" creado. Pulsa para abrirlo", "\" criado. Toque para abrir",
              "» создана. Нажмите, чтобы перейти в неё"}},
            {"calendar_title",
             {"When is your vacation? Use your imagination!", "¿Cuándo tienes vacaciones? ¡Imagina!",
              "Quando são suas férias? Use a imaginação!", "Календарь: вид на 12 месяцев - год как на ладони!"}},
            {"calendar_button",
             {"Open yearly calendar", "Abrir calendario anual", "Abrir calendário anual", "Открыть календарь на год"}},
            {"demo_wait",
             {"Creating demo data. This may take a little while.", "Creando datos demo. Esto puede tardar un poco.",
              "Criando dados demo. Isso pode levar um pouco de tempo.",
              "Формируем демо данные. Это может занять немного времени."}},
            {"demo_ok", {"Demo data added", "Datos demo añadidos", "Dados demo adicionados", "Демо данные добавлены"}},
            {"demo_failed",
             {"Failed to add demo data", "No se pudieron añadir los datos demo",
              "Não foi possível adicionar dados demo", "Не удалось добавить демо данные"}},
            {"tips_title",
             {"You did great!", "¡Lo hiciste muy bien!", "Você foi muito bem!", "Ты здорово постарался!"}},
            {"tips_text",
             {"Now I will show how convenient and simple Velora is to use",
              "Ahora te mostraré lo cómodo y sencillo que es usar Velora",
              "Agora vou mostrar como o Velora é prático e simples de usar",
              "А теперь я расскажу про то, как удобен и прост в использовании Велора"}},
            {"tips_heading",
             {"Step-by-step guide:", "Guía paso a paso:", "Guia passo a passo:", "Пошаговая инструкция:"}},
            {"final_title",
             {"Velora is a ready productivity system!", "¡Velora es un sistema de productividad listo!",
              "Velora é um sistema de produtividade pronto!", "Велора - это готовая система продуктивности!"}},
            {"final_text",
             {"Well done! You have everything for super productivity - tasks, goals, projects, assignees, boards, and "
              "reminders. Everything is simple and always in your pocket!",
              "¡Bien hecho! Tienes todo para una súper productividad: tareas, objetivos, proyectos, responsables, "
              "tableros y recordatorios. ¡Todo es sencillo y siempre a mano!",
              "Muito bem! Você tem tudo para uma superprodutividade: tarefas, metas, projetos, responsáveis, quadros "
              "e lembretes. Tudo é simples e está sempre à mão!",
              "Ты молодец! У тебя есть всё для супер продуктивности - задачи, цели, проекты, исполнители, доски и "
              "напоминания! Всё просто и всё в твоём кармане!"}},
            {"book_pick", {"Pick up the book:", "Recoge el libro:", "Pegue o livro:", "Забирай книгу:"}},
            {"book_title",
             {"Boost Your Productivity", "Potencia tu productividad", "Aumente sua produtividade",
              "Качай продуктивность"}},
            {"book_download",
             {"Download book (audio + PDF)", "Descargar libro (audio + PDF)", "Baixar livro (áudio + PDF)",
              "Скачать книгу (аудио + PDF)"}},
            {"book_downloading", {"Downloading...", "Descargando...", "Baixando...", "Скачивание..."}},
            {"book_open", {"Open file", "Abrir archivo", "Abrir arquivo", "Открыть файл"}},
            {"book_done", {"File downloaded", "Archivo descargado", "Arquivo baixado", "Файл скачан"}},
            {"book_failed",
             {"Failed to download file", "No se pudo descargar el archivo", "Não foi possível baixar o arquivo",
              "Не удалось скачать файл"}},
            {"strategy_intro_title",
             {"Create your life strategy", "Crea tu estrategia de vida", "Crie sua estratégia de vida",
              "Создайте свою жизненную стратегию"}},
            {"strategy_intro_text",
             {"Answer 10 important questions about yourself, your goals, and your future. Velora will save your "
              "answers and help turn them into goals, projects, and regular tasks.",
              "Responde 10 preguntas importantes sobre ti, tus objetivos y tu futuro. Velora guardará tus respuestas "
              "y te ayudará a convertirlas en objetivos, proyectos y tareas regulares.",
              "Responda a 10 perguntas importantes sobre você, suas metas e seu futuro. O Velora vai salvar suas "
              "respostas e ajudar a transformá-las em metas, projetos e tarefas regulares.",
              "Ответьте на 10 важных вопросов о себе, своих целях и будущем. Велора сохранит ваши ответы и поможет "
              "превратить их в цели, проекты и регулярные задачи."}},
            {"strategy_start",
             {"Start creating my strategy", "Empezar a crear mi estrategia", "Começar a criar minha estratégia",
              "Начать составлять стратегию"}},
            {"strategy_hint",
             {"Choose a template or write your own answer", "Elige una plantilla o escribe tu propia respuesta",
              "Escolha um modelo ou escreva sua própria resposta", "Выберите шаблон или напишите свой ответ"}},
            {"strategy_input",
             {"Write your answer", "Escribe tu respuesta", "Escreva sua resposta", "Напишите свой ответ"}},
            {"strategy_empty",
             {"No answers yet", "Aún no hay respuestas", "Ainda não há respostas", "Ответов пока нет"}},
            {"strategy_added",
             {"Answers added: ", "Respuestas añadidas: ", "Respostas adicionadas: ", "Добавлено ответов: "}},
            {"strategy_error",
             {"Could not prepare the strategy project. Check your connection and try again.",
              "No se pudo preparar el proyecto de estrategia. Comprueba la conexión e inténtalo de nuevo.",
              "Não foi possível preparar o projeto de estratégia. Verifique a conexão e tente novamente.",
              "Не удалось подготовить проект стратегии. Проверьте соединение и попробуйте снова."}},
            {"strategy_done_title",
             {"Your life strategy is ready!", "¡Tu estrategia de vida está lista!",
              "Sua estratégia de vida está pronta!", "Ваша жизненная стратегия готова!"}},
            {"strategy_done_text",
             {"Great work! Your goals, values, and plans are now gathered in one place.\n\nVelora will save your "
              "strategy, help turn it into goals, projects, and regular actions, and remind you of what truly "
              "matters to you.",
              "¡Buen trabajo! Tus objetivos, valores y planes están ahora en un solo lugar.\n\nVelora guardará tu "
              "estrategia, te ayudará a convertirla en objetivos, proyectos y acciones regulares y te recordará lo "
              "que de verdad te importa.",
              "Ótimo trabalho! Suas metas, valores e planos agora estão reunidos em um só lugar.\n\nO Velora vai "
              "salvar sua estratégia, ajudar a transformá-la em metas, projetos e ações regulares e lembrar você do "
              "que realmente importa.",
              "Отличная работа! Ваши цели, ценности и планы теперь собраны в одном месте.\n\nВелора сохранит вашу "
              "стратегию, поможет превратить её в цели, проекты и регулярные действия и напомнит о том, что для "
              "вас действительно важно."}},
            {"my_productivity", {"My productivity", "Mi productividad", "Minha produtividade", "Моя продуктивность"}},
            {"achievements", {"Achievement board", "Tablero de logros", "Quadro de conquistas", "Доска достижений"}},
            {"wizard_headline",
             {"Create recurring tasks in a couple of clicks", "Cree tareas recurrentes en un par de clics",
              "Crie tarefas recorrentes em alguns cliques", "Создайте повторяющиеся задачи в пару кликов"}},
            {"wizard_hint",
             {"Choose a category you want to create tasks for.", "Elija la categoría para la que desea crear tareas.",
              "Escolha a categoria para a qual deseja criar tarefas.",
              "Выберите категорию, для которой хотите создать задачи."}},
            {"picker_text",
             {"Choose the tasks you want to add to your to-do list and set up repeat options.",
              "Elige las tareas que quieres añadir a tu lista y configura la repetición.",
              "Escolha as tarefas que deseja adicionar à sua lista e configure a repetição.",
              "Выберите задачи, которые хотите добавить в список дел, и настройте повторы."}},
            {"select_all", {"Select all", "Seleccionar todo", "Selecionar tudo", "Выбрать все"}},
            {"reset_all", {"Reset all", "Restablecer todo", "Redefinir tudo", "Сбросить все"}},
            {"tasks_added_ok",
             {"Tasks added successfully", "Tareas añadidas correctamente", "Tarefas adicionadas com sucesso",
              "Задачи успешно добавлены"}},
            {"tasks_added_part",
             {"Some tasks were not added", "Algunas tareas no se añadieron", "Algumas tarefas não foram adicionadas",
              "Часть задач не добавлена"}},
            {"went_wrong",
             {"Something went wrong.\nPlease try again", "Algo salió mal.\nInténtalo de nuevo",
              "Algo deu errado.\nTente novamente", "Что-то пошло не так.\nПопробуйте ещё раз"}},
            {"date", {"Date", "Fecha", "Data", "Дата"}},
            {"repeat", {"Repeat", "Repetir", "Repetir", "Повтор"}},
            {"every_day", {"Every day", "Cada día", "Todos os dias", "Каждый день"}},
            {"every_week", {"Every week", "Cada semana", "Toda semana", "Каждую неделю"}},
            {"every_month", {"Every month", "Cada mes", "Todo mês", "Каждый месяц"}},
            {"every_year", {"Every year", "Cada año", "Todo ano", "Каждый год"}},
            {"no_project", {"No project", "Sin proyecto", "Sem projeto", "Без проекта"}},
            {"course_program", {"Course program", "Programa del curso", "Programa do curso", "Программа курса"}},
            {"play", {"Play", "Reproducir", "Reproduzir", "Воспроизвести"}},
            {"pause", {"Pause", "Pausar", "Pausar", "Пауза"}},
            {"open_browser",
             {"Opens in your browser", "Se abre en tu navegador", "Abre no seu navegador", "Откроется в браузере"}},
            {"video_unreachable",
             {"The video cannot be loaded. Check your connection and try again.",
              "No se puede cargar el vídeo. Comprueba tu conexión e inténtalo de nuevo.",
              "Não é possível carregar o vídeo. Verifique sua conexão e tente novamente.",
              "Не удалось загрузить видео. Проверьте подключение и попробуйте ещё раз."}},
            {"video_missing",
             {"This video is not configured", "Este vídeo no está configurado", "Este vídeo não está configurado",
              "Это видео не настроено"}},
            {"remote_heading",
             {"Remote business without chaos and loss of control", "Negocio remoto sin caos ni pérdida de control",
              "Negócio remoto sem caos e sem perda de controle", "Бизнес на удаленке без хаоса и потери контроля"}},
            {"remote_text",
             {"A practical course from the founder of Velora. Over 20 years of experience managing teams and business "
              "processes, including remotely.",
              "Un curso práctico del fundador de Velora. Más de 20 años de experiencia gestionando equipos y procesos "
              "de negocio, también en remoto.",
              "Um curso prático do fundador do Velora. Mais de 20 anos de experiência na gestão de equipes e "
              "processos, inclusive a distância.",
              "Практический курс от основателя Велора. Более 20 лет опыта управления командами и бизнес-процессами, "
              "в том числе удалённо."}},
            {"upgrade_text",
             {"Upgrade is a program that helps you get your goals, energy, discipline, finances, and personal "
              "operating system in order. No fluff or motivational clichés—just practical work to stop spinning your "
              "wheels and start growing faster.",
              "Actualizar es un programa que te ayuda a ordenar tus objetivos, tu energía, tu disciplina, tus "
              "finanzas y tu sistema personal. Sin relleno ni frases motivacionales: solo trabajo práctico para dejar "
              "de dar vueltas y crecer más rápido.",
              "Atualizar é um programa que ajuda a organizar suas metas, energia, disciplina, finanças e seu sistema "
              "pessoal. Sem enrolação nem clichês motivacionais: só trabalho prático para parar de andar em círculos e "
              "crescer mais rápido.",
              "Апгрейд - это программа, которая помогает навести порядок в целях, энергии, дисциплине, финансах и "
              "личной операционной системе. Без воды и мотивационных штампов - только практическая работа, чтобы "
              "перестать буксовать и начать расти быстрее."}},
            {"upgrade_text2",
             {"If you're ready to level up your life, join Upgrade.", "Si estás listo para subir de nivel, únete.",
              "Se você está pronto para subir de nível, participe.",
              "Если вы готовы прокачать свою жизнь, "
              "присоединяйтесь к Апгрейду."}},
    };
    return texts;
}

// Lays items out from left to right and starts a new line when the next one does not fit, so its
// height depends on its width. One routine, place(), does both the measuring and the moving, which
// keeps the height reported to the parent layout equal to the height really used.
class FlowLayoutImpl final : public QLayout {
public:
    // Zero margins are part of the arithmetic: place() works on the bare rectangle and adds no
    // margins, while a QLayout otherwise takes its margins from the style.
    FlowLayoutImpl(QWidget *parent, int h, int v) : QLayout(parent), _h(h), _v(v) { setContentsMargins(0, 0, 0, 0); }
    // QLayout leaves its items to the subclass, so they are deleted here; takeAt returns null once
    // the list is empty and ends the loop. Only the layout items go, the widgets belong to their
    // parent widget.
    ~FlowLayoutImpl() override {
        while (QLayoutItem *i = takeAt(0)) delete i;
    }
    // The layout owns the item from here on. QLayout::addWidget wraps a widget in an item and
    // calls this method.
    void addItem(QLayoutItem *item) override { _items.push_back(item); }
    int count() const override { return int(_items.size()); }
    // Qt walks a layout by raising the index until it gets null, so an index out of range must
    // give null and not an assertion from the list.
    QLayoutItem *itemAt(int i) const override { return i >= 0 && i < _items.size() ? _items[i] : nullptr; }
    // Removes the item without deleting it: the caller owns what it gets back.
    QLayoutItem *takeAt(int i) override { return i >= 0 && i < _items.size() ? _items.takeAt(i) : nullptr; }
    // No direction is claimed, so spare room goes to neighbours that ask for it.
    Qt::Orientations expandingDirections() const override { return {}; }
    // Without this the parent layout would not call heightForWidth and would give the flow only
    // the height of its tallest single item, cutting off every line after the first.
    bool hasHeightForWidth() const override { return true; }
    // A dry run of place() from the origin: it counts the height and moves nothing, so it may be
    // called at any width.
    int heightForWidth(int w) const override { return place(QRect(0, 0, w, 0), false); }
    // The base class stores the rectangle that geometry() returns; the items are then moved within
    // it.
    void setGeometry(const QRect &r) override {
        QLayout::setGeometry(r);
        place(r, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    // The smallest width is that of the widest item, where each line may hold just one. The height
    // is that of the tallest item alone; the height of the wrapped lines reaches the parent
    // through heightForWidth.
    QSize minimumSize() const override {
        QSize s;
        for (QLayoutItem *i : _items) s = s.expandedTo(i->minimumSize());
        return s;
    }

private:
    // Walks the items with a pen at x, y and returns the height used, moving the items only when
    // apply is set. With width 200, both gaps 8 and items 90, 90 and 50 wide, all 30 high: the
    // first stands at 0, the second at 98 and ends at 188, the third would run from 196 to 246 and
    // wraps to x 0, y 38. The result is 38 + 30 = 68. With no items it is 0.
    int place(const QRect &r, bool apply) const {
        int x = r.x(), y = r.y(), line = 0;
        for (QLayoutItem *i : _items) {
            // An item wider than the row is cut down to the row's width, so a long chip in a
            // narrow window ends at the edge instead of running past it. Its height stays that of
            // its hint.
            const QSize s = i->sizeHint().boundedTo(QSize(r.width(), QWIDGETSIZE_MAX));
            // The first item of a line never wraps, which would leave an empty line above it.
            // QRect::right() is the last pixel inside, hence the + 1: in a row 200 wide right() is
            // 199, and an item that starts at 98 and is 102 wide still fits.
            if (x > r.x() && x + s.width() > r.right() + 1) {
                x = r.x();
                y += line + _v;
                line = 0;
            }
            if (apply) i->setGeometry(QRect(QPoint(x, y), s));
            x += s.width() + _h;
            // The tallest item so far sets how far the next line moves down, so items of mixed
            // height do not overlap.
            line = std::max(line, s.height());
        }
        return y + line - r.y();
    }
    // In the order they were added, which is also the order on screen; owned by the layout until
    // takeAt hands one out.
    QList<QLayoutItem *> _items;
    int _h, _v;
};

// Writes the alpha first, as Qt style sheets read an eight-digit colour: red at alpha 128 becomes
// #80ff0000. The plain name() would drop the alpha and turn a translucent colour solid.
QString cssColor(const QColor &c) { return c.name(QColor::HexArgb); }

} // namespace

// Looks the key up and lets the entry pick the language at the moment of the call. A key that is
// not in the table comes back as its own text, so a misspelt key shows on screen as the key and
// does not crash. Keys are plain ASCII.
QString tr4(const char *key) {
    const auto &t = viewTexts();
    const auto it = t.find(QString::fromLatin1(key));
    return it == t.end() ? QString::fromLatin1(key) : it->pick();
}

// The index counts from zero and is shown from one: index 2 of 10 gives "Step 3 of 10" in English.
// The spaces around the middle word come from the "of" entry and the one after "Step" from the
// text here.
QString stepCounterText(int index, int count) {
    static const TrainingText step{"Step ", "Paso ", "Etapa ", "Шаг "};
    return step.pick() + QString::number(index + 1) + tr4("of") + QString::number(count);
}

// Turns a bare name into the path of its drawing, so "check" gives assets/training/check.svg;
// callers pass neither folder nor extension.
QString art(const QString &name) {
    // The comma expression runs the registration and yields true for the variable. Since a local
    // static is initialised once, the resource is registered at the first call and before any path
    // is handed out.
    static const bool loaded = (initTrainingArt(), true);
    (void)loaded;
    return QStringLiteral("assets/training/") + name + QStringLiteral(".svg");
}

QColor trainingBackground() { return kit::role(AppColorRole::recessedBackground, kit::pageColor()); }

// Makes the scroll area and the widget inside its viewport transparent, so the page behind shows
// through; qt_scrollarea_viewport is the name Qt itself gives the viewport. The text colour is
// written into the string, so a sheet already set does not follow a later change of colour.
QString trainingScrollSheet() {
    return QStringLiteral(
                   "QScrollArea, QScrollArea > QWidget#qt_scrollarea_viewport > QWidget { background: transparent; } "
                   "QLabel { color: %1; }")
            .arg(kit::textColor().name());
}

// Decides between the two forms of a lesson from the room available. At 1200 by 800 it is wide,
// the content is min(868, 760) = 760 and no top box is kept. At 900 it is still wide, but the
// content is 568. At 600 by 500 it is narrow: the content may use all 600 and the top box is
// min(150, 200) = 150 high.
LessonGeometry lessonGeometry(double width, double height) {
    LessonGeometry g;
    g.wide = width >= 880;
    // The 332 matches the numbers in TrainingLessonLayout::resizeEvent: the panel is 300 wide and
    // 16 from the right edge, and the body starts 16 from the left, so at this width the body ends
    // just where the panel begins. From a width of 1092 up the limit of 760 rules instead. Change
    // the panel's width or inset and this number has to follow.
    g.contentWidth = std::min(g.wide ? width - 332 : width, 760.0);
    g.topBoxHeight = g.wide ? 0 : std::min(height * 0.3, 200.0);
    return g;
}

// Constructing a layout with a parent installs it on that widget, which then owns it. The parent
// must therefore have no layout yet.
QLayout *makeFlowLayout(QWidget *parent, int hSpacing, int vSpacing) {
    return new FlowLayoutImpl(parent, hSpacing, vSpacing);
}

// ---- Contents ----

namespace {
// Keeps a row at least as high as its wrapped label. It is needed where the row is a button, whose
// size does not follow the layout inside it. As a child of the label it is deleted along with it;
// the row pointer is not guarded, so the row must live as long as the label, as it does when the
// label is the row's child.
class RowHeightFollower final : public QObject {
public:
    RowHeightFollower(QWidget *row, QLabel *text, int least, int around)
        : QObject(text), _row(row), _text(text), _least(least), _around(around) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        // The wrapped height depends on the width and the font, and these two events report a
        // change of either. At a resize event the label already has its new width, so width() can
        // be used straight away.
        if (watched == _text && (e->type() == QEvent::Resize || e->type() == QEvent::FontChange)) {
            const int wrapped = _text->heightForWidth(_text->width());
            if (wrapped > 0) _row->setMinimumHeight(std::max(_least, wrapped + _around));
        }
        // The filter only watches: the event goes on to the label, which still has to lay itself
        // out.
        return QObject::eventFilter(watched, e);
    }

private:
    QWidget *_row;
    QLabel *_text;
    int _least, _around;
};
} // namespace

// The label owns the filter, so nothing needs to be kept or removed by the caller. The filter acts
// from the label's next resize on; until then the caller has to give the row a fitting height
// itself.
void followWrappedHeight(QWidget *row, QLabel *text, int least, int around) {
    text->installEventFilter(new RowHeightFollower(row, text, least, around));
}

TrainingContents::TrainingContents(QStringList titles, int current, int reached, std::function<void(int)> onSelect,
                                   QWidget *parent)
    : QWidget(parent) {
    // The name is also the selector of the sheet set below, so the two must change together. The
    // current and the reached index count from zero and are used only while the rows are built.
    // With five steps, current 2 and reached 3, rows 0 and 1 are ticked and can be clicked, row 2
    // is highlighted and shows 3, row 3 shows 4 and can be clicked, and row 4 is grey and
    // disabled.
    setObjectName(QStringLiteral("TrainingContents"));
    // A plain QWidget subclass does not paint a style sheet background or border by itself; this
    // attribute makes it do so.
    setAttribute(Qt::WA_StyledBackground);
    // The selector by name limits the border and the background to the panel. Without it the rules
    // would pass down to every child widget.
    setStyleSheet(QStringLiteral("#TrainingContents { background: %1; border: 1px solid %2; border-radius: 12px; }")
                          .arg(cssColor(trainingBackground()),
                               cssColor(kit::role(AppColorRole::sectionBorder, kit::hintColor()))));
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(1, 1, 1, 1); // inside the border
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("TrainingContentsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // Kept as a member because sizeHint() asks the list, not the scroll area around it, for the
    // height of all rows.
    _list = new QWidget(scroll);
    _list->setObjectName(QStringLiteral("TrainingContentsList"));
    auto *column = new QVBoxLayout(_list);
    column->setContentsMargins(15, 7, 15, 7);
    column->setSpacing(0);
    scroll->setWidget(_list);
    _list->setAutoFillBackground(false); // setWidget turned it on: the panel's colour shows through
    frame->addWidget(scroll);
    QWidget *rowParent = _list;
    const QColor accent = kit::role(AppColorRole::detailPrimaryOrange500, kit::primaryColor());
    for (int i = 0; i < titles.size(); ++i) {
        const bool isCurrent = i == current, reachable = i <= reached;
        // The current step shows its number even once the course is finished (the last step
        // then counts as reached).
        const bool done = i < reached && !isCurrent;
        auto *row = new QPushButton(rowParent);
        row->setObjectName(QStringLiteral("TrainingContentsRow%1").arg(i));
        row->setFlat(true);
        // A screen reader reads the step's title, selected on the current step.
        row->setAccessibleName(titles[i]);
        kit::a11y::setSelected(row, isCurrent);
        // The current step is disabled as well as those not yet reached, so a click cannot open
        // the step that is already open.
        row->setEnabled(reachable && !isCurrent);
        // Reads the state set just above, so it has to come after setEnabled.
        row->setCursor(row->isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        row->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(12);
        auto *marker = new QLabel(row);
        marker->setObjectName(QStringLiteral("TrainingContentsMarker"));
        // The 24 pixel square and the radius of 12 in both sheets below make a circle; a change of
        // one needs a change of the other.
        marker->setFixedSize(24, 24);
        marker->setAlignment(Qt::AlignCenter);
        if (done) {
            marker->setText(QStringLiteral("✓"));
            marker->setFont(kit::kitFont(14, 700));
            marker->setStyleSheet(
                    QStringLiteral("background: %1; color: %2; border-radius: 12px;")
                            .arg(cssColor(accent), cssColor(kit::role(AppColorRole::onAccent, Qt::white))));
        } else {
            marker->setText(QString::number(i + 1));
            marker->setFont(kit::kitFont(14, 500));
            marker->setStyleSheet(
                    QStringLiteral("background: %1; color: %2; border-radius: 12px;")
                            .arg(cssColor(isCurrent ? accent.lighter(170)
                                                    : kit::role(AppColorRole::sectionBorder, kit::hintColor())),
                                 cssColor(isCurrent ? accent
                                                    : kit::role(AppColorRole::textGrey400, kit::hintColor()))));
        }
        // The title is a label because the text of a push button does not wrap. The button's own
        // text stays empty, which is why the accessible name is set by hand. Plain labels leave
        // mouse clicks to their parent, so a click on the title or the marker still reaches the
        // row.
        auto *title = new QLabel(titles[i], row);
        title->setWordWrap(true);
        title->setFont(kit::kitFont(14, isCurrent ? 600 : 400));
        title->setStyleSheet(
                QStringLiteral("color: %1;")
                        .arg(cssColor(reachable ? kit::role(AppColorRole::emphasizedSecondaryText, kit::textColor())
                                                : kit::role(AppColorRole::textGrey400, kit::hintColor()))));
        // Aligned to the top, the marker stays beside the first line when the title wraps to
        // several.
        line->addWidget(marker, 0, Qt::AlignTop);
        line->addWidget(title, 1);
        // A button does not grow with its layout: the row takes the height of its title wrapped
        // at the width the title has (first guessed from the panel's 300: 16 + 24 + 12 + the
        // title + 16, then measured whenever the title is laid out).
        const QFontMetrics fm(title->font());
        // Despite its name this holds a height in pixels, not a number of lines. The width works
        // out at 232, and the 1000 is merely a tall box to wrap in. A title that wraps to a height
        // of 34 gives a row of at least 46, with 12 for the margins of 6 above and below; one of
        // 17 gives the least height of 36.
        const int lines =
                fm.boundingRect(QRect(0, 0, 300 - 16 - 24 - 12 - 16, 1000), Qt::TextWordWrap, titles[i]).height();
        row->setMinimumHeight(std::max(36, lines + 12));
        followWrappedHeight(row, title, 36, 12);
        // The row's index is copied into the handler, so a click reports the position in the list
        // of titles, counted from zero. The panel does not move the highlight itself.
        QObject::connect(row, &QPushButton::clicked, this, [onSelect, i] {
            if (onSelect) onSelect(i);
        });
        column->addWidget(row);
        // Rows are stored in the order of the titles, so a position in this list is the step's
        // index.
        _rows << row;
    }
}

// Gives the height of all the rows plus the one-pixel margin on each side. The hint of a
// QScrollArea is capped, so relying on it would make a long list scroll even where there is room
// for it. TrainingLessonLayout trims this height to the window.
QSize TrainingContents::sizeHint() const { return _list->sizeHint() + QSize(2, 2); }

// ---- Lesson layout ----

TrainingLessonLayout::TrainingLessonLayout(QWidget *step, QWidget *contents, QWidget *parent)
    : QWidget(parent), _step(step), _contents(contents) {
    setObjectName(QStringLiteral("TrainingLessonLayout"));
    // Both widgets become children and are deleted with this one. The step must not be null; the
    // contents may be, and every use of them is guarded. No layout is installed: resizeEvent sets
    // their places by hand, because in the wide form they overlap.
    step->setParent(this);
    if (contents) contents->setParent(this);
}

// Places everything anew from the current size. For a widget of 1216 by 816 the area is 1200 by
// 800: the step takes all of it and the contents lie over its right side at x 892, y 16, 300 wide,
// 16 short of the area's right edge. In a narrow area the contents sit in a box at the top and the
// step starts below it.
void TrainingLessonLayout::resizeEvent(QResizeEvent *) {
    const QRect area = rect().adjusted(8, 0, -8, -16);
    _geometry = lessonGeometry(area.width(), area.height());
    if (auto *page = qobject_cast<TrainingStepPage *>(_step)) page->setProperty("contentWidth", _geometry.contentWidth);
    if (_geometry.wide) {
        _step->setGeometry(area);
        if (_contents) {
            // As high as the rows need, but at most the area less 96: 16 above and 80 below. The
            // 80 keep the panel off the step's action row, which is 68 high with a button of 44
            // and margins of 12 on both sides. In a very low window the limit turns negative, and
            // the max below makes it zero.
            const int h = std::min(_contents->sizeHint().height(), area.height() - 16 - 80);
            _contents->setGeometry(area.right() - 16 - 300 + 1, area.top() + 16, 300, std::max(h, 0));
            // The step covers the same area as a sibling, so the stacking order decides which of
            // the two is seen and gets the clicks.
            _contents->raise();
        }
    } else {
        // For an area of 600 by 500 the box is 150 high: the contents get 568 by 118 inside a
        // margin of 16, and the step starts at 150 with the remaining 350. A box lower than 32
        // gives the contents a height of zero, not a negative one.
        const int top = int(_geometry.topBoxHeight);
        if (_contents)
            _contents->setGeometry(area.left() + 16, area.top() + 16, area.width() - 32, std::max(top - 32, 0));
        _step->setGeometry(area.left(), area.top() + top, area.width(), area.height() - top);
    }
    // The body and the scroll area are found by the object names that the TrainingStepPage
    // constructor sets; renaming them there would silently switch off the limits here. A step of
    // another type gets its place but no limits.
    if (auto *page = qobject_cast<TrainingStepPage *>(_step)) {
        for (QWidget *w : page->findChildren<QWidget *>(QStringLiteral("TrainingStepBody")))
            w->setMaximumWidth(int(_geometry.contentWidth));
        // Beside the contents the step's scroll bar would lie under them and peek out at their
        // rounded corners; the step scrolls with the wheel there.
        for (auto *scroll : page->findChildren<QScrollArea *>(QStringLiteral("TrainingStepScroll")))
            scroll->setVerticalScrollBarPolicy(_geometry.wide && _contents ? Qt::ScrollBarAlwaysOff
                                                                           : Qt::ScrollBarAsNeeded);
    }
}

// ---- Step page ----

TrainingStepPage::TrainingStepPage(LessonPresentation presentation, QWidget *parent)
    : QWidget(parent), _p(std::move(presentation)) {
    // The page is a scrolling body above a row of actions that does not scroll, so the main button
    // stays in view however long the step is.
    setObjectName(QStringLiteral("TrainingStepPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(12);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("TrainingStepScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(trainingScrollSheet());
    // The scroll area stretches its widget to the full viewport, which would clash with a limit on
    // the width. So a holder is stretched instead, and the limited body lies inside it at the
    // left.
    auto *holder = new QWidget;
    auto *holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QWidget(holder);
    inner->setObjectName(QStringLiteral("TrainingStepBody"));
    // Only a starting value: once the page sits in a TrainingLessonLayout, each resize replaces it
    // with the width computed for the window.
    inner->setMaximumWidth(int(_p.contentWidth));
    // The body takes the whole content width (a short question must not narrow its field).
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The body has the stretch and the spacer after it has none, so the body grows first up to its
    // maximum width and the spacer takes the rest. Aligned to the top, a short body does not drift
    // to the middle of the page.
    holderRow->addWidget(inner, 1, Qt::AlignTop);
    holderRow->addStretch(0);
    _body = new QVBoxLayout(inner);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(12);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    _actions = new QWidget(this);
    _actions->setObjectName(QStringLiteral("TrainingStepActions"));
    // An empty layout is installed so that the row has one from the start: setAction empties and
    // deletes the existing layout without testing for null.
    new QHBoxLayout(_actions);
    _actions->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_actions);
}

// Adds to the end of the body, so titles and texts appear in the order of the calls. The label
// starts without a parent and gets the body as its parent when it is added, so the returned
// pointer is for further changes and not for deleting.
QLabel *TrainingStepPage::addTitle(const QString &text) {
    auto *l = new QLabel(text);
    l->setObjectName(QStringLiteral("TrainingStepTitle"));
    l->setWordWrap(true);
    l->setFont(kit::kitFont(24, 600));
    l->setStyleSheet(
            QStringLiteral("color: %1;").arg(cssColor(kit::role(AppColorRole::foregroundText, kit::textColor()))));
    _body->addWidget(l);
    return l;
}

// Works like addTitle but for running text; muted changes the colour alone, not the size or the
// wrapping.
QLabel *TrainingStepPage::addText(const QString &text, bool muted) {
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    l->setFont(kit::kitFont(15, 400));
    l->setStyleSheet(QStringLiteral("color: %1;")
                             .arg(cssColor(muted ? kit::role(AppColorRole::supportingText, kit::hintColor())
                                                 : kit::role(AppColorRole::foregroundText, kit::textColor()))));
    _body->addWidget(l);
    return l;
}

// Rebuilds the whole action row and may be called again whenever the step changes its main action.
// With navigation the row holds Back, the secondary widget, the step counter and the main button;
// without it the main button stands above the secondary widget. Each call replaces the earlier
// widgets, the secondary one included, so pointers from an earlier call must not be kept.
QPushButton *TrainingStepPage::setAction(const QString &label, std::function<void()> action, bool navigation,
                                         QWidget *secondary) {
    QLayout *old = _actions->layout();
    // Spacers and stretches are items without a widget, hence the test before the widget is used.
    // The item itself is deleted in either case.
    while (QLayoutItem *i = old->takeAt(0)) {
        // The call may come from the click of a button in this very row. Deleting that button at
        // once would destroy it in the middle of its own signal, so it goes when control is back
        // in the event loop.
        if (i->widget()) i->widget()->deleteLater();
        delete i;
    }
    // A widget holds one layout at a time: the old one must be gone before a new one can be
    // installed on the row below.
    delete old;
    // An empty action gives a disabled button, so a step can show its main button before it may be
    // used.
    _main = primaryButton(label, std::move(action), _actions);
    _main->setObjectName(QStringLiteral("TrainingMainButton"));
    if (navigation) {
        auto *row = new QHBoxLayout(_actions);
        row->setContentsMargins(0, 12, 0, 12);
        row->setSpacing(12);
        auto *back = new QPushButton(tr4("back"), _actions);
        back->setObjectName(QStringLiteral("TrainingBackButton"));
        back->setFlat(true);
        back->setIcon(QIcon(kit::iconPixmap(art(QStringLiteral("chevron_left")), QSize(20, 20),
                                            kit::role(AppColorRole::emphasizedSecondaryText, kit::textColor()), 2)));
        // On the first step there is nothing to return to; on later ones the button also needs a
        // callback. Otherwise it stays in its place, greyed out, and the row does not shift from
        // step to step.
        back->setEnabled(_p.index > 0 && bool(_p.back));
        back->setFont(kit::kitFont(14, 500));
        back->setCursor(Qt::PointingHandCursor);
        back->setStyleSheet(
                QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 8px; } "
                               "QPushButton:disabled "
                               "{ color: %2; }")
                        .arg(cssColor(kit::role(AppColorRole::emphasizedSecondaryText, kit::textColor())),
                             cssColor(kit::role(AppColorRole::textGrey400, kit::hintColor()))));
        // The handler holds its own copy, so a click runs the callback as it was when the row was
        // built.
        auto backAction = _p.back;
        QObject::connect(back, &QPushButton::clicked, this, [backAction] {
            if (backAction) backAction();
        });
        _backButton = back;
        row->addWidget(back);
        row->addStretch(1);
        // The page takes the widget over: it becomes a child of the row, and the next call of
        // setAction deletes it. A caller that wants it again has to make a new one.
        if (secondary) {
            secondary->setParent(_actions);
            row->addWidget(secondary);
            row->addSpacing(4);
        }
        _counter = new QLabel(stepCounterText(_p.index, _p.count), _actions);
        _counter->setObjectName(QStringLiteral("TrainingStepCounter"));
        _counter->setFont(kit::kitFont(12, 400));
        _counter->setStyleSheet(
                QStringLiteral("color: %1;").arg(cssColor(kit::role(AppColorRole::textGrey500, kit::hintColor()))));
        row->addWidget(_counter);
        row->addSpacing(4);
        // Spare width is shared two to one between the button and the gap after Back, until the
        // button reaches the maximum width set in primaryButton.
        row->addWidget(_main, 2);
    } else {
        auto *col = new QVBoxLayout(_actions);
        col->setContentsMargins(0, 12, 0, 12);
        col->setSpacing(4);
        // Aligned to the left, the button keeps the width of its label, within its limits, and
        // does not fill the column.
        col->addWidget(_main, 0, Qt::AlignLeft);
        if (secondary) {
            secondary->setParent(_actions);
            col->addWidget(secondary, 0, Qt::AlignLeft);
        }
        // The widgets they pointed to are already marked for deletion, and this form of the row
        // makes no new ones, so the members must not keep the old addresses.
        _backButton = nullptr;
        _counter = nullptr;
    }
    return _main;
}

// ---- Controls ----

QPushButton *primaryButton(const QString &label, std::function<void()> action, QWidget *parent) {
    auto *b = new QPushButton(label, parent);
    b->setMinimumHeight(44);
    b->setMaximumWidth(320);
    b->setMinimumWidth(120);
    b->setFont(kit::kitFont(14, 500));
    b->setEnabled(bool(action));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; "
                                    "padding: 8px 16px; } QPushButton:disabled { background: %3; color: %4; }")
                             .arg(cssColor(kit::role(AppColorRole::backgroundPrimaryOrange500, kit::primaryColor())),
                                  cssColor(kit::role(AppColorRole::onAccent, Qt::white)),
                                  cssColor(kit::withOpacity(kit::hintColor(), 0.25)),
                                  cssColor(kit::withOpacity(kit::textColor(), 0.45))));
    // The button is both sender and context, so the connection ends with it. The lambda keeps its
    // own copy of the action; whatever the action refers to has to outlive the button.
    if (action) QObject::connect(b, &QPushButton::clicked, b, [action] { action(); });
    return b;
}

// Follows the same rule as primaryButton for an empty action. The accent stands twice in the sheet
// as %1, and arg() replaces both, so the text and the border always have the same colour.
QPushButton *outlineButton(const QString &label, std::function<void()> action, QWidget *parent) {
    auto *b = new QPushButton(label, parent);
    b->setMinimumHeight(40);
    b->setFont(kit::kitFont(14, 500));
    b->setEnabled(bool(action));
    b->setCursor(Qt::PointingHandCursor);
    const QColor accent = kit::role(AppColorRole::backgroundPrimaryOrange500, kit::primaryColor());
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1; "
                                    "border-radius: 6px; padding: 8px 16px; } QPushButton:disabled { color: %2; "
                                    "border-color: %2; }")
                             .arg(cssColor(accent), cssColor(kit::withOpacity(kit::hintColor(), 0.6))));
    if (action) QObject::connect(b, &QPushButton::clicked, b, [action] { action(); });
    return b;
}

// A chip reports only that it was pressed; chipFlow binds the text to it. Without a callback it is
// disabled.
QPushButton *templateChip(const QString &text, std::function<void()> onTap, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QStringLiteral("TrainingChip"));
    b->setFont(kit::kitFont(13, 400));
    b->setCursor(Qt::PointingHandCursor);
    b->setEnabled(bool(onTap));
    b->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; "
                           "padding: 6px 10px; } QPushButton:hover { border-color: %4; }")
                    .arg(cssColor(kit::role(AppColorRole::chipBackground, kit::surfaceColor())),
                         cssColor(kit::textColor()), cssColor(kit::role(AppColorRole::sectionBorder, kit::hintColor())),
                         cssColor(kit::primaryColor())));
    if (onTap) QObject::connect(b, &QPushButton::clicked, b, [onTap] { onTap(); });
    return b;
}

// Shows one chip per text, wrapped over as many lines as the width needs, and passes the text of
// the pressed chip to onTap.
QWidget *chipFlow(const QStringList &texts, std::function<void(const QString &)> onTap, QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("TrainingChips"));
    QLayout *flow = makeFlowLayout(box, 8, 8);
    // An empty onTap is handed on as an empty function. Wrapping it in the lambda regardless would
    // give each chip a non-empty callback, which would leave it enabled and throw when pressed.
    for (const QString &t : texts)
        flow->addWidget(templateChip(t, onTap ? std::function<void()>([onTap, t] { onTap(t); }) : nullptr, box));
    return box;
}

// Builds a label and one editable row per item. The handlers report the index a row had at this
// moment, so the caller has to build the list again after items are added or removed: with the
// first of three items gone, the old second row would still report 1.
QWidget *draftItemsList(const QStringList &items, const QString &emptyLabel, const QString &filledLabel,
                        std::function<void(int, const QString &)> onChange, std::function<void(int)> onRemove,
                        bool editable, QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("TrainingDraftItems"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);
    // Both labels are shown as given. A count in the filled one has to be put there by the caller,
    // since it is not worked out here.
    auto *label = new QLabel(items.isEmpty() ? emptyLabel : filledLabel, box);
    label->setObjectName(QStringLiteral("TrainingDraftLabel"));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(kit::kitFont(12, 400));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(kit::hintColor())));
    column->addWidget(label);
    for (int i = 0; i < items.size(); ++i) {
        auto *row = new QWidget(box);
        row->setObjectName(QStringLiteral("TrainingDraftItem"));
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(
                QStringLiteral("#TrainingDraftItem { background: %1; border-radius: 6px; }")
                        .arg(cssColor(kit::role(AppColorRole::inputSurfaceBackground, kit::surfaceColor()))));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 4, 4, 4);
        auto *edit = new QLineEdit(items[i], row);
        edit->setAccessibleName(label->text());
        edit->setFrame(false);
        edit->setEnabled(editable);
        edit->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(cssColor(kit::textColor())));
        // The last text passed on, shared with the handler so that it outlives this function and
        // can be changed from a lambda whose captures are constant.
        auto committed = std::make_shared<QString>(items[i]);
        // Pressing Enter and leaving the field can both end an edit, so the same text may arrive
        // twice. After "Buy milk" is changed to "Buy oats", Enter reports the new text once and
        // leaving the field then finds it equal and stops. The stored text is updated before
        // onChange runs, so a second signal raised from inside that call is ignored as well.
        QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, committed, onChange, i] {
            if (edit->text() == *committed) return;
            *committed = edit->text();
            if (onChange) onChange(i, edit->text());
        });
        // A round button with the cross icon: a glyph in its label would be cut by the padding
        // of the plain buttons at every text size.
        auto *remove = new QPushButton(row);
        remove->setObjectName(QStringLiteral("TrainingDraftRemove"));
        remove->setFlat(true);
        remove->setEnabled(editable);
        remove->setFixedSize(28, 28);
        remove->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
        remove->setAccessibleName(kit::loc(QStringLiteral("kit_delete")));
        // The icon is a pixmap painted in one colour and does not recolour itself, so the same
        // lambda paints it now and is registered below for changes of the look.
        auto tint = [remove] {
            remove->setIcon(QIcon(
                    kit::iconPixmap(QStringLiteral("assets/icons/close.svg"), QSize(14, 14), kit::iconColor(), 2.0)));
        };
        tint();
        remove->setIconSize(QSize(14, 14));
        kit::onLookChange(remove, tint);
        remove->setCursor(Qt::PointingHandCursor);
        // The removal waits 100 ms, so onRemove, which may rebuild the list and with it this
        // button, does not run inside the click. An edit that ends because the button takes the
        // focus is reported first. The timer is bound to the button: if the button is gone by
        // then, nothing runs.
        QObject::connect(remove, &QPushButton::clicked, remove, [onRemove, i, remove] {
            QTimer::singleShot(100, remove, [onRemove, i] {
                if (onRemove) onRemove(i);
            });
        });
        line->addWidget(edit, 1);
        line->addWidget(remove);
        column->addWidget(row);
    }
    return box;
}

TrainingInputField::TrainingInputField(QWidget *parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("TrainingInputField"));
    // Tab moves on to the next control, as in a single-line field, instead of inserting a tab
    // character.
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With a fixed vertical policy the field is exactly as high as sizeHint() says, which is how
    // it grows with the text.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(2);
    // The parent layout remembers the hint, so it has to be told that the hint has changed;
    // otherwise the field would keep its old height while the text grows.
    connect(document(), &QTextDocument::contentsChanged, this, [this] { updateGeometry(); });
}

QSize TrainingInputField::sizeHint() const {
    // Between one and three lines of the text as it wraps at the field's width.
    const int lines = std::clamp(int(document()->size().height()), 1, 3);
    const QFontMetricsF fm(document()->defaultFont());
    // In some fonts the line spacing is smaller than ascent plus descent; the larger of the two
    // keeps the last line from being cut.
    const qreal line = std::max(fm.lineSpacing(), fm.ascent() + fm.descent());
    const QMargins m = contentsMargins();
    const int text = int(std::ceil(lines * line + 2 * document()->documentMargin()));
    return {200, std::max(40, text + m.top() + m.bottom() + 2 * frameWidth())};
}

// Enter on the main keys or on the keypad hands the text over and adds no line break. With Shift
// held the key goes on to the base class, which breaks the line.
void TrainingInputField::keyPressEvent(QKeyEvent *e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & Qt::ShiftModifier)) {
        e->accept();
        Q_EMIT submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

// Leaving the field counts as handing the text over, so a typed answer is not lost when the user
// moves on without pressing Enter.
void TrainingInputField::focusOutEvent(QFocusEvent *e) {
    QPlainTextEdit::focusOutEvent(e);
    // The window losing the keyboard or a menu opening is no end of editing; a button (the check
    // mark, a template, the page's own) does its own work with the text as it is.
    const Qt::FocusReason r = e->reason();
    if (r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason || r == Qt::MenuBarFocusReason) return;
    // Qt sets the new focus widget before it sends this event, so focusWidget() already names the
    // widget that receives the keyboard. When there is none, the cast gives null and the
    // submission goes ahead.
    if (qobject_cast<QAbstractButton *>(QApplication::focusWidget())) return;
    // After the focus has settled: handing the text over may draw the question again.
    QTimer::singleShot(0, this, [this] {
        // The focus may have come back before the timer fires, and then editing simply goes on.
        // The timer is bound to the field, so nothing happens if the field has been deleted in the
        // meantime.
        if (!hasFocus()) Q_EMIT submitted();
    });
}

// Another width wraps the text into another number of lines, so the height has to be asked for
// again even though the text is the same.
void TrainingInputField::resizeEvent(QResizeEvent *e) {
    QPlainTextEdit::resizeEvent(e);
    updateGeometry();
}

// A field with a check button that appears once there is something to submit. Enter, a press on
// the button and leaving the field all end in the same handler. The text is passed on as typed:
// trimming is used only to tell whether it is blank, so a receiver that wants no outer spaces has
// to remove them.
QWidget *submitInput(const QString &hint, std::function<void(const QString &)> submit, QWidget *parent, bool enabled) {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("TrainingInput"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *edit = new TrainingInputField(box);
    edit->setPlaceholderText(hint);
    edit->setAccessibleName(hint);
    edit->setEnabled(enabled);
    edit->setStyleSheet(
            QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; "
                           "padding: 6px 6px; } QPlainTextEdit:focus { border: 1px solid %4; }")
                    .arg(cssColor(kit::role(AppColorRole::inputSurfaceBackground, kit::surfaceColor())),
                         cssColor(kit::textColor()),
                         cssColor(kit::role(AppColorRole::sectionBorder, kit::hintColor())),
                         cssColor(kit::role(AppColorRole::primaryForeground, kit::textColor()))));
    auto *ok = new QPushButton(box);
    ok->setObjectName(QStringLiteral("TrainingInputSubmit"));
    ok->setAccessibleName(hint);
    ok->setIcon(QIcon(kit::iconPixmap(art(QStringLiteral("check")), QSize(18, 18), kit::primaryColor(), 2)));
    ok->setFixedSize(40, 40);
    ok->setFlat(true);
    ok->setCursor(Qt::PointingHandCursor);
    // The keyboard stays in the field for the next line.
    ok->setFocusPolicy(Qt::NoFocus);
    // Hidden from the start because the field is empty and no textChanged has come yet.
    ok->setVisible(false);
    ok->setEnabled(enabled);
    // The order matters. The text is copied, the field cleared, and only then submit is called,
    // since it may rebuild the page and delete the field, which is not touched afterwards.
    // Clearing first also prevents a double submission: after "Call home" and Enter, a later loss
    // of focus finds the field empty and returns.
    auto run = [edit, submit] {
        if (edit->text().trimmed().isEmpty()) return;
        const QString text = edit->text();
        edit->clear();
        if (submit) submit(text);
    };
    // Clearing the field in the handler raises this signal too, so the button disappears after
    // each submission without further code. Spaces alone do not bring it up.
    QObject::connect(edit, &QPlainTextEdit::textChanged, ok,
                     [ok, edit] { ok->setVisible(!edit->text().trimmed().isEmpty()); });
    // The box is the context of both connections, so they end when it is deleted, even if the
    // field's signal comes late.
    QObject::connect(edit, &TrainingInputField::submitted, box, run);
    QObject::connect(ok, &QPushButton::clicked, box, run);
    row->addWidget(edit, 1);
    // The button stays level with the first line while the field beside it grows to three.
    row->addWidget(ok, 0, Qt::AlignTop);
    return box;
}

} // namespace vel::training
