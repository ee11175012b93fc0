#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <optional>

namespace vel {

// The dates of the rate-us prompt ("reviewFirstShow.key", "reviewSecondShow.key").
class RateUsStorage {
public:
    virtual ~RateUsStorage() = default;
    // When neither date is stored, the first is set a week from now.
    virtual QCoro::Task<> setup() = 0;
    // None when absent; a stored text that is no date fails with a FormatError.
    virtual std::optional<QDateTime> getReviewFirstShow() const = 0;
    virtual std::optional<QDateTime> getReviewSecondShow() const = 0;
    virtual void setReviewFirstShow(const QDateTime &date) = 0;
};

} // namespace vel
