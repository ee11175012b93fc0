#pragma once

// The states, events and small enumerations of one open kanban board, and the pure operations
// on its column lists that the board's holder and its tests share.

#include "data/repository/database/models/board_model.h"
#include "data/repository/database/models/message_file_models.h"
#include "domain/models/boards/board_elements.h"
#include "domain/stream/app_events.h"

#include <QMap>
#include <QStringList>
#include <optional>
#include <variant>

namespace vel {

enum class BoardFilterType { color, creator, responsible, search };
enum class KanbanCardSortType { color, creationDate, name };
enum class ArchiveMutation { show, hide };
enum class UpdateCardAction { update, remove, replace, changeColumnPosition };

inline const QString kSuccessStageUid = QStringLiteral("SuccessStage");
inline const QString kFailStageUid = QStringLiteral("FailStage");
inline bool isArchiveStage(const QString &stage) { return stage == kSuccessStageUid || stage == kFailStageUid; }
inline constexpr double kNoStageColumnOrder = -10000;

// The column being dragged and the one under the pointer.
struct DragData {
    int fromIndex = 0;
    int toIndex = 0;
    bool operator==(const DragData &) const = default;
};

struct CardScrollRequest {
    QString cardUid;
    bool atTop = false;
    bool operator==(const CardScrollRequest &) const = default;
};

// A person chosen in the creator or responsible filter; no person is the filter's "false".
struct PersonFilter {
    std::optional<Persons> person;
    bool operator==(const PersonFilter &) const = default;
};

struct InitialKanbanState {
    bool operator==(const InitialKanbanState &) const = default;
};
struct LoadingKanbanState {
    bool operator==(const LoadingKanbanState &) const = default;
};
struct ErrorKanbanState {
    bool operator==(const ErrorKanbanState &) const = default;
};
// Every emission is new to the views (`serial`), also when its lists equal the previous ones.
struct LoadedKanbanState {
    QString boardName;
    QString boardUuid;
    QList<KanbanColumnElement> kanbanColumn;
    QList<KanbanColumnElement> archiveColumn;
    std::optional<QMap<QString, bool>> addFieldIsActive;
    std::optional<QMap<QString, bool>> addFieldIsActiveByActionSheet;
    std::optional<QString> targetColumnId;
    // One-shot: a copy never carries it unless it is given again.
    std::optional<CardScrollRequest> cardScrollRequest;
    std::optional<QStringList> selectedFilterColor;
    std::optional<PersonFilter> selectedFilterCreator;
    std::optional<PersonFilter> selectedFilterResponsible;
    bool isArchiveShow = false;
    QList<BoardFilterType> filters;
    bool isArchiveLoading = false;
    bool showArchiveShimmer = false;
    // Raised by every edit whose write failed (the board is then read again); the screen tells
    // the user once per rise.
    quint64 failedWrites = 0;
    quint64 serial = 0;
    bool operator==(const LoadedKanbanState &o) const { return serial == o.serial; }

    // A copy for the next emission: everything kept except the scroll request.
    LoadedKanbanState next() const {
        LoadedKanbanState s = *this;
        s.cardScrollRequest.reset();
        return s;
    }
};
using KanbanState = std::variant<InitialKanbanState, LoadingKanbanState, LoadedKanbanState, ErrorKanbanState>;

// ---- events ----
struct LoadKanbanDataEvent {
    bool showLoading = false;
    QString boardUid;
    std::optional<QString> boardName;
};
struct HydrateKanbanCoversEvent {
    QString boardUid;
};
struct SyncUpdateCardsEvent {
    QStringList changedUids;
    QStringList deletedUids;
};
struct CardUpdatedEvent {
    CardElement card;
    CardPropertiesUpdateType kind = CardPropertiesUpdateType::properties;
};
struct RemoveCardEvent {
    QString cardUid;
};
struct BoardFilterRecord {
    BoardFilterType filter = BoardFilterType::search;
    std::variant<std::monostate, Persons, QStringList, QString> value;
};
struct UpdateFilterEvent {
    QList<BoardFilterRecord> records;
};
struct AddCardEvent {
    QString columnUid;
    Card card;
    QString boardUid;
    QList<MessageElement> files;
    int position = 0; // 1: the top of the column
};
struct UpdateColumnPositionEvent {
    QString boardUid;
    QString columnUid;
    double position = 0;
};
struct UpdateCardPositionEvent {
    QString cardUid;
    QString sourceColumnUid;
    QString targetColumnUid;
    QString boardUid;
    int targetIndex = 0;
};
struct SortColumnCardsEvent {
    QString columnUid;
    KanbanCardSortType sort = KanbanCardSortType::name;
};
struct AddColumnEvent {
    QString name;
    QString boardUid;
};
struct ZoomOutEvent {
    bool zoomedOut = false;
};
struct ArchiveColumnEvent {
    QString columnUid;
    QString boardUid;
    QString archiveStage;
};
struct UpdateColumnEvent {
    KanbanColumnElement column;
};
struct DeleteColumnEvent {
    KanbanColumnElement column;
    bool moveCardsToArchive = false;
};
struct DeleteArchiveCardsEvent {
    KanbanColumnElement column;
};
struct MoveColumnToBoardEvent {
    KanbanColumnElement column;
    QString targetBoardUid;
};
struct CopyColumnEvent {
    KanbanColumnElement column;
};
struct MoveAllCardsEvent {
    KanbanColumnElement source;
    Stage target;
    bool fromArchive = false;
};
struct ArchiveEvent {
    QString boardUid;
    ArchiveMutation mutation = ArchiveMutation::show;
};

using KanbanEvent =
        std::variant<LoadKanbanDataEvent, HydrateKanbanCoversEvent, UpdateColumnPositionEvent, UpdateCardPositionEvent,
                     SortColumnCardsEvent, AddCardEvent, AddColumnEvent, ZoomOutEvent, ArchiveColumnEvent,
                     UpdateColumnEvent, DeleteColumnEvent, DeleteArchiveCardsEvent, MoveColumnToBoardEvent,
                     MoveAllCardsEvent, ArchiveEvent, UpdateFilterEvent, CopyColumnEvent, CardUpdatedEvent,
                     SyncUpdateCardsEvent, RemoveCardEvent>;

// ---- column list operations ----
namespace KanbanColumns {

// A card's place: column index and card index, each -1 when not found.
struct CardPosition {
    int column = -1;
    int card = -1;
    bool found() const { return column >= 0 && card >= 0; }
};

CardPosition findCard(const QList<KanbanColumnElement> &columns, const QString &uid);
// Removes the card at p in board, else at q in archive.
void deleteCard(QList<KanbanColumnElement> &board, CardPosition p, QList<KanbanColumnElement> &archive, CardPosition q);
void updateCardInPlace(const CardElement &card, QList<KanbanColumnElement> &board, CardPosition p,
                       QList<KanbanColumnElement> &archive, CardPosition q);
// Puts the card at its ordered place: an archive column for an archive stage (nowhere when the
// archive is not loaded), its own column, else the leading no-stage column (made when missing).
void insertCard(const CardElement &card, QList<KanbanColumnElement> &board, QList<KanbanColumnElement> &archive,
                const QString &boardUid);
// The first index whose card's order is not below `order`.
int lowerBound(const QList<CardElement> &cards, double order);
void sortCards(QList<CardElement> &cards, KanbanCardSortType sort);
UpdateCardAction classify(const CardElement &oldCard, const CardElement &newCard);
// The distinct cover colours of cards without a cover picture, each with a leading "#".
QStringList uniqueColors(const QList<KanbanColumnElement> &columns);
int indexOfColumn(const QList<KanbanColumnElement> &columns, const QString &uid);

// Where a dropped card goes: out of its column, then in at `newIndex` of the target column (one
// less when it moves down its own column), clamped to the target's length. None when the card
// or the target column is not on the board.
struct CardMove {
    QString sourceColumnUid;
    int index = 0;
};
std::optional<CardMove> planCardMove(const QList<KanbanColumnElement> &columns, const QString &cardUid, int newIndex,
                                     const QString &targetColumnUid);
// Takes the card out of its column and puts it at `index` (clamped) of the target column, with
// the target's stage and an order between its new neighbours. False when either is missing.
bool applyCardMove(QList<KanbanColumnElement> &columns, const QString &cardUid, const QString &targetColumnUid,
                   int index);
// Moves the column to `index` (clamped); false when it is not on the board.
bool applyColumnMove(QList<KanbanColumnElement> &columns, const QString &columnUid, int index);
// The stored position of a column shown at `index`: the no-stage column that stands first is
// no stage and is not counted.
double columnPosition(const QList<KanbanColumnElement> &columns, int index);
// The inverse: the index in the shown list of a stored position.
int columnIndexOfPosition(const QList<KanbanColumnElement> &columns, double position);

} // namespace KanbanColumns

} // namespace vel
