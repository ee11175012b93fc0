#pragma once

// The board's archive in place of its columns: the archived cards, filtered like the board,
// in one collapsible section per day of their archive move (the newest day open), each card
// marked as done or discarded.

#include "screens/kanban/kanban_logic.h"

#include <QAbstractButton>
#include <QDate>
#include <QHash>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace vel::kanban_ui {

struct ArchiveFilter {
    QString login;
    QList<BoardFilterType> filters;
    QString searchText;
    std::optional<QStringList> colors;
    std::optional<PersonFilter> creator, responsible;
};

class KanbanArchiveCardView : public QAbstractButton {
    Q_OBJECT
public:
    KanbanArchiveCardView(KanbanArchiveCard card, QWidget *parent = nullptr);
    const KanbanArchiveCard &card() const { return _card; }
    QColor background() const;
    QColor foreground() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    // The responsible person's picture (a letter when there is none), or none without a person.
    QWidget *avatar() const { return _avatar; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QStringList properties() const;
    // The top of the responsible row at width w.
    int responsibleTop(int w) const;
    KanbanArchiveCard _card;
    QWidget *_avatar = nullptr;
};

class KanbanArchiveList : public QWidget {
    Q_OBJECT
public:
    explicit KanbanArchiveList(QWidget *parent = nullptr);
    void show(const QList<KanbanColumnElement> &archive, const ArchiveFilter &filter, const QDate &today);
    // What shows: "empty" (no archived card), "search_empty", "nothing" or "groups".
    QString shownState() const { return _state; }
    QList<QDate> shownDays() const;
    bool isOpen(const QDate &day) const { return _open.value(day); }
    void toggle(const QDate &day);
    // A tap on an archived card (the card window opens it).
    std::function<void(const CardElement &)> onCardTap;

private:
    void rebuild();
    QScrollArea *_scroll;
    QVBoxLayout *_column;
    QList<KanbanArchiveGroup> _groups;
    QHash<QDate, bool> _open; // kept across rebuilds by day
    QDate _today;
    QString _state;
};

} // namespace vel::kanban_ui
