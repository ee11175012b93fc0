/*
 * Offers emojis in two forms, a one-row strip and a scrolling grid, and reports the chosen one as
 * a string through a callback. build creates whichever form _unfolded asks for and runs again when
 * the chevron is clicked, replacing the children and the fixed size. Both forms take their entries
 * from the same static list, the strip using its beginning. The rounded panel behind them is drawn
 * by paintEvent, so the widgets on top have to stay transparent.
 */
#include "screens/discussion/emoji_picker.h"

#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>

namespace vel::discussion {

namespace {
QString cp(std::initializer_list<char32_t> points) {
    QString s;
    for (char32_t c : points) s += QString::fromUcs4(&c, 1);
    return s;
}
} // namespace

// Built on the first call and shared from then on, so callers may keep the reference. The order is
// part of the interface: the first seven entries are the folded strip, and the grid follows the
// same order.
const QStringList &EmojiPicker::emojis() {
    static const QStringList list = [] {
        QStringList l;
        // Each row is one emoji, even where it takes several code points. 0xFE0F asks for the
        // coloured form of the character before it, and 0x200D joins its neighbours into a single
        // glyph, so splitting or reordering a row would show different symbols. Adding a row
        // extends the grid, while inserting one among the first seven also changes the strip.
        const std::vector<std::vector<char32_t>> rows = {{0x1F91D},
                                                         {0x2764, 0xFE0F},
                                                         {0x1F44D},
                                                         {0x1F44C},
                                                         {0x1F4AF},
                                                         {0x1F601},
                                                         {0x1F92C},
                                                         {0x1F44E},
                                                         {0x1F525},
                                                         {0x1F970},
                                                         {0x1F44F},
                                                         {0x1F914},
                                                         {0x1F92F},
                                                         {0x1F631},
                                                         {0x1F622},
                                                         {0x1F389},
                                                         {0x1F929},
                                                         {0x1F92E},
                                                         {0x1F4A9},
                                                         {0x1F64F},
                                                         {0x1F54A, 0xFE0F},
                                                         {0x1F921},
                                                         {0x1F971},
                                                         {0x1F974},
                                                         {0x1F60D},
                                                         {0x1F40B},
                                                         {0x2764, 0xFE0F, 0x200D, 0x1F525},
                                                         {0x1F31A},
                                                         {0x1F32D},
                                                         {0x1F923},
                                                         {0x26A1},
                                                         {0x1F34C},
                                                         {0x1F3C6},
                                                         {0x1F494},
                                                         {0x1F928},
                                                         {0x1F610},
                                                         {0x1F353},
                                                         {0x1F37E},
                                                         {0x1F48B},
                                                         {0x1F595},
                                                         {0x1F608},
                                                         {0x1F634},
                                                         {0x1F62D},
                                                         {0x1F913},
                                                         {0x1F47B},
                                                         {0x1F9D1, 0x200D, 0x1F4BB},
                                                         {0x1F440},
                                                         {0x1F648},
                                                         {0x1F607},
                                                         {0x1F628},
                                                         {0x270D, 0xFE0F},
                                                         {0x1F917},
                                                         {0x1FAE1},
                                                         {0x1F385},
                                                         {0x1F384},
                                                         {0x26C4},
                                                         {0x1F92A},
                                                         {0x1F5FF},
                                                         {0x1F192},
                                                         {0x1F498},
                                                         {0x1F649},
                                                         {0x1F984},
                                                         {0x1F618},
                                                         {0x1F48A},
                                                         {0x1F64A},
                                                         {0x1F60E},
                                                         {0x1F937, 0x200D, 0x2642, 0xFE0F},
                                                         {0x1F937},
                                                         {0x1F937, 0x200D, 0x2640, 0xFE0F},
                                                         {0x1F621},
                                                         {0x23F0},
                                                         {0x1F4C5},
                                                         {0x2705},
                                                         {0x1F3C1},
                                                         {0x274C},
                                                         {0x2757},
                                                         {0x23F3},
                                                         {0x2795},
                                                         {0x1F6AB},
                                                         {0x1F3C5}};
        for (const auto &r : rows) {
            QString s;
            // Code points above 0xFFFF become two UTF-16 units, so an entry's length is not its
            // number of symbols: 0x1F91D gives a string of length 2, 0x26A1 one of length 1. The
            // explicit count of 1 is needed because c is not a terminated string.
            for (char32_t c : r) s += QString::fromUcs4(&c, 1);
            l << s;
        }
        return l;
    }();
    return list;
}

EmojiPicker::EmojiPicker(std::function<void(QString)> onSelected, std::function<void(bool)> onUnfold, QWidget *parent)
    : QWidget(parent), _onSelected(std::move(onSelected)), _onUnfold(std::move(onUnfold)) {
    setObjectName(QStringLiteral("EmojiPicker"));
    Q_UNUSED(cp);
    build();
}

void EmojiPicker::build() {
    // A widget holds one layout at a time, so the old one must go before a new one is installed.
    // Deleting it leaves the buttons alive, as they belong to the widget; on the first call there
    // is no layout and the delete does nothing.
    delete layout();
    // Deletion is deferred because build also runs inside the click handler of the chevron, which
    // is one of these children and must survive until its signal returns. Direct children are
    // enough, since each takes its own descendants along.
    for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) w->deleteLater();
    // Shared by both forms; the parent differs because grid buttons must live inside the scrolled
    // widget to move with it.
    const auto emojiButton = [this](const QString &e, QWidget *parent) {
        auto *b = new QToolButton(parent);
        b->setObjectName(QStringLiteral("EmojiButton"));
        b->setText(e);
        b->setAutoRaise(true);
        b->setFont(kit::kitFont(22));
        b->setFixedSize(34, 34);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        // The emoji is captured by value, as the reference parameter is gone by the time of a
        // click. An empty callback makes the click do nothing.
        connect(b, &QToolButton::clicked, this, [this, e] {
            if (_onSelected) _onSelected(e);
        });
        return b;
    };
    if (!_unfolded) {
        setFixedSize(296, 44);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 0, 8, 0);
        row->setSpacing(0);
        // Seven buttons of 34 px, the 28 px chevron and the two 8 px margins take 282 of the 296
        // px, so a larger count or button size needs a wider strip.
        for (int i = 0; i < 7; ++i) row->addWidget(emojiButton(emojis()[i], this));
        auto *more = new kit::IconButton(QStringLiteral("assets/icons/chevron_down.svg"), 18, QSize(28, 28), this);
        more->setObjectName(QStringLiteral("EmojiUnfold"));
        more->setTint(QColor(Qt::white));
        // A radius of 14 is half of the button's 28 px, which makes its background a circle behind
        // the white chevron.
        more->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px;")
                                    .arg(kit::role(AppColorRole::timePickerOutline, QColor(0x9E9E9E)).name()));
        connect(more, &QAbstractButton::clicked, this, [this] {
            // The flag must change before build, which reads it to choose the form. The callback
            // comes last, so its receiver already sees the new fixed size and can place the picker
            // again. Nothing here folds it back.
            _unfolded = true;
            build();
            if (_onUnfold) _onUnfold(true);
        });
        row->addWidget(more);
        return;
    }
    setFixedSize(296, 296);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("EmojiGrid"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the grid follow the width of the viewport, so with horizontal scrolling off it moves
    // only up and down.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without this the scroll area's own background would cover the rounded panel and its corners.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *grid = new QWidget(scroll);
    auto *g = new QGridLayout(grid);
    g->setContentsMargins(8, 8, 8, 8);
    g->setSpacing(0);
    // Fills rows of eight: entry 19 lands in row 2, column 3. Eight buttons and the margins take
    // 288 px of the width, and 80 entries make ten rows, 340 px before margins, which is why the
    // grid has to scroll.
    for (int i = 0; i < emojis().size(); ++i) g->addWidget(emojiButton(emojis()[i], grid), i / 8, i % 8);
    // Called after the layout is in place, as QScrollArea requires; it also hands ownership of the
    // grid to the scroll area.
    scroll->setWidget(grid);
    outer->addWidget(scroll);
}

void EmojiPicker::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Qt limits a corner radius to half the side, so the 44 px strip gets 22 vertically and has
    // round ends, while the unfolded panel has the full 24.
    path.addRoundedRect(rect(), 24, 24);
    p.fillPath(path, kit::role(AppColorRole::inputSurfaceBackground, Qt::white));
}

} // namespace vel::discussion
