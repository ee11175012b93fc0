/*
 * Builds the SQL that reads cards and turns the resulting rows into the elements that the views
 * show. A card goes from listingSql or detailsSql through a Card to toElement, while discussion
 * rows go straight from a DbRow to a MessageElement. The aliases in both SELECT texts are what the
 * Card fields are named after, so a renamed alias has to be followed in the model. The two decimal
 * functions at the end work together: needsRenumbering measures the text that shortestDecimal
 * writes.
 */
#include "data/services/service_helpers/card_rows.h"

#include "core/helpers/safe_path.h"
#include "core/utils/constants/constants.h"
#include "data/repository/database/models/model_support.h"

#include <QFileInfo>
#include <charconv>
#include <cmath>

namespace vel::CardRows {

// The Users joins go through a subselect with LIMIT 1, so two users with one login cannot double a
// card in the list. NULLIF turns an empty title into NULL, which lets COALESCE go on to the
// employee's name: title "" and name "Ann" give "Ann", and neither gives "".
QString listingSql(const QString &where, bool withMessageCount) {
    QString sql = QStringLiteral(
            "SELECT c.*, cu.title AS creatorName, cu.uid AS creatorUid, ce.name AS employeeCreatorName, "
            "COALESCE(NULLIF(pu.title, ''), NULLIF(pe.name, ''), '') AS performerName, pu.uid AS performerUid, "
            "cf.fileUid AS coverFileUid, cf.fileName AS coverFileName, "
            "(SELECT COUNT(DISTINCT f.uid) FROM Card_files f WHERE f.cardUid = c.uid) AS countFiles");
    // This count is a subquery run for each card, so a listing that shows no message numbers
    // leaves it out. The result then has no countMessages column.
    if (withMessageCount)
        sql += QStringLiteral(", (SELECT COUNT(*) FROM Card_messages m WHERE m.cardUid = c.uid) AS countMessages");
    sql += QStringLiteral(" FROM Cards c "
                          "LEFT JOIN Users cu ON cu.uid = (SELECT uid FROM Users WHERE login = c.creatorEmail LIMIT 1) "
                          "LEFT JOIN Employees ce ON ce.email = c.creatorEmail "
                          "LEFT JOIN Users pu ON pu.uid = (SELECT uid FROM Users WHERE login = c.user LIMIT 1) "
                          "LEFT JOIN Employees pe ON pe.email = c.user "
                          "LEFT JOIN Card_files cf ON cf.uid = c.coverFile WHERE ");
    // The text ahead of this point has no placeholders, so the caller binds its values in the
    // order in which `where` uses them.
    sql += where;
    sql += QStringLiteral(" ORDER BY c.orderNew ASC");
    return sql;
}

// The only bound value is the card's uid. Board, people and cover are LEFT JOINs, so a card whose
// board or creator is not stored still gives its row, with NULL in those columns.
QString detailsSql() {
    return QStringLiteral(
            "SELECT c.*, cu.title AS creatorName, cu.uid AS creatorUid, ce.name AS employeeCreatorName, "
            "COALESCE(pe.name, '') AS performerName, pu.uid AS performerUid, "
            "cf.fileUid AS coverFileUid, cf.fileName AS coverFileName, b.name AS boardName, "
            "b.creatorEmail AS boardCreatorEmail, "
            "(SELECT COUNT(DISTINCT f.uid) FROM Card_files f WHERE f.cardUid = c.uid) AS countFiles, "
            "(SELECT COUNT(DISTINCT m.uid) FROM Card_messages m WHERE m.cardUid = c.uid) AS countMessages "
            "FROM Cards c "
            "LEFT JOIN Users cu ON cu.uid = (SELECT uid FROM Users WHERE login = c.creatorEmail LIMIT 1) "
            "LEFT JOIN Employees ce ON ce.email = c.creatorEmail "
            "LEFT JOIN Users pu ON pu.uid = (SELECT uid FROM Users WHERE login = c.user LIMIT 1) "
            "LEFT JOIN Employees pe ON pe.email = c.user "
            "LEFT JOIN Card_files cf ON cf.uid = c.coverFile "
            "LEFT JOIN Boards b ON b.uid = c.board WHERE c.uid = ? LIMIT 1");
}

CardElement toElement(Card &&c, QList<MessageElement> messages) {
    CardElement e;
    e.uid = std::move(c.uid);
    e.boardUid = std::move(c.board);
    e.boardName = std::move(c.boardName);
    e.stage = std::move(c.stage);
    e.name = std::move(c.name);
    e.comment = std::move(c.comment);
    e.contact = std::move(c.contact);
    e.performerEmail = std::move(c.user);
    e.performerName = std::move(c.performerName);
    e.performerUid = std::move(c.performerUid);
    // The first name that is not empty wins: user title, employee name, then the e-mail address.
    // The address is copied here, not moved, because the next statement still needs it for
    // creatorEmail.
    e.creatorName = !c.creatorName.isEmpty()   ? std::move(c.creatorName)
            : !c.employeeCreatorName.isEmpty() ? std::move(c.employeeCreatorName)
                                               : c.creatorEmail;
    e.creatorEmail = std::move(c.creatorEmail);
    e.creatorUid = std::move(c.creatorUid);
    e.createdDate = std::move(c.createdDate);
    e.dateMove = std::move(c.dateMove);
    e.termBegin = std::move(c.termBegin);
    e.termEnd = std::move(c.termEnd);
    e.order = c.orderNew;
    // The stored cost is in hundredths and the element holds whole units, rounded to the nearest:
    // 1249 gives 12, 1260 gives 13 and -1260 gives -13. The element's cost therefore cannot
    // restore the stored one.
    e.cost = qint64(std::llround(double(c.cost) * 0.01));
    e.status = c.status;
    e.coverFile = std::move(c.coverFile);
    e.coverFileUid = std::move(c.coverFileUid);
    e.coverFileName = std::move(c.coverFileName);
    e.coverColor = std::move(c.coverColor);
    e.coverSizeX = c.coverSizeX;
    e.coverSizeY = c.coverSizeY;
    e.setCheckList(std::move(c.checkList));
    e.countFiles = c.countFiles;
    e.countMessages = c.countMessages;
    e.usn = c.usn;
    e.usnOrderNew = c.orderNewUsn;
    e.usnName = c.nameUsn;
    e.usnUser = c.userUsn;
    e.usnComment = c.commentUsn;
    e.usnBoard = c.boardUsn;
    e.usnStage = c.stageUsn;
    e.usnCost = c.costUsn;
    e.usnContact = c.contactUsn;
    e.usnDateMove = c.dateMoveUsn;
    e.usnTerm = c.termUsn;
    e.usnCover = c.coverUsn;
    e.usnStatus = c.statusUsn;
    e.usnCheckList = c.checkListUsn;
    e.messages = std::move(messages);
    e.boardCreatorEmail = std::move(c.boardCreatorEmail);
    return e;
}

// Copies the card first and lets the moving overload empty the copy, so the caller's card keeps
// its texts.
CardElement toElement(const Card &c, QList<MessageElement> messages) { return toElement(Card(c), std::move(messages)); }

// Both dates get the same `now`, and the term gets the empty-date bounds instead of staying unset.
// Fields not named here keep the defaults of CardElement.
CardElement placeholder(const QString &uid, const QDateTime &now) {
    CardElement e;
    e.uid = uid;
    e.createdDate = e.dateMove = now;
    e.termBegin = minEmptyTaskDate();
    e.termEnd = maxEmptyTaskDate();
    e.status = 1;
    return e;
}

namespace {
// A text that does not parse gives an invalid QDateTime, so one bad date does not cost the whole
// row.
QDateTime dateOf(const DbRow &row, const QString &column) {
    return rowmodel::tryParseDate(row.value(column).textOr()).value_or(QDateTime());
}
EmojiData reactionsOf(const DbRow &row) { return EmojiData::fromDb(row.value(QStringLiteral("emotions"))); }
} // namespace

MessageElement messageFromRow(const DbRow &row, const QString &parentUid) {
    MessageElement m;
    m.isFile = false;
    m.uid = row.value("uid").textOr();
    m.parentUid = parentUid;
    m.emailCreator = row.value("creatorEmail").textOr();
    m.creatorName = row.value("authorName").textOr();
    m.createTime = dateOf(row, "createdDate");
    m.type = int(row.value("type").intOr(0));
    m.quoteUid = row.value("quoteUid").toText();
    m.msg = row.value("message").textOr();
    m.dateModify = dateOf(row, "modifyDate");
    m.deleted = row.value("isDeleted").intOr(0) == 1;
    m.emojiData = reactionsOf(row);
    return m;
}

MessageElement fileFromRow(const DbRow &row, const QString &parentUid, const QString &root, bool withPath) {
    MessageElement m;
    m.isFile = true;
    m.uid = row.value("uid").textOr();
    m.parentUid = parentUid;
    m.emailCreator = row.value("creatorEmail").textOr();
    m.creatorName = row.value("authorName").textOr();
    m.createTime = dateOf(row, "createdDate");
    m.fileUid = row.value("fileUid").textOr();
    m.fileName = row.value("fileName").textOr();
    m.fileSize = row.value("fileSize").intOr(0);
    m.quoteUid = row.value("quoteUid").toText();
    m.isLoaded = row.value("isLoaded").intOr(0) == 1;
    m.audioText = row.value("audioText").textOr();
    // The fallback is 1 here, unlike the flags above: a row without a value counts as unwrapped.
    m.audioTextUnwrapped = row.value("audioTextUnwrapped").intOr(1) == 1;
    m.emojiData = reactionsOf(row);
    m.downloaded = false;
    if (withPath) {
        // The join yields nothing when it refuses the uid or the file name. The element is still
        // returned then, with no path and downloaded left false.
        if (const auto path =
                    safe_path::join(root, *m.fileUid, safe_path::Kind::Uid, *m.fileName, safe_path::Kind::Name)) {
            m.path = *path;
            // Looks at the disk, not at the row's isLoaded, so the two flags can differ. It costs
            // one file system query per row, which is why withPath is off by default.
            m.downloaded = QFileInfo(*path).isFile();
        }
    }
    return m;
}

QString shortestDecimal(double value) {
    if (!std::isfinite(value)) return {};
    // Fixed notation writes out every zero: the largest double has 309 digits and the tiniest ones
    // need about 330 characters, so 400 hold any finite value.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (res.ec != std::errc()) return {};
    QString s = QString::fromLatin1(buf, int(res.ptr - buf));
    // to_chars writes a whole number without a point, as "3". The suffix makes it "3.0", and
    // needsRenumbering relies on that point being there.
    if (!s.contains(u'.')) s += QStringLiteral(".0");
    return s;
}

bool needsRenumbering(double value, int maxDigits) {
    const QString s = shortestDecimal(value);
    if (s.isEmpty()) return true;
    const qsizetype dot = s.indexOf(u'.');
    // With maxDigits 6, 0.0078125 has its point at index 1 and 9 - 1 - 1 = 7 fraction digits, so
    // the answer is true. For -1.5 the point is at index 2 and the fraction has 1 digit, so it is
    // false.
    return dot > maxDigits || (s.size() - dot - 1) > maxDigits;
}

} // namespace vel::CardRows
