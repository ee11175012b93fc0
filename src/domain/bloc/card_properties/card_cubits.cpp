/*
 * Runs the background work behind two card actions, moving a card and choosing its cover. The move
 * holder starts reading the user's role and the board's columns as soon as it is built, and its
 * picker stays shut until a role above reader is known. The cover holder numbers its choices with
 * _counter, so a slow picture preparation can tell on its return that a later choice has overtaken
 * it. The uid in the current state names the folder on disk, which is why the old folder is
 * dropped before a new state is emitted.
 */
#include "domain/bloc/card_properties/card_cubits.h"

#include "core/async/async.h"
#include "core/errors/error_text.h"
#include "core/errors/errors.h"
#include "core/helpers/safe_path.h"
#include "core/helpers/uuid_helper.h"
#include "core/utils/images/image_exif_helper.h"
#include "core/utils/logger/logger.h"
#include "domain/bloc/boards/board_access.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace vel::card {

CardReplaceCubit::CardReplaceCubit(BoardsService &boards, CardElement card, QMap<QString, QString> givenStages,
                                   KanbanService &kanban, UserStorage &user)
    : Cubit(CardReplaceInitial{}), _boards(boards), _card(std::move(card)), _givenStages(std::move(givenStages)),
      _kanban(kanban), _user(user) {
    // Nothing awaits this task, so the holder may be gone when a read returns; initialize() tests
    // for that before it touches members.
    async::detach(initialize(), QStringLiteral("Error with method initialize()"));
}

BoardUserRole CardReplaceCubit::roleOf(const Board &board, const QString &login) {
    return boardUserRole(board.creatorEmail, board.admins, board.writes, board.reads, login);
}

QCoro::Task<> CardReplaceCubit::initialize() {
    const auto alive = lifetime();
    QPointer<QObject> guard(this);
    try {
        const QString login = _user.readUserLogin().value_or(QString());
        if (!login.isEmpty()) {
            auto read = _boards.getBoardByUID(_card.boardUid);
            const auto board = co_await std::move(read);
            if (!*alive) co_return;
            if (!guard) co_return;
            // A board that is not found counts as reader. After a failed read or without a login
            // the role stays unset, and showReplacePicker() refuses in both cases.
            _role = board ? roleOf(*board, login) : BoardUserRole::reader;
        }
    } catch (const std::exception &e) {
        if (!*alive) co_return; // the board read failed after the holder went
        logger().error(QStringLiteral("Error with method initialize()"), errorText(e));
    }
    // A separate try block, so that a failed role read still lets the columns load.
    try {
        auto read = _kanban.getStages(_card.boardUid);
        const auto stages = co_await std::move(read);
        if (guard && !stages.isEmpty()) _stages = stages;
    } catch (const std::exception &e) {
        // Uses no member, so it may run after the holder has gone.
        logger().error(QStringLiteral("Error with method _searchStager()"), errorText(e));
    }
}

void CardReplaceCubit::showReplacePicker() {
    if (!_role || *_role == BoardUserRole::reader) return;
    // Two OpenReplacePicker values compare equal; the initial state in between makes every request
    // a change of state.
    emit(CardReplaceInitial{});
    emit(OpenReplacePicker{});
}

} // namespace vel::card

namespace vel {

AddCardCoverCubit::AddCardCoverCubit(QString databasesFolder, Prepare prepare)
    : Cubit(AddCardCoverInitial{}), _folder(std::move(databasesFolder)), _prepare(std::move(prepare)) {
    // The helper takes the target first, the reverse of Prepare's order.
    if (!_prepare)
        _prepare = [](QString source, QString target) { return removeExifMetadataInIsolate(target, source); };
}

// Covers a holder destroyed without close(); a kept picture survives this too.
AddCardCoverCubit::~AddCardCoverCubit() { dropCurrent(); }

void AddCardCoverCubit::dropPrepared(const QString &coverUid) {
    // An empty uid means a colour, which has no folder, and a kept uid belongs to a card already
    // written.
    if (coverUid.isEmpty() || _kept.contains(coverUid)) return;
    if (const auto folder = safe_path::join(_folder, coverUid, safe_path::Kind::Uid))
        if (!QDir(*folder).removeRecursively())
            logger().error(QStringLiteral("Error cleaning prepared cover [AddCardCover]"));
}

void AddCardCoverCubit::dropCurrent() {
    if (const auto *cover = std::get_if<GetCover>(&state())) dropPrepared(cover->coverUid);
}

void AddCardCoverCubit::keepCurrentPicture() {
    if (const auto *cover = std::get_if<GetCover>(&state()); cover && !cover->coverUid.isEmpty())
        _kept.insert(cover->coverUid);
}

void AddCardCoverCubit::clearCover() {
    // Makes a preparation still running see a foreign number and delete its own result.
    ++_counter;
    logger().debug(QStringLiteral("[AddCardCover] Сброс оформления"));
    dropCurrent();
    emit(AddCardCoverInitial{});
}

void AddCardCoverCubit::setColor(const QString &color) {
    ++_counter;
    logger().debug(QStringLiteral("[AddCardCover] Выбор цвета вместо фото"));
    dropCurrent();
    // The empty uid tells dropCurrent() and coverFile() that there is no picture behind this
    // cover.
    emit(GetCover{true, color, QString(), QString(), 0, 0});
}

std::optional<QString> AddCardCoverCubit::coverFile(const GetCover &cover) const {
    if (cover.coverUid.isEmpty()) return std::nullopt;
    const auto path =
            safe_path::join(_folder, cover.coverUid, safe_path::Kind::Uid, cover.coverFileName, safe_path::Kind::Name);
    if (!path || !QFileInfo(*path).isFile()) return std::nullopt;
    return path;
}

// The arguments are taken by value because the coroutine still reads them after the caller has
// moved on.
QCoro::Task<> AddCardCoverCubit::setCover(QString color, QString pickedPath, double height, double width) {
    const quint64 mine = ++_counter;
    const QString coverUid = Uuids::randomUpper();
    QPointer<QObject> guard(this);
    bool shown = false;
    try {
        const QString fileName = QFileInfo(pickedPath).fileName();
        const auto target = safe_path::join(_folder, coverUid, safe_path::Kind::Uid, fileName, safe_path::Kind::Name);
        if (!target) throw ArgumentError(QStringLiteral("a picture name no local path may carry"));
        if (!QDir().mkpath(QFileInfo(*target).absolutePath()))
            throw GeneralError(QStringLiteral("cannot create the cover folder"));
        auto prepare = _prepare(pickedPath, *target);
        // The helper may write another name than asked (a picture saved as JPEG).
        const QString written = co_await std::move(prepare);
        // The members are gone here, so the folder is found from the local target instead of
        // through dropPrepared().
        if (!guard) {
            QDir(QFileInfo(*target).absolutePath()).removeRecursively();
            co_return;
        }
        if (isClosed() || mine != _counter) {
            dropPrepared(coverUid);
            co_return;
        }
        logger().debug(QStringLiteral("[AddCardCover] Фото подготовлено: width=%1, height=%2").arg(width).arg(height));
        // The earlier picture goes only now that its successor is ready; a failed preparation
        // therefore leaves it in place.
        dropCurrent();
        // Set before emit: should a listener throw, the state may already name this picture, and
        // the catch block must not delete it.
        shown = true;
        emit(GetCover{true, color, QFileInfo(written).fileName(), coverUid, height, width});
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[AddCardCover] the picture could not be prepared"), errorText(e));
        if (guard && !shown) dropPrepared(coverUid);
    }
}

QCoro::Task<> AddCardCoverCubit::close() {
    if (isClosed()) co_return;
    ++_counter; // a preparation still running deletes its file
    // Needs the last state, so it comes before the base class closes.
    dropCurrent();
    co_await Cubit::close();
}

} // namespace vel
