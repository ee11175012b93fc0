/*
 * Builds the boards' dropdown menus and the dialog that asks what to do with a column's cards.
 * showDesktopBoardMenu() turns actions into dropdown rows; showDesktopColumnMenu() converts action
 * sheet entries and passes them through it, wrapping their callbacks so that the menu closes
 * before they run. The dialog stands apart: its two choice buttons run a callback and then close
 * the route, while the cross merely closes it.
 */
#include "desktop_ui/boards_pane/desktop_board_menu.h"

#include "desktop_ui/menus/desktop_action_sheet.h"
#include "desktop_ui/menus/desktop_dropdown.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vel::boards_pane {

using namespace kit;

BoardMenuRowMetrics boardMenuRowMetrics(bool column) {
    return column ? BoardMenuRowMetrics{52, 32, 8} : BoardMenuRowMetrics{40, 20, 12};
}

Completer<QVariant> showDesktopBoardMenu(QWidget *context, std::vector<DesktopBoardMenuAction> actions,
                                         std::optional<QPointF> anchor, bool column, QWidget *anchorWidget) {
    // The builder shares ownership of the list, so the actions stay readable after this function
    // returns, and copying the builder does not copy the vector.
    auto shared = std::make_shared<std::vector<DesktopBoardMenuAction>>(std::move(actions));
    auto builder = [shared, column](QWidget *menu, std::function<void(QVariant)>) {
        const BoardMenuRowMetrics m = boardMenuRowMetrics(column);
        std::vector<QWidget *> rows;
        for (size_t i = 0; i < shared->size(); ++i) {
            const DesktopBoardMenuAction &a = (*shared)[i];
            DesktopDropdownItem::Options o;
            o.label = a.title;
            o.iconAsset = a.icon;
            o.fontSize = 16;
            o.maxLines = 2;
            o.iconSize = 20;
            o.padding = QMargins(10, 0, 10, 0);
            o.minHeight = m.minHeight;
            o.iconBoxWidth = m.iconBoxWidth;
            o.gap = m.gap;
            o.keepIconColors = a.keepIconColors;
            o.dimWhenDisabled = true;
            if (a.destructive) {
                o.labelColor = column ? role(AppColorRole::textPrimaryRed500, QColor(0xFF002C))
                                      : role(AppColorRole::textSecondaryRed500, QColor(0xE53935));
                // A destructive entry's icon is red like its title, whatever its own strokes: the
                // trash and exit glyphs are drawn in the light theme's ink and would vanish on a
                // dark menu.
                o.keepIconColors = false;
                o.iconColor = role(AppColorRole::iconPrimaryRed500, QColor(0xFF002C));
            } else {
                o.labelColor = textColor();
                // With keepIconColors set, iconColor is left unset and the icon is not given the
                // text colour. The destructive branch above ignores that wish.
                if (!a.keepIconColors) o.iconColor = textColor();
            }
            if (a.checked)
                o.trailing = [](QWidget *parent) -> QWidget * {
                    auto *tick = new SvgIcon(QStringLiteral("assets/icons/check_simple.svg"), QSize(20, 20), parent);
                    tick->setObjectName(QStringLiteral("DesktopBoardMenuTick"));
                    tick->setTintRole(AppColorRole::iconOrange500);
                    return tick;
                };
            // The entry runs its action and no more: closing is the action's own business.
            if (a.action) o.onTap = a.action;
            auto *row = new DesktopDropdownItem(o, menu);
            // The number is the entry's position counted from 0, so the third action becomes
            // DesktopBoardMenuItem2. Reordering the actions changes these names.
            row->setObjectName(QStringLiteral("DesktopBoardMenuItem%1").arg(i));
            rows.push_back(row);
        }
        return rows;
    };
    // An explicit point wins and goes with a null widget. Without a point the menu hangs on
    // anchorWidget, and context stands in when that is null too.
    return DesktopDropdown::show(context, builder, anchor, anchor ? nullptr : (anchorWidget ? anchorWidget : context));
}

// Pops the top route only when its widget has a DesktopDropdown among its descendants. A late or
// repeated call, with the menu already gone, therefore does not pop an ordinary page. A null
// context or an empty navigator makes it do nothing.
void closeDesktopBoardMenu(QWidget *context) {
    Navigator *nav = context ? Navigator::rootOf(context) : nullptr;
    Route *top = nav ? nav->top() : nullptr;
    QWidget *shown = top ? top->widget() : nullptr;
    if (shown && shown->findChild<DesktopDropdown *>()) nav->pop();
}

Completer<QVariant> showDesktopColumnMenu(QWidget *context, QWidget *anchor, std::vector<ActionSheetAction> actions) {
    std::vector<DesktopBoardMenuAction> entries;
    QPointer<QWidget> ctx(context);
    for (ActionSheetAction &a : actions) {
        DesktopBoardMenuAction e;
        e.icon = a.iconAsset;
        e.title = a.label;
        // Having a colour at all marks the entry as destructive; the colour itself is not carried
        // over, and the row takes the red roles instead.
        e.destructive = a.color.has_value();
        // Without a callback e.action stays empty, which keeps the row disabled. A wrapper made
        // regardless would look like a real action.
        if (a.onPressed)
            e.action = [ctx, run = a.onPressed] {
                // The context may be destroyed while the menu is open. Closing is then skipped,
                // and the action still runs.
                if (ctx) closeDesktopBoardMenu(ctx);
                run();
            };
        entries.push_back(std::move(e));
    }
    return showDesktopBoardMenu(context, std::move(entries), std::nullopt, true, anchor);
}

namespace {

// The dialog's card: rounded 8 on the surface.
class ColumnDialogCard final : public QWidget {
public:
    ColumnDialogCard(double width, QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("DeleteColumnDialog"));
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedWidth(int(width));
        _layout = new QVBoxLayout(this);
        _layout->setContentsMargins(16, 16, 16, 16);
        _layout->setSpacing(0);
    }
    QVBoxLayout *column() const { return _layout; }
    bool hasHeightForWidth() const override { return true; }
    // The title and body text wrap, so the card's height follows from its width. The layout does
    // the measuring, margins included.
    int heightForWidth(int w) const override { return _layout->totalHeightForWidth(w); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, role(AppColorRole::surfaceBackground, surfaceColor()));
    }

private:
    QVBoxLayout *_layout;
};

QLabel *dialogText(const QString &text, double px, int weight, QWidget *parent, const QString &name) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    // Titles and body text come from the caller, so any markup in them is shown literally instead
    // of being rendered.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(kitFont(px, weight));
    // HexArgb keeps the alpha part of the colour, which the default name() form would drop.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(textColor().name(QColor::HexArgb)));
    return l;
}

} // namespace

Completer<QVariant> showDesktopDeleteColumnDialog(QWidget *context, DeleteColumnDialogRequest r) {
    // The request is captured by value, so the texts and callbacks do not depend on the caller's
    // argument when the dialog is built.
    return showPlatformAlertDialog(context, [r](QWidget *parent, double width) -> QWidget * {
        auto *card = new ColumnDialogCard(width, parent);
        auto *col = card->column();
        auto *head = new QHBoxLayout();
        auto *title = dialogText(r.title, 20, 600, card, QStringLiteral("DeleteColumnDialogTitle"));
        head->addWidget(title, 1, Qt::AlignTop);
        auto *close = new IconButton(QStringLiteral("assets/icons/close.svg"), 20, QSize(28, 28), card);
        close->setObjectName(QStringLiteral("DeleteColumnDialogClose"));
        close->setToolTip(loc(QStringLiteral("kit_close")));
        QObject::connect(close, &QAbstractButton::clicked, close, [close] { closeRoute(close); });
        head->addWidget(close, 0, Qt::AlignTop);
        col->addLayout(head);
        if (!r.subscription.isEmpty()) {
            col->addSpacing(12);
            col->addWidget(dialogText(r.subscription, 16, 400, card, QStringLiteral("DeleteColumnDialogText")));
        }
        col->addSpacing(24);
        auto *archive = new PlainTextButton(loc(QStringLiteral("bm_move_cards_to_discard")), hintColor(), card);
        archive->setObjectName(QStringLiteral("DeleteColumnDialogArchive"));
        archive->setIconAsset(QStringLiteral("assets/icons/archive_reject.svg"));
        auto toArchive = r.toArchive;
        QObject::connect(archive, &QAbstractButton::clicked, archive, [archive, toArchive] {
            // The callback may destroy the dialog and this button with it, so the pointer is
            // checked again before it is used to find the route. An empty callback still closes
            // the dialog.
            QPointer<QWidget> guard(archive);
            if (toArchive) toArchive();
            if (guard) closeRoute(guard);
        });
        auto *remove = new PlainTextButton(loc(QStringLiteral("kit_delete")),
                                           role(AppColorRole::textPrimaryRed500, QColor(0xFF002C)), card);
        remove->setObjectName(QStringLiteral("DeleteColumnDialogDelete"));
        remove->setIconAsset(QStringLiteral("assets/icons/trash.svg"));
        auto toDelete = r.toDelete;
        QObject::connect(remove, &QAbstractButton::clicked, remove, [remove, toDelete] {
            QPointer<QWidget> guard(remove);
            if (toDelete) toDelete();
            if (guard) closeRoute(guard);
        });
        // Right-aligned, 24 apart; on a window too narrow for both, one under the other, 8 apart.
        const int room = int(width) - 32;
        // The 32 taken off the width are the card's two side margins of 16. At width 400 there is
        // room for 368: buttons of 180 and 160 need 364 with the gap and share a row, while 180
        // and 170 need 374 and are stacked.
        if (archive->sizeHint().width() + 24 + remove->sizeHint().width() <= room) {
            auto *buttons = new QHBoxLayout();
            buttons->setSpacing(24);
            buttons->addStretch(1);
            buttons->addWidget(archive);
            buttons->addWidget(remove);
            col->addLayout(buttons);
        } else {
            auto *buttons = new QVBoxLayout();
            buttons->setSpacing(8);
            buttons->addWidget(archive, 0, Qt::AlignRight);
            buttons->addWidget(remove, 0, Qt::AlignRight);
            col->addLayout(buttons);
        }
        return card;
    });
}

} // namespace vel::boards_pane
