#pragma once

// The holder of one open kanban board: it loads the columns and cards, downloads missing cover
// pictures, applies the filters, merges server changes into the shown lists, keeps step with
// cards edited or created elsewhere, and writes every column and card edit of the board.
//
// Edits are shown first and written afterwards. A write that fails reloads the board (and the
// archive when it is shown) so the screen never keeps a change the database lacks. Handlers run
// concurrently; a version counter lets a load or merge give up when the lists changed under it,
// and a counter of writes in progress keeps sync-triggered reloads from racing them.

#include "core/utils/clock/clock.h"
#include "data/services/boards_service/boards_service.h"
#include "data/services/card_properties_service/card_properties_service.h"
#include "data/services/kanban_service/kanban_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "domain/bloc/kanban/kanban_models.h"
#include "domain/stream/event_bus.h"
#include "state/bloc.h"

#include <QSet>

namespace vel {

struct KanbanBlocServices {
    KanbanService &kanban;
    BoardsService &boards;
    CardPropertiesService &cardProperties;
    SyncService &sync;
    SettingsService &settings;
    QString databasesFolder; // where "<file uid>/<file name>" cover pictures live
};

class KanbanBloc : public state::Bloc<KanbanEvent, KanbanState> {
public:
    explicit KanbanBloc(KanbanBlocServices services);
    ~KanbanBloc() override;

    // The colours the colour filter offers.
    QStringList getUniqueColors() const;
    const LoadedKanbanState *loaded() const { return std::get_if<LoadedKanbanState>(&state()); }

    // A sync event with more changed and deleted cards than this reloads the board.
    static constexpr int kMergeLimit = 50;
    // The archive placeholder shows only for loads slower than this.
    static constexpr qint64 kArchiveShimmerMs = 150;

protected:
    void onClosing() override;

private:
    using Emit = state::Emitter<KanbanState>;
    void onSyncEvent(const SyncEvents &event);
    void emitLoaded(Emit &emit, LoadedKanbanState next);
    QCoro::Task<> load(const LoadKanbanDataEvent &e, Emit &emit);
    QCoro::Task<> hydrateCovers(const HydrateKanbanCoversEvent &e, Emit &emit);
    QCoro::Task<> merge(const SyncUpdateCardsEvent &e, Emit &emit);
    void cardUpdated(const CardUpdatedEvent &e, Emit &emit);
    void removeCard(const RemoveCardEvent &e, Emit &emit);
    void updateFilter(const UpdateFilterEvent &e, Emit &emit);
    QCoro::Task<> updateColumnPosition(const UpdateColumnPositionEvent &e, Emit &emit);
    QCoro::Task<> updateCardPosition(const UpdateCardPositionEvent &e, Emit &emit);
    // Shows a column or card move the screen asked for before it is written.
    void showMoved(Emit &emit, QList<KanbanColumnElement> columns);
    QCoro::Task<> sortColumn(const SortColumnCardsEvent &e, Emit &emit);
    QCoro::Task<> addCard(const AddCardEvent &e, Emit &emit);
    QCoro::Task<> addColumn(const AddColumnEvent &e, Emit &emit);
    void zoomOut(const ZoomOutEvent &e, Emit &emit);
    QCoro::Task<> archiveColumn(const ArchiveColumnEvent &e, Emit &emit);
    QCoro::Task<> updateColumn(const UpdateColumnEvent &e, Emit &emit);
    QCoro::Task<> deleteColumn(const DeleteColumnEvent &e, Emit &emit);
    QCoro::Task<> deleteArchiveCards(const DeleteArchiveCardsEvent &e, Emit &emit);
    QCoro::Task<> moveColumnToBoard(const MoveColumnToBoardEvent &e, Emit &emit);
    QCoro::Task<> moveAllCards(const MoveAllCardsEvent &e, Emit &emit);
    QCoro::Task<> copyColumn(const CopyColumnEvent &e, Emit &emit);
    QCoro::Task<> archive(const ArchiveEvent &e, Emit &emit);

    // Runs an optimistic write: on failure logs it, counts it in the state and reloads the board
    // (and the archive when shown) without the spinner. Asks for a sync after a successful write.
    QCoro::Task<> writeOrReload(QCoro::Task<> write, QString method, Emit &emit);
    QCoro::Task<> reloadArchive(Emit &emit);
    QCoro::Task<> syncNow();
    // Whether the card's cover picture is missing on disk (a refused name counts as missing).
    bool needDownloadCover(const CardElement &card) const;
    // Marks the cover message downloaded and raises the card's download counter.
    static bool markCoverDownloaded(QList<KanbanColumnElement> &columns, const QString &cardUid);

    KanbanBlocServices _s;
    std::optional<QString> _boardUid;
    std::optional<QList<KanbanColumnElement>> _columnsCache;
    std::optional<QMap<QString, bool>> _addFieldIsActive;
    std::optional<QMap<QString, bool>> _addFieldIsActiveByActionSheet;
    // Writes of local edits in progress; while above 0 sync-triggered reloads are skipped.
    int _localChanges = 0;
    quint64 _columnsVersion = 0;
    quint64 _serial = 0;
    quint64 _failedWrites = 0;
    QSet<QString> _hydratingBoards;
    state::Subscription _sub;
    BusSubscription _boardBus;
    BusSubscription _cardBus;
};

} // namespace vel
