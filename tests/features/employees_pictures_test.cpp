// Pictures of the employees page on a signed-in account of the loopback sync server, with its
// profile, department, invitation and removal dialogs, light and dark, English and Russian:
// <VELORA_SCREENS_DIR or build/screens/kit>/employees_<name>_<look>.png.
#include "features/walker/walker_world.h"

#include "core/l10n/app_localizations.h"
#include "core/theme/qt_theme.h"
#include "core/theme/theme_manager.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/organisation_models.h"
#include "domain/bloc/employees/employees_settings_bloc.h"
#include "screens/employees/department_dialogs.h"
#include "screens/employees/colleague_profile.h"
#include "screens/employees/desktop_employees_screen.h"
#include "screens/employees/employee_invitation.h"
#include "screens/employees/employee_profile_dialog.h"
#include "screens/home/home_root_screen.h"
#include "support/render.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace vel::test::walker {
namespace employees_pictures_test {
namespace {

using employees::DesktopEmployeesScreen;
using Show = std::function<void(WalkerWorld &, DesktopEmployeesScreen &)>;

// The organisation of the pictures: the signed-in owner, an administrator, two members (one
// only invited) and three departments.
void seedOrganisation(WalkerWorld &world) {
    // The rows are written straight into the local database with SQL, without going through the
    // employees service.
    auto &db = world.db.database();
    // The address is the handle of a member: memberOf later looks people up by it. An invite of 0
    // goes with the three who have joined, -1 with the one who is only invited.
    auto member = [&](const QString &email, const QString &name, bool admin, qint64 invite) {
        Employee e;
        e.email = email;
        e.name = name;
        e.isAdmin = admin;
        e.invite = invite;
        // The statement and its parameters are both built from this one map, so its columns and
        // values stay matched.
        const DbRow row = e.toMap();
        // Replace overwrites a row already stored under the same key, where a plain insert would
        // fail.
        db.execute(sql::insertSql(QStringLiteral("Employees"), row, sql::Conflict::Replace), sql::rowParams(row));
    };
    // The owner's row carries the address the world signs in with, so the profile_own picture
    // finds it.
    member(WalkerWorld::login, QStringLiteral("Walker Owner"), true, 0);
    member(QStringLiteral("maria@example.com"), QStringLiteral("Maria Ivanova"), true, 0);
    member(QStringLiteral("oleg@example.com"), QStringLiteral("Oleg Petrov"), false, 0);
    member(QStringLiteral("new.hire@example.com"), QStringLiteral("New Hire"), false, -1);
    auto department = [&](const QString &uid, const QString &name, double order, const QString &emails) {
        UserGroup g;
        g.uid = uid;
        g.name = name;
        g.orderNew = order;
        g.emails = emails;
        const DbRow row = g.toMap();
        db.execute(sql::insertSql(UserGroup::tableName, row, sql::Conflict::Replace), sql::rowParams(row));
    };
    department(QStringLiteral("D-SALES"), QStringLiteral("Sales"), 0, QStringLiteral("..maria@example.com"));
    department(QStringLiteral("D-DEV"), QStringLiteral("Development"), 1, QStringLiteral("..oleg@example.com"));
    // An empty string means nobody is in it, so the pictures also have a department without
    // members.
    department(QStringLiteral("D-SUP"), QStringLiteral("Support"), 2, QString());
}

// Takes four pictures per name, one for each mix of theme and language: "page" gives
// employees_page_light_en.png, then light_ru, dark_en and dark_ru. A failed ASSERT leaves only
// this function, so the test still goes on to the next name.
void picture(const QString &name, const Show &show) {
    for (const bool dark : {false, true})
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            // Set before the world is built, so the window is created under the right theme. The
            // lambda copies dark, as the manager outlives the loop variable.
            ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
            // Each look gets its own world, so a dialog opened by show in one pass is not there in
            // the next.
            WalkerWorld world;
            ScopedLanguage language(lang);
            ASSERT_TRUE(world.signIn());
            // After the sign-in and before the home opens, so the page finds these rows on its
            // first load.
            seedOrganisation(world);
            world.openHome(HomeRootScreen::today);
            // The window's look as the program sets it: the palette and the line-edit rules.
            const auto &manager = ThemeManager::instance();
            world.window->setPalette(toQPalette(manager.theme()));
            world.window->setStyleSheet(styleSheet(manager.theme(), manager.typography()));
            pump(100);
            auto *home = qobject_cast<HomeRootScreen *>(world.window->navigator->top()->widget());
            ASSERT_NE(home, nullptr);
            home->onDestinationSelected(shell::DesktopSidebarDestination::employees);
            DesktopEmployeesScreen *page = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (page = world.window->findChild<DesktopEmployeesScreen *>()); }));
            // The page can exist before its list has loaded. The callbacks need the loaded state:
            // memberOf reads it with std::get, which throws on any other.
            ASSERT_TRUE(waitUntil([&] { return !page->employeeRows().isEmpty(); }));
            pump(100);
            show(world, *page);
            pump(1800); // the animations come to rest
            QImage image(world.window->size(), QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds uninitialised memory, so it is cleared before anything is drawn
            // on it.
            image.fill(Qt::transparent);
            // render draws the window with its child widgets; a dialog that is a separate
            // top-level window would not be in the picture.
            world.window->render(&image);
            const QString path =
                    QStringLiteral("%1/employees_%2_%3_%4.png")
                            .arg(kitScreensDir(), name, dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
            // EXPECT, not ASSERT: when saving fails, the cleanup below still runs.
            EXPECT_TRUE(image.save(path)) << path.toStdString();
            // The theme manager is a singleton and outlives this world, so it lets go of its
            // settings store before the world is destroyed.
            ThemeManager::instance().setSettingsStore(nullptr);
            world.closeWindow();
        }
    // Clears the last pass's provider, so later tests in the process do not inherit the dark look.
    ThemeManager::instance().setSystemDarkProvider({});
}

// Returns a copy of the listed employee. An address that is not in the list gives a default
// Employee, not a failure, so the addresses must match the seeded ones exactly.
Employee memberOf(DesktopEmployeesScreen &page, const QString &email) {
    const auto &s = std::get<LoadedEmployeesSettingsState>(page.env().bloc->state());
    for (const auto &e : s.employees)
        if (e.email == email) return e;
    return {};
}

// Fifteen names in four looks make sixty files. Only the steps up to the dialog differ; picture
// does the rest.
TEST(ScreensEmployees, PageAndDialogs) {
    picture(QStringLiteral("page"), [](WalkerWorld &, DesktopEmployeesScreen &) {});
    picture(QStringLiteral("department"), [](WalkerWorld &, DesktopEmployeesScreen &p) {
        // The index counts from zero, so this is the fourth row of the panel, which must have at
        // least four.
        p.panelRows()[3]->click();
        pump(100); // the panel is laid out again around the chosen row
        p.openDepartmentMenu(QStringLiteral("D-DEV"));
    });
    picture(QStringLiteral("profile"), [](WalkerWorld &, DesktopEmployeesScreen &p) {
        employees::showDesktopEmployeeProfile(&p, p.env(), memberOf(p, QStringLiteral("maria@example.com")), false);
    });
    picture(QStringLiteral("profile_own"), [](WalkerWorld &, DesktopEmployeesScreen &p) {
        employees::showDesktopEmployeeProfile(&p, p.env(), memberOf(p, WalkerWorld::login), false);
    });
    picture(QStringLiteral("profile_read_only"), [](WalkerWorld &, DesktopEmployeesScreen &p) {
        employees::showDesktopEmployeeProfile(&p, p.env(), memberOf(p, QStringLiteral("oleg@example.com")), true);
    });
    picture(QStringLiteral("outside_person"), [](WalkerWorld &, DesktopEmployeesScreen &p) {
        // Eva is not among the seeded employees, so her element is made here and not looked up
        // with memberOf.
        employees::showDesktopExternalEmployeeDialog(
                &p, p.env(),
                EmployeeElement{QString(), QStringLiteral("Eva Partner"), QStringLiteral("eva@partner.example")});
    });
    picture(QStringLiteral("role"), [](WalkerWorld &, DesktopEmployeesScreen &p) {
        employees::showDesktopEmployeeRoleDialog(&p, SettingRoleType::admin);
    });
    picture(QStringLiteral("department_picker"), [](WalkerWorld &, DesktopEmployeesScreen &p) {
        employees::showDesktopEmployeeDepartmentPicker(&p, p.env(), QStringLiteral("D-DEV"));
    });
    picture(QStringLiteral("delete_employee"), [](WalkerWorld &, DesktopEmployeesScreen &p) {
        // Nobody answers the dialog in this test, so the last argument stays empty.
        employees::showDesktopDeleteEmployeeDialog(&p, employees::txt("emp_delete_employee"),
                                                   employees::txt("emp_delete_employee_text"), {});
    });
    picture(QStringLiteral("create_department"), [](WalkerWorld &, DesktopEmployeesScreen &p) {
        employees::showDepartmentNameDialog(&p, std::nullopt, employees::txt("emp_add_department"), {});
    });
    picture(QStringLiteral("rename_department"), [](WalkerWorld &, DesktopEmployeesScreen &p) {
        // This and the next two pictures go through the page's own menu handler, which takes the
        // action as an int, and not through a dialog function.
        p.runDepartmentAction(QStringLiteral("D-DEV"), int(employees::DesktopDepartmentMenuAction::rename));
    });
    picture(QStringLiteral("move_departments"), [](WalkerWorld &, DesktopEmployeesScreen &p) {
        p.runDepartmentAction(QStringLiteral("D-DEV"), int(employees::DesktopDepartmentMenuAction::move));
    });
    picture(QStringLiteral("delete_department"), [](WalkerWorld &, DesktopEmployeesScreen &p) {
        p.runDepartmentAction(QStringLiteral("D-DEV"), int(employees::DesktopDepartmentMenuAction::remove));
    });
    picture(QStringLiteral("invitation"), [](WalkerWorld &, DesktopEmployeesScreen &p) {
        p.addEmployeeButton()->click();
        pump(50);
        // Searched from the window, because the dialog need not be a child of the page.
        auto *form = p.window()->findChild<employees::DesktopEmployeeInvitationDialog *>();
        if (!form) return;
        // Only the name is filled in, with a single letter, before save is called; the email is
        // left untouched.
        form->nameField()->setText(QStringLiteral("A"));
        form->save();
    });
    picture(QStringLiteral("invited"), [](WalkerWorld &, DesktopEmployeesScreen &p) {
        employees::showDesktopEmployeeInvitedDialog(&p, p.env(), QStringLiteral("new.hire@example.com"));
    });
}

} // namespace
} // namespace employees_pictures_test
} // namespace vel::test::walker
