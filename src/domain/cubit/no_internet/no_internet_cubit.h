#pragma once

// Whether the toolbars show the no-internet icon. One holder for the whole application: the
// sync reactions show and hide it; the icon's explanation hides it when the user closes it, and
// then a further loss of connection does not bring it back for 300 seconds, unless the server
// answered in between.

#include "state/cubit.h"

#include <QDateTime>
#include <optional>
#include <variant>

namespace vel {

struct NoInternetHidden {
    bool operator==(const NoInternetHidden &) const = default;
};
struct NoInternetVisible {
    bool operator==(const NoInternetVisible &) const = default;
};
using NoInternetState = std::variant<NoInternetHidden, NoInternetVisible>;

class NoInternetCubit : public state::Cubit<NoInternetState> {
public:
    static constexpr qint64 kCoolDownSeconds = 300;

    NoInternetCubit();
    bool isVisible() const { return std::holds_alternative<NoInternetVisible>(state()); }

    // Shows the icon unless the cool-down after a dismissal runs.
    void showBanner();
    // Hides the icon; needUpdateCoolDown starts the cool-down now, otherwise any cool-down ends.
    void hideBanner(bool needUpdateCoolDown = false);

    std::optional<QDateTime> dismissedAt() const { return _dismissedAt; }

private:
    std::optional<QDateTime> _dismissedAt;
};

} // namespace vel
