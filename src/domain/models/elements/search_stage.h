#pragma once

#include "core/db/db_row.h"

#include <QString>

namespace vel {

// A board column found by the search, with its board; boardCreatorEmail is empty for the
// user's own boards.
struct SearchStage {
    QString uid;
    QString name;
    QString color;
    QString boardUid;
    QString boardName;
    QString boardCreatorEmail;

    // A Stages row joined with "boardName" and "boardCreatorEmail".
    static SearchStage fromMap(const DbRow &row, const QString &login) {
        SearchStage s{row.value(QStringLiteral("uid")).textOr(),
                      row.value(QStringLiteral("name")).textOr(),
                      row.value(QStringLiteral("color")).textOr(),
                      row.value(QStringLiteral("boardUid")).textOr(),
                      row.value(QStringLiteral("boardName")).textOr(),
                      row.value(QStringLiteral("boardCreatorEmail")).textOr()};
        if (s.boardCreatorEmail == login) s.boardCreatorEmail.clear();
        return s;
    }
    bool operator==(const SearchStage &) const = default;
};

} // namespace vel
