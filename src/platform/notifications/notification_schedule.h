#pragma once

#include "core/utils/clock/clock.h"
#include "platform/notifications/notification_presenter.h"
#include "platform/preferences/atomic_file_writer.h"

#include <QMap>
#include <memory>

namespace vel {

// The scheduler the desktop's notification server lacks: one entry per id (a new one replaces the
// old), kept in an owner-only JSON file written atomically, so scheduled notifications outlive the
// process. One timer waits for the earliest entry, in steps of at most an hour: a timer cannot
// wait longer than about 24 days, and the step also catches a wake from sleep or a changed clock
// within the hour; recheck() catches them at once when the system reports them.
//
// Moments missed while the program was not running: an entry that fell due less than
// kMissedGraceMs ago is shown at start, late; an older one is dropped without being shown (a
// reminder of yesterday's meeting is of no use), and both leave the schedule.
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
    // Completes once every change so far is on disk.
    QCoro::Task<> flush() { return _writer->idle(); }

    // Taps and button presses of the shown notifications.
    std::function<void(const NotificationResponse &)> onResponse;

private:
    void load();
    void persist();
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
};

} // namespace vel
