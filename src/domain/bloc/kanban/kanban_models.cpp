/*
 * Works on in-memory column lists alone: nothing here reads or writes the store. Cards and columns
 * are looked up by uid, and a position from findCard holds only until the lists change. Insertion
 * relies on the cards of a column standing in ascending `order`, and applyCardMove gives a moved
 * card an order that fits its new neighbours. A first column with an empty uid gathers cards
 * without a matching stage, which is why shown indexes and stored column positions can differ by
 * one.
 */
#include "domain/bloc/kanban/kanban_models.h"

#include <algorithm>

namespace vel::KanbanColumns {

// Scans column by column and returns the first match. The `{}` at the end is the default position,
// -1 and -1, so found() is false for an unknown uid.
CardPosition findCard(const QList<KanbanColumnElement> &columns, const QString &uid) {
    for (int c = 0; c < columns.size(); ++c) {
        const auto &cards = columns[c].cards;
        for (int i = 0; i < cards.size(); ++i)
            if (cards[i].uid == uid) return {c, i};
    }
    return {};
}

// The board wins when both positions are found, and nothing happens when neither is. Both must
// come from the lists as they are now, since removeAt gets the index unchecked.
void deleteCard(QList<KanbanColumnElement> &board, CardPosition p, QList<KanbanColumnElement> &archive,
                CardPosition q) {
    if (p.found()) board[p.column].cards.removeAt(p.card);
    else if (q.found()) archive[q.column].cards.removeAt(q.card);
}

// Overwrites the whole element where it stands. The card is neither re-sorted nor moved to another
// column, so a changed stage or order needs a removal and insertCard instead.
void updateCardInPlace(const CardElement &card, QList<KanbanColumnElement> &board, CardPosition p,
                       QList<KanbanColumnElement> &archive, CardPosition q) {
    if (p.found()) board[p.column].cards[p.card] = card;
    else if (q.found()) archive[q.column].cards[q.card] = card;
}

// A binary search, so the cards must ascend by order. For orders 1, 2, 2, 3 the value 2 gives
// index 1, ahead of its equals, and 5 gives 4, the end.
int lowerBound(const QList<CardElement> &cards, double order) {
    const auto it = std::lower_bound(cards.begin(), cards.end(), order,
                                     [](const CardElement &c, double o) { return c.order < o; });
    return int(it - cards.begin());
}

int indexOfColumn(const QList<KanbanColumnElement> &columns, const QString &uid) {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].uid == uid) return i;
    return -1;
}

void insertCard(const CardElement &card, QList<KanbanColumnElement> &board, QList<KanbanColumnElement> &archive,
                const QString &boardUid) {
    auto place = [&](KanbanColumnElement &column) { column.cards.insert(lowerBound(column.cards, card.order), card); };
    if (isArchiveStage(card.stage)) {
        const int a = indexOfColumn(archive, card.stage);
        // With no such archive column the card is dropped here and does not fall through to the
        // board.
        if (a >= 0) place(archive[a]);
        return;
    }
    const int b = indexOfColumn(board, card.stage);
    if (b >= 0) {
        place(board[b]);
        return;
    }
    // Reached by an empty stage and also by a stage that no board column has.
    if (!board.isEmpty() && board.first().uid.isEmpty()) {
        place(board.first());
        return;
    }
    KanbanColumnElement loose;
    loose.boardUid = boardUid;
    loose.order = kNoStageColumnOrder;
    loose.cards = {card};
    // Prepending moves every other column up by one, so column indexes taken before this call are
    // stale.
    board.prepend(loose);
}

std::optional<CardMove> planCardMove(const QList<KanbanColumnElement> &columns, const QString &cardUid, int newIndex,
                                     const QString &targetColumnUid) {
    const CardPosition from = findCard(columns, cardUid);
    const int target = indexOfColumn(columns, targetColumnUid);
    if (!from.found() || target < 0) return std::nullopt;
    int index = newIndex;
    // Taking the card out shifts the later ones down. In a column of four, card 1 dropped at 3
    // gets index 2, within the remaining length of 3; dropped at 0 it stays at 0.
    if (from.column == target && from.card < newIndex) --index;
    const int length = int(columns[target].cards.size()) - (from.column == target ? 1 : 0);
    return CardMove{columns[from.column].uid, std::clamp(index, 0, length)};
}

// Expects an index counted with the card already taken out, as planCardMove returns it.
bool applyCardMove(QList<KanbanColumnElement> &columns, const QString &cardUid, const QString &targetColumnUid,
                   int index) {
    const CardPosition from = findCard(columns, cardUid);
    const int target = indexOfColumn(columns, targetColumnUid);
    if (!from.found() || target < 0) return false;
    CardElement card = columns[from.column].cards.takeAt(from.card);
    auto &cards = columns[target].cards;
    // The size is read after takeAt, so the upper limit is right within one column too.
    const int p = std::clamp(index, 0, int(cards.size()));
    cards.insert(p, card);
    // The same order the store gives the card between its new neighbours.
    const int n = int(cards.size());
    // Before a card of order 2 the new order is 1, between 2 and 3 it is 2.5, after 3 it is 4, and
    // a lone card gets 0.
    double order = 0;
    if (p == 0) order = n > 1 ? cards[1].order - 1 : 0.0;
    else if (p == n - 1) order = cards[n - 2].order + 1;
    else order = (cards[p - 1].order + cards[p + 1].order) / 2;
    cards[p].order = order;
    if (!targetColumnUid.isEmpty()) cards[p].stage = targetColumnUid;
    return true;
}

// The index counts the list without the moved column: of three columns, index 5 is clamped to 2.
// The columns' own order values stay untouched.
bool applyColumnMove(QList<KanbanColumnElement> &columns, const QString &columnUid, int index) {
    const int from = indexOfColumn(columns, columnUid);
    if (from < 0) return false;
    const KanbanColumnElement column = columns.takeAt(from);
    columns.insert(std::clamp(index, 0, int(columns.size())), column);
    return true;
}

double columnPosition(const QList<KanbanColumnElement> &columns, int index) {
    const bool loose = !columns.isEmpty() && columns.first().uid.isEmpty();
    return loose ? index - 1 : index;
}

int columnIndexOfPosition(const QList<KanbanColumnElement> &columns, double position) {
    const bool loose = !columns.isEmpty() && columns.first().uid.isEmpty();
    // The cast cuts the fraction, so 2.7 becomes 2, or 3 behind a no-stage column. The result is
    // not clamped to the list.
    return int(position) + (loose ? 1 : 0);
}

namespace {
QString nameKey(const CardElement &c) { return c.name.trimmed().toLower(); }
} // namespace

// Rearranges the list without rewriting the cards' order values. Each sort is stable, so ties keep
// their earlier sequence.
void sortCards(QList<CardElement> &cards, KanbanCardSortType sort) {
    switch (sort) {
    case KanbanCardSortType::color:
        // Coloured cards come first, by colour text without regard to case; the uncoloured follow
        // by name.
        std::stable_sort(cards.begin(), cards.end(), [](const CardElement &a, const CardElement &b) {
            const bool ca = !a.coverColor.isEmpty(), cb = !b.coverColor.isEmpty();
            if (ca != cb) return ca;
            if (ca) return a.coverColor.toLower() < b.coverColor.toLower();
            return nameKey(a) < nameKey(b);
        });
        break;
    case KanbanCardSortType::creationDate:
        std::stable_sort(cards.begin(), cards.end(),
                         [](const CardElement &a, const CardElement &b) { return a.createdDate > b.createdDate; });
        break;
    case KanbanCardSortType::name:
        std::stable_sort(cards.begin(), cards.end(),
                         [](const CardElement &a, const CardElement &b) { return nameKey(a) < nameKey(b); });
        break;
    }
}

// Tests the widest change first: a card with a new board and a new stage gives remove, not
// replace.
UpdateCardAction classify(const CardElement &oldCard, const CardElement &newCard) {
    if (oldCard.boardUid != newCard.boardUid) return UpdateCardAction::remove;
    if (oldCard.stage != newCard.stage) return UpdateCardAction::replace;
    return oldCard.order != newCard.order ? UpdateCardAction::changeColumnPosition : UpdateCardAction::update;
}

QStringList uniqueColors(const QList<KanbanColumnElement> &columns) {
    QStringList out;
    for (const auto &column : columns)
        for (const auto &card : column.cards) {
            if (!card.coverFileUid.isEmpty() || card.coverColor.isEmpty()) continue;
            const QString c =
                    card.coverColor.startsWith(QLatin1Char('#')) ? card.coverColor : QLatin1Char('#') + card.coverColor;
            // Colours keep the sequence in which they first appear. "ff0000" and "#ff0000" merge
            // into one entry, but "#FF0000" stays separate because case counts.
            if (!out.contains(c)) out << c;
        }
    return out;
}

} // namespace vel::KanbanColumns
