#pragma once

// The statuses the signed-in user may set on a task, in the order the status popover lists them.

#include <QString>
#include <QVector>
#include <functional>
#include <optional>

namespace vel::kit {

// How the task relates to the signed-in user.
enum class StatusRelation { my, byMe, toMe, shared, notMy };

struct StatusRow {
    int code = 0;
    bool enabled = true;
    bool selected = false;
    bool operator==(const StatusRow &) const = default;
};

// Whether a status is left out for the task: seriesType is the repeat map's "seriesType" (0 or
// absent: not repeating).
bool taskStatusHidden(StatusRelation relation, int seriesType, int status);

// The rows of the picker: order 0, 4, 6, 8, 5, 7, 1, 3, 9 less the hidden ones; the note row is
// disabled when the task is a repetition ("isRepeated").
QVector<StatusRow> desktopStatusRows(StatusRelation relation, int seriesType, bool isRepeated, int currentStatus);

// Whether the task's repeat map says "isRepeated" (set, not 0): its note row shows but cannot be
// chosen. A series without that key (the map read from a task row) leaves the note as it is.
template <typename RepeatMap>
bool repeatMapIsRepeated(const std::optional<RepeatMap> &map) {
    return map && map->value(QStringLiteral("isRepeated")).value_or(0) != 0;
}

} // namespace vel::kit

#include <QWidget>

namespace vel::kit {

// The body of the status popover: one row per offered status (icon, title, a check mark at the
// current one). A click closes the enclosing route with the row's code; a disabled row takes no
// click. From the keyboard, the arrows move between the rows that may be chosen and Return,
// Enter or space choose. For a screen reader each row is a button, selected when it shows the
// current status, disabled when it cannot be chosen.
class DesktopTaskStatusPicker : public QWidget {
    Q_OBJECT
public:
    DesktopTaskStatusPicker(StatusRelation relation, int seriesType, bool isRepeated, int currentStatus,
                            QWidget *parent = nullptr);
    const QVector<StatusRow> &rows() const { return _rows; }
    // The row's rectangle in the picker's coordinates.
    QRect rowRect(int index) const;
    QSize sizeHint() const override;
    // Called with the chosen code (besides closing the route it lies in).
    std::function<void(int)> onChosen;
    // The row the keyboard is on.
    int currentRow() const { return _current; }
    // Chooses the row as a click on it does (nothing for a disabled row).
    void choose(int index);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void leaveEvent(QEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;

private:
    int rowAt(QPoint p) const;
    QVector<StatusRow> _rows;
    int _hover = -1;
    int _current = -1;
};

} // namespace vel::kit
