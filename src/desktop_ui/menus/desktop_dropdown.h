#pragma once

// Desktop pop-up menus: their placement, their look (DesktopMenuSurface) and their rows.
// Two ways to show one: DesktopDropdown::show, a modal menu with an invisible barrier at a point;
// and DesktopDropdown::showAt / DesktopDropdownButton, a non-modal overlay menu of entries next
// to an anchor rectangle. Menus keep 12 from the window edges and are pushed back inside instead
// of flipping.

#include "screens/widgets/kit/completer.h"
#include "screens/widgets/overlays/glass_menu.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QMargins>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <limits>
#include <optional>

class QKeyEvent;
class QVariantAnimation;
class QScrollArea;
class QVBoxLayout;

namespace vel::kit {

namespace dropdown {
inline constexpr double kRowHeight = 42;
inline constexpr double kPadding = 8;
inline constexpr double kMargin = 12;
inline constexpr double kModalMaxWidth = 360;
} // namespace dropdown

// The shared look of desktop menus and floating bars: radius 10, macMenuBackground, a 1-pixel
// macMenuBorder, a macMenuShadow at 14 % 6 below with blur 10. The child fills it.
class DesktopMenuSurface : public QWidget {
    Q_OBJECT
public:
    explicit DesktopMenuSurface(QWidget *child = nullptr, QWidget *parent = nullptr);
    void setChild(QWidget *child);
    QWidget *child() const { return _child; }
    // The room the shadow needs around the surface inside this widget.
    static QMargins shadowMargins() { return {8, 4, 8, 14}; }
    // A floating surface keeps the shadow room inside its widget (menus on the overlay layer).
    void setFloating(bool floating);
    QMargins margins() const { return _floating ? shadowMargins() : QMargins(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QWidget *_child = nullptr;
    bool _floating = false;
};

// One row of a desktop menu. A row that does something takes the keyboard focus: Up and Down move
// between the rows, Return, Enter and space choose as a click does. A screen reader hears a menu
// item, disabled when the row does nothing.
class DesktopDropdownItem : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        std::function<void()> onTap; // none: the row is disabled
        QString iconAsset;
        std::function<QWidget *(QWidget *)> icon;
        std::function<QWidget *(QWidget *)> trailing;
        std::optional<QColor> iconColor;
        std::optional<QColor> labelColor;
        bool keepIconColors = false;
        bool dimWhenDisabled = false;
        double fontSize = 14;
        QMargins padding{10, 0, 10, 0};
        int minHeight = 42;
        int iconSize = 20;
        int iconBoxWidth = 20;
        int gap = 12;
        int maxLines = 2;
    };
    explicit DesktopDropdownItem(Options options, QWidget *parent = nullptr);
    bool isEnabledRow() const { return bool(_o.onTap); }
    QString label() const { return _o.label; }
    const Options &options() const { return _o; }
    double opacityFactor() const { return !_o.onTap && _o.dimWhenDisabled ? 0.5 : 1.0; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;

private:
    Options _o;
    QWidget *_trailing = nullptr;
    QWidget *_iconView = nullptr;
    bool _hover = false;
    bool _pressed = false;
};

// The menu body: rows at their natural height in a scrolling area with padding, on the menu
// surface.
class DesktopDropdown : public DesktopMenuSurface {
    Q_OBJECT
public:
    explicit DesktopDropdown(std::vector<QWidget *> items, QMargins padding = {8, 8, 8, 8}, QWidget *parent = nullptr);
    std::vector<DesktopDropdownItem *> rows() const;
    QScrollArea *scrollArea() const { return _scroll; }
    int contentHeight() const;

    // The rectangle of an overlay menu of itemCount rows (overlay coordinates).
    static QRectF anchoredBounds(bool above, QRectF anchorRect, int itemCount, QSizeF overlaySize, double maxHeight,
                                 double width);
    // The width of a modal menu in a window of that width: width - 24, within 0..360.
    static double modalMenuWidth(double windowWidth);
    // The top-left of a modal menu: its right edge on the anchor's x, its top on the anchor's y,
    // pushed back 12 inside the window.
    static QPointF modalMenuPosition(QPointF anchor, QSizeF window, QSizeF menu);
    // The rows of a list of entries (42 high, icon 20, gap 12, two lines at most).
    static DesktopDropdown *fromEntries(const std::vector<MenuActionEntry> &entries,
                                        std::function<void(const QVariant &)> onSelect, QWidget *parent = nullptr);

    // A modal menu at anchor (overlay coordinates; the bottom-right of anchorWidget when given,
    // else of context). itemsBuilder gets a close callback taking the result.
    using ItemsBuilder = std::function<std::vector<QWidget *>(QWidget *parent, std::function<void(QVariant)> close)>;
    static Completer<QVariant>
    show(QWidget *context, ItemsBuilder itemsBuilder, std::optional<QPointF> anchor = {},
         QWidget *anchorWidget = nullptr,
         std::function<bool(QKeyEvent *, std::function<void(QVariant)> close)> onMenuKeyEvent = {});
    // An overlay menu of entries right-aligned to anchorRect (overlay coordinates).
    static Completer<QVariant> showAt(QRectF anchorRect, QWidget *context, std::vector<MenuActionEntry> entries,
                                      double width);

private:
    QScrollArea *_scroll;
    QWidget *_list;
    QVBoxLayout *_layout;
};

// An icon button that opens an overlay menu below itself. Entries load when it opens; their
// values are callbacks run when chosen.
class DesktopDropdownButton : public QWidget {
    Q_OBJECT
public:
    using LoadEntries = std::function<QCoro::Task<std::vector<MenuActionEntry>>()>;
    DesktopDropdownButton(QString iconAsset, std::optional<QColor> iconColor, double menuWidth, LoadEntries loadEntries,
                          QWidget *parent = nullptr);
    bool isBusy() const { return _busy; }
    bool isMenuOpen() const { return _controller->isOpen(); }
    QSize sizeHint() const override { return {32, 32}; }
    // The click: loads the entries and opens, or closes an open menu.
    QCoro::Task<> handleTap();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    void setBusy(bool busy);
    QCoro::Task<> toggleMenu();
    QString _icon;
    std::optional<QColor> _iconColor;
    double _menuWidth;
    LoadEntries _load;
    MenuOverlayController *_controller;
    bool _busy = false;
};

// An entry value that is an action without arguments.
using MenuAction = std::function<void()>;

// The measures and the colour change of the side lists' menu rows (DesktopTaskMenuItem and the
// tasks column's filter rows).
namespace menu_item {
inline constexpr int kHeight = 36;
inline constexpr int kSide = 10;
inline constexpr int kIconBox = 32;
inline constexpr int kGap = 10;
inline constexpr int kChangeMs = 200;
// The colour t of the way from a to b; a transparent end takes the other end's hue, so a fill
// fades in instead of through black.
QColor mix(const QColor &a, const QColor &b, double t);
} // namespace menu_item

// One row of the desktop side lists (the calendar sidebar, the training sidebar): 36 high, 10 in
// from both sides, the icon centred in a 32 x 32 box, 10 further the label (14 px, one line cut
// with an ellipsis, semibold when emphasised) and, with a count above 0, the count (12 px) at the
// right end. Selected, the label takes the accent on the navigation selection fill; hovered, the
// hover fill; the fill and the label change colour over 200 ms. A screen reader hears one button,
// selected while selected; a click emits clicked().
class DesktopTaskMenuItem : public QAbstractButton {
    Q_OBJECT
public:
    // paintIcon draws the leading view into its 32 x 32 box; it is told whether the row is selected.
    using IconPainter = std::function<void(QPainter &, const QRectF &box, bool selected)>;
    DesktopTaskMenuItem(QString label, IconPainter icon, QWidget *parent = nullptr);
    // An SVG icon of that size, tinted iconPrimaryOrange500 when selected, else macNavigationIcon.
    static IconPainter tintedIcon(QString asset, int size = 24);

    // The label is the button's text (a change of the interface language swaps it in place).
    QString label() const { return text(); }
    void setLabel(const QString &label);
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    void setCount(std::optional<qint64> count);
    void setEmphasised(bool emphasised);
    void setIcon(IconPainter icon);

    // What a paint shows now (the fill is transparent when neither selected nor hovered).
    QColor labelColor() const;
    QColor fillColor() const;
    QString countText() const;
    QSize sizeHint() const override { return {240, 36}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    void moveTo(bool selected, bool hovered);
    QColor targetFill(bool selected, bool hovered) const;
    QColor targetLabel(bool selected) const;

    IconPainter _icon;
    std::optional<qint64> _count;
    bool _selected = false;
    bool _hovered = false;
    bool _emphasised = false;
    // The colours animate from the look at the last change towards the current state.
    QColor _fromFill, _fromLabel;
    double _t = 1;
    QVariantAnimation *_animation = nullptr;
};

} // namespace vel::kit

Q_DECLARE_METATYPE(vel::kit::MenuAction)
