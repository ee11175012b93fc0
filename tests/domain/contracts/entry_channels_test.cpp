/*
 * Checks the services through which the app exchanges tasks with shortcuts, widgets and shared
 * content. ShortcutsService and WidgetCompleteService register on a channel in init and turn
 * incoming calls into stream events. WidgetService works the other way and calls the host, while
 * ShareExtensionService just holds a payload until it is consumed. Where a channel is involved, a
 * LocalMessenger lets the test play the other side.
 */
#include "domain/contracts/integrations/entry_channels.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace vel;

namespace {
// Builds the string-to-string argument map of a channel call. Entries are appended as given, so a
// key listed twice would be in the map twice.
engine::EncodableValue map(std::initializer_list<std::pair<const char *, const char *>> entries) {
    engine::EncodableMap m;
    for (const auto &[k, v] : entries) m.emplace_back(engine::EncodableValue(k), engine::EncodableValue(v));
    return engine::EncodableValue(std::move(m));
}
} // namespace

TEST(ShortcutsService, AddsATaskOnlyWhenItHasAName) {
    engine::LocalMessenger messenger;
    ShortcutsService service;
    service.init(&messenger);
    std::vector<ShortcutTaskData> seen;
    auto sub = service.taskDataStream().listen([&](const ShortcutTaskData &d) { seen.push_back(d); });
    engine::MethodChannel shell(&messenger, QString::fromLatin1(ShortcutsService::kChannel));
    // Two of these five carry a usable name. The others have an empty name, no name, or no
    // arguments at all, and must be answered without an event.
    const engine::EncodableValue calls[] = {
            map({{"taskName", "Buy milk"}, {"listType", "today"}}),
            map({{"taskName", ""}}),
            map({{"listType", "today"}}),
            map({{"taskName", "Call Ann"}}),
            engine::EncodableValue(),
    };
    for (const auto &args : calls) {
        // Waiting for each answer before the next call keeps the events in the order of the table.
        auto call = shell.invokeMethod("addTaskFromShortcut", args);
        EXPECT_TRUE(test::waitFor(std::move(call)).isNull()) << "the shell is always answered with nothing";
    }
    // The name is valid here, so it is the unknown method that must keep the task from being
    // added.
    auto other = shell.invokeMethod("somethingElse", map({{"taskName", "x"}}));
    test::waitFor(std::move(other));
    test::pump(10);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (ShortcutTaskData{"Buy milk", "today"}));
    // A call without listType gets "unassembled".
    EXPECT_EQ(seen[1], (ShortcutTaskData{"Call Ann", "unassembled"}));
}

TEST(WidgetCompleteService, PassesTheUidOnAndIgnoresEmptyCalls) {
    engine::LocalMessenger messenger;
    WidgetCompleteService service;
    service.init(&messenger);
    QStringList seen;
    auto sub = service.taskDataStream().listen([&](const QString &uid) { seen << uid; });
    engine::MethodChannel tile(&messenger, QString::fromLatin1(WidgetCompleteService::kChannel));
    // Sent ahead of the real call and without arguments, so an event made from it would show up in
    // seen beside "T-1".
    tile.invokeMethodAndForget("completeTaskFromWidget");
    tile.invokeMethodAndForget("completeTaskFromWidget", engine::EncodableValue("T-1"));
    ASSERT_TRUE(test::waitUntil([&] { return !seen.isEmpty(); }));
    test::pump(10);
    EXPECT_EQ(seen, QStringList{"T-1"});
}

TEST(ShareExtensionService, APendingPayloadIsConsumedOnce) {
    ShareExtensionService service;
    EXPECT_EQ(service.consumePendingPayload(), std::nullopt);
    // A requeued payload can be consumed again, but just once: the second attempt finds nothing.
    service.requeuePayload({"hello", {}});
    EXPECT_EQ(service.consumePendingPayload(), (SharePayload{"hello", {}}));
    EXPECT_EQ(service.consumePendingPayload(), std::nullopt);
}

TEST(WidgetService, WithoutAHostHandlerClearingWritesTheTwoFallbackValues) {
    engine::LocalMessenger messenger;
    WidgetService service(&messenger);
    // With no handler on the channel the call still completes, with an empty result instead of an
    // error.
    EXPECT_EQ(test::waitFor(service.clearTaskListWidgetData()), std::nullopt) << "no host at all: nothing";

    // A host that only stores values.
    std::vector<std::pair<std::string, std::string>> writes;
    engine::MethodChannel host(&messenger, QString::fromLatin1(WidgetService::kChannel));
    host.setMethodCallHandler([&](const engine::MethodCall &call, std::shared_ptr<engine::MethodResult> r) {
        // Refusing the other methods makes the service's own clearing call fail, which leads it to
        // the two setValue writes.
        if (call.method != "setValue") return r->notImplemented();
        writes.emplace_back(call.arguments.find("key")->as<std::string>(),
                            call.arguments.find("value")->as<std::string>());
        // The answer names the key, so the test can tell whose reply the service returns: clearing
        // gives that of the second write, widget_tasks_type.
        r->success(engine::EncodableValue("stored " + writes.back().first));
    });
    EXPECT_EQ(test::waitFor(service.clearTaskListWidgetData()), QString("stored widget_tasks_type"));
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], (std::pair<std::string, std::string>{"widget_tasks", "[]"}));
    EXPECT_EQ(writes[1],
              (std::pair<std::string, std::string>{"widget_tasks_type", R"({"type":0,"uid":null,"name":"empty"})"}));
    EXPECT_EQ(test::waitFor(service.setValue("k", "v")), QString("stored k"));
}
