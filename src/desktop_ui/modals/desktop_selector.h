#pragma once

// The arrowed popover of the desktop pickers: a modal route with an invisible barrier, a bubble
// beside the control that opened it (its side decided by DesktopSelectorLayout) and a picker
// inside. The picker closes it with a result (closeRoute); a click outside closes it with none;
// when the control that opened it goes away, it goes too.

#include "desktop_ui/modals/desktop_selector_layout.h"
#include "screens/widgets/kit/completer.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

namespace vel::kit {

// The bubble: paints the body and arrow (macMenuBackground, a macMenuBorder outline, a shadow
// of the body) and holds the picker at the body's place.
class BaseDesktopSelector : public QWidget {
    Q_OBJECT
public:
    BaseDesktopSelector(QWidget *anchor, QWidget *content, DesktopSelectorSide preferredSide, double width,
                        QWidget *parent = nullptr);
    // Places the bubble for a layer of that size; its geometry in layer coordinates.
    QRect place(QSize layer);
    const DesktopSelectorLayout::Result &result() const { return _result; }
    DesktopSelectorSide side() const { return _result.side; }
    QWidget *content() const { return _content; }
    bool anchorGone() const { return _anchor.isNull(); }
    // The free margin around the window edges.
    static constexpr double kInset = 8;
    // Set (true) on a window shown inside the main window, such as the task window: a bubble
    // opened from a control in it keeps the same margin from its top and bottom edges.
    static constexpr const char *kWindowBoundsProperty = "desktopSelectorWindow";

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;

private:
    QPointer<QWidget> _anchor;
    QRectF _lastAnchorRect;
    QWidget *_content;
    DesktopSelectorSide _preferred;
    double _width;
    DesktopSelectorLayout _layout;
    DesktopSelectorLayout::Result _result{};
    QPointF _origin; // the widget's top-left in layer coordinates
};

using SelectorContent = std::function<QWidget *(QWidget *parent)>;

// Opens the selector beside context; the result is the value the picker closed it with. When
// `escaped` is given, it turns true when the user left with Escape (a cancel, never a dismissal
// that keeps a draft).
Completer<QVariant> showBaseDesktopSelector(QWidget *context, SelectorContent child,
                                            DesktopSelectorSide preferredSide = DesktopSelectorSide::left,
                                            bool scrollContent = true, double width = 375,
                                            std::shared_ptr<bool> escaped = nullptr);

} // namespace vel::kit
