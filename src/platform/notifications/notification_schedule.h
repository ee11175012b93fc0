#pragma once

#include "core/utils/clock/clock.h"
#include "platform/notifications/notification_presenter.h"
#include "platform/preferences/atomic_file_writer.h"

#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <memory>

namespace vel {

// The scheduler the desktop's notification server lacks: one entry per id (a new one replaces the
// old), kept in an owner-only JSON file written atomically, so scheduled notifications outlive the
// process. One timer waits for the earliest entry, in steps of at most an hour: a timer cannot
// wait longer than about 24 days, and the step also catches a wake from sleep or a changed clock
// within the hour; recheck() catches them at once when the system reports them
// (watchWakeAndClock).
//
// Moments missed while the program was not running or the computer slept: an entry that fell
// due less than kMissedGraceMs ago is shown late, at start or at the wake; an older one is
// dropped without being shown (a reminder of yesterday's meeting is of no use), and both leave
// the schedule.
class NotificationSchedule {
public:
    static constexpr qint64 kMaxWaitMs = 60LL * 60 * 1000;
    static constexpr qint64 kMissedGraceMs = 12LL * 60 * 60 * 1000;

    NotificationSchedule(std::shared_ptr<NotificationPresenter> presenter, QString filePath = defaultPath());
    ~NotificationSchedule();
    NotificationSchedule(const NotificationSchedule &) = delete;
    NotificationSchedule &operator=(const NotificationSchedule &) = delete;

    // <data>/velora/notifications/scheduled.json
    static QString defaultPath();
    QString filePath() const { return _writer->path(); }

    // Reads the file (once), starts the presenter and shows or drops what fell due meanwhile.
    // False when no notification server answers; scheduling still works then and shows
    // nothing. Calling it again asks the server again.
    QCoro::Task<bool> initialize();
    bool isInitialized() const { return _initialized; }

    // Throws NotificationError for a moment that is not after now or before initialize().
    QCoro::Task<> schedule(LocalNotification notification);
    QList<PendingNotification> pending() const;
    QCoro::Task<> cancel(int id);
    QCoro::Task<> cancelAll();

    // Looks at the clock again: shows what is due and re-arms the timer.
    void recheck();
    // Rechecks after every resume from sleep that the login manager on systemBus reports and
    // after every change of the wall clock. Calling it again replaces the earlier watches.
    void watchWakeAndClock(const QDBusConnection &systemBus = QDBusConnection::systemBus());
    // Completes once every change so far is on disk.
    QCoro::Task<> flush() { return _writer->idle(); }

    // Taps and button presses of the shown notifications.
    std::function<void(const NotificationResponse &)> onResponse;
    // A notification server appeared after the presenter found none (initialize() asks it).
    std::function<void()> onServerAppeared;

private:
    void load();
    void persist();
    // Removes what fell due more than kMissedGraceMs before now; true when anything went.
    bool dropMissed(qint64 now);
    void arm();
    QCoro::Task<> fireDue();

    std::shared_ptr<NotificationPresenter> _presenter;
    std::unique_ptr<AtomicFileWriter> _writer;
    QMap<int, LocalNotification> _entries;
    std::shared_ptr<TimerHandle> _timer;
    bool _initialized = false;
    bool _presenterReady = false;
    bool _firing = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::unique_ptr<QObject> _watches;
};

} // namespace vel
