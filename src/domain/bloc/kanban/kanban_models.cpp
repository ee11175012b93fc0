#include "domain/bloc/kanban/kanban_models.h"

#include <algorithm>

namespace vel::KanbanColumns {

CardPosition findCard(const QList<KanbanColumnElement> &columns, const QString &uid) {
    for (int c = 0; c < columns.size(); ++c) {
        const auto &cards = columns[c].cards;
        for (int i = 0; i < cards.size(); ++i)
            if (cards[i].uid == uid) return {c, i};
    }
    return {};
}

void deleteCard(QList<KanbanColumnElement> &board, CardPosition p, QList<KanbanColumnElement> &archive,
                CardPosition q) {
    if (p.found()) board[p.column].cards.removeAt(p.card);
    else if (q.found()) archive[q.column].cards.removeAt(q.card);
}

void updateCardInPlace(const CardElement &card, QList<KanbanColumnElement> &board, CardPosition p,
                       QList<KanbanColumnElement> &archive, CardPosition q) {
    if (p.found()) board[p.column].cards[p.card] = card;
    else if (q.found()) archive[q.column].cards[q.card] = card;
}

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
        if (a >= 0) place(archive[a]);
        return;
    }
    const int b = indexOfColumn(board, card.stage);
    if (b >= 0) {
        place(board[b]);
        return;
    }
    if (!board.isEmpty() && board.first().uid.isEmpty()) {
        place(board.first());
        return;
    }
    KanbanColumnElement loose;
    loose.boardUid = boardUid;
    loose.order = kNoStageColumnOrder;
    loose.cards = {card};
    board.prepend(loose);
}

namespace {
QString nameKey(const CardElement &c) { return c.name.trimmed().toLower(); }
} // namespace

void sortCards(QList<CardElement> &cards, KanbanCardSortType sort) {
    switch (sort) {
    case KanbanCardSortType::color:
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
            if (!out.contains(c)) out << c;
        }
    return out;
}

} // namespace vel::KanbanColumns
