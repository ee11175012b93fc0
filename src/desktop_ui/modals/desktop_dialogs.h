#pragma once

// The desktop's modal frames: alerts half the window wide, the large properties dialog of detail
// views, and the property-picker dialog with its header. Each is a popup route on the root
// navigator (a dimmed barrier that closes it on a click, Escape closes it too); sizes follow the
// window while it is open.

#include "screens/widgets/kit/completer.h"

#include <QCoroTask>
#include <QMargins>
#include <QSizeF>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

namespace vel::kit {

class PopupRoute;

// ---- geometry -------------------------------------------------------------------------------

// An alert is exactly half the window wide.
double desktopAlertWidth(QSizeF window);

struct DialogSize {
    double width = 0;
    std::optional<double> height; // none: the height follows the content
};

// The properties dialog: width = min(wanted or 760, window - horizontal insets); height = none
// with fitContent, else min(wanted or 920, window - vertical insets). Never below zero.
DialogSize desktopPropertiesDialogSize(QSizeF window, std::optional<QSizeF> desktopSize, bool fitContent,
                                       QMargins insets);

struct PickerDialogGeometry {
    double width = 0;
    double heightLimit = 0;
    std::optional<double> fixedHeight; // none when the height follows the content
    bool halfWidthFrame = false;       // built inside an alert frame (shrinkWrap alone)
};
PickerDialogGeometry desktopPropertyPickerDialogGeometry(QSizeF window, bool expanded, bool shrinkWrap, bool fitContent,
                                                         double keyboardInset = 0);

// ---- picker scope ---------------------------------------------------------------------------

// Tells content that it is shown inside a desktop picker frame, and whether the frame shows a
// title already (the content then draws no title of its own).
struct DesktopPropertyPickerScope {
    static void mark(QWidget *frame, bool showsTitle);
    static bool isActive(const QWidget *widget);
    static bool showsTitle(const QWidget *widget);
};

// ---- frames ---------------------------------------------------------------------------------

// A rounded dialog surface holding one content widget (clipped to the corners).
//
// A scroll area inside the content moves its pixels by copying them in the window's backing store,
// and that copy knows nothing of the frame's rounded mask: the corners' pixels, which belong to
// what lies under the frame, would be dragged along the frame's sides. Four empty guards, one on
// each corner and above the content, keep the corners out of every such copy: whatever a scroll
// moves over them is painted again, clipped to the mask.
class DialogFrame : public QWidget {
    Q_OBJECT
public:
    DialogFrame(QWidget *content, double radius, std::optional<QColor> background = {}, QWidget *parent = nullptr);
    QWidget *content() const { return _content; }
    // Puts the content in the frame: made with the frame as its parent, nothing moves; made
    // elsewhere, it is moved here.
    void setContent(QWidget *content);
    double radius() const { return _radius; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *e) override;

private:
    void placeCornerGuards();

    QWidget *_content;
    QWidget *_cornerGuards[4] = {};
    double _radius;
    std::optional<QColor> _background;
};

using ContentFactory = std::function<QWidget *(QWidget *parent)>;
using WillPop = std::function<QCoro::Task<bool>(QVariant)>;

// Removes the keyboard focus, then opens a DesktopPropertiesDialog over the window.
Completer<QVariant> showDesktopPropertiesDialog(QWidget *context, ContentFactory content, bool fitContent = false,
                                                std::optional<QSizeF> desktopSize = {},
                                                QMargins insets = {24, 24, 24, 24}, WillPop onWillPop = {});

struct PickerDialogOptions {
    QString title;
    bool expanded = false;
    bool shrinkWrap = false;
    bool fitContent = false;
    WillPop onWillPop;
};
// The property-picker dialog: a header (title and a close button) and the content.
Completer<QVariant> showDesktopPropertyPickerDialog(QWidget *context, ContentFactory content,
                                                    PickerDialogOptions options);

// An alert frame half the window wide; the content factory gets the width.
Completer<QVariant> showDesktopAlertDialog(QWidget *context,
                                           std::function<QWidget *(QWidget *parent, double width)> content,
                                           bool barrierDismissible = true, std::optional<QColor> barrierColor = {});

// A form dialog: min(width, window - 48) wide, as high as its content up to window - 48, on a
// rounded surface of that radius, centred. A guard, when given, is asked before every close.
QSizeF desktopFormFrameSize(QSizeF window, double width, double contentHeight);
Completer<QVariant> showDesktopFormFrame(QWidget *context, ContentFactory content, double width, double radius,
                                         WillPop onWillPop = {});

} // namespace vel::kit
