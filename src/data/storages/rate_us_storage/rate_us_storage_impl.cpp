/*
 * Stores the two rate-us dates as text under separate preferences keys, and both getters share one
 * parser.
 */
#include "data/storages/rate_us_storage/rate_us_storage_impl.h"

#include "core/errors/errors.h"
#include "core/utils/clock/clock.h"
#include "data/storages/add_task_storage/add_task_storage.h"

namespace vel {

QCoro::Task<> RateUsStorageImpl::setup() {
    // One stored date is enough to stop here, so repeated calls do not push the first date back.
    if (_prefs->contains(firstKey) || _prefs->contains(secondKey)) co_return;
    // 604800 seconds are 7 × 86400: a first run on 1 March gives 8 March.
    co_await _prefs->setString(firstKey, draftDateText(Clock::instance().now().addSecs(604800)));
}

std::optional<QDateTime> RateUsStorageImpl::read(const QString &key) const {
    const auto text = _prefs->getString(key);
    if (!text) return std::nullopt;
    auto parsed = parseDraftDate(*text);
    // The message names the key and leaves out the stored text.
    if (!parsed) throw FormatError(QStringLiteral("Invalid date format: ") + key);
    return parsed;
}

std::optional<QDateTime> RateUsStorageImpl::getReviewFirstShow() const { return read(firstKey); }
std::optional<QDateTime> RateUsStorageImpl::getReviewSecondShow() const { return read(secondKey); }

void RateUsStorageImpl::setReviewFirstShow(const QDateTime &date) { _prefs->setString(firstKey, draftDateText(date)); }

} // namespace vel
