/*
 * Keeps two positions for a course, the step shown and the furthest one opened, and stores just
 * the furthest. init() comes first: it turns the stored number into both positions and ends the
 * loading state. From then on nextStep() writes the new furthest step and moves only once that
 * write has succeeded, while goToStep() moves within what is already open and writes nothing. A
 * successful move emits the new state and then reports the step shown.
 */
#include "domain/cubit/training/course_progress_cubit.h"

#include "core/errors/error_text.h"
#include "core/utils/logger/logger.h"
#include "domain/cubit/training/usage_events.h"
#include "domain/stream/event_buses.h"
#include "platform/preferences/preferences_store.h"

#include <algorithm>
#include <stdexcept>

namespace vel {

QString CourseProgressState::toString() const {
    return QStringLiteral("CourseProgressState(currentStepIndex: %1, totalSteps: %2, maxAvailableStepIndex: %3, "
                          "isLoading: %4)")
            .arg(currentStepIndex)
            .arg(totalSteps)
            .arg(maxAvailableStepIndex)
            .arg(isLoading ? QStringLiteral("true") : QStringLiteral("false"));
}

CourseProgressCubit::CourseProgressCubit(Course course, std::shared_ptr<PreferencesStore> prefs, UsageEvents &events,
                                         int totalSteps)
    : state::Cubit<CourseProgressState>(CourseProgressState{0, totalSteps, 0, true}), _course(std::move(course)),
      _prefs(std::move(prefs)), _events(events) {}

// Maps any index to a step that can be shown, 0 to n - 1. The n < 1 test also protects std::clamp,
// whose behaviour is undefined when the upper bound is below the lower one.
int CourseProgressCubit::clampStep(int index) const {
    const int n = state().totalSteps;
    return n < 1 ? 0 : std::clamp(index, 0, n - 1);
}

// Allows one value more than clampStep(): n itself, which marks the course as finished. With 5
// steps, 7 becomes 5 here but 4 there.
int CourseProgressCubit::clampFurthest(int index) const {
    const int n = state().totalSteps;
    return n < 1 ? 0 : std::clamp(index, 0, n);
}

void CourseProgressCubit::report(int index) {
    // Event numbers start at 1, so index 0 sends the prefix plus "1". The range test drops the
    // index 0 that a course without steps yields.
    if (index >= 0 && index < state().totalSteps)
        _events.reportEventOnce(_course.eventPrefix + QString::number(index + 1));
}

QCoro::Task<> CourseProgressCubit::init() {
    // This copy lives in the coroutine frame and outlasts the cubit; after a co_await it is read
    // before any member is touched.
    const auto alive = lifetime();
    const int n = state().totalSteps;
    if (!_course.education) logger().debug(QStringLiteral("[LifeStrategyCubit.init] start totalSteps=%1").arg(n));
    try {
        const qint64 saved = _prefs->getInt(_course.maxStepKey).value_or(0);
        // Limited while still 64 bits wide, so a huge stored number can't wrap when narrowed to
        // int.
        const int savedInt = int(std::clamp<qint64>(saved, -1'000'000, 1'000'000));
        const int current = clampStep(savedInt);
        // Standing on the last step counts as finished. With 5 steps, a stored 4 gives current 4
        // and furthest 5, which is written back; a stored 5 gives the same pair without a write.
        const int furthest = (n > 0 && current == n - 1) ? n : clampFurthest(savedInt);
        if (furthest != saved) {
            auto write = _prefs->setInt(_course.maxStepKey, clampFurthest(furthest));
            // A write that returns false becomes an exception, so both kinds of failure end in the
            // catch below.
            if (!co_await std::move(write)) throw std::runtime_error("the course progress was not stored");
            if (!*alive) co_return;
        }
        CourseProgressState s = state();
        s.currentStepIndex = current;
        s.maxAvailableStepIndex = furthest;
        s.isLoading = false;
        emit(s);
        if (!_course.education)
            logger().debug(QStringLiteral("[LifeStrategyCubit.init] ready currentStepIndex=%1 maxAvailableStepIndex=%2")
                                   .arg(current)
                                   .arg(furthest));
        report(current);
    } catch (const std::exception &e) {
        if (!*alive) co_return;
        if (_course.education) throw;
        logger().error(QStringLiteral("[LifeStrategyCubit.init] failed"), errorText(e));
        CourseProgressState s = state();
        s.isLoading = false;
        emit(s);
    }
}

QCoro::Task<> CourseProgressCubit::nextStep() {
    const auto alive = lifetime();
    const CourseProgressState before = state();
    const int n = before.totalSteps;
    if (!_course.education)
        logger().debug(QStringLiteral("[LifeStrategyCubit.nextStep] currentStepIndex=%1").arg(before.currentStepIndex));
    if (n < 1 || before.currentStepIndex >= n - 1) {
        if (!_course.education)
            logger().warning(QStringLiteral("[LifeStrategyCubit.nextStep] skip because current step is last"));
        co_return;
    }
    const int next = clampStep(before.currentStepIndex + 1);
    const int reached = next == n - 1 ? n : next;
    // The maximum keeps progress after the user went back: from step 1 with furthest 4, next is 2
    // and 4 stays. From step 3 of 5, next is 4 and furthest becomes 5.
    const int furthest = std::max(reached, before.maxAvailableStepIndex);
    try {
        auto write = _prefs->setInt(_course.maxStepKey, clampFurthest(furthest));
        if (!co_await std::move(write)) throw std::runtime_error("the course progress was not stored");
        if (!*alive) co_return;
    } catch (const std::exception &e) {
        if (!*alive) co_return;
        if (_course.education) throw;
        logger().error(QStringLiteral("[LifeStrategyCubit.nextStep] failed"), errorText(e));
        co_return;
    }
    if (_course.education) EducationEventBus::instance().fire<EducationProgressUpdatedEvent>();
    // Read again after the wait, so the older copy doesn't overwrite the fields this method leaves
    // alone.
    CourseProgressState s = state();
    s.currentStepIndex = next;
    s.maxAvailableStepIndex = furthest;
    emit(s);
    if (!_course.education)
        logger().debug(QStringLiteral("[LifeStrategyCubit.nextStep] moved nextIndex=%1 maxAvailableStepIndex=%2")
                               .arg(next)
                               .arg(furthest));
    report(next);
}

void CourseProgressCubit::goToStep(int index) {
    CourseProgressState s = state();
    if (!_course.education)
        logger().debug(QStringLiteral("[LifeStrategyCubit.goToStep] requestedIndex=%1 currentStepIndex=%2 "
                                      "maxAvailableStepIndex=%3")
                               .arg(index)
                               .arg(s.currentStepIndex)
                               .arg(s.maxAvailableStepIndex));
    if (s.totalSteps < 1) {
        s.currentStepIndex = 0;
        emit(s);
        return;
    }
    // Clamped before the comparisons: previousStep() on step 0 passes -1, which becomes 0 and ends
    // as no move.
    const int target = clampStep(index);
    if (target > s.maxAvailableStepIndex) {
        if (!_course.education)
            logger().warning(
                    QStringLiteral("[LifeStrategyCubit.goToStep] locked step requestedIndex=%1 clampedIndex=%2")
                            .arg(index)
                            .arg(target));
        return;
    }
    if (target == s.currentStepIndex) return;
    s.currentStepIndex = target;
    emit(s);
    report(target);
}

} // namespace vel
