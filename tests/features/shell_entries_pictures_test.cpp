// Pictures of what the shell's entries open, on a signed-in account of the loopback sync server:
// the add-task sheet (also under a task, for a sub-task), the invitation dialog, the phone sheet
// and the add-task hint, light and dark, English and Russian:
// <VELORA_SCREENS_DIR or build/screens/kit>/shell_<name>_<look>.png.
#include "features/walker/walker_world.h"

#include "core/async/async.h"
#include "core/l10n/app_localizations.h"
#include "core/theme/theme_manager.h"
#include "desktop_ui/quick_add/add_task_bottom_sheet.h"
#include "desktop_ui/task_list/desktop_task_list_view.h"
#include "desktop_ui/task_list/task_row_toolbar.h"
#include "screens/account/change_phone_sheet.h"
#include "screens/home/home_root_screen.h"
#include "screens/home/invite_dialog.h"
#include "screens/widgets/showcases/showcases_view.h"
#include "support/render.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

namespace vel::test::walker {
namespace shell_entries_pictures_test {
namespace {

// Renders one shell entry in four looks, light and dark by English and Russian, and saves each
// window as a PNG. Every test hands over a callback that opens its entry on a home made afresh for
// each look; the helper signs in, opens the home, runs the callback, lets the window settle, then
// paints it. The system-dark provider is shared by the whole process, so it is set before each
// world is built and cleared after the last look. The pixels are not compared: a test passes when
// its steps succeed and the image can be written.
void picture(const QString &name, const std::function<void(WalkerWorld &, HomeRootScreen &)> &show,
             bool withTasks = false) {
    for (const bool dark : {false, true})
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            // Captured by value, because the provider outlives this round's variable and is still
            // asked until the next one replaces it.
            ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
            WalkerWorld world; // in English; the look's language follows
            ScopedLanguage language(lang);
            ASSERT_TRUE(world.signIn());
            // Seeded before the home opens, so its lists find the tasks on their first load.
            if (withTasks) world.seedTasks();
            world.openHome(HomeRootScreen::today);
            pump(100);
            auto *home = qobject_cast<HomeRootScreen *>(world.window->navigator->top()->widget());
            ASSERT_NE(home, nullptr);
            show(world, *home);
            pump(300);
            // A new QImage holds uninitialised pixels and render() paints over what is there, so
            // the image is filled first.
            QImage image(world.window->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            world.window->render(&image);
            // For example, the name add_task_sheet in the dark Russian look gives
            // shell_add_task_sheet_dark_ru.png.
            const QString path =
                    QStringLiteral("%1/shell_%2_%3_%4.png")
                            .arg(kitScreensDir(), name, dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
            EXPECT_TRUE(image.save(path)) << path.toStdString();
            world.closeWindow();
        }
    // The last look left a provider that answers dark; an empty one keeps it from reaching later
    // tests in the same process.
    ThemeManager::instance().setSystemDarkProvider({});
}

TEST(ScreensShellEntries, AddTaskSheet) {
    picture(QStringLiteral("add_task_sheet"), [](WalkerWorld &, HomeRootScreen &home) { home.onDesktopAddTask(); });
}

TEST(ScreensShellEntries, InvitationDialog) {
    picture(QStringLiteral("invitation"), [](WalkerWorld &world, HomeRootScreen &home) {
        InviteInfo invite;
        invite.emailDirector = QStringLiteral("anna.boss@example.com");
        invite.nameDirector = QStringLiteral("Anna Boss");
        invite.uidInvite = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-0000000000F1");
        showInviteDialog(&home, invite, world.bloc.get());
    });
}

TEST(ScreensShellEntries, PhoneSheet) {
    picture(QStringLiteral("phone_sheet"), [](WalkerWorld &, HomeRootScreen &home) {
        auto job = showChangePhoneBottomSheet(&home, QStringLiteral("+7912"));
        // Detached instead of awaited: the picture has to be taken while the sheet is still open.
        async::detach(std::move(job), QStringLiteral("phone sheet picture"));
    });
}

TEST(ScreensShellEntries, AddTaskAdvice) {
    picture(QStringLiteral("add_task_advice"), [](WalkerWorld &world, HomeRootScreen &home) {
        vel::test::waitFor(world.settings->updateParameter(SettingsArgument::showAddTaskAdvice, qint64(1), false));
        home.showAddTaskAdviceIfNeeded();
        pump(700);
        home.showAddTaskAdviceIfNeeded();
    });
}

// "Add subtask" of a row's toolbar: the add-task sheet under the parent, with its chips.
TEST(ScreensShellEntries, AddSubtaskSheet) {
    picture(
            QStringLiteral("add_subtask_sheet"),
            [](WalkerWorld &world, HomeRootScreen &) {
                DesktopTaskListView *list = nullptr;
                // Several lists can exist at once, so the one wanted is visible and has a valid
                // rectangle for the seeded row.
                ASSERT_TRUE(waitUntil([&] {
                    for (auto *v : world.window->findChildren<DesktopTaskListView *>())
                        if (v->isVisible() && v->rowRectOf(QStringLiteral("WALK-TASK-1")).isValid()) list = v;
                    return list != nullptr;
                }));
                const QRect row = list->rowRectOf(QStringLiteral("WALK-TASK-1"));
                // Two moves to points one pixel apart, so the second is a real movement wherever
                // the pointer was before; the toolbar shows on hover.
                QTest::mouseMove(list->viewport(), QPoint(row.left() + 61, row.center().y()));
                QTest::mouseMove(list->viewport(), QPoint(row.left() + 60, row.center().y()));
                ASSERT_TRUE(waitUntil([&] { return list->rowToolbar()->isVisible(); }));
                // The property holds the button's kind in its tens, and the integer division drops
                // the last digit: a kind of 3 would match 30 to 39.
                for (QAbstractButton *b : list->rowToolbar()->buttons())
                    if (b->property("rowButton").toInt() / 10 == int(TaskRowToolbarButton::addSubtask))
                        QTest::mouseClick(b, Qt::LeftButton);
                ASSERT_TRUE(waitUntil([&] { return quick_add::AddTaskBottomSheet::liveCount() == 1; }));
            },
            true);
}

} // namespace
} // namespace shell_entries_pictures_test
} // namespace vel::test::walker
