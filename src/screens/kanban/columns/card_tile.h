#pragma once

// The tile of one kanban card, measured and painted without a widget of its own, so a column
// holds any number of cards: the cover, the name, the chip row (budget, files, discussion,
// description), the dates, the checklist progress with its read-only item list, and the
// responsible person. Every size is scaled by the board's zoom.

#include "domain/models/boards/board_elements.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;
class QPixmap;

namespace vel::kanban_ui {

struct TileChecklistItem {
    QString text;
    bool done = false;
    bool operator==(const TileChecklistItem &) const = default;
};
// The items of a checklist text: groups of a mark line, a text line and a separator line; a
// group whose text is blank is skipped, a mark of 1 is done.
QList<TileChecklistItem> parseTileChecklist(const QString &text);

// "F19E38" in any case, with or without "#".
bool isOrangeCardColor(const QString &hex);

struct TileColors {
    QColor background, text, properties;
    bool colored = false;
};
TileColors tileColors(const CardElement &card);

// The checklist indicator: segments up to 10 items, a solid bar above; the counter "3/7".
struct ChecklistIndicatorLook {
    bool solid = false;
    QColor active, track, counter;
};
ChecklistIndicatorLook checklistIndicatorLook(qint64 completed, qint64 total, const QColor &cardColor,
                                              bool onColoredCard);
QString checklistCounter(qint64 completed, qint64 total);
// Draws the bar of a checklist of `total` items into rect (segments 4 z apart, 3 z high).
void paintChecklistBar(QPainter &p, const QRectF &rect, qint64 completed, qint64 total,
                       const ChecklistIndicatorLook &look, double zoom);

// Where each part of a tile sits, relative to the tile's top-left corner.
struct CardTileLayout {
    double width = 0, height = 0;
    QRectF cover; // empty without a cover
    QRectF name;
    QRectF chips;             // the chip row, empty without one
    QRectF dates;             // empty without both dates
    QRectF checklist;         // the indicator (the tap target), empty without a checklist
    QList<QRectF> checkItems; // the open list's rows
    QRectF responsible;       // empty without a responsible person
};
CardTileLayout layoutCardTile(const CardElement &card, double width, double zoom, bool checklistOpen);

// The budget as tiles and column heads show it: "1 234 567" with no-break spaces.
QString tileBudget(qint64 cost);

struct TilePaintOptions {
    double zoom = 1;
    bool checklistOpen = false;
    const QPixmap *cover = nullptr; // the cover picture when it is on disk
    double opacity = 1;
};
void paintCardTile(QPainter &p, QPointF topLeft, const CardElement &card, const CardTileLayout &layout,
                   const TilePaintOptions &options);

// Who has the card open: at most three round avatars (radius 12, 6 overlapping, scaled by the
// zoom) and a "+N" badge for the rest, their right edge 8 z left of the tile's top-right corner
// and their top 6 z above it. `people` holds the name, or the e-mail without one, of each.
QRectF presenceStackRect(QPointF tileTopRight, int people, double zoom);
void paintPresenceStack(QPainter &p, QPointF tileTopRight, const QStringList &people, double zoom);

} // namespace vel::kanban_ui
