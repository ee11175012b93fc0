#pragma once

// Creating a kanban card: the draft of the card being composed (budget, order, performer, cover,
// colour, term) and its writing, and the two small holders of the add-card sheet that offer the
// performers and ask for the budget.

#include "data/repository/database/models/board_model.h"
#include "data/services/card_properties_service/card_properties_service.h"
#include "data/services/employees_service/employees_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/task_list/task_change_operations.h"
#include "state/cubit.h"

#include <QDateTime>
#include <optional>
#include <variant>

namespace vel {

struct AddCardDraft {
    qint64 budget = 0; // whole units; 0 = none
    double newOrder = 0;
    std::optional<Persons> performer;
    QString color;
    std::optional<QString> coverFileName;
    QString coverUid; // the prepared cover picture's file uid; empty = none
    double height = 0;
    double width = 0;
    std::optional<QDateTime> termBegin;
    std::optional<QDateTime> termEnd;
    bool operator==(const AddCardDraft &) const = default;
    bool hasProperty() const {
        return performer || termBegin || budget != 0 || !coverUid.isEmpty() || !color.isEmpty();
    }
};

class AddCardCubit : public state::Cubit<AddCardDraft> {
public:
    // `databasesFolder` holds the prepared cover pictures ("<cover uid>/<file name>").
    AddCardCubit(CardPropertiesService &cardProperties, TaskNotificationPlanner &reminders, UserStorage &user,
                 QString databasesFolder);

    // Starts a new draft for the column; `position` 1 is the top, anything else the bottom.
    void initial(const QList<CardElement> &cards, const QString &boardUid, int position, const QString &columnUid);
    // Writes the card with its cover link and attachments in one transaction, then tells the open
    // board and reschedules reminders. Fails (after logging) before any initial().
    QCoro::Task<> createCard(QString name, QString description, QList<MessageElement> files = {});

    void setTerm(const QDateTime &begin, const QDateTime &end);
    void setBudget(qint64 budget);
    void setPerson(std::optional<Persons> person);
    void setCover(const QString &color, const QString &coverFileName, const QString &coverUid, double height,
                  double width);

    const std::optional<QString> &boardId() const { return _boardId; }
    const std::optional<QString> &columnId() const { return _columnId; }

private:
    CardPropertiesService &_cardProperties;
    TaskNotificationPlanner &_reminders;
    UserStorage &_user;
    QString _folder;
    std::optional<QString> _boardId;
    std::optional<QString> _columnId;
    std::optional<int> _cardPosition;
    QString _login; // the account the draft was begun for
};

// ---- the performer offered in the sheet ----
struct AddCardAssingInitial {
    bool operator==(const AddCardAssingInitial &) const = default;
};
struct ShowAssignUserDialog {
    QList<Persons> uniqueMembers;
    QString userLogin;
    bool operator==(const ShowAssignUserDialog &) const = default;
};
struct PersonSelect {
    std::optional<Persons> selectedPerson;
    bool operator==(const PersonSelect &) const = default;
};
using AddCardAssingState = std::variant<AddCardAssingInitial, ShowAssignUserDialog, PersonSelect>;

class AddCardAssingCubit : public state::Cubit<AddCardAssingState> {
public:
    AddCardAssingCubit(Board board, EmployeesService &employees, UserStorage &user, QString databasesFolder);
    // Offers the board's assignees; every request opens the picker, also with an unchanged list.
    QCoro::Task<> selectPerformer();
    // The picker's answer: its first selected entry, or nobody.
    void selectPerson(const QList<Persons> &persons);
    const std::optional<Persons> &selected() const { return _selected; }
    const QString &databasesFolder() const { return _folder; }

private:
    Board _board;
    EmployeesService &_employees;
    UserStorage &_user;
    QString _folder;
    std::optional<Persons> _selected;
};

// ---- the budget asked for in the sheet ----
struct AddCardBudgetInitial {
    bool operator==(const AddCardBudgetInitial &) const = default;
};
struct OpenBudgetPicker {
    qint64 budget = 0;
    bool operator==(const OpenBudgetPicker &) const = default;
};
struct BudgetSelect {
    qint64 budget = 0;
    bool operator==(const BudgetSelect &) const = default;
};
using AddCardBudgetState = std::variant<AddCardBudgetInitial, OpenBudgetPicker, BudgetSelect>;

class AddCardBudgetCubit : public state::Cubit<AddCardBudgetState> {
public:
    AddCardBudgetCubit() : Cubit(AddCardBudgetInitial{}) {}
    // Every request opens the picker, also with an unchanged budget.
    void showBudgetPicker() {
        emit(AddCardBudgetInitial{});
        emit(OpenBudgetPicker{_budget});
    }
    void selectBudget(qint64 budget) {
        _budget = budget;
        emit(BudgetSelect{budget});
    }
    qint64 budget() const { return _budget; }

private:
    qint64 _budget = 0;
};

// The budget as the sheet shows it: groups of three digits joined by the no-break space.
QString formatCardBudget(qint64 budget);

} // namespace vel
