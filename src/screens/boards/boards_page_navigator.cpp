/*
 * Routes the Boards tab and keeps arrow-key focus inside it. installBoardsRoutes records the tab's
 * navigator, puts its page stack under the arrow-key filter and, if the board services are
 * registered, adds the search, kanban and task list routes. A kanban route gets the map that
 * boardArguments builds; parseBoardArguments takes it apart when the page is opened, and a bad map
 * ends at the not-found page. makeBoardsRoot builds the pane on the shared catalogue and ties the
 * catalogue's closing to the pane's content.
 */
#include "screens/boards/boards_page_navigator.h"

#include "core/helpers/safe_path.h"
#include "desktop_ui/boards_pane/desktop_boards_pane.h"
#include "desktop_ui/search/desktop_search_dialog.h"
#include "domain/bloc/boards/add_board/add_board_bloc.h"
#include "screens/boards/board_form_sheet.h"
#include "screens/boards/boards_page.h"
#include "screens/boards/boards_services.h"
#include "screens/kanban/kanban_screen.h"
#include "screens/tasks/tasks_pages.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vel::boards_ui {

QString kanbanRoute() { return QStringLiteral("/kanban_screen"); }

QVariantMap boardArguments(const QString &uid, const QString &name) {
    return {{QStringLiteral("boardArgument"),
             QVariantMap{{QStringLiteral("boardUid"), uid}, {QStringLiteral("boardName"), name}}}};
}

// Each level's type is checked before it is read, so a missing uid or a value of another type
// gives none instead of an empty board. A map with boardUid b1 and no boardName passes, with an
// empty name.
std::optional<BoardRouteArgument> parseBoardArguments(const QVariant &arguments) {
    if (arguments.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariant inner = arguments.toMap().value(QStringLiteral("boardArgument"));
    if (inner.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap board = inner.toMap();
    const QVariant uid = board.value(QStringLiteral("boardUid"));
    const QVariant name = board.value(QStringLiteral("boardName"));
    if (uid.typeId() != QMetaType::QString) return std::nullopt;
    if (name.isValid() && !name.isNull() && name.typeId() != QMetaType::QString) return std::nullopt;
    const QString text = uid.toString();
    // The uid also names the board's cover file in the database folder, so it must work as a
    // single path component. Padding is refused, not cut off: a uid with a leading space gives
    // none.
    if (text.trimmed() != text || !safe_path::isPlainComponent(text)) return std::nullopt;
    return BoardRouteArgument{text, name.toString()};
}

namespace {
// QPointer turns null when the navigator is destroyed, so boardsNavigator() then gives none
// instead of a dangling pointer.
QPointer<kit::Navigator> &tabNavigator() {
    static QPointer<kit::Navigator> nav;
    return nav;
}
} // namespace

kit::Navigator *boardsNavigator() { return tabNavigator(); }

void installKanbanRoute(kit::Navigator *navigator, int tabIndex) {
    if (!navigator || !available()) return;
    navigator->addRoute(kanbanRoute(), [tabIndex](const QVariant &args, QWidget *parent) -> QWidget * {
        const auto board = parseBoardArguments(args);
        if (!board) return kit::makePageNotFound(parent);
        return kanban_ui::KanbanScreen::create(board->uid, board->name, tabIndex, parent);
    });
}

namespace {
// A plain button moves the focus on an arrow key as Tab does, round the whole window; inside a
// root it goes along the root's own controls and stops at the ends.
class ArrowFocusEdges : public QObject {
public:
    using QObject::QObject;
    void add(QWidget *root) {
        if (root && !_roots.contains(root)) _roots << root;
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto *k = static_cast<QKeyEvent *>(e);
        const bool next = k->key() == Qt::Key_Down || k->key() == Qt::Key_Right;
        if (!next && k->key() != Qt::Key_Up && k->key() != Qt::Key_Left) return false;
        // Arrow keys carry the keypad modifier on some platforms, so that one passes; with Shift,
        // Ctrl or Alt the key is left to the button.
        if (k->modifiers() & ~Qt::KeypadModifier) return false;
        auto *button = qobject_cast<QAbstractButton *>(o);
        // Grouped buttons and buttons in a list move among themselves, as they always do.
        if (!button || button->autoExclusive() || button->group()) return false;
        // A widget placed in an item view has the viewport as its parent, hence the look at the
        // grandparent.
        if (QWidget *p = button->parentWidget(); p && qobject_cast<QAbstractItemView *>(p->parentWidget()))
            return false;
        QWidget *root = nullptr;
        // There is no break: of nested roots the one added last wins. Destroyed roots read as null
        // and are skipped.
        for (const QPointer<QWidget> &r : std::as_const(_roots))
            if (r && r->isAncestorOf(button)) root = r;
        if (!root) return false;
        // A dialog standing in the tab keeps the keys among its own controls.
        for (QWidget *w = button->parentWidget(); w && w != root; w = w->parentWidget())
            if (w->objectName() == QStringLiteral("PopupBarrier")) {
                root = w;
                break;
            }
        QList<QWidget *> controls;
        // The focus chain is a ring through the whole window, so the walk ends on coming back to
        // root and skips what lies outside it.
        for (QWidget *w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
            if (controls.contains(w)) break;
            if (!root->isAncestorOf(w) || !w->isVisible() || !w->isEnabled() || w->focusProxy()) continue;
            if (w->focusPolicy() & Qt::TabFocus) controls << w;
        }
        const qsizetype at = controls.indexOf(button);
        if (at < 0) return false;
        const qsizetype to = next ? at + 1 : at - 1;
        // With three controls and the button at index 2, Down gives 3, which is out of range: the
        // focus stays, but the key is still consumed, or Qt would move the focus on by itself.
        if (to >= 0 && to < controls.size()) controls[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

private:
    QList<QPointer<QWidget>> _roots;
};
} // namespace

void stopArrowFocusAtEdges(QWidget *root) {
    static QPointer<ArrowFocusEdges> filter;
    if (!filter) {
        filter = new ArrowFocusEdges(qApp);
        qApp->installEventFilter(filter);
    }
    filter->add(root);
}

void installBoardsRoutes(kit::Navigator *navigator) {
    // Set before the services check, so the navigator is known and the arrow keys are held in the
    // tab even without board services.
    tabNavigator() = navigator;
    if (navigator->stack()) stopArrowFocusAtEdges(navigator->stack());
    if (!available()) return;
    // The global search as a page of the tab; its results open on this navigator.
    search_ui::installSearchRoute(navigator, 3);
    installKanbanRoute(navigator, 3);
    navigator->addRoute(QStringLiteral("/task_list_screen"), [](const QVariant &args, QWidget *parent) -> QWidget * {
        if (QWidget *page = tasks_pages::makeRoutePage(QStringLiteral("/task_list_screen"), args, parent)) return page;
        return kit::makePageNotFound(parent);
    });
}

BoardsRoot makeBoardsRoot(QWidget *parent) {
    if (!available()) return {};
    auto bloc = boardsBloc();
    const auto pane = boards_pane::makeDesktopBoardsPane(bloc, parent);
    // The tab's catalogue lives as long as the tab's root page.
    closeWith(pane.content, bloc);
    return BoardsRoot{pane.sidebar, pane.content, pane.content->header()};
}

void addBoard(QWidget *context) {
    if (available()) openBoardForm(context, std::nullopt, BoardsOptions::addBoard);
}

} // namespace vel::boards_ui
