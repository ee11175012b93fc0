// Entity wire records: key sets and order, strict decoding of the server's text numbers,
// optional fields, the conversions from table rows and the special rules of a few records.

#include "domain/models/process_all_response/process_all_response.h"
#include "record_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace vel {
namespace {

using test::declaredKeys;
using test::keysOf;
using test::serverSample;
using test::with;
using test::without;

// Every entity record: the count of keys, that a full server object decodes and encodes back
// with the same keys in declared order, that every required key is needed and that the encoder
// writes numbers where the server wrote texts.
template <class R>
void checkEntity(int expectedKeys, std::set<std::string> optionalKeys = {}) {
    // The trace puts the record name on each failure below. The ASSERT on the count leaves just
    // this helper, so the calling test still goes on to its next record.
    SCOPED_TRACE(R::recordName);
    ASSERT_EQ(R::fieldCount, expectedKeys);
    // Sample numbers depend on position: field i carries i + 1 if it is an integer and i + 1.5 if
    // it is a real. In the task record "Order" is field 2 and carries 3, "OrderNew" is field 3 and
    // carries 4.5. Two numeric fields swapped in the field table's reading or writing therefore
    // show up as wrong values.
    const Json sample = serverSample<R>();
    const R record = R::fromJson(sample);
    const Json encoded = record.toJson();
    EXPECT_EQ(keysOf(encoded), declaredKeys<R>());
    for (int i = 0; i < R::fieldCount; ++i) {
        const auto &f = R::fields()[i];
        const Json &sent = encoded[f.key];
        switch (f.kind) {
        case proto::WireKind::Text: EXPECT_EQ(sent, sample[f.key]) << f.key; break;
        case proto::WireKind::IntText:
            // The type is checked apart from the value because get() converts between JSON number
            // types: a 3.0 would also read as the integer 3 and pass the value check alone.
            EXPECT_TRUE(sent.is_number_integer()) << f.key;
            EXPECT_EQ(sent.get<qint64>(), i + 1) << f.key;
            break;
        case proto::WireKind::RealText:
            EXPECT_TRUE(sent.is_number_float()) << f.key;
            EXPECT_EQ(sent.get<double>(), i + 1.5) << f.key;
            break;
        // Fields of other kinds are not compared by value here. The column list of a board is
        // covered by BoardColumnsKeepTheirOrder.
        default: break;
        }
        // Each key left out, and each key null: only the optional ones may go.
        const bool optional = optionalKeys.count(f.key) > 0;
        // The flag in the field table has to agree with the set the caller wrote out by hand, so
        // making a field optional or required in one place alone fails here.
        EXPECT_EQ(f.optional, optional) << f.key;
        if (optional) {
            // An optional key that was left out is encoded as an explicit null, so the encoded
            // object keeps its full set of keys. Absent and null also decode to equal records.
            const R r = R::fromJson(without(sample, f.key));
            EXPECT_TRUE(r.toJson()[f.key].is_null()) << f.key;
            EXPECT_EQ(R::fromJson(with(sample, f.key, nullptr)), r) << f.key;
        } else {
            // The sample is const and without() and with() give changed copies, so each decode
            // below has exactly one key at fault.
            EXPECT_THROW(R::fromJson(without(sample, f.key)), DecodeError) << f.key;
            EXPECT_THROW(R::fromJson(with(sample, f.key, nullptr)), DecodeError) << f.key;
        }
        // A JSON number where the server writes a text fails.
        if (f.kind == proto::WireKind::IntText || f.kind == proto::WireKind::RealText) {
            // As a text, 3 would be a valid value for both kinds, so the failure comes from the
            // JSON type alone.
            EXPECT_THROW(R::fromJson(with(sample, f.key, 3)), DecodeError) << f.key;
        }
    }
    // Extra keys are dropped; the text form starts with the record name and the first field.
    EXPECT_EQ(R::fromJson(with(sample, "SomethingNew", "x")), record);
    // The text form uses the member name (f.name) and not the wire key (f.key): error_string on
    // the wire appears as errorString in the text.
    EXPECT_TRUE(record.toString().startsWith(QLatin1String(R::recordName) + "(" + R::fields()[0].name + ": "));
    // The map from toJson does not decode again: the first integer field fails.
    EXPECT_THROW(R::fromJson(encoded), DecodeError);
}

// The counts are literals, so a field added to or dropped from a record fails here until its
// number is changed too. Records without a second argument have no optional keys: each of their
// keys must be present and not null.
TEST(EntityRecords, KeysOrderAndStrictDecodingOfEveryRecord) {
    checkEntity<TaskResponse>(88);
    checkEntity<ProjectResponse>(29, {"error_string"});
    checkEntity<TagResponse>(21);
    checkEntity<MarkerResponse>(13);
    checkEntity<TaskMessageResponse>(14);
    checkEntity<TaskFileResponse>(17);
    // The card message is the loosest record: six of its 14 keys may be absent or null, while the
    // task message allows none. Its "usn" is still required in JSON, even though a table row may
    // leave it null (see CardMessageFromRowWithNulls).
    checkEntity<CardMessageResponse>(14, {"CardUID", "QuoteUID", "EmailCreator", "Msg", "DateCreate", "DateModify"});
    checkEntity<CardFileResponse>(17);
    checkEntity<BoardResponse>(33);
    checkEntity<CardResponse>(34);
    checkEntity<UserResponse>(9);
    checkEntity<UserGroupResponse>(13);
}

// Pins positions that are easy to disturb when fields are added. The indexes count from 0, so with
// 88 keys the last one is 87.
TEST(EntityRecords, TaskKeysStartAndEndAsTheServerWritesThem) {
    const auto keys = declaredKeys<TaskResponse>();
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 6),
              (std::vector<std::string>{"UID", "UIDParent", "Order", "OrderNew", "Collapsed", "Name"}));
    EXPECT_EQ(keys[55], "usn");
    // The last pair is reversed compared with what one might expect: the version key comes before
    // "NotifyDetails", which closes the object.
    EXPECT_EQ(keys[86], "usn_notify_details");
    EXPECT_EQ(keys[87], "NotifyDetails");
    // Task files and card files both have 17 keys, but "CitationUID" stands at index 5 in one and
    // at 7 in the other, so their field tables cannot be copied from each other unchanged.
    EXPECT_EQ(declaredKeys<TaskFileResponse>()[5], "CitationUID");
    EXPECT_EQ(declaredKeys<CardFileResponse>()[7], "CitationUID");
}

// Follows one integer and one real through decoding and encoding: "5" becomes 5, and "2" becomes
// 2.0.
TEST(EntityRecords, NumbersFromTextsAndBack) {
    Json task = serverSample<TaskResponse>();
    task["Order"] = "5";
    task["OrderNew"] = "2";
    const auto t = TaskResponse::fromJson(task);
    EXPECT_EQ(t.order, 5);
    EXPECT_EQ(t.orderNew, 2.0);
    const std::string dumped = t.toJson().dump();
    // A whole real must still be written with its decimal part, as 2.0 and not 2. Searching the
    // dumped text shows this, while a comparison of JSON values would treat 2 and 2.0 as equal.
    EXPECT_NE(dumped.find(R"("Order":5,"OrderNew":2.0,)"), std::string::npos) << dumped;
    task["OrderNew"] = "1.5";
    EXPECT_EQ(TaskResponse::fromJson(task).orderNew, 1.5);
    // The same value that was accepted as the text "1.5" is refused as a JSON number.
    task["OrderNew"] = 1.5;
    EXPECT_THROW(TaskResponse::fromJson(task), DecodeError);
}

// Moves the colour from "BackColor" to "Backcolor". The misspelt key counts as an extra one and is
// dropped, so the record lacks a required key and the decode throws.
TEST(EntityRecords, TagColourKeyIsCaseSensitive) {
    Json tag = serverSample<TagResponse>();
    const Json colour = tag["BackColor"];
    tag.erase("BackColor");
    tag["Backcolor"] = colour;
    EXPECT_THROW(TagResponse::fromJson(tag), DecodeError);
}

// Absent and empty are two different states of the error text: no value against a value that is
// "". Code that tests for an error must not treat has_value() as proof of a non-empty text.
TEST(EntityRecords, ProjectErrorTextIsOptional) {
    const Json sample = serverSample<ProjectResponse>();
    const auto absent = ProjectResponse::fromJson(without(sample, "error_string"));
    EXPECT_FALSE(absent.errorString.has_value());
    // The error text is the last field, so the text form of a record without it ends in null.
    EXPECT_TRUE(absent.toString().endsWith("errorString: null)"));
    const auto empty = ProjectResponse::fromJson(with(sample, "error_string", ""));
    EXPECT_EQ(empty.errorString, QString(""));
    EXPECT_NE(absent, empty);
}

TEST(EntityRecords, BoardColumnsKeepTheirOrder) {
    // The columns come as B, A, C, which is sorted neither upwards nor downwards by uid or name,
    // so any sorting on the way would be seen.
    Json board = serverSample<BoardResponse>();
    board["Stages"] = Json::parse(
            R"([{"UID":"B","Name":"b","Color":""},{"UID":"A","Name":"a","Color":"#BB271A"},{"UID":"C","Name":"c","Color":""}])");
    const auto b = BoardResponse::fromJson(board);
    ASSERT_EQ(b.stages.size(), 3);
    EXPECT_EQ(b.stages[0].uid, "B");
    // Comparing the dumped text also checks the order of the keys inside each column, beyond the
    // order of the columns.
    EXPECT_EQ(b.toJson()["Stages"].dump(), board["Stages"].dump());
    EXPECT_EQ(keysOf(b.toJson()).back(), "Stages");
    // Equality takes the order of columns into account: the same three columns with the first two
    // exchanged make a different board.
    auto swapped = b;
    std::swap(swapped.stages[0], swapped.stages[1]);
    EXPECT_NE(b, swapped);
    // Here the first column lacks "Color", and below the entry is a text instead of an object.
    // Neither is skipped: the whole board fails to decode. This differs from the lists of a
    // ProcessAll section, where a bad entry is dropped and noted.
    EXPECT_THROW(BoardResponse::fromJson(with(board, "Stages", Json::parse(R"([{"UID":"B","Name":"b"}])"))),
                 DecodeError);
    EXPECT_THROW(BoardResponse::fromJson(with(board, "Stages", Json::parse(R"(["B"])"))), DecodeError);
}

TEST(EntityRecords, MessagesDifferOnlyInTheOwnerKey) {
    Json m = serverSample<TaskMessageResponse>();
    // The card message is built from the task sample by moving the owner's uid to "CardUID". The
    // new key is added last in the input, but the encoded order comes from the field table, so the
    // two outputs can be compared position by position.
    Json c = m;
    c.erase("TaskUID");
    c["CardUID"] = m["TaskUID"];
    const auto tm = TaskMessageResponse::fromJson(m).toJson();
    auto cm = CardMessageResponse::fromJson(c).toJson();
    // The loop below tests only ti against its end and advances ci along with it, so equal sizes
    // must be certain first; otherwise ci could run past the end.
    ASSERT_EQ(tm.size(), cm.size());
    auto ti = tm.begin();
    auto ci = cm.begin();
    for (; ti != tm.end(); ++ti, ++ci) {
        if (ti.key() == "TaskUID") EXPECT_EQ(ci.key(), "CardUID");
        else EXPECT_EQ(ti.key(), ci.key());
        EXPECT_EQ(ti.value(), ci.value());
    }
}

// Builds a row in which nearly each column has a value of its own, so that a field reading the
// wrong column is noticed. Tests copy the row and change single columns.
DbRow taskRow() {
    DbRow row;
    // Every column that the task record reads, plus some it does not.
    const char *texts[] = {"uid",
                           "parentUid",
                           "name",
                           "comment",
                           "termBegin",
                           "termEnd",
                           "performerEmail",
                           "projectUid",
                           "markerUid",
                           "userMarkerUid",
                           "customerTermBegin",
                           "customerTermEnd",
                           "customerEmail",
                           "tagUidsStr",
                           "createdTime",
                           "reminder",
                           "performTime",
                           "completeTime",
                           "seriesEnd",
                           "inWorkTime",
                           "emails",
                           "checkList",
                           "notifyDetails"};
    // Each text is its column name plus "-t", which lets an expectation name the source column:
    // categories holding "tagUidsStr-t" proves that it was read from tagUidsStr.
    for (auto c : texts) row.set(c, QString::fromLatin1(c) + "-t");
    // Replaces the "-t" texts of these two columns, as set() overwrites a value already there.
    row.set("termBegin", "01.01.1900 00:00:00");
    row.set("termEnd", "01.01.9000 23:59:59");
    const char *ints[] = {"orderInt",
                          "collapsed",
                          "status",
                          "isReaded",
                          "isPerformerReaded",
                          "time",
                          "plan",
                          "customerOrder",
                          "seriesType",
                          "seriesAfterType",
                          "seriesAfterCount",
                          "seriesWeekCount",
                          "seriesWeekMon",
                          "seriesWeekTue",
                          "seriesWeekWed",
                          "seriesWeekThu",
                          "seriesWeekFri",
                          "seriesWeekSat",
                          "seriesWeekSun",
                          "seriesMonthType",
                          "seriesMonthCount",
                          "seriesMonthDay",
                          "seriesMonthWeekType",
                          "seriesMonthDayOfWeek",
                          "seriesYearType",
                          "seriesYearMonth",
                          "seriesYearMonthDay",
                          "seriesYearWeekType",
                          "seriesYearDayOfWeek",
                          "isFocused",
                          "usn",
                          "parentUidUsn",
                          "performerEmailUsn",
                          "nameUsn",
                          "commentUsn",
                          "statusUsn",
                          "orderIntUsn",
                          "projectUidUsn",
                          "markerUidUsn",
                          "termUsn",
                          "isReadedUsn",
                          "collapsedUsn",
                          "tagUidsStrUsn",
                          "customerOrderUsn",
                          "customerTermUsn",
                          "createdTimeUsn",
                          "performTimeUsn",
                          "completeTimeUsn",
                          "seriesUsn",
                          "orderNewUsn",
                          "isPerformerReadedUsn",
                          "timeUsn",
                          "userMarkerUidUsn",
                          "inWorkTimeUsn",
                          "isFocusedUsn",
                          "planUsn",
                          "sharedAccessUsn",
                          "checkListUsn",
                          "usnReminder",
                          "notifyDetailsUsn"};
    // Numbers run upwards from 10 in list order: orderInt is 10, collapsed 11, status 12, and so
    // on, so no two integer columns of this list share a value.
    qint64 n = 10;
    for (auto c : ints) row.set(c, n++);
    row.set("orderNew", 2.5);
    // These two contact columns are filled on purpose with values that TaskFromRow expects not to
    // see: contacts stays "" and usnContacts stays 0.
    row.set("contactUids", "c1..c2");
    row.set("contactUidsUsn", qint64(9));
    row.set("needSendObject", qint64(1));
    return row;
}

// Checks the fields whose names differ from their columns, those with fixed values, and then the
// failures.
TEST(EntityRecords, TaskFromRow) {
    DbRow row = taskRow();
    // These replace the running numbers from taskRow(), such as 15 for time and 17 for
    // customerOrder, with values that can be recognised in the expectations.
    row.set("isFocused", qint64(1));
    row.set("isFocusedUsn", qint64(44));
    row.set("time", qint64(90));
    row.set("customerOrder", qint64(7));
    const auto t = TaskResponse::fromMap(row);
    EXPECT_EQ(t.uid, "uid-t");
    EXPECT_EQ(t.uidParent, "parentUid-t");
    // Plugin, contacts and their versions are fixed as empty and 0. The row has no plugin column
    // at all and still decodes, and its contactUids "c1..c2" is not taken over.
    EXPECT_EQ(t.plugin, "");
    EXPECT_EQ(t.contacts, "");
    EXPECT_EQ(t.usnPlugin, 0);
    EXPECT_EQ(t.usnContacts, 0);
    EXPECT_EQ(t.focus, 1);
    EXPECT_EQ(t.usnFocus, 44);
    EXPECT_EQ(t.time, 90);
    EXPECT_EQ(t.orderCustomer, 7);
    EXPECT_EQ(t.orderNew, 2.5);
    EXPECT_EQ(t.categories, "tagUidsStr-t");
    const Json j = t.toJson();
    // Dates travel as plain texts and come out exactly as the row had them.
    EXPECT_EQ(j["TermBegin"], "01.01.1900 00:00:00");
    EXPECT_EQ(j["TermEnd"], "01.01.9000 23:59:59");
    EXPECT_EQ(j["Plugin"], "");
    EXPECT_EQ(j["usn_contacts"], 0);
    EXPECT_EQ(j["Focus"], 1);

    // One real, one text and one integer column. A column that is missing and one that is null
    // both throw, and each round starts from a fresh copy so that just one column is at fault.
    for (const char *column : {"orderNew", "name", "usnReminder"}) {
        DbRow missing = row;
        missing.remove(column);
        EXPECT_THROW(TaskResponse::fromMap(missing), DecodeError) << column;
        DbRow null = row;
        null.set(column, nullptr);
        EXPECT_THROW(TaskResponse::fromMap(null), DecodeError) << column;
    }
    // Rows follow the opposite rule to the server's JSON: an integer column must hold a number,
    // and the text "3" is refused.
    DbRow wrongType = row;
    wrongType.set("status", "3");
    EXPECT_THROW(TaskResponse::fromMap(wrongType), DecodeError);
}

// isGroup is null while isShow is 1, which is what the group test below depends on.
DbRow projectRow() {
    return DbRow{{"uid", "p1"},         {"parentUid", ""},   {"creatorEmail", "a@b.c"}, {"name", "P"},
                 {"comment", ""},       {"orderInt", 1},     {"collapsed", 0},          {"isShow", 1},
                 {"isGroup", nullptr},  {"isFavorite", 0},   {"isClosed", 0},           {"isQuite", 1},
                 {"color", "#BB271A"},  {"sharedUsers", ""}, {"favoriteOrder", 1.5},    {"usn", 0},
                 {"nameUsn", 1},        {"parentUidUsn", 2}, {"commentUsn", 3},         {"orderIntUsn", 4},
                 {"collapsedUsn", 5},   {"isShowUsn", 6},    {"isFavoriteUsn", 7},      {"isClosedUsn", 8},
                 {"sharedUsersUsn", 9}, {"isQuiteUsn", 10},  {"colorUsn", 11},          {"favoriteOrderUsn", 12}};
}

TEST(EntityRecords, ProjectFromRowTakesTheGroupFlagFromTheShowColumn) {
    const auto p = ProjectResponse::fromMap(projectRow());
    // A group flag of 1 can only have come from isShow, since isGroup is null in this row. The
    // null does not make the decode fail either.
    EXPECT_EQ(p.group, 1);
    EXPECT_EQ(p.show, 1);
    // A project read from a row has an error text that is present and empty, unlike one decoded
    // from JSON without the key, where it has no value.
    EXPECT_EQ(p.errorString, QString(""));
    EXPECT_EQ(p.toJson()["error_string"], "");
    EXPECT_EQ(p.toJson()["Emails"], "");
    DbRow noShared = projectRow();
    noShared.set("sharedUsers", nullptr);
    EXPECT_THROW(ProjectResponse::fromMap(noShared), DecodeError);
}

// Most version columns of the tag are 1, while isShowUsn is 3 and isFavoriteUsn is 5, so mixing up
// these two or taking a neighbour's value is seen.
TEST(EntityRecords, TagAndMarkerFromRow) {
    const DbRow tag{{"uid", "t"},        {"parentUid", ""},   {"orderInt", 1},   {"creatorEmail", "a"},
                    {"name", "n"},       {"comment", ""},     {"collapsed", 0},  {"isGroup", 1},
                    {"isShow", 1},       {"isFavorite", 0},   {"backColor", ""}, {"usn", 0},
                    {"nameUsn", 1},      {"parentUidUsn", 1}, {"commentUsn", 1}, {"orderIntUsn", 1},
                    {"collapsedUsn", 1}, {"isGroupUsn", 1},   {"isShowUsn", 3},  {"isFavoriteUsn", 5},
                    {"backColorUsn", 1}};
    const auto t = TagResponse::fromMap(tag);
    EXPECT_EQ(t.usnShow, 3);
    EXPECT_EQ(t.usnFavorite, 5);
    // Unlike a project, a tag does read isGroup, so a null there throws.
    DbRow noGroup = tag;
    noGroup.set("isGroup", nullptr);
    EXPECT_THROW(TagResponse::fromMap(noGroup), DecodeError);

    const DbRow marker{
            {"uid", "ABC"},           {"creatorEmail", "a"},    {"name", "m"},      {"orderInt", 2}, {"isUpperCase", 1},
            {"textColor", "#FFFFFF"}, {"backColor", "#000000"}, {"usn", 0},         {"nameUsn", 1},  {"orderIntUsn", 1},
            {"isUpperCaseUsn", 1},    {"textColorUsn", 1},      {"backColorUsn", 1}};
    // The two colours differ, so forecolor being "#FFFFFF" shows that it comes from textColor and
    // not from backColor.
    const auto m = MarkerResponse::fromMap(marker);
    EXPECT_EQ(m.forecolor, "#FFFFFF");
    EXPECT_EQ(m.uppercase, 1);
}

TEST(EntityRecords, MessageAndFileFromRow) {
    // The row has 15 columns for a record of 14 keys; nowDownloaded is the one with no counterpart
    // on the wire.
    DbRow msg{{"uid", "m"},
              {"taskUid", "t"},
              {"quoteUid", ""},
              {"creatorEmail", "a"},
              {"message", "hi"},
              {"createdDate", "05.03.2024 14:30:00"},
              {"modifyDate", "05.03.2024 14:30:00"},
              {"isDeleted", 1},
              {"usn", 0},
              {"messageUsn", 1},
              {"isDeletedUsn", 1},
              {"type", 0},
              {"emotions", ""},
              {"emotionsUsn", 0},
              {"nowDownloaded", 1}};
    const auto m = TaskMessageResponse::fromMap(msg);
    EXPECT_EQ(m.toJson()["Deleted"], 1);
    EXPECT_EQ(m.toJson()["Emoticons"], "");
    // A null emotions column throws, although an empty text is accepted.
    msg.set("emotions", nullptr);
    EXPECT_THROW(TaskMessageResponse::fromMap(msg), DecodeError);

    const DbRow file{{"uid", "f"},
                     {"taskUid", "t"},
                     {"fileUid", "fu"},
                     {"creatorEmail", "a"},
                     {"createdDate", "01.02.2024 10:00:00"},
                     {"quoteUid", "q"},
                     {"orderInt", 1},
                     {"fileName", "a.txt"},
                     {"fileSize", 10},
                     {"fileVersion", 1},
                     {"usn", 0},
                     {"orderIntUsn", 0},
                     {"fileNameUsn", 0},
                     {"fileSizeUsn", 0},
                     {"fileVersionUsn", 0},
                     {"emotions", ""},
                     {"emotionsUsn", 0}};
    // Two file columns change their names on the way out: createdDate becomes "CreateTime" and
    // quoteUid becomes "CitationUID".
    const Json f = TaskFileResponse::fromMap(file).toJson();
    EXPECT_EQ(f["CreateTime"], "01.02.2024 10:00:00");
    EXPECT_EQ(f["CitationUID"], "q");
}

// A full card row, 20 value columns and 14 versions for the record's 34 keys, with the order left
// to the caller.
DbRow cardRow(double order) {
    DbRow row{{"uid", "c"},       {"board", "b"},    {"stage", "s"},      {"contact", ""},      {"coverFile", ""},
              {"name", "n"},      {"user", ""},      {"comment", ""},     {"createdDate", "d"}, {"dateMove", "d"},
              {"termBegin", "d"}, {"termEnd", "d"},  {"orderNew", order}, {"cost", 100},        {"status", 0},
              {"coverSizeX", 0},  {"coverSizeY", 0}, {"coverColor", ""},  {"checkList", ""},    {"creatorEmail", "a"}};
    for (const char *c : {"usn", "nameUsn", "userUsn", "commentUsn", "orderNewUsn", "boardUsn", "stageUsn", "costUsn",
                          "contactUsn", "dateMoveUsn", "termUsn", "coverUsn", "statusUsn", "checkListUsn"})
        row.set(c, 1);
    return row;
}

// An order that does not fit is replaced by 0; it is neither rounded nor cut. A value that fits
// comes back unchanged.
TEST(EntityRecords, CardOrderIsLimitedToSixDigitsEachSide) {
    struct Case {
        double order;
        double sent;
    };
    // The minus sign takes one of the six places before the point: -12345.5 fits, -123456.5 does
    // not, although 123456.5 does. After the point 0.123456 fits and 0.1234567, with seven digits,
    // does not. Very large and very small values such as 1e21 and 1e-7 give 0 too.
    const Case cases[] = {{123456.5, 123456.5}, {1234567.5, 0}, {0.1234567, 0},
                          {0.123456, 0.123456}, {-123456.5, 0}, {-12345.5, -12345.5},
                          {2.0, 2.0},           {1e21, 0},      {1e-7, 0}};
    for (const auto &c : cases) {
        // Checked through the row and directly, which shows that fromMap applies the limit itself
        // and callers need not do it first.
        EXPECT_EQ(CardResponse::fromMap(cardRow(c.order)).orderNew, c.sent) << c.order;
        EXPECT_EQ(limitCardOrder(c.order), c.sent) << c.order;
    }
    EXPECT_EQ(limitCardOrder(std::nan("")), 0);
}

// A card message may have nulls where a task message row would fail. They stay absent in the
// record and are written as null, not turned into "" or 0.
TEST(EntityRecords, CardMessageFromRowWithNulls) {
    const DbRow row{{"uid", "m"},       {"cardUid", nullptr},     {"quoteUid", nullptr},     {"creatorEmail", "a"},
                    {"message", "x"},   {"createdDate", nullptr}, {"modifyDate", nullptr},   {"isDeleted", 0},
                    {"usn", nullptr},   {"messageUsn", 1},        {"isDeletedUsn", nullptr}, {"type", 1},
                    {"emotions", "{}"}, {"emotionsUsn", 0}};
    const auto m = CardMessageResponse::fromMap(row);
    // This usn without a value is possible from a row only; decoding the same record from JSON
    // requires the key.
    EXPECT_FALSE(m.usn.has_value());
    const Json j = m.toJson();
    EXPECT_TRUE(j["usn"].is_null());
    EXPECT_TRUE(j["CardUID"].is_null());
    EXPECT_EQ(j["usn_msg"], 1);
}

TEST(EntityRecords, BoardFromRowTakesTheGivenColumns) {
    DbRow row{{"uid", "B1"},           {"parentUid", ""}, {"creatorEmail", "a"},  {"name", "n"},
              {"comment", ""},         {"orderNew", 1.0}, {"collapsed", 0},       {"admins", ""},
              {"writes", ""},          {"reads", ""},     {"favoriteOrder", 0.0}, {"color", ""},
              {"publicLinkStatus", 0}, {"showDate", 0},   {"favorite", 1},        {"stock", 0}};
    // The row carries stagesUsn but no columns of the board: those are passed separately as the
    // second argument. With 16 values and 16 versions, the list makes up the 33rd key.
    for (const char *c : {"usn", "nameUsn", "commentUsn", "parentUidUsn", "orderNewUsn", "collapsedUsn", "adminsUsn",
                          "readsUsn", "writesUsn", "favoriteOrderUsn", "colorUsn", "stagesUsn", "publicLinkStatusUsn",
                          "showDateUsn", "favoriteUsn", "usnStock"})
        row.set(c, 2);
    const QList<StageResponse> columns{{.uid = "s1", .name = "To do", .color = ""},
                                       {.uid = "s2", .name = "Done", .color = ""}};
    const auto b = BoardResponse::fromMap(row, columns);
    EXPECT_EQ(b.stages, columns);
    const Json j = b.toJson();
    EXPECT_EQ(j["Favorite"], 1);
    EXPECT_EQ(j["ShowDate"], 0);
    EXPECT_EQ(j["OrderNew"].dump(), "1.0");
    // Without the second argument the board gets an empty list of columns and no error, so a
    // caller that has columns must remember to pass them.
    EXPECT_TRUE(BoardResponse::fromMap(row).stages.isEmpty());
    row.set("showDate", nullptr);
    EXPECT_THROW(BoardResponse::fromMap(row, columns), DecodeError);
}

TEST(EntityRecords, UserFromRowAndCopyWithUid) {
    DbRow row{{"uid", "u1"}, {"login", "a@b.c"}, {"title", "A"},  {"orderInt", 1}, {"phone", nullptr},
              {"usn", 0},    {"orderIntUsn", 1}, {"titleUsn", 2}, {"phoneUsn", 3}, {"isCurrentUser", 1}};
    const auto u = UserResponse::fromMap(row);
    // A null phone is read as an empty text and does not throw.
    EXPECT_EQ(u.toJson()["Phone"], "");
    // copyWith names just the fields to change. Putting the old uid back gives a record equal to
    // u, which proves that the others were carried over.
    const auto copy = u.copyWith({.uid = "current_user"});
    EXPECT_EQ(copy.uid, "current_user");
    EXPECT_NE(copy, u);
    EXPECT_EQ(copy.copyWith({.uid = "u1"}), u);
    const QString prefix = "UserResponse(uid: ";
    // Skips the prefix and the uid, 12 characters for "current_user" and 2 for "u1", and compares
    // what remains of both texts.
    EXPECT_EQ(copy.toString().mid(prefix.size() + 12), u.toString().mid(prefix.size() + 2));

    const DbRow group{{"uid", "g"},          {"parentUid", ""},   {"creatorEmail", "a"}, {"name", "G"},
                      {"orderNew", nullptr}, {"collapsed", 1},    {"emails", "a..b"},    {"usn", 0},
                      {"nameUsn", 0},        {"parentUidUsn", 0}, {"orderNewUsn", 0},    {"collapsedUsn", 0},
                      {"emailsUsn", 0}};
    // The group row is complete except for its null orderNew, which is enough to make it fail.
    EXPECT_THROW(UserGroupResponse::fromMap(group), DecodeError);
}

} // namespace
} // namespace vel
