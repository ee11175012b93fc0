#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

namespace vel {

// Colour texts of boards, cards, columns, markers and tags: six (or eight, alpha first)
// hexadecimal digits, optionally after "#".
namespace HexColor {

// Six upper-case digits for red, green and blue ("#" in front with the flag); alpha not written.
QString toHex(const QColor &color, bool leadingHashSign = false);
// Parses a colour text. "" and "#" stand for black; every "#" is removed; six digits get "FF"
// (opaque) in front. Throws FormatError "Invalid hexadecimal color format" for a wrong length and
// FormatError for a character that is not a hexadecimal digit.
QColor fromHex(const QString &text);
// The form for drawing code: a colour text from the server that cannot be parsed gives
// `fallback` instead of failing.
QColor fromHexOr(const QString &text, const QColor &fallback);
// The average colour of an encoded image from at most 50 samples: every 8th pixel of every 8th
// row when that gives no more, else 50 samples spread over the whole picture. "#RRGGBB";
// "#FFFFFF" when no pixel could be read. Throws FormatError when the bytes cannot be decoded.
QString getAverageHexColor(const QByteArray &encodedImage);
// 1 when the colour is dark (text on it must be light), 2 otherwise.
int getContrastColor(const QColor &color);

} // namespace HexColor

// The colour with its alpha set to `opacity` (0 to 1).
QColor withAlphaOpacity(const QColor &color, double opacity);

} // namespace vel
