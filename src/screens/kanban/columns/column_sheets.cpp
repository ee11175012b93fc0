/*
 * Builds the two modal sheets with which a board's columns are named and edited. Both open through
 * kit::showPropertyPickerModal, but they report back differently. The name sheet closes its route
 * with the trimmed text, which a coroutine awaits and falls back from to the last text typed. The
 * properties sheet gathers its edits in members, redraws its controls from them in one refresh
 * step, and on Save passes an edited copy of the column to a callback before closing without a
 * result.
 */
#include "screens/kanban/columns/column_sheets.h"

#include "core/extensions/color_to_hex.h"
#include "desktop_ui/modals/desktop_entity_form.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/custom_buttons.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace vel::kanban_ui {

// The colour row of the properties sheet: "Add color" without a colour; with one, its swatch,
// "Color" and a delete button.
class ColumnColorRow : public QAbstractButton {
public:
    explicit ColumnColorRow(QWidget *parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("ColumnColorRow"));
        setAccessibleName(kit::loc(QStringLiteral("kc_color")));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(44);
    }
    // A plain field with no setter: whoever assigns it must also call update(), or the old colour
    // stays on screen.
    std::optional<QColor> color;
    QSize sizeHint() const override { return {320, 44}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kit::role(AppColorRole::controlOutline, kit::hintColor()), 1));
        p.setBrush(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
        // The half-pixel inset centres the one-pixel pen inside the widget's edge, so the outline
        // fills whole pixels and is not clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        double x = 12;
        if (color) {
            p.setPen(Qt::NoPen);
            p.setBrush(*color);
            // In the 44-pixel row this gives y = 22 - 10 = 12, so the swatch has the same 12-pixel
            // margin above, below and to its left.
            p.drawEllipse(QRectF(x, height() / 2.0 - 10, 20, 20));
        } else {
            kit::paintIcon(p, QRectF(x, height() / 2.0 - 10, 20, 20), QStringLiteral("assets/icons/plus_orange.svg"),
                           QSize(20, 20), kit::primaryColor());
        }
        x += 28;
        p.setPen(kit::textColor());
        p.setFont(kit::kitFont(15));
        // At a width of 320 the text starts at 12 + 28 = 40 and is 320 - 40 - 80 = 200 wide. It
        // ends at 240, 8 pixels short of the icon at 320 - 72 = 248.
        p.drawText(QRectF(x, 0, width() - x - 80, height()), Qt::AlignVCenter,
                   kit::loc(color ? QStringLiteral("kc_color") : QStringLiteral("kc_add_color")));
        // The edit icon is only painted, not a button of its own: a click anywhere on the row
        // emits the same clicked signal.
        if (color)
            kit::paintIcon(p, QRectF(width() - 72, height() / 2.0 - 10, 20, 20),
                           QStringLiteral("assets/icons/edit.svg"), QSize(20, 20), kit::iconColor());
    }
};

namespace {

QWidget *sheetTitle(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setFont(kit::kitFont(18, 600));
    l->setObjectName(QStringLiteral("ColumnSheetTitle"));
    // The window's style sheet would give a label its own text colour, dark on the dark sheet.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kit::textColor().name(QColor::HexArgb)));
    return l;
}

} // namespace

// The colours are read once, at the call, so a sheet already open keeps them until this runs on it
// again.
void applySheetColours(QWidget *sheet) {
    QPalette pal = sheet->palette();
    pal.setColor(QPalette::Window, kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
    pal.setColor(QPalette::Base, kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
    pal.setColor(QPalette::WindowText, kit::textColor());
    pal.setColor(QPalette::Text, kit::textColor());
    pal.setColor(QPalette::PlaceholderText, kit::hintColor());
    sheet->setPalette(pal);
    // Without this a plain child QWidget does not paint its Window colour and the parent shows
    // through.
    sheet->setAutoFillBackground(true);
}

// ---- the name of a new column ----

ColumnNameSheet::ColumnNameSheet(std::function<void(const QString &)> onChange, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ColumnNameSheet"));
    applySheetColours(this);
    setMinimumWidth(420);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 8, 16, 16);
    col->addWidget(new kit::Knob(this), 0, Qt::AlignHCenter);
    auto *row = new QHBoxLayout();
    row->addStretch(1);
    auto *save = new kit::PlainTextButton(kit::loc(QStringLiteral("kc_save")), std::nullopt, this);
    save->setColorRole(AppColorRole::textOrange500);
    save->setObjectName(QStringLiteral("ColumnNameSave"));
    _save = save;
    row->addWidget(save);
    col->addLayout(row);
    kit::BaseTextField::Options o;
    o.hintText = kit::loc(QStringLiteral("kc_enter_column_name"));
    o.autofocus = true;
    o.radius = 0;
    o.borderColor = QColor(Qt::transparent);
    o.focusedBorderColor = QColor(Qt::transparent);
    auto *field = new kit::BaseTextField(o, this);
    _field = field->lineEdit();
    _field->setObjectName(QStringLiteral("ColumnNameField"));
    col->addWidget(field);
    // The callback is copied into the lambda because the constructor's parameter is gone by the
    // time the user types. It receives the raw text at each change, spaces included.
    connect(field, &kit::BaseTextField::textChanged, this, [onChange](const QString &t) {
        if (onChange) onChange(t);
    });
    connect(_field, &QLineEdit::returnPressed, this, [this] { submit(_field->text()); });
    connect(save, &QAbstractButton::clicked, this, [this] { submit(_field->text()); });
}

void ColumnNameSheet::submit(const QString &text) {
    const QString name = text.trimmed();
    // "  Done " goes on as "Done", while "   " trims to nothing and leaves the sheet open for
    // another try. Once a name was accepted, a second Enter or click does nothing.
    if (name.isEmpty() || _submitted) return;
    // Set before closing, so that a call arriving while the route closes cannot close it a second
    // time.
    _submitted = true;
    kit::closeRoute(this, name);
}

QCoro::Task<std::optional<QString>> askColumnName(QWidget *context) {
    // Shared by the sheet's callback and this coroutine, so the last text outlives the sheet,
    // whichever of the two ends first.
    auto typed = std::make_shared<QString>();
    auto opened = kit::showPropertyPickerModal(
            context,
            [typed](QWidget *parent) -> QWidget * {
                return new ColumnNameSheet([typed](const QString &t) { *typed = t; }, parent);
            },
            kit::PropertyPickerOptions{.shrinkWrap = true});
    const QVariant result = co_await opened;
    // A sheet left without "Save" still adds the name typed into it.
    const QString name = (result.isValid() ? result.toString() : *typed).trimmed();
    if (name.isEmpty()) co_return std::nullopt;
    co_return name;
}

// ---- a column's properties ----

ColumnPropertiesSheet::ColumnPropertiesSheet(KanbanColumnElement column,
                                             std::function<void(const KanbanColumnElement &)> onSave, QWidget *parent)
    : QWidget(parent), _column(std::move(column)), _onSave(std::move(onSave)), _nameText(_column.name) {
    // _column is declared before _nameText, so it is initialised first and _nameText copies the
    // name from it, not from the moved-from parameter. Keep that order of members.
    setObjectName(QStringLiteral("ColumnPropertiesSheet"));
    applySheetColours(this);
    setMinimumWidth(420);
    if (!_column.color.isEmpty()) {
        const QColor c = HexColor::fromHexOr(_column.color, QColor());
        // Text that gives no valid colour leaves _selected empty, and the row then looks as it
        // does for a column without a colour.
        if (c.isValid()) _selected = c;
    }
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(12);
    col->addWidget(new kit::Knob(this), 0, Qt::AlignHCenter);
    col->addWidget(sheetTitle(kit::loc(QStringLiteral("kc_edit_column")), this));
    kit::BaseTextField::Options o;
    o.hintText = kit::loc(QStringLiteral("kc_enter_name"));
    o.radius = 8;
    o.filled = true;
    o.fillColor = kit::role(AppColorRole::surfaceBackground, kit::surfaceColor());
    o.focusedBorderColor = kit::role(AppColorRole::columnPropertiesHeaderBorder, kit::primaryColor());
    o.noFormatter = true; // any name is kept exactly as typed
    auto *field = new kit::BaseTextField(o, this);
    _name = field->lineEdit();
    _name->setObjectName(QStringLiteral("ColumnPropertiesName"));
    // Filled in before textChanged is connected below: the handler calls refresh(), which uses the
    // colour row, delete button and Save button, and none of them exists yet. _nameText already
    // holds the same name.
    _name->setText(_column.name);
    _name->setClearButtonEnabled(true);
    col->addWidget(field);
    connect(field, &kit::BaseTextField::textChanged, this, [this](const QString &t) {
        _nameText = t;
        refresh();
    });
    auto *colorLine = new QHBoxLayout();
    auto *row = new ColumnColorRow(this);
    _colorRow = row;
    colorLine->addWidget(row, 1);
    auto *clear = new kit::PlainTextButton(QString(), std::nullopt, this);
    clear->setIconAsset(QStringLiteral("assets/icons/trash.svg"));
    clear->setObjectName(QStringLiteral("ColumnColorDelete"));
    _clearColor = clear;
    colorLine->addWidget(clear);
    col->addLayout(colorLine);
    connect(row, &QAbstractButton::clicked, this, [this] {
        // The palette answers later, when this sheet may already be destroyed. The QPointer then
        // reads null and the answer is dropped.
        QPointer<ColumnPropertiesSheet> self(this);
        kit::showDesktopColorPalette(_colorRow, _selected ? std::optional<QString>(colorText()) : std::nullopt)
                .then([self](const QVariant &v) {
                    // An invalid or empty answer keeps the present colour; removing it is left to
                    // the delete button.
                    if (!self || !v.isValid() || v.toString().isEmpty()) return;
                    const QColor c = HexColor::fromHexOr(v.toString(), QColor());
                    if (c.isValid()) self->setSelectedColor(c);
                });
    });
    connect(clear, &QAbstractButton::clicked, this, [this] { setSelectedColor(std::nullopt); });
    auto *save = new kit::BaseAppButton(
            kit::loc(QStringLiteral("kc_save")),
            kit::BaseAppButton::Options{.onPressed =
                                                [this] {
                                                    // Repeats the test behind the button's enabled
                                                    // state, so an empty name cannot reach _onSave by
                                                    // any press.
                                                    if (!canSave()) return;
                                                    // Edits go into a copy, so the fields this sheet
                                                    // does not show pass through unchanged and _column
                                                    // keeps its opening values.
                                                    KanbanColumnElement c = _column;
                                                    c.name = _nameText;
                                                    c.color = colorText();
                                                    if (_onSave) _onSave(c);
                                                    // No result is given here: the edited column travels
                                                    // only through _onSave, which has run by now.
                                                    kit::closeRoute(this);
                                                },
                                        .background = kit::role(AppColorRole::detailOrange500, kit::primaryColor()),
                                        .foreground = QColor(Qt::white),
                                        .height = 44,
                                        .radius = 8},
            this);
    save->setObjectName(QStringLiteral("ColumnPropertiesSave"));
    _save = save;
    col->addWidget(save);
    // Brings the controls in line with the opening values; it must come after all of them are
    // created.
    refresh();
}

QString ColumnPropertiesSheet::colorText() const { return _selected ? HexColor::toHex(*_selected) : QString(); }

// Both the palette's answer and the delete button come through here, so the selection and what is
// shown change together.
void ColumnPropertiesSheet::setSelectedColor(std::optional<QColor> color) {
    _selected = color;
    refresh();
}

void ColumnPropertiesSheet::refresh() {
    // The cast is unchecked and holds because the constructor stores nothing but a ColumnColorRow
    // in _colorRow. The member has the base type since the row's class is known only in this file.
    static_cast<ColumnColorRow *>(_colorRow)->color = _selected;
    _colorRow->update();
    // A hidden button takes no room in the layout, so without a colour the row stretches over the
    // full width.
    _clearColor->setVisible(_selected.has_value());
    _save->setEnabled(canSave());
    _save->update();
}

Completer<QVariant> showColumnProperties(QWidget *context, const KanbanColumnElement &column,
                                         std::function<void(const KanbanColumnElement &)> onSave) {
    // The column and the callback are captured by value, so the caller's own objects need not
    // outlive this call.
    return kit::showPropertyPickerModal(
            context, [column, onSave](QWidget *parent) { return new ColumnPropertiesSheet(column, onSave, parent); },
            kit::PropertyPickerOptions{.shrinkWrap = true});
}

} // namespace vel::kanban_ui
