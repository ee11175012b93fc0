#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <optional>

namespace vel {

// The feedback banner's counters and flags. Sending the feedback message itself joins this
// interface with the integration clients.
class FeedbackService {
public:
    virtual ~FeedbackService() = default;
    virtual qint64 getCreatedTasksCount() const = 0;
    // Count plus one, never past 20; the new count once stored.
    virtual QCoro::Task<qint64> incrementCreatedTasksCount() = 0;
    virtual bool isCreatedTasksThresholdReached() const = 0;
    virtual std::optional<QDateTime> getLastHiddenAt() const = 0;
    virtual QCoro::Task<> setLastHiddenAt(const QDateTime &date) = 0;
    virtual bool isFeedbackSent() const = 0;
    virtual QCoro::Task<> setFeedbackSent() = 0;
    virtual bool isEligibleNewUser() const = 0;
    virtual QCoro::Task<> setEligibleNewUser(bool eligible) = 0;
};

} // namespace vel
