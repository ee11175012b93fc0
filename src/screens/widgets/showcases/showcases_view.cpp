/*
 * Dims and blurs the window around one target widget, leaving a rounded hole over it and a hint
 * bubble beside it. Target widgets are registered per step, and ShowcasesOverlay puts one view at
 * a time on the overlay host. Showing or resizing the view runs rebuild, which finds the target
 * and sets the hole, the bubble and the blurred backdrop that painting and the hit region then
 * read. A press on the dimmed area runs onNext; a target that cannot be found runs onStop after
 * the frame.
 */
#include "screens/widgets/showcases/showcases_view.h"

#include "screens/widgets/kit/backdrop_blur.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/kit/post_frame.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <map>

namespace vel::kit {

ShowcaseConfig showcaseConfig(ShowcaseStep step) {
    ShowcaseConfig c;
    if (step == ShowcaseStep::calendarDay) {
        // Padding inward: 4 on the left, top and right, 28 at the bottom.
        c.padding = QMarginsF(-4, -4, -4, -28);
        c.radius = 8;
        c.rows = {{QStringLiteral("assets/icons/add.svg"), loc(QStringLiteral("kit_showcase_calendar_day"))}};
        c.margin = QMarginsF(12, 12, 12, 12);
    } else {
        // Larger than needed on purpose of shape: rebuild caps the radius at half the target's
        // height, which gives fully round ends.
        c.radius = 100;
        c.rows = {{QStringLiteral("assets/icons/edit_orange_icon_x20.svg"),
                   loc(QStringLiteral("kit_showcase_add_manual"))},
                  {QStringLiteral("assets/icons/microphone_orange_icon_x20.svg"),
                   loc(QStringLiteral("kit_showcase_add_voice"))}};
        c.margin = QMarginsF(12, 12, 12, 72);
    }
    c.preferred = BubbleSide::left;
    return c;
}

namespace {
// The weak pointers turn null when a target widget is destroyed, so a screen need not unregister
// it.
std::map<ShowcaseStep, QPointer<QWidget>> &targets() {
    static std::map<ShowcaseStep, QPointer<QWidget>> t;
    return t;
}
QPointer<ShowcasesView> &shown() {
    static QPointer<ShowcasesView> v;
    return v;
}
} // namespace

void ShowcaseTargets::set(ShowcaseStep step, QWidget *target) { targets()[step] = target; }
// Null both for a step never registered and for a target already destroyed.
QWidget *ShowcaseTargets::get(ShowcaseStep step) {
    auto it = targets().find(step);
    return it == targets().end() ? nullptr : it->second.data();
}

// Positive padding grows the rectangle and negative padding shrinks it. A day cell at (100, 200),
// 50 x 80, with -4, -4, -4, -28 becomes (104, 204), 42 x 48. Padding that eats up the whole target
// gives size 0, which rebuild treats as a missing target.
QRectF clampShowcaseRect(QRectF r, QMarginsF pad, QSizeF window) {
    const double left = r.left() - pad.left(), top = r.top() - pad.top();
    const double right = r.right() + pad.right(), bottom = r.bottom() + pad.bottom();
    const double x = std::clamp(left, 0.0, window.width());
    const double y = std::clamp(top, 0.0, window.height());
    const double w = std::clamp(right - left, 0.0, window.width());
    const double h = std::clamp(bottom - top, 0.0, window.height());
    return {x, y, w, h};
}

// An empty rectangle stands for a null or hidden target. The result is in window coordinates and
// rebuild uses it as the view's own, so the view has to cover the window from its top left corner.
QRectF showcaseTargetRect(const QWidget *target, QMarginsF padding, QSizeF window) {
    if (!target || !target->isVisible() || !target->window()) return {};
    const QRectF r(target->mapTo(target->window(), QPoint(0, 0)), QSizeF(target->size()));
    return clampShowcaseRect(r, padding, window);
}

// ---- bubble --------------------------------------------------------------------------------------

HintBubble::HintBubble(std::vector<HintItem> rows, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HintBubble"));
    setAttribute(Qt::WA_TranslucentBackground);
    for (const HintItem &item : rows) {
        // No layout holds the rows: setArrow places them, because the padding depends on the side
        // the arrow is on.
        auto *row = new QWidget(this);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto *icon = new SvgIcon(item.asset, QSize(20, 20), row);
        icon->setFixedSize(20, 20);
        h->addWidget(icon, 0, Qt::AlignTop);
        auto *text = new QLabel(item.text, row);
        text->setObjectName(QStringLiteral("HintText"));
        text->setWordWrap(true);
        text->setFont(kitFont(14, 400));
        text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(textColor().name()));
        h->addWidget(text, 1, Qt::AlignTop);
        _rows.push_back(row);
    }
}

// The arrow side gets 22 instead of 12, as paintEvent takes 10 off the body there for the arrow.
QMargins HintBubble::padding() const {
    QMargins m(12, 12, 12, 12);
    switch (_side) {
    // The arrow edge faces the target: a bubble on the target's left has its arrow on the right.
    case BubbleSide::left: m.setRight(22); break;
    case BubbleSide::right: m.setLeft(22); break;
    case BubbleSide::top: m.setBottom(22); break;
    case BubbleSide::bottom: m.setTop(22); break;
    }
    return m;
}

// Depends on the side last given to setArrow, so that has to be called first. Two rows 20 high
// give 12 + 22 + 20 + 6 + 20 = 80 with the arrow below, and 70 with it at the left or right.
int HintBubble::heightForWidth(int width) const {
    const QMargins m = padding();
    int h = m.top() + m.bottom();
    for (size_t i = 0; i < _rows.size(); ++i) {
        h += _rows[i]->layout()->totalHeightForWidth(width - m.left() - m.right());
        if (i + 1 < _rows.size()) h += 6;
    }
    return h;
}

// Reads the bubble's current width, so the geometry must be set before this call. The gap of 6 has
// to match heightForWidth, or the last row would not fit the measured height.
void HintBubble::setArrow(BubbleSide side, double offset) {
    _side = side;
    _offset = offset;
    const QMargins m = padding();
    int y = m.top();
    for (QWidget *row : _rows) {
        const int w = width() - m.left() - m.right();
        const int h = row->layout()->totalHeightForWidth(w);
        row->setGeometry(m.left(), y, w, h);
        y += h + 6;
    }
    update();
}

void HintBubble::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF body = QRectF(rect());
    QPolygonF arrow;
    const double base = 10; // half of the 20-wide base
    switch (_side) {
    case BubbleSide::left: {
        body.setRight(body.right() - 10);
        // The centre stays 16 from the body's ends and half the base is 10, so on an edge of 32 or
        // more the arrow begins at least 6 from the corner.
        const double c = hintArrowCentre(_offset, body.height());
        arrow << QPointF(body.right(), c - base) << QPointF(width(), c) << QPointF(body.right(), c + base);
        break;
    }
    case BubbleSide::right: {
        body.setLeft(10);
        const double c = hintArrowCentre(_offset, body.height());
        arrow << QPointF(10, c - base) << QPointF(0, c) << QPointF(10, c + base);
        break;
    }
    case BubbleSide::top: {
        body.setBottom(body.bottom() - 10);
        const double c = hintArrowCentre(_offset, body.width());
        arrow << QPointF(c - base, body.bottom()) << QPointF(c, height()) << QPointF(c + base, body.bottom());
        break;
    }
    case BubbleSide::bottom: {
        body.setTop(10);
        const double c = hintArrowCentre(_offset, body.width());
        arrow << QPointF(c - base, 10) << QPointF(c, 0) << QPointF(c + base, 10);
        break;
    }
    }
    QPainterPath outline;
    outline.addRoundedRect(body, 10, 10);
    QPainterPath tip;
    tip.addPolygon(arrow);
    tip.closeSubpath();
    // Body and arrow are merged into one outline, since two antialiased fills would leave a faint
    // seam where they meet.
    outline = outline.united(tip);
    p.fillPath(outline, surfaceColor());
}

// ---- the view ------------------------------------------------------------------------------------

ShowcasesView::ShowcasesView(ShowcaseStep step, std::function<void()> onBackgroundPress,
                             std::function<void()> onTargetMissing, QWidget *parent)
    : QWidget(parent), _step(step), _config(showcaseConfig(step)), _onPress(std::move(onBackgroundPress)),
      _onMissing(std::move(onTargetMissing)) {
    setObjectName(QStringLiteral("ShowcasesView"));
    setAttribute(Qt::WA_TranslucentBackground);
    _bubble = new HintBubble(_config.rows, this);
}

// Without a hole the whole view takes presses.
QRegion ShowcasesView::hitRegion() const {
    // The hole's own outline, not its bounding box: the layer's mask also clips what it paints,
    // and a square cut would leave the corners around a round target undimmed.
    return QRegion(rect()).subtracted(QRegion(_hole.toFillPolygon().toPolygon()));
}

void ShowcasesView::rebuild() {
    const QSizeF window = QSizeF(size());
    _target = showcaseTargetRect(ShowcaseTargets::get(_step), _config.padding, window);
    if (_target.width() <= 0 || _target.height() <= 0) {
        // The target is not on screen: nothing shows and the showcase stops after this frame.
        _hole = QPainterPath();
        _bubble->hide();
        // rebuild may run again on a resize while the target is still missing; the flag is not
        // reset here, so the stop handler is queued only once.
        if (!_missingReported) {
            _missingReported = true;
            auto missing = _onMissing;
            addPostFrameCallback(this, [missing] {
                if (missing) missing();
            });
        }
        update();
        return;
    }
    _hole = QPainterPath();
    // A radius of 100 on a target 56 high becomes 28.
    _hole.addRoundedRect(_target, std::min(_config.radius, _target.height() / 2),
                         std::min(_config.radius, _target.height() / 2));
    // Reads _measured by reference, so the second call below uses the new height. Two passes are
    // needed because the text's height depends on the width and side the first one picks. Neither
    // of those depends on the height, so one correction is enough.
    auto place = [&] { return placeHintBubble(window, _target, _config.margin, _measured, _config.preferred); };
    HintBubblePlacement at = place();
    _bubble->setGeometry(at.rect.toRect());
    _bubble->setArrow(at.side, at.arrowOffset);
    const double measured = _bubble->heightForWidth(int(at.rect.width()));
    // Differences under half a pixel are ignored, so an unchanged bubble is not placed twice.
    if (std::abs(measured - _measured) >= 0.5) {
        qDebug().noquote() << QStringLiteral("[FIX:showcase-locale-height] Measured hint bubble height: ") +
                        QString::number(measured, 'f', 1);
        _measured = measured;
        at = place();
        _bubble->setGeometry(at.rect.toRect());
        _bubble->setArrow(at.side, at.arrowOffset);
    }
    _bubble->show();
    if (OverlayHost *host = OverlayHost::of(this)) {
        // Blur what lies beneath once per build, then let presses inside the hole through.
        _blurred = blurImage(grabBeneathOverlay(host->layer(), rect()), 4);
        // The hole may have moved; with the old region, presses would still pass through at its
        // former place.
        host->refreshHitRegion();
    }
    update();
}

void ShowcasesView::showEvent(QShowEvent *) { rebuild(); }
// A hidden view can skip this, as showEvent rebuilds it anyway.
void ShowcasesView::resizeEvent(QResizeEvent *) {
    if (isVisible()) rebuild();
}

void ShowcasesView::paintEvent(QPaintEvent *) {
    if (_hole.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outside;
    // The hole lies within the outer rectangle and so is enclosed twice, which the odd-even rule
    // counts as outside: the clip leaves the target undimmed.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(QRectF(rect()));
    outside.addPath(_hole);
    p.save();
    p.setClipPath(outside);
    if (!_blurred.isNull()) p.drawImage(rect(), _blurred);
    p.fillRect(rect(), withOpacity(role(AppColorRole::backgroundBlack, Qt::black), 0.55));
    p.restore();
    // The glow along the hole: a wide soft stroke in white at 25 %.
    for (int i = 4; i >= 1; --i) {
        // The strokes are 16, 12, 8 and 4 wide with a quarter of the strength each. They overlap
        // most at the hole's edge, so the glow fades away from it.
        p.setPen(QPen(withOpacity(role(AppColorRole::detailWhite, Qt::white), 0.25 / 4), 8.0 * i / 2, Qt::SolidLine,
                      Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(_hole);
    }
}

void ShowcasesView::mousePressEvent(QMouseEvent *e) {
    e->accept();
    if (_bubble->isVisible() && _bubble->geometry().contains(e->position().toPoint())) return;
    // Tests the bounding box, so a press in a corner beside a round hole, which the hit region
    // still gives to this view, does not move the showcase on.
    if (_hole.boundingRect().contains(e->position())) return;
    if (_onPress) _onPress();
}

// ---- overlay -------------------------------------------------------------------------------------

ShowcasesView *ShowcasesOverlay::show(QWidget *context, ShowcaseStep step, std::function<void()> onNext,
                                      std::function<void()> onStop) {
    // Comes first so that two views are never up together; if no host is found, the earlier one is
    // gone all the same.
    hide();
    OverlayHost *host = OverlayHost::of(context);
    if (!host) return nullptr;
    auto *view = new ShowcasesView(step, std::move(onNext), std::move(onStop));
    // The host keeps the region callback, so it holds the view weakly and answers with an empty
    // region once the view is gone.
    QPointer<ShowcasesView> weak(view);
    host->insert(view, OverlayHost::Options{true, [weak] { return weak ? weak->hitRegion() : QRegion(); }});
    shown() = view;
    return view;
}

// A view still on its host is removed through it, any other is deleted later. The pointer is
// cleared at once, so current() gives null even while the deletion is pending.
void ShowcasesOverlay::hide() {
    QPointer<ShowcasesView> &v = shown();
    if (!v) return;
    if (OverlayHost *host = OverlayHost::of(v); host && host->contains(v)) host->remove(v);
    else v->deleteLater();
    v.clear();
}

ShowcasesView *ShowcasesOverlay::current() { return shown(); }

} // namespace vel::kit
