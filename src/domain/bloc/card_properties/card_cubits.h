#pragma once

// The small holders of the card window (whether the card has a cover, its reminder section, the
// "Move" action with the user's role on the board and the board's columns) and the cover choice
// of the add-card sheet, which prepares a picked picture as a local file.

#include "core/helpers/enums.h"
#include "data/services/boards_service/boards_service.h"
#include "data/services/kanban_service/kanban_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "state/cubit.h"

#include <QSet>
#include <functional>
#include <variant>

namespace vel::card {

struct CardCoverState {
    bool isExist = false;
    bool operator==(const CardCoverState &) const = default;
};
class CardCoverCubit : public state::Cubit<CardCoverState> {
public:
    explicit CardCoverCubit(CardElement card)
        : Cubit(CardCoverState{!card.coverFile.isEmpty() || !card.coverColor.isEmpty()}), _card(std::move(card)) {}
    void coverIsExist(bool exists) { emit(CardCoverState{exists}); }
    const CardElement &card() const { return _card; }

private:
    CardElement _card;
};

// The reminder section of the card window listens to this holder; it carries no behaviour.
struct CardReminderState {
    bool operator==(const CardReminderState &) const = default;
};
class CardReminderCubit : public state::Cubit<CardReminderState> {
public:
    explicit CardReminderCubit(CardElement card) : Cubit(CardReminderState{}), _card(std::move(card)) {}

private:
    CardElement _card;
};

struct CardReplaceInitial {
    bool operator==(const CardReplaceInitial &) const = default;
};
struct OpenReplacePicker {
    bool operator==(const OpenReplacePicker &) const = default;
};
using CardReplaceState = std::variant<CardReplaceInitial, OpenReplacePicker>;

class CardReplaceCubit : public state::Cubit<CardReplaceState> {
public:
    // `givenStages` (column uid to name) come from whoever opened the card window, possibly none.
    CardReplaceCubit(BoardsService &boards, CardElement card, QMap<QString, QString> givenStages, KanbanService &kanban,
                     UserStorage &user);
    // Reads the user's role on the card's board, then the board's columns.
    QCoro::Task<> initialize();
    // Opens the move picker unless the user only reads the board (or the role is not known yet).
    void showReplacePicker();

    // The board's one role rule (board_access.h): the creator owns it, then the exact admin,
    // writer and reader lists; reader when nothing matches.
    static BoardUserRole roleOf(const Board &board, const QString &login);

    const CardElement &card() const { return _card; }
    const QMap<QString, QString> &givenStages() const { return _givenStages; }
    const QMap<QString, QString> &stages() const { return _stages; }
    const std::optional<BoardUserRole> &role() const { return _role; }
    // The columns the picker lists: those handed over, else those read.
    const QMap<QString, QString> &pickerStages() const { return _givenStages.isEmpty() ? _stages : _givenStages; }

private:
    BoardsService &_boards;
    CardElement _card;
    QMap<QString, QString> _givenStages;
    QMap<QString, QString> _stages;
    KanbanService &_kanban;
    UserStorage &_user;
    std::optional<BoardUserRole> _role;
};

} // namespace vel::card

namespace vel {

// ---- the add-card sheet's cover ----
struct AddCardCoverInitial {
    bool operator==(const AddCardCoverInitial &) const = default;
};
struct GetCover {
    bool isExist = true;
    QString color;         // "#" and six upper-case hexadecimal digits
    QString coverFileName; // empty for a colour
    QString coverUid;      // the prepared picture's file uid; empty for a colour
    double height = 0;
    double width = 0;
    bool operator==(const GetCover &o) const {
        return color == o.color && coverFileName == o.coverFileName && coverUid == o.coverUid && height == o.height &&
                width == o.width;
    }
};
using AddCardCoverState = std::variant<AddCardCoverInitial, GetCover>;

// A picked picture is re-encoded without its metadata into "<folder>/<cover uid>/<name>"; the
// card's rows are written only when the card is created. A picture that is replaced, reset,
// superseded or left behind when the sheet closes is deleted with its folder.
class AddCardCoverCubit : public state::Cubit<AddCardCoverState> {
public:
    using Prepare = std::function<QCoro::Task<QString>(QString source, QString target)>;
    explicit AddCardCoverCubit(QString databasesFolder, Prepare prepare = {});
    ~AddCardCoverCubit() override;

    void clearCover();
    void setColor(const QString &color);
    QCoro::Task<> setCover(QString color, QString pickedPath, double height, double width);
    // A card was written with the current picture: it stays on disk from now on.
    void keepCurrentPicture();
    QCoro::Task<> close() override;

    // The prepared picture of a cover state, when it is on disk.
    std::optional<QString> coverFile(const GetCover &cover) const;

private:
    void dropPrepared(const QString &coverUid);
    void dropCurrent();

    QString _folder;
    Prepare _prepare;
    quint64 _counter = 0;
    QSet<QString> _kept;
};

} // namespace vel
