/*
 * Runs the widget updater over a settings service kept in a temporary preferences file and catches
 * its tile writes in memory. The test changes the language and the shown project through the
 * shared settings object, then reads the outcome from the updater or from the tile map. Each step
 * starts from the state the last one left, so their order matters.
 */
#include "data/services/settings_service/settings_service_impl.h"
#include "data/services/tasklist_widget_updater/tasklist_widget_updater_impl.h"
#include "platform/preferences/json_preferences_store.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <map>

using namespace vel;

namespace {

class RecordingTiles final : public TileStore {
public:
    // A second write under the same key replaces the first, so the map shows the latest JSON of
    // each tile.
    void write(const QString &key, const QString &json) override { values[key] = json; }
    std::map<QString, QString> values;
};

TEST(TasklistWidgetUpdater, FollowsTheShownProjectAndTitlesInTheTileLanguage) {
    test::TempEnv env;
    auto prefs = std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
    auto settings = std::make_shared<SettingsServiceImpl>(prefs);
    auto tiles = std::make_shared<RecordingTiles>();
    TasklistWidgetUpdaterImpl updater(settings, tiles);
    vel::test::waitFor(
            settings->updateParameter(SettingsArgument::language, SettingValue(QStringLiteral("ru")), false));
    const TaskListWidgetTypeData shown{TaskListWidgetType::project, QStringLiteral("P1"), QStringLiteral("Old")};
    vel::test::waitFor(settings->updateParameter(SettingsArgument::tasklistWidgetType, SettingValue(shown), false));

    // P2 is not the shown project, so neither the stored choice nor a tile may change.
    vel::test::waitFor(updater.updateWidgetFromProjectRenamed(QStringLiteral("P2"), QStringLiteral("Other")));
    EXPECT_EQ(vel::test::waitFor(updater.getWidgetTypeData()), shown);
    EXPECT_TRUE(tiles->values.empty());
    vel::test::waitFor(updater.updateWidgetFromProjectRenamed(QStringLiteral("P1"), QStringLiteral("New")));
    EXPECT_EQ(vel::test::waitFor(updater.getWidgetTypeData()).name, QStringLiteral("New"));
    // Removing the shown project falls back to today, with the title in Russian and no uid left
    // over.
    vel::test::waitFor(updater.updateWidgetFromProjectRemoved(QStringLiteral("P1")));
    const auto today = vel::test::waitFor(updater.getWidgetTypeData());
    EXPECT_EQ(today.type, TaskListWidgetType::today);
    EXPECT_EQ(today.name, QStringLiteral("Сегодня"));
    EXPECT_FALSE(today.uid.has_value());
    EXPECT_TRUE(tiles->values[TasklistWidgetUpdaterImpl::kWidgetTasksType].contains(QStringLiteral("\"type\":1")));

    // A language given by name works like a code, while "de" further down gets the English title.
    vel::test::waitFor(
            settings->updateParameter(SettingsArgument::language, SettingValue(QStringLiteral("portuguese")), false));
    vel::test::waitFor(updater.updateCreateWidgetType(1));
    EXPECT_TRUE(
            tiles->values[TasklistWidgetUpdaterImpl::kCreateWidgetType].contains(QStringLiteral("Caixa de entrada")));
    vel::test::waitFor(
            settings->updateParameter(SettingsArgument::language, SettingValue(QStringLiteral("de")), false));
    vel::test::waitFor(updater.updateCreateWidgetType(0));
    EXPECT_TRUE(tiles->values[TasklistWidgetUpdaterImpl::kCreateWidgetType].contains(QStringLiteral("Today")));
}

} // namespace
