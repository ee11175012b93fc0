#pragma once

// Popup menus and popup panels next to the control that opened them. At most one is open: every
// open menu or popover registers a close callback with GlassMenuOverlayRegistry, and showing a
// menu closes all the others first. Overlay menus do not block the window: a press, a drag or a
// wheel turn outside the menu and its anchor closes it and still reaches what lies underneath;
// Escape closes it; choosing an entry closes it and reports the entry's value.

#include "screens/widgets/kit/completer.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace vel::kit {

// One entry of a popup menu. The value is handed to the selection callback when it is chosen.
struct MenuActionEntry {
    bool enabled = true;
    bool dimWhenDisabled = true;
    QString iconAsset;
    std::optional<QColor> iconColor;
    std::function<QWidget *(QWidget *parent)> leading; // replaces the SVG icon
    QString label;
    std::optional<QColor> textColor; // also the icon's tint without iconColor
    std::function<QWidget *(QWidget *parent)> trailing;
    QVariant value;
};

// The app-wide register of open menus and popovers.
class GlassMenuOverlayRegistry {
public:
    using Callback = std::shared_ptr<std::function<void()>>;
    static void registerCallback(const Callback &cb);
    static void unregisterCallback(const Callback &cb);
    // Calls every registered callback in registration order, over a copy taken first.
    static void hideAll();
    static bool menuIsOpened();
    static int count();
};

enum class GlassMenuPlacement { above, below };
enum class GlassMenuRevealStyle { corner, down };

// The view an overlay menu shows: it covers the layer, shows its panel at bounds, closes on a
// pointer outside the panel and the anchor and on Escape. Pointer events are never consumed.
class MenuOverlayView : public QWidget {
    Q_OBJECT
public:
    MenuOverlayView(QRectF anchor, QRectF bounds, Qt::Alignment alignment, QWidget *panel,
                    std::function<void()> onDismiss, QWidget *parent = nullptr);
    ~MenuOverlayView() override;
    QWidget *panel() const { return _panel; }
    // The panel's body (without the shadow room of a menu surface), in layer coordinates.
    QRect panelRect() const;
    QRegion hitRegion() const;
    QRectF bounds() const { return _bounds; }
    void setOpacity(double opacity);
    double opacity() const { return _opacity; }
    // The panel is as high as its content wants, at most the bounds, and follows it when it
    // grows or shrinks; it keeps to the anchor's side of its bounds.
    void setFitsContent(bool fits);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    bool _fits = false;
    QRectF _anchor;
    QRectF _bounds;
    Qt::Alignment _alignment;
    QPointer<QWidget> _panel;
    QRect _body;
    std::function<void()> _onDismiss;
    double _opacity = 1;
};

// Shows one menu at a time in the overlay nearest to a widget and reports the choice.
class MenuOverlayController : public QObject {
    Q_OBJECT
public:
    using SelectFn = std::function<void(const QVariant &)>;
    using Builder = std::function<MenuOverlayView *(SelectFn select)>;
    explicit MenuOverlayController(QObject *parent = nullptr);
    ~MenuOverlayController() override;

    // Closes every registered menu (this one's too), then shows the builder's view.
    void present(Builder builder, QWidget *context, int forwardMs, std::function<void()> onHidden,
                 std::function<void(const QVariant &)> onSelected, int reverseMs);
    // Closes the open menu: the selection callback (when a value was chosen) runs before the
    // hidden callback. Nothing happens when no menu is open.
    void hide(bool animated = true);
    void dispose() { hide(false); }
    bool isOpen() const { return !_entry.isNull(); }
    MenuOverlayView *view() const { return _entry; }

    // A desktop dropdown of entries below the anchor (bounds from DesktopDropdown::anchoredBounds).
    void showDropdown(QRectF anchorRect, QWidget *context, std::vector<MenuActionEntry> entries,
                      std::function<void()> onHidden, std::function<void(const QVariant &)> onSelected,
                      QSizeF overlaySize, double width, double maxHeight = std::numeric_limits<double>::infinity());

private:
    void removalStep(QPointer<MenuOverlayView> entry, std::function<void()> onHidden,
                     std::function<void(const QVariant &)> onSelected, std::optional<QVariant> chosen);
    QPointer<MenuOverlayView> _entry;
    QPointer<QVariantAnimation> _animation;
    std::function<void()> _onHidden;
    std::function<void(const QVariant &)> _onSelected;
    GlassMenuOverlayRegistry::Callback _registryCallback;
    std::optional<QVariant> _chosen;
    int _reverseMs = 0;
};

class GlassMenuOverlayController : public MenuOverlayController {
    Q_OBJECT
public:
    using MenuOverlayController::MenuOverlayController;
    void show(QRectF anchorRect, QWidget *context, std::vector<MenuActionEntry> entries,
              std::function<void(const QVariant &)> onSelected, QSizeF overlaySize, double width,
              GlassMenuPlacement placement, double maxHeight = std::numeric_limits<double>::infinity(),
              std::function<void()> onHidden = {});
};

// A menu of entries under the anchor (overlay coordinates): the chosen value, or an invalid
// QVariant when it closed without a choice (also at once when context has no overlay).
Completer<QVariant> showGlassMenu(QRectF anchorRect, QWidget *context, std::vector<MenuActionEntry> entries,
                                  double width);

// The bounds of a free content panel: height clamped to 68 .. layer - 24, right-aligned to the
// anchor, below it by verticalOffset, kept 12 inside the layer (width limited to the layer
// minus 24 on a layer too narrow for it).
QRectF glassContentBounds(QRectF anchorRect, QSizeF overlaySize, double height, double width, double verticalOffset);

// A frosted panel of free content. The builder gets the panel's parent and a close callback
// (which takes the result); the result arrives when the panel closed.
using GlassContentBuilder = std::function<QWidget *(QWidget *parent, std::function<void(QVariant)> close)>;
// With fitHeight the panel is only as high as its content, `height` at most.
Completer<QVariant> showGlassContent(QRectF anchorRect, GlassContentBuilder builder, QWidget *context, double height,
                                     double width, GlassMenuRevealStyle revealStyle = GlassMenuRevealStyle::corner,
                                     double verticalOffset = 12, bool fitHeight = false);

// The frosted content panel (radius 24): the blurred window beneath, the glass fill and border.
class GlassContentPanel : public QWidget {
    Q_OBJECT
public:
    explicit GlassContentPanel(QWidget *content, double radius = 24, QWidget *parent = nullptr);
    void grabBackdrop();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    double _radius;
    QImage _backdrop;
    QSize _grabbedSize; // the panel's size when the backdrop was taken
    QWidget *_scroll;
    QWidget *_holder = nullptr;
};

// A widget's rectangle in the coordinates of its window's overlay layer.
QRectF rectInOverlay(const QWidget *widget);

} // namespace vel::kit
