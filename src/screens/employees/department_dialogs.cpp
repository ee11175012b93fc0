/*
 * Builds the entries of the department menu and the dialogs behind them. Each dialog is made
 * inside a builder callback that the dialog frame runs with its own parent widget, so everything a
 * builder needs is captured by value. The name form and the delete confirmation close their route
 * first and then call the caller's callback. The order dialog instead stays open: it keeps its own
 * list of departments and sends the holder the complete order after each accepted drop.
 */
#include "screens/employees/department_dialogs.h"

#include "desktop_ui/modals/desktop_dialogs.h"
#include "desktop_ui/modals/desktop_entity_form.h"
#include "domain/bloc/employees/employees_settings_bloc.h"
#include "screens/employees/employees_widgets.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/custom_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/glass_menu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace vel::employees {

std::vector<kit::MenuActionEntry> departmentMenuItems() {
    // The value travels as an int and is cast back to the enum in the screen's
    // runDepartmentAction, so the enum, these entries and the switch there have to change
    // together.
    std::vector<kit::MenuActionEntry> items(3);
    items[0].iconAsset = QStringLiteral("assets/icons/edit.svg");
    items[0].label = txt("emp_rename");
    items[0].value = int(DesktopDepartmentMenuAction::rename);
    items[1].iconAsset = QStringLiteral("assets/icons/move.svg");
    items[1].label = txt("emp_move");
    items[1].value = int(DesktopDepartmentMenuAction::move);
    items[2].iconAsset = QStringLiteral("assets/icons/trash.svg");
    items[2].label = txt("emp_delete");
    items[2].iconColor = kit::role(AppColorRole::iconRed, QColor(0xE5, 0x39, 0x35));
    items[2].textColor = kit::role(AppColorRole::textRed, QColor(0xE5, 0x39, 0x35));
    items[2].value = int(DesktopDepartmentMenuAction::remove);
    return items;
}

bool departmentMenuOpensBelow(double buttonBottom, double overlayHeight) {
    // In an overlay 800 high, a button ending at 608 leaves 800 - 608 - 12 = 180 and the menu
    // opens below; a button ending at 609 leaves 179 and it opens above.
    return overlayHeight - buttonBottom - 12 >= 180;
}

// ---- the name dialog ------------------------------------------------------------------------

DepartmentNameForm::DepartmentNameForm(std::optional<UserGroup> department, const QString &title,
                                       std::function<void(QString)> onSubmit, QWidget *parent)
    : QWidget(parent), _create(!department), _onSubmit(std::move(onSubmit)) {
    setObjectName(QStringLiteral("DepartmentNameForm"));
    followContentHeight(this);
    auto *column = new QVBoxLayout(this);
    _field = new QLineEdit(department ? department->name : QString(), this);
    _field->setObjectName(QStringLiteral("DepartmentNameField"));
    _field->setPlaceholderText(txt("emp_department_name"));
    _error = textLabel(txt("emp_department_name_empty"), _create ? 13 : 12, 400, AppColorRole::textRed, this,
                       "DepartmentNameError");
    _error->hide();
    // Create mode takes its heading from the form header, so the title argument is read in rename
    // mode alone. In both modes every way of saving ends in submit, which does the checking.
    if (_create) {
        column->setContentsMargins(20, 16, 20, 20);
        column->setSpacing(0);
        auto *header = new kit::DesktopEntityFormHeader(
                txt("emp_create_department"), [this] { submit(); }, this);
        // The header makes the save button in this mode; the form just keeps a pointer to it, so
        // that saveButton() answers in both modes.
        _save = header->saveButton();
        column->addWidget(header);
        column->addSpacing(12);
        _field->setFont(kit::kitFont(17));
        column->addWidget(_field);
        column->addSpacing(4);
        column->addWidget(_error);
    } else {
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(8);
        auto *top = new QHBoxLayout();
        top->addWidget(textLabel(title, 20, 600, AppColorRole::foregroundText, this, "DepartmentNameTitle"), 1);
        auto *close = iconButton(QStringLiteral("assets/icons/close.svg"), 32, 24, this, "DepartmentNameClose",
                                 txt("kit_close"));
        connect(close, &QAbstractButton::clicked, this, [this] { kit::closeRoute(this); });
        top->addWidget(close);
        column->addLayout(top);
        _field->setFont(kit::kitFont(16));
        _field->setTextMargins(16, 12, 16, 12);
        column->addWidget(_field);
        column->addWidget(_error);
        auto *buttons = new QHBoxLayout();
        buttons->addStretch(1);
        auto *cancel = new EmployeesButton(txt("emp_cancel"), std::nullopt, AppColorRole::textGrey500, this,
                                           "DepartmentNameCancel");
        connect(cancel, &QAbstractButton::clicked, this, [this] { kit::closeRoute(this); });
        auto *save = new EmployeesButton(txt("emp_save"), std::nullopt, AppColorRole::textPrimaryOrange500, this,
                                         "DepartmentNameSave");
        connect(save, &QAbstractButton::clicked, this, [this] { submit(); });
        _save = save;
        buttons->addWidget(cancel);
        buttons->addWidget(save);
        column->addLayout(buttons);
    }
    // Blanks alone are refused in an empty field.
    connect(_field, &QLineEdit::textEdited, this, [this](const QString &t) {
        // textEdited reports typing and not changes made by code, so clear() does not call this
        // handler again. A space typed into an empty field vanishes at once, while "Sales " keeps
        // its space until submit trims it.
        if (!t.isEmpty() && t.trimmed().isEmpty()) _field->clear();
        refresh();
    });
    connect(_field, &QLineEdit::returnPressed, this, [this] { submit(); });
    refresh();
    // The form is still under construction here and its card is not yet in a dialog, so the focus
    // request waits for the next turn of the event loop.
    QTimer::singleShot(0, _field, [f = QPointer<QLineEdit>(_field)] {
        if (f) f->setFocus();
    });
}

// Any text that is more than blanks takes the error away, but an empty field does not raise it:
// just submit does that. A newly opened form therefore shows no error, and one raised by submit
// goes with the first real character.
void DepartmentNameForm::refresh() {
    if (!_field->text().trimmed().isEmpty()) _showError = false;
    _error->setVisible(_showError);
    const QColor border = _showError ? kit::role(AppColorRole::borderRed, QColor(0xE5, 0x39, 0x35))
                                     : kit::role(AppColorRole::surfaceBorder, kit::hintColor());
    const QColor fill = _showError ? kit::role(AppColorRole::inputErrorBackground, Qt::transparent) : Qt::transparent;
    const QString text = kit::role(AppColorRole::foregroundText, kit::textColor()).name(QColor::HexArgb);
    // In create mode the field has no frame, so the error label alone tells of an empty name; in
    // rename mode the border and the fill change as well. The style sheet is set anew on each
    // refresh because it carries the colours as plain text.
    if (_create)
        _field->setStyleSheet(
                QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0px; color: %1; }").arg(text));
    else
        _field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 6px; background: %2; "
                                             "padding: 0px 8px; color: %3; }")
                                      .arg(border.name(QColor::HexArgb), fill.name(QColor::HexArgb), text));
}

// A blank name keeps the dialog open and shows the error.
void DepartmentNameForm::submit() {
    const QString name = _field->text().trimmed();
    if (name.isEmpty()) {
        _showError = true;
        refresh();
        return;
    }
    // The callback is copied to a local before the route closes, so the call after it does not
    // depend on this form still being alive. The name is a local for the same reason.
    auto submitted = _onSubmit;
    kit::closeRoute(this);
    if (submitted) submitted(name);
}

Completer<QVariant> showDepartmentNameDialog(QWidget *context, std::optional<UserGroup> department,
                                             const QString &title, std::function<void(QString)> onSubmit) {
    // Both modes share this builder. It captures copies because the frame may run it when this
    // function's arguments are gone.
    auto build = [department, title, onSubmit](QWidget *parent) -> QWidget * {
        auto *card = new EmployeesCard(department ? 8 : 16, parent);
        auto *l = new QVBoxLayout(card);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new DepartmentNameForm(department, title, onSubmit, card));
        return card;
    };
    if (department)
        return kit::showDesktopAlertDialog(context, [build](QWidget *parent, double) { return build(parent); });
    // Create mode brings its own barrier, denser in the dark look (0.52 against 0.32), and a fixed
    // card width; rename mode leaves both to the alert dialog's defaults.
    const QColor barrier =
            kit::withOpacity(kit::role(AppColorRole::overlayBlack, Qt::black), kit::isDark() ? 0.52 : 0.32);
    return kit::showDesktopAlertDialog(
            context,
            [build](QWidget *parent, double) {
                QWidget *card = build(parent);
                card->setFixedWidth(480);
                return card;
            },
            true, barrier);
}

// ---- the order dialog -----------------------------------------------------------------------

namespace department_order {
// A department row: the name on one line from the start, the drag handle at the end and a thin
// line under it.
class RowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The height of 44 is also counted in showDepartmentOrderDialog, which sizes the card as 100 +
    // 44 for each department; change the two together.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {0, 44}; }
    // The base class paints nothing here, so the hover and selection tint, the text and the handle
    // all have to be drawn by this method. The painter is shared with the other rows, hence the
    // save and restore around it.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF r = option.rect;
        if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected))
            p->fillRect(r, kit::withOpacity(kit::textColor(), 0.05));
        // The places are counted from the right edge. In a row 300 wide starting at 0, the handle
        // begins at 300 - 8 - 24 = 268, and the text runs from 8 to 256, which is 248 wide and
        // leaves a gap of 12 before the handle.
        const QRectF handle(r.right() - 8 - 24, r.center().y() - 12, 24, 24);
        kit::paintIcon(*p, handle, QStringLiteral("assets/icons/drag_handle.svg"), QSize(24, 24),
                       kit::role(AppColorRole::iconGrey500, kit::hintColor()));
        p->setFont(option.font);
        p->setPen(kit::role(AppColorRole::foregroundText, kit::textColor()));
        // The width is held at 0 or more, so a very narrow row elides its name instead of getting
        // a negative rectangle.
        const QRectF text(r.left() + 8, r.top(), std::max(0.0, handle.left() - 12 - r.left() - 8), r.height());
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                  int(text.width())));
        p->setPen(QPen(kit::role(AppColorRole::subtleDivider, kit::withOpacity(kit::textColor(), 0.1)), 1));
        p->drawLine(QPointF(r.left(), r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
        p->restore();
    }
};

// The dialog's card asks its frame for exactly the height it takes.
class Card final : public EmployeesCard {
public:
    Card(int height, QWidget *parent) : EmployeesCard(8, parent), _height(height) { setFixedHeight(height); }
    // The width stays that of the base card; the height is the one the caller worked out, so the
    // hint and the fixed height cannot disagree.
    QSize sizeHint() const override { return {EmployeesCard::sizeHint().width(), _height}; }

private:
    int _height;
};
} // namespace department_order

DepartmentOrderDialog::DepartmentOrderDialog(std::shared_ptr<EmployeesSettingsBloc> bloc, QList<UserGroup> departments,
                                             QWidget *parent)
    : QWidget(parent), _bloc(std::move(bloc)), _departments(std::move(departments)), _list(new QListWidget(this)) {
    setObjectName(QStringLiteral("DepartmentOrderDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 16);
    column->setSpacing(12);
    column->addWidget(new kit::Knob(this), 0, Qt::AlignHCenter);
    column->addWidget(textLabel(txt("emp_department_relocation"), 20, 600, AppColorRole::foregroundText, this,
                                "DepartmentOrderTitle"));
    _list->setObjectName(QStringLiteral("DepartmentOrderList"));
    // InternalMove keeps a drag inside this list and makes it a move of a row, which the model
    // reports through rowsMoved below.
    _list->setDragDropMode(QAbstractItemView::InternalMove);
    _list->setDefaultDropAction(Qt::MoveAction);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setFont(kit::kitFont(16));
    _list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; }"));
    _list->viewport()->setAutoFillBackground(false);
    _list->setItemDelegate(new department_order::RowDelegate(_list));
    // Mouse tracking delivers move events with no button held, which keeps the delegate's hover
    // tint on the row under the cursor.
    _list->setMouseTracking(true);
    column->addWidget(_list, 1);
    rebuild();
    // A drop inside the list: the row's old and new place.
    connect(_list->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int start, int, const QModelIndex &, int row) {
                // The model names the row before which the item goes, counted while the item is
                // still in its old place. Dragging row 0 of three to the end gives row 3, so the
                // new index is 2; dragging row 2 to the top gives row 0, which needs no
                // correction.
                const int to = row > start ? row - 1 : row;
                // reorder clears and refills the list, which must not happen while the model is
                // still reporting the move and the view is still handling the drop, so it waits
                // for the event loop.
                QTimer::singleShot(0, this, [this, start, to] { reorder(start, to); });
            });
}

// The list widget is a mere picture of _departments and is filled anew from it. Clearing deletes
// the old items, so the selection does not survive and no item pointer may be kept across this
// call.
void DepartmentOrderDialog::rebuild() {
    _list->clear();
    for (const auto &d : _departments) {
        auto *item = new QListWidgetItem(d.name, _list);
        item->setData(Qt::UserRole, d.uid);
        item->setFlags(item->flags() | Qt::ItemIsDragEnabled);
    }
}

void DepartmentOrderDialog::reorder(int oldIndex, int newIndex) {
    const int n = int(_departments.size());
    // An index outside the list is ignored, and then neither the list nor the holder changes. This
    // matters because the call from a drop arrives late, by way of the timer.
    if (oldIndex < 0 || oldIndex >= n || newIndex < 0 || newIndex >= n) return;
    // With A, B, C a move from 0 to 2 gives B, C, A. The own copy changes first, so the rows and
    // the event that follow both show the new order; with no holder the new order stays in this
    // dialog.
    _departments.move(oldIndex, newIndex);
    rebuild();
    if (_bloc) _bloc->add(ReorderDepartmentsEvent{_departments});
}

Completer<QVariant> showDepartmentOrderDialog(QWidget *context, std::shared_ptr<EmployeesSettingsBloc> bloc,
                                              QList<UserGroup> departments) {
    // Shown in the property picker's frame; a click beside it closes it like any picker.
    kit::PropertyPickerOptions options;
    options.shrinkWrap = true;
    const QWidget *top = context ? context->window() : nullptr;
    // The window's height limits the card between 30% and 70% less 40. In a window 1000 high that
    // is 300 to 660: 3 departments need 232 and get 300, 10 need 540 and get it, 20 need 980 and
    // get 660, where the list scrolls. std::clamp needs the lower limit not to exceed the upper
    // one, which holds from a height of about 100. Without a context 720 is assumed.
    const int h = top ? top->height() : 720;
    return kit::showPropertyPickerModal(
            context,
            [bloc, departments, h](QWidget *parent) -> QWidget * {
        // The picker's header (its close button) and its margin take 40 of the frame's 70%.
        auto *card = new department_order::Card(
                std::clamp(int(100 + 44 * departments.size()), int(h * 0.3), int(h * 0.7) - 40), parent);
        auto *l = new QVBoxLayout(card);
        l->setContentsMargins(0, 0, 0, 0);
        auto *dialog = new DepartmentOrderDialog(bloc, departments, card);
        l->addWidget(dialog);
        return card;
            },
            options);
}

// ---- the delete confirmation ----------------------------------------------------------------

Completer<QVariant> showDeleteDepartmentDialog(QWidget *context, std::function<void()> onConfirm) {
    // The caller's callback is copied into the builder and from there into the click handler, so
    // it lives as long as the button's connection does.
    return kit::showDesktopAlertDialog(context, [onConfirm](QWidget *parent, double) -> QWidget * {
        auto *card = new EmployeesCard(12, parent);
        card->setObjectName(QStringLiteral("DeleteDepartmentDialog"));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(24, 20, 24, 20);
        column->setSpacing(12);
        auto *top = new QHBoxLayout();
        top->addWidget(textLabel(txt("emp_delete_department_title"), 20, 600, AppColorRole::foregroundText, card,
                                 "DeleteDepartmentTitle"),
                       1);
        auto *close = iconButton(QStringLiteral("assets/icons/close.svg"), 32, 24, card, "DeleteDepartmentClose",
                                 txt("kit_close"));
        // The card is the context of the connections, so they end with it and cannot be called on
        // a deleted card.
        QObject::connect(close, &QAbstractButton::clicked, card, [card] { kit::closeRoute(card); });
        top->addWidget(close);
        column->addLayout(top);
        column->addWidget(textLabel(txt("emp_delete_department_text"), 16, 400, AppColorRole::foregroundText, card,
                                    "DeleteDepartmentText", true));
        auto *buttons = new QHBoxLayout();
        buttons->setSpacing(24);
        buttons->addStretch(1);
        auto *cancel = new EmployeesButton(txt("emp_cancel"), std::nullopt, AppColorRole::textGrey500, card,
                                           "DeleteDepartmentCancel");
        QObject::connect(cancel, &QAbstractButton::clicked, card, [card] { kit::closeRoute(card); });
        auto *confirm = new EmployeesButton(txt("emp_delete"), std::nullopt, AppColorRole::textRed, card,
                                            "DeleteDepartmentConfirm");
        // Closing by the cross or by Cancel never reaches onConfirm; this button is the one way to
        // it. An empty callback leaves just the closing.
        QObject::connect(confirm, &QAbstractButton::clicked, card, [card, onConfirm] {
            kit::closeRoute(card);
            if (onConfirm) onConfirm();
        });
        buttons->addWidget(cancel);
        buttons->addWidget(confirm);
        column->addLayout(buttons);
        return card;
    });
}

} // namespace vel::employees
