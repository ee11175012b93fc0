#pragma once

// The loopback sync server's three endpoints on one port, as the application is configured to
// reach them: the sync actions (passed through to the sync server) and the origin's answer to the
// reachability probe, the change-signal hub at
// "/synchub" (a session change for a session is pushed to that session's hub clients as
// "ReceiveMessage" with "SendGetChanges_<guid>"), and the presence socket at "/" (an auth frame
// whose token is a live session id or user token of its login; location frames go on to the other
// clients of the same organisation). It runs on the main loop; the sync server keeps its thread.

#include "support/fake_hub.h"
#include "support/fake_sync_server.h"

#include <QUrl>
#include <memory>

namespace vel::test {

class FakeServerFront {
public:
    // Serves `server` on `port` (0 picks a free one).
    explicit FakeServerFront(FakeSyncServer &server, quint16 port = 0);
    ~FakeServerFront();

    // "http://127.0.0.1:<port>"
    QString origin() const;
    // The action URL for the application's sync URL setting.
    QString syncUrl() const { return origin() + QStringLiteral("/ver2/api.ashx?action="); }
    // The push origin and the presence address for the application's settings.
    QString pushOrigin() const { return origin(); }
    QString presenceUrl() const;

    FakeHub &hub();
    // How many change signals went out so far, and presence clients that authenticated.
    int signalsSent() const;
    int presenceClients() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace vel::test
