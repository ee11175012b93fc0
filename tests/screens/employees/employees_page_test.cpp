// The employees page and its dialogs as real widgets over a real database file: the panel, the
// search, the empty texts, the rights of the signed-in user, the department dialogs, the profile
// rules and the invitation.
#include "core/locator/service_locator.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "domain/bloc/employees/add_employee_bloc.h"
#include "domain/bloc/employees/employees_fixture.h"
#include "screens/employees/colleague_profile.h"
#include "screens/employees/department_dialogs.h"
#include "screens/employees/desktop_employees_screen.h"
#include "screens/employees/employee_invitation.h"
#include "screens/employees/employee_profile_dialog.h"
#include "screens/employees/employees_widgets.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

using namespace vel;
using namespace vel::test;
using namespace vel::employees;

namespace employees_page_test {

// Drives the real employees page inside a KitWindow, with the database, sync double and users
// coming from the base fixture. A test first fills the database with organisation() or member(),
// then calls open(), which builds fresh blocs and a page over them and waits for the first load.
// After an action settleAll() lets the bloc and the event loop catch up, and shownEmails(),
// panelLabels() and top() read back what the widgets show. The view state belongs to the fixture
// rather than the page, so it carries over from one page to the next within a test.
class EmployeesPage : public EmployeesTest {
protected:
    void SetUp() override {
        EmployeesTest::SetUp();
        window = std::make_unique<KitWindow>();
    }
    void TearDown() override {
        // The page was created under window->page, so Qt's parent ownership deletes it with the
        // window and the pointer is only dropped here. The pump afterwards runs events still
        // queued by the dying widgets while the base fixture is still set up.
        page = nullptr;
        window.reset();
        pump();
        EmployeesTest::TearDown();
    }
    // Boss and Adele belong to no department, Ann is listed in two and Bob in one, and EMPTY has
    // nobody, so each kind of list has a case. A department's members are one string in which each
    // e-mail is preceded by two dots, the same form emailsOf() is compared with later.
    void organisation() {
        member(kOrgOwner, "Boss", false, 0, 0);
        member("adm@x.io", "Adele Admin", true, 0, 1);
        member("ann@x.io", "Ann Stone", false, 0, 2);
        member("bob@x.io", "Bob", false, 0, 3);
        department("SALES", "Sales", 0, "..ann@x.io..bob@x.io");
        department("OPS", "Ops", 1, "..ann@x.io"); // Ann again: she shows under Sales only
        department("EMPTY", "Empty", 2);
    }
    // Each call makes new blocs and a new page but passes the same view state, so a second open()
    // shows what a page restores by itself. The page pointer is overwritten, so tests that open
    // again delete the old page first. Sign-in must come before the call when the test looks at
    // buttons that depend on rights.
    DesktopEmployeesScreen *open(bool isSection = false) {
        env.users = users;
        env.bloc = std::make_shared<EmployeesSettingsBloc>(sync, users, employees);
        env.bloc->add(LoadAllEmployeesFromDbEvent{});
        env.invitations = std::make_shared<AddEmployeeBloc>(nullptr, sync, employees);
        env.copyText = [this](const QString &t) { copiedText = t; };
        env.sendWelcomeTask = [this](const QString &e) { welcomeTasks << e; };
        page = new DesktopEmployeesScreen(env, &view, isSection, window->page);
        page->resize(window->size());
        page->show();
        settleAll();
        return page;
    }
    // One pass is not enough, because a finished event can make a widget change that adds another
    // event. Three fixed rounds cover the chains used here. Only the settings bloc is settled, so
    // tests that depend on the invitation bloc or on a timer use waitUntil() instead.
    void settleAll() {
        for (int i = 0; i < 3; ++i) {
            if (env.bloc) settle(*env.bloc);
            pump(10);
        }
    }
    // The row's address is read from its dynamic "email" property, in the order of employeeRows(),
    // so comparisons with this list check sorting and duplicates as well as membership.
    QStringList shownEmails() const {
        QStringList out;
        for (auto *r : page->employeeRows()) out << r->property("email").toString();
        return out;
    }
    QStringList panelLabels() const {
        QStringList out;
        for (auto *r : page->panelRows()) out << r->text();
        return out;
    }
    // Returns the last visible match, so with stacked dialogs the later one in the child order
    // wins, and a dialog that is closed but not yet deleted is skipped. The pump comes first so
    // that a dialog just opened or closed has settled. Without a name the null string matches
    // widgets of any name, and nullptr means that nothing visible was found.
    template <class W>
    W *top(const char *name = nullptr) {
        pump(10);
        const auto all = window->findChildren<W *>(name ? QString::fromLatin1(name) : QString());
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if ((*it)->isVisible()) return *it;
        return nullptr;
    }
    // Sends real key events, so input filtering and edit signals run as they do for a user,
    // whereas setText() skips the keyboard path. Keys are inserted at the cursor and do not
    // replace the text, so a field that may hold something has to be cleared first.
    void type(QLineEdit *field, const QString &text) {
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    std::unique_ptr<KitWindow> window;
    EmployeesEnv env;
    // Pages get the address of this object, so it has to outlive them; TearDown() destroys the
    // window, and the page with it, before the fixture's members go.
    DesktopEmployeesViewState view;
    DesktopEmployeesScreen *page = nullptr;
    QString copiedText;
    QStringList welcomeTasks;
};

} // namespace employees_page_test

using namespace employees_page_test;

TEST_F(EmployeesPage, ThePanelListsTheDepartmentsAndTheListFollowsTheChoice) {
    organisation();
    open();
    EXPECT_EQ(page->panel()->width(), 320);
    // Rows 0 and 1 are fixed and departments follow in their stored order, so Sales is row 2, Ops
    // row 3 and Empty row 4. The other tests index panelRows() by this numbering.
    EXPECT_EQ(panelLabels(), (QStringList{"All employees", "No department", "Sales", "Ops", "Empty"}));
    EXPECT_TRUE(page->findChild<QLabel *>("DepartmentsTitle")->text() == "Departments");
    // All: the members without department first, then by department; Ann once.
    EXPECT_EQ(shownEmails(), (QStringList{kOrgOwner, "adm@x.io", "ann@x.io", "bob@x.io"}));
    const auto roles = page->findChildren<QLabel *>("EmployeeRole");
    QStringList roleTexts;
    for (auto *l : roles) roleTexts << l->text();
    // Only two role labels exist for four people: plain members have none, so Ann and Bob add
    // nothing to the list.
    EXPECT_EQ(roleTexts, (QStringList{"Owner", "Admin"}));
    // An empty text is compared only where one is given. The cases end with row 2 on purpose of
    // order: the search below starts with Sales chosen and expects to return to it.
    struct Case {
        int row;
        QStringList emails;
        QString empty;
    } cases[] = {
            {1, {kOrgOwner, "adm@x.io"}, {}},
            {3, {}, "No employees in this department"}, // Ops: Ann belongs to Sales
            {4, {}, "No employees in this department"},
            {2, {"ann@x.io", "bob@x.io"}, {}},
    };
    for (const auto &c : cases) {
        page->panelRows()[c.row]->click();
        settleAll();
        EXPECT_EQ(shownEmails(), c.emails) << c.row;
        if (!c.empty.isEmpty()) {
            EXPECT_EQ(page->emptyText()->text(), c.empty);
        }
        EXPECT_TRUE(page->panelRows()[c.row]->selected());
    }
    // A search ignores the chosen department, in any case, and clearing it brings the choice back.
    type(page->searchField(), "sTONe  ");
    settleAll();
    EXPECT_EQ(shownEmails(), (QStringList{"ann@x.io"}));
    EXPECT_TRUE(page->panelRows()[2]->selected());
    EXPECT_EQ(view.searchText, "sTONe  "); // kept as typed; the holder gets it trimmed
    // Nobody matches, and although Sales is still chosen the text is the general one, not the one
    // for an empty department, because a search covers the whole organisation.
    page->searchField()->setText("zzz");
    settleAll();
    EXPECT_EQ(page->emptyText()->text(), "It's empty here");
    page->searchField()->clear();
    settleAll();
    EXPECT_EQ(shownEmails(), (QStringList{"ann@x.io", "bob@x.io"}));
}

TEST_F(EmployeesPage, TheSelectionOutlivesThePageAndADeletedDepartmentFallsBackToAll) {
    organisation();
    open();
    page->panelRows()[2]->click();
    page->searchField()->setText("bo");
    settleAll();
    // The page is deleted but the view state stays. Since open() also builds a new bloc, the
    // search text and the chosen row seen below can only have come from that state.
    delete page;
    open(/*isSection=*/true);
    EXPECT_EQ(page->panel()->width(), 200);
    EXPECT_EQ(page->searchField()->text(), "bo");
    EXPECT_TRUE(page->panelRows()[2]->selected());
    EXPECT_FALSE(page->sidebarToggle());
    // Sales is the chosen department at this moment. Once it is gone the filter in the view state
    // must change too, not just the highlighted row, or the next page would restore a department
    // that no longer exists.
    env.bloc->add(DeleteDepartmentEvent{"SALES"});
    settleAll();
    EXPECT_EQ(view.filter, DesktopEmployeesFilter::all);
    EXPECT_TRUE(page->panelRows()[0]->selected());
    view.reset();
    EXPECT_EQ(view.searchText, "");
}

TEST_F(EmployeesPage, EveryRoutePageSearchesItsOwnHolder) {
    organisation();
    auto &l = locator();
    // The route builder gets its services from the locator and not from the fixture's env, so the
    // locator is emptied and given this test's own three objects. It is emptied again at the end
    // so that they do not reach the next test.
    l.resetForTests();
    l.registerSingleton<EmployeesService>(employees);
    l.registerSingleton<SyncService>(sync);
    l.registerSingleton<UserStorage>(users);
    // The shell's page, and the settings dialog's section over it, at once.
    DesktopEmployeesViewState shellView;
    auto *shell = qobject_cast<DesktopEmployeesScreen *>(makeEmployeesRoutePage(
            "/employee_settings_screen", QVariantMap{{"macEmployeesViewState", QVariant::fromValue(&shellView)}},
            window->page));
    // No view state is passed here, in contrast to the shell's page, so the section has to work on
    // one of its own.
    auto *section = qobject_cast<DesktopEmployeesScreen *>(
            makeEmployeesRoutePage("/employee_settings_screen", QVariantMap{}, window->page, true));
    ASSERT_TRUE(shell && section);
    auto emails = [](DesktopEmployeesScreen *p) {
        QStringList out;
        for (auto *r : p->employeeRows()) out << r->property("email").toString();
        return out;
    };
    // settleAll() knows only the fixture's env, whose bloc is not set in this test. Each route
    // page has a bloc of its own and both must be settled, or an unchanged section could simply be
    // one that has not caught up yet.
    auto settleBoth = [&] {
        for (int i = 0; i < 3; ++i) {
            settle(*shell->env().bloc);
            settle(*section->env().bloc);
            pump(10);
        }
    };
    settleBoth();
    type(shell->searchField(), "bob");
    settleBoth();
    EXPECT_EQ(emails(shell), QStringList{"bob@x.io"});
    EXPECT_EQ(shellView.searchText, "bob");
    EXPECT_EQ(section->searchField()->text(), "");
    EXPECT_EQ(emails(section), (QStringList{kOrgOwner, "adm@x.io", "ann@x.io", "bob@x.io"}));
    ASSERT_TRUE(loaded(*section->env().bloc));
    EXPECT_EQ(loaded(*section->env().bloc)->searchText, "");
    // Both pages go before shellView leaves scope, because the shell's page was given its address,
    // and before the locator drops the services.
    delete shell;
    delete section;
    pump();
    l.resetForTests();
}

TEST_F(EmployeesPage, OnlyOwnersAndAdministratorsSeeTheAddAndMoreButtons) {
    organisation();
    // The second value is the administrator flag as stored for the signed-in user. The owner has
    // "0" and still sees the buttons, so ownership alone is enough.
    const std::tuple<QString, const char *, bool> people[] = {
            {"bob@x.io", "0", false}, {"adm@x.io", "1", true}, {kOrgOwner, "0", true}};
    for (const auto &[who, admin, sees] : people) {
        signInAs(who, admin);
        open();
        EXPECT_EQ(page->addEmployeeButton() != nullptr, sees) << who.toStdString();
        EXPECT_EQ(page->addDepartmentButton() != nullptr, sees) << who.toStdString();
        EXPECT_EQ(page->panelRows()[2]->moreButton() != nullptr, sees) << who.toStdString();
        EXPECT_EQ(page->panelRows()[0]->moreButton(), nullptr); // fixed rows never
        delete page;
    }
}

TEST_F(EmployeesPage, AnEmptyOrganisationShowsItsFixedRowsOnly) {
    open();
    EXPECT_EQ(panelLabels(), (QStringList{"All employees", "No department"}));
    EXPECT_EQ(page->emptyText()->text(), "It's empty here");
}

TEST_F(EmployeesPage, DepartmentDialogsSendTrimmedNamesAndTheWholeOrder) {
    organisation();
    open();
    // Create: blanks are refused with the message, a trimmed name is added last.
    page->addDepartmentButton()->click();
    auto *form = top<DepartmentNameForm>();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->createMode());
    // Three blanks become an empty name after trimming, so the form stays open with its message.
    // The key typed next must hide that message before any new submit.
    form->field()->setText("   ");
    form->submit();
    EXPECT_TRUE(form->error()->isVisible());
    EXPECT_EQ(form->error()->text(), "Department name cannot be empty");
    type(form->field(), "x");
    EXPECT_FALSE(form->error()->isVisible());
    form->field()->setText("  Legal  ");
    form->submit();
    settleAll();
    EXPECT_EQ(panelLabels().last(), "Legal");
    EXPECT_FALSE(top<DepartmentNameForm>());

    // The menu opens above a button with less than 180 px below it.
    EXPECT_TRUE(departmentMenuOpensBelow(500, 720));
    EXPECT_FALSE(departmentMenuOpensBelow(529, 720));
    page->openDepartmentMenu("SALES");
    pump(50);
    EXPECT_TRUE(page->panelRows()[2]->menuOpen());
    EXPECT_EQ(page->property("menuPlacement").toString(), "below");
    page->openDepartmentMenu("SALES"); // a second press closes it
    pump(400);
    EXPECT_FALSE(page->panelRows()[2]->menuOpen());

    // Move: the last department to the top sends the full list.
    page->runDepartmentAction("EMPTY", int(DesktopDepartmentMenuAction::move));
    auto *order = top<DepartmentOrderDialog>();
    ASSERT_TRUE(order);
    EXPECT_TRUE(kit::DesktopPropertyPickerScope::isActive(order)); // the picker's frame, closed by a click beside it
    // Sales, Ops, Empty and the new Legal: the dialog holds every department, although the action
    // was started on EMPTY alone.
    ASSERT_EQ(order->list()->count(), 4);
    // Takes the entry at index 3, Legal, to index 0, and the others move down one place. The
    // expected list skips the two fixed panel rows with mid(2).
    order->reorder(3, 0);
    order->reorder(7, 0); // outside the list: nothing
    settleAll();
    EXPECT_EQ(panelLabels().mid(2), (QStringList{"Legal", "Sales", "Ops", "Empty"}));
    // The order dialog stays open after a move, so it is closed by hand before the delete
    // confirmation is opened.
    window->navigator->pop();
    pump(50);

    // Delete: the confirmation sends one event after it closed.
    page->runDepartmentAction("OPS", int(DesktopDepartmentMenuAction::remove));
    auto *confirm = top<QAbstractButton>("DeleteDepartmentConfirm");
    ASSERT_TRUE(confirm);
    confirm->click();
    settleAll();
    EXPECT_FALSE(panelLabels().contains("Ops"));
    // The deletion has to leave a record in Users_groups_rem as well as take the row off the
    // panel.
    EXPECT_EQ(count("SELECT count(*) FROM Users_groups_rem WHERE uid = 'OPS'"), 1);
}

TEST_F(EmployeesPage, TheProfileFollowsTheRightsOfTheSignedInUser) {
    organisation();
    // The flags say what may be edited. A name can be changed only on one's own profile, a role
    // only by the owner and never the owner's own, a department by the owner or an administrator
    // for anybody, and removal follows the department right except that the owner cannot be
    // removed.
    struct Case {
        const char *who;
        const char *admin;
        QString member;
        bool name, role, department, remove;
    } cases[] = {
            {"boss@x.io", "0", kOrgOwner, true, false, true, false}, // own profile
            {"boss@x.io", "0", "ann@x.io", false, true, true, true},
            {"adm@x.io", "1", kOrgOwner, false, false, true, false}, // the owner, seen by an admin
            {"adm@x.io", "1", "bob@x.io", false, false, true, true},
            {"bob@x.io", "0", "ann@x.io", false, false, false, false},
    };
    open();
    // This copies the list out of the state, so the employees stay valid whatever the bloc does
    // later. std::get throws if the load has not finished, which is why open() has to settle
    // first.
    const auto members = std::get<LoadedEmployeesSettingsState>(env.bloc->state()).employees;
    for (const auto &c : cases) {
        signInAs(QString::fromLatin1(c.who), c.admin);
        const auto it =
                std::find_if(members.begin(), members.end(), [&](const Employee &e) { return e.email == c.member; });
        // The details are addressed by position: 0 is the e-mail, 2 the role and 3 the department,
        // while 1 shows a dash when it has no value. The dialog is built directly on the stack,
        // without a route, since only its contents matter here.
        DesktopEmployeeProfileDialog d(env, *it, false);
        EXPECT_EQ(d.editNameButton() != nullptr, c.name) << c.who << " " << c.member.toStdString();
        EXPECT_EQ(d.detail(2)->clickable(), c.role) << c.who << " " << c.member.toStdString();
        EXPECT_EQ(d.detail(3)->clickable(), c.department) << c.who << " " << c.member.toStdString();
        EXPECT_EQ(d.deleteButton() != nullptr, c.remove) << c.who << " " << c.member.toStdString();
        EXPECT_EQ(d.detail(1)->value(), "-");
        EXPECT_EQ(d.detail(0)->value(), c.member);
    }
    // Read-only: nothing editable, no save, copying still works.
    signInAs(kOrgOwner, "0");
    DesktopEmployeeProfileDialog ro(env, members[2], true);
    EXPECT_FALSE(ro.saveButton());
    EXPECT_FALSE(ro.deleteButton());
    EXPECT_FALSE(ro.detail(2)->clickable());
    EXPECT_TRUE(ro.detail(0)->clickable());
    ro.detail(0)->click();
    EXPECT_EQ(copiedText, members[2].email);
}

// The Tasks page's colleague menu: a member (found by e-mail in any case) opens read-only with
// the department; anybody else gets the outside card, whose e-mail copies and nothing else acts.
TEST_F(EmployeesPage, AColleagueOpensReadOnlyAndAnOutsiderAsACard) {
    // There is no page in this test, so env is filled by hand with just what the profile needs.
    // The load is not awaited either: the profile has to appear once the members arrive, which is
    // what the waitUntil() below allows for.
    organisation();
    env.users = users;
    env.bloc = std::make_shared<EmployeesSettingsBloc>(sync, users, employees);
    env.bloc->add(LoadAllEmployeesFromDbEvent{});
    env.copyText = [this](const QString &t) { copiedText = t; };
    openColleagueProfile(window->page,
                         EmployeeElement{QStringLiteral("U-ANN"), QStringLiteral("Ann"), QStringLiteral("ANN@x.io")},
                         env);
    DesktopEmployeeProfileDialog *profile = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (profile = top<DesktopEmployeeProfileDialog>()) != nullptr; }));
    EXPECT_EQ(profile->detail(0)->value(), "ann@x.io");
    EXPECT_EQ(profile->detail(3)->value(), "Sales");
    EXPECT_FALSE(profile->saveButton());
    EXPECT_FALSE(profile->deleteButton());
    EXPECT_FALSE(profile->detail(2)->clickable() || profile->detail(3)->clickable());
    // The first dialog is closed before the next colleague is opened, so the card below is tested
    // with no profile over it.
    kit::closeRoute(profile);
    pump(50);

    openColleagueProfile(window->page, EmployeeElement{QString(), QStringLiteral("Eve"), QStringLiteral("eve@y.io")},
                         env);
    DesktopExternalEmployeeDialog *card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = top<DesktopExternalEmployeeDialog>()) != nullptr; }));
    EXPECT_EQ(card->nameField()->text(), "Eve");
    EXPECT_TRUE(card->nameField()->isReadOnly());
    EXPECT_EQ(card->detail(1)->value(), "-");
    EXPECT_EQ(card->detail(2)->value(), "Part of another organization");
    EXPECT_FALSE(card->detail(1)->clickable() || card->detail(2)->clickable());
    card->detail(0)->click();
    EXPECT_EQ(copiedText, "eve@y.io");
}

TEST_F(EmployeesPage, TheProfileSavesOnceAndKeepsEditsOnFailure) {
    organisation();
    open();
    const auto members = std::get<LoadedEmployeesSettingsState>(env.bloc->state()).employees;
    const Employee boss = members[0];
    ASSERT_EQ(boss.email, kOrgOwner);
    // Nothing changed: the dialog closes and nothing is sent.
    auto closed = showDesktopEmployeeProfile(window->page, env, boss, false);
    auto *d = top<DesktopEmployeeProfileDialog>();
    ASSERT_TRUE(d);
    d->save();
    pump(50);
    EXPECT_TRUE(closed.isCompleted());
    // The future completing is not enough: the empty request list shows that an unchanged profile
    // never reached the sync service.
    EXPECT_TRUE(sync->requests.empty());
    // A cleared name: "Enter name".
    showDesktopEmployeeProfile(window->page, env, boss, false);
    d = top<DesktopEmployeeProfileDialog>();
    // The name starts read-only and has to be unlocked before it counts as being edited. The blank
    // name is refused inside the dialog, so the same dialog is still open for the failing save
    // below.
    d->toggleNameReadOnly();
    d->nameField()->setText("  ");
    d->save();
    EXPECT_EQ(d->errorLabel()->text(), "Enter name");
    // A save that fails (the member went away meanwhile) keeps the dialog and the edits; Escape
    // does nothing while it runs.
    d->nameField()->setText("Big Boss");
    sync->holdRuns = true;
    // The row is deleted straight in the database, so the dialog and the bloc still hold the boss
    // while the save finds nobody to update. Sync runs are held back meanwhile and released at the
    // end of the test.
    db().execute(QStringLiteral("DELETE FROM Employees WHERE email = ?"), {kOrgOwner});
    d->save();
    EXPECT_TRUE(d->saving());
    EXPECT_FALSE(d->cancelButton()->isEnabled());
    window->key(Qt::Key_Escape);
    pump(20);
    EXPECT_TRUE(top<DesktopEmployeeProfileDialog>());
    settleAll();
    // The dialog is looked up again rather than trusting the old pointer, so a dialog that had
    // closed gives a failed assertion instead of a read of freed memory.
    d = top<DesktopEmployeeProfileDialog>();
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->saving());
    EXPECT_EQ(d->errorLabel()->text(),
              "Could not save all changes. Check permissions and your connection, then try again.");
    EXPECT_EQ(d->nameField()->text(), "Big Boss");
    sync->release();
}

TEST_F(EmployeesPage, AnOwnerMovesAMemberAndMakesThemAdminInOneSave) {
    organisation();
    open();
    const auto members = std::get<LoadedEmployeesSettingsState>(env.bloc->state()).employees;
    const Employee bob = *std::find_if(members.begin(), members.end(), [](auto &e) { return e.email == "bob@x.io"; });
    auto done = showDesktopEmployeeProfile(window->page, env, bob, false);
    auto *d = top<DesktopEmployeeProfileDialog>();
    d->selectRole();
    auto *admin = top<EmployeesButton>("RoleAdmin");
    auto *user = top<EmployeesButton>("RoleUser");
    ASSERT_TRUE(admin && user);
    // The current role carries the check; the other row none.
    EXPECT_EQ(user->trailingIcon(), "assets/icons/check_simple.svg");
    EXPECT_TRUE(admin->trailingIcon().isEmpty());
    admin->click();
    pump(20);
    // The choice lives in the dialog until save(). The same goes for the department below, and
    // only then are both written together.
    EXPECT_EQ(d->role(), SettingRoleType::admin);
    d->selectDepartment();
    EmployeesButton *ops = nullptr;
    QStringList checked;
    for (auto *row : window->findChildren<EmployeesButton *>("DepartmentPickerRow")) {
        // Rows of a picker that is already closed may still exist as children of the window, so
        // hidden ones must not count towards the checked list.
        if (!row->isVisible()) continue;
        if (row->text() == "Ops") ops = row;
        if (!row->trailingIcon().isEmpty()) checked << row->text();
    }
    ASSERT_TRUE(ops);
    EXPECT_EQ(checked, QStringList{"Sales"}); // the member's own department
    ops->click();
    pump(20);
    EXPECT_EQ(d->detail(3)->value(), "Ops");
    d->save();
    settleAll();
    EXPECT_TRUE(done.isCompleted());
    EXPECT_EQ(emailsOf("SALES"), "..ann@x.io");
    EXPECT_EQ(emailsOf("OPS"), "..ann@x.io..bob@x.io");
    EXPECT_EQ(count("SELECT isAdmin FROM Employees WHERE email = 'bob@x.io'"), 1);
}

TEST_F(EmployeesPage, TheRemovalArmsAfterItsAnimationAndTellsOnceStored) {
    organisation();
    open();
    const auto members = std::get<LoadedEmployeesSettingsState>(env.bloc->state()).employees;
    const Employee bob = *std::find_if(members.begin(), members.end(), [](auto &e) { return e.email == "bob@x.io"; });
    openDesktopEmployeeSettingsCard(page, env, bob);
    auto *d = top<DesktopEmployeeProfileDialog>();
    ASSERT_TRUE(d && d->deleteButton());
    d->deleteButton()->click();
    auto *confirm = top<DesktopDeleteEmployeeDialog>();
    ASSERT_TRUE(confirm);
    // The first press only starts the animation. Neither it nor the second one may delete
    // anything, which the row count confirms; it takes a further press after isArmed() turns true.
    confirm->deleteButton()->click();
    confirm->deleteButton()->click(); // again while it plays: still not armed
    EXPECT_FALSE(confirm->isArmed());
    EXPECT_EQ(count("SELECT count(*) FROM Employees WHERE email = 'bob@x.io'"), 1);
    ASSERT_TRUE(waitUntil([&] { return confirm->isArmed(); }, 3000));
    EXPECT_EQ(confirm->deleteButton()->text(), "Delete");
    confirm->deleteButton()->click();
    settleAll();
    EXPECT_EQ(count("SELECT count(*) FROM Employees WHERE email = 'bob@x.io'"), 0);
    EXPECT_FALSE(shownEmails().contains("bob@x.io"));
    EXPECT_FALSE(top<DesktopEmployeeProfileDialog>());
    // The note outlives both dialogs, so it is searched for in the whole window, and any matching
    // snackbar will do because others may be showing.
    bool noted = false;
    for (auto *s : window->findChildren<kit::CustomOverlaySnackbar *>())
        noted = noted || s->config().title == "Employee removed from the organization";
    EXPECT_TRUE(noted);
}

TEST(EmployeeInvitationForm, TheEmailKeepsOnlyItsLetters) {
    EXPECT_EQ(filteredInvitationEmail("A+b c@X.io"), "abc@x.io");
    EXPECT_EQ(filteredInvitationEmail("Ivan.Петров_1-2@Mail.RU"), "ivan._1-2@mail.ru");
}

TEST_F(EmployeesPage, TheInvitationChecksWaitsAndEndsWithTheWelcomeTask) {
    open();
    auto result = showDesktopEmployeeInvitation(window->page, env);
    auto *form = top<DesktopEmployeeInvitationDialog>();
    ASSERT_TRUE(form);
    // Both fields are checked on the same save, so both messages appear together. "a@b" is refused
    // although it has an at sign, and no case may leave a pending address, since that would mean
    // the invitation had begun.
    struct Case {
        QString name, email, nameError, emailError;
    } cases[] = {
            {"", "", "Enter the employee’s name", "Check the email address"},
            {"A", "a@b", "Name must contain more than one character", "Check the email address"},
    };
    for (const auto &c : cases) {
        form->nameField()->setText(c.name);
        form->emailField()->setText(c.email);
        form->save();
        EXPECT_EQ(form->nameError()->text(), c.nameError);
        EXPECT_EQ(form->emailError()->text(), c.emailError);
        EXPECT_FALSE(form->pendingEmail());
    }
    form->nameField()->setText("Carl");
    // The field still holds "a@b" from the last case, and typed keys would be added to it. Typing
    // is used instead of setText() so that the filter runs on each key: the plus and the blank of
    // "Carl+1 @X.io" are lost.
    form->emailField()->clear();
    type(form->emailField(), "Carl+1 @X.io");
    EXPECT_EQ(form->emailField()->text(), "carl1@x.io");
    form->save();
    form->save(); // once only
    settleAll();
    ASSERT_TRUE(waitUntil([&] { return sync->requests.size() == 1; }));
    // The wait above ends as soon as one request exists. This extra time gives a second one,
    // caused by the repeated save, the chance to show up before the count is checked.
    pump(50);
    EXPECT_EQ(sync->requests.size(), 1u);
    EXPECT_TRUE(top<DesktopEmployeeInvitationDialog>()); // waits for the verdict
    sync->publish(SyncStartedEvent{});
    // Code 0 is the accepting verdict and carries the filtered address, which is how it refers to
    // the invitation that is waiting. It is published between the start and the end of a sync, as
    // part of one run.
    sync->publish(AddEmployeeResultEvent{"carl1@x.io", 0, {}});
    sync->publish(SyncFinishedEvent{});
    ASSERT_TRUE(waitUntil([&] { return result.isCompleted(); }));
    // The result is already true while the invited dialog is still open, so a caller does not have
    // to wait for the user to press the button there.
    EXPECT_EQ(result.value(), QVariant(true));
    auto *gotIt = top<QAbstractButton>("InvitedGotIt");
    ASSERT_TRUE(gotIt);
    // A click beside the invited dialog does not close it.
    window->click(QPoint(5, 5));
    pump(50);
    EXPECT_TRUE(top<QAbstractButton>("InvitedGotIt"));
    gotIt->click();
    pump(50);
    EXPECT_EQ(welcomeTasks, (QStringList{"carl1@x.io"}));
    EXPECT_FALSE(top<QAbstractButton>("InvitedGotIt"));
    settleAll();
    EXPECT_TRUE(shownEmails().contains("carl1@x.io")); // the page reloaded after the success
}

TEST_F(EmployeesPage, ARefusedInvitationClosesWithItsNote) {
    member("ann@x.io", "Ann");
    open();
    struct Case {
        QString email;
        std::optional<qint64> code;
        QString title;
    } cases[] = {
            {"ann@x.io", std::nullopt, "Employee already added"},
            {"zed@x.io", 10, "Employee is part of another organization"},
            {"zoe@x.io", 3, "Error adding employee"},
    };
    for (const auto &c : cases) {
        // Notes from the previous case would otherwise still be in the window when the titles are
        // collected.
        kit::OverlaySnackbarManager::removeAll();
        auto result = showDesktopEmployeeInvitation(window->page, env);
        auto *form = top<DesktopEmployeeInvitationDialog>();
        form->nameField()->setText("Some One");
        form->emailField()->setText(c.email);
        form->save();
        settleAll();
        if (c.code) {
            // The verdict may be published only after the bloc has taken the address as pending,
            // because before that there is no invitation for it to answer.
            ASSERT_TRUE(waitUntil([&] { return env.invitations->pendingEmail() == c.email; }));
            sync->publish(SyncStartedEvent{});
            sync->publish(AddEmployeeResultEvent{c.email, *c.code, QStringLiteral("refused")});
            sync->publish(SyncFinishedEvent{});
        }
        ASSERT_TRUE(waitUntil([&] { return result.isCompleted(); })) << c.email.toStdString();
        EXPECT_EQ(result.value(), QVariant(false));
        QStringList titles;
        for (auto *s : window->findChildren<kit::CustomOverlaySnackbar *>()) titles << s->config().title;
        EXPECT_TRUE(titles.contains(c.title)) << c.email.toStdString();
    }
}

// The performer lists end in "Add employee" for administrators (a gap for everybody else); after
// an invitation the list shows the new member once.
TEST_F(EmployeesPage, ThePerformerListInvitesAndThenShowsTheNewMember) {
    open();
    // The first argument turns the button off. What is left is an empty widget at most 8 pixels
    // high, which keeps the spacing at the end of the list.
    DesktopInviteEmployeeButton gap(false, [this] { return env; }, {}, true, true, window->page);
    EXPECT_FALSE(gap.button());
    EXPECT_EQ(gap.maximumHeight(), 8);

    int added = 0;
    // This is a reference into the pickers' shared editors, so assigning to it changes what every
    // picker opened afterwards gets, not only the one in this test.
    auto &hook = pickers::pickerEntityEditors().inviteEmployee;
    hook = [this, &added](QWidget *list, std::function<void(QList<Persons>)> onMembers) -> QWidget * {
        return new DesktopInviteEmployeeButton(
                true, [this] { return env; },
                [&added, onMembers] {
                    ++added;
                    onMembers({Persons{QString(), QStringLiteral("Carl"), QStringLiteral("carl@x.io")},
                               Persons{QStringLiteral("U-ANN"), QStringLiteral("Ann"), QStringLiteral("ANN@x.io")}});
                },
                true, true, list);
    };
    Persons ann{QStringLiteral("U-ANN"), QStringLiteral("Ann"), QStringLiteral("ann@x.io")};
    auto picker = kit::showPropertyPickerModal(window->page, [&](QWidget *parent) -> QWidget * {
        return new pickers::AssignPickerView({ann}, kOrgOwner, parent);
    });
    // (The list views have no meta-object of their own: found by name.)
    auto *view = dynamic_cast<pickers::AssignPickerView *>(top<QWidget>("AssignPicker"));
    ASSERT_TRUE(view);
    ASSERT_EQ(view->tree()->topLevelItemCount(), 1);
    auto *row = top<QAbstractButton>("InviteEmployeeRow");
    ASSERT_TRUE(row);
    row->click();
    auto *form = top<DesktopEmployeeInvitationDialog>();
    ASSERT_TRUE(form);
    form->nameField()->setText("Carl");
    form->emailField()->setText("carl@x.io");
    form->save();
    ASSERT_TRUE(waitUntil([&] { return env.invitations->pendingEmail() == QStringLiteral("carl@x.io"); }));
    sync->publish(SyncStartedEvent{});
    sync->publish(AddEmployeeResultEvent{"carl@x.io", 0, {}});
    sync->publish(SyncFinishedEvent{});
    ASSERT_TRUE(waitUntil([&] { return added == 1; }));
    // The list is still open under the invited dialog and now ends with Carl; Ann stays once.
    EXPECT_EQ(top<QWidget>("AssignPicker"), view);
    // One row at the start plus Carl makes two. A third would mean that Ann had been added again.
    ASSERT_EQ(view->tree()->topLevelItemCount(), 2);
    EXPECT_EQ(view->tree()->topLevelItem(1)->text(0), "Carl");
    // The hook captures this test's local counter and the fixture, so it is cleared before they go
    // away.
    hook = nullptr;
}
