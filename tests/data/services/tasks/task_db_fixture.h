#pragma once

// A real database file built from a short table of task rows (and a few projects, markers,
// tags, users and employees), the task service over it, and a fixed "now": Tuesday 05.03.2024
// 10:00 local time.

#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/task_model.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "platform/preferences/json_preferences_store.h"
#include "support/fake_clock.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <mutex>

namespace vel::test {

// Internal linkage on purpose: other fixtures of this test binary define their own kMe in
// vel::test, and two inline definitions of one name would let the linker keep either value.
static const QString kMe = QStringLiteral("me@x.ru");
static const QString kBoss = QStringLiteral("boss@x.ru");
static const QString kJan = QStringLiteral("jan@x.ru");
static const QString kAn = QStringLiteral("an@x.ru");

// One task row; dates are "dd.MM.yyyy HH:mm:ss" texts, the sentinels when empty.
struct TaskRow {
    const char *uid;
    const char *parent = "";
    const char *name = "task";
    const char *comment = "";
    int status = 0;
    QString customer = kMe;
    QString performer = kMe;
    const char *emails = "";
    const char *begin = "01.01.1900 00:00:00";
    const char *end = "01.01.9000 23:59:59";
    const char *customerBegin = "01.01.1900 00:00:00";
    const char *customerEnd = "01.01.9000 23:59:59";
    const char *project = "";
    const char *marker = "";
    const char *tags = "";
    bool read = true;
    bool focused = false;
    int canShow = 1;
    double order = 0;
    int seriesType = 0;
    int seriesAfterCount = 0;
};

inline QDateTime wall(const char *text) {
    return QDateTime(QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("dd.MM.yyyy HH:mm:ss")).date(),
                     QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("dd.MM.yyyy HH:mm:ss")).time(),
                     Qt::UTC);
}

inline Task taskOf(const TaskRow &r) {
    Task t;
    t.uid = QString::fromLatin1(r.uid);
    t.parentUid = QString::fromLatin1(r.parent);
    t.name = QString::fromUtf8(r.name);
    t.comment = QString::fromUtf8(r.comment);
    t.status = r.status;
    t.emailCustomer = r.customer;
    t.emailPerformer = r.performer;
    t.emails = QString::fromLatin1(r.emails);
    t.termBegin = wall(r.begin);
    t.termEnd = wall(r.end);
    t.termBeginCustomer = wall(r.customerBegin);
    t.termEndCustomer = wall(r.customerEnd);
    t.createTime = t.reminder = t.performTime = t.completeTime = t.inWorkTime = wall("01.03.2024 08:00:00");
    t.seriesEnd = wall("01.01.9000 23:59:59");
    t.uidProject = QString::fromLatin1(r.project);
    t.uidMarker = QString::fromLatin1(r.marker);
    t.tagUidsStr = QString::fromLatin1(r.tags);
    t.readed = r.read;
    t.focus = r.focused;
    t.canShowTask = r.canShow;
    t.orderNew = r.order;
    t.seriesType = r.seriesType;
    t.seriesAfterCount = r.seriesAfterCount;
    t.collapsed = 1;
    return t;
}

// A database folder with its file, filled once from rows.
class TaskDb {
public:
    TaskDb() { dir = env.path(QStringLiteral("db")); }
    void open() {
        db.setLegacyDatabasesFolder(env.path(QStringLiteral("legacy")));
        vel::test::waitFor(db.initDatabase(dir));
    }
    void insert(std::initializer_list<TaskRow> rows) {
        for (const TaskRow &r : rows) insert(taskOf(r));
    }
    void insert(const Task &t) {
        const DbRow row = t.toMap();
        db.database().execute(sql::insertSql(QStringLiteral("Tasks"), row), sql::rowParams(row));
    }
    void exec(const QString &sqlText, const sqlite::DbParams &params = {}) { db.database().execute(sqlText, params); }
    qint64 scalar(const QString &sqlText, const sqlite::DbParams &params = {}) {
        return db.database().scalar(sqlText, params).intOr(-1);
    }

    TempEnv env;
    QString dir;
    SqfliteService db;
};

// The clock stands at Tuesday 05.03.2024 10:00 while a test runs.
class FixedNow {
public:
    FixedNow() { Clock::setInstance(&clock); }
    ~FixedNow() { Clock::setInstance(nullptr); }
    FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::LocalTime)};
};

struct TaskServiceParts {
    std::shared_ptr<JsonPreferencesStore> prefs = std::make_shared<JsonPreferencesStore>();
    SettingsServiceImpl settings{prefs};
    int reordered = 0;
};

// The log lines written while it is installed (a sink of the process logger).
class LogLines : public LogSink {
public:
    void write(const LogRecord &r) override {
        std::lock_guard<std::mutex> lock(_m);
        _lines << r.message;
    }
    // The lines holding both texts.
    int count(const QString &a, const QString &b = {}) {
        std::lock_guard<std::mutex> lock(_m);
        return int(std::count_if(_lines.cbegin(), _lines.cend(),
                                 [&](const QString &l) { return l.contains(a) && l.contains(b); }));
    }

private:
    std::mutex _m;
    QStringList _lines;
};

// The task service over a real file with the clock fixed, recording the log lines of each test.
class TaskServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        file.open();
        logger().addSink(log);
    }
    void TearDown() override { logger().removeSink(log); }
    TasksServiceImpl &tasks() {
        if (!_tasks)
            _tasks = std::make_unique<TasksServiceImpl>(file.db, parts.settings,
                                                        TasksServiceHooks{{}, [] { return kMe; }});
        return *_tasks;
    }

    FixedNow now;
    TaskDb file;
    TaskServiceParts parts;
    std::shared_ptr<LogLines> log = std::make_shared<LogLines>();

private:
    std::unique_ptr<TasksServiceImpl> _tasks;
};

inline QStringList uidsOf(const QList<TaskElement> &list) {
    QStringList out;
    for (const TaskElement &e : list) out << e.uid;
    return out;
}

inline QStringList sorted(QStringList list) {
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace vel::test
