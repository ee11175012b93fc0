/*
 * Checks how tasks and messages are built from database rows, how task values compare, update and
 * report being overdue, and how CalendarUtils expands repeat rules and sorts tasks into a week.
 * The row tests begin from one complete row and alter a few columns, so a failure points at those
 * columns. Time-dependent task checks take a fixed moment instead of the clock. The calendar tests
 * build a rule from key and number pairs, expand it over a range and compare whole date lists; two
 * of them repeat the work under a zone whose clocks jump.
 */
#include "core/errors/errors.h"
#include "domain/models/calendar/calendar_utils.h"
#include "domain/models/elements/task_argument.h"
#include "domain/models/elements/task_element.h"
#include "support/scoped_tz.h"

#include <gtest/gtest.h>

using namespace vel;

namespace {

const QString kMe = QStringLiteral("me@x.ru");

// Keeps a wall-clock reading under a UTC label, so its date and time fields stay the same when a
// test switches the local zone.
QDateTime wall(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, mi, s), Qt::UTC);
}

// A joined row with every column fromMap needs.
DbRow row() {
    // The text columns are first set to a null QString and the ones that matter are overwritten
    // after that, so the loop has to stay ahead of the single set calls.
    DbRow r;
    for (const char *c :
         {"uid", "parentUid", "name", "customerEmail", "performerEmail", "emails", "projectUid", "checkList"})
        r.set(QLatin1String(c), QString());
    r.set("uid", "T1");
    r.set("customerEmail", kMe);
    r.set("performerEmail", kMe);
    r.set("status", 0);
    r.set("orderNew", 1.5);
    for (const char *c : {"termBegin", "customerTermBegin"}) r.set(QLatin1String(c), "01.01.1900 00:00:00");
    for (const char *c : {"termEnd", "customerTermEnd"}) r.set(QLatin1String(c), "01.01.9000 23:59:59");
    r.set("createdTime", "01.03.2024 08:00:00");
    // The same end is held twice, as text in termEnd and as a number in intTermEnd; a case that
    // needs a real end in both has to change both.
    r.set("intTermEnd", wallClockMillis(emptyTaskEnd()));
    r.set("intCustomerTermEnd", wallClockMillis(emptyTaskEnd()));
    for (const QString &k : repeatSeriesKeys()) r.set(k, 0);
    return r;
}

const QDateTime kNow = wall(2024, 3, 5, 10);

TEST(TaskElementFromMap, DefaultsTagsRepeatsAndChecklist) {
    DbRow r = row();
    // The element comes out collapsed even though the column holds 0.
    r.set("collapsed", 0);
    // Colours and uids are split at commas, names at "..", and the parts are paired by position
    // with blanks trimmed. The second tag is therefore #2, two, B. The third name has neither a
    // colour nor a uid to go with it and yields no tag.
    r.set("tagsColor", "#1, #2");
    r.set("tagsName", "one..two..three");
    r.set("tagsUid", "A,B");
    r.set("seriesType", DbValue());
    // An entry is a flag line and a text line, and a blank line parts the entries. Of the four
    // here, the one with only spaces as text is not counted, which leaves 3. Flag 2 counts towards
    // the total but not as completed, so only "done" does.
    r.set("checkList", "1\r\ndone\r\n\r\n0\r\nopen\r\n\r\n1\r\n   \r\n\r\n2\r\nflag two");
    const TaskElement e = TaskElement::fromMap(r, {}, kMe, kNow);
    EXPECT_TRUE(e.collapsed);
    EXPECT_EQ(e.markerOrder, TaskElement::kNoMarkerOrder);
    EXPECT_EQ(e.userMarkerOrder, TaskElement::kNoMarkerOrder);
    ASSERT_EQ(e.tags.size(), 2);
    EXPECT_EQ(e.tags[1], (TagByTaskElement{"#2", "two", "B"}));
    EXPECT_TRUE(e.isRepeated); // a NULL series type differs from 0
    ASSERT_TRUE(e.repeatInfo);
    EXPECT_FALSE(e.repeatInfo->value("seriesType").has_value());
    EXPECT_EQ(e.checkListAll, 3);
    EXPECT_EQ(e.checkListCompleted, 1);
    EXPECT_EQ(TaskElement::getChecklistCounters(QStringLiteral("   ")), std::make_pair(0, 0));

    // The same colour, name and uid listed twice give one tag.
    DbRow dup = row();
    dup.set("tagsColor", "#1,#1");
    dup.set("tagsName", "one..one");
    dup.set("tagsUid", "A,A");
    EXPECT_EQ(TaskElement::fromMap(dup, {}, kMe, kNow).tags.size(), 1);

    // A field that cannot be read is that field's empty value; the rest of the row reads as usual.
    DbRow missing = row();
    missing.remove("performerEmail");
    const TaskElement noPerformer = TaskElement::fromMap(missing, {}, kMe, kNow);
    EXPECT_EQ(noPerformer.performerEmail, QString());
    EXPECT_EQ(noPerformer.uid, QStringLiteral("T1"));
    DbRow badDate = row();
    // The date is a real one but not in the row's dd.MM.yyyy form, so it is not guessed at:
    // termEnd falls back to the empty end. The next column holds a number where text is expected
    // and falls back to the empty begin.
    badDate.set("termEnd", "9000-01-01");
    badDate.set("customerTermBegin", 20240101);
    const TaskElement noEnd = TaskElement::fromMap(badDate, {}, kMe, kNow);
    EXPECT_EQ(noEnd.termEnd, wall(9000, 1, 1, 23, 59, 59));
    EXPECT_EQ(noEnd.customerTermBegin, wall(1900, 1, 1));
    EXPECT_EQ(noEnd.orderNew, 1.5);

    // Series values are integers or nothing: a real is never cut to its integer part.
    DbRow realSeries = row();
    realSeries.set("seriesType", 1);
    realSeries.set("seriesAfterCount", 2.5);
    // Digits held as text are refused as well; the stored type has to be an integer, not just look
    // like one.
    realSeries.set("seriesWeekCount", "3");
    const TaskElement series = TaskElement::fromMap(realSeries, {}, kMe, kNow);
    ASSERT_TRUE(series.repeatInfo);
    EXPECT_EQ(series.repeatInfo->value("seriesType"), 1);
    EXPECT_FALSE(series.repeatInfo->value("seriesAfterCount").has_value());
    EXPECT_FALSE(series.repeatInfo->value("seriesWeekCount").has_value());
}

TEST(TaskElementFromMap, AssignmentTypesMatchWholeAddresses) {
    struct Case {
        const char *customer, *performer, *emails;
        TaskAssignmentType type;
    };
    const Case cases[] = {
            {"me@x.ru", "b@x.ru", "", TaskAssignmentType::byMe},
            {"b@x.ru", "me@x.ru", "", TaskAssignmentType::toMe},
            {"b@x.ru", "c@x.ru", "c@x.ru..ME@x.ru", TaskAssignmentType::shared},
            {"b@x.ru", "c@x.ru", "xme@x.ru..me@x.ru.org", TaskAssignmentType::notMy},
            {"me@x.ru", "me@x.ru", "me@x.ru", TaskAssignmentType::my},
    };
    // The function takes the performer before the customer, the reverse of the struct's order;
    // swapping them would exchange byMe and toMe without a compile error.
    for (const Case &c : cases)
        EXPECT_EQ(assignmentTypeFor(kMe, QString::fromLatin1(c.performer), QString::fromLatin1(c.customer),
                                    QString::fromLatin1(c.emails)),
                  c.type)
                << c.customer << " " << c.performer << " " << c.emails;
}

TEST(TaskElementOverdue, EndsBeforeTodayOnly) {
    const qint64 noEnd = wallClockMillis(emptyTaskEnd());
    // Passes each end both as a date and as its milliseconds, derived from one value so that the
    // two cannot disagree.
    auto overdue = [&](QDateTime customerEnd, QDateTime end, int status, TaskAssignmentType type) {
        return TaskElement::getOverdue(customerEnd, wallClockMillis(customerEnd), status, end, wallClockMillis(end),
                                       type, kNow);
    };
    // Both ends lie before kNow, which is 10:00 on 5 March. Only the one on 4 March is overdue:
    // 08:00 today has passed, but its day has not.
    const QDateTime yesterday = wall(2024, 3, 4, 18), earlierToday = wall(2024, 3, 5, 8);
    EXPECT_TRUE(overdue(emptyTaskEnd(), yesterday, 0, TaskAssignmentType::my));
    EXPECT_FALSE(overdue(emptyTaskEnd(), earlierToday, 0, TaskAssignmentType::my));
    // For a task given to me whose own end is empty, the customer's end decides, under the same
    // whole-day rule.
    EXPECT_TRUE(overdue(yesterday, emptyTaskEnd(), 0, TaskAssignmentType::toMe));
    EXPECT_FALSE(overdue(earlierToday, emptyTaskEnd(), 0, TaskAssignmentType::toMe));
    // With these status values the end of yesterday, which made status 0 overdue above, no longer
    // counts.
    for (int closed : {1, 3, 5, 7})
        EXPECT_FALSE(overdue(emptyTaskEnd(), yesterday, closed, TaskAssignmentType::my)) << closed;
    (void)noEnd;
}

TEST(TaskElementReminders, WriteAndReadBack) {
    const NotifyDetails one{{wall(2024, 5, 1, 9, 30), true}};
    const QString text = TaskElement::getNotifyDetailsToString(one);
    EXPECT_EQ(text, R"({"dates":[{"date":"2024-05-01T09:30:00.000","urgently":true}]})");
    // The length pins the compact form without spaces: 10 characters up to the bracket, 33 for the
    // date member with its brace, 12 for the urgently key, 4 for true and 3 to close.
    EXPECT_EQ(text.size(), 62);
    EXPECT_EQ(TaskElement::getNotifyDetailsFromString(text), one); // what is written reads back
    // No reminders are written as an empty text, not as an object with an empty list.
    EXPECT_TRUE(TaskElement::getNotifyDetailsToString({}).isEmpty());
    // The later date comes first in the text, yet the result is sorted by date. Numbers are
    // accepted for urgently, but just 1 means true: the 2 reads as false. The milliseconds may be
    // left out.
    const NotifyDetails sorted = TaskElement::getNotifyDetailsFromString(QStringLiteral(
            R"({"dates":[{"date":"2024-05-02T10:00:00","urgently":2},{"date":"2024-05-01T10:00:00","urgently":1}]})"));
    ASSERT_EQ(sorted.size(), 2);
    EXPECT_EQ(sorted[0].date, wall(2024, 5, 1, 10));
    EXPECT_TRUE(sorted[0].urgently);
    EXPECT_FALSE(sorted[1].urgently);
    // Text that is not JSON, a missing dates list, an unreadable date and a quoted flag each fail
    // the whole text; a bad reminder is not skipped to save the others.
    for (const char *bad : {"nope", R"({"x":[]})", R"({"dates":[{"date":"soon","urgently":1}]})",
                            R"({"dates":[{"date":"2024-05-01T10:00:00","urgently":"1"}]})"})
        EXPECT_THROW(TaskElement::getNotifyDetailsFromString(QString::fromLatin1(bad)), FormatError) << bad;
}

TEST(ServerTexts, ReadWithTheBoundedReader) {
    // Texts a server sent (reactions, reminders) are read like its answers: a member nested past
    // the bound makes the whole text unreadable, where the plain parser would take it.
    const QString deep = QStringLiteral(",\"x\":") + QString(600, u'[') + QString(600, u']') + u'}';
    const QString reactions = QStringLiteral(R"({"emoticons":[{"emo":"a","author":"b"}])");
    // The short ending has to read first; it shows that the nesting alone spoils the second text.
    // Reactions then come back empty, while reminders throw.
    ASSERT_EQ(EmojiData::fromJsonText(reactions + u'}').emoticons.size(), 1u);
    EXPECT_TRUE(EmojiData::fromJsonText(reactions + deep).emoticons.empty());
    const QString reminders = QStringLiteral(R"({"dates":[{"date":"2024-05-01T10:00:00","urgently":true}])");
    ASSERT_EQ(TaskElement::getNotifyDetailsFromString(reminders + u'}').size(), 1);
    EXPECT_THROW(TaskElement::getNotifyDetailsFromString(reminders + deep), FormatError);
}

TEST(TaskElementValue, EqualityUpdateAndColours) {
    const TaskElement a = TaskElement::fromMap(row(), {}, kMe, kNow);
    TaskElement b = a;
    // These three fields take no part in equality, and the hash has to agree: equal tasks with
    // different hashes would be lost in hashed containers. userMarkerOrder does take part, as the
    // change further down shows.
    b.collapsed = !a.collapsed;
    b.prevStatus = 9;
    b.notifyDetails = {{kNow, true}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.userMarkerOrder = 1;
    EXPECT_NE(a, b);

    TaskElement held = a;
    // Updating a task from itself must neither harm it nor report a change.
    EXPECT_TRUE(held.update(held).isEmpty());
    TaskElement other = a;
    other.name = QStringLiteral("renamed");
    other.status = 4;
    // This field differs too, but update neither lists it nor copies it, so the held task keeps
    // its own flag.
    other.needSendObject = true;
    EXPECT_EQ(held.update(other), (QList<TaskField>{TaskField::name, TaskField::status}));
    EXPECT_EQ(held.name, "renamed");
    EXPECT_FALSE(held.needSendObject);

    TaskElement toMe = a;
    toMe.type = TaskAssignmentType::toMe;
    // A foreground colour of the user's own is enough to shut out the customer's background, even
    // though the user's background is empty. Once that foreground is cleared, the customer's
    // colour shows through.
    toMe.backgroundColor = QStringLiteral("#customer");
    toMe.userForegroundColor = QStringLiteral("#fff");
    EXPECT_EQ(toMe.getTaskActualBackgroundColor(), "");
    toMe.userForegroundColor.clear();
    EXPECT_EQ(toMe.getTaskActualBackgroundColor(), "#customer");
    EXPECT_EQ(toMe.getMarkerUid(QStringLiteral("someone")), toMe.userMarkerUid);
}

TEST(MessageElementFromMap, OwnerDatesAndReactions) {
    // taskUid wins over cardUid as the parent while both are there; cardUid serves once taskUid is
    // removed. The emotions text is valid JSON but an array, and it gives no reactions instead of
    // an error.
    DbRow r{{"uid", "m"},
            {"taskUid", "T"},
            {"cardUid", "C"},
            {"creatorEmail", "a@x.ru"},
            {"createdDate", "01.03.2024 10:00:00"},
            {"emotions", "[1,2]"},
            {"isDeleted", 2}};
    const MessageElement m = MessageElement::fromMap(false, r);
    EXPECT_EQ(m.parentUid, "T");
    EXPECT_EQ(m.createTime.toUTC(), QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC));
    EXPECT_FALSE(m.dateModify);
    EXPECT_EQ(m.type, 0);
    // value_or(true) makes the check fail for an absent value too, so a column of 2 must give a
    // present false.
    EXPECT_FALSE(m.deleted.value_or(true));
    EXPECT_TRUE(m.emojiData.emoticons.empty());
    r.remove("taskUid");
    EXPECT_EQ(MessageElement::fromMap(false, r).parentUid, "C");
    // The creation date has no empty value to fall back on: without it the whole message is
    // refused, unlike an unreadable date in a task row.
    r.remove("createdDate");
    EXPECT_THROW(MessageElement::fromMap(false, r), FormatError);

    MessageElement file;
    // With nothing else set, the file name alone decides between an ordinary file and a voice
    // message.
    file.fileName = QStringLiteral("scan.PNG");
    EXPECT_EQ(file.textKind(), MessageElement::TextKind::fileName);
    file.fileName = QStringLiteral("voice.ogg");
    EXPECT_EQ(file.textKind(), MessageElement::TextKind::voice);
}

TEST(TaskArgumentValue, SearchSwitchAndCopy) {
    EXPECT_FALSE(TaskArgument(TaskType::search, QStringLiteral("plain")).hideCompletedInSearch());
    EXPECT_TRUE(TaskArgument(TaskType::search, SearchQuery{QStringLiteral("x"), true}).hideCompletedInSearch());
    const TaskArgument withProjects(TaskType::date, kNow, {}, QStringList{"P"});
    // Passing nullopt clears the projects; it does not mean that the old ones are kept.
    EXPECT_FALSE(withProjects.copyWith({}, std::nullopt).projectUids);
    // Each index below kTaskTypeCount must give a type, and its name must lead back to the same
    // type, so a new type needs an entry in both name lookups.
    for (int i = 0; i < kTaskTypeCount; ++i) {
        const auto type = taskTypeFromIndex(i);
        ASSERT_TRUE(type);
        EXPECT_EQ(taskTypeFromName(taskTypeName(*type)), type);
    }
    EXPECT_EQ(taskTypeName(TaskType::search), "search");
    // Pins the numeric value, so a type inserted ahead of it shows up here.
    EXPECT_EQ(int(TaskType::paused), 20);
    EXPECT_FALSE(taskTypeFromIndex(25));
    EXPECT_FALSE(taskTypeFromName("Today"));
    EXPECT_EQ(taskCountFilterTypeFromName("byProjects"), TaskCountFilterType::byProjects);
}

// ---- calendar rules -------------------------------------------------------------------------

RepeatInfo series(std::initializer_list<std::pair<const char *, qint64>> values) {
    // A key that is not passed stays absent, which is a different input from a key with the value
    // 0; several rules below rely on that difference.
    RepeatInfo info;
    for (const auto &[k, v] : values) info.insert(QLatin1String(k), v);
    return info;
}

// The result is not a plain cut to the range: some series kinds give a date beyond its end, as the
// daily case below shows.
QList<QDateTime> expand(const RepeatInfo &info, QDateTime start, QDateTime from, QDateTime to) {
    return CalendarUtils::generateRepeatedDates(info, start, from, to);
}

TEST(CalendarRepeats, EachSeriesKind) {
    // Every 2 days from Monday 04.03.2024 10:00 over that week: Wed, Fri, Sun and the next Tue.
    EXPECT_EQ(expand(series({{"seriesType", 1}, {"seriesAfterCount", 2}}), wall(2024, 3, 4, 10), wall(2024, 3, 4),
                     wall(2024, 3, 10, 23, 59, 59)),
              (QList<QDateTime>{wall(2024, 3, 6, 10), wall(2024, 3, 8, 10), wall(2024, 3, 10, 10),
                                wall(2024, 3, 12, 10)}));
    // Every 2 weeks on Monday and Thursday, starting Tuesday 05.03: Thu 07.03, then Mon/Thu 18/21.03.
    EXPECT_EQ(expand(series({{"seriesType", 2}, {"seriesWeekCount", 2}, {"seriesWeekMon", 1}, {"seriesWeekThu", 1}}),
                     wall(2024, 3, 5, 9), wall(2024, 3, 1), wall(2024, 3, 24)),
              (QList<QDateTime>{wall(2024, 3, 7, 9), wall(2024, 3, 18, 9), wall(2024, 3, 21, 9)}));
    // Day 31 of every month falls back to the month's last day.
    const auto monthly =
            expand(series({{"seriesType", 3}, {"seriesMonthType", 1}, {"seriesMonthCount", 1}, {"seriesMonthDay", 31}}),
                   wall(2024, 1, 31, 8), wall(2024, 2, 1), wall(2024, 4, 30));
    // Falling back must not stick: after 29 February the series returns to 31 March. The date of
    // 30 April at 08:00 is given although the range ends at 00:00 that day.
    EXPECT_EQ(monthly, (QList<QDateTime>{wall(2024, 2, 29, 8), wall(2024, 3, 31, 8), wall(2024, 4, 30, 8)}));
    // The last Friday, also in a month with five Fridays (March 2024); week type 0 counts as the first.
    const auto last = expand(series({{"seriesType", 3},
                                     {"seriesMonthType", 2},
                                     {"seriesMonthWeekType", 5},
                                     {"seriesMonthDayOfWeek", 5}}),
                             wall(2024, 2, 1, 8), wall(2024, 2, 1), wall(2024, 3, 31));
    // February 2024 has four Fridays and gives the 23rd, March has five and gives the 29th. The
    // rule has no seriesMonthCount, and the dates still come in consecutive months.
    EXPECT_EQ(last, (QList<QDateTime>{wall(2024, 2, 23, 8), wall(2024, 3, 29, 8)}));
    const auto first = expand(series({{"seriesType", 3},
                                      {"seriesMonthType", 2},
                                      {"seriesMonthWeekType", 0},
                                      {"seriesMonthDayOfWeek", 5}}),
                              wall(2024, 2, 1, 8), wall(2024, 2, 1), wall(2024, 2, 28));
    EXPECT_EQ(first, QList<QDateTime>{wall(2024, 2, 2, 8)});
    // The yearly rule treats week type 0 differently from the monthly one: it gives no dates at
    // all, although the range holds two Marches.
    EXPECT_TRUE(expand(series({{"seriesType", 4},
                               {"seriesYearType", 2},
                               {"seriesYearMonth", 3},
                               {"seriesYearWeekType", 0},
                               {"seriesYearDayOfWeek", 5}}),
                       wall(2024, 1, 1), wall(2024, 1, 1), wall(2026, 1, 1))
                        .isEmpty());
    // Day 30 in February falls back to the 29th in the leap year 2024, and the time of 07:00 comes
    // from the start.
    EXPECT_EQ(expand(series({{"seriesType", 4},
                             {"seriesYearType", 1},
                             {"seriesYearMonth", 2},
                             {"seriesYearMonthDay", 30}}),
                     wall(2023, 5, 1, 7), wall(2024, 1, 1), wall(2024, 12, 31)),
              QList<QDateTime>{wall(2024, 2, 29, 7)});
    // No dates for an empty start, an unknown type or a start after the range.
    EXPECT_TRUE(expand(series({{"seriesType", 1}, {"seriesAfterCount", 1}}), emptyTaskBegin(), wall(2024, 1, 1),
                       wall(2024, 2, 1))
                        .isEmpty());
    EXPECT_TRUE(expand(series({{"seriesType", 5}}), wall(2024, 1, 1), wall(2024, 1, 1), wall(2024, 2, 1)).isEmpty());
    EXPECT_TRUE(expand(series({{"seriesType", 1}, {"seriesAfterCount", 1}}), wall(2024, 3, 1), wall(2024, 1, 1),
                       wall(2024, 2, 1))
                        .isEmpty());
}

// The walk that begins near the range gives exactly the dates of the walk from the series start,
// for every kind of rule and interval, values out of range, starts long before the range, inside
// it and after it, ranges of a day, a week, a month's grid and an empty one, and in a zone whose
// clocks jump (the occurrences in the skipped hour move the same way).
TEST(CalendarRepeats, TheWalkFromNearTheRangeGivesTheSteppedDates) {
    // Each rule carries a label for the failure message. The table comes to 172 rules, and many
    // hold values such as day 32, month 13 or weekday 8, because the two walks must also agree on
    // what they refuse.
    std::vector<std::pair<const char *, RepeatInfo>> rules;
    for (qint64 n : {0, 1, 2, 3, 7, 30, 400})
        rules.push_back({"daily", series({{"seriesType", 1}, {"seriesAfterCount", n}})});
    // An absent interval and the interval 0 in the loop above are separate inputs and may take
    // separate paths.
    rules.push_back({"daily without interval", series({{"seriesType", 1}})});
    for (qint64 n : {0, 1, 2, 3, 5}) {
        rules.push_back(
                {"weekly Mon Thu",
                 series({{"seriesType", 2}, {"seriesWeekCount", n}, {"seriesWeekMon", 1}, {"seriesWeekThu", 1}})});
        rules.push_back({"weekly Sun", series({{"seriesType", 2}, {"seriesWeekCount", n}, {"seriesWeekSun", 1}})});
        rules.push_back({"weekly all",
                         series({{"seriesType", 2},
                                 {"seriesWeekCount", n},
                                 {"seriesWeekMon", 1},
                                 {"seriesWeekTue", 1},
                                 {"seriesWeekWed", 1},
                                 {"seriesWeekThu", 1},
                                 {"seriesWeekFri", 1},
                                 {"seriesWeekSat", 1},
                                 {"seriesWeekSun", 1}})});
    }
    // The day flag is 2, neither 0 nor 1, so the walks have to read such a flag alike.
    rules.push_back({"weekly no day", series({{"seriesType", 2}, {"seriesWeekCount", 1}, {"seriesWeekMon", 2}})});
    rules.push_back({"weekly, interval unset", series({{"seriesType", 2}, {"seriesWeekFri", 1}})});
    // Counts of 12 and 25 months step over a year or more, so a walk that begins near the range
    // must keep the phase counted from the series start.
    for (qint64 count : {0, 1, 2, 3, 12, 25})
        for (qint64 day : {0, 1, 15, 29, 30, 31, 32})
            rules.push_back({"monthly on a day",
                             series({{"seriesType", 3},
                                     {"seriesMonthType", 1},
                                     {"seriesMonthCount", count},
                                     {"seriesMonthDay", day}})});
    rules.push_back({"monthly on a day, interval unset",
                     series({{"seriesType", 3}, {"seriesMonthType", 1}, {"seriesMonthDay", 10}})});
    for (qint64 week : {0, 1, 2, 4, 5, 6})
        for (qint64 weekday : {0, 1, 5, 7, 8}) {
            rules.push_back({"monthly on a weekday",
                             series({{"seriesType", 3},
                                     {"seriesMonthType", 2},
                                     {"seriesMonthWeekType", week},
                                     {"seriesMonthDayOfWeek", weekday}})});
            rules.push_back({"monthly on a weekday every 2",
                             series({{"seriesType", 3},
                                     {"seriesMonthType", 2},
                                     {"seriesMonthCount", 2},
                                     {"seriesMonthWeekType", week},
                                     {"seriesMonthDayOfWeek", weekday}})});
        }
    rules.push_back(
            {"monthly, other type", series({{"seriesType", 3}, {"seriesMonthType", 3}, {"seriesMonthDay", 1}})});
    for (qint64 month : {0, 1, 2, 6, 12, 13}) {
        for (qint64 day : {1, 29, 31})
            rules.push_back({"yearly on a date",
                             series({{"seriesType", 4},
                                     {"seriesYearType", 1},
                                     {"seriesYearMonth", month},
                                     {"seriesYearMonthDay", day}})});
        for (qint64 week : {0, 1, 3, 5})
            rules.push_back({"yearly on a weekday",
                             series({{"seriesType", 4},
                                     {"seriesYearType", 2},
                                     {"seriesYearMonth", month},
                                     {"seriesYearWeekType", week},
                                     {"seriesYearDayOfWeek", 3}})});
    }
    rules.push_back({"unknown type", series({{"seriesType", 5}, {"seriesAfterCount", 1}})});

    // Besides old starts there is the last second of a February, a leap day, 02:30 two days before
    // the jump and in the skipped hour itself, the empty begin, and one with 500 milliseconds that
    // must not be lost.
    const QList<QDateTime> starts = {wall(2014, 6, 30, 9, 30),
                                     wall(2019, 2, 28, 23, 59, 59),
                                     wall(2024, 2, 29, 0, 0),
                                     wall(2026, 3, 27, 2, 30),
                                     wall(2026, 3, 29, 2, 30),
                                     wall(2026, 12, 31, 9),
                                     wall(2027, 1, 4, 11),
                                     emptyTaskBegin(),
                                     QDateTime(QDate(2020, 5, 3), QTime(8, 15, 20, 500), Qt::UTC)};
    // (start, end) of a day, the same day as the Today list reads it, a week, a six-week grid, a
    // day in the night the clocks jump, a range ending before it starts, and a day years ahead.
    const QList<std::pair<QDateTime, QDateTime>> ranges = {
            {wall(2026, 12, 31), wall(2027, 1, 1)},
            {wall(2026, 12, 31), wall(2026, 12, 31, 23, 59, 59)},
            {wall(2026, 12, 28), wall(2027, 1, 3, 23, 59, 59)},
            {wall(2026, 11, 30), QDateTime(QDate(2027, 1, 10), QTime(23, 59, 59, 999), Qt::UTC)},
            {wall(2026, 3, 29), wall(2026, 3, 30)},
            {wall(2026, 6, 10), wall(2026, 6, 1)},
            {wall(2041, 7, 15), wall(2041, 7, 16)},
            {wall(2024, 2, 29, 0, 0), wall(2024, 2, 29, 0, 0)}};
    // The values are sorted so that the message does not depend on the container's order; a key
    // without a value prints as none.
    const auto describe = [](const RepeatInfo &rule) {
        QStringList values;
        for (auto it = rule.cbegin(); it != rule.cend(); ++it)
            values << it.key() + QLatin1Char('=') + (*it ? QString::number(**it) : QStringLiteral("none"));
        values.sort();
        return values.join(QLatin1Char(' '));
    };
    // Compares texts with milliseconds, so a difference below a second is caught and a failure
    // prints readable dates.
    const auto texts = [](const QList<QDateTime> &dates) {
        std::vector<std::string> out;
        for (const QDateTime &d : dates) out.push_back(d.toString(Qt::ISODateWithMs).toStdString());
        return out;
    };
    // Counted to prove that the table is worth something, since two empty lists always match. With
    // 172 rules, 9 starts, 8 ranges and 2 zones there are 24768 comparisons, and more than 3096 of
    // them must have dates.
    int compared = 0, withDates = 0;
    for (const bool berlin : {false, true}) {
        vel::test::ScopedTz tz(berlin ? "Europe/Berlin" : "UTC");
        for (const auto &[name, rule] : rules)
            for (const QDateTime &start : starts)
                for (const auto &[from, to] : ranges) {
                    // The stepped walk is the reference. ASSERT stops at the first difference,
                    // which keeps one broken rule from printing thousands of failures.
                    const QList<QDateTime> stepped = CalendarUtils::generateRepeatedDatesStepped(rule, start, from, to);
                    ASSERT_EQ(texts(CalendarUtils::generateRepeatedDates(rule, start, from, to)), texts(stepped))
                            << name << " " << describe(rule).toStdString() << " from "
                            << start.toString(Qt::ISODateWithMs).toStdString() << " over "
                            << from.toString(Qt::ISODate).toStdString() << " .. "
                            << to.toString(Qt::ISODate).toStdString() << (berlin ? " Berlin" : " UTC");
                    ++compared;
                    withDates += !stepped.isEmpty();
                }
    }
    // The table reaches the rules' dates, not only their refusals.
    EXPECT_GT(withDates, compared / 8);
}

TEST(CalendarRules, PlacementSpansAndGrids) {
    TaskElement t;
    t.customerEmail = QStringLiteral("boss@x.ru");
    t.termBegin = emptyTaskBegin();
    t.termEnd = emptyTaskEnd();
    t.customerTermBegin = wall(2024, 3, 4, 9);
    t.customerTermEnd = wall(2024, 3, 6, 18);
    // My own dates are both empty, so the customer's dates stand in for them.
    EXPECT_EQ(CalendarUtils::getTaskActualDate(t, kMe).first, t.customerTermBegin);
    // The last day still counts because the task ends at 18:00 on it; the following midnight is
    // past the end.
    EXPECT_TRUE(CalendarUtils::isTaskRelevant(t, wall(2024, 3, 6), kMe));
    EXPECT_FALSE(CalendarUtils::isTaskRelevant(t, wall(2024, 3, 7), kMe));
    EXPECT_FALSE(CalendarUtils::isTaskRelevant(t, wall(2024, 3, 5), t.customerEmail)); // the customer sees no dates

    // The longest span is 3650 days inclusive, and one day more is refused.
    EXPECT_TRUE(CalendarUtils::areDatesValid(wall(2024, 1, 1), wall(2024, 1, 1).addDays(3650)));
    EXPECT_FALSE(CalendarUtils::areDatesValid(wall(2024, 1, 1), wall(2024, 1, 1).addDays(3651)));
    EXPECT_FALSE(CalendarUtils::areDatesValid(wall(2024, 1, 2), wall(2024, 1, 1)));
    // Just two days long, so it is the begin before 1900 that is refused, not the length.
    EXPECT_FALSE(CalendarUtils::areDatesValid(wall(1899, 12, 31), wall(1900, 1, 2)));
    // Tells timed tasks from day-long ones: an hour within a day is false, a day from 00:00 to
    // 23:59:59 is true, and so are two hours that cross midnight.
    EXPECT_FALSE(CalendarUtils::checkRange(wall(2024, 1, 1, 9), wall(2024, 1, 1, 10)));
    EXPECT_TRUE(CalendarUtils::checkRange(wall(2024, 1, 1), wall(2024, 1, 1, 23, 59, 59)));
    EXPECT_TRUE(CalendarUtils::checkRange(wall(2024, 1, 1, 23), wall(2024, 1, 2, 1)));

    // Both end months are counted: March to the next February is 11 months apart and gives 12, and
    // thirty years give 30 * 12 + 1 = 361.
    EXPECT_EQ(calendar_dates::getMonthDifference(wall(2024, 3, 1), wall(2025, 2, 1)), 12);
    EXPECT_EQ(calendar_dates::getMonthDifference(wall(2020, 1, 1), wall(2050, 1, 1)), 361);
    // The grid begins on the Monday on or before the first of the month, whatever day is passed
    // in. When the first is a Sunday it reaches back six days, and it holds six weeks, 42 dates.
    EXPECT_EQ(calendar_dates::datesOfMonths(wall(2024, 1, 20)).front(), wall(2024, 1, 1)); // 1 January 2024 is a Monday
    EXPECT_EQ(calendar_dates::datesOfMonths(wall(2023, 10, 9)).front(),
              wall(2023, 9, 25)); // 1 October 2023 is a Sunday
    EXPECT_EQ(calendar_dates::datesOfMonths(wall(2023, 10, 9)).size(), 42);
}

// The week's split keeps the timed tasks in compareByActualDate's stable order (ties on both
// dates fall to orderNew, then to the input order), the customer's dates when mine are empty,
// an occurrence's own dates, and whole-day or multi-day tasks in input order.
TEST(CalendarRules, WeekSplitOrdersTimedTasksAsTheComparatorDoes) {
    QList<TaskElement> all;
    // The returned pointer is good only until the next add, since appending may move the list's
    // elements; changes through it have to be made straight away.
    const auto add = [&](const QString &uid, QDateTime b, QDateTime e, double order) {
        TaskElement t;
        t.uid = uid;
        t.customerEmail = kMe;
        t.termBegin = b;
        t.termEnd = e;
        t.orderNew = order;
        all << t;
        return &all.last();
    };
    add("late", wall(2024, 3, 6, 15), wall(2024, 3, 6, 16), 0);
    add("tieB", wall(2024, 3, 5, 9), wall(2024, 3, 5, 10), 2.5);
    add("whole", wall(2024, 3, 5), wall(2024, 3, 5, 23, 59, 59), 0);
    add("tieA", wall(2024, 3, 5, 9), wall(2024, 3, 5, 10), 0.5);
    add("tieA2", wall(2024, 3, 5, 9), wall(2024, 3, 5, 10), 0.5); // equal keys keep input order
    // Its orderNew of -1 is the lowest, yet it follows the three ties: the end of 11:00 against
    // 10:00 is compared before orderNew.
    add("longer", wall(2024, 3, 5, 9), wall(2024, 3, 5, 11), -1);
    add("multi", wall(2024, 3, 4, 20), wall(2024, 3, 6, 8), 0);
    add("outside", wall(2024, 3, 12, 9), wall(2024, 3, 12, 10), 0);
    TaskElement *theirs = add("theirs", emptyTaskBegin(), emptyTaskEnd(), 0);
    theirs->customerEmail = QStringLiteral("boss@x.ru");
    theirs->customerTermBegin = wall(2024, 3, 4, 8);
    theirs->customerTermEnd = wall(2024, 3, 4, 8, 30);
    // Its own dates lie in February, outside the week; the task appears only because the repeat
    // dates of 7 March are used instead.
    TaskElement *occurrence = add("occurrence", wall(2024, 2, 1, 7), wall(2024, 2, 1, 8), 0);
    occurrence->termBeginRepeat = wall(2024, 3, 7, 7);
    occurrence->termEndRepeat = wall(2024, 3, 7, 8);
    // The two orders differ by 0.125. A comparison that cut the difference to an integer would see
    // a tie and leave them in input order.
    add("fractionA", wall(2024, 3, 8, 9), wall(2024, 3, 8, 10), 0.25);
    add("fractionB", wall(2024, 3, 8, 9), wall(2024, 3, 8, 10), 0.125);

    // The end of the range is passed before its begin. The task of 12 March belongs to neither
    // list.
    const auto [whole, timed] =
            CalendarUtils::getTaskListForWeekNew(all, wall(2024, 3, 10, 23, 59, 59), wall(2024, 3, 4), kMe);
    const auto uids = [](const QList<TaskElement> &l) {
        QStringList out;
        for (const auto &t : l) out << t.uid;
        return out;
    };
    // Input order holds here: "multi" begins a day earlier than "whole" but was added after it.
    EXPECT_EQ(uids(whole), (QStringList{"whole", "multi"}));
    EXPECT_EQ(
            uids(timed),
            (QStringList{"theirs", "tieA", "tieA2", "tieB", "longer", "late", "occurrence", "fractionB", "fractionA"}));
    EXPECT_EQ(CalendarUtils::getTaskListForWeek(all, wall(2024, 3, 10, 23, 59, 59), wall(2024, 3, 4), kMe).size(), 2);
}

// The night the clocks jump from 02:00 to 03:00 has no 02:30: a series at 02:30 stands at 03:30
// that night, as completing the task puts its next occurrence, and at 02:30 on the other days;
// where the clocks don't jump nothing moves.
TEST(CalendarRepeats, AnOccurrenceInTheSkippedHourStandsAfterTheJump) {
    for (const bool berlin : {true, false}) {
        vel::test::ScopedTz tz(berlin ? "Europe/Berlin" : "UTC");
        // In Berlin 02:30 does not exist that night and moves by the skipped hour to 03:30,
        // although the dates carry a UTC label. The move must not carry over: the daily list is
        // back at 02:30 on the 30th, and the monthly one on 29 April.
        const QTime night = berlin ? QTime(3, 30) : QTime(2, 30);
        // Daily from Friday 27.03.2026 02:30 (the jump is on Sunday 29.03).
        EXPECT_EQ(expand(series({{"seriesType", 1}, {"seriesAfterCount", 1}}), wall(2026, 3, 27, 2, 30),
                         wall(2026, 3, 28), wall(2026, 3, 30, 23, 59, 59)),
                  (QList<QDateTime>{wall(2026, 3, 28, 2, 30), QDateTime(QDate(2026, 3, 29), night, Qt::UTC),
                                    wall(2026, 3, 30, 2, 30), wall(2026, 3, 31, 2, 30)}))
                << (berlin ? "Berlin" : "UTC");
        // Monthly on the 29th at 02:30 from February.
        EXPECT_EQ(expand(series({{"seriesType", 3},
                                 {"seriesMonthType", 1},
                                 {"seriesMonthCount", 1},
                                 {"seriesMonthDay", 29}}),
                         wall(2026, 1, 29, 2, 30), wall(2026, 3, 1), wall(2026, 4, 30)),
                  (QList<QDateTime>{QDateTime(QDate(2026, 3, 29), night, Qt::UTC), wall(2026, 4, 29, 2, 30)}))
                << (berlin ? "Berlin" : "UTC");
    }
}

} // namespace
