// The task master: its catalogue, the repeat rules of the templates, and creating a batch of
// ticked rows in one transaction against a real database file.
#include "training_fixture.h"

#include "core/l10n/app_localizations.h"
#include "domain/cubit/training/task_master_cubit.h"
#include "domain/stream/event_buses.h"

using namespace vel;
using namespace vel::test;

namespace task_master_test {

// Reads the catalogue again under each language, so a row missing from one translation, or a title
// that collides there, fails with that language's code in the message.
TEST(TaskMasterCatalogue, EveryCategoryHasItsRowsInFourLanguages) {
    // Indexed by the numeric value of TaskMasterCategory, so reordering the enum breaks the match.
    // The ten counts add up to the 121 expected below.
    const int counts[kTaskMasterCategoryCount] = {13, 10, 13, 10, 12, 11, 12, 14, 14, 12};
    for (const char *lang : {"en", "es", "pt", "ru"}) {
        ScopedLanguage language(QString::fromLatin1(lang));
        int total = 0, repeating = 0;
        QSet<QString> titles;
        for (int c = 0; c < kTaskMasterCategoryCount; ++c) {
            const auto items = TaskMasterData::items(TaskMasterCategory(c));
            EXPECT_EQ(items.size(), counts[c]) << lang << " category " << c;
            total += int(items.size());
            for (const auto &i : items) {
                // The comparison adds 1 for a row with a repeat rule and 0 for one without.
                repeating += i.repeatType != TaskMasterRepeatType::empty;
                // The set is shared by all categories and drops duplicates, so it reaches 121 only
                // when no title occurs twice, even in two different categories.
                titles.insert(i.title);
            }
        }
        EXPECT_EQ(total, 121);
        EXPECT_EQ(repeating, 47);
        EXPECT_EQ(titles.size(), 121) << lang << ": every row has its own title";
    }
    ScopedLanguage ru(QStringLiteral("ru"));
    EXPECT_EQ(TaskMasterData::title(TaskMasterCategory::travel), QStringLiteral("Путешествия и отдых"));
}

TEST(TaskMasterCatalogue, RepeatRulesBecomeSeriesValues) {
    // The date counts only for rules that name no day of their own; everyWeek below takes its
    // weekday from it.
    const QDate wednesday(2026, 12, 16);
    auto series = [&](TaskMasterItem item) { return item.repeatInfo(wednesday); };
    // The two numbers are the week of the month and the weekday: 5 ends up in seriesMonthWeekType
    // and 7 in seriesMonthDayOfWeek. Week 5 stands for the last one, as the variable's name says.
    const RepeatInfo lastSunday = series({{}, TaskMasterRepeatType::everyMonthOnWeekday, 5, 7});
    EXPECT_EQ(lastSunday.value("seriesType"), 3);
    EXPECT_EQ(lastSunday.value("seriesMonthType"), 2);
    EXPECT_EQ(lastSunday.value("seriesMonthCount"), 1);
    EXPECT_EQ(lastSunday.value("seriesMonthWeekType"), 5);
    EXPECT_EQ(lastSunday.value("seriesMonthDayOfWeek"), 7);
    // Day 6 sets the Saturday flag alone. The Wednesday flag must stay 0 although the start date
    // is a Wednesday, because an explicit day wins over the date.
    const RepeatInfo twoWeeks = series({{}, TaskMasterRepeatType::everyTwoWeeksOnDay, 6});
    EXPECT_EQ(twoWeeks.value("seriesWeekCount"), 2);
    EXPECT_EQ(twoWeeks.value("seriesWeekSat"), 1);
    EXPECT_EQ(twoWeeks.value("seriesWeekWed"), 0);
    EXPECT_EQ(series({{}, TaskMasterRepeatType::everyWeek}).value("seriesWeekWed"), 1);
    // Half a year has no series kind of its own here; it is stored as a monthly step of 6.
    EXPECT_EQ(series({{}, TaskMasterRepeatType::everyHalfYear, 10}).value("seriesMonthCount"), 6);
    // The month comes first and the day second, so 9 and 15 mean 15 September.
    const RepeatInfo year = series({{}, TaskMasterRepeatType::everyYearOnDay, 9, 15});
    EXPECT_EQ(year.value("seriesYearMonth"), 9);
    EXPECT_EQ(year.value("seriesYearMonthDay"), 15);
    EXPECT_EQ(series({{}, TaskMasterRepeatType::empty}).value("isRepeated"), 0);
}

class TaskMaster : public TrainingFixture {
protected:
    // The base class has to run first, since it creates the services the cubit is built from. The
    // subscription is in place before the cubit exists, so no announcement can slip past.
    void SetUp() override {
        TrainingFixture::SetUp();
        sub = TasksEventBus::instance().listenTo<MultipleTasksByUidUpdatedEvent>(
                [this](const MultipleTasksByUidUpdatedEvent &e) { announced << e.changedUids; });
        cubit = std::make_unique<TaskMasterCubit>(*batch, settings, *tasks, *users, sync);
    }
    // Ticks rows by position and returns their names in the same order. The uids are read from the
    // state after loading, because each load hands out new ones.
    QStringList pickRows(TaskMasterCategory category, std::initializer_list<int> rows) {
        cubit->loadCategory(category);
        QStringList names;
        for (int r : rows) {
            cubit->toggleItem(cubit->state().loaded()->items[r].uid);
            names << cubit->state().loaded()->items[r].name;
        }
        return names;
    }
    // The category project is named in the interface language; the queries for 'Car' depend on
    // English being set.
    ScopedLanguage lang{QStringLiteral("en")};
    std::unique_ptr<TaskMasterCubit> cubit;
    BusSubscription sub;
    QStringList announced;
};

TEST_F(TaskMaster, TickedRowsBecomeTasksInTheCategoryProjectAndAreAnnounced) {
    const QStringList names = pickRows(TaskMasterCategory::car, {0, 8});
    // createTasks finishes asynchronously, so the state and the tables are read only after the
    // wait.
    vel::test::waitFor(cubit->createTasks());
    ASSERT_TRUE(cubit->state().outcome());
    EXPECT_TRUE(cubit->state().outcome()->isSuccess);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Tasks"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Projects WHERE name = 'Car'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Tasks t JOIN Projects p ON p.uid = t.projectUid WHERE p.name = 'Car'"), 2);
    // names[1] is row 8 of the category, whose rule is monthly on a weekday: week 5, day 5, the
    // last Friday. This shows that the rule reaches the table columns.
    EXPECT_EQ(value("SELECT seriesMonthWeekType FROM Tasks WHERE name = ?", {names[1]}).intOr(), 5);
    EXPECT_EQ(value("SELECT seriesMonthDayOfWeek FROM Tasks WHERE name = ?", {names[1]}).intOr(), 5);
    // The bus may deliver after createTasks has finished, hence the wait before the lists are
    // compared.
    ASSERT_TRUE(waitUntil([&] { return announced.size() == 2; }));
    EXPECT_EQ(announced, cubit->state().outcome()->createdUids);
    EXPECT_EQ(announced[0], announced[0].toUpper());
    // One request covers the whole batch, not one per task.
    EXPECT_EQ(sync.requests.size(), 1u) << "what was stored goes to the server";
}

TEST_F(TaskMaster, AFailedSyncAfterTheBatchKeepsTheTasksAndTheSuccess) {
    pickRows(TaskMasterCategory::car, {0});
    // Set before createTasks, so the sync that follows the stored batch is the step that fails.
    sync.failWith = QStringLiteral("offline");
    vel::test::waitFor(cubit->createTasks());
    ASSERT_TRUE(cubit->state().outcome());
    EXPECT_TRUE(cubit->state().outcome()->isSuccess);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Tasks"), 1);
}

// The only ticked row carries its own project, so no project for the family category may appear
// and the count stays at 1.
TEST_F(TaskMaster, ARowWithItsOwnProjectSkipsTheCategoryProject) {
    vel::test::waitFor(projects->addProject(QString(), {}, false, false, QStringLiteral("Mine")));
    const QString mine = value("SELECT uid FROM Projects WHERE name = 'Mine'").textOr();
    cubit->loadCategory(TaskMasterCategory::family);
    const QString row = cubit->state().loaded()->items[0].uid;
    cubit->toggleItem(row);
    ProjectElement p;
    p.uid = mine;
    p.name = QStringLiteral("Mine");
    // Passing the row's uid limits the choice to that row.
    cubit->selectProject(p, row);
    vel::test::waitFor(cubit->createTasks());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Projects"), 1);
    EXPECT_EQ(value("SELECT projectUid FROM Tasks").textOr(), mine);
}

TEST_F(TaskMaster, AFailedBatchStoresNothingAndAnnouncesNothing) {
    pickRows(TaskMasterCategory::home, {0, 1, 2});
    sqlite::FaultInjection::failNthAccess(7); // a task insert, after the project row
    vel::test::waitFor(cubit->createTasks());
    // Disarmed before the counts below read the same database, so that no pending fault can hit
    // them.
    sqlite::FaultInjection::clear();
    ASSERT_TRUE(cubit->state().outcome());
    EXPECT_FALSE(cubit->state().outcome()->isSuccess);
    EXPECT_TRUE(cubit->state().outcome()->createdUids.isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Tasks"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Projects"), 0) << "the category project goes with the batch";
    // The absence of an event cannot be waited for, so the event loop runs a little to let a late
    // announcement show itself.
    pump(20);
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_TRUE(sync.requests.empty());
}

TEST_F(TaskMaster, SelectionEditsApplyToTheirRowOnly) {
    cubit->loadCategory(TaskMasterCategory::work);
    // A copy, which keeps the old uids for comparison after the category is loaded again.
    const auto first = cubit->state().loaded()->items;
    cubit->selectAll();
    // After selectAll the row is already ticked, so toggling clears it and leaves one fewer than
    // the number of rows.
    cubit->toggleItem(first[1].uid);
    EXPECT_EQ(cubit->state().loaded()->selectedUids.size(), first.size() - 1);
    // Loading the same category again starts afresh: the ticks are gone and the rows get new uids,
    // so a uid held from before no longer names a row.
    cubit->loadCategory(TaskMasterCategory::work);
    EXPECT_TRUE(cubit->state().loaded()->selectedUids.isEmpty());
    EXPECT_NE(cubit->state().loaded()->items[0].uid, first[0].uid);
}

} // namespace task_master_test
