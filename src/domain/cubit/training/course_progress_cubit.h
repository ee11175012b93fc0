#pragma once

// The progress of a step-by-step training course: the step on screen and the furthest step
// reached. The furthest step survives restarts in the preferences store; each visit opens the
// course at the furthest step. It equals the number of steps once the last one was reached.
// EducationCubit ("Start with Velora") lets a failed preference write reach its caller;
// LifeStrategyCubit logs it and stays where it was.

#include "state/cubit.h"

#include <QCoroTask>
#include <QString>
#include <memory>

namespace vel {

class PreferencesStore;
class UsageEvents;

struct CourseProgressState {
    int currentStepIndex = 0;
    int totalSteps = 0;
    int maxAvailableStepIndex = 0;
    bool isLoading = true;

    bool operator==(const CourseProgressState &) const = default;
    QString toString() const;
};

class CourseProgressCubit : public state::Cubit<CourseProgressState> {
public:
    struct Course {
        QString maxStepKey;  // the stored furthest step
        QString eventPrefix; // usage event of a shown step: prefix + step number
        bool education = false;
    };
    CourseProgressCubit(Course course, std::shared_ptr<PreferencesStore> prefs, UsageEvents &events, int totalSteps);

    QCoro::Task<> init();
    QCoro::Task<> nextStep();
    void previousStep() { goToStep(state().currentStepIndex - 1); }
    // Opens a reached step; a step beyond the furthest one, or the one on screen, is ignored.
    void goToStep(int index);

    int clampStep(int index) const;
    int clampFurthest(int index) const;

private:
    void report(int index);
    Course _course;
    std::shared_ptr<PreferencesStore> _prefs;
    UsageEvents &_events;
};

class EducationCubit final : public CourseProgressCubit {
public:
    static inline const QString kMaxStepKey = QStringLiteral("education_max_available_step_index");
    static inline const QString kThirdSubstepKey = QStringLiteral("education_step_third_substep_index");
    static inline const QString kFifthSubstepKey = QStringLiteral("education_step_fifth_substep_index");
    EducationCubit(std::shared_ptr<PreferencesStore> prefs, UsageEvents &events, int totalSteps)
        : CourseProgressCubit({kMaxStepKey, QStringLiteral("study_step_"), true}, std::move(prefs), events,
                              totalSteps) {}
};

class LifeStrategyCubit final : public CourseProgressCubit {
public:
    static inline const QString kMaxStepKey = QStringLiteral("life_strategy_max_available_step_index");
    LifeStrategyCubit(std::shared_ptr<PreferencesStore> prefs, UsageEvents &events, int totalSteps)
        : CourseProgressCubit({kMaxStepKey, QStringLiteral("life_strategy_step_"), false}, std::move(prefs), events,
                              totalSteps) {}
};

} // namespace vel
