#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using engine::EncodableValue;
using engine::MethodCallError;

TEST(MethodChannel, AnswersSuccessErrorUnknownMethodAndUnknownChannelDistinctly) {
    engine::LocalMessenger messenger;
    engine::MethodChannel host(&messenger, QStringLiteral("velora/audio_input"));
    host.setMethodCallHandler([](const engine::MethodCall &call, std::shared_ptr<engine::MethodResult> result) {
        if (call.method == "getDefaultRecordingDeviceId") result->success(EncodableValue(std::string("mic-1")));
        else if (call.method == "fail") result->error("E_FAIL", "it failed");
        else if (call.method == "throws") throw std::runtime_error("handler threw");
        // anything else: left unanswered, which answers "not implemented"
    });
    engine::MethodChannel app(&messenger, QStringLiteral("velora/audio_input"));

    EXPECT_EQ(vel::test::waitFor(app.invokeMethod("getDefaultRecordingDeviceId")),
              EncodableValue(std::string("mic-1")));

    auto kindOf = [](engine::MethodChannel &ch, const std::string &method) {
        try {
            vel::test::waitFor(ch.invokeMethod(method));
        } catch (const MethodCallError &e) {
            return std::make_pair(e.kind, e.code);
        }
        return std::make_pair(MethodCallError::Kind::Failed, std::string("no error"));
    };
    EXPECT_EQ(kindOf(app, "fail"), std::make_pair(MethodCallError::Kind::Failed, std::string("E_FAIL")));
    EXPECT_EQ(kindOf(app, "throws"), std::make_pair(MethodCallError::Kind::Failed, std::string("error")));
    EXPECT_EQ(kindOf(app, "unknown").first, MethodCallError::Kind::NotImplemented);

    engine::MethodChannel nobody(&messenger, QStringLiteral("velora/nobody"));
    EXPECT_EQ(kindOf(nobody, "anything").first, MethodCallError::Kind::NoHandler);
}

TEST(LocalMessenger, DeliveryIsQueuedNeverReentrant) {
    engine::LocalMessenger messenger;
    std::vector<std::string> order;
    messenger.setMessageHandler(QStringLiteral("a"), [&](const std::string &m, engine::BinaryReply reply) {
        order.push_back("handle " + m);
        if (m == "first") messenger.send(QStringLiteral("a"), "second");
        order.push_back("end " + m);
        reply(std::string("ok"));
    });
    std::optional<std::string> got;
    messenger.send(QStringLiteral("a"), "first", [&](std::optional<std::string> r) { got = r; });
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(vel::test::waitUntil([&] { return got.has_value() && order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<std::string>{"handle first", "end first", "handle second", "end second"}));
}

TEST(PluginRegistrar, RegistersEachPluginOnceInOrder) {
    engine::LocalMessenger messenger;
    engine::PluginRegistrar registrar(&messenger);
    int calls = 0;
    registrar.registerPlugin(QStringLiteral("b"), [&](engine::PluginRegistrar &r) {
        ++calls;
        EXPECT_EQ(r.messenger(), &messenger);
    });
    registrar.registerPlugin(QStringLiteral("a"), [&](engine::PluginRegistrar &) { ++calls; });
    registrar.registerPlugin(QStringLiteral("b"), [&](engine::PluginRegistrar &) { ++calls; });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(registrar.registered(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
}
