#include "data/services/feedback_service/feedback_service_impl.h"

#include "core/errors/errors.h"
#include "core/utils/logger/logger.h"

namespace vel {

namespace {
// The wall-clock fields of a date read as if they were UTC, whole seconds.
qint64 customMillisecondsSinceEpoch(const QDateTime &dt) {
    const QTime t = dt.time();
    return QDateTime(dt.date(), QTime(t.hour(), t.minute(), t.second()), Qt::UTC).toMSecsSinceEpoch();
}
} // namespace

qint64 FeedbackServiceImpl::getCreatedTasksCount() const { return _prefs->getInt(countKey).value_or(0); }

QCoro::Task<> FeedbackServiceImpl::store(QCoro::Task<bool> write, const QString &failure) {
    std::exception_ptr error;
    try {
        // A refused write is a failure too, not a silent success.
        if (!co_await std::move(write)) throw PlatformError(QStringLiteral("Preferences write refused"));
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        logger().error(failure);
        std::rethrow_exception(error);
    }
}

QCoro::Task<qint64> FeedbackServiceImpl::incrementCreatedTasksCount() {
    const qint64 next = std::min<qint64>(getCreatedTasksCount() + 1, 20);
    co_await store(_prefs->setInt(countKey, next),
                   QStringLiteral("[FeedbackService.incrementCreatedTasksCount] failed to increment count"));
    co_return next;
}

std::optional<QDateTime> FeedbackServiceImpl::getLastHiddenAt() const {
    const auto ms = _prefs->getInt(hiddenAtKey);
    if (!ms) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::LocalTime);
}

QCoro::Task<> FeedbackServiceImpl::setLastHiddenAt(const QDateTime &date) {
    co_await store(_prefs->setInt(hiddenAtKey, customMillisecondsSinceEpoch(date)),
                   QStringLiteral("[FeedbackService.setLastHiddenAt] failed to save hidden timestamp"));
}

bool FeedbackServiceImpl::isFeedbackSent() const { return _prefs->getBool(sentKey).value_or(false); }

QCoro::Task<> FeedbackServiceImpl::setFeedbackSent() {
    co_await store(_prefs->setBool(sentKey, true),
                   QStringLiteral("[FeedbackService.setFeedbackSent] failed to mark feedback as sent"));
}

bool FeedbackServiceImpl::isEligibleNewUser() const { return _prefs->getBool(eligibleKey).value_or(false); }

QCoro::Task<> FeedbackServiceImpl::setEligibleNewUser(bool eligible) {
    co_await store(_prefs->setBool(eligibleKey, eligible),
                   QStringLiteral("[FeedbackService.setEligibleNewUser] failed to update eligibility"));
}

} // namespace vel
