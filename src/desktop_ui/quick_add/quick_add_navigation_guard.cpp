/*
 * Asks the registered checks, one after another, whether the user may leave, and lets a navigation
 * go on when all agree. attachTo leaves the guard on a host widget as a property, of finds it from
 * any widget below, and whenMayLeave joins that search with canLeave and the action.
 */
#include "desktop_ui/quick_add/quick_add_navigation_guard.h"

#include "core/async/async.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <vector>

namespace vel::quick_add {

namespace {
constexpr const char *kGuardProperty = "velQuickAddGuard";
}

DesktopQuickAddNavigationGuard::DesktopQuickAddNavigationGuard(QObject *parent) : QObject(parent) {}

DesktopQuickAddNavigationGuard::~DesktopQuickAddNavigationGuard() = default;

int DesktopQuickAddNavigationGuard::add(Check check) {
    const int id = ++_next;
    _checks.emplace(id, std::move(check));
    return id;
}

void DesktopQuickAddNavigationGuard::remove(int id) { _checks.erase(id); }

QCoro::Task<bool> DesktopQuickAddNavigationGuard::canLeave() {
    // A second try while a check is still waiting for its answer is refused instead of asking
    // twice.
    if (*_running) co_return false;
    // The flag outlives the guard, so a run still asking when the home goes ends cleanly.
    const std::shared_ptr<bool> running = _running;
    *running = true;
    // Copied because a check may add or remove others while it is awaited, which would upset a
    // walk over the map.
    std::vector<Check> checks;
    for (const auto &[id, c] : _checks) checks.push_back(c);
    try {
        for (const Check &c : checks) {
            auto ask = c();
            if (!co_await std::move(ask)) {
                *running = false;
                co_return false;
            }
        }
    } catch (...) {
        *running = false;
        // The flag is lowered before the error goes on; otherwise later tries would all be
        // refused.
        throw;
    }
    *running = false;
    co_return true;
}

void DesktopQuickAddNavigationGuard::attachTo(QWidget *host) {
    host->setProperty(kGuardProperty, QVariant::fromValue(static_cast<QObject *>(this)));
}

// The search starts at the widget itself, so the nearest host wins.
DesktopQuickAddNavigationGuard *DesktopQuickAddNavigationGuard::of(const QWidget *w) {
    for (; w; w = w->parentWidget()) {
        const QVariant v = w->property(kGuardProperty);
        if (v.isValid())
            if (auto *g = qobject_cast<DesktopQuickAddNavigationGuard *>(v.value<QObject *>())) return g;
    }
    return nullptr;
}

void DesktopQuickAddNavigationGuard::whenMayLeave(QWidget *context, std::function<void()> go) {
    QPointer<DesktopQuickAddNavigationGuard> guard(of(context));
    // Without a guard the action runs at once, before this call returns.
    if (!guard) return go();
    // Everything is passed by value and nothing captured: parameters live in the coroutine, while
    // captures would end with the temporary lambda.
    auto job = [](QPointer<DesktopQuickAddNavigationGuard> guard, QPointer<QWidget> context,
                  std::function<void()> go) -> QCoro::Task<> {
        auto may = guard->canLeave();
        const bool ok = co_await std::move(may);
        if (ok && context) go();
    }(guard, QPointer<QWidget>(context), std::move(go));
    async::detach(std::move(job), QStringLiteral("quick add navigation guard"));
}

} // namespace vel::quick_add
