/*
 * Works out what the card window shows and allows: its size, labels, menu entries, header height,
 * cover and text edits. The functions are independent of each other's order and keep nothing
 * between calls; the caller passes in the card, role or text and applies the answer itself. Edits
 * and lookups that cannot be done answer with an empty optional, and the cover check reports an
 * outcome. Only that check reads a file.
 */
#include "desktop_ui/card_details/card_details_logic.h"

#include "core/extensions/color_to_hex.h"
#include "core/helpers/safe_path.h"
#include "core/l10n/app_localizations.h"
#include "core/utils/constants/constants.h"
#include "domain/bloc/card_properties/card_cubits.h"
#include "domain/bloc/kanban/kanban_models.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>

namespace vel::card_details {

namespace {
QString cdText(const QString &key, const QString &language) { return lookupAppLocalizations(language).text(key); }
QString cdText(const QString &key) { return cdText(key, currentLanguage()); }
} // namespace

// Leaves 48 px free in each direction up to a cap of 840 by 760: an available 1000 by 700 gives
// 840 by 652. Below 48 px the size is 0, not negative.
QSize cardWindowSize(QSize available) {
    return {std::max(0, std::min(840, available.width() - 48)), std::max(0, std::min(760, available.height() - 48))};
}

BoardUserRole cardRole(const std::optional<Board> &board, const QString &login) {
    // Without a board or a login the role falls back to reader.
    if (!board || login.trimmed().isEmpty()) return BoardUserRole::reader;
    return card::CardReplaceCubit::roleOf(*board, login);
}

QList<CardMenuEntry> cardMenuEntries(BoardUserRole role, bool filesOnly, const CardElement &card) {
    QList<CardMenuEntry> out;
    out.push_back({CardMenuAction::copyLink, cdText(QStringLiteral("cd_copy_link")),
                   QStringLiteral("assets/icons/link.svg")});
    out.push_back({CardMenuAction::toggleFiles,
                   cdText(filesOnly ? QStringLiteral("cd_show_all") : QStringLiteral("cd_show_files")),
                   QStringLiteral("assets/icons/file.svg")});
    if (canWrite(role))
        out.push_back({CardMenuAction::remove, cdText(QStringLiteral("cd_delete")),
                       QStringLiteral("assets/icons/delete.svg")});
    out.push_back({CardMenuAction::info, cardCreatedLabel(card, currentLanguage()),
                   QStringLiteral("assets/icons/info.svg"), false});
    return out;
}

QString cardLink(const QString &uid) { return QStringLiteral("vel://card?{") + uid + QLatin1Char('}'); }

QString cardCreatedLabel(const CardElement &card, const QString &language) {
    const QString author = card.creatorName.isEmpty() ? card.creatorEmail : card.creatorName;
    QDateTime at = card.createdDate;
    // A time not marked as UTC is relabelled, not converted: its clock reading is taken as UTC. A
    // stored 10:30 is shown as 13:30 on a machine at UTC+3.
    if (at.isValid() && at.timeSpec() != Qt::UTC) at = QDateTime(at.date(), at.time(), QTimeZone::utc());
    const QDateTime local = at.toLocalTime();
    QString text = cdText(QStringLiteral("cd_created"), language);
    // The author goes in last, so braces in a name are never read as a placeholder.
    text.replace(QStringLiteral("{date}"), local.toString(QStringLiteral("dd.MM.yyyy")));
    text.replace(QStringLiteral("{time}"), local.toString(QStringLiteral("HH:mm")));
    text.replace(QStringLiteral("{author}"), author);
    return text;
}

QString budgetText(qint64 budget) {
    const bool negative = budget < 0;
    // The magnitude as text: the lowest value has no positive counterpart in 64 bits.
    QString digits = QString::number(budget);
    // The sign must go before grouping, or it would be counted as a digit.
    if (negative) digits.remove(0, 1);
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        // A separator goes in wherever a multiple of three digits remains: 1234567 has 6 left at
        // index 1 and 3 left at index 4, giving 1 234 567. The no-break space keeps the amount on
        // one line.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += QChar(0x00A0);
        out += digits[i];
    }
    return negative ? QLatin1Char('-') + out : out;
}

// Keeps the ASCII digits and skips everything else, grouping spaces and a minus included, so "12
// 500" gives 12500. Digits past kBudgetMaxDigits are dropped, and a text without digits gives 0.
qint64 budgetFromField(const QString &text) {
    QString digits;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9' && digits.size() < kBudgetMaxDigits) digits += c;
    return digits.isEmpty() ? 0 : digits.toLongLong();
}

bool isArchived(const CardElement &card) { return isArchiveStage(card.stage); }

bool hasTerm(const CardElement &card) {
    // Both ends must be real dates; an end holding its "empty" marker date means the card has no
    // term.
    return card.termBegin.isValid() && card.termEnd.isValid() && card.termBegin != minEmptyTaskDate() &&
            card.termEnd != maxEmptyTaskDate();
}

bool canEditTerm(const CardElement &card, BoardUserRole role) { return canWrite(role) && !isArchived(card); }

QString columnLabel(const CardElement &card, const QMap<QString, QString> &columnNames) {
    // The two closing stages and the empty stage are not looked up among the board's columns. Any
    // other stage missing from the map gives an empty label.
    if (card.stage == kSuccessStageUid) return cdText(QStringLiteral("cd_completed"));
    if (card.stage == kFailStageUid) return cdText(QStringLiteral("cd_rejected"));
    if (card.stage.isEmpty()) return cdText(QStringLiteral("kc_unsorted"));
    return columnNames.value(card.stage);
}

std::optional<QString> coverFilePath(const QString &databasesFolder, const CardElement &card) {
    const QString name = card.coverFileName.isEmpty() ? card.coverFile : card.coverFileName;
    if (databasesFolder.isEmpty() || card.coverFileUid.isEmpty() || name.isEmpty()) return std::nullopt;
    // Both parts come from the card's data, so each is passed as a single name and not as a path.
    return safe_path::join(databasesFolder, card.coverFileUid, safe_path::Kind::Name, name, safe_path::Kind::Name);
}

// Looser than coverFilePath(): a card with only coverFile set has a picture cover but gets no
// path, so callers must handle both answers.
bool hasPictureCover(const CardElement &card) { return !card.coverFileUid.isEmpty() || !card.coverFile.isEmpty(); }
bool hasAnyCover(const CardElement &card) { return hasPictureCover(card) || !card.coverColor.isEmpty(); }

std::optional<QColor> coverColor(const QString &text) {
    // The pattern keeps out colour names such as "red", which QColor would accept. Eight digits
    // are read with alpha first: 80FF0000 is a half-transparent red.
    static const QRegularExpression hex(QStringLiteral("^#?([0-9A-Fa-f]{3}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
    const QString t = text.trimmed();
    if (!hex.match(t).hasMatch()) return std::nullopt;
    QColor c = QColor::fromString(t.startsWith(u'#') ? t : QLatin1Char('#') + t);
    if (!c.isValid()) return std::nullopt;
    return c;
}

int headerHeight(bool coverShown, bool collapsed, int natural) {
    if (!coverShown) return natural;
    return collapsed ? 62 : 160;
}

bool coverCollapsedAfterScroll(bool collapsed, int offset, bool towardsStart) {
    // A negative offset, as from overscrolling, counts as the very start.
    offset = std::max(0, offset);
    // Collapsing needs an offset of 8, expanding needs 0 and a scroll towards the start. Offsets 1
    // to 7 keep the current state, so the header does not flip back and forth on small movements.
    if (!collapsed && offset >= 8) return true;
    if (collapsed && offset == 0 && towardsStart) return false;
    return collapsed;
}

std::optional<QString> toggleDescriptionCheckbox(const QString &current, const QString &drawnFrom, int offset,
                                                 bool checked) {
    // The offset was measured in the text that was drawn; if the description has changed since, it
    // could point at another checkbox.
    if (current != drawnFrom || offset < 0 || offset >= current.size()) return std::nullopt;
    // For "- [ ] milk" with offset 0 the bracket is at 2, the mark at 3 and the closing bracket at
    // 4, so checking gives "- [X] milk". Only the first bracket after the offset is tried: if it
    // is no checkbox, nothing changes.
    const qsizetype bracket = current.indexOf(u'[', offset);
    if (bracket < 0 || current.size() - bracket < 3 || current[bracket + 2] != u']') return std::nullopt;
    const QChar mark = current[bracket + 1];
    if (mark != u' ' && mark != u'x' && mark != u'X') return std::nullopt;
    QString out = current;
    out[bracket + 1] = checked ? u'X' : u' ';
    return out;
}

QList<std::pair<QString, QString>> moveRows(const QMap<QString, QString> &columns) {
    QList<std::pair<QString, QString>> rows;
    // The rows follow the map's key order, that is by uid and not by column name.
    for (auto it = columns.begin(); it != columns.end(); ++it)
        rows.push_back({it.key(), it.value().isEmpty() ? cdText(QStringLiteral("kc_unsorted")) : it.value()});
    return rows;
}

CoverPictureCheck checkCoverPicture(const QString &path, qint64 maxBytes) {
    CoverPictureCheck out;
    const QFileInfo info(path);
    if (!info.isFile()) return out;
    // A file of exactly maxBytes still passes.
    if (info.size() > maxBytes) {
        out.outcome = CoverPictureCheck::tooLarge;
        return out;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return out;
    // The bytes are read once, so the size check, the decoding and the average colour all work on
    // the same content.
    const QByteArray bytes = file.readAll();
    // The header's size first: a picture that would not fit the limit is never decoded.
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Counts 4 bytes per pixel: 8000 by 6000 needs 192,000,000. The multiplication is done in 64
    // bits because 30000 by 30000 would already overflow an int. A picture whose header gives no
    // size is refused too.
    if (!size.isValid() || qint64(size.width()) * size.height() * 4 > kCoverPictureMaxDecodedBytes) return out;
    const QImage image = reader.read();
    if (image.isNull()) return out;
    // The size is filled in before the colour is known, so it can be set without an ok outcome;
    // callers must go by the outcome.
    out.size = image.size();
    try {
        out.averageColor = HexColor::getAverageHexColor(bytes);
    } catch (const std::exception &) {
        return out;
    }
    if (out.averageColor.isEmpty()) return out;
    out.outcome = CoverPictureCheck::ok;
    return out;
}

} // namespace vel::card_details
