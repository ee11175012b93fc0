// The navigator: named pages, popups on the overlay, local history, guarded closing.
#include "screens/support/kit_window.h"
#include "screens/widgets/base/base_dialogs.h"
#include "support/wait.h"

#include <QCoroTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::kit;

namespace {

// The text doubles as the object name, so a test can identify a page by
// currentWidget()->objectName() or findChild.
QWidget *labelPage(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(text);
    return l;
}

// Hands back the route before it is pushed, so a test can still set onWillPop or keep the pointer
// for addLocalHistoryEntry(), content() and confirming(). The builder captures its own copy of the
// name, because it runs after this function has returned.
PopupRoute *plainDialog(const QString &name) {
    auto *r = new PopupRoute([name](QWidget *parent) { return labelPage(name, parent); }, PopupRoute::centered(), name);
    return r;
}

// Runs several passes because work resumed in one pass, such as a coroutine whose answer has
// arrived, can post more for the next. Deletions requested with deleteLater() are not covered when
// no event loop is running; those need sendPostedEvents with DeferredDelete.
void spin() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// An onWillPop whose answer the test gives later.
struct PendingAnswer {
    int asked = 0;
    std::shared_ptr<Completer<bool>> answer = std::make_shared<Completer<bool>>();
    // The returned function uses this object by address, so a PendingAnswer must live at least
    // until the route has asked. QCoro tasks start at once, so asked goes up during the call
    // itself, before the coroutine suspends.
    WillPop fn() {
        return [this](QVariant) -> QCoro::Task<bool> {
            ++asked;
            // The coroutine keeps its own share of the completer. After the suspension it touches
            // neither this nor the lambda's capture, which may be gone by then.
            auto a = answer;
            co_return co_await *a;
        };
    }
};

} // namespace

TEST(Navigator, NamedRoutesPushPopReplaceAndPageNotFound) {
    test::KitWindow w;
    w.navigator->addRoute(QStringLiteral("/a"),
                          [](const QVariant &arg, QWidget *p) { return labelPage(arg.toString(), p); });
    // The second argument travels as a QVariant to the builder registered above, which turns it
    // into the label's text and object name.
    auto result = w.navigator->pushNamed(QStringLiteral("/a"), QStringLiteral("first"));
    EXPECT_EQ(w.content->currentWidget()->objectName(), QStringLiteral("first"));
    // An unregistered name still pushes a route: the stack is now "/", "/a" and the not-found
    // page.
    w.navigator->pushNamed(QStringLiteral("/missing"));
    EXPECT_EQ(w.content->currentWidget()->objectName(), QStringLiteral("PageNotFound"));
    EXPECT_TRUE(w.content->currentWidget()->findChild<QLabel *>()->text().contains(QStringLiteral("not found")));
    // The not-found page on top is the one replaced, so the count stays at three and the first
    // "/a" is left untouched below.
    w.navigator->pushReplacementNamed(QStringLiteral("/a"), QStringLiteral("second"));
    EXPECT_EQ(w.navigator->routeNames(), (QStringList{"/", "/a", "/a"}));
    // Pops from the top until the predicate accepts a route. Both "/a" routes go, and removing the
    // lower one completes the result kept from the first push.
    w.navigator->popUntil([](Route *r) { return r->name() == QStringLiteral("/"); });
    EXPECT_EQ(w.navigator->routeNames(), QStringList{"/"});
    EXPECT_TRUE(result.isCompleted());
    EXPECT_FALSE(w.navigator->pop()); // the last page stays
}

TEST(Navigator, EscapeClosesTheTopPopupAndLocalHistoryFirst) {
    test::KitWindow w;
    auto outer = w.navigator->push(plainDialog(QStringLiteral("outer")));
    auto *inner = plainDialog(QStringLiteral("inner"));
    auto innerResult = w.navigator->push(inner);
    bool menuClosed = false;
    // A local history entry belongs to the route and is undone before the route itself closes. It
    // takes the first Escape, so three presses are needed below: one for the entry, one for inner,
    // one for outer.
    inner->addLocalHistoryEntry([&] { menuClosed = true; });

    w.key(Qt::Key_Escape);
    EXPECT_TRUE(menuClosed);
    EXPECT_FALSE(innerResult.isCompleted());
    w.key(Qt::Key_Escape);
    EXPECT_TRUE(innerResult.isCompleted());
    EXPECT_FALSE(outer.isCompleted());
    w.key(Qt::Key_Escape);
    EXPECT_TRUE(outer.isCompleted());
    // Escape closes without a value, so the result completes with an invalid QVariant.
    EXPECT_FALSE(outer.value().isValid());
}

TEST(Navigator, BarrierPressClosesAndContentPressDoesNot) {
    test::KitWindow w;
    auto *route = plainDialog(QStringLiteral("dialog"));
    auto result = w.navigator->push(route);
    const QRect content = route->content()->geometry();
    w.click(content.center());
    EXPECT_FALSE(result.isCompleted());
    // The dialog is centred, so a point this near the window's corner lies outside its content and
    // hits the barrier.
    w.click(QPoint(5, 5));
    EXPECT_TRUE(result.isCompleted());
    // Without popups the overlay lets the pointer through.
    EXPECT_TRUE(w.layer->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// A closed popup marked as large is hidden at once and deleted a turn later, without being
// styled again on its way out of the window (a task window's tree takes over 10 ms for that).
TEST(Navigator, AClosedLargePopupGoesWithoutBeingStyledAgain) {
    test::KitWindow w;
    // With a style sheet on the window, Qt restyles widgets that move between parents. That gives
    // the StyleChange count below something to catch.
    w.setStyleSheet(QStringLiteral("QLabel { color: #123456; }"));
    auto *route = new PopupRoute(
            [](QWidget *parent) {
                // The mark goes on the widget the builder is given as parent, before the page
                // exists.
                OverlayHost::keepInLayerUntilDeleted(parent);
                return labelPage(QStringLiteral("dialog"), parent);
            },
            PopupRoute::centered(), QStringLiteral("dialog"));
    auto result = w.navigator->push(route);
    // Lets the first show and styling finish before the filter goes in, so that they are not
    // counted.
    spin();
    QPointer<QWidget> page = w.findChild<QLabel *>(QStringLiteral("dialog"));
    ASSERT_TRUE(page && page->isVisible());
    // Climbs from the label to the ancestor that is a direct child of the layer, since that whole
    // subtree is what gets hidden and later deleted.
    QPointer<QWidget> popup = page->parentWidget();
    while (popup && popup->parentWidget() != w.layer) popup = popup->parentWidget();
    ASSERT_TRUE(popup);
    struct Restyled : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::StyleChange) ++count;
            // Returning false lets the event go on to the page; the filter just counts.
            return false;
        }
    } restyled;
    page->installEventFilter(&restyled);
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(result.isCompleted());
    // Hidden in the same turn as the key press, yet still alive: the pointer becomes null after
    // the deferred deletion below.
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(restyled.count, 0);
    EXPECT_TRUE(w.layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    spin();
    // processEvents() leaves deferred deletions alone when no event loop is running, so they are
    // delivered explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
}

// A page that goes (popped or replaced) is destroyed after the page shown in its place has
// painted: destroyed in the pass of posted events that paints, it held the window for both.
TEST(Navigator, APageThatGoesIsDestroyedAfterThePageInItsPlacePainted) {
    struct Painted : QWidget {
        QStringList *events = nullptr;
        void paintEvent(QPaintEvent *) override { *events << QStringLiteral("painted"); }
    };
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "popped");
        test::KitWindow w;
        QStringList events;
        // Both pages are made here without a parent, so that their event list is set before the
        // first paint. The builders ignore their argument and return them as they are.
        auto *below = new Painted;
        below->events = &events;
        auto *shown = new Painted;
        shown->events = &events;
        w.navigator->push(new PageRoute(QStringLiteral("/below"), [below](QWidget *) { return below; }));
        w.navigator->pushNamed(QStringLiteral("/missing"));
        spin();
        QPointer<QWidget> going = w.content->currentWidget();
        ASSERT_TRUE(going);
        QObject::connect(going, &QObject::destroyed, [&events] { events << QStringLiteral("destroyed"); });
        // Drops the paints from the set-up; otherwise an old "painted" would satisfy the order
        // check.
        events.clear();
        // Closed from an event of the running loop, as a click closes it.
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            if (replace)
                w.navigator->pushReplacement(
                        new PageRoute(QStringLiteral("/shown"), [shown](QWidget *) { return shown; }));
            else w.navigator->pop();
            EXPECT_FALSE(going->isVisible());
        });
        // Queued, so the loop ends on a later turn, once the page's destruction has run through.
        QObject::connect(going, &QObject::destroyed, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        // An upper limit: if the page is never destroyed, the loop still ends and the isNull()
        // check fails instead of the test hanging.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_TRUE(going.isNull());
        const qsizetype painted = events.indexOf(QStringLiteral("painted"));
        // indexOf() gives -1 for a missing entry. Without this check, a run that never painted
        // would pass the next line, since "destroyed" at 0 is greater than -1.
        EXPECT_GE(painted, 0);
        EXPECT_GT(events.indexOf(QStringLiteral("destroyed")), painted);
        // In the popped case no route ever received this widget, so it is still the test's to
        // delete. In the replaced case it went to the navigator through the builder.
        if (!replace) delete shown;
    }
}

TEST(Navigator, GuardedRouteAsksOnceAndClosesWhenApproved) {
    test::KitWindow w;
    PendingAnswer will;
    auto *route = plainDialog(QStringLiteral("guarded"));
    route->onWillPop = will.fn();
    auto result = w.navigator->push(route);
    // Escape only starts the question here. The route stays open, with confirming() true, until
    // the completer is answered.
    w.key(Qt::Key_Escape);
    spin();
    w.click(QPoint(5, 5)); // a second request while the question is pending is ignored
    spin();
    EXPECT_EQ(will.asked, 1);
    EXPECT_TRUE(route->confirming());
    // Completing resumes the waiting coroutine, and the close follows from it; spin() gives both
    // their turns.
    will.answer->complete(true);
    spin();
    EXPECT_TRUE(result.isCompleted());
}

TEST(Navigator, GuardedRouteStaysWhenRefusedOrCovered) {
    test::KitWindow w;
    PendingAnswer will;
    auto *route = plainDialog(QStringLiteral("guarded"));
    route->onWillPop = will.fn();
    auto result = w.navigator->push(route);
    // On a guarded route pop() asks first, so the dialog is still on the stack when the cover is
    // pushed.
    w.navigator->pop();
    spin();
    // Another dialog covers the guarded one before the answer arrives.
    auto cover = w.navigator->push(plainDialog(QStringLiteral("cover")));
    // An approval counts only while its route is on top. Here it closes neither the guarded dialog
    // nor the cover, but it does end the confirming state.
    will.answer->complete(true);
    spin();
    EXPECT_FALSE(result.isCompleted());
    EXPECT_FALSE(cover.isCompleted());
    EXPECT_FALSE(route->confirming());

    PendingAnswer refuse;
    auto *second = plainDialog(QStringLiteral("second"));
    second->onWillPop = refuse.fn();
    auto secondResult = w.navigator->push(second);
    w.navigator->pop();
    spin();
    refuse.answer->complete(false);
    spin();
    EXPECT_FALSE(secondResult.isCompleted());
    EXPECT_FALSE(second->confirming());
}

TEST(Navigator, DismissPopupsBeforeNavigation) {
    test::KitWindow w;
    // With no popups open there is nothing to refuse, so the answer is true.
    EXPECT_TRUE(test::waitFor(dismissPopupRoutesForNavigation(w.navigator)));

    auto a = w.navigator->push(plainDialog(QStringLiteral("a")));
    auto b = w.navigator->push(plainDialog(QStringLiteral("b")));
    EXPECT_TRUE(test::waitFor(dismissPopupRoutesForNavigation(w.navigator)));
    EXPECT_TRUE(a.isCompleted());
    EXPECT_TRUE(b.isCompleted());

    auto *guarded = plainDialog(QStringLiteral("guarded"));
    // Answers false without suspending, so no completer is needed. One refusal makes the whole
    // dismissal report false and leaves the popup open and no longer confirming.
    guarded->onWillPop = [](QVariant) -> QCoro::Task<bool> { co_return false; };
    auto g = w.navigator->push(guarded);
    EXPECT_FALSE(test::waitFor(dismissPopupRoutesForNavigation(w.navigator)));
    EXPECT_FALSE(g.isCompleted());
    EXPECT_FALSE(guarded->confirming());
}

TEST(Navigator, ObserversHearPushAndPop) {
    test::KitWindow w;
    struct Log : NavigatorObserver {
        QStringList events;
        void didPush(Route *r, Route *) override { events << QStringLiteral("push ") + r->name(); }
        void didPop(Route *r, Route *) override { events << QStringLiteral("pop ") + r->name(); }
    } log;
    w.navigator->addObserver(&log);
    w.navigator->push(plainDialog(QStringLiteral("d")));
    w.navigator->pop();
    // The navigator was given the address of log, which is destroyed before w because it is
    // declared later. Taking it off here keeps the window's teardown from calling a dead observer.
    w.navigator->removeObserver(&log);
    EXPECT_EQ(log.events, (QStringList{"push d", "pop d"}));
}
