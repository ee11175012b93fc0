#pragma once

// The board form: creating a top-level board or a sub-board, editing a board, or showing a
// board's properties to a member who may only mark it as a favourite. It holds the form's values
// (favourite, colour or cover picture, built-in cover, members and roles, owner, parent name),
// the name and description texts, validates the name, saves the board and its cover picture and
// asks the server to hand the board to a new owner.

#include "data/services/achievment_service/achievment_service.h"
#include "data/services/boards_service/boards_service.h"
#include "data/services/employees_service/employees_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/user_service/user_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "state/bloc.h"

#include <functional>
#include <variant>

namespace vel {

enum class BoardsOptions { addBoard, addNestedBoard, editBoard, boardProperties };

struct InitBoardEvent {
    std::optional<BoardElement> board;
    BoardsOptions option = BoardsOptions::addBoard;
};
struct AddBoardToDBEvent {};
struct SwitchFavoriteEvent {
    bool favorite = false;
};
struct ChooseColorEvent {
    QString color;
};
struct SetBoardCoverEvent {
    QString file; // the chosen picture
    bool remove = false;
    std::optional<qint64> stock;
};
struct RemoveColorOrCoverEvent {};
struct ChangeBoardMemberEvent {
    Persons member;
    std::optional<BoardRole> role;
    bool remove = false;
    bool add = false;
    bool changeRole = false;
};
struct ChangeBoardOwnerEvent {
    Persons newOwner;
};
using AddBoardEvent =
        std::variant<InitBoardEvent, AddBoardToDBEvent, SwitchFavoriteEvent, ChooseColorEvent, SetBoardCoverEvent,
                     RemoveColorOrCoverEvent, ChangeBoardMemberEvent, ChangeBoardOwnerEvent>;

// The form's values; every emission is new to the views.
struct InitialAddBoardState {
    std::optional<QString> parentName;
    bool isFavorite = false;
    std::optional<QString> cover; // path of the chosen or stored picture
    std::optional<QString> color;
    qint64 stock = 0;
    std::optional<QList<Persons>> members;
    std::optional<QString> ownerEmail;
    quint64 serial = 0;
    bool operator==(const InitialAddBoardState &o) const { return serial == o.serial; }
};
struct ChangeOwnerBoardState {
    quint64 serial = 0;
    bool operator==(const ChangeOwnerBoardState &o) const { return serial == o.serial; }
};
// `notSaved`: a save failed after the sheet closed; the views say "Board not saved".
struct ErrorAddBoardState {
    bool notSaved = false;
    quint64 serial = 0;
    bool operator==(const ErrorAddBoardState &o) const { return serial == o.serial; }
};
using AddBoardState = std::variant<InitialAddBoardState, ChangeOwnerBoardState, ErrorAddBoardState>;

struct AddBoardBlocServices {
    BoardsService &boards;
    EmployeesService &employees;
    UserStorage &user;
    SyncService &sync;
    UserService *userService = nullptr; // the account API; without it no owner change is sent
    AchievmentService &achievements;
    QString databasesFolder; // where "<board uid>.png" cover pictures live
    // Re-encodes a picture without its metadata (source, target); the worker-thread helper when
    // not given.
    std::function<QCoro::Task<QString>(QString source, QString target)> prepareCover;
};

class AddBoardBloc : public state::Bloc<AddBoardEvent, AddBoardState> {
public:
    explicit AddBoardBloc(AddBoardBlocServices services);

    // The name field's validator: an error text, or none.
    std::optional<QString> validateBoardName(const std::optional<QString> &text) const;
    // The next validation reports a blank name even while the field has the focus.
    void restoreBoardNameValidation() { _focusGuard = false; }
    // The name field gained or lost the focus; true when the field should validate again.
    bool nameFocusChanged(bool hasFocus);

    // The texts of the name and description fields.
    void setName(const QString &text) { _name = text; }
    void setDescription(const QString &text) { _description = text; }
    const QString &name() const { return _name; }
    const QString &description() const { return _description; }
    BoardsOptions option() const { return _option; }
    const std::optional<BoardElement> &boardElement() const { return _board; }
    const InitialAddBoardState *form() const { return std::get_if<InitialAddBoardState>(&state()); }

private:
    using Emit = state::Emitter<AddBoardState>;
    void emitForm(Emit &emit, InitialAddBoardState s);
    QCoro::Task<> init(const InitBoardEvent &e, Emit &emit);
    QCoro::Task<> save(Emit &emit);
    QCoro::Task<> changeOwner(const ChangeBoardOwnerEvent &e, Emit &emit);
    void changeMember(const ChangeBoardMemberEvent &e, Emit &emit);
    QString coverPathOf(const QString &boardUid) const;
    QCoro::Task<> storeCover(QString boardUid, QString picture);
    QCoro::Task<> deleteCover(QString boardUid);
    QCoro::Task<> fullSync();

    AddBoardBlocServices _s;
    BoardsOptions _option = BoardsOptions::addBoard;
    std::optional<BoardElement> _board;
    QString _name;
    QString _description;
    bool _coverChanged = false;
    bool _focusGuard = false;
    bool _nameFocused = false;
    mutable bool _nameInvalid = false;
    quint64 _serial = 0;
};

} // namespace vel
