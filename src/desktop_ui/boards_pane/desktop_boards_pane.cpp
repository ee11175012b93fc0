/*
 * Builds the two halves of the desktop boards tab, a sidebar listing boards in three sections and
 * a content area showing the chosen board, and joins them through one selection controller. A
 * click in the sidebar goes to the controller, whose changed signal makes the sidebar move its
 * highlight and the content switch screens. New board lists reach the controller through
 * synchronize(). The content replaces a board in steps: it drops the old screen, waits for the old
 * KanbanBloc to close, and then builds the next screen from whatever is selected by that time.
 */
#include "desktop_ui/boards_pane/desktop_boards_pane.h"

#include "core/async/async.h"
#include "core/locator/service_locator.h"
#include "data/sync/presence/inspector_socket_service.h"
#include "core/theme/qt_theme.h"
#include "domain/bloc/boards/add_board/add_board_bloc.h"
#include "domain/bloc/boards/boards_bloc.h"
#include "domain/bloc/kanban/kanban_bloc.h"
#include "screens/boards/board_form_sheet.h"
#include "screens/boards/board_widgets.h"
#include "screens/boards/boards_page.h"
#include "screens/boards/boards_page_navigator.h"
#include "screens/boards/boards_services.h"
#include "screens/home/app_scope.h"
#include "screens/kanban/columns/kanban_columns_view.h"
#include "screens/kanban/kanban_screen.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/custom/loaders.h"
#include "screens/widgets/custom/no_internet_indicator.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vel::boards_pane {

namespace {

QString paneText(const char *key) { return kit::loc(QString::fromLatin1(key)); }

QColor paneNavText() { return kit::role(AppColorRole::macNavigationText, kit::textColor()); }

// A section's title: size 12, medium, 36 px high, 10 px in from the left.
QWidget *sectionTitle(const QString &title, const QString &name, QWidget *parent, QHBoxLayout **rowOut = nullptr) {
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    box->setFixedHeight(36);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 0, 0, 0);
    row->setSpacing(4);
    auto *label = new QLabel(title, box);
    label->setObjectName(QStringLiteral("BoardsSectionTitle"));
    label->setFont(kit::kitFont(12, 500));
    boards_ui::followLook(label,
                          [label] { label->setStyleSheet(QStringLiteral("color: %1;").arg(css(paneNavText()))); });
    row->addWidget(label, 1);
    // Handing out the row lets the caller append widgets. The label takes the stretch, so whatever
    // is added ends up at the right edge.
    if (rowOut) *rowOut = row;
    return box;
}

// The tab shows the board its own form makes.
void openNewBoardForm(QWidget *context, DesktopBoardsSelectionController &controller) {
    // The controller has to be told before the form opens, because the number is the current count
    // plus one. With boardFormOpenings() at 4 it passes 5, meaning the opening that follows.
    controller.selectNextCreatedBoard(boards_ui::boardFormOpenings() + 1);
    boards_ui::openBoardForm(context, std::nullopt, BoardsOptions::addBoard);
}

boards_ui::BoardSectionKind kindOf(DesktopBoardsSection s) {
    switch (s) {
    case DesktopBoardsSection::favorites: return boards_ui::BoardSectionKind::favorites;
    case DesktopBoardsSection::own: return boards_ui::BoardSectionKind::own;
    case DesktopBoardsSection::shared: return boards_ui::BoardSectionKind::shared;
    }
    // Reached only for a value outside the three enumerators. Leaving default out of the switch
    // lets the compiler warn when a section is added.
    return boards_ui::BoardSectionKind::own;
}

} // namespace

// ---- the sidebar ----

DesktopBoardsSidebar::DesktopBoardsSidebar(DesktopBoardsSelectionController &controller,
                                           std::shared_ptr<BoardsBloc> bloc,
                                           std::function<void(const QString &, DesktopBoardsSection)> onSelected,
                                           QWidget *parent)
    : QWidget(parent), _controller(controller), _bloc(std::move(bloc)) {
    setObjectName(QStringLiteral("DesktopBoardsSidebar"));
    setAutoFillBackground(true);
    // The role colour is looked up inside the callback instead of being captured, so every run
    // picks up the current value.
    boards_ui::followLook(this, [this] {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, kit::role(AppColorRole::navigationBackground, kit::surfaceColor()));
        setPalette(pal);
    });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("DesktopBoardsSidebarScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 20, 16, 20);
    column->setSpacing(0);
    // These tables, like _headers and _sections, are indexed by int(section), so their order must
    // match the enumerator values.
    static const char *kTitles[] = {"kb_favorite_boards", "kb_my_boards", "kb_general_boards"};
    static const char *kNames[] = {"FavoriteBoardsHeader", "MyBoardsHeader", "GeneralBoardsHeader"};
    for (DesktopBoardsSection s :
         {DesktopBoardsSection::favorites, DesktopBoardsSection::own, DesktopBoardsSection::shared}) {
        auto *group = new QWidget(body);
        // Takes the part after the first dot, so a text such as "Section.own" would give
        // BoardsGroup_own.
        group->setObjectName(QStringLiteral("BoardsGroup_") + desktopBoardsSectionText(s).section(QLatin1Char('.'), 1));
        auto *g = new QVBoxLayout(group);
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(0);
        QHBoxLayout *headerRow = nullptr;
        QWidget *header =
                sectionTitle(paneText(kTitles[int(s)]), QString::fromLatin1(kNames[int(s)]), group, &headerRow);
        if (s == DesktopBoardsSection::own) {
            // "My boards" carries the add button at its right end.
            auto *add = new QToolButton(header);
            add->setObjectName(QStringLiteral("SidebarAddBoard"));
            add->setFixedSize(24, 24);
            add->setAutoRaise(true);
            boards_ui::followLook(add, [add] {
                add->setIcon(QIcon(
                        kit::iconPixmap(QStringLiteral("assets/icons/plus.svg"), QSize(20, 20), paneNavText(), 2)));
            });
            add->setIconSize(QSize(20, 20));
            add->setToolTip(paneText("kb_add_board"));
            add->setCursor(Qt::PointingHandCursor);
            connect(add, &QToolButton::clicked, this, [this] { openNewBoardForm(this, _controller); });
            headerRow->addWidget(add);
            _add = add;
        }
        g->addWidget(header);
        auto *section = new boards_ui::BoardSection(kindOf(s), _bloc, group);
        // The section travels with the uid, so the controller knows which list was clicked and
        // refresh() can highlight the row in that list alone.
        section->setSidebarMode([onSelected, s](const QString &uid) {
            if (onSelected) onSelected(uid, s);
        });
        g->addWidget(section);
        // Despite the name, this holds the whole group, title and list together, so hiding it
        // removes both.
        _headers[int(s)] = group;
        _sections[int(s)] = section;
        column->addWidget(group);
        if (s != DesktopBoardsSection::shared) column->addSpacing(20);
    }
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    // The selection and the board list change independently, and refresh() depends on both, so
    // either one triggers it.
    connect(&_controller, &DesktopBoardsSelectionController::changed, this, [this] { refresh(); });
    kit::rebuildOnState<BoardsState>(*_bloc, this, [this](const BoardsState &) { refresh(); });
}

void DesktopBoardsSidebar::refresh() {
    // This is null until the boards have loaded, and the favourites and shared groups stay hidden
    // for that time.
    const LoadedBoardsState *s = _bloc->loaded();
    // "My boards" always shows (with its add button); the other two only with boards to list.
    _headers[int(DesktopBoardsSection::favorites)]->setVisible(s && !s->favoriteBoards.isEmpty());
    _headers[int(DesktopBoardsSection::shared)]->setVisible(s && !s->sharedBoards.isEmpty());
    const auto &selected = _controller.selectedBoard();
    const auto section = _controller.selectedSection();
    // Every section is given a uid, an empty one where it is not the selected section. This clears
    // the old highlight when the selection moves, for example from favourites to own boards.
    for (DesktopBoardsSection k :
         {DesktopBoardsSection::favorites, DesktopBoardsSection::own, DesktopBoardsSection::shared})
        _sections[int(k)]->setSelectedUid(selected && section == k ? selected->uid : QString());
}

// ---- the content ----

DesktopBoardContent::DesktopBoardContent(DesktopBoardsSelectionController &controller, QWidget *parent)
    : QWidget(parent), _controller(controller) {
    setObjectName(QStringLiteral("DesktopBoardContent"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _stack = new QStackedWidget(this);
    column->addWidget(_stack);

    // The page without a board: the pane header over a spinner or the empty state.
    _page = new QWidget(_stack);
    _page->setObjectName(QStringLiteral("BoardsEmptyPage"));
    _page->setAutoFillBackground(true);
    QWidget *page = _page;
    boards_ui::followLook(page, [page] {
        QPalette pal = page->palette();
        pal.setColor(QPalette::Window, kit::role(AppColorRole::boardWorkspaceBackground, kit::surfaceColor()));
        page->setPalette(pal);
    });
    auto *pageColumn = new QVBoxLayout(_page);
    pageColumn->setContentsMargins(16, 8, 16, 0);
    pageColumn->setSpacing(0);
    _headerRow = new QHBoxLayout();
    _headerRow->setSpacing(8);
    auto *title = new QLabel(paneText("shell_sidebar_boards"), _page);
    // showScreen() tells the title from the sidebar toggle by this object name, so the two places
    // must change together.
    title->setObjectName(QStringLiteral("TabTitle"));
    title->setFont(kit::kitFont(20, 600));
    boards_ui::followLook(title,
                          [title] { title->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor()))); });
    title->setMinimumHeight(48);
    _headerRow->addWidget(title, 1);
    // Shown while syncs find the server unreachable.
    if (AppScope *scope = AppScope::current(); scope && scope->noInternet) {
        auto *offline = new kit::NoInternetIndicator(*scope->noInternet, _page);
        offline->setObjectName(QStringLiteral("BoardsNoInternet"));
        _headerRow->addWidget(offline, 0, Qt::AlignVCenter);
    }
    pageColumn->addLayout(_headerRow);
    auto *centre = new QStackedWidget(_page);
    centre->setObjectName(QStringLiteral("BoardsContentCentre"));
    _spinner = new QWidget(centre);
    auto *sp = new QVBoxLayout(_spinner);
    auto *dots = new kit::RotatingDotsLoader(42, 8, kit::primaryColor(), 3000, _spinner);
    dots->setObjectName(QStringLiteral("BoardsSpinner"));
    sp->addStretch(1);
    sp->addWidget(dots, 0, Qt::AlignHCenter);
    sp->addStretch(1);
    centre->addWidget(_spinner);
    _empty = new QWidget(centre);
    _empty->setObjectName(QStringLiteral("BoardsEmptyState"));
    auto *ec = new QVBoxLayout(_empty);
    ec->setSpacing(16);
    ec->addStretch(1);
    auto *picture = new kit::SvgIcon(QStringLiteral("assets/icons/empty_boards.svg"), QSize(160, 120), _empty);
    ec->addWidget(picture, 0, Qt::AlignHCenter);
    _emptyText = new QLabel(paneText("kb_boards_empty"), _empty);
    _emptyText->setObjectName(QStringLiteral("BoardsEmptyText"));
    _emptyText->setAlignment(Qt::AlignCenter);
    _emptyText->setWordWrap(true);
    _emptyText->setFixedWidth(360);
    _emptyText->setFont(kit::kitFont(16, 400));
    // A wrapped text in a centred cell gets the height of its own guess at a width: the two
    // lines at 360 need their full height.
    _emptyText->setMinimumHeight(_emptyText->heightForWidth(360));
    QLabel *emptyText = _emptyText;
    boards_ui::followLook(emptyText, [emptyText] {
        emptyText->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::hintColor())));
    });
    ec->addWidget(_emptyText, 0, Qt::AlignHCenter);
    auto *add = new kit::BaseTextButton(paneText("kb_add_board"),
                                        kit::BaseTextButton::Options{kit::primaryColor(),
                                                                     kit::primaryColor(),
                                                                     QStringLiteral("assets/icons/plus.svg"),
                                                                     6,
                                                                     QMargins(14, 8, 14, 8),
                                                                     {}},
                                        _empty);
    add->setObjectName(QStringLiteral("EmptyAddBoardButton"));
    connect(add, &QAbstractButton::clicked, this, [this] { openNewBoardForm(this, _controller); });
    _emptyAdd = add;
    ec->addWidget(add, 0, Qt::AlignHCenter);
    // The stretch is 1 above and 2 below, which puts the group above the middle: of 300 spare
    // pixels, 100 go on top and 200 underneath.
    ec->addStretch(2);
    centre->addWidget(_empty);
    pageColumn->addWidget(centre, 1);
    _stack->addWidget(_page);

    _screenHolder = new QWidget(_stack);
    _screenHolder->setObjectName(QStringLiteral("BoardScreenHolder"));
    _screenColumn = new QVBoxLayout(_screenHolder);
    _screenColumn->setContentsMargins(0, 0, 0, 0);
    _stack->addWidget(_screenHolder);

    // The body is refreshed even when onSelectionChanged() returns early, since the choice between
    // spinner and empty state also depends on synchronised().
    connect(&_controller, &DesktopBoardsSelectionController::changed, this, [this] {
        onSelectionChanged();
        refreshBody();
    });
    refreshBody();
}

DesktopBoardContent::~DesktopBoardContent() {
    *_alive = false;
    // The screen closes its holder as it goes.
    _bloc.reset();
}

QString DesktopBoardContent::shownBoardUid() const { return _board ? _board->uid : QString(); }

// The order of the checks sets the priority. An existing screen wins; otherwise a running switch
// or an unsynchronised controller gives the spinner. The empty state is left for when neither
// holds, so it does not flash up between two boards.
QString DesktopBoardContent::bodyState() const {
    if (_screen) return QStringLiteral("board");
    if (_switching || !_controller.synchronised()) return QStringLiteral("spinner");
    return QStringLiteral("empty");
}

void DesktopBoardContent::refreshBody() {
    const QString state = bodyState();
    if (state == QStringLiteral("board")) {
        _stack->setCurrentWidget(_screenHolder);
        return;
    }
    _stack->setCurrentWidget(_page);
    // The spinner is a direct child of the centre stack, which is what makes this cast valid.
    // Wrapping the spinner in another widget would break it.
    auto *centre = static_cast<QStackedWidget *>(_spinner->parentWidget());
    centre->setCurrentWidget(state == QStringLiteral("spinner") ? _spinner : _empty);
}

// The first activation builds the initial screen, so no board is opened before the tab is first
// shown. Selection changes are ignored while inactive, and later activations catch up by comparing
// the selection with the shown board.
void DesktopBoardContent::setActive(bool active) {
    if (active == _active) return;
    _active = active;
    if (!_active) return;
    if (!_initialised) {
        _initialised = true;
        activateSelectedBoard();
    } else {
        onSelectionChanged();
    }
    refreshBody();
}

void DesktopBoardContent::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    setActive(true);
}

void DesktopBoardContent::hideEvent(QHideEvent *e) {
    QWidget::hideEvent(e);
    // Hidden with the window (minimised, to the tray) the tab is still the chosen one.
    if (window()->isVisible()) setActive(false);
}

void DesktopBoardContent::onSelectionChanged() {
    // A change that arrives during a switch is not lost: the switch reads the selection again when
    // it ends.
    if (_switching || !_active || !_initialised) return;
    const auto &selected = _controller.selectedBoard();
    const QString want = selected ? selected->uid : QString();
    // With nothing selected and nothing shown, both sides are QString() and compare equal, so no
    // switch starts.
    if (want == shownBoardUid()) {
        // The same board (renamed, recoloured): the screen and its holder stay.
        _board = selected;
        return;
    }
    // Another board: the old holder finishes closing before the new one is made.
    std::shared_ptr<KanbanBloc> old = std::move(_bloc);
    // Set before the screen is dropped, so that refreshBody() below shows the spinner, and so that
    // further selection changes do not start a second switch.
    _switching = true;
    dropScreen();
    _board.reset();
    refreshBody();
    std::weak_ptr<bool> alive = _alive;
    QPointer<DesktopBoardContent> self(this);
    // The lambda captures nothing and takes its state as parameters, which are copied into the
    // coroutine frame. Captures would live in the closure, and that is gone once this function
    // returns, while the coroutine may still be suspended.
    auto flow = [](QPointer<DesktopBoardContent> self, std::weak_ptr<bool> alive,
                   std::shared_ptr<KanbanBloc> old) -> QCoro::Task<> {
        // The screen's own close of the holder has started; wait until it is done.
        if (old) {
            auto closing = old->close();
            co_await std::move(closing);
            auto idle = old->idle();
            co_await std::move(idle);
        }
        // The widget may have been destroyed during the waits, so this check must come before any
        // use of self.
        if (alive.expired() || !self) co_return;
        self->_switching = false;
        // If the tab was left in the meantime, no screen is built here. _board is still empty
        // then, so the next setActive(true) sees a difference and starts the switch again.
        if (self->_active) self->activateSelectedBoard();
        self->refreshBody();
    };
    async::detach(flow(self, alive, std::move(old)), QStringLiteral("Board switch"));
}

void DesktopBoardContent::activateSelectedBoard() {
    // A screen dropped in the middle of a drag may not report its end. A flag left on would make
    // the sidebar ignore every later click.
    _controller.setDragActive(false);
    _board = _controller.selectedBoard();
    if (_board) showScreen(*_board);
    refreshBody();
}

void DesktopBoardContent::showScreen(const BoardElement &board) {
    if (!boards_ui::available()) return;
    // The content keeps its own share of the bloc besides the one given to the screen, because
    // onSelectionChanged() has to await its closing after the screen is deleted.
    _bloc = boards_ui::makeKanbanBloc();
    auto presence = boards_ui::makePresenceCubit(board.uid);
    // Stays null when the service is not registered, and the screen is then created without a
    // socket.
    InspectorSocketService *socket = nullptr;
    if (locator().isRegistered<InspectorSocketService>()) socket = locator().get<InspectorSocketService>().get();
    auto *screen = new kanban_ui::KanbanScreen(_bloc, presence, socket, board.uid, board.name, 3, _screenHolder);
    // Embedded: there is no page to go back to.
    screen->setProperty("embedded", true);
    screen->backButton()->hide();
    // While the flag is on, the pane's onSelected ignores sidebar clicks, so dragging cannot be
    // interrupted by a switch to another board.
    DesktopBoardsSelectionController *controller = &_controller;
    if (screen->columnsView())
        screen->columnsView()->setDragActiveListener([controller](bool on) { controller->setDragActive(on); });
    _screenColumn->addWidget(screen);
    _screen = screen;
    // The shell's sidebar toggle goes into the board's header while it shows.
    if (auto *bar = screen->findChild<QWidget *>(QStringLiteral("KanbanHeader")))
        if (auto *row = qobject_cast<QHBoxLayout *>(bar->layout()))
            if (_headerRow->count() > 1)
                if (QWidget *toggle = _headerRow->itemAt(0)->widget();
                    toggle && toggle->objectName() != QStringLiteral("TabTitle")) {
                    // A row of toggle and title gets here. A row of title and offline indicator
                    // also has two items, but its first is TabTitle, so nothing is moved.
                    _headerRow->removeWidget(toggle);
                    toggle->setParent(bar);
                    row->insertWidget(0, toggle);
                    // setParent() hides a widget, so it has to be shown again after the move.
                    toggle->show();
                    // dropScreen() finds the toggle again by this mark.
                    toggle->setProperty("movedToBoard", true);
                }
}

// Deleting the screen deletes its children, so the borrowed toggle must be moved back first or it
// would be lost with the board's header.
void DesktopBoardContent::dropScreen() {
    if (!_screen) return;
    // The toggle comes home before the screen goes.
    for (QWidget *w : _screen->findChildren<QWidget *>())
        if (w->property("movedToBoard").toBool()) {
            // Setting an invalid QVariant removes the dynamic property, so the toggle can be
            // borrowed afresh by the next screen.
            w->setProperty("movedToBoard", QVariant());
            w->setParent(_page);
            _headerRow->insertWidget(0, w);
            w->show();
            break;
        }
    _screen->hide();
    // Deleted at once, not with deleteLater(), so the screen is gone before the switch starts
    // waiting for the old bloc. The guarded pointer turns null here, and bodyState() stops
    // reporting a board.
    delete _screen.data();
}

// ---- the pane ----

DesktopBoardsPaneParts makeDesktopBoardsPane(std::shared_ptr<BoardsBloc> bloc, QWidget *parent) {
    // One controller for the home screen's life: it goes with the tab's page stack (with the
    // content when there is none).
    auto *controller = new DesktopBoardsSelectionController(parent);
    auto *content = new DesktopBoardContent(*controller, parent);
    if (!parent) controller->setParent(content);
    // The sidebar keeps the callback and may outlive the content. Without a parent the controller
    // dies with the content, so this pointer is tested before the controller is touched.
    QPointer<DesktopBoardContent> at(content);
    auto onSelected = [controller, at](const QString &uid, DesktopBoardsSection section) {
        if (!at || controller->dragActive()) return;
        // A page pushed on the tab (a board from a link, search) closes first.
        if (kit::Navigator *nav = boards_ui::boardsNavigator())
            nav->popUntil([](kit::Route *r) { return r->name() == QStringLiteral("/"); });
        controller->select(uid, section);
    };
    auto *sidebar = new DesktopBoardsSidebar(*controller, bloc, onSelected, parent);
    // States without a loaded list are skipped, so the controller keeps its selection through
    // them. The callback takes a raw pointer, as a shared one held by the bloc's own subscription
    // could keep the bloc alive.
    kit::rebuildOnState<BoardsState>(*bloc, content, [controller, b = bloc.get()](const BoardsState &) {
        if (const LoadedBoardsState *s = b->loaded()) controller->synchronize(*s);
    });
    return {sidebar, content};
}

} // namespace vel::boards_pane
