/*
 * Draws archived cards and lists them in day sections that open and close. show filters the
 * archive, groups what is left, settles the state and calls rebuild, which makes the widgets anew
 * from the stored groups, state and open days. toggle changes one day and goes through rebuild
 * too, without filtering again. A card is a button that paints itself, with only the avatar as a
 * child widget, so the heights worked out for layout, avatar and painting must agree.
 */
#include "screens/kanban/kanban_archive_view.h"

#include "screens/boards/board_widgets.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vel::kanban_ui {

namespace {
constexpr int kInset = 8;
// Shared by the measuring methods and paintEvent: a name measured in another font would wrap at
// other places than the drawn one.
QFont archiveNameFont() { return kit::kitFont(14, 600); }
} // namespace

KanbanArchiveCardView::KanbanArchiveCardView(KanbanArchiveCard card, QWidget *parent)
    : QAbstractButton(parent), _card(std::move(card)) {
    setObjectName(QStringLiteral("archive_card_") + _card.card.uid);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    const CardElement &c = _card.card;
    // heightForWidth and paintEvent test the same field, so the avatar, its reserved height and
    // the name beside it come and go together.
    if (!c.performerEmail.isEmpty()) {
        _avatar = boards_ui::personAvatar(c.performerUid, c.performerEmail, c.performerName, 14, this);
        _avatar->setObjectName(QStringLiteral("ArchiveResponsibleAvatar"));
        // Presses on the picture fall through, so that the whole card acts as one button.
        _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        _avatar->setFixedSize(28, 28);
    }
}

// Repeats the vertical steps of paintEvent down to the responsible row. With a name 18 pixels high
// the row starts at 8 + 24 + 8 = 40, or at 64 when there are properties. A gap changed here must
// change in paintEvent and heightForWidth too, or the avatar drifts away from its name.
int KanbanArchiveCardView::responsibleTop(int w) const {
    const QFontMetrics fm(archiveNameFont());
    // The 28 pixels belong to the status mark's column, so this equals the width paintEvent gives
    // the name. The floor of 40 keeps the wrap width positive on very narrow cards.
    const int textWidth = std::max(40, w - 2 * kInset - 28);
    const QRect r = fm.boundingRect(QRect(0, 0, textWidth, 10 * fm.lineSpacing()), Qt::TextWordWrap, _card.card.name);
    int y = kInset + std::max(24, r.height()) + 8;
    if (!properties().isEmpty()) y += 16 + 8;
    return y;
}

void KanbanArchiveCardView::resizeEvent(QResizeEvent *) {
    if (_avatar) _avatar->move(kInset + 2, responsibleTop(width()));
}

QColor KanbanArchiveCardView::background() const {
    const QString c = _card.card.coverColor;
    // The cover may come with or without its leading #, so a missing one is added before parsing.
    // An empty or unreadable colour is invalid and falls back to the theme's surface colour.
    const QColor parsed = QColor::fromString(c.startsWith(QLatin1Char('#')) || c.isEmpty() ? c : QLatin1Char('#') + c);
    return parsed.isValid() ? parsed : kit::role(AppColorRole::surfaceBackground, kit::surfaceColor());
}

QColor KanbanArchiveCardView::foreground() const {
    const QColor b = background();
    // Weighs the channels by how bright they look to the eye. Pure green gives 0.587 and so black
    // text, pure red 0.299 and so white.
    const double luminance = 0.299 * b.redF() + 0.587 * b.greenF() + 0.114 * b.blueF();
    return luminance >= 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

// Each entry is an icon path, a bar and an optional text, which paintEvent splits again. The
// measuring methods only ask whether the list is empty, because the entries share one row.
QStringList KanbanArchiveCardView::properties() const {
    const CardElement &c = _card.card;
    QStringList out;
    if (c.countFiles > 0) out << QStringLiteral("assets/icons/file.svg|");
    if (c.countMessages > 0) out << QStringLiteral("assets/icons/comments.svg|");
    if (!c.comment.trimmed().isEmpty()) out << QStringLiteral("assets/icons/description.svg|");
    if (c.checkListAll > 0)
        out << QStringLiteral("assets/icons/check-list.svg|%1/%2").arg(c.checkListCompleted).arg(c.checkListAll);
    // Only zero hides the cost, so a negative amount shows. The number has the Russian format
    // whatever the interface language.
    if (c.cost != 0) {
        QLocale ru(QLocale::Russian);
        out << QStringLiteral("assets/icons/budget.svg|") + ru.toString(c.cost);
    }
    return out;
}

// For a name 18 pixels high this gives 8 + 24 + 8 = 40, with properties 64, and with a responsible
// person as well 100. That agrees with responsibleTop: 64, plus 28 for the avatar and 8 below it.
int KanbanArchiveCardView::heightForWidth(int w) const {
    const QFontMetrics fm(archiveNameFont());
    const int textWidth = std::max(40, w - 2 * kInset - 28);
    const QRect r = fm.boundingRect(QRect(0, 0, textWidth, 10 * fm.lineSpacing()), Qt::TextWordWrap, _card.card.name);
    int h = kInset + std::max(24, r.height()) + kInset;
    if (!properties().isEmpty()) h += 8 + 16;
    if (!_card.card.performerEmail.isEmpty()) h += 8 + 28;
    return h;
}

QSize KanbanArchiveCardView::sizeHint() const { return QSize(320, heightForWidth(320)); }

void KanbanArchiveCardView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(clip, underMouse() ? background().darker(104) : background());
    const QColor fg = foreground();
    const QColor secondary = kit::withOpacity(fg, 0.65);
    // The status mark.
    const QRectF mark(kInset + 2, kInset + 2, 20, 20);
    p.setPen(QPen(kit::role(AppColorRole::kanbanArchiveStatusBorder, kit::hintColor()), 1));
    p.setBrush(kit::role(AppColorRole::kanbanArchiveStatusBackground, Qt::white));
    p.drawRoundedRect(mark, 4, 4);
    const bool success = _card.result == KanbanArchiveResult::success;
    p.drawPixmap(QRect(int(mark.x()) + 4, int(mark.y()) + 4, 12, 12),
                 kit::iconPixmap(success ? QStringLiteral("assets/icons/statuses_new/new_status_completed.svg")
                                         : QStringLiteral("assets/icons/statuses_new/new_status_rejected.svg"),
                                 QSize(12, 12),
                                 success ? kit::role(AppColorRole::detailGreen700, Qt::darkGreen)
                                         : kit::role(AppColorRole::detailPrimaryRed500, Qt::red)));
    p.setPen(fg);
    p.setFont(archiveNameFont());
    // The mark ends at 30, so the name keeps 6 pixels away from it, on its wrapped lines as well.
    const int textLeft = kInset + 28;
    const QFontMetrics fm(archiveNameFont());
    const QRect nameRect(textLeft, kInset + 2, width() - textLeft - kInset, 10 * fm.lineSpacing());
    const QRect used = fm.boundingRect(nameRect, Qt::TextWordWrap, _card.card.name);
    p.drawText(nameRect, Qt::TextWordWrap, _card.card.name);
    // The 24 leaves room for the mark beside a one-line name. From here y has to run as in
    // responsibleTop.
    int y = kInset + std::max(24, used.height()) + 8;
    const QStringList props = properties();
    if (!props.isEmpty()) {
        int x = kInset + 2;
        p.setFont(kit::kitFont(12, 400));
        for (const QString &prop : props) {
            const QString icon = prop.section(QLatin1Char('|'), 0, 0);
            const QString text = prop.section(QLatin1Char('|'), 1);
            p.drawPixmap(QRect(x, y, 16, 16), kit::iconPixmap(icon, QSize(16, 16), secondary));
            x += 16;
            if (!text.isEmpty()) {
                p.setPen(secondary);
                p.drawText(QRect(x + 2, y, 200, 16), Qt::AlignVCenter, text);
                // Moves on by the measured text, not by the 200 pixel box it is drawn in, so the
                // next icon follows closely.
                x += 2 + QFontMetrics(p.font()).horizontalAdvance(text);
            }
            x += 8;
        }
        y += 16 + 8;
    }
    if (!_card.card.performerEmail.isEmpty()) {
        const QString name = _card.card.performerName.isEmpty() ? _card.card.performerEmail : _card.card.performerName;
        p.setPen(fg);
        p.setFont(kit::kitFont(12, 400));
        // Starts at 44, 6 pixels after the 28 pixel avatar that begins at 10, and has the avatar's
        // height so that the text is centred on it.
        p.drawText(QRect(kInset + 36, y, width() - kInset - 40, 28), Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(name, Qt::ElideRight, width() - kInset - 40));
    }
}

KanbanArchiveList::KanbanArchiveList(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("KanbanArchiveList"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(16, 12, 16, 24);
    _column->setSpacing(0);
    _scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turned on a fill in the default, light palette
    outer->addWidget(_scroll);
}

// Hides QWidget::show for callers holding this type; they show the widget itself with setVisible
// or through the base class. today is stored because toggle needs it again for the titles.
void KanbanArchiveList::show(const QList<KanbanColumnElement> &archive, const ArchiveFilter &f, const QDate &today) {
    _today = today;
    // Looks at the archive before filtering, to tell an archive without cards from one whose cards
    // were all filtered out.
    bool any = false;
    for (const auto &c : archive) any = any || !c.cards.isEmpty();
    QList<KanbanColumnElement> filtered = archive;
    for (auto &c : filtered)
        c.cards = filterKanbanCards(c.cards, f.login, f.filters, f.searchText, f.colors, f.creator, f.responsible);
    // The groups come newest first, which the choice of the open day below relies on. A day first
    // seen in second place is stored as closed and stays so even when it later comes first.
    _groups = buildKanbanArchiveGroups(filtered);
    if (!any) _state = QStringLiteral("empty");
    else if (_groups.isEmpty())
        _state = f.filters.contains(BoardFilterType::search) && !f.searchText.isEmpty() ? QStringLiteral("search_empty")
                                                                                        : QStringLiteral("nothing");
    else _state = QStringLiteral("groups");
    // The newest day starts open; a day seen before keeps its state.
    for (int i = 0; i < _groups.size(); ++i)
        if (!_open.contains(_groups[i].date)) _open.insert(_groups[i].date, i == 0);
    rebuild();
}

QList<QDate> KanbanArchiveList::shownDays() const {
    QList<QDate> out;
    for (const auto &g : _groups) out << g.date;
    return out;
}

// A day not yet known reads as closed, so its first toggle opens it.
void KanbanArchiveList::toggle(const QDate &day) {
    _open[day] = !_open.value(day);
    rebuild();
}

void KanbanArchiveList::rebuild() {
    boards_ui::clearLayout(_column);
    QWidget *content = _scroll->widget();
    // Without groups the column holds a text centred between two stretches, or just one stretch in
    // the state "nothing".
    if (_state != QStringLiteral("groups")) {
        if (_state != QStringLiteral("nothing")) {
            auto *text = boards_ui::textLabel(kit::loc(_state == QStringLiteral("empty")
                                                               ? QStringLiteral("tl_empty_title")
                                                               : QStringLiteral("kit_no_result_found")),
                                              18, 600, kit::role(AppColorRole::foregroundText, kit::textColor()),
                                              content, QStringLiteral("ArchivePlaceholder"));
            text->setAlignment(Qt::AlignCenter);
            text->setContentsMargins(16, 16, 16, 16);
            _column->addStretch(1);
            _column->addWidget(text);
        }
        _column->addStretch(1);
        return;
    }
    for (const KanbanArchiveGroup &g : _groups) {
        const bool open = _open.value(g.date);
        auto *header = new QPushButton(archiveDateTitle(g.date, _today), content);
        header->setObjectName(QStringLiteral("archive_day_") + g.date.toString(Qt::ISODate));
        header->setCursor(Qt::PointingHandCursor);
        header->setFlat(true);
        header->setFont(kit::kitFont(18, 600));
        // The chevron points right for a closed day and is turned a quarter clockwise to point
        // down for an open one.
        header->setIcon(
                QIcon(kit::iconPixmap(QStringLiteral("assets/icons/chevron_right.svg"), QSize(18, 18), kit::hintColor())
                              .transformed(QTransform().rotate(open ? 90 : 0))));
        header->setLayoutDirection(Qt::RightToLeft);
        header->setStyleSheet(
                QStringLiteral("QPushButton { color: %1; border: none; text-align: right; padding: 16px 0; "
                               "background: transparent; }")
                        .arg(boards_ui::cssColor(kit::hintColor())));
        // A copy for the slot, because g refers into _groups, which the next show replaces.
        const QDate day = g.date;
        connect(header, &QPushButton::clicked, this, [this, day] { toggle(day); });
        auto *row = new QHBoxLayout();
        row->addWidget(header);
        row->addStretch(1);
        _column->addLayout(row);
        // A closed day gets no card widgets at all; they are made by the rebuild that follows its
        // opening.
        if (!open) continue;
        auto *box = new QWidget(content);
        box->setObjectName(QStringLiteral("archive_box_") + g.date.toString(Qt::ISODate));
        box->setAttribute(Qt::WA_StyledBackground);
        // The selector names this one box, so the rounded background does not spread to the
        // widgets inside it.
        box->setStyleSheet(
                QStringLiteral("#%1 { background: %2; border-radius: 8px; }")
                        .arg(box->objectName(),
                             boards_ui::cssColor(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()))));
        auto *cards = new QVBoxLayout(box);
        cards->setContentsMargins(8, 8, 8, 8);
        cards->setSpacing(8);
        for (int i = 0; i < g.cards.size(); ++i) {
            auto *view = new KanbanArchiveCardView(g.cards[i], box);
            const CardElement card = g.cards[i].card;
            // onCardTap is read at the click, so it can be set after the list was filled; while it
            // is empty a tap does nothing.
            connect(view, &QAbstractButton::clicked, this, [this, card] {
                if (onCardTap) onCardTap(card);
            });
            cards->addWidget(view);
            // Lines stand only between cards: three cards get two.
            if (i + 1 < g.cards.size()) {
                auto *line = boards_ui::thinLine(box);
                line->setObjectName(QStringLiteral("archive_divider"));
                line->setContentsMargins(8, 0, 8, 0);
                cards->addWidget(line);
            }
        }
        _column->addWidget(box);
    }
    // Takes up the spare height, so that the sections stay at the top.
    _column->addStretch(1);
}

} // namespace vel::kanban_ui
