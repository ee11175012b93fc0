// The phone prompt and the update dialog driven with real widgets: each button answers what the
// root view acts on, a click outside dismisses the phone prompt, a forced update stays open.

#include "core/l10n/app_localizations.h"
#include "domain/models/app_update/app_update.h"
#include "screens/home/start_up_prompt_dialogs.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/navigator.h"
#include "support/render.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

using namespace vel;

namespace {

// Clicks the named button and waits up to 3 seconds for the dialog's completer. A missing button
// gives the string "missing" and an unanswered dialog gives "open"; neither equals the integer
// answers compared below, so the caller's check fails too. It uses EXPECT because ASSERT can't
// leave a function that returns a value.
QVariant answer(test::KitWindow &w, Completer<QVariant> &c, const char *button) {
    auto *b = w.findChild<QAbstractButton *>(QString::fromLatin1(button));
    EXPECT_NE(b, nullptr) << button;
    if (!b) return QVariant(QStringLiteral("missing"));
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return c.isCompleted(); }, 3000)) << button;
    return c.isCompleted() ? c.value() : QVariant(QStringLiteral("open"));
}

TEST(StartUpPromptDialogs, EachPhonePromptButtonAnswersItsActionAndAClickOutsideDismisses) {
    const std::pair<const char *, PhonePromptAnswer> cases[] = {{"PhonePromptAdd", PhonePromptAnswer::addPhone},
                                                                {"PhonePromptNever", PhonePromptAnswer::neverShow},
                                                                {"PromptClose", PhonePromptAnswer::close}};
    for (const auto &[button, expected] : cases) {
        // Each button gets its own window and completer, so the answer of one case can't end the
        // wait of the next.
        test::KitWindow w;
        Completer<QVariant> c = showProfilePhonePromptDialog(w.page);
        test::pump(5);
        // The dialog hands its enum over as a plain int inside the QVariant, so the expected value
        // is cast the same way before the two are compared.
        EXPECT_EQ(answer(w, c, button), QVariant(int(expected))) << button;
    }
    test::KitWindow w;
    Completer<QVariant> c = showProfilePhonePromptDialog(w.page);
    test::pump(5);
    // The point lies near the window's corner, away from the prompt. A dismissal completes with an
    // invalid QVariant, which sets it apart from the close button, whose answer is
    // PhonePromptAnswer::close.
    w.click(QPoint(5, 5));
    ASSERT_TRUE(test::waitUntil([&] { return c.isCompleted(); }, 3000));
    EXPECT_FALSE(c.value().isValid()) << "dismissed: no action";
}

TEST(StartUpPromptDialogs, ASoftUpdateOffersLaterAndAForcedOneOnlyUpdatesAndStaysOpen) {
    {
        test::KitWindow w;
        int later = 0, update = 0;
        Completer<QVariant> c = showAppUpdateDialog(
                w.page, {AppUpdateType::soft, "1.0", "1.2", "1.0"}, [&] { ++later; }, [&] { ++update; });
        test::pump(5);
        // The returned value is not compared here, but the helper still checks that the button
        // exists and that the click completed the dialog.
        answer(w, c, "UpdateLater");
        EXPECT_EQ(later, 1);
        EXPECT_EQ(update, 0);
    }
    test::KitWindow w;
    int later = 0, update = 0;
    Completer<QVariant> c = showAppUpdateDialog(
            w.page, {AppUpdateType::force, "1.0", "2.0", "1.5"}, [&] { ++later; }, [&] { ++update; });
    test::pump(5);
    EXPECT_EQ(w.findChild<QAbstractButton *>(QStringLiteral("UpdateLater")), nullptr);
    EXPECT_EQ(w.findChild<QAbstractButton *>(QStringLiteral("PromptClose")), nullptr);
    QTest::mouseClick(w.findChild<QAbstractButton *>(QStringLiteral("UpdateButton")), Qt::LeftButton);
    // The outside click follows the update click directly, so the open completer below speaks for
    // both: neither updating nor clicking beside the dialog may end it.
    w.click(QPoint(5, 5));
    test::pump(20);
    EXPECT_EQ(update, 1);
    EXPECT_FALSE(c.isCompleted()) << "a forced update cannot be dismissed";
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    w.render(&image);
    image.save(test::kitScreensDir() + QStringLiteral("/update_dialog_force.png"));
}

} // namespace

namespace start_up_prompt_pictures {

// Pictures of the phone prompt in English and Russian: phone_prompt_<lang>.png.
TEST(Screens, PhonePromptDialog) {
    for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
        ScopedLanguage scoped(lang);
        test::KitWindow w;
        showProfilePhonePromptDialog(w.page);
        test::pump(20);
        QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it is cleared before the window paints over it.
        image.fill(Qt::transparent);
        w.render(&image);
        EXPECT_TRUE(image.save(test::kitScreensDir() + QStringLiteral("/phone_prompt_%1.png").arg(lang)));
    }
}

} // namespace start_up_prompt_pictures
