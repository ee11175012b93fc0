// "Start with Velora" and "Life strategy": the two step-by-step courses of the Training tab, each
// a lesson layout around its current step, rebuilt from the course's state holder.

#include "screens/training/training_frame.h"
#include "screens/training/training_screens.h"
#include "screens/training/training_players.h"

#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "core/theme/app_color_role.h"
#include "data/services/boards_service/boards_service.h"
#include "data/services/kanban_service/kanban_service.h"
#include "data/services/markers_service/markers_service.h"
#include "data/services/projects_service/projects_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/tasks_service/tasks_service.h"
#include "data/services/training_service/training_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/organisation/organisation_blocs.h"
#include "domain/cubit/training/course_progress_cubit.h"
#include "domain/cubit/training/education_boards_cubits.h"
#include "domain/cubit/training/education_calendar_cubit.h"
#include "domain/cubit/training/education_questions_cubits.h"
#include "domain/cubit/training/training_text.h"
#include "domain/cubit/training/usage_events.h"
#include "domain/cubit/training/video_courses.h"
#include "platform/preferences/preferences_store.h"
#include "screens/calendar/calendar_page.h"
#include "screens/home/app_scope.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/base/base_launch_url.h"
#include "screens/widgets/custom/loaders.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/motion.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/custom_snack_bar.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTimer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace vel::training {

namespace {

// Builds the two lesson courses step by step and maps the Training tab's routes to their screens.
// A screen factory collects the services, creates the course's progress holder and gives
// CourseScreen a function that makes the page of the current step; a new progress state throws the
// old page away and builds the next. Question steps own a second holder for the answers: presses
// and typing go into that holder, its state comes back through a render function that refills one
// column, and the main button writes the answers before moving on. Holders are connected to their
// render before init() starts. What was typed outlives a rebuild of the section through per-type
// static slots and the shared sectionBuiltAgain() flag.
const TrainingText kEducationTitles[] = {
        {"Welcome", "Bienvenida", "Boas-vindas", "Приветствие"},
        {"Brain dump tasks", "Descarga de tareas de la mente", "Tirar tarefas da cabeça", "Выгрузка задач из головы"},
        {"Tasks saved successfully!", "¡Tareas guardadas correctamente!", "Tarefas salvas com sucesso!",
         "Задачи успешно записаны!"},
        {"Setting goals for the year", "Definir objetivos para el año", "Definir metas para o ano",
         "Постановка целей на год"},
        {"Goals board created!", "¡Tablero de objetivos creado!", "Quadro de metas criado!", "Доска с целями создана!"},
        {"Ready-made board templates", "Plantillas de tableros listas", "Modelos prontos de quadros",
         "Готовые шаблоны досок"},
        {"About strategy", "Sobre estrategia", "Sobre estratégia", "Календарь: вид на 12 месяцев - год как на ладони!"},
        {"Effective work secrets", "Secretos del trabajo eficaz", "Segredos do trabalho eficaz",
         "Секреты эффективной работы"},
        {"A ready productivity system", "Sistema de productividad listo", "Sistema de produtividade pronto",
         "Готовая система продуктивности"},
};
// Follows from the title table, which has nine entries, so it is 9. The same number goes to the
// progress holder and to pickAll(), while the step factory names cases 0 to 7 and leaves index 8
// to its default branch. A new title therefore needs its own case too, or the final page shows up
// at two indexes.
constexpr int kEducationSteps = int(std::size(kEducationTitles));

// The three entries match the literal 3 passed to the holder and to pickAll() in
// makeLifeStrategyScreen(), and the three branches of its step factory. Change them together:
// pickAll() reads exactly as many entries as it is told to.
const TrainingText kLifeTitles[] = {
        {"Path to goals", "Camino hacia las metas", "Caminho para metas", "Путь к целям"},
        {"Life strategy", "Estrategia de vida", "Estratégia de vida", "Жизненная стратегия"},
        {"Start acting", "Empezar a actuar", "Começar a agir", "Начать действовать"},
};

// The services the steps work with, as shared pointers. The step functions dereference them
// without a check, so a value must pass complete() before it reaches them. The course factories
// capture a copy, which keeps the services alive as long as a step can still be built.
struct Services {
    std::shared_ptr<PreferencesStore> prefs;
    std::shared_ptr<UserStorage> users;
    std::shared_ptr<BoardsService> boards;
    std::shared_ptr<KanbanService> kanban;
    std::shared_ptr<SyncService> sync;
    std::shared_ptr<MarkersService> markers;
    std::shared_ptr<SettingsService> settings;
    std::shared_ptr<TasksService> tasks;
    std::shared_ptr<ProjectsService> projects;
    std::shared_ptr<TrainingService> batch;
    // Asks isRegistered() before get(), so a service that was not registered leaves a null pointer
    // behind instead of being requested. Nothing is reported here; complete() turns the gap into a
    // yes or no.
    static Services fromLocator() {
        auto &l = locator();
        Services s;
        if (l.isRegistered<PreferencesStore>()) s.prefs = l.get<PreferencesStore>();
        if (l.isRegistered<UserStorage>()) s.users = l.get<UserStorage>();
        if (l.isRegistered<BoardsService>()) s.boards = l.get<BoardsService>();
        if (l.isRegistered<KanbanService>()) s.kanban = l.get<KanbanService>();
        if (l.isRegistered<SyncService>()) s.sync = l.get<SyncService>();
        if (l.isRegistered<MarkersService>()) s.markers = l.get<MarkersService>();
        if (l.isRegistered<SettingsService>()) s.settings = l.get<SettingsService>();
        if (l.isRegistered<TasksService>()) s.tasks = l.get<TasksService>();
        if (l.isRegistered<ProjectsService>()) s.projects = l.get<ProjectsService>();
        if (l.isRegistered<TrainingService>()) s.batch = l.get<TrainingService>();
        return s;
    }
    // True once all ten pointers are set. Both courses ask for the full set, although the life
    // strategy steps use just the preferences, users, projects and sync, so one absent service
    // closes both screens.
    bool complete() const {
        return prefs && users && boards && kanban && sync && markers && settings && tasks && projects && batch;
    }
};

// Looked up again at each use rather than stored, because there may be no current scope, and then
// the result is null. The brain dump reads null as a disabled button and a press without effect;
// the life strategy questions then leave their button without a handler.
AddTaskBloc *appAddTask() {
    AppScope *scope = AppScope::current();
    return scope ? scope->addTask : nullptr;
}

// Whether the focus is inside w (a rebuild then gives it back to the new input).
bool holdsFocus(const QWidget *w) {
    // focusWidget() is null while no widget of the application has the focus. isAncestorOf() does
    // not count a widget as its own ancestor, so w itself needs the separate comparison.
    const QWidget *f = QApplication::focusWidget();
    return f && (f == w || w->isAncestorOf(f));
}
// The newest field: the ones of the previous render are still children until their deferred delete.
void focusInput(QWidget *w) {
    const QList<TrainingInputField *> fields = w->findChildren<TrainingInputField *>();
    if (!fields.isEmpty()) fields.last()->setFocus();
}

// Empties a layout together with its widgets. Widgets go through deleteLater(), because a render
// is often started by a signal of one of these very widgets, such as a chip or an input, which
// must survive until its handler has returned. Until then the old widgets remain children of their
// parent, so a search by type still finds them.
void clearLayout(QLayout *layout) {
    while (QLayoutItem *i = layout->takeAt(0)) {
        if (QWidget *w = i->widget()) w->deleteLater();
        if (QLayout *l = i->layout()) {
            // A nested layout is its own layout item, so its contents are cleared first and the
            // delete below then frees the layout itself. For a widget, that delete frees just the
            // wrapper item and leaves the widget to its deferred delete.
            clearLayout(l);
        }
        delete i;
    }
}

// Font and colour are read once, when the label is made. A later change of look reaches it by the
// label being built again.
QLabel *accentLabel(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("TrainingAccentLabel"));
    l->setFont(kit::kitFont(13, 600));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(kit::primaryColor().name()));
    return l;
}

QWidget *lampHint(const QString &text, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto *icon = new kit::SvgIcon(art(QStringLiteral("lamp")), QSize(18, 18), row);
    icon->setTint(kit::primaryColor());
    auto *label = new QLabel(text, row);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(kit::hintColor().name()));
    h->addWidget(icon);
    h->addWidget(label, 1);
    return row;
}

// Joins the configured media origin and a path; without an origin the result is empty, and callers
// pass that empty string on to the player. The path is appended as it stands, so it must begin
// with a slash, consist of Latin-1 characters and already be percent-encoded.
QString lessonVideo(const char *path) {
    const QString origin = TrainingConfig::current().mediaOrigin;
    return origin.isEmpty() ? QString() : origin + QString::fromLatin1(path);
}

// ---- The steps ----

using NextAction = std::function<void()>;

// The chat-bot cards: side by side with equal widths from 520 px, else one under the other.
class SocialCards final : public QWidget {
public:
    // Starts as a row whatever the width; the first resize event corrects the direction before it
    // matters.
    explicit SocialCards(QWidget *parent) : QWidget(parent), _box(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
        setObjectName(QStringLiteral("TrainingSocialCards"));
        _box->setContentsMargins(0, 0, 0, 0);
        _box->setSpacing(16);
    }
    // The same stretch factor for both cards is what makes them share the row evenly, however long
    // their names are.
    void add(QWidget *card) { _box->addWidget(card, 1); }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        // At a width of 519 the cards are stacked, at 520 they stand side by side. The direction
        // is set only when it differs, so an ordinary resize does not invalidate the layout again.
        const auto direction = width() < 520 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        if (_box->direction() != direction) _box->setDirection(direction);
    }

private:
    QBoxLayout *_box;
};

// A page without a holder: it is filled once and has nothing to redraw. The stretch goes in after
// the last card so that spare height collects below the content, and next is moved into the page's
// action at the very end, after which the local copy must not be used.
TrainingStepPage *stepWelcome(const LessonPresentation &p, NextAction next) {
    auto *page = new TrainingStepPage(p);
    page->addTitle(tr4("welcome_title"));
    page->addText(tr4("welcome_text"));
    page->body()->addWidget(new TrainingVideoPlayer(
            lessonVideo(
                    "/1%D0%B2%D0%B8%D0%B4%D0%B5%D0%BE_%D0%BE%D0%BD%D0%B1%D0%BE%D1%80%D0%B4%D0%B8%D0%BD%D0%B3%D0%B0.mp4"),
            art(QStringLiteral("preview_education")), page));
    page->addText(tr4("welcome_bots"));
    auto *cards = new SocialCards(page);
    auto social = [&](const char *key, const QString &icon, const QString &link) {
        auto *b = new QPushButton(cards);
        b->setObjectName(QStringLiteral("TrainingSocialCard"));
        b->setMinimumHeight(56);
        b->setCursor(Qt::PointingHandCursor);
        b->setAccessibleName(tr4(key));
        if (link.isEmpty()) b->setToolTip(tr4("bot_missing"));
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                 .arg(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()).name(),
                                      kit::role(AppColorRole::sectionBorder, kit::hintColor()).name()));
        // The button gets a layout of its own instead of a text and an icon, because a QPushButton
        // cannot wrap its text. The accessible name is therefore set by hand above: the button's
        // own text stays empty.
        auto *line = new QHBoxLayout(b);
        line->setContentsMargins(14, 8, 14, 8);
        line->setSpacing(12);
        line->addWidget(new kit::SvgIcon(icon, QSize(28, 28), b));
        auto *label = new QLabel(tr4(key), b);
        label->setFont(kit::kitFont(15, 500));
        // Two cards share a row: at a large text size a name takes a second line.
        label->setWordWrap(true);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(label, 1);
        auto *arrow = new kit::SvgIcon(art(QStringLiteral("arrow_right")), QSize(18, 18), b);
        arrow->setTint(kit::hintColor());
        line->addWidget(arrow);
        // Icon, label and arrow lie on top of the button. They let the mouse through so that
        // pressing, hovering and the tooltip work over the whole card and not just in the gaps
        // between them. The loop has to run after the last child was added.
        for (auto *w : b->findChildren<QWidget *>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A bot without its address shows greyed and tells why on hover. Pressed, a bot whose
        // link cannot be opened (none configured, no browser, no messenger) says so with the
        // no-internet dialog; the lesson stays as it is.
        if (link.isEmpty()) {
            // The effect fades the button with everything in it, and setGraphicsEffect() hands its
            // ownership to the button. The button itself stays enabled, since a disabled one would
            // not emit the click handled below.
            auto *veil = new QGraphicsOpacityEffect(b);
            veil->setOpacity(0.45);
            b->setGraphicsEffect(veil);
            QObject::connect(b, &QPushButton::clicked, b, [b] {
                kit::showErrorDialog(b, kit::loc(QStringLiteral("kit_close")),
                                     kit::loc(QStringLiteral("pk_no_internet_body")),
                                     kit::loc(QStringLiteral("pk_no_internet_title")));
            });
        } else {
            // The link is captured by value: it is a parameter of the social lambda and is gone by
            // the time the card is pressed.
            QObject::connect(b, &QPushButton::clicked, b, [b, link] { kit::baseLaunchUrl(b, link); });
        }
        cards->add(b);
    };
    social("telegram_bot", art(QStringLiteral("telegram")), TrainingConfig::current().telegramBot);
    social("max_bot", art(QStringLiteral("max")), TrainingConfig::current().maxBot);
    page->body()->addWidget(cards);
    page->body()->addStretch(1);
    page->setAction(tr4("next"), std::move(next));
    return page;
}

// The shared shape of the pages that mostly explain something. Pieces that are not wanted are left
// out by their argument: an empty preview drops the player, a null extra or after drops that
// block, an empty next leaves the page without an action. The order is fixed as title, text,
// video, extra, closing text. A widget passed as extra may come without a parent; adding it to the
// body gives it one.
TrainingStepPage *stepInfo(const LessonPresentation &p, const char *title, const char *text, const char *after,
                           const QString &video, const QString &preview, NextAction next, QWidget *extra = nullptr) {
    auto *page = new TrainingStepPage(p);
    page->addTitle(tr4(title));
    page->addText(tr4(text));
    if (!preview.isEmpty()) page->body()->addWidget(new TrainingVideoPlayer(video, preview, page));
    if (extra) page->body()->addWidget(extra);
    if (after) page->addText(tr4(after));
    page->body()->addStretch(1);
    // next is tested before it is moved. The last page of the first course passes an empty
    // function and so gets no main button from here.
    if (next) page->setAction(tr4("next"), std::move(next));
    return page;
}

// Rebuilds the page from every state of a holder the page owns. The holder keeps its listeners,
// so the listener holds it weakly: a listener that owned it too would keep both for ever.
template <class H, class State>
void rebuildFromOwned(const std::shared_ptr<H> &holder, QObject *page,
                      std::function<void(const std::shared_ptr<H> &, const State &)> render) {
    std::weak_ptr<H> held = holder;
    // lock() turns the weak pointer into an owning one for the length of the render, so the holder
    // cannot go away in the middle of it. Once the page has let go of its holder, a late state is
    // simply dropped. The render functions receive the holder as a parameter for the same reason
    // and must not capture the page's own pointer.
    kit::rebuildOnState<State>(*holder, page, [held, render](const State &st) {
        if (auto h = held.lock()) render(h, st);
    });
}

// The holder of a step holding what the user wrote, per kind of step: a page built in its place
// (the section built again in a new look or language) goes on with what was written.
template <class Holder>
std::weak_ptr<Holder> &shownHolder() {
    // A static inside a function template exists once per Holder type, so the brain dump, the
    // goals and the life strategy questions do not overwrite one another. Being weak, the slot
    // does not lengthen the life of the holder it points to.
    static std::weak_ptr<Holder> shown;
    return shown;
}
template <class Holder>
using HolderState = std::decay_t<decltype(std::declval<const Holder &>().state())>;
// What that holder held when its page went before the page built in its place came (the page
// owns its holder, so the holder goes with it).
template <class Holder>
std::optional<HolderState<Holder>> &carriedState() {
    // Holds a copy of the state, not the holder, and so outlives the page. The next
    // goOnFromShown() for the same type either takes it over or throws it away.
    static std::optional<HolderState<Holder>> carried;
    return carried;
}
// Keeps the holder as long as the page (whatever order the page's children go in): a page that
// goes to be built again passes on what was written there.
template <class Holder>
class CarryOnRebuild final : public QObject {
public:
    // Being a child of the page ties this object's end to the page's. Its own shared pointer makes
    // sure that the state can still be read in the destructor, even if the page's other owner of
    // the holder was destroyed first.
    CarryOnRebuild(QObject *page, std::shared_ptr<Holder> holder) : QObject(page), _holder(std::move(holder)) {}
    ~CarryOnRebuild() override {
        // The flag must already be set when the old page is destroyed. Without it the page is
        // leaving for good and its text is not kept.
        if (sectionBuiltAgain()) carriedState<Holder>() = _holder->state();
    }

private:
    std::shared_ptr<Holder> _holder;
};

// `holder` is owned by `page` (ownHolder), made before this is called.
template <class Holder>
void goOnFromShown(QWidget *page, const std::shared_ptr<Holder> &holder) {
    // The old and the new page can overlap or not. If the old one is still there, its holder is
    // reached through shownHolder() and its present state is copied. If it was destroyed first,
    // the slot has expired and the copy left by CarryOnRebuild is used instead.
    if (sectionBuiltAgain()) {
        if (const auto before = shownHolder<Holder>().lock(); before && before != holder)
            holder->carryOver(before->state());
        else if (carriedState<Holder>()) holder->carryOver(*carriedState<Holder>());
    }
    // Cleared even when nothing was taken over, so that text from an earlier rebuild cannot turn
    // up in a page opened much later.
    carriedState<Holder>().reset();
    // The flag is used up here. An old page destroyed after this point no longer writes a carried
    // state, which is right because its state has just been copied. Registering the new holder
    // comes after the comparison above, which needs the previous one.
    sectionBuiltAgain() = false;
    shownHolder<Holder>() = holder;
    new CarryOnRebuild<Holder>(page, holder);
    // A page that goes for good (the course left, the window closed) passes nothing on.
    QObject::connect(page, &QObject::destroyed, [held = std::weak_ptr<Holder>(holder)] {
        // During a rebuild the slot is left alone, because the page that follows still has to look
        // at it.
        if (sectionBuiltAgain()) return;
        // If a newer page has registered its holder in the meantime, the two pointers differ and
        // the slot stays with the newer one. With no newer page the slot is emptied.
        if (shownHolder<Holder>().lock() == held.lock()) shownHolder<Holder>().reset();
    });
}

// What is typed and not yet handed over stays in the field while the question is drawn again (a
// template picked, a line edited); another question starts with an empty field.
class UnsentInput {
public:
    // Before the question is drawn again: the text of the field on screen, when it is the same
    // question.
    QString take(QWidget *within, int question) {
        // Must run before the new field is made, because the last field found has to be the one on
        // screen. With "milk" typed in question 2, drawing question 2 again returns "milk"; moving
        // to question 3 returns an empty string, as 2 and 3 differ, and remembers 3 for the next
        // call.
        QString out;
        const QList<TrainingInputField *> fields = within->findChildren<TrainingInputField *>();
        if (question == _question && !fields.isEmpty()) out = fields.last()->text();
        _question = question;
        return out;
    }
    // The second half of take(): runs after the new field was added and then fills the last one
    // found. An empty text changes nothing, so a field is not touched without need. The cursor
    // goes to the end so that typing continues where it stopped.
    static void restore(QWidget *within, const QString &text) {
        const QList<TrainingInputField *> fields = within->findChildren<TrainingInputField *>();
        if (text.isEmpty() || fields.isEmpty()) return;
        TrainingInputField *f = fields.last();
        f->setText(text);
        f->moveCursor(QTextCursor::End);
    }

private:
    // The question drawn last. -1 means that none was drawn yet, and callers pass -1 as well while
    // they show a loading or error message, so text does not pass from a question into such a
    // message or back.
    int _question = -1;
};

// One assignee of the brain dump's last question: the address (with its error under it), the
// name and the assignment, each with a clear button while it holds text. The form keeps what it
// shows in step with its own fields, so typing never builds it again.
class AssigneeForm final : public QWidget {
public:
    // How the form reports to its owner. An empty function is allowed and is skipped. The form
    // itself knows nothing of the holder or of its own row number there.
    struct Hooks {
        std::function<void()> remove;
        std::function<void(const QString &)> emailChanged, nameChanged, taskChanged;
    };
    // row gives the starting texts and nothing more; from then on the line edits hold the truth.
    // login is compared with the typed address to refuse the user's own. showErrors is shared by
    // the forms of the question, so one press can reveal the errors of them together.
    AssigneeForm(int index, const BrainDumpAssignee &row, QString login, std::shared_ptr<bool> showErrors,
                 bool removable, Hooks hooks, QWidget *parent)
        : QWidget(parent), _login(std::move(login)), _showErrors(std::move(showErrors)), _hooks(std::move(hooks)) {
        setObjectName(QStringLiteral("TrainingAssigneeForm"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#TrainingAssigneeForm { background: %1; border-radius: 12px; }")
                              .arg(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()).name()));
        auto *form = new QVBoxLayout(this);
        form->setContentsMargins(12, 8, 12, 12);
        form->setSpacing(8);
        auto *head = new QHBoxLayout;
        // Rows are counted from 0 in the holder and from 1 on screen: index 0 reads as number 1.
        head->addWidget(new QLabel(tr4("assignee") + QString::number(index + 1), this), 1);
        _trash = new QPushButton(this);
        _trash->setObjectName(QStringLiteral("TrainingAssigneeRemove"));
        _trash->setAccessibleName(kit::loc(QStringLiteral("kit_delete")));
        _trash->setFlat(true);
        _trash->setEnabled(removable);
        connect(_trash, &QPushButton::clicked, this, [this] {
            if (_hooks.remove) _hooks.remove();
        });
        head->addWidget(_trash);
        form->addLayout(head);
        _email = field(QStringLiteral("TrainingAssigneeEmail"), QStringLiteral("Email"), row.email);
        // Added with an empty icon to reserve the place. refresh() supplies the picture, because
        // its colour depends on the error, the focus and the text.
        _mailIcon = _email->addAction(QIcon(), QLineEdit::LeadingPosition);
        _email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
        form->addWidget(_email);
        _error = new QLabel(this);
        _error->setObjectName(QStringLiteral("TrainingAssigneeError"));
        _error->setWordWrap(true);
        _error->hide();
        form->addWidget(_error);
        _name = field(QStringLiteral("TrainingAssigneeName"), tr4("name"), row.name);
        _personIcon = _name->addAction(QIcon(), QLineEdit::LeadingPosition);
        form->addWidget(_name);
        _task = field(QStringLiteral("TrainingAssigneeTask"), tr4("assignment"), row.taskTitle);
        form->addWidget(_task);

        // Cyrillic letters never belong in an address: they are dropped as they are typed, from
        // the field and from what is kept alike.
        connect(_email, &QLineEdit::textEdited, this, [this](const QString &typed) {
            static const QRegularExpression cyr(QStringLiteral("[А-Яа-яЁё]"));
            QString t = typed;
            if (t.contains(cyr)) {
                // The cursor moves left by the number of dropped letters before it. With two Latin
                // letters, a Cyrillic one just typed after them and two more behind, the cursor
                // stands at 3, one letter is dropped to its left, and it ends at 2. It has to be
                // worked out before setText(), which moves the cursor to the end.
                const int cursor = _email->cursorPosition() - int(t.left(_email->cursorPosition()).count(cyr));
                t.remove(cyr);
                // setText() does not emit textEdited, so this handler does not call itself again.
                _email->setText(t);
                _email->setCursorPosition(cursor);
            }
            // The error hides while the address is typed again.
            _touched = false;
            // The holder receives the cleaned text, the same as the field shows, and before
            // refresh() so that both agree when the form is redrawn.
            if (_hooks.emailChanged) _hooks.emailChanged(t);
            refresh();
        });
        connect(_email, &QLineEdit::returnPressed, this, [this] {
            // Enter counts as being done with the address, so its error may show. The mark is set
            // before refresh() and before the focus moves on, and it is dropped again at the next
            // edit.
            _touched = true;
            refresh();
            _name->setFocus(Qt::TabFocusReason);
        });
        connect(_name, &QLineEdit::textEdited, this, [this](const QString &t) {
            if (_hooks.nameChanged) _hooks.nameChanged(t);
            refresh();
        });
        connect(_name, &QLineEdit::returnPressed, this, [this] { _task->setFocus(Qt::TabFocusReason); });
        connect(_task, &QLineEdit::textEdited, this, [this](const QString &t) {
            if (_hooks.taskChanged) _hooks.taskChanged(t);
            refresh();
        });
        // A cleared address is treated like an edited one: the mark goes, so that no error flashes
        // up at the next letter, and the holder is told about the empty text.
        onClear(_email, [this] {
            _touched = false;
            if (_hooks.emailChanged) _hooks.emailChanged(QString());
        });
        onClear(_name, [this] {
            if (_hooks.nameChanged) _hooks.nameChanged(QString());
        });
        onClear(_task, [this] {
            if (_hooks.taskChanged) _hooks.taskChanged(QString());
        });
        // Focus changes are not signalled by QLineEdit, so the form watches its three fields
        // through eventFilter().
        for (QLineEdit *e : {_email, _name, _task}) e->installEventFilter(this);
        kit::onLookChange(this, [this] { refresh(); });
        // Has to stay the last step: refresh() uses the three fields, the error label, the bin and
        // both icon actions, and the pointers are null until they were created above.
        refresh();
    }

    QLineEdit *email() const { return _email; }
    QLabel *error() const { return _error; }
    bool touched() const { return _touched; }

    // The message under the address, or none: shown once the address was left or sent with
    // Enter, or a press asked for the errors, and only for an address that is not empty.
    QString errorText() const {
        // Blanks around the address do not count, so a field with just spaces shows no error.
        // "ann" stays without a message while it is typed and is reported as invalid after Enter;
        // the user's own address passes the first check and is caught by the second.
        const QString mail = _email->text().trimmed();
        if (mail.isEmpty() || !(_touched || *_showErrors)) return {};
        // A throwaway row with just the address, made to apply the same checks the holder's rows
        // have.
        const BrainDumpAssignee row{mail, QString(), QString()};
        if (!row.isEmailValid()) return tr4("invalid_email");
        if (row.isCurrentUserEmail(_login)) return tr4("other_email");
        return {};
    }

    // Derives everything visible from the texts, the focus, _touched and *_showErrors, and writes
    // nothing back to the holder. It can therefore be called from any handler, as often as needed,
    // once its inputs have been updated.
    void refresh() {
        const QString error = errorText();
        _error->setText(error);
        _error->setVisible(!error.isEmpty());
        const QColor red = kit::role(AppColorRole::detailPrimaryRed500, QColor(0xDC, 0x26, 0x26));
        const QColor grey = kit::hintColor();
        const QColor strong = kit::role(AppColorRole::primaryForeground, kit::textColor());
        _error->setStyleSheet(QStringLiteral("color: %1;").arg(red.name()));
        // Red as soon as there is an error, grey for an empty field without the focus, otherwise
        // the strong colour. The error is tested first, so it wins over the focus.
        const QColor mailTint = !error.isEmpty() ? red
                : (!_email->hasFocus() && _email->text().isEmpty()) ? grey
                                                                    : strong;
        _mailIcon->setIcon(icon(QStringLiteral("assets/icons/mail20x20.svg"), mailTint));
        const bool nameUsed = _name->hasFocus() || !_name->text().isEmpty();
        _personIcon->setIcon(icon(QStringLiteral("assets/icons/user.svg"), nameUsed ? strong : grey));
        // The bin turns red once address, name and task all hold text, valid or not. It is a
        // colour alone; whether it can be pressed was decided in the constructor.
        const bool full = !_email->text().isEmpty() && !_name->text().isEmpty() && !_task->text().isEmpty();
        _trash->setIcon(icon(art(QStringLiteral("trash")), full ? red : grey));
        for (QLineEdit *e : {_email, _name, _task}) {
            const bool wrong = e == _email && !error.isEmpty();
            const QColor fill = wrong ? kit::role(AppColorRole::assigneeFormFill, kit::withOpacity(red, 0.12))
                                      : kit::role(AppColorRole::insetSurfaceBackground, trainingBackground());
            e->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid transparent; "
                                            "border-radius: 8px; padding: 0 6px; } "
                                            "QLineEdit:focus { border: 1px solid %3; }")
                                     .arg(fill.name(QColor::HexArgb), kit::textColor().name(), strong.name()));
        }
        // The clear buttons in the look's icon colour.
        for (QLineEdit *e : {_email, _name, _task})
            if (QAction *a = clearAction(e)) a->setIcon(icon(QStringLiteral("assets/icons/close.svg"), grey));
    }

    // Every form of the question, after the press or a typed address changed what they show.
    static void refreshAll(QWidget *within) {
        // The class has no Q_OBJECT macro, so findChildren() cannot look for it by type. It
        // searches by the object name set in the constructor and confirms the type with
        // dynamic_cast; a changed name would make this loop find nothing. Forms waiting for their
        // deferred delete may be refreshed too.
        for (QWidget *w : within->findChildren<QWidget *>(QStringLiteral("TrainingAssigneeForm")))
            if (auto *f = dynamic_cast<AssigneeForm *>(w)) f->refresh();
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        // Leaving a filled address field makes its error visible; leaving an empty one does not.
        // _touched has to be set before the refresh() below, which reads it. The filter returns
        // false throughout, so the field still handles the event itself.
        if (e->type() == QEvent::FocusOut && o == _email && !_email->text().trimmed().isEmpty()) _touched = true;
        if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) refresh();
        return false;
    }

private:
    // Enabling the clear button here also creates the action that onClear() and refresh() look up
    // afterwards, so it has to happen before either of them runs.
    QLineEdit *field(const QString &name, const QString &hint, const QString &value) {
        auto *e = new QLineEdit(value, this);
        e->setObjectName(name);
        e->setPlaceholderText(hint);
        e->setAccessibleName(hint);
        e->setMinimumHeight(40);
        e->setClearButtonEnabled(true);
        return e;
    }
    // The clear button empties the field and then tells the holder.
    void onClear(QLineEdit *e, std::function<void()> cleared) {
        // Without a clear action nothing is connected. The order inside matters: the field is
        // emptied, then the holder is told, then the form is redrawn from the empty text.
        if (QAction *a = clearAction(e))
            connect(a, &QAction::triggered, this, [this, e, cleared] {
                e->clear();
                cleared();
                refresh();
            });
    }
    static QAction *clearAction(QLineEdit *e) {
        // This is the object name Qt itself gives to the clear button's action. Should it not be
        // found, the result is null, which both users of this function check.
        return e->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"));
    }
    static QIcon icon(const QString &asset, const QColor &tint) {
        return QIcon(kit::iconPixmap(asset, QSize(18, 18), tint, 2));
    }

    QString _login;
    // One flag for the whole question, owned together with the page's handlers. A press of the
    // main button sets it; typing an address or a task clears it.
    std::shared_ptr<bool> _showErrors;
    Hooks _hooks;
    QPushButton *_trash = nullptr;
    QLineEdit *_email = nullptr, *_name = nullptr, *_task = nullptr;
    QAction *_mailIcon = nullptr, *_personIcon = nullptr;
    QLabel *_error = nullptr;
    // This form's own reason to show an error, apart from the shared flag: set by Enter or by
    // leaving a filled address, reset by an edit or the clear button.
    bool _touched = false;
};

// The brain dump: nine questions whose lines become tasks (the ninth: assignments).
TrainingStepPage *stepBrainDump(const LessonPresentation &p, const Services &s, NextAction next) {
    auto *page = new TrainingStepPage(p);
    auto cubit = ownHolder(page, std::make_shared<BrainDumpCubit>(s.prefs, *s.users));
    // Takes over earlier answers before the render is connected at the end of this function, so
    // the page is drawn from the carried state.
    goOnFromShown(page, cubit);
    auto *dyn = new QWidget(page);
    auto *col = new QVBoxLayout(dyn);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    page->body()->addWidget(dyn);
    page->body()->addStretch(1);
    // These three live behind shared pointers because the render function is copied and its calls
    // must see the same values. lastKey starts empty, while a real key contains separators, so the
    // first state builds the page in full.
    auto showErrors = std::make_shared<bool>(false);
    auto lastKey = std::make_shared<QString>();
    auto unsent = std::make_shared<UnsentInput>();
    // mainButton() may be null before an action was set. Besides a state that can be submitted,
    // the button needs a place to send the tasks to.
    auto updateButton = [page](const BrainDumpState &st) {
        if (page->mainButton()) page->mainButton()->setEnabled(st.canSubmit() && appAddTask() != nullptr);
    };
    // The parameter named cubit hides the page's pointer of the same name, so [=] does not capture
    // the owning one. Renaming the parameter while the body still says cubit would store the
    // holder in its own listener, which rebuildFromOwned() is there to avoid.
    auto render = [=](const std::shared_ptr<BrainDumpCubit> &cubit, const BrainDumpState &st) {
        // Typing into a form never builds the page again (the field being typed into stays): the
        // errors show and hide in place.
        const QString key = QStringLiteral("%1|%2|%3")
                                    .arg(st.currentSubstepIndex)
                                    .arg(st.isAssignment() ? st.assignees.size() : -1)
                                    .arg(st.isAssignment() ? QString() : st.taskInputs.value(st.currentSubstepIndex));
        // The key names what makes a rebuild necessary. Question index 2 with the text "Buy milk"
        // gives "2|-1|Buy milk"; the assignments with two rows give "8|2|". Typing into a row
        // leaves "8|2|" as it is and updates just the button, while a third row gives "8|3|" and
        // builds the forms again.
        if (key == *lastKey) {
            updateButton(st);
            return;
        }
        *lastKey = key;
        // Focus and typed text are both read before the column is emptied and refilled; afterwards
        // the newest field would be the new, empty one.
        const bool refocus = holdsFocus(dyn);
        const QString unsentText = unsent->take(dyn, st.currentSubstepIndex);
        clearLayout(col);
        const BrainDumpConfig &c = st.currentConfig();
        col->addWidget(accentLabel(tr4("question") + QString::number(c.index + 1) + QStringLiteral("/9"), dyn));
        auto *title = new QLabel(c.title, dyn);
        title->setWordWrap(true);
        title->setFont(kit::kitFont(24, 600));
        col->addWidget(title);
        auto *sub = new QLabel(c.subtitle, dyn);
        sub->setWordWrap(true);
        col->addWidget(sub);
        if (st.isAssignment()) {
            const QString login = cubit->currentUserEmail();
            for (int i = 0; i < st.assignees.size(); ++i) {
                AssigneeForm::Hooks hooks;
                // The row number is captured by value. It stays correct because adding or removing
                // a row changes the key, and the forms are then built again with fresh numbers.
                hooks.remove = [cubit, i] { cubit->removeAssignee(i); };
                hooks.emailChanged = [cubit, i, dyn, showErrors](const QString &t) {
                    // Typing an address hides the errors a refused press showed.
                    if (*showErrors) {
                        *showErrors = false;
                        // The flag is lowered first, so this pass hides the messages in the other
                        // forms too. A form whose own address was left or confirmed keeps its
                        // message.
                        AssigneeForm::refreshAll(dyn);
                    }
                    cubit->updateAssigneeEmail(i, t);
                };
                hooks.nameChanged = [cubit, i](const QString &t) { cubit->updateAssigneeName(i, t); };
                hooks.taskChanged = [cubit, i, dyn, showErrors](const QString &t) {
                    if (*showErrors) {
                        *showErrors = false;
                        AssigneeForm::refreshAll(dyn);
                    }
                    cubit->updateAssigneeTaskTitle(i, t);
                };
                // The last remaining row cannot be removed: its bin is enabled from two rows on.
                col->addWidget(new AssigneeForm(i, st.assignees[i], login, showErrors, st.assignees.size() > 1,
                                                std::move(hooks), dyn));
            }
            auto *add = outlineButton(
                    QStringLiteral("+  ") + tr4("add_assignee"), [cubit] { cubit->addAssignee(); }, dyn);
            add->setObjectName(QStringLiteral("TrainingAddAssignee"));
            col->addWidget(add);
        } else {
            col->addWidget(lampHint(tr4("tap_template"), dyn));
            col->addWidget(chipFlow(
                    c.templates, [cubit](const QString &t) { cubit->addTemplateLine(t); }, dyn));
            col->addWidget(submitInput(
                    tr4("enter_text"), [cubit](const QString &t) { cubit->addTaskInput(t); }, dyn));
            const QStringList lines = st.currentTaskLines();
            // In Russian a word comes before the number, in the other languages the text begins
            // with the number, so the sentence is put together in two ways.
            const QString filled = currentLanguage() == QLatin1String("ru")
                    ? tr4("added_prefix_ru") + QString::number(lines.size()) + tr4("tasks_added")
                    : QString::number(lines.size()) + tr4("tasks_added");
            col->addWidget(draftItemsList(
                    lines, tr4("tasks_empty"), filled,
                    [cubit](int i, const QString &t) { cubit->updateTaskLine(i, t); },
                    [cubit](int i) { cubit->removeTaskLine(i); }, true, dyn));
        }
        // Creating is tested first, so its label wins whatever kind of question is shown.
        const QString label = st.isCreating ? tr4("creating")
                : st.isAssignment()         ? tr4("create_assignments")
                                            : tr4("create_tasks");
        // Made without a parent and handed to the page with setAction() below.
        auto *skip = new QPushButton(tr4("skip"));
        skip->setObjectName(QStringLiteral("TrainingSkipButton"));
        skip->setFlat(true);
        QObject::connect(skip, &QPushButton::clicked, page, [next] {
            if (next) next();
        });
        page->setAction(
                label,
                [page, cubit, next, showErrors, dyn] {
                    // Asked again at the press, since the scope may have changed after the button
                    // was enabled.
                    AddTaskBloc *addTask = appAddTask();
                    if (!addTask) return;
                    // A copy taken before anything is created: the question of whether this was
                    // the last one must be answered for the state the user pressed in.
                    const BrainDumpState st = cubit->state();
                    // Raised before the attempt, so that a refusal finds the flag set when the
                    // forms are refreshed.
                    if (st.isAssignment()) *showErrors = true;
                    if (!cubit->createCurrentSubstepTasks(*addTask)) {
                        // The errors show in the forms as they stand: the state did not change.
                        AssigneeForm::refreshAll(dyn);
                        return;
                    }
                    // After the last question the course itself moves to its next step; before
                    // that just the question changes, inside the same page.
                    if (st.isLastSubstep()) {
                        if (next) next();
                    } else {
                        runHeld(cubit, cubit->nextSubstep(), page);
                    }
                },
                true, skip);
        // Comes after setAction(), because it enables or disables the button that the page holds
        // from then on.
        updateButton(st);
        // The text returns before the focus does, and both need the new field, which is why they
        // close the render.
        UnsentInput::restore(dyn, unsentText);
        if (refocus) focusInput(dyn);
    };
    rebuildFromOwned<BrainDumpCubit, BrainDumpState>(cubit, page, render);
    return page;
}

// The goals board: ten areas whose goals become cards of the year's goals board.
TrainingStepPage *stepGoals(const LessonPresentation &p, const Services &s, NextAction next) {
    auto *page = new TrainingStepPage(p);
    auto cubit = ownHolder(
            page, std::make_shared<EducationGoalsCubit>(*s.boards, *s.kanban, *s.batch, s.prefs, *s.sync, *s.users));
    goOnFromShown(page, cubit);
    auto *dyn = new QWidget(page);
    auto *col = new QVBoxLayout(dyn);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    page->body()->addWidget(dyn);
    page->body()->addStretch(1);
    auto unsent = std::make_shared<UnsentInput>();
    auto render = [=](const std::shared_ptr<EducationGoalsCubit> &cubit, const EducationGoalsState &st) {
        const bool refocus = holdsFocus(dyn);
        // While the board is loading or has failed, no question is on screen, so -1 is passed.
        // Text typed in area 4 is kept over a redraw of area 4, but dropped if a loading or error
        // state comes in between.
        const QString unsentText =
                unsent->take(dyn, st.status == EducationStepStatus::ready ? st.currentSubstepIndex : -1);
        clearLayout(col);
        if (st.status == EducationStepStatus::initial || st.status == EducationStepStatus::loading) {
            col->addWidget(new QLabel(QStringLiteral("…"), dyn));
            // The button keeps its place and label while loading, with an empty handler behind it.
            page->setAction(tr4("create_goals"), {}, true);
            return;
        }
        if (st.status == EducationStepStatus::error) {
            col->addWidget(new QLabel(tr4("goals_failed"), dyn));
            // Trying again runs the same init() as the first start, and its states come back
            // through this render function.
            page->setAction(
                    tr4("try_again"), [page, cubit] { runHeld(cubit, cubit->init(), page); }, false);
            return;
        }
        const EducationGoalColumnConfig &c = st.currentConfig();
        col->addWidget(accentLabel(tr4("question") + QString::number(c.index + 1) + QStringLiteral("/10"), dyn));
        auto *title = new QLabel(c.title, dyn);
        title->setFont(kit::kitFont(24, 600));
        col->addWidget(title);
        auto *q = new QLabel(c.question, dyn);
        q->setWordWrap(true);
        col->addWidget(q);
        col->addWidget(lampHint(tr4("tap_template"), dyn));
        // While cards are being created, chips get no handler, the input is disabled and the lines
        // cannot be edited, so the list on screen stays the one being written.
        const bool busy = st.isCreating;
        col->addWidget(chipFlow(
                c.templates,
                busy ? std::function<void(const QString &)>() : [cubit](const QString &t) { cubit->addTemplate(t); },
                dyn));
        col->addWidget(submitInput(
                tr4("enter_text"), [cubit](const QString &t) { cubit->addGoalInput(t); }, dyn, !busy,
                QStringLiteral("plus_circle")));
        const QStringList lines = st.currentGoalLines();
        const QString filled = currentLanguage() == QLatin1String("ru")
                ? tr4("added_prefix_ru") + QString::number(lines.size()) + tr4("goals_added")
                : QString::number(lines.size()) + tr4("goals_added");
        col->addWidget(draftItemsList(
                lines, tr4("goals_empty"), filled, [cubit](int i, const QString &t) { cubit->updateGoalLine(i, t); },
                [cubit](int i) { cubit->removeGoalLine(i); }, !busy, dyn));
        auto *skip = new QPushButton(tr4("skip"));
        skip->setObjectName(QStringLiteral("TrainingSkipButton"));
        skip->setFlat(true);
        QObject::connect(skip, &QPushButton::clicked, page, [next] {
            if (next) next();
        });
        std::function<void()> create;
        // create stays empty when the state does not allow it, and the page is given that empty
        // handler. A question can still be left with the skip button.
        if (st.canCreate())
            create = [page, cubit, next] {
                // Read before the cards are created. The answer arrives later, when the holder's
                // state may have changed, so the callback gets this value along with the result.
                const bool last = cubit->state().isLastSubstep();
                runHeld<EducationGoalsCubit, bool>(cubit, cubit->createCardsAndContinue(), page,
                                                   [page, cubit, next, last](bool ok) {
                                                       // On failure the user stays on the same area, with
                                                       // the lines still in the holder's state.
                                                       if (!ok) return;
                                                       if (last) {
                                                           if (next) next();
                                                       } else {
                                                           runHeld(cubit, cubit->nextSubstep(), page);
                                                       }
                                                   });
            };
        page->setAction(busy ? tr4("creating") : tr4("create_goals"), create, true, skip);
        UnsentInput::restore(dyn, unsentText);
        if (refocus) focusInput(dyn);
    };
    rebuildFromOwned<EducationGoalsCubit, EducationGoalsState>(cubit, page, render);
    // Started after the render is connected, so the loading, error and ready states all reach the
    // page.
    runHeld(cubit, cubit->init(), page);
    return page;
}

// A tick circle: the accent circle with a rounded check mark once ticked, else an empty circle
// in the given fill and border. A change of state blends over `ms` (none: at once).
class TickCircle final : public QWidget {
public:
    // ms sets how long a change blends; 0 or less switches at once. The two roles are for the
    // empty circle, while the ticked colours are fixed in paintEvent().
    TickCircle(AppColorRole offFill, AppColorRole offBorder, int ms, QWidget *parent)
        : QWidget(parent), _offFill(offFill), _offBorder(offBorder), _ms(ms) {
        setFixedSize(22, 22);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool ticked() const { return _ticked; }
    // _ticked changes at once and _shown follows. The blend starts from the value on screen, not
    // from 0 or 1: a circle unticked when it had reached 0.4 runs from 0.4 back to 0 without a
    // jump. Setting the present value again does nothing and starts no animation.
    void setTicked(bool ticked) {
        if (ticked == _ticked) return;
        _ticked = ticked;
        const double from = _shown, to = ticked ? 1.0 : 0.0;
        if (_ms <= 0) {
            _shown = to;
            update();
            return;
        }
        kit::animate(this, from, to, _ms, QEasingCurve::InOutQuad, [this](double v) {
            _shown = v;
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The circle is drawn 1 px inside the widget, because half of the 1.5 px pen lies outside
        // the outline and would be cut off at the edge. For the fixed 22 px this leaves a 20 px
        // circle.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        const QColor accent = kit::role(AppColorRole::backgroundPrimaryOrange500, kit::primaryColor());
        const QColor accentBorder = kit::role(AppColorRole::borderPrimaryOrange500, accent);
        const QColor fill = blend(kit::role(_offFill, kit::surfaceColor()), accent, _shown);
        const QColor border = blend(kit::role(_offBorder, kit::hintColor()), accentBorder, _shown);
        p.setPen(QPen(border, 1.5));
        p.setBrush(fill);
        p.drawEllipse(r);
        // An empty circle is complete at this point. Above 0 the check mark fades in with the
        // fill, its alpha scaled by the same _shown.
        if (_shown <= 0) return;
        QColor mark = kit::role(AppColorRole::onAccent, Qt::white);
        mark.setAlphaF(mark.alphaF() * _shown);
        p.setPen(QPen(mark, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path;
        // The mark's corners are fractions of the circle. With the 20 px circle starting at 1,
        // they lie at (6.6, 11.4), (9.8, 14.6) and (15.6, 8.2).
        path.moveTo(r.left() + r.width() * 0.28, r.top() + r.height() * 0.52);
        path.lineTo(r.left() + r.width() * 0.44, r.top() + r.height() * 0.68);
        path.lineTo(r.left() + r.width() * 0.73, r.top() + r.height() * 0.36);
        p.drawPath(path);
    }

private:
    // Mixes each channel in a straight line, alpha included: t = 0 gives a, t = 1 gives b, and
    // white to black at 0.25 gives 0.75 in red, green and blue. It expects t between 0 and 1,
    // since fromRgbF() accepts no channel outside its range here.
    static QColor blend(const QColor &a, const QColor &b, double t) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                                float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t),
                                float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    }
    AppColorRole _offFill, _offBorder;
    int _ms;
    bool _ticked = false;
    // How much of the tick is drawn, from 0 for empty to 1 for full. It differs from _ticked just
    // while a blend runs.
    double _shown = 0;
};

// The board templates: one press makes a board with columns and example cards.
TrainingStepPage *stepTemplates(const LessonPresentation &p, const Services &s, NextAction next,
                                std::function<void(const QString &, const QString &)> openBoard) {
    auto *page = new TrainingStepPage(p);
    // This step has no typed text, so it is not connected to goOnFromShown(); its holder loads its
    // state through init() at the end.
    auto cubit = ownHolder(
            page, std::make_shared<EducationTemplatesCubit>(*s.boards, *s.batch, *s.sync, *s.users, QLocale().name()));
    page->addTitle(tr4("templates_title"));
    page->addText(tr4("templates_text"), true);
    auto *dyn = new QWidget(page);
    auto *col = new QVBoxLayout(dyn);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    page->body()->addWidget(dyn);
    page->body()->addStretch(1);
    // Set once, outside the render: the main button does not depend on the templates, and a redraw
    // of the cards leaves it alone.
    page->setAction(tr4("next"), next);
    auto render = [=](const std::shared_ptr<EducationTemplatesCubit> &cubit, const EducationTemplatesState &st) {
        clearLayout(col);
        for (const EducationDemoBoardTemplate &t : st.templates) {
            // Created and creating come from the holder's state and not from the card, because the
            // cards are thrown away and made again with each state.
            const bool created = st.createdBoardUidsByTemplateId.contains(t.id);
            const bool creating = st.creatingTemplateId == t.id;
            auto *card = new QPushButton(dyn);
            card->setObjectName(QStringLiteral("TrainingTemplateCard"));
            card->setProperty("templateId", t.id);
            // Read out as the template with its description, checked once its board exists.
            card->setAccessibleName(t.title);
            card->setAccessibleDescription(t.subtitle);
            card->setCheckable(true);
            card->setChecked(created);
            card->setMinimumHeight(64);
            // While one board is being made, no card can be pressed, not just the one in work; a
            // template whose board exists stays disabled.
            card->setEnabled(!created && !st.creatingTemplateId);
            card->setCursor(card->isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
            card->setStyleSheet(
                    QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 10px; "
                                   "text-align: left; }")
                            .arg(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()).name(),
                                 kit::role(AppColorRole::sectionBorder, kit::hintColor()).name()));
            auto *row = new QHBoxLayout(card);
            row->setContentsMargins(14, 8, 14, 8);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(4);
            auto *badge = new QLabel(t.title, card);
            badge->setObjectName(QStringLiteral("TrainingTemplateBadge"));
            badge->setFont(kit::kitFont(13, 600));
            badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 6px; padding: 2px 8px;")
                                         .arg(kit::role(t.badgeBackgroundRole, kit::pageColor()).name(QColor::HexArgb),
                                              kit::role(t.badgeTextRole, kit::textColor()).name()));
            badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
            auto *desc = new QLabel(t.subtitle, card);
            desc->setWordWrap(true);
            desc->setStyleSheet(QStringLiteral("color: %1;").arg(kit::hintColor().name()));
            texts->addWidget(badge, 0, Qt::AlignLeft);
            texts->addWidget(desc);
            // The badge, the gap and the card's padding above and below the description.
            followWrappedHeight(card, desc, 64, badge->sizeHint().height() + texts->spacing() + 16);
            row->addLayout(texts, 1);
            // While its board is made, a small accent circle turns; a made board shows its check.
            if (creating) {
                auto *spinner = new kit::ProgressCircle(
                        20, 2, kit::role(AppColorRole::backgroundPrimaryOrange500, kit::primaryColor()), card);
                spinner->setObjectName(QStringLiteral("TrainingTemplateCreating"));
                spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
                row->addWidget(spinner);
            } else {
                auto *status =
                        new TickCircle(AppColorRole::insetSurfaceBackground, AppColorRole::strongSurfaceBorder, 0, card);
                status->setObjectName(created ? QStringLiteral("TrainingTemplateCreated")
                                              : QStringLiteral("TrainingTemplateStatus"));
                status->setTicked(created);
                row->addWidget(status);
            }
            // The click handler outlives this render, while t is a reference into the state passed
            // in, so the template is copied.
            const EducationDemoBoardTemplate tpl = t;
            QObject::connect(card, &QPushButton::clicked, page, [page, cubit, tpl] {
                runHeld<EducationTemplatesCubit, std::optional<EducationCreatedBoard>>(
                        cubit, cubit->createBoardFromTemplate(tpl), page);
            });
            col->addWidget(card);
        }
    };
    rebuildFromOwned<EducationTemplatesCubit, EducationTemplatesState>(cubit, page, render);
    kit::reactToState<EducationTemplatesState>(
            *cubit, page,
            [page, held = std::weak_ptr<EducationTemplatesCubit>(cubit), openBoard](const EducationTemplatesState &st) {
                // The listener runs when the result differs from the one before, and that includes
                // the change to no result, which has nothing to announce.
                if (!st.createdBoardResult) return;
                kit::SnackBarOptions o;
                o.icon = art(QStringLiteral("board"));
                o.closeScreen = false;
                // Copied out of the state, because the notice may be tapped long after this state
                // is gone.
                const QString uid = st.createdBoardResult->boardUid, name = st.createdBoardResult->boardName;
                if (openBoard) o.onTap = [openBoard, uid, name] { openBoard(uid, name); };
                kit::CustomSnackBar::showSnackBar(
                        page, tr4("board_created_a") + st.createdBoardResult->boardName + tr4("board_created_b"), o);
                // The result is cleared once it was announced, so that it does not stay in the
                // state as news. The holder is reached through a weak pointer, since this listener
                // is kept by the holder itself.
                if (auto c = held.lock()) c->clearCreatedBoardResult();
            },
            [](const EducationTemplatesState &a, const EducationTemplatesState &b) {
                return !(a.createdBoardResult == b.createdBoardResult);
            });
    runHeld(cubit, cubit->init(), page);
    return page;
}

// The year calendar: fills the year with demo tasks and markers, then opens the Calendar tab in
// its twelve-month view on the current year.
TrainingStepPage *stepCalendar(const LessonPresentation &p, const Services &s, NextAction next,
                               std::function<void()> openCalendarTab) {
    auto *page = new TrainingStepPage(p);
    auto cubit = ownHolder(
            page, std::make_shared<EducationCalendarCubit>(*s.markers, *s.settings, *s.sync, *s.tasks, *s.users));
    page->addTitle(tr4("calendar_title"));
    page->body()->addWidget(new TrainingVideoPlayer(
            lessonVideo("/5%D1%8D%D0%BA%D1%80%D0%B0%D0%BD_%D0%BE%D0%BD%D0%B1%D0%BE%D1%80%D0%B4%D0%B8%D0%BD%D0%B3.mp4"),
            art(QStringLiteral("preview_education")), page));
    // Made without a handler, because the press needs the holder and the functions defined further
    // down; it is connected there.
    auto *button = outlineButton(tr4("calendar_button"), {}, page);
    button->setObjectName(QStringLiteral("TrainingCalendarButton"));
    page->body()->addWidget(button);
    page->body()->addStretch(1);
    page->setAction(tr4("next"), next);
    QObject::connect(button, &QPushButton::clicked, page, [page, cubit, openCalendarTab] {
        // A press during creation would start a second run, so it is ignored here as well as by
        // the disabled button.
        if (cubit->state().isCreating) return;
        // Shared by both ways to the calendar. It runs after a failed creation too: the tab is
        // opened either way, and ok decides just how the calendar is loaded.
        auto finish = [page, cubit, openCalendarTab](bool ok) {
            // The year view is stored first, so the Calendar tab opens on it.
            runHeld(cubit, cubit->prepareYearCalendarOpening(), page, std::function<void()>([openCalendarTab, ok] {
                        // The tab is opened before mainCalendar() is asked, so a calendar that
                        // comes into being with the tab is found. If there is still none, the tab
                        // change is all that happens.
                        if (openCalendarTab) openCalendarTab();
                        if (CalendarCubit *calendar = calendar::mainCalendar()) {
                            const int year = QDate::currentDate().year();
                            calendar->setCurrentIndex(3);
                            // The view and the date are both set before the load starts, so that
                            // it reads the year and not the range shown before. The date is 1
                            // January of the current year at midnight UTC.
                            calendar->setDate({.year = QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::UTC)});
                            // With new demo data the markers must be read again along with the
                            // tasks; otherwise the tasks of the view are enough. The load is
                            // detached, so leaving this lesson does not wait for it.
                            auto reload = ok ? calendar->refreshMarkersAndTasks() : calendar->loadTasksByIndex();
                            async::detach(std::move(reload), QStringLiteral("Year calendar after demo data"));
                        }
                    }));
        };
        // Demo data that already exists is not made a second time; the press then goes straight to
        // the calendar.
        if (cubit->state().isCreated) {
            finish(true);
            return;
        }
        // The notice may stay for 60000 ms, one minute. It is meant to be replaced earlier: the
        // callback below hides it before it shows the result.
        kit::CustomSnackBar::showSnackBar(page, tr4("demo_wait"),
                                          kit::SnackBarOptions{.closeScreen = false,
                                                               .durationMs = 60000,
                                                               .icon = art(QStringLiteral("calendar"))});
        runHeld<EducationCalendarCubit, bool>(cubit, cubit->createDemoCalendarData(), page, [page, finish](bool ok) {
            if (auto *bar = kit::CustomSnackBar::current(page)) bar->hide();
            kit::CustomSnackBar::showSnackBar(
                    page, ok ? tr4("demo_ok") : tr4("demo_failed"),
                    kit::SnackBarOptions{.closeScreen = false, .icon = art(QStringLiteral("calendar"))});
            // The new markers reach the lists and pickers that show them.
            if (AppScope *scope = AppScope::current(); ok && scope && scope->markers)
                scope->markers->add(LoadMarkersEvent{});
            finish(ok);
        });
    });
    // While the demo year is made, a small accent circle turns in place of the label.
    auto *busy = new kit::ProgressCircle(18, 2, kit::role(AppColorRole::backgroundPrimaryOrange500, kit::primaryColor()),
                                         button);
    busy->setObjectName(QStringLiteral("TrainingCalendarBusy"));
    busy->setAttribute(Qt::WA_TransparentForMouseEvents);
    busy->hide();
    // The circle is not in a layout, so its place is worked out by hand: in a button 200 px wide,
    // an 18 px circle starts at x = 91. It has to be called again whenever the button changes its
    // size.
    auto centre = [button, busy] {
        busy->move((button->width() - busy->width()) / 2, (button->height() - busy->height()) / 2);
    };
    // An event filter that calls a function on each resize of the watched widget and lets the
    // event pass. It is created as a child of the button, as is the circle, so the pointers
    // captured in fn live as long as the filter is in use.
    struct FollowSize final : QObject {
        std::function<void()> fn;
        FollowSize(QObject *p, std::function<void()> f) : QObject(p), fn(std::move(f)) {}
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::Resize) fn();
            return false;
        }
    };
    button->installEventFilter(new FollowSize(button, centre));
    // The listener captures widgets but not the holder, so it can be connected directly, without
    // the weak pointer of rebuildFromOwned().
    kit::rebuildOnState<EducationCalendarState>(*cubit, page, [button, busy, centre](const EducationCalendarState &st) {
        button->setEnabled(!st.isCreating && st.status != EducationCalendarStatus::loading);
        button->setText(st.isCreating ? QString() : tr4("calendar_button"));
        // Set explicitly, because the text is empty while the circle turns and a screen reader
        // would otherwise find no name.
        button->setAccessibleName(tr4("calendar_button"));
        busy->setVisible(st.isCreating);
        centre();
    });
    runHeld(cubit, cubit->init(), page);
    return page;
}

// Six tips to tick off (a reading aid, not stored).
TrainingStepPage *stepTips(const LessonPresentation &p, NextAction next) {
    // The entries are matched by position with the icons below and with the loop's fixed count of
    // 6. A tip added or moved needs the same change in the icons, and the special case for index 3
    // must follow the offline tip.
    static const TrainingText tips[] = {
            {"Watch the video about Velora life hacks", "Mira el vídeo sobre los trucos de Velora",
             "Assista ao vídeo sobre os truques do Velora", "Посмотрите видео про лайфхаки Велора"},
            {"Add tasks by voice and set up widgets on your screen",
             "Añade tareas por voz y configura widgets en tu pantalla",
             "Adicione tarefas por voz e configure widgets na sua tela",
             "Добавляйте задачи голосом и настраивайте виджеты на своём экране"},
            {"Set up the quick button on iPhone", "Configura el botón rápido en el iPhone",
             "Configure o botão rápido no iPhone", "Настройте быструю кнопку на iPhone"},
            {"Velora works without the Internet (voice task creation also works offline)",
             "Velora funciona sin Internet (crear tareas por voz también funciona sin conexión)",
             "Velora funciona sem Internet (criar tarefas por voz também funciona offline)",
             "Велора работает без Интернета (добавление задач голосом возможно также без Интернета)"},
            {"Receive completed work reports by email", "Recibe informes del trabajo realizado por correo",
             "Receba relatórios do trabalho concluído por e-mail", "Получайте отчёты о проделанной работе на почту"},
            {"Forwarding to Telegram and email is SUPER WOW!", "¡Reenviar a Telegram y al correo es SÚPER GENIAL!",
             "Encaminhar para o Telegram e o e-mail é SUPER UAU!", "Пересылка в ТГ и на почту - это СУПЕР ВАУ!"},
    };
    static const char *icons[] = {"tip_video",   "tip_microphone", "tip_button",
                                  "tip_offline", "tip_mail",       "tip_telegram"};
    // The fourth tip says "without the Internet" in the accent colour.
    static const TrainingText offline[] = {
            {"Velora works ", "Velora funciona ", "Velora funciona ", "Велора работает "},
            {"without the Internet", "sin Internet", "sem Internet", "без Интернета"},
            {" (voice task creation also works offline)", " (crear tareas por voz también funciona sin conexión)",
             " (criar tarefas por voz também funciona offline)",
             " (добавление задач голосом возможно также без Интернета)"},
    };
    auto *page = new TrainingStepPage(p);
    page->addTitle(tr4("tips_title"));
    page->addText(tr4("tips_text"));
    page->body()->addWidget(new TrainingVideoPlayer(
            lessonVideo("/6%D1%8D%D0%BA%D1%80%D0%B0%D0%BD_%D0%BE%D0%BD%D0%B1%D0%BE%D1%80%D0%B4%D0%B8%D0%BD%D0%B3.mp4"),
            art(QStringLiteral("preview_education")), page));
    auto *heading = new QLabel(tr4("tips_heading"), page);
    heading->setFont(kit::kitFont(16, 600));
    page->body()->addWidget(heading);
    for (int i = 0; i < 6; ++i) {
        // A card ticked off as a whole: its icon, its text (on as many lines as it needs) and the
        // tick circle at the right.
        auto *tip = new QPushButton(page);
        tip->setObjectName(QStringLiteral("TrainingTip"));
        tip->setCheckable(true);
        tip->setMinimumHeight(48);
        tip->setCursor(Qt::PointingHandCursor);
        // The name is the full sentence from the table, also for the fourth tip, whose visible
        // text is put together from three parts.
        tip->setAccessibleName(tips[i].pick());
        tip->setStyleSheet(QStringLiteral("QPushButton { border-radius: 10px; background: %1; border: 1px solid %2; }")
                                   .arg(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()).name(),
                                        kit::role(AppColorRole::sectionBorder, kit::hintColor()).name()));
        auto *line = new QHBoxLayout(tip);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(10);
        auto *icon = new kit::SvgIcon(art(QString::fromLatin1(icons[i])), QSize(20, 20), tip);
        icon->setTint(kit::role(AppColorRole::iconGrey500, kit::hintColor()));
        line->addWidget(icon, 0, Qt::AlignTop);
        auto *text = new QLabel(tip);
        text->setObjectName(QStringLiteral("TrainingTipText"));
        text->setWordWrap(true);
        text->setFont(kit::kitFont(15));
        text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kit::textColor().name()));
        if (i == 3) {
            // Rich text is needed for the coloured span, so the translated parts are escaped
            // before they are joined. The other tips are plain text, where characters such as &
            // and < appear as they are.
            text->setTextFormat(Qt::RichText);
            text->setText(offline[0].pick().toHtmlEscaped() +
                          QStringLiteral("<span style=\"color: %1;\">%2</span>")
                                  .arg(kit::primaryColor().name(), offline[1].pick().toHtmlEscaped()) +
                          offline[2].pick().toHtmlEscaped());
        } else {
            text->setTextFormat(Qt::PlainText);
            text->setText(tips[i].pick());
        }
        line->addWidget(text, 1);
        // 48 is the card's minimum height from above, and 20 is the layout's padding, 10 px at the
        // top and 10 px at the bottom.
        followWrappedHeight(tip, text, 48, 20);
        // The tick fills in over 160 ms.
        auto *tick = new TickCircle(AppColorRole::secondarySurfaceBackground, AppColorRole::disabledOutline, 160, tip);
        tick->setObjectName(QStringLiteral("TrainingTipTick"));
        line->addWidget(tick, 0, Qt::AlignVCenter);
        for (auto *w : tip->findChildren<QWidget *>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The button's checked state is the only record of a tick, and the circle just follows it.
        // A page built again starts with empty circles.
        QObject::connect(tip, &QPushButton::toggled, tick, [tick](bool on) { tick->setTicked(on); });
        page->body()->addWidget(tip);
    }
    page->body()->addStretch(1);
    page->setAction(tr4("next"), next);
    return page;
}

// ---- The course screen ----

class CourseScreen : public QWidget {
public:
    using StepFactory = std::function<TrainingStepPage *(const CourseProgressState &, LessonPresentation)>;
    // The titles come as a function and not as a list, so each rebuild picks them in the language
    // of that moment. The holder is tied to this widget through ownHolder(), and the factories
    // keep weak pointers to it.
    CourseScreen(std::shared_ptr<CourseProgressCubit> cubit, std::function<QStringList()> titles, StepFactory factory,
                 std::function<void(int, const CourseProgressState &)> select, QWidget *parent)
        : QWidget(parent), _cubit(ownHolder(this, std::move(cubit))), _titles(std::move(titles)),
          _factory(std::move(factory)), _select(std::move(select)) {
        setObjectName(QStringLiteral("TrainingCourseScreen"));
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(0, 0, 0, 0);
        // The column must exist before this connection, since rebuild() fills it, and the
        // connection must exist before init(), so that the loading and the loaded state are both
        // shown.
        kit::rebuildOnState<CourseProgressState>(*_cubit, this, [this](const CourseProgressState &s) { rebuild(s); });
        runHeld(_cubit, _cubit->init(), this);
    }

private:
    // Replaces the whole content for each progress state; the step page is not reused. A state
    // within a step, such as the next question, belongs to that step's own holder and does not
    // come through here.
    void rebuild(const CourseProgressState &s) {
        clearLayout(_column);
        if (s.isLoading) {
            auto *wait = new kit::ProgressCircle(32, 3, {}, this);
            wait->setObjectName(QStringLiteral("TrainingCourseLoading"));
            _column->addWidget(wait, 1, Qt::AlignCenter);
            return;
        }
        LessonPresentation p;
        p.index = s.currentStepIndex;
        p.count = s.totalSteps;
        // The first step has nothing before it, so its back function stays empty.
        if (s.currentStepIndex > 0) {
            auto cubit = _cubit;
            p.back = [cubit] { cubit->previousStep(); };
        }
        // Building the step may use up sectionBuiltAgain() in goOnFromShown(). Steps without typed
        // text do not touch the flag, which is why it is lowered here for them as well.
        TrainingStepPage *step = _factory(s, p);
        // A step built in place of the one shown has taken over what that one held.
        sectionBuiltAgain() = false;
        // Copied so that the contents' handler does not depend on this object. It also takes s by
        // value: the choice is judged by the state the contents list was drawn from.
        auto select = _select;
        auto *contents = new TrainingContents(_titles(), s.currentStepIndex, s.maxAvailableStepIndex,
                                              [select, s](int i) { select(i, s); });
        _column->addWidget(new TrainingLessonLayout(step, contents, this), 1);
    }
    std::shared_ptr<CourseProgressCubit> _cubit;
    std::function<QStringList()> _titles;
    StepFactory _factory;
    std::function<void(int, const CourseProgressState &)> _select;
    QVBoxLayout *_column;
};

// A question step entered again from its start: the saved question is set back to the first and,
// once that is written and the course is still shown, the course moves on (or opens the step).
QCoro::Task<> resetSubstepThen(std::shared_ptr<PreferencesStore> prefs, QString key,
                               std::shared_ptr<QPointer<QWidget>> screen, std::function<void()> then) {
    // Pointers, key and callback are taken by value, because the coroutine goes on after its
    // caller has returned and references would then dangle. The write is awaited before the step
    // opens; otherwise the step could read the old question.
    auto write = prefs->setInt(key, 0);
    co_await std::move(write);
    // The QPointer becomes null when the screen is destroyed, so a write that ends later moves
    // nothing. It sits behind a shared pointer because the callbacks are created before the screen
    // that is put into it.
    if (*screen && then) then();
}

// Picks the texts in the language of the moment of the call. n must not exceed the length of the
// array, which is not known here.
QStringList pickAll(const TrainingText *texts, int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) out << texts[i].pick();
    return out;
}

} // namespace

// Returns null when a service is absent, so the caller must check the result before using it. On
// success the screen belongs to the given parent.
QWidget *makeEducationScreen(QWidget *parent, const TrainingScreenHooks &hooks) {
    const Services s = Services::fromLocator();
    if (!s.complete()) return nullptr;
    auto cubit = std::make_shared<EducationCubit>(s.prefs, UsageEvents::instance(), kEducationSteps);
    // The callbacks below are stored in the screen and its pages, and the screen owns the holder.
    // They therefore keep a weak pointer and do nothing once the course is gone.
    std::weak_ptr<EducationCubit> weak = cubit;
    auto prefs = s.prefs;
    auto next = [weak] {
        if (auto c = weak.lock()) runHeld(c, c->nextStep(), nullptr);
    };
    // The course screen, once made: a reset that ends after it went moves nothing.
    auto screenRef = std::make_shared<QPointer<QWidget>>();
    // The lesson before the goals opens them at their first area, whatever area was left last.
    auto nextWithReset = [next, prefs, screenRef](const QString &key) {
        // Detached, as the press does not wait for the write. The move to the next step happens at
        // its end, through the next callback.
        async::detach(resetSubstepThen(prefs, key, screenRef, next), QStringLiteral("Substep reset"));
    };
    auto hooksCopy = hooks;
    CourseScreen::StepFactory factory = [s, next, nextWithReset,
                                         hooksCopy](const CourseProgressState &st,
                                                    LessonPresentation p) -> TrainingStepPage * {
        // Chooses the page by step index and must stay in the order of kEducationTitles, which
        // names the same steps in the contents. Index 2 moves on through the reset, because the
        // goals at index 3 follow it.
        switch (st.currentStepIndex) {
        case 0: return stepWelcome(p, next);
        case 1: return stepBrainDump(p, s, next);
        case 2:
            return stepInfo(
                    p, "saved_title", "saved_text", "saved_next",
                    lessonVideo(
                            "/3%D0%B2%D0%B8%D0%B4%D0%B5%D0%BE_%D0%BE%D0%BD%D0%B1%D0%BE%D1%80%D0%B4%D0%B8%D0%BD%D0%B3.mp4"),
                    art(QStringLiteral("preview_education")),
                    [nextWithReset] { nextWithReset(EducationGoalsCubit::kSubstepKey); });
        case 3: return stepGoals(p, s, next);
        case 4: {
            // Made without a parent; stepInfo() puts it into the page's body. The dark or light
            // picture is chosen when the step is built.
            auto *picture = new kit::SvgIcon(
                    art(kit::isDark() ? QStringLiteral("board_dark") : QStringLiteral("board_light")), QSize(324, 160));
            picture->setObjectName(QStringLiteral("TrainingBoardPicture"));
            return stepInfo(p, "goals_ready_title", "goals_ready_text", nullptr, QString(), QString(), next, picture);
        }
        case 5: return stepTemplates(p, s, next, hooksCopy.openBoard);
        case 6: return stepCalendar(p, s, next, hooksCopy.openCalendarTab);
        case 7: return stepTips(p, next);
        // Index 8, the last step, and any index beyond it. The empty function passed as next
        // leaves it without a main button, since no step follows.
        default: {
            auto *book = makeGiftBookCard(nullptr);
            return stepInfo(
                    p, "final_title", "final_text", nullptr,
                    lessonVideo(
                            "/10%D1%8D%D0%BA%D1%80%D0%B0%D0%BD_%D0%BE%D0%BD%D0%B1%D0%BE%D1%80%D0%B4%D0%B8%D0%BD%D0%B3.mp4"),
                    art(QStringLiteral("preview_education")), {}, book);
        }
        }
    };
    auto select = [weak, prefs, screenRef](int index, const CourseProgressState &st) {
        // The plain jump, used directly or after the reset. It holds the course weakly, because
        // the reset may end after the screen has closed.
        auto open = [weak, index] {
            if (auto c = weak.lock()) c->goToStep(index);
        };
        // A passed question step opens again at its first question; the one reached last keeps
        // the question the user was on.
        if (index < st.maxAvailableStepIndex && (index == 1 || index == 3)) {
            // Indexes 1 and 3 are the two steps with questions. With step 5 reached, choosing 3
            // first stores question 0 for the goals and then opens them; with step 3 reached,
            // choosing 3 opens it directly at the stored question. The key has to belong to the
            // step chosen.
            const QString key = index == 1 ? BrainDumpCubit::kSubstepKey : EducationGoalsCubit::kSubstepKey;
            async::detach(resetSubstepThen(prefs, key, screenRef, open), QStringLiteral("Substep reset"));
            return;
        }
        open();
    };
    auto *screen = new CourseScreen(
            cubit, [] { return pickAll(kEducationTitles, kEducationSteps); }, factory, select, parent);
    *screenRef = screen;
    // Replaces the general object name given in the CourseScreen constructor, so that the two
    // courses can be told apart.
    screen->setObjectName(QStringLiteral("DesktopEducationScreen"));
    return screen;
}

QWidget *makeLifeStrategyScreen(QWidget *parent, const TrainingScreenHooks &hooks) {
    const Services s = Services::fromLocator();
    if (!s.complete()) return nullptr;
    auto cubit = std::make_shared<LifeStrategyCubit>(s.prefs, UsageEvents::instance(), 3);
    std::weak_ptr<LifeStrategyCubit> weak = cubit;
    auto next = [weak] {
        if (auto c = weak.lock()) runHeld(c, c->nextStep(), nullptr);
    };
    auto openStart = hooks.openStart;
    CourseScreen::StepFactory factory = [s, next, openStart](const CourseProgressState &st,
                                                             LessonPresentation p) -> TrainingStepPage * {
        // Steps 0 and 2 are fixed pages that return early; what remains is step 1 with the
        // questions.
        if (st.currentStepIndex == 0) {
            auto *page = new TrainingStepPage(p);
            page->addTitle(tr4("strategy_intro_title"));
            page->addText(tr4("strategy_intro_text"));
            page->body()->addWidget(new TrainingVideoPlayer(lessonVideo("/personal_stategy.mp4"),
                                                            art(QStringLiteral("preview_education")), page));
            page->body()->addStretch(1);
            page->setAction(tr4("strategy_start"), next);
            return page;
        }
        if (st.currentStepIndex == 2) {
            auto *page = new TrainingStepPage(p);
            page->addTitle(tr4("strategy_done_title"));
            page->addText(tr4("strategy_done_text"));
            page->body()->addStretch(1);
            // Without a hook the button gets a function that does nothing, so the page still
            // receives a real handler.
            page->setAction(tr4("done"), openStart ? openStart : std::function<void()>([] {}));
            return page;
        }
        auto *page = new TrainingStepPage(p);
        auto q = ownHolder(page, std::make_shared<LifeStrategyQuestionsCubit>(s.prefs, *s.projects, *s.sync, *s.users));
        // As in the other question steps, earlier answers are taken over before the render is
        // connected and before init() runs.
        goOnFromShown(page, q);
        auto *dyn = new QWidget(page);
        auto *col = new QVBoxLayout(dyn);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(12);
        page->body()->addWidget(dyn);
        page->body()->addStretch(1);
        // What is typed and not yet handed over stays while the question is drawn again (a
        // preset picked, a line edited, the strategy project found); the next question starts empty.
        auto unsent = std::make_shared<UnsentInput>();
        rebuildFromOwned<LifeStrategyQuestionsCubit, LifeStrategyQuestionsState>(
                q, page,
                [=](const std::shared_ptr<LifeStrategyQuestionsCubit> &q, const LifeStrategyQuestionsState &qs) {
                    // Focus and unsent text are read first, as in the brain dump. In the error
                    // state -1 is passed, so the text of a question does not come back after an
                    // error was shown.
                    const bool refocus = holdsFocus(dyn);
                    const QString unsentText = unsent->take(
                            dyn, qs.status == LifeStrategyStatus::error ? -1 : qs.currentQuestionIndex);
                    clearLayout(col);
                    if (qs.status == LifeStrategyStatus::error) {
                        auto *error = new QLabel(tr4("strategy_error"), dyn);
                        error->setObjectName(QStringLiteral("TrainingStrategyError"));
                        error->setWordWrap(true);
                        error->setAlignment(Qt::AlignCenter);
                        col->addWidget(error);
                        page->setAction(
                                tr4("try_again"), [q] { q->init(); }, false);
                        return;
                    }
                    const LifeStrategyQuestion &c = qs.currentConfig();
                    col->addWidget(accentLabel(
                            tr4("question") + QString::number(c.number) + tr4("of") + QStringLiteral("10"), dyn));
                    auto *title = new QLabel(c.title, dyn);
                    title->setWordWrap(true);
                    title->setFont(kit::kitFont(24, 600));
                    col->addWidget(title);
                    auto *hint = new QLabel(c.hint, dyn);
                    hint->setWordWrap(true);
                    col->addWidget(hint);
                    col->addWidget(lampHint(tr4("strategy_hint"), dyn));
                    col->addWidget(chipFlow(
                            c.presets, [q](const QString &t) { q->addPreset(t); }, dyn));
                    col->addWidget(submitInput(
                            tr4("strategy_input"), [q](const QString &t) { q->addAnswerInput(t); }, dyn));
                    const QStringList lines = qs.currentAnswerLines();
                    col->addWidget(draftItemsList(
                            lines, tr4("strategy_empty"), tr4("strategy_added") + QString::number(lines.size()),
                            [q](int i, const QString &t) { q->updateAnswerLine(i, t); },
                            [q](int i) { q->removeAnswerLine(i); }, true, dyn));
                    std::function<void()> submit;
                    // submit stays empty when the question cannot be submitted yet or there is
                    // nowhere to create the notes; the page then gets a button without a handler.
                    // It is decided anew with each state.
                    if (qs.canSubmitCurrentQuestion() && appAddTask())
                        submit = [page, q, next] {
                            // Read before the notes are created, because creating them may change
                            // the state. If creating is refused, the question stays as it is.
                            const bool last = q->state().isLastQuestion();
                            if (!q->createCurrentQuestionNotes(*appAddTask())) return;
                            if (last) next();
                            else runHeld(q, q->nextQuestion(), page);
                        };
                    page->setAction(qs.status == LifeStrategyStatus::creating ? tr4("creating") : tr4("next"), submit,
                                    true);
                    // Both calls need the input created above, and the text goes in before the
                    // focus.
                    UnsentInput::restore(dyn, unsentText);
                    if (refocus) focusInput(dyn);
                });
        // Runs after the render is connected, so that what it finds is drawn.
        q->init();
        return page;
    };
    // No question is reset in this course: choosing the questions again opens them through
    // goToStep() alone.
    auto select = [weak](int index, const CourseProgressState &) {
        if (auto c = weak.lock()) c->goToStep(index);
    };
    auto *screen = new CourseScreen(
            cubit, [] { return pickAll(kLifeTitles, 3); }, factory, select, parent);
    screen->setObjectName(QStringLiteral("DesktopLifeStrategyScreen"));
    return screen;
}

// Compares the route exactly, so a different case or a trailing slash finds nothing and gives
// null. The two courses can return null as well when a service is absent, so null does not tell
// the caller which of the two happened. The hooks go to those two courses; the other screens take
// just the parent, and the flag chooses between the two video courses.
QWidget *makeTrainingSection(const QString &route, QWidget *parent, const TrainingScreenHooks &hooks) {
    if (route == QLatin1String("/education_screen")) return makeEducationScreen(parent, hooks);
    if (route == QLatin1String("/life_strategy_screen")) return makeLifeStrategyScreen(parent, hooks);
    if (route == QLatin1String("/productivity")) return makeProductivityScreen(parent);
    if (route == QLatin1String("/task_master_screen")) return makeTaskMasterScreen(parent);
    if (route == QLatin1String("/business-in-remote")) return makeVideoCourseScreen(false, parent);
    if (route == QLatin1String("/upgrade-course")) return makeVideoCourseScreen(true, parent);
    return nullptr;
}

} // namespace vel::training
