// The goals step and the board templates step over real board and kanban services: the boards
// they find or make, the columns and cards with their orders, and one transaction per batch.
#include "training_fixture.h"

#include "core/l10n/app_localizations.h"
#include "domain/cubit/training/education_boards_cubits.h"

using namespace vel;
using namespace vel::test;

namespace education_boards_test {

// Drives the goals, templates and calendar steps of the training over a database and checks with
// SQL what they leave there. A cubit's init() must finish first, since it looks up what already
// exists and fills the state that the later calls work on. The sync is a recorder that can be told
// to fail, which separates stored data from data that was also sent. Repeated runs over the same
// database show that nothing is made twice, and triggers make chosen inserts fail. The checks of
// names and template sets need no database.
class EducationBoards : public TrainingFixture {
protected:
    // Holds the current year, so the expected name is worked out when the test runs.
    QString goalsBoard() const { return educationGoalsBoardName(QDate::currentDate().year()); }
    // Pins the language, as the tests compare English texts such as the column names.
    ScopedLanguage lang{QStringLiteral("en")};
};

TEST(EducationGoalsNames, TheBoardIsNamedForTheYearInFourLanguages) {
    const struct {
        const char *lang, *name;
    } cases[] = {{"en", "Goals for 2027"},
                 {"es", "Objetivos para 2027"},
                 {"pt", "Metas para 2027"},
                 {"ru", "Цели на 2027 год"}};
    for (const auto &c : cases) {
        // Set before the name is asked for: the function takes only the year, so the language must
        // come from the one in force.
        ScopedLanguage language(QString::fromLatin1(c.lang));
        EXPECT_EQ(educationGoalsBoardName(2027), QString::fromUtf8(c.name));
        EXPECT_EQ(localizedEducationGoalColumnConfigs().size(), 10);
    }
    ScopedLanguage ru(QStringLiteral("ru"));
    // The family sign is four emoji tied by the zero-width joiner U+200D. Escapes keep the
    // invisible joiners visible in the source; losing one would break the comparison.
    EXPECT_EQ(localizedEducationGoalColumnConfigs()[3].columnName,
              QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 Семья"));
}

TEST_F(EducationBoards, TheGoalsBoardGetsTenColumnsOnceAndGoalsLandOnTopInTypedOrder) {
    EducationGoalsCubit cubit(*boards, *kanban, *batch, prefs, sync, *users);
    vel::test::waitFor(cubit.init());
    ASSERT_EQ(cubit.state().status, EducationStepStatus::ready);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Boards WHERE name = ?", {goalsBoard()}), 1);
    const auto orders = db().query(QStringLiteral("SELECT orderNew FROM Stages ORDER BY orderNew"));
    ASSERT_EQ(orders.size(), 10u);
    // Column orders count up from 1 without gaps, which the test for a missing column builds on.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(orders[i].value("orderNew").realOr(), i + 1.0);
    EXPECT_EQ(sync.requests.size(), 2u) << "after the board and after the columns";

    // The input is split into lines, trimmed, and stripped of blank ones, so this gives "run" and
    // "swim". The template added next goes in front of them.
    cubit.addGoalInput(QStringLiteral(" run \r\n\n  swim "));
    cubit.addTemplate(QStringLiteral("lift"));
    EXPECT_EQ(cubit.state().currentGoalLines(), (QStringList{"lift", "run", "swim"}));
    ASSERT_TRUE(vel::test::waitFor(cubit.createCardsAndContinue()));
    const auto cards = db().query(QStringLiteral("SELECT name, orderNew FROM Cards ORDER BY orderNew"));
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].value("name").textOr(), "lift");
    // New cards are numbered so that the last one gets 0 and the earlier ones lie below it: three
    // cards get -2, -1 and 0, and rising order gives back the typed order.
    EXPECT_EQ(cards[0].value("orderNew").realOr(), -2.0);
    EXPECT_EQ(cards[2].value("orderNew").realOr(), 0.0);

    EducationGoalsCubit again(*boards, *kanban, *batch, prefs, sync, *users);
    // Counted before init(), so that an equal count afterwards shows that a visit which makes
    // nothing asks for no sync.
    const size_t syncs = sync.requests.size();
    vel::test::waitFor(again.init());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Stages"), 10) << "a second visit finds everything";
    EXPECT_EQ(sync.requests.size(), syncs);
}

// Columns are recognised by name. Renaming the second one makes "Health" missing, so it is added
// at 10 + 1 = 11, while the renamed column stays and brings the state to 11 columns.
TEST_F(EducationBoards, AMissingColumnIsAddedAfterTheLastOne) {
    EducationGoalsCubit cubit(*boards, *kanban, *batch, prefs, sync, *users);
    vel::test::waitFor(cubit.init());
    db().execute(QStringLiteral("UPDATE Stages SET name = 'Mine' WHERE orderNew = 2"));
    EducationGoalsCubit again(*boards, *kanban, *batch, prefs, sync, *users);
    vel::test::waitFor(again.init());
    EXPECT_EQ(value("SELECT orderNew FROM Stages WHERE name = ?", {QString::fromUtf8("❤️ Health")}).realOr(), 11.0);
    EXPECT_EQ(again.state().columns.size(), 11);
}

TEST_F(EducationBoards, AFailedSyncAfterTheCardsIsOnlyLogged) {
    EducationGoalsCubit cubit(*boards, *kanban, *batch, prefs, sync, *users);
    vel::test::waitFor(cubit.init());
    cubit.addGoalInput(QStringLiteral("one\ntwo"));
    // Set only after init(), so the syncs for the board and columns succeed and the one after the
    // cards is the one that fails.
    sync.failWith = QStringLiteral("offline");
    EXPECT_TRUE(vel::test::waitFor(cubit.createCardsAndContinue())) << "the cards are stored";
    EXPECT_EQ(count("SELECT COUNT(*) FROM Cards"), 2);
    EXPECT_FALSE(cubit.state().isCreating);
}

// A board with the Spanish name for sales is matched although the cubit runs in Russian. The map
// holds one board for a template, and here that is V1, made before S1.
TEST_F(EducationBoards, ATemplateBoardNamedInAnotherLanguageCountsAsMade) {
    Board ventas = board(QStringLiteral("V1"));
    db().execute(QStringLiteral("UPDATE Boards SET name = 'Ventas' WHERE uid = 'V1'"));
    board(QStringLiteral("S1"));
    db().execute(QStringLiteral("UPDATE Boards SET name = 'sales' WHERE uid = 'S1'"));
    EducationTemplatesCubit cubit(*boards, *batch, sync, *users, QStringLiteral("ru"));
    vel::test::waitFor(cubit.init());
    EXPECT_EQ(cubit.state().createdBoardUidsByTemplateId.value(QStringLiteral("sales")), QStringLiteral("V1"));
    EXPECT_EQ(cubit.state().createdBoardUidsByTemplateId.size(), 1);
    // This template already counts as made, so asking for it returns nothing.
    EXPECT_FALSE(vel::test::waitFor(cubit.createBoardFromTemplate(cubit.state().templates[3])));
}

// The board is returned and the state is ready again despite the failed sync, because success
// depends on what is stored locally.
TEST_F(EducationBoards, ATemplateMakesItsColumnsAndCardsOnceEvenWhenTheSyncFails) {
    EducationTemplatesCubit cubit(*boards, *batch, sync, *users, QStringLiteral("en_US"));
    vel::test::waitFor(cubit.init());
    sync.failWith = QStringLiteral("offline");
    const auto made = vel::test::waitFor(cubit.createBoardFromTemplate(cubit.state().templates[0]));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->boardName, QStringLiteral("My tasks"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Stages WHERE boardUid = ?", {made->boardUid}), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Cards WHERE board = ?", {made->boardUid}), 14);
    // Five columns end at order 5.
    EXPECT_EQ(value("SELECT MAX(orderNew) FROM Stages").realOr(), 5.0);
    EXPECT_EQ(value("SELECT orderNew FROM Cards WHERE name = 'Plan a vacation'").realOr(), 2.0);
    EXPECT_EQ(cubit.state().status, EducationStepStatus::ready);
    // The template is now recorded with its board, so the repeated call returns nothing and the
    // board count below stays at 1.
    EXPECT_FALSE(vel::test::waitFor(cubit.createBoardFromTemplate(cubit.state().templates[0])))
            << "a second press makes nothing";
    EXPECT_EQ(count("SELECT COUNT(*) FROM Boards"), 1);
    cubit.clearCreatedBoardResult();
    EXPECT_FALSE(cubit.state().createdBoardResult);
}

TEST_F(EducationBoards, AFailedContentWriteLeavesNoBoardAndTheTemplateOffered) {
    EducationTemplatesCubit cubit(*boards, *batch, sync, *users, QStringLiteral("en"));
    vel::test::waitFor(cubit.init());
    // The trigger aborts card inserts only, so the failure comes from the cards, yet the columns
    // and the board itself must be gone as well.
    db().execute(QStringLiteral("CREATE TRIGGER no_cards BEFORE INSERT ON Cards BEGIN SELECT RAISE(ABORT, 'x'); END"));
    EXPECT_FALSE(vel::test::waitFor(cubit.createBoardFromTemplate(cubit.state().templates[1])));
    EXPECT_EQ(cubit.state().status, EducationStepStatus::error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Stages"), 0) << "columns and cards go together";
    EXPECT_EQ(count("SELECT COUNT(*) FROM Boards"), 0);
    // A failed template must not be recorded as made, or a later try would be turned away.
    EXPECT_FALSE(cubit.state().createdBoardUidsByTemplateId.contains(QStringLiteral("teamwork")));
}

} // namespace education_boards_test

namespace education_boards_test {

// The Russian set is the richest: 26 to 36 cards a template, 3 to 7 a column, many described,
// and a column more than the English set in finance, hiring and marketing.
TEST(EducationBoardTemplates, TheRussianSetIsTheRichest) {
    ScopedLanguage ru(QStringLiteral("ru"));
    const auto russian = localizedEducationBoardTemplates(QStringLiteral("ru_RU"));
    // Asked for while Russian is in force, yet its column names are compared in English below: the
    // set follows the locale argument.
    const auto english = localizedEducationBoardTemplates(QStringLiteral("en_US"));
    ASSERT_EQ(russian.size(), 8);
    for (int t = 0; t < 8; ++t) {
        int cards = 0, described = 0;
        for (const auto &column : russian[t].columns) {
            EXPECT_GE(column.cards.size(), 3) << russian[t].id.toStdString() << " " << column.name.toStdString();
            EXPECT_LE(column.cards.size(), 7) << russian[t].id.toStdString() << " " << column.name.toStdString();
            cards += int(column.cards.size());
            for (const auto &c : column.cards) described += c.description.isEmpty() ? 0 : 1;
        }
        EXPECT_GE(cards, 26) << russian[t].id.toStdString();
        EXPECT_LE(cards, 36) << russian[t].id.toStdString();
        // At least a quarter of the cards, kept in whole numbers: with 26 cards, 7 described ones
        // pass (28 >= 26) and 6 do not (24).
        EXPECT_GE(described * 4, cards) << "many cards carry a description: " << russian[t].id.toStdString();
        const bool richer = russian[t].id == QLatin1String("finance") || russian[t].id == QLatin1String("hiring") ||
                russian[t].id == QLatin1String("marketing");
        // Compares by position, so both sets must list their templates in the same order.
        EXPECT_EQ(russian[t].columns.size(), english[t].columns.size() + (richer ? 1 : 0))
                << russian[t].id.toStdString();
    }
    // The team board's assigned, running and reviewed cards name their performer.
    for (const auto &column : english[1].columns) {
        const bool named = column.name == QLatin1String("Assigned") || column.name == QLatin1String("In progress") ||
                column.name == QLatin1String("Review");
        // Works both ways: cards in the three named columns need a performer, and cards in the
        // other columns must have none.
        for (const auto &c : column.cards) EXPECT_EQ(!c.performerName.isEmpty(), named) << c.title.toStdString();
    }
}

} // namespace education_boards_test

#include "domain/cubit/training/education_calendar_cubit.h"

namespace education_boards_test {

// One demo task that cannot be stored makes the run report failure; the others are stored, and
// the next run makes only the missing one.
TEST_F(EducationBoards, ADemoYearWithAFailedTaskReportsFailureAndTheNextRunCompletesIt) {
    // Refuses just the task named "Vacation", so the other inserts go through and the run is only
    // partly successful.
    db().execute(QStringLiteral("CREATE TRIGGER refuse_vacation BEFORE INSERT ON Tasks WHEN NEW.name = 'Vacation' "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EducationCalendarCubit cubit(*markers, settings, sync, *tasks, *users);
    vel::test::waitFor(cubit.init());
    ASSERT_EQ(cubit.state().status, EducationCalendarStatus::ready);
    EXPECT_FALSE(vel::test::waitFor(cubit.createDemoCalendarData()));
    EXPECT_FALSE(cubit.state().isCreated);
    // 20 demo tasks less the refused one: a failure does not undo or stop the others.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Tasks"), 19);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Markers"), 5);
    db().execute(QStringLiteral("DROP TRIGGER refuse_vacation"));
    EXPECT_TRUE(vel::test::waitFor(cubit.createDemoCalendarData()));
    EXPECT_TRUE(cubit.state().isCreated);
    // Counts the whole demo set and not just this run, which had only one task left to make.
    EXPECT_EQ(cubit.state().createdCount, 20);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Tasks"), 20);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Markers"), 5) << "the markers are found again, not made twice";
}

} // namespace education_boards_test
