#include "domain/bloc/kanban/kanban_bloc.h"

#include "core/async/async.h"
#include "core/errors/error_text.h"
#include "core/helpers/safe_path.h"
#include "core/helpers/uuid_helper.h"
#include "core/utils/logger/logger.h"
#include "data/services/service_helpers/card_rows.h"
#include "domain/stream/event_buses.h"

#include <QFileInfo>

namespace vel {

using namespace KanbanColumns;

namespace {

QString methodError(const char *method) {
    return QStringLiteral("Error with method %1() [KanbanBloc]").arg(QLatin1String(method));
}

// Counts one write in progress for as long as it lives.
class LocalChange {
public:
    explicit LocalChange(int &counter) : _counter(&counter) { ++*_counter; }
    LocalChange(const LocalChange &) = delete;
    LocalChange &operator=(const LocalChange &) = delete;
    ~LocalChange() { end(); }
    void end() {
        if (_counter) --*_counter;
        _counter = nullptr;
    }

private:
    int *_counter;
};

QList<MessageElement> messagesOf(const MessageElements &elements) {
    QList<MessageElement> out;
    for (const auto &m : elements)
        if (m) out << *m;
    return out;
}

} // namespace

KanbanBloc::KanbanBloc(KanbanBlocServices services) : Bloc(InitialKanbanState{}), _s(std::move(services)) {
    on<LoadKanbanDataEvent>([this](const auto &e, Emit &emit) { return load(e, emit); });
    on<HydrateKanbanCoversEvent>([this](const auto &e, Emit &emit) { return hydrateCovers(e, emit); });
    on<UpdateColumnPositionEvent>([this](const auto &e, Emit &emit) { return updateColumnPosition(e, emit); });
    on<UpdateCardPositionEvent>([this](const auto &e, Emit &emit) { return updateCardPosition(e, emit); });
    on<SortColumnCardsEvent>([this](const auto &e, Emit &emit) { return sortColumn(e, emit); });
    on<AddCardEvent>([this](const auto &e, Emit &emit) { return addCard(e, emit); });
    on<AddColumnEvent>([this](const auto &e, Emit &emit) { return addColumn(e, emit); });
    on<ZoomOutEvent>([this](const auto &e, Emit &emit) -> QCoro::Task<> {
        zoomOut(e, emit);
        co_return;
    });
    on<ArchiveColumnEvent>([this](const auto &e, Emit &emit) { return archiveColumn(e, emit); });
    on<UpdateColumnEvent>([this](const auto &e, Emit &emit) { return updateColumn(e, emit); });
    on<DeleteColumnEvent>([this](const auto &e, Emit &emit) { return deleteColumn(e, emit); });
    on<DeleteArchiveCardsEvent>([this](const auto &e, Emit &emit) { return deleteArchiveCards(e, emit); });
    on<MoveColumnToBoardEvent>([this](const auto &e, Emit &emit) { return moveColumnToBoard(e, emit); });
    on<MoveAllCardsEvent>([this](const auto &e, Emit &emit) { return moveAllCards(e, emit); });
    on<ArchiveEvent>([this](const auto &e, Emit &emit) { return archive(e, emit); });
    on<UpdateFilterEvent>([this](const auto &e, Emit &emit) -> QCoro::Task<> {
        updateFilter(e, emit);
        co_return;
    });
    on<CopyColumnEvent>([this](const auto &e, Emit &emit) { return copyColumn(e, emit); });
    on<CardUpdatedEvent>([this](const auto &e, Emit &emit) -> QCoro::Task<> {
        cardUpdated(e, emit);
        co_return;
    });
    on<SyncUpdateCardsEvent>([this](const auto &e, Emit &emit) { return merge(e, emit); });
    on<RemoveCardEvent>([this](const auto &e, Emit &emit) -> QCoro::Task<> {
        removeCard(e, emit);
        co_return;
    });

    _sub = _s.sync.listenSyncEvents([this](const SyncEvents &e) { onSyncEvent(e); });
    _cardBus = CardsEventBus::instance().listen([this](const CardsEventBus::EventPtr &e) {
        if (const auto *u = dynamic_cast<const CardUpdatedFromPropertiesEvent *>(e.get())) {
            if (u->card) add(CardUpdatedEvent{*u->card, u->type});
        } else if (const auto *d = dynamic_cast<const CardPropertiesDeletedEvent *>(e.get())) {
            add(RemoveCardEvent{d->cardUid});
        }
    });
    _boardBus = BoardsEventBus::instance().listen([this](const BoardsEventBus::EventPtr &e) {
        if (const auto *c = dynamic_cast<const CardCreatedEvent *>(e.get())) {
            if (c->card && _boardUid && c->boardUid == *_boardUid)
                add(AddCardEvent{c->columnUid, *c->card, c->boardUid, messagesOf(c->attachments), c->position});
        } else if (dynamic_cast<const NameUpdatedEvent *>(e.get())) {
            if (const auto *l = loaded()) add(LoadKanbanDataEvent{false, l->boardUuid, {}});
        }
    });
}

KanbanBloc::~KanbanBloc() = default;

void KanbanBloc::onClosing() {
    _sub.cancel();
    _cardBus.cancel();
    _boardBus.cancel();
}

void KanbanBloc::onSyncEvent(const SyncEvents &event) {
    const auto *changed = std::get_if<DataChangedEvent>(&event);
    if (!changed) return;
    const bool boardsOrUsers = changed->contains(EntityType::boards) || changed->contains(EntityType::users);
    if (!boardsOrUsers && !changed->contains(EntityType::cards)) return;
    if (boardsOrUsers) {
        const auto *l = loaded();
        if (!l) return;
        if (_localChanges > 0) {
            logger().info(QStringLiteral("Пропускаем синхронизацию из-за локальных изменений"));
            return;
        }
        add(LoadKanbanDataEvent{false, l->boardUuid, {}});
        return;
    }
    if (changed->cardUids.isEmpty() && changed->deletedCardUids.isEmpty()) return;
    if (changed->cardUids.size() + changed->deletedCardUids.size() <= kMergeLimit) {
        add(SyncUpdateCardsEvent{changed->cardUids, changed->deletedCardUids});
        return;
    }
    if (std::holds_alternative<LoadingKanbanState>(state()) || !_boardUid) return;
    add(LoadKanbanDataEvent{false, *_boardUid, {}});
}

void KanbanBloc::emitLoaded(Emit &emit, LoadedKanbanState next) {
    next.serial = ++_serial;
    next.failedWrites = _failedWrites;
    emit(std::move(next));
}

QStringList KanbanBloc::getUniqueColors() const {
    const auto *l = loaded();
    if (!l) return {};
    return uniqueColors(l->isArchiveShow ? l->archiveColumn : l->kanbanColumn);
}

QCoro::Task<> KanbanBloc::syncNow() {
    try {
        auto job = _s.sync.sync();
        co_await std::move(job);
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("[KanbanBloc] sync after a board change failed: ") + errorText(e));
    }
}

// ---- loading --------------------------------------------------------------------------------

QCoro::Task<> KanbanBloc::load(const LoadKanbanDataEvent &e, Emit &emit) {
    const std::optional<LoadedKanbanState> previous =
            loaded() ? std::optional<LoadedKanbanState>(*loaded()) : std::nullopt;
    const bool sameBoard = previous && previous->boardUuid == e.boardUid;
    const quint64 version = _columnsVersion;
    _boardUid = e.boardUid;
    try {
        if (e.showLoading && !previous) emit(LoadingKanbanState{});
        QList<KanbanColumnElement> read;
        try {
            auto job = _s.kanban.getKanbanColumn(e.boardUid);
            read = co_await std::move(job);
            if (emit.isGone()) co_return;
        } catch (const std::exception &ex) {
            if (emit.isGone()) co_return;
            logger().error(methodError("_loadKanbanData"), errorText(ex));
            if (!loaded()) emit(ErrorKanbanState{});
            co_return;
        }
        if (sameBoard && _columnsVersion != version) co_return; // a local change superseded this read
        std::optional<Board> board;
        try {
            auto job = _s.boards.getBoardByUID(e.boardUid);
            board = co_await std::move(job);
            if (emit.isGone()) co_return;
        } catch (const std::exception &) {
            if (emit.isGone()) co_return;
            board.reset();
        }
        if (sameBoard && _columnsVersion != version) co_return;
        // While a local edit is being written the holder keeps showing its own lists; a cache of
        // another board is never shown.
        if (_localChanges == 0 || !sameBoard || !_columnsCache) _columnsCache = read;
        const QList<KanbanColumnElement> columns = *_columnsCache;
        QString name;
        if (board && !board->name.isEmpty()) name = board->name;
        else if (e.boardName) name = *e.boardName;
        else if (previous) name = previous->boardName;
        if (const auto *current = loaded()) {
            LoadedKanbanState s = current->next();
            s.boardUuid = e.boardUid;
            s.kanbanColumn = columns;
            s.addFieldIsActive = _addFieldIsActive;
            s.boardName = name;
            emitLoaded(emit, std::move(s));
        } else {
            LoadedKanbanState s;
            s.boardName = name;
            s.boardUuid = e.boardUid;
            s.kanbanColumn = columns;
            s.addFieldIsActive = _addFieldIsActive;
            s.addFieldIsActiveByActionSheet = _addFieldIsActiveByActionSheet;
            emitLoaded(emit, std::move(s));
        }
        add(HydrateKanbanCoversEvent{e.boardUid});
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logger().error(methodError("_loadKanbanData"), errorText(ex));
        if (!loaded()) emit(ErrorKanbanState{});
    }
}

bool KanbanBloc::needDownloadCover(const CardElement &card) const {
    const auto path = safe_path::join(_s.databasesFolder, card.coverFileUid, safe_path::Kind::Uid, card.coverFileName,
                                      safe_path::Kind::Name);
    return !path || !QFileInfo(*path).isFile();
}

bool KanbanBloc::markCoverDownloaded(QList<KanbanColumnElement> &columns, const QString &cardUid) {
    const CardPosition p = findCard(columns, cardUid);
    if (!p.found()) return false;
    CardElement &card = columns[p.column].cards[p.card];
    for (auto &m : card.messages)
        if (m.fileUid == card.coverFileUid) {
            m.downloaded = true;
            break;
        }
    ++card.coverDownloadUsn;
    return true;
}

QCoro::Task<> KanbanBloc::hydrateCovers(const HydrateKanbanCoversEvent &e, Emit &emit) {
    if (_hydratingBoards.contains(e.boardUid)) co_return; // one pass per board at a time
    _hydratingBoards.insert(e.boardUid);
    struct Leave {
        QSet<QString> &set;
        QString uid;
        const Emit &emit;
        ~Leave() {
            if (!emit.isGone()) set.remove(uid); // a holder that went has no set any more
        }
    } leave{_hydratingBoards, e.boardUid, emit};
    auto onBoard = [&] { return loaded() && loaded()->boardUuid == e.boardUid; };
    if (!onBoard()) co_return;
    // Only the cards with a picture cover missing on disk (the board's state may change while a
    // cover downloads, so they are taken out first).
    QList<CardElement> cards;
    for (const auto &column : loaded()->kanbanColumn)
        for (const auto &card : column.cards)
            if (!card.coverFile.isEmpty() && !card.coverFileUid.isEmpty() && needDownloadCover(card)) cards << card;
    for (const auto &card : cards) {
        try {
            auto read = _s.kanban.getCardCoverFileByUid(card.coverFileUid);
            const auto record = co_await std::move(read);
            if (emit.isGone()) co_return;
            if (!record) continue;
            auto download = _s.sync.downloadMessageFile(*record);
            co_await std::move(download);
            if (emit.isGone()) co_return;
            if (!onBoard()) co_return;
            QList<KanbanColumnElement> columns = loaded()->kanbanColumn;
            if (!markCoverDownloaded(columns, card.uid)) continue;
            if (_localChanges == 0) _columnsCache = columns;
            LoadedKanbanState s = loaded()->next();
            s.kanbanColumn = std::move(columns);
            emitLoaded(emit, std::move(s));
        } catch (const std::exception &) {
            // a cover that cannot be fetched now is tried again at the next load
            if (emit.isGone()) co_return;
        }
    }
}

// ---- server changes and changes made elsewhere ----------------------------------------------

QCoro::Task<> KanbanBloc::merge(const SyncUpdateCardsEvent &e, Emit &emit) {
    if (!loaded() || (e.changedUids.isEmpty() && e.deletedUids.isEmpty())) co_return;
    const quint64 version = _columnsVersion;
    auto current = [&] { return _columnsVersion == version && loaded(); };
    const QString boardUid = _boardUid.value_or(QString());
    QList<KanbanColumnElement> board = loaded()->kanbanColumn;
    QList<KanbanColumnElement> archive = loaded()->archiveColumn;
    try {
        for (const auto &uid : e.deletedUids) {
            if (!current()) co_return;
            deleteCard(board, findCard(board, uid), archive, findCard(archive, uid));
        }
        for (const auto &uid : e.changedUids) {
            if (!current()) co_return;
            const CardPosition p = findCard(board, uid);
            const CardPosition q = findCard(archive, uid);
            auto read = _s.cardProperties.getCardByUid(uid);
            const std::optional<CardElement> card = co_await std::move(read);
            if (emit.isGone()) co_return;
            if (!current()) co_return;
            if (!p.found() && !q.found()) {
                if (card && card->boardUid == boardUid) insertCard(*card, board, archive, boardUid);
                continue;
            }
            const CardElement &shown = p.found() ? board[p.column].cards[p.card] : archive[q.column].cards[q.card];
            if (!card || card->boardUid != boardUid) {
                deleteCard(board, p, archive, q);
            } else if (card->stage == shown.stage && card->order == shown.order) {
                updateCardInPlace(*card, board, p, archive, q);
            } else {
                deleteCard(board, p, archive, q);
                insertCard(*card, board, archive, boardUid);
            }
        }
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logger().error(QStringLiteral("[KanbanBloc] merge of server changes failed"), errorText(ex));
        co_return;
    }
    if (!current()) co_return;
    _columnsCache = board;
    LoadedKanbanState merged = loaded()->next();
    merged.kanbanColumn = board;
    merged.archiveColumn = archive;
    emitLoaded(emit, merged);

    // The covers of the merged cards that are missing on disk.
    try {
        QList<KanbanColumnElement> columns = board;
        for (const auto &column : board)
            for (const auto &card : column.cards) {
                if (!current()) co_return;
                if (card.coverFile.isEmpty() || card.coverFileUid.isEmpty() || !needDownloadCover(card)) continue;
                auto read = _s.kanban.getCardCoverFileByUid(card.coverFileUid);
                const auto record = co_await std::move(read);
                if (emit.isGone()) co_return;
                if (!record || !current()) continue;
                auto download = _s.sync.downloadMessageFile(*record);
                co_await std::move(download);
                if (emit.isGone()) co_return;
                if (!current()) co_return;
                if (!markCoverDownloaded(columns, card.uid)) continue;
                _columnsCache = columns;
                LoadedKanbanState s = merged.next();
                s.kanbanColumn = columns;
                emitLoaded(emit, std::move(s));
                CardsEventBus::instance().fire(std::make_shared<CardCoverDownloadedEvent>(card.uid));
            }
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("[KanbanBloc] cover download after a merge failed"), errorText(ex));
    }
}

void KanbanBloc::cardUpdated(const CardUpdatedEvent &e, Emit &emit) {
    const auto *l = loaded();
    if (!l) return;
    const QString boardUid = _boardUid.value_or(QString());
    QList<KanbanColumnElement> board = l->kanbanColumn;
    QList<KanbanColumnElement> archive = l->archiveColumn;
    CardPosition p = findCard(board, e.card.uid);
    CardPosition q = p.found() ? CardPosition{} : findCard(archive, e.card.uid);
    if (!p.found() && !q.found()) {
        if (e.kind != CardPropertiesUpdateType::attachments && e.card.boardUid == boardUid)
            insertCard(e.card, board, archive, boardUid);
    } else {
        const KanbanColumnElement &column = p.found() ? board[p.column] : archive[q.column];
        CardElement old = column.cards[p.found() ? p.card : q.card];
        old.stage = column.uid;
        CardElement next = e.card;
        switch (e.kind) {
        case CardPropertiesUpdateType::attachments:
            next = old;
            next.countFiles = e.card.countFiles;
            break;
        case CardPropertiesUpdateType::properties:
            next.boardUid = old.boardUid;
            next.stage = old.stage;
            next.order = old.order;
            next.usnBoard = old.usnBoard;
            next.usnStage = old.usnStage;
            next.usnOrderNew = old.usnOrderNew;
            next.dateMove = old.dateMove;
            next.usnDateMove = old.usnDateMove;
            break;
        case CardPropertiesUpdateType::location: break;
        }
        p = findCard(board, e.card.uid);
        q = findCard(archive, e.card.uid);
        switch (classify(old, next)) {
        case UpdateCardAction::update: updateCardInPlace(next, board, p, archive, q); break;
        case UpdateCardAction::remove: deleteCard(board, p, archive, q); break;
        case UpdateCardAction::replace:
        case UpdateCardAction::changeColumnPosition:
            deleteCard(board, p, archive, q);
            insertCard(next, board, archive, boardUid);
            break;
        }
    }
    ++_columnsVersion;
    _columnsCache = board;
    LoadedKanbanState s = l->next();
    s.kanbanColumn = std::move(board);
    s.archiveColumn = std::move(archive);
    emitLoaded(emit, std::move(s));
}

void KanbanBloc::removeCard(const RemoveCardEvent &e, Emit &emit) {
    const auto *l = loaded();
    if (!l) return;
    QList<KanbanColumnElement> board = l->kanbanColumn;
    QList<KanbanColumnElement> archive = l->archiveColumn;
    deleteCard(board, findCard(board, e.cardUid), archive, findCard(archive, e.cardUid));
    ++_columnsVersion;
    _columnsCache = board;
    LoadedKanbanState s = l->next();
    s.kanbanColumn = std::move(board);
    s.archiveColumn = std::move(archive);
    emitLoaded(emit, std::move(s));
}

void KanbanBloc::updateFilter(const UpdateFilterEvent &e, Emit &emit) {
    const auto *l = loaded();
    if (!l) return;
    std::optional<PersonFilter> creator, responsible;
    std::optional<QStringList> colors;
    QList<BoardFilterType> filters;
    for (const auto &r : e.records) {
        filters << r.filter;
        const Persons *person = std::get_if<Persons>(&r.value);
        if (r.filter == BoardFilterType::creator && !creator)
            creator = PersonFilter{person ? std::optional<Persons>(*person) : std::nullopt};
        if (r.filter == BoardFilterType::responsible && !responsible)
            responsible = PersonFilter{person ? std::optional<Persons>(*person) : std::nullopt};
        if (r.filter == BoardFilterType::color && !colors) {
            const auto *list = std::get_if<QStringList>(&r.value);
            colors = list ? *list : QStringList();
        }
    }
    LoadedKanbanState s = l->next();
    s.selectedFilterCreator = creator.value_or(PersonFilter{});
    s.selectedFilterResponsible = responsible.value_or(PersonFilter{});
    s.selectedFilterColor = colors.value_or(QStringList());
    s.filters = filters;
    s.addFieldIsActive = _addFieldIsActive;
    s.addFieldIsActiveByActionSheet = _addFieldIsActiveByActionSheet;
    if (_boardUid) s.boardUuid = *_boardUid;
    emitLoaded(emit, std::move(s));
}

} // namespace vel
