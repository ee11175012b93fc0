// Pictures of the Training tab on a signed-in account: the navigator with the course, each of
// the nine course steps, the life-strategy course, productivity, the task wizard and its picker,
// and both video course pages, light and dark, English and Russian:
// <VELORA_SCREENS_DIR or build/screens/kit>/training_<name>_<look>_<lang>.png.
#include "features/walker/walker_world.h"

#include "core/l10n/app_localizations.h"
#include "core/theme/theme_manager.h"
#include "platform/preferences/preferences_store.h"
#include "screens/home/home_root_screen.h"
#include "screens/training/training_navigator.h"
#include "support/render.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QPushButton>
#include <gtest/gtest.h>

namespace vel::test::walker {
namespace training_pictures_test {
namespace {

// Several widgets may share an object name, and findChildren also returns hidden ones, so the
// first visible match is taken. Null means none is showing yet, which lets callers poll with it.
QPushButton *visibleButton(QWidget *root, const QString &name) {
    for (auto *b : root->findChildren<QPushButton *>(name))
        if (b->isVisible()) return b;
    return nullptr;
}

// Runs four passes, one for each look and language, with a new world in each. A pass saves 15
// pictures: the navigator, eight rows, five sections and the task picker.
TEST(ScreensTraining, NavigatorCourseStepsAndSections) {
    for (const bool dark : {false, true})
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            // The lambda is kept by a singleton that outlives this iteration, so it captures the
            // flag by value.
            ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
            WalkerWorld world;
            ScopedLanguage language(lang);
            ASSERT_TRUE(world.signIn());
            // Every step of the course is open: the course shows its last step first.
            vel::test::waitFor(world.prefs->setInt(QStringLiteral("education_max_available_step_index"), 9));
            world.openHome(HomeRootScreen::training);
            // A new QImage has undefined pixels, hence the transparent fill before rendering. A
            // failed save is only an EXPECT, so the remaining pictures are still taken.
            auto shot = [&](const QString &name) {
                pump(400);
                QImage image(world.window->size(), QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                world.window->render(&image);
                const QString path = QStringLiteral("%1/training_%2_%3_%4.png")
                                             .arg(kitScreensDir(), name,
                                                  dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
                EXPECT_TRUE(image.save(path)) << path.toStdString();
            };
            training::DesktopTrainingNavigator *nav = nullptr;
            // The lookup is repeated on every poll and stores its result in nav. The && keeps
            // opened() from being called while the navigator is still null.
            ASSERT_TRUE(waitUntil(
                    [&] { return (nav = world.window->findChild<training::DesktopTrainingNavigator *>()) && nav->opened(); },
                    5000));
            shot(QStringLiteral("navigator"));
            // Row names count from 0 and picture names from 1: TrainingContentsRow0 gives step1,
            // TrainingContentsRow7 gives step8.
            for (int i = 0; i < 8; ++i) {
                QPushButton *row = nullptr;
                ASSERT_TRUE(waitUntil([&] {
                    row = visibleButton(world.window.get(), QStringLiteral("TrainingContentsRow%1").arg(i));
                    return row && row->isEnabled();
                }, 5000)) << i;
                row->click();
                pump(300);
                shot(QStringLiteral("step%1").arg(i + 1));
            }
            const std::pair<const char *, const char *> sections[] = {
                    {"/life_strategy_screen", "life_strategy"}, {"/productivity", "productivity"},
                    {"/task_master_screen", "task_master"},     {"/business-in-remote", "video_course"},
                    {"/upgrade-course", "upgrade_course"}};
            for (const auto &[route, name] : sections) {
                nav->openSection(QString::fromLatin1(route));
                // Both conditions matter: the route must have changed and loading must have ended,
                // or the picture could show an unfinished page.
                ASSERT_TRUE(waitUntil([&] { return nav->currentRoute() == QLatin1String(route) && !nav->busy(); },
                                      5000));
                shot(QString::fromLatin1(name));
                // Only this section gets a second picture, taken after a category card and then a
                // row have been clicked.
                if (QLatin1String(route) == QLatin1String("/task_master_screen")) {
                    QPushButton *card = visibleButton(world.window.get(), QStringLiteral("TaskMasterCategoryCard"));
                    ASSERT_NE(card, nullptr);
                    card->click();
                    pump(300);
                    QList<QAbstractButton *> names;
                    ASSERT_TRUE(waitUntil([&] {
                        names = world.window->findChildren<QAbstractButton *>(QStringLiteral("TaskMasterRow"));
                        // Waiting for at least three rows guarantees that names[1], the second
                        // one, exists.
                        return names.size() > 2;
                    }));
                    names[1]->click();
                    pump(200);
                    shot(QStringLiteral("task_master_picker"));
                    world.window->key(Qt::Key_Escape);
                    pump(300);
                }
            }
            // The theme manager outlives this pass's world, so it is detached from the settings
            // store before the world is destroyed.
            ThemeManager::instance().setSettingsStore(nullptr);
            world.closeWindow();
        }
    // The last pass leaves a provider that answers dark; clearing it keeps that from carrying over
    // into later tests in the same process.
    ThemeManager::instance().setSystemDarkProvider({});
}

} // namespace
} // namespace training_pictures_test
} // namespace vel::test::walker
