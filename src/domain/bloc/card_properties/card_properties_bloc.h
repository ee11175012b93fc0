#pragma once

// The holder of one open card window: it keeps the card, writes every edit of its title,
// description, performer, checklist, term, budget, column, board and colour cover through the
// card services, reports each change on the cards bus for the open board, and reloads the card
// after a sync (closing the window when the card is gone). Overlapping cover requests are
// numbered so that only the latest takes effect.
//
// The card family of events and states lives in its own namespace beside the task family.

#include "data/services/boards_service/boards_service.h"
#include "data/services/card_properties_service/card_properties_service.h"
#include "data/services/employees_service/employees_service.h"
#include "data/services/kanban_service/kanban_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/task_list/task_change_operations.h"
#include "domain/stream/event_bus.h"
#include "state/bloc.h"

#include <variant>

namespace vel::card {

struct UpdateCardPropertiesNameEvent {
    QString text;
    bool isName = true; // else the description
};
struct UpdateCardPropertiesPerformerEvent {
    QString email, uid, name; // all empty: no performer
};
struct DeleteCardEvent {
    CardElement card;
};
struct UpdateCardChecklistEvent {
    QString checkList;
};
struct SetCardColorEvent {
    QString color;
    quint64 coverRequest = 0; // set by add()
};
struct ClearCardCoverEvent {
    quint64 coverRequest = 0;
};
struct SetCardBoardEvent {
    Stage stage; // the target column on another board
};
struct SetCardStageEvent {
    QString stageUid;
};
struct SetCardBudgetEvent {
    qint64 budget = 0;
};
struct SetCardTermEvent {
    QDateTime termBegin, termEnd;
};
struct RestoreCardEvent {};
struct UpdateCardAfterSyncEvent {
    QString uid;
    bool coverChanged = false;
};
using CardPropertiesEvent = std::variant<UpdateCardPropertiesNameEvent, UpdateCardPropertiesPerformerEvent,
                                         DeleteCardEvent, UpdateCardChecklistEvent, SetCardColorEvent,
                                         ClearCardCoverEvent, SetCardBoardEvent, SetCardStageEvent, SetCardBudgetEvent,
                                         SetCardTermEvent, RestoreCardEvent, UpdateCardAfterSyncEvent>;

// Every state is new to the listeners (`serial`).
struct InitialCardPropertiesState {
    quint64 serial = 0;
    bool operator==(const InitialCardPropertiesState &o) const { return serial == o.serial; }
};
struct SuccessCardPropertiesUpdateState {
    CardElement card;
    std::optional<QString> coverFile, name, comment, coverColor, performerName, performerUid, coverFileUid;
    std::optional<qint64> cost;
    bool coverChanged = false;
    quint64 serial = 0;
    bool operator==(const SuccessCardPropertiesUpdateState &o) const { return serial == o.serial; }
};
struct SuccessCardPropertiesSyncUpdateState {
    CardElement card;
    bool coverChanged = false;
    quint64 serial = 0;
    bool operator==(const SuccessCardPropertiesSyncUpdateState &o) const { return serial == o.serial; }
};
struct SuccessMoveCardPropertiesState {
    CardElement card;
    quint64 serial = 0;
    bool operator==(const SuccessMoveCardPropertiesState &o) const { return serial == o.serial; }
};
struct SuccessDeleteCardPropertiesState {
    quint64 serial = 0;
    bool operator==(const SuccessDeleteCardPropertiesState &o) const { return serial == o.serial; }
};
struct NeedCloseCardPropertiesState {
    quint64 serial = 0;
    bool operator==(const NeedCloseCardPropertiesState &o) const { return serial == o.serial; }
};
using CardPropertiesState =
        std::variant<InitialCardPropertiesState, SuccessCardPropertiesUpdateState, SuccessCardPropertiesSyncUpdateState,
                     SuccessMoveCardPropertiesState, SuccessDeleteCardPropertiesState, NeedCloseCardPropertiesState>;

struct CardPropertiesServices {
    BoardsService &boards;
    CardPropertiesService &cardProperties;
    KanbanService &kanban;
    SyncService &sync;
    UserStorage &user;
    TaskNotificationPlanner &reminders;
    EmployeesService *employees = nullptr; // the organisation, for the performers offered
    std::function<void()> onFailure;       // a write failed (shown where the user still looks)
};

class CardPropertiesBloc : public state::Bloc<CardPropertiesEvent, CardPropertiesState> {
public:
    CardPropertiesBloc(CardPropertiesServices services, CardElement card);
    // Numbers the cover requests before they are handled.
    void add(CardPropertiesEvent event);
    const CardElement &card() const { return _card; }
    // The people offered as performer: the board's assignees, the user first, the current
    // performer marked; empty without sign-in data or a board.
    QCoro::Task<QList<Persons>> getUsersForAssign();

protected:
    void onClosing() override;
    void onError(const QString &) override { failed(); }

private:
    using Emit = state::Emitter<CardPropertiesState>;
    template <class S>
    void emitState(Emit &emit, S s) {
        s.serial = ++_serial;
        emit(std::move(s));
    }
    SuccessCardPropertiesUpdateState updated() const {
        SuccessCardPropertiesUpdateState s;
        s.card = _card;
        return s;
    }
    void report(CardPropertiesUpdateType type);
    void failed() const {
        if (_s.onFailure) _s.onFailure();
    }
    QCoro::Task<> smallSync();
    void requestSync();
    void markChanged();
    QCoro::Task<> updateName(UpdateCardPropertiesNameEvent e, Emit &emit);
    QCoro::Task<> updatePerformer(UpdateCardPropertiesPerformerEvent e, Emit &emit);
    QCoro::Task<> deleteCard(DeleteCardEvent e, Emit &emit);
    QCoro::Task<> updateChecklist(UpdateCardChecklistEvent e, Emit &emit);
    QCoro::Task<> setColor(SetCardColorEvent e, Emit &emit);
    QCoro::Task<> clearCover(ClearCardCoverEvent e, Emit &emit);
    QCoro::Task<> setStage(SetCardStageEvent e, Emit &emit);
    QCoro::Task<> setBoard(SetCardBoardEvent e, Emit &emit);
    QCoro::Task<> setBudget(SetCardBudgetEvent e, Emit &emit);
    QCoro::Task<> setTerm(SetCardTermEvent e, Emit &emit);
    QCoro::Task<> restore(Emit &emit);
    QCoro::Task<> reload(UpdateCardAfterSyncEvent e, Emit &emit);

    CardPropertiesServices _s;
    CardElement _card;
    quint64 _serial = 0;
    quint64 _coverRequestCounter = 0;
    state::Subscription _syncSub;
    BusSubscription _cardSub;
};

} // namespace vel::card
