/*
 * Shows the board lists, their menus and the page around them. BoardsBloc holds the data: each
 * BoardSection turns the loaded state into overview items and options, and hands both to its
 * tiles. Drops, folding and most menu entries go back as events added to the bloc, and a section
 * draws its rows from the state that follows. Search text runs from the page through BoardsBody to
 * the sections, which filter for themselves. Menus are coroutines that may outlast their section,
 * so they check a weak pointer to its _alive member after waiting, before they touch it again.
 */
#include "screens/boards/boards_page.h"

#include "core/extensions/color_to_hex.h"
#include "core/helpers/safe_path.h"
#include "core/utils/images/scaled_picture.h"
#include "core/utils/logger/logger.h"
#include "data/services/boards_service/boards_service.h"
#include "desktop_ui/boards_pane/desktop_board_menu.h"
#include "desktop_ui/menus/desktop_dropdown.h"
#include "desktop_ui/tasks_pane/overview_tiles.h"
#include "domain/bloc/boards/add_board/add_board_bloc.h"
#include "domain/bloc/boards/board_access.h"
#include "screens/boards/board_form_sheet.h"
#include "screens/boards/board_widgets.h"
#include "screens/boards/boards_page_navigator.h"
#include "screens/boards/boards_services.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/expansion/custom_expansion_list.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vel::boards_ui {

using overview::OverviewItem;
using overview::OverviewOptions;
using overview::OverviewTiles;

namespace {

QString css(const QColor &c) { return c.name(QColor::HexArgb); }

// Copies a board and its whole subtree. The shared flag is handed down unchanged, so sub-boards
// show the mark of their top board whatever their own fields say.
OverviewItem boardItem(const BoardElement &b, bool shared) {
    OverviewItem i;
    i.uid = b.uid;
    i.name = b.name;
    i.contentType = OverviewContentType::board;
    i.favorite = b.favorite;
    i.parentUid = b.parentUid;
    i.order = b.order;
    i.collapsed = b.collapsed;
    i.shared = shared;
    i.color = b.color;
    for (const BoardElement &c : b.subElements) i.subElements << boardItem(c, shared);
    return i;
}

// Favourites form a flat list, so no parent or sub-items are filled in. favoriteEntry is what a
// section later compares to decide whether a dragged row belongs to it.
OverviewItem favoriteItem(const FavoriteElement &f) {
    OverviewItem i;
    i.uid = f.uidValue;
    i.name = f.nameValue;
    i.contentType = OverviewContentType::board;
    i.favorite = true;
    i.favoriteEntry = true;
    i.order = f.order;
    i.shared = f.shared;
    i.color = f.color;
    return i;
}

// The board's cover picture, when a plain board uid names one in the database folder.
QString coverFileOf(const QString &boardUid) {
    // The uid becomes part of a file name, so text of another shape ends here, before a path is
    // built. An empty result means "no cover" throughout: bad uid, failed join, missing file or a
    // folder of that name.
    if (!safe_path::isUidShaped(boardUid)) return {};
    const QString path = safe_path::join(databasesFolder(), boardUid + QStringLiteral(".png")).value_or(QString());
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

// Tries the cover first and falls through to the board glyph when there is none or it cannot be
// read as a picture.
QPixmap boardIcon(const OverviewItem &i, QSize size) {
    const QString cover = coverFileOf(i.uid);
    if (!cover.isEmpty()) {
        const QPixmap picture = QPixmap::fromImage(readScaledPicture(cover, size));
        if (!picture.isNull()) {
            QPixmap out(size);
            out.fill(Qt::transparent);
            QPainter p(&out);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(QPointF(0, 0), size), 4, 4);
            p.setClipPath(clip);
            p.drawPixmap(out.rect(), picture.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
            if (i.shared) {
                // The badge sits in the bottom right corner, which the rounded clip would cut. At
                // 24 x 24 it is 12 x 12 and starts at (12, 12).
                p.setClipping(false);
                const QSize badge(size.width() / 2, size.height() / 2);
                p.drawPixmap(QPoint(size.width() - badge.width(), size.height() - badge.height()),
                             kit::iconPixmap(QStringLiteral("assets/icons/user_alone.svg"), badge,
                                             kit::role(AppColorRole::iconOrange500, kit::primaryColor())));
            }
            return out;
        }
    }
    // An empty or unreadable colour text gives an invalid colour, and the orange icon colour takes
    // its place.
    const QColor tint = QColor::fromString(i.color).isValid()
            ? QColor::fromString(i.color)
            : kit::role(AppColorRole::iconOrange500, kit::primaryColor());
    return kit::iconPixmap(i.shared ? QStringLiteral("assets/icons/kanban_shared.svg")
                                    : QStringLiteral("assets/icons/kanban_blue.svg"),
                           size, tint, 2.0);
}

// The sidebar's board glyph: the board's cover picture at 18 x 18 (a shared board with the orange
// person badge), else the 24 x 24 board outline in the board's colour or the navigation icon colour.
QPixmap sidebarBoardIcon(const OverviewItem &i, QSize) {
    // The size passed in is not used. Painting is done in logical units at ratio 2, so the 18 x 18
    // cover fills 36 x 36 real pixels.
    constexpr qreal dpr = 2.0;
    const QString cover = coverFileOf(i.uid);
    if (!cover.isEmpty()) {
        const QPixmap picture = QPixmap::fromImage(readScaledPicture(cover, QSize(18, 18) * dpr));
        if (!picture.isNull()) {
            const QSize size(18, 18);
            QPixmap out(size * dpr);
            out.setDevicePixelRatio(dpr);
            out.fill(Qt::transparent);
            QPainter p(&out);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 4, 4);
            p.setClipPath(clip);
            // The picture is scaled until it covers the square, then its middle is cut out. One
            // that ends up 72 x 36 is read from x = (72 - 36) / 2 = 18, 36 wide, so it is cropped
            // and not squeezed.
            const QPixmap scaled = picture.scaled(size * dpr, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            p.drawPixmap(QRectF(QPointF(0, 0), QSizeF(size)), scaled,
                         QRectF((scaled.width() - size.width() * dpr) / 2, (scaled.height() - size.height() * dpr) / 2,
                                size.width() * dpr, size.height() * dpr));
            if (i.shared) {
                // The clip is lifted for the badge, whose 10 x 10 from (8, 8) reaches the cover's
                // corner at 18. Its source rectangle counts real pixels, hence 20 x 20.
                p.setClipping(false);
                p.drawPixmap(QRectF(8, 8, 10, 10),
                             kit::iconPixmap(QStringLiteral("assets/icons/user_alone.svg"), QSize(10, 10),
                                             kit::role(AppColorRole::iconOrange500, kit::primaryColor()), dpr),
                             QRectF(0, 0, 10 * dpr, 10 * dpr));
            }
            return out;
        }
    }
    // A colour text that cannot be read falls back to the navigation colour.
    const QColor navigation = kit::role(AppColorRole::macNavigationIcon, kit::hintColor());
    const QColor tint = i.color.isEmpty() ? navigation : HexColor::fromHexOr(i.color, navigation);
    return kit::iconPixmap(i.shared ? QStringLiteral("assets/icons/mac_board_shared.svg")
                                    : QStringLiteral("assets/icons/mac_board.svg"),
                           QSize(24, 24), tint, dpr);
}

// A task with nothing to do, for callbacks that must return one although their section is gone.
QCoro::Task<> noMenu() { co_return; }

// Searches depth first, each board before its sub-boards. The pointer leads into the given list
// and is good only while that list stands, so callers copy the board; null means the uid is
// nowhere in the tree.
const BoardElement *findBoard(const QList<BoardElement> &list, const QString &uid) {
    for (const BoardElement &b : list) {
        if (b.uid == uid) return &b;
        if (const BoardElement *c = findBoard(b.subElements, uid)) return c;
    }
    return nullptr;
}

} // namespace

QString copyWord() { return kit::loc(QStringLiteral("kb_copy_word")); }

// The strings are taken by value because a coroutine's parameters live in its frame, while
// references could dangle once it is suspended.
QCoro::Task<bool> confirmDestructive(QWidget *context, QString title, QString message, QString confirm) {
    // The answer travels through this flag and not through the dialog's result. It is shared
    // between the button's callback and the coroutine, and stays false when the dialog ends in
    // some way other than the right button.
    auto confirmed = std::make_shared<bool>(false);
    QPointer<QWidget> ctx(context);
    kit::DeleteDialogOptions o;
    o.rightButtonTitle = confirm;
    o.onRightTap = [confirmed, ctx] {
        *confirmed = true;
        // The button does not close the dialog by itself here: the callback pops it from the root
        // navigator, provided the context widget still exists.
        if (kit::Navigator *root = ctx ? kit::Navigator::rootOf(ctx) : nullptr) root->pop(true);
    };
    auto dialog = kit::showDeleteDialog(context, message, title, o);
    // Suspends until the dialog is done, so the flag is read only after the user has decided.
    co_await dialog;
    co_return *confirmed;
}

QCoro::Task<> showBoardMenu(QWidget *context, std::vector<BoardMenuAction> entries, std::optional<QPointF> anchor) {
    // The desktop board menu: an entry runs its action and leaves the menu open; the actions
    // close it themselves (closeBoardMenu) before or after their work.
    std::vector<boards_pane::DesktopBoardMenuAction> actions;
    actions.reserve(entries.size());
    for (BoardMenuAction &e : entries) {
        boards_pane::DesktopBoardMenuAction a;
        a.icon = e.icon;
        a.title = e.title;
        // The callback is moved out of the entry, which is why the function takes the entries by
        // value.
        a.action = std::move(e.action);
        a.destructive = e.destructive;
        a.keepIconColors = e.untintedIcon;
        a.checked = e.checked;
        actions.push_back(std::move(a));
    }
    std::optional<QPointF> at;
    // The anchor arrives in global coordinates, while the menu is placed within the overlay's
    // layer, so it is mapped there. With no layer at hand the point goes on as it came, and with
    // no anchor the menu gets no position.
    if (anchor) {
        kit::Navigator *root = kit::Navigator::rootOf(context);
        QWidget *layer = root && root->overlay() ? root->overlay()->layer() : nullptr;
        at = layer ? QPointF(layer->mapFromGlobal(anchor->toPoint())) : *anchor;
    }
    Completer<QVariant> menu = boards_pane::showDesktopBoardMenu(context, std::move(actions), at, false, context);
    // Keeps the task going until the menu has completed, so a caller that awaits it knows the menu
    // is finished.
    co_await menu;
}

void closeBoardMenu(QWidget *context) { boards_pane::closeDesktopBoardMenu(context); }

// The entries for a board of the user's own. Each action keeps its own copy of the board as it was
// when the menu was built, and a guarded pointer to the context. The bloc is held by plain
// pointer, so it has to outlive the menu and the question that may follow it.
std::vector<BoardMenuAction> ownBoardMenu(QWidget *context, BoardsBloc &bloc, const BoardElement &board,
                                          bool isFavoriteList) {
    QPointer<QWidget> ctx(context);
    BoardsBloc *b = &bloc;
    std::vector<BoardMenuAction> out;
    out.push_back({QStringLiteral("assets/icons/edit.svg"), kit::loc(QStringLiteral("kb_edit_board")), [ctx, board] {
                       closeBoardMenu(ctx);
                       if (ctx) openBoardForm(ctx, board, BoardsOptions::editBoard);
                   }});
    // A favourites list is flat and has no place for a sub-board, so the entry is left out there.
    if (!isFavoriteList)
        out.push_back(
                {QStringLiteral("assets/icons/plus.svg"), kit::loc(QStringLiteral("kb_create_subboard")), [ctx, board] {
                     closeBoardMenu(ctx);
                     if (ctx) openBoardForm(ctx, board, BoardsOptions::addNestedBoard);
                 }});
    out.push_back({board.favorite ? QStringLiteral("assets/icons/filled_black_star.svg")
                                  : QStringLiteral("assets/icons/star.svg"),
                   kit::loc(board.favorite ? QStringLiteral("kb_remove_favorite") : QStringLiteral("tp_add_favorite")),
                   [ctx, b, board] {
                       // The captured board is constant inside the action, so the flag is turned
                       // in a copy. A favourite shows the filled star and the "remove" text, and
                       // its event carries favorite = false.
                       BoardElement changed = board;
                       changed.favorite = !board.favorite;
                       b->add(ToggleFavoriteBoardEvent{changed});
                       closeBoardMenu(ctx);
                   }});
    out.push_back(
            {QStringLiteral("assets/icons/copy.svg"), kit::loc(QStringLiteral("kb_create_copy")), [ctx, b, board] {
                 closeBoardMenu(ctx);
                 // The word for "copy" is looked up when the entry is chosen and travels with the
                 // event.
                 if (ctx) b->add(DuplicateBoardEvent{board.uid, copyWord()});
             }});
    out.push_back({QStringLiteral("assets/icons/trash.svg"), kit::loc(QStringLiteral("kb_delete_board")),
                   [ctx, b, board] {
                       closeBoardMenu(ctx);
                       if (!ctx) return;
                       // This lambda captures nothing and gets all it needs as parameters.
                       // Parameters are kept in the coroutine's frame, whereas captures would
                       // belong to the lambda object, which is gone at the end of this statement
                       // while the dialog still waits for an answer.
                       auto ask = [](QPointer<QWidget> c, BoardsBloc *bl, QString uid) -> QCoro::Task<> {
                           auto confirm = confirmDestructive(c, kit::loc(QStringLiteral("kb_delete_board")),
                                                             kit::loc(QStringLiteral("kb_delete_board_text")), {});
                           const bool yes = co_await std::move(confirm);
                           if (yes) bl->add(DeleteBoardEvent{uid});
                       }(ctx, b, board.uid);
                       // The menu action cannot wait, so the question runs on by itself; the text
                       // names the task.
                       async::detach(std::move(ask), QStringLiteral("Delete a board"));
                   },
                   true, true});
    return out;
}

// The entries for a board of somebody else, cut to the user's role. There is no sub-board entry,
// and leaving takes the place of deleting. Context, bloc and board are held as in ownBoardMenu,
// with the same demands on their lifetime.
std::vector<BoardMenuAction> sharedBoardMenu(QWidget *context, BoardsBloc &bloc, const BoardElement &board,
                                             BoardUserRole role) {
    QPointer<QWidget> ctx(context);
    BoardsBloc *b = &bloc;
    std::vector<BoardMenuAction> out;
    out.push_back({QStringLiteral("assets/icons/info.svg"), kit::loc(QStringLiteral("kb_view_properties")),
                   [ctx, board, role] {
                       // One entry serves all roles: whoever may edit gets the edit form, the
                       // others the same form in its properties mode.
                       closeBoardMenu(ctx);
                       if (ctx)
                           openBoardForm(ctx, board,
                                         mayEditBoard(role) ? BoardsOptions::editBoard
                                                            : BoardsOptions::boardProperties);
                   }});
    out.push_back({board.favorite ? QStringLiteral("assets/icons/filled_black_star.svg")
                                  : QStringLiteral("assets/icons/star.svg"),
                   kit::loc(board.favorite ? QStringLiteral("kb_remove_favorite") : QStringLiteral("tp_add_favorite")),
                   [ctx, b, board] {
                       BoardElement changed = board;
                       changed.favorite = !board.favorite;
                       b->add(ToggleFavoriteBoardEvent{changed});
                       closeBoardMenu(ctx);
                   }});
    // Readers get no copy entry; the other roles do.
    if (role != BoardUserRole::reader)
        out.push_back(
                {QStringLiteral("assets/icons/copy.svg"), kit::loc(QStringLiteral("kb_create_copy")), [ctx, b, board] {
                     closeBoardMenu(ctx);
                     if (ctx) b->add(DuplicateBoardEvent{board.uid, copyWord()});
                 }});
    out.push_back({QStringLiteral("assets/icons/kanban_exit.svg"), kit::loc(QStringLiteral("kb_leave_board")),
                   [ctx, b, board] {
                       closeBoardMenu(ctx);
                       if (!ctx) return;
                       // Parameters instead of captures, for the reason given at the delete entry
                       // of ownBoardMenu.
                       auto ask = [](QPointer<QWidget> c, BoardsBloc *bl, QString uid) -> QCoro::Task<> {
                           auto confirm = confirmDestructive(c, kit::loc(QStringLiteral("kb_leave_board")),
                                                             kit::loc(QStringLiteral("kb_leave_board_text")),
                                                             kit::loc(QStringLiteral("kb_leave")));
                           const bool yes = co_await std::move(confirm);
                           // Without a yes no event is added, and the board lists stay as they
                           // are.
                           if (yes) bl->add(LeaveFromBoardEvent{uid});
                       }(ctx, b, board.uid);
                       async::detach(std::move(ask), QStringLiteral("Leave a board"));
                   },
                   true, true});
    return out;
}

// Reads the board's row at the time of the call instead of relying on the loaded state. A board
// that is not found goes on as an empty optional, so resolveBoardAccess settles the role in that
// case too.
QCoro::Task<BoardUserRole> roleOnBoard(QString boardUid) {
    auto read = boards().getBoardByUID(boardUid);
    const std::optional<Board> row = co_await std::move(read);
    co_return resolveBoardAccess(row, signedInLogin()).role;
}

void openBoard(QWidget *from, const QString &uid, const QString &name) {
    kit::Navigator *nav = kit::Navigator::of(from);
    // A widget that stands under no navigator has nowhere to open the board, and the call ends
    // without effect.
    if (!nav) return;
    nav->pushNamed(kanbanRoute(), boardArguments(uid, name));
}

// ---- the sections ----

BoardSection::BoardSection(BoardSectionKind kind, std::shared_ptr<BoardsBloc> bloc, QWidget *parent)
    : QWidget(parent), _kind(kind), _bloc(std::move(bloc)), _controller(new MinimalExpansionController(true, this)),
      _cursor(std::make_shared<overview::CursorController>()) {
    // Both arrays are indexed by the number of the kind, so their order has to match
    // BoardSectionKind: favourites, own, shared.
    static const char *kNames[] = {"favorite_boards", "my_boards", "shared_boards"};
    static const char *kTitles[] = {"kb_favorite_boards", "kb_my_boards", "kb_general_boards"};
    // This name is the stem for the parts inside: "my_boards" gives "my_boards_tiles",
    // "my_boards_header" and the row prefix "my_boards_".
    setObjectName(QString::fromLatin1(kNames[int(kind)]));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    _title = new QLabel(kit::loc(QString::fromLatin1(kTitles[int(kind)])));
    _title->setObjectName(QStringLiteral("BoardSectionTitle"));
    _title->setFont(kit::kitFont(16, 600));
    QLabel *title = _title;
    // The lambda holds the label itself and not the section, since setSidebarMode sets _title to
    // null. The follower belongs to the label and goes with it.
    followLook(title, [title] { title->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::hintColor()))); });
    OverviewOptions o;
    _tiles = new OverviewTiles({}, o);
    _tiles->setObjectName(objectName() + QStringLiteral("_tiles"));
    auto *list = new CustomExpansionList(_title, _tiles, _controller,
                                         CustomExpansionList::Options{QMargins(0, 8, 0, 8)}, this);
    list->headerButton()->setObjectName(objectName() + QStringLiteral("_header"));
    _list = list;
    column->addWidget(list);
    // A new state leads to a full rebuild; rows are not patched one by one.
    kit::rebuildOnState<BoardsState>(*_bloc, this, [this](const BoardsState &) { rebuild(); });
}

// Callbacks and menu coroutines hold weak pointers to _alive and ask whether they have expired,
// which comes about when the member goes with the section.
BoardSection::~BoardSection() { *_alive = false; }

// Switches the section to sidebar use. From here on a tap on a row reports the uid to onSelect and
// opens nothing by itself. A second call only swaps the callback, since the folding list is gone
// by then.
void BoardSection::setSidebarMode(std::function<void(const QString &)> onSelect) {
    _onSelect = std::move(onSelect);
    // The sidebar draws the section's header itself: the rows leave the folding list, which
    // goes (it would keep laying the rows out at its own width).
    if (_list) {
        // The tiles have to change parent before the list is deleted, or they would be deleted
        // with it. Changing the parent hides them, hence the show() below.
        _tiles->setParent(this);
        layout()->addWidget(_tiles);
        _tiles->show();
        delete _list;
        _list = nullptr;
        _title = nullptr;
    }
    layout()->setContentsMargins(0, 0, 0, 0);
    // Row style and icon builder depend on whether _onSelect is set, so the rows have to be made
    // again.
    rebuild();
}

void BoardSection::setSelectedUid(const QString &uid) {
    // The same uid again costs no rebuild.
    if (uid == _selectedUid) return;
    _selectedUid = uid;
    rebuild();
}

// Filters the rows by the text as it is given. An empty text brings back the full list, together
// with dragging and the row menus.
void BoardSection::setSearchText(const QString &text) {
    if (text == _search) return;
    _search = text;
    rebuild();
}

// Looks through the user's own boards first, then the shared ones. It returns a copy because the
// state may be replaced while a caller is waiting. Before the boards are loaded, and for an
// unknown uid, the result is empty.
std::optional<BoardElement> BoardSection::boardOf(const QString &uid) const {
    const LoadedBoardsState *s = _bloc->loaded();
    if (!s) return std::nullopt;
    if (const BoardElement *b = findBoard(s->ownBoards, uid)) return *b;
    if (const BoardElement *b = findBoard(s->sharedBoards, uid)) return *b;
    return std::nullopt;
}

// Makes the items and a fresh set of options from the loaded state, the search text and the
// selection, then hands both to the tiles. It runs after each change of these, so nothing set on
// the tiles elsewhere should be expected to last.
void BoardSection::rebuild() {
    const LoadedBoardsState *s = _bloc->loaded();
    QList<OverviewItem> items;
    if (s) {
        if (_kind == BoardSectionKind::favorites) {
            const FavoriteBoards list = _search.isEmpty()
                    ? s->favoriteBoards
                    : BoardTrees::searchFavoriteBoards(s->favoriteBoards, _search);
            // Favourites may hold null entries, which are skipped.
            for (const auto &f : list)
                if (f) items << favoriteItem(*f);
        } else {
            const QList<BoardElement> &all = _kind == BoardSectionKind::own ? s->ownBoards : s->sharedBoards;
            const QList<BoardElement> list = _search.isEmpty() ? all : BoardTrees::searchBoards(all, _search);
            // A board the user has shared with others gets the shared look in the own list too.
            // Only top boards are asked; boardItem passes the answer down.
            for (const BoardElement &b : list)
                items << boardItem(b, _kind == BoardSectionKind::shared || b.isSharedToOthers);
        }
    }
    // A section without rows draws nothing, not even its title.
    setVisible(s && !items.isEmpty());
    // While a search is on, the rows are only part of the list, and a drop position counted among
    // them would not fit the whole. Dragging, hover actions and row menus are therefore off;
    // opening a board still works.
    const bool idle = _search.isEmpty();
    OverviewOptions o;
    o.rowPrefix = objectName() + QLatin1Char('_');
    // The cursor controller belongs to the section, so it survives the replacement of the options.
    o.cursor = _cursor;
    o.isFavoritesList = _kind == BoardSectionKind::favorites;
    // Shared boards cannot be rearranged, and nesting by drag is for own boards alone, as
    // favourites are flat.
    o.isDraggable = idle && _kind != BoardSectionKind::shared;
    o.allowNesting = _kind == BoardSectionKind::own;
    o.showHoverActions = idle;
    o.navigationStyle = bool(_onSelect);
    o.selectedUid = _selectedUid;
    const bool favorites = _kind == BoardSectionKind::favorites;
    // A list takes only rows of its own sort: a favourite cannot be dropped among the boards, nor
    // a board among the favourites.
    o.canAcceptItem = [favorites](const OverviewItem &i) { return i.favoriteEntry == favorites; };
    o.leadingBuilder = _onSelect ? sidebarBoardIcon : boardIcon;
    std::weak_ptr<bool> alive = _alive;
    BoardSection *self = this;
    // Three ways to open, in order: the sidebar's callback, then onBoardTap with the full board,
    // then navigation. A board missing from the loaded trees, as a favourite may be, skips
    // onBoardTap and is opened by uid and name.
    o.onOpen = [self, alive](const OverviewItem &i) {
        if (alive.expired()) return;
        if (self->_onSelect) self->_onSelect(i.uid);
        else if (auto b = self->boardOf(i.uid); b && self->onBoardTap) self->onBoardTap(*b);
        else openBoard(self, i.uid, i.name);
    };
    // Holds the bloc by shared pointer and does not touch the section, so it needs no check of
    // _alive.
    o.onCollapsedChanged = [bloc = _bloc](const QString &uid, bool collapsed) {
        bloc->add(UpdateBoardCollapsedEvent{uid, collapsed});
    };
    if (idle) {
        // Not coroutines themselves: the options (and these lambdas) may be replaced while a menu
        // is open; the section's own coroutine checks that it is still there.
        o.onItemAction = [self, alive](OverviewItem i, QList<int> path) -> QCoro::Task<> {
            return alive.expired() ? noMenu() : self->openMenu(i.uid, path, std::nullopt);
        };
        // Differs from the item action only in passing on where the menu was asked for; the other
        // leaves the anchor empty.
        o.onOpenMenu = [self, alive](OverviewItem i, QList<int> path, QPoint at) -> QCoro::Task<> {
            return alive.expired() ? noMenu() : self->openMenu(i.uid, path, QPointF(at));
        };
    }
    if (_kind != BoardSectionKind::shared)
        o.config.onAcceptWithDetails = [bloc = _bloc, favorites](const overview::OverviewDropRequest &r) {
            if (favorites) bloc->add(DropFavoriteBoardEvent{r.selectedItemUID, r.insertPos});
            else bloc->add(DropBoardsEvent{r.selectedItemUID, r.parentUid, r.insertPos});
        };
    // The options are built from nothing each time, so the drag state is carried over from the old
    // ones; otherwise a rebuild in the middle of a drag would drop it.
    if (_tiles->options().config.dragAndDropState)
        o.config.dragAndDropState = _tiles->options().config.dragAndDropState;
    // The options go first, so the items that follow meet the new callbacks and icon builder.
    _tiles->setOptions(o);
    _tiles->setItems(items);
}

// Opens the menu for one row. Each early return means that no menu appears: unknown board, section
// gone, or nobody signed in for a shared board. The path is not needed, as the uid alone finds the
// board.
QCoro::Task<> BoardSection::openMenu(QString uid, QList<int> path, std::optional<QPointF> anchor) {
    (void)path;
    std::weak_ptr<bool> alive = _alive;
    std::optional<BoardElement> board = boardOf(uid);
    // A favourite is only a short entry, and its board may be absent from the loaded trees, so the
    // bloc is asked for it. That suspends the coroutine, and the section may be gone by the time
    // the answer arrives.
    if (_kind == BoardSectionKind::favorites) {
        auto read = _bloc->getBoardElementByUid(uid);
        board = co_await std::move(read);
        if (alive.expired() || !board) co_return;
    }
    if (!board) co_return;
    // The favourites list mixes both sorts, so there the board's own flag decides which menu it
    // gets.
    const bool shared = _kind == BoardSectionKind::shared || (_kind == BoardSectionKind::favorites && board->isShared);
    std::vector<BoardMenuAction> entries;
    if (shared) {
        // The role is worked out from the signed-in login, so without one there is nothing to
        // build the shared menu from.
        if (signedInLogin().isEmpty()) co_return;
        auto role = roleOnBoard(board->uid);
        const BoardUserRole r = co_await std::move(role);
        // Reading the role has suspended the coroutine again; this and _bloc are used right below,
        // so the check is repeated.
        if (alive.expired()) co_return;
        entries = sharedBoardMenu(this, *_bloc, *board, r);
    } else {
        entries = ownBoardMenu(this, *_bloc, *board, _kind == BoardSectionKind::favorites);
    }
    auto menu = showBoardMenu(this, std::move(entries), anchor);
    // Nothing of the section is touched after this wait, so no further check follows.
    co_await std::move(menu);
}

BoardsBody::BoardsBody(std::shared_ptr<BoardsBloc> bloc, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BoardsBody"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 80);
    column->setSpacing(8);
    // The sections are stored in this order, and section() uses the kind's number as an index into
    // it; a change here must be made there too.
    for (BoardSectionKind k : {BoardSectionKind::favorites, BoardSectionKind::own, BoardSectionKind::shared}) {
        auto *s = new BoardSection(k, bloc, this);
        _sections.push_back(s);
        column->addWidget(s);
    }
    // Takes the spare height, so that a few short sections stay at the top and do not spread over
    // the page.
    column->addStretch(1);
}

void BoardsBody::setSearchText(const QString &text) {
    for (BoardSection *s : _sections) s->setSearchText(text);
}

BoardSection *BoardsBody::section(BoardSectionKind kind) const { return _sections[size_t(kind)]; }

// Puts the title row, the search field and the scrolling list on top of each other, with the "no
// boards" hint as a stand-by for the list.
BoardsPage::BoardsPage(std::shared_ptr<BoardsBloc> bloc, QWidget *parent) : QWidget(parent), _bloc(std::move(bloc)) {
    setObjectName(QStringLiteral("BoardsPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 0);
    column->setSpacing(12);
    _header = new QHBoxLayout();
    _header->setSpacing(8);
    auto *title = new QLabel(kit::loc(QStringLiteral("shell_sidebar_boards")), this);
    title->setObjectName(QStringLiteral("TabTitle"));
    title->setFont(kit::kitFont(24, 600));
    followLook(title, [title] { title->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor()))); });
    // The stretch gives the title all free width, which pushes the add button to the right edge.
    _header->addWidget(title, 1);
    auto *add = new kit::BaseTextButton(kit::loc(QStringLiteral("kb_add_board")),
                                        kit::BaseTextButton::Options{kit::primaryColor(),
                                                                     kit::primaryColor(),
                                                                     QStringLiteral("assets/icons/plus.svg"),
                                                                     6,
                                                                     QMargins(14, 8, 14, 8),
                                                                     {}},
                                        this);
    add->setObjectName(QStringLiteral("AddBoardButton"));
    // No board is passed, as the form is to make a new one.
    connect(add, &QAbstractButton::clicked, this,
            [this] { openBoardForm(this, std::nullopt, BoardsOptions::addBoard); });
    _header->addWidget(add);
    column->addLayout(_header);
    auto *search =
            new kit::BaseSearchInput(kit::BaseSearchInput::SearchOptions{kit::loc(QStringLiteral("srch_title"))}, this);
    search->setObjectName(QStringLiteral("BoardsSearch"));
    column->addWidget(search);
    auto *scroll = new QScrollArea(this);
    _scroll = scroll;
    scroll->setObjectName(QStringLiteral("BoardsScroll"));
    // Lets the body follow the width of the view; it scrolls only when it needs more room.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    _body = new BoardsBody(_bloc);
    // These are the widget's own margins; the body's layout keeps the 16, 0, 16, 80 it set for
    // itself.
    _body->setContentsMargins(0, 0, 0, 0);
    // The scroll area takes ownership of the body here and also turns on its background fill, so
    // the fill has to be switched off after this call, not before.
    scroll->setWidget(_body);
    // The sections stand on the page's own background (the scroll area would fill the body in
    // the window colour, light in the dark theme too).
    _body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    _empty = new QLabel(kit::loc(QStringLiteral("kb_no_boards")), this);
    _empty->setObjectName(QStringLiteral("BoardsEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    _empty->setFont(kit::kitFont(16, 400));
    QLabel *empty = _empty;
    followLook(empty, [empty] { empty->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::hintColor()))); });
    // Without boards the hint takes the list's place, in the middle of the page.
    _empty->hide();
    column->addWidget(_empty, 1);
    // Trimmed text means that a search of blanks only counts as no search, and the sections keep
    // their full lists with dragging.
    connect(search, &kit::BaseTextField::textChanged, this,
            [this](const QString &t) { _body->setSearchText(t.trimmed()); });
    kit::rebuildOnState<BoardsState>(*_bloc, this, [this](const BoardsState &) {
        const LoadedBoardsState *s = _bloc->loaded();
        // Before the boards are loaded this is false, so the hint does not flash up at the start.
        // It counts the lists in the state and not the filtered rows, so a search without hits
        // does not bring up the hint either.
        const bool none = s && s->ownBoards.isEmpty() && s->sharedBoards.isEmpty() && s->favoriteBoards.isEmpty();
        // The hint and the scroll area have the same stretch and only one of them is visible at a
        // time, so the one shown gets the whole space.
        _empty->setVisible(none);
        _scroll->setVisible(!none);
    });
}

} // namespace vel::boards_ui
