/*
 * Runs the form that creates a board, adds a sub-board or edits an existing one. An init event
 * loads the board, its parent's name and its members into a form state; the edit events then copy
 * that state, change the copy and emit it again. Saving writes through the board store, tells
 * other views over the board bus, handles the cover picture and finally synchronises. The name and
 * description live in members outside the state, as does the flag that says the cover has to be
 * written or deleted at the save. Handlers that wait for a result stop without emitting once their
 * emitter is gone.
 */
#include "domain/bloc/boards/add_board/add_board_bloc.h"

#include "domain/bloc/boards/board_access.h"

#include "core/errors/error_text.h"
#include "core/extensions/string_extension.h"
#include "core/helpers/safe_path.h"
#include "core/l10n/app_localizations.h"
#include "core/utils/images/image_exif_helper.h"
#include "core/utils/logger/logger.h"
#include "domain/models/change_board_owner_request/change_board_owner.h"
#include "domain/stream/event_buses.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>

namespace vel {

namespace {

void fireBoardBus(std::shared_ptr<const BoardBus> event) { BoardsEventBus::instance().fire(std::move(event)); }

// "#" and six upper-case hexadecimal digits.
QString hexColor(const QString &color) {
    // The "#" is added when missing, so "ff8800" and "#f80" both become "#FF8800". An alpha part
    // is dropped: "#80ff8800" gives "#FF8800" too.
    const QColor c = QColor::fromString(color.startsWith(QLatin1Char('#')) ? color : QLatin1Char('#') + color);
    // Text that doesn't parse goes back unchanged, so an empty colour stays empty.
    if (!c.isValid()) return color;
    return c.name(QColor::HexRgb).toUpper();
}

} // namespace

AddBoardBloc::AddBoardBloc(AddBoardBlocServices services) : Bloc(InitialAddBoardState{}), _s(std::move(services)) {
    // A preparation function given by the caller is kept. The default one swaps its arguments,
    // because removeExifMetadataInIsolate takes the target first and the source second.
    if (!_s.prepareCover)
        _s.prepareCover = [](QString source, QString target) { return removeExifMetadataInIsolate(target, source); };
    on<InitBoardEvent>([this](const auto &e, Emit &emit) { return init(e, emit); });
    on<AddBoardToDBEvent>([this](const auto &, Emit &emit) { return save(emit); });
    on<SwitchFavoriteEvent>([this](const auto &e, Emit &emit) -> QCoro::Task<> {
        if (const auto *f = form()) {
            // The form is edited as a copy and emitted as a new state; the current state isn't
            // changed in place. Without a form the event is dropped.
            InitialAddBoardState s = *f;
            s.isFavorite = e.favorite;
            emitForm(emit, s);
        }
        co_return;
    });
    on<ChooseColorEvent>([this](const auto &e, Emit &emit) -> QCoro::Task<> {
        if (const auto *f = form()) {
            // Colour and cover exclude each other, so choosing a colour clears the picture and its
            // stock number. The flag is raised only if there was a picture to lose.
            if (f->cover) _coverChanged = true; // the stored picture goes at the save
            InitialAddBoardState s = *f;
            s.color = hexColor(e.color);
            s.cover.reset();
            s.stock = 0;
            emitForm(emit, s);
        }
        co_return;
    });
    on<SetBoardCoverEvent>([this](const auto &e, Emit &emit) -> QCoro::Task<> {
        if (e.remove) {
            if (const auto *f = form()) {
                InitialAddBoardState s = *f;
                s.cover.reset();
                s.color.reset();
                s.stock = 0;
                emitForm(emit, s);
            }
            // Raised even without a form, unlike the branch below, which needs one to take the new
            // picture.
            _coverChanged = true;
        } else if (const auto *f = form()) {
            InitialAddBoardState s = *f;
            s.cover = e.file;
            s.color.reset();
            // A picture that comes without a stock number gets 0, the same value the form has
            // without a cover.
            s.stock = e.stock.value_or(0);
            emitForm(emit, s);
            _coverChanged = true;
        }
        co_return;
    });
    on<RemoveColorOrCoverEvent>([this](const auto &, Emit &emit) -> QCoro::Task<> {
        if (const auto *f = form()) {
            InitialAddBoardState s = *f;
            s.color.reset();
            s.cover.reset();
            s.stock = 0;
            emitForm(emit, s);
        }
        co_return;
    });
    on<ChangeBoardMemberEvent>([this](const auto &e, Emit &emit) -> QCoro::Task<> {
        changeMember(e, emit);
        co_return;
    });
    on<ChangeBoardOwnerEvent>([this](const auto &e, Emit &emit) { return changeOwner(e, emit); });
}

void AddBoardBloc::emitForm(Emit &emit, InitialAddBoardState s) {
    // Forms, errors and the owner change draw from one counter, so no two states emitted here
    // carry the same serial.
    s.serial = ++_serial;
    emit(std::move(s));
}

// Returns the error text, or nothing when the name is acceptable; a name of blanks counts as
// missing. While the field has focus it returns nothing and leaves _nameInvalid as it was, which
// nameFocusChanged relies on later.
std::optional<QString> AddBoardBloc::validateBoardName(const std::optional<QString> &text) const {
    if (_focusGuard && _nameFocused) return std::nullopt;
    if (text && !text->trimmed().isEmpty()) {
        _nameInvalid = false;
        return std::nullopt;
    }
    _nameInvalid = true;
    return localization().bd_enter_board_name();
}

// The result tells the caller whether to validate now. Example: an empty name was refused, so
// _nameInvalid is true; gaining focus returns true and validation hides the error; leaving the
// field returns true again, and validation now checks the text anew.
bool AddBoardBloc::nameFocusChanged(bool hasFocus) {
    _nameFocused = hasFocus;
    if (hasFocus) {
        _focusGuard = true;
        return true; // validating now hides the error
    }
    _focusGuard = false;
    return _nameInvalid;
}

// Gives an empty path when the uid is refused or the join fails; callers must take that as "no
// cover file".
QString AddBoardBloc::coverPathOf(const QString &boardUid) const {
    // A board uid names a file only when it is a plain uid.
    if (!safe_path::isUidShaped(boardUid)) return {};
    return safe_path::join(_s.databasesFolder, boardUid + QStringLiteral(".png")).value_or(QString());
}

QCoro::Task<> AddBoardBloc::init(const InitBoardEvent &e, Emit &emit) {
    try {
        _board = e.board;
        _option = e.option;
        _coverChanged = false;
        // For a sub-board, e.board is the board that will be its parent, not the board being
        // filled in.
        const bool nested = e.option == BoardsOptions::addNestedBoard;
        std::optional<QString> cover;
        if (e.board) {
            const QString path = coverPathOf(nested ? e.board->parentUid : e.board->uid);
            if (!path.isEmpty() && QFileInfo(path).isFile()) cover = path;
        }
        std::optional<QString> parentName;
        if (e.board) {
            const QString parentUid = nested ? e.board->uid : e.board->parentUid;
            if (!parentUid.isEmpty()) {
                // The parent's name is optional: a failed read is logged and the form still opens
                // without it.
                try {
                    auto read = _s.boards.getBoardByUID(parentUid);
                    const auto parent = co_await std::move(read);
                    if (emit.isGone()) co_return;
                    if (parent) parentName = parent->name;
                } catch (const std::exception &ex) {
                    if (emit.isGone()) co_return;
                    logger().error(QStringLiteral("Error with method _getParentBoard() [AddBoardBloc]"), errorText(ex));
                }
            }
        }
        const QString color = e.board && !nested ? e.board->color : QString();
        QList<Persons> members;
        const QString login = _s.user.readUserLogin().value_or(QString());
        if (nested) {
            // Caught by the outer handler below, which ends the loading with an error state.
            if (login.isEmpty()) throw StateError(QStringLiteral("a sub-board needs a signed-in user"));
            auto read = _s.employees.getOrganizationMemberByEmail(login);
            Persons me = co_await std::move(read);
            if (emit.isGone()) co_return;
            // The user starts as the sole member and owner of the sub-board, whatever these fields
            // held in the organisation record.
            me.owner = 1;
            me.role = BoardRole::owner;
            me.selected = false;
            me.taskCount = 0;
            members << me;
        } else {
            try {
                // For a new board there is no uid to pass. A failed read leaves the member list
                // empty, and the form opens all the same.
                auto read = _s.boards.getBoardMembers(e.board ? std::optional<QString>(e.board->uid) : std::nullopt);
                members = co_await std::move(read);
                if (emit.isGone()) co_return;
            } catch (const std::exception &ex) {
                if (emit.isGone()) co_return;
                logger().error(QStringLiteral("Error with method _getBoardMembers() [AddBoardBloc]"), errorText(ex));
            }
        }
        if (isClosed()) co_return;
        // A sub-board starts with a blank name and description and no favourite mark, although a
        // board was passed in; those values belong to the parent.
        const bool ownFields = e.board && !nested;
        _name = ownFields ? e.board->name : QString();
        _description = ownFields ? e.board->comment : QString();
        InitialAddBoardState s;
        s.parentName = parentName;
        s.isFavorite = ownFields && e.board->favorite;
        s.cover = cover;
        s.color = color;
        s.members = members;
        s.ownerEmail = e.board ? e.board->creatorEmail : login;
        s.stock = e.board ? e.board->stock : 0;
        emitForm(emit, s);
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logger().error(QStringLiteral("Error with method _initBoard() [AddBoardsBloc]"), errorText(ex));
        // The first value tells the two failures apart: false for loading, true for saving.
        emit(ErrorAddBoardState{false, ++_serial});
    }
}

void AddBoardBloc::changeMember(const ChangeBoardMemberEvent &e, Emit &emit) {
    const auto *f = form();
    if (!f) return;
    QList<Persons> members = f->members.value_or(QList<Persons>());
    if (e.remove) {
        // An owner's entry can't be removed. The test is made on the event's member and again on
        // each list entry, so an owner entry survives even when its e-mail matches.
        if (e.member.role != BoardRole::owner)
            members.removeIf([&](const Persons &p) { return p.email == e.member.email && p.role != BoardRole::owner; });
    } else if (e.add) {
        members << e.member;
    } else if (e.changeRole) {
        for (auto &p : members)
            if (p.email == e.member.email) {
                p.role = e.role;
                // The role changes for the first entry with this e-mail; later ones keep theirs.
                break;
            }
    }
    InitialAddBoardState s = *f;
    s.members = members;
    emitForm(emit, s);
}

// Failures end here and never reach the caller, so an offline save doesn't turn into an error of
// the form.
QCoro::Task<> AddBoardBloc::fullSync() {
    try {
        auto job = _s.sync.sync(SyncRequest{true});
        co_await std::move(job);
    } catch (const std::exception &e) {
        // The board is stored; the next sync sends it.
        logger().warning(QStringLiteral("[AddBoardBloc] sync after saving a board failed: ") + errorText(e));
    }
}

QCoro::Task<> AddBoardBloc::save(Emit &emit) {
    // The state, board, option and texts are copied before the first wait, so an init event
    // handled meanwhile can't redirect this save to another board.
    const AddBoardState start = state();
    const std::optional<BoardElement> board = _board;
    const BoardsOptions option = _option;
    const QString name = cleanedText(_name);
    const QString description = cleanedText(_description);
    std::optional<QString> newUid;
    try {
        const auto *f = std::get_if<InitialAddBoardState>(&start);
        if (!f) co_return;
        QList<Persons> admins, writers, readers;
        const QList<Persons> members = f->members.value_or(QList<Persons>());
        // The store takes one list per role. An owner falls into none of them: an owner, one admin
        // and two readers give lists of 1, 0 and 2.
        for (const auto &m : members) {
            if (m.role == BoardRole::admin) admins << m;
            else if (m.role == BoardRole::writer) writers << m;
            else if (m.role == BoardRole::reader) readers << m;
        }
        const QString login = _s.user.readUserLogin().value_or(QString());
        bool stored = false;
        if (!board) {
            // With a cover chosen, an empty colour is stored. The picture itself has to wait until
            // the store has returned the new uid.
            auto add = _s.boards.addBoard(admins, writers, readers, name, description, f->isFavorite, std::nullopt,
                                          f->cover ? QString() : f->color.value_or(QString()), f->stock);
            newUid = co_await std::move(add);
            if (emit.isGone()) co_return;
            stored = newUid.has_value();
        } else if (option == BoardsOptions::addNestedBoard) {
            auto add = _s.boards.addNestedBoard(admins, writers, readers, name, description, f->isFavorite, board->uid,
                                                f->color.value_or(QString()));
            newUid = co_await std::move(add);
            if (emit.isGone()) co_return;
            stored = newUid.has_value();
        } else if (option == BoardsOptions::boardProperties ||
                   !mayEditBoard(boardUserRoleOf(board->creatorEmail, members, login))) {
            // The properties of a board, and a board the user may not edit: only the favourite
            // mark is the user's to change.
            stored = true;
            // An unchanged mark needs no write and still counts as stored.
            if (f->isFavorite != board->favorite) {
                BoardElement changed = *board;
                changed.favorite = f->isFavorite;
                auto toggle = _s.boards.toggleFavoriteBoard(changed, changed.uid);
                stored = co_await std::move(toggle);
                if (emit.isGone()) co_return;
            }
        } else {
            auto update = _s.boards.updateBoardInDb(board->uid, admins, writers, readers, name, description,
                                                    f->isFavorite, f->color.value_or(QString()), f->stock);
            stored = co_await std::move(update);
            if (emit.isGone()) co_return;
            if (stored && _coverChanged) {
                // The cover event goes out twice, with false before the file is touched and with
                // true once the work on it has ended.
                fireBoardBus(std::make_shared<BoardSaveCoverEvent>(board->uid, false));
                if (f->cover) {
                    auto keep = storeCover(board->uid, *f->cover);
                    co_await std::move(keep);
                    if (emit.isGone()) co_return;
                } else {
                    auto drop = deleteCover(board->uid);
                    co_await std::move(drop);
                    if (emit.isGone()) co_return;
                }
                fireBoardBus(std::make_shared<BoardSaveCoverEvent>(board->uid, true));
                _coverChanged = false;
            }
            if (stored) fireBoardBus(std::make_shared<NameUpdatedEvent>());
        }
        // Turns a refusal by the store into the same error path as an exception: the form gets an
        // error state and no synchronisation starts.
        if (!stored) throw StateError(QStringLiteral("the board store reported failure"));
        // Counts when the list holds at least two people; a single member isn't sharing.
        if (members.size() > 1) _s.achievements.addValue(AchievmentType::firstSharedBoardCreated, 1);
        // Cleared only after the store has succeeded, so a failed write keeps the typed texts.
        _name.clear();
        _description.clear();
        fireBoardBus(std::make_shared<BoardCreatedEvent>(newUid.value_or(QString())));
        // The cover file is named by the board's uid, which exists only after the insert, so a new
        // board's picture is written here and not together with the row.
        if (newUid && _coverChanged && f->cover) {
            fireBoardBus(std::make_shared<BoardSaveCoverEvent>(*newUid, false));
            auto keep = storeCover(*newUid, *f->cover);
            co_await std::move(keep);
            if (emit.isGone()) co_return;
            fireBoardBus(std::make_shared<BoardSaveCoverEvent>(*newUid, true));
            _coverChanged = false;
        }
        // Sent a second time, now that the cover work is over; the uid is empty when an existing
        // board was saved.
        fireBoardBus(std::make_shared<BoardCreatedEvent>(newUid.value_or(QString())));
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logger().error(QStringLiteral("Error with method _addBoard() [AddBoardsBloc]"), errorText(ex));
        emit(ErrorAddBoardState{true, ++_serial});
        co_return;
    }
    if (isClosed()) co_return;
    // The analytics report "create_board" has no receiver on this platform.
    auto first = fullSync();
    co_await std::move(first);
    if (emit.isGone()) co_return;
    // An edited board is finished after one synchronisation. A new one goes on: its usn is reset
    // after the first run, then a second run follows.
    if (!newUid || isClosed()) co_return;
    try {
        auto reset = _s.boards.resetBoardUsn(*newUid);
        co_await std::move(reset);
        if (emit.isGone()) co_return;
    } catch (const std::exception &ex) {
        if (emit.isGone()) co_return;
        logger().error(QStringLiteral("Error with method _addBoard() [AddBoardsBloc]"), errorText(ex));
        // The board is already stored, so this failure is logged without an error state; the
        // second run is skipped.
        co_return;
    }
    if (isClosed()) co_return;
    auto second = fullSync();
    co_await std::move(second);
}

QCoro::Task<> AddBoardBloc::storeCover(QString boardUid, QString picture) {
    // There is no emitter to ask here, so this flag tells after the wait whether the object still
    // exists; members mustn't be touched once it is false.
    const auto alive = lifetime();
    const QString target = coverPathOf(boardUid);
    if (target.isEmpty()) {
        logger().error(QStringLiteral("Error in _updateBoardCoverInDb() [AddBoardBloc]"));
        co_return;
    }
    // Read before the preparation, which may create the target; afterwards the answer could no
    // longer tell a first cover from a replaced one.
    const bool existed = QFileInfo(target).isFile();
    try {
        QString written = target;
        // A cover loaded by init already lies at the target path. Preparing it would read and
        // write the same file, so it is just recorded.
        if (picture != target) {
            auto prepare = _s.prepareCover(picture, target);
            written = co_await std::move(prepare);
            if (!*alive) co_return;
        }
        auto record = _s.boards.setBoardCover(BoardPhotoModel{boardUid, 0, written}, existed);
        co_await std::move(record);
    } catch (const std::exception &ex) {
        // A failure stays here, so a problem with the picture doesn't make the save of the board
        // fail.
        logger().error(QStringLiteral("Error saving board cover file"), errorText(ex));
    }
}

QCoro::Task<> AddBoardBloc::deleteCover(QString boardUid) {
    const QString target = coverPathOf(boardUid);
    try {
        if (!target.isEmpty() && QFileInfo(target).isFile()) QFile::remove(target);
        // Records an empty path for the board, even when there was no file to delete.
        auto record = _s.boards.setBoardCover(BoardPhotoModel{boardUid, 0, QString()}, true);
        co_await std::move(record);
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("Error deleting board cover file"), errorText(ex));
        logger().error(QStringLiteral("Error in _deleteBoardCoverInDb() [AddBoardBloc]"));
    }
}

QCoro::Task<> AddBoardBloc::changeOwner(const ChangeBoardOwnerEvent &e, Emit &emit) {
    // The request goes out only with a user service, a session, a login and a board opened for
    // editing. The e-mail comparison ignores case, so "Ann@x" matches "ann@x".
    const auto session = _s.user.readSessionId();
    const auto login = _s.user.readUserLogin();
    // Only the owner hands over the board being edited; a sub-board form never hands over its
    // parent.
    if (!_s.userService || !session || !login || !_board || _option != BoardsOptions::editBoard ||
        _board->creatorEmail.compare(*login, Qt::CaseInsensitive) != 0)
        co_return;
    ChangeBoardOwnerRequest request;
    request.sessionUid = *session;
    request.login = *login;
    request.password = _s.user.readUserPassword();
    request.uidBoard = _board->uid;
    request.emailNewOwner = e.newOwner.email;
    auto job = _s.userService->changeBoardOwner(request.toJson());
    const ChangeBoardOwnerResponse answer = co_await std::move(job);
    if (emit.isGone()) co_return;
    // A non-zero code emits nothing, and the current state stays as it is.
    if (answer.errorCode == 0) emit(ChangeOwnerBoardState{++_serial});
}

} // namespace vel
