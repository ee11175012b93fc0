#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>

namespace vel {

// The answer to one sent feedback message.
struct FeedbackResponse {
    bool success = false;
    QString statusMessage;
};

// The feedback banner's counters and flags, and the sending of one feedback message.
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
    // Posts one message to the integrations server; an answer outside 200 to 299 and transport
    // failures throw.
    virtual QCoro::Task<FeedbackResponse> sendFeedback(QString comment, QString client, int rating,
                                                       QString registrationDate, QString email, QString name) = 0;
};

} // namespace vel
