// The kit's alerts: the delete question, the message with OK, the custom card and the error dialog.
#include "core/l10n/app_localizations.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/base/base_dialogs.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::kit;

namespace {

// A handled event may post another, so one pass could stop halfway through opening or closing a
// dialog. Five passes let such chains run out before the checks.
void spin() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The card of the dialog on top, or none.
QWidget *topDialog(test::KitWindow &w) {
    // The cast gives null when the route on top is of another kind as well as when there is none,
    // so the tests read a null result as "no dialog is open".
    auto *top = dynamic_cast<PopupRoute *>(w.navigator->top());
    return top ? top->content() : nullptr;
}

// A null parent gives null instead of a crash, so a dialog that didn't open shows up in the
// caller's own check. The search goes through all descendants and needs both the name and the type
// to match.
template <class T>
T *named(QWidget *in, const char *name) {
    return in ? in->findChild<T *>(QLatin1String(name)) : nullptr;
}

} // namespace

// Every alert takes half the window's width.
TEST(AlertDialogs, EveryAlertIsHalfTheWindowWide) {
    test::KitWindow w(QSize(1600, 900));
    // The name in each pair serves only the failure messages. The lambdas open their dialog when
    // the loop calls them, one at a time in the same window.
    const std::vector<std::pair<const char *, std::function<void()>>> opens = {
            {"delete", [&] { showDeleteDialog(w.page, QStringLiteral("Sure?"), QStringLiteral("Delete")); }},
            {"message", [&] { showBaseAlertDialog(w.page, QStringLiteral("Done")); }},
            {"custom",
             [&] { showCustomAlertDialog(w.page, [](QWidget *p) { return new QLabel(QStringLiteral("x"), p); }); }},
            {"error",
             [&] {
                 showErrorDialog(w.page, QStringLiteral("Close"), QStringLiteral("Broken"), QStringLiteral("Error"));
             }},
    };
    for (const auto &[name, open] : opens) {
        open();
        spin();
        QWidget *d = topDialog(w);
        ASSERT_NE(d, nullptr) << name;
        // Half of the 1600 wide window is 800, whichever dialog is open.
        EXPECT_EQ(d->width(), 800) << name;
        // Without this pop the next turn could measure the card left over from this one.
        w.navigator->pop();
        spin();
    }
}

TEST(AlertDialogs, DeleteDialogButtonsAndActions) {
    test::KitWindow w;
    DeleteDialogOptions onlyRight;
    onlyRight.showCancelIcon = false;
    int taps = 0;
    onlyRight.onRightTap = [&] { ++taps; };
    // The returned result stays incomplete for as long as the dialog is open, which lets the test
    // tell a tap from a closing.
    auto done = showDeleteDialog(w.page, QStringLiteral("Sure?"), QStringLiteral("Title"), onlyRight);
    spin();
    QWidget *d = topDialog(w);
    EXPECT_EQ(named<QAbstractButton>(d, "DeleteDialogLeft"), nullptr);
    auto *right = named<QAbstractButton>(d, "DeleteDialogRight");
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->text(), QStringLiteral("Delete"));
    // An action of the caller's replaces the closing: the dialog stays.
    right->click();
    spin();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(topDialog(w), d);
    EXPECT_FALSE(done.isCompleted());
    // The × still closes it.
    named<QAbstractButton>(d, "AlertCloseIcon")->click();
    spin();
    EXPECT_EQ(topDialog(w), nullptr);
    EXPECT_TRUE(done.isCompleted());

    // By default both buttons close the dialog.
    for (const char *button : {"DeleteDialogLeft", "DeleteDialogRight"}) {
        // With no options passed, the left button is there too and neither button has an action of
        // the caller's. Each turn needs a new dialog because the click closes it.
        auto closed = showDeleteDialog(w.page, QStringLiteral("Sure?"), QStringLiteral("Title"));
        spin();
        auto *b = named<QAbstractButton>(topDialog(w), button);
        ASSERT_NE(b, nullptr) << button;
        b->click();
        spin();
        EXPECT_TRUE(closed.isCompleted()) << button;
        EXPECT_EQ(topDialog(w), nullptr) << button;
    }
}

TEST(AlertDialogs, OkReadsInCyrillicOnlyInRussian) {
    test::KitWindow w;
    // The Russian letters are written as code points because they look just like the Latin "OK",
    // and only the codes show that the two strings differ.
    const std::vector<std::pair<QString, QString>> cases = {{QStringLiteral("ru"), QStringLiteral("\u041E\u041A")},
                                                            {QStringLiteral("en"), QStringLiteral("OK")},
                                                            {QStringLiteral("es"), QStringLiteral("OK")},
                                                            {QStringLiteral("pt"), QStringLiteral("OK")}};
    for (const auto &[lang, ok] : cases) {
        // The language is set before the dialog opens, so the button is built with the text of
        // that language.
        setCurrentLanguage(lang);
        showBaseAlertDialog(w.page, QStringLiteral("Saved"));
        spin();
        auto *b = named<QAbstractButton>(topDialog(w), "AlertOk");
        ASSERT_NE(b, nullptr) << lang.toStdString();
        EXPECT_EQ(b->text(), ok) << lang.toStdString();
        b->click();
        spin();
        EXPECT_EQ(topDialog(w), nullptr);
    }
    // The language is not part of the window and outlives it. The delete dialog test, for one,
    // expects the English "Delete".
    setCurrentLanguage(QStringLiteral("en"));
}

TEST(AlertDialogs, ErrorDialogClosesWithFalseAndShowsOnlyWhatItIsGiven) {
    test::KitWindow w;
    auto result = showErrorDialog(w.page, QStringLiteral("Close"), QString(), QStringLiteral("Error"));
    spin();
    QWidget *d = topDialog(w);
    EXPECT_EQ(named<QLabel>(d, "AlertMessage"), nullptr) << "no message, no message line";
    EXPECT_EQ(named<QAbstractButton>(d, "ErrorDialogPrimary"), nullptr);
    named<QAbstractButton>(d, "ErrorDialogClose")->click();
    spin();
    ASSERT_TRUE(result.isCompleted());
    // The value is compared as well as the completion, so callers can rely on an explicit false
    // when the dialog is closed.
    EXPECT_EQ(result.value(), QVariant(false));
}

// A message taller than the window scrolls inside the card, so the close button stays reachable.
TEST(AlertDialogs, ATallErrorScrollsInsideTheWindow) {
    test::KitWindow w(QSize(900, 400));
    QString longText;
    // Eighty copies of a 46 character sentence make 3680 characters, far more than a card in a
    // window 400 high can show at once.
    for (int i = 0; i < 80; ++i) longText += QStringLiteral("The server answered with an unexpected error. ");
    auto result = showErrorDialog(w.page, QStringLiteral("Close"), longText, QStringLiteral("Error"));
    spin();
    QWidget *d = topDialog(w);
    ASSERT_NE(d, nullptr);
    // The card's bottom edge is turned into window coordinates, as its own height alone would not
    // show whether it hangs out below.
    EXPECT_LE(d->mapTo(&w, QPoint(0, d->height())).y(), w.height());
    auto *scroll = d->findChild<QScrollArea *>(QStringLiteral("AlertScroll"));
    ASSERT_NE(scroll, nullptr);
    auto *close = named<QAbstractButton>(d, "ErrorDialogClose");
    // The close button scrolls with the message, so it has to be brought into view before its
    // position in the window means anything.
    scroll->ensureWidgetVisible(close);
    spin();
    const QPoint inWindow = close->mapTo(&w, close->rect().center());
    EXPECT_TRUE(w.rect().contains(inWindow));
    // Pressing a point of the window, instead of calling click() on the button, proves that the
    // button can really be reached there.
    w.click(inWindow);
    spin();
    ASSERT_TRUE(result.isCompleted());
    EXPECT_EQ(result.value(), QVariant(false));
}
