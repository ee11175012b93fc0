/*
 * Declares the card service that works on the local database. Card field edits share the private
 * changeCard, and opening a card adds the discussion page from readFirstPage, which can be
 * replaced by a function given at construction. The methods are coroutines that use the members
 * after suspension, so the object has to live until its tasks have finished.
 */
#pragma once

#include "data/repository/database/sqflite_service.h"
#include "data/services/card_properties_service/card_properties_service.h"

#include <functional>

namespace vel {

class CardPropertiesServiceImpl final : public CardPropertiesService {
public:
    // The first discussion page of a card (oldest first, at most 30 entries). By default it is
    // read here; the chat history service takes over once the composition root passes it.
    using FirstPage = std::function<QCoro::Task<QList<MessageElement>>(QString cardUid)>;
    // Explicit, so a database service does not turn into a card service by implicit conversion.
    explicit CardPropertiesServiceImpl(SqfliteService &db, FirstPage firstPage = {});

    QCoro::Task<std::optional<CardElement>> getCardByUid(QString uid) override;
    QCoro::Task<double> addCard(bool atTop, Card card) override;
    QCoro::Task<qint64> setCardColumn(CardElement card, QString columnUid,
                                      std::optional<QDateTime> archiveDateMove = {}) override;
    QCoro::Task<qint64> setCardBoard(CardElement card, QString boardUid, QString columnUid,
                                     std::optional<QDateTime> archiveDateMove = {}) override;
    QCoro::Task<qint64> setCardTerm(CardElement card, QDateTime begin, QDateTime end) override;
    QCoro::Task<qint64> setCardBudget(qint64 budget, CardElement card) override;
    QCoro::Task<qint64> setCardCover(CardElement card, QString coverColor, QString coverFileUid, double height,
                                     double width) override;
    QCoro::Task<qint64> updateCardName(QString cardUid, bool isName, QString text) override;
    QCoro::Task<qint64> updateCardPerformer(QString cardUid, QString email) override;
    QCoro::Task<qint64> updateCardChecklist(CardElement card, QString checkList) override;
    QCoro::Task<qint64> updateCardAudioText(QString text, QString cardFileUid) override;
    QCoro::Task<qint64> updateCardAudioTextUnwrapped(bool unwrapped, QString cardFileUid) override;
    QCoro::Task<qint64> sendTextMessage(CardMessage message) override;
    QCoro::Task<qint64> updateTextMessage(CardMessage message) override;
    QCoro::Task<qint64> updateEmojiData(EmojiData reactions, bool isMessage, QString uid) override;
    QCoro::Task<> deleteMessage(MessageElement message) override;
    QCoro::Task<qint64> addNewFile(FileModel file) override;
    QCoro::Task<qint64> addNewCardFile(CardFile file) override;
    QCoro::Task<qint64> altAddNewCardFile(CardFile file) override;
    QCoro::Task<> deleteFile(MessageElement file) override;
    QCoro::Task<double> addCardWithRows(NewCardRows rows) override;
    QCoro::Task<> addFilePair(FileModel file, CardFile cardFile) override;
    QCoro::Task<QList<TaskNotificationObject>> getFirst64CardNotificationObjects(QDateTime from,
                                                                                 QString login) override;

private:
    // Uses _firstPage when one was given and the built-in query otherwise.
    QCoro::Task<QList<MessageElement>> readFirstPage(QString cardUid);
    // Loads the card with this uid, applies the change and stores it with usn 0. The change should
    // set the field and raise that field's counter, because changeCard does not know which field
    // was meant. It runs inside the database job, so it should work on captured copies and not on
    // interface objects.
    QCoro::Task<qint64> changeCard(QString operation, QString uid, std::function<void(Card &)> change);

    // Not owned; must outlive the service.
    SqfliteService &_db;
    // May be empty, which is a valid state and means the built-in query.
    FirstPage _firstPage;
};

} // namespace vel
