#pragma once

#include "data/repository/database/models/message_file_models.h"
#include "data/repository/database/models/organisation_models.h"
#include "domain/models/boards/board_elements.h"
#include "domain/models/notifications/task_notification_object.h"

#include <QCoroTask>
#include <QDateTime>
#include <optional>

namespace vel {

// One kanban card seen from its detail view: reading it, its single properties, its discussion
// and its reminder candidates.
class CardPropertiesService {
public:
    virtual ~CardPropertiesService() = default;
    virtual QCoro::Task<std::optional<CardElement>> getCardByUid(QString uid) = 0;
    // Stores the card at the top or bottom of its column; returns the stored order.
    virtual QCoro::Task<double> addCard(bool atTop, Card card) = 0;
    virtual QCoro::Task<qint64> setCardColumn(CardElement card, QString columnUid,
                                              std::optional<QDateTime> archiveDateMove = {}) = 0;
    virtual QCoro::Task<qint64> setCardBoard(CardElement card, QString boardUid, QString columnUid,
                                             std::optional<QDateTime> archiveDateMove = {}) = 0;
    virtual QCoro::Task<qint64> setCardTerm(CardElement card, QDateTime begin, QDateTime end) = 0;
    virtual QCoro::Task<qint64> setCardBudget(qint64 budget, CardElement card) = 0;
    virtual QCoro::Task<qint64> setCardCover(CardElement card, QString coverColor, QString coverFileUid, double height,
                                             double width) = 0;
    virtual QCoro::Task<qint64> updateCardName(QString cardUid, bool isName, QString text) = 0;
    virtual QCoro::Task<qint64> updateCardPerformer(QString cardUid, QString email) = 0;
    virtual QCoro::Task<qint64> updateCardChecklist(CardElement card, QString checkList) = 0;
    virtual QCoro::Task<qint64> updateCardAudioText(QString text, QString cardFileUid) = 0;
    virtual QCoro::Task<qint64> updateCardAudioTextUnwrapped(bool unwrapped, QString cardFileUid) = 0;
    virtual QCoro::Task<qint64> sendTextMessage(CardMessage message) = 0;
    virtual QCoro::Task<qint64> updateTextMessage(CardMessage message) = 0;
    virtual QCoro::Task<qint64> updateEmojiData(EmojiData reactions, bool isMessage, QString uid) = 0;
    virtual QCoro::Task<> deleteMessage(MessageElement message) = 0;
    virtual QCoro::Task<qint64> addNewFile(FileModel file) = 0;
    virtual QCoro::Task<qint64> addNewCardFile(CardFile file) = 0;
    virtual QCoro::Task<qint64> altAddNewCardFile(CardFile file) = 0;
    virtual QCoro::Task<> deleteFile(MessageElement file) = 0;
    // A new card with its cover link, file pairs (upload record and card file) and messages, all
    // in one transaction; the order is settled against the column's edge as addCard does (unless
    // keepOrder). Returns the stored order. With `madeFor` (the login the card was made for), the
    // rows land only while the database still belongs to that account: a card begun before a
    // sign-out is refused (StaleWriteError) rather than stored in the next account's database.
    struct NewCardRows {
        Card card;
        bool atTop = false;
        bool keepOrder = false;
        QString madeFor;
        QList<FileModel> files;
        QList<CardFile> cardFiles;
        QList<CardMessage> messages;
    };
    virtual QCoro::Task<double> addCardWithRows(NewCardRows rows) = 0;
    // An upload record and its card file in one transaction.
    virtual QCoro::Task<> addFilePair(FileModel file, CardFile cardFile) = 0;
    virtual QCoro::Task<QList<TaskNotificationObject>> getFirst64CardNotificationObjects(QDateTime from,
                                                                                         QString login) = 0;
};

} // namespace vel
