#include "app/di/injection.h"
#include "core/errors/errors.h"
#include "core/locator/service_locator.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/boards_service/boards_service.h"
#include "data/services/kanban_service/kanban_service.h"
#include "data/services/markers_service/markers_service.h"
#include "data/services/projects_service/projects_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/tags_service/tags_service.h"
#include "data/storages/rate_us_storage/rate_us_storage.h"
#include "data/storages/user_storage/user_storage.h"
#include "desktop_ui/pickers/inline_property_editor.h"
#include "domain/bloc/add_task/add_task_bloc.h"
#include "domain/bloc/upload/upload_bloc.h"
#include "platform/preferences/preferences_store.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QFile>
#include <gtest/gtest.h>

// The composition root runs once per process, so one test covers it.
TEST(CompositionRoot, OpensTheDatabaseRegistersServicesAndRunsOnce) {
    vel::test::TempEnv env;
    vel::test::waitFor(app::initial(), 30000);
    auto &db = vel::SqfliteService::instance();
    EXPECT_TRUE(db.isOpen());
    EXPECT_EQ(vel::test::waitFor(db.getVersion()), 38);
    EXPECT_TRUE(db.databaseFile().startsWith(env.dataHome())) << db.databaseFile().toStdString();
    EXPECT_TRUE(QFile::exists(db.databaseFile()));
    EXPECT_TRUE(vel::locator().isRegistered<vel::SettingsService>());
    EXPECT_TRUE(vel::locator().isRegistered<vel::UserStorage>());
    EXPECT_FALSE(vel::locator().get<vel::UserStorage>()->readUserLogin());
    // Start-up reads the synchronised settings once, before a sync can run: the working hours are
    // stored with their first version. The rate-us prompt's first date is a week ahead.
    auto prefs = vel::locator().get<vel::PreferencesStore>();
    EXPECT_EQ(prefs->getString(QStringLiteral("calWorkTime.key")), QStringLiteral("08:00-20:00"));
    EXPECT_EQ(prefs->getInt(QStringLiteral("usnCalWorkTime.key")), 1);
    const auto firstReview = vel::locator().get<vel::RateUsStorage>()->getReviewFirstShow();
    ASSERT_TRUE(firstReview);
    const qint64 ahead = QDateTime::currentDateTime().secsTo(*firstReview);
    EXPECT_GT(ahead, 604800 - 3600);
    EXPECT_LE(ahead, 604800);
    // The organisation services answer on the fresh file.
    EXPECT_TRUE(vel::test::waitFor(vel::locator().get<vel::BoardsService>()->getAllBoards()).isEmpty());
    EXPECT_TRUE(vel::test::waitFor(vel::locator().get<vel::TagsService>()->getTags()).isEmpty());
    EXPECT_TRUE(vel::locator().isRegistered<vel::KanbanService>());
    EXPECT_TRUE(vel::locator().isRegistered<vel::ProjectsService>());
    EXPECT_TRUE(vel::locator().isRegistered<vel::MarkersService>());
    // Quick add has its holders, and its pickers' sources answer on the fresh file (projects, tasks
    // and members need a signed-in user).
    EXPECT_TRUE(vel::locator().isRegistered<vel::AddTaskBloc>());
    EXPECT_TRUE(vel::locator().isRegistered<vel::UploadBloc>());
    ASSERT_TRUE(vel::locator().isRegistered<vel::pickers::TaskPropertySources>());
    auto sources = vel::locator().get<vel::pickers::TaskPropertySources>();
    EXPECT_TRUE(vel::test::waitFor(sources->tags()).isEmpty());
    EXPECT_TRUE(vel::test::waitFor(sources->markers()).isEmpty());
    EXPECT_THROW(vel::test::waitFor(app::initial()), vel::StateError);
}
