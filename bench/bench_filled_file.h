#pragma once

// A real database file of `n` tasks of one user for the list benchmarks: groups of four nested
// three levels deep (a root, its child, grandchild and great-grandchild), every third task in
// one of 10 projects, every fourth with one or two of 20 tags, 5 % repeating every day, 30 %
// completed, terms spread over a year around today (5 % today). TASK_LIST_BENCH_DIR keeps the
// files in that folder (one sub-folder per size) and reuses them on the next run.

#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/organisation_models.h"
#include "data/repository/database/models/task_model.h"
#include "data/repository/database/sqflite_service.h"

#include <QDir>
#include <QTemporaryDir>
#include <map>
#include <memory>

namespace vel::bench {

inline const QString kListLogin = QStringLiteral("me@example.com");

inline QDateTime wallNow() {
    const QDateTime n = QDateTime::currentDateTime();
    return QDateTime(n.date(), QTime(10, 0), Qt::UTC);
}

inline QString benchFolder(QTemporaryDir &temporary, int n) {
    const QString kept = qEnvironmentVariable("TASK_LIST_BENCH_DIR");
    if (kept.isEmpty()) return temporary.path();
    const QString path = kept + QLatin1Char('/') + QString::number(n);
    QDir().mkpath(path);
    return path;
}

struct Filled {
    QTemporaryDir dir;
    SqfliteService svc;
    explicit Filled(int n) {
        svc.setLegacyDatabasesFolder({});
        auto open = svc.initDatabase(benchFolder(dir, n));
        if (!open.isReady()) throw std::runtime_error("open did not complete");
        sqlite::Connection &db = svc.database();
        const DbRows count = db.query(QStringLiteral("SELECT COUNT(*) AS n FROM Tasks"));
        if (!count.empty() && count.front().value(QStringLiteral("n")).intOr() >= n) return;
        db.transaction([&] {
            // Whole rows as a download stores them: top-level projects have an empty parent.
            for (int p = 0; p < 10; ++p) {
                Project project;
                project.uid = QStringLiteral("P%1").arg(p);
                project.name = QStringLiteral("Project %1").arg(p);
                project.creatorEmail = kListLogin;
                project.orderInt = p;
                project.isShow = true;
                const DbRow row = project.toMap();
                db.execute(sql::insertSql(Project::tableName, row), sql::rowParams(row));
            }
            for (int t = 0; t < 20; ++t)
                db.execute(QStringLiteral("INSERT INTO Tags (uid, name, backColor) VALUES (?, ?, '#123456')"),
                           {QStringLiteral("TAG-%1").arg(t), QStringLiteral("Tag %1").arg(t)});
            const QDate today = wallNow().date();
            for (int i = 0; i < n; ++i) {
                Task t;
                t.uid = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
                if (i % 4)
                    t.parentUid = QStringLiteral("00000000-0000-4000-8000-%1").arg(i - 1, 12, 10, QLatin1Char('0'));
                t.name = QStringLiteral("Задача номер %1").arg(i);
                t.comment = QStringLiteral("A comment of a typical length for task %1").arg(i);
                t.status = i % 10 < 3 ? 1 : (i % 7 == 0 ? 4 : 0);
                t.emailCustomer = i % 5 == 0 ? QStringLiteral("boss@example.com") : kListLogin;
                t.emailPerformer = kListLogin;
                const QDate day = i % 20 == 0 ? today : today.addDays((i * 37) % 365 - 180);
                t.termBegin = QDateTime(day, QTime(9, 0), Qt::UTC);
                t.termEnd = QDateTime(day, QTime(11, 0), Qt::UTC);
                t.termBeginCustomer = QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
                t.termEndCustomer = QDateTime(QDate(9000, 1, 1), QTime(23, 59, 59), Qt::UTC);
                t.createTime = t.reminder = t.performTime = t.completeTime = t.inWorkTime = t.termBegin;
                t.seriesEnd = t.termEndCustomer;
                t.uidProject = i % 3 == 0 ? QStringLiteral("P%1").arg(i % 10) : QString();
                if (i % 4 == 0)
                    t.tagUidsStr = i % 8 == 0 ? QStringLiteral("TAG-%1").arg(i % 20)
                                              : QStringLiteral("TAG-%1..TAG-%2").arg(i % 20).arg((i + 7) % 20);
                if (i % 20 == 7) {
                    t.seriesType = 1;
                    t.seriesAfterCount = 1;
                }
                t.orderNew = i;
                t.canShowTask = 1;
                const DbRow row = t.toMap();
                db.execute(sql::insertSql(QStringLiteral("Tasks"), row), sql::rowParams(row));
            }
        });
    }
};

inline Filled &file(int n) {
    static std::map<int, std::unique_ptr<Filled>> files;
    auto &f = files[n];
    if (!f) f = std::make_unique<Filled>(n);
    return *f;
}

} // namespace vel::bench
