#pragma once

// The rules of the card window that need no widget: its size, the user's role on the card's
// board, the card menu, the card link, the creation line, the budget text, the term and archive
// rules, the cover file and colour, the header height and the check boxes of a description.

#include "core/helpers/enums.h"
#include "data/services/boards_service/boards_service.h"
#include "domain/models/boards/board_elements.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>
#include <optional>

namespace vel::card_details {

// The window and the discussion window: min(840, W - 48) x min(760, H - 48).
QSize cardWindowSize(QSize available);
inline constexpr int kCardWindowRadius = 24;
inline constexpr int kCardPropertiesWidth = 280;

// The first rule that holds: administrator, reader, creator (owner), writer; a reader
// otherwise, also without a board. Whole e-mails only: a part of one matches nothing.
BoardUserRole cardRole(const std::optional<Board> &board, const QString &login);
inline bool canWrite(BoardUserRole role) { return role != BoardUserRole::reader; }

enum class CardMenuAction { copyLink, toggleFiles, remove, info };
struct CardMenuEntry {
    CardMenuAction action;
    QString label;
    QString icon;
    bool selectable = true;
};
// Copy link, the files switch, Delete (not for readers), the creation line (not selectable).
QList<CardMenuEntry> cardMenuEntries(BoardUserRole role, bool filesOnly, const CardElement &card);

// "vel://card?{UID}".
QString cardLink(const QString &uid);

// "Created dd.MM.yyyy at HH:mm by <author>" in the given language. A creation date that is not
// UTC carries wall-clock fields, read as UTC; the line shows local time.
QString cardCreatedLabel(const CardElement &card, const QString &language);

// Digits in groups of three joined by U+00A0, whatever the language; a minus sign stays.
QString budgetText(qint64 budget);
// The picker's field: up to 10 digits; an empty field is 0 (no budget).
qint64 budgetFromField(const QString &text);
inline constexpr int kBudgetMaxDigits = 10;

bool isArchived(const CardElement &card);
// Both ends set (neither the empty-begin nor the empty-end sentinel).
bool hasTerm(const CardElement &card);
// Readers never; nobody on an archived card.
bool canEditTerm(const CardElement &card, BoardUserRole role);

// The column area: "Completed" / "Rejected" for the archive, the column's name, "Unsorted" for
// no column, empty while the name is not known yet.
QString columnLabel(const CardElement &card, const QMap<QString, QString> &columnNames);

// "<folder>/<cover uid>/<cover name>" when both are one plain component; none otherwise.
std::optional<QString> coverFilePath(const QString &databasesFolder, const CardElement &card);
// A picture names the cover (a uid or a file name).
bool hasPictureCover(const CardElement &card);
bool hasAnyCover(const CardElement &card);
// The colour of a colour cover; none for a text that is not a colour ("#RGB", "#RRGGBB",
// "#AARRGGBB", or the same without "#").
std::optional<QColor> coverColor(const QString &text);

// 160 with a cover picture, 62 while collapsed; natural height without a picture.
int headerHeight(bool coverShown, bool collapsed, int natural);
// The cover collapses once the content scrolled 8 px and comes back only at exactly 0.
bool coverCollapsedAfterScroll(bool collapsed, int offset, bool towardsStart);

// Ticks or clears the check box that starts at or after offset, but only "[ ]", "[x]" or "[X]",
// and only while the text is still the one the preview was drawn from; none otherwise.
std::optional<QString> toggleDescriptionCheckbox(const QString &current, const QString &drawnFrom, int offset,
                                                 bool checked);

// The move picker's rows in map order, "Unsorted" for an unnamed column.
QList<std::pair<QString, QString>> moveRows(const QMap<QString, QString> &columns);

// A cover picture larger than this is refused before it is read.
inline constexpr qint64 kCoverPictureMaxBytes = 52428800;
// A picture whose decoded image would need more than this many bytes is not decoded.
inline constexpr qint64 kCoverPictureMaxDecodedBytes = 256ll * 1024 * 1024;

// What a picked cover picture is: refused when larger than 50 MB (checked before reading it),
// when its header names a size that would not fit the decoding limit, or when it does not decode;
// otherwise its size in pixels and its average colour ("#RRGGBB").
struct CoverPictureCheck {
    enum Outcome { ok, tooLarge, unreadable } outcome = unreadable;
    QSize size;
    QString averageColor;
};
CoverPictureCheck checkCoverPicture(const QString &path, qint64 maxBytes = kCoverPictureMaxBytes);

} // namespace vel::card_details
