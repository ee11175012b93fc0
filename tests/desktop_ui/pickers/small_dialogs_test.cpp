// The small notices: no internet, the first assignment's explanation, and a missing permission
// with the camera check, driven with real clicks.
#include "desktop_ui/pickers/small_dialogs.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/kit_style.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QLabel>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::kit;

namespace small_dialogs_test {
namespace {

// Opens each notice over a 1000 by 700 window, answers it with a click or a key, and checks that
// the returned task completes only when it should. The event loop has to be pumped after each
// step, since the dialogs run as coroutines. A scripted permission service gives preset answers
// and counts its calls, which shows the path the camera check took. Clicks are given in window
// coordinates, so widget centres are mapped first.
QPoint centreIn(test::KitWindow &w, QWidget *widget) { return widget->mapTo(&w, widget->rect().center()); }

// Requesting returns afterRequest and leaves status alone, so a case sets both values
// independently.
class ScriptedPermissions : public PermissionService {
public:
    PermissionStatus status = PermissionStatus::granted;
    PermissionStatus afterRequest = PermissionStatus::granted;
    int requests = 0, settingsOpened = 0;
    QCoro::Task<PermissionStatus> cameraStatus() override { co_return status; }
    QCoro::Task<PermissionStatus> requestCamera() override {
        ++requests;
        co_return afterRequest;
    }
    void openAppSettings() override { ++settingsOpened; }
};

} // namespace

TEST(SmallDialogs, AssignTutorialIsHalfTheWindowAndOnlyGotItClosesIt) {
    test::KitWindow w(QSize(1000, 700));
    auto done = showAssignTaskTutorialDialog(w.page);
    test::pump();
    auto *dialog = w.findChild<QWidget *>(QStringLiteral("AssignTaskTutorialDialog"));
    ASSERT_TRUE(dialog);
    // Half of the 1000 the window was given; another window size needs another number here.
    EXPECT_EQ(dialog->width(), 500);
    EXPECT_EQ(dialog->findChildren<QWidget *>(QStringLiteral("AssignInfoRow")).size(), 3);
    w.click(QPoint(20, 20)); // the barrier does not close it
    test::pump();
    EXPECT_FALSE(done.isCompleted());
    w.key(Qt::Key_Escape); // nor does Escape
    test::pump();
    ASSERT_FALSE(done.isCompleted());
    auto *gotIt = w.findChild<QAbstractButton *>(QStringLiteral("AssignGotIt"));
    ASSERT_TRUE(gotIt);
    w.click(centreIn(w, gotIt));
    test::pump();
    ASSERT_TRUE(done.isCompleted());
    // The task ends with an invalid QVariant: closing the tutorial carries no answer.
    EXPECT_FALSE(done.value().isValid());
}

TEST(SmallDialogs, NoInternetNotice) {
    test::KitWindow w(QSize(1000, 700));
    auto done = showErrorHandlerDialog(w.page);
    test::pump();
    QStringList texts;
    // Collects every label in the window, the page's own included, so the checks ask only that the
    // texts are among them.
    for (auto *l : w.findChildren<QLabel *>()) texts << l->text();
    EXPECT_TRUE(texts.contains(loc(QStringLiteral("pk_no_internet_title"))));
    EXPECT_TRUE(texts.contains(loc(QStringLiteral("pk_no_internet_body"))));
    w.key(Qt::Key_Escape);
    test::pump();
    EXPECT_TRUE(done.isCompleted());
}

TEST(SmallDialogs, PermissionNoticeButtonsAndCameraCheck) {
    test::KitWindow w(QSize(1000, 700));
    // Kept outside the loop, so its count of opened settings runs on from the first round to the
    // second.
    ScriptedPermissions perms;
    // "Settings" without a callback opens the system settings; with one, only the callback runs.
    for (bool withCallback : {false, true}) {
        int callbacks = 0;
        QWidget *built = nullptr;
        PermissionDialogOptions o;
        o.onDialogBuilt = [&](QWidget *d) { built = d; };
        if (withCallback) o.onOpenSettings = [&] { ++callbacks; };
        auto done = showPermissionDisabledDialog(w.page, "Message", "Title", perms, o);
        test::pump();
        ASSERT_TRUE(built);
        EXPECT_EQ(built->width(), 500);
        w.click(centreIn(w, built->findChild<QAbstractButton *>(QStringLiteral("PermissionSettings"))));
        test::pump();
        EXPECT_TRUE(done.isCompleted());
        EXPECT_EQ(callbacks, withCallback ? 1 : 0);
        // The first round raises the count to 1; the second has a callback and must leave it
        // there, so the order of the rounds matters.
        EXPECT_EQ(perms.settingsOpened, 1);
    }

    struct Case {
        PermissionStatus status, afterRequest;
        // Empty means no callback is passed at all; false and true are the answers of one that is.
        std::optional<bool> canShow;
        bool answer, dialog;
        int requests;
    };
    // Only denied leads to a request, and its result decides: granted answers true,
    // permanentlyDenied answers false after the notice. Limited counts as granted, and restricted
    // with a callback answering false gives false without a notice.
    const Case cases[] = {
            {PermissionStatus::granted, PermissionStatus::granted, {}, true, false, 0},
            {PermissionStatus::limited, PermissionStatus::granted, {}, true, false, 0},
            {PermissionStatus::denied, PermissionStatus::granted, {}, true, false, 1},
            {PermissionStatus::denied, PermissionStatus::permanentlyDenied, {}, false, true, 1},
            {PermissionStatus::permanentlyDenied, PermissionStatus::granted, {}, false, true, 0},
            {PermissionStatus::restricted, PermissionStatus::granted, false, false, false, 0},
            {PermissionStatus::restricted, PermissionStatus::granted, true, false, true, 0},
    };
    for (const Case &c : cases) {
        perms.status = c.status;
        perms.afterRequest = c.afterRequest;
        perms.requests = 0;
        bool shown = false;
        std::function<std::optional<bool>()> canShow;
        // Tests whether a value is present, not whether it is true, so a case holding false still
        // installs its callback.
        if (c.canShow) canShow = [v = *c.canShow]() -> std::optional<bool> { return v; };
        auto check = checkPermission(w.page, perms, canShow, [&](QWidget *dialog) {
            shown = true;
            // Queued, so the click comes once control is back in the event loop and not while the
            // dialog is still being built. The wait below runs that loop, and without the click
            // the notice would stay open.
            QMetaObject::invokeMethod(
                    dialog,
                    [dialog] {
                        if (auto *b = dialog->findChild<QAbstractButton *>(QStringLiteral("PermissionNotNow")))
                            b->click();
                    },
                    Qt::QueuedConnection);
        });
        EXPECT_EQ(test::waitFor(std::move(check)), c.answer) << int(c.status);
        EXPECT_EQ(shown, c.dialog) << int(c.status);
        EXPECT_EQ(perms.requests, c.requests) << int(c.status);
    }
}
} // namespace small_dialogs_test
