/*
 * Checks collapsible sections from the state holder up to the widget. MinimalExpansionController
 * holds the open or closed state and signals changes, and CustomExpansionList follows it,
 * animating its openness between 0 and 1 and passing header clicks back. The last test covers a
 * different object, the shared FilterMenuController, which has to close the menu it was given even
 * when another route lies on top.
 */
#include "screens/support/kit_window.h"
#include "screens/widgets/expansion/custom_expansion_list.h"
#include "screens/widgets/kit/accessibility.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace vel;

namespace custom_expansion_list_test {

// A fixed height gives the section a known full size to open to. The label has no parent yet and
// is handed straight to the list under test.
QWidget *fixedBody(int h) {
    auto *b = new QLabel(QStringLiteral("body"));
    b->setFixedHeight(h);
    return b;
}

// Starting open, expand() changes nothing, toggle() closes and signals, and collapse() finds it
// closed already: three calls, one signal.
TEST(MinimalExpansionController, NotifiesOnlyOnChange) {
    MinimalExpansionController c(true);
    QSignalSpy spy(&c, &MinimalExpansionController::changed);
    c.expand();
    EXPECT_EQ(spy.count(), 0);
    c.toggle();
    c.collapse();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(c.isExpanded());
}

TEST(CustomExpansionList, OpensClosesAndReversesMidway) {
    MinimalExpansionController c(true);
    // The list gets a pointer to the controller, so the controller is declared first and is
    // destroyed after the list.
    CustomExpansionList list(new QLabel(QStringLiteral("Header")), fixedBody(100), &c, {});
    list.resize(300, 200);
    EXPECT_EQ(list.openness(), 1.0); // starts open at full height, no animation
    list.headerButton()->click();
    // Real time, chosen to land inside the animation: the bounds below fail if it has already
    // finished or has not begun.
    QTest::qWait(120);
    const double mid = list.openness();
    EXPECT_GT(mid, 0.0);
    EXPECT_LT(mid, 1.0);
    list.headerButton()->click(); // reverses from where it is
    ASSERT_TRUE(test::waitUntil([&] { return list.openness() == 1.0; }, 2000));
    EXPECT_TRUE(c.isExpanded());
}

// A screen reader hears the header as open or closed with the controller, also when the change
// comes from outside.
TEST(CustomExpansionList, TheHeaderTellsItsState) {
    kit::a11y::installAccessibility();
    MinimalExpansionController c(false);
    CustomExpansionList list(new QLabel(QStringLiteral("Header")), fixedBody(40), &c, {});
    list.resize(300, 100);
    // Reads the state anew on each call. The header has to follow both a direct call on the
    // controller and a click.
    const auto state = [&] { return QAccessible::queryAccessibleInterface(list.headerButton())->state(); };
    EXPECT_TRUE(state().collapsed);
    EXPECT_FALSE(state().expanded);
    c.expand();
    EXPECT_TRUE(state().expanded);
    EXPECT_FALSE(state().collapsed);
    list.headerButton()->click();
    EXPECT_TRUE(state().collapsed);
}

// A caller's tap handler replaces the toggle: the click is counted and the controller stays
// closed. A section that cannot be expanded ignores the controller and stays fully open.
TEST(CustomExpansionList, HeaderTapOfTheCallerAndFixedSections) {
    MinimalExpansionController c(false);
    int taps = 0;
    CustomExpansionList::Options o;
    o.onHeaderTap = [&taps] { ++taps; };
    CustomExpansionList list(new QLabel(QStringLiteral("Header")), fixedBody(50), &c, o);
    list.headerButton()->click();
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(c.isExpanded());
    CustomExpansionList::Options fixed;
    fixed.isExpandable = false;
    CustomExpansionList plain(new QLabel(QStringLiteral("Header")), fixedBody(50), &c, fixed);
    EXPECT_EQ(plain.openness(), 1.0); // header and body, whatever the controller says
}

TEST(FilterMenuController, ClosesExactlyItsOwnMenu) {
    test::KitWindow w;
    auto *nav = kit::Navigator::rootOf(w.page);
    auto *menu = new kit::PopupRoute([](QWidget *p) { return new QLabel(QStringLiteral("menu"), p); }, kit::PopupRoute::centered());
    // The route may be deleted when it closes. The guarded pointer then turns null, so the check
    // below accepts a deleted route as well as an inactive one.
    QPointer<kit::Route> menuRoute(menu);
    nav->push(menu);
    auto *above = new kit::PopupRoute([](QWidget *p) { return new QLabel(QStringLiteral("sheet above"), p); }, kit::PopupRoute::centered());
    nav->push(above);
    // Registered after the second route was pushed, so close() has to pick out this menu and
    // cannot simply pop the top.
    FilterMenuController::instance().setMenu(menu);
    FilterMenuController::instance().close();
    test::pump(10);
    EXPECT_TRUE(above->isActive()); // the route on top stays
    EXPECT_TRUE(!menuRoute || !menuRoute->isActive());
    // After clear, close pops nothing.
    FilterMenuController::instance().setMenu(above);
    FilterMenuController::instance().clear();
    FilterMenuController::instance().close();
    EXPECT_TRUE(above->isActive());
}

} // namespace custom_expansion_list_test
