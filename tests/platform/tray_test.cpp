/*
 * Exercises the tray controller against a fake icon and a fake window, then the menu texts and the
 * watcher for the tray host. The controller acts on the window through the closures from
 * FakeWindow::ops(), and the tests play the user by calling the icon's callbacks directly. Each
 * controller test calls onFirstShown() before it closes anything. The watcher test needs a real
 * bus and is skipped where no daemon is installed.
 */
#include "platform/tray/tray_controller.h"
#include "platform/tray/tray_host_watcher.h"
#include "core/utils/logger/logger.h"
#include "support/private_bus.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace {
// Counts the logger's lines that contain a text, while it lives.
struct LineCounter : vel::LogSink {
    // An empty text is contained in every message, so this is set before the sink is added.
    QString text;
    int count = 0;
    void write(const vel::LogRecord &r) override { count += r.message.contains(text) ? 1 : 0; }
};

struct FakeTray : vel::TrayIcon {
    // Plays the desktop's answer: ensure() copies it into shown, so clearing it makes the next
    // ensure() fail and leaves the icon hidden.
    bool available = true;
    bool shown = false;
    int ensures = 0, reRegistrations = 0, removals = 0;
    bool ensure(bool reRegister) override {
        ++ensures;
        if (reRegister) ++reRegistrations;
        shown = available;
        return shown;
    }
    void remove() override {
        ++removals;
        shown = false;
    }
};

struct FakeWindow {
    bool visible = true;
    int shows = 0, quits = 0;
    // The closures ask for visibility, hide, show and quit, in that order. They hold a pointer to
    // this window, so it must outlive the controller that uses them; the tests declare it first.
    // Hiding is not counted, only shows and quits are.
    vel::TrayWindowOps ops() {
        return {[this] { return visible; }, [this] { visible = false; },
                [this] {
                    visible = true;
                    ++shows;
                },
                [this] { ++quits; }};
    }
};
} // namespace

TEST(TrayController, CloseHidesToTrayAndTheIconBringsTheWindowBack) {
    FakeTray icon;
    FakeWindow window;
    vel::TrayController tray(icon, window.ops());
    tray.onFirstShown();
    EXPECT_TRUE(icon.shown);

    EXPECT_EQ(tray.handleClose(), vel::TrayController::CloseOutcome::Hide);
    EXPECT_FALSE(window.visible);
    icon.onActivated();
    EXPECT_TRUE(window.visible);
    tray.handleClose();
    icon.onOpenCommand();
    EXPECT_TRUE(window.visible);
    // One show came from activating the icon, the other from its open command.
    EXPECT_EQ(window.shows, 2);

    icon.onQuitCommand();
    EXPECT_EQ(window.quits, 1);
    EXPECT_FALSE(icon.shown) << "quitting removes the icon";
}

TEST(TrayController, WithoutATrayClosingQuitsAndThatIsLoggedOnce) {
    auto log = std::make_shared<LineCounter>();
    log->text = QStringLiteral("No system tray");
    vel::logger().addSink(log);
    FakeTray icon;
    icon.available = false;
    FakeWindow window;
    vel::TrayController tray(icon, window.ops());
    tray.onFirstShown();
    EXPECT_EQ(tray.handleClose(), vel::TrayController::CloseOutcome::Quit);
    EXPECT_EQ(tray.handleClose(), vel::TrayController::CloseOutcome::Quit);
    EXPECT_TRUE(window.visible) << "the window is not hidden where nothing could bring it back";
    // Taken off the logger before the test ends, so lines from later tests do not reach this
    // counter. Three calls ran without a tray, the first showing and two closes, yet one line is
    // expected.
    vel::logger().removeSink(log);
    EXPECT_EQ(log->count, 1);
}

TEST(TrayController, SessionEndClosesForRealAndACancelledEndHidesAgain) {
    FakeTray icon;
    FakeWindow window;
    vel::TrayController tray(icon, window.ops());
    tray.onFirstShown();
    tray.setSessionEnding(true);
    EXPECT_EQ(tray.handleClose(), vel::TrayController::CloseOutcome::Quit);
    EXPECT_EQ(icon.removals, 1);
    tray.setSessionEnding(false);
    // The icon was removed when the session began to end, so hiding again is right only if the
    // cancelled end clears that state.
    EXPECT_EQ(tray.handleClose(), vel::TrayController::CloseOutcome::Hide);
}

TEST(TrayController, ATrayHostRestartShowsTheIconAnewOrTheHiddenWindow) {
    FakeTray icon;
    FakeWindow window;
    vel::TrayController tray(icon, window.ops());
    tray.onFirstShown();
    tray.handleClose();
    tray.onTrayHostStarted();
    // The first showing must not ask for a re-registration: if it did, this count would be 2.
    EXPECT_EQ(icon.reRegistrations, 1);
    EXPECT_FALSE(window.visible) << "the icon is back, the window stays in the tray";

    icon.available = false; // the new host refuses the icon: the window must not stay lost
    tray.onTrayHostStarted();
    EXPECT_TRUE(window.visible);
    const int shows = window.shows;
    tray.onTrayHostStarted(); // already visible: left alone
    EXPECT_EQ(window.shows, shows);
}

TEST(TrayMenuTexts, FollowTheSessionLanguageWithEnglishForTheRest) {
    // The Portuguese rows differ in region and separator but share their texts, so the language
    // part decides, after either an underscore or a hyphen. A language without texts, the C locale
    // and an empty code fall back to English.
    const struct {
        const char *code;
        const char *open;
        const char *quit;
    } cases[] = {
            {"en_US", "Open Velora", "Quit application"},
            {"es_ES", "Abrir Velora", "Salir de la aplicación"},
            {"pt_BR", "Abrir Velora", "Sair do aplicativo"},
            {"pt-PT", "Abrir Velora", "Sair do aplicativo"},
            {"ru_RU", "Открыть Velora", "Завершить приложение"},
            {"de_DE", "Open Velora", "Quit application"},
            {"C", "Open Velora", "Quit application"},
            {"", "Open Velora", "Quit application"},
    };
    for (const auto &c : cases) {
        const vel::TrayMenuTexts t = vel::trayMenuTexts(QString::fromUtf8(c.code));
        EXPECT_EQ(t.open, QString::fromUtf8(c.open)) << c.code;
        EXPECT_EQ(t.quit, QString::fromUtf8(c.quit)) << c.code;
    }
}

TEST(TrayHostWatcher, ReportsATrayHostThatStartsOnTheSessionBus) {
    vel::test::PrivateBus bus;
    if (!bus.available()) GTEST_SKIP() << "dbus-daemon is not installed";
    vel::TrayHostWatcher watcher(bus.connect());
    int started = 0;
    QObject::connect(&watcher, &vel::TrayHostWatcher::trayHostStarted, [&] { ++started; });
    QDBusConnection panel = bus.connect();
    ASSERT_TRUE(panel.registerService(QString::fromLatin1(vel::TrayHostWatcher::kWatcherService)));
    ASSERT_TRUE(vel::test::waitUntil([&] { return started == 1; }));
    // A bus name has one primary owner at a time, so the first panel gives it up before the second
    // can take it as a restarted host would.
    panel.unregisterService(QString::fromLatin1(vel::TrayHostWatcher::kWatcherService));
    QDBusConnection restarted = bus.connect();
    ASSERT_TRUE(restarted.registerService(QString::fromLatin1(vel::TrayHostWatcher::kWatcherService)));
    ASSERT_TRUE(vel::test::waitUntil([&] { return started == 2; }));
}
