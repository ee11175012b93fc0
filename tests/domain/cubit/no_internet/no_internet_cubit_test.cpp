// The no-internet icon's holder: shown on a lost connection, 300 s of quiet after a dismissal.
#include "domain/cubit/no_internet/no_internet_cubit.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace vel;

TEST(NoInternetCubit, CoolDownAfterDismissal) {
    test::ScopedFakeTime time;
    NoInternetCubit cubit;
    EXPECT_FALSE(cubit.isVisible());
    cubit.showBanner();
    EXPECT_TRUE(cubit.isVisible());
    cubit.hideBanner(true); // the user closed the explanation
    EXPECT_FALSE(cubit.isVisible());

    time.clock.advanceMs(299'000);
    cubit.showBanner();
    EXPECT_FALSE(cubit.isVisible());
    time.clock.advanceMs(2'000);
    cubit.showBanner();
    EXPECT_TRUE(cubit.isVisible());
}

TEST(NoInternetCubit, AnsweringServerEndsTheCoolDown) {
    test::ScopedFakeTime time;
    NoInternetCubit cubit;
    cubit.showBanner();
    cubit.hideBanner(true);
    time.clock.advanceMs(10'000);
    cubit.hideBanner(); // the server answered
    EXPECT_FALSE(cubit.dismissedAt().has_value());
    cubit.showBanner();
    EXPECT_TRUE(cubit.isVisible());
}
