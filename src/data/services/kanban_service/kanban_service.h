#pragma once

#include "data/repository/database/models/board_model.h"
#include "data/repository/database/models/message_file_models.h"
#include "domain/models/boards/board_elements.h"

#include <QCoroTask>
#include <QMap>
#include <QStringList>
#include <optional>

namespace vel {

// The columns and cards of one kanban board: reading and changing them in the local store.
class KanbanService {
public:
    virtual ~KanbanService() = default;

    // ---- Reading ----
    // The leading column (only when it has cards), then the board's columns in order.
    virtual QCoro::Task<QList<KanbanColumnElement>> getKanbanColumn(QString boardUid) = 0;
    // The completed and the rejected column with their cards, messages and files; empty when
    // an archived card is met and nobody is signed in.
    virtual QCoro::Task<QList<KanbanColumnElement>> getKanbanArchive(QString boardUid) = 0;
    virtual QCoro::Task<QMap<QString, QString>> getStages(QString boardUid) = 0;
    virtual QCoro::Task<DbRows> getBoardStat(QString boardUid) = 0;
    virtual QCoro::Task<std::optional<MessageElement>> getCardCoverFileByUid(QString fileUid) = 0;
    virtual QCoro::Task<double> getOrderForNewCard(QString boardUid, QString columnUid) = 0;

    // ---- Changing ----
    virtual QCoro::Task<> addColumn(Stage stage) = 0;
    virtual QCoro::Task<> updateBoardAfterCreateColumn(QString boardUid) = 0;
    virtual QCoro::Task<bool> addColumnWithCard(QString currentColumnUid, QString cardUid, Stage stage) = 0;
    virtual QCoro::Task<> updateColumn(KanbanColumnElement column) = 0;
    virtual QCoro::Task<bool> updateColumnPosition(QString boardUid, QString columnUid, double newIndex) = 0;
    virtual QCoro::Task<> copyColumn(KanbanColumnElement newColumn, KanbanColumnElement source) = 0;
    virtual QCoro::Task<> moveColumnToBoard(QString targetBoardUid, KanbanColumnElement column) = 0;
    virtual QCoro::Task<> archiveColumn(QString boardUid, QString columnUid, QString archiveStage) = 0;
    virtual QCoro::Task<> deleteColumn(KanbanColumnElement column, bool moveCardsToRejected) = 0;
    virtual QCoro::Task<> addCard(Card card) = 0;
    virtual QCoro::Task<bool> deleteCard(QString cardUid) = 0;
    virtual QCoro::Task<bool> updateCardPosition(QString boardUid, QString cardUid, QStringList shownColumnUids,
                                                 int targetIndex, QString targetColumnUid, QString sourceColumnUid) = 0;
    virtual QCoro::Task<bool> updateCardsOrder(QStringList cardUids) = 0;
    virtual QCoro::Task<> moveAllCards(KanbanColumnElement source, Stage target) = 0;
    // The same changes on the named cards of a board only (the leading column's shown cards, an
    // archive column), each one transaction. deleteCards returns how many rows went.
    virtual QCoro::Task<> archiveCards(QString boardUid, QStringList cardUids, QString archiveStage) = 0;
    virtual QCoro::Task<qint64> deleteCards(QString boardUid, QStringList cardUids) = 0;
    virtual QCoro::Task<> moveCards(QString boardUid, QStringList cardUids, Stage target) = 0;
};

} // namespace vel
