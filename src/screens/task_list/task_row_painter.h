#pragma once

// Measures and paints the body of one task row: its background, the expand chevron, the status
// icon, the name line with the focus mark, the property line (captions on the left, indicators on
// the right) and the tag chips. Lists paint rows with it instead of holding a widget per row;
// the drag preview paints the same body. Everything is computed from the task, so a row whose
// task did not change paints the same pixels.

#include "domain/models/elements/task_element.h"

#include <QPainter>
#include <QRect>
#include <QString>

namespace vel::rows {

struct RowPaintInput {
    const TaskElement *task = nullptr;
    QString login;
    bool hasChildren = false;
    double expansion = 0; // 0 collapsed .. 1 expanded (the chevron's quarter turn)
    bool selected = false;
    bool menuOpen = false;
    bool searchList = false;
    bool showFullName = false;
    bool preview = false; // the drag preview: preview captions, no reminders, no chevron
};

class TaskRowPainter {
public:
    static constexpr int kStatusArea = 38;
    static constexpr int kChildShift = 28;

    // The height of the row body at that width.
    static int height(const RowPaintInput &in, int width);
    static void paint(QPainter &p, const QRect &rect, const RowPaintInput &in);

    // The status icon's tap area (38 x 38) and the chevron's press area (28 x 32) of a row body.
    static QRect statusRect(const QRect &rect, const RowPaintInput &in);
    static QRect chevronRect(const QRect &rect, bool searchList = false);
    // Where the indicators (reminders, checklist, files, discussion, description, sharing) sit
    // at the right end of the property line; empty when the row has none.
    static QRect indicatorsRect(const QRect &rect, const RowPaintInput &in);
    // Two colours a reader would not tell apart (a row on a list of its own colour).
    static bool nearlySame(const QColor &a, const QColor &b);
};

} // namespace vel::rows
