#include "domain/bloc/kanban/board_picker_cubits.h"

#include "core/async/abandoned.h"
#include "core/async/async.h"
#include "core/errors/error_text.h"
#include "core/utils/logger/logger.h"

namespace vel {

// ---- the board picker ----

MoveColumnCubit::MoveColumnCubit(BoardsService &boards, std::optional<KanbanColumnElement> column)
    : Cubit(MoveColumnState{QString(), column ? column->boardUid : QString(), {}, {}, false}), _boards(boards),
      _column(std::move(column)) {
    async::detach(loadBoards(), QStringLiteral("[MoveColumnCubit] loadBoards"));
}

QList<BoardElement> MoveColumnCubit::filterTree(const QList<BoardElement> &boards, const QString &lowerText) {
    QList<BoardElement> out;
    for (const auto &b : boards) {
        const QList<BoardElement> subs = filterTree(b.subElements, lowerText);
        if (!b.name.toLower().contains(lowerText) && subs.isEmpty()) continue;
        BoardElement copy = b;
        copy.subElements = subs;
        out << copy;
    }
    return out;
}

SectionBoards MoveColumnCubit::filterBoards(const SectionBoards &boards, const QString &text) {
    if (text.isEmpty()) return boards;
    SectionBoards out;
    for (const auto &[section, list] : boards) out.append({section, filterTree(list, text.toLower())});
    return out;
}

QCoro::Task<> MoveColumnCubit::loadBoards() {
    MoveColumnState loading = state();
    loading.isLoading = true;
    publish(loading);
    QPointer<QObject> guard(this);
    try {
        auto own = _boards.getOwnBoards();
        auto shared = _boards.getSharedBoards();
        auto favorites = _boards.getFavoritesBoards();
        QList<BoardElement> ownList = co_await std::move(own);
        QList<BoardElement> sharedList = co_await std::move(shared);
        QList<BoardElement> favoriteList = co_await std::move(favorites);
        if (!guard || isClosed()) co_return;
        MoveColumnState s = state();
        s.boards = {{MoveColumnBoardsSection::favorites, favoriteList},
                    {MoveColumnBoardsSection::own, ownList},
                    {MoveColumnBoardsSection::shared, sharedList}};
        s.filteredBoards = filterBoards(s.boards, s.searchText);
        if (s.selectedBoardUid.isEmpty()) s.selectedBoardUid = _column ? _column->boardUid : QString();
        s.isLoading = false;
        publish(s);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method loadBoards() [MoveColumnCubit]"), errorText(e));
        if (!guard || isClosed()) co_return;
        MoveColumnState s = state();
        s.isLoading = false;
        publish(s);
    }
}

void MoveColumnCubit::onSearchTextChanged(const QString &text) {
    if (_search) _search->cancel();
    _search.reset();
    if (text == state().searchText) return;
    QPointer<QObject> guard(this);
    _search = TimerSource::instance().singleShot(kSearchDebounceMs, [this, guard, text] {
        if (!guard || isClosed()) return;
        MoveColumnState s = state();
        s.searchText = text;
        s.filteredBoards = filterBoards(s.boards, text);
        publish(s);
    });
}

void MoveColumnCubit::selectBoard(const QString &uid) {
    if (uid == state().selectedBoardUid) return;
    MoveColumnState s = state();
    s.selectedBoardUid = uid;
    publish(s);
}

QCoro::Task<> MoveColumnCubit::close() {
    if (_search) _search->cancel();
    co_await Cubit::close();
}

// ---- presence ----

KanbanCardPresenceUsers KanbanPresenceState::usersForCard(const QString &cardUid) const {
    const QString wanted = cardUid.trimmed().toUpper();
    if (wanted.isEmpty()) return {};
    KanbanCardPresenceUsers out;
    for (const auto &u : users)
        if (u.isViewingCard && u.cardUid.trimmed().toUpper() == wanted) out.users << u;
    return out;
}

PresenceStackLayout presenceStackLayout(int users, int maxVisible, double radius, double overlap) {
    PresenceStackLayout l;
    if (users <= 0) return l;
    l.shown = std::min(users, std::max(0, maxVisible));
    const bool overflow = users > l.shown;
    if (overflow) l.badge = QStringLiteral("+%1").arg(users - l.shown);
    const double d = 2 * radius;
    const double step = d - overlap;
    const int circles = l.shown + (overflow ? 1 : 0);
    for (int i = 0; i < circles; ++i) l.offsets << i * step;
    l.height = d;
    l.width = circles * d - (circles - 1) * overlap;
    return l;
}

KanbanPresenceCubit::KanbanPresenceCubit(QString boardUid, EmployeesService &employees, InspectorSocketService &socket,
                                         UserStorage &user)
    : Cubit(KanbanPresenceState{}), _board(std::move(boardUid)), _employees(employees), _socket(socket), _user(user) {}

QCoro::Task<> KanbanPresenceCubit::initialize() {
    _sub = _socket.listenPresence([this](const InspectorPresenceSnapshot &s) { handlePresence(s); });
    _snapshot = _socket.presence();
    emitUsers();
    auto resolve = resolveUsers();
    co_await std::move(resolve);
}

QCoro::Task<> KanbanPresenceCubit::close() {
    *_alive = false;
    _sub.cancel();
    co_await Cubit::close();
}

void KanbanPresenceCubit::handlePresence(const InspectorPresenceSnapshot &snapshot) {
    _snapshot = snapshot;
    emitUsers();
    async::detach(resolveUsers(), QStringLiteral("[KanbanPresenceCubit] resolving users"));
}

void KanbanPresenceCubit::emitUsers() {
    if (isClosed()) return;
    const QString board = normalised(_board);
    // An empty stored uid is nobody: no presence is taken for the signed-in user on its account.
    const QString me = normalised(_user.readUserUid().value_or(QString()));
    QList<KanbanPresenceUser> others;
    std::optional<KanbanPresenceUser> mine;
    for (const auto &p : _snapshot.users) {
        if (!p.isOnline || normalised(p.boardUid) != board) continue;
        const QString uid = normalised(p.userUid);
        const auto person = _resolved.constFind(uid);
        KanbanPresenceUser u;
        if (person != _resolved.constEnd()) {
            u.uid = person->uid;
            u.name = person->name;
            u.email = person->email;
        }
        u.isViewingCard = normalised(p.cardBoardUid) == board && !p.cardUid.isEmpty();
        u.cardUid = u.isViewingCard ? p.cardUid : QString();
        u.isCurrentUser = !me.isEmpty() && uid == me;
        if (u.isCurrentUser) mine = u;
        else others << u;
    }
    if (mine) others << *mine;
    emit(KanbanPresenceState{others});
}

QCoro::Task<> KanbanPresenceCubit::resolveUsers() {
    const QString board = normalised(_board);
    QStringList wanted;
    for (const auto &p : _snapshot.users) {
        if (!p.isOnline || normalised(p.boardUid) != board) continue;
        const QString uid = normalised(p.userUid);
        if (uid.isEmpty() || _resolved.contains(uid) || _requested.contains(uid)) continue;
        _requested.insert(uid);
        wanted << uid;
    }
    if (wanted.isEmpty()) co_return;
    const auto alive = _alive;
    // Every lookup starts at once; a failure is no result.
    std::vector<QCoro::Task<std::optional<Persons>>> lookups;
    auto safeLookup = [](EmployeesService &employees, QString uid) -> QCoro::Task<std::optional<Persons>> {
        try {
            auto job = employees.getUserByUid(uid);
            co_return co_await std::move(job);
        } catch (const async::Abandoned &) {
            throw;
        } catch (...) {
            co_return std::nullopt;
        }
    };
    for (const auto &uid : wanted) lookups.push_back(safeLookup(_employees, uid));
    QList<std::pair<QString, Persons>> found;
    for (int i = 0; i < int(lookups.size()); ++i) {
        auto person = co_await std::move(lookups[i]);
        if (person) found.append({wanted[i], *person});
    }
    if (!*alive) co_return;
    for (const auto &[uid, person] : found) _resolved.insert(uid, person);
    emitUsers();
}

} // namespace vel
