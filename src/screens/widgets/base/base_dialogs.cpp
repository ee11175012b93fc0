/*
 * Builds the kit's modal surfaces (property dialogs, a bottom sheet and several alerts) and hands
 * them to a navigator or to the desktop dialog functions. An opener does not build its view at
 * once: it passes on a factory, which makes the card or frame later for the parent it is given.
 * The caller gets a Completer that carries the dialog's result. Buttons end a dialog through
 * closeRoute, starting from the pressed widget, so the card needs no pointer to its route. The
 * alerts share one card type, one label helper and one title row, and all go through
 * showPlatformAlertDialog.
 */
#include "screens/widgets/base/base_dialogs.h"

#include "screens/widgets/custom/custom_buttons.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vel::kit {

namespace {

void unfocus() { releaseFocusForPopup(); }

// The standard card of alerts: radius 8, the dialog background, the given padding.
class AlertCard : public QWidget {
public:
    // The width is fixed here and cut to whole pixels, so only the height is left to the content.
    // The widget is translucent because paintEvent fills just the rounded shape; without that the
    // corners would show as a filled square.
    AlertCard(QMargins padding, double width, QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("AlertCard"));
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedWidth(int(width));
        _layout = new QVBoxLayout(this);
        _layout->setContentsMargins(padding);
        _layout->setSpacing(0);
    }
    QVBoxLayout *column() const { return _layout; }
    // The labels wrap, so the height depends on the width. The layout's answer already includes
    // the padding given to the constructor.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return _layout->totalHeightForWidth(w); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, palette_().dialogBackground());
    }

private:
    // Inside a QWidget subclass the plain name palette finds QWidget::palette(), so the kit's
    // palette is reached through this qualified helper. Since paintEvent asks for it on each
    // paint, the card's fill follows a theme change at the next repaint.
    static const AppPalette &palette_() { return kit::palette(); }
    QVBoxLayout *_layout;
};

// An alert card whose column scrolls inside the card when the window is too short for it: the
// card asks for the column's whole height, and the dialog frame caps it at the window's.
class ScrollingAlertCard final : public AlertCard {
public:
    // The base card gets zero padding and the padding goes to the inner column instead, so the
    // blank edge scrolls with the content and the scroll area reaches the card's borders.
    ScrollingAlertCard(QMargins padding, double width, QWidget *parent)
        : AlertCard(QMargins(0, 0, 0, 0), width, parent) {
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("AlertScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        // The body follows the width of the viewport, which makes long labels wrap. With the
        // horizontal bar switched off, content that cannot shrink to that width would be cut.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area and its body must not paint a background, or they would cover the card's
        // rounded fill with a square one.
        scroll->setStyleSheet(
                QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto *body = new QWidget(scroll);
        body->setAttribute(Qt::WA_TranslucentBackground);
        _body = new QVBoxLayout(body);
        _body->setContentsMargins(padding);
        _body->setSpacing(0);
        scroll->setWidget(body);
        AlertCard::column()->addWidget(scroll);
    }
    // Content belongs in this column. Views added to column() would land below the scroll area and
    // stay outside the scrolling part.
    QVBoxLayout *body() const { return _body; }
    // Asks the inner column and not the card's own layout, because a QScrollArea limits its size
    // hint and would report too little for long text. The outer margins are zero, so the same
    // width applies to both.
    int heightForWidth(int w) const override { return _body->totalHeightForWidth(w); }

private:
    QVBoxLayout *_body;
};

// The colour goes into the style sheet as #AARRGGBB, so a translucent colour keeps its alpha. It
// is fixed when the label is built, unlike the card's fill, which is read at paint time.
QLabel *textLabel(const QString &text, double px, int weight, QColor color, QWidget *parent, const char *name) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(kitFont(px, weight));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return l;
}

IconButton *closeIcon(QWidget *parent) {
    auto *b = new IconButton(QStringLiteral("assets/icons/close.svg"), 24, QSize(24, 24), parent);
    b->setObjectName(QStringLiteral("AlertCloseIcon"));
    b->setTint(palette().dialogCloseIcon());
    b->setToolTip(loc(QStringLiteral("kit_close")));
    // The button is also the context object of the connection, so the handler goes away with it.
    // No result is passed, which sets this way out apart from buttons that close with true or
    // false.
    QObject::connect(b, &QAbstractButton::clicked, b, [b]() { closeRoute(b); });
    return b;
}

// The title takes all the spare width and wraps there, while the icon stays at the top beside the
// first line. The labels are children of the card, but the row itself has no parent until the
// caller adds it to a layout.
QHBoxLayout *titleRow(QWidget *card, const QString &title) {
    auto *row = new QHBoxLayout();
    row->setSpacing(8);
    row->addWidget(textLabel(title, 20, 600, palette().dialogForeground(), card, "AlertTitle"), 1);
    row->addWidget(closeIcon(card), 0, Qt::AlignTop);
    return row;
}

} // namespace

// Focus is released first, whichever dialog follows. With desktopDialogBuilder set, the content
// factory, title, expanded and shrinkWrap are not used; only onWillPop carries over to that
// dialog.
Completer<QVariant> showPropertyPickerModal(QWidget *context, ContentFactory content, PropertyPickerOptions options) {
    unfocus();
    if (options.desktopDialogBuilder) {
        // A dialog of the caller's own: shown centred as it is.
        Navigator *nav = Navigator::rootOf(context);
        // Without a navigator there is nothing to push onto. The caller still gets a Completer,
        // already completed with an invalid QVariant, so it need not handle a special return
        // value.
        if (!nav) {
            Completer<QVariant> none;
            none.complete(QVariant());
            return none;
        }
        auto *route =
                new PopupRoute(options.desktopDialogBuilder, PopupRoute::centered(), QStringLiteral("PropertyPicker"));
        route->onWillPop = options.onWillPop;
        return nav->push(route);
    }
    PickerDialogOptions o;
    o.title = options.desktopTitle;
    o.expanded = options.expanded;
    o.shrinkWrap = options.shrinkWrap;
    o.onWillPop = options.onWillPop;
    return showDesktopPropertyPickerDialog(context, std::move(content), o);
}

Completer<QVariant> showPropertiesModal(QWidget *context, ContentFactory content, PropertiesOptions options) {
    return showDesktopPropertiesDialog(context, std::move(content), options.desktopFitContent, options.desktopSize,
                                       QMargins(24, 24, 24, 24), options.onWillPop);
}

// The size is 1040 wide with an infinite height, so this call sets no limit on the height. The
// padding is 32 above and below and 24 at the sides, and no onWillPop is given.
Completer<QVariant> showTaskPropertiesModal(QWidget *context, ContentFactory content) {
    return showDesktopPropertiesDialog(context, std::move(content), false,
                                       QSizeF(1040, std::numeric_limits<double>::infinity()), QMargins(24, 32, 24, 32));
}

Completer<QVariant> showBaseModalBottomSheet(QWidget *context, ContentFactory content, SheetOptions options) {
    unfocus();
    Navigator *nav = Navigator::rootOf(context);
    if (!nav) {
        Completer<QVariant> none;
        none.complete(QVariant());
        return none;
    }
    // The factory holds copies of content and options, so it does not depend on the arguments
    // still existing when the route builds the sheet.
    auto factory = [content, options](QWidget *parent) -> QWidget * {
        auto *holder = new QWidget();
        QWidget *c = content(holder);
        auto *frame = new DialogFrame(
                c, options.borderRadius,
                options.backgroundColor.value_or(role(AppColorRole::surfaceBackground, surfaceColor())), parent);
        frame->setObjectName(QStringLiteral("BaseModalBottomSheet"));
        // The content is built under a temporary parent because the frame needs it as a
        // constructor argument. This relies on DialogFrame taking the content over: whatever is
        // still a child of the holder is deleted with it once the event loop runs.
        holder->deleteLater();
        return frame;
    };
    // Places the frame at the bottom over the full width. With a layer 800 high, content of 300
    // and radius 16, h is 316, the top is at 484 and the frame is 332 high, ending 16 below the
    // edge. Content of 900 is capped: h is 800 and the top is at 0. The cast holds because the
    // factory above returns a DialogFrame.
    auto layout = [](QSize layer, QWidget *frame) {
        auto *f = static_cast<DialogFrame *>(frame);
        const int h = std::min(layer.height(), f->content()->sizeHint().height() + int(f->radius()));
        // The bottom corners sit below the layer's edge, so only the top ones show rounded.
        return QRect(0, layer.height() - h, layer.width(), h + int(f->radius()));
    };
    auto *route = new PopupRoute(factory, layout, QStringLiteral("BaseModalBottomSheet"));
    route->onWillPop = options.onWillPop;
    return nav->push(route);
}

// Closes popups from the top down until a page, or nothing, is on top, and then returns true. It
// returns false when a popup stays open or the navigator is gone, also when it was null from the
// start. Popups closed before a refusal stay closed: if the upper of two closes and the lower
// refuses, the result is false with one left.
QCoro::Task<bool> dismissPopupRoutesForNavigation(Navigator *navigator) {
    // The navigator can be destroyed while the coroutine is suspended, so the loop tests this
    // guarded pointer on each round and reads the top route afresh.
    QPointer<Navigator> nav(navigator);
    while (nav) {
        Route *top = nav->top();
        if (!top || !top->isPopup()) co_return true;
        if (top->onWillPop) {
            // A route with onWillPop may need time to decide, so its answer is awaited. The raw
            // pointer top is not used after the wait, as the route may no longer exist by then.
            auto close = top->closeForNavigation();
            const bool closed = co_await std::move(close);
            if (!closed) co_return false;
        } else {
            // maybePop can destroy the route, so a guarded pointer is taken before the call. A
            // null pointer or an inactive route counts as closed and the loop goes on to the next
            // one.
            QPointer<Route> route(top);
            nav->maybePop();
            if (route && route->isActive()) co_return false; // it refused to close
        }
    }
    co_return false;
}

// The common path of the alerts below. The content function receives the parent and the width, and
// the cards here take that width as fixed.
Completer<QVariant> showPlatformAlertDialog(QWidget *context, std::function<QWidget *(QWidget *, double)> content,
                                            bool barrierDismissible, std::optional<QColor> barrierColor) {
    return showDesktopAlertDialog(context, std::move(content), barrierDismissible, barrierColor);
}

// This only asks; the deletion itself is left to onRightTap. When a button has no callback it
// closes the dialog without a result, just as the close icon does, so the result does not tell
// which one was pressed.
Completer<QVariant> showDeleteDialog(QWidget *context, const QString &message, const QString &title,
                                     DeleteDialogOptions o) {
    return showPlatformAlertDialog(context, [message, title, o](QWidget *parent, double width) -> QWidget * {
        auto *card = new AlertCard(QMargins(16, 16, 16, 16), width, parent);
        card->setObjectName(QStringLiteral("DeleteDialog"));
        auto *col = card->column();
        col->addSpacing(6);
        col->addLayout(titleRow(card, title));
        col->addSpacing(18);
        col->addWidget(textLabel(message, 16, 400, palette().dialogForeground(), card, "AlertMessage"));
        col->addSpacing(34);
        auto *buttons = new QHBoxLayout();
        buttons->setSpacing(24);
        buttons->addStretch(1);
        // The flag governs the whole left button, not just its icon: when it is off, the left
        // title, icon and callback have no effect.
        if (o.showCancelIcon) {
            const QString label = o.leftButtonTitle.isEmpty() ? loc(QStringLiteral("kit_cancel")) : o.leftButtonTitle;
            auto *left = new PlainTextButton(label, palette().dialogSecondaryAction(), card);
            left->setObjectName(QStringLiteral("DeleteDialogLeft"));
            if (!o.leftIconAsset.isEmpty()) left->setIconAsset(o.leftIconAsset);
            auto tap = o.onLeftTap;
            // A callback replaces the closing, so onLeftTap must close the dialog itself if it
            // should go away. The same holds for onRightTap below.
            QObject::connect(left, &QAbstractButton::clicked, left, [left, tap]() {
                if (tap) tap();
                else closeRoute(left);
            });
            buttons->addWidget(left);
        }
        const QString rightLabel =
                o.rightButtonTitle.isEmpty() ? loc(QStringLiteral("kit_delete")) : o.rightButtonTitle;
        auto *right =
                new PlainTextButton(rightLabel, o.rightTextColor.value_or(palette().dialogDestructiveAction()), card);
        right->setObjectName(QStringLiteral("DeleteDialogRight"));
        if (!o.rightIconAsset.isEmpty()) right->setIconAsset(o.rightIconAsset);
        auto rtap = o.onRightTap;
        QObject::connect(right, &QAbstractButton::clicked, right, [right, rtap]() {
            if (rtap) rtap();
            else closeRoute(right);
        });
        buttons->addWidget(right);
        col->addLayout(buttons);
        col->addSpacing(10);
        return card;
    });
}

// The message stands in the title row, in the title's font, and there is no separate text below
// it. Neither OK nor the close icon passes a result.
Completer<QVariant> showBaseAlertDialog(QWidget *context, const QString &message) {
    return showPlatformAlertDialog(context, [message](QWidget *parent, double width) -> QWidget * {
        auto *card = new AlertCard(QMargins(16, 16, 16, 16), width, parent);
        card->setObjectName(QStringLiteral("BaseAlertDialog"));
        auto *col = card->column();
        col->addSpacing(6);
        col->addLayout(titleRow(card, message));
        col->addSpacing(34);
        auto *row = new QHBoxLayout();
        row->addStretch(1);
        auto *ok = new PlainTextButton(loc(QStringLiteral("kit_ok")), palette().dialogSecondaryAction(), card);
        ok->setObjectName(QStringLiteral("AlertOk"));
        QObject::connect(ok, &QAbstractButton::clicked, ok, [ok]() { closeRoute(ok); });
        row->addWidget(ok);
        col->addLayout(row);
        return card;
    });
}

// Completes with true from the confirm button and false from the keep button. The close icon
// passes neither, so a caller should go ahead only on an explicit true.
Completer<QVariant> showConfirmDialog(QWidget *context, const QString &title, const QString &message,
                                      const QString &keepLabel, const QString &confirmLabel) {
    return showPlatformAlertDialog(context, [=](QWidget *parent, double width) -> QWidget * {
        auto *card = new AlertCard(QMargins(16, 16, 16, 16), width, parent);
        card->setObjectName(QStringLiteral("ConfirmDialog"));
        auto *col = card->column();
        col->addSpacing(6);
        col->addLayout(titleRow(card, title));
        col->addSpacing(18);
        col->addWidget(textLabel(message, 16, 400, palette().dialogForeground(), card, "AlertMessage"));
        col->addSpacing(28);
        auto *buttons = new QHBoxLayout();
        buttons->setSpacing(16);
        buttons->addStretch(1);
        auto *keep = new PlainTextButton(keepLabel, palette().dialogSecondaryAction(), card);
        keep->setObjectName(QStringLiteral("ConfirmDialogKeep"));
        QObject::connect(keep, &QAbstractButton::clicked, keep, [keep] { closeRoute(keep, false); });
        buttons->addWidget(keep);
        CustomCupertinoButton::Options o;
        o.label = confirmLabel;
        o.textColor = role(AppColorRole::onAccent, Qt::white);
        o.background = role(AppColorRole::backgroundPrimaryOrange500, primaryColor());
        auto *go = new CustomCupertinoButton(o, card);
        go->setObjectName(QStringLiteral("ConfirmDialogConfirm"));
        // The hint is read once, after the label is set, and widened by 16: a hint of 90 gives a
        // minimum of 106.
        go->setMinimumWidth(go->sizeHint().width() + 16);
        QObject::connect(go, &QAbstractButton::clicked, go, [go] { closeRoute(go, true); });
        buttons->addWidget(go);
        col->addLayout(buttons);
        col->addSpacing(4);
        return card;
    });
}

// The card adds padding and a background but no title, close icon or buttons. The content is built
// as a child of the card and has to offer its own way to close, above all when barrierDismissible
// is false.
Completer<QVariant> showCustomAlertDialog(QWidget *context, ContentFactory content, bool barrierDismissible) {
    return showPlatformAlertDialog(
            context,
            [content](QWidget *parent, double width) -> QWidget * {
                auto *card = new AlertCard(QMargins(14, 12, 14, 12), width, parent);
                card->setObjectName(QStringLiteral("CustomAlertDialog"));
                card->column()->addWidget(content(card));
                return card;
            },
            barrierDismissible);
}

Completer<QVariant> showErrorDialog(QWidget *context, const QString &closeButtonLabel, const QString &message,
                                    const QString &title, ErrorDialogOptions o) {
    return showPlatformAlertDialog(
            context, [closeButtonLabel, message, title, o](QWidget *parent, double width) -> QWidget * {
                auto *card = new ScrollingAlertCard(QMargins(16, 18, 16, 18), width, parent);
                card->setObjectName(QStringLiteral("ErrorDialog"));
                // The views go into the scrolling column, so a long error text can be scrolled
                // together with the buttons below it.
                auto *col = card->body();
                col->addWidget(textLabel(title, 20, 600, palette().dialogForeground(), card, "AlertTitle"));
                // The gaps add up because the column's own spacing is 0. With a message and a
                // primary button, 18 + 18 = 36 separates them; without a message the button
                // follows the title after 18; with neither, the close row follows the title after
                // 8.
                if (!message.isEmpty()) {
                    col->addSpacing(16);
                    col->addWidget(textLabel(message, 16, 400, palette().dialogForeground(), card, "AlertMessage"));
                    col->addSpacing(18);
                }
                if (!o.buttonPrimaryText.isEmpty()) {
                    col->addSpacing(18);
                    auto *primary = new QPushButton(o.buttonPrimaryText, card);
                    primary->setObjectName(QStringLiteral("ErrorDialogPrimary"));
                    primary->setFixedHeight(52);
                    primary->setFont(kitFont(16, 500));
                    primary->setCursor(Qt::PointingHandCursor);
                    primary->setStyleSheet(
                            QStringLiteral(
                                    "QPushButton { background: %1; color: %2; border: none; border-radius: 12px; }")
                                    .arg(palette().filledButtonBackground().name(QColor::HexArgb),
                                         primaryColor().name()));
                    auto tap = o.onButtonPrimaryTap;
                    // The primary button runs its callback and leaves the dialog open, so closing
                    // is up to that callback.
                    QObject::connect(primary, &QPushButton::clicked, primary, [tap]() {
                        if (tap) tap();
                    });
                    col->addWidget(primary);
                }
                auto *row = new QHBoxLayout();
                row->addStretch(1);
                auto *close = new PlainTextButton(closeButtonLabel, primaryColor(), card);
                close->setObjectName(QStringLiteral("ErrorDialogClose"));
                QObject::connect(close, &QAbstractButton::clicked, close, [close]() { closeRoute(close, false); });
                row->addWidget(close);
                col->addSpacing(8);
                col->addLayout(row);
                // Runs last, when all views exist, and before the card is handed back to the
                // dialog. The callback can therefore find the parts by object name, but the card
                // still belongs to its parent.
                if (o.onDialogBuilt) o.onDialogBuilt(card);
                return card;
            });
}

} // namespace vel::kit
