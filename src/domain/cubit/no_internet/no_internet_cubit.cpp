/*
 * Switches the no-internet state and holds it back for a while after a dismissal.
 */
#include "domain/cubit/no_internet/no_internet_cubit.h"

#include "core/utils/clock/clock.h"

namespace vel {

NoInternetCubit::NoInternetCubit() : state::Cubit<NoInternetState>(NoInternetHidden{}) {}

void NoInternetCubit::showBanner() {
    // Dismissed at 12:00:00, it stays hidden through 12:04:59 and may show from 12:05:00.
    if (_dismissedAt && _dismissedAt->addSecs(kCoolDownSeconds) > Clock::instance().now()) return;
    emit(NoInternetVisible{});
}

void NoInternetCubit::hideBanner(bool needUpdateCoolDown) {
    if (needUpdateCoolDown) _dismissedAt = Clock::instance().now();
    else _dismissedAt.reset();
    emit(NoInternetHidden{});
}

} // namespace vel
