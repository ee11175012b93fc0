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
