/*
 * Follows a deep link from the host to a listener in three parts. mapDeepLink turns a URL into an
 * event, or null when no rule gives one. DeepLinkService, once init has given it a source and a
 * callback, hands the raw link to the callback, maps it and holds the action until somebody
 * listens. ChannelDeepLinkSource fetches the launch link over one method channel and hears later
 * links over another, with a LocalMessenger joining both ends inside the test process.
 */
#include "domain/contracts/integrations/deep_link_service.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace vel;

namespace {
// The first digit of the third group is the version (4) and that of the fourth is the variant (a).
// UuidShapes changes one of these at a time to get its refused values.
const char *kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

// An unset launch stands for a start without a link. The tests call onLink by hand but do not
// assign it, so they must run init first.
struct FakeSource : DeepLinkSource {
    std::optional<QString> launch;
    QCoro::Task<std::optional<QString>> initialLink() override { co_return launch; }
};

QCoro::Task<> noCallback(QString) { co_return; }
} // namespace

// In the create-task rows, project needs both a name and a further segment: with Home alone the
// result falls back to 1. today counts when create-task is the first segment, so
// web/create-task/today also gives 1, while an extra segment after today changes nothing.
TEST(DeepLinkMapping, FollowsTheRulesInTheirOrder) {
    const QString u = QString::fromLatin1(kUuid);
    // The board rows take the segment after board and the last one: x/board/B1/y/C9 gives B1 and
    // C9, and with nothing after B1 the second part is empty. study needs start as well, in either
    // order. A project's tail is kept if it is a UUID and otherwise becomes empty. The last row
    // has no host, and its query and fragment do not affect the result.
    const struct {
        QString link;
        // Null means that the link must lead to no action at all.
        DeepLinkEventPtr expected;
    } cases[] = {
            {"vel://app", nullptr},
            {"vel://app/", nullptr},
            {"vel://app/create-voice-task", std::make_shared<DeepLinkCreateVoiceTask>()},
            {"vel://app/task/create-voice-task", std::make_shared<DeepLinkCreateVoiceTask>()},
            {"vel://app/create-task/project/Home/" + u, std::make_shared<DeepLinkCreateTask>(3, "Home", u)},
            {"vel://app/create-task/project/My%20Home/x", std::make_shared<DeepLinkCreateTask>(3, "My Home", "x")},
            {"vel://app/create-task/project/Home", std::make_shared<DeepLinkCreateTask>(1)},
            {"vel://app/create-task/today", std::make_shared<DeepLinkCreateTask>(2)},
            {"vel://app/create-task/today/extra", std::make_shared<DeepLinkCreateTask>(2)},
            {"vel://app/create-task/setting", std::make_shared<DeepLinkCreateTask>(4)},
            {"vel://app/create-task", std::make_shared<DeepLinkCreateTask>(1)},
            {"vel://app/web/create-task/today", std::make_shared<DeepLinkCreateTask>(1)},
            {"vel://app/task/" + u, std::make_shared<DeepLinkOpenTask>(u)},
            {"vel://app/tasks/" + u.toUpper(), std::make_shared<DeepLinkOpenTask>(u.toUpper())},
            {"vel://app/tasks/00000000-0000-0000-0000-000000000000",
             std::make_shared<DeepLinkOpenTask>("00000000-0000-0000-0000-000000000000")},
            {"vel://app/tasks/123", nullptr},
            {"vel://app/tasks/123/board/B1", nullptr}, // the board and project rules are not tried
            {"vel://app/task", nullptr},
            {"vel://app/board/B1/C7", std::make_shared<DeepLinkOpenBoard>("B1", "C7")},
            {"vel://app/board/B1", std::make_shared<DeepLinkOpenBoard>("B1", "")},
            {"vel://app/x/board/B1/y/C9", std::make_shared<DeepLinkOpenBoard>("B1", "C9")},
            {"vel://app/x/board", nullptr},
            {"vel://app/board", nullptr},
            {"vel://app/study/start", std::make_shared<DeepLinkOpenStudy>()},
            {"vel://app/start/x/study", std::make_shared<DeepLinkOpenStudy>()},
            {"vel://app/study", nullptr},
            {"vel://app/project/P1", std::make_shared<DeepLinkOpenProject>("P1", "")},
            {"vel://app/project/P1/" + u, std::make_shared<DeepLinkOpenProject>("P1", u)},
            {"vel://app/project/P1/notauuid", std::make_shared<DeepLinkOpenProject>("P1", "")},
            {"vel://app/project", nullptr},
            {"vel://app/other/thing", nullptr},
            {"vel:/create-task/today?x=1#y", std::make_shared<DeepLinkCreateTask>(2)},
    };
    for (const auto &c : cases) {
        const DeepLinkEventPtr got = mapDeepLink(QUrl(c.link));
        if (!c.expected) {
            EXPECT_EQ(got, nullptr) << c.link.toStdString();
        } else {
            // A fatal check, because the next line dereferences got. On failure the test ends here
            // and the remaining rows are not tried.
            ASSERT_NE(got, nullptr) << c.link.toStdString();
            // The events are compared by value. Comparing the pointers would fail for equal
            // events, since both sides are separate objects.
            EXPECT_TRUE(*got == *c.expected) << c.link.toStdString();
        }
    }
}

TEST(DeepLinkMapping, UuidShapes) {
    // The all-f value passes although f is not an ordinary version digit, and the mapping table
    // accepts the all-zero one in the same way. Both are special cases beside the version and
    // variant checks.
    EXPECT_TRUE(isValidDeepLinkUuid("ffffffff-ffff-ffff-ffff-ffffffffffff"));
    EXPECT_TRUE(isValidDeepLinkUuid("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"));
    EXPECT_FALSE(isValidDeepLinkUuid("0f8fad5b-d9cb-969f-a165-70867728950e")) << "version 9 is no version";
    EXPECT_FALSE(isValidDeepLinkUuid("0f8fad5b-d9cb-469f-c165-70867728950e")) << "variant c is not RFC 4122";
    // One digit short in the last group.
    EXPECT_FALSE(isValidDeepLinkUuid("0f8fad5b-d9cb-469f-a165-70867728950"));
}

TEST(DeepLinkService, TheLaunchActionIsHeldForLateListeners) {
    DeepLinkService service;
    auto source = std::make_shared<FakeSource>();
    source->launch = "vel://app/board/B1/C7";
    QStringList raw;
    test::waitFor(service.init(source, [&](QString link) -> QCoro::Task<> {
        // The callback sees the link as text, whether or not it maps to an action.
        raw << link;
        co_return;
    }));
    EXPECT_TRUE(service.hasPendingLaunchAction()) << "before any view listens";
    EXPECT_EQ(raw, QStringList{"vel://app/board/B1/C7"});

    std::vector<DeepLinkEventPtr> seen;
    auto sub = service.listen([&](const DeepLinkEventPtr &a) { seen.push_back(a); });
    // Delivery may need a turn of the event loop, so the test waits for the event instead of
    // reading seen at once.
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 1; }));
    EXPECT_TRUE(*seen[0] == DeepLinkOpenBoard("B1", "C7"));

    // Later links from the source, in their order; one without an action is only logged.
    source->onLink("vel://app/tasks/123");
    source->onLink("vel://app/study/start");
    source->onLink("vel://app/create-task/today");
    // Three events are the launch action, study and create-task; tasks/123 adds none.
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 3; }));
    EXPECT_TRUE(*seen[1] == DeepLinkOpenStudy());
    EXPECT_TRUE(*seen[2] == DeepLinkCreateTask(2));
    // Four links reached the callback: the launch link and the three later ones, including the one
    // without an action.
    EXPECT_EQ(raw.size(), 4);
    // Gives a surplus event time to arrive, so that the count below would catch it.
    test::pump(10);
    EXPECT_EQ(seen.size(), 3u);
}

TEST(DeepLinkService, AFailingCallbackDropsOnlyThatLinkAndDispatchBeforeInitFails) {
    DeepLinkService service;
    // dispatch has no callback to hand the link to before init, and reports that by throwing.
    EXPECT_THROW(test::waitFor(service.dispatch("vel://app/study/start")), std::exception);
    auto source = std::make_shared<FakeSource>();
    int calls = 0;
    test::waitFor(service.init(source, [&](QString) -> QCoro::Task<> {
        if (++calls == 1) throw std::runtime_error("callback failed");
        co_return;
    }));
    EXPECT_FALSE(service.hasPendingLaunchAction()) << "no launch link";
    source->onLink("vel://app/study/start"); // dropped: the callback failed
    source->onLink("vel://app/project/P1");
    // Nobody listens here, so a link that arrives after the start is held just as a launch link
    // would be.
    ASSERT_TRUE(test::waitUntil([&] { return service.hasPendingLaunchAction(); }));
    EXPECT_TRUE(*service.latestAction() == DeepLinkOpenProject("P1", ""));
    // The second init must fail even though the first one found no launch link.
    EXPECT_THROW(test::waitFor(service.init(source, noCallback)), std::exception) << "init runs once";
}

TEST(ChannelDeepLinkSource, AsksTheHostForTheLaunchLinkAndHearsLaterOnes) {
    engine::LocalMessenger messenger;
    {
        // This source is gone at the closing brace, before the host and the second source are set
        // up on the same messenger. The missing host has to give an empty result, not an
        // exception.
        ChannelDeepLinkSource noHost(&messenger);
        EXPECT_EQ(test::waitFor(noHost.initialLink()), std::nullopt) << "a host without deep links";
    }
    engine::MethodChannel host(&messenger, QString::fromLatin1(ChannelDeepLinkSource::kChannel));
    host.setMethodCallHandler([](const engine::MethodCall &call, std::shared_ptr<engine::MethodResult> r) {
        if (call.method == "getInitialLink") r->success(engine::EncodableValue("vel://app/study/start"));
        else r->notImplemented();
    });
    QStringList later;
    ChannelDeepLinkSource source(&messenger);
    // Set before the host sends anything, so that the later link has a receiver.
    source.onLink = [&](const QString &l) { later << l; };
    EXPECT_EQ(test::waitFor(source.initialLink()), QString("vel://app/study/start"));
    // The roles are reversed on this channel: the host calls and the source answers. No reply is
    // awaited, hence the waitUntil below.
    engine::MethodChannel(&messenger, QString::fromLatin1(ChannelDeepLinkSource::kStreamChannel))
            .invokeMethodAndForget("onLink", engine::EncodableValue("vel://app/board/B2"));
    EXPECT_TRUE(test::waitUntil([&] { return later == QStringList{"vel://app/board/B2"}; }));
}
