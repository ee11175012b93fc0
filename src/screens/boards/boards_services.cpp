/*
 * Builds the board screens' state holders from the service locator and shares one boards catalogue
 * among them. available() is the gate: the catalogue and kanban makers fetch their services
 * unchecked, so callers ask it first. The form and presence makers also need services outside that
 * set, check for those themselves and return null without them. What the locator does not hold,
 * the account client and the database folder, comes from environment(), which is read anew on each
 * use.
 */
#include "screens/boards/boards_services.h"

#include "core/locator/service_locator.h"
#include "data/services/achievment_service/achievment_service.h"
#include "data/services/boards_service/boards_service.h"
#include "data/services/card_properties_service/card_properties_service.h"
#include "data/services/employees_service/employees_service.h"
#include "data/services/favorite_service/favorite_service.h"
#include "data/services/kanban_service/kanban_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "data/sync/presence/inspector_socket_service.h"
#include "domain/bloc/boards/add_board/add_board_bloc.h"
#include "domain/bloc/boards/boards_bloc.h"
#include "domain/bloc/kanban/board_picker_cubits.h"
#include "domain/bloc/kanban/kanban_bloc.h"

#include <QPointer>

namespace vel::boards_ui {

// A single instance for the whole program, handed out by reference so that the application can
// fill it in. Holders already made keep the values they were built with.
BoardsEnvironment &environment() {
    static BoardsEnvironment env;
    return env;
}

QString databasesFolder() { return environment().databasesFolder ? environment().databasesFolder() : QString(); }

// Employees, achievements and presence are left out on purpose of this list: a board page works
// without them, and the functions that use them test for them.
bool available() {
    auto &l = locator();
    return l.isRegistered<BoardsService>() && l.isRegistered<KanbanService>() && l.isRegistered<SyncService>() &&
            l.isRegistered<UserStorage>() && l.isRegistered<FavoriteService>() &&
            l.isRegistered<CardPropertiesService>() && l.isRegistered<SettingsService>();
}

BoardsService &boards() { return *locator().get<BoardsService>(); }
KanbanService &kanban() { return *locator().get<KanbanService>(); }
// A pointer, unlike the two references above, because this service may be absent while available()
// is true.
EmployeesService *employees() {
    return locator().isRegistered<EmployeesService>() ? locator().get<EmployeesService>().get() : nullptr;
}
// Empty both without a user storage and when the storage has no login, so callers can't tell the
// two apart.
QString signedInLogin() {
    if (!locator().isRegistered<UserStorage>()) return {};
    return locator().get<UserStorage>()->readUserLogin().value_or(QString());
}

namespace {
// Held weakly, so this static does not keep the catalogue alive: it goes with its last holder and
// the next boardsBloc() call makes a new one.
std::weak_ptr<BoardsBloc> &sharedBoards() {
    static std::weak_ptr<BoardsBloc> shared;
    return shared;
}
} // namespace

bool sharedBoardsBlocExists() { return !sharedBoards().expired(); }

std::shared_ptr<BoardsBloc> boardsBloc() {
    // One catalogue while someone holds it: the tab's page and the sheets it opens share it.
    std::weak_ptr<BoardsBloc> &shared = sharedBoards();
    if (auto b = shared.lock()) return b;
    auto &l = locator();
    auto made = std::make_shared<BoardsBloc>(*l.get<BoardsService>(), *l.get<FavoriteService>(), *l.get<SyncService>(),
                                             *l.get<UserStorage>());
    // Loading is requested once, when the catalogue is made; later callers get the same object
    // with whatever it has loaded by then.
    made->add(LoadBoardsEvent{});
    shared = made;
    return made;
}

std::shared_ptr<AddBoardBloc> makeAddBoardBloc() {
    auto &l = locator();
    if (!l.isRegistered<EmployeesService>() || !l.isRegistered<AchievmentService>()) return nullptr;
    return std::make_shared<AddBoardBloc>(AddBoardBlocServices{*l.get<BoardsService>(),
                                                               *l.get<EmployeesService>(),
                                                               *l.get<UserStorage>(),
                                                               *l.get<SyncService>(),
                                                               environment().userService,
                                                               *l.get<AchievmentService>(),
                                                               databasesFolder(),
                                                               {}});
}

// The key joins the five service addresses in hex with commas and adds a bar and the folder, so
// services at 0x10 and 0x2f start it with 10,2f. It is empty exactly where makeAddBoardBloc
// returns null for lack of a service.
QString addBoardServicesKey() {
    auto &l = locator();
    if (!l.isRegistered<EmployeesService>() || !l.isRegistered<AchievmentService>()) return {};
    QStringList key;
    for (const void *p :
         {static_cast<const void *>(l.get<BoardsService>().get()),
          static_cast<const void *>(l.get<EmployeesService>().get()),
          static_cast<const void *>(l.get<UserStorage>().get()), static_cast<const void *>(l.get<SyncService>().get()),
          static_cast<const void *>(l.get<AchievmentService>().get())})
        key << QString::number(quintptr(p), 16);
    return key.join(QLatin1Char(',')) + QLatin1Char('|') + databasesFolder();
}

std::shared_ptr<KanbanBloc> makeKanbanBloc() {
    auto &l = locator();
    return std::make_shared<KanbanBloc>(KanbanBlocServices{*l.get<KanbanService>(), *l.get<BoardsService>(),
                                                           *l.get<CardPropertiesService>(), *l.get<SyncService>(),
                                                           *l.get<SettingsService>(), databasesFolder()});
}

// Null without the socket or the employees service, so the caller must be ready to show a board
// without presence.
std::shared_ptr<KanbanPresenceCubit> makePresenceCubit(const QString &boardUid) {
    auto &l = locator();
    if (!l.isRegistered<InspectorSocketService>() || !l.isRegistered<EmployeesService>()) return nullptr;
    return std::make_shared<KanbanPresenceCubit>(boardUid, *l.get<EmployeesService>(), *l.get<InspectorSocketService>(),
                                                 *l.get<UserStorage>());
}

} // namespace vel::boards_ui
