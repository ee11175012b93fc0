#pragma once

#include "core/db/db_row.h"
#include "data/repository/database/models/message_file_models.h"
#include "domain/models/boards/board_elements.h"

#include <QString>

namespace vel::CardRows {

inline const QString kSuccessStage = QStringLiteral("SuccessStage");
inline const QString kFailStage = QStringLiteral("FailStage");
inline bool isArchive(const QString &stage) { return stage == kSuccessStage || stage == kFailStage; }

// The card listing: every Cards column (alias c) with the joined names, cover file and counts.
// `where` is a fixed condition text over alias c with bound placeholders.
QString listingSql(const QString &where, bool withMessageCount);
// The card of the details view: the performer's name from Employees alone, and the board name.
QString detailsSql();

CardElement toElement(const Card &card, QList<MessageElement> messages = {});
// The same, taking the card's texts over.
CardElement toElement(Card &&card, QList<MessageElement> messages = {});
// A card that a notification or a link names but the store lacks, so that its view can open.
CardElement placeholder(const QString &uid, const QDateTime &now);

// A discussion message or file row (with authorName) as a MessageElement. A file's local copy
// is looked for under `root` only through the safe path helper.
MessageElement messageFromRow(const DbRow &row, const QString &parentUid);
MessageElement fileFromRow(const DbRow &row, const QString &parentUid, const QString &root = {}, bool withPath = false);

// The shortest decimal text that reads back as the same double, with at least one digit after
// the point ("3.0", "-1.5", "0.0078125"); empty for NaN and infinities.
QString shortestDecimal(double value);
// True when the integer part (a minus sign counts) or the fraction has more than `maxDigits`
// characters, or the value has no plain decimal form.
bool needsRenumbering(double value, int maxDigits);

} // namespace vel::CardRows
