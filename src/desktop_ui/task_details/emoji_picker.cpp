#include "desktop_ui/task_details/emoji_picker.h"

#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vel::task_details {

namespace {
// The round unfold button: a disc in the look's outline colour under the white chevron (the
// icon button paints only its icon, so a style sheet fill never shows).
class UnfoldButton final : public kit::IconButton {
public:
    explicit UnfoldButton(QWidget *parent)
        : kit::IconButton(QStringLiteral("assets/icons/chevron_down.svg"), 16, QSize(28, 28), parent) {}

protected:
    void paintEvent(QPaintEvent *e) override {
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(kit::role(AppColorRole::timePickerOutline));
            const int d = std::min(width(), height());
            p.drawEllipse(QRectF((width() - d) / 2.0, (height() - d) / 2.0, d, d));
        }
        kit::IconButton::paintEvent(e);
    }
};

constexpr int kEmojiPickerWidth = 296;
constexpr int kEmojiCollapsedHeight = 44;
constexpr int kEmojiUnfoldedHeight = 296;

} // namespace

const QStringList &reactionEmojis() {
    // Grid order, eight to a row; sequences with joiners and variation selectors stay whole.
    static const QStringList all = [] {
        static const char32_t *const emojis[] = {U"\U0001F91D",
                                                 U"\u2764\uFE0F",
                                                 U"\U0001F44D",
                                                 U"\U0001F44C",
                                                 U"\U0001F4AF",
                                                 U"\U0001F601",
                                                 U"\U0001F92C",
                                                 U"\U0001F44E",
                                                 U"\U0001F525",
                                                 U"\U0001F970",
                                                 U"\U0001F44F",
                                                 U"\U0001F914",
                                                 U"\U0001F92F",
                                                 U"\U0001F631",
                                                 U"\U0001F622",
                                                 U"\U0001F389",
                                                 U"\U0001F929",
                                                 U"\U0001F92E",
                                                 U"\U0001F4A9",
                                                 U"\U0001F64F",
                                                 U"\U0001F54A\uFE0F",
                                                 U"\U0001F921",
                                                 U"\U0001F971",
                                                 U"\U0001F974",
                                                 U"\U0001F60D",
                                                 U"\U0001F40B",
                                                 U"\u2764\uFE0F\u200D\U0001F525",
                                                 U"\U0001F31A",
                                                 U"\U0001F32D",
                                                 U"\U0001F923",
                                                 U"\u26A1",
                                                 U"\U0001F34C",
                                                 U"\U0001F3C6",
                                                 U"\U0001F494",
                                                 U"\U0001F928",
                                                 U"\U0001F610",
                                                 U"\U0001F353",
                                                 U"\U0001F37E",
                                                 U"\U0001F48B",
                                                 U"\U0001F595",
                                                 U"\U0001F608",
                                                 U"\U0001F634",
                                                 U"\U0001F62D",
                                                 U"\U0001F913",
                                                 U"\U0001F47B",
                                                 U"\U0001F9D1\u200D\U0001F4BB",
                                                 U"\U0001F440",
                                                 U"\U0001F648",
                                                 U"\U0001F607",
                                                 U"\U0001F628",
                                                 U"\u270D\uFE0F",
                                                 U"\U0001F917",
                                                 U"\U0001FAE1",
                                                 U"\U0001F385",
                                                 U"\U0001F384",
                                                 U"\u26C4",
                                                 U"\U0001F92A",
                                                 U"\U0001F5FF",
                                                 U"\U0001F192",
                                                 U"\U0001F498",
                                                 U"\U0001F649",
                                                 U"\U0001F984",
                                                 U"\U0001F618",
                                                 U"\U0001F48A",
                                                 U"\U0001F64A",
                                                 U"\U0001F60E",
                                                 U"\U0001F937\u200D\u2642\uFE0F",
                                                 U"\U0001F937",
                                                 U"\U0001F937\u200D\u2640\uFE0F",
                                                 U"\U0001F621",
                                                 U"\u23F0",
                                                 U"\U0001F4C5",
                                                 U"\u2705",
                                                 U"\U0001F3C1",
                                                 U"\u274C",
                                                 U"\u2757",
                                                 U"\u23F3",
                                                 U"\u2795",
                                                 U"\U0001F6AB",
                                                 U"\U0001F3C5"};
        QStringList out;
        for (const char32_t *e : emojis) out << QString::fromUcs4(e);
        return out;
    }();
    return all;
}

EmojiPicker::EmojiPicker(std::function<void(const QString &)> onSelected, std::function<void(bool)> onUnfold,
                         QWidget *parent)
    : QWidget(parent), _onSelected(std::move(onSelected)), _onUnfold(std::move(onUnfold)) {
    setObjectName(QStringLiteral("EmojiPicker"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kEmojiPickerWidth, kEmojiCollapsedHeight);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    _strip = new QWidget(this);
    _strip->setObjectName(QStringLiteral("EmojiStrip"));
    auto *row = new QHBoxLayout(_strip);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    const QStringList &all = reactionEmojis();
    for (int i = 0; i < 7; ++i) row->addWidget(emojiButton(all[i], _strip));
    auto *chevron = new UnfoldButton(_strip);
    chevron->setObjectName(QStringLiteral("EmojiUnfold"));
    chevron->setCursor(Qt::PointingHandCursor);
    chevron->setTintRole(AppColorRole::iconWhite);
    connect(chevron, &QAbstractButton::clicked, this, [this] { unfold(); });
    row->addWidget(chevron);
    _unfold = chevron;
    l->addWidget(_strip);
}

QWidget *EmojiPicker::emojiButton(const QString &emoji, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("EmojiButton"));
    b->setText(emoji);
    b->setToolTip(emoji);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(kit::emojiFont(24));
    b->setFixedSize(34, 34);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                    "QToolButton:hover { background: %1; border-radius: 8px; }")
                             .arg(kit::withOpacity(kit::textColor(), 0.08).name(QColor::HexArgb)));
    connect(b, &QToolButton::clicked, this, [this, emoji] {
        if (_onSelected) _onSelected(emoji);
    });
    return b;
}

void EmojiPicker::unfold() {
    if (_unfolded) return;
    _unfolded = true;
    _strip->hide();
    _strip->deleteLater();
    _strip = nullptr;
    _unfold = nullptr;
    _grid = new QScrollArea(this);
    _grid->setObjectName(QStringLiteral("EmojiGrid"));
    _grid->setFrameShape(QFrame::NoFrame);
    _grid->setWidgetResizable(true);
    _grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _grid->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *body = new QWidget(_grid);
    auto *g = new QGridLayout(body);
    g->setContentsMargins(8, 8, 8, 8);
    g->setSpacing(0);
    const QStringList &all = reactionEmojis();
    for (int i = 0; i < all.size(); ++i) g->addWidget(emojiButton(all[i], body), i / 8, i % 8, Qt::AlignCenter);
    _grid->setWidget(body);
    layout()->addWidget(_grid);
    setFixedSize(kEmojiPickerWidth, kEmojiUnfoldedHeight);
    _grid->show();
    if (_onUnfold) _onUnfold(true);
}

QList<QAbstractButton *> EmojiPicker::emojiButtons() const {
    QList<QAbstractButton *> out;
    QWidget *from = _unfolded ? static_cast<QWidget *>(_grid) : _strip;
    if (!from) return out;
    for (QToolButton *b : from->findChildren<QToolButton *>(QStringLiteral("EmojiButton"))) out << b;
    return out;
}

QSize EmojiPicker::sizeHint() const {
    return {kEmojiPickerWidth, _unfolded ? kEmojiUnfoldedHeight : kEmojiCollapsedHeight};
}

void EmojiPicker::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 24, 24);
    p.fillPath(path, kit::role(AppColorRole::inputSurfaceBackground, kit::surfaceColor()));
}

} // namespace vel::task_details
