#pragma once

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

// Starts main() on the event loop and returns at once; 0 on success.
int start(const QStringList &args, HostHandles host);

} // namespace app
