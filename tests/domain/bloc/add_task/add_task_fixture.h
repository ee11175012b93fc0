#pragma once

// The quick add over a real database file: the real task service, settings and draft store (a
// preferences file), the add-task holder, a fake sync service and recording fakes of the
// reminder planner and the achievements. The clock stands at Tuesday 05.03.2024 10:00.

#include "../task_list/task_list_fixture.h"

#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "data/storages/add_task_storage/add_task_storage_impl.h"
#include "domain/bloc/add_task/add_task_bloc.h"
#include "domain/bloc/add_task/quick_add_session.h"
#include "sqlite/sqlite_error.h"
#include "support/db_settle.h"

namespace vel::test {

class AddTaskFixture : public ::testing::Test {
protected:
    void SetUp() override {
        file.open();
        user.signIn(kMe);
        tasks = std::make_unique<TasksServiceImpl>(file.db, parts.settings);
        properties = std::make_unique<TaskPropertiesServiceImpl>(file.db);
        attachments = std::make_unique<DatabaseTaskAttachmentRows>(file.db);
        bloc = std::make_unique<AddTaskBloc>(AddTaskBlocServices{achievements, parts.settings, sync, planner,
                                                                 *properties, *tasks, user, attachments.get()});
    }
    void TearDown() override {
        sessions.clear();
        if (bloc) vel::test::closeAndIdle(*bloc);
        sqlite::FaultInjection::clear();
    }

    QuickAddSession &session(TaskArgument argument = TaskArgument(TaskType::unassembled), QString language = "en") {
        sessions.push_back(std::make_unique<QuickAddSession>(
                QuickAddServices{*bloc, parts.settings, user, &drafts, nullptr}, std::move(argument), language));
        return *sessions.back();
    }
    void setting(SettingsArgument a, qint64 v) { vel::test::waitFor(parts.settings.updateParameter(a, v, false)); }

    // Types the text as the user would, then lets the 60 ms pass and the holders' deliveries run.
    void type(QuickAddSession &s, const QString &raw) {
        s.smart().userEdited(raw, int(raw.size()));
        s.smart().flush();
        settle();
    }
    // The holders' deliveries and the database thread's answers, until both are quiet.
    void settle() {
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 20; ++i) pump();
            settleDatabase(file.db);
        }
    }
    QuickAddSession::SubmitResult submit(QuickAddSession &s) {
        auto r = vel::test::waitFor(s.submit());
        settle();
        return r;
    }
    qint64 count(const QString &where = "1") {
        return file.scalar(QStringLiteral("SELECT COUNT(*) FROM Tasks WHERE ") + where);
    }
    QString text(const QString &sql) { return file.db.database().scalar(sql).textOr(QString()); }

    FixedNow now;
    TaskDb file;
    TaskServiceParts parts;
    AddTaskStorageImpl drafts{parts.prefs};
    FakeUserStorage user;
    FakeSyncService sync;
    FakePlanner planner;
    FakeAchievements achievements;
    std::unique_ptr<TasksServiceImpl> tasks;
    std::unique_ptr<TaskPropertiesServiceImpl> properties;
    std::unique_ptr<DatabaseTaskAttachmentRows> attachments;
    std::unique_ptr<AddTaskBloc> bloc;
    std::vector<std::unique_ptr<QuickAddSession>> sessions;
};

inline QDateTime at(int day, int h, int m = 0, int s = 0, int month = 3, int year = 2024) {
    return QDateTime(QDate(year, month, day), QTime(h, m, s), Qt::UTC);
}

} // namespace vel::test
