/*
 * Sizes desktop dialogs, builds their cards and pushes them as popup routes on the root navigator.
 * Each show function hands pushFrame two callbacks: a factory that makes the widget under a given
 * parent, and a layout that turns the layer size into a centred rectangle. The layouts take their
 * numbers from the size functions at the top and measure the content where its height is left
 * open. DialogFrame rounds the card and clips the content for the properties, picker and form
 * dialogs, which also release the focus first; the alert uses its content as the card.
 */
#include "desktop_ui/modals/desktop_dialogs.h"

#include "core/theme/theme_manager.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vel::kit {

double desktopAlertWidth(QSizeF window) { return window.width() / 2; }

// The wanted size, cut to what the insets leave: with insets of 24 all round, the default 760 x
// 920 becomes 652 x 752 in a window of 700 x 800. With fitContent the height stays unset, which
// tells the caller to measure the content.
DialogSize desktopPropertiesDialogSize(QSizeF window, std::optional<QSizeF> desktopSize, bool fitContent,
                                       QMargins insets) {
    const QSizeF wanted = desktopSize.value_or(QSizeF(760, 920));
    DialogSize out;
    out.width = std::min(wanted.width(), std::max(window.width() - insets.left() - insets.right(), 0.0));
    if (!fitContent)
        out.height = std::min(wanted.height(), std::max(window.height() - insets.top() - insets.bottom(), 0.0));
    return out;
}

PickerDialogGeometry desktopPropertyPickerDialogGeometry(QSizeF window, bool expanded, bool shrinkWrap, bool fitContent,
                                                         double keyboardInset) {
    const double W = window.width(), H = window.height();
    PickerDialogGeometry g;
    // Half the window is used just for the compact picker that shrinks to scrolling content;
    // expanded or fitContent turns it off.
    g.halfWidthFrame = shrinkWrap && !expanded && !fitContent;
    // At a height of 1000 the compact limit is min(700, 952) = 700 and the expanded one min(920,
    // 952) = 920. Below 160 the 48 margin is the tighter bound for the compact picker. With
    // fitContent the keyboard's height comes off as well.
    g.heightLimit = fitContent ? H - keyboardInset - 48 : std::min(expanded ? 920.0 : 0.7 * H, H - 48);
    // A window lower than the margins would give a negative limit.
    g.heightLimit = std::max(g.heightLimit, 0.0);
    g.width = std::min(expanded ? 760.0 : 480.0, std::max(W - 48, 0.0));
    // Replaces the 480 cap, so the frame may be wider than it: a window 1400 wide gives 700.
    if (g.halfWidthFrame) g.width = desktopAlertWidth(window);
    // With neither flag the dialog takes the whole limit whatever its content; otherwise the
    // height stays unset and heightLimit is just the ceiling for the measured height.
    if (!shrinkWrap && !fitContent) g.fixedHeight = g.heightLimit;
    return g;
}

// ---- scope ----------------------------------------------------------------------------------

void DesktopPropertyPickerScope::mark(QWidget *frame, bool showsTitle) {
    // The marks are dynamic properties, so any descendant can find them by walking up its parents
    // without knowing the frame's type.
    frame->setProperty("_vel_picker_scope", true);
    frame->setProperty("_vel_picker_shows_title", showsTitle);
}

bool DesktopPropertyPickerScope::isActive(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w->property("_vel_picker_scope").toBool()) return true;
    return false;
}

// The nearest marked ancestor decides, also when scopes are nested; outside a scope the answer is
// false.
bool DesktopPropertyPickerScope::showsTitle(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w->property("_vel_picker_scope").toBool()) return w->property("_vel_picker_shows_title").toBool();
    return false;
}

// ---- frame ----------------------------------------------------------------------------------

DialogFrame::DialogFrame(QWidget *content, double radius, std::optional<QColor> background, QWidget *parent)
    : QWidget(parent), _content(content), _radius(radius), _background(background) {
    setObjectName(QStringLiteral("DialogFrame"));
    setAttribute(Qt::WA_TranslucentBackground);
    if (_content) _content->setParent(this);
    // Made after the content is adopted, so they start above it in the stacking order. The frame
    // is their parent and deletes them.
    for (QWidget *&guard : _cornerGuards) {
        guard = new QWidget(this);
        guard->setObjectName(QStringLiteral("DialogFrameCornerGuard"));
        // Paints nothing and takes no input: it only has to lie above the content.
        guard->setAttribute(Qt::WA_TransparentForMouseEvents);
        guard->setAttribute(Qt::WA_NoSystemBackground);
        guard->setFocusPolicy(Qt::NoFocus);
    }
}

void DialogFrame::setContent(QWidget *content) {
    _content = content;
    if (!_content) return;
    // Content that its factory already built under the frame is not reparented.
    if (_content->parentWidget() != this) _content->setParent(this);
    // The frame may have had its last resize before the content came, so the content is sized here
    // and not left to resizeEvent.
    _content->setGeometry(rect());
    for (QWidget *guard : _cornerGuards) guard->raise();
}

void DialogFrame::placeCornerGuards() {
    // A square as large as the radius covers the curve. Radius 24 on a 760 x 920 frame gives 24 x
    // 24 squares at x 0 and 736, y 0 and 896. A frame smaller than the radius limits the side, and
    // a side of 0 hides the guards.
    const int side = std::min({int(std::ceil(std::max(_radius, 0.0))), width(), height()});
    const QPoint corners[4] = {{0, 0}, {width() - side, 0}, {0, height() - side}, {width() - side, height() - side}};
    for (int i = 0; i < 4; ++i) {
        _cornerGuards[i]->setGeometry(QRect(corners[i], QSize(side, side)));
        _cornerGuards[i]->setVisible(side > 0);
        _cornerGuards[i]->raise();
    }
}

void DialogFrame::resizeEvent(QResizeEvent *) {
    // Comes before the content check, so the guards follow the size of an empty frame too.
    placeCornerGuards();
    if (!_content) return;
    _content->setGeometry(rect());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), _radius, _radius);
    // Content is clipped to the rounded corners.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

bool DialogFrame::event(QEvent *e) {
    // A child added later would lie above the guards.
    if (e->type() == QEvent::ChildPolished) {
        auto *child = static_cast<QChildEvent *>(e)->child();
        // The guards are children as well; their own polishing is no reason to raise them again.
        const bool isGuard =
                std::find(std::begin(_cornerGuards), std::end(_cornerGuards), child) != std::end(_cornerGuards);
        if (child && child->isWidgetType() && !isGuard)
            for (QWidget *guard : _cornerGuards) guard->raise();
    }
    // The content asks for another size: whoever places the frame is told.
    if (e->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(e);
}

void DialogFrame::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), _radius, _radius);
    // Without a given background the surface colour is read at each paint and follows the look; a
    // given one stays fixed.
    p.fillPath(path, _background.value_or(surfaceColor()));
}

namespace {

void unfocus() { releaseFocusForPopup(); }

// Joins factory, layout and close handling into one route. When context has no root navigator, the
// result is already completed with an empty QVariant, so a waiting caller goes on as after a
// dialog closed without a value. An absent barrier colour keeps the route's default.
Completer<QVariant> pushFrame(QWidget *context, std::function<QWidget *(QWidget *)> frame, PopupRoute::Layout layout,
                              WillPop onWillPop, bool dismissible = true, std::optional<QColor> barrier = {},
                              const QString &name = QStringLiteral("dialog")) {
    Navigator *nav = Navigator::rootOf(context);
    if (!nav) {
        Completer<QVariant> none;
        none.complete(QVariant());
        return none;
    }
    auto *route = new PopupRoute(std::move(frame), std::move(layout), name);
    route->barrierDismissible = dismissible;
    if (barrier) route->barrierColor = *barrier;
    route->onWillPop = std::move(onWillPop);
    return nav->push(route);
}

// The height the content needs at this width. Wrapping text grows as the width shrinks, so the
// height-for-width answers of the widget and its layout come before the plain size hint, which
// ignores the width.
int contentHeight(QWidget *content, int width) {
    if (content->hasHeightForWidth()) return content->heightForWidth(width);
    if (content->layout() && content->layout()->hasHeightForWidth())
        return content->layout()->totalHeightForWidth(width);
    return content->sizeHint().height();
}

// A 480 x 560 card in a 1280 x 800 layer lands at (400, 120).
QRect centeredIn(QSize layer, QSize size) {
    return QRect(QPoint((layer.width() - size.width()) / 2, (layer.height() - size.height()) / 2), size);
}

// The scroll area of a shrink-wrapped picker asks for its content's whole size (at least the
// content's minimum), so the dialog grows with its content up to the dialog's own height limit
// and scrolls only beyond it. A plain scroll area caps its wish at a few dozen lines of text.
// The picker's content lies this far from the card's sides.
constexpr int kPickerBodyInset = 8;

class PickerContentScroll final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // contentHeight gets this hint through the layout of the picker's body, so a larger content
    // raises the dialog's measured height. The explicit minimum size counts too, because a
    // widget's hint may be smaller than it.
    QSize sizeHint() const override {
        const QWidget *w = widget();
        if (!w) return QScrollArea::sizeHint();
        const int f = 2 * frameWidth();
        return w->sizeHint().expandedTo(w->minimumSizeHint()).expandedTo(w->minimumSize()) + QSize(f, f);
    }
};

// The picker's inside: a header with an optional title and the close button, above the content.
// The content goes into a PickerContentScroll for shrinkWrap without fitContent, else straight
// into the row. The picker's layout callback searches for that scroll area when halfWidthFrame is
// set, which needs the same two conditions, so both tests must change together.
class PickerDialogBody final : public QWidget {
public:
    PickerDialogBody(const PickerDialogOptions &o, QWidget *content, QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("DesktopPropertyPickerDialog"));
        // The content finds this mark once it has been moved under the body. While its factory is
        // still building it in the temporary holder, the walk up the parents does not reach this
        // widget.
        DesktopPropertyPickerScope::mark(this, !o.title.isEmpty());
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 8);
        column->setSpacing(0);
        auto *header = new QHBoxLayout();
        header->setContentsMargins(24, o.title.isEmpty() ? 8 : 16, 24, 0);
        QLabel *title = nullptr;
        if (!o.title.isEmpty()) {
            title = new QLabel(o.title, this);
            title->setObjectName(QStringLiteral("PickerDialogTitle"));
            title->setFont(kitFont(20, 600));
            title->setAccessibleName(o.title);
            // A screen reader's heading navigation lands on the dialog's title.
            a11y::setRole(title, QAccessible::Heading);
            header->addWidget(title, 1);
        } else {
            // Stands in for the title and keeps the close button at the right end.
            header->addStretch(1);
        }
        auto *close = new QToolButton(this);
        close->setObjectName(QStringLiteral("PickerDialogClose"));
        close->setFixedSize(24, 24);
        close->setIconSize(QSize(20, 20));
        // The header's colours follow the look in force, also when it changes while the dialog shows.
        auto paintHeader = [title, close] {
            if (title)
                title->setStyleSheet(
                        QStringLiteral("color: %1;").arg(role(AppColorRole::highContrastText, textColor()).name()));
            close->setIcon(QIcon(iconPixmap(QStringLiteral("assets/icons/close.svg"), QSize(20, 20),
                                            role(AppColorRole::iconGrey500, iconColor()), 2)));
        };
        paintHeader();
        // The body as context ends the connection when it is destroyed, before paintHeader could
        // touch deleted widgets.
        QObject::connect(&ThemeManager::instance(), &ThemeManager::changed, this, paintHeader);
        close->setToolTip(loc(QStringLiteral("kit_close")));
        close->setAutoRaise(true);
        close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
        QObject::connect(close, &QToolButton::clicked, close, [close]() { closeRoute(close); });
        header->addWidget(close, 0, Qt::AlignTop);
        column->addLayout(header);
        auto *bodyRow = new QHBoxLayout();
        bodyRow->setContentsMargins(kPickerBodyInset, 0, kPickerBodyInset, 0);
        if (o.shrinkWrap && !o.fitContent) {
            auto *scroll = new PickerContentScroll(this);
            scroll->setFrameShape(QFrame::NoFrame);
            // The content takes the viewport's width and wraps to it, but does not go below its
            // minimum size; beyond that it scrolls.
            scroll->setWidgetResizable(true);
            // The content lies on the card's colour, whatever look is in force; a slim bar in the
            // look's thumb colour (the platform's bar is light on a dark card).
            scroll->setStyleSheet(
                    QStringLiteral(
                            "QScrollArea { background: transparent; }"
                            "QScrollBar:vertical { width: 6px; background: transparent; }"
                            "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
                            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                            .arg(role(AppColorRole::calendarScrollbarThumb, withOpacity(hintColor(), 0.6))
                                         .name(QColor::HexArgb)));
            scroll->viewport()->setAutoFillBackground(false);
            // setWidget turns the content's own fill on: it keeps what it had.
            const bool fills = content->autoFillBackground();
            scroll->setWidget(content);
            content->setAutoFillBackground(fills);
            bodyRow->addWidget(scroll);
        } else {
            content->setParent(this);
            bodyRow->addWidget(content);
        }
        // The stretch gives the content all the height the header leaves, which matters when the
        // dialog has a fixed height.
        column->addLayout(bodyRow, 1);
        _content = content;
    }
    QWidget *content() const { return _content; }

private:
    QWidget *_content;
};

// The picker's card on the surface colour of the look in force when it paints.
class PickerDialogFrame final : public DialogFrame {
public:
    using DialogFrame::DialogFrame;

protected:
    // Reads the colour role at each paint and does not consult the background passed to the frame,
    // unlike the base class.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius(), radius());
        p.fillPath(path, role(AppColorRole::surfaceBackground, surfaceColor()));
    }
};

} // namespace

Completer<QVariant> showDesktopPropertiesDialog(QWidget *context, ContentFactory content, bool fitContent,
                                                std::optional<QSizeF> desktopSize, QMargins insets, WillPop onWillPop) {
    unfocus();
    // The callbacks take their values by copy because they are handed to the route and can run
    // after this function has returned.
    auto frameFactory = [content](QWidget *parent) -> QWidget * {
        // The content is made in its frame: a window of widgets made elsewhere and moved under
        // the frame would have each of them styled again.
        auto *frame = new DialogFrame(nullptr, 24, {}, parent);
        frame->setObjectName(QStringLiteral("DesktopPropertiesDialog"));
        frame->setContent(content(frame));
        return frame;
    };
    auto layout = [desktopSize, fitContent, insets](QSize layer, QWidget *frame) {
        const DialogSize s = desktopPropertiesDialogSize(QSizeF(layer), desktopSize, fitContent, insets);
        // The cast holds because this layout is paired with the factory above, which makes a
        // DialogFrame; the two must be changed together.
        auto *f = static_cast<DialogFrame *>(frame);
        const int w = int(s.width);
        // An unset height means measuring at the final width, up to what the insets leave. With 40
        // above and below in a layer 1000 high, content of 300 stays 300 and content of 2000 is
        // cut to 920.
        const int h = s.height ? int(*s.height)
                               : std::min(contentHeight(f->content(), w),
                                          std::max(0, layer.height() - insets.top() - insets.bottom()));
        return centeredIn(layer, QSize(w, h));
    };
    return pushFrame(context, frameFactory, layout, std::move(onWillPop), true, {},
                     QStringLiteral("DesktopPropertiesDialog"));
}

Completer<QVariant> showDesktopPropertyPickerDialog(QWidget *context, ContentFactory content,
                                                    PickerDialogOptions options) {
    unfocus();
    auto frameFactory = [content, options](QWidget *parent) -> QWidget * {
        // The body's constructor wants finished content, but the content factory needs a parent
        // first: this holder bridges the two.
        auto *holder = new QWidget();
        QWidget *c = content(holder);
        auto *body = new PickerDialogBody(options, c, nullptr);
        // By now the body or its scroll area has become the content's parent, so the content does
        // not go with the holder.
        holder->deleteLater();
        return new PickerDialogFrame(body, 24, std::nullopt, parent);
    };
    auto layout = [options](QSize layer, QWidget *frame) {
        const auto g = desktopPropertyPickerDialogGeometry(QSizeF(layer), options.expanded, options.shrinkWrap,
                                                           options.fitContent);
        auto *f = static_cast<DialogFrame *>(frame);
        int w = int(g.width);
        // Half the window may be narrower than a content of fixed width (the colour grid at 800
        // wide): the frame widens to it, up to the window's margin, rather than scroll sideways.
        if (g.halfWidthFrame)
            if (const auto *scroll = f->content()->findChild<const PickerContentScroll *>();
                scroll && scroll->widget()) {
                // Content minimum, frame, scroll bar and both side insets. In a layer 800 wide
                // half is 400; a content minimum of 420 with a bar hint of 6 and no frame needs
                // 420 + 6 + 16 = 442, below the cap of 752, so the frame becomes 442 wide.
                const int needed = scroll->widget()->minimumSizeHint().width() + 2 * scroll->frameWidth() +
                        scroll->verticalScrollBar()->sizeHint().width() + 2 * kPickerBodyInset;
                w = std::max(w, std::min(needed, std::max(0, layer.width() - 48)));
            }
        // Measured after the widening, since the content's height depends on the final width.
        const int h =
                g.fixedHeight ? int(*g.fixedHeight) : std::min(contentHeight(f->content(), w), int(g.heightLimit));
        return centeredIn(layer, QSize(w, h));
    };
    return pushFrame(context, frameFactory, layout, options.onWillPop, true, {},
                     QStringLiteral("DesktopPropertyPickerDialog"));
}

// The content is told its width when it is built and paints its own card; no DialogFrame is put
// around it.
Completer<QVariant> showDesktopAlertDialog(QWidget *context, std::function<QWidget *(QWidget *, double)> content,
                                           bool barrierDismissible, std::optional<QColor> barrierColor) {
    auto frameFactory = [content, context](QWidget *parent) -> QWidget * {
        QWidget *top = context ? context->window() : nullptr;
        // Half of 800, so 400, when there is no context. This is the width at building time; the
        // layout works it out again from the layer. A context that is given must still exist when
        // the factory runs.
        const double w = desktopAlertWidth(QSizeF(top ? top->size() : QSize(800, 600)));
        QWidget *c = content(parent, w);
        // Also covers a content factory that did not use the parent it was given.
        c->setParent(parent);
        // A name set by the content's own factory is kept.
        c->setObjectName(c->objectName().isEmpty() ? QStringLiteral("DesktopAlertDialog") : c->objectName());
        return c;
    };
    auto layout = [](QSize layer, QWidget *c) {
        const int w = int(desktopAlertWidth(QSizeF(layer)));
        const int h = std::min(contentHeight(c, w), std::max(0, layer.height() - 48));
        return centeredIn(layer, QSize(w, h));
    };
    return pushFrame(context, frameFactory, layout, {}, barrierDismissible, barrierColor,
                     QStringLiteral("DesktopAlertDialog"));
}

// Keeps 48 free in both directions: width 560 and content 900 high in a 1000 x 700 window give 560
// x 652. Windows smaller than the margin give 0. The width must not be negative, because
// std::clamp needs its lower bound at or below the upper one.
QSizeF desktopFormFrameSize(QSizeF window, double width, double contentHeight) {
    const double w = std::clamp(window.width() - 48, 0.0, width);
    const double h = std::clamp(contentHeight, 0.0, std::max(0.0, window.height() - 48));
    return {w, h};
}

Completer<QVariant> showDesktopFormFrame(QWidget *context, ContentFactory content, double width, double radius,
                                         WillPop onWillPop) {
    unfocus();
    auto frameFactory = [content, radius](QWidget *parent) -> QWidget * {
        // The background is looked up once, as the frame is made, and passed as a fixed colour.
        auto *frame = new DialogFrame(nullptr, radius, role(AppColorRole::surfaceBackground, surfaceColor()), parent);
        frame->setObjectName(QStringLiteral("DesktopFormFrame"));
        frame->setContent(content(frame));
        return frame;
    };
    auto layout = [width](QSize layer, QWidget *frame) {
        auto *f = static_cast<DialogFrame *>(frame);
        // Two passes: the first, with a content height of 0, yields the width alone; the second
        // measures the content at that width and limits the height.
        const double w = desktopFormFrameSize(QSizeF(layer), width, 0).width();
        const QSizeF s = desktopFormFrameSize(QSizeF(layer), width, contentHeight(f->content(), int(w)));
        return centeredIn(layer, s.toSize());
    };
    return pushFrame(context, frameFactory, layout, std::move(onWillPop), true, {}, QStringLiteral("DesktopFormFrame"));
}

} // namespace vel::kit
