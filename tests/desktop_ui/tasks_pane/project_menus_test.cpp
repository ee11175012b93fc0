// The project menus (entries per kind, the delete text, confirmations) and the shared-project
// sheet, whose "Save" sends the member's two switches and whose "Leave project" asks first.

#include "core/l10n/app_localizations.h"
#include "desktop_ui/tasks_pane/project_menus.h"
#include "screens/widgets/base/base_controls.h"
#include "support/wait.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::tasks_pane;

namespace {

// Reads the menus as ordered lists of entries and runs single entries through their callbacks,
// while the sheet is driven as a live widget with mouse clicks. Both ask through a confirm
// coroutine that notes its texts and returns a local flag, so a test sets the flag before it
// triggers the action. Results may arrive through the event loop, which is why the tests pump or
// wait before they look at their counters. The menu and sheet tests share one two-member project,
// and each takes its own copy to alter.
QStringList keys(const std::vector<ProjectMenuEntry> &entries) {
    QStringList out;
    for (const auto &e : entries) out << e.key;
    return out;
}

// Returns a fresh value each time, so a test may change it freely. The last number of a member
// marks the creator: Boss has 1 and is shown as owner, Me has 0.
ProjectElement project(bool favorite = false) {
    ProjectElement p;
    p.uid = QStringLiteral("P1");
    p.name = QStringLiteral("Company");
    p.color = QStringLiteral("#FF0000");
    p.favorite = favorite;
    p.users = {Persons{QStringLiteral("u1"), QStringLiteral("Boss"), QStringLiteral("boss@x.ru"), 1},
               Persons{QStringLiteral("u2"), QStringLiteral("Me"), QStringLiteral("me@x.ru"), 0}};
    return p;
}

TEST(ProjectMenus, EntriesForOwnFavoriteAndSharedProjects) {
    // Compares keys with their order. With both flags off there are four entries; with both on,
    // the subproject entry is gone and "add" has become "remove", leaving three. The empty action
    // set shows that a menu can be built without callbacks.
    EXPECT_EQ(keys(ownProjectMenu(project(), false, {})),
              (QStringList{"tp_edit_project", "tp_create_subproject", "tp_add_favorite", "tp_delete_project"}));
    EXPECT_EQ(keys(ownProjectMenu(project(true), true, {})),
              (QStringList{"tp_edit_project", "tp_remove_favorite", "tp_delete_project"}));
    EXPECT_EQ(keys(sharedProjectMenu(project(), {})),
              (QStringList{"tp_project_properties", "tp_add_favorite", "tp_leave_project"}));
    // The entry that deletes or leaves is the last one, and tests below reach it with back(), so
    // adding an entry after it would make them run something else.
    EXPECT_TRUE(ownProjectMenu(project(), false, {}).back().destructive);
    EXPECT_FALSE(sharedProjectMenu(project(), {}).back().destructive);
}

TEST(ProjectMenus, FavoriteEntryIconFollowsTheFlag) {
    // The favorite entry is found by position: index 1 here, but 2 on the next line, where the
    // subproject entry stands before it.
    EXPECT_EQ(ownProjectMenu(project(true), true, {})[1].icon, "assets/icons/filled_black_star.svg");
    EXPECT_EQ(ownProjectMenu(project(false), false, {})[2].icon, "assets/icons/star.svg");
    EXPECT_EQ(sharedProjectMenu(project(true), {})[1].icon, "assets/icons/filled_black_star.svg");
}

// The signed-in member's row is the user's own record; the other rows and the order stay.
TEST(SharedProjectSheet, SignedInMemberShowsTheOwnStoredName) {
    // Shares only the address with the project's second member; uid and name differ. A match by
    // uid would leave the row as it was.
    const Persons me{QStringLiteral("u2-own"), QStringLiteral("Anna"), QStringLiteral("me@x.ru"), 0};
    const Persons stranger{QStringLiteral("u9"), QStringLiteral("Nobody"), QStringLiteral("nobody@x.ru"), 0};
    const QList<Persons> given = project().users;
    // Without a signed-in user, or with one whose address no member has, the list comes back
    // unchanged and nobody is added.
    EXPECT_EQ(membersWithCurrentUser(given, std::nullopt), given);
    EXPECT_EQ(membersWithCurrentUser(given, stranger), given);
    const auto shown = membersWithCurrentUser(given, me);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], given[0]);
    // The whole record is replaced, uid included, not just the name.
    EXPECT_EQ(shown[1], me);

    ScopedLanguage en(QStringLiteral("en"));
    SharedProjectSheet sheet(project(), {}, {}, nullptr, me);
    EXPECT_EQ(sheet.memberRows(), (QStringList{"Boss · Owner", "Anna"}));
    // The grey caption sits on the creator's row only.
    const auto owners = sheet.findChildren<QLabel *>(QStringLiteral("SheetOwner"));
    ASSERT_EQ(owners.size(), 1);
    EXPECT_EQ(owners[0]->text(), QStringLiteral("Owner"));
}

TEST(SharedProjectSheet, ALongNameIsCutAndNeverWidensTheSheet) {
    ScopedLanguage en(QStringLiteral("en"));
    ProjectElement shortName = project();
    ProjectElement longName = project();
    // The text has 45 characters and is repeated 8 times, which makes 360 characters for a sheet
    // 360 pixels wide, so it cannot fit uncut.
    longName.name = QString(QStringLiteral("Quarterly planning of the northern warehouse ")).repeated(8);
    // Lengthens a member's name as well, so the rows of the list are held to the same width rule
    // as the title.
    longName.users[1].name = longName.name;
    SharedProjectSheet a(shortName, {}, {});
    SharedProjectSheet b(longName, {}, {});
    EXPECT_EQ(b.sizeHint().width(), a.sizeHint().width());
    b.resize(360, 480);
    b.show();
    // The label gets its final width when the window is laid out, so the width is read only after
    // the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
    auto *name = b.findChild<QLabel *>(QStringLiteral("SheetProjectName"));
    ASSERT_NE(name, nullptr);
    EXPECT_LE(name->width(), 360);
    // The whole name stays what a screen reader reads and what the tool tip shows.
    EXPECT_EQ(name->accessibleName(), longName.name);
    // repaint() paints at once, whereas update() would only schedule it, so a tool tip that
    // depends on the cut made while painting is in place for the next check.
    name->repaint();
    EXPECT_EQ(name->toolTip(), longName.name);
}

TEST(ProjectMenus, DeleteSaysTheTasksStayAndAsksFirst) {
    ScopedLanguage en(QStringLiteral("en"));
    const QString text = projectDeleteMessage();
    EXPECT_TRUE(text.contains(QStringLiteral("not deleted"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("permanently"))) << text.toStdString();
    {
        // The inner block limits Russian to this one check; the dialog title compared further down
        // is expected in English again.
        ScopedLanguage ru(QStringLiteral("ru"));
        EXPECT_TRUE(projectDeleteMessage().contains(QStringLiteral("не удаляются")));
    }

    int removed = 0, left = 0;
    bool answer = false;
    QStringList asked;
    ProjectMenuActions a;
    a.remove = [&](const ProjectElement &) { ++removed; };
    a.leave = [&](const ProjectElement &) { ++left; };
    // The texts are taken by value, so they live in the coroutine's own frame even if it is
    // suspended. The answer is captured by reference and read when the question is asked, so
    // changing it later affects the next run.
    a.confirm = [&](QString title, QString message, QString) -> QCoro::Task<bool> {
        asked << title << message;
        co_return answer;
    };
    ownProjectMenu(project(), false, a).back().run();
    // Nothing is expected to happen, so there is no condition to wait for; the loop simply gets a
    // moment in which a wrong removal would show up.
    test::pump(5);
    EXPECT_EQ(removed, 0) << "cancelled: nothing happens";
    EXPECT_EQ(asked, (QStringList{"Delete project", projectDeleteMessage()}));
    answer = true;
    ownProjectMenu(project(), false, a).back().run();
    sharedProjectMenu(project(), a).back().run();
    // Both counters began at 0, so exactly 1 each also proves that the cancelled run added nothing
    // later.
    EXPECT_TRUE(test::waitUntil([&] { return removed == 1 && left == 1; }));
}

TEST(SharedProjectSheet, SaveAlwaysSendsBothSwitchesAndLeaveAsksFirst) {
    ScopedLanguage en(QStringLiteral("en"));
    std::vector<ProjectSwitchChanges> saved;
    int closed = 0, left = 0;
    QStringList asked;
    bool answer = false;
    // Each block gets a new sheet with its switches at the project's values, while the counters
    // and the recorded texts carry on through the whole test.
    auto make = [&] {
        auto *s = new SharedProjectSheet(
                project(), [&](const ProjectSwitchChanges &c) { saved.push_back(c); }, [&] { ++left; });
        s->confirm = [&](QString title, QString, QString confirm) -> QCoro::Task<bool> {
            asked << title << confirm;
            co_return answer;
        };
        // The sheet only asks to be closed; it stays alive until its unique_ptr goes. The counter
        // therefore counts requests, not destroyed sheets.
        QObject::connect(s, &SharedProjectSheet::closeRequested, s, [&] { ++closed; });
        s->resize(360, 420);
        s->show();
        return std::unique_ptr<SharedProjectSheet>(s);
    };
    {
        auto sheet = make();
        EXPECT_EQ(sheet->memberRows(), (QStringList{"Boss · Owner", "Me"}));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        ASSERT_EQ(saved.size(), 1u) << "nothing changed: still sent";
        EXPECT_EQ(saved[0].favorite, false);
        EXPECT_EQ(saved[0].quiet, false);
        EXPECT_EQ(closed, 1);
    }
    {
        auto sheet = make();
        QTest::mouseClick(sheet->favoriteSwitch(), Qt::LeftButton);
        EXPECT_TRUE(sheet->favoriteSwitch()->value());
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        ASSERT_EQ(saved.size(), 2u);
        EXPECT_EQ(saved[1].favorite, true);
        // The untouched switch is sent along with its old value, so the receiver gets a full pair
        // and not just the difference.
        EXPECT_EQ(saved[1].quiet, false);
    }
    // Closing without "Save" stores nothing.
    {
        auto sheet = make();
        // The switch is changed and the sheet is destroyed at the end of the block, so this would
        // catch a save made on change or on destruction.
        sheet->favoriteSwitch()->setValue(true);
    }
    EXPECT_EQ(saved.size(), 2u);

    // "Leave project" asks; "Cancel" keeps the sheet and the project, "Leave" leaves and closes.
    closed = 0;
    auto sheet = make();
    QTest::mouseClick(sheet->leaveButton(), Qt::LeftButton);
    test::pump(5);
    // Checked before the second click, which adds another pair of texts to the same list.
    EXPECT_EQ(asked, (QStringList{"Leave project", "Leave"}));
    EXPECT_EQ(left, 0);
    EXPECT_EQ(closed, 0);
    answer = true;
    // Uses the same sheet again: a refused question must leave its button working.
    QTest::mouseClick(sheet->leaveButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return left == 1 && closed == 1; }));
}

} // namespace
