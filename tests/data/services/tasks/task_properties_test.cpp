/*
 * Exercises the date, series and quick-edit operations of a task service against a real database
 * and judges them by the rows they leave behind. A test inserts its rows, calls the service,
 * blocks on the result with waitFor and reads columns back through row(). The fixture's service
 * and the checks share one database, so a check sees what was written and not what the service
 * reported. Besides values, the tests look at the Usn counters, at whose term may change, and at
 * failed calls leaving the row as it was.
 */
#include "task_db_fixture.h"

#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "sqlite/sqlite_error.h"

using namespace vel;
using namespace vel::test;

namespace {

class TaskProperties : public ::testing::Test {
protected:
    void SetUp() override { file.open(); }
    // `columns` is pasted into the SQL text, so it may be an expression joining several columns,
    // while the uid is bound. In SQL one NULL operand makes a whole || chain NULL, so a single
    // null column spoils the joined text.
    QString row(const char *columns, const char *uid) {
        return file.db.database()
                .scalar(QStringLiteral("SELECT %1 FROM Tasks WHERE uid = ?").arg(QLatin1String(columns)),
                        {QString::fromLatin1(uid)})
                .textOr(QStringLiteral("<null>"));
    }
    // Today is 5 March 2024 here, which is why the expected terms fall on 06.03.2024.
    TaskPostponeResult postpone(const char *uid, const QString &login = kMe) {
        return vel::test::waitFor(service.postponeToTomorrow(QDateTime(QDate(2024, 3, 5), QTime(10, 0)), uid, login));
    }

    FixedNow now;
    // Must stay above `service`: members are initialised in declaration order and the service
    // takes file.db in its initialiser. The database itself is opened later, in SetUp.
    TaskDb file;
    TaskPropertiesServiceImpl service{file.db};
};

TEST_F(TaskProperties, PostponingKeepsTheTimeOfDayAndTheLength) {
    file.insert({{.uid = "T", .begin = "01.03.2024 14:00:00", .end = "01.03.2024 15:30:00"},
                 {.uid = "GIVEN",
                  .customer = kBoss,
                  .customerBegin = "02.03.2024 09:00:00",
                  .customerEnd = "02.03.2024 10:00:00"},
                 {.uid = "OLD", .begin = "01.01.1900 00:00:00", .end = "01.01.9000 23:59:59"},
                 {.uid = "BACKWARDS", .begin = "03.03.2024 10:00:00", .end = "02.03.2024 10:00:00"},
                 {.uid = "READY", .status = 5, .begin = "03.03.2024 10:00:00", .end = "03.03.2024 11:00:00"},
                 {.uid = "FOREIGN", .customer = kBoss, .performer = kJan}});
    // The row is stored as "T", so this also shows that a lower-case uid finds it.
    EXPECT_EQ(postpone("t"), TaskPostponeResult::postponed);
    // 14:00 to 15:30 on 1 March becomes the same 90 minutes on 6 March. The customer's term moves
    // along, the counter goes to 1 and the read mark is cleared.
    EXPECT_EQ(
            row("termBegin || '/' || termEnd || '/' || customerTermBegin || '/' || termUsn || '/' || isPerformerReaded",
                "T"),
            "06.03.2024 14:00:00/06.03.2024 15:30:00/06.03.2024 14:00:00/1/0");
    // The term already lies on tomorrow, so a repeated call reports no change.
    EXPECT_EQ(postpone("T"), TaskPostponeResult::unchanged);
    EXPECT_EQ(postpone("GIVEN"), TaskPostponeResult::postponed); // from the creator's term, into the performer's only
    EXPECT_EQ(row("termBegin || '/' || customerTermBegin", "GIVEN"), "06.03.2024 09:00:00/02.03.2024 09:00:00");
    EXPECT_EQ(postpone("OLD"), TaskPostponeResult::noTerm);
    EXPECT_EQ(postpone("BACKWARDS"), TaskPostponeResult::noTerm);
    EXPECT_EQ(postpone("READY"), TaskPostponeResult::alreadyCompleted);
    EXPECT_EQ(postpone("FOREIGN"), TaskPostponeResult::forbidden);
    EXPECT_EQ(postpone("T", QString()), TaskPostponeResult::forbidden);
    EXPECT_EQ(postpone("NONE"), TaskPostponeResult::notFound);

    // With a NULL counter the call fails. It would have moved the term to 7 March, so the date
    // still being 6 March shows that nothing was written.
    file.exec(QStringLiteral("UPDATE Tasks SET termUsn = NULL WHERE uid = 'GIVEN'"));
    EXPECT_THROW(
            vel::test::waitFor(service.postponeToTomorrow(QDateTime(QDate(2024, 3, 6), QTime(10, 0)), "GIVEN", kMe)),
            std::exception);
    EXPECT_EQ(row("termBegin", "GIVEN"), "06.03.2024 09:00:00");
}

TEST_F(TaskProperties, MovingDatesTakesTheEditableSubTasksInOneTransaction) {
    // A2 belongs to others, yet its child A21 must still be reached through it. B has no children,
    // hence the false answer below.
    file.insert({{.uid = "A"},
                 {.uid = "A1", .parent = "A"},
                 {.uid = "A2", .parent = "A", .customer = kBoss, .performer = kJan},
                 {.uid = "A21", .parent = "A2"},
                 {.uid = "B", .customer = kBoss}});
    EXPECT_TRUE(vel::test::waitFor(service.hasEditableDateDescendants({"A"}, kMe)));
    EXPECT_FALSE(vel::test::waitFor(service.hasEditableDateDescendants({"B"}, kMe)));
    const QDateTime begin(QDate(2024, 3, 7), QTime(9, 0), Qt::UTC), end(QDate(2024, 3, 7), QTime(10, 0), Qt::UTC);

    const QString before =
            file.db.database().scalar(QStringLiteral("SELECT group_concat(termBegin || termUsn) FROM Tasks")).textOr();
    // Each round lets a later statement fail, until the update gets through and returns its uids.
    // If no round succeeds, the checks on B after the loop fail.
    for (int n = 1; n < 40; ++n) {
        QStringList changed;
        {
            // The inner scope ends the fault before the comparison below runs its own query.
            sqlite::ScopedFault fault(n);
            try {
                changed = vel::test::waitFor(service.updateTaskDates(true, {"A", "B"}, begin, end, kMe));
            } catch (const std::exception &) {}
        }
        if (!changed.isEmpty()) {
            EXPECT_EQ(sorted(changed), (QStringList{"A", "A1", "A21", "B"}));
            break;
        }
        ASSERT_EQ(file.db.database()
                          .scalar(QStringLiteral("SELECT group_concat(termBegin || termUsn) FROM Tasks"))
                          .textOr(),
                  before)
                << "statement " << n;
    }
    EXPECT_EQ(row("termBegin", "A2"), "01.01.1900 00:00:00");
    // B was created by kBoss, so only the performer's term moves and the customer's keeps the
    // empty mark.
    EXPECT_EQ(row("termBegin || '/' || customerTermBegin", "B"), "07.03.2024 09:00:00/01.01.1900 00:00:00");
    EXPECT_TRUE(vel::test::waitFor(service.updateTaskDates(true, {"A"}, begin, end, kMe)).isEmpty()); // already there
}

TEST_F(TaskProperties, RemovingTheDatesEndsTheCreatorsSeries) {
    file.insert({{.uid = "MINE",
                  .begin = "05.03.2024 09:00:00",
                  .end = "05.03.2024 10:00:00",
                  .seriesType = 1,
                  .seriesAfterCount = 2},
                 {.uid = "THEIRS",
                  .customer = kBoss,
                  .begin = "05.03.2024 09:00:00",
                  .end = "05.03.2024 10:00:00",
                  .seriesType = 1}});
    const QStringList changed = vel::test::waitFor(
            service.updateTaskDates(false, {"MINE", "THEIRS"}, emptyTaskBegin(), emptyTaskEnd(), kMe));
    EXPECT_EQ(changed, (QStringList{"MINE", "THEIRS"}));
    // Losing its dates ends the series of MINE and raises seriesUsn. THEIRS loses its dates too,
    // but its series belongs to kBoss and stays.
    EXPECT_EQ(row("seriesType || '/' || seriesAfterCount || '/' || seriesUsn", "MINE"), "0/0/1");
    EXPECT_EQ(row("seriesType || '/' || seriesUsn", "THEIRS"), "1/0");

    EXPECT_EQ(vel::test::waitFor(service.changeTaskRepeat({{"seriesType", 1}, {"seriesAfterCount", 2}}, {"THEIRS"})),
              1);
    EXPECT_EQ(
            row("seriesType || '/' || seriesAfterCount || '/' || seriesWeekMon || '/' || seriesUsn || '/' || needSendObject",
                "THEIRS"),
            "1/2/0/1/1");
}

TEST_F(TaskProperties, QuickEditsOfOneTaskBothSurvive) {
    file.insert({{.uid = "T", .name = "old"}});
    // Both edits are started before either is waited for, and neither may overwrite the other's
    // column. The trailing spaces of the name are dropped.
    auto name = service.updateTaskName(true, "T", QStringLiteral("new name  "));
    auto focus = service.updateTaskFocus("T", true);
    vel::test::waitFor(std::move(name));
    vel::test::waitFor(std::move(focus));
    EXPECT_EQ(row("name || '/' || isFocused || '/' || nameUsn || '/' || isFocusedUsn || '/' || needSendObject", "T"),
              "new name/1/1/1/1");
    EXPECT_THROW(vel::test::waitFor(service.updateTaskFocus("NONE", true)), std::exception);
    EXPECT_EQ(vel::test::waitFor(service.updateTaskStatus(false, 4, "T")), 1);
    EXPECT_EQ(row("status || '/' || canShowTask || '/' || statusUsn", "T"), "4/0/1");
}

} // namespace
