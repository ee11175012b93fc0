// The element of a new task: sentinel dates, customer dates, whose task it is, the colour marker
// on both sides, tags, files and the fixed start values.
#include "domain/bloc/add_task/task_creation_helper.h"

#include <gtest/gtest.h>

using namespace vel;

namespace {
// Fixed UTC instants passed in as data, so no expectation depends on the machine's clock or time
// zone. They keep the order now, begin, end.
const QDateTime kNewTaskNow(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC);
const QDateTime kNewTaskBegin(QDate(2024, 3, 6), QTime(9, 0), Qt::UTC);
const QDateTime kNewTaskEnd(QDate(2024, 3, 6), QTime(18, 0), Qt::UTC);

// Holds the user, the title and the clock constant, so a test passes in just what it varies. An
// empty begin or end means that the date was not chosen, and the default marker means that no
// colour was chosen.
TaskElement buildTaskOf(const std::optional<QDateTime> &begin, const std::optional<QDateTime> &end,
                        const NewTaskOptions &o = {}, const std::optional<MarkerElement> &marker = std::nullopt) {
    return buildNewTask(QStringLiteral("me@x.ru"), QStringLiteral("Me"), QStringLiteral("U-ME"), marker,
                        QStringLiteral("Call"), begin, end, o, kNewTaskNow);
}
} // namespace

TEST(NewTask, DatesAndCustomerDates) {
    const QDateTime customerEnd(QDate(2024, 3, 9), QTime(12, 0), Qt::UTC);
    // The customer end lies three days after kNewTaskEnd, 9 March against 6 March, so the third
    // row can tell which of the two dates was taken.
    NewTaskOptions ownEnd;
    ownEnd.customerTermEnd = customerEnd;
    struct Row {
        const char *what;
        std::optional<QDateTime> begin, end;
        NewTaskOptions options;
        QDateTime termBegin, termEnd, customerTermEnd;
    };
    // A missing date becomes its sentinel. The customer end copies the task's end unless the
    // options carry their own: row two expects 6 March 18:00 in both fields, row three 6 March for
    // termEnd and 9 March for customerTermEnd.
    const std::vector<Row> rows = {
            {"no dates", std::nullopt, std::nullopt, {}, emptyTaskBegin(), emptyTaskEnd(), emptyTaskEnd()},
            {"only an end", std::nullopt, kNewTaskEnd, {}, emptyTaskBegin(), kNewTaskEnd, kNewTaskEnd},
            {"only an end, the opener's customer end", std::nullopt, kNewTaskEnd, ownEnd, emptyTaskBegin(), kNewTaskEnd,
             customerEnd},
            {"both", kNewTaskBegin, kNewTaskEnd, {}, kNewTaskBegin, kNewTaskEnd, kNewTaskEnd},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const TaskElement t = buildTaskOf(r.begin, r.end, r.options);
        EXPECT_EQ(t.termBegin, r.termBegin);
        EXPECT_EQ(t.termEnd, r.termEnd);
        // The table has no column for the customer begin, because it equals termBegin in every
        // row. The options can replace the end but these rows give no separate begin.
        EXPECT_EQ(t.customerTermBegin, r.termBegin);
        EXPECT_EQ(t.customerTermEnd, r.customerTermEnd);
    }
    // The rows compare with the same sentinel functions, so a changed sentinel would pass them
    // unnoticed. These two lines pin the actual values.
    EXPECT_EQ(emptyTaskBegin(), QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(emptyTaskEnd(), QDateTime(QDate(9000, 1, 1), QTime(23, 59, 59), Qt::UTC));
}

TEST(NewTask, OwnOrGivenToSomeone) {
    const TaskElement own = buildTaskOf(std::nullopt, std::nullopt);
    EXPECT_EQ(own.type, TaskAssignmentType::my);
    // An own task leaves the performer's e-mail and name empty but still carries the user's uid as
    // performer. Code that looks for a performer by e-mail finds nothing here.
    EXPECT_TRUE(own.performerEmail.isEmpty());
    EXPECT_TRUE(own.performerName.isEmpty());
    EXPECT_EQ(own.performerUid, "U-ME");
    EXPECT_EQ(own.customerEmail, "me@x.ru");
    EXPECT_EQ(own.customerName, "Me");
    EXPECT_EQ(own.customerUid, "U-ME");

    NewTaskOptions o;
    // Naming a person is what turns the type from my to byMe. All three performer fields then come
    // from that person.
    o.person = Persons{QStringLiteral("U-KATE"), QStringLiteral("Kate"), QStringLiteral("kate@x.ru")};
    const TaskElement given = buildTaskOf(std::nullopt, std::nullopt, o);
    EXPECT_EQ(given.type, TaskAssignmentType::byMe);
    EXPECT_EQ(given.performerEmail, "kate@x.ru");
    EXPECT_EQ(given.performerName, "Kate");
    EXPECT_EQ(given.performerUid, "U-KATE");
    EXPECT_FALSE(given.performerReaded);
}

TEST(NewTask, MarkerTagsFilesAndStartValues) {
    MarkerElement marker;
    marker.uid = QStringLiteral("M1");
    marker.name = QStringLiteral("Red");
    marker.foregroundColor = QStringLiteral("#FFFFFF");
    marker.backgroundColor = QStringLiteral("#EA3323");
    marker.order = 3;
    marker.isUppercased = true;
    NewTaskOptions o;
    TagElement a, b;
    a.uid = QStringLiteral("T1");
    a.name = QStringLiteral("home");
    a.color = QStringLiteral("#00FF00");
    b.uid = QStringLiteral("T2");
    b.name = QStringLiteral("work");
    o.tags = {a, b};
    // Numbered uids F0 to F2 let the check on messages[2] prove the order as well as the count.
    for (int i = 0; i < 3; ++i) {
        MessageElement f;
        f.uid = QStringLiteral("F%1").arg(i);
        o.files << f;
    }
    const TaskElement t = buildTaskOf(kNewTaskBegin, kNewTaskEnd, o, marker);
    EXPECT_EQ(t.markerUid, "M1");
    EXPECT_EQ(t.userMarkerUid, "M1");
    EXPECT_EQ(t.colorName, "Red");
    EXPECT_EQ(t.userColorName, "Red");
    EXPECT_EQ(t.backgroundColor, "#EA3323");
    EXPECT_EQ(t.userBackgroundColor, "#EA3323");
    EXPECT_EQ(t.foregroundColor, "#FFFFFF");
    EXPECT_EQ(t.userForegroundColor, "#FFFFFF");
    EXPECT_EQ(t.userMarkerOrder, 3);
    EXPECT_TRUE(t.isUppercased);
    EXPECT_TRUE(t.userUppercased);
    // A fatal check, because the indexing below would read past the end of a shorter list.
    ASSERT_EQ(t.tags.size(), 2);
    EXPECT_EQ(t.tags[0].tagUid, "T1");
    EXPECT_EQ(t.tags[0].tagName, "home");
    EXPECT_EQ(t.tags[0].tagColor, "#00FF00");
    EXPECT_EQ(t.tags[1].tagUid, "T2");
    EXPECT_EQ(t.countFiles, 3);
    ASSERT_EQ(t.messages.size(), 3);
    EXPECT_EQ(t.messages[2].uid, "F2");
    // Files travel as elements of messages, yet they count in countFiles alone: three files give
    // countFiles 3 and countMessages 0.
    EXPECT_EQ(t.countMessages, 0);

    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(t.prevStatus, 0);
    EXPECT_TRUE(t.isRead);
    EXPECT_TRUE(t.canShow);
    EXPECT_FALSE(t.isOverdue);
    EXPECT_FALSE(t.isCompleted);
    EXPECT_FALSE(t.needSendObject);
    EXPECT_EQ(t.checkListAll, 0);
    EXPECT_EQ(t.checkListCompleted, 0);
    EXPECT_TRUE(t.sharedEmails.isEmpty());
    EXPECT_TRUE(t.subElements.isEmpty());
    EXPECT_EQ(t.creatingDate, kNewTaskNow);

    // A new uid each time, upper case.
    const TaskElement again = buildTaskOf(kNewTaskBegin, kNewTaskEnd, o, marker);
    // Both elements are built from identical input, so a uid derived from the content or from the
    // fixed clock would fail here.
    EXPECT_NE(t.uid, again.uid);
    EXPECT_EQ(t.uid, t.uid.toUpper());
    EXPECT_FALSE(t.uid.isEmpty());
}
