#pragma once

// The pure logic behind the kanban screen's views: the geometry of the strip of columns, the card
// filter of the board's search and filter sheet, the archive grouped by day, the day titles of
// the archive and the statistics rows.

#include "core/db/db_row.h"
#include "domain/bloc/kanban/kanban_models.h"

#include <QDate>
#include <QMargins>

namespace vel::kanban_ui {

// The strip of columns for the available width, the orientation and the board zoom (1 or 0.5).
// It is paged (one column per swipe) in portrait below 600 at zoom exactly 1, free otherwise.
struct KanbanBoardLayout {
    double width = 0;
    bool portrait = false;
    double zoom = 1.0;

    bool paged() const;
    double columnWidth() const;
    // The size of one column slot along the strip.
    double columnExtent() const;
    QMargins listPadding() const;
    QMargins itemPadding() const;
};

// The person sentinels of the filter sheet.
inline const QString kNotMeUid = QStringLiteral("not_me");
inline const QString kNoUserUid = QStringLiteral("no_user");

// A selected filter colour as the filter compares it: "" for the transparent colour (cards
// without a colour), else "#RRGGBB" in upper case.
QString filterColorText(const QString &color);

// The cards of one column that pass the active filters, in their order: search (name, then
// description, ignoring case), colour, creator, responsible, each applied to the previous result.
QList<CardElement> filterKanbanCards(const QList<CardElement> &cards, const QString &login,
                                     const QList<BoardFilterType> &kinds, const QString &searchText,
                                     const std::optional<QStringList> &colors,
                                     const std::optional<PersonFilter> &creator,
                                     const std::optional<PersonFilter> &responsible);

// ---- the archive ----
enum class KanbanArchiveResult { success, reject };
struct KanbanArchiveCard {
    CardElement card;
    KanbanArchiveResult result = KanbanArchiveResult::success;
};
struct KanbanArchiveGroup {
    QDate date; // the local day of the archive move
    QList<KanbanArchiveCard> cards;
};
// The archived cards by local day of their move, newest day first; in a day the latest move
// first, equal times by uid. Cards of other stages are left out.
QList<KanbanArchiveGroup> buildKanbanArchiveGroups(const QList<KanbanColumnElement> &columns);
// "Today, 5 March", "Tuesday, 5 March 2024" (the year only outside the current year), in the
// interface language, first letter upper-cased.
QString archiveDateTitle(const QDate &date, const QDate &today);

// ---- statistics ----
struct BoardStatRow {
    QString email, userUid, name;
    qint64 inProgress = 0, success = 0, fail = 0, total = 0;
};
// The rows of the board statistics from the kanban service, largest total first (stable); the
// name is the user's title, else the employee's name, else the e-mail.
QList<BoardStatRow> boardStatRows(const DbRows &rows);

} // namespace vel::kanban_ui
