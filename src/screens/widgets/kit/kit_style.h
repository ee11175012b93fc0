#pragma once

// What every kit view asks of the look: the palette of the theme in force, its colours by role,
// and the kit's fonts. Views read these when they paint, so a theme change shows on the next
// repaint (the root view repaints the window when the theme changes).

#include "core/theme/app_color_role.h"
#include "core/theme/app_palette.h"

#include <QColor>
#include <QFont>
#include <QString>

namespace vel::kit {

const AppPalette &palette();
bool isDark();
// While one lives on a thread, the look's reads there (the palette, the theme's colours) come
// from the theme in force when it began: a paint or a measure of many rows finds the theme
// once, not for every colour. The theme cannot change within such a run of the loop.
class HeldLook {
public:
    HeldLook();
    ~HeldLook();
    HeldLook(const HeldLook &) = delete;
    HeldLook &operator=(const HeldLook &) = delete;

private:
    const ThemeData *_previous;
};
// The role's colour in the current palette, or fallback when the palette has none for it.
QColor role(AppColorRole role, QColor fallback = Qt::transparent);
// A colour at an opacity (0..1) on top of its own alpha.
QColor withOpacity(QColor c, double opacity);
// The theme's primary colour, its icon colour, its hint colour and its surface colour.
QColor primaryColor();
QColor iconColor();
QColor hintColor();
QColor surfaceColor();
QColor textColor();
// The secondary colour of the theme's colour scheme: the default of menu rows' labels.
QColor secondaryColor();

// The contrast of two colours (1 to 21), each laid over the other's opaque form first.
double contrastRatio(QColor foreground, QColor background);
// The palette keeps its values, but no control may be unreadable: a text and fill pair whose
// contrast is below 3:1 becomes the accent pair (white on the accent orange), and a text on a
// background it cannot be read on becomes the accent text.
struct ColorPair {
    QColor foreground, background;
};
ColorPair readablePair(QColor foreground, QColor background);
QColor readableOn(QColor foreground, QColor background);
// The page's background in the theme in force.
QColor pageColor();

// The kit's text face: "Sf-Pro" (mapped to the font we ship) at a pixel size and weight.
QFont kitFont(double pixelSize, int weight = 400);
// The kit's face for emoji: the colour emoji font first, so that signs the text face also has
// (the heart, the check mark) are drawn in colour as the other emoji are.
QFont emojiFont(double pixelSize);

// Makes "Sf-Pro" (and the other families the system names) resolve to DejaVu Sans, loading it
// from the Debian font folder when the font database lacks it, so pictures look the same on
// every machine. Safe to call more than once.
void installKitFonts();
// Loads the kit's font at the sizes and weights the home's first page shows, a few in each turn
// of the loop, while the start-up waits for its files (the first page then finds them loaded).
void warmKitFonts();

} // namespace vel::kit

namespace vel::kit {
// The text of a catalogue key in the interface language (English before one is installed).
QString loc(const QString &key);
// "ru", "es", "pt" or "en": the language the kit chooses texts by.
QString language();
} // namespace vel::kit
