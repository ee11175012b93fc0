/*
 * Checks how a task's messages and files are read as one discussion, over a real database file.
 * The fixture writes rows straight into the tables with SQL and reads them back through the
 * history and preview services, which are given the same database object. Creation times come from
 * the entry number, so a test sets the order of entries by the numbers it passes, and two entries
 * with the same number tie. The last test holds the database thread inside a read and expects the
 * other reads to finish meanwhile.
 */
#include "task_db_fixture.h"

#include "data/services/chat_history_service/chat_history_service_impl.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"

#include <future>

#include <QFile>

using namespace vel;
using namespace vel::test;

namespace {

class ChatHistory : public ::testing::Test {
protected:
    void SetUp() override { file.open(); }
    // Entry k of the discussion is created k minutes after 08:00 on 05.03.2024.
    void message(int k, const char *task = "T", int type = 0, int deleted = 0) {
        // The number is padded to three digits, giving M007 for 7, so that uids sort as text in
        // the order of their numbers.
        file.exec(
                QStringLiteral(
                        "INSERT INTO Task_messages (uid, taskUid, creatorEmail, message, createdDate, type, isDeleted) "
                        "VALUES (?, ?, 'me@x.ru', 'hi', ?, ?, ?)"),
                {QStringLiteral("M%1").arg(k, 3, 10, QLatin1Char('0')), QString::fromLatin1(task), created(k), type,
                 deleted});
    }
    void attach(int k, const QString &name,
                const QString &fileUid = QStringLiteral("0b6c7f3e-1111-4a5b-9c1d-000000000001")) {
        file.exec(QStringLiteral(
                          "INSERT INTO Task_files (uid, taskUid, fileUid, fileName, creatorEmail, createdDate) VALUES "
                          "(?, 'T', ?, ?, 'me@x.ru', ?)"),
                  {QStringLiteral("F%1").arg(k, 3, 10, QLatin1Char('0')), fileUid, name, created(k)});
    }
    // Entry 30 gets 05.03.2024 08:30:00.
    static QString created(int k) {
        return QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC).addSecs(60 * k).toString("dd.MM.yyyy HH:mm:ss");
    }
    static QStringList uids(const ChatPage &p) {
        QStringList out;
        for (const MessageElement &m : p.items) out << m.uid;
        return out;
    }
    ChatPage page(std::optional<ChatCursor> cursor, ChatHistoryOrder order, bool media = false) {
        return vel::test::waitFor(history.page(false, "T", cursor, media, order));
    }

    // The order of these members matters: both services take file.db and preview also takes
    // history, so those must be built first. All of this happens before SetUp opens the file.
    TaskDb file;
    ChatHistoryServiceImpl history{file.db};
    TaskDiscussionPreviewServiceImpl preview{file.db, history};
};

TEST_F(ChatHistory, PagesFollowTheCursorBothWays) {
    for (int k = 0; k < 30; ++k) message(k);
    const ChatPage only = page(std::nullopt, ChatHistoryOrder::oldestFirst);
    EXPECT_EQ(only.items.size(), 30);
    EXPECT_FALSE(only.nextCursor);

    // F030 is the 31st entry of T and starts a second page; M031 belongs to another task and must
    // appear on no page.
    attach(30, "photo.JPG");
    message(31, "OTHER");
    const ChatPage first = page(std::nullopt, ChatHistoryOrder::oldestFirst);
    ASSERT_TRUE(first.nextCursor);
    EXPECT_EQ(first.items.size(), 30);
    EXPECT_EQ(uids(page(first.nextCursor, ChatHistoryOrder::oldestFirst)), QStringList{"F030"});

    const ChatPage newest = page(std::nullopt, ChatHistoryOrder::newestFirst);
    EXPECT_EQ(newest.items.front().uid, "M001"); // the 30 newest, listed oldest first
    EXPECT_EQ(newest.items.back().uid, "F030");
    ASSERT_TRUE(newest.nextCursor);
    // The cursor names the oldest entry shown, and the next page goes back from it, which leaves
    // M000.
    EXPECT_EQ(newest.nextCursor->uid, "M001");
    EXPECT_EQ(uids(page(newest.nextCursor, ChatHistoryOrder::newestFirst)), QStringList{"M000"});

    EXPECT_EQ(uids(page(std::nullopt, ChatHistoryOrder::oldestFirst, true)), QStringList{"F030"});
}

TEST_F(ChatHistory, TombstonedFilesAreNeverSeenAndLatestSkipsDeletedMessages) {
    EXPECT_FALSE(vel::test::waitFor(preview.latest("T", false)));
    message(0);
    message(1, "T", 0, 1); // deleted
    message(2, "T", 3);    // a service message
    attach(3, "gone.png", QStringLiteral("0b6c7f3e-1111-4a5b-9c1d-000000000002"));
    file.exec(QStringLiteral("INSERT INTO Task_file_rem (uid) VALUES ('F003')"));
    attach(0, "clip.mp4");
    const QString folder = file.db.databasePath() + "/0b6c7f3e-1111-4a5b-9c1d-000000000001";
    QDir().mkpath(folder);
    QFile(folder + "/clip.mp4").open(QIODevice::WriteOnly);

    // Four entries count: M000, the deleted M001, the service message M002 and F000. F003 is out
    // because of its row in Task_file_rem.
    EXPECT_EQ(vel::test::waitFor(preview.count("T", false)), 4);
    // The latest entry passes over M001 and M002, though both are newer than M000.
    const auto latest = vel::test::waitFor(preview.latest("T", false));
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->uid, "M000"); // equal times: the larger uid is the later entry
    EXPECT_EQ(vel::test::waitFor(history.countMedia(false, "T")), 1);
    EXPECT_EQ(vel::test::waitFor(history.byIds({"F003", "F000"}, false, "T")).size(), 1);
    EXPECT_TRUE(vel::test::waitFor(history.byIds({}, false, "T")).isEmpty());
}

// An opened task and its discussion are read while the database thread is busy with a long read
// (the refreshes a change sets off): they do not wait behind it.
TEST_F(ChatHistory, AnOpenedTaskAndItsDiscussionAreReadWhileTheDatabaseThreadIsBusy) {
    file.insert({TaskRow{"T", "", "opened"}});
    for (int k = 0; k < 3; ++k) message(k);
    ASSERT_TRUE(file.db.readingThread());
    // Opened when the test ends at the latest, so that a failed check never leaves the thread held.
    struct Release {
        std::promise<void> promise;
        bool done = false;
        // A second set_value on one promise throws, and from the destructor that would end the
        // program, so the flag lets only the first call through.
        void open() {
            if (!std::exchange(done, true)) promise.set_value();
        }
        ~Release() { open(); }
    } release;
    std::shared_future<void> released = release.promise.get_future().share();
    std::atomic<bool> holding{false};
    auto held = file.db.read([&](sqlite::Connection &) {
        holding = true;
        released.wait();
    });
    // Going on before the lambda runs would let the reads below finish on an idle thread and prove
    // nothing.
    ASSERT_TRUE(vel::test::waitUntil([&] { return holding.load(); }));

    TaskPropertiesServiceImpl properties{file.db};
    const std::optional<TaskElement> task = vel::test::waitFor(properties.getTask("T", kMe));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->name, "opened");
    EXPECT_EQ(uids(page(std::nullopt, ChatHistoryOrder::oldestFirst)), (QStringList{"M000", "M001", "M002"}));
    EXPECT_EQ(vel::test::waitFor(properties.getMessages(0, 3, "T")).size(), 3);
    ASSERT_TRUE(vel::test::waitFor(preview.latest("T", false)));
    EXPECT_TRUE(holding.load());
    // The thread must be let go before waiting for held, or the wait would never end.
    release.open();
    vel::test::waitFor(std::move(held));
}

} // namespace
