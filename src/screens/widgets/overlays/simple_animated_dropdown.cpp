/*
 * Paints a single-choice field and runs the frosted panel that opens from it. A left click goes
 * through toggle to open, which copies the items and the current choice into a builder and hands
 * that to showGlassContent. A tapped row passes its item to the builder's close function, and the
 * continuation on the returned result takes it to pick, then turns the chevron back. The field
 * keeps two values: the last one its parent passed and the one now chosen, which differ after a
 * pick.
 */
#include "screens/widgets/overlays/simple_animated_dropdown.h"

#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/motion.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/glass_menu.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vel::kit {

// In a window 800 high without an explicit limit, the limit is 320: 3 items give 3 * 48 + 8 = 152,
// while 10 items would need 488 and get 320. The extra 8 is the margin of 4 above and below the
// rows that open() sets.
double simpleDropdownPanelHeight(int itemCount, std::optional<double> heightLimit, double windowHeight) {
    const double limit = heightLimit.value_or(windowHeight * 0.4);
    if (itemCount <= 0) return std::min(limit, 56.0);
    return std::min(limit, itemCount * 48.0 + 8);
}

namespace {

// One row of the panel: 48 high, 8 in from the panel's sides, the label and a check at the end.
class GlassDropdownItem : public QWidget {
public:
    GlassDropdownItem(QString label, bool selected, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _label(std::move(label)), _selected(selected), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("GlassDropdownItem"));
        setAccessibleName(_label);
        setFixedHeight(48);
        setCursor(Qt::PointingHandCursor);
    }
    bool selected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(8, 0, -8, 0);
        if (_pressed) {
            QPainterPath path;
            path.addRoundedRect(r, 14, 14);
            p.fillPath(path, withOpacity(role(AppColorRole::glassItemFeedback, textColor()), 0.08));
        }
        // The check takes its 24 plus a gap of 8 from the label, so a long label is elided before
        // it reaches the icon. In a panel 240 wide the label gets 200, or 168 on the selected row.
        const double checkRoom = _selected ? 24 + 8 : 0;
        p.setFont(kitFont(16, 400));
        p.setPen(role(AppColorRole::glassDropdownItemText, textColor()));
        const QRectF text = r.adjusted(12, 0, -12 - checkRoom, 0);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(p.font()).elidedText(_label, Qt::ElideRight, int(text.width())));
        if (_selected)
            paintIcon(p, QRectF(r.right() - 12 - 24, 0, 24, height()), QStringLiteral("assets/icons/check.svg"),
                      QSize(24, 24), role(AppColorRole::foregroundIcon, iconColor()));
    }
    // Accepting the press makes the row the mouse grabber, so the release arrives here even if the
    // pointer has moved off it.
    void mousePressEvent(QMouseEvent *e) override {
        _pressed = true;
        update();
        e->accept();
    }
    // A release outside the row cancels the tap. The callback comes last because it closes the
    // panel that holds this row; no member is touched after it.
    void mouseReleaseEvent(QMouseEvent *e) override {
        _pressed = false;
        update();
        if (rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    QString _label;
    bool _selected;
    bool _pressed = false;
    std::function<void()> _onTap;
};

} // namespace

SimpleAnimatedDropdown::SimpleAnimatedDropdown(Options options, QWidget *parent)
    : QWidget(parent), _o(std::move(options)) {
    setObjectName(QStringLiteral("SimpleAnimatedDropdown"));
    _previousValue = _o.value;
    _chosen = _o.value;
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

// The flag has to fall before hideAll: closing the panel may finish the pending result, and a
// QPointer to this field is still set while the destructor body runs, so only _alive keeps the
// continuation away from it.
SimpleAnimatedDropdown::~SimpleAnimatedDropdown() {
    *_alive = false;
    if (_open) GlassMenuOverlayRegistry::hideAll();
}

QString SimpleAnimatedDropdown::labelOf(const QVariant &item) const {
    return _o.label ? _o.label(item) : item.toString();
}

// Two absent values are equal and an absent one differs from any present one, so the custom
// comparison gets only real values.
bool SimpleAnimatedDropdown::equals(const std::optional<QVariant> &a, const std::optional<QVariant> &b) const {
    if (!a && !b) return true;
    if (!a || !b) return false;
    return _o.equals ? _o.equals(*a, *b) : *a == *b;
}

// Compares with the parent's last value, not with the chosen one. If the parent passed A and the
// user picked B, passing A again keeps B, while passing C replaces it. onChanged is not called
// from here.
void SimpleAnimatedDropdown::setValue(std::optional<QVariant> value) {
    if (equals(value, _previousValue)) return;
    _previousValue = value;
    _chosen = std::move(value);
    update();
}

// A panel already open keeps the list it was built from, and the chosen item stays even if the new
// list lacks it.
void SimpleAnimatedDropdown::setItems(QVariantList items) { _o.items = std::move(items); }

// The line is at least as high as the 24 chevron, with 16 above and below, so the field is never
// lower than 56.
QSize SimpleAnimatedDropdown::sizeHint() const {
    const int line = std::max(QFontMetrics(kitFont(16, 400)).height(), 24);
    return {240, line + 32};
}

void SimpleAnimatedDropdown::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the border, 1 wide, wholly inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(shape, role(AppColorRole::inputSurfaceBackground, surfaceColor()));
    p.setPen(QPen(role(AppColorRole::surfaceBorder, withOpacity(textColor(), 0.15)), 1));
    p.drawPath(shape);
    const QRectF inner = QRectF(rect()).adjusted(16, 16, -16, -16);
    // The text gets back 8 of the padding above and below so that tall glyphs have room, and gives
    // up 32 at the end for the chevron and its gap.
    const QRectF text = inner.adjusted(0, -8, -24 - 8, 8);
    p.setFont(kitFont(16, 400));
    p.setPen(textColor());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(p.font()).elidedText(_chosen ? labelOf(*_chosen) : QString(), Qt::ElideRight,
                                                 int(text.width())));
    const QRectF chevron(inner.right() - 24, inner.center().y() - 12, 24, 24);
    p.save();
    // The origin moves to the chevron's centre first so that it spins in place; _turn counts whole
    // turns, so 0.5 gives 180 degrees.
    p.translate(chevron.center());
    p.rotate(_turn * 360);
    paintIcon(p, QRectF(-12, -12, 24, 24), QStringLiteral("assets/icons/chevron_down.svg"), QSize(24, 24), iconColor());
    p.restore();
}

void SimpleAnimatedDropdown::mousePressEvent(QMouseEvent *e) { e->accept(); }

void SimpleAnimatedDropdown::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) toggle();
}

void SimpleAnimatedDropdown::toggle() {
    if (_open) close();
    else open();
}

// The running spin is stopped first, otherwise two animations would write _turn. The new one
// starts from the present angle, so reversing halfway does not jump.
void SimpleAnimatedDropdown::setOpenFlag(bool open) {
    _open = open;
    if (_spin) _spin->stop();
    QPointer<SimpleAnimatedDropdown> self(this);
    _spin = animate(this, _turn, open ? 0.5 : 0.0, durations::chevronTurn, QEasingCurve::InOutCubic, [self](double v) {
        if (!self) return;
        self->_turn = v;
        self->update();
    });
    update();
}

// Does nothing while the field is hidden. Other menus are closed before this field's flag is set.
void SimpleAnimatedDropdown::open() {
    QWidget *overlay = window();
    if (!overlay || !isVisible()) return;
    GlassMenuOverlayRegistry::hideAll();
    setOpenFlag(true);
    const QRectF anchor = rectInOverlay(this);
    const double height = simpleDropdownPanelHeight(int(_o.items.size()), _o.heightLimit, window()->height());
    const QVariantList items = _o.items;
    const std::optional<QVariant> chosen = _chosen;
    const int threshold = _o.scrollThreshold;
    const QString noResult = _o.noResultText;
    QPointer<SimpleAnimatedDropdown> self(this);
    // Works on copies, so a later setItems cannot change the list being built. The field itself is
    // held weakly: without it the rows fall back to the item's own text and show no check.
    auto builder = [self, items, chosen, threshold, noResult, height](QWidget *parent,
                                                                      std::function<void(QVariant)> close) {
        auto *list = new QWidget(parent);
        list->setObjectName(QStringLiteral("GlassDropdownList"));
        list->setAttribute(Qt::WA_TranslucentBackground);
        auto *column = new QVBoxLayout(list);
        column->setSpacing(0);
        if (items.isEmpty()) {
            column->setContentsMargins(16, 12, 16, 12);
            auto *label = new QLabel(noResult, list);
            label->setAlignment(Qt::AlignCenter);
            label->setFont(kitFont(16, 400));
            label->setStyleSheet(
                    QStringLiteral("color: %1; background: transparent;")
                            .arg(role(AppColorRole::glassDropdownItemText, textColor()).name(QColor::HexArgb)));
            column->addWidget(label);
            return list;
        }
        column->setContentsMargins(0, 4, 0, 4);
        for (const QVariant &item : items) {
            // With nothing chosen no row is checked; items that equal each other under the field's
            // rule are checked together.
            const bool selected = self && chosen && self->equals(chosen, item);
            column->addWidget(new GlassDropdownItem(
                    self ? self->labelOf(item) : item.toString(), selected, [close, item] { close(item); }, list));
        }
        // Up to the threshold the list is exactly as tall as its rows and does not scroll.
        if (items.size() <= threshold) list->setFixedHeight(int(items.size()) * 48 + 8);
        else list->setMinimumHeight(int(items.size()) * 48 + 8);
        Q_UNUSED(height);
        return list;
    };
    auto done = showGlassContent(anchor, builder, this, height, width(), GlassMenuRevealStyle::down, 0);
    auto alive = _alive;
    // An invalid value means the panel closed without a choice, so an item must be a valid
    // QVariant to be picked. Either way the flag drops and the chevron turns back.
    done.then([self, alive](const QVariant &value) {
        if (!*alive || !self) return;
        if (value.isValid()) self->pick(value);
        self->setOpenFlag(false);
    });
}

// Without updateState only the flag changes here and no chevron animation is started, which suits
// a field that is being hidden.
void SimpleAnimatedDropdown::close(bool updateState) {
    GlassMenuOverlayRegistry::hideAll();
    if (updateState) setOpenFlag(false);
    else _open = false;
}

// The choice is stored before onChanged runs, so a handler that reads chosen() sees the new item.
// The parent's last value stays as it was, and picking the same item again reports it again.
void SimpleAnimatedDropdown::pick(const QVariant &item) {
    _chosen = item;
    if (_o.onChanged) _o.onChanged(_chosen);
    update();
}

void SimpleAnimatedDropdown::hideEvent(QHideEvent *) {
    // Deactivated while open (its page replaced): close without rebuilding.
    if (_open) close(false);
}

} // namespace vel::kit
