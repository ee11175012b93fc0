/*
 * Builds the small widgets and painting routines that the board screens are put together from. The
 * widget classes stay private to this file: callers hold plain Qt types, and icon and tint are
 * reached through free functions that cast back to the private class. Painted widgets ask the kit
 * for their colours on each paint, so a new look reaches them with the next repaint. A style sheet
 * holds its colour as fixed text instead, which is why labels can be tied to followLook, whose
 * helper object sets the sheet again.
 */
#include "screens/boards/board_widgets.h"

#include "screens/home/app_scope.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <cmath>

namespace vel::boards_ui {

namespace {

class InitialAvatar : public QWidget {
public:
    InitialAvatar(QString letter, double radius, bool ring, QWidget *parent)
        : QWidget(parent), _letter(std::move(letter)), _radius(radius), _ring(ring) {
        // The side is the disc's diameter plus the 1.5 inset that paintInitialAvatar takes off on
        // both sides: radius 16 gives 35, which leaves a disc 32 across.
        setFixedSize(int(radius * 2 + 3), int(radius * 2 + 3));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        paintInitialAvatar(p, QRectF(rect()), _letter, _radius, _ring);
    }

private:
    QString _letter;
    double _radius;
    bool _ring;
};

// A ring 1.5 wide in the orange border colour, drawn over an avatar (its user is on a card).
class AvatarRing : public QWidget {
public:
    explicit AvatarRing(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("AvatarRing"));
        // The ring lies on top of the picture, so without this it would take the clicks and hovers
        // meant for what is below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        paintAvatarRing(p, QRectF(rect()));
    }
};

// Draws its icon and hover plate itself. The tint stays optional until painting, so a button
// without one shows the text colour of the moment.
class IconButton : public QAbstractButton {
public:
    IconButton(QString icon, int size, std::optional<QColor> tint, QWidget *parent)
        : QAbstractButton(parent), _icon(std::move(icon)), _size(size), _tint(tint) {
        setCursor(Qt::PointingHandCursor);
        // Leaves 6 pixels around the icon for the hover plate: size 20 gives a button of 32, with
        // the icon drawn from (6, 6).
        setFixedSize(size + 12, size + 12);
    }
    void setTint(std::optional<QColor> tint) {
        _tint = tint;
        update();
    }
    void setIcon(const QString &icon) {
        _icon = icon;
        update();
    }
    std::optional<QColor> tint() const { return _tint; }
    QString icon() const { return _icon; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The hover state is not stored but asked for while painting, so the enter and leave
        // handlers have to request a repaint.
        if (underMouse() && isEnabled()) {
            p.setPen(Qt::NoPen);
            p.setBrush(kit::withOpacity(kit::textColor(), 0.08));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        const QColor tint = _tint.value_or(kit::textColor());
        p.setOpacity(isEnabled() ? 1.0 : 0.4);
        p.drawPixmap(QRect(6, 6, _size, _size), kit::iconPixmap(_icon, QSize(_size, _size), tint, devicePixelRatioF()));
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QString _icon;
    int _size;
    std::optional<QColor> _tint;
};

// Watches a widget for a new look: the window's palette and style sheet change together, and
// either event may come first, so the restyle runs once per look.
class LookFollower : public QObject {
public:
    // The follower is a child of the widget and goes with it. The current key is stored before the
    // first restyle, so the style event which that run causes finds the look unchanged.
    LookFollower(QWidget *widget, std::function<void()> restyle)
        : QObject(widget), _restyle(std::move(restyle)), _look(lookKey()) {
        widget->installEventFilter(this);
        _restyle();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type t = event->type();
        // A restyle that sets the widget's style sheet sends StyleChange to this same filter;
        // _busy keeps that from starting a second run inside the first.
        if ((t == QEvent::PaletteChange || t == QEvent::StyleChange) && !_busy) {
            const QString look = lookKey();
            if (look != _look) {
                _look = look;
                _busy = true;
                _restyle();
                _busy = false;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Text, surface and page colour together stand for the look, alpha included. A change that
    // leaves all three alone does not restart the restyle.
    static QString lookKey() {
        return kit::textColor().name(QColor::HexArgb) + kit::surfaceColor().name(QColor::HexArgb) +
                kit::pageColor().name(QColor::HexArgb);
    }
    std::function<void()> _restyle;
    QString _look;
    bool _busy = false;
};

} // namespace

// The widget owns the follower, so nobody has to keep or delete it. Whatever restyle captures must
// stay valid as long as the widget does.
void followLook(QWidget *widget, std::function<void()> restyle) { new LookFollower(widget, std::move(restyle)); }

QLabel *themedLabel(const QString &text, double pixelSize, int weight, std::function<QColor()> color, QWidget *parent,
                    const QString &objectName) {
    auto *l = new QLabel(text, parent);
    if (!objectName.isEmpty()) l->setObjectName(objectName);
    l->setFont(kit::kitFont(pixelSize, weight));
    // The colour comes as a function because each run has to ask for it anew; textLabel takes a
    // value and keeps it.
    followLook(l, [l, color = std::move(color)] {
        l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(color())));
    });
    return l;
}

// The text has the form #AARRGGBB, alpha first, as Qt style sheets read it: half-transparent black
// becomes #80000000.
QString cssColor(const QColor &c) { return c.name(QColor::HexArgb); }

QString avatarLetter(const QString &name, const QString &email) {
    // Trimming comes before the test, so a name of blanks only falls through to the e-mail, and "
    // anna" gives "A".
    const QString source = name.trimmed().isEmpty() ? email.trimmed() : name.trimmed();
    return source.isEmpty() ? QStringLiteral("?") : source.left(1).toUpper();
}

void paintInitialAvatar(QPainter &p, const QRectF &square, const QString &letter, double radius, bool discRing) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = square.adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(discRing ? QPen(kit::role(AppColorRole::detailOrange500, kit::primaryColor()), 1.5) : Qt::NoPen);
    p.setBrush(kit::withOpacity(kit::primaryColor(), 0.18));
    p.drawEllipse(r);
    p.setPen(kit::textColor());
    // The letter's size follows radius, not the square, so the caller has to pass two values that
    // fit together.
    p.setFont(kit::kitFont(radius, 600));
    p.drawText(r, Qt::AlignCenter, letter);
    p.restore();
}

void paintAvatarRing(QPainter &p, const QRectF &square) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kit::role(AppColorRole::borderOrange500, kit::primaryColor()), 1.5));
    p.setBrush(Qt::NoBrush);
    // The inset is half the pen's width, so the stroke's outer edge meets the square: 32 gives an
    // ellipse of 30.5, and the stroke adds 0.75 on either side.
    p.drawEllipse(square.adjusted(0.75, 0.75, -0.75, -0.75));
    p.restore();
}

QWidget *personAvatar(const QString &uid, const QString &email, const QString &name, double radius, QWidget *parent,
                      bool ring) {
    const AppScope *scope = AppScope::current();
    const QString letter = avatarLetter(name, email);
    if (!ring) {
        if (scope && scope->makeAvatar && !uid.isEmpty())
            if (QWidget *w = scope->makeAvatar(uid, radius, parent)) return w;
        return new InitialAvatar(letter, radius, false, parent);
    }
    // Made without a parent because the box that will own it takes its size from it.
    QWidget *picture = scope && scope->makeAvatar && !uid.isEmpty() ? scope->makeAvatar(uid, radius, nullptr) : nullptr;
    if (!picture) {
        picture = new InitialAvatar(letter, radius, false, nullptr);
        // With radius 16 this makes the widget 32 instead of the constructor's 35, so the disc is
        // 29 across and begins where the ring's stroke ends.
        picture->setFixedSize(int(std::ceil(radius * 2)), int(std::ceil(radius * 2))); // the ring leaves a gap
    }
    // The ring is drawn over the picture, on a square of the picture's own size.
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("RingedAvatar"));
    box->setAttribute(Qt::WA_TranslucentBackground);
    // A picture larger than the diameter widens the box, so the ring encloses it; a smaller one is
    // centred below.
    box->setFixedSize(picture->size().expandedTo(QSize(int(std::ceil(radius * 2)), int(std::ceil(radius * 2)))));
    picture->setParent(box);
    picture->move((box->width() - picture->width()) / 2, (box->height() - picture->height()) / 2);
    // setParent hides a widget, so the picture has to be shown again.
    picture->show();
    auto *overlay = new AvatarRing(box);
    overlay->setGeometry(box->rect());
    overlay->raise();
    return box;
}

QAbstractButton *iconButton(const QString &icon, const QString &objectName, int size, std::optional<QColor> tint,
                            QWidget *parent) {
    auto *b = new IconButton(icon, size, tint, parent);
    b->setObjectName(objectName);
    return b;
}

void setButtonIcon(QAbstractButton *button, const QString &icon) {
    // Null and buttons of another class fail the cast and are left as they are.
    if (auto *b = dynamic_cast<IconButton *>(button)) b->setIcon(icon);
}

void setButtonTint(QAbstractButton *button, std::optional<QColor> tint) {
    if (auto *b = dynamic_cast<IconButton *>(button)) b->setTint(tint);
}

std::optional<QColor> buttonTint(const QAbstractButton *button) {
    // An empty result has two meanings: the button has no tint of its own, or it was not made by
    // iconButton.
    if (const auto *b = dynamic_cast<const IconButton *>(button)) return b->tint();
    return std::nullopt;
}

QString buttonIcon(const QAbstractButton *button) {
    if (const auto *b = dynamic_cast<const IconButton *>(button)) return b->icon();
    return {};
}

QLabel *textLabel(const QString &text, double pixelSize, int weight, QColor color, QWidget *parent,
                  const QString &objectName) {
    auto *l = new QLabel(text, parent);
    if (!objectName.isEmpty()) l->setObjectName(objectName);
    l->setFont(kit::kitFont(pixelSize, weight));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(color)));
    return l;
}

void clearLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater destroys the widget only once control is back in the event loop, so it
            // is hidden now to keep it from showing until then.
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearLayout(inner);
        }
        // Deleting a widget's item leaves the widget itself alone. For a nested layout the item is
        // that layout, so it had to be emptied first.
        delete item;
    }
}

QWidget *thinLine(QWidget *parent) {
    auto *w = new QWidget(parent);
    w->setFixedHeight(1);
    // A plain child widget does not paint its Window colour unless this is on.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, kit::role(AppColorRole::surfaceBorder, kit::withOpacity(kit::textColor(), 0.1)));
    w->setPalette(pal);
    return w;
}

} // namespace vel::boards_ui
