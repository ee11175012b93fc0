/*
 * Holds the board's rules apart from its widgets: column sizes, card filters, archive groups, day
 * titles and the order of statistics rows. The functions keep no state of their own and return new
 * values. For the archive, each column's cards go through filterKanbanCards, the filtered columns
 * through buildKanbanArchiveGroups, and each resulting day through archiveDateTitle.
 */
#include "screens/kanban/kanban_logic.h"

#include "screens/widgets/kit/kit_style.h"

#include <QColor>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace vel::kanban_ui {

// The other size methods ask this one, so they switch together. Landscape, a width of 600 or more,
// or a zoom other than exactly 1.0 gives the unpaged layout.
bool KanbanBoardLayout::paged() const { return portrait && std::isfinite(width) && width < 600 && zoom == 1.0; }

// A paged board 390 wide gets a column of 358, and the 16 on each side from itemPadding fill the
// page. Unpaged, zoom 0.5 gives 140, and columnExtent adds a gap of 8 that does not scale.
double KanbanBoardLayout::columnWidth() const { return paged() ? std::max(0.0, width - 32) : zoom * 280; }

double KanbanBoardLayout::columnExtent() const { return paged() ? width : columnWidth() + 8; }

// The unpaged right side is 8 because the last item brings 8 of its own, which together match the
// 16 on the left.
QMargins KanbanBoardLayout::listPadding() const { return paged() ? QMargins(0, 16, 0, 16) : QMargins(16, 16, 8, 16); }

QMargins KanbanBoardLayout::itemPadding() const { return paged() ? QMargins(16, 0, 16, 0) : QMargins(0, 0, 8, 0); }

// Brings a filter colour to #RRGGBB in capitals: ff8800 becomes #FF8800. A fully transparent
// colour counts as none and gives an empty text; one that does not parse is kept, with a # in
// front.
QString filterColorText(const QString &color) {
    const QString t = color.trimmed();
    if (t.isEmpty()) return {};
    const QColor c = QColor::fromString(t.startsWith(QLatin1Char('#')) ? t : QLatin1Char('#') + t);
    if (!c.isValid()) return t.startsWith(QLatin1Char('#')) ? t : QLatin1Char('#') + t;
    if (c.alpha() == 0) return {};
    return c.name(QColor::HexRgb).toUpper();
}

namespace {

QString cardColorText(const QString &cover) {
    if (cover.startsWith(QLatin1Char('#'))) return cover;
    return cover.isEmpty() ? QString() : QLatin1Char('#') + cover;
}

// Null when the filter or its person is not set, and the caller then skips that filter. The
// pointer reaches into the argument and must not outlive it.
const Persons *personOf(const std::optional<PersonFilter> &f) { return f && f->person ? &*f->person : nullptr; }

template <class Keep>
void keepOnly(QList<CardElement> &cards, Keep keep) {
    cards.erase(std::remove_if(cards.begin(), cards.end(), [&](const CardElement &c) { return !keep(c); }),
                cards.end());
}

} // namespace

// Each active kind narrows what the ones before it left, and the cards keep their order. A kind
// switched on without a value changes nothing.
QList<CardElement> filterKanbanCards(const QList<CardElement> &cards, const QString &login,
                                     const QList<BoardFilterType> &kinds, const QString &searchText,
                                     const std::optional<QStringList> &colors,
                                     const std::optional<PersonFilter> &creator,
                                     const std::optional<PersonFilter> &responsible) {
    QList<CardElement> out = cards;
    if (kinds.contains(BoardFilterType::search) && !searchText.isEmpty()) {
        const QString needle = searchText.toLower();
        keepOnly(out, [&](const CardElement &c) {
            return c.name.toLower().contains(needle) || c.comment.toLower().contains(needle);
        });
    }
    if (kinds.contains(BoardFilterType::color) && colors && !colors->isEmpty()) {
        QStringList wanted;
        for (const QString &c : *colors) wanted << filterColorText(c);
        // Both sides give an empty text for no colour, so an empty entry in colors picks the cards
        // without a cover.
        keepOnly(out, [&](const CardElement &c) { return wanted.contains(cardColorText(c.coverColor)); });
    }
    if (kinds.contains(BoardFilterType::creator)) {
        if (const Persons *p = personOf(creator)) {
            if (p->uid == kNotMeUid) keepOnly(out, [&](const CardElement &c) { return c.creatorEmail != login; });
            else keepOnly(out, [&](const CardElement &c) { return c.creatorEmail == p->email; });
        }
    }
    if (kinds.contains(BoardFilterType::responsible)) {
        if (const Persons *p = personOf(responsible)) {
            // Under kNotMeUid, cards without a responsible person pass too as long as login is not
            // empty, since their empty email differs from it.
            if (p->uid == kNoUserUid) keepOnly(out, [](const CardElement &c) { return c.performerEmail.isEmpty(); });
            else if (p->uid == kNotMeUid)
                keepOnly(out, [&](const CardElement &c) { return c.performerEmail != login; });
            else keepOnly(out, [&](const CardElement &c) { return c.performerEmail == p->email; });
        }
    }
    return out;
}

QList<KanbanArchiveGroup> buildKanbanArchiveGroups(const QList<KanbanColumnElement> &columns) {
    QList<KanbanArchiveGroup> groups;
    // Maps a day to its place in groups. The places hold while groups only grows at its end;
    // sorting by day moves them, so that comes after the last lookup.
    QHash<QDate, int> index;
    for (const auto &column : columns) {
        for (const auto &card : column.cards) {
            KanbanArchiveResult result;
            // Cards at other stages are left out, so columns with cards can still give no group.
            if (card.stage == kSuccessStageUid) result = KanbanArchiveResult::success;
            else if (card.stage == kFailStageUid) result = KanbanArchiveResult::reject;
            else continue;
            const QDate day = card.dateMove.date();
            auto it = index.find(day);
            if (it == index.end()) {
                it = index.insert(day, int(groups.size()));
                groups.push_back(KanbanArchiveGroup{day, {}});
            }
            groups[*it].cards.push_back(KanbanArchiveCard{card, result});
        }
    }
    for (auto &g : groups)
        std::sort(g.cards.begin(), g.cards.end(), [](const KanbanArchiveCard &a, const KanbanArchiveCard &b) {
            // Latest move first; the uid settles equal times, which keeps the order the same from
            // one call to the next.
            if (a.card.dateMove != b.card.dateMove) return a.card.dateMove > b.card.dateMove;
            return a.card.uid < b.card.uid;
        });
    std::sort(groups.begin(), groups.end(),
              [](const KanbanArchiveGroup &a, const KanbanArchiveGroup &b) { return a.date > b.date; });
    return groups;
}

QString archiveDateTitle(const QDate &date, const QDate &today) {
    const QLocale locale(kit::language());
    const QString dateText = locale.toString(
            date, date.year() == today.year() ? QStringLiteral("d MMMM") : QStringLiteral("d MMMM yyyy"));
    const QString day =
            date == today ? kit::loc(QStringLiteral("today")) : locale.toString(date, QStringLiteral("dddd"));
    QString text = day + QStringLiteral(", ") + dateText;
    // Weekday names are lower case in some languages, but the title starts with a capital.
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

QList<BoardStatRow> boardStatRows(const DbRows &rows) {
    QList<BoardStatRow> out;
    for (const DbRow &r : rows) {
        BoardStatRow s;
        s.email = r.value(QStringLiteral("email")).textOr();
        s.userUid = r.value(QStringLiteral("user_uid")).textOr();
        const QString user = r.value(QStringLiteral("user_name")).textOr();
        const QString emp = r.value(QStringLiteral("emp_name")).textOr();
        // The first text that is not empty wins: user_name, then emp_name, then the email.
        s.name = !user.isEmpty() ? user : !emp.isEmpty() ? emp : s.email;
        s.inProgress = r.value(QStringLiteral("cards_in_progress")).intOr();
        s.success = r.value(QStringLiteral("cards_success")).intOr();
        s.fail = r.value(QStringLiteral("cards_fail")).intOr();
        s.total = r.value(QStringLiteral("total_cards")).intOr();
        out.push_back(s);
    }
    // Largest total first; the stable sort leaves rows with equal totals in the order they came
    // in.
    std::stable_sort(out.begin(), out.end(),
                     [](const BoardStatRow &a, const BoardStatRow &b) { return a.total > b.total; });
    return out;
}

} // namespace vel::kanban_ui
