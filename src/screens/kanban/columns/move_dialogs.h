#pragma once

// Choosing where cards and columns go: the board picker (the user's boards as trees under
// "Favorite boards", "My boards" and "General boards", with a search), and the dialog that
// picks a target column on any board for moving all cards of a column, or one card.
//
// Only boards on which the user may act are offered: owner, admin or writer for cards, owner
// or admin for columns; the callers ask again just before they send.

#include "domain/bloc/kanban/board_picker_cubits.h"

#include <QCoroTask>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace vel {
class BoardsService;
class UserStorage;
} // namespace vel

namespace vel::kanban_ui {

enum class BoardRights {
    cards,  // owner, admin or writer: moving and copying cards
    manage, // owner or admin: moving a column
};

// The uids of the boards on which the signed-in user has the rights.
QCoro::Task<QSet<QString>> boardsWithRights(BoardRights rights, BoardsService *boards, UserStorage *user);
QCoro::Task<bool> mayActOnBoard(QString boardUid, BoardRights rights, BoardsService *boards, UserStorage *user);

// The boards of one tree (and their sub-boards) kept when they or a descendant are allowed.
QList<BoardElement> keepAllowedBoards(const QList<BoardElement> &boards, const QSet<QString> &allowed);

struct BoardPickerRequest {
    QString title;
    std::optional<KanbanColumnElement> column; // preselects its board
    std::optional<QStringList> available;      // only these boards (top-level) when given
    QStringList expanded;                      // rows open at the start
    BoardRights rights = BoardRights::cards;
};
// Completes with the chosen board uid, or an empty text when dismissed.
QCoro::Task<QString> showBoardPicker(QWidget *context, BoardPickerRequest request, BoardsService *boards,
                                     UserStorage *user);

// ---- the target column ----
// The unsorted placeholder of a board: no stored column, an empty uid, order -1.
Stage unsortedStage(const QString &boardUid);

// What the dialog loads and preselects, apart from its view.
struct MoveTargetModel {
    bool moveAll = true;     // the move-all-cards dialog; else the move-card dialog
    QString sourceColumnUid; // the source column, or the card's column
    QString sourceBoardUid;
    QList<BoardElement> flat; // favourites, own and shared boards, depth first
    QMap<QString, QList<Stage>> columns;
    SectionBoards sections; // the trees as offered
    std::optional<QString> board;
    std::optional<QString> column;

    void load(const QList<BoardElement> &own, const QList<BoardElement> &shared, const QList<BoardElement> &favorites,
              const QList<Stage> &stages, const QSet<QString> &allowed);
    void chooseBoard(const QString &uid);
    QStringList expandedChain(const QString &uid) const;
    // The column "Save" closes with; none when nothing changes.
    std::optional<Stage> confirm() const;
    QString boardName() const;
    QString columnName() const;
};

QCoro::Task<std::optional<Stage>> showMoveAllCardsDialog(QWidget *context, KanbanColumnElement source,
                                                         BoardsService *boards, UserStorage *user);
QCoro::Task<std::optional<Stage>> showMoveCardDialog(QWidget *context, QString cardBoardUid, QString cardColumnUid,
                                                     BoardsService *boards, UserStorage *user);

} // namespace vel::kanban_ui
