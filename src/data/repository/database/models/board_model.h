#pragma once

#include "core/db/db_row.h"

#include <QString>

namespace vel {

struct BoardResponse;
struct StageResponse;

// One row of Boards. toMap writes the uid in upper case.
struct Board {
    static inline const QString tableName = QStringLiteral("Boards");

    QString uid;
    QString parentUid;
    QString creatorEmail;
    QString name;
    QString comment;
    double orderNew = 0;
    qint64 orderNewUsn = 0;
    qint64 collapsed = 0;
    QString admins;
    QString writes;
    QString reads;
    double favoriteOrder = 0;
    qint64 usn = 0;
    qint64 nameUsn = 0;
    qint64 commentUsn = 0;
    qint64 parentUidUsn = 0;
    qint64 collapsedUsn = 0;
    qint64 adminsUsn = 0;
    qint64 readsUsn = 0;
    qint64 writesUsn = 0;
    qint64 favoriteOrderUsn = 0;
    QString color;
    qint64 colorUsn = 0;
    qint64 stagesUsn = 0;
    qint64 publicLinkStatus = 0;
    bool showDate = false;
    bool favorite = false;
    qint64 publicLinkStatusUsn = 0;
    qint64 showDateUsn = 0;
    qint64 favoriteUsn = 0;
    qint64 usnStock = 0;
    qint64 stock = 0;

    static Board fromMap(const DbRow &row);
    static Board fromResponse(const BoardResponse &record);
    DbRow toMap() const;
    friend bool operator==(const Board &, const Board &) = default;
};

// One column of a board (a row of Stages); its changes are versioned on the board.
struct Stage {
    static inline const QString tableName = QStringLiteral("Stages");

    QString uid;
    QString name;
    QString color;
    QString boardUid;
    double orderNew = 0;

    static Stage fromMap(const DbRow &row);
    static Stage fromResponse(const StageResponse &record, const QString &boardUid, double orderNew);
    DbRow toMap() const;
    friend bool operator==(const Stage &, const Stage &) = default;
};

// The local cover image of a board (a row of Board_photo; its writers name the table).
struct BoardPhotoModel {
    QString uid;
    qint64 usn = 0;
    QString pathToFile;

    static BoardPhotoModel fromMap(const DbRow &row);
    DbRow toMap() const;
    friend bool operator==(const BoardPhotoModel &, const BoardPhotoModel &) = default;
};

} // namespace vel
