#include "platform/deep_links/single_instance.h"
#include "support/wait.h"

#include <QFile>
#include <QLocalServer>
#include <QUuid>
#include <future>
#include <thread>
#include <gtest/gtest.h>

namespace {
QString uniqueKey() { return QStringLiteral("velora-test-") + QUuid::createUuid().toString(QUuid::Id128).left(12); }

// A later launch, on a thread of its own as it would be in its own process.
vel::SingleInstance::Role launchWith(const QString &key, const QStringList &links) {
    std::promise<vel::SingleInstance::Role> role;
    std::future<vel::SingleInstance::Role> result = role.get_future();
    std::thread thread([&] {
        vel::SingleInstance second(key);
        role.set_value(second.claim(links, 3000));
    });
    vel::test::waitUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
    thread.join();
    return result.get();
}
} // namespace

TEST(SingleInstance, ALaterLaunchHandsItsLinksToTheFirst) {
    const QString key = uniqueKey();
    vel::SingleInstance first(key);
    ASSERT_EQ(first.claim({}), vel::SingleInstance::Role::Primary);
    QList<QStringList> received;
    QObject::connect(&first, &vel::SingleInstance::linksReceived, [&](const QStringList &l) { received << l; });

    EXPECT_EQ(launchWith(key, {"vel://app/task/0f8fad5b-d9cb-469f-a165-70867728950e"}),
              vel::SingleInstance::Role::Secondary);
    EXPECT_EQ(launchWith(key, {}), vel::SingleInstance::Role::Secondary) << "a launch without a link still ends";
    ASSERT_TRUE(vel::test::waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[0], QStringList{"vel://app/task/0f8fad5b-d9cb-469f-a165-70867728950e"});
    EXPECT_TRUE(received[1].isEmpty());
}

TEST(SingleInstance, ASocketLeftBehindIsTakenOver) {
    const QString key = uniqueKey();
    {
        // A server that goes away without removing its socket file leaves the name taken.
        QLocalServer stale;
        stale.setSocketOptions(QLocalServer::UserAccessOption);
        ASSERT_TRUE(stale.listen(key));
        const QString file = stale.fullServerName();
        stale.close();
        QFile f(file);
        if (!QFile::exists(file)) { // Qt removed it on close: leave a plain file in its place
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.close();
        }
    }
    vel::SingleInstance next(key);
    EXPECT_EQ(next.claim({}), vel::SingleInstance::Role::Primary);
    EXPECT_EQ(launchWith(key, {}), vel::SingleInstance::Role::Secondary);
}

TEST(DeepLinksFromArguments, KeepsOnlyOurScheme) {
    EXPECT_EQ(vel::deepLinksFromArguments(
                      {"--verbose", "vel://app/board/B1", "https://example.com", "VEL:/study/start", "vel"}),
              (QStringList{"vel://app/board/B1", "VEL:/study/start"}));
}

TEST(DeepLinksFromArguments, LinksWithLiteralBracesAreKept) {
    const QString planning = QStringLiteral("vel://planning?{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}");
    const QString card = QStringLiteral("vel://card?{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d}");
    EXPECT_EQ(vel::deepLinksFromArguments({planning, card, "velx://planning?{1}", "http://x/?{1}", "{vel://a}"}),
              (QStringList{planning, card}));
}

TEST(SingleInstance, ALinkWithLiteralBracesReachesTheFirstLaunch) {
    const QString key = uniqueKey();
    vel::SingleInstance first(key);
    ASSERT_EQ(first.claim({}), vel::SingleInstance::Role::Primary);
    QList<QStringList> received;
    QObject::connect(&first, &vel::SingleInstance::linksReceived, [&](const QStringList &l) { received << l; });
    const QString link = QStringLiteral("vel://planning?{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}");
    // As the program does on a second launch: the links among its arguments, then the hand-over.
    EXPECT_EQ(launchWith(key, vel::deepLinksFromArguments({"velora_app", link})), vel::SingleInstance::Role::Secondary);
    ASSERT_TRUE(vel::test::waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], QStringList{link});
}
