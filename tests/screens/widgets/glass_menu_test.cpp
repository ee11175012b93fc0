// Overlay menus: one at a time, closed by Escape, a press outside or a choice, each callback once.
#include "desktop_ui/menus/desktop_dropdown.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/overlays/glass_menu.h"

#include <QLinearGradient>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::kit;

namespace {

// Each entry carries its own index as its value, so a test can tell from the selected value which
// row was clicked.
std::vector<MenuActionEntry> entries(int n) {
    std::vector<MenuActionEntry> out;
    for (int i = 0; i < n; ++i) {
        MenuActionEntry e;
        e.label = QStringLiteral("Entry %1").arg(i);
        e.iconAsset = QStringLiteral("assets/icons/copy.svg");
        e.value = i;
        out.push_back(e);
    }
    return out;
}

// Writes the callbacks into one log, so tests can check their order as well as their number. The
// returned functions capture this, so a Calls object is declared before the menus that use it and
// outlives them.
struct Calls {
    QStringList log;
    std::function<void(const QVariant &)> selected() {
        return [this](const QVariant &v) { log << QStringLiteral("selected %1").arg(v.toInt()); };
    }
    // The name is captured by value because the argument may be a temporary that is gone when the
    // menu closes.
    std::function<void()> hidden(const QString &name = QStringLiteral("hidden")) {
        return [this, name] { log << name; };
    }
};

const QRectF kAnchor(900, 100, 32, 32);

} // namespace

// The selection is reported first and the hiding second, each once, and both have happened by the
// time the click returns.
TEST(GlassMenu, ChoiceFiresSelectionThenHiddenOnce) {
    test::KitWindow w;
    Calls calls;
    GlassMenuOverlayController menu;
    menu.show(kAnchor, w.page, entries(3), calls.selected(), QSizeF(w.size()), 240, GlassMenuPlacement::below, 252,
              calls.hidden());
    ASSERT_TRUE(menu.isOpen());
    // The anchor ends at x 932 and y 132. The 240 wide panel lines up with its right edge, 932 -
    // 240 = 692, and starts 8 pixels below it at 140.
    EXPECT_EQ(menu.view()->panelRect(), QRect(692, 140, 240, 142));
    EXPECT_TRUE(GlassMenuOverlayRegistry::menuIsOpened());
    auto *dropdown = qobject_cast<DesktopDropdown *>(menu.view()->panel());
    ASSERT_TRUE(dropdown);
    auto rows = dropdown->rows();
    ASSERT_EQ(rows.size(), 3u);
    // The click helper takes window coordinates, so the row's centre is mapped up to the window.
    const QPoint rowCenter = rows[1]->mapTo(&w, rows[1]->rect().center());
    w.click(rowCenter);
    EXPECT_EQ(calls.log, (QStringList{"selected 1", "hidden"}));
    EXPECT_FALSE(menu.isOpen());
    EXPECT_FALSE(GlassMenuOverlayRegistry::menuIsOpened());
    menu.hide(); // closed: nothing happens
    EXPECT_EQ(calls.log.size(), 2);
}

TEST(GlassMenu, EscapeAndOutsidePressFireOnlyHidden) {
    test::KitWindow w;
    auto *button = new QPushButton(QStringLiteral("under"), w.page);
    // Well away from the anchor and the panel. Its centre is (160, 520), the point that is clicked
    // later to close the menu.
    button->setGeometry(100, 500, 120, 40);
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    Calls calls;
    GlassMenuOverlayController menu;
    menu.show(kAnchor, w.page, entries(3), calls.selected(), QSizeF(w.size()), 240, GlassMenuPlacement::below, 252,
              calls.hidden());
    w.key(Qt::Key_Escape);
    EXPECT_EQ(calls.log, QStringList{"hidden"});

    // The same controller is used again after a close, so closing must leave it ready for another
    // show.
    menu.show(kAnchor, w.page, entries(3), calls.selected(), QSizeF(w.size()), 240, GlassMenuPlacement::below, 252,
              calls.hidden());
    // A press on the anchor keeps the menu: the anchor toggles it itself.
    w.click(kAnchor.center().toPoint());
    EXPECT_TRUE(menu.isOpen());
    // A press elsewhere closes it and still reaches the control underneath.
    w.click(QPoint(160, 520));
    EXPECT_FALSE(menu.isOpen());
    EXPECT_EQ(clicks, 1);
    // One entry for Escape and one for the press outside. The press on the anchor added none, and
    // no selection was logged.
    EXPECT_EQ(calls.log, (QStringList{"hidden", "hidden"}));
}

TEST(GlassMenu, ShowingOneClosesTheOthers) {
    test::KitWindow w;
    Calls calls;
    GlassMenuOverlayController first, second;
    first.show(kAnchor, w.page, entries(2), calls.selected(), QSizeF(w.size()), 240, GlassMenuPlacement::below, 252,
               calls.hidden(QStringLiteral("first hidden")));
    second.show(QRectF(300, 300, 20, 20), w.page, entries(2), calls.selected(), QSizeF(w.size()), 240,
                GlassMenuPlacement::below, 252, calls.hidden(QStringLiteral("second hidden")));
    EXPECT_FALSE(first.isOpen());
    EXPECT_TRUE(second.isOpen());
    // The first menu's callback runs when it is pushed aside, while the second has not been hidden
    // yet.
    EXPECT_EQ(calls.log, QStringList{"first hidden"});
    EXPECT_EQ(GlassMenuOverlayRegistry::count(), 1);
    // An empty list closes every menu and shows nothing.
    first.show(kAnchor, w.page, {}, calls.selected(), QSizeF(w.size()), 240, GlassMenuPlacement::below);
    EXPECT_FALSE(second.isOpen());
    EXPECT_FALSE(GlassMenuOverlayRegistry::menuIsOpened());
}

// The entries need more than 252 pixels, so the panel stops at that height and the content is left
// taller than it.
TEST(GlassMenu, TenEntriesScrollInside252) {
    test::KitWindow w;
    auto result = showGlassMenu(kAnchor, w.page, entries(10), 240);
    auto *view = w.layer->findChild<MenuOverlayView *>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->panelRect().height(), 252);
    auto *dropdown = qobject_cast<DesktopDropdown *>(view->panel());
    EXPECT_GT(dropdown->contentHeight(), 252);
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(result.isCompleted());
    // Escape still completes the result, with an invalid QVariant, so code waiting for a choice is
    // released and can tell that none was made.
    EXPECT_FALSE(result.value().isValid());
}

TEST(GlassMenu, DisabledEntryHasNoActionAndIsDimmed) {
    test::KitWindow w;
    auto list = entries(2);
    list[0].enabled = false;
    auto result = DesktopDropdown::showAt(kAnchor, w.page, list, 240);
    auto *dropdown = w.layer->findChild<DesktopDropdown *>();
    ASSERT_TRUE(dropdown);
    auto rows = dropdown->rows();
    EXPECT_FALSE(rows[0]->isEnabledRow());
    EXPECT_EQ(rows[0]->opacityFactor(), 0.5);
    w.click(rows[0]->mapTo(&w, rows[0]->rect().center()));
    // A click on the disabled row neither chooses nor closes: the result stays open and the next
    // row can still be picked.
    EXPECT_FALSE(result.isCompleted());
    w.click(rows[1]->mapTo(&w, rows[1]->rect().center()));
    ASSERT_TRUE(result.isCompleted());
    EXPECT_EQ(result.value().toInt(), 1);
}

// The content gets a close function that carries the result. The first call completes the result
// and closes the panel.
TEST(GlassMenu, GlassContentPanelClosesWithItsResultOnce) {
    test::KitWindow w;
    std::function<void(QVariant)> closeFn;
    auto result = showGlassContent(
            QRectF(100, 100, 300, 50),
            [&](QWidget *parent, std::function<void(QVariant)> close) {
                closeFn = close;
                return new QWidget(parent);
            },
            w.page, 152, 300, GlassMenuRevealStyle::down, 0);
    auto *view = w.layer->findChild<MenuOverlayView *>();
    ASSERT_TRUE(view);
    // The panel starts right at the anchor's lower edge, 100 + 50 = 150, and takes the width of
    // 300 and height of 152 passed in.
    EXPECT_EQ(view->panelRect(), QRect(100, 150, 300, 152));
    closeFn(QStringLiteral("picked"));
    // The test still holds the function after the panel has closed. A second call must neither
    // replace "picked" nor complete the result again.
    closeFn(QStringLiteral("again"));
    ASSERT_TRUE(result.isCompleted());
    EXPECT_EQ(result.value().toString(), QStringLiteral("picked"));
    EXPECT_FALSE(GlassMenuOverlayRegistry::menuIsOpened());
}

TEST(GlassMenu, TheContentPanelFrostsWhatLiesBeneathIt) {
    test::KitWindow w;
    // Sharp black and white stripes under the panel.
    auto *stripes = new QWidget(w.page);
    stripes->setGeometry(0, 0, 1280, 720);
    QPalette pal = stripes->palette();
    // An 8 pixel pattern repeated across the widget, about 4 black and 4 white. The stops at 0.49
    // and 0.5 nearly touch, which keeps the edge between them hard.
    QLinearGradient g(0, 0, 8, 0);
    g.setSpread(QGradient::RepeatSpread);
    g.setColorAt(0, Qt::black);
    g.setColorAt(0.49, Qt::black);
    g.setColorAt(0.5, Qt::white);
    g.setColorAt(1, Qt::white);
    pal.setBrush(QPalette::Window, QBrush(g));
    stripes->setPalette(pal);
    stripes->setAutoFillBackground(true);
    stripes->show();
    // The stripes are shown before the panel opens, so that there is something beneath the glass
    // to blur.
    w.show();
    QCoreApplication::processEvents();
    std::function<void(QVariant)> closeFn;
    auto result = showGlassContent(
            QRectF(100, 100, 300, 50),
            [&](QWidget *parent, std::function<void(QVariant)> close) {
                closeFn = close;
                // An empty widget with nothing to paint, so it adds no colours of its own to the
                // pixels measured below.
                auto *empty = new QWidget(parent);
                empty->setFixedHeight(10);
                return empty;
            },
            w.page, 200, 300, GlassMenuRevealStyle::down, 0);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    QTest::qWait(150); // the fade-in
    const QImage shot = w.grab().toImage();
    // Inside the panel, away from its border: the stripes must not come through sharp.
    int darkest = 255, lightest = 0;
    // The 200 pixels cross 25 repeats of the pattern. Bare stripes would range from 0 to 255;
    // behind the glass the spread has to stay under 40.
    for (int x = 150; x < 350; ++x) {
        const int v = qGray(shot.pixel(x, 280));
        darkest = std::min(darkest, v);
        lightest = std::max(lightest, v);
    }
    EXPECT_LT(lightest - darkest, 40) << "the stripes show through the glass (" << darkest << ".." << lightest << ")";
    // Closes the panel before the window goes, so it does not stay open in the registry that the
    // tests share.
    closeFn(QVariant());
}
