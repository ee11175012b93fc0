/*
 * Holds one user's presence as a plain value: initial makes an offline record with empty
 * locations, copyWith derives the next state from it, and the memberwise comparison shows whether
 * anything changed.
 */
#pragma once

#include <QString>
#include <optional>

namespace vel {

// Where one user is, as the presence socket reports it.
struct InspectorUserPresence {
    QString userUid; // trimmed, upper case
    bool isOnline = false;
    QString boardUid;
    QString cardBoardUid;
    QString cardUid;

    static InspectorUserPresence initial(const QString &userUid) {
        return InspectorUserPresence{userUid.trimmed().toUpper()};
    }
    // An absent argument keeps the old value, while a present empty text clears a location;
    // userUid has no argument and so stays.
    InspectorUserPresence copyWith(std::optional<bool> online = std::nullopt,
                                   std::optional<QString> board = std::nullopt,
                                   std::optional<QString> cardBoard = std::nullopt,
                                   std::optional<QString> card = std::nullopt) const {
        InspectorUserPresence p = *this;
        if (online) p.isOnline = *online;
        if (board) p.boardUid = *board;
        if (cardBoard) p.cardBoardUid = *cardBoard;
        if (card) p.cardUid = *card;
        return p;
    }
    bool operator==(const InspectorUserPresence &) const = default;
};

} // namespace vel
