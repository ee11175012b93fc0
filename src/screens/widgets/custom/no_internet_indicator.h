#pragma once

// The toolbar icon that shows while the server cannot be reached, with its explanation: a press
// opens a popover whose arrow points at the icon; closing the popover (its cross, a press
// anywhere, Escape or back, another menu opening) also hides the icon until the holder shows it
// again after its cool-down.

#include <QPointer>
#include <QRectF>
#include <QMargins>
#include <QSizeF>
#include <QWidget>
#include <memory>

namespace vel {
class NoInternetCubit;
}

namespace vel::kit {

struct NoInternetPopoverGeometry {
    QRectF rect; // width and top-left; the height is the content's, up to maxHeight
    double maxHeight = 0;
    double arrowOffset = 0; // from the popover's left edge to the icon's centre
};
// Where the popover sits for an icon in an overlay of that size with that safe-area padding.
NoInternetPopoverGeometry noInternetPopoverGeometry(QSizeF overlay, QMargins safe, QRectF icon);
// Where the arrow's tip is drawn: 20 .. width - 20 (20 on a popover narrower than 40).
double noInternetArrowX(double arrowOffset, double width);

class NoInternetIndicator : public QWidget {
    Q_OBJECT
public:
    explicit NoInternetIndicator(NoInternetCubit &holder, QWidget *parent = nullptr);
    ~NoInternetIndicator() override;
    bool isPopoverOpen() const { return !_popover.isNull(); }
    QWidget *popover() const { return _popover; }
    QSize sizeHint() const override;
    // Opens the popover when closed, dismisses it when open.
    void toggle();
    // Closes the popover and tells the holder to hide the icon (with the cool-down).
    void dismiss();

Q_SIGNALS:
    // A press on the icon (after it toggled the popover).
    void clicked();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void hideEvent(QHideEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void removeOverlay();
    // Puts the open popover under the icon again (after the window changed its size).
    void placePopover();
    NoInternetCubit &_holder;
    QPointer<QWidget> _popover;
    std::shared_ptr<std::function<void()>> _registry;
    int _historyId = 0;
    QPointer<QObject> _historyRoute;
    QPointer<QWidget> _host;
};

} // namespace vel::kit
