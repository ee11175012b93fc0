/*
 * Asks the user for one card property at a time and hands the answer back; nothing is stored here.
 * The archive, budget, cover action and move pickers put a view of their own into a route: the
 * view calls closeRoute with a value, and the coroutine that opened it wakes with that value as a
 * QVariant. An invalid QVariant means the picker was dismissed and becomes nullopt, while an empty
 * string can be a real answer. The colour, other board, people and term functions instead set up a
 * shared picker and, where needed, convert its result.
 */
#include "desktop_ui/card_details/card_pickers.h"

#include "core/helpers/enums.h"
#include "desktop_ui/card_details/card_details_logic.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "desktop_ui/modals/desktop_selector.h"
#include "desktop_ui/pickers/color_cover_sheet.h"
#include "desktop_ui/pickers/desktop_pickers.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "desktop_ui/pickers/picker_kit.h"
#include "screens/boards/boards_services.h"
#include "screens/kanban/columns/move_dialogs.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/glass_menu.h"
#include "core/locator/service_locator.h"
#include "data/storages/user_storage/user_storage.h"

#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QScrollArea>
#include <QPainterPath>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace vel::card_details {

using namespace kit;

namespace {

// Keeps the alpha, written as #AARRGGBB, so translucent dividers stay translucent in a style
// sheet.
QString cpCss(QColor c) { return c.name(QColor::HexArgb); }

// A clickable row of a picker: an optional icon and a one-line text.
class PickerRow : public QWidget {
public:
    // An empty icon path leaves the icon out, and an icon without a role keeps the colours of its
    // own file. The name becomes the object name, which the "#..." style sheet rules of the
    // pickers select by, so renaming a row means changing its rule too.
    PickerRow(const QString &name, const QString &icon, std::optional<AppColorRole> iconRole, const QString &text,
              std::function<void()> onClick, QWidget *parent)
        : QWidget(parent), _onClick(std::move(onClick)) {
        setObjectName(name);
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
        // A button to a screen reader (named by its label) and to the keyboard.
        kit::a11y::setRole(this, QAccessible::Button);
        // Tab and a click can both focus the row; without focus keyPressEvent would not be
        // reached.
        setFocusPolicy(Qt::StrongFocus);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 8, 8);
        row->setSpacing(8);
        if (!icon.isEmpty()) {
            auto *svg = new SvgIcon(icon, QSize(24, 24), this);
            if (iconRole) svg->setTintRole(*iconRole);
            row->addWidget(svg);
        }
        _label = new QLabel(text, this);
        _label->setTextFormat(Qt::PlainText);
        _label->setFont(kitFont(16));
        // The text's own width is ignored, so a long column name cannot widen the picker; the
        // label takes what the icon and the check leave over.
        _label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        _label->setMinimumHeight(24);
        row->addWidget(_label, 1);
        _trailing = new SvgIcon(QStringLiteral("assets/icons/check_orange.svg"), QSize(20, 20), this);
        // The accent check of the chosen row, as the other pickers draw it (the file's own stroke
        // is dark and would vanish on a dark look).
        _trailing->setTintRole(AppColorRole::iconOrange500);
        // While hidden the check takes no room in the layout, and the label reaches to the row's
        // end.
        _trailing->hide();
        row->addWidget(_trailing);
    }
    QLabel *label() const { return _label; }
    void setChecked(bool checked) { _trailing->setVisible(checked); }

protected:
    // Accepting the press makes this row the receiver of the release that follows, where the click
    // is decided.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    // A release outside the row cancels the click, as on a push button.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onClick) _onClick();
    }
    void keyPressEvent(QKeyEvent *e) override {
        const bool run = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        // Enter on the number pad carries KeypadModifier, so that one modifier is let through.
        // With another one, as in Ctrl+Enter, the key goes to the base class and the row does not
        // run.
        if (!run || e->modifiers() & ~Qt::KeypadModifier) return QWidget::keyPressEvent(e);
        e->accept();
        if (_onClick) _onClick();
    }

private:
    std::function<void()> _onClick;
    QLabel *_label;
    SvgIcon *_trailing;
};

} // namespace

// ---- archive -----------------------------------------------------------------------------------

QRectF archiveMenuPlace(QRectF anchor, QSizeF available, QMarginsF padding, double contentHeight) {
    // The 16 is the 8 px margin on both sides. A layer 200 wide without padding leaves 184, and
    // the menu takes that or kArchiveMenuWidth, whichever is smaller; a layer too narrow for the
    // margins gives 0, not a negative width.
    const double width = std::clamp(available.width() - padding.left() - padding.right() - 16, 0.0, kArchiveMenuWidth);
    // The content's height, cut to what the layer can hold: 120 stays 120 in a layer 600 high, but
    // becomes 84 in one 100 high, where the entries scroll. The inner max keeps the upper bound
    // from falling below 0, since std::clamp needs its bounds in order.
    const double height =
            std::clamp(contentHeight, 0.0, std::max(0.0, available.height() - padding.top() - padding.bottom() - 16));
    const double left = padding.left() + 8;
    const double top = padding.top() + 8;
    // The menu's right edge lines up with the anchor's and is then pushed back inside the margins.
    // For a width of 200 in a layer 400 wide, an anchor ending at 380 gives x = 180, and one
    // ending at 100 gives -100, which becomes 8.
    const double x =
            std::clamp(anchor.right() - width, left, std::max(left, available.width() - padding.right() - 8 - width));
    // The menu hangs 8 px below the anchor while there is room. In a layer 600 high with a menu of
    // 120, an anchor ending at 40 gives y = 48; one ending at 550 would give 558 and is pulled up
    // to 472, so the menu may then cover the button. The max again keeps the bounds in order when
    // the layer is too small.
    const double y =
            std::clamp(anchor.bottom() + 8, top, std::max(top, available.height() - padding.bottom() - 8 - height));
    return {x, y, width, height};
}

CardArchivePickerView::CardArchivePickerView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("card-archive-menu"));
    setAccessibleName(loc(QStringLiteral("cd_move_to_archive")));
    // Leaves the area outside the rounded panel see-through; paintEvent fills only the panel
    // itself.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1); // inside the border
    // Needed when archiveMenuPlace gives the menu less height than its entries want.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *entries = new QWidget(scroll);
    entries->setObjectName(QStringLiteral("card-archive-entries"));
    auto *col = new QVBoxLayout(entries);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(0);
    // The label is translated, but the value handed back is a fixed stage name that does not
    // depend on the language.
    auto *done = new PickerRow(
            QStringLiteral("card-archive-completed"), QStringLiteral("assets/icons/card_archive_completed.svg"),
            AppColorRole::toArchiveWidgetIconColor, loc(QStringLiteral("cd_completed")),
            [this] { select(QStringLiteral("SuccessStage")); }, entries);
    // Only the upper entry has a line below it, which makes it the divider between the two.
    done->setStyleSheet(QStringLiteral("#card-archive-completed { border-bottom: 1px solid %1; }")
                                .arg(cpCss(role(AppColorRole::subtleDivider, withOpacity(textColor(), 0.08)))));
    col->addWidget(done);
    col->addWidget(new PickerRow(
            QStringLiteral("card-archive-rejected"), QStringLiteral("assets/icons/card_archive_rejected.svg"),
            AppColorRole::iconSecondaryRed500, loc(QStringLiteral("cd_rejected")),
            [this] { select(QStringLiteral("FailStage")); }, entries));
    scroll->setWidget(entries);
    outer->addWidget(scroll);
    _entries = entries;
    // Only the panel paints: the column lies on it, so nothing shows past its rounded corners.
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, #card-archive-entries { background: transparent; "
                                 "border: none; } #card-archive-menu QLabel { color: %1; }")
                          .arg(cpCss(role(AppColorRole::foregroundText, textColor()))));
}

// The added 2 are the top and bottom margins of 1 px around the scroll area, so entries 104 high
// ask for 106. Without them the scroll area would be 2 px short and would scroll for no reason.
int CardArchivePickerView::naturalHeight() const { return _entries->sizeHint().height() + 2; }

void CardArchivePickerView::select(const QString &stage) {
    if (_selected) return; // only the first choice counts
    _selected = true;
    // Ends the wait in showCardArchivePicker, which returns this stage.
    closeRoute(this, stage);
}

void CardArchivePickerView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A 1 px pen is centred on its path, so the half pixel inset puts the border on whole pixels
    // and inside the widget, where it is not clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    p.fillPath(shape, role(AppColorRole::surfaceBackground, surfaceColor()));
    p.setPen(QPen(role(AppColorRole::elevatedSurfaceBorder, QColor(0xC5C6CF)), 1));
    p.drawPath(shape);
}

namespace {

// Places the picker again whenever the archive button or a widget around it moves or changes
// size, so the picker follows the button when the window moves or is resized.
class AnchorWatch : public QObject {
public:
    AnchorWatch(QWidget *anchor, PopupRoute *route) : QObject(route), _route(route) {
        // A widget's Move event tells of a change within its parent only. When an outer widget or
        // the window moves, the button itself hears nothing, so the whole chain of parents is
        // watched.
        for (QWidget *w = anchor; w; w = w->parentWidget()) w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && _route) _route->relayout();
        // The events are only observed; returning true would keep them from the watched widgets.
        return false;
    }

private:
    QPointer<PopupRoute> _route;
};

} // namespace

QCoro::Task<std::optional<QString>> showCardArchivePicker(QWidget *anchor) {
    Navigator *navigator = anchor ? Navigator::rootOf(anchor) : nullptr;
    // Without an anchor, a navigator or a visible button there is nothing to place the picker by,
    // and the answer is the same as for a dismissal.
    if (!navigator || !anchor->isVisible()) co_return std::nullopt;
    // Takes the keyboard away from a field under the picker, so that keys typed while the picker
    // shows do not land there.
    if (QWidget *f = anchor->window()->focusWidget()) f->clearFocus();
    // The placing function can run again after the button is gone, so it holds a guarded pointer
    // and not the bare one.
    QPointer<QWidget> watched(anchor);
    auto *route = new PopupRoute([](QWidget *parent) -> QWidget * { return new CardArchivePickerView(parent); },
                                 [watched](QSize layer, QWidget *content) -> QRect {
                                     // The cast relies on the content being the view that the
                                     // function above built.
                                     auto *menu = static_cast<CardArchivePickerView *>(content);
                                     // The button is already destroyed: an empty place will do
                                     // until the queued removal below takes the route away.
                                     if (!watched) return {};
                                     // The button's place is read anew on each call, in the
                                     // overlay's own coordinates; that is how relayout() follows a
                                     // moved button. No padding is passed, which leaves just the 8
                                     // px margins.
                                     return archiveMenuPlace(rectInOverlay(watched), QSizeF(layer), QMarginsF(),
                                                             menu->naturalHeight())
                                             .toRect();
                                 },
                                 QStringLiteral("card_archive_picker"));
    route->barrierColor = withOpacity(role(AppColorRole::overlayInk, QColor(0x0A0A0C)), 0.4);
    // The route is its parent and deletes it, so no pointer is kept here.
    new AnchorWatch(anchor, route);
    // The archive button went away (the window closed): the picker goes too, without a choice.
    QObject::connect(anchor, &QObject::destroyed, route, [route] {
        // The removal waits for the next turn of the loop, so the route is not taken down in the
        // middle of the button's destruction. The route is also the timer's context: if it is
        // deleted first, the call is dropped.
        QTimer::singleShot(0, route, [route] {
            // The route may have closed by a choice in the meantime and must not be removed twice.
            if (route->isActive()) route->navigator()->removeRoute(route);
        });
    });
    auto done = navigator->push(route);
    const QVariant v = co_await done;
    if (!v.isValid()) co_return std::nullopt;
    co_return v.toString();
}

QCoro::Task<bool> askRestoreCard(QWidget *context) {
    auto done = showConfirmDialog(context, loc(QStringLiteral("cd_restore_title")),
                                  loc(QStringLiteral("cd_restore_question")), loc(QStringLiteral("ac_cancel")),
                                  loc(QStringLiteral("cd_restore")));
    const QVariant v = co_await done;
    // Anything but a valid true counts as no, a dialog dismissed without an answer included.
    co_return v.isValid() && v.toBool();
}

// ---- budget ------------------------------------------------------------------------------------

CardBudgetPickerView::CardBudgetPickerView(qint64 budget, QWidget *parent)
    : QWidget(parent), _field(new QLineEdit(this)), _save(pickers::accentButton(loc(QStringLiteral("ac_save")), this)) {
    setObjectName(QStringLiteral("CardBudgetPicker"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(12);
    _field->setObjectName(QStringLiteral("CardBudgetField"));
    _field->setPlaceholderText(loc(QStringLiteral("ac_enter_budget")));
    // Digits only, and the empty text matches as well. That matters for Enter: QLineEdit sends
    // returnPressed only while its validator accepts the text, so a cleared field can still be
    // saved with the keyboard.
    _field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), _field));
    _field->setMaxLength(kBudgetMaxDigits);
    _field->setClearButtonEnabled(true);
    pickers::styleField(_field);
    // A budget of 0 leaves the field empty, and the placeholder shows instead of a "0" to delete.
    if (budget > 0) _field->setText(QString::number(budget));
    col->addWidget(_field);
    // The field's character counter, "n/10" under its right end.
    _counter = new QLabel(this);
    _counter->setObjectName(QStringLiteral("CardBudgetCounter"));
    _counter->setFont(kit::kitFont(12));
    _counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette pal = _counter->palette();
    pal.setColor(QPalette::WindowText, kit::role(AppColorRole::secondaryText, kit::hintColor()));
    _counter->setPalette(pal);
    const auto count = [this] {
        _counter->setText(QStringLiteral("%1/%2").arg(_field->text().size()).arg(kBudgetMaxDigits));
    };
    // The starting budget was set before textChanged is connected, so the first count is made by
    // hand: 12500 shows as "5/10".
    count();
    connect(_field, &QLineEdit::textChanged, this, count);
    // Takes back part of the column's 12 px spacing, so the counter sits close under the field.
    col->addSpacing(-8);
    col->addWidget(_counter);
    _save->setObjectName(QStringLiteral("CardBudgetSave"));
    _save->setMinimumHeight(44);
    // Closes with what budgetFromField makes of the text, wrapped as a QVariant that
    // showCardBudgetPicker reads back as a 64-bit number. Ten digits can exceed the 32-bit range,
    // as 9999999999 does.
    connect(_save, &QPushButton::clicked, this,
            [this] { closeRoute(this, QVariant::fromValue(budgetFromField(_field->text()))); });
    // Enter goes through the button's own click, so there is a single way to save.
    connect(_field, &QLineEdit::returnPressed, _save, &QPushButton::click);
    col->addWidget(_save);
}

void CardBudgetPickerView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Typing goes to the field as soon as the dialog is there (the dialog keeps a field of its
    // content that took the focus while being shown; one asked for while building is lost).
    if (!_focusedOnce) {
        // Show events can come again, for example after the window was minimized; the flag leaves
        // the focus where the user has put it since.
        _focusedOnce = true;
        _field->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<std::optional<qint64>> showCardBudgetPicker(QWidget *context, qint64 budget) {
    PickerDialogOptions o;
    o.title = loc(QStringLiteral("ac_set_budget"));
    o.shrinkWrap = true;
    auto done = showDesktopPropertyPickerDialog(
            context, [budget](QWidget *parent) -> QWidget * { return new CardBudgetPickerView(budget, parent); }, o);
    const QVariant v = co_await done;
    // Dismissal is told by validity and not by the number, because 0 is an answer of its own.
    if (!v.isValid()) co_return std::nullopt;
    co_return v.toLongLong();
}

// ---- cover -------------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> showCardCoverActions(QWidget *anchor, bool hasCover) {
    // The three answers are fixed words, "cover", "color" and "reset", whatever language the
    // labels are in. The rows are children of the box, so the box pointer in their handlers is
    // valid as long as they can be clicked.
    auto done = showBaseDesktopSelector(
            anchor,
            [hasCover](QWidget *parent) -> QWidget * {
                auto *box = new QWidget(parent);
                box->setObjectName(QStringLiteral("CardCoverActions"));
                auto *col = new QVBoxLayout(box);
                col->setContentsMargins(0, 8, 0, 8);
                col->setSpacing(0);
                col->addWidget(new PickerRow(
                        QStringLiteral("card-cover-picture"), QStringLiteral("assets/icons/cover.svg"),
                        AppColorRole::foregroundIcon, loc(QStringLiteral("ac_cover")),
                        [box] { closeRoute(box, QStringLiteral("cover")); }, box));
                col->addWidget(new PickerRow(
                        QStringLiteral("card-cover-color"), QStringLiteral("assets/icons/colors.svg"),
                        AppColorRole::foregroundIcon, loc(QStringLiteral("ac_color")),
                        [box] { closeRoute(box, QStringLiteral("color")); }, box));
                // Without a cover there is nothing to reset, and the entry is left out.
                if (hasCover)
                    col->addWidget(new PickerRow(
                            QStringLiteral("card-cover-reset"), QStringLiteral("assets/icons/close.svg"),
                            AppColorRole::foregroundIcon, loc(QStringLiteral("ac_reset")),
                            [box] { closeRoute(box, QStringLiteral("reset")); }, box));
                return box;
            },
            DesktopSelectorSide::left, false, 240);
    const QVariant v = co_await done;
    if (!v.isValid()) co_return std::nullopt;
    co_return v.toString();
}

// Has three outcomes that callers must keep apart: nullopt for no choice, an empty string for
// removing the colour, and otherwise the colour as text.
QCoro::Task<std::optional<QString>> showCardColorPicker(QWidget *context, QString current) {
    pickers::ColorCoverSetup setup;
    setup.colorsOnly = true;
    setup.currentColor = current;
    auto pick = pickers::showColorCoverSheet(context, setup);
    const auto modal = co_await std::move(pick);
    if (!modal) co_return std::nullopt;
    if (modal->action == pickers::ColorCoverAction::remove) co_return QString();
    // An answer without a usable colour is treated like a dismissal, so an invalid name never
    // reaches the caller.
    if (!modal->color || !modal->color->isValid()) co_return std::nullopt;
    // The alpha is dropped and the digits are in capitals: #ff8800 is returned as "#FF8800".
    co_return modal->color->name(QColor::HexRgb).toUpper();
}

// ---- move --------------------------------------------------------------------------------------

CardMovePickerView::CardMovePickerView(QList<std::pair<QString, QString>> rows, QString current, bool archived,
                                       QWidget *parent)
    : QWidget(parent), _entries(std::move(rows)), _save(pickers::accentButton(loc(QStringLiteral("ac_save")), this)),
      _selected(std::move(current)) {
    setObjectName(QStringLiteral("CardMovePicker"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 16);
    col->setSpacing(0);
    for (const auto &[uid, label] : _entries) {
        const QString u = uid;
        auto *row = new PickerRow(
                QStringLiteral("CardMoveRow"), QString(), std::nullopt, label, [this, u] { select(u); }, this);
        // restyle() finds the chosen row by this property, so it must hold the same uid that
        // select() receives.
        row->setProperty("columnUid", uid);
        // Replaces the narrower margins that PickerRow sets for itself.
        row->layout()->setContentsMargins(16, 12, 16, 12);
        _rows << row;
        col->addWidget(row);
    }
    // An archived card can only be given one of the listed columns.
    if (!archived) {
        // Unlike a column row, this entry closes the picker at once, without Save. A QVariant
        // holding an empty QString is still valid, which is what tells "another board" from a
        // dismissal.
        auto *other = new PickerRow(
                QStringLiteral("CardMoveOtherBoard"), QStringLiteral("assets/icons/move_to_board.svg"),
                AppColorRole::iconOrange500, loc(QStringLiteral("kc_move_to_board")),
                [this] { closeRoute(this, QString()); }, this);
        other->layout()->setContentsMargins(16, 12, 16, 12);
        other->label()->setFont(kitFont(14, 500));
        other->label()->setStyleSheet(
                QStringLiteral("color: %1;").arg(cpCss(role(AppColorRole::textOrange500, primaryColor()))));
        _other = other;
        col->addWidget(other);
    }
    col->addSpacing(12);
    _save->setObjectName(QStringLiteral("CardMoveSave"));
    _save->setMinimumHeight(44);
    // The selection starts as the card's current column, so saving without a click returns that
    // same uid, even if it matches no row in the list.
    connect(_save, &QPushButton::clicked, this, [this] { closeRoute(this, _selected); });
    auto *pad = new QHBoxLayout;
    pad->setContentsMargins(16, 0, 16, 0);
    pad->addWidget(_save);
    col->addLayout(pad);
    // Marks the starting row and gives the rows their first style sheet; before this they have
    // none.
    restyle();
}

// Only moves the mark; the choice leaves the picker when Save is pressed.
void CardMovePickerView::select(const QString &uid) {
    _selected = uid;
    restyle();
}

void CardMovePickerView::restyle() {
    for (QWidget *w : std::as_const(_rows)) {
        const bool on = w->property("columnUid").toString() == _selected;
        // PickerRow has no Q_OBJECT, so qobject_cast is not possible. The static cast holds
        // because the constructor puts nothing but PickerRows into _rows, and that must stay so.
        static_cast<PickerRow *>(w)->setChecked(on);
        w->setProperty("selected", on);
        // The sheet names the label's colour too: a styled row's label no longer takes the look's.
        w->setStyleSheet(QStringLiteral("#CardMoveRow { background: %1; border-bottom: 0.5px solid %2; }"
                                        "#CardMoveRow QLabel { color: %3; }")
                                 .arg(on ? cpCss(role(AppColorRole::insetSurfaceBackground, surfaceColor()))
                                         : QStringLiteral("transparent"),
                                      cpCss(role(AppColorRole::subtleDivider, withOpacity(textColor(), 0.08))),
                                      cpCss(textColor())));
    }
}

QCoro::Task<std::optional<QString>> showCardMovePicker(QWidget *context, QList<std::pair<QString, QString>> rows,
                                                       QString current, bool archived) {
    PickerDialogOptions o;
    o.title = loc(QStringLiteral("cd_move_card"));
    o.shrinkWrap = true;
    // The rows and the current uid are copied into the builder, which therefore does not depend on
    // this function's own variables.
    auto done = showDesktopPropertyPickerDialog(
            context,
            [rows, current, archived](QWidget *parent) -> QWidget * {
                return new CardMovePickerView(rows, current, archived, parent);
            },
            o);
    const QVariant v = co_await done;
    if (!v.isValid()) co_return std::nullopt;
    // May be an empty string inside the optional, so callers must test for a value first and for
    // emptiness second.
    co_return v.toString();
}

QCoro::Task<std::optional<Stage>> showCardOtherBoardPicker(QWidget *context, QString boardUid, QString stage) {
    // Stays null when no user storage is registered, and is passed on like that.
    auto *user = locator().isRegistered<UserStorage>() ? locator().get<UserStorage>().get() : nullptr;
    auto pick = kanban_ui::showMoveCardDialog(context, boardUid, stage, &boards_ui::boards(), user);
    co_return co_await std::move(pick);
}

// ---- performer and term ------------------------------------------------------------------------

QCoro::Task<std::optional<QList<Persons>>> showCardPeoplePicker(QWidget *anchor, QString login, QList<Persons> people) {
    pickers::AssignPickerLook look;
    look.title = loc(QStringLiteral("ac_responsible"));
    auto pick = pickers::showDesktopAssignPickerDialog(anchor, login, people, pickers::Side::left, look);
    // The picker's answer goes back unchanged, nullopt included.
    co_return co_await std::move(pick);
}

QCoro::Task<std::optional<std::pair<QDateTime, QDateTime>>> showCardTermPicker(QWidget *context,
                                                                               const CardElement &card) {
    // Decides whether the card's dates are used at all; without a term the picker starts with
    // neither date. The card comes by reference and is read only before the first co_await, so it
    // need not outlive the call that starts the picker. Keep later steps from using it.
    const bool set = hasTerm(card);
    auto pick = pickers::showDatePickerDialog(context, set ? std::optional(card.termBegin) : std::nullopt,
                                              set ? std::optional(card.termEnd) : std::nullopt, set);
    const auto term = co_await std::move(pick);
    // Both ends are required: a begin without a valid end is treated like a dismissal, so callers
    // get a full pair or nothing.
    if (!term || !term->termBegin.isValid() || !term->termEnd.isValid()) co_return std::nullopt;
    co_return std::pair{term->termBegin, term->termEnd};
}

} // namespace vel::card_details
