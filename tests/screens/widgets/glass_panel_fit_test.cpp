// A glass panel as tall as its content shows no scroll bar, and content shorter than the panel
// keeps its own height at the top instead of being stretched.
#include "screens/support/kit_window.h"
#include "screens/widgets/overlays/glass_menu.h"

#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace vel::test {
namespace glass_panel_fit_test {
namespace {

QWidget *fixedContent(int height) {
    auto *c = new QWidget;
    c->setObjectName(QStringLiteral("FreeContent"));
    c->setMinimumHeight(height);
    c->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    c->resize(200, height);
    return c;
}

TEST(GlassPanelFit, ContentAsTallAsThePanelHasNoScrollBarAndShortContentIsNotStretched) {
    KitWindow w;
    auto *fitting = new kit::GlassContentPanel(fixedContent(120), 24, w.page);
    fitting->setGeometry(10, 10, 240, 120);
    fitting->show();
    auto *shorter = new kit::GlassContentPanel(fixedContent(60), 24, w.page);
    shorter->setGeometry(300, 10, 240, 200);
    shorter->show();
    QCoreApplication::processEvents();
    auto *scroll = fitting->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->geometry(), fitting->rect());
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    QWidget *free = shorter->findChild<QWidget *>(QStringLiteral("FreeContent"));
    ASSERT_NE(free, nullptr);
    EXPECT_EQ(free->height(), 60) << "free content keeps its height";
    EXPECT_EQ(free->mapTo(shorter, QPoint(0, 0)).y(), 0) << "at the top of the panel";
}

} // namespace
} // namespace glass_panel_fit_test
} // namespace vel::test
