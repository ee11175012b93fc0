#pragma once

// The Boards tab's board lists: the favourite, own and shared sections over the boards
// catalogue (rows of the overview tiles, reordered by drag and drop, filtered by a search text),
// the board menus with their confirmations, and the page that holds them.

#include "domain/bloc/boards/boards_bloc.h"

#include <QCoroTask>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace vel {

class MinimalExpansionController;
namespace overview {
class OverviewTiles;
class CursorController;
} // namespace overview

namespace boards_ui {

enum class BoardSectionKind { favorites, own, shared };

// One entry of a board menu.
struct BoardMenuAction {
    QString icon;
    QString title;
    std::function<void()> action;
    bool destructive = false;
    bool untintedIcon = false;
    bool checked = false;
};
// Shows the entries as the desktop board menu at anchor (global; none: the lower right corner of
// context). An entry only runs its action: each action closes the menu (closeBoardMenu) before or
// after its work; otherwise the menu stays until Esc or a click outside it.
QCoro::Task<> showBoardMenu(QWidget *context, std::vector<BoardMenuAction> entries, std::optional<QPointF> anchor);
// Closes the board menu on top of context's root navigator, if one is there.
void closeBoardMenu(QWidget *context);

// The own-board menu: edit, sub-board (not in the favourites), favourite, copy, delete.
std::vector<BoardMenuAction> ownBoardMenu(QWidget *context, BoardsBloc &bloc, const BoardElement &board,
                                          bool isFavoriteList);
// The menu of a board shared with the user, by the user's role on it.
std::vector<BoardMenuAction> sharedBoardMenu(QWidget *context, BoardsBloc &bloc, const BoardElement &board,
                                             BoardUserRole role);
// The role of the signed-in user on a stored board (the one board-role rule).
QCoro::Task<BoardUserRole> roleOnBoard(QString boardUid);
// The word a board copy's name starts with, in the interface language.
QString copyWord();
// A red confirmation; true when confirmed.
QCoro::Task<bool> confirmDestructive(QWidget *context, QString title, QString message, QString confirm);

// Opens a board on the navigator of the tab that shows from.
void openBoard(QWidget *from, const QString &uid, const QString &name);

class BoardSection : public QWidget {
    Q_OBJECT
public:
    BoardSection(BoardSectionKind kind, std::shared_ptr<BoardsBloc> bloc, QWidget *parent = nullptr);
    ~BoardSection() override;
    void setSearchText(const QString &text);
    BoardSectionKind kind() const { return _kind; }
    overview::OverviewTiles *tiles() const { return _tiles; }
    // Without a tap handler a tap opens the board on the tab.
    std::function<void(const BoardElement &)> onBoardTap;
    // The desktop boards pane's sidebar: rows in the navigation style, no title of its own, the
    // selected row marked, and a tap handing over the row's uid (also for a favourite whose board
    // is in neither tree).
    void setSidebarMode(std::function<void(const QString &uid)> onSelect);
    void setSelectedUid(const QString &uid);

private:
    void rebuild();
    QCoro::Task<> openMenu(QString uid, QList<int> path, std::optional<QPointF> anchor);
    std::optional<BoardElement> boardOf(const QString &uid) const;

    BoardSectionKind _kind;
    std::shared_ptr<BoardsBloc> _bloc;
    QString _search;
    QString _selectedUid;
    std::function<void(const QString &)> _onSelect;
    MinimalExpansionController *_controller;
    QLabel *_title;
    QWidget *_list = nullptr;
    overview::OverviewTiles *_tiles = nullptr;
    std::shared_ptr<overview::CursorController> _cursor;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The three sections in a column, filtered by one search text.
class BoardsBody : public QWidget {
    Q_OBJECT
public:
    explicit BoardsBody(std::shared_ptr<BoardsBloc> bloc, QWidget *parent = nullptr);
    void setSearchText(const QString &text);
    BoardSection *section(BoardSectionKind kind) const;

private:
    std::vector<BoardSection *> _sections;
};

// The tab's root page: the title with the panel toggle, the search field, "Add board" and the
// sections; an empty catalogue says how to start.
class BoardsPage : public QWidget {
    Q_OBJECT
public:
    explicit BoardsPage(std::shared_ptr<BoardsBloc> bloc, QWidget *parent = nullptr);
    QHBoxLayout *header() const { return _header; }
    BoardsBody *body() const { return _body; }
    QLabel *emptyHint() const { return _empty; }

private:
    std::shared_ptr<BoardsBloc> _bloc;
    QHBoxLayout *_header;
    BoardsBody *_body;
    QWidget *_scroll;
    QLabel *_empty;
};

} // namespace boards_ui
} // namespace vel
