#include "app/main.h"
#include "core/errors/errors.h"
#include "data/repository/database/sqflite_service.h"
#include "platform/preferences/json_preferences_store.h"
#include "support/temp_env.h"

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

TEST(StartupFailure, TheWindowSaysWhatFailedAndWhereTheFileIs) {
    vel::test::TempEnv env;
    struct Case {
        std::function<void()> raise;
        QString path;
        QString cause;
    };
    const Case cases[] = {
            {[] { throw vel::DatabaseError(QStringLiteral("file is not a database")); },
             vel::SqfliteService::defaultDirectory() + QStringLiteral("/local_database.db"),
             QStringLiteral("file is not a database")},
            {[] { throw vel::FormatError(QStringLiteral("userLogin.key holds a number")); },
             vel::JsonPreferencesStore::defaultPath(), QStringLiteral("userLogin.key holds a number")},
    };
    for (const auto &c : cases) {
        QWidget window;
        try {
            c.raise();
        } catch (const std::exception &e) {
            app::showStartupFailure(&window, e);
        }
        auto *label = window.findChild<QLabel *>(QStringLiteral("startupFailure"));
        ASSERT_TRUE(label);
        EXPECT_TRUE(label->text().contains(c.cause)) << label->text().toStdString();
        EXPECT_TRUE(label->text().contains(c.path)) << label->text().toStdString();
        EXPECT_FALSE(label->text().contains(QStringLiteral("{path}")));
    }
    app::showStartupFailure(nullptr, vel::StateError(QStringLiteral("no window"))); // nothing to show, no crash
}
