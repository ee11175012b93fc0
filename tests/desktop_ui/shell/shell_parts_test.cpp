// The pieces of the desktop shell on their own: the update button and its script, the profile
// menu's placement and its synchronisation row, the account name rule, outside task texts and
// the add-task draft left from the last run.

#include "data/storages/add_task_storage/add_task_storage.h"
#include "desktop_ui/shell/desktop_profile_menu.h"
#include "desktop_ui/shell/desktop_update_button.h"
#include "desktop_ui/shell/shell_icons.h"
#include "screens/home/account_actions.h"
#include "screens/home/outside_task.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/motion.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "support/fake_sync_service.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QFile>
#include <QLabel>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::shell;

namespace {

const QString kHash = QStringLiteral("a3f1c2d4e5b60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90");

TEST(ShellIcons, CloseIsACrossNotAPlus) {
    // Drawn at 24 px: a cross paints the diagonals and leaves the arms of a plus empty.
    const QImage close = shellIcon(QStringLiteral("close"), QSize(24, 24), Qt::black, 1.0).toImage();
    const QImage plus = shellIcon(QStringLiteral("plus"), QSize(24, 24), Qt::black, 1.0).toImage();
    for (const QPoint diagonal : {QPoint(8, 8), QPoint(16, 8), QPoint(8, 16), QPoint(16, 16)}) {
        EXPECT_GT(qAlpha(close.pixel(diagonal)), 128) << diagonal.x() << "," << diagonal.y();
        EXPECT_EQ(qAlpha(plus.pixel(diagonal)), 0);
    }
    for (const QPoint arm : {QPoint(12, 6), QPoint(6, 12), QPoint(18, 12), QPoint(12, 18)}) {
        EXPECT_EQ(qAlpha(close.pixel(arm)), 0) << arm.x() << "," << arm.y();
        EXPECT_GT(qAlpha(plus.pixel(arm)), 128);
    }
}

TEST(UpdateButton, AReadyUpdateIsExactlySixtyFourHexDigits) {
    EXPECT_EQ(DesktopUpdateButton::readyHashOf(QStringLiteral("  ") + kHash + QStringLiteral("\n")), kHash);
    EXPECT_EQ(DesktopUpdateButton::readyHashOf(kHash.toUpper()), kHash.toUpper());
    EXPECT_FALSE(DesktopUpdateButton::readyHashOf(kHash.left(63)));
    EXPECT_FALSE(DesktopUpdateButton::readyHashOf(kHash + QStringLiteral("0")));
    EXPECT_FALSE(DesktopUpdateButton::readyHashOf(kHash.left(63) + QStringLiteral("g")));
    EXPECT_FALSE(DesktopUpdateButton::readyHashOf(QStringLiteral("no update")));
}

struct ScriptCall {
    QString program;
    QStringList arguments;
};

TEST(UpdateButton, AsksTheScriptBesideTheProgramAndInstallsWhatItNamed) {
    test::TempEnv env;
    test::KitWindow w;
    std::vector<ScriptCall> calls;
    DesktopUpdateButton::Result next{0, kHash + QStringLiteral("\n"), true};
    auto runner = [&](QString program, QStringList args) -> QCoro::Task<DesktopUpdateButton::Result> {
        calls.push_back({program, args});
        co_return next;
    };
    // Without the script the feature is off: no check, no button.
    auto *off = new DesktopUpdateButton(w.page, env.path(QStringLiteral("missing.sh")), runner);
    test::pump(10);
    EXPECT_FALSE(off->featureOn());
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(off->isVisibleTo(w.page));

    const QString script = env.path(QStringLiteral("velora_update.sh"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    auto *button = new DesktopUpdateButton(w.page, script, runner);
    ASSERT_TRUE(test::waitUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls[0].program, script);
    EXPECT_EQ(calls[0].arguments.mid(0, 2), (QStringList{"--action", "check"}));
    EXPECT_EQ(button->readyHash(), kHash);
    EXPECT_TRUE(button->isVisibleTo(w.page));

    // A check that fails neither shows nor hides the button.
    next = {3, QString(), true};
    test::waitFor(button->check());
    EXPECT_EQ(button->readyHash(), kHash);

    // A failed installation says so once and leaves the button ready for another try.
    next = {1, QString(), true};
    test::waitFor(button->install());
    ASSERT_EQ(calls.back().arguments.mid(0, 2), (QStringList{"--action", "install"}));
    EXPECT_EQ(calls.back().arguments.mid(4), (QStringList{"--ready-hash", kHash}));
    EXPECT_EQ(kit::OverlaySnackbarManager::count(), 1);
    EXPECT_TRUE(button->isEnabled());
    kit::OverlaySnackbarManager::removeAll();

    // Navigation locked: the visible button is disabled.
    button->setInteractive(false);
    EXPECT_FALSE(button->isEnabled());
}

TEST(ProfileMenu, RisesAboveItsButtonAndStaysInsideTheWindow) {
    // 240 wide, bottom edge 8 above the button's top, left at the button.
    EXPECT_EQ(DesktopProfileMenuButton::placement(QSize(1280, 720), QPoint(14, 660), 200), QRect(14, 452, 240, 200));
    // A short window: the height is limited to keep 8 from the top.
    const QRect shortWindow = DesktopProfileMenuButton::placement(QSize(400, 160), QPoint(14, 120), 200);
    EXPECT_EQ(shortWindow.top(), 8);
    EXPECT_EQ(shortWindow.bottom(), 160 - (160 - 120 + 8) - 1);
    // Never past the right margin.
    EXPECT_EQ(DesktopProfileMenuButton::placement(QSize(300, 720), QPoint(200, 660), 100).left(), 300 - 240 - 8);
    // Content wider than 240 (a long label at a large text size) widens it, within the window.
    EXPECT_EQ(DesktopProfileMenuButton::placement(QSize(1280, 720), QPoint(14, 660), 200, 286).width(), 286);
    EXPECT_EQ(DesktopProfileMenuButton::placement(QSize(1280, 720), QPoint(14, 660), 200, 100).width(), 240);
    EXPECT_EQ(DesktopProfileMenuButton::placement(QSize(250, 720), QPoint(14, 660), 200, 286).width(), 250 - 16);
}

TEST(ProfileMenu, TwoQuickSynchronisationClicksStartOneRequest) {
    // The service outlives the window, as in the program: the open menu lets go of it when the
    // window goes.
    test::FakeSyncService sync;
    test::KitWindow w;
    kit::ScopedReducedMotion moving{false}; // the row's turn is what this looks at
    sync.holdRuns = true;
    auto *button = new DesktopProfileMenuButton(w.page);
    button->setSyncService(&sync);
    button->show();
    button->showMenu();
    test::pump(5);
    QWidget *row = button->menu()->findChild<QWidget *>(QStringLiteral("ProfileMenu_sync"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    QTest::mouseClick(row, Qt::LeftButton);
    test::pump(5);
    ASSERT_EQ(sync.requests.size(), 1u);
    EXPECT_TRUE(sync.requests[0].isFullSync);
    EXPECT_TRUE(button->menuOpen()) << "the menu stays open while it synchronises";
    EXPECT_FALSE(row->isEnabled());
    // A run started elsewhere meanwhile keeps the row turning after our request has ended, and
    // only its end stops it.
    auto turning = [&] {
        auto *spin = row->findChild<QVariantAnimation *>();
        return spin && spin->state() == QAbstractAnimation::Running;
    };
    EXPECT_TRUE(turning());
    sync.isSyncingNotifier().setValue(true);
    sync.release();
    ASSERT_TRUE(test::waitUntil([&] { return !button->syncRequested(); }));
    EXPECT_TRUE(row->isEnabled());
    EXPECT_TRUE(turning());
    sync.isSyncingNotifier().setValue(false);
    EXPECT_TRUE(test::waitUntil([&] { return !turning(); }));
}

// Sync that keeps failing marks the button and says so in the menu's sync row, until it works.
TEST(ProfileMenu, SyncThatKeepsFailingIsShown) {
    // The service outlives the window, as in the program: the open menu lets go of it when the
    // window goes.
    test::FakeSyncService sync;
    test::KitWindow w;
    auto *button = new DesktopProfileMenuButton(w.page);
    button->setSyncService(&sync);
    button->show();
    EXPECT_FALSE(button->showsSyncFailing());
    sync.keepsFailingNotifier().setValue(true);
    EXPECT_TRUE(button->showsSyncFailing());
    EXPECT_TRUE(button->toolTip().contains(kit::loc(QStringLiteral("shell_sync_keeps_failing"))));
    button->showMenu();
    test::pump(5);
    QWidget *row = button->menu()->findChild<QWidget *>(QStringLiteral("ProfileMenu_sync"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->accessibleDescription(), kit::loc(QStringLiteral("shell_sync_keeps_failing")));
    sync.keepsFailingNotifier().setValue(false);
    EXPECT_FALSE(button->showsSyncFailing());
    EXPECT_EQ(button->toolTip(), kit::loc(QStringLiteral("shell_profile_settings")));
}

// "Synchronization" tells how the run ended: done, the server out of reach (the service skips
// and says so), or failed with its reason; a run whose service went away tells nothing.
TEST(ProfileMenu, SynchronisationTellsItsResult) {
    struct Case {
        const char *name;
        bool unreachable;
        std::optional<QString> failure;
        QString shown;
        bool abandoned = false;
    };
    const Case cases[] = {
            {"done", false, std::nullopt, QStringLiteral("Synchronization complete")},
            {"unreachable", true, std::nullopt, QStringLiteral("The server cannot be reached")},
            {"failed", false, QStringLiteral("The server refused: 500"), QStringLiteral("The server refused: 500")},
            {"service gone", false, std::nullopt, QString(), true},
    };
    for (const Case &c : cases) {
        // The service outlives the window, as in the program: the open menu lets go of it when the
        // window goes.
        test::FakeSyncService sync;
        test::KitWindow w;
        sync.holdRuns = true;
        sync.failWith = c.failure;
        auto *button = new DesktopProfileMenuButton(w.page);
        button->setSyncService(&sync);
        button->show();
        button->showMenu();
        test::pump(5);
        QWidget *row = button->menu()->findChild<QWidget *>(QStringLiteral("ProfileMenu_sync"));
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton);
        test::pump(5);
        if (c.unreachable) sync.publish(InternetConnectionChangedEvent{false});
        sync.abandonRuns = c.abandoned;
        sync.release();
        ASSERT_TRUE(test::waitUntil([&] { return !button->syncRequested(); })) << c.name;
        EXPECT_TRUE(row->isEnabled()) << c.name;
        if (c.abandoned) {
            test::pump(5);
            for (QLabel *l : w.findChildren<QLabel *>())
                for (const char *said : {"shell_sync_done", "shell_sync_failed"})
                    EXPECT_FALSE(l->isVisible() && l->text().contains(kit::loc(QString::fromLatin1(said))))
                            << "a run that ended with its service tells nothing: " << l->text().toStdString();
            continue;
        }
        const bool told = test::waitUntil([&] {
            for (QLabel *l : w.findChildren<QLabel *>())
                if (l->isVisible() && l->text().contains(c.shown)) return true;
            return false;
        });
        EXPECT_TRUE(told) << c.name;
        kit::OverlaySnackbarManager::removeAll();
    }
}

class RecordingNames : public AccountNameTargets {
public:
    QStringList self;
    QList<QPair<QString, QString>> colleagues;
    void renameSelf(const QString &name) override { self << name; }
    void renameColleague(const QString &uid, const QString &name) override { colleagues.append({uid, name}); }
};

TEST(AccountActions, ARenamedColleagueWithoutAUidIsNeverWritten) {
    RecordingNames t;
    EXPECT_FALSE(applyAccountName(QStringLiteral("Anna"), QStringLiteral("Anna"), QStringLiteral("U1"), t));
    EXPECT_FALSE(applyAccountName(QString(), QStringLiteral("Anna"), QStringLiteral("U1"), t));
    EXPECT_TRUE(t.self.isEmpty());
    EXPECT_TRUE(applyAccountName(QStringLiteral("Anya"), QStringLiteral("Anna"), QString(), t));
    EXPECT_TRUE(applyAccountName(QStringLiteral("Ann"), QStringLiteral("Anya"), QStringLiteral("  "), t));
    EXPECT_EQ(t.self, (QStringList{"Anya", "Ann"}));
    EXPECT_TRUE(t.colleagues.isEmpty());
    EXPECT_TRUE(applyAccountName(QStringLiteral("Anna"), QStringLiteral("Ann"), QStringLiteral("U1"), t));
    ASSERT_EQ(t.colleagues.size(), 1);
    EXPECT_EQ(t.colleagues[0], qMakePair(QStringLiteral("U1"), QStringLiteral("Anna")));
}

TEST(OutsideTask, TheDatePhraseDatesTheTaskAndLeavesTheName) {
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 30));
    struct Case {
        const char *text;
        int type;
        bool smart;
        const char *name;
        QDateTime start, end;
    };
    const QDateTime none;
    const Case cases[] = {
            {"Buy milk", 0, false, "Buy milk", QDateTime(QDate(2026, 3, 10), QTime(0, 0)),
             QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59))},
            {"Buy milk", 1, false, "Buy milk", none, none},
            {"Buy milk tomorrow at 10:00", 1, true, "Buy milk ", QDateTime(QDate(2026, 3, 11), QTime(10, 0)),
             QDateTime(QDate(2026, 3, 11), QTime(10, 0))},
            {"Buy milk tomorrow", 1, true, "Buy milk ", QDateTime(QDate(2026, 3, 11), QTime(0, 0)),
             QDateTime(QDate(2026, 3, 11), QTime(23, 59, 59))},
            // Only a date phrase: the whole text stays the name.
            {"tomorrow at 10:00", 1, true, "tomorrow at 10:00", QDateTime(QDate(2026, 3, 11), QTime(10, 0)),
             QDateTime(QDate(2026, 3, 11), QTime(10, 0))},
            {"tomorrow", 1, true, "tomorrow", QDateTime(QDate(2026, 3, 11), QTime(0, 0)),
             QDateTime(QDate(2026, 3, 11), QTime(23, 59, 59))},
    };
    for (const Case &c : cases) {
        const OutsideTask t =
                outsideTaskFromText(QString::fromUtf8(c.text), c.type, c.smart, QStringLiteral("en"), now);
        EXPECT_EQ(t.name, QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(t.start, c.start) << c.text;
        EXPECT_EQ(t.end, c.end) << c.text;
    }
}

TEST(OutsideTask, OnlyAnEntirelyEmptyDraftIsThrownAway) {
    AddTaskData empty;
    EXPECT_TRUE(isEmptyDraft(empty));
    empty.name = QStringLiteral("  ");
    EXPECT_TRUE(isEmptyDraft(empty));
    AddTaskData described;
    described.description = QStringLiteral("Notes for the meeting");
    EXPECT_FALSE(isEmptyDraft(described));
    AddTaskData withFiles;
    withFiles.files = QList<MessageElement>{MessageElement{}};
    EXPECT_FALSE(isEmptyDraft(withFiles));
    AddTaskData named;
    named.name = QStringLiteral("Call Anna");
    EXPECT_FALSE(isEmptyDraft(named));
}

} // namespace
