#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

namespace vel {

// Status titles, icons and icon colours of tasks. Stateless; the view that draws a status
// badge asks describeStatusBadge() and paints what it says.
class TaskHelper {
public:
    // The title of a status code in an interface language ("en", "es", "pt", "ru"; any other
    // code reads as English). An absent code, 2, or anything outside 0..9 gives "".
    static QString statusTitle(std::optional<int> code, const QString &languageCode);
    // The same in the current interface language (English before one is installed).
    static QString statusTitle(std::optional<int> code);

    // The icon of a status, or "" when the status has none (0 and unknown codes).
    static QString statusIconPath(int code);

    // The palette colour role (by its name in the palette, e.g. "taskStatusProgress") that
    // colours a status icon: the status's own role, or "taskHelperIcon" for every status
    // without one.
    static QString statusIconColorRole(int code);
};

// The role whose colour a status icon is blended with (source-in), or none. Only 4, 5, 8 and 9
// have one of their own.
std::optional<QString> taskStatusColorFilterRole(int code);

// Looks a palette colour up by role name; the caller passes the palette of its view.
using PaletteLookup = std::function<QColor(const QString &role)>;

// The colour filter of a status icon read from the given palette, or none.
std::optional<QColor> taskStatusColorFilter(const PaletteLookup &palette, int code);

class AppPalette;
// The same, read from a view's palette.
std::optional<QColor> taskStatusColorFilter(const AppPalette &palette, int code);
// A role-name lookup over a palette (a role without a colour reads as transparent).
PaletteLookup paletteLookup(const AppPalette &palette);

// Everything the status badge draws, from back to front.
struct StatusBadgeSpec {
    QSize boxSize;                     // the framed box
    QString fillRole;                  // box fill: "repeatBadgeBackground"
    std::optional<QColor> borderColor; // the given border colour, when one was given
    QString borderRole;                // used when borderColor is absent: "repeatBadgeBorder"
    qreal borderWidth = 1;
    qreal cornerRadius = 4;
    QString iconPath;       // empty: the box stays empty
    QSize iconSize{14, 14}; // centred in the box
    QString iconColorRole;  // source-in blend colour of the icon
    // Repeat mark: the box is padded right and bottom by 4 and a 12x12 mark is laid flush with
    // the bottom-right corner of the whole.
    bool repeat = false;
    int repeatPadding = 0;
    QSize repeatMarkSize{12, 12};
    QString repeatMarkPath; // empty when repeat is false
    QSize totalSize;        // boxSize plus the padding
};

StatusBadgeSpec describeStatusBadge(int code, bool isRepeat = false, QSize size = QSize(24, 24),
                                    std::optional<QColor> borderColor = std::nullopt, bool darkTheme = false);

} // namespace vel
