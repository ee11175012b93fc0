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

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vel::boards_ui {

QString kanbanRoute() { return QStringLiteral("/kanban_screen"); }

QVariantMap boardArguments(const QString &uid, const QString &name) {
    return {{QStringLiteral("boardArgument"),
             QVariantMap{{QStringLiteral("boardUid"), uid}, {QStringLiteral("boardName"), name}}}};
}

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
    if (text.trimmed() != text || !safe_path::isPlainComponent(text)) return std::nullopt;
    return BoardRouteArgument{text, name.toString()};
}

namespace {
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

void installBoardsRoutes(kit::Navigator *navigator) {
    tabNavigator() = navigator;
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
