/*
 * Holds notifications until their moment, then hands them to the presenter, and submits the list
 * to a file writer after each change. initialize() reads the file and must come before schedule().
 * arm() sets the single timer for the earliest entry; the timer, a wake from sleep and a clock
 * change all go through recheck() to fireDue(), which shows what is due and arms the timer again.
 * _firing keeps two rounds from overlapping, and _alive lets a suspended round notice that the
 * schedule is gone.
 */
#include "platform/notifications/notification_schedule.h"

#include "core/db/utf8.h"
#include "core/utils/logger/logger.h"
#include "core/utils/logger/vel_observer.h"
#include "platform/sleep_watch/clock_change_watch.h"
#include "platform/sleep_watch/sleep_watch.h"

#include <QFile>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

namespace vel {

namespace {

// A missing key or a value of another type gives an empty string, so one odd field does not cost
// the whole entry.
QString text(const nlohmann::json &j, const char *key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

NotificationSchedule::NotificationSchedule(std::shared_ptr<NotificationPresenter> presenter, QString filePath)
    : _presenter(std::move(presenter)), _writer(std::make_unique<AtomicFileWriter>(std::move(filePath), kOwnerOnly)) {
    _presenter->onResponse = [this](const NotificationResponse &r) {
        if (onResponse) onResponse(r);
    };
    _presenter->onServerAppeared = [this] {
        // Once the presenter is ready, a server that registers its name again is not reported.
        if (!_presenterReady && onServerAppeared) onServerAppeared();
    };
}

NotificationSchedule::~NotificationSchedule() {
    // The watches go first, because their handlers call recheck() on this object.
    _watches.reset();
    *_alive = false;
    if (_timer) _timer->cancel();
    // The presenter is shared and may outlive the schedule, while its callbacks hold `this`.
    _presenter->onResponse = nullptr;
    _presenter->onServerAppeared = nullptr;
}

QString NotificationSchedule::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
            QStringLiteral("/velora/notifications/scheduled.json");
}

void NotificationSchedule::load() {
    QFile file(_writer->path());
    // On a first start there is no file; the schedule then stays empty without a warning.
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    try {
        const auto root = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd());
        const auto entries = root.find("scheduled");
        if (entries == root.end() || !entries->is_array()) throw std::runtime_error("no list");
        for (const auto &e : *entries) {
            // An entry without a whole-number id and moment is skipped alone and the rest still
            // load. Of two entries with the same id, the later one wins.
            if (!e.is_object() || !e.contains("id") || !e["id"].is_number_integer() || !e.contains("moment") ||
                !e["moment"].is_number_integer())
                continue;
            LocalNotification n;
            n.id = e["id"].get<int>();
            n.title = text(e, "title");
            n.body = text(e, "body");
            n.payload = text(e, "payload");
            n.moment = QDateTime::fromMSecsSinceEpoch(e["moment"].get<qint64>(), Qt::UTC);
            if (const auto a = e.find("actions"); a != e.end() && a->is_array())
                for (const auto &b : *a)
                    if (b.is_object()) n.actions << NotificationAction{text(b, "key"), text(b, "label")};
            _entries.insert(n.id, n);
        }
    } catch (const std::exception &) {
        logger().warning(
                QStringLiteral("[NOTIFICATION] The file of scheduled notifications is unreadable; starting empty"));
    }
}

void NotificationSchedule::persist() {
    nlohmann::json list = nlohmann::json::array();
    for (const auto &n : std::as_const(_entries)) {
        nlohmann::json actions = nlohmann::json::array();
        for (const auto &a : n.actions) actions.push_back({{"key", utf8(a.key)}, {"label", utf8(a.label)}});
        list.push_back({{"id", n.id},
                        {"title", utf8(n.title)},
                        {"body", utf8(n.body)},
                        {"payload", utf8(n.payload)},
                        {"moment", n.moment.toMSecsSinceEpoch()},
                        {"actions", actions}});
    }
    const std::string bytes = nlohmann::json{{"scheduled", list}}.dump();
    // The text is made on the caller's thread and copied into the closure, so the writer's thread
    // never touches _entries. A submit may replace one still waiting without loss, since each
    // carries the whole list.
    _writer->submit([bytes] { return QByteArray::fromStdString(bytes); });
}

QCoro::Task<bool> NotificationSchedule::initialize() {
    // A second read could bring back entries removed since, whose write is still waiting. The flag
    // is set before the first wait, so schedule() is accepted while the presenter is still
    // starting.
    if (!_initialized) {
        load();
        _initialized = true;
    }
    _presenterReady = co_await _presenter->initialize();
    // What fell due while the program was not running.
    const bool dropped = dropMissed(Clock::instance().currentMSecsSinceEpoch());
    if (dropped) persist();
    // This runs without a server too: it is also what arms the timer for the loaded entries.
    auto due = fireDue();
    co_await std::move(due);
    co_return bool(_presenterReady); // a copy: a bare member would be moved out
}

QCoro::Task<> NotificationSchedule::schedule(LocalNotification notification) {
    // In a coroutine the exception is kept in the task and reaches the caller when it awaits.
    if (!_initialized) throw NotificationError("the notification layer is not initialised");
    const qint64 now = Clock::instance().currentMSecsSinceEpoch();
    // A moment equal to now is refused as well.
    if (!notification.moment.isValid() || notification.moment.toMSecsSinceEpoch() <= now)
        throw NotificationError("the moment of a notification must be in the future");
    notification.moment = notification.moment.toUTC();
    _entries.insert(notification.id, std::move(notification));
    persist();
    // The new entry may be the earliest, or may replace the one the timer is waiting for.
    arm();
    co_return;
}

QList<PendingNotification> NotificationSchedule::pending() const {
    QList<PendingNotification> out;
    for (const auto &n : _entries) out << PendingNotification{n.id, n.title, n.body, n.payload, n.moment};
    return out;
}

QCoro::Task<> NotificationSchedule::cancel(int id) {
    if (_entries.remove(id)) {
        persist();
        arm();
    }
    // Asked even when no entry was removed: a notification already shown has left _entries but may
    // still be on the desktop.
    if (_presenterReady) {
        auto closing = _presenter->close(id);
        co_await std::move(closing);
    }
}

QCoro::Task<> NotificationSchedule::cancelAll() {
    // The ids are copied before the map is emptied. Closing them matters for an id that was shown
    // earlier and then scheduled again.
    const QList<int> ids = _entries.keys();
    _entries.clear();
    persist();
    arm();
    if (_presenterReady)
        for (int id : ids) {
            auto closing = _presenter->close(id);
            co_await std::move(closing);
        }
}

void NotificationSchedule::recheck() {
    if (!_initialized) return;
    // The coroutine starts at the call and goes on after its task object is dropped, so nobody has
    // to wait for it.
    auto due = fireDue();
    Q_UNUSED(due);
}

bool NotificationSchedule::dropMissed(qint64 now) {
    bool dropped = false;
    for (auto it = _entries.begin(); it != _entries.end();) {
        // The grace is 12 hours: an entry due 13 hours ago goes, one due exactly 12 hours ago
        // stays, and a future one gives a negative difference and stays.
        if (now - it->moment.toMSecsSinceEpoch() > kMissedGraceMs) {
            notificationInfo(QStringLiteral("Missed notification dropped id=%1").arg(it.key()));
            it = _entries.erase(it);
            dropped = true;
        } else {
            ++it;
        }
    }
    return dropped;
}

void NotificationSchedule::watchWakeAndClock(const QDBusConnection &systemBus) {
    // Replacing the parent object deletes the earlier watches with their connections, so a second
    // call does not cause double rechecks.
    _watches = std::make_unique<QObject>();
    auto *sleep = new SleepWatch(systemBus, _watches.get());
    auto *clock = new ClockChangeWatch(_watches.get());
    QObject::connect(sleep, &SleepWatch::resumed, _watches.get(), [this] {
        notificationInfo(QStringLiteral("Resumed from sleep: scheduled notifications rechecked"));
        recheck();
    });
    QObject::connect(clock, &ClockChangeWatch::clockChanged, _watches.get(), [this] {
        notificationInfo(QStringLiteral("The clock was changed: scheduled notifications rechecked"));
        recheck();
    });
}

void NotificationSchedule::arm() {
    if (_timer) _timer->cancel();
    _timer.reset();
    if (_entries.isEmpty()) return;
    qint64 earliest = std::numeric_limits<qint64>::max();
    for (const auto &n : std::as_const(_entries)) earliest = std::min(earliest, n.moment.toMSecsSinceEpoch());
    // An entry due in 3 hours is reached in three waits of one hour, each ending in a recheck; an
    // overdue one gives 0 and fires at once.
    const qint64 wait = std::clamp<qint64>(earliest - Clock::instance().currentMSecsSinceEpoch(), 0, kMaxWaitMs);
    _timer = TimerSource::instance().singleShot(wait, [this, alive = std::weak_ptr<bool>(_alive)] {
        if (alive.expired()) return;
        recheck();
    });
}

QCoro::Task<> NotificationSchedule::fireDue() {
    if (_firing) co_return; // the running round re-arms when it ends
    _firing = true;
    // The weak pointer lives in the coroutine's frame, so it can still be asked after the schedule
    // is destroyed.
    auto alive = std::weak_ptr<bool>(_alive);
    // Clock and entries are read afresh in each turn, because entries may be added or cancelled
    // while a notification is being shown.
    for (;;) {
        const qint64 now = Clock::instance().currentMSecsSinceEpoch();
        if (dropMissed(now)) persist(); // a long sleep: what is long past is not shown
        std::optional<LocalNotification> due;
        // The earliest moment goes first; with equal moments the lower id does, as the map is
        // sorted by id.
        for (const auto &n : std::as_const(_entries))
            if (n.moment.toMSecsSinceEpoch() <= now && (!due || n.moment < due->moment)) due = n;
        if (!due) break;
        // Removed before the wait: a removal afterwards could take away a new entry scheduled
        // meanwhile under the same id. A show that fails is therefore logged and not repeated.
        _entries.remove(due->id);
        persist();
        if (_presenterReady) {
            try {
                auto showing = _presenter->show(*due);
                co_await std::move(showing);
            } catch (const std::exception &e) {
                notificationError(QStringLiteral("Showing notification id=%1 failed").arg(due->id),
                                  QString::fromUtf8(e.what()));
            }
            // The schedule may have been destroyed during the wait; past this point members are
            // used again.
            if (alive.expired()) co_return;
        }
    }
    // Rechecks that came during the round returned at once, so the timer is set anew here from the
    // entries as they now stand.
    _firing = false;
    arm();
}

} // namespace vel
