/*
 * Declares plain value types for the messages and files of tasks and cards, and for the cards
 * themselves. Objects are filled either from a database row by fromMap or from a response record
 * by fromResponse, and toMap turns them back into a row for saving. The members are public and
 * have no setters, so nothing enforces links between them, such as a counter that goes with a
 * text. Equality is member by member, which makes it a test of full content and not of identity by
 * uid.
 */
#pragma once

#include "core/db/db_row.h"
#include "data/repository/database/models/emoji_data.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace vel {

// Forward declarations are enough because fromResponse takes its record by const reference. Code
// that calls it with a real record needs the full definition.
struct TaskMessageResponse;
struct TaskFileResponse;
struct CardResponse;
struct CardMessageResponse;
struct CardFileResponse;

// A message of a task's discussion (a row of Task_messages).
struct TaskMessage {
    static inline const QString tableName = QStringLiteral("Task_messages");
    QString uid, taskUid, quoteUid, creatorEmail, message;
    // These hold wall-clock fields in a UTC QDateTime: 18:05 local time is stored as 18:05 UTC.
    // Converting one to local time would shift it, so new values should come from the rowmodel
    // helpers, for example nowWallClock().
    QDateTime createdDate, modifyDate;
    bool isDeleted = false;
    // The counters are independent numbers. Changing message does not raise messageUsn or usn;
    // whoever edits the object sets them.
    qint64 usn = 0, messageUsn = 0, isDeletedUsn = 0, type = 0;
    EmojiData emotions;
    qint64 emotionsUsn = 0;

    static TaskMessage fromMap(const DbRow &row);
    static TaskMessage fromResponse(const TaskMessageResponse &record);
    DbRow toMap() const;
    // Compares the counters and emotions as well, so two copies of one message that differ only in
    // usn are unequal.
    friend bool operator==(const TaskMessage &, const TaskMessage &) = default;
};

// A file attached to a task's discussion (a row of Task_files).
struct TaskFile {
    static inline const QString tableName = QStringLiteral("Task_files");
    QString uid, taskUid, fileUid, creatorEmail;
    QDateTime createdDate;
    qint64 orderInt = 0;
    QString fileName;
    // isLoaded starts at 1 while the other numbers start at 0, so an object built in code counts
    // as loaded unless told otherwise. fromMap replaces it with the stored value.
    qint64 fileSize = 0, fileVersion = 0, usn = 0, orderIntUsn = 0, fileNameUsn = 0, fileSizeUsn = 0,
           fileVersionUsn = 0, isLoaded = 1;
    QString audioText, quoteUid;
    EmojiData emotions;
    qint64 emotionsUsn = 0;

    static TaskFile fromMap(const DbRow &row);
    static TaskFile fromResponse(const TaskFileResponse &record);
    DbRow toMap() const;
    friend bool operator==(const TaskFile &, const TaskFile &) = default;
};

// A card on a board (a row of Cards, plus the names the card queries join in).
struct Card {
    static inline const QString tableName = QStringLiteral("Cards");
    QString uid, board, boardName, stage, contact, coverFile, name, user, comment;
    QDateTime createdDate, dateMove, termBegin, termEnd;
    double orderNew = 0;
    qint64 cost = 0, status = 0, coverSizeX = 0, coverSizeY = 0;
    QString coverColor, checkList, creatorEmail;
    qint64 usn = 0, orderNewUsn = 0, nameUsn = 0, userUsn = 0, commentUsn = 0, boardUsn = 0, stageUsn = 0, costUsn = 0,
           contactUsn = 0, dateMoveUsn = 0, termUsn = 0, coverUsn = 0, statusUsn = 0, checkListUsn = 0;
    // Joined by the card queries; never written.
    QString creatorName, employeeCreatorName, creatorUid, performerName, performerUid;
    // Zero also when the query did not join the counts, so it is no proof that a card has no
    // messages or files.
    qint64 countMessages = 0, countFiles = 0;
    QString coverFileUid, coverFileName, boardCreatorEmail;

    static Card fromMap(const DbRow &row);
    static Card fromResponse(const CardResponse &record);
    DbRow toMap() const;
    // The joined members take part too: the same card loaded with and without the joins can
    // compare unequal.
    friend bool operator==(const Card &, const Card &) = default;
};

// A message of a card's discussion (a row of Card_messages). Dates may be absent.
struct CardMessage {
    static inline const QString tableName = QStringLiteral("Card_messages");
    QString uid;
    // nullopt stands for a missing or NULL column and differs from an empty string, both in
    // comparisons and when written back.
    std::optional<QString> cardUid, quoteUid, creatorEmail, message;
    std::optional<QDateTime> createdDate, modifyDate;
    bool isDeleted = false;
    std::optional<qint64> usn, messageUsn, isDeletedUsn;
    qint64 type = 0;
    EmojiData emotions;
    qint64 emotionsUsn = 0;

    static CardMessage fromMap(const DbRow &row);
    static CardMessage fromResponse(const CardMessageResponse &record);
    DbRow toMap() const;
    friend bool operator==(const CardMessage &, const CardMessage &) = default;
};

// A file attached to a card (a row of Card_files).
struct CardFile {
    static inline const QString tableName = QStringLiteral("Card_files");
    QString uid, cardUid, fileUid, creatorEmail;
    QDateTime createdDate;
    qint64 orderInt = 0;
    QString fileName;
    // As in TaskFile, isLoaded begins at 1 and is overwritten on a read.
    qint64 fileSize = 0, fileVersion = 0, usn = 0, orderIntUsn = 0, fileNameUsn = 0, fileSizeUsn = 0,
           fileVersionUsn = 0, isLoaded = 1;
    QString quoteUid;
    EmojiData emotions;
    qint64 emotionsUsn = 0;

    static CardFile fromMap(const DbRow &row);
    static CardFile fromResponse(const CardFileResponse &record);
    DbRow toMap() const;
    friend bool operator==(const CardFile &, const CardFile &) = default;
};

} // namespace vel
