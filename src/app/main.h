#pragma once

#include <exception>

#include <QCoroTask>
#include <QStringList>

class QWidget;
namespace engine {
class BinaryMessenger;
}

namespace app {

struct HostHandles {
    QWidget *window = nullptr;
    engine::BinaryMessenger *messenger = nullptr;
};

// The application's entry: the timed start-up sequence, then the root view. The arguments are
// accepted and not interpreted.
QCoro::Task<> main(QStringList args, HostHandles host);

// A failed start: a plain message in the window saying what failed and where the file is (the
// database for a database failure, else the preferences file). The file is left as it was.
void showStartupFailure(QWidget *window, const std::exception &e);
// The cause as the failure message shows it: one sentence of at most 200 characters, secrets
// masked, without the statement a database error came from (the log keeps the whole text).
QString startupFailureCause(const std::exception &e);

// Starts main() on the event loop and returns at once; 0 on success.
int start(const QStringList &args, HostHandles host);

} // namespace app
