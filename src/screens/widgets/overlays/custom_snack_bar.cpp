/*
 * Shows short messages one after another over a window's content. showSnackBar looks up the
 * overlay host of the context and puts the message into a messenger's queue; the messenger builds
 * a CustomSnackBar for the first one, inserts it into the host and starts a timer, whose end
 * removes the bar and brings up the next. The bar builds its box once in its constructor and only
 * sizes and moves it in place afterwards. Taps arrive through an event filter on the box and do
 * not stop that timer.
 */
#include "screens/widgets/overlays/custom_snack_bar.h"

#include "core/utils/clock/clock.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <deque>

namespace vel::kit {

namespace {

constexpr int kSnackBarMaxWidth = 480;
constexpr int kSnackBarSideMargin = 8;
constexpr int kSnackBarBottomMargin = 16;

class SnackBarBox final : public QWidget {
public:
    SnackBarBox(QColor fill, QWidget *parent) : QWidget(parent), _fill(fill) {
        setObjectName(QStringLiteral("CustomSnackBarBox"));
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, _fill);
    }

private:
    QColor _fill;
};

} // namespace

// One messenger per overlay layer: the message shown and the ones waiting behind it.
class SnackBarMessenger : public QObject {
public:
    struct Pending {
        QString message;
        SnackBarOptions options;
        QPointer<QWidget> context;
    };

    static SnackBarMessenger *of(OverlayHost *host, bool create) {
        if (!host) return nullptr;
        auto *m = host->findChild<SnackBarMessenger *>(QString(), Qt::FindDirectChildrenOnly);
        if (!m && create) m = new SnackBarMessenger(host);
        return m;
    }

    // Shows the message at once when no bar is up. _shown empties itself when its bar is
    // destroyed, so a message added after that starts the queue again.
    void enqueue(Pending p) {
        _queue.push_back(std::move(p));
        if (!_shown) showNext();
    }

    // A late call for a bar that is no longer shown is ignored. _shown is cleared by hand before
    // showNext, because with an empty queue nothing would replace it and enqueue could keep
    // waiting for a bar that left.
    void finished(CustomSnackBar *bar) {
        if (bar != _shown) return;
        if (_timer) _timer->cancel();
        _timer.reset();
        _host->remove(bar);
        _shown = nullptr;
        showNext();
    }

    CustomSnackBar *shown() const { return _shown; }
    int waiting() const { return int(_queue.size()); }

private:
    explicit SnackBarMessenger(OverlayHost *host) : QObject(host), _host(host) {}

    void showNext() {
        while (!_queue.empty()) {
            Pending p = std::move(_queue.front());
            _queue.pop_front();
            auto *bar = new CustomSnackBar(p.message, std::move(p.options), p.context);
            OverlayHost::Options options;
            QPointer<CustomSnackBar> weak(bar);
            // Only the box counts as hit region, not the bar's area around it; a bar already gone
            // has none.
            options.hitRegion = [weak]() { return weak ? QRegion(weak->box()->geometry()) : QRegion(); };
            _host->insert(bar, options);
            // Comes after the insertion: place works from the bar's size and refreshes the hit
            // region only once the host contains the bar.
            bar->place();
            _shown = bar;
            QPointer<SnackBarMessenger> self(this);
            _timer = TimerSource::instance().singleShot(bar->_options.durationMs, [self, weak]() {
                if (self && weak) self->finished(weak);
            });
            return;
        }
    }

    OverlayHost *_host;
    std::deque<Pending> _queue;
    QPointer<CustomSnackBar> _shown;
    std::shared_ptr<TimerHandle> _timer;
};

CustomSnackBar::CustomSnackBar(QString message, SnackBarOptions options, QPointer<QWidget> context, QWidget *parent)
    : QWidget(parent), _message(std::move(message)), _options(std::move(options)), _context(std::move(context)) {
    setObjectName(QStringLiteral("CustomSnackBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    const QColor fill = _options.backgroundColor.value_or(role(AppColorRole::inverseBackground, Qt::black));
    _box = new SnackBarBox(fill, this);
    _box->installEventFilter(this);
    if (_options.onTap) _box->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(_box);
    row->setContentsMargins(8, 14, 8, 14);
    row->setSpacing(8);
    if (!_options.icon.isEmpty()) {
        auto *icon = new SvgIcon(_options.icon, QSize(24, 24), _box);
        icon->setObjectName(QStringLiteral("CustomSnackBarIcon"));
        icon->setTint(_options.textColor.value_or(role(AppColorRole::customSnackBarIcon, Qt::white)));
        row->addWidget(icon, 0, Qt::AlignVCenter);
    }
    if (_options.contentMessage) {
        QWidget *content = _options.contentMessage(_box);
        if (content) {
            // Mouse events pass through to the box, whose filter turns the release into a tap.
            content->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(content, 1);
        }
    } else {
        auto *text = new QLabel(_box);
        text->setObjectName(QStringLiteral("CustomSnackBarText"));
        QFont f = kitFont(16, 600);
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
        text->setFont(f);
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                    .arg(_options.textColor.value_or(role(AppColorRole::inverseText, Qt::white))
                                                 .name(QColor::HexArgb)));
        // At most two lines: what does not fit ends with an ellipsis.
        const QFontMetrics fm(f);
        // Text width in the widest box: 480 less the two 8 px margins is 464; an icon takes 24 and
        // the 8 px spacing, which leaves 432.
        const int width = kSnackBarMaxWidth - 16 - (_options.icon.isEmpty() ? 0 : 32);
        QString shown = _message;
        if (fm.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, shown).height() > 2 * fm.lineSpacing()) {
            // Drops one character at a time from the end, measuring with the ellipsis included,
            // and stops at one character at the least. trimmed then removes a blank left before
            // the ellipsis.
            while (shown.size() > 1 &&
                   fm.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, shown + QChar(0x2026)).height() >
                           2 * fm.lineSpacing())
                shown.chop(1);
            shown = shown.trimmed() + QChar(0x2026);
        }
        text->setText(shown);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(text, 1);
    }
}

void CustomSnackBar::showSnackBar(QWidget *context, const QString &message, SnackBarOptions options) {
    SnackBarMessenger *m = SnackBarMessenger::of(OverlayHost::of(context), true);
    if (!m) return;
    m->enqueue({message, std::move(options), QPointer<QWidget>(context)});
}

CustomSnackBar *CustomSnackBar::current(const QWidget *context) {
    SnackBarMessenger *m = SnackBarMessenger::of(OverlayHost::of(context), false);
    return m ? m->shown() : nullptr;
}

int CustomSnackBar::waiting(const QWidget *context) {
    SnackBarMessenger *m = SnackBarMessenger::of(OverlayHost::of(context), false);
    return m ? m->waiting() : 0;
}

// The returned function runs later, when a bar builds its box, so it holds its own copies of both
// strings. They are joined without a blank: the caller writes "Task added to " with its trailing
// blank.
std::function<QWidget *(QWidget *parent)> CustomSnackBar::textWithLink(QString text, QString link) {
    return [text, link](QWidget *parent) -> QWidget * {
        auto *label = new QLabel(parent);
        label->setObjectName(QStringLiteral("CustomSnackBarText"));
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        QFont f = kitFont(16, 600);
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
        label->setFont(f);
        label->setStyleSheet(QStringLiteral("background: transparent;"));
        // The whole box takes the tap, the link part included.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Escaped, so that a title such as "a < b" is shown as typed. One arg call fills all four
        // places at once, so a "%4" inside the text is not taken for a placeholder.
        label->setText(QStringLiteral("<span style=\"color:%1\">%2</span><u style=\"color:%3\">%4</u>")
                               .arg(role(AppColorRole::inverseText, Qt::white).name(), text.toHtmlEscaped(),
                                    role(AppColorRole::textOrange500, primaryColor()).name(), link.toHtmlEscaped()));
        return label;
    };
}

// Centres the box within the side margins, 16 px above the bottom edge. A bar 1000 wide has a band
// of 984, a box of 480 and a left edge of 8 + 504 / 2 = 260; one 400 wide gets a box of 384 at 8.
void CustomSnackBar::place() {
    const int band = std::max(0, width() - 2 * kSnackBarSideMargin);
    const int w = std::min(kSnackBarMaxWidth, band);
    _box->setFixedWidth(w);
    // Wrapped text is taller in a narrower box, so the height is asked for the chosen width.
    const int h = _box->layout()->hasHeightForWidth() ? _box->layout()->heightForWidth(w) : _box->sizeHint().height();
    _box->setGeometry(kSnackBarSideMargin + (band - w) / 2, height() - kSnackBarBottomMargin - h, w, h);
    if (auto *host = OverlayHost::of(this); host && host->contains(this)) host->refreshHitRegion();
}

void CustomSnackBar::resizeEvent(QResizeEvent *) { place(); }

void CustomSnackBar::tap() {
    // A message takes one tap: a second cannot close a second screen.
    if (_tapped || !_options.onTap) return;
    // Set before the call, so that a tap arriving while onTap runs is ignored. What is needed
    // afterwards is copied first, as onTap may destroy this bar.
    _tapped = true;
    const auto onTap = _options.onTap;
    const bool closeScreen = _options.closeScreen;
    const QPointer<QWidget> context = _context;
    onTap();
    if (closeScreen && context) closeRoute(context);
}

bool CustomSnackBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _box && event->type() == QEvent::MouseButtonRelease) {
        tap();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vel::kit
