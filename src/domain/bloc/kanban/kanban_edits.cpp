// The column and card edits of the open board: shown first, written afterwards.
#include "core/async/async.h"
#include "core/errors/error_text.h"
#include "core/helpers/uuid_helper.h"
#include "core/utils/logger/logger.h"
#include "data/services/service_helpers/card_rows.h"
#include "domain/bloc/kanban/kanban_bloc.h"

namespace vel {

using namespace KanbanColumns;

namespace {

// Builds the log text for a failed edit: editError("_moveAllCards") gives "Error with method
// _moveAllCards() [KanbanBloc]".
QString editError(const char *method) {
    return QStringLiteral("Error with method %1() [KanbanBloc]").arg(QLatin1String(method));
}

// Keeps the list order. sortColumn relies on this, since the position of a uid in the result is
// the card's new order.
QStringList uidsOf(const QList<CardElement> &cards) {
    QStringList out;
    for (const auto &c : cards) out << c.uid;
    return out;
}

// A task that reports false as a failure, for the writes that answer with a flag.
QCoro::Task<> trueOrThrow(QCoro::Task<bool> write) {
    // The exception is what turns a false answer into a failure for writeOrReload, which catches
    // std::exception and knows nothing of flags. A write passed there without this wrapper has to
    // throw by itself to be noticed.
    const bool stored = co_await std::move(write);
    if (!stored) throw std::runtime_error("the store reported failure");
}

} // namespace

// Shared tail of the optimistic edits. The caller has already shown its change and passes the
// write as a task; this awaits it, then either asks for a sync or queues a reload that replaces
// the shown change with the stored data. Write errors are logged here and do not reach the caller.
QCoro::Task<> KanbanBloc::writeOrReload(QCoro::Task<> write, QString method, Emit &emit) {
    bool failed = false;
    {
        ++_localChanges;
        try {
            co_await std::move(write);
            // The check comes straight after the await, before any member is touched, because the
            // holder may have closed while the write ran. The catch branch keeps the same order.
            if (emit.isGone()) co_return;
        } catch (const std::exception &e) {
            if (emit.isGone()) co_return;
            logger().error(method, errorText(e));
            failed = true;
            ++_failedWrites;
        }
        // Lowered before the sync below is asked for, so this write no longer holds back reloads
        // which that sync triggers. The value is a count, not a flag: with two writes running it
        // goes from 2 to 1 here, and reloads stay blocked until the second one ends.
        --_localChanges;
    }
    if (!failed) {
        auto sync = syncNow();
        co_await std::move(sync);
        co_return;
    }
    // The shown change is not stored: show what the database holds.
    const auto *l = loaded();
    if (!l) co_return;
    // Read from the state as it is after the write, not as it was when the edit began, so an
    // archive hidden in between is not fetched again.
    const bool archiveShown = l->isArchiveShow;
    // The cache can still hold the edit that was just refused, so it is dropped before the reload
    // is queued.
    _columnsCache.reset();
    add(LoadKanbanDataEvent{false, l->boardUuid, {}});
    if (archiveShown) {
        auto again = reloadArchive(emit);
        co_await std::move(again);
    }
}

// Refreshes an archive that is already on screen, without touching the loading flags. A failed
// read is logged and leaves the shown archive as it was.
QCoro::Task<> KanbanBloc::reloadArchive(Emit &emit) {
    try {
        const QString uid = loaded() ? loaded()->boardUuid : QString();
        auto job = _s.kanban.getKanbanArchive(uid);
        auto archive = co_await std::move(job);
        if (emit.isGone()) co_return;
        const auto *l = loaded();
        // The answer belongs to the board that was open when the read began. If board A was asked
        // for and B is open by now, or the archive has been hidden, the result is dropped.
        if (!l || !l->isArchiveShow || l->boardUuid != uid) co_return;
        LoadedKanbanState s = l->next();
        s.archiveColumn = std::move(archive);
        emitLoaded(emit, std::move(s));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Ошибка в _archive [KanbanBloc]"), errorText(e));
    }
}

// The cache and the state receive the same list. The cache is filled first by copy, because the
// list is moved into the state afterwards and must not be read after that.
void KanbanBloc::showMoved(Emit &emit, QList<KanbanColumnElement> columns) {
    const auto *l = loaded();
    if (!l) return;
    _columnsCache = columns;
    LoadedKanbanState s = l->next();
    s.kanbanColumn = std::move(columns);
    emitLoaded(emit, std::move(s));
}

QCoro::Task<> KanbanBloc::updateColumnPosition(const UpdateColumnPositionEvent &e, Emit &emit) {
    // The holder's state is a copy: the move the screen made is made here too, or the next
    // emission would put the column back.
    if (const auto *l = loaded(); l && l->boardUuid == e.boardUid) {
        // The move is tried on a copy, and nothing is emitted when it changes nothing. The write
        // below runs in either case, also when another board is open.
        QList<KanbanColumnElement> columns = l->kanbanColumn;
        if (applyColumnMove(columns, e.columnUid, columnIndexOfPosition(columns, e.position)))
            showMoved(emit, std::move(columns));
    }
    auto stored = _s.kanban.updateColumnPosition(e.boardUid, e.columnUid, e.position);
    auto write = trueOrThrow(std::move(stored));
    auto run = writeOrReload(std::move(write), editError("_updateColumnPositionEvent"), emit);
    co_await std::move(run);
}

QCoro::Task<> KanbanBloc::updateCardPosition(const UpdateCardPositionEvent &e, Emit &emit) {
    // Uids of the shown columns from left to right, handed to the store with the move. The list
    // stays empty when the event's board is not the one loaded.
    QStringList shown;
    if (const auto *l = loaded(); l && l->boardUuid == e.boardUid) {
        for (const auto &c : l->kanbanColumn) shown << c.uid;
        QList<KanbanColumnElement> columns = l->kanbanColumn;
        if (applyCardMove(columns, e.cardUid, e.targetColumnUid, e.targetIndex)) showMoved(emit, std::move(columns));
    }
    auto stored = _s.kanban.updateCardPosition(e.boardUid, e.cardUid, shown, e.targetIndex, e.targetColumnUid,
                                               e.sourceColumnUid);
    auto write = trueOrThrow(std::move(stored));
    auto run = writeOrReload(std::move(write), editError("_updateCardPositionEvent"), emit);
    co_await std::move(run);
}

// Sorts the shown cards, renumbers them and stores the same sequence. An unknown column ends the
// handler before anything is shown or written.
QCoro::Task<> KanbanBloc::sortColumn(const SortColumnCardsEvent &e, Emit &emit) {
    const auto *l = loaded();
    if (!l) co_return;
    QList<KanbanColumnElement> columns = l->kanbanColumn;
    const int i = indexOfColumn(columns, e.columnUid);
    if (i < 0) co_return;
    sortCards(columns[i].cards, e.sort);
    // The store numbers the sorted cards 0, 1, 2, ...; the shown cards follow, so that later
    // insertions by order land where the store has them.
    for (int k = 0; k < columns[i].cards.size(); ++k) columns[i].cards[k].order = k;
    // Taken after the sort, since the store gets no order numbers, just this sequence. Cards with
    // orders 5, 2 and 9 that sort as 2, 5, 9 are shown as 0, 1, 2 and their uids are sent in that
    // sequence.
    const QStringList uids = uidsOf(columns[i].cards);
    _columnsCache = columns;
    LoadedKanbanState s = l->next();
    s.kanbanColumn = std::move(columns);
    emitLoaded(emit, std::move(s));
    auto stored = _s.kanban.updateCardsOrder(uids);
    auto write = trueOrThrow(std::move(stored));
    auto run = writeOrReload(std::move(write), editError("_sortColumnCardsEvent"), emit);
    co_await std::move(run);
}

// Shows a card that arrives complete in the event and then asks for a sync; no card write is made
// here, so there is no failure path through writeOrReload. An event for another board or an
// unknown column is ignored.
QCoro::Task<> KanbanBloc::addCard(const AddCardEvent &e, Emit &emit) {
    const auto *l = loaded();
    if (!l || l->boardUuid != e.boardUid) co_return;
    QList<KanbanColumnElement> columns = l->kanbanColumn;
    const int i = indexOfColumn(columns, e.columnUid);
    if (i < 0) co_return;
    // Held until the sync has finished, so reloads triggered by it cannot race the new card. The
    // guards above return before the increment and leave the count balanced.
    ++_localChanges;
    QMap<QString, bool> fields = l->addFieldIsActive.value_or(QMap<QString, bool>());
    QMap<QString, bool> sheetFields = l->addFieldIsActiveByActionSheet.value_or(QMap<QString, bool>());
    // Drops this column's entry from both maps; entries of other columns stay. The result goes
    // into the members as well as the emitted state, so the two agree.
    fields.remove(e.columnUid);
    sheetFields.remove(e.columnUid);
    _addFieldIsActive = fields;
    _addFieldIsActiveByActionSheet = sheetFields;
    // A card that is already on the board is not inserted twice and causes no scroll request. The
    // column's entries above are still cleared and the column still becomes the target.
    const bool added = !findCard(columns, e.card.uid).found();
    if (added) {
        const CardElement card = CardRows::toElement(e.card, e.files);
        // Position 1 means the top, any other value the bottom: adding X to A, B gives X, A, B for
        // 1 and A, B, X otherwise.
        if (e.position == 1) columns[i].cards.prepend(card);
        else columns[i].cards.append(card);
    }
    // Makes a load or merge that started before this point give up, as its lists do not contain
    // the new card.
    ++_columnsVersion;
    _columnsCache = columns;
    LoadedKanbanState s = l->next();
    s.targetColumnId = e.columnUid;
    if (added) s.cardScrollRequest = CardScrollRequest{e.card.uid, e.position == 1};
    s.addFieldIsActive = fields;
    s.addFieldIsActiveByActionSheet = sheetFields;
    s.kanbanColumn = std::move(columns);
    if (_boardUid) s.boardUuid = *_boardUid;
    emitLoaded(emit, std::move(s));
    // The analytics report "add_card" has no receiver on this platform.
    auto sync = syncNow();
    co_await std::move(sync);
    if (emit.isGone()) co_return;
    --_localChanges;
}

// Appends an empty column at the right end and then stores it. An empty name is ignored.
QCoro::Task<> KanbanBloc::addColumn(const AddColumnEvent &e, Emit &emit) {
    const auto *l = loaded();
    if (!l || e.name.isEmpty()) co_return;
    QList<KanbanColumnElement> columns = _columnsCache ? *_columnsCache : l->kanbanColumn;
    Stage stage;
    // The uid is made here and not by the store, so the shown column and the stored stage share
    // one identity from the start.
    stage.uid = Uuids::randomUpper();
    stage.name = e.name;
    stage.boardUid = e.boardUid;
    // One past the last shown column: after order 4 the new one gets 5, and on an empty board it
    // gets 1. The empty check also guards last(), which must not be called on an empty list.
    stage.orderNew = l->kanbanColumn.isEmpty() ? 1 : l->kanbanColumn.last().order + 1;
    columns.append(KanbanColumnElement{stage.uid, stage.name, QString(), stage.boardUid, stage.orderNew, {}});
    _columnsCache = columns;
    LoadedKanbanState s = l->next();
    s.kanbanColumn = std::move(columns);
    emitLoaded(emit, std::move(s));
    // The lambda is a coroutine, so it captures nothing and takes the stage by value: captures
    // live in the lambda object, while parameters are kept in the coroutine's own frame across the
    // awaits. If the insert throws, the board update after it is not run.
    auto write = [](KanbanService &kanban, Stage stage) -> QCoro::Task<> {
        auto insert = kanban.addColumn(stage);
        co_await std::move(insert);
        auto bump = kanban.updateBoardAfterCreateColumn(stage.boardUid);
        co_await std::move(bump);
    };
    auto run = writeOrReload(write(_s.kanban, stage), editError("_addColumnEvent"), emit);
    co_await std::move(run);
}

void KanbanBloc::zoomOut(const ZoomOutEvent &e, Emit &emit) {
    // Stored as 1 or 0 without being awaited, whether or not a board is loaded. It bypasses
    // writeOrReload, so a failed write does not reload the board.
    async::detach(_s.settings.updateParameter(SettingsArgument::kanbanZoomOut, qint64(e.zoomedOut ? 1 : 0)),
                  editError("_zoomOutEvent"));
    if (const auto *l = loaded()) {
        LoadedKanbanState s = l->next();
        if (_boardUid) s.boardUuid = *_boardUid;
        emitLoaded(emit, std::move(s));
    }
}

QCoro::Task<> KanbanBloc::archiveColumn(const ArchiveColumnEvent &e, Emit &emit) {
    const auto *l = loaded();
    if (!l) co_return;
    QList<KanbanColumnElement> columns = l->kanbanColumn;
    const int i = indexOfColumn(columns, e.columnUid);
    QStringList uids;
    if (i >= 0) {
        // The uids must be collected before the cards are cleared: for the leading column they are
        // all the store gets to know what to archive. The emptied column itself stays on the
        // board.
        uids = uidsOf(columns[i].cards);
        columns[i].cards.clear();
    }
    _columnsCache = columns;
    LoadedKanbanState s = l->next();
    s.kanbanColumn = std::move(columns);
    if (_boardUid) s.boardUuid = *_boardUid;
    emitLoaded(emit, std::move(s));
    // The leading column gathers cards of several stage values: it acts on the shown cards.
    auto write = e.columnUid.isEmpty() ? _s.kanban.archiveCards(e.boardUid, uids, e.archiveStage)
                                       : _s.kanban.archiveColumn(e.boardUid, e.columnUid, e.archiveStage);
    auto run = writeOrReload(std::move(write), editError("_archiveColumn"), emit);
    co_await std::move(run);
}

QCoro::Task<> KanbanBloc::updateColumn(const UpdateColumnEvent &e, Emit &emit) {
    const auto *l = loaded();
    if (!l) co_return;
    QList<KanbanColumnElement> columns = l->kanbanColumn;
    const int i = indexOfColumn(columns, e.column.uid);
    if (i >= 0) {
        // Name and colour alone are taken over. The shown column keeps its own cards and order,
        // whatever the event's copy holds.
        columns[i].name = e.column.name;
        columns[i].color = e.column.color;
    }
    _columnsCache = columns;
    LoadedKanbanState s = l->next();
    s.kanbanColumn = std::move(columns);
    if (_boardUid) s.boardUuid = *_boardUid;
    emitLoaded(emit, std::move(s));
    if (e.column.uid.isEmpty()) co_return; // the leading column has no row of its own
    auto run = writeOrReload(_s.kanban.updateColumn(e.column), editError("_updateColumn"), emit);
    co_await std::move(run);
}

QCoro::Task<> KanbanBloc::deleteColumn(const DeleteColumnEvent &e, Emit &emit) {
    const auto *l = loaded();
    if (!l) co_return;
    QList<KanbanColumnElement> columns = l->kanbanColumn;
    const int i = indexOfColumn(columns, e.column.uid);
    QStringList uids;
    if (i >= 0) {
        // Collected before the removal, after which the cards can no longer be reached through the
        // list.
        uids = uidsOf(columns[i].cards);
        columns.removeAt(i);
    }
    // Copied because l points into the current state, which the emission below replaces.
    const QString boardUid = l->boardUuid;
    _columnsCache = columns;
    LoadedKanbanState s = l->next();
    s.kanbanColumn = std::move(columns);
    if (_boardUid) s.boardUuid = *_boardUid;
    emitLoaded(emit, std::move(s));
    // The leading column is no stage: its shown cards go, and no stage tombstone is written.
    QCoro::Task<> write = [&]() -> QCoro::Task<> {
        // The enclosing lambda uses plain returns, so it is an ordinary function called at once,
        // and its captures by reference end with the call.
        if (!e.column.uid.isEmpty()) return _s.kanban.deleteColumn(e.column, e.moveCardsToArchive);
        if (e.moveCardsToArchive) return _s.kanban.archiveCards(boardUid, uids, kFailStageUid);
        // This inner lambda is a coroutine that can outlive the call creating it, so the board and
        // card uids are passed by value instead of being captured.
        return [](KanbanService &k, QString b, QStringList u) -> QCoro::Task<> {
            auto del = k.deleteCards(b, u);
            co_await std::move(del);
        }(_s.kanban, boardUid, uids);
    }();
    auto run = writeOrReload(std::move(write), editError("_deleteColumn"), emit);
    co_await std::move(run);
}

QCoro::Task<> KanbanBloc::deleteArchiveCards(const DeleteArchiveCardsEvent &e, Emit &emit) {
    const auto *l = loaded();
    if (!l) co_return;
    QList<KanbanColumnElement> archive = l->archiveColumn;
    const int i = indexOfColumn(archive, e.column.uid);
    // Unlike the board edits that write even when the column is not shown, this one needs the
    // shown cards to know what to delete, so a missing column ends it.
    if (i < 0) co_return;
    const QStringList uids = uidsOf(archive[i].cards);
    archive[i].cards.clear();
    const QString boardUid = l->boardUuid;
    LoadedKanbanState s = l->next();
    // The board columns and their cache are untouched. If the deletion fails, writeOrReload
    // fetches the archive again as well when it is shown, which brings the cleared cards back.
    s.archiveColumn = std::move(archive);
    if (_boardUid) s.boardUuid = *_boardUid;
    emitLoaded(emit, std::move(s));
    auto write = [](KanbanService &k, QString b, QStringList u) -> QCoro::Task<> {
        auto del = k.deleteCards(b, u);
        co_await std::move(del);
    };
    auto run = writeOrReload(write(_s.kanban, boardUid, uids), editError("_deleteArchiveCards"), emit);
    co_await std::move(run);
}

QCoro::Task<> KanbanBloc::moveColumnToBoard(const MoveColumnToBoardEvent &e, Emit &emit) {
    const auto *l = loaded();
    if (!l) co_return;
    QList<KanbanColumnElement> columns = l->kanbanColumn;
    const int i = indexOfColumn(columns, e.column.uid);
    // The column just disappears from this board, as the target board's columns are not held here.
    // The write runs even if the column was not found.
    if (i >= 0) columns.removeAt(i);
    _columnsCache = columns;
    LoadedKanbanState s = l->next();
    s.kanbanColumn = std::move(columns);
    if (_boardUid) s.boardUuid = *_boardUid;
    emitLoaded(emit, std::move(s));
    auto run = writeOrReload(_s.kanban.moveColumnToBoard(e.targetBoardUid, e.column), editError("_moveColumnToBoard"),
                             emit);
    co_await std::move(run);
}

// Moves the cards of one column, on the board or in the archive, into a target stage that may
// belong to another board. Both lists are edited as copies and emitted together, so a card leaving
// the archive appears on the board in the same state.
QCoro::Task<> KanbanBloc::moveAllCards(const MoveAllCardsEvent &e, Emit &emit) {
    const auto *l = loaded();
    if (!l) co_return;
    QList<KanbanColumnElement> board = l->kanbanColumn;
    QList<KanbanColumnElement> archive = l->archiveColumn;
    QList<KanbanColumnElement> &from = e.fromArchive ? archive : board;
    const int i = indexOfColumn(from, e.source.uid);
    QList<CardElement> taken;
    if (i >= 0) {
        // Copied out and cleared before the target is filled. With the same column as source and
        // target, the cards are thus put back once instead of being doubled or lost.
        taken = from[i].cards;
        from[i].cards.clear();
        const int t = indexOfColumn(board, e.target.uid);
        // Cards sent to another board just leave the shown source; they are added to a column when
        // the target is on the open board.
        if (t >= 0 && _boardUid && e.target.boardUid == *_boardUid) {
            auto &cards = board[t].cards;
            for (auto c : taken) {
                // The shown card has to carry the stage of its new column, not the one it came
                // from.
                c.stage = e.target.uid;
                cards << c;
            }
            // Stable, so on equal orders the target's own cards stay ahead of the appended ones:
            // target orders 0, 1, 2 and moved orders 0, 1 give target 0, moved 0, target 1, moved
            // 1, target 2.
            std::stable_sort(cards.begin(), cards.end(),
                             [](const CardElement &a, const CardElement &b) { return a.order < b.order; });
        }
    }
    const QString boardUid = l->boardUuid;
    _columnsCache = board;
    LoadedKanbanState s = l->next();
    s.kanbanColumn = std::move(board);
    s.archiveColumn = std::move(archive);
    if (_boardUid) s.boardUuid = *_boardUid;
    emitLoaded(emit, std::move(s));
    // An empty source uid is the leading column, which has no stage to move by, so the uids of the
    // shown cards are sent instead.
    auto write = e.source.uid.isEmpty() ? _s.kanban.moveCards(boardUid, uidsOf(taken), e.target)
                                        : _s.kanban.moveAllCards(e.source, e.target);
    auto run = writeOrReload(std::move(write), editError("_moveAllCards"), emit);
    co_await std::move(run);
}

// Not an optimistic edit: nothing is shown until the store has made the copy, and the new column
// then comes in with the queued load. A failure therefore needs a log entry but no reload.
QCoro::Task<> KanbanBloc::copyColumn(const CopyColumnEvent &e, Emit &emit) {
    const auto *l = loaded();
    if (!l || e.column.uid.isEmpty()) co_return;
    KanbanColumnElement copy = e.column;
    copy.uid = Uuids::randomUpper();
    // Kept by value because the state behind l may be replaced while the copy is being written.
    const QString boardUid = l->boardUuid;
    try {
        auto job = _s.kanban.copyColumn(copy, e.column);
        co_await std::move(job);
        if (emit.isGone()) co_return;
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logger().error(editError("_copyColumn"), errorText(ex));
        co_return;
    }
    add(LoadKanbanDataEvent{false, boardUid, {}});
    auto sync = syncNow();
    co_await std::move(sync);
}

QCoro::Task<> KanbanBloc::archive(const ArchiveEvent &e, Emit &emit) {
    const auto *l = loaded();
    if (!l) co_return;
    LoadedKanbanState s = l->next();
    if (e.mutation == ArchiveMutation::hide) {
        // Clearing the loading flag also makes a read still in progress discard its result,
        // through stillLoading below. The archive's cards stay in the state.
        s.isArchiveShow = s.isArchiveLoading = s.showArchiveShimmer = false;
        emitLoaded(emit, std::move(s));
        co_return;
    }
    s.isArchiveLoading = true;
    s.showArchiveShimmer = false;
    emitLoaded(emit, std::move(s));
    // Looks at the state afresh at each call, since the archive can be hidden between the start of
    // the read and the timer or the answer.
    auto stillLoading = [this] {
        const auto *now = loaded();
        return now && now->isArchiveLoading && !now->isArchiveShow;
    };
    // The placeholder only for loads slower than the delay.
    auto timer = TimerSource::instance().singleShot(kArchiveShimmerMs, [this, stillLoading, &emit] {
        // The timer may fire after a hide or once the handler has finished, so both are checked
        // before emitting. A load of 100 ms never shows the placeholder; one of 400 ms shows it
        // from 150 ms until the answer arrives.
        if (!stillLoading() || emit.isDone()) return;
        LoadedKanbanState shimmer = loaded()->next();
        shimmer.showArchiveShimmer = true;
        emitLoaded(emit, std::move(shimmer));
    });
    try {
        auto job = _s.kanban.getKanbanArchive(e.boardUid);
        auto columns = co_await std::move(job);
        // Cancelled before anything else, here and in the catch branch, because the callback holds
        // a reference to emit and must not fire late.
        timer->cancel();
        if (emit.isGone()) co_return;
        if (!stillLoading()) co_return; // hidden meanwhile
        LoadedKanbanState shown = loaded()->next();
        shown.isArchiveShow = true;
        shown.archiveColumn = std::move(columns);
        shown.isArchiveLoading = shown.showArchiveShimmer = false;
        emitLoaded(emit, std::move(shown));
    } catch (const std::exception &ex) {
        timer->cancel();
        if (emit.isGone()) co_return;
        logger().error(QStringLiteral("Ошибка в _archive [KanbanBloc]"), errorText(ex));
        if (!stillLoading()) co_return;
        LoadedKanbanState failed = loaded()->next();
        // Ends the loading without setting isArchiveShow, so the archive stays hidden and can be
        // asked for again. The failed-write counter is not raised, as this was a read.
        failed.isArchiveLoading = failed.showArchiveShimmer = false;
        emitLoaded(emit, std::move(failed));
    }
}

} // namespace vel
