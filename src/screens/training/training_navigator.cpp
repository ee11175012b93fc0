/*
 * Builds the training area as a sidebar, a header and a stack of pages, and moves between its
 * sections. A sidebar click runs openSection, which switches the page from a timer, then moves the
 * sidebar mark and emits sectionChanged, from which the header takes its title. The stack holds a
 * blank root, then one section, then possibly a board, and the history sizes tested below rely on
 * that order. Language and look changes rebuild the shown section through rebuildSection. _busy
 * and _rebuildPending keep these deferred jobs from overlapping. makeTrainingRoutePage builds a
 * standalone page for two of the routes.
 */
#include "screens/training/training_navigator.h"

#include "desktop_ui/menus/desktop_dropdown.h"

#include "core/locator/service_locator.h"
#include "core/theme/app_color_role.h"
#include "data/services/training_service/training_service.h"
#include "screens/boards/boards_page_navigator.h"
#include "screens/kanban/kanban_screen.h"
#include "screens/tasks/task_list_screen.h"
#include "screens/training/training_frame.h"
#include "screens/training/training_players.h"
#include "screens/training/training_screens.h"
#include "screens/widgets/custom/custom_buttons.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vel::training {

// Built on the first call and shared afterwards. It holds text keys instead of translated titles,
// so callers pass them to tr4 again after a language change. The sidebar pairs its entries with
// this list by position.
const QList<TrainingSection> &trainingSections() {
    static const QList<TrainingSection> sections = {
            {QStringLiteral("/education_screen"), "start", art(QStringLiteral("education"))},
            {QStringLiteral("/productivity"), "productivity", art(QStringLiteral("productivity"))},
            {QStringLiteral("/business-in-remote"), "remote", art(QStringLiteral("remote_work"))},
            {QStringLiteral("/upgrade-course"), "upgrade", art(QStringLiteral("upgrade"))},
            {QStringLiteral("/life_strategy_screen"), "life", art(QStringLiteral("life_strategy"))},
            {QStringLiteral("/task_master_screen"), "wizard", art(QStringLiteral("task_master"))},
    };
    return sections;
}

DesktopTrainingSidebar::DesktopTrainingSidebar(std::function<void(const QString &)> open, QWidget *parent)
    : QWidget(parent), _open(std::move(open)) {
    setObjectName(QStringLiteral("DesktopTrainingSidebar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 20, 16, 16);
    column->setSpacing(4);
    for (const TrainingSection &s : trainingSections()) {
        auto *entry = new kit::DesktopTaskMenuItem(tr4(s.textKey), kit::DesktopTaskMenuItem::tintedIcon(s.icon), this);
        entry->setObjectName(QStringLiteral("TrainingSidebarEntry"));
        entry->setProperty("route", s.route);
        const QString route = s.route;
        // With no opener set, a click only restores the mark. The route is copied into the lambda
        // because `s` is a loop variable.
        connect(entry, &QAbstractButton::clicked, this, [this, route] {
            setCurrent(_current); // the mark follows the navigator, not the click
            if (_open) _open(route);
        });
        column->addWidget(entry);
        _entries << entry;
    }
    column->addStretch(1);
    setCurrent(QStringLiteral("/education_screen"));
    kit::onLookChange(this, [this] { setCurrent(_current); });
}

void DesktopTrainingSidebar::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::LanguageChange) return;
    // Entry i was created from section i in the constructor, so the index is enough to find its
    // key. Labels are replaced in place, which keeps the entries, their connections and the mark.
    for (int i = 0; i < _entries.size(); ++i)
        static_cast<kit::DesktopTaskMenuItem *>(_entries[i])->setLabel(tr4(trainingSections()[i].textKey));
}

// Marks the entry whose route matches and unmarks the others; a route that is not in the list
// leaves no entry marked. Calling it again with the same route is useful, as the click and look
// handlers do to reapply the mark.
void DesktopTrainingSidebar::setCurrent(const QString &route) {
    _current = route;
    for (QAbstractButton *e : _entries) {
        const bool on = e->property("route").toString() == route;
        // The open section is the entry a screen reader calls selected.
        static_cast<kit::DesktopTaskMenuItem *>(e)->setSelected(on);
        e->setObjectName(on ? QStringLiteral("TrainingSidebarCurrent") : QStringLiteral("TrainingSidebarEntry"));
        e->update();
    }
}

// One flag for the whole process, handed out by reference so callers can read and write it.
// rebuildSection sets it just before building the current section anew; openSection clears it,
// since that is a real change of section.
bool &sectionBuiltAgain() {
    static bool again = false;
    return again;
}

DesktopTrainingNavigator::DesktopTrainingNavigator(DesktopTrainingSidebar *sidebar, TrainingHooks hooks,
                                                   QWidget *parent)
    : QWidget(parent), _sidebar(sidebar), _hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("DesktopTrainingNavigator"));
    // The flag outlives this widget, so it is cleared here and a later navigator starts from
    // false. The lambda captures nothing, because the derived part of the object is already gone
    // when destroyed is emitted.
    connect(this, &QObject::destroyed, [] { sectionBuiltAgain() = false; });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(this);
    _stack->setObjectName(QStringLiteral("TrainingStack"));
    column->addWidget(_stack);
    setAutoFillBackground(true);
    auto paint = [this] {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, trainingBackground());
        setPalette(pal);
    };
    paint();
    // A section draws from the look it was built in: the shown one is built again in the new look.
    kit::onLookChange(this, [this, paint] {
        paint();
        rebuildSection();
    });
}

// The first section is built when the widget is first shown, not in the constructor. Later shows
// return at once from ensureOpened.
void DesktopTrainingNavigator::showEvent(QShowEvent *) { ensureOpened(); }

void DesktopTrainingNavigator::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::LanguageChange) return;
    rebuildSection();
    // The header names the section in the new language, also while the course is not opened yet.
    Q_EMIT sectionChanged(_current.isEmpty() ? QStringLiteral("/education_screen") : _current);
}

void DesktopTrainingNavigator::rebuildSection() {
    // Before the first opening there is nothing to rebuild. A second request while one is waiting
    // is dropped, so a language and a look change arriving together cost one rebuild.
    if (!_navigator || _rebuildPending) return;
    // After the event has reached every widget: the section's own widgets are still being told.
    _rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        _rebuildPending = false;
        // While _busy is set, openSection's own timer is still to build the next section, which
        // makes a rebuild of the old one pointless. The pending flag is cleared before this test
        // so that a skipped rebuild does not block later ones.
        if (_busy || _navigator->history().size() < 2) return;
        while (_navigator->history().size() > 2) _navigator->removeRoute(_navigator->top());
        sectionBuiltAgain() = true;
        _navigator->pushReplacementNamed(_current);
        Q_EMIT sectionChanged(_current);
    });
}

// Creates the navigator once, registers its routes and leaves the history as "/",
// "/education_screen". It updates the sidebar but does not emit sectionChanged, which is why
// makeTrainingRoot gives the header its first title itself.
void DesktopTrainingNavigator::ensureOpened() {
    if (_navigator) return;
    _navigator = new kit::Navigator(_stack, this);
    _navigator->setObjectName(QStringLiteral("TrainingNavigator"));
    _navigator->addRoute(QStringLiteral("/"), [](const QVariant &, QWidget *parent) { return new QWidget(parent); });
    for (const TrainingSection &s : trainingSections()) {
        const QString route = s.route;
        _navigator->addRoute(route,
                             [this, route](const QVariant &, QWidget *parent) { return makeSection(route, parent); });
    }
    // A board made by a course step opens over the course; its back returns to the same step.
    _navigator->addRoute(boards_ui::kanbanRoute(), [](const QVariant &args, QWidget *parent) -> QWidget * {
        // Arguments that do not parse, or a screen that cannot be created, both end in the
        // not-found page, so the route never yields null.
        const auto board = boards_ui::parseBoardArguments(args);
        QWidget *screen = board ? kanban_ui::KanbanScreen::create(board->uid, board->name, 5, parent) : nullptr;
        return screen ? screen : kit::makePageNotFound(parent);
    });
    _navigator->pushNamed(QStringLiteral("/"));
    _current = QStringLiteral("/education_screen");
    _navigator->pushNamed(_current);
    if (_sidebar) _sidebar->setCurrent(_current);
}

// Passes the section its ways out: back to the start section, to the calendar tab, and to a board.
// A route that makeTrainingSection does not build gets the not-found page.
QWidget *DesktopTrainingNavigator::makeSection(const QString &route, QWidget *parent) {
    QWidget *page = makeTrainingSection(
            route, parent,
            TrainingScreenHooks{[this] { openStart(); }, _hooks.openCalendarTab,
                                [this](const QString &uid, const QString &name) { openBoard(uid, name); }});
    return page ? page : kit::makePageNotFound(parent);
}

void DesktopTrainingNavigator::openSection(const QString &route) {
    ensureOpened();
    sectionBuiltAgain() = false;
    // A request made during a pending switch is dropped, not queued: leaving "/upgrade-course", a
    // second click within the 100 ms has no effect and the first target wins.
    if (_busy || !_navigator || route == _current) return;
    _busy = true;
    // A video page hides its players before it goes (its own delay); the switch waits for it.
    const int delay =
            (_current == QStringLiteral("/business-in-remote") || _current == QStringLiteral("/upgrade-course")) ? 100
                                                                                                                 : 0;
    if (QWidget *top = _navigator->top() ? _navigator->top()->widget() : nullptr)
        for (auto *player : top->findChildren<TrainingMiniPlayer *>()) {
            player->setPlayersVisible(false);
            player->setEnabled(false);
        }
    // Even with a delay of 0 the switch runs from the event loop, after the handler that asked for
    // it has returned, so a page is not replaced from inside its own button's click.
    QTimer::singleShot(delay, this, [this, route] {
        // A board opened over the section goes with it.
        while (_navigator->history().size() > 2) _navigator->removeRoute(_navigator->top());
        // For example "/", "/productivity", board loses the board above, then has "/productivity"
        // replaced by the new route. If only the root is left, the route is pushed so that the
        // root stays.
        if (_navigator->history().size() > 1) _navigator->pushReplacementNamed(route);
        else _navigator->pushNamed(route);
        _current = route;
        if (_sidebar) _sidebar->setCurrent(route);
        Q_EMIT sectionChanged(route);
        _busy = false;
    });
}

// _current and the sidebar mark stay on the section underneath, since the board is only pushed
// over it. An empty uid is ignored.
void DesktopTrainingNavigator::openBoard(const QString &uid, const QString &name) {
    if (!_navigator || uid.isEmpty()) return;
    _navigator->pushNamed(boards_ui::kanbanRoute(), boards_ui::boardArguments(uid, name));
}

namespace {
// Leaving a video course page: its players give way to their previews first, and the page goes
// 100 ms later, when they have let go of their videos.
QCoro::Task<> leaveVideoCoursePage(QPointer<QWidget> page) {
    if (!page) co_return;
    for (auto *player : page->findChildren<TrainingMiniPlayer *>()) {
        player->setPlayersVisible(false);
        player->setEnabled(false);
    }
    // The coroutine ends before the pop happens; the timer does the leaving. With the page as its
    // context, the timer is dropped if the page is destroyed first.
    QTimer::singleShot(100, page.data(), [page] {
        if (kit::Navigator *nav = page ? kit::Navigator::of(page) : nullptr) nav->maybePop();
    });
    co_return;
}
} // namespace

// Returns null for routes other than these two, and also when the screen cannot be built; the
// half-made page is then deleted so that it does not stay behind under `parent`.
QWidget *makeTrainingRoutePage(const QString &route, QWidget *parent) {
    const bool productivity = route == QLatin1String("/productivity");
    if (!productivity && route != QLatin1String("/business-in-remote")) return nullptr;
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("TrainingRoutePage"));
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, trainingBackground());
    page->setPalette(pal);
    QWidget *screen = productivity ? makeProductivityScreen(page) : makeVideoCourseScreen(false, page);
    if (!screen) {
        delete page;
        return nullptr;
    }
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new DesktopTaskListHeader(page);
    header->setObjectName(QStringLiteral("TrainingHeader"));
    header->setTitle(tr4(productivity ? "productivity" : "remote"));
    std::function<QCoro::Task<>()> back;
    // Only the video course needs the delayed leave; for "/productivity" the button receives an
    // empty function. The QPointer lets the handler notice a page that is already gone.
    if (!productivity) back = [held = QPointer<QWidget>(page)] { return leaveVideoCoursePage(held); };
    header->leading()->addWidget(new kit::CustomLeadingBackButton(back, {8, 0, 8, 0}, {}, false, header));
    column->addWidget(header);
    column->addWidget(screen, 1);
    return page;
}

TrainingRootParts makeTrainingRoot(QWidget *parent, TrainingHooks hooks) {
    TrainingRootParts parts;
    if (!locator().isRegistered<TrainingService>()) return parts; // a shell under test keeps its plain page
    // Sidebar and navigator need each other: the sidebar is built first with an empty opener, the
    // navigator receives it, and the opener is set once the navigator exists.
    auto *sidebar = new DesktopTrainingSidebar({}, parent);
    auto *body = new QWidget(parent);
    body->setObjectName(QStringLiteral("TrainingPage"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new DesktopTaskListHeader(body);
    header->setObjectName(QStringLiteral("TrainingHeader"));
    header->setTitle(tr4("start"));
    column->addWidget(header);
    auto *nav = new DesktopTrainingNavigator(sidebar, std::move(hooks), body);
    column->addWidget(nav, 1);
    // The sidebar opens sections of this navigator; the header names the open one.
    sidebar->setOpener([nav](const QString &route) { nav->openSection(route); });
    // The title is looked up by route at each signal, so a language change, which emits the same
    // route again, also translates it. An unknown route leaves the title as it was.
    QObject::connect(nav, &DesktopTrainingNavigator::sectionChanged, header, [header](const QString &route) {
        for (const TrainingSection &sec : trainingSections())
            if (sec.route == route) header->setTitle(tr4(sec.textKey));
    });
    parts.panel = sidebar;
    parts.body = body;
    parts.header = header->leading();
    return parts;
}

} // namespace vel::training
