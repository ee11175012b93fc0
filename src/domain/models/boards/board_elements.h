#pragma once

// The in-memory elements of boards, kanban columns, cards and colleagues that the data services
// hand to state holders and views.

#include "domain/models/elements/elements.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <tuple>
#include <utility>

namespace vel {

// A kanban card as the board and card views show it.
struct CardElement {
    QString uid;
    QString boardUid;
    QString boardName;
    QString stage;
    QString name;
    QString comment;
    QString contact;
    QString performerEmail;
    QString performerName;
    QString performerUid;
    QString creatorEmail;
    QString creatorName;
    QString creatorUid;
    QDateTime createdDate;
    QDateTime dateMove;
    QDateTime termBegin;
    QDateTime termEnd;
    double order = 0;
    qint64 cost = 0; // the budget in whole units (stored in hundredths)
    qint64 status = 0;
    QString coverFile;
    QString coverFileUid;
    QString coverFileName;
    QString coverColor;
    qint64 coverSizeX = 0;
    qint64 coverSizeY = 0;
    QString checkList;
    qint64 countFiles = 0;
    qint64 countMessages = 0;
    QList<MessageElement> messages;
    // Set by the card search: the board's creator when the board is someone else's.
    QString boardCreatorEmail;
    // The row version (0: a local change not yet sent) and the field versions.
    qint64 usn = 0, usnOrderNew = 0, usnName = 0, usnUser = 0, usnComment = 0, usnBoard = 0, usnStage = 0,
           usnCost = 0, usnContact = 0, usnDateMove = 0, usnTerm = 0, usnCover = 0, usnStatus = 0, usnCheckList = 0;
    // The checklist's items and completed items.
    qint64 checkListAll = 0, checkListCompleted = 0;
    // Raised each time the board has downloaded the cover file; never stored. A tile re-reads its
    // cover picture when it changes.
    qint64 coverDownloadUsn = 0;
    bool operator==(const CardElement &) const = default;

    // (items, completed) of a checklist text: groups of three lines (mark, text, separator); a
    // group with an empty text line is no item, a mark "1" is completed.
    static std::pair<qint64, qint64> getChecklistCounters(const QString &checkList);
    void setCheckList(const QString &text) {
        checkList = text;
        std::tie(checkListAll, checkListCompleted) = getChecklistCounters(text);
    }
};

// A column of a kanban board with its cards. The leading column without a name has the empty
// uid; the archive columns have the uids "SuccessStage" and "FailStage".
struct KanbanColumnElement {
    QString uid;
    QString name;
    QString color;
    QString boardUid;
    double order = 0;
    QList<CardElement> cards;
    bool operator==(const KanbanColumnElement &) const = default;
};

// A board in a board tree.
struct BoardElement {
    QString uid;
    QString name;
    QString creatorEmail;
    QString color;
    QString comment;
    qint64 stock = 0;
    QString parentUid;
    double order = 0;
    bool favorite = false;
    bool collapsed = false;
    bool isShared = false;
    bool isSharedToOthers = false;
    bool hasCover = false;
    std::optional<QString> coverPath;
    QList<BoardElement> subElements;
    bool operator==(const BoardElement &) const = default;
};

// Which board list to load.
enum class BoardType { own = 0, general = 1, favorites = 2 };
// 0 gives own, 1 general; anything else fails with ArgumentError
// "Invalid int value for BoardType: <value>".
BoardType boardTypeFromInt(int value);

// One colleague of the main page's employee groups; equal when the user uids are equal.
struct EmployeeElement {
    QString userUid;
    QString name;
    QString email;
    int taskCount = 0;
    bool unread = false;
    bool operator==(const EmployeeElement &other) const { return userUid == other.userUid; }
};

} // namespace vel
