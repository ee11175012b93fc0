/*
 * Draws a row of formatting buttons and reports which one was clicked. The toolbar builds one
 * button per edit action inside a scroll area without scroll bars, and each click leaves through
 * actionTriggered; nothing here changes any text. State travels the other way: the owner calls
 * setState with the active actions and whether text is selected, and the toolbar passes this on to
 * its buttons, which repaint themselves.
 */
#include "screens/widgets/markdown_editor/markdown_editor_toolbar.h"

#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace vel {

// The action's integer value is the index into the names, so the twelve names must stand in the
// order of the enumerators: value 0 gives assets/icons/md_bold.svg. An enumerator added without a
// name here would read past the array or shift the icons after it.
QString markdownEditActionIcon(MarkdownEditAction a) {
    static const char *names[] = {"md_bold",      "md_italic",         "md_underline",    "md_strikethrough",
                                  "md_highlight", "md_link",           "md_h1",           "md_h2",
                                  "md_h3",        "md_unordered_list", "md_ordered_list", "md_tasklist"};
    return QStringLiteral("assets/icons/%1.svg").arg(QString::fromLatin1(names[int(a)]));
}

MarkdownEditorToolbarItem::MarkdownEditorToolbarItem(MarkdownEditAction action, QString iconAsset, QWidget *parent)
    : QAbstractButton(parent), _action(action), _icon(std::move(iconAsset)) {
    // Keeps what follows the first dot of the action's name: "a.bold" would give "bold". A name
    // without a dot gives an empty string.
    setObjectName(QStringLiteral("MarkdownToolbarItem_") + markdownEditActionName(action).section(u'.', 1));
    setFixedSize(32, 32);
    // A click must not take the keyboard focus from the text being edited.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(markdownEditActionName(action).section(u'.', 1));
}

void MarkdownEditorToolbarItem::setActive(bool active) {
    if (_active == active) return;
    _active = active;
    update();
}

void MarkdownEditorToolbarItem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_active) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 4, 4);
        p.fillPath(path, kit::role(AppColorRole::mutedControlBackground, QColor(0xAFB0BC)));
    }
    const QColor tint = isEnabled() ? kit::role(AppColorRole::secondaryIcon, QColor(0x4A4B56))
                                    : kit::role(AppColorRole::iconGrey500, QColor(0x848594));
    kit::paintIcon(p, QRectF(rect()), _icon, QSize(32, 32), tint);
}

namespace {
class ToolbarSeparator : public QWidget {
public:
    explicit ToolbarSeparator(QWidget *parent) : QWidget(parent) { setFixedSize(4, 24); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(QPen(kit::role(AppColorRole::markdownEditorDividerBorder, QColor(0x4A4B56)), 0.5));
        p.drawLine(QPointF(2, 0), QPointF(2, 24));
    }
};
} // namespace

MarkdownEditorToolbar::MarkdownEditorToolbar(bool compact, QWidget *parent) : QWidget(parent), _compact(compact) {
    setObjectName(QStringLiteral("MarkdownEditorToolbar"));
    setFixedHeight(44);
    setFocusPolicy(Qt::NoFocus);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    // Transparent, so that the bar's own background from paintEvent shows behind the buttons.
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    _row = new QWidget(scroll);
    auto *row = new QHBoxLayout(_row);
    const int side = compact ? 8 : 16;
    // 6 px above and below leave 32 of the 44 px height, exactly one button.
    row->setContentsMargins(side, 6, side, 6);
    row->setSpacing(compact ? 0 : 4);
    for (MarkdownEditAction a : allMarkdownEditActions) {
        if (a == MarkdownEditAction::highlight || a == MarkdownEditAction::h1 || a == MarkdownEditAction::unorderedList)
            row->addWidget(new ToolbarSeparator(_row), 0, Qt::AlignVCenter);
        auto *item = new MarkdownEditorToolbarItem(a, markdownEditActionIcon(a), _row);
        connect(item, &QAbstractButton::clicked, this, [this, a] { Q_EMIT actionTriggered(a); });
        _items.push_back(item);
        row->addWidget(item, 0, Qt::AlignVCenter);
    }
    if (!compact) row->addStretch(1);
    scroll->setWidget(_row);
    outer->addWidget(scroll);
    // Starts with nothing active and the link button off, with its hint as tooltip.
    setState({}, false);
}

// Asks for the whole row, since a scroll area's own size hint is capped. In the compact form
// twelve buttons, three separators and the margins make 12 × 32 + 3 × 4 + 2 × 8 = 412 px.
QSize MarkdownEditorToolbar::sizeHint() const { return QSize(_row->sizeHint().width(), 44); }

MarkdownEditorToolbarItem *MarkdownEditorToolbar::item(MarkdownEditAction action) const {
    for (auto *i : _items)
        if (i->action() == action) return i;
    return nullptr;
}

void MarkdownEditorToolbar::setState(const QSet<MarkdownEditAction> &active, bool hasSelection) {
    for (auto *i : _items) {
        i->setActive(active.contains(i->action()));
        i->setEnabled(true);
        if (i->action() != MarkdownEditAction::link) continue;
        // Without a selection the link button is off and says what it needs.
        i->setEnabled(hasSelection);
        i->setToolTip(hasSelection ? markdownEditActionName(i->action()).section(u'.', 1)
                                   : kit::loc(QStringLiteral("md_link_needs_selection")));
    }
}

void MarkdownEditorToolbar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), kit::role(AppColorRole::markdownToolbarBackground, QColor(0xDCDCE2)));
}

} // namespace vel
