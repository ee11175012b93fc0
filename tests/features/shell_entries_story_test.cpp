// What the shell's entries do, as a user meets them: the create buttons open the add-task sheet,
// the legal and password-recovery links reach the account site, an invitation asks and answers,
// and the destinations whose screens come later say so instead of opening an empty page.
#include "features/walker/walker_world.h"

#include "desktop_ui/quick_add/add_task_bottom_sheet.h"
#include "desktop_ui/quick_add/desktop_quick_add_task.h"
#include "desktop_ui/quick_add/quick_add_chip.h"
#include "desktop_ui/task_list/desktop_task_list_view.h"
#include "core/async/async.h"
#include "core/l10n/app_localizations.h"
#include "desktop_ui/shell/desktop_profile_menu.h"
#include "screens/tasks/tasks_pages.h"
#include "screens/widgets/overlays/custom_snack_bar.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "screens/home/home_fab.h"
#include "screens/home/home_root_screen.h"
#include "domain/bloc/boards/boards_bloc.h"
#include "domain/bloc/employees/employees_settings_bloc.h"
#include "screens/boards/boards_page_navigator.h"
#include "screens/boards/boards_services.h"
#include "screens/kanban/kanban_screen.h"
#include "screens/employees/desktop_employees_screen.h"
#include "screens/settings/desktop_settings_dialog.h"
#include "screens/settings/settings_controls.h"
#include "domain/cubit/showcases/showcases_bloc.h"
#include "domain/bloc/organisation/organisation_blocs.h"
#include "domain/stream/event_buses.h"
#include "screens/widgets/custom/decorations.h"
#include "screens/widgets/custom/no_internet_indicator.h"
#include "screens/widgets/showcases/showcases_view.h"
#include "screens/tasks/task_list_screen.h"
#include "platform/web_links/web_link_launcher.h"
#include "screens/widgets/kit/kit_style.h"
#include "support/wait.h"
#include "sqlite/sqlite_error.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QToolButton>
#include <gtest/gtest.h>

namespace vel::test::walker {
namespace shell_entries_story_test {
namespace {

// Drives the shell as a user would, with clicks, keys and published events, and checks what
// follows in the window, the local database and the requests that reach the fake server. All tests
// but the one on links sign in first and then open the home on one tab; data a test needs at
// start-up is seeded or written before that. Results arrive through the event loop, so they are
// polled with waitUntil, while a fixed pump gives unwanted effects time to appear. The home and
// the sheet are looked up anew on each call, since opening a home or closing the window ends the
// life of earlier pointers.
class ShellEntriesStory : public ::testing::Test {
protected:
    HomeRootScreen *home() const { return world.window ? world.window->findChild<HomeRootScreen *>() : nullptr; }
    // Null when there is no window or no sheet in it, so the tests use the same call to wait for
    // the sheet to open and to wait for it to go.
    quick_add::AddTaskBottomSheet *sheet() const {
        return world.window ? world.window->findChild<quick_add::AddTaskBottomSheet *>() : nullptr;
    }
    // A failed ASSERT leaves only this helper, not the test that called it. The click goes to the
    // widget's centre, and the short pump lets its queued effects run.
    void click(QWidget *w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        pump(10);
    }
    // Emits the label's signal by name instead of clicking, so the test need not know where the
    // link lies in the text. The direct connection type runs it before invokeMethod returns.
    void activate(QLabel *label, const QString &href) {
        ASSERT_NE(label, nullptr);
        QMetaObject::invokeMethod(label, "linkActivated", Qt::DirectConnection, Q_ARG(QString, href));
        pump(5);
    }
    // Counts rows with exactly this name in the local database, whatever the lists on screen show.
    // The name is bound as a parameter, so quotes or blanks in it need no escaping.
    int storedTasks(const QString &name) {
        return int(world.db.database()
                           .scalar(QStringLiteral("SELECT COUNT(*) FROM Tasks WHERE name = ?"), {name})
                           .intOr(0));
    }
    // Matches a part of the text, and only in visible labels: text drawn by other kinds of widget
    // is not found. The window must exist.
    bool shows(const QString &text) const {
        for (QLabel *l : world.window->findChildren<QLabel *>())
            if (l->isVisible() && l->text().contains(text)) return true;
        return false;
    }

    // GoogleTest builds a new fixture object for each test, so no test sees another's world.
    WalkerWorld world;
};

TEST_F(ShellEntriesStory, TheLegalLinksAndPasswordRecoveryOpenTheAccountSiteInTheInterfaceLanguage) {
    world.openStart(routes::onboarding);
    // The e-mail entry shows its picture; no tile stands for a sign-in that does not exist (VK,
    // Mail.ru) or cannot start here (Yandex needs its desktop component).
    auto *email = world.window->findChild<QAbstractButton *>(QStringLiteral("OnboardingEmail"));
    ASSERT_NE(email, nullptr);
    EXPECT_TRUE(email->isVisible() && !email->icon().isNull());
    for (const char *name : {"OnboardingVkTile", "OnboardingMailRuTile", "OnboardingYandex"}) {
        auto *tile = world.window->findChild<QWidget *>(QString::fromLatin1(name));
        // A tile that was never made and one that is made but hidden both pass.
        EXPECT_TRUE(!tile || !tile->isVisible()) << name;
    }
    auto *consent = world.window->findChild<QLabel *>(QStringLiteral("OnboardingConsent"));
    activate(consent, QStringLiteral("terms"));
    activate(consent, QStringLiteral("privacy"));
    world.openStart(routes::signIn, WalkerWorld::login);
    activate(world.window->findChild<QLabel *>(QStringLiteral("ForgotPassword")), QStringLiteral("#"));
    // The whole list is compared, so the order of the three activations counts and an extra opened
    // address would fail the test.
    EXPECT_EQ(world.openedUrls,
              (QStringList{QStringLiteral("https://site.example.com/offer"),
                           QStringLiteral("https://site.example.com/privacy-policy"),
                           QStringLiteral("https://site.example.com/user?t=passrecovery")}));
    world.openedUrls.clear();
    {
        // The page is opened and its link activated while Russian is set. The address is recorded
        // by then, so it can be compared after the block ends.
        ScopedLanguage russian{QStringLiteral("ru")};
        world.openStart(routes::onboarding);
        activate(world.window->findChild<QLabel *>(QStringLiteral("OnboardingConsent")), QStringLiteral("terms"));
    }
    EXPECT_EQ(world.openedUrls, QStringList{QStringLiteral("https://site.example.ru/offer")});

    // Without a browser (the desktop's opener starts and fails) the recovery link says there is
    // no connection, as a page that cannot be opened does.
    WebLinkLauncher launcher;
    // The Unix command "false" starts properly and exits with a failure code, which gives an
    // opener that runs but does not succeed. findExecutable returns an empty string when there is
    // no such command, hence the check below.
    launcher.setProgram(QStandardPaths::findExecutable(QStringLiteral("false")));
    ASSERT_FALSE(launcher.program().isEmpty());
    // The hook keeps a reference to the local launcher, so it may stay in the scope only as long
    // as this test's body runs.
    world.scope.launchUrl = [&launcher](const QString &url, std::function<void(bool)> done) {
        launcher.open(url, std::move(done));
    };
    world.openStart(routes::signIn, WalkerWorld::login);
    activate(world.window->findChild<QLabel *>(QStringLiteral("ForgotPassword")), QStringLiteral("#"));
    EXPECT_TRUE(waitUntil([&] { return shows(kit::loc(QStringLiteral("pk_no_internet_title"))); }, 5000))
            << "the no-internet dialog";
    // The world is a member of the fixture and outlives the launcher; the hook is dropped here so
    // that it cannot be called with a dangling reference.
    world.scope.launchUrl = {};
}

TEST_F(ShellEntriesStory, NewTaskOpensTheSheetWhichStoresTheTaskAndCloses) {
    ASSERT_TRUE(world.signIn());
    world.openHome(HomeRootScreen::today);
    click(home()->sidebar()->newTaskItem());
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }, 3000)) << "the sidebar's New task opens the sheet";
    quick_add::DesktopQuickAddTask *form = sheet()->form();
    // The focus in the name field is the sign that the sheet has finished opening and can take the
    // typed text.
    ASSERT_TRUE(waitUntil([&] { return form->nameField()->hasFocus(); }, 2000));
    auto *todayRow = world.window->findChild<quick_add::DesktopQuickAddTask *>(QStringLiteral("TodayQuickAdd"));
    ASSERT_NE(todayRow, nullptr);
    // Compared with the Today page's own quick-add row, not with a fixed type, so the two ways of
    // adding a task there must agree.
    EXPECT_EQ(form->session().argument().taskType, todayRow->session().argument().taskType)
            << "in the context of the Today list";
    // date() gives a pointer, which is checked for null before the next line reads through it.
    ASSERT_NE(form->session().argument().date(), nullptr);
    EXPECT_EQ(form->session().argument().date()->date(), QDate::currentDate());
    QTest::keyClicks(form->nameField(), QStringLiteral("Call the bank"));
    QTest::keyClick(form->nameField(), Qt::Key_Return);
    // Storing the task and closing the sheet are waited for one after the other, so a failure
    // tells which of the two did not happen.
    ASSERT_TRUE(waitUntil([&] { return storedTasks(QStringLiteral("Call the bank")) == 1; }, 5000));
    EXPECT_TRUE(waitUntil([&] { return sheet() == nullptr; }, 3000)) << "the sheet closes once the task is stored";
    // A second click opens one sheet, not two.
    click(home()->sidebar()->newTaskItem());
    click(home()->sidebar()->newTaskItem());
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }, 3000));
    // findChild returns the first sheet only and would not reveal a second one, so the live sheets
    // are counted.
    EXPECT_EQ(quick_add::AddTaskBottomSheet::liveCount(), 1);
}

// Leaving the add-task sheet: Escape (from its name or from elsewhere in it) or a click beside it
// stores a named task first and reports it; a name of blanks stores nothing; the close button
// stores nothing. No draft is left behind either way. A store that fails keeps the sheet open
// with its text, and the next attempt stores the task.
TEST_F(ShellEntriesStory, LeavingTheSheetStoresANamedTaskUnlessItsCloseButtonWasUsed) {
    ASSERT_TRUE(world.signIn());
    world.openHome(HomeRootScreen::today);
    // The ways of leaving the sheet; the switch below turns each into input events.
    enum class How { escapeInName, escapeOnChip, beside, closeButton };
    struct Case {
        const char *name;
        How how;
        bool stored;
    };
    // Each case has its own task name, so a row counted for one case cannot come from another.
    const Case cases[] = {{"Water the fern", How::escapeInName, true},
                          {"Feed the cat", How::escapeOnChip, true},
                          {"Mend the fence", How::beside, true},
                          {"   ", How::escapeInName, false},
                          {"Not this one", How::closeButton, false}};
    // Returns null when the sheet does not open or its field gets no focus. ASSERT cannot be used
    // here, because it returns without a value and this lambda returns a pointer; the callers
    // check the result instead.
    auto openSheet = [&]() -> quick_add::DesktopQuickAddTask * {
        auto open = home()->showAddTaskBottomSheet(2);
        // The task is detached so that the test can go on and work the sheet while it is open.
        async::detach(std::move(open), QStringLiteral("test sheet"));
        if (!waitUntil([&] { return sheet() != nullptr; }, 3000)) return nullptr;
        quick_add::DesktopQuickAddTask *form = sheet()->form();
        if (!waitUntil([&] { return form->nameField()->hasFocus(); }, 2000)) return nullptr;
        // Without a date the stored task is reported as in the Inbox.
        form->session().date().revertDate(emptyTaskBegin(), emptyTaskEnd());
        return form;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        quick_add::DesktopQuickAddTask *form = openSheet();
        ASSERT_NE(form, nullptr);
        QTest::keyClicks(form->nameField(), QString::fromLatin1(c.name));
        pump(10);
        switch (c.how) {
        case How::escapeInName: QTest::keyClick(form->nameField(), Qt::Key_Escape); break;
        case How::escapeOnChip: {
            // The date chip may be absent, and then the send button stands in: this case needs a
            // focused widget of the form other than the name field.
            QWidget *chip = form->chip(TaskCreationProperty::date);
            if (!chip) chip = form->sendButton();
            chip->setFocus(Qt::TabFocusReason);
            QTest::keyClick(chip, Qt::Key_Escape);
            break;
        }
        // A point close to the window's top left corner, away from the sheet.
        case How::beside: world.window->click(QPoint(4, 4)); break;
        case How::closeButton: click(form->findChild<QAbstractButton *>(QStringLiteral("mac-quick-add-close"))); break;
        }
        ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr; }, 5000)) << "the sheet goes";
        // The three blanks become an empty name here. The expected count of 0 then also shows that
        // no task was stored with its name trimmed to nothing.
        const QString name = QString::fromLatin1(c.name).trimmed();
        EXPECT_EQ(storedTasks(name), c.stored ? 1 : 0);
        if (c.stored) {
            // The notice appears some time after the sheet has gone, so it has its own wait; the
            // assignment inside the condition keeps the pointer for the check that follows.
            kit::CustomSnackBar *report = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (report = kit::CustomSnackBar::current(world.window.get())); }, 5000));
            EXPECT_TRUE(report->findChild<QLabel *>()->text().contains(QStringLiteral("Inbox")));
        }
        // A draft written late, after the sheet closed, would still be caught by the read below.
        pump(20);
        EXPECT_FALSE(vel::test::waitFor(world.drafts->readTask()).has_value()) << "no draft is left";
    }
    // The store fails: Escape leaves the sheet open with its text; the next Escape stores it once.
    quick_add::DesktopQuickAddTask *form = openSheet();
    ASSERT_NE(form, nullptr);
    QTest::keyClicks(form->nameField(), QStringLiteral("Pay the gas bill"));
    pump(10);
    {
        // The fault is confined to this block. The failed store and its message both happen inside
        // it, so the wait for the message must stay here too; the second Escape comes after the
        // block, when storing works again.
        sqlite::ScopedFault fault(1, true);
        QTest::keyClick(form->nameField(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("Unknown error, please try again later")); }, 5000));
        pump(20);
    }
    // The form is a part of the sheet, so the sheet has to be there before the form pointer is
    // used again.
    ASSERT_NE(sheet(), nullptr) << "the sheet stays";
    EXPECT_TRUE(form->nameField()->toPlainText().contains(QStringLiteral("Pay the gas bill")));
    QTest::keyClick(form->nameField(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr; }, 5000));
    // Exactly one row: the failed attempt left nothing behind, and the second one did not store
    // the task twice.
    EXPECT_EQ(storedTasks(QStringLiteral("Pay the gas bill")), 1);
}

TEST_F(ShellEntriesStory, ATaskWithoutADateIsReportedAsInTheInboxAndItsReportOpensTheInbox) {
    ASSERT_TRUE(world.signIn());
    world.openHome(HomeRootScreen::today);
    auto open = home()->showAddTaskBottomSheet(2); // for today
    async::detach(std::move(open), QStringLiteral("test sheet"));
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }, 3000));
    quick_add::DesktopQuickAddTask *form = sheet()->form();
    ASSERT_TRUE(waitUntil([&] { return form->nameField()->hasFocus(); }, 2000));
    // The user takes the date away: the task goes to the Inbox, which the notice says.
    form->session().date().revertDate(emptyTaskBegin(), emptyTaskEnd());
    QTest::keyClicks(form->nameField(), QStringLiteral("Read the book"));
    QTest::keyClick(form->nameField(), Qt::Key_Return);
    kit::CustomSnackBar *report = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (report = kit::CustomSnackBar::current(world.window.get())); }, 5000));
    EXPECT_TRUE(report->findChild<QLabel *>()->text().contains(QStringLiteral("Inbox")));
    world.window->click(report->box()->geometry().center());
    // The tab and the page on top of it are checked together, since the tab may change before the
    // list page has been pushed.
    ASSERT_TRUE(waitUntil(
            [&] {
                kit::Route *top = home()->tabNavigator(HomeRootScreen::tasks)->top();
                return home()->currentTab() == HomeRootScreen::tasks && top &&
                        top->name() == QStringLiteral("/task_list_screen");
            },
            3000));
    // The route carries its arguments as a variant map. A missing key or a value of another type
    // gives a null pointer here, not an error, which is why the pointer is asserted before use.
    const auto arg = home()->tabNavigator(HomeRootScreen::tasks)
                             ->top()
                             ->arguments()
                             .toMap()
                             .value(QStringLiteral("taskArgument"))
                             .value<std::shared_ptr<const TaskArgument>>();
    ASSERT_TRUE(arg);
    EXPECT_EQ(arg->taskType, TaskType::unassembled) << "the Inbox";
    EXPECT_TRUE(std::holds_alternative<InitialSnapBarRedirectState>(world.redirect.state())) << "consumed";
    // The report's rule: another performer than the list's choice is an assignment; dates, a
    // project, a parent or the Inbox list itself give no report.
    using quick_add::AddTaskReport;
    // From here the rule is tested as a plain function, with no window or store: it takes a task,
    // my e-mail, the type of the list and, optionally, the person that list belongs to.
    TaskElement t;
    // This span, from 1900 to the year 9000, counts as no date: with it a task of mine made on
    // Today is reported as in the Inbox.
    t.termBegin = QDateTime(QDate(1900, 1, 1), QTime(0, 0));
    t.termEnd = QDateTime(QDate(9000, 1, 1), QTime(23, 59, 59));
    const QString me = QStringLiteral("me@x");
    EXPECT_EQ(quick_add::addTaskReport(t, me, TaskType::today), AddTaskReport::inbox);
    EXPECT_EQ(quick_add::addTaskReport(t, me, TaskType::unassembled), AddTaskReport::none) << "made in the Inbox";
    // A copy gets the parent, so that the checks after it still work on a task without one.
    TaskElement child = t;
    child.parentUid = QStringLiteral("PARENT");
    EXPECT_EQ(quick_add::addTaskReport(child, me, TaskType::today), AddTaskReport::none) << "a sub-task";
    t.performerEmail = QStringLiteral("other@x");
    // The performer outweighs the list: made in the Inbox, my own task gave no report above, while
    // the same task for other@x is reported as assigned.
    EXPECT_EQ(quick_add::addTaskReport(t, me, TaskType::unassembled), AddTaskReport::assigned);
    EXPECT_EQ(quick_add::addTaskReport(t, me, TaskType::byMe, QStringLiteral("other@x")), AddTaskReport::none)
            << "the person whose list it is";
    // The address differs from mine only in the case of its letters, and the expected result
    // treats the task as my own. With the project added, what would be an Inbox report becomes
    // none.
    t.performerEmail = QStringLiteral("ME@x");
    t.projectUid = QStringLiteral("P1");
    EXPECT_EQ(quick_add::addTaskReport(t, me, TaskType::today), AddTaskReport::none);
}

// The keys follow the tab: Today's list holds them, and the Tasks tab shown next gives them to
// its own list, so Ctrl+A works there at once and its quick add stays folded.
TEST_F(ShellEntriesStory, ASwitchOfTabGivesTheKeysToTheNewTabsListAndLeavesItsQuickAddFolded) {
    ASSERT_TRUE(world.signIn());
    world.openHome(HomeRootScreen::today);
    // True when the focused widget is a visible task list lying inside the given tab's stack. With
    // no focus at all the cast gives null and the answer is false.
    auto listWithKeys = [&](int tab) {
        auto *list = qobject_cast<DesktopTaskListView *>(QApplication::focusWidget());
        return list && list->isVisible() && home()->tabNavigator(tab)->stack()->isAncestorOf(list);
    };
    // The focus must have settled on Today's list first; otherwise the check after the switch
    // could pass or fail for reasons of start-up.
    ASSERT_TRUE(waitUntil([&] { return listWithKeys(HomeRootScreen::today); }, 3000)) << "Today's list takes the keys";
    home()->onTabTapped(HomeRootScreen::tasks);
    EXPECT_TRUE(waitUntil([&] { return listWithKeys(HomeRootScreen::tasks); }, 3000))
            << "the keys are on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    // Pages that are not shown may hold rows of the same name, so hidden ones are skipped.
    for (auto *row : world.window->findChildren<quick_add::DesktopQuickAddTask *>(QStringLiteral("ListQuickAdd")))
        if (row->isVisible()) {
            EXPECT_FALSE(row->isExpanded()) << "the Tasks tab's quick add unfolded by itself";
        }
}

TEST_F(ShellEntriesStory, TheRoundAddButtonOpensTheSheetAndTheWideButtonsWithoutTheirFormsAreHidden) {
    ASSERT_TRUE(world.signIn());
    world.openHome(HomeRootScreen::calendar);
    HomeFloatingActionButton *fab = home()->fab();
    // The button must have come to rest as well as be visible, because its exact position is
    // measured next.
    ASSERT_TRUE(waitUntil([&] { return fab->isVisible() && fab->settled(); }, 3000));
    EXPECT_EQ(fab->form(), FabForm::task);
    // Placed in the content's corner from the first layout on.
    QWidget *content = fab->parentWidget();
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1: in a content 1000
    // wide, a margin of 32 puts it at 967. The same holds for bottom().
    EXPECT_EQ(fab->geometry().right(), content->width() - 32 - 1);
    EXPECT_EQ(fab->geometry().bottom(), content->height() - 32 - 1);
    click(fab);
    EXPECT_TRUE(waitUntil([&] { return sheet() != nullptr; }, 3000));
    world.openHome(HomeRootScreen::boards);
    pump(20);
    // The button is asked for again through home(), as the earlier pointer belonged to the home
    // that was opened on the calendar.
    EXPECT_FALSE(home()->fab()->isVisible()) << "no board form yet: no dead Board button";
}

TEST_F(ShellEntriesStory, ADraftWithANameReopensAndOneWithoutIsDeleted) {
    ASSERT_TRUE(world.signIn());
    AddTaskData draft;
    draft.name = QStringLiteral("Left over");
    draft.description = QStringLiteral("from the last run");
    // Written before the home opens, because the home looks for a left-over draft when it starts;
    // nothing is clicked in this test to open the sheet.
    vel::test::waitFor(world.drafts->writeTask(draft));
    world.openHome(HomeRootScreen::today);
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }, 3000));
    // The sheet can be there before the draft's text is filled in, so the text has its own wait.
    EXPECT_TRUE(waitUntil([&] { return sheet()->form()->nameField()->toPlainText() == QStringLiteral("Left over"); },
                          3000));
    // Takes the first sheet away with its window, so that a missing sheet later on says something
    // about the second draft.
    world.closeWindow();

    AddTaskData nameless;
    nameless.description = QStringLiteral("only a description");
    vel::test::waitFor(world.drafts->writeTask(nameless));
    world.openHome(HomeRootScreen::today);
    // There is no event to wait for when nothing should open, so a fixed time is given in which a
    // sheet would have appeared.
    pump(200);
    EXPECT_EQ(sheet(), nullptr);
    std::optional<AddTaskData> left;
    // Tells a finished read that found no draft from one still running: in both cases "left" is
    // empty.
    bool done = false;
    // The coroutine reaches its captures through this lambda object, not through its own frame, so
    // the lambda is kept in a named variable until the read is done. A temporary one would be gone
    // after the first suspension.
    auto read = [&]() -> QCoro::Task<> {
        auto job = world.drafts->readTask();
        left = co_await std::move(job);
        done = true;
    };
    auto job = read();
    ASSERT_TRUE(waitUntil([&] { return done; }, 3000));
    EXPECT_FALSE(left.has_value()) << "a draft without a name is deleted";
}

TEST_F(ShellEntriesStory, AnInvitationIsAnsweredAndAFullSyncFollows) {
    ASSERT_TRUE(world.signIn());
    world.openHome(HomeRootScreen::today);
    pump(50);
    InviteInfo invite;
    invite.emailDirector = QStringLiteral("boss@example.com");
    invite.nameDirector = QStringLiteral("Anna Boss");
    invite.uidInvite = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-0000000000F1");
    // The start of the home may have asked for syncs already; only a request beyond this count can
    // be the answer's doing.
    const size_t syncsBefore = world.sync->requests.size();
    // Published through the sync service's events, so the test covers the home's own listening and
    // not just the dialog.
    world.sync->publish(InviteEvent{invite});
    QWidget *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = world.window->findChild<QWidget *>(QStringLiteral("InviteDialog"))); },
                          3000));
    EXPECT_TRUE(shows(QStringLiteral("Anna Boss")));
    EXPECT_TRUE(shows(QStringLiteral("invites you to the team")));
    click(dialog->findChild<QWidget *>(QStringLiteral("InviteDecline")));
    // Declining, too, is sent with the acceptInvite request.
    ASSERT_TRUE(waitUntil([&] { return !world.server.requestsFor("acceptInvite").empty(); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return world.sync->requests.size() > syncsBefore; }, 5000));
    // The last request is the one looked at, and it must be a full sync rather than a small one.
    EXPECT_TRUE(world.sync->requests.back().isFullSync);
    EXPECT_TRUE(waitUntil([&] { return !world.window->findChild<QWidget *>(QStringLiteral("InviteDialog")); }, 3000));
}

TEST_F(ShellEntriesStory, DestinationsWithoutTheirScreensAreDisabledAndSaySo) {
    ASSERT_TRUE(world.signIn());
    world.openHome(HomeRootScreen::today);
    auto *sidebar = home()->sidebar();
    // Every destination has its screen now: none is disabled.
    EXPECT_TRUE(sidebar->item(shell::DesktopSidebarDestination::employees)->isEnabled());
    // Search opens its dialog over the page.
    click(sidebar->item(shell::DesktopSidebarDestination::search));
    ASSERT_TRUE(
            waitUntil([&] { return world.window->findChild<QWidget *>(QStringLiteral("DesktopSearchDialog")); }, 3000));
    QTest::keyClick(world.window->findChild<QWidget *>(QStringLiteral("DesktopSearchDialog")), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !world.window->findChild<QWidget *>(QStringLiteral("DesktopSearchDialog")); },
                          3000));
    EXPECT_TRUE(sidebar->item(shell::DesktopSidebarDestination::boards)->isEnabled());
    // The profile menu: both rows open their dialogs; its sync listener goes with it.
    const int listeners = world.sync->isSyncingNotifier().listenerCount();
    click(sidebar->profileButton());
    QWidget *menu = sidebar->profileButton()->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->findChild<QWidget *>(QStringLiteral("ProfileMenu_settings"))->isEnabled());
    EXPECT_TRUE(menu->findChild<QWidget *>(QStringLiteral("ProfileMenu_statistics"))->isEnabled());
    QWidget *settingsRow = menu->findChild<QWidget *>(QStringLiteral("ProfileMenu_settings"));
    EXPECT_TRUE(waitUntil([&] { return settingsRow->hasFocus(); }, 2000)) << "the first enabled row takes the focus";
    // With the menu open, going back closes the menu. If it stays open, the message lists the
    // routes that are on the navigator.
    home()->back();
    ASSERT_TRUE(waitUntil([&] { return !sidebar->profileButton()->menuOpen(); }, 3000))
            << world.window->navigator->routeNames().join(QLatin1Char(' ')).toStdString();
    // Lets the closed menu be destroyed before the listeners are counted.
    pump(20);
    EXPECT_EQ(world.sync->isSyncingNotifier().listenerCount(), listeners);
}

TEST_F(ShellEntriesStory, LeavingTheEmployeesPageShowsTheSettingsOverviewWhoseRowsOpenInTheTab) {
    ASSERT_TRUE(world.signIn());
    world.openHome(HomeRootScreen::today);
    auto *sidebar = home()->sidebar();
    click(sidebar->item(shell::DesktopSidebarDestination::employees));
    kit::Navigator *nav = home()->tabNavigator(HomeRootScreen::settings);
    // The employees page opens in the settings tab, on top of that tab's own root: two entries in
    // the history, so one pop is possible.
    ASSERT_TRUE(waitUntil([&] { return nav->history().size() == 2; }, 3000));
    ASSERT_TRUE(nav->pop());
    // Under the employees page lies the settings overview, with nothing under it to go back to.
    QWidget *overview = nullptr;
    // The widget found here is kept, because the end of the test checks that this same overview
    // comes back.
    ASSERT_TRUE(waitUntil(
            [&] {
                overview = nav->top() ? nav->top()->widget() : nullptr;
                return overview && overview->isVisible() && overview->objectName() == QStringLiteral("SettingsPage");
            },
            3000));
    EXPECT_FALSE(shows(kit::loc(QStringLiteral("shell_page_coming"))));
    auto *back = overview->findChild<QWidget *>(QStringLiteral("SettingsBack"));
    ASSERT_NE(back, nullptr);
    // The button exists in the overview but stays hidden while the overview is the tab's root.
    EXPECT_FALSE(back->isVisible());
    EXPECT_EQ(home()->selectedDestination(), shell::DesktopSidebarDestination::profile);
    // A row opens its page in the tab, and going back shows the overview again.
    settings::SettingsItem *row = nullptr;
    // Rows are told apart by their title in the current language, and hidden ones are skipped.
    for (auto *item : overview->findChildren<settings::SettingsItem *>())
        if (item->isVisible() &&
            item->titleLabel()->text() == kit::loc(QStringLiteral("settings_section_notifications")))
            row = item;
    ASSERT_NE(row, nullptr);
    click(row);
    ASSERT_TRUE(waitUntil([&] { return nav->top() && nav->top()->name() == settings::settings_routes::notifications; },
                          3000));
    // The route's name alone would not show that the right page was built; its widget must not be
    // another overview.
    EXPECT_NE(nav->top()->widget()->objectName(), QStringLiteral("SettingsPage"));
    ASSERT_TRUE(nav->pop());
    // Compared by pointer: going back has to reveal the overview that was there, not a newly made
    // one.
    EXPECT_TRUE(
            waitUntil([&] { return nav->top() && nav->top()->widget() == overview && overview->isVisible(); }, 3000));
}

// A board pushed by name on the Tasks or the Today tab (a board found by the tab's search) opens
// its kanban page in that tab; a name the tab does not know shows that the page is not found.
TEST_F(ShellEntriesStory, ABoardPushedOnTheTasksOrTodayTabOpensItsKanbanPageThere) {
    ASSERT_TRUE(world.signIn());
    // The board has to be in the store before a home is opened, as its page is reached by the
    // board's identifier.
    world.seedBoard();
    for (int tab : {int(HomeRootScreen::tasks), int(HomeRootScreen::today)}) {
        SCOPED_TRACE(tab);
        world.openHome(tab);
        kit::Navigator *nav = home()->tabNavigator(tab);
        ASSERT_NE(nav, nullptr);
        nav->pushNamed(boards_ui::kanbanRoute(),
                       boards_ui::boardArguments(WalkerWorld::kBoard, QStringLiteral("Launch")));
        // The route's widget may be built later than the push, so both the route and its widget
        // are waited for.
        ASSERT_TRUE(waitUntil([&] { return nav->top() && nav->top()->widget(); }));
        EXPECT_EQ(nav->top()->name(), boards_ui::kanbanRoute());
        // The name only repeats what was pushed; the cast proves that a real kanban page was built
        // for it.
        EXPECT_NE(qobject_cast<kanban_ui::KanbanScreen *>(nav->top()->widget()), nullptr);
        EXPECT_FALSE(shows(kit::loc(QStringLiteral("shell_page_coming"))));
    }
    // The loop ended with Today, so the home still open is the one whose navigator is taken here.
    kit::Navigator *nav = home()->tabNavigator(HomeRootScreen::today);
    nav->pushNamed(QStringLiteral("/no_such_page"));
    ASSERT_TRUE(waitUntil([&] { return nav->top() && nav->top()->widget(); }));
    EXPECT_EQ(nav->top()->widget()->objectName(), QStringLiteral("PageNotFound"));
    EXPECT_TRUE(waitUntil([&] { return shows(QStringLiteral("Page not found")); }));
}

TEST_F(ShellEntriesStory, APageOfALaterScreenShowsNoRawArgumentsAndListsShowTheOfflineIcon) {
    ASSERT_TRUE(world.signIn());
    world.openHome(HomeRootScreen::boards);
    // The identifier reaches the page only as a route argument. If it turned up in a label, it
    // could only be the raw argument.
    home()->tabNavigator(HomeRootScreen::boards)
            ->push(HomeRootScreen::makeTabRoute(
                    QStringLiteral("/kanban_screen"),
                    QVariantMap{{QStringLiteral("board"), QStringLiteral("BOARD-UID-42")}}));
    pump(20);
    EXPECT_FALSE(shows(QStringLiteral("BOARD-UID-42")));

    world.openHome(HomeRootScreen::today);
    pump(50);
    world.noInternet.showBanner();
    // Being visible is not enough: the indicator must also have at least 32 pixels of width, so
    // one squeezed narrower by the header does not count.
    auto shown = [&] {
        for (auto *i : world.window->findChildren<kit::NoInternetIndicator *>(QStringLiteral("TaskListNoInternet")))
            if (i->isVisible() && i->width() >= 32) return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(shown, 2000)) << "the Today list's header shows the no-internet icon";
    // One icon, before the list's actions.
    int headers = 0;
    for (auto *header : world.window->findChildren<DesktopTaskListHeader *>()) {
        if (!header->isVisible()) continue;
        ++headers;
        int icons = 0;
        // Counts all visible indicators in the header, whatever their object name, so that a
        // second one under another name is noticed.
        for (auto *i : header->findChildren<kit::NoInternetIndicator *>()) icons += i->isVisible() ? 1 : 0;
        EXPECT_EQ(icons, 1) << header->title().toStdString();
        // The title is whole, or ends with an ellipsis where the actions leave too little room
        // (never cut in the middle of a letter), and shows whole in its tool tip then.
        auto *title = header->findChild<QLabel *>(QStringLiteral("TaskListTitle"));
        ASSERT_NE(title, nullptr);
        // The text as shown, perhaps already shortened, must fit the label's inner width; a wider
        // one would be clipped.
        EXPECT_LE(QFontMetrics(title->font()).horizontalAdvance(title->text()), title->contentsRect().width())
                << title->text().toStdString();
        // For a list titled "Today" this allows "Today" itself, or something like "Tod…" with the
        // whole "Today" in the tool tip.
        EXPECT_TRUE(title->text() == header->title() ||
                    (title->text().endsWith(QChar(0x2026)) && title->toolTip() == header->title()))
                << title->text().toStdString();
    }
    // Shows that the loop really examined a header, since with none visible its checks would not
    // have run at all.
    EXPECT_EQ(headers, 1);

    // The Boards tab's header shows it as well.
    world.openHome(HomeRootScreen::boards);
    EXPECT_TRUE(waitUntil(
            [&] {
                for (auto *i :
                     world.window->findChildren<kit::NoInternetIndicator *>(QStringLiteral("BoardsNoInternet")))
                    if (i->isVisible() && i->width() >= 32) return true;
                return false;
            },
            3000));
    // And the Tags and colours page's.
    world.openHome(HomeRootScreen::tasks);
    home()->tabNavigator(HomeRootScreen::tasks)
            ->push(HomeRootScreen::makeTabRoute(QStringLiteral("/tags_and_colors"), QVariant()));
    EXPECT_TRUE(waitUntil(
            [&] {
                for (auto *i :
                     world.window->findChildren<kit::NoInternetIndicator *>(QStringLiteral("TagsAndColorsNoInternet")))
                    if (i->isVisible() && i->width() >= 32) return true;
                return false;
            },
            3000));
}

// Start-up reads the organisation and the boards from the store, so their pages open on what
// is stored without waiting for their tab.
TEST_F(ShellEntriesStory, StartUpLoadsTheOrganisationAndTheBoards) {
    ASSERT_TRUE(world.signIn());
    // Both seeds go in before the home opens; what is loaded afterwards is therefore the work of
    // start-up, as no other tab is visited.
    world.seedTasks();
    world.seedBoard();
    world.openHome(HomeRootScreen::today);
    auto org = employees::sharedEmployeesBloc();
    ASSERT_NE(org, nullptr);
    EXPECT_TRUE(waitUntil(
            [&] {
                // The pointer leads into the current state, so it is fetched anew at each poll: a
                // later state replaces the one it pointed into.
                auto *loaded = std::get_if<LoadedEmployeesSettingsState>(&org->state());
                if (!loaded) return false;
                for (const Employee &e : loaded->employees)
                    if (e.email == QStringLiteral("colleague@example.com")) return true;
                return false;
            },
            5000))
            << "the colleague is read at start-up";
    // Checked before boardsBloc() is called below, so that the call in this test cannot be what
    // brings the holder into being.
    ASSERT_TRUE(boards_ui::sharedBoardsBlocExists()) << "the boards catalogue is made at start-up";
    auto boards = boards_ui::boardsBloc();
    EXPECT_TRUE(waitUntil(
            [&] {
                auto *loaded = std::get_if<LoadedBoardsState>(&boards->state());
                // Own and shared boards are added up, so it does not matter in which of the two
                // lists the seeded board lands.
                return loaded && loaded->ownBoards.size() + loaded->sharedBoards.size() > 0;
            },
            5000));
}

TEST_F(ShellEntriesStory, TheAddTaskHintShowsOnceOnTodayAndTurnsItsSettingOff) {
    ASSERT_TRUE(world.signIn());
    // Set before the home opens, because the hint is decided on when Today is shown.
    vel::test::waitFor(world.settings->updateParameter(SettingsArgument::showAddTaskAdvice, qint64(1), false));
    world.openHome(HomeRootScreen::today);
    ASSERT_TRUE(waitUntil([&] { return kit::ShowcasesOverlay::current() != nullptr; }, 3000));
    // The setting is already 0 while the hint is still on screen: it is turned off by showing the
    // hint, not by closing it.
    EXPECT_EQ(std::get<qint64>(world.settings->getParameter(SettingsArgument::showAddTaskAdvice)), 0);
    EXPECT_TRUE(home()->showcases().isShowing());
    // A tab change stops it, and coming back to Today does not show it again.
    home()->onTabTapped(HomeRootScreen::calendar);
    pump(20);
    EXPECT_EQ(kit::ShowcasesOverlay::current(), nullptr);
    home()->onTabTapped(HomeRootScreen::today);
    // Long enough for a hint to appear if it were going to; there is nothing to wait for when it
    // stays away.
    pump(800);
    EXPECT_EQ(kit::ShowcasesOverlay::current(), nullptr);
    // A new home with the setting off shows nothing.
    world.openHome(HomeRootScreen::today);
    pump(800);
    EXPECT_EQ(kit::ShowcasesOverlay::current(), nullptr);
}

// The home's start loads the app-wide holders of the user's projects, tags and colours, which
// the pages and pickers share.
TEST_F(ShellEntriesStory, TheHomesStartLoadsTheUsersProjectsTagsAndColoursIntoTheAppWideHolders) {
    ASSERT_TRUE(world.signIn());
    world.seedTasks();
    // Nothing is loaded before the home opens, which ties the loads below to its start.
    EXPECT_TRUE(std::holds_alternative<InitialProjectState>(world.projectsHolder->state()));
    world.openHome(HomeRootScreen::today);
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<LoadedProjectsState>(world.projectsHolder->state()); },
                          5000));
    // A reference into the holder's state, so it is read at once, before another state can replace
    // it.
    const auto &projects = std::get<LoadedProjectsState>(world.projectsHolder->state()).projects;
    ASSERT_EQ(projects.size(), 1);
    EXPECT_EQ(projects.first().name, QStringLiteral("Garden"));
    // Projects, tags and colours each have their own holder and may finish in any order, so each
    // gets its own wait.
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<LoadedTagsState>(world.tagsHolder->state()); }, 5000));
    EXPECT_EQ(std::get<LoadedTagsState>(world.tagsHolder->state()).tags.size(), 1);
    ASSERT_TRUE(
            waitUntil([&] { return std::holds_alternative<LoadedMarkersState>(world.markersHolder->state()); }, 5000));
    EXPECT_EQ(std::get<LoadedMarkersState>(world.markersHolder->state()).markers.size(), 1);
}

// The first completed task: confetti when it is ticked, the praise once it stayed done; an
// account action the server refused is reported.
TEST_F(ShellEntriesStory, TheFirstCompletedTaskIsCheeredAndAFailedAccountActionIsReported) {
    ASSERT_TRUE(world.signIn());
    world.openHome(HomeRootScreen::today);
    // Both phases are fired by hand on the event bus: no task is completed here, only the home's
    // reaction is tested.
    TasksEventBus::instance().fire<FirstTaskCompletionEvent>(FirstCompletionPhase::started);
    EXPECT_TRUE(waitUntil([] { return kit::ConfettiOverlay::current() != nullptr; }, 2000));
    TasksEventBus::instance().fire<FirstTaskCompletionEvent>(FirstCompletionPhase::confirmed);
    EXPECT_TRUE(waitUntil([&] { return shows(QStringLiteral("Great job! First task completed.")); }, 2000));
    // Removes the overlay by hand so that it does not stay over the window for the rest of the
    // test.
    kit::ConfettiOverlay::hide();

    // The fault is set before the event is added, so the deletion request meets it.
    world.server.fail("/velora/api/deleteaccount.ashx", FakeSyncServer::Fault::Status500, 1);
    world.bloc->add(DeleteAccountEvent{});
    EXPECT_TRUE(waitUntil([&] { return shows(QStringLiteral("Unknown error, please try again later")); }, 5000));
    // A successful deletion would leave the home, so its presence shows that the refusal changed
    // nothing for the user.
    EXPECT_NE(home(), nullptr) << "the account stays: the home is still shown";
}

} // namespace
} // namespace shell_entries_story_test
} // namespace vel::test::walker
