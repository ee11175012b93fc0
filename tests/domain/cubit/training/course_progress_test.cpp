// The course progress of "Start with Velora" and "Life strategy": the stored furthest step is
// repaired on opening, never goes down, and a step beyond it cannot be opened.
#include "domain/cubit/training/course_progress_cubit.h"
#include "domain/cubit/training/usage_events.h"
#include "platform/preferences/json_preferences_store.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::test;

namespace course_progress_test {

// Checks how a course cubit reconciles the stored furthest step with the number of steps, over a
// preferences file in a temporary place. A test writes the key, builds the cubit and waits for
// init(), which reads and repairs the value, before it moves between steps. Indexes count from 0,
// so nine steps end at index 8, while a stored 9 marks the completed course.
class RecordingEvents final : public UsageEvents {
public:
    QStringList names;
    // Keeps repeats too, so the list shows exactly what the cubit sent.
    void reportEventOnce(const QString &name) override { names << name; }
};

class CourseProgress : public ::testing::Test {
protected:
    // Declared before prefs, whose initializer asks it for the path.
    TempEnv env;
    std::shared_ptr<JsonPreferencesStore> prefs =
            std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
    RecordingEvents events;
};

TEST_F(CourseProgress, TheStoredStepIsRepairedOnOpening) {
    const struct {
        std::optional<qint64> stored;
        int shown, furthest;
        std::optional<qint64> storedAfter;
    } cases[] = {
            {std::nullopt, 0, 0, std::nullopt}, {4, 4, 4, 4}, {8, 8, 9, 9}, {9, 8, 9, 9}, {25, 8, 9, 9}, {-3, 0, 0, 0}};
    for (const auto &c : cases) {
        // The rows share one store, so a value left by the row before has to go first.
        prefs->remove(EducationCubit::kMaxStepKey);
        if (c.stored) vel::test::waitFor(prefs->setInt(EducationCubit::kMaxStepKey, *c.stored));
        EducationCubit cubit(prefs, events, 9);
        vel::test::waitFor(cubit.init());
        // -100 marks the row with nothing stored.
        SCOPED_TRACE(c.stored.value_or(-100));
        EXPECT_FALSE(cubit.state().isLoading);
        EXPECT_EQ(cubit.state().currentStepIndex, c.shown);
        EXPECT_EQ(cubit.state().maxAvailableStepIndex, c.furthest);
        EXPECT_EQ(prefs->getInt(EducationCubit::kMaxStepKey), c.storedAfter);
    }
}

TEST_F(CourseProgress, StepsBeyondTheFurthestAreIgnoredAndTheLastStepStoresTheCount) {
    vel::test::waitFor(prefs->setInt(EducationCubit::kMaxStepKey, 4));
    EducationCubit cubit(prefs, events, 9);
    vel::test::waitFor(cubit.init());
    cubit.goToStep(7);
    EXPECT_EQ(cubit.state().currentStepIndex, 4) << "beyond the reached step";
    cubit.goToStep(2);
    EXPECT_EQ(cubit.state().currentStepIndex, 2);
    vel::test::waitFor(cubit.nextStep());
    EXPECT_EQ(cubit.state().currentStepIndex, 3);
    EXPECT_EQ(cubit.state().maxAvailableStepIndex, 4) << "going on below the furthest step keeps it";
    // Still ignored, as the furthest step is 4. From there four steps lead to 8, the last index,
    // and 9 is stored.
    cubit.goToStep(7);
    cubit.goToStep(4);
    for (int i = 0; i < 4; ++i) vel::test::waitFor(cubit.nextStep());
    EXPECT_EQ(cubit.state().currentStepIndex, 8);
    EXPECT_EQ(prefs->getInt(EducationCubit::kMaxStepKey), 9) << "reaching the last step completes the course";
    vel::test::waitFor(cubit.nextStep());
    EXPECT_EQ(cubit.state().currentStepIndex, 8);
    cubit.goToStep(0);
    cubit.previousStep();
    EXPECT_EQ(cubit.state().currentStepIndex, 0);
    // Event names count from 1, so index 8 reports step 9.
    EXPECT_TRUE(events.names.contains(QStringLiteral("study_step_9")));
}

// Of three steps, index 2 is the last, so opening the course already stores 3.
TEST_F(CourseProgress, TheLifeStrategyCourseKeepsItsOwnKey) {
    vel::test::waitFor(prefs->setInt(LifeStrategyCubit::kMaxStepKey, 2));
    LifeStrategyCubit cubit(prefs, events, 3);
    vel::test::waitFor(cubit.init());
    EXPECT_EQ(cubit.state().currentStepIndex, 2);
    EXPECT_EQ(prefs->getInt(LifeStrategyCubit::kMaxStepKey), 3);
    EXPECT_FALSE(prefs->contains(EducationCubit::kMaxStepKey));
    EXPECT_EQ(events.names.value(0), QStringLiteral("life_strategy_step_3"));
}

} // namespace course_progress_test
