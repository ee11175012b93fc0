#pragma once

// The boards catalogue: the user's own boards as a tree, the boards shared with the user and the
// favourites in the user's order. It keeps each board's collapsed state (written in the
// background, retried with a growing pause when the store fails), moves own boards and
// favourites by drag and drop, toggles favourites, duplicates, deletes and leaves boards, and
// marks the boards whose cover picture is being saved.

#include "data/services/boards_service/boards_service.h"
#include "data/services/favorite_service/favorite_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/stream/event_bus.h"
#include "state/bloc.h"

#include <QHash>
#include <QSet>
#include <variant>

namespace vel {

using FavoriteBoards = QList<std::shared_ptr<const FavoriteElement>>;

struct LoadBoardsEvent {
    bool afterFavoriteToggle = false;
};
struct ToggleFavoriteBoardEvent {
    BoardElement board; // `favorite` holds the new value
};
struct LeaveFromBoardEvent {
    QString boardUid;
};
struct DeleteBoardEvent {
    QString boardUid;
};
struct DuplicateBoardEvent {
    QString boardUid;
    QString copyWord; // "Copy", "Copia", "Копия"
};
struct UpdateBoardCollapsedEvent {
    QString boardUid;
    bool collapsed = false;
};
struct DropBoardsEvent {
    QString selectedItemUID;
    QString parentUid; // empty: the top level
    int insertPos = 0; // among the new siblings, counted without the dragged board
};
struct DropFavoriteBoardEvent {
    QString selectedItemUID;
    int insertPos = 0;
};
struct WaitingLoadBoardCoverEvent {
    QString boardUid;
    bool done = false;
};
using BoardsEvent = std::variant<LoadBoardsEvent, ToggleFavoriteBoardEvent, LeaveFromBoardEvent, DeleteBoardEvent,
                                 DuplicateBoardEvent, UpdateBoardCollapsedEvent, DropBoardsEvent,
                                 DropFavoriteBoardEvent, WaitingLoadBoardCoverEvent>;

struct InitialBoardsState {
    bool operator==(const InitialBoardsState &) const = default;
};
// Every emission is new to the views.
struct LoadedBoardsState {
    QList<BoardElement> ownBoards;
    QList<BoardElement> sharedBoards;
    FavoriteBoards favoriteBoards;
    QStringList boardIdLoadCover;
    bool afterFavoriteToggle = false;
    bool busy = false; // a duplication runs
    quint64 serial = 0;
    bool operator==(const LoadedBoardsState &o) const { return serial == o.serial; }
};
struct ErrorBoardsState {
    quint64 serial = 0;
    bool operator==(const ErrorBoardsState &o) const { return serial == o.serial; }
};
using BoardsState = std::variant<InitialBoardsState, LoadedBoardsState, ErrorBoardsState>;

namespace BoardDrops {
struct Resolution {
    QList<BoardElement> tree;
    double position = 0;
    QString parentUid;
    OrderMap changedOrders; // without the dragged board, whose order is `position`
};
// Where a dropped own board lands; none when nothing changes (or the drop would put the board
// under itself or one of its sub-boards).
std::optional<Resolution> resolve(const QList<BoardElement> &tree, const DropBoardsEvent &drop);
// The favourites after a drop and the orders to write; none when nothing changes.
struct FavoriteResolution {
    FavoriteBoards list;
    OrderMap changedOrders;
};
std::optional<FavoriteResolution> resolveFavorite(const FavoriteBoards &list, const DropFavoriteBoardEvent &drop);
// The collapse value applied to the tree, depth first; unchanged lists come back as they were.
QList<BoardElement> withCollapsed(const QList<BoardElement> &tree, const QString &uid, bool collapsed);
} // namespace BoardDrops

class BoardsBloc : public state::Bloc<BoardsEvent, BoardsState> {
public:
    BoardsBloc(BoardsService &boards, FavoriteService &favorites, SyncService &sync, UserStorage &user);
    QCoro::Task<std::optional<BoardElement>> getBoardElementByUid(QString uid);
    const LoadedBoardsState *loaded() const { return std::get_if<LoadedBoardsState>(&state()); }

    // The collapse write's pauses after a failure: 1 s doubling to 30 s, for this many tries.
    static constexpr int kCollapseTries = 5;
    static constexpr qint64 kCollapseFirstPauseMs = 1000;
    static constexpr qint64 kCollapseMaxPauseMs = 30000;

protected:
    void onClosing() override;

private:
    using Emit = state::Emitter<BoardsState>;
    struct Lists {
        QList<BoardElement> own, shared;
        FavoriteBoards favorites;
    };
    // None once the holder has gone while a read ran.
    QCoro::Task<std::optional<Lists>> readLists(Emit &emit);
    void emitLoaded(Emit &emit, LoadedBoardsState s);
    QCoro::Task<> load(const LoadBoardsEvent &e, Emit &emit);
    QCoro::Task<> toggleFavorite(const ToggleFavoriteBoardEvent &e, Emit &emit);
    QCoro::Task<> leave(const LeaveFromBoardEvent &e, Emit &emit);
    QCoro::Task<> remove(const DeleteBoardEvent &e, Emit &emit);
    QCoro::Task<> duplicate(const DuplicateBoardEvent &e, Emit &emit);
    void collapse(const UpdateBoardCollapsedEvent &e, Emit &emit);
    QCoro::Task<> persistCollapsed(QString uid);
    QCoro::Task<> dropBoard(const DropBoardsEvent &e, Emit &emit);
    QCoro::Task<> dropFavorite(const DropFavoriteBoardEvent &e, Emit &emit);
    void coverMarker(const WaitingLoadBoardCoverEvent &e, Emit &emit);
    QCoro::Task<> reloadAfterDrop(LoadedBoardsState old, Emit &emit);
    // Asks for a sync after a stored change; a failure is logged, never shown.
    static QCoro::Task<> syncAfterWrite(SyncService &service, QString after);
    static void backgroundSync(SyncService &service, const QString &after);
    // Both may follow an await: once the holder has gone they touch nothing of it.
    void emitError(Emit &emit) {
        if (!emit.isGone()) emit(ErrorBoardsState{++_serial});
    }

    BoardsService &_boards;
    FavoriteService &_favorites;
    SyncService &_sync;
    UserStorage &_user;
    QHash<QString, bool> _pendingCollapse;
    QSet<QString> _runningCollapse;
    quint64 _serial = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    state::Subscription _syncSub;
    BusSubscription _boardBus;
};

} // namespace vel
