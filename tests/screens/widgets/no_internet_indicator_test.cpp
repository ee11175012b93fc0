// The no-internet icon and its popover: placement table, and the ways it closes.
#include "domain/cubit/no_internet/no_internet_cubit.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/custom/no_internet_indicator.h"
#include "screens/widgets/overlays/glass_menu.h"

#include <QAccessible>
#include <gtest/gtest.h>

namespace no_internet_indicator_test {
namespace {
// The holder tells its listeners on the next turn of the loop.
void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}
} // namespace

using namespace vel;
using namespace vel::kit;

TEST(NoInternetPopover, PlacementTable) {
    struct Case {
        QSizeF overlay;
        QRectF icon;
        double left, width, top, maxHeight, arrowX;
    };
    const Case cases[] = {
            // A 320-wide window: 288 wide, always 16 from the left.
            {{320, 600}, {150, 10, 32, 32}, 16, 288, 50, 534, 150},
            // An icon within 36 of the right edge: the arrow stops 20 from the popover's right.
            {{320, 600}, {290, 10, 28, 28}, 16, 288, 46, 538, 268},
            // Near the left edge the arrow stays 20 in.
            {{1280, 720}, {0, 10, 8, 32}, 16, 300, 50, 654, 20},
            // A wide window: centred on the icon, 300 wide.
            {{1280, 720}, {600, 20, 32, 32}, 466, 300, 60, 644, 150},
            // Less than 24 below the icon: no height at all.
            {{1280, 60}, {600, 10, 32, 32}, 466, 300, 50, 0, 150},
    };
    for (const auto &c : cases) {
        const auto g = noInternetPopoverGeometry(c.overlay, {}, c.icon);
        EXPECT_EQ(g.rect.left(), c.left) << c.icon.left();
        EXPECT_EQ(g.rect.width(), c.width) << c.icon.left();
        EXPECT_EQ(g.rect.top(), c.top) << c.icon.left();
        EXPECT_EQ(g.maxHeight, c.maxHeight) << c.icon.left();
        EXPECT_EQ(noInternetArrowX(g.arrowOffset, g.rect.width()), c.arrowX) << c.icon.left();
    }
    EXPECT_EQ(noInternetArrowX(30, 30), 20);
}

TEST(NoInternetIndicator, ThePopoverClosesByPressEscapeOrAnotherMenuAndHidesTheIcon) {
    test::KitWindow w;
    NoInternetCubit holder;
    auto *icon = new NoInternetIndicator(holder, w.page);
    icon->setGeometry(1000, 20, 40, 32);
    EXPECT_FALSE(icon->isVisible());
    holder.showBanner();
    settle();
    ASSERT_TRUE(icon->isVisible());

    const QPoint onIcon = icon->mapTo(&w, QPoint(16, 16));
    w.click(onIcon);
    ASSERT_TRUE(icon->isPopoverOpen());
    EXPECT_TRUE(GlassMenuOverlayRegistry::menuIsOpened());
    // A press on the popover itself keeps it.
    w.click(icon->popover()->findChild<QWidget *>(QStringLiteral("no-internet-popover"))->geometry().center());
    EXPECT_TRUE(icon->isPopoverOpen());
    // A second press on the icon closes it and the icon goes with the cool-down.
    w.click(onIcon);
    EXPECT_FALSE(icon->isPopoverOpen());
    EXPECT_FALSE(holder.isVisible());
    settle();
    EXPECT_FALSE(icon->isVisible());
    EXPECT_TRUE(holder.dismissedAt().has_value());
    EXPECT_FALSE(GlassMenuOverlayRegistry::menuIsOpened());

    // Escape, another menu, and the holder hiding the icon each close it.
    holder.hideBanner();
    settle();
    holder.showBanner();
    settle();
    icon->toggle();
    w.key(Qt::Key_Escape);
    EXPECT_FALSE(icon->isPopoverOpen());
    EXPECT_FALSE(holder.isVisible());

    holder.hideBanner();
    settle();
    holder.showBanner();
    settle();
    icon->toggle();
    GlassMenuOverlayRegistry::hideAll();
    EXPECT_FALSE(icon->isPopoverOpen());
    EXPECT_FALSE(holder.isVisible());

    holder.hideBanner();
    settle();
    holder.showBanner();
    settle();
    icon->toggle();
    holder.hideBanner();
    settle();
    EXPECT_FALSE(icon->isPopoverOpen());
    EXPECT_FALSE(holder.dismissedAt().has_value()); // closed without another dismissal
    EXPECT_EQ(w.navigator->top()->hasLocalHistory(), false);
}
// The popover follows its icon when the window changes its size, and a page pushed over the
// icon's takes the explanation (and the icon) away.
TEST(NoInternetIndicator, ThePopoverFollowsTheIconAndGoesWhenAPageCoversIt) {
    test::KitWindow w;
    NoInternetCubit holder;
    auto *icon = new NoInternetIndicator(holder, w.page);
    icon->setGeometry(1000, 20, 40, 32);
    holder.showBanner();
    settle();
    // A screen reader meets a button named after the problem.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(icon);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("No internet connection"));
    icon->toggle();
    ASSERT_TRUE(icon->isPopoverOpen());
    auto *pop = icon->popover()->findChild<QWidget *>(QStringLiteral("no-internet-popover"));
    ASSERT_NE(pop, nullptr);
    const int before = pop->geometry().left();
    // The window narrows and the toolbar puts the icon further left.
    icon->move(500, 20);
    w.resize(900, 720);
    settle();
    ASSERT_TRUE(icon->isPopoverOpen());
    const auto g =
            noInternetPopoverGeometry(QSizeF(900, 720), {}, QRectF(icon->mapTo(&w, QPoint(0, 0)), QSizeF(32, 32)));
    EXPECT_NE(pop->geometry().left(), before);
    EXPECT_NEAR(pop->geometry().left(), g.rect.left() - 4, 1);

    w.navigator->push(new PageRoute(QStringLiteral("/other"), [](QWidget *parent) { return new QWidget(parent); }));
    settle();
    EXPECT_FALSE(icon->isPopoverOpen());
    EXPECT_FALSE(holder.isVisible()) << "dismissed, with the cool-down";
    EXPECT_TRUE(holder.dismissedAt().has_value());
}

} // namespace no_internet_indicator_test
