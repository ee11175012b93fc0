#pragma once

// Keeps the screen awake while the user records a voice message or speaks a task. On Linux this
// is the session's screen saver service (org.freedesktop.ScreenSaver.Inhibit), asked without
// waiting for its answer; without a session bus or without the service the lock still counts as
// taken (with a warning in the log), the screen may then go dark. Taking it twice holds one
// lock; release() lets it go, also when the service answers only afterwards.

#include <QDBusConnection>
#include <QString>
#include <memory>

namespace vel {

class ScreenWakeLock {
public:
    virtual ~ScreenWakeLock() = default;
    virtual void acquire(const QString &reason) = 0;
    virtual void release() = 0;
    virtual bool held() const = 0;
};

class DbusScreenWakeLock final : public ScreenWakeLock {
public:
    DbusScreenWakeLock();                                // the session bus
    explicit DbusScreenWakeLock(const QDBusConnection &bus);
    ~DbusScreenWakeLock() override;
    void acquire(const QString &reason) override;
    void release() override;
    bool held() const override { return _held; }
    // The service's cookie for the lock held now; 0 before its answer or without the service.
    quint32 cookie() const { return _cookie; }

private:
    QDBusConnection _bus;
    quint32 _cookie = 0;
    bool _held = false;
    int _taking = 0; // counts the acquires: an answer for an older one is let go at once
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
