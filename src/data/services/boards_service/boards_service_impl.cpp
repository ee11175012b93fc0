/*
 * Reads, creates, edits, reorders, shares, copies and deletes boards in the local SQLite database,
 * and offers tree search and flattening for lists already loaded. Reads turn rows into models and
 * hand the board trees to the helper for building; changes go to the database queue as jobs that
 * are awaited. An edited field is stored together with its own counter, and deletion, leaving and
 * duplication each do their writing inside one transaction. Failure is reported in two ways:
 * several reads throw after logging, while many changes log and return false or no value, so check
 * the method before relying on either.
 */
#include "data/services/boards_service/boards_service_impl.h"

#include "core/errors/error_text.h"
#include "core/helpers/member_list.h"
#include "core/helpers/uuid_helper.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/message_file_models.h"
#include "data/services/service_helpers/db_reads.h"
#include "data/services/service_helpers/ordered_updates.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace vel {

namespace {

// Reduces people to their e-mails, in list order, and joins them into the text form kept in the
// member columns. Names and roles are dropped: the role is carried by which column the text is
// stored in.
QString emailsOf(const QList<Persons> &people) {
    QStringList out;
    for (const auto &p : people) out << p.email;
    return MemberList::join(out);
}

// Each constant names a table, the column holding a position and the counter column that belongs
// to it. The two sets keep a board's place among favorites apart from its place in the tree,
// though both go through the same OrderedUpdates code.
const OrderColumn kFavoriteOrder{QStringLiteral("Boards"), QStringLiteral("favoriteOrder"),
                                 QStringLiteral("favoriteOrderUsn")};
const OrderColumn kBoardOrder{QStringLiteral("Boards"), QStringLiteral("orderNew"), QStringLiteral("orderNewUsn")};

} // namespace

namespace BoardTrees {

// Walks depth first and puts a parent directly before its descendants: A with children B and C,
// followed by D, gives A, B, C, D. The appended copies still carry their subElements, so a caller
// that recurses into the result would meet nested boards twice.
QList<BoardElement> flatList(const QList<BoardElement> &elements) {
    QList<BoardElement> out;
    for (const auto &e : elements) {
        out.append(e);
        out.append(flatList(e.subElements));
    }
    return out;
}

// Matches name or comment without regard to case. Descent stops at a match: the board is returned
// with its whole subtree, and matching children inside it are not listed separately. Children of a
// board that does not match are lifted into the flat result. An empty text matches everything, so
// the top level comes back as it was.
QList<BoardElement> searchBoards(const QList<BoardElement> &elements, const QString &text) {
    const QString q = text.toLower();
    QList<BoardElement> out;
    for (const auto &e : elements) {
        if (e.name.toLower().contains(q) || e.comment.toLower().contains(q)) out.append(e);
        else if (!e.subElements.isEmpty()) out.append(searchBoards(e.subElements, text));
    }
    return out;
}

// Looks at one level only, with no descent, and treats a missing comment as empty text. The result
// shares the same element objects with the input instead of copying them.
QList<std::shared_ptr<const FavoriteElement>>
searchFavoriteBoards(const QList<std::shared_ptr<const FavoriteElement>> &elements, const QString &text) {
    const QString q = text.toLower();
    QList<std::shared_ptr<const FavoriteElement>> out;
    for (const auto &e : elements)
        if (e->nameValue.toLower().contains(q) || e->comment.value_or(QString()).toLower().contains(q)) out.append(e);
    return out;
}

} // namespace BoardTrees

// The employees service may be null; getBoardMembers then has no organization records to match
// against and falls back to the stored e-mails.
BoardsServiceImpl::BoardsServiceImpl(std::shared_ptr<BoardsHelper> helper, SqfliteService &db,
                                     std::shared_ptr<EmployeesService> employees)
    : _helper(std::move(helper)), _db(db), _employees(std::move(employees)) {}

// ---- Reading ----

QCoro::Task<QList<Board>> BoardsServiceImpl::getAllBoards() {
    try {
        auto reading = readRows(_db, QStringLiteral("SELECT * FROM Boards"), {});
        const DbRows rows = co_await std::move(reading);
        QList<Board> out;
        for (const auto &r : rows) out.append(Board::fromMap(r));
        co_return out;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method getAllBoards() [BoardsServiceImpl]"), what(e));
        // A bare throw passes on the original exception with its type intact, whereas
        // getBoardByUID replaces it with an AppError carrying only the text.
        throw;
    }
}

QCoro::Task<QList<BoardElement>> BoardsServiceImpl::getOwnBoards(bool needFlatList) {
    try {
        QList<BoardElement> list = co_await _helper->fetchBoardsFromDb(BoardType::own);
        // Sorting has to come before flattening. The flat list relies on children standing right
        // behind their parent, and sorting it afterwards by order would mix boards from different
        // levels.
        sortByOrder(list);
        co_return needFlatList ? BoardTrees::flatList(list) : list;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method getOwnBoards() [BoardsServiceImpl]"), what(e));
        throw;
    }
}

QCoro::Task<QList<BoardElement>> BoardsServiceImpl::getSharedBoards() {
    try {
        QList<BoardElement> list = co_await _helper->fetchBoardsFromDb(BoardType::general);
        sortByOrder(list);
        co_return list;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method getSharedBoards() [BoardsServiceImpl]"), what(e));
        throw;
    }
}

QCoro::Task<QList<BoardElement>> BoardsServiceImpl::getFavoritesBoards() {
    try {
        QList<BoardElement> list = co_await _helper->fetchBoardsFromDb(BoardType::favorites);
        sortByOrder(list);
        co_return list;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method getFavoritesBoards() [BoardsServiceImpl]"), what(e));
        throw;
    }
}

QCoro::Task<std::optional<Board>> BoardsServiceImpl::getBoardByUID(QString uid) {
    try {
        const DbRow row = co_await _db.getModel(Board::tableName, uid);
        // A missing board is a normal result and gives no value; a failed read throws AppError.
        // Callers can therefore tell the two apart, which getBoardElementByUID does not allow.
        if (row.isEmpty()) co_return std::nullopt;
        co_return Board::fromMap(row);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method getBoardByUID()"), what(e));
        throw AppError(what(e));
    }
}

// There is no catch here, so a failed query reaches the caller with its original type and without
// a log entry from this method.
QCoro::Task<std::optional<Board>> BoardsServiceImpl::getBoardFromCache(QString uid) {
    auto reading = readRows(_db, QStringLiteral("SELECT * FROM Boards WHERE uid = ? LIMIT 1"), {uid});
    const DbRows rows = co_await std::move(reading);
    if (rows.empty()) co_return std::nullopt;
    co_return Board::fromMap(rows.front());
}

QCoro::Task<std::optional<BoardElement>> BoardsServiceImpl::getBoardElementByUID(QString uid, QString email) {
    try {
        const DbRow row = co_await _db.getModel(Board::tableName, uid);
        if (row.isEmpty()) co_return std::nullopt;
        co_return _helper->toElement(Board::fromMap(row), email, false);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method getBoardElementByUID()"), what(e));
    }
    // Reached only after a logged failure, so an error looks the same to the caller as a board
    // that does not exist.
    co_return std::nullopt;
}

// Lists the creator first, then admins, writers and readers, adding names and uids from the
// organization records where an address matches. Without a board uid the answer is just the
// signed-in user as owner, which suits a board not stored yet.
QCoro::Task<QList<Persons>> BoardsServiceImpl::getBoardMembers(std::optional<QString> boardUid) {
    try {
        const auto users = _helper->users();
        const auto data = users ? users->readUserData() : std::nullopt;
        const auto userUid = users ? users->readUserUid() : std::nullopt;
        const auto email = users ? users->readUserLogin() : std::nullopt;
        // All three account values are needed to describe the signed-in user, so if one is missing
        // the result is an empty list and not an error.
        if (!data || !userUid || !email) co_return {};
        const Persons me{*userUid, data->name, *email, 1, std::nullopt, BoardRole::owner, false, 0};
        if (!boardUid) co_return {me};
        const DbRow row = co_await _db.getModel(Board::tableName, *boardUid);
        if (row.isEmpty()) throw NotFoundError(QStringLiteral("No board with UID: ") + *boardUid);
        const Board board = Board::fromMap(row);
        DbRows records;
        if (_employees) records = co_await _employees->getOrganizationMembersByMap();
        // Finds the first record whose login or e-mail equals the address exactly, case included;
        // null columns are passed over. The pointer refers into records, so that list must not be
        // changed while a result is in use.
        auto match = [&](const QString &e) -> const DbRow * {
            for (const auto &r : records)
                if ((!r.value("login").isNull() && r.value("login").textOr() == e) ||
                    (!r.value("email").isNull() && r.value("email").textOr() == e))
                    return &r;
            return nullptr;
        };
        // Login wins over e-mail. This gives one fixed key per record, whichever of its two
        // addresses a board happens to store, and the duplicate check below depends on that.
        auto recordEmail = [](const DbRow &r) {
            return r.value("login").isNull() ? r.value("email").textOr() : r.value("login").textOr();
        };
        auto recordName = [](const DbRow &r) {
            const QString n = r.value("name").textOr();
            return !n.isEmpty() ? n : r.value("title").textOr();
        };
        QList<Persons> out;
        // Three sources for the owner, tried in turn: the signed-in user's own data, a matching
        // organization record, and finally the bare address, used as both name and e-mail with no
        // uid.
        if (board.creatorEmail == *email) {
            out.append(me);
        } else if (const DbRow *r = match(board.creatorEmail)) {
            // The record may have matched through its e-mail column, but the value 1 is given only
            // when its login equals the creator's address.
            const bool owner = r->value("login").textOr() == board.creatorEmail;
            out.append(Persons{r->value("uid").textOr(), recordName(*r), recordEmail(*r),
                               owner ? std::optional<int>(1) : std::nullopt, std::nullopt, BoardRole::owner, false, 0});
        } else {
            out.append(Persons{QString(), board.creatorEmail, board.creatorEmail, 1, std::nullopt, BoardRole::owner,
                               false, 0});
        }
        QSet<QString> seen;
        // The order of this array decides which role wins. Someone listed under both admins and
        // reads is met first as an admin, and the later entry is skipped. The pointers refer to
        // strings inside board, which outlives the loop.
        const std::pair<const QString *, BoardRole> roles[] = {{&board.admins, BoardRole::admin},
                                                               {&board.writes, BoardRole::writer},
                                                               {&board.reads, BoardRole::reader}};
        for (const auto &[text, role] : roles) {
            for (const QString &piece : MemberList::split(*text)) {
                const DbRow *r = match(piece);
                if (!r) {
                    // With no record to resolve the address, the stored text itself is the key for
                    // spotting repeats.
                    if (seen.contains(piece)) continue;
                    seen.insert(piece);
                    const bool owner = board.creatorEmail == piece;
                    if (piece == *email)
                        out.append(Persons{*userUid, data->name, *email, owner ? std::optional<int>(1) : std::nullopt,
                                           std::nullopt, role, false, 0});
                    else
                        out.append(Persons{QString(), piece, piece, owner ? std::optional<int>(1) : std::nullopt,
                                           std::nullopt, role, false, 0});
                    continue;
                }
                // The key is the record's address, not the stored piece. For a record with login
                // "a" and e-mail "b", an admin entry "a" and a reader entry "b" both become "a",
                // so the person appears once, as admin.
                const QString e = recordEmail(*r);
                if (seen.contains(e)) continue;
                seen.insert(e);
                const bool owner = board.creatorEmail == r->value("login").textOr();
                out.append(Persons{r->value("uid").textOr(), recordName(*r), e,
                                   owner ? std::optional<int>(1) : std::nullopt, std::nullopt, role, false, 0});
            }
        }
        co_return out;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method getBoardMembers()"), what(e));
        throw AppError(what(e));
    }
}

QCoro::Task<qint64> BoardsServiceImpl::getBoardCardsCount(QString uid) {
    auto reading = readScalar(_db, QStringLiteral("SELECT COUNT(*) FROM Cards WHERE board = ?"), {uid});
    // COUNT(*) yields one row even when no card matches, so an unknown uid gives 0 and not an
    // error. Failures are not caught here.
    co_return (co_await std::move(reading)).intOr(0);
}

QCoro::Task<QList<Stage>> BoardsServiceImpl::getAllStages() {
    try {
        auto reading = readRows(_db, QStringLiteral("SELECT * FROM Stages ORDER BY orderNew ASC"), {});
        const DbRows rows = co_await std::move(reading);
        QList<Stage> out;
        for (const auto &r : rows) out.append(Stage::fromMap(r));
        co_return out;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method getAllStages() [BoardsServiceImpl]"), what(e));
        throw;
    }
}

// ---- Changing ----

QCoro::Task<double> BoardsServiceImpl::newTopLevelOrder() {
    // Picks a position ahead of the user's existing own boards: with orders 3, -2 and 5 the result
    // is -3. Values may go negative, and no other board has to be renumbered.
    const QList<BoardElement> own = co_await getOwnBoards();
    if (own.isEmpty()) co_return 0.0;
    double smallest = own.front().order;
    // The whole list is scanned for its minimum, so the result does not depend on how getOwnBoards
    // happens to sort.
    for (const auto &e : own) smallest = std::min(smallest, e.order);
    co_return smallest - 1.0;
}

// Returns the new uid, or no value when nobody is signed in or when any step failed; the failure
// itself goes to the log only. The signed-in user becomes the creator, whatever the member lists
// contain.
QCoro::Task<std::optional<QString>> BoardsServiceImpl::addBoard(QList<Persons> admins, QList<Persons> writers,
                                                                QList<Persons> readers, QString name,
                                                                QString description, bool favorite,
                                                                std::optional<QString> parentUid,
                                                                std::optional<QString> color, qint64 stock) {
    try {
        const auto email = _helper->login();
        if (!email) co_return std::nullopt;
        Board b;
        // Awaited before the storing job is built, because getOwnBoards does its own database read
        // and cannot be called from inside the job.
        b.orderNew = co_await newTopLevelOrder();
        b.uid = Uuids::timeBasedUpper();
        b.parentUid = parentUid.value_or(QString());
        b.creatorEmail = *email;
        b.name = name;
        b.comment = description;
        b.admins = emailsOf(admins);
        b.writes = emailsOf(writers);
        b.reads = emailsOf(readers);
        b.favorite = favorite;
        b.color = color.value_or(QString());
        b.stock = stock;
        // The job owns a copy of the board, and mutable lets it fill in favoriteOrder there. The
        // outer copy never receives that value, so only fields set before this point, such as uid,
        // may be used after the await.
        auto job = _db.queue().addOffLoop([b](sqlite::Connection &db) mutable {
            // The order is read in the storing job: after every write queued before it.
            b.favoriteOrder = double(BoardsHelper::getBoardsNewOrder(db));
            const DbRow row = b.toMap();
            db.execute(sql::insertSql(Board::tableName, row, sql::Conflict::None), sql::rowParams(row));
            return db.lastInsertRowId();
        });
        co_await std::move(job);
        co_return b.uid;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method addBoard() [BoardsServiceImpl]"), what(e));
    }
    co_return std::nullopt;
}

// Works like addBoard, but the parent and color are required and stock keeps the default of the
// Board type.
QCoro::Task<std::optional<QString>> BoardsServiceImpl::addNestedBoard(QList<Persons> admins, QList<Persons> writers,
                                                                      QList<Persons> readers, QString name,
                                                                      QString description, bool favorite,
                                                                      QString parentUid, QString color) {
    try {
        const auto email = _helper->login();
        if (!email) co_return std::nullopt;
        Board b;
        b.uid = Uuids::timeBasedUpper();
        b.parentUid = parentUid;
        b.creatorEmail = *email;
        b.name = name;
        b.comment = description;
        b.admins = emailsOf(admins);
        b.writes = emailsOf(writers);
        b.reads = emailsOf(readers);
        b.favorite = favorite;
        b.color = color;
        auto job = _db.queue().addOffLoop([b](sqlite::Connection &db) mutable {
            // Both positions take the single value read on the connection that then inserts the
            // row. Unlike addBoard, newTopLevelOrder is not used, since a nested board does not
            // compete for a place on the top level.
            b.orderNew = b.favoriteOrder = double(BoardsHelper::getBoardsNewOrder(db));
            const DbRow row = b.toMap();
            db.execute(sql::insertSql(Board::tableName, row, sql::Conflict::None), sql::rowParams(row));
            return db.lastInsertRowId();
        });
        const qint64 id = co_await std::move(job);
        // SQLite reports row id 0 when the connection has made no successful insert, so 0 is
        // treated as not stored.
        if (id == 0) co_return std::nullopt;
        co_return b.uid;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method addNestedBoard() [BoardsServiceImpl]"), what(e));
    }
    co_return std::nullopt;
}

// Overwrites all the editable fields of one board at once. The counters of color, stock, favorite,
// name and comment rise on each call, even if the value stays the same; those of the member lists
// rise only on a change. Callers must pass current values for fields they do not mean to alter.
QCoro::Task<bool> BoardsServiceImpl::updateBoardInDb(QString uid, QList<Persons> admins, QList<Persons> writers,
                                                     QList<Persons> readers, QString name, QString description,
                                                     bool favorite, QString color, qint64 stock) {
    try {
        // The lists are joined before the job is made, so the change callback carries three
        // strings and can compare them directly with the stored columns.
        const QString a = emailsOf(admins), w = emailsOf(writers), r = emailsOf(readers);
        auto job = _db.updateModelByUid<Board>(
                Board::tableName, uid, &Board::fromMap,
                [=](Board &b) {
                    b.color = color;
                    ++b.colorUsn;
                    b.stock = stock;
                    ++b.usnStock;
                    b.favorite = favorite;
                    ++b.favoriteUsn;
                    b.name = name;
                    ++b.nameUsn;
                    b.comment = description;
                    ++b.commentUsn;
                    // The test is on the joined text and not person by person. If the text is
                    // equal, both the column and its counter stay untouched.
                    if (b.admins != a) {
                        b.admins = a;
                        ++b.adminsUsn;
                    }
                    if (b.writes != w) {
                        b.writes = w;
                        ++b.writesUsn;
                    }
                    if (b.reads != r) {
                        b.reads = r;
                        ++b.readsUsn;
                    }
                    // Set back to 0 with the edit, as the other single-board changes here also do;
                    // a new edit method on Boards should keep to this.
                    b.usn = 0;
                },
                [](const Board &b) { return b.toMap(); });
        co_await std::move(job);
        co_return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method updateBoard() [BoardsServiceImpl]"), what(e));
    }
    co_return false;
}

// Lets exceptions through to the caller instead of logging them and returning false.
QCoro::Task<> BoardsServiceImpl::updateBoardCollapsed(QString uid, bool collapsed) {
    auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
        // The counter is raised by SQL itself, so the row need not be read first and a concurrent
        // raise cannot be lost. A uid without a row updates nothing and raises no error.
        db.execute(QStringLiteral(
                           "UPDATE Boards SET collapsed = ?, usn = 0, collapsedUsn = collapsedUsn + 1 WHERE uid = ?"),
                   {collapsed ? 1 : 0, uid});
    });
    co_await std::move(job);
}

// Despite the name, nothing is inverted: element.favorite is stored as given, so the caller passes
// the state it wants. The row is chosen by uid, not by the element's own uid.
QCoro::Task<bool> BoardsServiceImpl::toggleFavoriteBoard(BoardElement element, QString uid) {
    try {
        // Fetched before the update is queued, and stored whether the board is being added to the
        // favorites or taken out of them.
        const double order = co_await _helper->getMaxFavoriteOrder();
        auto job = _db.updateModelByUid<Board>(
                Board::tableName, uid, &Board::fromMap,
                [=](Board &b) {
                    b.favoriteOrder = order;
                    ++b.favoriteOrderUsn;
                    b.favorite = element.favorite;
                    ++b.favoriteUsn;
                    b.usn = 0;
                },
                [](const Board &b) { return b.toMap(); });
        co_await std::move(job);
        co_return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method toggleFavoriteBoard() [BoardsServiceImpl]"), what(e));
    }
    co_return false;
}

QCoro::Task<bool> BoardsServiceImpl::updateFavoriteBoardOrders(OrderMap orders) {
    OrderEntries entries;
    // The map is turned into a list of uid and position pairs, which the job captures by value
    // because it runs after this function has suspended.
    for (const auto &[uid, value] : orders) entries.emplace_back(uid, value);
    auto job = OrderedUpdates::commit(_db, QStringLiteral("updateFavoriteBoardOrders"), QStringLiteral("board"),
                                      [entries](sqlite::Connection &db, qint64 &affected) {
                                          OrderedUpdates::apply(
                                                  db, kFavoriteOrder, entries, affected,
                                                  QStringLiteral("Не удалось сохранить порядок избранных досок"));
                                      });
    co_return co_await std::move(job);
}

QCoro::Task<bool> BoardsServiceImpl::moveBoardWithNormalizedOrders(QString parentUid, OrderMap normalizedOrders,
                                                                   QString selectedItemUID, double order) {
    OrderEntries entries;
    for (const auto &[uid, value] : normalizedOrders) entries.emplace_back(uid, value);
    auto job = OrderedUpdates::commit(
            _db, QStringLiteral("moveBoardWithNormalizedOrders"), QStringLiteral("board"),
            [=](sqlite::Connection &db, qint64 &affected) {
                // The normalized positions go first and the move last. If the moved board is also
                // among the normalized entries, its final position is then the one given in order.
                // Both steps belong to one commit call, so they share its outcome.
                OrderedUpdates::apply(db, kBoardOrder, entries, affected,
                                      QStringLiteral("Не удалось нормализовать порядок досок"));
                OrderedUpdates::moveItem(db, kBoardOrder, selectedItemUID, parentUid, order, affected,
                                         QStringLiteral("Не удалось переместить доску"));
            });
    co_return co_await std::move(job);
}

QCoro::Task<> BoardsServiceImpl::setBoardCover(BoardPhotoModel photo, bool coverExisted) {
    // Builds a fresh update job on each call. The job copies photo for itself and so does not
    // depend on this lambda staying alive. Note that usn is counted up here, while edits to Boards
    // set it to 0.
    auto raiseUsn = [this, photo]() {
        return _db.queue().addOffLoop([photo](sqlite::Connection &db) {
            db.execute(QStringLiteral("UPDATE Board_photo SET usn = usn + 1, pathToFile = ? WHERE uid = ?"),
                       {photo.pathToFile, photo.uid});
        });
    };
    // When the caller knows that a cover exists, the lookup is skipped and the update is made
    // directly; without a row for that uid it changes nothing. The eviction hook is optional and
    // is called before the path is written.
    if (coverExisted) {
        if (_evict) _evict(photo.pathToFile);
        auto job = raiseUsn();
        co_await std::move(job);
        co_return;
    }
    auto check = _db.queue().addOffLoop([photo](sqlite::Connection &db) {
        return !db.query(QStringLiteral("SELECT uid FROM Board_photo WHERE uid = ?"), {photo.uid}).empty();
    });
    // The lookup and the write that follows are separate jobs, so another job may run between
    // them.
    const bool exists = co_await std::move(check);
    if (exists) {
        auto job = raiseUsn();
        co_await std::move(job);
        co_return;
    }
    const DbRow row = photo.toMap();
    // Replace lets the insert succeed even if a row with the same key was stored after the lookup.
    auto insert = _db.queue().addOffLoop([row](sqlite::Connection &db) {
        db.execute(sql::insertSql(QStringLiteral("Board_photo"), row, sql::Conflict::Replace), sql::rowParams(row));
    });
    co_await std::move(insert);
}

// Raises the color counter without touching the color itself, and sets usn to 0. An unknown uid
// has no effect.
QCoro::Task<> BoardsServiceImpl::resetBoardUsn(QString uid) {
    auto job = _db.queue().addOffLoop([uid](sqlite::Connection &db) {
        db.execute(QStringLiteral("UPDATE Boards SET usn = 0, colorUsn = colorUsn + 1 WHERE uid = ?"), {uid});
    });
    co_await std::move(job);
}

// Returns true only if the user was found in a member list and exactly one row was written. A
// board not shown, a user not listed, a missing login and a database error all give false; the
// last two are also logged.
QCoro::Task<bool> BoardsServiceImpl::leaveFromBoard(QList<BoardElement> shownBoards, QString uid) {
    try {
        const auto email = _helper->login();
        if (!email) throw AppError(QStringLiteral("User Email is null"));
        // Only the entries of the given list are compared, not their subElements, so a nested
        // board counts as shown only if the caller passes a flattened list.
        const bool shown = std::any_of(shownBoards.begin(), shownBoards.end(),
                                       [&](const BoardElement &e) { return e.uid == uid; });
        if (!shown) co_return false;
        const QString me = *email;
        // Only an exact entry of the user's own e-mail is removed, and only then is the row written.
        auto job = _db.queue().addOffLoop([uid, me](sqlite::Connection &db) {
            return sql::inTransaction(db, [&] {
                // The row is read again inside the transaction that writes it, so the member lists
                // being edited are the stored ones and not those of the caller's list.
                const DbRows rows = db.query(QStringLiteral("SELECT * FROM Boards WHERE uid = ?"), {uid});
                if (rows.empty()) throw NotFoundError(QStringLiteral("No model found with UID: ") + uid);
                Board b = Board::fromMap(rows.front());
                bool removed = false;
                // Takes the user out of one list and, on success, drops the favorite mark as well.
                // Someone in both admins and reads raises each of those counters by 1 and
                // favoriteUsn by 2, since this runs once per list.
                auto leave = [&](QString &text, qint64 &counter) {
                    if (!MemberList::removeFirst(text, me)) return;
                    ++counter;
                    b.favorite = false;
                    ++b.favoriteUsn;
                    b.usn = 0;
                    removed = true;
                };
                leave(b.admins, b.adminsUsn);
                leave(b.reads, b.readsUsn);
                leave(b.writes, b.writesUsn);
                if (!removed) return false;
                const DbRow out = b.toMap();
                sqlite::DbParams params = sql::rowParams(out);
                // Parameters are bound by position. The placeholder in the WHERE clause follows
                // those of the SET part, so uid must be appended after all the row values.
                params.emplace_back(uid);
                return db.execute(sql::updateSql(Board::tableName, out, QStringLiteral("uid = ?")), params) == 1;
            });
        });
        co_return co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method leaveFromBoard() [BoardsServiceImpl]"), what(e));
    }
    co_return false;
}

QCoro::Task<bool> BoardsServiceImpl::deleteBoard(QString uid) {
    try {
        // The boards, their cards, messages and files and every tombstone are one transaction;
        // stored folders go only after it committed, and only those no other row still names.
        auto job = _db.queue().addOffLoop([uid](sqlite::Connection &db) {
            return sql::inTransaction(db, [&] {
                // The hierarchy must be collected before anything is deleted, because the parent
                // links of the rows are what lead to the nested boards. The list then drives the
                // deletes, the Board_rem entries and the removal of cards.
                const QStringList found = findHierarchy(db, Board::tableName, {uid});
                if (found.isEmpty()) throw AppError(QStringLiteral("Ошибка при удалении доски из базы данных"));
                // SQLite limits the number of bound parameters in one statement, so a large
                // hierarchy is deleted in portions.
                for (const auto &chunk : sql::chunks(found))
                    db.execute(QStringLiteral("DELETE FROM Boards WHERE uid IN (") + sql::placeholders(chunk.size()) +
                                       QLatin1Char(')'),
                               sql::toParams(chunk));
                // A uid already present in Board_rem is skipped, so an earlier entry does not make
                // the deletion fail.
                for (const auto &u : found)
                    db.execute(QStringLiteral("INSERT OR IGNORE INTO Board_rem (uid) VALUES (?)"), {u});
                return BoardsHelper::removeCardsOf(db, found);
            });
        });
        const RemovedCards removed = co_await std::move(job);
        // Removing folders cannot be rolled back, so this waits for the job's result; had the
        // transaction failed, the await would have thrown and the folders would remain.
        _helper->deleteFolders(removed.freedFileUids);
        co_return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method deleteBoard() [BoardsServiceImpl]"), what(e));
    }
    co_return false;
}

// ---- Duplication ----

namespace {

// Holds finished rows, not models, so the storing job only has to insert them. It is filled by
// duplicateBoard before that job is queued.
struct PreparedBoardDuplication {
    DbRow board;
    DbRows stages, cards, messages, files;
};

// Builds a top-level copy owned by the person making it. Fields not assigned here, among them the
// change counters, keep the defaults of a new Board, so a new column must be added by hand if
// copies should carry it.
Board buildDuplicatedBoard(const QString &prefix, const QString &email, const QString &newUid, const Board &src,
                           double order) {
    Board b;
    b.uid = newUid;
    b.parentUid = QString();
    b.creatorEmail = email;
    // The prefix is put in double quotes: prefix Copy and source name Plans give "Copy" Plans.
    b.name = QStringLiteral("\"") + prefix + QStringLiteral("\" ") + src.name;
    b.comment = src.comment;
    b.collapsed = src.collapsed;
    b.stock = src.stock;
    b.favoriteOrder = src.favoriteOrder;
    b.color = src.color;
    b.publicLinkStatus = src.publicLinkStatus;
    b.showDate = src.showDate;
    b.favorite = src.favorite;
    b.orderNew = order;
    // Drops the first entry equal to the new owner's e-mail, since the owner is recorded as
    // creator and not as a member. A list without that entry keeps its contents.
    auto without = [&](const QString &text) {
        QStringList parts = text.split(QStringLiteral(".."));
        const qsizetype at = parts.indexOf(email);
        if (at >= 0) parts.removeAt(at);
        return parts;
    };
    QStringList admins = without(src.admins);
    // The source's creator becomes an admin and so keeps access to the copy. If A created the
    // board, its admins are B and C, and C duplicates it, then C is the creator and the admins are
    // B..A.
    if (src.creatorEmail != email) admins << src.creatorEmail;
    b.admins = admins.join(QStringLiteral(".."));
    b.writes = without(src.writes).join(QStringLiteral(".."));
    b.reads = without(src.reads).join(QStringLiteral(".."));
    return b;
}

} // namespace

// Works in two phases: first all copies are prepared in memory with new uids, then they are
// inserted together. Returns false if nobody is signed in, the board is missing or a step fails.
// Nested boards are not copied.
QCoro::Task<bool> BoardsServiceImpl::duplicateBoard(QString namePrefix, QString uid) {
    try {
        const auto email = _helper->login();
        if (!email) co_return false;
        // The copy lands only in the database of the account it was made for.
        const WriteFence fence = _db.queue().fence();
        const DbRow sourceRow = co_await _db.getModel(Board::tableName, uid);
        if (sourceRow.isEmpty()) co_return false;
        const Board source = Board::fromMap(sourceRow);
        const double order = co_await newTopLevelOrder();
        PreparedBoardDuplication prepared;
        const QString newBoardUid = Uuids::randomUpper();
        prepared.board = buildDuplicatedBoard(namePrefix, *email, newBoardUid, source, order).toMap();
        // The copies are read on the database thread; the insert is one job.
        auto reading = _db.read([&](sqlite::Connection &db) {
            // This callback fills prepared by reference, which is sound only because the coroutine
            // keeps prepared alive and awaits the read before using it.
            for (const auto &stageRow :
                 db.query(QStringLiteral("SELECT * FROM Stages WHERE boardUid = ?"), {source.uid})) {
                const Stage s = Stage::fromMap(stageRow);
                const QString newStageUid = Uuids::randomUpper();
                prepared.stages.push_back(Stage{newStageUid, s.name, s.color, newBoardUid, s.orderNew}.toMap());
                // Cards are reached through the stages, and both stage and board must match. A
                // card whose stage is not among this board's stages is therefore left out of the
                // copy.
                for (const auto &cardRow : db.query(QStringLiteral("SELECT * FROM Cards WHERE stage = ? AND board = ?"),
                                                    {s.uid, source.uid})) {
                    Card c = Card::fromMap(cardRow);
                    const QString oldCardUid = c.uid;
                    // Starts from an empty Card, so only the fields listed below are carried over
                    // and the rest keep their defaults. A new Card field has to be added to this
                    // list; messages and files instead start from the full source row.
                    Card copy;
                    copy.uid = Uuids::randomUpper();
                    copy.board = newBoardUid;
                    copy.stage = newStageUid;
                    copy.contact = c.contact;
                    copy.coverFile = c.coverFile;
                    copy.name = c.name;
                    copy.user = c.user;
                    copy.comment = c.comment;
                    copy.createdDate = c.createdDate;
                    copy.dateMove = c.dateMove;
                    copy.termBegin = c.termBegin;
                    copy.termEnd = c.termEnd;
                    copy.orderNew = c.orderNew;
                    copy.cost = c.cost;
                    copy.status = c.status;
                    copy.coverSizeX = c.coverSizeX;
                    copy.coverSizeY = c.coverSizeY;
                    copy.coverColor = c.coverColor;
                    copy.checkList = c.checkList;
                    copy.creatorEmail = c.creatorEmail;
                    prepared.cards.push_back(copy.toMap());
                    for (const auto &m :
                         db.query(QStringLiteral("SELECT * FROM Card_messages WHERE cardUid = ?"), {oldCardUid})) {
                        CardMessage msg = CardMessage::fromMap(m);
                        msg.uid = Uuids::randomUpper();
                        msg.cardUid = copy.uid;
                        // The quote is cleared because copied messages get new uids; the old value
                        // would still name a message in the source card.
                        msg.quoteUid = QString();
                        // Messages and files are credited to the person duplicating, whereas cards
                        // keep their original creator.
                        msg.creatorEmail = *email;
                        prepared.messages.push_back(msg.toMap());
                    }
                    for (const auto &f :
                         db.query(QStringLiteral("SELECT * FROM Card_files WHERE cardUid = ?"), {oldCardUid})) {
                        CardFile file = CardFile::fromMap(f);
                        file.uid = Uuids::randomUpper();
                        file.cardUid = copy.uid;
                        file.creatorEmail = *email;
                        prepared.files.push_back(file.toMap());
                    }
                }
            }
        });
        // Nothing may read prepared before this point: the copies are complete only when the read
        // has finished.
        co_await std::move(reading);
        // The job takes its own copy of all prepared rows and the login, so it needs nothing from
        // this coroutine while it waits in the queue.
        auto job = _db.queue().addOffLoopFenced(fence, [prepared, login = *email](sqlite::Connection &conn) {
            // Runs before the transaction opens, so a refusal by exception ends the job with
            // nothing inserted.
            SqfliteService::requireOwnedBy(conn, login);
            return sql::inTransaction(conn, [&] {
                auto insert = [&](const QString &table, const DbRow &row) {
                    conn.execute(sql::insertSql(table, row, sql::Conflict::None), sql::rowParams(row));
                };
                // Rows go in from parent to child: board, stages, cards, then messages and files,
                // so each refers to rows already present. One failed insert undoes the whole copy.
                insert(Board::tableName, prepared.board);
                for (const auto &r : prepared.stages) insert(Stage::tableName, r);
                for (const auto &r : prepared.cards) insert(Card::tableName, r);
                for (const auto &r : prepared.messages) insert(CardMessage::tableName, r);
                for (const auto &r : prepared.files) insert(CardFile::tableName, r);
                return 1;
            });
        });
        // The job returns 1 once its inserts are committed, so a failure shows up as an exception,
        // which is logged and becomes false.
        co_return (co_await std::move(job)) > 0;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method duplicateBoard() [BoardsServiceImpl]"), what(e));
    }
    co_return false;
}

} // namespace vel
