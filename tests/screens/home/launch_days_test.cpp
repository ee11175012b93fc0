/*
 * Checks which event, if any, belongs to the time passed since the first launch, and that the
 * reporting uses the launch date kept in the settings. The first test calls launchDayEvent with
 * plain dates. The second goes through a real settings service over a temporary file, with an
 * analytics object that writes down what it is asked to report.
 */
#include "screens/home/launch_days.h"

#include "data/services/settings_service/settings_service_impl.h"
#include "domain/bloc/main/main_bloc.h"
#include "platform/preferences/json_preferences_store.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace launch_days_test {
using namespace vel;

const QDateTime kLaunch(QDate(2026, 3, 2), QTime(9, 30));

TEST(LaunchDays, TheFirstWeeksDaysEachHaveTheirEvent) {
    struct Case {
        qint64 secondsAfter;
        const char *event; // nullptr: none
    };
    // Whole days are counted from the moment of launch, not from midnight: 86399 seconds later it
    // is 09:29:59 on the next date and there is still no event. The names count the launch day as
    // the first, so one day passed gives "open_2days".
    const Case cases[] = {
            {0, nullptr},
            {86400 - 1, nullptr},  // not yet a whole day
            {86400, "open_2days"}, // one whole day
            {2 * 86400 + 3600, "open_3days"},
            {3 * 86400, "open_4days"},
            {4 * 86400, nullptr},
            {5 * 86400 + 86399, nullptr},
            {6 * 86400, "open_7days"},
            {7 * 86400, nullptr},
            {-86400, nullptr}, // a launch date in the future
    };
    for (const Case &c : cases) {
        const auto event = launchDayEvent(kLaunch, kLaunch.addSecs(c.secondsAfter));
        EXPECT_EQ(event.value_or(QString()), QString::fromLatin1(c.event ? c.event : "")) << c.secondsAfter;
    }
    // Two days lie between these dates, which would otherwise give "open_3days".
    EXPECT_FALSE(launchDayEvent(QDateTime(QDate(1900, 1, 1), QTime(0, 0)), QDateTime(QDate(1900, 1, 3), QTime(0, 0))))
            << "the year 1900 means no launch date is recorded";
}

// Keeps repeated names too, so a second report would show up in the list.
struct RecordingAnalytics final : MainAnalytics {
    QStringList reported;
    void reportOnce(const QString &eventName) override { reported << eventName; }
};

TEST(LaunchDays, TheStoredLaunchDateDecidesWhatIsReported) {
    test::TempEnv env;
    auto prefs = std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
    SettingsServiceImpl settings(prefs);
    RecordingAnalytics analytics;
    reportLaunchDay(settings, analytics, kLaunch.addDays(6));
    EXPECT_TRUE(analytics.reported.isEmpty()) << "no launch date recorded";
    // The date must be stored before the next call reads it, hence the wait.
    test::waitFor(settings.updateParameter(SettingsArgument::launchDate, kLaunch, false));
    reportLaunchDay(settings, analytics, kLaunch.addDays(6));
    // Five days passed has no event, so the list keeps its single entry.
    reportLaunchDay(settings, analytics, kLaunch.addDays(5));
    EXPECT_EQ(analytics.reported, QStringList{QStringLiteral("open_7days")});
}

} // namespace launch_days_test
