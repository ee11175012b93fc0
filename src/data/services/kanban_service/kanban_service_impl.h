/*
 * Declares the implementation of the kanban service as an object that works through a database
 * service, a helper and a user storage handed to it from outside. Its overridden operations are
 * coroutines, so a caller must await the returned task before relying on a result or a finished
 * change. Those three collaborators are its only fields.
 */
#pragma once

#include "data/services/kanban_service/kanban_helper.h"
#include "data/services/kanban_service/kanban_service.h"
#include "data/storages/user_storage/user_storage.h"

#include <memory>

namespace vel {

class KanbanServiceImpl final : public KanbanService {
public:
    KanbanServiceImpl(SqfliteService &db, std::shared_ptr<KanbanHelper> helper, std::shared_ptr<UserStorage> users);

    // Arguments are taken by value here and below, so the coroutine frame owns its copies and a
    // caller's string may go away while the task is suspended.
    QCoro::Task<QList<KanbanColumnElement>> getKanbanColumn(QString boardUid) override;
    QCoro::Task<QList<KanbanColumnElement>> getKanbanArchive(QString boardUid) override;
    QCoro::Task<QMap<QString, QString>> getStages(QString boardUid) override;
    QCoro::Task<DbRows> getBoardStat(QString boardUid) override;
    QCoro::Task<std::optional<MessageElement>> getCardCoverFileByUid(QString fileUid) override;
    QCoro::Task<double> getOrderForNewCard(QString boardUid, QString columnUid) override;

    QCoro::Task<> addColumn(Stage stage) override;
    QCoro::Task<> updateBoardAfterCreateColumn(QString boardUid) override;
    QCoro::Task<bool> addColumnWithCard(QString currentColumnUid, QString cardUid, Stage stage) override;
    QCoro::Task<> updateColumn(KanbanColumnElement column) override;
    // The position is a double, like the order that getOrderForNewCard answers, whereas
    // updateCardPosition takes a whole-number index.
    QCoro::Task<bool> updateColumnPosition(QString boardUid, QString columnUid, double newIndex) override;
    QCoro::Task<> copyColumn(KanbanColumnElement newColumn, KanbanColumnElement source) override;
    QCoro::Task<> moveColumnToBoard(QString targetBoardUid, KanbanColumnElement column) override;
    QCoro::Task<> archiveColumn(QString boardUid, QString columnUid, QString archiveStage) override;
    QCoro::Task<> deleteColumn(KanbanColumnElement column, bool moveCardsToRejected) override;
    QCoro::Task<> addCard(Card card) override;
    QCoro::Task<bool> deleteCard(QString cardUid) override;
    // The target column comes before the source column; both are QString, so swapped arguments
    // would still compile.
    QCoro::Task<bool> updateCardPosition(QString boardUid, QString cardUid, QStringList shownColumnUids,
                                         int targetIndex, QString targetColumnUid, QString sourceColumnUid) override;
    QCoro::Task<bool> updateCardsOrder(QStringList cardUids) override;
    QCoro::Task<> moveAllCards(KanbanColumnElement source, Stage target) override;
    QCoro::Task<> archiveCards(QString boardUid, QStringList cardUids, QString archiveStage) override;
    QCoro::Task<qint64> deleteCards(QString boardUid, QStringList cardUids) override;
    QCoro::Task<> moveCards(QString boardUid, QStringList cardUids, Stage target) override;

    // Archive column titles in the current language.
    static QPair<QString, QString> archiveTitles();

private:
    // Not a coroutine: it reads through a connection that the caller already holds and returns the
    // finished list.
    QList<KanbanColumnElement> readArchive(sqlite::Connection &db, const QString &boardUid);

    // Held by reference and not owned, so the database service must outlive this object.
    SqfliteService &_db;
    std::shared_ptr<KanbanHelper> _helper;
    std::shared_ptr<UserStorage> _users;
};

} // namespace vel
