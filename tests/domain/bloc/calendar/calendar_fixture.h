#pragma once

// A calendar state holder over a real database file: the real task and settings services, an
// identity store in memory, the recording fakes of the task-change operations and the reminder
// planner, and the fixed "now" of the task fixture (Tuesday 05.03.2024 10:00).

#include "../task_list/task_list_fixture.h"

#include "domain/bloc/calendar/calendar_cubit.h"

namespace vel::test {

class CalendarFixture : public ::testing::Test {
protected:
    void SetUp() override {
        file.open();
        user.signIn(kMe);
        changes.db = &file;
        log = std::make_shared<TaskListLogRecorder>();
        logger().addSink(log);
        service = std::make_unique<TasksServiceImpl>(file.db, parts.settings);
    }
    void TearDown() override {
        if (calendar) waitFor(calendar->close());
        calendar.reset();
        logger().removeSink(log);
    }
    CalendarCubit &make(SettingsService *settings = nullptr) {
        CalendarServices s{settings ? *settings : parts.settings, *service, user, changes};
        s.sync = &sync;
        s.planner = &planner;
        calendar = std::make_unique<CalendarCubit>(s);
        return *calendar;
    }
    void settle(int rounds = 30) {
        for (int i = 0; i < rounds; ++i) pump();
    }
    static QStringList uidsOf(const QList<TaskElement> &list) {
        QStringList out;
        for (const auto &t : list) out << t.uid;
        return out;
    }

    FixedNow now;
    TaskDb file;
    TaskServiceParts parts;
    FakeUserStorage user;
    FakeSyncService sync;
    FakeTaskChanges changes;
    FakePlanner planner;
    std::shared_ptr<TaskListLogRecorder> log;
    std::unique_ptr<TasksServiceImpl> service;
    std::unique_ptr<CalendarCubit> calendar;
};

} // namespace vel::test
