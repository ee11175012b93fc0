/*
 * Maps synchronised entities between three shapes: a database row, a C++ record and the JSON of
 * the sync protocol. Each entity table line gives the member, its JSON key, its wire type and its
 * column source, and the VEL_ENTITY_RECORD line in the matching struct expands the table. Data to
 * send starts in a DbRow, passes through fromMap and ends as JSON, while an answer's JSON is
 * decoded into the same members. A table line must therefore agree with both the store's column
 * name and the server's key. Stages are the exception: they have no column source and are attached
 * to a board by its second fromMap.
 */
#pragma once

// Entity wire records of the sync protocol: one synchronised row each, as the server sends it in
// its answers (numbers as texts) and as the client sends it in PutAll (numbers as numbers).
// Each record's fields, JSON keys, wire types and the columns that `fromMap` reads stand in one
// table below; record.h makes the codec from it.

#include "domain/models/protocol/record.h"

namespace vel {

// The order a card is sent with: the column's real, unless its shortest text has more than six
// characters before the point (sign included) or after it, in which case 0 (the server keeps
// orders within that width).
double limitCardOrder(double order);

// A column source for the field tables: where a table line usually gives a bare column name, it
// can give an object with this read member instead. It puts the width limit between the row and
// the record, so the stored order stays as it is and only the record gets the limited value. For
// example, 123456.5 passes, 1234567.5 has seven characters before the point and becomes 0, and
// -123456.5 becomes 0 too because the sign counts as the seventh.
struct CardOrderColumn {
    // Not owned: the text must outlive this object, which holds for the string literal given in
    // the card table.
    const char *column;
    double read(const DbRow &row, const char *record) const {
        // The column is read as a real first and limited afterwards, because the limit is judged
        // on the number's text form and not on the stored value's type.
        return limitCardOrder(proto::readColumnAs<double>(row, record, column));
    }
};

namespace wire = proto::wire;
namespace column = proto::column;

// clang-format off
#define VEL_FIELDS_TASK(F) \
    F(uid, "UID", wire::Text, "uid") \
    F(uidParent, "UIDParent", wire::Text, "parentUid") \
    F(order, "Order", wire::IntText, "orderInt") \
    F(orderNew, "OrderNew", wire::RealText, "orderNew") \
    F(collapsed, "Collapsed", wire::IntText, "collapsed") \
    F(name, "Name", wire::Text, "name") \
    F(comment, "Comment", wire::Text, "comment") \
    F(status, "Status", wire::IntText, "status") \
    F(termBegin, "TermBegin", wire::Text, "termBegin") \
    F(termEnd, "TermEnd", wire::Text, "termEnd") \
    F(emailPerformer, "EmailPerformer", wire::Text, "performerEmail") \
    F(uidProject, "UidProject", wire::Text, "projectUid") \
    F(uidMarker, "UidMarker", wire::Text, "markerUid") \
    F(readed, "Readed", wire::IntText, "isReaded") \
    F(performerReaded, "PerformerReaded", wire::IntText, "isPerformerReaded") \
    F(uidUserMarker, "UidUserMarker", wire::Text, "userMarkerUid") \
    F(plugin, "Plugin", wire::Text, column::alwaysEmptyText()) \
    F(time, "Time", wire::IntText, "time") \
    F(plan, "Plan", wire::IntText, "plan") \
    F(orderCustomer, "OrderCustomer", wire::IntText, "customerOrder") \
    F(termBeginCustomer, "TermBeginCustomer", wire::Text, "customerTermBegin") \
    F(termEndCustomer, "TermEndCustomer", wire::Text, "customerTermEnd") \
    F(emailCustomer, "EmailCustomer", wire::Text, "customerEmail") \
    F(categories, "Categories", wire::Text, "tagUidsStr") \
    F(contacts, "Contacts", wire::Text, column::alwaysEmptyText()) \
    F(createTime, "CreateTime", wire::Text, "createdTime") \
    F(reminder, "Reminder", wire::Text, "reminder") \
    F(performTime, "PerformTime", wire::Text, "performTime") \
    F(completeTime, "CompleteTime", wire::Text, "completeTime") \
    F(seriesType, "SeriesType", wire::IntText, "seriesType") \
    F(seriesAfterType, "SeriesAfterType", wire::IntText, "seriesAfterType") \
    F(seriesAfterCount, "SeriesAfterCount", wire::IntText, "seriesAfterCount") \
    F(seriesWeekCount, "SeriesWeekCount", wire::IntText, "seriesWeekCount") \
    F(seriesWeekMon, "SeriesWeekMon", wire::IntText, "seriesWeekMon") \
    F(seriesWeekTue, "SeriesWeekTue", wire::IntText, "seriesWeekTue") \
    F(seriesWeekWed, "SeriesWeekWed", wire::IntText, "seriesWeekWed") \
    F(seriesWeekThu, "SeriesWeekThu", wire::IntText, "seriesWeekThu") \
    F(seriesWeekFri, "SeriesWeekFri", wire::IntText, "seriesWeekFri") \
    F(seriesWeekSat, "SeriesWeekSat", wire::IntText, "seriesWeekSat") \
    F(seriesWeekSun, "SeriesWeekSun", wire::IntText, "seriesWeekSun") \
    F(seriesMonthType, "SeriesMonthType", wire::IntText, "seriesMonthType") \
    F(seriesMonthCount, "SeriesMonthCount", wire::IntText, "seriesMonthCount") \
    F(seriesMonthDay, "SeriesMonthDay", wire::IntText, "seriesMonthDay") \
    F(seriesMonthWeekType, "SeriesMonthWeekType", wire::IntText, "seriesMonthWeekType") \
    F(seriesMonthDayOfWeek, "SeriesMonthDayOfWeek", wire::IntText, "seriesMonthDayOfWeek") \
    F(seriesYearType, "SeriesYearType", wire::IntText, "seriesYearType") \
    F(seriesYearMonth, "SeriesYearMonth", wire::IntText, "seriesYearMonth") \
    F(seriesYearMonthDay, "SeriesYearMonthDay", wire::IntText, "seriesYearMonthDay") \
    F(seriesYearWeekType, "SeriesYearWeekType", wire::IntText, "seriesYearWeekType") \
    F(seriesYearDayOfWeek, "SeriesYearDayOfWeek", wire::IntText, "seriesYearDayOfWeek") \
    F(seriesEnd, "SeriesEnd", wire::Text, "seriesEnd") \
    F(inWorkTime, "InWorkTime", wire::Text, "inWorkTime") \
    F(focus, "Focus", wire::IntText, "isFocused") \
    F(emails, "Emails", wire::Text, "emails") \
    F(checkList, "CheckList", wire::Text, "checkList") \
    F(usn, "usn", wire::IntText, "usn") \
    F(usnUidParent, "usn_uid_parent", wire::IntText, "parentUidUsn") \
    F(usnEmailPerformer, "usn_email_performer", wire::IntText, "performerEmailUsn") \
    F(usnName, "usn_name", wire::IntText, "nameUsn") \
    F(usnComment, "usn_comment", wire::IntText, "commentUsn") \
    F(usnStatus, "usn_status", wire::IntText, "statusUsn") \
    F(usnOrder, "usn_order", wire::IntText, "orderIntUsn") \
    F(usnUidProject, "usn_uid_project", wire::IntText, "projectUidUsn") \
    F(usnUidMarker, "usn_uid_marker", wire::IntText, "markerUidUsn") \
    F(usnTerm, "usn_term", wire::IntText, "termUsn") \
    F(usnReaded, "usn_readed", wire::IntText, "isReadedUsn") \
    F(usnCollapsed, "usn_collapsed", wire::IntText, "collapsedUsn") \
    F(usnCategories, "usn_categories", wire::IntText, "tagUidsStrUsn") \
    F(usnCustomerOrder, "usn_customer_order", wire::IntText, "customerOrderUsn") \
    F(usnCustomerTerm, "usn_customer_term", wire::IntText, "customerTermUsn") \
    F(usnCreateTime, "usn_createtime", wire::IntText, "createdTimeUsn") \
    F(usnPerformTime, "usn_performtime", wire::IntText, "performTimeUsn") \
    F(usnCompleteTime, "usn_completetime", wire::IntText, "completeTimeUsn") \
    F(usnContacts, "usn_contacts", wire::IntText, column::alwaysZero()) \
    F(usnSeries, "usn_series", wire::IntText, "seriesUsn") \
    F(usnOrderNew, "usn_order_new", wire::IntText, "orderNewUsn") \
    F(usnPerformerReaded, "usn_performerreaded", wire::IntText, "isPerformerReadedUsn") \
    F(usnPlugin, "usn_plugin", wire::IntText, column::alwaysZero()) \
    F(usnTime, "usn_time", wire::IntText, "timeUsn") \
    F(usnUidUserMarker, "usn_uid_user_marker", wire::IntText, "userMarkerUidUsn") \
    F(usnInWorkTime, "usn_inworktime", wire::IntText, "inWorkTimeUsn") \
    F(usnFocus, "usn_focus", wire::IntText, "isFocusedUsn") \
    F(usnPlan, "usn_plan", wire::IntText, "planUsn") \
    F(usnListMembers, "usn_list_members", wire::IntText, "sharedAccessUsn") \
    F(usnCheckList, "usn_checklist", wire::IntText, "checkListUsn") \
    F(usnReminder, "usn_reminder", wire::IntText, "usnReminder") \
    F(usnNotifyDetails, "usn_notify_details", wire::IntText, "notifyDetailsUsn") \
    F(notifyDetails, "NotifyDetails", wire::Text, "notifyDetails")

// The last argument of a line is the lookup name in the row, so its spelling has to match the
// store even where it differs from the JSON key, as with Quiet and isQuite or Emails and
// sharedUsers. The usn of the Emails list goes out as usn_list_members and comes from
// sharedUsersUsn. error_string has no column: fromMap gives it a present, empty text, not an
// absent value, so testing the optional for presence does not tell whether there was an error.
#define VEL_FIELDS_PROJECT(F) \
    F(uid, "UID", wire::Text, "uid") \
    F(parentUid, "UIDParent", wire::Text, "parentUid") \
    F(emailCreator, "EmailCreator", wire::Text, "creatorEmail") \
    F(name, "Name", wire::Text, "name") \
    F(comment, "Comment", wire::Text, "comment") \
    F(order, "Order", wire::IntText, "orderInt") \
    F(collapsed, "Collapsed", wire::IntText, "collapsed") \
    F(group, "Group", wire::IntText, "isShow") \
    F(show, "Show", wire::IntText, "isShow") \
    F(favorite, "Favorite", wire::IntText, "isFavorite") \
    F(isClosed, "IsClosed", wire::IntText, "isClosed") \
    F(quiet, "Quiet", wire::IntText, "isQuite") \
    F(color, "Color", wire::Text, "color") \
    F(emails, "Emails", wire::Text, "sharedUsers") \
    F(favoriteOrder, "FavoriteOrder", wire::RealText, "favoriteOrder") \
    F(usn, "usn", wire::IntText, "usn") \
    F(usnName, "usn_name", wire::IntText, "nameUsn") \
    F(usnUidParent, "usn_uid_parent", wire::IntText, "parentUidUsn") \
    F(usnComment, "usn_comment", wire::IntText, "commentUsn") \
    F(usnOrder, "usn_order", wire::IntText, "orderIntUsn") \
    F(usnCollapsed, "usn_collapsed", wire::IntText, "collapsedUsn") \
    F(usnShow, "usn_show", wire::IntText, "isShowUsn") \
    F(usnFavorite, "usn_favorite", wire::IntText, "isFavoriteUsn") \
    F(usnIsClosed, "usn_isclosed", wire::IntText, "isClosedUsn") \
    F(usnListMembers, "usn_list_members", wire::IntText, "sharedUsersUsn") \
    F(usnQuiet, "usn_quiet", wire::IntText, "isQuiteUsn") \
    F(usnColor, "usn_color", wire::IntText, "colorUsn") \
    F(usnFavoriteOrder, "usn_favorite_order", wire::IntText, "favoriteOrderUsn") \
    F(errorString, "error_string", wire::OptText, column::Always<std::optional<QString>>{QString()})

// Unlike a project, a tag has an isGroup column of its own with its own usn, and its colour
// travels as BackColor. The parent is called uidParent here and in the task and board tables but
// parentUid in the project and user group tables, although the JSON key is UIDParent in all of
// them; code that handles several entities has to use the right member name.
#define VEL_FIELDS_TAG(F) \
    F(uid, "UID", wire::Text, "uid") \
    F(uidParent, "UIDParent", wire::Text, "parentUid") \
    F(order, "Order", wire::IntText, "orderInt") \
    F(emailCreator, "EmailCreator", wire::Text, "creatorEmail") \
    F(name, "Name", wire::Text, "name") \
    F(comment, "Comment", wire::Text, "comment") \
    F(collapsed, "Collapsed", wire::IntText, "collapsed") \
    F(group, "Group", wire::IntText, "isGroup") \
    F(show, "Show", wire::IntText, "isShow") \
    F(favorite, "Favorite", wire::IntText, "isFavorite") \
    F(backColor, "BackColor", wire::Text, "backColor") \
    F(usn, "usn", wire::IntText, "usn") \
    F(usnName, "usn_name", wire::IntText, "nameUsn") \
    F(usnUidParent, "usn_uid_parent", wire::IntText, "parentUidUsn") \
    F(usnComment, "usn_comment", wire::IntText, "commentUsn") \
    F(usnOrder, "usn_order", wire::IntText, "orderIntUsn") \
    F(usnCollapsed, "usn_collapsed", wire::IntText, "collapsedUsn") \
    F(usnGroup, "usn_group", wire::IntText, "isGroupUsn") \
    F(usnShow, "usn_show", wire::IntText, "isShowUsn") \
    F(usnFavorite, "usn_favorite", wire::IntText, "isFavoriteUsn") \
    F(usnBackColor, "usn_backcolor", wire::IntText, "backColorUsn")

// Markers form a flat list, so there is no parent and no collapsed state. The colour keys are
// Forecolor and Backcolor, with a small c, while a tag uses BackColor; JSON keys are
// case-sensitive, so the two spellings must not be unified. The text colour is stored as
// textColor, not under the name of its key.
#define VEL_FIELDS_MARKER(F) \
    F(uid, "UID", wire::Text, "uid") \
    F(emailCreator, "EmailCreator", wire::Text, "creatorEmail") \
    F(name, "Name", wire::Text, "name") \
    F(order, "Order", wire::IntText, "orderInt") \
    F(uppercase, "Uppercase", wire::IntText, "isUpperCase") \
    F(forecolor, "Forecolor", wire::Text, "textColor") \
    F(backcolor, "Backcolor", wire::Text, "backColor") \
    F(usn, "usn", wire::IntText, "usn") \
    F(usnName, "usn_name", wire::IntText, "nameUsn") \
    F(usnOrder, "usn_order", wire::IntText, "orderIntUsn") \
    F(usnUppercase, "usn_uppercase", wire::IntText, "isUpperCaseUsn") \
    F(usnForecolor, "usn_forecolor", wire::IntText, "textColorUsn") \
    F(usnBackcolor, "usn_backcolor", wire::IntText, "backColorUsn")

// A deletion travels as data: Deleted is a number in the record with its own usn_deleted, so a
// deleted message can still be sent as a full row. The text and the emotions have their own usn
// fields as well, whereas the dates, the creator and the quoted message have none. The quoted
// message is named by its uid only.
#define VEL_FIELDS_TASK_MESSAGE(F) \
    F(uid, "UID", wire::Text, "uid") \
    F(taskUid, "TaskUID", wire::Text, "taskUid") \
    F(quoteUid, "QuoteUID", wire::Text, "quoteUid") \
    F(emailCreator, "EmailCreator", wire::Text, "creatorEmail") \
    F(msg, "Msg", wire::Text, "message") \
    F(dateCreate, "DateCreate", wire::Text, "createdDate") \
    F(dateModify, "DateModify", wire::Text, "modifyDate") \
    F(deleted, "Deleted", wire::IntText, "isDeleted") \
    F(usn, "usn", wire::IntText, "usn") \
    F(usnMsg, "usn_msg", wire::IntText, "messageUsn") \
    F(usnDeleted, "usn_deleted", wire::IntText, "isDeletedUsn") \
    F(type, "MsgType", wire::IntText, "type") \
    F(emotions, "Emoticons", wire::Text, "emotions") \
    F(usnEmotions, "usn_emoticons", wire::IntText, "emotionsUsn")

// The record describes an attachment and carries no file content. It has two identifiers: uid
// names the row that ties a file to the task, and fileUid names the file, so they must not be
// swapped. The quoted entry is sent as CitationUID here, while messages use QuoteUID for the
// member of the same name. usn_name, usn_size and usn_version belong to FileName, FileSize and
// FileVersion.
#define VEL_FIELDS_TASK_FILE(F) \
    F(uid, "UID", wire::Text, "uid") \
    F(taskUid, "TaskUID", wire::Text, "taskUid") \
    F(fileUid, "FileUID", wire::Text, "fileUid") \
    F(emailCreator, "EmailCreator", wire::Text, "creatorEmail") \
    F(createTime, "CreateTime", wire::Text, "createdDate") \
    F(quoteUid, "CitationUID", wire::Text, "quoteUid") \
    F(order, "Order", wire::IntText, "orderInt") \
    F(fileName, "FileName", wire::Text, "fileName") \
    F(fileSize, "FileSize", wire::IntText, "fileSize") \
    F(fileVersion, "FileVersion", wire::IntText, "fileVersion") \
    F(usn, "usn", wire::IntText, "usn") \
    F(usnOrder, "usn_order", wire::IntText, "orderIntUsn") \
    F(usnName, "usn_name", wire::IntText, "fileNameUsn") \
    F(usnSize, "usn_size", wire::IntText, "fileSizeUsn") \
    F(usnVersion, "usn_version", wire::IntText, "fileVersionUsn") \
    F(emotions, "Emoticons", wire::Text, "emotions") \
    F(usnEmotions, "usn_emoticons", wire::IntText, "emotionsUsn")

// The columns match those of a task message apart from cardUid, but the wire types do not. The
// texts from CardUID to DateModify are optional, so code that reads them has to handle an absent
// value, which the task message's plain texts do not require. Deleted and the first usn fields are
// wrapped in wire::Demanded, while MsgType and the emotions fields are not. Keep these differences
// when changing both message tables together.
#define VEL_FIELDS_CARD_MESSAGE(F) \
    F(uid, "UID", wire::Text, "uid") \
    F(cardUid, "CardUID", wire::OptText, "cardUid") \
    F(quoteUid, "QuoteUID", wire::OptText, "quoteUid") \
    F(emailCreator, "EmailCreator", wire::OptText, "creatorEmail") \
    F(msg, "Msg", wire::OptText, "message") \
    F(dateCreate, "DateCreate", wire::OptText, "createdDate") \
    F(dateModify, "DateModify", wire::OptText, "modifyDate") \
    F(deleted, "Deleted", wire::Demanded<wire::IntText>, "isDeleted") \
    F(usn, "usn", wire::Demanded<wire::IntText>, "usn") \
    F(usnMsg, "usn_msg", wire::Demanded<wire::IntText>, "messageUsn") \
    F(usnDeleted, "usn_deleted", wire::Demanded<wire::IntText>, "isDeletedUsn") \
    F(type, "MsgType", wire::IntText, "type") \
    F(emotions, "Emoticons", wire::Text, "emotions") \
    F(usnEmotions, "usn_emoticons", wire::IntText, "emotionsUsn")

// Carries the same data as a task file with cardUid in place of taskUid, but quoteUid stands after
// fileName instead of before order. The members are declared in table order, so an initializer
// written for one file record does not fit the other.
#define VEL_FIELDS_CARD_FILE(F) \
    F(uid, "UID", wire::Text, "uid") \
    F(cardUid, "CardUID", wire::Text, "cardUid") \
    F(fileUid, "FileUID", wire::Text, "fileUid") \
    F(emailCreator, "EmailCreator", wire::Text, "creatorEmail") \
    F(createTime, "CreateTime", wire::Text, "createdDate") \
    F(order, "Order", wire::IntText, "orderInt") \
    F(fileName, "FileName", wire::Text, "fileName") \
    F(quoteUid, "CitationUID", wire::Text, "quoteUid") \
    F(fileSize, "FileSize", wire::IntText, "fileSize") \
    F(fileVersion, "FileVersion", wire::IntText, "fileVersion") \
    F(usn, "usn", wire::IntText, "usn") \
    F(usnOrder, "usn_order", wire::IntText, "orderIntUsn") \
    F(usnName, "usn_name", wire::IntText, "fileNameUsn") \
    F(usnSize, "usn_size", wire::IntText, "fileSizeUsn") \
    F(usnVersion, "usn_version", wire::IntText, "fileVersionUsn") \
    F(emotions, "Emoticons", wire::Text, "emotions") \
    F(usnEmotions, "usn_emoticons", wire::IntText, "emotionsUsn")

// These lines have three arguments because a stage has no column source, which is why the struct
// uses VEL_RECORD and gets no fromMap from this table. Adding a column here would not fit that
// macro's form.
#define VEL_FIELDS_STAGE(F) \
    F(uid, "UID", wire::Text, "uid") \
    F(name, "Name", wire::Text, "name") \
    F(color, "Color", wire::Text, "color")

// Boards have only the real-valued order, so usn_order is read from orderNewUsn; in a task the
// same key belongs to the integer order. Admins, Writes and Reads are separate texts with separate
// usn fields, so a change to one access list can be told from a change to another. Stages is
// filled from a constant empty list when only the row is read, although usn_stages does come from
// the row; a board that is to be sent with its stages needs the two-argument fromMap. The stock
// usn column is named usnStock, against the pattern of its neighbours.
#define VEL_FIELDS_BOARD(F) \
    F(uid, "UID", wire::Text, "uid") \
    F(uidParent, "UIDParent", wire::Text, "parentUid") \
    F(emailCreator, "EmailCreator", wire::Text, "creatorEmail") \
    F(name, "Name", wire::Text, "name") \
    F(comment, "Comment", wire::Text, "comment") \
    F(orderNew, "OrderNew", wire::RealText, "orderNew") \
    F(collapsed, "Collapsed", wire::IntText, "collapsed") \
    F(admins, "Admins", wire::Text, "admins") \
    F(writes, "Writes", wire::Text, "writes") \
    F(reads, "Reads", wire::Text, "reads") \
    F(favoriteOrder, "FavoriteOrder", wire::RealText, "favoriteOrder") \
    F(usn, "usn", wire::IntText, "usn") \
    F(usnName, "usn_name", wire::IntText, "nameUsn") \
    F(usnComment, "usn_comment", wire::IntText, "commentUsn") \
    F(usnUidParent, "usn_uid_parent", wire::IntText, "parentUidUsn") \
    F(usnOrder, "usn_order", wire::IntText, "orderNewUsn") \
    F(usnCollapsed, "usn_collapsed", wire::IntText, "collapsedUsn") \
    F(usnAdmins, "usn_admins", wire::IntText, "adminsUsn") \
    F(usnReads, "usn_reads", wire::IntText, "readsUsn") \
    F(usnWrites, "usn_writes", wire::IntText, "writesUsn") \
    F(usnFavoriteOrder, "usn_favorite_order", wire::IntText, "favoriteOrderUsn") \
    F(color, "Color", wire::Text, "color") \
    F(usnColor, "usn_color", wire::IntText, "colorUsn") \
    F(usnStages, "usn_stages", wire::IntText, "stagesUsn") \
    F(publicLinkStatus, "PublicLinkStatus", wire::IntText, "publicLinkStatus") \
    F(showDate, "ShowDate", wire::IntText, "showDate") \
    F(favorite, "Favorite", wire::IntText, "favorite") \
    F(stock, "Stock", wire::IntText, "stock") \
    F(usnPublicLinkStatus, "usn_publiclinkstatus", wire::IntText, "publicLinkStatusUsn") \
    F(usnShowDate, "usn_showdate", wire::IntText, "showDateUsn") \
    F(usnFavorite, "usn_favorite", wire::IntText, "favoriteUsn") \
    F(usnStock, "usn_stock", wire::IntText, "usnStock") \
    F(stages, "Stages", wire::List<StageResponse>, column::Always<QList<StageResponse>>{})

// OrderNew goes through CardOrderColumn, so fromMap can yield 0 for a card whose stored order is
// not 0; do not write the record's order back to the store as if it were the original. Only this
// table uses the limit: boards and user groups read orderNew directly. Some values share a usn:
// TermBegin and TermEnd have one usn_term, and the cover file, sizes and colour have one
// usn_cover, so a change to a part of such a group cannot be told from a change to another part.
#define VEL_FIELDS_CARD(F) \
    F(uid, "UID", wire::Text, "uid") \
    F(board, "Board", wire::Text, "board") \
    F(stage, "Stage", wire::Text, "stage") \
    F(contact, "Contact", wire::Text, "contact") \
    F(coverFile, "CoverFile", wire::Text, "coverFile") \
    F(name, "Name", wire::Text, "name") \
    F(user, "User", wire::Text, "user") \
    F(comment, "Comment", wire::Text, "comment") \
    F(dateCreate, "DateCreate", wire::Text, "createdDate") \
    F(dateMove, "DateMove", wire::Text, "dateMove") \
    F(termBegin, "TermBegin", wire::Text, "termBegin") \
    F(termEnd, "TermEnd", wire::Text, "termEnd") \
    F(orderNew, "OrderNew", wire::RealText, CardOrderColumn{"orderNew"}) \
    F(cost, "Cost", wire::IntText, "cost") \
    F(status, "Status", wire::IntText, "status") \
    F(coverSizeX, "CoverSizeX", wire::IntText, "coverSizeX") \
    F(coverSizeY, "CoverSizeY", wire::IntText, "coverSizeY") \
    F(coverColor, "CoverColor", wire::Text, "coverColor") \
    F(checkList, "CheckList", wire::Text, "checkList") \
    F(emailCreator, "EmailCreator", wire::Text, "creatorEmail") \
    F(usn, "usn", wire::IntText, "usn") \
    F(usnName, "usn_name", wire::IntText, "nameUsn") \
    F(usnUser, "usn_user", wire::IntText, "userUsn") \
    F(usnComment, "usn_comment", wire::IntText, "commentUsn") \
    F(usnOrder, "usn_order", wire::IntText, "orderNewUsn") \
    F(usnBoard, "usn_board", wire::IntText, "boardUsn") \
    F(usnStage, "usn_stage", wire::IntText, "stageUsn") \
    F(usnCost, "usn_cost", wire::IntText, "costUsn") \
    F(usnContact, "usn_contact", wire::IntText, "contactUsn") \
    F(usnDateMove, "usn_datemove", wire::IntText, "dateMoveUsn") \
    F(usnTerm, "usn_term", wire::IntText, "termUsn") \
    F(usnCover, "usn_cover", wire::IntText, "coverUsn") \
    F(usnStatus, "usn_status", wire::IntText, "statusUsn") \
    F(usnCheckList, "usn_checklist", wire::IntText, "checkListUsn")

// Phone is the one field here that is read through column::TextOrEmpty instead of a bare column
// name; keep the adapter if the column is renamed. The login has no usn of its own, unlike the
// title, the order and the phone.
#define VEL_FIELDS_USER(F) \
    F(uid, "UID", wire::Text, "uid") \
    F(login, "Login", wire::Text, "login") \
    F(title, "Title", wire::Text, "title") \
    F(order, "Order", wire::IntText, "orderInt") \
    F(phone, "Phone", wire::Text, column::TextOrEmpty{"phone"}) \
    F(usn, "usn", wire::IntText, "usn") \
    F(usnOrder, "usn_order", wire::IntText, "orderIntUsn") \
    F(usnTitle, "usn_title", wire::IntText, "titleUsn") \
    F(usnPhone, "usn_phone", wire::IntText, "phoneUsn")

// Membership is a single text, Emails, whose usn is sent as usn_list_members and stored as
// emailsUsn. As with boards, usn_order belongs to the real-valued OrderNew and not to an integer
// order.
#define VEL_FIELDS_USER_GROUP(F) \
    F(uid, "UID", wire::Text, "uid") \
    F(parentUid, "UIDParent", wire::Text, "parentUid") \
    F(emailCreator, "EmailCreator", wire::Text, "creatorEmail") \
    F(name, "Name", wire::Text, "name") \
    F(orderNew, "OrderNew", wire::RealText, "orderNew") \
    F(collapsed, "Collapsed", wire::IntText, "collapsed") \
    F(emails, "Emails", wire::Text, "emails") \
    F(usn, "usn", wire::IntText, "usn") \
    F(usnName, "usn_name", wire::IntText, "nameUsn") \
    F(usnUidParent, "usn_uid_parent", wire::IntText, "parentUidUsn") \
    F(usnOrder, "usn_order", wire::IntText, "orderNewUsn") \
    F(usnCollapsed, "usn_collapsed", wire::IntText, "collapsedUsn") \
    F(usnListMembers, "usn_list_members", wire::IntText, "emailsUsn")

// clang-format on

struct TaskResponse {
    // Constant sources give Plugin and Contacts an empty text and their usn fields 0, so a record
    // built from a row holds no stored values for them. Grouped values share one usn: TermBegin
    // and TermEnd have usn_term, and the Series fields have usn_series. A task keeps two orders,
    // each with its own usn: the integer Order with usn_order and the real OrderNew with
    // usn_order_new. When adding a field, check whether it needs a usn line too.
    VEL_ENTITY_RECORD(TaskResponse, VEL_FIELDS_TASK)
};
struct ProjectResponse {
    VEL_ENTITY_RECORD(ProjectResponse, VEL_FIELDS_PROJECT)
};
struct TagResponse {
    VEL_ENTITY_RECORD(TagResponse, VEL_FIELDS_TAG)
};
struct MarkerResponse {
    VEL_ENTITY_RECORD(MarkerResponse, VEL_FIELDS_MARKER)
};
struct TaskMessageResponse {
    VEL_ENTITY_RECORD(TaskMessageResponse, VEL_FIELDS_TASK_MESSAGE)
};
struct TaskFileResponse {
    VEL_ENTITY_RECORD(TaskFileResponse, VEL_FIELDS_TASK_FILE)
};
struct CardMessageResponse {
    VEL_ENTITY_RECORD(CardMessageResponse, VEL_FIELDS_CARD_MESSAGE)
};
struct CardFileResponse {
    VEL_ENTITY_RECORD(CardFileResponse, VEL_FIELDS_CARD_FILE)
};
// A board column travels only inside its board and is built from its three values, not from a row.
struct StageResponse {
    // This struct has to stand before BoardResponse, whose table names it as a list element; the
    // table macros themselves may come earlier because they are expanded only inside the structs.
    VEL_RECORD(StageResponse, VEL_FIELDS_STAGE)
};

// Has two ways to be built from a row: the one-argument fromMap made from the table leaves stages
// empty, and the overload below adds them. Choosing the short one for a board that has stages
// produces a record that lists none.
struct BoardResponse {
    VEL_ENTITY_RECORD(BoardResponse, VEL_FIELDS_BOARD)
    // A board row with its columns (in ascending `orderNew`, as the caller read them).
    static BoardResponse fromMap(const DbRow &row, QList<StageResponse> columns) {
        // Picks the one-argument overload, so this is not a recursion.
        BoardResponse r = fromMap(row);
        // Replaces the empty list wholesale and keeps the given order; nothing is sorted or
        // checked against the board here. The parameter is the function's own copy, so moving from
        // it leaves the caller's list intact.
        r.stages = std::move(columns);
        return r;
    }
};

struct CardResponse {
    VEL_ENTITY_RECORD(CardResponse, VEL_FIELDS_CARD)
};

// The uid can be swapped on a copy because the protocol names the signed-in user's row by a fixed
// word instead of its stored uid.
struct UserResponse {
    VEL_ENTITY_RECORD(UserResponse, VEL_FIELDS_USER)
    struct Changes {
        // Absent means keep the uid; a present text replaces it, even when it is empty.
        std::optional<QString> uid;
    };
    UserResponse copyWith(const Changes &c) const {
        // Works on a copy, so the login, the phone and the usn fields are carried over and the
        // source record stays unchanged.
        UserResponse r = *this;
        if (c.uid) r.uid = *c.uid;
        return r;
    }
};

struct UserGroupResponse {
    VEL_ENTITY_RECORD(UserGroupResponse, VEL_FIELDS_USER_GROUP)
};

} // namespace vel
