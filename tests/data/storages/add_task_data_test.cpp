/*
 * Pins down the JSON text in which an unfinished task draft is stored. toPrefsJson and
 * fromPrefsJson are checked against exact text, against each other and against damaged input,
 * where some parts are dropped quietly and others fail the whole read. The date helpers are also
 * tested on their own.
 */
#include "core/errors/errors.h"
#include "data/storages/add_task_storage/add_task_storage.h"

#include <gtest/gtest.h>

using namespace vel;
using Json = nlohmann::ordered_json;

// Compares the whole text, so key order and the explicit nulls are part of the format. A new draft
// field means changing this expectation.
TEST(AddTaskData, NameOnlyDraftHasThirteenKeysAndReadsBack) {
    AddTaskData d;
    d.name = QStringLiteral("Call Anna");
    EXPECT_EQ(d.toPrefsJson(),
              R"({"name":"Call Anna","description":null,"parentTask":null,"termBegin":null,"termEnd":null,)"
              R"("isRepeated":null,"repeatInfo":null,"selectedPerson":null,"tags":null,"project":null,"marker":null,)"
              R"("files":null,"notifyDetails":null})");
    const auto back = AddTaskData::fromPrefsJson(d.toPrefsJson());
    EXPECT_EQ(back.name, d.name);
    EXPECT_FALSE(back.description || back.parentTask || back.tags || back.files || back.notifyDetails ||
                 back.repeatInfo);
}

TEST(AddTaskData, LenientPartsOfTheStoredText) {
    const auto d = AddTaskData::fromPrefsJson(R"({
        "parentTask": {"uid": "X"},
        "selectedPerson": {"uid": "p", "role": "viewer", "owner": 1.9},
        "files": [{"uid": "f"}, 5],
        "notifyDetails": {"elements": [{"date": "", "urgently": true}, {"date": "2025-03-07T10:00:00.000"}]},
        "project": "not an object",
        "termBegin": "garbage",
        "termEnd": 1741341600000
    })");
    ASSERT_TRUE(d.parentTask);
    EXPECT_EQ(d.parentTask->uid, "X");
    EXPECT_EQ(d.parentTask->name, "");
    // A parent task given only a uid is kept: its name reads as empty and its start as the epoch,
    // not as an invalid date.
    EXPECT_EQ(d.parentTask->termBegin.toMSecsSinceEpoch(), 0);
    ASSERT_TRUE(d.selectedPerson);
    // A role of the wrong type is dropped without losing the person, and the fractional owner 1.9
    // is cut to 1.
    EXPECT_FALSE(d.selectedPerson->role);
    EXPECT_EQ(d.selectedPerson->owner, 1);
    ASSERT_EQ(d.files->size(), 1);
    EXPECT_TRUE(d.files->first().isFile) << "a message without isFile is a file";
    // The entry with the empty date is skipped. The one left has no urgently, so it reads false;
    // had the first been kept, it would read true.
    ASSERT_EQ(d.notifyDetails->size(), 1);
    EXPECT_FALSE(d.notifyDetails->first().urgently);
    EXPECT_FALSE(d.project);
    EXPECT_FALSE(d.termBegin);
    EXPECT_FALSE(d.termEnd) << "a date that is not a string is no date, not a failure";
}

TEST(AddTaskData, StrictPartsFail) {
    // In order: cut-off JSON, a number as name, an object as tags, a string as isRepeated, and an
    // array as root. Unlike a malformed project, each fails the whole read.
    for (const char *bad : {"{", R"({"name": 5})", R"({"tags": {}})", R"({"isRepeated": "yes"})", "[1]"})
        EXPECT_THROW(AddTaskData::fromPrefsJson(bad), FormatError) << bad;
}

TEST(AddTaskData, RepeatInfoRoundTripsDatesInsideNestedValues) {
    // The 250 ms and the local time zone are there to be lost if the stored form drops either. The
    // date sits in a list within a list within the map, so conversion has to recurse.
    const QDateTime when(QDate(2025, 3, 7), QTime(9, 30, 15, 250), Qt::LocalTime);
    AddTaskData d;
    d.repeatInfo = QVariantMap{{"type", 2}, {"days", QVariantList{1, QVariantList{when}}}, {"flag", true}};
    const auto back = AddTaskData::fromPrefsJson(d.toPrefsJson());
    ASSERT_TRUE(back.repeatInfo);
    const QVariantList days = back.repeatInfo->value("days").toList();
    EXPECT_EQ(days.at(1).toList().at(0).toDateTime(), when);
    EXPECT_EQ(back.repeatInfo->value("flag").toBool(), true);

    const auto odd = AddTaskData::fromPrefsJson(
            R"({"repeatInfo": {"a": {"__type": "DateTime", "value": "nope"}, "b": {"__type": "DateTime", "value": 5}}})");
    // A tagged date with unreadable text becomes an invalid value. With a number in place of text
    // the tag is not applied, and "b" stays a plain map of its two entries.
    EXPECT_FALSE(odd.repeatInfo->value("a").isValid());
    EXPECT_EQ(odd.repeatInfo->value("b").toMap().size(), 2);
}

TEST(AddTaskData, DateTexts) {
    // UTC times end in Z and local ones carry no suffix. Milliseconds are padded to three digits,
    // so 6 becomes .006.
    EXPECT_EQ(draftDateText(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)), "2025-01-02T03:04:05.006Z");
    EXPECT_EQ(draftDateText(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::LocalTime)), "2025-01-02T03:04:05.000");
    // Parsing accepts more than is written: a space for the T, six fraction digits, or a date
    // alone. Day-first text is refused.
    EXPECT_TRUE(parseDraftDate("2025-01-02 03:04:05.123456"));
    EXPECT_TRUE(parseDraftDate("2025-01-02"));
    EXPECT_FALSE(parseDraftDate("02.01.2025"));
}
