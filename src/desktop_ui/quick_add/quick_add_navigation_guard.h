#pragma once

// The home screen's protection of typed quick-add drafts: every quick-add row registers a check,
// and every navigation that would replace or cover the list it sits on first awaits canLeave.
// A row without input, on a page that is not shown, answers at once; a row with input asks
// "Close without saving?".
//
// The home screen owns one guard and marks itself with it; views below find it through of():
//
//   if (auto *guard = DesktopQuickAddNavigationGuard::of(this)) {
//       auto may = guard->canLeave();
//       if (!co_await std::move(may)) co_return;
//   }

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <map>

class QWidget;

namespace vel::quick_add {

class DesktopQuickAddNavigationGuard : public QObject {
    Q_OBJECT
public:
    using Check = std::function<QCoro::Task<bool>()>;

    explicit DesktopQuickAddNavigationGuard(QObject *parent = nullptr);
    ~DesktopQuickAddNavigationGuard() override;

    // Registers a check; the returned id removes it.
    int add(Check check);
    void remove(int id);
    int checkCount() const { return int(_checks.size()); }
    bool running() const { return *_running; }

    // Awaits every check in the order they were added: true when all answered true. A run that
    // starts while another is still asking answers false at once.
    QCoro::Task<bool> canLeave();

    // Makes this the guard of the views inside host.
    void attachTo(QWidget *host);
    // The guard of the nearest marked ancestor of w (w itself included), or none.
    static DesktopQuickAddNavigationGuard *of(const QWidget *w);

    // Runs go once the guard (if any) above context lets the list be left; context going away
    // in between cancels it.
    static void whenMayLeave(QWidget *context, std::function<void()> go);

private:
    std::map<int, Check> _checks; // ids grow, so the map keeps the order of adding
    int _next = 0;
    std::shared_ptr<bool> _running = std::make_shared<bool>(false);
};

} // namespace vel::quick_add
