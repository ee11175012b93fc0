#include "screens/widgets/kit/navigator.h"

#include "core/l10n/app_localizations.h"
#include "core/utils/logger/logger.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/overlay_host.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace vel::kit {

namespace {
constexpr const char *kNavigatorProperty = "_vel_navigator";
constexpr const char *kRootNavigatorProperty = "_vel_root_navigator";

// The control that had the focus before a dialog about to open took it away.
QPointer<QWidget> &releasedOpener() {
    static QPointer<QWidget> opener;
    return opener;
}

} // namespace

void releaseFocusForPopup() {
    QWidget *f = QApplication::focusWidget();
    releasedOpener() = f;
    if (f) f->clearFocus();
}

// ---- Route ----------------------------------------------------------------------------------

Route::Route(QString name, QVariant arguments) : _name(std::move(name)), _arguments(std::move(arguments)) {}

Route::~Route() {
    // A popup's widget may outlive its route for a moment (it leaves the overlay after it): it no
    // longer names this route, so a late look-up finds none instead of a deleted one.
    if (_widget) _widget->setProperty("_vel_route", QVariant());
    if (!_popped.isCompleted()) _popped.complete(QVariant());
}

Route *Route::of(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *r = qobject_cast<Route *>(w->property("_vel_route").value<QObject *>())) return r;
    return nullptr;
}

void closeRoute(const QWidget *widget, const QVariant &result) {
    Route *r = Route::of(widget);
    if (r && r->isCurrent()) r->navigator()->pop(result);
}

bool Route::isCurrent() const { return _navigator && _navigator->top() == this; }

bool Route::didPop(const QVariant &result) {
    if (!onWillPop || _approved) return true;
    if (_busy) return false; // a confirmation is running: the request is ignored
    _busy = true;
    QPointer<Route> self(this);
    // The question is asked after the current event, as a close request never waits itself.
    QTimer::singleShot(0, this, [self, result]() {
        if (!self) return;
        if (!self->isActive()) {
            self->_busy = false;
            return;
        }
        auto run = [](QPointer<Route> route, QVariant value) -> QCoro::Task<> {
            bool allowed = false;
            try {
                auto question = route->onWillPop(value);
                allowed = co_await std::move(question);
            } catch (const std::exception &e) {
                logger().error(QStringLiteral("A route's close confirmation failed"), QString::fromUtf8(e.what()));
            }
            if (!route) co_return;
            route->_busy = false;
            if (allowed && route->isActive() && route->isCurrent()) {
                route->_approved = true;
                route->_navigator->pop(value);
            }
        };
        auto task = run(self, result);
        Q_UNUSED(task);
    });
    return false;
}

QCoro::Task<bool> Route::closeForNavigation() {
    QPointer<Route> self(this);
    if (_busy || !isCurrent()) co_return false;
    if (!onWillPop) {
        _approved = true;
        _navigator->pop(QVariant());
        co_return true;
    }
    _busy = true;
    bool allowed = false;
    try {
        auto question = onWillPop(QVariant());
        allowed = co_await std::move(question);
    } catch (...) {
        if (self) self->_busy = false;
        throw;
    }
    if (!self) co_return false;
    if (allowed && isActive() && isCurrent()) {
        _approved = true;
        _navigator->pop(QVariant());
        _busy = false;
        co_return true;
    }
    _busy = false;
    co_return false;
}

int Route::addLocalHistoryEntry(std::function<void()> onRemove) {
    const int id = _nextLocalId++;
    _localHistory.emplace_back(id, std::move(onRemove));
    return id;
}

void Route::removeLocalHistoryEntry(int id) {
    auto it = std::find_if(_localHistory.begin(), _localHistory.end(), [id](const auto &e) { return e.first == id; });
    if (it == _localHistory.end()) return;
    auto fn = std::move(it->second);
    _localHistory.erase(it);
    if (fn) fn();
}

// ---- PageRoute ------------------------------------------------------------------------------

PageRoute::PageRoute(QString name, std::function<QWidget *(QWidget *)> factory, QVariant arguments)
    : Route(std::move(name), std::move(arguments)), _factory(std::move(factory)) {}

QWidget *PageRoute::build(QWidget *parent) { return _factory ? _factory(parent) : new QWidget(parent); }

// ---- PopupRoute -----------------------------------------------------------------------------

namespace {
class PopupBarrier final : public QWidget {
public:
    PopupBarrier(PopupRoute *route, QWidget *parent) : QWidget(parent), _route(route) {
        setFocusPolicy(Qt::StrongFocus);
        setObjectName(QStringLiteral("PopupBarrier"));
        // A screen reader reads the barrier as the dialog it holds, named by its title.
        a11y::setDialogLayer(this, [this]() -> QWidget * { return _route ? _route->content() : nullptr; });
    }

protected:
    bool event(QEvent *e) override {
        // A content whose size changes after it was shown (rows that arrive later) is fitted again.
        if (e->type() == QEvent::LayoutRequest && _route) _route->relayout();
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent *) override {
        if (!_route || _route->barrierColor.alpha() == 0) return;
        QPainter p(this);
        p.fillRect(rect(), _route->barrierColor);
    }
    void mousePressEvent(QMouseEvent *e) override {
        e->accept();
        // A press on the content that no control took travels up to here: only a press on the
        // barrier itself closes the route.
        if (QWidget *content = _route ? _route->content() : nullptr;
            content && content->isVisible() && content->geometry().contains(e->position().toPoint()))
            return;
        if (_route && _route->barrierDismissible && _route->isCurrent()) _route->navigator()->maybePop();
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (!_route) return QWidget::keyPressEvent(e);
        if (e->key() == Qt::Key_Escape) {
            e->accept();
            if (_route->barrierDismissible && _route->isCurrent()) {
                if (_route->onEscape) _route->onEscape();
                _route->navigator()->maybePop();
            }
            return;
        }
        if (_route->onKey && _route->onKey(e)) {
            e->accept();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void resizeEvent(QResizeEvent *) override {
        if (_route) _route->relayout();
    }
    // Tab goes round the controls of the popup: the focus chain of the window is followed from
    // the focused control, and only the popup's own visible, enabled tab stops are taken.
    bool focusNextPrevChild(bool next) override {
        a11y::focusWithin(this, next);
        return true;
    }

private:
    QPointer<PopupRoute> _route;
};

// Lets Escape and unhandled keys from inside the content reach the barrier.
} // namespace

PopupRoute::PopupRoute(std::function<QWidget *(QWidget *)> content, Layout layout, QString name)
    : Route(std::move(name)), _contentFactory(std::move(content)), _layout(std::move(layout)) {}

QWidget *PopupRoute::build(QWidget *parent) {
    auto *barrier = new PopupBarrier(this, parent);
    _content = _contentFactory ? _contentFactory(barrier) : new QWidget(barrier);
    if (_content->parentWidget() != barrier) _content->setParent(barrier);
    _content->show();
    return barrier;
}

void PopupRoute::didPush() {
    relayout();
    if (widget()) {
        // A field of the content that took the focus as it was shown keeps it; otherwise keys go
        // to the content when it takes focus, else to the barrier.
        if (QWidget *focused = widget()->window()->focusWidget();
            focused && _content && _content->isAncestorOf(focused))
            return;
        // Otherwise the first control of the content that takes Tab (the keyboard starts inside
        // the popup), else the content, else the barrier.
        QWidget *focus = _content && _content->focusPolicy() != Qt::NoFocus ? _content.data() : nullptr;
        if (!focus && _content) {
            for (QWidget *w = _content->nextInFocusChain(); w && w != _content; w = w->nextInFocusChain()) {
                if (!_content->isAncestorOf(w)) continue;
                if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) {
                    focus = w;
                    break;
                }
            }
        }
        (focus ? focus : widget())->setFocus(Qt::PopupFocusReason);
    }
}

void PopupRoute::relayout() {
    if (!_content || !widget()) return;
    const QRect r = _layout ? _layout(widget()->size(), _content) : QRect(QPoint(0, 0), _content->sizeHint());
    _content->setGeometry(r);
}

PopupRoute::Layout PopupRoute::centered() {
    return [](QSize layer, QWidget *content) {
        QSize s = content->sizeHint().boundedTo(layer);
        if (content->hasHeightForWidth()) s.setHeight(std::min(layer.height(), content->heightForWidth(s.width())));
        return QRect(QPoint((layer.width() - s.width()) / 2, (layer.height() - s.height()) / 2), s);
    };
}

// ---- Navigator ------------------------------------------------------------------------------

Navigator::Navigator(QStackedWidget *stack, QObject *parent) : QObject(parent ? parent : stack), _stack(stack) {
    stack->setProperty(kNavigatorProperty, QVariant::fromValue(static_cast<QObject *>(this)));
}

Navigator::~Navigator() {
    auto history = std::move(_history);
    _history.clear();
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        Route *r = *it;
        r->_navigator = nullptr;
        if (r->_widget && r->isPopup()) {
            if (auto *host = OverlayHost::of(r->_widget)) host->remove(r->_widget);
        }
        r->_popped.complete(QVariant());
        r->deleteLater();
    }
}

void Navigator::setRoot() {
    if (_stack)
        _stack->window()->setProperty(kRootNavigatorProperty, QVariant::fromValue(static_cast<QObject *>(this)));
}

Navigator *Navigator::rootOf(const QWidget *widget) {
    if (!widget) return nullptr;
    if (auto *n = qobject_cast<Navigator *>(widget->window()->property(kRootNavigatorProperty).value<QObject *>()))
        return n;
    return of(widget);
}

Navigator *Navigator::of(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *n = qobject_cast<Navigator *>(w->property(kNavigatorProperty).value<QObject *>())) return n;
    // A widget on the overlay layer belongs to the root navigator of its window.
    if (widget)
        if (auto *n = qobject_cast<Navigator *>(widget->window()->property(kRootNavigatorProperty).value<QObject *>()))
            return n;
    return nullptr;
}

OverlayHost *Navigator::overlay() const { return _stack ? OverlayHost::of(_stack) : nullptr; }

void Navigator::addRoute(const QString &name, PageFactory factory) { _routes.insert(name, std::move(factory)); }

Route *Navigator::makeNamed(const QString &name, const QVariant &arguments) {
    auto it = _routes.find(name);
    if (it == _routes.end()) {
        logger().warning(QStringLiteral("Unknown route: ") + name);
        return new PageRoute(
                name, [](QWidget *parent) { return makePageNotFound(parent); }, arguments);
    }
    PageFactory factory = it.value();
    return new PageRoute(
            name, [factory, arguments](QWidget *parent) { return factory(arguments, parent); }, arguments);
}

void Navigator::install(Route *route) {
    // The page is built in the look in force, after the open ones took it.
    catchUpWithLook();
    route->setParent(this);
    route->_navigator = this;
    if (route->isPopup()) {
        OverlayHost *host = overlay();
        QWidget *layer = host ? host->layer() : (_stack ? _stack->window() : nullptr);
        route->_widget = route->build(layer);
        if (host) host->insert(route->_widget);
        else if (route->_widget) {
            route->_widget->setGeometry(layer ? layer->rect() : QRect());
            route->_widget->show();
            route->_widget->raise();
        }
    } else {
        route->_widget = route->build(_stack);
        if (_stack && route->_widget) _stack->addWidget(route->_widget);
    }
    if (route->_widget) route->_widget->setProperty("_vel_route", QVariant::fromValue(static_cast<QObject *>(route)));
}

void Navigator::showTopPage() {
    if (!_stack) return;
    for (auto it = _history.rbegin(); it != _history.rend(); ++it)
        if (!(*it)->isPopup() && (*it)->_widget) {
            _stack->setCurrentWidget((*it)->_widget);
            return;
        }
}

Completer<QVariant> Navigator::push(Route *route) {
    Route *previous = top();
    route->_opener = QApplication::focusWidget();
    if (!route->_opener && route->isPopup()) route->_opener = releasedOpener();
    releasedOpener() = nullptr;
    _history.push_back(route);
    install(route);
    showTopPage();
    route->didPush();
    for (auto *o : _observers) o->didPush(route, previous);
    Q_EMIT changed();
    return route->_popped;
}

Completer<QVariant> Navigator::pushNamed(const QString &name, const QVariant &arguments) {
    return push(makeNamed(name, arguments));
}

Completer<QVariant> Navigator::pushReplacement(Route *route, const QVariant &result) {
    Route *old = top();
    // The new route opens where the old one was opened from, and gives the focus back there.
    route->_opener = old && old->isPopup() ? old->_opener.data() : QApplication::focusWidget();
    if (old) {
        old->_opener = nullptr;
        _history.pop_back();
        finish(old, result);
    }
    _history.push_back(route);
    install(route);
    showTopPage();
    route->didPush();
    for (auto *o : _observers) o->didReplace(route, old);
    Q_EMIT changed();
    return route->_popped;
}

Completer<QVariant> Navigator::pushReplacementNamed(const QString &name, const QVariant &arguments) {
    return pushReplacement(makeNamed(name, arguments));
}

bool Navigator::canPop() const {
    if (_history.empty()) return false;
    return _history.size() > 1 || _history.back()->hasLocalHistory();
}

bool Navigator::pop(const QVariant &result) {
    Route *route = top();
    if (!route) return false;
    if (route->hasLocalHistory()) {
        route->removeLocalHistoryEntry(route->_localHistory.back().first);
        return true;
    }
    if (_history.size() <= 1) return false;
    if (!route->didPop(result)) return false;
    _history.pop_back();
    finish(route, result);
    Route *previous = top();
    for (auto *o : _observers) o->didPop(route, previous);
    showTopPage();
    if (previous && previous->_widget && previous->isPopup()) {
        QWidget *focused = QApplication::focusWidget();
        if (!focused || !previous->_widget->isAncestorOf(focused)) previous->_widget->setFocus();
    }
    Q_EMIT changed();
    return true;
}

bool Navigator::maybePop(const QVariant &result) { return canPop() && pop(result); }

void Navigator::popUntil(const std::function<bool(Route *)> &pred) {
    while (_history.size() > 1 && !pred(top())) {
        Route *before = top();
        if (!pop()) break;
        if (top() == before) continue; // a local history entry went
    }
}

void Navigator::removeRoute(Route *route) {
    auto it = std::find(_history.begin(), _history.end(), route);
    if (it == _history.end()) return;
    _history.erase(it);
    finish(route, QVariant());
    for (auto *o : _observers) o->didRemove(route, top());
    showTopPage();
    Q_EMIT changed();
}

void Navigator::finish(Route *route, const QVariant &result) {
    route->_navigator = nullptr;
    if (QWidget *w = route->_widget) {
        if (route->isPopup()) {
            // The focus goes back to the control that opened the popup (when the popup had it).
            QWidget *focused = QApplication::focusWidget();
            const bool hadFocus = !focused || focused == w || w->isAncestorOf(focused) || focused == w->window();
            const QPointer<QWidget> opener = route->_opener;
            // Taken before the popup leaves its layer (it has no window of its own after that).
            const bool sameWindow =
                    opener && opener != w && !w->isAncestorOf(opener) && opener->window() == w->window();
            if (auto *host = OverlayHost::of(w); host && host->contains(w)) host->remove(w);
            else w->deleteLater();
            if (hadFocus && sameWindow && opener && opener->isVisible() && opener->isEnabled())
                opener->setFocus(Qt::PopupFocusReason);
        } else {
            if (_stack) _stack->removeWidget(w); // which hides it
            // A page with a column and lists of its own takes milliseconds to destroy: while the
            // loop runs it goes after the page shown in its place has painted (a zero timer comes
            // after the posted paint, and the deletion it asks for after the calls posted during
            // the paint), so that the loop is held for the paint and for the destruction one
            // after the other, never for both at once. Before the loop runs nothing paints.
            if (QThread::currentThread()->loopLevel() > 0) QTimer::singleShot(0, w, [w] { w->deleteLater(); });
            else w->deleteLater();
        }
    }
    route->_localHistory.clear();
    route->_popped.complete(result);
    route->deleteLater();
}

QStringList Navigator::routeNames() const {
    QStringList names;
    for (auto *r : _history) names << r->name();
    return names;
}

void Navigator::addObserver(NavigatorObserver *observer) { _observers.push_back(observer); }

void Navigator::removeObserver(NavigatorObserver *observer) { std::erase(_observers, observer); }

QWidget *makePageNotFound(QWidget *parent) {
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("PageNotFound"));
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(loc(QStringLiteral("page_not_found")), page);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(kitFont(16, 500));
    layout->addWidget(label);
    return page;
}

void NestedEscapeEntries::sync(QWidget *owner, Navigator *nested) {
    Route *route = Route::of(owner);
    if (!route || syncing) return;
    const size_t want = nested->history().empty() ? 0 : nested->history().size() - 1;
    // The entries live in the owner: an entry popped after it went does nothing.
    QPointer<QWidget> alive(owner);
    while (ids.size() < want) {
        const int id = route->addLocalHistoryEntry([this, alive, nested] {
            if (!alive || syncing) return;
            if (!ids.empty()) ids.pop_back();
            nested->pop();
        });
        ids.push_back(id);
    }
    while (ids.size() > want) {
        syncing = true;
        const int id = ids.back();
        ids.pop_back();
        route->removeLocalHistoryEntry(id);
        syncing = false;
    }
}

} // namespace vel::kit
