#pragma once

// Keeps the screen awake while the user records a voice message. On Linux this is the session's
// screen saver service (org.freedesktop.ScreenSaver.Inhibit); without a session bus it does
// nothing. Taking it twice holds one lock; release() lets it go.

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
    ~DbusScreenWakeLock() override { release(); }
    void acquire(const QString &reason) override;
    void release() override;
    bool held() const override { return _held; }

private:
    quint32 _cookie = 0;
    bool _held = false;
};

} // namespace vel
