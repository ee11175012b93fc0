#pragma once

#include "core/utils/clock/clock.h"
#include "core/utils/diagnostics/diagnostic_outbox.h"
#include "core/utils/diagnostics/diagnostic_poster.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

namespace vel {

// The connectivity changes the delivery listens to: each change is the list of connection kind
// names ("wifi", "ethernet", "mobile", "vpn", "other", "bluetooth", "none"); consecutive equal
// lists are dropped by the emitter. The composition root adapts the platform's source to it.
class DiagnosticConnectivity : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed(const QStringList &kinds);
    void failed();
};

class ConnectivityService;
// The connectivity service's changes as the delivery listens to them (the adapter lives as long
// as the service does, or until it is dropped).
std::shared_ptr<DiagnosticConnectivity> diagnosticConnectivityFrom(ConnectivityService *service);

// The loop that sends stored reports: claims one row at a time, posts it to its endpoint, and
// removes it on a 2xx answer or releases it for another attempt 60 seconds later otherwise. A
// retry timer (from the process timer source) wakes it for the next due row while the delivery
// is active and started. Main thread only; at most one drain runs at a time.
class DiagnosticDelivery {
public:
    static constexpr qint64 kRequestDeadlineMs = 15'000;

    // outbox and poster default to the outbox in the application data folder and a poster of
    // its own over its own network manager (no interceptors, no retries).
    explicit DiagnosticDelivery(std::shared_ptr<DiagnosticOutbox> outbox = nullptr,
                                std::shared_ptr<DiagnosticPoster> poster = nullptr);
    ~DiagnosticDelivery();

    // Stores the report; when stored, wakes the loop (forced, "enqueue"). Answers the outbox's result.
    QCoro::Task<bool> enqueue(std::shared_ptr<DiagnosticReport> report);

    // Root view start: listens to connectivity (may be null) and wakes with "startup".
    void start(std::shared_ptr<DiagnosticConnectivity> connectivity);
    // Application lifecycle: true for resumed, false for every other state (pauses and cancels
    // the request in flight, whose row then goes back for a retry).
    void setActive(bool active);
    // Root view dispose: stops listening and waits for the running drain.
    QCoro::Task<> stop();

    // A wake that is not forced (ignored while inactive); wakeInBackground is forced.
    QCoro::Task<> wake(const QString &reason);
    QCoro::Task<> wakeInBackground();

    bool isActive() const;
    bool isStarted() const;
    bool isDraining() const;
    bool hasRetryTimer() const;
    DiagnosticOutbox &outbox() const;

    struct State;

private:
    std::shared_ptr<State> _state;
};

} // namespace vel
