#include "screens/widgets/kit/control_style.h"

#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"

#include "core/theme/app_palette.h"
#include "core/theme/theme_manager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace vel::kit {

namespace {
constexpr int kIndicator = 20;

QRectF indicatorRect(const QRect &r) {
    const double side = std::min({double(kIndicator), double(r.width()), double(r.height())});
    return QRectF(r.x() + (r.width() - side) / 2.0, r.y() + (r.height() - side) / 2.0, side, side);
}
} // namespace

void paintCheckBox(QPainter &p, const QRectF &box, Qt::CheckState state, bool enabled) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(p.opacity() * (enabled ? 1.0 : 0.45));
    const QRectF r = box.adjusted(0.5, 0.5, -0.5, -0.5);
    if (state == Qt::Unchecked) {
        p.setPen(QPen(role(AppColorRole::controlOutline, QColor(0x99, 0x9A, 0xA8)), 1));
        p.setBrush(role(AppColorRole::insetSurfaceBackground, surfaceColor()));
        p.drawRoundedRect(r, 2, 2);
    } else {
        const QColor accent = role(AppColorRole::backgroundPrimaryOrange500, QColor(0xFF, 0x4C, 0x00));
        p.setPen(QPen(role(AppColorRole::borderPrimaryOrange500, accent), 1));
        p.setBrush(accent);
        p.drawRoundedRect(r, 2, 2);
        QPen mark(role(AppColorRole::onAccent, Qt::white), std::max(1.6, box.width() / 10.0), Qt::SolidLine,
                  Qt::RoundCap, Qt::RoundJoin);
        p.setPen(mark);
        p.setBrush(Qt::NoBrush);
        const double w = box.width(), h = box.height();
        const QPointF o = box.topLeft();
        if (state == Qt::PartiallyChecked) {
            p.drawLine(o + QPointF(w * 0.28, h * 0.5), o + QPointF(w * 0.72, h * 0.5));
        } else {
            QPainterPath tick;
            tick.moveTo(o + QPointF(w * 0.27, h * 0.52));
            tick.lineTo(o + QPointF(w * 0.43, h * 0.68));
            tick.lineTo(o + QPointF(w * 0.74, h * 0.34));
            p.drawPath(tick);
        }
    }
    p.restore();
}

ControlStyle::ControlStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void ControlStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const {
    const bool enabled = option->state & State_Enabled;
    switch (element) {
    case PE_IndicatorCheckBox:
    case PE_IndicatorItemViewItemCheck: {
        Qt::CheckState state = Qt::Unchecked;
        if (option->state & State_On) state = Qt::Checked;
        else if (option->state & State_NoChange) state = Qt::PartiallyChecked;
        paintCheckBox(*painter, indicatorRect(option->rect), state, enabled);
        return;
    }
    case PE_IndicatorRadioButton: {
        const QRectF r = indicatorRect(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setOpacity(painter->opacity() * (enabled ? 1.0 : 0.45));
        const QColor accent = role(AppColorRole::backgroundPrimaryOrange500, QColor(0xFF, 0x4C, 0x00));
        if (option->state & State_On) {
            painter->setPen(QPen(accent, 1.5));
            painter->setBrush(role(AppColorRole::insetSurfaceBackground, surfaceColor()));
            painter->drawEllipse(r);
            painter->setPen(Qt::NoPen);
            painter->setBrush(accent);
            const double inset = r.width() * 0.27;
            painter->drawEllipse(r.adjusted(inset, inset, -inset, -inset));
        } else {
            painter->setPen(QPen(role(AppColorRole::controlOutline, QColor(0x99, 0x9A, 0xA8)), 1));
            painter->setBrush(role(AppColorRole::insetSurfaceBackground, surfaceColor()));
            painter->drawEllipse(r);
        }
        painter->restore();
        return;
    }
    case PE_FrameFocusRect:
        // A button shows the keyboard's focus by the one ring drawn round it (kit::a11y), never by
        // a frame of its own inside its edge as well.
        if (qobject_cast<const QAbstractButton *>(widget)) return;
        break;
    default: break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int ControlStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const {
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight: return kIndicator;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

namespace {
constexpr const char *kThemeHint = "velThemeHint";

QColor themeHintColour() {
    const ThemeData &theme = ThemeManager::instance().theme();
    return theme.inputDecoration.hintStyle.color.value_or(AppPalette::of(theme).textFieldHint());
}

// The window's style sheet gives a field's hint the text colour at half alpha whenever it polishes
// the field, after the style's own polish: the field takes the theme's hint colour back before it
// paints (a text edit's hint is painted by its viewport).
class ThemeHintFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint) return false;
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && !qobject_cast<QLineEdit *>(w)) w = w->parentWidget(); // the viewport of a text edit
        if (!w || !w->property(kThemeHint).toBool() || !w->styleSheet().isEmpty()) return false;
        const QColor hint = themeHintColour();
        QPalette p = w->palette();
        if (p.color(QPalette::Active, QPalette::PlaceholderText) == hint &&
            p.color(QPalette::Inactive, QPalette::PlaceholderText) == hint)
            return false;
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setColor(group, QPalette::PlaceholderText, hint);
        w->setPalette(p);
        return false;
    }
};

QObject *themeHintFilter() {
    static QObject *filter = new ThemeHintFilter(QCoreApplication::instance());
    return filter;
}
} // namespace

void ControlStyle::polish(QWidget *widget) {
    QProxyStyle::polish(widget);
    if (!widget || widget->property(kThemeHint).toBool() || !widget->styleSheet().isEmpty()) return;
    QWidget *painted = widget;
    if (auto *e = qobject_cast<QTextEdit *>(widget)) painted = e->viewport();
    else if (auto *e = qobject_cast<QPlainTextEdit *>(widget)) painted = e->viewport();
    else if (!qobject_cast<QLineEdit *>(widget)) return;
    // A field whose owner chose its hint colour keeps it.
    if (widget->palette().isBrushSet(QPalette::Active, QPalette::PlaceholderText)) return;
    widget->setProperty(kThemeHint, true);
    painted->installEventFilter(themeHintFilter());
}

int ControlStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                            QStyleHintReturn *returnData) const {
    if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void installControlStyle() {
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return;
    a11y::installAccessibility();
    if (dynamic_cast<ControlStyle *>(QApplication::style())) return;
    QApplication::setStyle(new ControlStyle());
}

} // namespace vel::kit
