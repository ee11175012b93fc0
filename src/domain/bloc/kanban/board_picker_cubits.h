#pragma once

// Small holders around one open board: the board picker that chooses where a column (or a task
// copied to a board) goes, and who else is looking at the board and its cards.

#include "core/utils/clock/clock.h"
#include "data/services/boards_service/boards_service.h"
#include "data/services/employees_service/employees_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "data/sync/presence/inspector_socket_service.h"
#include "state/cubit.h"

#include <QHash>
#include <QSet>

namespace vel {

// ---- the board picker ----
enum class MoveColumnBoardsSection { favorites, own, shared };
using SectionBoards = QList<std::pair<MoveColumnBoardsSection, QList<BoardElement>>>;

struct MoveColumnState {
    QString searchText;
    QString selectedBoardUid;
    SectionBoards boards;
    SectionBoards filteredBoards;
    bool isLoading = false;
    quint64 serial = 0; // each published state is new to the views
    bool operator==(const MoveColumnState &o) const { return serial == o.serial; }
};

class MoveColumnCubit : public state::Cubit<MoveColumnState> {
public:
    static constexpr qint64 kSearchDebounceMs = 220;
    // Without a column (a task copied to a board) nothing is preselected.
    MoveColumnCubit(BoardsService &boards, std::optional<KanbanColumnElement> column);
    QCoro::Task<> loadBoards();
    void onSearchTextChanged(const QString &text);
    void selectBoard(const QString &uid);
    QCoro::Task<> close() override;

    // Boards whose name contains the text (lower-cased, not trimmed), with their matching
    // sub-boards; a board stays when one of its sub-boards matches.
    static QList<BoardElement> filterTree(const QList<BoardElement> &boards, const QString &lowerText);
    static SectionBoards filterBoards(const SectionBoards &boards, const QString &text);

private:
    void publish(MoveColumnState s) {
        s.serial = ++_serial;
        emit(std::move(s));
    }
    BoardsService &_boards;
    std::optional<KanbanColumnElement> _column;
    quint64 _serial = 0;
    std::shared_ptr<TimerHandle> _search;
};

// ---- presence on a board ----
struct KanbanPresenceUser {
    QString uid;
    QString name;
    QString email;
    bool isCurrentUser = false;
    bool isViewingCard = false;
    QString cardUid;
    bool operator==(const KanbanPresenceUser &) const = default;
};
struct KanbanCardPresenceUsers {
    QList<KanbanPresenceUser> users;
    bool operator==(const KanbanCardPresenceUsers &) const = default;
};
struct KanbanPresenceState {
    QList<KanbanPresenceUser> users;
    bool operator==(const KanbanPresenceState &) const = default;
    // The users who have this card open, in state order.
    KanbanCardPresenceUsers usersForCard(const QString &cardUid) const;
};

// What an avatar stack of at most `maxVisible` users shows: the users drawn and the "+N" badge.
struct PresenceStackLayout {
    int shown = 0;
    QString badge; // empty without overflow
    double width = 0;
    double height = 0;
    QList<double> offsets; // left offset of each avatar, then of the badge
};
PresenceStackLayout presenceStackLayout(int users, int maxVisible, double radius, double overlap);

class KanbanPresenceCubit : public state::Cubit<KanbanPresenceState> {
public:
    KanbanPresenceCubit(QString boardUid, EmployeesService &employees, InspectorSocketService &socket,
                        UserStorage &user);
    QCoro::Task<> initialize();
    QCoro::Task<> close() override;

private:
    static QString normalised(const QString &uid) { return uid.trimmed().toUpper(); }
    void handlePresence(const InspectorPresenceSnapshot &snapshot);
    void emitUsers();
    QCoro::Task<> resolveUsers();

    QString _board;
    EmployeesService &_employees;
    InspectorSocketService &_socket;
    UserStorage &_user;
    state::Subscription _sub;
    InspectorPresenceSnapshot _snapshot;
    QHash<QString, Persons> _resolved;
    QSet<QString> _requested;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
