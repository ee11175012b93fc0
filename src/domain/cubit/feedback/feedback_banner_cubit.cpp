/*
 * The invitation flag is worked out from the service's stored answers, its count of created tasks
 * and the age of the account. initialize() computes it from scratch, registerCreatedTask() moves
 * the count on and watches for the threshold, and hideFeedback() and feedbackSent() switch it off
 * once their store has finished. The flag starts as true without consulting the service, so
 * initialize() has to run before it reflects the stored data.
 */
#include "domain/cubit/feedback/feedback_banner_cubit.h"

#include "core/helpers/user_info.h"
#include "core/utils/clock/clock.h"
#include "data/services/feedback_service/feedback_service.h"
#include "domain/services/profile_phone_prompt_service/registration_date.h"

namespace vel {

QString FeedbackBannerState::toString() const {
    return QStringLiteral("FeedbackBannerState(canShowFeedback: %1)")
            .arg(canShowFeedback ? QStringLiteral("true") : QStringLiteral("false"));
}

FeedbackBannerCubit::FeedbackBannerCubit(FeedbackService &service, RegistrationDate registrationDate)
    : state::Cubit<FeedbackBannerState>(FeedbackBannerState{true}), _service(service),
      _registrationDate(std::move(registrationDate)) {
    if (!_registrationDate) _registrationDate = [] { return parseRegistrationDate(UserInfo::getRegistrationDate()); };
}

FeedbackBannerCubit::~FeedbackBannerCubit() { *_alive = false; }

qint64 FeedbackBannerCubit::daysSinceRegistration() const {
    const std::optional<QDateTime> since = _registrationDate();
    if (!since || !since->isValid()) return 0;
    const qint64 ms = Clock::instance().currentMSecsSinceEpoch() - since->toMSecsSinceEpoch();
    // Division drops the part day, so 6 days and 23 hours count as 6, still below the threshold.
    return ms <= 0 ? 0 : ms / (24LL * 3600 * 1000);
}

// Eligible, not answered, never hidden.
bool FeedbackBannerCubit::open() const {
    return _service.isEligibleNewUser() && !_service.isFeedbackSent() && !_service.getLastHiddenAt();
}

void FeedbackBannerCubit::initialize() {
    const bool due = _service.getCreatedTasksCount() > kTasksThreshold - 1 || daysSinceRegistration() >= kDaysThreshold;
    emit(FeedbackBannerState{open() && due});
}

QCoro::Task<bool> FeedbackBannerCubit::registerCreatedTask() {
    if (!open()) {
        emit(FeedbackBannerState{false});
        co_return false;
    }
    // Read before the increment so that the crossing can be seen: 19 to 20 reports true, while 20
    // to 21 falls through to initialize() and reports false.
    const qint64 before = _service.getCreatedTasksCount();
    // The local copy keeps the flag readable even if the cubit is destroyed during the wait; it is
    // checked before a member is touched again.
    auto alive = _alive;
    auto increment = _service.incrementCreatedTasksCount();
    const qint64 after = co_await std::move(increment);
    if (!*alive) co_return false;
    if (before < kTasksThreshold && after > kTasksThreshold - 1) {
        emit(FeedbackBannerState{true});
        co_return true;
    }
    initialize();
    co_return false;
}

QCoro::Task<> FeedbackBannerCubit::hideFeedback() {
    auto alive = _alive;
    auto store = _service.setLastHiddenAt(Clock::instance().now());
    co_await std::move(store);
    if (!*alive) co_return;
    emit(FeedbackBannerState{false});
}

QCoro::Task<> FeedbackBannerCubit::feedbackSent() {
    auto alive = _alive;
    auto store = _service.setFeedbackSent();
    co_await std::move(store);
    if (!*alive) co_return;
    emit(FeedbackBannerState{false});
}

} // namespace vel
