/*
 * Lays out the invitation card and decides when it may be seen. Three flags meet in
 * applyVisibility(): allowed, suppressed, and held back because the pointer rests on the watched
 * area. One event filter serves two widgets: on the card it turns a click into a request to open
 * the sheet, on the area it ends the hold. The banner only emits requests; hiding or opening is
 * left to whoever listens.
 */
#include "screens/feedback/help_us_become_better_banner.h"

#include "core/theme/app_color_role.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace vel::feedback {

namespace {

QLabel *line(const QString &text, double size, int weight, double lineHeight, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setFont(kit::kitFont(size, weight));
    l->setWordWrap(true);
    // A minimum and not a fixed height, so a text that wraps onto more lines can still grow.
    l->setMinimumHeight(int(size * lineHeight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, kit::role(AppColorRole::foregroundText, kit::textColor()));
    l->setPalette(pal);
    return l;
}

} // namespace

HelpUsBecomeBetterBanner::HelpUsBecomeBetterBanner(std::optional<QColor> background, QMargins padding, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("HelpUsBecomeBetterBanner"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(padding);
    _card = new QWidget(this);
    _card->setObjectName(QStringLiteral("FeedbackBannerCard"));
    // Makes the plain widget paint the background its style sheet gives it. The rule below names
    // the card's id, so its children don't take on the colour and the rounding.
    _card->setAttribute(Qt::WA_StyledBackground);
    const QColor bg = background.value_or(kit::role(AppColorRole::pageBackground, kit::surfaceColor()));
    _card->setStyleSheet(QStringLiteral("#FeedbackBannerCard { background: %1; border-radius: 8px; }")
                                 .arg(bg.name(QColor::HexArgb)));
    _card->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no clicked signal, so the card's mouse events are read in eventFilter().
    _card->installEventFilter(this);
    outer->addWidget(_card);

    auto *row = new QHBoxLayout(_card);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    auto *thumb = new kit::SvgIcon(QStringLiteral("assets/icons/thumb_up.svg"), QSize(32, 32), _card);
    row->addWidget(thumb, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(0);
    texts->addWidget(line(kit::loc(QStringLiteral("fb_banner_title")), 14, 600, 20.0 / 14, _card));
    texts->addWidget(line(kit::loc(QStringLiteral("fb_banner_subtitle")), 12, 400, 16.0 / 12, _card));
    row->addLayout(texts, 1);
    auto *close = new QToolButton(_card);
    close->setObjectName(QStringLiteral("FeedbackBannerClose"));
    close->setAutoRaise(true);
    close->setIconSize(QSize(24, 24));
    close->setIcon(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/close.svg"), QSize(24, 24),
                                         kit::role(AppColorRole::iconGrey500, kit::iconColor()))));
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 4px; padding: 0; }"));
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, &HelpUsBecomeBetterBanner::hideRequested);
    _close = close;
    row->addWidget(close, 0, Qt::AlignVCenter);
    // An explicit hide: showing the parent page won't bring the banner up, and isHidden() is true
    // when applyVisibility() first asks.
    setVisible(false);
}

void HelpUsBecomeBetterBanner::setCanShowFeedback(bool canShow) {
    _canShow = canShow;
    applyVisibility();
}

void HelpUsBecomeBetterBanner::setSuppressed(bool suppressed) {
    _suppressed = suppressed;
    applyVisibility();
}

// Watches one area at a time: a new one replaces the old, and null ends the watching. The current
// visibility is not worked out again here; the area counts from the next change of a flag.
void HelpUsBecomeBetterBanner::holdArrivalWhilePointerOver(QWidget *area) {
    if (_area) _area->removeEventFilter(this);
    _area = area;
    if (_area) _area->installEventFilter(this);
}

void HelpUsBecomeBetterBanner::applyVisibility() {
    const bool show = _canShow && !_suppressed;
    // Arriving now would move what the pointer is on (a time row, a day) by the banner's height.
    _held = show && isHidden() && _area && _area->isVisible() && _area->underMouse();
    setVisible(show && !_held);
}

bool HelpUsBecomeBetterBanner::eventFilter(QObject *watched, QEvent *event) {
    // The pointer has left or the area is hidden, so nothing under it can jump any more. The flags
    // are read again at this moment, and the event goes on to the area as usual.
    if (watched == _area && _held && (event->type() == QEvent::Leave || event->type() == QEvent::Hide)) {
        _held = false;
        setVisible(_canShow && !_suppressed);
    }
    if (watched == _card && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        // Counts as a tap only if the left button is released inside the card; pressing and
        // dragging out cancels it. The close button handles its own clicks, so they don't open the
        // sheet.
        if (me->button() == Qt::LeftButton && _card->rect().contains(me->position().toPoint())) {
            Q_EMIT openRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vel::feedback
