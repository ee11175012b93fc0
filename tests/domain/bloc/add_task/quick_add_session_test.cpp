// The quick add on a real database file: smart dates in English and Russian, rejection and
// dismissal of a recognised phrase, continuous creation, drafts kept when the store fails,
// creation defaults of each list kind and the achievements of a new task.
#include "add_task_fixture.h"

using namespace vel;
using namespace vel::test;

namespace {

// Uses the same pattern as the stored term columns, so computed dates and expected texts can be
// compared as strings.
QString wallText(const QDateTime &d) { return d.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")); }

// The typed text and the name are read as UTF-8 because they may be Russian; the language and the
// two term texts are read as Latin-1.
struct SmartCase {
    const char *language;
    const char *typed;
    const char *name;  // stored name
    const char *begin; // stored termBegin
    const char *end;
};

// The fixture already derives from the test base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class QuickAddSmartTest : public AddTaskFixture, public ::testing::WithParamInterface<SmartCase> {};

} // namespace

// Each case runs in a fixture of its own with its own database set-up, so the queries below need
// no condition: the one stored task is the only row.
TEST_P(QuickAddSmartTest, StoresTheNameWithoutThePhraseAndTheTermItSays) {
    const SmartCase c = GetParam();
    QuickAddSession &s = session(TaskArgument(TaskType::unassembled), QString::fromLatin1(c.language));
    type(s, QString::fromUtf8(c.typed));
    // Asserted, since without a stored row the queries that follow would say nothing about the
    // phrase.
    ASSERT_EQ(submit(s), QuickAddSession::SubmitResult::stored);
    EXPECT_EQ(text("SELECT name FROM Tasks"), QString::fromUtf8(c.name));
    EXPECT_EQ(text("SELECT termBegin FROM Tasks"), QString::fromLatin1(c.begin));
    EXPECT_EQ(text("SELECT termEnd FROM Tasks"), QString::fromLatin1(c.end));
    EXPECT_FALSE(s.smart().hasName()) << "the form is empty for the next task";
}

// The clock stands at 05.03.2024 10:00, so "tomorrow" is 06.03.2024. A day alone gives the whole
// day, 00:00:00 to 23:59:59; a day or an hour with a time gives the same begin and end, as
// 17:30:00 twice. Where nothing is recognised the term is the empty one, 01.01.1900 to 01.01.9000.
INSTANTIATE_TEST_SUITE_P(
        Phrases, QuickAddSmartTest,
        ::testing::Values(
                SmartCase{"en", "Call mom tomorrow at 10:00", "Call mom", "06.03.2024 10:00:00", "06.03.2024 10:00:00"},
                SmartCase{"en", "Meeting tomorrow", "Meeting", "06.03.2024 00:00:00", "06.03.2024 23:59:59"},
                SmartCase{"en", "call at 17:30", "call", "05.03.2024 17:30:00", "05.03.2024 17:30:00"},
                // Only the phrase: it stays the name and still gives the term.
                SmartCase{"en", "tomorrow", "tomorrow", "06.03.2024 00:00:00", "06.03.2024 23:59:59"},
                // Glued to letters: no whole word, nothing recognised.
                SmartCase{"en", "Plan tomorrowx", "Plan tomorrowx", "01.01.1900 00:00:00", "01.01.9000 23:59:59"},
                // The phrase is cut where it was recognised, never out of another word.
                SmartCase{"en", "Tickets tomorrowland tomorrow", "Tickets tomorrowland", "06.03.2024 00:00:00",
                          "06.03.2024 23:59:59"},
                SmartCase{"ru", "Позвонить маме завтра в 10:00", "Позвонить маме", "06.03.2024 10:00:00",
                          "06.03.2024 10:00:00"},
                SmartCase{"ru", "Купить завтрак завтра", "Купить завтрак", "06.03.2024 00:00:00",
                          "06.03.2024 23:59:59"},
                // After "at" or "в" an hour alone is a time; the whole phrase leaves the name.
                SmartCase{"en", "Call mom tomorrow at 10", "Call mom", "06.03.2024 10:00:00", "06.03.2024 10:00:00"},
                SmartCase{"en", "Call at 10pm", "Call", "05.03.2024 22:00:00", "05.03.2024 22:00:00"},
                SmartCase{"en", "Room 10", "Room 10", "01.01.1900 00:00:00", "01.01.9000 23:59:59"},
                SmartCase{"ru", "Позвонить маме завтра в 10", "Позвонить маме", "06.03.2024 10:00:00",
                          "06.03.2024 10:00:00"},
                SmartCase{"ru", "Ужин в 8 вечера", "Ужин", "05.03.2024 20:00:00", "05.03.2024 20:00:00"},
                // Every whole-word occurrence of the phrase leaves the name, in any letter case.
                SmartCase{"en", "Tomorrow plan tomorrow", "plan", "06.03.2024 00:00:00", "06.03.2024 23:59:59"},
                SmartCase{"en", "tomorrow review tomorrow tomorrowland", "review tomorrowland", "06.03.2024 00:00:00",
                          "06.03.2024 23:59:59"}));

TEST_F(AddTaskFixture, APastedMegabyteIsReadOnlyAtItsEndAndStoredWhole) {
    // One line of 1 MB: smart input reads the phrase at its end, the name keeps everything else.
    const QString pasted = QStringLiteral("x").repeated(1'000'000);
    QuickAddSession &s = session();
    // The phrase and its leading space are the last 15 characters after the million, and both have
    // to leave the name: the stored name equals the pasted text exactly.
    type(s, pasted + QStringLiteral(" tomorrow at 10"));
    EXPECT_EQ(s.smart().activePhrase(), QStringLiteral("tomorrow at 10"));
    ASSERT_EQ(submit(s), QuickAddSession::SubmitResult::stored);
    EXPECT_EQ(text("SELECT name FROM Tasks"), pasted);
    EXPECT_EQ(text("SELECT termBegin FROM Tasks"), QStringLiteral("06.03.2024 10:00:00"));
    // A phrase at the start of a long name lies outside what is read.
    QuickAddSession &t = session();
    // Here 5001 characters follow "tomorrow", which puts it out of reach of the part that is read,
    // so no phrase becomes active.
    type(t, QStringLiteral("tomorrow ") + QStringLiteral("word ").repeated(1000));
    EXPECT_TRUE(t.smart().activePhrase().isEmpty());
}

TEST_F(AddTaskFixture, WithSmartInputOffTheNameIsStoredAsTyped) {
    setting(SettingsArgument::smartInput, 0);
    for (const char *lang : {"en", "ru"}) {
        QuickAddSession &s = session(TaskArgument(TaskType::unassembled), QString::fromLatin1(lang));
        type(s, QStringLiteral("Call mom tomorrow at 10:00"));
        EXPECT_TRUE(s.smart().activePhrase().isEmpty());
        ASSERT_EQ(submit(s), QuickAddSession::SubmitResult::stored);
    }
    // Both sessions write to the same database, so two rows are expected, each with the full text
    // as its name and the empty term.
    EXPECT_EQ(count("name = 'Call mom tomorrow at 10:00' AND termBegin = '01.01.1900 00:00:00'"), 2);
}

TEST_F(AddTaskFixture, RecognisedPhraseIsHighlightedAndFollowedByOneMarker) {
    QuickAddSession &s = session();
    // The phrase occurs twice, which lets the test see which occurrence gets the marker and the
    // highlight.
    type(s, QStringLiteral("Meeting tomorrow and then tomorrow"));
    // The raw text contains the invisible marker, unlike the visible one: 34 typed characters and
    // the marker make 35.
    const QString raw = s.smart().rawText();
    EXPECT_EQ(raw.count(QChar(SmartDateInput::kMarker)), 1);
    EXPECT_TRUE(raw.endsWith(QStringLiteral("tomorrow") + QChar(SmartDateInput::kMarker))) << "after the last one";
    const auto range = s.smart().highlightRange();
    ASSERT_TRUE(range);
    // The range is a start and a length, not a start and an end. Here it is 26 and 8: the second
    // "tomorrow" without the marker behind it.
    EXPECT_EQ(raw.mid(range->first, range->second), QStringLiteral("tomorrow"));
    EXPECT_EQ(range->first, raw.lastIndexOf(QStringLiteral("tomorrow")));
    // Positions: the caret after the marker is the visible end.
    EXPECT_EQ(SmartDateInput::rawToVisibleOffset(raw, int(raw.size())), int(raw.size()) - 1);
    EXPECT_EQ(SmartDateInput::visibleToRawOffset(raw, int(raw.size()) - 1), int(raw.size()));
}

TEST_F(AddTaskFixture, BackspaceAfterThePhraseRejectsItAndGivesTheTermBack) {
    // A day list: the opener's term is the 12th; "at 18:00" moves it to 18:00 of that day.
    QuickAddSession &s = session(TaskArgument(TaskType::date, at(12, 0)));
    type(s, QStringLiteral("Gym at 18:00"));
    EXPECT_EQ(s.term().first, at(12, 18));
    // Backspace right after the phrase deletes the invisible marker, not a letter.
    QString raw = s.smart().rawText();
    // The marker is the last character, so removing one character leaves the visible text as it
    // was. The assertion below confirms that no letter was lost.
    raw.chop(1);
    ASSERT_EQ(raw, QStringLiteral("Gym at 18:00"));
    // The same visible text without its marker is what tells the input that the phrase was
    // rejected.
    type(s, raw);
    EXPECT_EQ(s.term().first, at(12, 0)) << "back to the list's day";
    // The whole default term returns, not just its begin: the 12th from 00:00:00 to 23:59:59.
    EXPECT_EQ(s.term().second, at(12, 23, 59, 59));
    EXPECT_FALSE(s.smart().excludedPhrases().isEmpty());
    // Typing on does not bring the rejected phrase back.
    type(s, raw + QStringLiteral(" please"));
    EXPECT_EQ(s.term().first, at(12, 0));
    ASSERT_EQ(submit(s), QuickAddSession::SubmitResult::stored);
    // A rejected phrase is ordinary text again, so it is stored as part of the name.
    EXPECT_EQ(text("SELECT name FROM Tasks"), QStringLiteral("Gym at 18:00 please"));
}

TEST_F(AddTaskFixture, TappingThePhraseDismissesIt) {
    QuickAddSession &s = session();
    type(s, QStringLiteral("Pay rent tomorrow"));
    ASSERT_TRUE(s.hasDate());
    // "tomorrow" starts at offset 9 and ends before 17, so 12 falls inside it. The tap goes to the
    // input directly and not through type(), hence the settle() before the checks.
    s.smart().tapped(12); // inside "tomorrow"
    settle();
    // Three things go together when a phrase is dismissed: the term, the highlight and the marker.
    // One left behind would show a date that is not applied, or the reverse.
    EXPECT_FALSE(s.hasDate());
    EXPECT_FALSE(s.smart().highlightRange());
    EXPECT_FALSE(s.smart().rawText().contains(QChar(SmartDateInput::kMarker)));
    // The exclamation mark makes this a real edit, so the text is examined again with the
    // dismissed phrase still in it.
    type(s, QStringLiteral("Pay rent tomorrow!"));
    EXPECT_FALSE(s.hasDate()) << "the dismissed phrase is not applied again";
}

TEST_F(AddTaskFixture, DateFromThePickerStopsSmartInput) {
    QuickAddSession &s = session();
    // The picker's choice is made before any typing. "Report tomorrow" would give 6 March, so a
    // term still on the 20th shows that typing did not replace the choice.
    s.date().selectDate(at(20, 9), at(20, 10));
    settle();
    type(s, QStringLiteral("Report tomorrow"));
    EXPECT_EQ(s.term().first, at(20, 9));
    EXPECT_FALSE(s.smart().highlightRange());
}

TEST_F(AddTaskFixture, ContinuousCreationKeepsThePropertiesForTheNextTasks) {
    // With this setting the form keeps its properties after a stored task; the loop below sets
    // none of them again.
    setting(SettingsArgument::continuousCreateTasks, 1);
    QuickAddSession &s = session();
    ProjectElement work;
    work.uid = QStringLiteral("P1");
    work.name = QStringLiteral("Work");
    s.project().selectProject(work);
    TagElement tag;
    tag.uid = QStringLiteral("T1");
    s.tags().selectTags({tag});
    // A file is added next to the project and the tag because it follows a different rule: it
    // belongs to one task and must not be repeated.
    MessageElement attachment;
    attachment.uid = QStringLiteral("M1");
    attachment.fileUid = QStringLiteral("F1");
    attachment.fileName = QStringLiteral("plan.pdf");
    s.files().addFiles({attachment});
    // The project, tag and file choices have to reach the session before the first task is
    // submitted.
    settle();
    for (const char *name : {"one", "two", "three"}) {
        type(s, QString::fromLatin1(name));
        ASSERT_EQ(submit(s), QuickAddSession::SubmitResult::stored);
        EXPECT_FALSE(s.smart().hasName());
        // The project and the tag are still set here, yet they do not count as input: what is kept
        // becomes the state that later changes are compared with. Otherwise an untouched form
        // would look like an unfinished draft.
        EXPECT_FALSE(s.hasDraftInput()) << "the kept values are the new baseline";
    }
    // Three rows with both values show that the second and the third task received them without a
    // new choice.
    EXPECT_EQ(count("projectUid = 'P1' AND tagUidsStr = 'T1'"), 3);
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Task_files")), 1) << "files go with the first task";
}

TEST_F(AddTaskFixture, FailedStoreKeepsTheFormAndTheDraftWhichIsOfferedAgain) {
    QuickAddSession &s = session();
    type(s, QStringLiteral("Call mom tomorrow at 10:00"));
    {
        // The fault is limited to this block, so the later attempt works on a database that stores
        // again.
        sqlite::ScopedFault fault(1, true);
        EXPECT_EQ(submit(s), QuickAddSession::SubmitResult::failed);
    }
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(std::holds_alternative<SuccessAddTaskState>(bloc->state())) << "never reported as added";
    // The form keeps the text as typed, with the phrase still in it, and not the shortened name
    // that would have been stored.
    EXPECT_EQ(s.smart().visible(), QStringLiteral("Call mom tomorrow at 10:00"));
    EXPECT_TRUE(s.canSubmit());
    // The next start offers the draft again.
    QuickAddSession &again = session();
    ASSERT_TRUE(vel::test::waitFor(again.restoreDraft()));
    settle();
    EXPECT_EQ(again.smart().visible(), QStringLiteral("Call mom tomorrow at 10:00"));
    // The restored draft brings the term as well as the text: "tomorrow at 10:00" is 6 March,
    // 10:00.
    EXPECT_EQ(again.term().first, at(6, 10));
    // A later attempt stores it and the draft goes.
    ASSERT_EQ(submit(s), QuickAddSession::SubmitResult::stored);
    EXPECT_EQ(count("name = 'Call mom'"), 1);
    // The draft is removed once its task is stored, so a later start does not offer a task that
    // already exists.
    EXPECT_FALSE(vel::test::waitFor(drafts.readTask()).has_value());
}

TEST_F(AddTaskFixture, BlankOrMarkerOnlyNameCannotBeSentButCountsAsInput) {
    QuickAddSession &s = session();
    // Two questions with different answers: spaces are not a name, so nothing can be sent, but
    // they are something the user typed.
    type(s, QStringLiteral("   "));
    EXPECT_FALSE(s.canSubmit());
    EXPECT_TRUE(s.hasDraftInput());
    // Calling submit() anyway is answered with ignored and not with failed, so no store is
    // reported as having gone wrong.
    EXPECT_EQ(submit(s), QuickAddSession::SubmitResult::ignored);
    // The marker is invisible, so a text made of it alone has to count as blank too.
    type(s, QString(QChar(SmartDateInput::kMarker)));
    EXPECT_FALSE(s.canSubmit());
    EXPECT_EQ(count(), 0);
}

TEST_F(AddTaskFixture, EnterTwiceCreatesOneTask) {
    QuickAddSession &s = session();
    type(s, QStringLiteral("once"));
    // Both calls are made before either is awaited, so the second one meets a submission that is
    // still running.
    auto first = s.submit();
    auto second = s.submit();
    // The second result is awaited first: it is refused because of the running submission,
    // whatever that one later returns.
    EXPECT_EQ(vel::test::waitFor(std::move(second)), QuickAddSession::SubmitResult::ignored);
    EXPECT_EQ(vel::test::waitFor(std::move(first)), QuickAddSession::SubmitResult::stored);
    settle();
    EXPECT_EQ(count(), 1);
}

// ---- creation defaults by list kind ---------------------------------------------------------

TEST(TaskCreationDefaults, EachListKindGivesItsValues) {
    // The time is passed in as an argument, so this test needs neither the fixture nor its fixed
    // clock.
    const QDateTime now = at(5, 10);
    ProjectElement p;
    p.uid = QStringLiteral("P");
    MarkerElement m;
    m.uid = QStringLiteral("M");
    TagElement t;
    t.uid = QStringLiteral("T");
    // The login and the e-mail differ on purpose, so the last checks can tell which of the two was
    // taken as the performer.
    TaskListPerson boss{QStringLiteral("boss-login"), QStringLiteral("boss@x.ru"), QStringLiteral("Boss")};
    struct Case {
        TaskArgument argument;
        QString begin, end;
        TaskType type;
    };
    const QString none1 = QStringLiteral("01.01.1900 00:00:00"), none2 = QStringLiteral("01.01.9000 23:59:59");
    // A month list takes the whole month of its date: 10 February 2024 gives the 1st to the 29th.
    // A date list keeps the time it was given as the begin, 14:00, and ends with the day. A week
    // is taken as it stands. Two kinds change: a task made in the overdue list becomes
    // unassembled, and one made in an employee's list becomes byMe.
    const std::vector<Case> cases{
            {TaskArgument(TaskType::today), "05.03.2024 00:00:00", "05.03.2024 23:59:59", TaskType::today},
            {TaskArgument(TaskType::month, at(10, 0, 0, 0, 2)), "01.02.2024 00:00:00", "29.02.2024 23:59:59",
             TaskType::month},
            {TaskArgument(TaskType::date, at(12, 14)), "12.03.2024 14:00:00", "12.03.2024 23:59:59", TaskType::date},
            {TaskArgument(TaskType::week, WeekRange{at(4, 0), at(10, 23, 59, 59)}), "04.03.2024 00:00:00",
             "10.03.2024 23:59:59", TaskType::week},
            {TaskArgument(TaskType::project, p), none1, none2, TaskType::project},
            {TaskArgument(TaskType::inFocus), none1, none2, TaskType::inFocus},
            {TaskArgument(TaskType::overdue), none1, none2, TaskType::unassembled},
            {TaskArgument(TaskType::employee, boss), none1, none2, TaskType::byMe},
    };
    // The name of the list kind is added to each message, since the line number is the same for
    // all cases.
    for (const Case &c : cases) {
        const auto d = TaskCreationDefaults::fromArgument(c.argument, now);
        EXPECT_EQ(wallText(d.termBegin), c.begin) << taskTypeName(c.argument.taskType).toStdString();
        EXPECT_EQ(wallText(d.termEnd), c.end) << taskTypeName(c.argument.taskType).toStdString();
        EXPECT_EQ(d.taskType, c.type) << taskTypeName(c.argument.taskType).toStdString();
    }
    EXPECT_EQ(TaskCreationDefaults::fromArgument(TaskArgument(TaskType::project, p), now).project, p);
    EXPECT_EQ(TaskCreationDefaults::fromArgument(TaskArgument(TaskType::marker, m), now).marker, m);
    EXPECT_TRUE(sameValues(TaskCreationDefaults::fromArgument(TaskArgument(TaskType::tag, t), now).tags,
                           QList<TagElement>{t}));
    EXPECT_TRUE(TaskCreationDefaults::fromArgument(TaskArgument(TaskType::inFocus), now).isFocused);
    // A byMe list identifies the person by login, an employee list by e-mail, although the same
    // person is passed to both. The two must not be swapped, or the task would go to the wrong
    // address.
    EXPECT_EQ(TaskCreationDefaults::fromArgument(TaskArgument(TaskType::byMe, boss), now).person->email,
              QStringLiteral("boss-login"));
    EXPECT_EQ(TaskCreationDefaults::fromArgument(TaskArgument(TaskType::employee, boss), now).person->email,
              QStringLiteral("boss@x.ru"));
}

// "Add subtask": no dates and not in focus whatever the list; the parent's project (the list's
// own in a project list); the list's tags only in a tag list under a parent with tags; the list's
// person only in a list of someone's tasks under a parent someone else performs.
TEST(TaskCreationDefaults, ASubTaskTakesItsParentsProjectAndTheListsValuesOnlyWhereTheyApply) {
    const QDateTime now = at(5, 10);
    ProjectElement listProject;
    listProject.uid = QStringLiteral("PL");
    listProject.name = QStringLiteral("Sub-project");
    TagElement listTag;
    listTag.uid = QStringLiteral("TL");
    const TaskListPerson boss{QStringLiteral("boss-login"), QStringLiteral("boss@x.ru"), QStringLiteral("Boss")};
    // This parent is performed by the person of the list, who has the same e-mail, and it has a
    // project of its own.
    TaskElement parent;
    parent.uid = QStringLiteral("PARENT");
    parent.projectUid = QStringLiteral("P1");
    parent.projectName = QStringLiteral("Report");
    parent.performerEmail = QStringLiteral("boss@x.ru");
    TaskElement bare = parent; // mine, no project, no tags
    bare.projectUid.clear();
    bare.performerEmail = kMe;
    // An empty tag element is enough: whether the parent has tags matters here, not which ones.
    TaskElement tagged = bare;
    tagged.tags << TagByTaskElement{};
    struct Case {
        const char *what;
        TaskElement parent;
        TaskArgument list;
        QString project, tag, person;
    };
    const std::vector<Case> cases{
            {"Today list", parent, TaskArgument(TaskType::today), "P1", "", ""},
            {"in focus", bare, TaskArgument(TaskType::inFocus), "", "", ""},
            {"project list", parent, TaskArgument(TaskType::project, listProject), "PL", "", ""},
            {"project list, parent without a project", bare, TaskArgument(TaskType::project, listProject), "", "", ""},
            {"tag list, parent with tags", tagged, TaskArgument(TaskType::tag, listTag), "", "TL", ""},
            {"tag list, parent without tags", bare, TaskArgument(TaskType::tag, listTag), "", "", ""},
            {"someone's list, their task", parent, TaskArgument(TaskType::byMe, boss), "P1", "", "boss-login"},
            {"someone's list, my task", bare, TaskArgument(TaskType::employee, boss), "", "", ""},
    };
    for (const Case &c : cases) {
        const auto d = TaskCreationDefaults::forSubtask(c.parent, c.list, kMe, now);
        // The today and in-focus lists are among the cases because for an ordinary task they give
        // a date and the focus; a sub-task must get neither.
        EXPECT_FALSE(d.hasDate()) << c.what;
        EXPECT_FALSE(d.isFocused) << c.what;
        EXPECT_FALSE(d.marker.has_value()) << c.what;
        // A missing project, tag or person is compared as an empty text, so one table can express
        // both outcomes.
        EXPECT_EQ(d.project ? d.project->uid : QString(), c.project) << c.what;
        EXPECT_EQ(d.tags.isEmpty() ? QString() : d.tags.first().uid, c.tag) << c.what;
        EXPECT_EQ(d.person ? d.person->email : QString(), c.person) << c.what;
    }
}

// A sub-task's form stores the task under its parent, and its draft keeps the parent, so a
// restored draft opens under it again.
TEST_F(AddTaskFixture, ASubTaskIsStoredUnderItsParentAndItsDraftKeepsIt) {
    TaskElement parent;
    parent.uid = QStringLiteral("PARENT-1");
    parent.name = QStringLiteral("Prepare the report");
    parent.projectUid = QStringLiteral("P1");
    parent.projectName = QStringLiteral("Report");
    // Opened from Today, which brings a date, so that setting the parent has something to remove.
    QuickAddSession &s = session(TaskArgument(TaskType::today));
    s.setParentTask(parent);
    settle();
    EXPECT_FALSE(s.hasDate()) << "not Today's date";
    type(s, QStringLiteral("Collect the figures"));
    pump(250); // the draft write after the name
    settle();
    // The new session comes from another list and is given no parent, so a parent can reach it
    // only through the draft.
    QuickAddSession &again = session(TaskArgument(TaskType::unassembled));
    ASSERT_TRUE(vel::test::waitFor(again.restoreDraft()));
    settle();
    ASSERT_TRUE(again.parentTask().has_value()) << "the draft names the parent";
    EXPECT_EQ(again.parentTask()->uid, QStringLiteral("PARENT-1"));
    ASSERT_EQ(submit(s), QuickAddSession::SubmitResult::stored);
    // The row has the parent's uid and project and the empty term, although the form was opened
    // from the today list.
    EXPECT_EQ(count("parentUid = 'PARENT-1' AND projectUid = 'P1' AND name = 'Collect the figures' AND "
                    "termBegin = '01.01.1900 00:00:00'"),
              1);
}

TEST_F(AddTaskFixture, ListDefaultsAreStoredAndAreNotAChange) {
    ProjectElement p;
    p.uid = QStringLiteral("P9");
    p.name = QStringLiteral("Home");
    QuickAddSession &s = session(TaskArgument(TaskType::project, p));
    // The project given by the list is part of the starting state, so opening the form there and
    // leaving it again is no unfinished input.
    EXPECT_FALSE(s.hasDraftInput());
    TagElement a, b;
    a.uid = QStringLiteral("A");
    b.uid = QStringLiteral("B");
    s.tags().selectTags({a, b});
    settle();
    EXPECT_TRUE(s.hasPropertyChanges());
    // The same two tags in another order are still a change, because the list itself gave none.
    s.tags().selectTags({b, a});
    settle();
    EXPECT_TRUE(s.hasPropertyChanges());
    type(s, QStringLiteral("Fix the door"));
    ASSERT_EQ(submit(s), QuickAddSession::SubmitResult::stored);
    // Tags are stored in the order in which they were selected, joined with two dots: B and then A
    // gives "B..A".
    EXPECT_EQ(count("projectUid = 'P9' AND tagUidsStr = 'B..A'"), 1);
}

TEST_F(AddTaskFixture, ATermPickedOnTheCalendarIsTheFormsDefaultAndIsStoredWithItsTimes) {
    // A long press at 10:30 on 6 March: the form opens on 10:30-11:30 of that day, which is no
    // draft input of its own and survives a discard; an invalid term gives the list's own back.
    QuickAddSession &s = session(TaskArgument(TaskType::date, QDateTime(QDate(2024, 3, 6), QTime(0, 0), Qt::UTC)));
    const QDateTime b(QDate(2024, 3, 6), QTime(10, 30), Qt::UTC), e(QDate(2024, 3, 6), QTime(11, 30), Qt::UTC);
    s.setDefaultTerm(b, e);
    settle();
    // The calendar's term replaces the whole day of the list and becomes the form's default, which
    // is why it is not counted as input.
    EXPECT_EQ(s.term(), std::make_pair(b, e));
    EXPECT_FALSE(s.hasDraftInput());
    type(s, QStringLiteral("Standup"));
    // Discarding removes the typed name but returns to the default term and not to the list's day.
    // The name therefore has to be typed again before the submit.
    s.discard();
    settle();
    EXPECT_EQ(s.term(), std::make_pair(b, e));
    type(s, QStringLiteral("Standup"));
    ASSERT_EQ(submit(s), QuickAddSession::SubmitResult::stored);
    EXPECT_EQ(text("SELECT termBegin FROM Tasks"), QStringLiteral("06.03.2024 10:30:00"));
    EXPECT_EQ(text("SELECT termEnd FROM Tasks"), QStringLiteral("06.03.2024 11:30:00"));
    QuickAddSession &t = session(TaskArgument(TaskType::date, QDateTime(QDate(2024, 3, 6), QTime(0, 0), Qt::UTC)));
    // The ends are swapped, 11:30 before 10:30. Such a term is not taken over, and the form stays
    // on the list's day from 00:00:00.
    t.setDefaultTerm(e, b);
    settle();
    EXPECT_EQ(wallText(t.term().first), QStringLiteral("06.03.2024 00:00:00"));
}

// ---- the add-task holder --------------------------------------------------------------------

TEST(NewTaskAchievements, TwoWeeksCountFromFourteenWholeDays) {
    TaskElement t;
    // From the 1st at 09:00 to the 15th at 09:00 is exactly 14 days, the smallest term that
    // counts; one hour less does not. Counting calendar dates would accept both.
    t.termBegin = at(1, 9);
    t.termEnd = at(15, 9);
    EXPECT_TRUE(achievementsForNewTask(t).contains(AchievmentType::twoWeekTaskCreated));
    t.termEnd = at(15, 8);
    EXPECT_FALSE(achievementsForNewTask(t).contains(AchievmentType::twoWeekTaskCreated)) << "13 days 23 hours";
    // The shorter term still has this achievement, so it depends on there being a term and not on
    // the two weeks.
    EXPECT_TRUE(achievementsForNewTask(t).contains(AchievmentType::fiveRemindersSet));
    t.termBegin = emptyTaskBegin();
    t.termEnd = emptyTaskEnd();
    // Without a term just these two remain. The whole list is compared, so an extra entry or
    // another order fails as well.
    EXPECT_EQ(achievementsForNewTask(t),
              (QList<AchievmentType>{AchievmentType::firstTaskCreated, AchievmentType::tenTasksCreated}));
}

TEST_F(AddTaskFixture, StoredTaskIsAnnouncedSyncedAndCounted) {
    BusRecorder bus;
    QuickAddSession &s = session(TaskArgument(TaskType::today));
    type(s, QStringLiteral("Two weeks"));
    // Set after the name was typed, so the term in effect at the submit is this one, exactly 14
    // days long, and not today's.
    s.date().revertDate(at(1, 9), at(15, 9));
    settle();
    ASSERT_EQ(submit(s), QuickAddSession::SubmitResult::stored);
    // The sync request and the reminder planning may come after the submit has answered, so they
    // are waited for and not checked at once.
    ASSERT_TRUE(waitUntil([&] { return !sync.requests.empty() && planner.scheduled > 0; }));
    const auto *success = std::get_if<SuccessAddTaskState>(&bloc->state());
    // Asserted because the pointer is null when the holder is in another state, and the next lines
    // read through it.
    ASSERT_TRUE(success);
    EXPECT_TRUE(success->userInitiated);
    // The task names no performer of its own; the signed-in user is entered on both sides, in the
    // reported task and in the stored row.
    EXPECT_EQ(success->task.performerEmail, kMe) << "own task: the customer is the performer";
    EXPECT_EQ(count("performerEmail = 'me@x.ru' AND customerEmail = 'me@x.ru'"), 1);
    EXPECT_FALSE(bus.of<TaskListUpdatedEvent>().isEmpty());
    bool twoWeeks = false;
    // Other achievements are counted for the same task, so the list is searched for this one and
    // not compared as a whole.
    for (const auto &[kind, n] : achievements.added) twoWeeks |= kind == AchievmentType::twoWeekTaskCreated;
    EXPECT_TRUE(twoWeeks);
}

TEST_F(AddTaskFixture, SignedOutCreateAnswersNotStoredAndEmitsNothing) {
    // Signed out after the holder was created, so the user has to be looked up when the event is
    // handled.
    user.login.reset();
    auto reply = std::make_shared<StoreReply>();
    bloc->add(CreateTaskEvent{reply, buildNewTask({}, {}, {}, {}, QStringLiteral("x"), {}, {}, {}, at(5, 10)), {}, {}});
    // The sender waits on this reply, so it has to be answered even when nothing is stored;
    // otherwise the form would wait without end.
    EXPECT_FALSE(vel::test::waitFor(reply->wait()));
    settle();
    // The state stays initial and does not become an error: here the sender learns the outcome
    // from the reply alone.
    EXPECT_TRUE(std::holds_alternative<InitialAddTaskState>(bloc->state()));
    EXPECT_EQ(count(), 0);
}

// A new colleague's welcome task: stored for today, from the user to them; the success is not the
// user's own creation, so lists do not add it at once, and nothing is synced or counted.
TEST_F(AddTaskFixture, AWelcomeTaskIsForTodayToTheColleagueWithoutSyncOrAchievements) {
    BusRecorder bus;
    bloc->add(AddWelcomeTaskEvent{QStringLiteral("Welcome"), QStringLiteral("Start here"), QStringLiteral("kate@x.ru")});
    // This event has no reply to wait on, so the holder's state is the sign that the task was
    // stored.
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SuccessAddTaskState>(bloc->state()); }));
    // Gives late follow-up work time to arrive; without it the checks that nothing was synced or
    // counted could pass too early.
    settle();
    const auto &success = std::get<SuccessAddTaskState>(bloc->state());
    EXPECT_FALSE(success.userInitiated);
    EXPECT_EQ(count("name = 'Welcome' AND comment = 'Start here' AND performerEmail = 'kate@x.ru' AND "
                    "customerEmail = 'me@x.ru' AND termBegin = '05.03.2024 00:00:00' AND "
                    "termEnd = '05.03.2024 23:59:59'"),
              1);
    // The reminder is planned and the lists are told, unlike the sync and the achievements, which
    // are left out for this task.
    EXPECT_EQ(planner.scheduled, 1);
    EXPECT_FALSE(bus.of<TaskListUpdatedEvent>().isEmpty());
    EXPECT_TRUE(sync.requests.empty());
    EXPECT_TRUE(achievements.added.isEmpty());

    user.login.reset(); // signed out: nothing at all
    bloc->add(AddWelcomeTaskEvent{QStringLiteral("Again"), QString(), QStringLiteral("kate@x.ru")});
    // Nothing announces that the event was dropped, so the test lets everything run out and then
    // looks for the row by its name; the first welcome task is still in the table.
    settle();
    EXPECT_EQ(count("name = 'Again'"), 0);
}

TEST(ReassignChecklist, EveryPointIsUntickedAndTheTextsStay) {
    // A point is a mark line followed by a text line, with a blank line between points. Only the
    // mark is changed: "1\n1" becomes "0\n1". Line breaks stay as they were, \r\n or \n, an
    // unticked point stays unticked, and an empty list stays empty.
    const struct {
        QString in, out;
    } cases[] = {
            {"", ""},
            {"1\r\nMilk\r\n\r\n0\r\nBread", "0\r\nMilk\r\n\r\n0\r\nBread"},
            {"1\nSee https://x.ru/1\n\n1\n1", "0\nSee https://x.ru/1\n\n0\n1"}, // a text "1" is no mark
    };
    for (const auto &c : cases) EXPECT_EQ(uncheckedChecklist(c.in), c.out) << c.in.toStdString();
}

// A task given to the user is handed on: the task itself stays, a new sub-task of it goes to
// the colleague with the user as its creator.
TEST_F(AddTaskFixture, AReassignmentCreatesTheColleaguesSubTaskAndLeavesTheTaskAlone) {
    file.insert({TaskRow{.uid = "GIVEN", .name = "Given", .customer = kBoss}});
    // The checklist is written directly into the row with its point ticked, so the copy has
    // something to untick.
    file.exec(QStringLiteral("UPDATE Tasks SET checkList = '1\r\nMilk' WHERE uid = 'GIVEN'"));
    // Read through the service, so the event carries the task as the user would have it, checklist
    // included.
    const auto given = vel::test::waitFor(properties->getTask(QStringLiteral("GIVEN"), kMe));
    ASSERT_TRUE(given);
    BusRecorder bus;
    bloc->add(ReassignTaskEvent{kJan, QStringLiteral("Jan"), QStringLiteral("JAN"), *given, {}});
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SuccessAddTaskState>(bloc->state()); }));
    // This refers into the holder's current state, so it may be read only until the second event
    // below replaces that state.
    const auto &done = std::get<SuccessAddTaskState>(bloc->state());
    EXPECT_TRUE(done.reassigned);
    EXPECT_EQ(done.task.parentUid, QStringLiteral("GIVEN"));
    // The new uid has to be in upper case: it is equal to its own upper-case form.
    EXPECT_EQ(done.task.uid, done.task.uid.toUpper());
    EXPECT_EQ(done.task.type, TaskAssignmentType::byMe);
    const QString where = QStringLiteral("uid = '%1'").arg(done.task.uid);
    EXPECT_EQ(count(where + " AND parentUid = 'GIVEN' AND customerEmail = 'me@x.ru' AND performerEmail = 'jan@x.ru'"),
              1);
    // The tick is taken off in the sub-task: "1\r\nMilk" in the given task arrives as "0\r\nMilk",
    // so the colleague starts with nothing done.
    EXPECT_EQ(text("SELECT checkList FROM Tasks WHERE " + where), QStringLiteral("0\r\nMilk"));
    // The original row keeps its performer and its customer; the hand-over adds a row and does not
    // rewrite this one.
    EXPECT_EQ(count("uid = 'GIVEN' AND performerEmail = 'me@x.ru' AND customerEmail = 'boss@x.ru'"), 1);
    EXPECT_TRUE(waitUntil([&] { return !sync.requests.empty(); }));
    // Both the task and its new sub-task are announced (the bus delivers on the main loop).
    EXPECT_TRUE(waitUntil([&] { return bus.of<TaskUpdatedEvent>().size() == 2; }));

    // Nobody signed in: nothing is stored and the sender hears of it.
    user.login.reset();
    bloc->add(ReassignTaskEvent{kJan, QStringLiteral("Jan"), QStringLiteral("JAN"), *given, {}});
    // Unlike the create event, a reassignment without a user ends in an error state, which is how
    // its sender hears of it.
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<ErrorAddTaskState>(bloc->state()); }));
    // The one row is the sub-task from the first reassignment; the refused one added none.
    EXPECT_EQ(count("parentUid = 'GIVEN'"), 1);
}
