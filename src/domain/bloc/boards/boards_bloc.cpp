/*
 * Turns board events into a loaded state holding the own, shared and favourite lists. Handlers for
 * stored changes write through the services, then queue a reload and ask for a sync; drops and
 * collapses show their result before it is stored. The drop functions are pure: they take the
 * current lists and return new ones plus the orders to write. Sync and bus events feed back in as
 * further reloads or cover marks. Handlers can outlive their holder, so they check for that after
 * waiting and before touching the bloc.
 */
#include "domain/bloc/boards/boards_bloc.h"

#include "core/async/async.h"
#include "core/errors/error_text.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "data/services/service_helpers/card_rows.h"
#include "domain/stream/event_buses.h"

#include <algorithm>
#include <cmath>

namespace vel {

namespace BoardDrops {

namespace {

bool byOrder(const BoardElement &a, const BoardElement &b) { return a.order < b.order; }

// The children of one parent in order, leaving out the board named by `without`. The stable sort
// keeps boards with equal orders in the sequence of the flat list, so the same input gives the
// same positions.
QList<BoardElement> siblingsOf(const QList<BoardElement> &flat, const QString &parent, const QString &without) {
    QList<BoardElement> out;
    for (const auto &b : flat)
        if (b.parentUid == parent && b.uid != without) out << b;
    std::stable_sort(out.begin(), out.end(), byOrder);
    return out;
}

// Climbs from `uid` through the parents until it meets `ancestor`, a top-level board or an unknown
// uid. The start itself counts, so a board dropped onto itself is refused too. The step limit ends
// the climb if the parents already form a loop.
bool isUnder(const QList<BoardElement> &flat, const QString &uid, const QString &ancestor) {
    QString current = uid;
    for (int guard = 0; guard <= flat.size() && !current.isEmpty(); ++guard) {
        if (current == ancestor) return true;
        const auto it = std::find_if(flat.begin(), flat.end(), [&](const BoardElement &b) { return b.uid == current; });
        if (it == flat.end()) return false;
        current = it->parentUid;
    }
    return false;
}

// Recursion downwards from one parent: the child lists are looked up by parent uid, filled in,
// then sorted. It relies on the map being free of cycles, which the check in resolve() keeps a
// drop from adding.
QList<BoardElement> buildLevel(const QString &parent, const QHash<QString, QList<BoardElement>> &children) {
    QList<BoardElement> level = children.value(parent);
    for (auto &b : level) b.subElements = buildLevel(b.uid, children);
    std::stable_sort(level.begin(), level.end(), byOrder);
    return level;
}

} // namespace

// Computes the tree after a drop and the orders to store, without touching the input. No result
// means there is nothing to do: the dragged board is unknown, the target lies in its own subtree,
// or the position stays the same.
std::optional<Resolution> resolve(const QList<BoardElement> &tree, const DropBoardsEvent &drop) {
    const QList<BoardElement> flat = BoardTrees::flatList(tree);
    const auto dragged = std::find_if(flat.begin(), flat.end(),
                                      [&](const BoardElement &b) { return b.uid == drop.selectedItemUID; });
    if (dragged == flat.end()) return std::nullopt;
    const QString oldParent = dragged->parentUid;
    const QString newParent = drop.parentUid;
    // A board under itself would hide both and travel to the server as a cycle.
    if (!newParent.isEmpty() && isUnder(flat, newParent, dragged->uid)) return std::nullopt;

    // The hash has no sequence of its own, so `order` remembers that of the flat list for the
    // rebuild. Children are cleared because nesting is derived afresh from the parent uids; kept
    // ones would carry the old parents and orders.
    QList<QString> order;
    QHash<QString, BoardElement> map;
    for (auto b : flat) {
        b.subElements.clear();
        order << b.uid;
        map.insert(b.uid, b);
    }
    Resolution r;
    r.parentUid = newParent;
    // Gives a level the orders 0, 1, 2 and so on. Each sibling gets its new place in the map, but
    // only those whose stored order differs are listed for writing. The dragged board is never
    // listed: its parent and position go to the service separately.
    auto renumber = [&](const QList<BoardElement> &siblings, const QString &parent) {
        for (int i = 0; i < siblings.size(); ++i) {
            const BoardElement &old = siblings[i];
            BoardElement &entry = map[old.uid];
            entry.parentUid = parent;
            entry.order = i;
            if (old.uid != drop.selectedItemUID && (std::isnan(old.order) || old.order != i))
                r.changedOrders.emplace_back(old.uid, double(i));
        }
    };
    int target = 0;
    if (oldParent == newParent) {
        QList<BoardElement> siblings = siblingsOf(flat, newParent, QString());
        const auto at = std::find_if(siblings.begin(), siblings.end(),
                                     [&](const BoardElement &b) { return b.uid == drop.selectedItemUID; });
        if (at == siblings.end()) return std::nullopt;
        const int current = int(at - siblings.begin());
        // The position counts in the list after the dragged board is taken out. With A, B, C at 0,
        // 1, 2, dropping A at 5 clamps to 2 and gives B, C, A; B is written as 0, C as 1, and A
        // travels as position 2.
        target = std::clamp(drop.insertPos, 0, int(siblings.size()) - 1);
        if (target == current) return std::nullopt;
        const BoardElement moved = siblings.takeAt(current);
        siblings.insert(target, moved);
        renumber(siblings, newParent);
    } else {
        QList<BoardElement> siblings = siblingsOf(flat, newParent, drop.selectedItemUID);
        // The dragged board is not yet among these siblings, so the upper limit is the full size,
        // meaning the end of the list. An empty parent gives position 0.
        target = std::clamp(drop.insertPos, 0, int(siblings.size()));
        siblings.insert(target, *dragged);
        renumber(siblings, newParent);
        // The level left behind is renumbered as well, which closes the gap: taking B from A, B, C
        // turns C from 2 into 1.
        renumber(siblingsOf(flat, oldParent, drop.selectedItemUID), oldParent);
    }
    QHash<QString, QList<BoardElement>> children;
    for (const auto &uid : order) {
        const BoardElement &b = map[uid];
        // A board whose parent is not in the list is placed at the top level; filed under the
        // absent parent it would never be reached from the root and would vanish from the tree.
        const bool nested = !b.parentUid.isEmpty() && map.contains(b.parentUid);
        children[nested ? b.parentUid : QString()] << b;
    }
    r.tree = buildLevel(QString(), children);
    r.position = target;
    return r;
}

// Moves a favourite by giving it an order between its new neighbours, so usually a single row is
// written. With orders 0, 1, 2, dropping the first at position 1 puts it between 1 and 2 with
// order 1.5. An unknown uid or an unchanged position gives no result.
std::optional<FavoriteResolution> resolveFavorite(const FavoriteBoards &list, const DropFavoriteBoardEvent &drop) {
    FavoriteBoards next = list;
    const auto at = std::find_if(next.begin(), next.end(),
                                 [&](const auto &f) { return f && f->uid() == drop.selectedItemUID; });
    if (at == next.end()) return std::nullopt;
    const int old = int(at - next.begin());
    const auto moved = next.takeAt(old);
    const int b = std::clamp(drop.insertPos, 0, int(next.size()));
    if (b == old) return std::nullopt;
    next.insert(b, moved);
    const int last = int(next.size()) - 1;
    double order = 0;
    // At either end there is only one neighbour, so the order steps one beyond it: in front of 0
    // it becomes -1, which is valid because only the comparison matters.
    if (b == 0) order = next.size() == 1 ? 0 : next[1]->order - 1;
    else if (b == last) order = next[b - 1]->order + 1;
    else order = (next[b - 1]->order + next[b + 1]->order) / 2;
    FavoriteResolution r;
    const QString text = CardRows::shortestDecimal(order);
    const QString fraction = text.section(QLatin1Char('.'), -1);
    // The elements are shared with the state already shown, so a changed order goes into a copy
    // and the old list stays as it was.
    auto withOrder = [](const std::shared_ptr<const FavoriteElement> &f, double o) {
        auto copy = std::make_shared<FavoriteElement>(*f);
        copy->order = o;
        return std::shared_ptr<const FavoriteElement>(std::move(copy));
    };
    // Repeated halving lengthens the fraction. Up to five digits the midpoint is used; between
    // 1.03125 and 1.0625 it would be 1.046875, six digits, so the whole list is renumbered from 0
    // and every entry is written.
    if (!text.isEmpty() && fraction.size() <= 5) {
        next[b] = withOrder(next[b], order);
        r.changedOrders.emplace_back(drop.selectedItemUID, order);
    } else {
        for (int i = 0; i < next.size(); ++i) {
            next[i] = withOrder(next[i], i);
            r.changedOrders.emplace_back(next[i]->uid(), double(i));
        }
    }
    r.list = std::move(next);
    return r;
}

namespace {
// Whether anything changed below.
bool applyCollapsed(QList<BoardElement> &tree, const QString &uid, bool collapsed) {
    bool changed = false;
    for (auto &b : tree) {
        // The children are visited before the board itself and whatever the result so far, so a
        // match at any depth is found.
        if (applyCollapsed(b.subElements, uid, collapsed)) changed = true;
        if (b.uid == uid && b.collapsed != collapsed) {
            b.collapsed = collapsed;
            changed = true;
        }
    }
    return changed;
}
} // namespace

// When nothing changes the original tree is returned, so a uid that belongs to another list costs
// no new data. This lets callers apply one uid to both the own and the shared tree.
QList<BoardElement> withCollapsed(const QList<BoardElement> &tree, const QString &uid, bool collapsed) {
    QList<BoardElement> out = tree;
    return applyCollapsed(out, uid, collapsed) ? out : tree;
}

} // namespace BoardDrops

BoardsBloc::BoardsBloc(BoardsService &boards, FavoriteService &favorites, SyncService &sync, UserStorage &user)
    : Bloc(InitialBoardsState{}), _boards(boards), _favorites(favorites), _sync(sync), _user(user) {
    on<LoadBoardsEvent>([this](const auto &e, Emit &emit) { return load(e, emit); });
    on<ToggleFavoriteBoardEvent>([this](const auto &e, Emit &emit) { return toggleFavorite(e, emit); });
    on<LeaveFromBoardEvent>([this](const auto &e, Emit &emit) { return leave(e, emit); });
    on<DeleteBoardEvent>([this](const auto &e, Emit &emit) { return remove(e, emit); });
    on<DuplicateBoardEvent>([this](const auto &e, Emit &emit) { return duplicate(e, emit); });
    on<UpdateBoardCollapsedEvent>([this](const auto &e, Emit &emit) -> QCoro::Task<> {
        collapse(e, emit);
        co_return;
    });
    // Drops are sequential because each computes its orders from the loaded state; two overlapping
    // ones could store positions worked out from a list that the other is still changing.
    on<DropBoardsEvent>([this](const auto &e, Emit &emit) { return dropBoard(e, emit); },
                        state::Transformer::Sequential);
    on<DropFavoriteBoardEvent>([this](const auto &e, Emit &emit) { return dropFavorite(e, emit); },
                               state::Transformer::Sequential);
    on<WaitingLoadBoardCoverEvent>([this](const auto &e, Emit &emit) -> QCoro::Task<> {
        coverMarker(e, emit);
        co_return;
    });
    // Only changes that touch boards, or a changed cover photo, cause a reload. The handler just
    // queues an event, so the reading itself happens in load().
    _syncSub = _sync.listenSyncEvents([this](const SyncEvents &e) {
        const auto *changed = std::get_if<DataChangedEvent>(&e);
        if ((changed && changed->contains(EntityType::boards)) || std::holds_alternative<BoardPhotoChangedEvent>(e))
            add(LoadBoardsEvent{false});
    });
    _boardBus = BoardsEventBus::instance().listen([this](const BoardsEventBus::EventPtr &e) {
        if (dynamic_cast<const BoardCreatedEvent *>(e.get())) add(LoadBoardsEvent{false});
        else if (const auto *c = dynamic_cast<const BoardSaveCoverEvent *>(e.get()))
            add(WaitingLoadBoardCoverEvent{c->boardUid, c->saved});
    });
}

// The flag is cleared first, for the detached collapse writers: they hold their own copy of the
// pointer and look at it after each wait before using the bloc again.
void BoardsBloc::onClosing() {
    *_alive = false;
    _syncSub.cancel();
    _boardBus.cancel();
}

// With nobody signed in the lookup runs with an empty login.
QCoro::Task<std::optional<BoardElement>> BoardsBloc::getBoardElementByUid(QString uid) {
    auto job = _boards.getBoardElementByUID(uid, _user.readUserLogin().value_or(QString()));
    co_return co_await std::move(job);
}

// The way loaded states leave the bloc: a fresh serial tells each one from those before it, even
// when the lists are equal, and nothing is emitted once the holder has gone.
void BoardsBloc::emitLoaded(Emit &emit, LoadedBoardsState s) {
    if (emit.isGone()) return;
    s.serial = ++_serial;
    emit(std::move(s));
}

// Reads the three lists one after another; no result means the holder has gone, not that the lists
// are empty. Errors pass to the caller, which logs them.
QCoro::Task<std::optional<BoardsBloc::Lists>> BoardsBloc::readLists(Emit &emit) {
    // Each read may answer after the holder has gone: nothing of it is touched then.
    if (emit.isGone()) co_return std::nullopt;
    Lists l;
    auto own = _boards.getOwnBoards();
    l.own = co_await std::move(own);
    if (emit.isGone()) co_return std::nullopt;
    auto shared = _boards.getSharedBoards();
    l.shared = co_await std::move(shared);
    if (emit.isGone()) co_return std::nullopt;
    // A collapse may be shown but not yet stored. Laying the pending values over what was read
    // keeps a reload from flipping such a board back to its old state.
    for (auto it = _pendingCollapse.cbegin(); it != _pendingCollapse.cend(); ++it) {
        l.own = BoardDrops::withCollapsed(l.own, it.key(), it.value());
        l.shared = BoardDrops::withCollapsed(l.shared, it.key(), it.value());
    }
    auto favorites = _favorites.getFavoriteBoards();
    l.favorites = co_await std::move(favorites);
    if (emit.isGone()) co_return std::nullopt;
    co_return l;
}

QCoro::Task<> BoardsBloc::load(const LoadBoardsEvent &e, Emit &emit) {
    try {
        auto read = readLists(emit);
        std::optional<Lists> l = co_await std::move(read);
        if (emit.isGone()) co_return;
        if (!l) co_return;
        LoadedBoardsState s;
        s.ownBoards = std::move(l->own);
        s.sharedBoards = std::move(l->shared);
        s.favoriteBoards = std::move(l->favorites);
        // Cover marks live only in the state, not in the lists read, so they are carried over. The
        // current state is looked up after the read, which keeps marks that arrived meanwhile.
        if (const auto *current = loaded()) s.boardIdLoadCover = current->boardIdLoadCover;
        s.afterFavoriteToggle = e.afterFavoriteToggle;
        emitLoaded(emit, std::move(s));
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error with method _loadBoards() [BoardsBloc]"), errorText(ex));
    }
}

// A failed sync is only logged: the write before it is already stored, so it must not turn into an
// error state. The service comes as a parameter so that callers need not reach it through a bloc
// that may have gone.
QCoro::Task<> BoardsBloc::syncAfterWrite(SyncService &service, QString after) {
    try {
        auto job = service.sync();
        co_await std::move(job);
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("[BoardsBloc] sync after %1 failed: ").arg(after) + errorText(e));
    }
}

// Not awaited, unlike syncAfterWrite(): a drop handler that waited for the sync would hold up the
// next drop in the queue.
void BoardsBloc::backgroundSync(SyncService &service, const QString &after) {
    async::detach(service.sync(), QStringLiteral("Ошибка фоновой синхронизации после ") + after);
}

// A refused write and an exception both end in the error state, with neither reload nor sync. The
// event's flag travels through load() into the new state, so views can tell a reload caused by a
// favourite toggle.
QCoro::Task<> BoardsBloc::toggleFavorite(const ToggleFavoriteBoardEvent &e, Emit &emit) {
    SyncService &service = _sync; // the sync after a stored write is asked for even once the holder is gone
    try {
        auto job = _boards.toggleFavoriteBoard(e.board, e.board.uid);
        if (!co_await std::move(job)) {
            if (emit.isGone()) co_return;
            emitError(emit);
            co_return;
        }
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logger().error(QStringLiteral("Error with method _toggleFavoriteBoard() [BoardsBloc]"), errorText(ex));
        emitError(emit);
        co_return;
    }
    // The reload is queued before the sync is awaited, so the stored change shows without waiting
    // for the server.
    if (!emit.isGone()) add(LoadBoardsEvent{true});
    auto sync = syncAfterWrite(service, QStringLiteral("ToggleFavoriteBoardEvent"));
    co_await std::move(sync);
}

QCoro::Task<> BoardsBloc::leave(const LeaveFromBoardEvent &e, Emit &emit) {
    const auto *l = loaded();
    // The service needs the shared list to leave a board, so without a loaded state the request is
    // dropped silently.
    if (!l) co_return;
    SyncService &service = _sync;
    try {
        auto job = _boards.leaveFromBoard(l->sharedBoards, e.boardUid);
        if (!co_await std::move(job)) {
            if (emit.isGone()) co_return;
            emitError(emit);
            co_return;
        }
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logger().error(QStringLiteral("Error with method _leaveFromBoard() [BoardsBloc]"), errorText(ex));
        emitError(emit);
        co_return;
    }
    if (!emit.isGone()) add(LoadBoardsEvent{false});
    auto sync = syncAfterWrite(service, QStringLiteral("LeaveFromBoardEvent"));
    co_await std::move(sync);
}

QCoro::Task<> BoardsBloc::remove(const DeleteBoardEvent &e, Emit &emit) {
    SyncService &service = _sync; // the sync after a stored write is asked for even once the holder is gone
    try {
        auto job = _boards.deleteBoard(e.boardUid);
        if (!co_await std::move(job)) {
            if (emit.isGone()) co_return;
            emitError(emit);
            co_return;
        }
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logger().error(QStringLiteral("Error with method _deleteBoard() [BoardsBloc]"), errorText(ex));
        emitError(emit);
        co_return;
    }
    // The board is not removed from the shown lists here; it disappears when the queued reload
    // reads them again.
    if (!emit.isGone()) add(LoadBoardsEvent{false});
    auto sync = syncAfterWrite(service, QStringLiteral("DeleteBoardEvent"));
    co_await std::move(sync);
}

QCoro::Task<> BoardsBloc::duplicate(const DuplicateBoardEvent &e, Emit &emit) {
    SyncService &service = _sync; // the sync after a stored write is asked for even once the holder is gone
    try {
        // The loaded state is copied with the busy flag set, so the lists stay visible while the
        // copy is made. Without a loaded state the duplication still runs, only with no busy mark.
        if (const auto *l = loaded()) {
            LoadedBoardsState busy = *l;
            busy.busy = true;
            emitLoaded(emit, std::move(busy));
        }
        auto job = _boards.duplicateBoard(e.copyWord, e.boardUid);
        const bool ok = co_await std::move(job);
        if (!ok && !emit.isGone()) {
            // The state is fetched again because it may have been replaced during the wait;
            // reusing the earlier one could bring back old lists. A refusal only clears the busy
            // flag, while an exception gives the error state. On success the reload replaces the
            // busy state.
            if (const auto *l = loaded()) {
                LoadedBoardsState idle = *l;
                idle.busy = false;
                emitLoaded(emit, std::move(idle));
            }
        }
        if (!ok) co_return;
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logger().error(QStringLiteral("Error with method _duplicateBoard() [BoardsBloc]"), errorText(ex));
        emitError(emit);
        co_return;
    }
    if (!emit.isGone()) add(LoadBoardsEvent{false});
    auto sync = syncAfterWrite(service, QStringLiteral("DuplicateBoardEvent"));
    co_await std::move(sync);
}

// Shows the new value at once and leaves storing it to persistCollapsed(). The value is recorded
// as pending before anything else, since both readLists() and a writer already at work take it
// from there.
void BoardsBloc::collapse(const UpdateBoardCollapsedEvent &e, Emit &emit) {
    _pendingCollapse.insert(e.boardUid, e.collapsed);
    if (const auto *l = loaded()) {
        LoadedBoardsState s = *l;
        s.ownBoards = BoardDrops::withCollapsed(l->ownBoards, e.boardUid, e.collapsed);
        s.sharedBoards = BoardDrops::withCollapsed(l->sharedBoards, e.boardUid, e.collapsed);
        s.busy = false;
        emitLoaded(emit, std::move(s));
    }
    // One writer per board: a running one finds the newer value on its next round, so quick
    // toggles cannot overtake each other in storage. The board is marked before the start because
    // the coroutine begins running at once.
    if (_runningCollapse.contains(e.boardUid)) return;
    _runningCollapse.insert(e.boardUid);
    async::detach(persistCollapsed(e.boardUid),
                  QStringLiteral("Error with method _persistBoardCollapsed() [BoardsBloc]"));
}

// Writes the pending value until none is left for this board. If true is being stored when the
// user switches to false, the entry no longer matches afterwards, stays, and the next round stores
// false.
QCoro::Task<> BoardsBloc::persistCollapsed(QString uid) {
    const auto alive = _alive;
    int failures = 0;
    qint64 pause = kCollapseFirstPauseMs;
    while (*alive && _pendingCollapse.contains(uid)) {
        const bool value = _pendingCollapse.value(uid);
        bool stored = false;
        try {
            auto write = _boards.updateBoardCollapsed(uid, value);
            co_await std::move(write);
            stored = true;
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Error with method _persistBoardCollapsed() [BoardsBloc]"), errorText(e));
        }
        if (!*alive) co_return;
        if (!stored) {
            // The value stays pending; it is tried again after a growing pause, a few times.
            if (++failures >= kCollapseTries) break;
            auto wait = TimerSource::instance().delay(pause);
            co_await std::move(wait);
            pause = std::min(pause * 2, kCollapseMaxPauseMs);
            continue;
        }
        failures = 0;
        pause = kCollapseFirstPauseMs;
        auto sync = syncAfterWrite(_sync, QStringLiteral("UpdateBoardCollapsedEvent"));
        co_await std::move(sync);
        if (!*alive) co_return;
        // The entry is dropped only after the sync, so reloads in between keep the user's value,
        // and only if it was not changed meanwhile.
        if (_pendingCollapse.contains(uid) && _pendingCollapse.value(uid) == value) _pendingCollapse.remove(uid);
    }
    // Reached after giving up as well; a board left marked here would never get another writer.
    if (*alive) _runningCollapse.remove(uid);
}

// Shows the new tree first and stores it afterwards. Only the own boards are searched, so a uid
// found only among the shared ones changes nothing.
QCoro::Task<> BoardsBloc::dropBoard(const DropBoardsEvent &e, Emit &emit) {
    SyncService &service = _sync;
    const auto *l = loaded();
    if (!l) co_return;
    // A copy, because the pointer refers to the current state, which the emission below replaces;
    // the copy is also the base for reloadAfterDrop().
    const LoadedBoardsState old = *l;
    try {
        const auto drop = BoardDrops::resolve(old.ownBoards, e);
        if (!drop) co_return;
        LoadedBoardsState s = old;
        s.ownBoards = drop->tree;
        emitLoaded(emit, std::move(s));
        auto job = _boards.moveBoardWithNormalizedOrders(drop->parentUid, drop->changedOrders, e.selectedItemUID,
                                                         drop->position);
        if (!co_await std::move(job)) {
            if (emit.isGone()) co_return;
            logger().error(QStringLiteral("Не удалось сохранить положение доски после DropBoardsEvent"));
            // A refused write leaves the moved tree on screen, so the stored lists are read back
            // to undo it.
            auto reload = reloadAfterDrop(old, emit);
            co_await std::move(reload);
            co_return;
        }
        backgroundSync(service, QStringLiteral("DropBoardsEvent"));
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Ошибка обработки DropBoardsEvent"), errorText(ex));
    }
}

// The same course as dropBoard(), but here the changed orders include the dragged board itself, so
// no separate position is sent.
QCoro::Task<> BoardsBloc::dropFavorite(const DropFavoriteBoardEvent &e, Emit &emit) {
    SyncService &service = _sync;
    const auto *l = loaded();
    if (!l) co_return;
    const LoadedBoardsState old = *l;
    try {
        const auto drop = BoardDrops::resolveFavorite(old.favoriteBoards, e);
        if (!drop) co_return;
        LoadedBoardsState s = old;
        s.favoriteBoards = drop->list;
        emitLoaded(emit, std::move(s));
        auto job = _boards.updateFavoriteBoardOrders(drop->changedOrders);
        if (!co_await std::move(job)) {
            if (emit.isGone()) co_return;
            logger().error(QStringLiteral("Не удалось сохранить порядок избранных досок после DropFavoriteBoardEvent"));
            auto reload = reloadAfterDrop(old, emit);
            co_await std::move(reload);
            co_return;
        }
        backgroundSync(service, QStringLiteral("DropFavoriteBoardEvent"));
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Ошибка обработки DropFavoriteBoardEvent"), errorText(ex));
    }
}

// Takes the state from before the drop and replaces its lists with the stored ones. It reads
// directly instead of queueing a load, so the lists are restored before the next drop in the queue
// is worked out.
QCoro::Task<> BoardsBloc::reloadAfterDrop(LoadedBoardsState old, Emit &emit) {
    try {
        auto read = readLists(emit);
        std::optional<Lists> l = co_await std::move(read);
        if (emit.isGone()) co_return;
        if (!l) co_return;
        old.ownBoards = std::move(l->own);
        old.sharedBoards = std::move(l->shared);
        old.favoriteBoards = std::move(l->favorites);
        emitLoaded(emit, std::move(old));
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Ошибка восстановления досок после DragAndDrop"), errorText(ex));
    }
}

// A uid is added only when absent, so repeated events do not list a board twice. Without a loaded
// state there is nowhere to keep the mark and the event is dropped.
void BoardsBloc::coverMarker(const WaitingLoadBoardCoverEvent &e, Emit &emit) {
    const auto *l = loaded();
    if (!l) return;
    LoadedBoardsState s = *l;
    if (!s.boardIdLoadCover.contains(e.boardUid)) s.boardIdLoadCover << e.boardUid;
    else if (e.done) s.boardIdLoadCover.removeAll(e.boardUid);
    emitLoaded(emit, std::move(s));
}

} // namespace vel
