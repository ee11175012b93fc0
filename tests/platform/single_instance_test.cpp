#include "platform/deep_links/single_instance.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QLocalServer>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <future>
#include <thread>
#include <gtest/gtest.h>

namespace {
// A socket path of its own in a private folder, as the runtime folder is.
QString uniqueKey() {
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vst-XXXXXX"));
    return folder.filePath(QUuid::createUuid().toString(QUuid::Id128).left(12));
}

// A later launch, on a thread of its own as it would be in its own process.
vel::SingleInstance::Role launchWith(const QString &key, const QStringList &links, int timeoutMs = 3000) {
    std::promise<vel::SingleInstance::Role> role;
    std::future<vel::SingleInstance::Role> result = role.get_future();
    std::thread thread([&] {
        vel::SingleInstance second(key);
        role.set_value(second.claim(links, timeoutMs));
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
        QLocalServer stale; // (the program's lock went with it)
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

TEST(HandOffNeverStartsASecondInstance, ALinkTooLongIsDroppedAndTheLaunchStillEnds) {
    const QString key = uniqueKey();
    vel::SingleInstance first(key);
    ASSERT_EQ(first.claim({}), vel::SingleInstance::Role::Primary);
    QList<QStringList> received;
    QObject::connect(&first, &vel::SingleInstance::linksReceived, [&](const QStringList &l) { received << l; });

    // 100 kB: past what one message of the socket may carry.
    const QString huge = QStringLiteral("vel://app/task/") + QString(100 * 1024, u'a');
    const QString task = QStringLiteral("vel://app/task/0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(vel::SingleInstance::boundedLinks({huge, task}), QStringList{task});
    EXPECT_EQ(launchWith(key, {huge}), vel::SingleInstance::Role::Secondary);
    EXPECT_EQ(launchWith(key, {huge, task}), vel::SingleInstance::Role::Secondary);
    ASSERT_TRUE(vel::test::waitUntil([&] { return received.size() == 2; }));
    EXPECT_TRUE(received[0].isEmpty());
    EXPECT_EQ(received[1], QStringList{task});
    // The running program still listens: the next launch hands over as well.
    EXPECT_EQ(launchWith(key, {task}), vel::SingleInstance::Role::Secondary);
}

TEST(HandOffNeverStartsASecondInstance, AProgramThatDoesNotReadMakesTheLaunchEnd) {
    const QString key = uniqueKey();
    // A running program (it holds the lock) whose loop is held: its socket takes connections
    // that nobody reads.
    QLockFile running(key + QStringLiteral(".lock"));
    ASSERT_TRUE(running.tryLock(0));
    QLocalServer unread;
    unread.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(unread.listen(key));
    EXPECT_EQ(launchWith(key, {QStringLiteral("vel://app/study/start")}, 300), vel::SingleInstance::Role::Refused);
    EXPECT_TRUE(QFileInfo::exists(key)) << "the running program's socket stays";
    EXPECT_EQ(launchWith(key, {QStringLiteral("vel://app/") + QString(40000, u'x')}, 300),
              vel::SingleInstance::Role::Refused);

    // Its socket is gone while it runs on (it stopped listening): still no second program.
    unread.close();
    EXPECT_EQ(launchWith(key, {}, 300), vel::SingleInstance::Role::Refused);
    EXPECT_FALSE(QFileInfo::exists(key)) << "nobody listens in its place";
}

TEST(HandOffNeverStartsASecondInstance, TheLockOfAKilledProgramIsTakenOver) {
    const QString key = uniqueKey();
    // What a killed program leaves: its lock, naming a process that is gone, and its socket.
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    {
        QFile lock(key + QStringLiteral(".lock"));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(deadPid) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n' +
                   QHostInfo::localHostName().toUtf8() + '\n');
    }
    {
        QFile socket(key);
        ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    }
    vel::SingleInstance next(key);
    EXPECT_EQ(next.claim({}, 300), vel::SingleInstance::Role::Primary);
    EXPECT_EQ(launchWith(key, {}), vel::SingleInstance::Role::Secondary);
}
