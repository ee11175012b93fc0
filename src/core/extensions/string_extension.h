#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

namespace vel {

// A name as the user typed it, tidied before it is stored: trimmed, blank lines removed, runs of
// blanks and tabs folded to one blank, indentation at line starts removed.
QString cleanedText(const QString &text);
// (Not named truncate: that is the POSIX call that shortens a file.)
// Cut to maxLength user-perceived characters followed by "…" when longer (never inside a
// character made of several code points).
QString truncateText(const QString &text, int maxLength);
// First character upper-cased, the rest unchanged.
QString capitalize(const QString &text);
// The e-mail addresses of a stored list separated by "..": empty pieces dropped, not trimmed.
QStringList splitEmails(const QString &text);
// The phone number of a stored phone field, without the time-zone note ("(\"TimeZone:...")
// that may follow it; "" for an absent or blank field.
QString extractPhoneNumber(const std::optional<QString> &field);

// Screen-size tests in logical pixels.
bool isSmallPhone(const QSizeF &screen); // width in [360, 400)
bool isTablet(const QSizeF &screen);     // diagonal above 1100

} // namespace vel
