#pragma once

// Navigation of the views: a navigator keeps a history of routes. Page routes show in the
// navigator's stacked widget, one at a time; popup routes (dialogs, sheets, modal menus) show on
// the window's overlay layer above everything, each with its own barrier. The top route gets
// Escape and back; a route with local history entries gives up its newest entry first (so
// Escape closes a menu opened inside a dialog before the dialog). A route may guard its closing
// with onWillPop: the close waits for the answer and happens only when it is true.

#include "screens/widgets/kit/completer.h"

#include <QColor>
#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStackedWidget>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace vel::kit {

class Navigator;
class OverlayHost;

class Route : public QObject {
    Q_OBJECT
public:
    explicit Route(QString name = {}, QVariant arguments = {});
    ~Route() override;

    QString name() const { return _name; }
    QVariant arguments() const { return _arguments; }
    Navigator *navigator() const { return _navigator; }
    // In a navigator's history (pushed, not yet removed).
    bool isActive() const { return _navigator != nullptr; }
    // The topmost route of its navigator.
    bool isCurrent() const;
    virtual bool isPopup() const { return false; }
    // The view of the route, once pushed.
    QWidget *widget() const { return _widget; }
    // The route whose view holds widget, or nullptr.
    static Route *of(const QWidget *widget);

    // Asked before the route closes; true lets it close. While a question is pending, further
    // close requests are ignored; a route that was approved closes on the next pop.
    std::function<QCoro::Task<bool>(QVariant result)> onWillPop;
    bool confirming() const { return _busy; }

    // Closes the route without a result when no popup may stay open (navigation elsewhere):
    // asks onWillPop with no result; true when the route is gone.
    QCoro::Task<bool> closeForNavigation();

    // Local history: entries that a back action removes before the route itself closes.
    int addLocalHistoryEntry(std::function<void()> onRemove);
    void removeLocalHistoryEntry(int id);
    bool hasLocalHistory() const { return !_localHistory.empty(); }

    // The result the route was closed with (an invalid QVariant when dismissed).
    const Completer<QVariant> &popped() const { return _popped; }
    // The control that had the keyboard focus when the route was pushed: a popup gives the focus
    // back to it when it closes.
    QWidget *opener() const { return _opener; }

protected:
    friend class Navigator;
    // Makes the route's view; parent is the navigator's stack (pages) or the overlay layer.
    virtual QWidget *build(QWidget *parent) = 0;
    // Called for every close request with the result; true lets the route close now.
    virtual bool didPop(const QVariant &result);
    // After the route's view is shown on top.
    virtual void didPush() {}

private:
    QString _name;
    QVariant _arguments;
    QPointer<Navigator> _navigator;
    QPointer<QWidget> _widget;
    QPointer<QWidget> _opener;
    Completer<QVariant> _popped;
    bool _busy = false;
    bool _approved = false;
    std::vector<std::pair<int, std::function<void()>>> _localHistory;
    int _nextLocalId = 1;
};

// A page made by a factory.
class PageRoute : public Route {
    Q_OBJECT
public:
    PageRoute(QString name, std::function<QWidget *(QWidget *parent)> factory, QVariant arguments = {});

protected:
    QWidget *build(QWidget *parent) override;

private:
    std::function<QWidget *(QWidget *)> _factory;
};

// A popup on the overlay layer: a barrier over the whole window (its colour may be transparent)
// and a content widget placed by a layout function from the layer size and the content's
// size hint. A press on the barrier and Escape close the route only when barrierDismissible (a
// dialog that must be answered by one of its own buttons takes neither). Tab and Shift+Tab go
// round the popup's own controls and never leave it for the window behind.
class PopupRoute : public Route {
    Q_OBJECT
public:
    using Layout = std::function<QRect(QSize layer, QWidget *content)>;
    PopupRoute(std::function<QWidget *(QWidget *parent)> content, Layout layout, QString name = {});
    bool isPopup() const override { return true; }

    QColor barrierColor = QColor(0, 0, 0, 0x8A);
    bool barrierDismissible = true;
    // Keys the content did not take; answer true when handled (Escape is handled before).
    std::function<bool(QKeyEvent *)> onKey;
    // Told just before Escape closes the route: Escape cancels, where a press outside dismisses.
    std::function<void()> onEscape;
    QWidget *content() const { return _content; }
    // Places the content again (its size or the anchor changed).
    void relayout();

    // Centres the content at its size hint, clamped to the layer.
    static Layout centered();

protected:
    QWidget *build(QWidget *parent) override;
    void didPush() override;

private:
    std::function<QWidget *(QWidget *)> _contentFactory;
    Layout _layout;
    QPointer<QWidget> _content;
};

class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    virtual void didPush(Route *route, Route *previous) {}
    virtual void didPop(Route *route, Route *previous) {}
    virtual void didRemove(Route *route, Route *previous) {}
    virtual void didReplace(Route *newRoute, Route *oldRoute) {}
};

class Navigator : public QObject {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget *(const QVariant &arguments, QWidget *parent)>;

    // A navigator showing its pages in stack; popups go to the overlay host of stack's window.
    explicit Navigator(QStackedWidget *stack, QObject *parent = nullptr);
    ~Navigator() override;

    // The root navigator of the window that holds widget (the one marked by setRoot), or the
    // nearest navigator whose stack contains widget when the window has no root.
    static Navigator *rootOf(const QWidget *widget);
    static Navigator *of(const QWidget *widget);
    void setRoot();

    QStackedWidget *stack() const { return _stack; }
    OverlayHost *overlay() const;

    void addRoute(const QString &name, PageFactory factory);
    bool hasRoute(const QString &name) const { return _routes.contains(name); }

    // Pushes a route; the result arrives when it is popped (invalid when dismissed).
    Completer<QVariant> push(Route *route);
    // Pushes the named page; an unknown name shows the "Page not found" page.
    Completer<QVariant> pushNamed(const QString &name, const QVariant &arguments = {});
    // Replaces the top route by route (the old one completes with result).
    Completer<QVariant> pushReplacement(Route *route, const QVariant &result = {});
    Completer<QVariant> pushReplacementNamed(const QString &name, const QVariant &arguments = {});
    // A close request for the top route (code, a close button, Escape, the barrier, back): the
    // newest local history entry goes first; otherwise the route may refuse (didPop). Returns
    // whether something was popped now. The last route of a navigator is never popped.
    bool pop(const QVariant &result = {});
    // As pop, but only when there is something to pop.
    bool maybePop(const QVariant &result = {});
    bool canPop() const;
    // Pops routes until pred holds for the top one.
    void popUntil(const std::function<bool(Route *)> &pred);
    // Takes route out of the history wherever it is, completing it with nothing.
    void removeRoute(Route *route);

    Route *top() const { return _history.empty() ? nullptr : _history.back(); }
    const std::vector<Route *> &history() const { return _history; }
    QStringList routeNames() const;

    void addObserver(NavigatorObserver *observer);
    void removeObserver(NavigatorObserver *observer);

Q_SIGNALS:
    void changed();

private:
    friend class Route;
    void install(Route *route);
    void finish(Route *route, const QVariant &result);
    Route *makeNamed(const QString &name, const QVariant &arguments);
    void showTopPage();

    QPointer<QStackedWidget> _stack;
    QHash<QString, PageFactory> _routes;
    std::vector<Route *> _history;
    std::vector<NavigatorObserver *> _observers;
};

// A close request for the route that shows widget (a dialog's own close button, a menu row that
// closes its menu with a value). Does nothing when that route is not on top.
void closeRoute(const QWidget *widget, const QVariant &result = {});

// "Page not found": the page of an unknown route name.
QWidget *makePageNotFound(QWidget *parent);

// Takes the keyboard focus away before a dialog opens, remembering who had it: the popup pushed
// next is opened from that control and gives the focus back to it when it closes.
void releaseFocusForPopup();

// Escape closes a page pushed on a dialog's own navigator before it closes the dialog: every page
// above the nested navigator's root is one local history entry of the route that shows `owner`.
// The owner keeps the entries and calls sync when the nested navigator changes or it is shown.
struct NestedEscapeEntries {
    std::vector<int> ids;
    bool syncing = false;
    void sync(QWidget *owner, Navigator *nested);
};

} // namespace vel::kit
