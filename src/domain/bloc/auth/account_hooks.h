#pragma once

// The few outside parts that ending an account needs and that live elsewhere: the reminder
// scheduler, the change-signal listener, the push-token registry and the home-screen tile. Each
// is a small interface so that the holder can be built and tested before those parts land.

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace vel {

// Cancels every reminder of the account that signs out.
class AccountReminders {
public:
    virtual ~AccountReminders() = default;
    virtual QCoro::Task<> cancelAccountNotifications() = 0;
};

// The change-signal listener: endAccount stops it and suspends the account's sync work; start
// resumes the account and reconnects.
class AccountSignalListener {
public:
    virtual ~AccountSignalListener() = default;
    virtual QCoro::Task<> endAccount() = 0;
    virtual QCoro::Task<> start() = 0;
};

// Push-token registration with the maker's servers. The desktop platform gives no token, so
// both calls do nothing unless a platform token exists.
class PushTokens {
public:
    virtual ~PushTokens() = default;
    virtual QCoro::Task<std::optional<QString>> platformToken() = 0;
    virtual QCoro::Task<> registerPlatformToken(QString login, QString sessionId, QString source, QString userUid) = 0;
    virtual QCoro::Task<> removingPlatformToken(QString token) = 0;
};

} // namespace vel
