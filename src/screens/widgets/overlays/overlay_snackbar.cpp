/*
 * Shows short messages and a press preview card as entries of the OverlayHost found from a context
 * widget. The show functions fill a Config and hand it to insert, which creates the message,
 * places it and starts its removal timer, while the constructor builds the row, fades it in and
 * starts a separate display timer. The display timer only fades the surface; the entry stays in
 * the host until the removal timer, the action or removeOverlay takes it out. Error messages are
 * also kept in a shared list so that they can be counted and removed together. Callbacks that may
 * outlive an entry hold it through QPointer and check it first.
 */
#include "screens/widgets/overlays/overlay_snackbar.h"

#include "core/utils/clock/clock.h"
#include "screens/widgets/kit/backdrop_blur.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/motion.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace vel::kit {

namespace {

// Paints the rounded background of a message. The Config is held by reference, so it must be one
// that lives as long as this widget can paint.
class SnackSurface final : public QWidget {
public:
    SnackSurface(const CustomOverlaySnackbar::Config &c, QWidget *parent) : QWidget(parent), _c(c) {
        setObjectName(QStringLiteral("SnackbarSurface"));
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), _c.radius, _c.radius);
        p.fillPath(path, _c.background);
    }

private:
    const CustomOverlaySnackbar::Config &_c;
};

// The list behind OverlaySnackbarManager. It holds QPointers, so an entry deleted elsewhere reads
// as null here until the next erase drops it.
std::vector<QPointer<QWidget>> &errorEntries() {
    static std::vector<QPointer<QWidget>> entries;
    return entries;
}

} // namespace

CustomOverlaySnackbar::CustomOverlaySnackbar(Config config, QWidget *parent)
    : QWidget(parent), _config(std::move(config)) {
    setObjectName(QStringLiteral("CustomOverlaySnackbar"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Passes the member, not the constructor parameter: the parameter has been moved from and ends
    // with the constructor, while the surface keeps the reference.
    _surface = new SnackSurface(_config, this);
    // The action is run from the surface's mouse release, which eventFilter picks up. A release on
    // a label or icon that ignores it travels up to the surface; the close button handles its own,
    // so closing does not also run the action.
    _surface->installEventFilter(this);
    if (_config.onAction) _surface->setCursor(Qt::PointingHandCursor);

    auto *row = new QHBoxLayout(_surface);
    row->setContentsMargins(int(_config.horizontalPadding), 0, int(_config.horizontalPadding), 0);
    row->setSpacing(0);
    const Qt::Alignment itemAlign = _config.longLayout ? Qt::AlignTop : Qt::AlignVCenter;
    // In the long layout the icon and the cross are aligned to the top, where the text column
    // starts below its own vertical padding. The wrapper adds the same padding so that they line
    // up with the title; in the short layout centring does this without it.
    auto withTopPad = [&](QWidget *w) -> QWidget * {
        if (!_config.longLayout) return w;
        auto *box = new QWidget(_surface);
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, int(_config.verticalPadding), 0, 0);
        l->addWidget(w);
        return box;
    };
    if (!_config.iconAsset.isEmpty()) {
        auto *icon = new SvgIcon(_config.iconAsset, QSize(24, 24), _surface);
        icon->setTint(_config.foreground);
        icon->setObjectName(QStringLiteral("SnackbarIcon"));
        row->addWidget(withTopPad(icon), 0, itemAlign);
        row->addSpacing(8);
    }
    auto *column = new QVBoxLayout();
    column->setContentsMargins(0, int(_config.verticalPadding), 0, int(_config.verticalPadding));
    column->setSpacing(0);
    auto *title = new QLabel(_config.title, _surface);
    title->setObjectName(QStringLiteral("SnackbarTitle"));
    title->setFont(_config.titleFont);
    title->setWordWrap(true);
    title->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(_config.foreground.name(QColor::HexArgb)));
    column->addWidget(title);
    if (!_config.subtitle.isEmpty()) {
        auto *sub = new QLabel(_config.subtitle, _surface);
        sub->setObjectName(QStringLiteral("SnackbarSubtitle"));
        sub->setFont(kitFont(14, 400));
        sub->setWordWrap(_config.longLayout);
        sub->setStyleSheet(title->styleSheet());
        // The short layout keeps the subtitle on one line, cut with an ellipsis at 400 pixels; the
        // long layout wraps the full text instead.
        if (!_config.longLayout) {
            sub->setText(QFontMetrics(sub->font()).elidedText(_config.subtitle, Qt::ElideRight, 400));
        }
        column->addWidget(sub);
    }
    if (!_config.actionLabel.isEmpty()) {
        column->addSpacing(4);
        auto *line = new QHBoxLayout();
        line->setSpacing(8);
        if (!_config.actionIconAsset.isEmpty()) {
            auto *ai = new SvgIcon(_config.actionIconAsset, QSize(16, 16), _surface);
            ai->setTintRole(AppColorRole::iconOrange500);
            line->addWidget(ai);
        }
        auto *label = new QLabel(_config.actionLabel, _surface);
        label->setObjectName(QStringLiteral("SnackbarAction"));
        label->setFont(kitFont(14, 500));
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                     .arg(role(AppColorRole::textOrange500, primaryColor()).name(QColor::HexArgb)));
        line->addWidget(label);
        line->addStretch(1);
        column->addLayout(line);
    }
    row->addLayout(column, 1);
    // The mere presence of onClose decides whether there is a cross, so an empty function is
    // enough to show one.
    if (_config.onClose) {
        row->addSpacing(10);
        auto *close = new QToolButton(_surface);
        close->setObjectName(QStringLiteral("SnackbarClose"));
        close->setAccessibleName(loc(QStringLiteral("kit_close")));
        close->setAutoRaise(true);
        close->setIcon(QIcon(iconPixmap(QStringLiteral("assets/icons/close.svg"), QSize(20, 20), _config.foreground,
                                        devicePixelRatioF())));
        close->setIconSize(QSize(20, 20));
        close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
        close->setCursor(Qt::PointingHandCursor);
        QPointer<CustomOverlaySnackbar> self(this);
        connect(close, &QToolButton::clicked, this, [self]() {
            if (!self) return;
            // The close cross fades the message out, then runs the close callback; the entry stays
            // (transparent) until its removal timer.
            self->_fadingOut = true;
            // Starts from the current opacity, so a click during the fade-in, say at 0.4, runs
            // from 0.4 to 0 without a jump. When the display timer fires later it fades from the
            // opacity reached, which leaves an already transparent surface as it is.
            animate(
                    self, self->_opacity, 0, durations::snackbarFade, QEasingCurve::InOutQuad,
                    [self](double v) {
                        if (self) self->setSurfaceOpacity(v);
                    },
                    [self]() {
                        if (self && self->_config.onClose) self->_config.onClose();
                    });
        });
        row->addWidget(withTopPad(close), 0, itemAlign);
    }

    // Fade in at once, and start the display timer.
    setSurfaceOpacity(0);
    QPointer<CustomOverlaySnackbar> self(this);
    animate(this, 0, 1, durations::snackbarFade, QEasingCurve::InOutQuad, [self](double v) {
        // Once a fade-out has begun, the fade-in must stop writing, or both animations would set
        // the opacity in turn and the message would flicker.
        if (self && !self->_fadingOut) self->setSurfaceOpacity(v);
    });
    _displayTimer = TimerSource::instance().singleShot(_config.displayMs, [self]() {
        if (self) self->startFadeOut();
    });
}

// Only makes the surface transparent. The flag is set before the animation starts so that a
// fade-in still running gives way.
void CustomOverlaySnackbar::startFadeOut() {
    _fadingOut = true;
    QPointer<CustomOverlaySnackbar> self(this);
    animate(this, _opacity, 0, durations::snackbarFade, QEasingCurve::InOutQuad, [self](double v) {
        if (self) self->setSurfaceOpacity(v);
    });
}

// Below 1 the surface is drawn through an opacity effect, created on first need and reused for the
// following steps. At 1 the effect is taken off, which also deletes it, so it has to be looked up
// again on each call rather than kept in a member.
void CustomOverlaySnackbar::setSurfaceOpacity(double opacity) {
    _opacity = opacity;
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(_surface->graphicsEffect());
    if (opacity >= 1) {
        if (effect) _surface->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(_surface);
        _surface->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

QRect CustomOverlaySnackbar::surfaceRect() const { return _surface->geometry(); }

// Puts the surface at the bottom, centred in the band between the insets and at most 480 wide. At
// a width of 1000 with default insets of 50 each, the band is 900, the surface 480 and x is 50 +
// 210 = 260; at 400 the band and the surface are both 360 and x is 20.
void CustomOverlaySnackbar::place() {
    const double w = width();
    const double left = _config.leftInset.value_or(w * 0.05);
    const double right = _config.rightInset.value_or(w * 0.05);
    const double bottom = _config.bottomOffset.value_or(56); // no on-screen keyboard on the desktop
    // Insets wider than the window would give a negative width, so the band stops at zero.
    const double band = std::max(0.0, w - left - right);
    const int sw = int(std::min(480.0, band));
    _surface->setFixedWidth(sw);
    // A wrapped title gets taller as the surface gets narrower, so the height is asked for only
    // after the width is settled.
    const int sh = _surface->layout()->hasHeightForWidth() ? _surface->layout()->heightForWidth(sw)
                                                           : _surface->sizeHint().height();
    const int x = int(left + (band - sw) / 2);
    const int y = int(height() - bottom - sh);
    _surface->setGeometry(x, y, sw, sh);
    // The clickable area follows surfaceRect, so the host has to read it again after every move;
    // this is skipped while the host does not hold the entry.
    if (auto *host = OverlayHost::of(this); host && host->contains(this)) host->refreshHitRegion();
}

void CustomOverlaySnackbar::resizeEvent(QResizeEvent *) { place(); }

bool CustomOverlaySnackbar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _surface && event->type() == QEvent::MouseButtonRelease && _config.onAction) {
        // Runs a copy, because the action may remove this widget and with it the Config that owns
        // the function. No member is touched after the call for the same reason.
        auto action = _config.onAction;
        action();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Returns null when the context has no host; the Config is then dropped without any of its
// callbacks being run.
CustomOverlaySnackbar *CustomOverlaySnackbar::insert(QWidget *context, Config config) {
    OverlayHost *host = OverlayHost::of(context);
    if (!host) return nullptr;
    // Read before the Config is moved into the entry.
    const int removeMs = config.removeMs;
    auto *entry = new CustomOverlaySnackbar(std::move(config));
    OverlayHost::Options options;
    QPointer<CustomOverlaySnackbar> weak(entry);
    // Only the surface takes the pointer; the rest of the entry lets it through to the window.
    options.hitRegion = [weak]() { return weak ? QRegion(weak->surfaceRect()) : QRegion(); };
    host->insert(entry, options);
    entry->place();
    entry->_removeTimer = TimerSource::instance().singleShot(removeMs, [weak]() {
        if (weak) removeOverlay(weak);
    });
    return entry;
}

// Leaves the error list first, whether or not a host is found, and clears out dead pointers on the
// way. Entries that were never listed pass through unharmed. The result is false for null, for an
// entry without a host, or when the host reports that it removed nothing.
bool CustomOverlaySnackbar::removeOverlay(QWidget *entry) {
    if (!entry) return false;
    OverlayHost *host = OverlayHost::of(entry);
    std::erase_if(errorEntries(), [entry](const QPointer<QWidget> &e) { return e.isNull() || e == entry; });
    return host && host->remove(entry);
}

CustomOverlaySnackbar *CustomOverlaySnackbar::showError(QWidget *context, const QString &title, ErrorOptions options) {
    Config c;
    // By default the fade starts at 3000 ms and removal follows at 3500, leaving 500 ms for the
    // fade. A given disposeMs, say 5000, sets both times.
    c.displayMs = options.disposeMs.value_or(3000);
    c.removeMs = options.disposeMs.value_or(3500);
    c.title = title;
    c.subtitle = options.subtitle;
    c.iconAsset = QStringLiteral("assets/icons/error_overlay.svg");
    c.background = role(AppColorRole::backgroundRed, QColor(0xFF, 0x00, 0x2C));
    c.foreground = role(AppColorRole::detailWhite, Qt::white);
    c.onClose = [] {};
    c.bottomOffset = options.bottomPadding.value_or(56);
    c.longLayout = options.longSnackbar;
    c.titleFont = kitFont(16, 600);
    auto *entry = insert(context, std::move(c));
    // Only errors are listed, so removeAll leaves success and action messages alone.
    if (entry) OverlaySnackbarManager::add(entry);
    return entry;
}

CustomOverlaySnackbar *CustomOverlaySnackbar::showSuccess(QWidget *context, const QString &title,
                                                          std::optional<double> bottomPadding, QString icon,
                                                          bool showCloseIcon) {
    Config c;
    c.title = title;
    c.iconAsset = !icon.isEmpty() ? icon
            : isDark()            ? QStringLiteral("assets/icons/check_overlay.svg")
                                  : QStringLiteral("assets/icons/check_overlay_dark.svg");
    c.background = role(AppColorRole::customOverlaySnackbarBackground, QColor(0x22, 0x22, 0x22));
    c.foreground = role(AppColorRole::inverseForeground, Qt::white);
    if (showCloseIcon) c.onClose = [] {};
    c.bottomOffset = bottomPadding.value_or(56);
    c.titleFont = kitFont(14, 400);
    return insert(context, std::move(c));
}

CustomOverlaySnackbar *CustomOverlaySnackbar::showDefaultWithAction(const QString &actionLabel, QWidget *context,
                                                                    std::function<void()> onAction,
                                                                    std::optional<double> extraRightOffset,
                                                                    const QString &message,
                                                                    std::function<void()> onClosed) {
    // Shared by the action and the removal timer. The action is built before the entry exists, so
    // the entry is filled in after insert.
    struct Acted {
        bool acted = false;
        QPointer<QWidget> entry;
    };
    auto st = std::make_shared<Acted>();
    Config c;
    c.displayMs = 3000;
    c.removeMs = 3000;
    c.title = message;
    c.background = role(AppColorRole::customOverlaySnackbarBackground, QColor(0x22, 0x22, 0x22));
    c.foreground = role(AppColorRole::customOverlaySnackbarTitleColor, Qt::white);
    c.actionLabel = actionLabel;
    c.actionIconAsset = QStringLiteral("assets/icons/undo_arrow.svg");
    c.radius = 6;
    c.verticalPadding = 8;
    c.horizontalPadding = 8;
    c.leftInset = 16;
    // The surface is centred between the insets, so on a wide window the extra offset moves it by
    // half. At a width of 1000, x is 260 without an offset and 16 + (768 - 480) / 2 = 160 with an
    // offset of 200.
    c.rightInset = 16 + extraRightOffset.value_or(0);
    c.bottomOffset = 16;
    c.titleFont = kitFont(14, 600);
    c.onAction = [st, onAction]() {
        // A second release must not run the action again. The flag is set before the removal, and
        // it also keeps the timer below from reporting onClosed.
        if (st->acted) return;
        st->acted = true;
        removeOverlay(st->entry);
        if (onAction) onAction();
    };
    auto *entry = insert(context, std::move(c));
    if (!entry) return nullptr;
    st->entry = entry;
    // The removal timer of this variant also tells the caller that nothing was done.
    QPointer<CustomOverlaySnackbar> weak(entry);
    // insert has already started a plain removal timer; it is cancelled so that the one with the
    // onClosed report takes its place.
    if (entry->_removeTimer) entry->_removeTimer->cancel();
    entry->_removeTimer = TimerSource::instance().singleShot(3000, [weak, st, onClosed]() {
        if (weak) removeOverlay(weak);
        if (!st->acted && onClosed) onClosed();
    });
    return entry;
}

void OverlaySnackbarManager::add(QWidget *entry) {
    auto &list = errorEntries();
    list.emplace_back(entry);
    // An entry that goes away by any road leaves the register with it.
    QObject::connect(entry, &QObject::destroyed, entry, [entry]() {
        // Compares addresses only; the widget is already being destroyed and must not be used.
        std::erase_if(errorEntries(), [entry](const QPointer<QWidget> &e) { return e.isNull() || e.data() == entry; });
    });
}

void OverlaySnackbarManager::removeAll() {
    // removeOverlay erases from the same list, which would invalidate the iterators of a loop over
    // it, so the loop runs over a copy.
    const auto copy = errorEntries();
    errorEntries().clear();
    for (const auto &e : copy)
        if (e) CustomOverlaySnackbar::removeOverlay(e);
}

int OverlaySnackbarManager::count() {
    // Dead pointers are dropped first so that they do not count.
    std::erase_if(errorEntries(), [](const QPointer<QWidget> &e) { return e.isNull(); });
    return static_cast<int>(errorEntries().size());
}

// ---- preview card ---------------------------------------------------------------------------

CustomOverlayController &CustomOverlayController::instance() {
    static CustomOverlayController controller;
    return controller;
}

// The top edge of the card: 50 above the press, kept between 12 and a limit that reserves 0.7 of
// the window's width for the card's height plus 12 below. In a window of 400 by 800 the limit is
// 508, so a press at 300 gives 250, one at 30 gives 12 and one at 700 gives 508.
double CustomOverlayController::cardTop(double pressY, QSizeF window) {
    const double upper = window.height() - 0.7 * window.width() - 12;
    // A wide, low window can push the limit below 12, and std::clamp requires its lower bound not
    // to exceed the upper one.
    if (upper < 12) return 12;
    return std::clamp(pressY - 50, 12.0, upper);
}

namespace {
// Holds the card as its child, so the card is deleted with the entry, and paints a blurred copy of
// what lies beneath behind it.
class PreviewCardEntry final : public QWidget {
public:
    PreviewCardEntry(QWidget *card, double top) : _card(card), _top(top) {
        setAttribute(Qt::WA_TranslucentBackground);
        card->setParent(this);
    }
    QRect cardRect() const {
        return QRect(30, int(_top), std::max(0, width() - 60), _card ? _card->sizeHint().height() : 0);
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        if (_card) _card->setGeometry(cardRect());
        // The copy fits only the old rectangle, so it is dropped here and the next paint takes a
        // new one.
        _backdrop = {};
    }
    void paintEvent(QPaintEvent *) override {
        auto *host = OverlayHost::of(this);
        // Taken once and reused by later repaints, so changes beneath the card do not show until a
        // resize.
        if (_backdrop.isNull() && host) _backdrop = blurImage(grabBeneathOverlay(host->layer(), cardRect()), 1.4);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(cardRect()), 8, 8);
        p.setClipPath(path);
        if (!_backdrop.isNull()) p.drawImage(cardRect(), _backdrop);
    }

private:
    QPointer<QWidget> _card;
    double _top;
    QImage _backdrop;
};
} // namespace

// Replaces a card already shown. The card is taken over only when a host is found; otherwise it
// keeps its parent and stays with the caller.
void CustomOverlayController::show(QWidget *context, QPointF globalPosition, QWidget *card) {
    hide();
    OverlayHost *host = OverlayHost::of(context);
    if (!host || !card) return;
    // The press arrives in screen coordinates, while cardTop works in those of the layer.
    const QPointF local = host->layer()->mapFromGlobal(globalPosition);
    auto *entry = new PreviewCardEntry(card, cardTop(local.y(), QSizeF(host->size())));
    OverlayHost::Options options;
    options.hitRegion = [] { return QRegion(); }; // the press that shows it keeps going
    host->insert(entry, options);
    _entry = entry;
}

// Does nothing when no card is open, so show can call it every time.
void CustomOverlayController::hide() {
    if (!_entry) return;
    if (auto *host = OverlayHost::of(_entry)) host->remove(_entry);
    _entry.clear();
}

} // namespace vel::kit
