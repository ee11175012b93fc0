/*
 * Builds small settings, widget, messenger and favourite records, passes them through JSON or
 * storage names and checks what comes back. The task creation tests start from the default object,
 * whose JSON is also the valid base that each broken variant is derived from. Format errors there
 * are compared by message, through a helper that runs a callable and returns the text of what it
 * threw. Each test builds its own values, so the tests do not depend on their order.
 */
#include "core/errors/errors.h"
#include "domain/models/favorite_element/favorite_element.h"
#include "domain/models/settings/task_creation_settings.h"
#include "domain/models/settings/task_swipe_action.h"
#include "domain/models/tasklist_widget/tasklist_widget_type_data.h"
#include "domain/models/telegram_integration_model/telegram_integration_model.h"

#include <gtest/gtest.h>

using namespace vel;
using Json = nlohmann::ordered_json;
using P = TaskCreationProperty;

namespace {
// Gives a fixed text when nothing was thrown, so a missing error shows up as a readable mismatch.
// Exceptions other than FormatError pass through and fail the test.
QString formatErrorOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const FormatError &e) {
        return e.message();
    }
    return QStringLiteral("no error");
}
} // namespace

TEST(TaskCreationSettings, DefaultJsonAndRoundTrip) {
    const TaskCreationSettings s;
    // The exact dump pins the key order, the property IDs and their default order, with all eight
    // in the quick group.
    EXPECT_EQ(
            s.toJson().dump(),
            R"({"schemaVersion":1,"showPropertyNames":true,"showDescription":true,"quickProperties":["assignee","date","repeat","reminders","project","tags","color","file"],"otherProperties":[]})");
    EXPECT_EQ(TaskCreationSettings::fromJson(s.toJson()), s);
}

TEST(TaskCreationSettings, InvariantsAndDecodingErrors) {
    QList<P> seven = allTaskCreationProperties();
    seven.removeLast();
    // Still eight entries, but one property is replaced by a second `tags`, so a check of the
    // length alone would not notice it.
    QList<P> twice = allTaskCreationProperties();
    twice[7] = P::tags;
    QList<P> noDate = allTaskCreationProperties();
    noDate.removeOne(P::date);
    const QString groups = "Invalid task creation property groups";
    EXPECT_EQ(formatErrorOf([&] { TaskCreationSettings(true, true, seven); }), groups);
    EXPECT_EQ(formatErrorOf([&] { TaskCreationSettings(true, true, twice); }), groups);
    // Together the two groups hold each property exactly once, yet this is refused: `date` has to
    // stay in the quick group.
    EXPECT_EQ(formatErrorOf([&] { TaskCreationSettings(true, true, noDate, {P::date}); }), groups);

    Json j = TaskCreationSettings().toJson();
    struct Case {
        std::function<void(Json &)> edit;
        QString message;
    };
    // Types are checked strictly: version 1.0 is refused although it equals 1, and 1 does not pass
    // for true. Erasing the first quick property leaves seven valid IDs, so that case gets past
    // the ID check and fails on the group rule.
    const std::vector<Case> cases{
            {[](Json &x) { x["schemaVersion"] = 2; }, "Invalid task creation settings schema"},
            {[](Json &x) { x["schemaVersion"] = 1.0; }, "Invalid task creation settings schema"},
            {[](Json &x) { x["showDescription"] = 1; }, "Invalid task creation settings schema"},
            {[](Json &x) { x["otherProperties"] = "x"; }, "Invalid task creation property list"},
            {[](Json &x) { x["quickProperties"][0] = "performer"; }, "Invalid task creation property ID"},
            {[](Json &x) { x["quickProperties"].erase(0); }, groups},
    };
    for (const auto &c : cases) {
        // Each edit works on a fresh copy, so one broken key cannot hide the next.
        Json copy = j;
        c.edit(copy);
        EXPECT_EQ(formatErrorOf([&] { TaskCreationSettings::fromJson(copy); }), c.message) << copy.dump();
    }
}

TEST(TaskCreationSettings, MovingAndReordering) {
    const TaskCreationSettings s;
    // Moving `date` out is ignored without an error, whereas the constructor throws for the same
    // arrangement.
    EXPECT_EQ(s.moveProperty(P::date, false), s);
    const auto moved = s.moveProperty(P::file, false);
    EXPECT_EQ(moved.otherProperties(), QList<P>{P::file});
    EXPECT_EQ(moved.moveProperty(P::file, true).quickProperties().last(), P::file);
    EXPECT_EQ(s.moveProperty(P::file, true), s) << "not in the other group: nothing changes";

    // The new index counts after the removal: assignee, date, repeat becomes date, repeat once
    // assignee is taken out, and inserting at 2 puts it behind repeat.
    const auto r = s.reorderProperties(0, 2, true);
    EXPECT_EQ(r.quickProperties().mid(0, 3), (QList<P>{P::date, P::repeat, P::assignee}));
    try {
        // There are eight quick properties, so 8 is the first index out of range.
        s.reorderProperties(8, 0, true);
        FAIL();
    } catch (const ArgumentError &e) {
        EXPECT_TRUE(e.message().contains("oldIndex"));
    }
    // The last argument picks the other group, which is empty by default, so even index 0 is
    // invalid.
    EXPECT_THROW(s.reorderProperties(0, 0, false), ArgumentError);
}

TEST(SmallRecords, SwipeActionAndTileChoice) {
    EXPECT_EQ(taskSwipeActionFromStorageValue("set_reminder"), TaskSwipeAction::setReminder);
    // An unknown storage value, here the enumerator's own spelling, gives no value instead of
    // throwing.
    EXPECT_EQ(taskSwipeActionFromStorageValue("setReminder"), std::nullopt);

    TaskListWidgetTypeData empty;
    EXPECT_EQ(empty.toJson().dump(), R"({"type":0,"uid":null,"name":null})");
    EXPECT_EQ(TaskListWidgetTypeData::fromJson(empty.toJson()).type, TaskListWidgetType::today);
    const auto project = TaskListWidgetTypeData::fromJson(Json::parse(R"({"type":5,"uid":"X","name":"Work"})"));
    EXPECT_EQ(project,
              (TaskListWidgetTypeData{TaskListWidgetType::project, QStringLiteral("X"), QStringLiteral("Work")}));
    // A number sent as text is not converted.
    EXPECT_THROW(TaskListWidgetTypeData::fromJson(Json::parse(R"({"type":"5"})")), FormatError);
}

TEST(SmallRecords, MessengerIntegrations) {
    Json tg = Json::parse(R"({"uid":"u","telegram_id":null,"token":"secret-token","start_notification_at":9.7,
        "end_notification_at":18,"send_start_notification":true,"send_end_notification":false,"send_notification":true,
        "send_delegated_notification":false,"send_task_messages_notification":true})");
    const auto m = TelegramIntegrationModel::fromJson(tg);
    EXPECT_FALSE(m.telegramId);
    EXPECT_EQ(m.startNotificationAt, 9);
    EXPECT_FALSE(m.toString().contains("secret-token"));
    // Holds although the input had 9.7: the hour was already cut to 9 in `m`, and 9 is what gets
    // written.
    EXPECT_EQ(TelegramIntegrationModel::fromJson(m.toJson()), m);
    EXPECT_EQ(qHash(m), qHash(TelegramIntegrationModel::fromJson(m.toJson())));
    // This changes `tg` itself, so it has to come after the checks that need the full object.
    tg.erase("send_notification");
    EXPECT_THROW(TelegramIntegrationModel::fromJson(tg), FormatError);

    // Only `uid` is needed here; the flags fall back to false and the token stays unset.
    const auto max = MaxIntegrationModel::fromJson(Json::parse(R"({"uid":"U"})"));
    EXPECT_FALSE(max.isActive());
    EXPECT_FALSE(max.token);
    EXPECT_FALSE(max.sendDelegatedNotification);
    EXPECT_EQ(max.connectionUri("https://web.example", "/bot"), std::nullopt);
    auto linked = max;
    linked.token = QStringLiteral("t k");
    // The slash between address and path is supplied when the path has none, and the blank in the
    // token is percent-encoded.
    EXPECT_EQ(linked.connectionUri("https://web.example", "bot"), "https://web.example/bot?start=t%20k");
    EXPECT_THROW(MaxIntegrationModel::fromJson(Json::parse(R"({"max_id":"1"})")), FormatError);
}

TEST(SmallRecords, FavouritesAreEqualByUid) {
    FavoriteElement a, b;
    // The two share only the uid; name and type differ, so equality can rest on nothing else that
    // is set here.
    a.uidValue = b.uidValue = QStringLiteral("F");
    a.nameValue = QStringLiteral("one");
    b.nameValue = QStringLiteral("two");
    b.type = FavoriteType::board;
    EXPECT_EQ(a, b);
    EXPECT_EQ(b.contentType(), OverviewContentType::board);
}
