/*
 * Converts database rows to message, file and card objects and back. Each fromMap pulls typed
 * values out of a DbRow by column name, and the matching toMap builds a new row from the object's
 * fields. Reads go through the rowmodel helpers, which throw FormatError on a column of the wrong
 * type, so a bad row gives no half-filled object. Card messages and the joined card columns use
 * tolerant reads, while the other columns mostly have to be present. No state is kept between
 * calls, and nothing here touches the database itself.
 */
#include "data/repository/database/models/message_file_models.h"

#include "data/repository/database/models/model_support.h"

namespace vel {

using namespace rowmodel;

namespace {
// For columns that exist only when a query joins them in: a row without the column gives an empty
// string where text() would throw. Stored text is returned directly, and any other kind of value
// goes through textOr() rather than causing a FormatError.
QString joinedText(const DbRow &r, const char *name) {
    const DbValue *v = r.find(name);
    if (!v) return {};
    if (auto p = std::get_if<QString>(&v->storage())) return *p;
    return v->textOr();
}
// The counterpart of joinedText for counts. A row read without the join gives 0, so a count of 0
// can mean either that nothing was found or that the query never counted.
qint64 joinedCount(const DbRow &r, const char *name) {
    const DbValue *v = r.find(name);
    return v ? v->intOr(0) : 0;
}
// A missing column, NULL and empty text all come back as nullopt. Text that is present but does
// not parse still throws, with the column name in the message, so damaged dates are not mistaken
// for absent ones.
std::optional<QDateTime> optDate(const DbRow &r, const char *name) {
    const auto t = optText(r, name);
    if (!t || t->isEmpty()) return std::nullopt;
    return parseDate(*t, QString::fromLatin1(name));
}
// Inverse of optDate. An absent date becomes a default DbValue, not empty text, so a row that held
// "" for a date is not written back in the same form.
DbValue optDateValue(const std::optional<QDateTime> &d) { return d ? DbValue(formatDate(*d)) : DbValue(); }
} // namespace

// Strict read: a missing or NULL text, date or integer column stops the whole row with a
// FormatError. A query that feeds this must therefore select the full set of columns, not only
// those it needs.
TaskMessage TaskMessage::fromMap(const DbRow &r) {
    TaskMessage m;
    m.emotions = EmojiData::fromDb(r.value("emotions"));
    m.uid = text(r, "uid");
    m.taskUid = text(r, "taskUid");
    m.quoteUid = text(r, "quoteUid");
    m.creatorEmail = text(r, "creatorEmail");
    m.message = text(r, "message");
    m.createdDate = date(r, "createdDate");
    m.modifyDate = date(r, "modifyDate");
    // Tolerant, unlike its neighbours: only the integer 1 gives true. A stored 2, a NULL or a
    // missing column all read as false, and toMap would then write 0.
    m.isDeleted = flagIsOne(r, "isDeleted");
    m.usn = integer(r, "usn");
    m.messageUsn = integer(r, "messageUsn");
    m.isDeletedUsn = integer(r, "isDeletedUsn");
    m.type = integer(r, "type");
    m.emotionsUsn = integer(r, "emotionsUsn");
    return m;
}

// The keys must match the names fromMap reads, because a renamed key here surfaces only later, as
// a missing column on the next read. Dates go out as wall-clock text and the flag as 0 or 1, the
// forms the strict reads expect.
DbRow TaskMessage::toMap() const {
    return DbRow{{"uid", uid},
                 {"taskUid", taskUid},
                 {"quoteUid", quoteUid},
                 {"creatorEmail", creatorEmail},
                 {"message", message},
                 {"createdDate", formatDate(createdDate)},
                 {"modifyDate", formatDate(modifyDate)},
                 {"isDeleted", flag(isDeleted)},
                 {"usn", usn},
                 {"messageUsn", messageUsn},
                 {"isDeletedUsn", isDeletedUsn},
                 {"type", type},
                 {"emotions", emotions.toJsonText()},
                 {"emotionsUsn", emotionsUsn}};
}

namespace {
// The columns that task and card files share.
template <class File>
void readFileColumns(File &f, const DbRow &r) {
    // Needs a File type with these members under these names; the template has no other tie to
    // TaskFile or CardFile. The owner's uid and, for tasks, the audio text are left to the
    // callers, so a column added here becomes required in both tables.
    f.emotions = EmojiData::fromDb(r.value("emotions"));
    f.uid = text(r, "uid");
    f.fileUid = text(r, "fileUid");
    f.creatorEmail = text(r, "creatorEmail");
    f.createdDate = date(r, "createdDate");
    f.orderInt = integer(r, "orderInt");
    f.fileName = text(r, "fileName");
    f.fileSize = integer(r, "fileSize");
    f.fileVersion = integer(r, "fileVersion");
    f.usn = integer(r, "usn");
    f.orderIntUsn = integer(r, "orderIntUsn");
    f.fileNameUsn = integer(r, "fileNameUsn");
    f.fileSizeUsn = integer(r, "fileSizeUsn");
    f.fileVersionUsn = integer(r, "fileVersionUsn");
    // Kept as a plain integer instead of going through flagIsOne, so values other than 0 and 1
    // survive a read and a write unchanged. The stored value replaces the member's default of 1.
    f.isLoaded = integer(r, "isLoaded");
    f.quoteUid = text(r, "quoteUid");
    f.emotionsUsn = integer(r, "emotionsUsn");
}
} // namespace

// Shared columns first, then the two that card files do not have. Both are strict, so a row with
// NULL in audioText is rejected, not read as an empty text.
TaskFile TaskFile::fromMap(const DbRow &r) {
    TaskFile f;
    readFileColumns(f, r);
    f.taskUid = text(r, "taskUid");
    f.audioText = text(r, "audioText");
    return f;
}

// Lists the shared columns again, since readFileColumns covers reading only. A new shared column
// has to be added there and in both file toMap methods, or it will be read but not saved.
DbRow TaskFile::toMap() const {
    return DbRow{{"uid", uid},
                 {"taskUid", taskUid},
                 {"fileUid", fileUid},
                 {"creatorEmail", creatorEmail},
                 {"createdDate", formatDate(createdDate)},
                 {"orderInt", orderInt},
                 {"fileName", fileName},
                 {"fileSize", fileSize},
                 {"fileVersion", fileVersion},
                 {"usn", usn},
                 {"orderIntUsn", orderIntUsn},
                 {"fileNameUsn", fileNameUsn},
                 {"fileSizeUsn", fileSizeUsn},
                 {"fileVersionUsn", fileVersionUsn},
                 {"isLoaded", isLoaded},
                 {"audioText", audioText},
                 {"quoteUid", quoteUid},
                 {"emotions", emotions.toJsonText()},
                 {"emotionsUsn", emotionsUsn}};
}

// Combines two kinds of column: those of the Cards table, read strictly, and those supplied by
// joins, read through joinedText and joinedCount. The same function can therefore load a plain
// table row and the result of a wider query.
Card Card::fromMap(const DbRow &r) {
    Card c;
    c.uid = text(r, "uid");
    c.board = text(r, "board");
    c.boardName = joinedText(r, "boardName");
    c.stage = text(r, "stage");
    c.contact = text(r, "contact");
    c.coverFile = text(r, "coverFile");
    c.name = text(r, "name");
    c.user = text(r, "user");
    c.comment = text(r, "comment");
    c.createdDate = date(r, "createdDate");
    c.dateMove = date(r, "dateMove");
    c.termBegin = date(r, "termBegin");
    c.termEnd = date(r, "termEnd");
    // Accepts only a value held as a double. An integer 5 in this column throws, while 5.0 is read
    // normally.
    c.orderNew = real(r, "orderNew");
    c.cost = integer(r, "cost");
    c.status = integer(r, "status");
    c.coverSizeX = integer(r, "coverSizeX");
    c.coverSizeY = integer(r, "coverSizeY");
    c.coverColor = text(r, "coverColor");
    c.checkList = text(r, "checkList");
    c.creatorEmail = text(r, "creatorEmail");
    c.usn = integer(r, "usn");
    c.orderNewUsn = integer(r, "orderNewUsn");
    c.nameUsn = integer(r, "nameUsn");
    c.userUsn = integer(r, "userUsn");
    c.commentUsn = integer(r, "commentUsn");
    c.boardUsn = integer(r, "boardUsn");
    c.stageUsn = integer(r, "stageUsn");
    c.costUsn = integer(r, "costUsn");
    c.contactUsn = integer(r, "contactUsn");
    c.dateMoveUsn = integer(r, "dateMoveUsn");
    c.termUsn = integer(r, "termUsn");
    c.coverUsn = integer(r, "coverUsn");
    c.statusUsn = integer(r, "statusUsn");
    c.checkListUsn = integer(r, "checkListUsn");
    // From here on the values come from joins, so a missing column is normal and leaves an empty
    // text or 0. Moving one of them to text() or integer() would make plain Cards rows fail to
    // load.
    c.creatorName = joinedText(r, "creatorName");
    c.employeeCreatorName = joinedText(r, "employeeCreatorName");
    c.creatorUid = joinedText(r, "creatorUid");
    c.performerName = joinedText(r, "performerName");
    c.performerUid = joinedText(r, "performerUid");
    c.countMessages = joinedCount(r, "countMessages");
    c.countFiles = joinedCount(r, "countFiles");
    c.coverFileUid = joinedText(r, "coverFileUid");
    c.coverFileName = joinedText(r, "coverFileName");
    c.boardCreatorEmail = joinedText(r, "boardCreatorEmail");
    return c;
}

// Leaves out the joined members, boardName included, so saving a card and reading it back from the
// bare table loses them. The name_lc and comment_lc columns are derived here on each call: "Buy
// Milk" is stored beside "buy milk". fromMap ignores them, so code that updates a name or comment
// by another route has to refresh the lower-case copy too.
DbRow Card::toMap() const {
    return DbRow{{"uid", uid},
                 {"board", board},
                 {"stage", stage},
                 {"contact", contact},
                 {"coverFile", coverFile},
                 {"name", name},
                 {"name_lc", name.toLower()},
                 {"user", user},
                 {"comment", comment},
                 {"comment_lc", comment.toLower()},
                 {"createdDate", formatDate(createdDate)},
                 {"dateMove", formatDate(dateMove)},
                 {"termBegin", formatDate(termBegin)},
                 {"termEnd", formatDate(termEnd)},
                 {"termUsn", termUsn},
                 {"orderNew", orderNew},
                 {"cost", cost},
                 {"status", status},
                 {"coverSizeX", coverSizeX},
                 {"coverSizeY", coverSizeY},
                 {"coverColor", coverColor},
                 {"checkList", checkList},
                 {"creatorEmail", creatorEmail},
                 {"usn", usn},
                 {"nameUsn", nameUsn},
                 {"userUsn", userUsn},
                 {"commentUsn", commentUsn},
                 {"boardUsn", boardUsn},
                 {"stageUsn", stageUsn},
                 {"costUsn", costUsn},
                 {"contactUsn", contactUsn},
                 {"dateMoveUsn", dateMoveUsn},
                 {"coverUsn", coverUsn},
                 {"statusUsn", statusUsn},
                 {"checkListUsn", checkListUsn},
                 {"orderNewUsn", orderNewUsn}};
}

// Looser than the task version: most columns may be missing or NULL and then stay nullopt. A value
// of the wrong type still throws, and uid, type and emotionsUsn remain mandatory.
CardMessage CardMessage::fromMap(const DbRow &r) {
    CardMessage m;
    m.emotions = EmojiData::fromDb(r.value("emotions"));
    m.uid = text(r, "uid");
    m.cardUid = optText(r, "cardUid");
    m.quoteUid = optText(r, "quoteUid");
    m.creatorEmail = optText(r, "creatorEmail");
    m.message = optText(r, "message");
    // A message stored without dates reads as undated instead of failing its whole discussion.
    m.createdDate = optDate(r, "createdDate");
    m.modifyDate = optDate(r, "modifyDate");
    m.isDeleted = flagIsOne(r, "isDeleted");
    // Absence is kept apart from zero: a NULL usn stays nullopt and a stored 0 stays 0, so callers
    // have to test the optional before using the number.
    m.usn = optInteger(r, "usn");
    m.messageUsn = optInteger(r, "messageUsn");
    m.isDeletedUsn = optInteger(r, "isDeletedUsn");
    m.type = integer(r, "type");
    m.emotionsUsn = integer(r, "emotionsUsn");
    return m;
}

// Absent members are written as default DbValues through optional() and optDateValue(), so the
// keys are present in the row whether or not the members hold a value.
DbRow CardMessage::toMap() const {
    return DbRow{{"uid", uid},
                 {"cardUid", optional(cardUid)},
                 {"quoteUid", optional(quoteUid)},
                 {"creatorEmail", optional(creatorEmail)},
                 {"message", optional(message)},
                 {"createdDate", optDateValue(createdDate)},
                 {"modifyDate", optDateValue(modifyDate)},
                 {"isDeleted", flag(isDeleted)},
                 {"usn", optional(usn)},
                 {"messageUsn", optional(messageUsn)},
                 {"isDeletedUsn", optional(isDeletedUsn)},
                 {"type", type},
                 {"emotions", emotions.toJsonText()},
                 {"emotionsUsn", emotionsUsn}};
}

// Adds only the card's uid to the shared columns, and it must be text, since a file row without
// its card is rejected.
CardFile CardFile::fromMap(const DbRow &r) {
    CardFile f;
    readFileColumns(f, r);
    f.cardUid = text(r, "cardUid");
    return f;
}

// Same columns as the task version, with cardUid in place of taskUid and no audioText.
DbRow CardFile::toMap() const {
    return DbRow{{"uid", uid},
                 {"cardUid", cardUid},
                 {"fileUid", fileUid},
                 {"creatorEmail", creatorEmail},
                 {"createdDate", formatDate(createdDate)},
                 {"orderInt", orderInt},
                 {"fileName", fileName},
                 {"fileSize", fileSize},
                 {"fileVersion", fileVersion},
                 {"usn", usn},
                 {"orderIntUsn", orderIntUsn},
                 {"fileNameUsn", fileNameUsn},
                 {"fileSizeUsn", fileSizeUsn},
                 {"fileVersionUsn", fileVersionUsn},
                 {"isLoaded", isLoaded},
                 {"quoteUid", quoteUid},
                 {"emotions", emotions.toJsonText()},
                 {"emotionsUsn", emotionsUsn}};
}

} // namespace vel
