/*
 * Reads and writes one card's row, its discussion rows and its reminder candidates in the local
 * SQLite database. Edits of single card fields go through changeCard, which loads the row, applies
 * a small lambda and stores it with usn set to 0; the cover has its own UPDATE. New cards pass
 * through addCardWithRows, which checks the account, inserts the attached rows and settles the
 * order in one job. Writes to audio text and reactions log a failure and return 0, while the other
 * writes log it and rethrow.
 */
#include "data/services/card_properties_service/card_properties_service_impl.h"

#include "core/errors/error_text.h"
#include "core/helpers/member_list.h"
#include "core/utils/logger/logger.h"
#include "core/utils/logger/vel_observer.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/model_support.h"
#include "data/services/service_helpers/card_rows.h"
#include "data/services/service_helpers/db_reads.h"

#include <algorithm>
#include <cmath>

namespace vel {

namespace {
// logText("addCard") gives "Error with method addCard() [CardPropertiesServiceImpl]".
QString logText(const QString &op) {
    return QStringLiteral("Error with method %1() [CardPropertiesServiceImpl]").arg(op);
}
// Turns the stored "dd.MM.yyyy HH:mm:ss" text into a key whose text order is time order:
// "05.03.2024 14:07:09" becomes "2024030514:07:09". Sorting the raw column would put the day
// before the month and the year.
const QString kSortKey = QStringLiteral(
        "(substr(createdDate, 7, 4) || substr(createdDate, 4, 2) || substr(createdDate, 1, 2) || substr(createdDate, 12))");
} // namespace

// The database is kept by reference and must outlive the service. With no firstPage given, the
// function stays empty and readFirstPage runs its own query.
CardPropertiesServiceImpl::CardPropertiesServiceImpl(SqfliteService &db, FirstPage firstPage)
    : _db(db), _firstPage(std::move(firstPage)) {}

// Works in two steps: a UNION picks the first 30 keys over messages and files together, then each
// full row is fetched by uid. The limit therefore applies to the merged timeline and not to each
// table.
QCoro::Task<QList<MessageElement>> CardPropertiesServiceImpl::readFirstPage(QString cardUid) {
    if (_firstPage) co_return co_await _firstPage(cardUid);
    // The page's rows are read on the database thread; they are turned into elements here.
    const QString root = _db.databasePath();
    auto reading = _db.read([cardUid, root](sqlite::Connection &db) {
        QList<MessageElement> out;
        // Uid and isFile break ties between entries of the same second, so the order is the same
        // on each read. Files with a tombstone in Card_file_rem are left out.
        const DbRows rows = db.query(
                QStringLiteral("SELECT uid, 0 AS isFile, ") + kSortKey +
                        QStringLiteral(
                                " AS sortKey FROM Card_messages WHERE cardUid = ? UNION ALL SELECT uid, 1 AS isFile, ") +
                        kSortKey +
                        QStringLiteral(
                                " AS sortKey FROM Card_files f WHERE cardUid = ? AND NOT EXISTS (SELECT 1 FROM Card_file_rem r "
                                "WHERE r.uid = f.uid) ORDER BY sortKey ASC, uid ASC, isFile ASC LIMIT 30"),
                {cardUid, cardUid});
        for (const auto &r : rows) {
            // The isFile marker of the key row tells which table to go back to, since a uid alone
            // does not say whether it belongs to a message or a file.
            const bool file = r.value("isFile").intOr(0) == 1;
            const QString table = file ? QStringLiteral("Card_files") : QStringLiteral("Card_messages");
            // The author's name is looked up by login in a subquery, so an entry whose creator has
            // no Users row is still returned, with a null authorName.
            const DbRows full =
                    db.query(QStringLiteral("SELECT x.*, (SELECT title FROM Users u WHERE u.login = x.creatorEmail "
                                            "LIMIT 1) AS authorName FROM ") +
                                     table + QStringLiteral(" x WHERE x.uid = ?"),
                             {r.value("uid")});
            if (full.empty()) continue;
            out.append(file ? CardRows::fileFromRow(full.front(), cardUid, root, true)
                            : CardRows::messageFromRow(full.front(), cardUid));
        }
        return out;
    });
    co_return co_await std::move(reading);
}

// Returns an empty optional for an unknown card and rethrows a database error, so callers can tell
// the two apart. The discussion is read only after the card row was found.
QCoro::Task<std::optional<CardElement>> CardPropertiesServiceImpl::getCardByUid(QString uid) {
    try {
        auto reading = readRows(_db, CardRows::detailsSql(), {uid.toUpper()});
        const DbRows rows = co_await std::move(reading);
        if (rows.empty()) co_return std::nullopt;
        const Card card = Card::fromMap(rows.front());
        QList<MessageElement> page = co_await readFirstPage(uid);
        co_return CardRows::toElement(card, std::move(page));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("getCardByUid failed"), what(e));
        throw;
    }
}

namespace {
// Places a new card past its column's current edge unless its order already lies beyond it.
double settleNewCardOrder(sqlite::Connection &db, const Card &card, bool atTop) {
    QString condition;
    // The parameters follow the question marks of the final statement: the board first, then
    // whatever the stage condition adds.
    sqlite::DbParams params{card.board};
    if (!card.stage.isEmpty()) {
        condition = QStringLiteral("stage = ?");
        params.emplace_back(card.stage);
    } else {
        // A card without a stage is measured against the board's cards whose stage is not among
        // its Stages rows and is neither of the two fixed end stages. Cards left with a stage that
        // has no Stages row for this board thus count as the same column.
        condition = QStringLiteral("stage NOT IN (SELECT uid FROM Stages WHERE boardUid = ?) AND stage != "
                                   "'SuccessStage' AND stage != 'FailStage'");
        params.emplace_back(card.board);
    }
    const DbValue edge = db.scalar(QStringLiteral("SELECT ") + (atTop ? QStringLiteral("MIN") : QStringLiteral("MAX")) +
                                           QStringLiteral("(orderNew) FROM Cards WHERE board = ? AND ") + condition,
                                   params);
    // MIN or MAX over no rows is NULL: the column is empty and the card keeps the order it came
    // with.
    if (edge.isNull()) return card.orderNew;
    const double e = edge.realOr(0);
    const bool beyond = atTop ? card.orderNew < e : card.orderNew > e;
    return beyond ? card.orderNew : (atTop ? e - 1 : e + 1);
}

// Opens no transaction of its own; callers run it inside theirs. The columns and the bound values
// both come from the same row, which keeps them in step.
void insertCardRowIn(sqlite::Connection &db, const QString &table, const DbRow &row) {
    db.execute(sql::insertSql(table, row, sql::Conflict::None), sql::rowParams(row));
}
} // namespace

// A card with no attached rows. It leaves keepOrder false and madeFor empty, so the order is
// settled against the column and no account check is made.
QCoro::Task<double> CardPropertiesServiceImpl::addCard(bool atTop, Card card) {
    NewCardRows rows;
    rows.card = std::move(card);
    rows.atTop = atTop;
    co_return co_await addCardWithRows(std::move(rows));
}

// The returned order can differ from the one passed in, so a caller that shows the card should use
// the result and not its own value.
QCoro::Task<double> CardPropertiesServiceImpl::addCardWithRows(NewCardRows rows) {
    try {
        // The lambda is mutable because it writes the settled order into its own copy of rows; the
        // caller's card is not changed.
        auto job = _db.queue().addOffLoop([rows](sqlite::Connection &db) mutable {
            // Checked in the same job as the inserts and ahead of the transaction, so a refused
            // card leaves no row behind. An empty madeFor skips the check.
            if (!rows.madeFor.isEmpty()) SqfliteService::requireOwnedBy(db, rows.madeFor);
            return sql::inTransaction(db, [&] {
                for (const auto &f : rows.files) insertCardRowIn(db, FileModel::tableName, f.toMap());
                for (const auto &f : rows.cardFiles) insertCardRowIn(db, CardFile::tableName, f.toMap());
                for (const auto &m : rows.messages) insertCardRowIn(db, CardMessage::tableName, m.toMap());
                // The edge is read in the transaction that also inserts the card, and before that
                // insert; afterwards the card itself would be part of the MIN or MAX.
                if (!rows.keepOrder) rows.card.orderNew = settleNewCardOrder(db, rows.card, rows.atTop);
                insertCardRowIn(db, Card::tableName, rows.card.toMap());
                return rows.card.orderNew;
            });
        });
        co_return co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(logText(QStringLiteral("addCard")), what(e));
        throw;
    }
}

// Both inserts share one transaction, so a failure of the second also takes back the first and no
// upload record is left without its card file.
QCoro::Task<> CardPropertiesServiceImpl::addFilePair(FileModel file, CardFile cardFile) {
    try {
        auto job = _db.queue().addOffLoop([file, cardFile](sqlite::Connection &db) {
            sql::inTransaction(db, [&] {
                insertCardRowIn(db, FileModel::tableName, file.toMap());
                insertCardRowIn(db, CardFile::tableName, cardFile.toMap());
            });
        });
        co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(logText(QStringLiteral("addNewCardFile")), what(e));
        throw;
    }
}

// The shared path of the single-field edits. The change receives the stored card rather than the
// caller's copy, so fields it does not touch keep their database values. The operation name is
// used only in the error log.
QCoro::Task<qint64> CardPropertiesServiceImpl::changeCard(QString operation, QString uid,
                                                          std::function<void(Card &)> change) {
    try {
        auto job = _db.updateModelByUid<Card>(
                Card::tableName, uid, &Card::fromMap,
                [change](Card &c) {
                    change(c);
                    // Set after the change has run, so no edit can leave another usn in the row.
                    c.usn = 0;
                },
                [](const Card &c) { return c.toMap(); });
        co_return co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(logText(operation), what(e));
        throw;
    }
}

// Only the uid of the passed card is used. Without an archive date, dateMove and its counter stay
// as stored. The card's order is not adjusted to the new column.
QCoro::Task<qint64> CardPropertiesServiceImpl::setCardColumn(CardElement card, QString columnUid,
                                                             std::optional<QDateTime> archive) {
    auto job = changeCard(QStringLiteral("setCardColumn"), card.uid, [=](Card &c) {
        c.stage = columnUid;
        ++c.stageUsn;
        if (archive) {
            c.dateMove = *archive;
            ++c.dateMoveUsn;
        }
    });
    co_return co_await std::move(job);
}

// Board and column change in one row update, so the card is never stored on the new board with a
// column of the old one. Each of the two fields raises its own counter.
QCoro::Task<qint64> CardPropertiesServiceImpl::setCardBoard(CardElement card, QString boardUid, QString columnUid,
                                                            std::optional<QDateTime> archive) {
    auto job = changeCard(QStringLiteral("setCardBoard"), card.uid, [=](Card &c) {
        c.stage = columnUid;
        c.board = boardUid;
        ++c.stageUsn;
        ++c.boardUsn;
        if (archive) {
            c.dateMove = *archive;
            ++c.dateMoveUsn;
        }
    });
    co_return co_await std::move(job);
}

// Begin and end share one counter, so they count as a single change even when only one of them
// differs.
QCoro::Task<qint64> CardPropertiesServiceImpl::setCardTerm(CardElement card, QDateTime begin, QDateTime end) {
    auto job = changeCard(QStringLiteral("setCardTerm"), card.uid, [=](Card &c) {
        c.termBegin = begin;
        c.termEnd = end;
        ++c.termUsn;
    });
    co_return co_await std::move(job);
}

QCoro::Task<qint64> CardPropertiesServiceImpl::setCardBudget(qint64 budget, CardElement card) {
    auto job = changeCard(QStringLiteral("setCardBudget"), card.uid, [=](Card &c) {
        // The column holds the budget times 100: a budget of 250 is stored as 25000. Code that
        // reads cost has to apply the same factor.
        c.cost = budget * 100;
        ++c.costUsn;
    });
    co_return co_await std::move(job);
}

// Updates the columns directly instead of going through changeCard, so it has to raise coverUsn
// and reset usn itself. COALESCE lets a NULL counter start from 0, which makes the first change 1.
QCoro::Task<qint64> CardPropertiesServiceImpl::setCardCover(CardElement card, QString coverColor, QString coverFileUid,
                                                            double height, double width) {
    try {
        // X takes the width and y the height, although the height comes first in the parameters.
        // llround rounds halves away from zero: 640.5 becomes 641.
        const qint64 x = std::llround(width), y = std::llround(height);
        auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
            return db.execute(
                    QStringLiteral("UPDATE Cards SET coverFile = ?, coverColor = ?, coverSizeX = ?, coverSizeY = ?, "
                                   "coverUsn = COALESCE(coverUsn, 0) + 1, usn = 0 WHERE uid = ?"),
                    {coverFileUid, coverColor, x, y, card.uid});
        });
        const qint64 n = co_await std::move(job);
        // An UPDATE that matches no row is no error for SQLite, so a missing card is detected by
        // the row count and reported as an exception.
        if (n == 0) throw NotFoundError(QStringLiteral("Не удалось сохранить обложку карточки"));
        co_return n;
    } catch (const std::exception &e) {
        logger().error(logText(QStringLiteral("setCardCover")), what(e));
        throw;
    }
}

// One entry point for two texts: isName selects the name, otherwise the comment is replaced. Each
// has its own counter, and only that of the changed text is raised.
QCoro::Task<qint64> CardPropertiesServiceImpl::updateCardName(QString cardUid, bool isName, QString text) {
    auto job = changeCard(QStringLiteral("updateCardName"), cardUid, [=](Card &c) {
        if (isName) {
            // Trailing white space is cut from a name, so "Plan  " is stored as "Plan" and a name
            // of blanks becomes empty. Leading blanks stay, and a comment is stored as typed.
            QString t = text;
            while (!t.isEmpty() && t.back().isSpace()) t.chop(1);
            c.name = t;
            ++c.nameUsn;
        } else {
            c.comment = text;
            ++c.commentUsn;
        }
    });
    co_return co_await std::move(job);
}

// Replaces the performer with the given email as it stands; the value is not looked up among the
// users here.
QCoro::Task<qint64> CardPropertiesServiceImpl::updateCardPerformer(QString cardUid, QString email) {
    auto job = changeCard(QStringLiteral("updateCardPerformer"), cardUid, [=](Card &c) {
        c.user = email;
        ++c.userUsn;
    });
    co_return co_await std::move(job);
}

// The checklist text is replaced as a whole, so the caller has to pass the complete list and not
// just the changed item.
QCoro::Task<qint64> CardPropertiesServiceImpl::updateCardChecklist(CardElement card, QString checkList) {
    auto job = changeCard(QStringLiteral("updateCardChecklist"), card.uid, [=](Card &c) {
        c.checkList = checkList;
        ++c.checkListUsn;
    });
    co_return co_await std::move(job);
}

// Also sets the unwrapped flag, so new text is stored as expanded. The result says whether the
// statement ran: 1 even when no row has this uid, 0 after an exception, which is logged and not
// passed on.
QCoro::Task<qint64> CardPropertiesServiceImpl::updateCardAudioText(QString text, QString cardFileUid) {
    try {
        auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
            db.execute(QStringLiteral("UPDATE Card_files SET audioText = ?, audioTextUnwrapped = 1 WHERE uid = ?"),
                       {text, cardFileUid});
        });
        co_await std::move(job);
        co_return 1;
    } catch (const std::exception &e) {
        logger().error(what(e));
    }
    co_return 0;
}

// Changes the flag alone and leaves the text in place. The result is 1 or 0 in the same sense as
// in updateCardAudioText.
QCoro::Task<qint64> CardPropertiesServiceImpl::updateCardAudioTextUnwrapped(bool unwrapped, QString cardFileUid) {
    try {
        auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
            db.execute(QStringLiteral("UPDATE Card_files SET audioTextUnwrapped = ? WHERE uid = ?"),
                       {unwrapped ? 1 : 0, cardFileUid});
        });
        co_await std::move(job);
        co_return 1;
    } catch (const std::exception &e) {
        logger().error(what(e));
    }
    co_return 0;
}

QCoro::Task<qint64> CardPropertiesServiceImpl::sendTextMessage(CardMessage message) {
    try {
        co_return co_await _db.insertModel(message);
    } catch (const std::exception &e) {
        logger().error(logText(QStringLiteral("sendTextMessage")), what(e));
        throw;
    }
}

// Only the text, its counter and usn are changed; the other columns keep their stored values,
// whatever the passed message holds.
QCoro::Task<qint64> CardPropertiesServiceImpl::updateTextMessage(CardMessage message) {
    try {
        auto reading =
                readScalar(_db, QStringLiteral("SELECT messageUsn FROM Card_messages WHERE uid = ?"), {message.uid});
        // The counter continues from the database and not from the caller's object, which may be
        // older: with 4 stored, the row gets 5. A NULL counts as 0.
        const qint64 stored = (co_await std::move(reading)).intOr(0);
        auto job = _db.updateModelByUid<CardMessage>(
                CardMessage::tableName, message.uid, &CardMessage::fromMap,
                [=](CardMessage &m) {
                    m.message = message.message;
                    m.messageUsn = stored + 1;
                    // Unlike changeCard, the caller may choose the usn here; 0 is used when the
                    // message carries none.
                    m.usn = message.usn.value_or(0);
                },
                [](const CardMessage &m) { return m.toMap(); });
        co_return co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method updateTextMessage() [CardPropertiesService]"), what(e));
        throw;
    }
}

// Messages and files keep their reactions in columns of the same names, so one statement serves
// both and isMessage selects the table. The whole reaction set is replaced, not merged. A failure
// is logged and returned as 0.
QCoro::Task<qint64> CardPropertiesServiceImpl::updateEmojiData(EmojiData reactions, bool isMessage, QString uid) {
    try {
        const QString json = reactions.toJsonText();
        auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
            db.execute(QStringLiteral("UPDATE ") +
                               (isMessage ? QStringLiteral("Card_messages") : QStringLiteral("Card_files")) +
                               QStringLiteral(" SET emotions = ?, emotionsUsn = COALESCE(emotionsUsn, 0) + 1, usn = 0, "
                                              "needSendObject = 1 WHERE uid = ?"),
                       {json, uid});
        });
        co_await std::move(job);
        co_return 1;
    } catch (const std::exception &e) {
        logger().error(what(e));
    }
    co_return 0;
}

// A soft delete: the row and its text stay, marked by isDeleted, so queries that want live
// messages have to test that column. Files are handled differently, see deleteFile.
QCoro::Task<> CardPropertiesServiceImpl::deleteMessage(MessageElement message) {
    try {
        auto job = _db.queue().addOffLoop([uid = message.uid](sqlite::Connection &db) {
            db.execute(QStringLiteral(
                               "UPDATE Card_messages SET isDeleted = 1, isDeletedUsn = COALESCE(isDeletedUsn, 0) + 1, "
                               "usn = 0 WHERE uid = ?"),
                       {uid});
        });
        co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(logText(QStringLiteral("deleteMessage")), what(e));
        throw;
    }
}

QCoro::Task<qint64> CardPropertiesServiceImpl::addNewFile(FileModel file) {
    try {
        co_return co_await _db.insertModel(file);
    } catch (const std::exception &e) {
        logger().error(logText(QStringLiteral("addNewFile")), what(e));
        throw;
    }
}

QCoro::Task<qint64> CardPropertiesServiceImpl::addNewCardFile(CardFile file) {
    try {
        co_return co_await _db.insertModel(file);
    } catch (const std::exception &e) {
        logger().error(logText(QStringLiteral("addNewCardFile")), what(e));
        throw;
    }
}

// Same behaviour as addNewCardFile, including its logging and rethrow.
QCoro::Task<qint64> CardPropertiesServiceImpl::altAddNewCardFile(CardFile file) {
    co_return co_await addNewCardFile(file);
}

QCoro::Task<> CardPropertiesServiceImpl::deleteFile(MessageElement file) {
    try {
        // The row and its tombstone are one transaction.
        auto job = _db.queue().addOffLoop([uid = file.uid](sqlite::Connection &db) {
            sql::inTransaction(db, [&] {
                db.execute(QStringLiteral("DELETE FROM Card_files WHERE uid = ?"), {uid});
                // The tombstone keeps the file out of the discussion queries even if a row with
                // this uid is inserted again later. OR IGNORE lets a repeated delete pass when the
                // uid is already recorded.
                db.execute(QStringLiteral("INSERT OR IGNORE INTO Card_file_rem (uid) VALUES (?)"), {uid});
            });
        });
        co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(logText(QStringLiteral("deleteFile")), what(e));
        throw;
    }
}

// Offers at most 64 cards, soonest first, that are assigned to the login on boards the login
// created or is a member of. It has no catch of its own, so a database error reaches the caller
// unlogged.
QCoro::Task<QList<TaskNotificationObject>> CardPropertiesServiceImpl::getFirst64CardNotificationObjects(QDateTime from,
                                                                                                        QString login) {
    // The same layout as startText in the query, so the two can be compared as text.
    const QString fromText = from.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
        // "05.03.2024 09:30:00" becomes "2024-03-05 09:30:00". Starts at exactly midnight are
        // skipped, and a card starting at the given moment is not included. An empty termBegin
        // yields "-- ", which sorts below any digit and so drops out. The login is bound five
        // times: performer, creator and the three member lists.
        return db.query(
                QStringLiteral(
                        "SELECT * FROM (SELECT c.uid AS uid, c.name AS name, c.termBegin AS termBegin, "
                        "substr(c.termBegin, 7, 4) || '-' || substr(c.termBegin, 4, 2) || '-' || substr(c.termBegin, 1, 2) "
                        "|| ' ' || substr(c.termBegin, 12, 8) AS startText FROM Cards c JOIN Boards b ON b.uid = c.board "
                        "WHERE c.user = ? AND c.stage != 'SuccessStage' AND c.stage != 'FailStage' AND "
                        "substr(c.termBegin, 12, 8) != '00:00:00' AND (b.creatorEmail = ? OR ") +
                        MemberList::sqlContains(QStringLiteral("b.admins")) + QStringLiteral(" OR ") +
                        MemberList::sqlContains(QStringLiteral("b.writes")) + QStringLiteral(" OR ") +
                        MemberList::sqlContains(QStringLiteral("b.reads")) +
                        QStringLiteral(")) WHERE startText > ? ORDER BY startText ASC, uid ASC LIMIT 64"),
                {login, login, login, login, login, fromText});
    });
    const DbRows rows = co_await std::move(job);
    notificationInfo(QStringLiteral("Получено карточек для напоминаний: %1").arg(rows.size()));
    QList<TaskNotificationObject> out;
    for (const auto &r : rows) {
        TaskNotificationObject o;
        o.cardUid = r.value("uid").textOr();
        // The prefix marks the key as belonging to a card, for example "card:A1" for uid A1.
        o.key = QStringLiteral("card:") + o.cardUid;
        o.name = r.value("name").textOr();
        // A start that cannot be parsed gives an invalid QDateTime; the entry is still returned,
        // so check it before scheduling.
        o.start = rowmodel::tryParseDate(r.value("termBegin").textOr()).value_or(QDateTime());
        out.append(o);
    }
    co_return out;
}

} // namespace vel
