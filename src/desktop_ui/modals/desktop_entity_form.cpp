/*
 * Builds the desktop's form popup: a header with close, title and save, a name field and rows,
 * stacked in a scroll area on a rounded surface that the form paints itself. Edits leave through
 * callbacks handed in by the caller. A colour row opens the palette in a second popup; a click on
 * a swatch closes that route with the swatch's hex, which travels back through the Completer to
 * the row's callback. The name field keeps a display page and a line edit in one stack and shows
 * what the caller's validator returns.
 */
#include "desktop_ui/modals/desktop_entity_form.h"
#include "domain/cubit/property_editors/property_editor_cubits.h"

#include "core/extensions/color_to_hex.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "desktop_ui/modals/desktop_selector.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/post_frame.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vel::kit {

QWidget *desktopFormIcon(const QString &asset, std::optional<QColor> color, int size, QWidget *parent) {
    auto *icon = new SvgIcon(asset, QSize(size, size), parent);
    icon->setFixedSize(size, size);
    if (color) icon->setTint(color);
    else icon->setTintRole(AppColorRole::foregroundIcon);
    return icon;
}

const QStringList &desktopFormColors() {
    // The one palette of colour markers.
    return AddColorCubit::colors();
}

// Weighs the channels by how bright they look and picks a black check from 0.5 up. Pure green
// gives 0.587, so black; pure red gives 0.299, so white.
bool paletteCheckIsBlack(const QColor &c) { return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF() >= 0.5; }

// Brings a colour to upper case without its first '#', so "#ff8800" and "FF8800" both become
// "FF8800". An empty string stays empty.
QString normalizedPaletteColor(const QString &color) {
    QString s = color.toUpper();
    if (const int hash = s.indexOf(QLatin1Char('#')); hash >= 0) s.remove(hash, 1);
    return s;
}

namespace {

QLabel *textLabel(const QString &text, double px, int weight, QColor colour, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setFont(kitFont(px, weight));
    // HexArgb keeps the alpha of a translucent colour, which the plain #RRGGBB form would lose.
    // The transparent background lets the surface painted by the form show through the label.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
    return l;
}

// The round close button of the header.
class FormCloseButton : public QAbstractButton {
public:
    explicit FormCloseButton(QWidget *parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("DesktopEntityFormClose"));
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setToolTip(loc(QStringLiteral("kit_close")));
        setAccessibleName(loc(QStringLiteral("kit_close")));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(role(AppColorRole::taskPropertyChipBorder, withOpacity(textColor(), 0.12)), 1));
        p.setBrush(role(AppColorRole::taskPropertyChipBackground, surfaceColor()));
        // The half-pixel inset keeps the one-pixel outline inside the widget: the path runs from
        // 0.5 to 39.5, so the stroke covers 0 to 40 and is not cut off at the edges.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        paintIcon(p, QRectF(rect()), QStringLiteral("assets/icons/task_properties_close.svg"), QSize(24, 24),
                  role(AppColorRole::taskMetadataText, textColor()));
    }
};

} // namespace

// ---- header and frame ----------------------------------------------------------------------------

DesktopEntityFormHeader::DesktopEntityFormHeader(const QString &title, std::function<void()> onSave, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("DesktopEntityFormHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *close = new FormCloseButton(this);
    // Closes the route the header sits in and passes no result.
    connect(close, &QAbstractButton::clicked, this, [this] { closeRoute(this); });
    _close = close;
    row->addWidget(close);
    auto *titleView = textLabel(title, 16, 600, textColor(), this);
    titleView->setObjectName(QStringLiteral("DesktopEntityFormTitle"));
    row->addWidget(titleView, 1);
    auto *save = new PlainTextButton(loc(QStringLiteral("kit_save")), std::nullopt, this);
    save->setObjectName(QStringLiteral("DesktopEntityFormSave"));
    save->setColorRole(AppColorRole::textPrimaryOrange500);
    save->setPixelSize(16, 500);
    // Without a callback the button is disabled and left unconnected, since calling an empty
    // std::function would throw. Save only runs the callback; closing the form afterwards is up to
    // the caller.
    save->setEnabled(bool(onSave));
    if (onSave) connect(save, &QAbstractButton::clicked, this, [onSave] { onSave(); });
    _save = save;
    row->addWidget(save);
}

// The name field may be null, but the entries of rows may not, as each is reparented unchecked.
// Both pass into the ownership of the scrolled content widget, so the caller must not delete them.
DesktopEntityForm::DesktopEntityForm(const QString &title, std::function<void()> onSave, QWidget *nameField,
                                     std::vector<QWidget *> rows, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("DesktopEntityForm"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget();
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(0);
    _header = new DesktopEntityFormHeader(title, std::move(onSave), content);
    column->addWidget(_header);
    column->addSpacing(12);
    if (nameField) {
        nameField->setParent(content);
        column->addWidget(nameField);
    }
    column->addSpacing(8);
    for (QWidget *r : rows) {
        r->setParent(content);
        column->addWidget(r);
    }
    // Height beyond the rows' own stays below them, never between the name and the rows.
    column->addStretch(1);
    // The scroll area takes ownership of the content here and also switches its autoFillBackground
    // on, so switching it off has to come after this call.
    scroll->setWidget(content);
    // The form paints its own surface: the scroll area would fill the rows in its window colour.
    content->setAutoFillBackground(false);
    outer->addWidget(scroll);
    _content = content;
}

// The height comes from the content because a scroll area caps its own size hint, which would make
// a long form open too low. When the frame is lower than this hint, the rest is reached by
// scrolling.
QSize DesktopEntityForm::sizeHint() const { return {int(kWidth), _content->sizeHint().height()}; }

// The translucent widgets above paint no background, so this fill is the surface seen behind the
// header and the rows.
void DesktopEntityForm::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(shape, role(AppColorRole::surfaceBackground, surfaceColor()));
}

Completer<QVariant> showDesktopEntityForm(QWidget *context, std::function<QWidget *(QWidget *parent)> form) {
    // The radius must equal the one used in DesktopEntityForm::paintEvent, or the frame's corners
    // and the painted surface would not line up. No close guard is passed, so the form closes
    // without asking.
    return showDesktopFormFrame(context, std::move(form), DesktopEntityForm::kWidth, 16);
}

// ---- rows ----------------------------------------------------------------------------------------

DesktopFormRow::DesktopFormRow(QWidget *leading, const QString &label, QWidget *trailing, std::function<void()> onTap,
                               QWidget *parent)
    : QWidget(parent), _leading(leading), _trailing(trailing), _onTap(std::move(onTap)) {
    // Leading and trailing may each be null; the row becomes the owner of those that are given. An
    // empty onTap makes a passive row with an arrow cursor and no keyboard focus.
    setObjectName(QStringLiteral("DesktopFormRow"));
    setMinimumHeight(44);
    setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(8);
    // The box is there even without a leading widget, so the labels of all rows start at the same
    // x: 32 for the box plus 8 of spacing.
    auto *box = new QWidget(this);
    box->setFixedWidth(32);
    auto *boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    if (_leading) {
        _leading->setParent(box);
        boxLayout->addWidget(_leading, 0, Qt::AlignCenter);
    }
    row->addWidget(box);
    _label = textLabel(label, 15, 400, textColor(), this);
    _label->setObjectName(QStringLiteral("DesktopFormRowLabel"));
    _label->setMinimumHeight(22);
    row->addWidget(_label, 1);
    if (_trailing) {
        _trailing->setParent(this);
        row->addWidget(_trailing);
    }
    // A row that does something is reached with Tab and run with Enter or Space, unless a control
    // of its own (a switch, the edit and delete buttons) already takes the keyboard.
    const auto takesFocus = [](QWidget *w) { return w->focusPolicy() & Qt::TabFocus; };
    // The test looks at the TabFocus bit, so StrongFocus counts and ClickFocus does not. The
    // children are searched too, because a trailing widget can be a plain box whose buttons are
    // what takes the focus, as in colorTrailing.
    bool trailingTakesFocus = false;
    if (_trailing) {
        trailingTakesFocus = takesFocus(_trailing);
        for (auto *child : _trailing->findChildren<QWidget *>()) trailingTakesFocus |= bool(takesFocus(child));
    }
    if (_onTap && !trailingTakesFocus) {
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(label);
        a11y::setRole(this, QAccessible::Button);
    }
}

void DesktopFormRow::keyPressEvent(QKeyEvent *e) {
    const int key = e->key();
    // A key that a focused child leaves unhandled travels up to the row. The focus policy check
    // lets it pass on when the row is not a keyboard target itself, so a key meant for a trailing
    // control does not run the row's action.
    if (_onTap && focusPolicy() != Qt::NoFocus &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        e->accept();
        auto tap = _onTap; // the row may be rebuilt inside
        tap();
        return;
    }
    QWidget::keyPressEvent(e);
}

void DesktopFormRow::focusInEvent(QFocusEvent *e) {
    QWidget::focusInEvent(e);
    // The focus ring is drawn in paintEvent from hasFocus(), so a change of focus needs a repaint.
    update();
}

void DesktopFormRow::focusOutEvent(QFocusEvent *e) {
    QWidget::focusOutEvent(e);
    update();
}

void DesktopFormRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath focus;
        // The bottom is pulled in by two pixels rather than one, which leaves room for the divider
        // on the row's last pixel line.
        focus.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -2), 6, 6);
        p.setPen(QPen(primaryColor(), 1.5));
        p.drawPath(focus);
    }
    p.fillRect(QRect(0, height() - 1, width(), 1), role(AppColorRole::subtleDivider, withOpacity(textColor(), 0.1)));
}

// Accepting the press stops it from travelling on to the parent and makes this row the receiver of
// the matching release, where the tap is decided.
void DesktopFormRow::mousePressEvent(QMouseEvent *e) { e->accept(); }

// A tap counts on release and only inside the row, so dragging off the row before letting go
// cancels it.
void DesktopFormRow::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
}

DesktopFormSwitch::DesktopFormSwitch(const QString &iconAsset, const QString &label, bool value,
                                     std::function<void(bool)> onChanged, QWidget *parent)
    : DesktopFormRow(
              desktopFormIcon(iconAsset), label,
              [&] {
                  // Made without a parent; the base constructor reparents it as the trailing
                  // widget.
                  auto *s = new BaseSwitch(value, onChanged);
                  s->setActiveTrack(role(AppColorRole::controlPrimaryOrange500, primaryColor()));
                  return s;
              }(),
              [onChanged, value] {
                  // The value is the one given at construction: a row built with true reports
                  // false on a tap anywhere outside the switch. The owner has to rebuild the row
                  // with the new value for the next tap to report the opposite.
                  if (onChanged) onChanged(!value);
              },
              parent) {
    setObjectName(QStringLiteral("DesktopFormSwitch"));
}

// The cast holds because the constructor always hands a BaseSwitch to the base as the trailing
// widget.
BaseSwitch *DesktopFormSwitch::switchView() const { return static_cast<BaseSwitch *>(trailingView()); }

namespace {
class ColorSwatch : public QWidget {
public:
    ColorSwatch(QColor c, double side, double radius, QWidget *parent) : QWidget(parent), _c(c), _radius(radius) {
        setFixedSize(int(side), int(side));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), _radius, _radius);
        p.fillPath(path, _c);
    }

private:
    QColor _c;
    double _radius;
};

// Makes the edit and delete buttons of a row that has a colour. The edit callback must be
// callable, while clear may be empty. The connections use the box as their context, so they end
// with it.
QWidget *colorTrailing(std::function<void()> edit, std::function<void()> clear) {
    auto *box = new QWidget();
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *editButton = new IconButton(QStringLiteral("assets/icons/edit_grey.svg"), 20, QSize(32, 32), box);
    editButton->setObjectName(QStringLiteral("DesktopFormColorEdit"));
    editButton->setTint(hintColor());
    editButton->setToolTip(loc(QStringLiteral("kit_edit")));
    QObject::connect(editButton, &QAbstractButton::clicked, box, [edit] { edit(); });
    auto *del = new IconButton(QStringLiteral("assets/icons/trash.svg"), 20, QSize(32, 32), box);
    del->setObjectName(QStringLiteral("DesktopFormColorDelete"));
    del->setTintRole(AppColorRole::textSecondaryRed500);
    del->setToolTip(loc(QStringLiteral("kit_delete")));
    QObject::connect(del, &QAbstractButton::clicked, box, [clear] {
        if (clear) clear();
    });
    row->addWidget(editButton);
    row->addWidget(del);
    return box;
}
} // namespace

DesktopFormColor::DesktopFormColor(const QString &emptyLabel, const QString &label, std::optional<QString> color,
                                   std::function<void(QString)> onChanged, std::function<void()> onClear,
                                   QWidget *parent)
    : DesktopFormRow(
              color && !color->isEmpty() ? static_cast<QWidget *>(new ColorSwatch(
                                                   HexColor::fromHexOr(*color, Qt::transparent), 32, 6, nullptr))
                                         : desktopFormIcon(QStringLiteral("assets/icons/colors.svg"), hintColor()),
              color && !color->isEmpty() ? label : emptyLabel,
              color && !color->isEmpty() ? colorTrailing([this] { pick(); }, onClear) : nullptr, [this] { pick(); },
              parent),
      _color(std::move(color)), _onChanged(std::move(onChanged)) {
    // An absent colour and an empty string are treated alike: palette icon, emptyLabel and no
    // buttons. The base is built before the members, so the colour is still intact while the base
    // arguments test it and is moved into _color only afterwards. The lambdas capture this during
    // that phase, which works because they run on later clicks, not during construction.
    setObjectName(QStringLiteral("DesktopFormColor"));
}

// Opens the palette with the current colour marked and reports the choice through _onChanged.
// Neither _color nor the row's swatch changes here; the owner shows the new colour by building a
// new row.
void DesktopFormColor::pick() {
    // The palette's answer arrives later, when the row may already have been deleted, so the
    // callback holds a QPointer instead of this.
    QPointer<DesktopFormColor> self(this);
    auto done = showDesktopColorPalette(this, _color);
    done.then([self](const QVariant &v) {
        // A colour chosen after the row went away is dropped.
        if (!self || !v.isValid() || v.toString().isEmpty()) return;
        // Reached only with a non-empty hex, so closing the palette without a choice never clears
        // the colour; clearing goes through the delete button.
        if (self->_onChanged) self->_onChanged(v.toString());
    });
}

// ---- palette -------------------------------------------------------------------------------------

namespace {
// Swatches step by 24 + 10 = 34 across and 24 + 4 = 28 down. perRow, heightForWidth and place all
// work from these constants and must agree, or the reported height would not fit the placed rows.
constexpr int kSwatch = 24, kSpacing = 10, kRunSpacing = 4, kPadX = 18, kPadY = 12;

class PaletteSwatch : public QAbstractButton {
public:
    PaletteSwatch(QString hex, bool selected, QWidget *parent)
        : QAbstractButton(parent), _hex(std::move(hex)), _color(HexColor::fromHexOr(_hex, Qt::black)),
          _selected(selected) {
        setObjectName(QStringLiteral("PaletteSwatch"));
        setFixedSize(kSwatch, kSwatch);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(_hex);
        setCheckable(true);
        setChecked(selected);
        // The hex becomes the result of the popup's route, in the palette's own spelling.
        connect(this, &QAbstractButton::clicked, this, [this] { closeRoute(this, _hex); });
    }
    QString hex() const { return _hex; }
    bool selectedSwatch() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        p.fillPath(path, _color);
        p.setPen(QPen(role(AppColorRole::hairlineDivider, withOpacity(textColor(), 0.12)), 1));
        p.drawPath(path);
        // The mark follows _selected, which is fixed at construction, and not the checked state,
        // which a click toggles. So the mark does not jump while the popup closes.
        if (_selected)
            paintIcon(p, QRectF(rect()), QStringLiteral("assets/icons/check_simple.svg"), QSize(16, 16),
                      paletteCheckIsBlack(_color) ? Qt::black : Qt::white);
    }

private:
    QString _hex;
    QColor _color;
    bool _selected;
};
} // namespace

DesktopColorPalette::DesktopColorPalette(std::optional<QString> color, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DesktopColorPalette"));
    setAttribute(Qt::WA_TranslucentBackground);
    const QString current = normalizedPaletteColor(color.value_or(QString()));
    // Only the given colour is normalized. mid(1) drops the first character of the palette entry,
    // so entries must be '#' plus upper-case digits to match. The empty test leaves all swatches
    // unmarked when no colour is set.
    for (const QString &hex : desktopFormColors())
        _swatches.push_back(new PaletteSwatch(hex, !current.isEmpty() && hex.mid(1) == current, this));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask heightForWidth only when the size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Compares the exact string, '#' and case included, and returns null when the palette has no such
// entry.
QWidget *DesktopColorPalette::swatch(const QString &hex) const {
    for (QWidget *s : _swatches)
        if (static_cast<PaletteSwatch *>(s)->hex() == hex) return s;
    return nullptr;
}

// Gives the hex of the swatch marked at construction, or an empty string when the initial colour
// was absent or not in the palette.
QString DesktopColorPalette::selected() const {
    for (QWidget *s : _swatches)
        if (static_cast<PaletteSwatch *>(s)->selectedSwatch()) return static_cast<PaletteSwatch *>(s)->hex();
    return {};
}

namespace {
// The last swatch in a row has no gap after it, so one spacing is added before dividing. At width
// 300: (300 - 36 + 10) / 34 gives 8, and 8 swatches take 262 of the 264 available. A very narrow
// width still gives 1, which keeps the callers from dividing by zero.
int perRow(int width) { return std::max(1, (width - 2 * kPadX + kSpacing) / (kSwatch + kSpacing)); }
} // namespace

int DesktopColorPalette::heightForWidth(int width) const {
    const int n = int(_swatches.size());
    // Rounds up: 20 swatches at 8 per row give (20 + 7) / 8 = 3 rows, and a height of 24 + 72 + 8
    // = 104. With no swatches there are 0 rows, and the max keeps the spacing from going negative.
    const int rows = (n + perRow(width) - 1) / perRow(width);
    return 2 * kPadY + rows * kSwatch + std::max(0, rows - 1) * kRunSpacing;
}

QSize DesktopColorPalette::sizeHint() const { return {300, heightForWidth(300)}; }

// The swatches are in no layout, so they get their positions only here.
void DesktopColorPalette::resizeEvent(QResizeEvent *) { place(width()); }

void DesktopColorPalette::place(int width) {
    const int per = perRow(width);
    const int n = int(_swatches.size());
    for (int i = 0; i < n; ++i) {
        const int rowIndex = i / per;
        // The last row may be short and is centred by its own width. With 20 swatches, 8 per row
        // and width 300, the third row holds 4, is 126 wide and starts at x = 87, y = 12 + 2 * 28
        // = 68.
        const int inRow = std::min(per, n - rowIndex * per);
        const int rowWidth = inRow * kSwatch + (inRow - 1) * kSpacing;
        const int x0 = (width - rowWidth) / 2; // rows are centred
        _swatches[size_t(i)]->move(x0 + (i % per) * (kSwatch + kSpacing), kPadY + rowIndex * (kSwatch + kRunSpacing));
    }
}

Completer<QVariant> showDesktopColorPalette(QWidget *anchor, std::optional<QString> color) {
    return showBaseDesktopSelector(
            anchor,
            [color](QWidget *) {
                auto *palette = new DesktopColorPalette(color);
                // Marks the palette as picker content in a frame without a title.
                DesktopPropertyPickerScope::mark(palette, false);
                return palette;
            },
            DesktopSelectorSide::bottom, false, 300);
}

// ---- name field ----------------------------------------------------------------------------------

DesktopEditorName::DesktopEditorName(Options options, QWidget *parent) : QWidget(parent), _o(std::move(options)) {
    setObjectName(QStringLiteral("DesktopEditorName"));
    setMinimumHeight(40);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *holder = new QWidget(this);
    holder->setMinimumHeight(40);
    _stack = new QStackedLayout(holder);
    _field = new QLineEdit(_o.initialText, holder);
    _field->setObjectName(QStringLiteral("DesktopEditorNameField"));
    _field->setFrame(false);
    _field->setFont(kitFont(17, 500));
    _field->setPlaceholderText(_o.hintText);
    _field->setTextMargins(0, 8, 0, 8);
    // A bare line of text on the form, without the frame the application's style gives fields.
    _field->setStyleSheet(QStringLiteral("QLineEdit, QLineEdit:focus { background: transparent; border: none; "
                                         "padding: 0; }"));
    QPalette pal = _field->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, textColor());
    pal.setColor(QPalette::PlaceholderText, role(AppColorRole::textGrey500, hintColor()));
    _field->setPalette(pal);
    // textEdited fires for the user's typing but not for setText, so the initial text is neither
    // reported nor checked here.
    connect(_field, &QLineEdit::textEdited, this, [this](const QString &t) {
        _interacted = true;
        if (_o.onChanged) _o.onChanged(t);
        // Errors show once the user has edited the field.
        if (_o.validator) showError(_o.validator(t));
    });
    _display = new QWidget(holder);
    _display->setObjectName(QStringLiteral("DesktopEditorNameDisplay"));
    _display->setCursor(Qt::PointingHandCursor);
    _display->setAttribute(Qt::WA_Hover);
    _display->setFocusPolicy(Qt::StrongFocus);
    _display->setAccessibleName(_o.initialText);
    _display->setAccessibleDescription(loc(QStringLiteral("kit_edit")));
    a11y::setRole(_display, QAccessible::Button);
    // Hover, focus, keys and clicks of the display page are handled in eventFilter, which saves a
    // widget class of its own.
    _display->installEventFilter(this);
    auto *row = new QHBoxLayout(_display);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _name = textLabel(_o.initialText, 17, 500, textColor(), _display);
    // The label lets the mouse through to _display, the object the filter watches.
    _name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(_name, 1);
    _editIcon = desktopFormIcon(QStringLiteral("assets/icons/edit_grey.svg"), hintColor(), 20, _display);
    _editIcon->setToolTip(loc(QStringLiteral("kit_edit")));
    _editIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    _editIcon->hide();
    row->addWidget(_editIcon);
    _stack->addWidget(_display);
    _stack->addWidget(_field);
    column->addWidget(holder);
    _error = textLabel(QString(), 12, 400, kit::palette().textFieldError(), this);
    _error->setObjectName(QStringLiteral("DesktopEditorNameError"));
    _error->hide();
    column->addWidget(_error);
    // A new entity, or one without a name, starts typing.
    _typing = !(_o.isEditing && !_o.initialText.isEmpty());
    // Only an entity being edited with a non-empty name starts on the display page; the other
    // three combinations start in the field.
    if (_typing) {
        _stack->setCurrentWidget(_field);
        QPointer<QLineEdit> field(_field);
        // The focus request waits for the callback, by which time the field may be gone; the
        // QPointer then turns it into a no-op.
        addPostFrameCallback(this, [field] {
            if (field) field->setFocus(Qt::OtherFocusReason);
        });
    } else {
        _stack->setCurrentWidget(_display);
        const QFontMetrics fm(_name->font());
        // Only the label is shortened, to 400 pixels; the field keeps the full name.
        _name->setText(fm.elidedText(_o.initialText, Qt::ElideRight, 400));
    }
}

// Reads the field on either page, since it has held the full text from the start.
QString DesktopEditorName::text() const { return _field->text(); }

// Switches to the field. Nothing needs copying, as the field was filled at construction.
void DesktopEditorName::rename() {
    _typing = true;
    _stack->setCurrentWidget(_field);
    QPointer<QLineEdit> field(_field);
    addPostFrameCallback(this, [field] {
        if (field) field->setFocus(Qt::MouseFocusReason);
    });
}

// The edit icon shows while the display is hovered or focused, so losing one of the two hides it
// only when the other is absent too. Enter and HoverEnter can both arrive for one move; they set
// the same state, so the repeat does no harm.
bool DesktopEditorName::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _display) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter:
            _hover = true;
            _editIcon->show();
            break;
        case QEvent::Leave:
        case QEvent::HoverLeave:
            _hover = false;
            if (!_display->hasFocus()) _editIcon->hide();
            break;
        case QEvent::FocusIn: _editIcon->show(); break;
        case QEvent::FocusOut:
            if (!_hover) _editIcon->hide();
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                rename();
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease: rename(); return true;
        // Swallowed so that the press does not travel on to the parents; the release starts the
        // typing.
        case QEvent::MouseButtonPress: return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// No value and an empty string both mean "no error" and hide the line.
void DesktopEditorName::showError(const std::optional<QString> &error) {
    _error->setText(error.value_or(QString()));
    _error->setVisible(error.has_value() && !error->isEmpty());
}

// isVisible is also false while a parent is hidden, so a message is reported only when the form is
// on screen.
QString DesktopEditorName::errorText() const { return _error->isVisible() ? _error->text() : QString(); }

// Checks the current text even if the user has not typed yet, and shows or clears the message as
// it does so. Without a validator every text passes.
bool DesktopEditorName::validate() {
    if (!_o.validator) return true;
    const auto error = _o.validator(_field->text());
    showError(error);
    return !error || error->isEmpty();
}

} // namespace vel::kit
