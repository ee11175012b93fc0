/*
 * Builds the widgets the sign-in pages share and keeps their fonts, colours and geometry in step
 * with the theme, text size and page size. setFace() and setSheet() store the font and the plain
 * sheet as properties on the widget and rebuild the real style sheet from both, so they can be
 * called in either order and repeatedly. AuthField sends its state changes through refresh(),
 * which derives fill, suffix and message from the stored state. AuthPage puts a scrolling column
 * at the bottom and lays the KeyboardWarning and ProgressCover over it as plain children; these
 * two watch the page's resize events through event filters. setBusy() shows the cover and gives it
 * the focus, which its Escape handling relies on.
 */
#include "screens/auth/auth_kit.h"

#include "core/theme/qt_theme.h"
#include "core/theme/theme_manager.h"
#include "desktop_ui/shell/shell_icons.h"
#include "screens/widgets/custom/loaders.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vel::auth {

namespace {

// Writes a font as style sheet declarations. Family names are quoted because they may hold spaces,
// and a font without a family list falls back on its single family.
QString faceCss(const QFont &f) {
    QStringList families;
    for (const QString &family : f.families().isEmpty() ? QStringList{f.family()} : f.families())
        families << QStringLiteral("\"%1\"").arg(family);
    // pixelSize() is -1 for a font set in points; the size is then converted at 96 dpi, so 12 pt
    // becomes 16 px.
    return QStringLiteral("font-family: %1; font-size: %2px; font-weight: %3;")
            .arg(families.join(QStringLiteral(", ")))
            .arg(f.pixelSize() > 0 ? f.pixelSize() : qRound(f.pointSizeF() * 4 / 3))
            .arg(int(f.weight()));
}

// Dynamic property holding the QFont now in force; setSheet() treats a widget without it as having
// no face of its own.
const char *kFace = "authFace";
// The sheet as the caller gave it, without the face declarations, so that a rebuild does not
// append them a second time.
const char *kSheet = "authSheet";
const char *kFaceBase = "authFaceBase";
// Set once the look-change hook is installed, so that repeated setFace() calls do not pile up
// hooks on one widget.
const char *kFaceFollows = "authFaceFollows";

} // namespace

// Remembers the plain sheet first, then applies it with the widget's face merged in. Before
// setFace() has run, the sheet goes in as it is, and setFace() later calls back here to merge the
// two.
void setSheet(QWidget *widget, const QString &sheet) {
    widget->setProperty(kSheet, sheet);
    const QVariant face = widget->property(kFace);
    if (!face.isValid()) {
        widget->setStyleSheet(sheet);
        return;
    }
    const QString declarations = faceCss(face.value<QFont>());
    // A sheet without braces is a bare list of declarations, so the face is simply appended. Such
    // a sheet must end with a semicolon or be empty, or its last declaration would run into
    // font-family.
    if (!sheet.contains(u'{')) {
        widget->setStyleSheet(sheet + u' ' + declarations);
        return;
    }
    // A sheet with selectors: the face goes to the widget itself, marked by a property.
    widget->setProperty("authFacePinned", true);
    // The property is set before the sheet because attribute selectors are matched when a sheet is
    // applied. Children inherit this sheet, and the selector keeps the face off those that do not
    // carry the property.
    widget->setStyleSheet(sheet + QStringLiteral(" *[authFacePinned=\"true\"] { %1 }").arg(declarations));
}

// Gives the widget a font that survives the window's style sheet, and on the first call hooks it
// to look changes. refresh() calls this again and again, so it has to stay repeatable.
void setFace(QWidget *widget, const QFont &font) {
    widget->setFont(font);
    widget->setProperty(kFace, QVariant::fromValue(font));
    // The face's size at the normal text size: a change of the text size scales it again.
    if (font.pixelSize() > 0) widget->setProperty(kFaceBase, font.pixelSize() / kit::textScale());
    // The hook reads the font and base size from the properties instead of capturing them, so one
    // hook serves whichever face was set last.
    if (!widget->property(kFaceFollows).toBool()) {
        widget->setProperty(kFaceFollows, true);
        kit::onLookChange(widget, [widget] {
            QFont f = widget->property(kFace).value<QFont>();
            if (const double base = widget->property(kFaceBase).toDouble(); base > 0)
                f.setPixelSize(qMax(1, qRound(base * kit::textScale())));
            // The sheet in force has its sizes scaled already; a sheet set again takes this face.
            widget->setFont(f);
            widget->setProperty(kFace, QVariant::fromValue(f));
        });
    }
    // Rebuilds the style sheet with the new face; with no sheet stored this passes an empty string
    // and the result is the face declarations alone.
    setSheet(widget, widget->property(kSheet).toString());
}

QColor pageBackground() { return ThemeManager::instance().theme().scaffoldBackground; }

bool hasCyrillic(const QString &text) {
    // The letters ё and Ё are listed separately because they lie outside the а-я and А-Я ranges in
    // Unicode. The pattern is static, so it is built once.
    static const QRegularExpression cyrillic(QStringLiteral("[а-яА-ЯёЁ]"));
    return cyrillic.match(text).hasMatch();
}

// ---- icon button ----------------------------------------------------------------------------

IconOnlyButton::IconOnlyButton(QString icon, int box, int iconSize, QWidget *parent)
    : QAbstractButton(parent), _icon(std::move(icon)), _box(box), _iconSize(iconSize) {
    setFixedSize(box, box);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button but a click does not move the focus to it, so toggling the password
    // eye leaves the cursor in the line edit.
    setFocusPolicy(Qt::TabFocus);
}

void IconOnlyButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a tint the icon colour is looked up at paint time, so an untinted button takes a new
    // theme's colour at its next repaint.
    shell::paintShellIcon(p, QRectF(rect()), _icon, QSize(_iconSize, _iconSize), _tint.value_or(kit::iconColor()));
}

// ---- field ----------------------------------------------------------------------------------

AuthField::AuthField(const QString &hint, const QString &prefixIcon, Suffix suffix, QWidget *parent)
    : QWidget(parent), _box(new QWidget(this)), _edit(new QLineEdit(_box)), _message(new QLabel(this)),
      _prefixIcon(prefixIcon), _suffix(suffix) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    outer->addWidget(_box);
    outer->addWidget(_message);
    _box->setObjectName(QStringLiteral("AuthFieldBox"));
    _box->setFixedHeight(52);
    auto *row = new QHBoxLayout(_box);
    row->setContentsMargins(14, 0, 10, 0);
    row->setSpacing(10);
    auto *prefix = new IconOnlyButton(prefixIcon, 24, 22, _box);
    prefix->setFocusPolicy(Qt::NoFocus);
    // The prefix is a picture, not a control: it takes neither focus nor presses.
    prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    prefix->setTint(kit::hintColor());
    _prefix = prefix;
    row->addWidget(prefix);
    _edit->setPlaceholderText(hint);
    _edit->setFrame(false);
    setFace(_edit, kit::kitFont(18, 400));
    // Lets eventFilter() see presses that the line edit would otherwise keep to itself.
    _edit->installEventFilter(this);
    row->addWidget(_edit, 1);
    if (suffix == Suffix::clear) {
        auto *clear = new IconOnlyButton(QStringLiteral("close"), 28, 16, _box);
        clear->setObjectName(QStringLiteral("AuthFieldClear"));
        _suffixButton = clear;
        row->addWidget(clear);
        connect(clear, &QAbstractButton::clicked, this, [this] {
            // Clearing the text emits textChanged, whose handler runs refresh() and hides this
            // button. The focus is dropped explicitly because the click did not take it from the
            // edit.
            _edit->clear();
            _edit->clearFocus();
        });
        connect(_edit, &QLineEdit::textChanged, this, [this] { refresh(); });
    } else if (suffix == Suffix::password) {
        _edit->setEchoMode(QLineEdit::Password);
        auto *eye = new IconOnlyButton(QStringLiteral("eye_hide"), 28, 22, _box);
        eye->setObjectName(QStringLiteral("AuthFieldEye"));
        _suffixButton = eye;
        row->addWidget(eye);
        connect(eye, &QAbstractButton::clicked, this, [this] {
            // The echo mode is the only record of whether the password is hidden, so it is
            // switched before refresh() picks the icon and the accessible name from it.
            _edit->setEchoMode(obscured() ? QLineEdit::Normal : QLineEdit::Password);
            refresh();
        });
        connect(_edit, &QLineEdit::textChanged, this, [this] { refresh(); });
    }
    connect(_edit, &QLineEdit::returnPressed, this, &AuthField::submitted);
    _message->setWordWrap(true);
    setFace(_message, kit::kitFont(12, 600));
    // Has to follow the creation of the prefix, the suffix and the message label, which refresh()
    // uses.
    refresh();
    // Its fill, faces and tints are chosen by its state: chosen again in a new look.
    kit::onLookChange(this, [this] {
        // The message's face is not set here because refresh() chooses it along with the message.
        setFace(_edit, kit::kitFont(18, 400));
        refresh();
    });
}

void AuthField::setHint(std::function<QString()> hint) {
    // Kept so that changeEvent() can build the hint again. An empty function leaves the current
    // placeholder in place and ends its following of the language.
    _hint = std::move(hint);
    if (_hint) _edit->setPlaceholderText(_hint());
}

void AuthField::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // The label's text is copied back into _helper below because the next refresh() would
    // otherwise restore the old language. isVisibleTo() asks whether the label is hidden within
    // the field, so the check also works while the page itself is not on screen.
    if (event->type() != QEvent::LanguageChange) return;
    if (_hint) _edit->setPlaceholderText(_hint());
    // The switch has put the helper's catalogue text of the new language in the line already.
    if (!_error && !_helper.isEmpty() && _message->isVisibleTo(this)) _helper = _message->text();
}

void AuthField::setError(std::optional<QString> message) {
    // An empty string still counts as an error and turns the fill red; passing std::nullopt clears
    // the error and brings a stored helper back.
    _error = std::move(message);
    refresh();
}

void AuthField::setHelper(const QString &text) {
    // Stored even while an error is shown; it then appears once the error is cleared.
    _helper = text;
    refresh();
}

void AuthField::setReadOnlyLook(bool readOnly) {
    _readOnly = readOnly;
    // Makes the edit truly read-only, not just in looks. tapped() is still emitted on a press,
    // because the event filter sees the press before the edit does, so a read-only field can serve
    // as a button.
    _edit->setReadOnly(readOnly);
    _edit->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
    refresh();
}

// Derives the whole appearance from the stored state, so it can be called at any time once the
// constructor has built the parts. A setter changes its member first and then calls this.
void AuthField::refresh() {
    static_cast<IconOnlyButton *>(_prefix)->setTint(kit::hintColor());
    // Read-only wins over an error for the fill, though the error message is still shown below the
    // box.
    const QColor fill = _readOnly ? kit::role(AppColorRole::authInputBackground, kit::surfaceColor())
            : _error              ? kit::role(AppColorRole::authErrorBackground, QColor(0xFF, 0xE5, 0xE5))
                                  : kit::role(AppColorRole::authBackground, kit::surfaceColor());
    setSheet(_box, QStringLiteral("#AuthFieldBox { background: %1; border-radius: 6px; }").arg(css(fill)));
    // The sheet is applied again here also because a selector on readOnly is not re-evaluated when
    // the property changes; setReadOnlyLook() changes the property and then relies on this call.
    setSheet(_edit,
             QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; color: %1; }"
                            "QLineEdit[readOnly=\"true\"] { color: %2; }")
                     .arg(css(kit::textColor()), css(kit::hintColor())));
    if (_suffixButton) {
        // The clear button is there only while there is something to clear.
        if (_suffix == Suffix::clear) _suffixButton->setVisible(!_edit->text().isEmpty());
        if (_suffix == Suffix::password) {
            auto *eye = static_cast<IconOnlyButton *>(_suffixButton);
            // The icon shows the present state, while the accessible name tells what a press will
            // do.
            eye->setIcon(obscured() ? QStringLiteral("eye_hide") : QStringLiteral("eye_show"));
            eye->setAccessibleName(
                    kit::loc(obscured() ? QStringLiteral("a11y_show_password") : QStringLiteral("a11y_hide_password")));
            eye->setTint(_edit->text().isEmpty() ? kit::role(AppColorRole::iconGrey500, kit::hintColor())
                                                 : kit::role(AppColorRole::foregroundIcon, kit::iconColor()));
        }
    }
    // An error takes the message line before the helper does. The face is set again in both
    // branches because they share one label with different weights, 600 for an error and 400 for a
    // helper.
    if (_error) {
        _message->setText(*_error);
        setFace(_message, kit::kitFont(12, 600));
        setSheet(_message,
                 QStringLiteral("color: %1;")
                         .arg(css(kit::role(AppColorRole::textPrimaryRed500, QColor(0xE5, 0x39, 0x35)))));
        _message->show();
    } else if (!_helper.isEmpty()) {
        _message->setText(_helper);
        setFace(_message, kit::kitFont(12, 400));
        setSheet(_message, QStringLiteral("color: %1;").arg(css(kit::hintColor())));
        _message->show();
    } else {
        _message->clear();
        // A hidden label takes no room in the layout, so a field with no message shrinks to its 52
        // px box.
        _message->hide();
    }
}

bool AuthField::eventFilter(QObject *watched, QEvent *event) {
    // The event is reported but not consumed, so the press still places the cursor in the edit as
    // usual.
    if (watched == _edit && event->type() == QEvent::MouseButtonPress) Q_EMIT tapped();
    return QWidget::eventFilter(watched, event);
}

// ---- button ---------------------------------------------------------------------------------

void restylePrimaryButton(QPushButton *b) {
    const QColor accent = kit::role(AppColorRole::backgroundOrange500, kit::primaryColor());
    const QColor disabled = kit::role(AppColorRole::secondaryPageBackground, kit::surfaceColor());
    // The focus rule comes last so that its border replaces the "border: none" of the first rule.
    setSheet(b,
             QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; }"
                            "QPushButton:disabled { background: %3; color: %4; }"
                            "QPushButton:focus { border: 2px solid %5; }")
                     .arg(css(accent), css(kit::role(AppColorRole::onAccent, Qt::white)), css(disabled),
                          css(kit::hintColor()), css(kit::withOpacity(Qt::white, 0.7))));
}

QPushButton *makePrimaryButton(const QString &label, QWidget *parent) {
    auto *b = new QPushButton(label, parent);
    b->setFixedHeight(44);
    setFace(b, kit::kitFont(16, 500));
    b->setCursor(Qt::PointingHandCursor);
    restylePrimaryButton(b);
    // White on the accent in every theme: a colour map of the old look would take the dark
    // theme's white for its text colour.
    kit::onLookChange(b, [b] { restylePrimaryButton(b); });
    return b;
}

// ---- cover ----------------------------------------------------------------------------------

namespace {
// The badge that turns while the request runs: a frosted rounded box with two soft shadows, the
// turning ring centred in an 84 by 84 square.
class ProgressBadge final : public QWidget {
public:
    explicit ProgressBadge(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("AuthProgressBadge"));
        // The widget is larger than its box by the margin on each side, which leaves room to paint
        // the shadows: 112 + 2 * 22 = 156.
        setFixedSize(kBox + 2 * kMargin, kBox + 2 * kMargin);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *ring = new kit::RotatingDotsLoader(56, 10, kit::primaryColor(), 3000, this);
        // Centres the 56 px ring: 22 + 14 + 14 = 50 px lie before it, and 156 - 50 - 56 = 50 px
        // after it.
        ring->setGeometry(QRect(kMargin + (kBox - 84) / 2 + 14, kMargin + (kBox - 84) / 2 + 14, 56, 56));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(kMargin, kMargin, kBox, kBox);
        // Each shadow as rings of falling strength out to its blur, offset downwards.
        const auto shadow = [&](QColor colour, qreal dy, qreal blur) {
            const int steps = int(blur);
            for (int i = steps; i >= 1; --i) {
                QColor c = colour;
                // The factors over all steps add up to 1, so the stacked layers come close to the
                // colour's own alpha under the box. With 14 steps they run from about 0.133 for
                // the innermost layer down to about 0.01 for the outermost.
                c.setAlphaF(colour.alphaF() * (1.0 - qreal(i) / (steps + 1)) * 2.0 / steps);
                // The spread reaches half the blur: with a blur of 14 the outermost layer grows
                // the box by 7 px.
                const qreal grow = i * blur / steps / 2;
                p.setPen(Qt::NoPen);
                p.setBrush(c);
                p.drawRoundedRect(box.translated(0, dy).adjusted(-grow, -grow, grow, grow), kRadius + grow,
                                  kRadius + grow);
            }
        };
        shadow(kit::role(AppColorRole::clockAnimationTint, QColor(0x30, 0x31, 0x3D, 0x14)), 7, 14);
        shadow(kit::role(AppColorRole::clockAnimationShadow, QColor(0, 0, 0, 0x2E)), 3, 6);
        // The painter still has no pen from the shadows, so the box gets no outline.
        p.setBrush(kit::role(AppColorRole::clockAnimationBackground, QColor(255, 255, 255, 0x80)));
        p.drawRoundedRect(box, kRadius, kRadius);
    }

private:
    // The margin must be at least a shadow's offset plus half its blur, or the widget's edge cuts
    // the shadow off; the larger one needs 7 + 7 = 14.
    static constexpr int kBox = 112, kMargin = 22, kRadius = 24;
};
} // namespace

ProgressCover::ProgressCover(QWidget *page) : QWidget(page) {
    setObjectName(QStringLiteral("AuthProgressCover"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(new ProgressBadge(this), 0, Qt::AlignCenter);
    layout->addStretch(1);
    // A server that does not answer must not hold the page: the attempt can be stopped.
    _cancel = new QPushButton(kit::loc(QStringLiteral("kit_cancel")), this);
    _cancel->setObjectName(QStringLiteral("AuthProgressCancel"));
    _cancel->setFixedHeight(40);
    _cancel->setMinimumWidth(160);
    _cancel->setCursor(Qt::PointingHandCursor);
    setFace(_cancel, kit::kitFont(16, 500));
    setSheet(_cancel,
             QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                            " padding: 0 16px; }"
                            "QPushButton:focus { border: 2px solid %3; }")
                     .arg(css(pageBackground()), css(kit::textColor()), css(kit::primaryColor())));
    // Stays hidden until setCancel() supplies something to run.
    _cancel->hide();
    // Below the page's own controls, where the pages leave room.
    layout->addWidget(_cancel, 0, Qt::AlignCenter);
    layout->addSpacing(48);
    connect(_cancel, &QPushButton::clicked, this, [this] {
        if (_onCancel) _onCancel();
    });
    // No layout of the page manages the cover, so it takes the page's size here and follows later
    // resizes through the filter.
    page->installEventFilter(this);
    setGeometry(page->rect());
    hide();
}

bool ProgressCover::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ProgressCover::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), kit::withOpacity(pageBackground(), 0.55));
}

// An ignored press would travel on to the parent page; accepting it ends it here.
void ProgressCover::mousePressEvent(QMouseEvent *e) { e->accept(); }

void ProgressCover::setCancel(std::function<void()> cancel) {
    _onCancel = std::move(cancel);
    // An empty function hides the button and also turns off Escape, since keyPressEvent() tests
    // the same callback.
    _cancel->setVisible(bool(_onCancel));
}

void ProgressCover::keyPressEvent(QKeyEvent *e) {
    // Key events arrive here while the cover or its button has the focus, which is why
    // AuthPage::setBusy() focuses the cover. Without a callback Escape gets the default handling.
    if (e->key() == Qt::Key_Escape && _onCancel) {
        _onCancel();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---- keyboard warning -------------------------------------------------------------------------

KeyboardWarning::KeyboardWarning(QWidget *page) : QWidget(page), _text(new QLabel(this)), _timer(new QTimer(this)) {
    setObjectName(QStringLiteral("KeyboardWarning"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(8);
    _text->setText(kit::loc(QStringLiteral("auth_cyrillic_warning")));
    setFace(_text, kit::kitFont(16, 600));
    _text->setWordWrap(true);
    setSheet(_text, QStringLiteral("color: %1;").arg(css(kit::role(AppColorRole::textWhite, Qt::white))));
    row->addWidget(_text, 1);
    auto *close = new IconOnlyButton(QStringLiteral("close"), 32, 18, this);
    close->setObjectName(QStringLiteral("KeyboardWarningClose"));
    close->setTint(Qt::white);
    row->addWidget(close);
    connect(close, &QAbstractButton::clicked, this, &KeyboardWarning::hideWarning);
    _timer->setSingleShot(true);
    _timer->setInterval(3000);
    connect(_timer, &QTimer::timeout, this, &KeyboardWarning::hideWarning);
    page->installEventFilter(this);
    hide();
}

void KeyboardWarning::showWarning() {
    // Records that the warning is wanted, which stays true even while the page itself is hidden;
    // isVisible() would turn false then.
    _shown = true;
    // Starting a running timer restarts it: a second call after 2 seconds keeps the warning up
    // until 5 seconds from the first.
    _timer->start();
    // Placed before it is shown, so it does not appear at an outdated position, and raised last to
    // lie above its siblings.
    place();
    show();
    raise();
}

void KeyboardWarning::hideWarning() {
    // Stopped in any case, so that no old timeout remains to cut short a later warning.
    _timer->stop();
    if (!_shown) return;
    _shown = false;
    hide();
}

void KeyboardWarning::place() {
    QWidget *page = parentWidget();
    // Leaves at least 16 px on each side: a page 400 wide gives a width of 368 at x = 16, a page
    // 1000 wide gives 480 at x = 260.
    const int w = std::min(480, page->width() - 32);
    // The wrapped text makes the height depend on the width. heightForWidth() returns -1 when a
    // widget has no such dependence, and the size hint is used then.
    const int h = heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height();
    setGeometry((page->width() - w) / 2, page->height() - 32 - h, w, h);
}

bool KeyboardWarning::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && _shown) place();
    return QWidget::eventFilter(watched, event);
}

void KeyboardWarning::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, kit::role(AppColorRole::backgroundSecondaryRed500, QColor(0xE5, 0x39, 0x35)));
}

// ---- page -----------------------------------------------------------------------------------

AuthPage::AuthPage(QWidget *parent, bool withBack)
    : QWidget(parent), _scroll(new QScrollArea(this)), _inner(new QWidget), _column(new QVBoxLayout) {
    setAttribute(Qt::WA_StyledBackground, false);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    setSheet(_scroll, QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *outer = new QHBoxLayout(_inner);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *holder = new QWidget(_inner);
    holder->setMaximumWidth(520);
    holder->setMinimumWidth(std::min(520, 320));
    // _column was created without a parent; installing it here hands it to the holder, which also
    // becomes the parent of the widgets added to it.
    holder->setLayout(_column);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(16);
    outer->addStretch(1);
    // The large stretch factor lets the column take nearly all the width up to its maximum of 520;
    // beyond that the two equal side stretches share the rest and keep it centred.
    outer->addWidget(holder, 100);
    outer->addStretch(1);
    _scroll->setWidget(_inner);
    if (withBack) {
        auto *back = new IconOnlyButton(QStringLiteral("back"), 40, 24, holder);
        back->setObjectName(QStringLiteral("AuthBack"));
        back->setToolTip(kit::loc(QStringLiteral("pk_back")));
        _back = back;
        _column->addWidget(back, 0, Qt::AlignLeft);
        connect(back, &QAbstractButton::clicked, this, &AuthPage::goBack);
    }
    // Siblings stack in order of creation, so these two are made after the scroll area to lie
    // above it.
    _warning = new KeyboardWarning(this);
    _cover = new ProgressCover(this);
}

void AuthPage::goBack() {
    kit::OverlaySnackbarManager::removeAll();
    // The pop happens only if the page sits in a route that has a navigator and is the current
    // one; otherwise the call just removes the snackbars.
    if (auto *route = kit::Route::of(this); route && route->navigator() && route->isCurrent())
        route->navigator()->pop();
}

QLabel *AuthPage::addTitle(const QString &text) {
    // Created without a parent; addWidget() gives it one. Titles, explanations and a page's own
    // controls appear in the order they are added.
    auto *l = new QLabel(text);
    l->setObjectName(QStringLiteral("AuthTitle"));
    setFace(l, kit::kitFont(32, 500));
    l->setWordWrap(true);
    setSheet(l, QStringLiteral("color: %1;").arg(css(kit::textColor())));
    _column->addWidget(l);
    return l;
}

QLabel *AuthPage::addExplanation(const QString &text) {
    auto *l = new QLabel(text);
    l->setObjectName(QStringLiteral("AuthExplanation"));
    setFace(l, kit::kitFont(16, 400));
    l->setWordWrap(true);
    setSheet(l, QStringLiteral("color: %1;").arg(css(kit::hintColor())));
    _column->addWidget(l);
    return l;
}

void AuthPage::setBusy(bool busy) {
    _cover->setVisible(busy);
    if (busy) {
        // Brings the cover above a warning that was raised earlier. Moving the focus also takes
        // the keyboard away from the fields, so typing and Return do not reach the form while it
        // is busy.
        _cover->raise();
        _cover->setFocus();
    }
}

void AuthPage::setCancel(std::function<void()> cancel) { _cover->setCancel(std::move(cancel)); }

void AuthPage::resizeEvent(QResizeEvent *) {
    // The scroll area is not in a layout either and has to be sized by hand.
    _scroll->setGeometry(rect());
    if (_warning->isShown()) _warning->place();
}

void AuthPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), pageBackground());
}

QWidget *makeProductHeader(QWidget *parent) {
    auto *header = new QWidget(parent);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // Equal stretches on both sides keep the logo and the name centred together.
    row->addStretch(1);
    // The program's own icon, in its colours.
    auto *logo = new kit::SvgIcon(QStringLiteral("assets/icons/logo.svg"), QSize(32, 32), header);
    logo->setObjectName(QStringLiteral("AuthLogo"));
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(logo);
    auto *name = new QLabel(QStringLiteral("Velora"), header);
    setFace(name, kit::kitFont(18, 500));
    setSheet(name, QStringLiteral("color: %1;").arg(css(kit::textColor())));
    row->addWidget(name);
    row->addStretch(1);
    return header;
}

} // namespace vel::auth
