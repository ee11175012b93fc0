#pragma once

// A window laid out like the root view: content (a root navigator's stack) under an overlay
// layer that is an overlay host. Kit views are shown in it and driven with real events.

#include "screens/widgets/kit/control_style.h"
#include "screens/widgets/kit/motion.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/overlay_host.h"

#include <QApplication>
#include <QStackedWidget>
#include <QTest>
#include <QWidget>

namespace vel::test {

class KitWindow : public QWidget {
public:
    explicit KitWindow(QSize size = QSize(1280, 720)) {
        kit::installControlStyle();
        setAttribute(Qt::WA_DontShowOnScreen, false);
        content = new QStackedWidget(this);
        layer = new QWidget(this);
        layer->setObjectName(QStringLiteral("RootOverlay"));
        layer->setAttribute(Qt::WA_NoSystemBackground);
        host = kit::OverlayHost::attach(layer);
        navigator = new kit::Navigator(content, this);
        navigator->setRoot();
        page = new QWidget();
        page->setObjectName(QStringLiteral("HomePage"));
        navigator->push(new kit::PageRoute(QStringLiteral("/"), [this](QWidget *) { return page; }));
        resize(size);
        show();
        activateWindow();
        (void)QTest::qWaitForWindowExposed(this);
        (void)QTest::qWaitForWindowActive(this);
    }
    void resizeEvent(QResizeEvent *) override {
        content->setGeometry(rect());
        layer->setGeometry(rect());
        layer->raise();
    }
    // The widget that takes a press at a point of the window (what a real click would reach).
    QWidget *widgetAt(QPoint p) const { return childAt(p) ? childAt(p) : const_cast<KitWindow *>(this); }
    void click(QPoint p, Qt::MouseButton button = Qt::LeftButton) {
        QWidget *w = widgetAt(p);
        QTest::mouseClick(w, button, Qt::NoModifier, w->mapFrom(this, p));
    }
    void press(QPoint p) {
        QWidget *w = widgetAt(p);
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, w->mapFrom(this, p));
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, w->mapFrom(this, p));
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget *f = focusWidget() ? focusWidget() : this;
        QTest::keyClick(f, k, m);
    }

    kit::ScopedReducedMotion reduced{true};
    QStackedWidget *content;
    QWidget *layer;
    kit::OverlayHost *host;
    kit::Navigator *navigator;
    QWidget *page;
};

} // namespace vel::test
