#pragma once

// A connectivity source that tests drive by hand: set the current list, emit changes, or make the
// query fail.

#include "core/errors/errors.h"
#include "platform/connectivity/connectivity_source.h"

namespace vel::test {

class FakeConnectivitySource final : public ConnectivitySource {
public:
    explicit FakeConnectivitySource(QList<ConnectionKind> kinds = {ConnectionKind::Wifi}) : _kinds(std::move(kinds)) {}

    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override {
        if (_fail) throw PlatformError(QStringLiteral("connectivity query failed"));
        QList<ConnectionKind> kinds = _kinds; // co_return of a member would move it away
        co_return kinds;
    }
    void setKinds(QList<ConnectionKind> kinds) { _kinds = std::move(kinds); }
    void setFailing(bool fail) { _fail = fail; }
    // Sets the list and reports it as a change.
    void emitChange(QList<ConnectionKind> kinds) {
        _kinds = kinds;
        Q_EMIT changed(kinds);
    }

private:
    QList<ConnectionKind> _kinds;
    bool _fail = false;
};

} // namespace vel::test
