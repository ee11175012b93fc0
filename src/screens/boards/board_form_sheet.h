#pragma once

// The board form: creating a board or a sub-board, editing a board, or the properties of a board
// shared with the user. Name and description, the favourite switch, colour, members and their
// roles, the owner transfer and deleting or leaving the board. Closing the form in any way saves
// it (a blank name saves nothing); a user who may not edit the board stores only the favourite.
// The lists of people to choose from (access, new owner) live here too.

#include "domain/bloc/boards/add_board/add_board_bloc.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class QAbstractButton;

namespace vel {
namespace kit {
class BaseSwitch;
}

namespace boards_ui {

// The app's one form holder: it keeps saving after the form closed.
std::shared_ptr<AddBoardBloc> addBoardBloc();
// Opens the form (640 x 340 in the create modes, fitted to its content otherwise).
// onClosed runs once the form has closed, whatever its outcome (the save may still be running).
// How many board forms have been opened so far (an opener can tell whether the next board made
// came from its own form).
int boardFormOpenings();
void openBoardForm(QWidget *context, std::optional<BoardElement> board, BoardsOptions mode,
                   std::function<void()> onClosed = {});

// ---- people lists ----
// Items whose name or e-mail contains the trimmed, lower-cased query (all for none).
QList<Persons> filterPeople(const QList<Persons> &items, const QString &query);
// A typed address that is not listed and is not the current user's: an entry of its own.
std::optional<Persons> typedPerson(const QString &text, const QList<Persons> &items, const QString &currentUserEmail);
// The organisation's members, then the board's members, each e-mail once (the first wins),
// without the owner; members of the board come selected when markMembers.
QList<Persons> boardCandidates(const QList<Persons> &organisation, const QList<Persons> &members,
                               const QString &ownerEmail, bool markMembers);
// What the access picker's answer changes: removals first (member order, never the signed-in
// user), then additions as readers (in the answer's order).
QList<ChangeBoardMemberEvent> accessChanges(const QList<Persons> &members, const QList<Persons> &chosen,
                                            const QString &login);
// "Transfer board": in the edit mode of a given board, once its members are loaded, for its
// creator (who is the owner among the members) only.
bool showChangeOwner(const AddBoardState &state, const std::optional<BoardElement> &board, BoardsOptions mode,
                     const QString &login);

// A searchable list of people: several chosen (access) or one (a new owner, confirmed first).
class PeoplePicker : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString confirmLabel;
        bool single = false;
        QString currentUserEmail;
        // Asked before a single choice is handed back; false keeps the picker open.
        std::function<QCoro::Task<bool>()> confirm;
    };
    PeoplePicker(QList<Persons> items, Options options, QWidget *parent = nullptr);
    QLineEdit *search() const { return _search; }
    QList<Persons> items() const { return _items; }
    QList<Persons> shown() const;
    void toggle(int shownIndex);
    QAbstractButton *confirmButton() const { return _confirm; }
    // The owner picker's "Cancel": shown while a person is chosen; it clears the choice and closes
    // the picker without a result.
    QAbstractButton *cancelButton() const { return _cancel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onText(const QString &text);
    void refill();
    QCoro::Task<> accept();

    QList<Persons> _items;
    Options _o;
    std::optional<QString> _typed;
    QLineEdit *_search;
    QVBoxLayout *_rows;
    QAbstractButton *_confirm;
    QAbstractButton *_cancel = nullptr;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// A row of the member role picker: an icon, a title and, when it is the member's current role,
// an orange tick; only the first row of the group rounds its top corners and only the last its
// bottom ones.
class BoardRoleRow : public QAbstractButton {
public:
    enum class Place { first, middle, last };
    BoardRoleRow(const QString &icon, const QString &title, Place place, bool selected, std::optional<QColor> color,
                 QWidget *parent = nullptr);
    bool selected() const { return _selected; }
    QSize sizeHint() const override { return {240, 52}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString _icon;
    Place _place;
    bool _selected;
    std::optional<QColor> _color;
};

// The role picker of a board member: "Reader", "Editor", "Admin" and "Revoke access" in one
// rounded group with the member's role ticked, and a full-width "Close" under it. It closes with
// the chosen role, with "revoke" once the revoking was confirmed (a cancelled confirmation closes
// it with nothing), or with nothing.
class BoardRolePicker : public QWidget {
public:
    explicit BoardRolePicker(Persons member, QWidget *parent = nullptr);
    QList<BoardRoleRow *> rows() const { return _rows; }
    QAbstractButton *closeButton() const { return _close; }

private:
    QCoro::Task<> revoke();

    Persons _member;
    QList<BoardRoleRow *> _rows;
    QAbstractButton *_close;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The form itself, on its holder.
class BoardFormSheet : public QWidget {
    Q_OBJECT
public:
    // handled: shared with whoever runs the closing (set once the form was saved or left).
    BoardFormSheet(std::shared_ptr<AddBoardBloc> bloc, std::optional<BoardElement> board, BoardsOptions mode,
                   std::shared_ptr<bool> handled = {}, QWidget *parent = nullptr);
    ~BoardFormSheet() override;

    // Every way of closing ends here: saves unless a footer action took over or the name is blank.
    void onClosed();
    // The header's Save: shows the name error, or closes the form.
    void save();
    BoardUserRole role() const { return _role; }
    QLineEdit *nameField() const { return _name; }
    QPlainTextEdit *descriptionField() const { return _description; }
    bool handled() const { return *_handled; }

private:
    void rebuild(const AddBoardState &s);
    QCoro::Task<> resolveRole();
    QCoro::Task<> openAccess();
    QCoro::Task<> openTransfer();
    QCoro::Task<> footerAction(bool remove);
    QCoro::Task<> chooseColor(QWidget *anchor);
    QCoro::Task<> openRoleMenu(Persons member);

    std::shared_ptr<AddBoardBloc> _bloc;
    std::optional<BoardElement> _board;
    BoardsOptions _mode;
    BoardUserRole _role = BoardUserRole::reader;
    QString _login;
    std::shared_ptr<bool> _handled;
    quint64 _openSerial = 0;
    bool _textsLoaded = false;
    QLabel *_parent;
    QLineEdit *_name;
    QLabel *_nameError;
    QPlainTextEdit *_description;
    kit::BaseSwitch *_favorite;
    QWidget *_dynamic; // colour, transfer, access and members, rebuilt with the form
    QWidget *_footer;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace boards_ui
} // namespace vel
