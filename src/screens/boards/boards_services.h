#pragma once

// What the board screens take from the rest of the program: the state holders of a board page,
// built from the service locator, and the few things the application hands in (the account
// client for owner changes, the database folder). Without the board services (a shell under
// test) nothing is built and the Boards tab keeps an empty page.

#include "core/async/async.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace vel {

class AddBoardBloc;
class BoardsBloc;
class KanbanBloc;
class KanbanPresenceCubit;
class UserService;
class UserStorage;
class BoardsService;
class KanbanService;
class EmployeesService;

namespace boards_ui {

struct BoardsEnvironment {
    // The account API (owner changes); none: the transfer is not sent.
    UserService *userService = nullptr;
    // The folder that holds the local database and the "<board uid>.png" covers.
    std::function<QString()> databasesFolder;
};
BoardsEnvironment &environment();
QString databasesFolder();

// The board services are registered.
bool available();

// One boards catalogue for the Boards tab, shared by its pages and sheets while the tab lives.
std::shared_ptr<BoardsBloc> boardsBloc();
// Whether someone holds that catalogue now.
bool sharedBoardsBlocExists();
std::shared_ptr<AddBoardBloc> makeAddBoardBloc();
// What a form holder is made with (the services and the database folder), as a text: a holder
// made for another set (a new sign-in) must not be reused.
QString addBoardServicesKey();
std::shared_ptr<KanbanBloc> makeKanbanBloc();
// None without the presence connection.
std::shared_ptr<KanbanPresenceCubit> makePresenceCubit(const QString &boardUid);

BoardsService &boards();
KanbanService &kanban();
EmployeesService *employees();
QString signedInLogin();

// Closes a holder once its owner is gone: its handlers finish their writes first.
template <class Holder>
void closeWith(QObject *owner, std::shared_ptr<Holder> holder) {
    QObject::connect(owner, &QObject::destroyed, [holder] {
        auto job = [](std::shared_ptr<Holder> h) -> QCoro::Task<> {
            auto closing = h->close();
            co_await std::move(closing);
            if constexpr (requires { h->idle(); }) {
                auto idle = h->idle();
                co_await std::move(idle);
            }
        }(holder);
        async::detach(std::move(job), QStringLiteral("Board holder closed"));
    });
}

} // namespace boards_ui
} // namespace vel
