/*
 * Drives the discussion service against a real database file and checks the rows it leaves behind.
 * Tests put task, message and file rows in with plain SQL, call the service, wait for its future,
 * then compare columns read back from the tables with what the service returned. Two rules run
 * through the cases: a new message or file also edits its task, and edits that must reach the
 * server set the row's usn to 0. The user who is writing comes from the fixture's login, which a
 * test may change between calls.
 */
#include "task_db_fixture.h"

#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "sqlite/sqlite_error.h"

#include <QFile>

using namespace vel;
using namespace vel::test;

namespace {

// The discussion of one open task: messages, files, reactions and transcripts, on a real file.
class TaskDiscussion : public ::testing::Test {
protected:
    // Only the boss gets a user row, so names of other authors come back empty. The database has
    // to be open before this insert.
    void SetUp() override {
        file.open();
        file.exec(QStringLiteral("INSERT INTO Users (uid, login, title) VALUES ('U1', ?, 'Boss')"), {kBoss});
    }
    // The columns argument is an SQL expression, not just a name, so one call can compare several
    // columns joined as "1/0/1". In SQL a NULL operand makes the whole joined text NULL, which
    // then reads as "<null>"; wrap a column in ifnull where NULL is a legal value.
    QString value(const QString &table, const char *columns, const QString &uid) {
        return file.db.database()
                .scalar(QStringLiteral("SELECT %1 FROM %2 WHERE uid = ?").arg(QLatin1String(columns), table), {uid})
                .textOr(QStringLiteral("<null>"));
    }
    QString task(const char *columns, const char *uid = "T") {
        return value(QStringLiteral("Tasks"), columns, QString::fromLatin1(uid));
    }
    // Carries nothing but the uid. A status change seen after passing it therefore rests on the
    // customer, performer and status stored in the database, not on the caller's element.
    static TaskElement element(const char *uid) {
        TaskElement e;
        e.uid = QString::fromLatin1(uid);
        return e;
    }
    // The message belongs to task T, and its creation and modification times are equal. The author
    // defaults to kMe whatever the fixture's login is.
    static TaskMessage message(const char *uid, const char *created, const QString &author = kMe) {
        TaskMessage m;
        m.uid = QString::fromLatin1(uid);
        m.taskUid = QStringLiteral("T");
        m.creatorEmail = author;
        m.message = QStringLiteral("text of ") + m.uid;
        m.createdDate = m.modifyDate = wall(created);
        return m;
    }
    // The uid names the attachment row, while fileUid names the stored file and its folder on
    // disk; several attachments may share one fileUid.
    static TaskFile attachment(const char *uid, const char *created, const QString &fileUid, const char *name) {
        TaskFile f;
        f.uid = QString::fromLatin1(uid);
        f.taskUid = QStringLiteral("T");
        f.fileUid = fileUid;
        f.fileName = QString::fromLatin1(name);
        f.creatorEmail = kBoss;
        f.createdDate = wall(created);
        f.fileSize = 10;
        return f;
    }
    static QStringList uids(const QList<MessageElement> &list) {
        QStringList out;
        for (const MessageElement &m : list) out << m.uid;
        return out;
    }

    // Members are built in this order and destroyed in reverse: the fixed clock is in place before
    // the service exists, and the service goes away before the database it works on.
    FixedNow now;
    TaskDb file;
    QString login = kMe;
    // The callback reads the member when it is called, so assigning login redirects the next
    // service call to another user.
    TaskPropertiesServiceImpl service{file.db, [this] { return login; }};
};

// The status moves to 9 only when the writer is the customer, someone else is the performer and
// the status is 5 or 8. The writer is the login, not the message's creatorEmail: in the last case
// the message names kMe, the customer, yet kJan is logged in and the status stays 5.
TEST_F(TaskDiscussion, ACustomersAnswerSendsAWaitingTaskBackForRevision) {
    struct Case {
        int status;
        QString customer, performer, writer;
        int statusAfter;
    } cases[] = {
            {5, kMe, kJan, kMe, 9},  // ready for approval, the customer answers
            {8, kMe, kJan, kMe, 9},  // rejected, the customer answers
            {5, kBoss, kMe, kMe, 5}, // the performer answers
            {8, kMe, kMe, kMe, 8},   // the customer is also the performer
            {0, kMe, kJan, kMe, 0},  // an open task
            {5, kMe, kJan, kJan, 5}, // someone else writes
    };
    int n = 0;
    for (const Case &c : cases) {
        // Each case stores its task under the same uid T, so the previous one must go first.
        // Messages stay, which is why their uids come from the counter.
        file.exec(QStringLiteral("DELETE FROM Tasks"));
        file.insert({{.uid = "T", .status = c.status, .customer = c.customer, .performer = c.performer}});
        // Sets the opposite of what the send must produce, so 1, 7 and 0 turning into 0, 0 and 1
        // proves that the columns were written.
        file.exec(QStringLiteral("UPDATE Tasks SET isPerformerReaded = 1, usn = 7, needSendObject = 0"));
        login = c.writer;
        const TaskMessage m = message(QString::number(++n).toLatin1().constData(), "01.03.2024 09:00:00");
        EXPECT_GT(vel::test::waitFor(service.sendTextMessage(m, element("T"))), 0);
        // The status version rises to 1 only in the cases where the status changes; an untouched
        // one may be NULL and counts as 0.
        EXPECT_EQ(task("status || '/' || ifnull(statusUsn, 0)"),
                  QStringLiteral("%1/%2").arg(c.statusAfter).arg(c.statusAfter != c.status ? 1 : 0))
                << "case " << n;
        // These marks change in every case, including those where the status stays.
        EXPECT_EQ(task("isPerformerReaded || '/' || isPerformerReadedUsn || '/' || usn || '/' || needSendObject"),
                  "0/1/0/1")
                << "case " << n;
        // The row is stored exactly as the caller built it.
        const DbRows stored =
                file.db.database().query(QStringLiteral("SELECT * FROM Task_messages WHERE uid = ?"), {m.uid});
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(TaskMessage::fromMap(stored.front()), m) << "case " << n;
    }
}

// Moves a fault one statement further each round until the call gets through. Rounds that fail
// must leave the task at 5/0/0 and no file row, which also lets the next round reuse uid F.
TEST_F(TaskDiscussion, AFailedStepStoresNeitherTheTaskEditNorTheRow) {
    file.insert({{.uid = "T", .status = 5, .customer = kMe, .performer = kJan}});
    file.exec(QStringLiteral("UPDATE Tasks SET needSendObject = 0"));
    // No such task: nothing is written.
    EXPECT_THROW(vel::test::waitFor(
                         service.addNewTaskFile(attachment("F", "01.03.2024 09:00:00", "X", "a.txt"), element("NONE"))),
                 std::exception);
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT count(*) FROM Task_files")), 0);
    // The insert fails after the task edit: the edit is undone with it.
    for (int n = 1; n <= 20; ++n) {
        {
            // The fault ends before the checks below read the file.
            sqlite::ScopedFault fault(n);
            // Whether the call throws is not checked here; the stored rows decide the outcome.
            try {
                vel::test::waitFor(
                        service.addNewTaskFile(attachment("F", "01.03.2024 09:00:00", "X", "a.txt"), element("T")));
            } catch (const std::exception &) {}
        }
        // A stored row means the fault now lies past the statements the call needs. If 20 rounds
        // are not enough, the assertion after the loop fails.
        if (file.scalar(QStringLiteral("SELECT count(*) FROM Task_files")) == 1) break;
        EXPECT_EQ(task("status || '/' || isPerformerReadedUsn || '/' || needSendObject"), "5/0/0") << "statement " << n;
    }
    ASSERT_EQ(file.scalar(QStringLiteral("SELECT count(*) FROM Task_files")), 1);
    // The login is the customer although the file's creatorEmail is the boss, so 5 becomes 9 here
    // too.
    EXPECT_EQ(task("status || '/' || isPerformerReadedUsn || '/' || needSendObject"), "9/1/1");
}

// Rows go in out of date order, so the expected m1, f1, m2, f3 (1, 2, 3 and 5 March) can only come
// from sorting.
TEST_F(TaskDiscussion, TheDiscussionListsMessagesAndLiveFilesOldestFirst) {
    const QString fileUid = QStringLiteral("0A1B2C3D-0000-4000-8000-000000000001");
    file.insert({{.uid = "T"}, {.uid = "OTHER"}});
    for (const TaskMessage &m : {message("m2", "03.03.2024 10:00:00", kBoss), message("m1", "01.03.2024 10:00:00")})
        file.db.database().execute(sql::insertSql(TaskMessage::tableName, m.toMap()), sql::rowParams(m.toMap()));
    for (const TaskFile &f : {attachment("f1", "02.03.2024 10:00:00", fileUid, "plan.pdf"),
                              attachment("f2", "04.03.2024 10:00:00", fileUid, "gone.pdf"),
                              attachment("f3", "05.03.2024 10:00:00", fileUid, "absent.pdf")})
        file.db.database().execute(sql::insertSql(TaskFile::tableName, f.toMap()), sql::rowParams(f.toMap()));
    // Older than the other rows, it would head the list if the task filter were lost.
    file.exec(QStringLiteral("INSERT INTO Task_messages (uid, taskUid, creatorEmail, createdDate) VALUES ('elsewhere', "
                             "'OTHER', 'x', '01.01.2024 10:00:00')"));
    file.exec(QStringLiteral("INSERT INTO Task_file_rem (uid) VALUES ('f2')")); // still present, but deleted
    QDir().mkpath(file.dir + QLatin1Char('/') + fileUid);
    // The file is empty although its row says 10 bytes: being there is enough to count as
    // downloaded. f3 shares the folder but not the name, so the folder alone does not count.
    QFile local(file.dir + QLatin1Char('/') + fileUid + QStringLiteral("/plan.pdf"));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.close();

    // A message is only marked: its row stays with isDeleted set, unlike a file's, which is
    // removed below.
    vel::test::waitFor(service.deleteMessage(MessageElement{.isFile = false, .uid = QStringLiteral("m2")}));
    EXPECT_EQ(value(QStringLiteral("Task_messages"), "isDeleted || '/' || isDeletedUsn || '/' || usn", "m2"), "1/1/0");

    const QList<MessageElement> all = vel::test::waitFor(service.getMessages(1, 1, QStringLiteral("T")));
    EXPECT_EQ(uids(all), (QStringList{"m1", "f1", "m2", "f3"}));
    ASSERT_EQ(all.size(), 4);
    EXPECT_FALSE(all[0].isFile);
    EXPECT_EQ(all[0].creatorName, ""); // no user row for the author
    EXPECT_EQ(all[1].creatorName, "Boss");
    EXPECT_TRUE(all[1].isFile);
    EXPECT_EQ(all[1].downloaded, true);
    EXPECT_EQ(all[1].path, file.dir + QLatin1Char('/') + fileUid + QStringLiteral("/plan.pdf"));
    EXPECT_EQ(all[2].deleted, true); // a deleted message stays listed, marked
    EXPECT_EQ(all[3].downloaded, false);

    // The first flag asks for files and the second for messages; with both at 0 the list is empty.
    EXPECT_EQ(uids(vel::test::waitFor(service.getMessages(0, 1, QStringLiteral("T")))), (QStringList{"m1", "m2"}));
    EXPECT_EQ(uids(vel::test::waitFor(service.getMessages(1, 0, QStringLiteral("T")))), (QStringList{"f1", "f3"}));
    EXPECT_TRUE(vel::test::waitFor(service.getMessages(0, 0, QStringLiteral("T"))).isEmpty());

    // Deleting a file takes its row and leaves its tombstone.
    vel::test::waitFor(service.deleteFile(all[1]));
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT count(*) FROM Task_files WHERE uid = 'f1'")), 0);
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT count(*) FROM Task_file_rem WHERE uid = 'f1'")), 1);
    EXPECT_EQ(uids(vel::test::waitFor(service.getMessages(1, 0, QStringLiteral("T")))), (QStringList{"f3"}));
}

// Two edits start from a NULL version, which counts as 0, and end at 2. The edit object holds only
// the uid and text, so the surviving createdDate shows that the other columns are not overwritten.
TEST_F(TaskDiscussion, EditedTextRaisesItsVersionFromTheStoredOne) {
    file.insert({{.uid = "T"}});
    TaskMessage m = message("M", "01.03.2024 10:00:00");
    m.usn = 12;
    file.db.database().execute(sql::insertSql(TaskMessage::tableName, m.toMap()), sql::rowParams(m.toMap()));
    file.exec(QStringLiteral("UPDATE Task_messages SET messageUsn = NULL"));

    TaskMessage edit;
    edit.uid = QStringLiteral("M");
    edit.message = QStringLiteral("first");
    auto first = service.updateTextMessage(edit);
    edit.message = QStringLiteral("second");
    // A version worked out from a value read before the first edit landed would end at 1 instead
    // of 2.
    auto second = service.updateTextMessage(edit); // issued before the first one has landed
    EXPECT_EQ(vel::test::waitFor(std::move(first)), 1);
    EXPECT_EQ(vel::test::waitFor(std::move(second)), 1);
    EXPECT_EQ(value(QStringLiteral("Task_messages"), "message || '/' || messageUsn || '/' || usn || '/' || createdDate",
                    "M"),
              "second/2/0/01.03.2024 10:00:00");

    edit.uid = QStringLiteral("NONE");
    // Caught by hand because the text of the error, with the missing uid in it, is checked as
    // well.
    try {
        vel::test::waitFor(service.updateTextMessage(edit));
        ADD_FAILURE() << "a missing message was edited";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("No model found with UID: NONE"))) << e.what();
    }
}

TEST_F(TaskDiscussion, ReactionsAndTranscripts) {
    file.insert({{.uid = "T"}});
    const TaskMessage m = message("M", "01.03.2024 10:00:00");
    const TaskFile f = attachment("F", "01.03.2024 11:00:00", QStringLiteral("FU"), "voice.ogg");
    file.db.database().execute(sql::insertSql(TaskMessage::tableName, m.toMap()), sql::rowParams(m.toMap()));
    file.db.database().execute(sql::insertSql(TaskFile::tableName, f.toMap()), sql::rowParams(f.toMap()));
    // Non-zero usn and cleared flags make the resets below visible.
    file.exec(QStringLiteral("UPDATE Task_messages SET usn = 5, needSendObject = 0"));
    file.exec(QStringLiteral("UPDATE Task_files SET usn = 5, needSendObject = 0, audioTextUnwrapped = 0"));

    const EmojiData likes{{{QStringLiteral("👍"), kBoss}, {QStringLiteral("🔥"), kMe}}};
    // The flag picks the table: true updates a message, false a file.
    EXPECT_EQ(vel::test::waitFor(service.updateEmojiData(likes, true, QStringLiteral("M"))), 1);
    EXPECT_EQ(vel::test::waitFor(
                      service.updateEmojiData(EmojiData{{{QStringLiteral("✅"), kMe}}}, false, QStringLiteral("F"))),
              1);
    EXPECT_EQ(value(QStringLiteral("Task_messages"), "emotionsUsn || '/' || usn || '/' || needSendObject", "M"),
              "1/0/1");
    // Compared as exact text, so the key names, their order and the lack of spaces are all fixed
    // here.
    EXPECT_EQ(value(QStringLiteral("Task_files"), "emotions", QStringLiteral("F")),
              QStringLiteral(R"({"emoticons":[{"emo":"✅","author":"me@x.ru"}]})"));

    // A transcript is local: it is shown expanded and nothing is sent.
    EXPECT_EQ(vel::test::waitFor(service.updateTaskAudioText(QStringLiteral("hello"), QStringLiteral("F"))), 1);
    EXPECT_EQ(value(QStringLiteral("Task_files"), "audioText || '/' || audioTextUnwrapped || '/' || usn", "F"),
              "hello/1/0");
    // Puts usn back to 5 to show that folding the transcript leaves it alone, giving 0/5.
    file.exec(QStringLiteral("UPDATE Task_files SET usn = 5"));
    EXPECT_EQ(vel::test::waitFor(service.updateTaskAudioTextUnwrapped(false, QStringLiteral("F"))), 1);
    EXPECT_EQ(value(QStringLiteral("Task_files"), "audioTextUnwrapped || '/' || usn", "F"), "0/5");

    QList<MessageElement> all = vel::test::waitFor(service.getMessages(1, 1, QStringLiteral("T")));
    ASSERT_EQ(all.size(), 2);
    // The reactions survive the trip through stored JSON, in order and with their authors.
    EXPECT_EQ(all[0].emojiData, likes);
    EXPECT_EQ(all[1].audioText, "hello");
    // Reactions that are not JSON read as none.
    file.exec(QStringLiteral("UPDATE Task_messages SET emotions = '{not json'"));
    all = vel::test::waitFor(service.getMessages(0, 1, QStringLiteral("T")));
    ASSERT_EQ(all.size(), 1);
    EXPECT_TRUE(all[0].emojiData.emoticons.empty());

    // A failing write answers 0 instead of throwing.
    {
        // The second argument keeps the fault on after the first failing statement, so both calls
        // below meet it.
        sqlite::ScopedFault fault(1, true);
        EXPECT_EQ(vel::test::waitFor(service.updateEmojiData(likes, false, QStringLiteral("F"))), 0);
        EXPECT_EQ(vel::test::waitFor(service.updateTaskAudioText(QStringLiteral("x"), QStringLiteral("F"))), 0);
    }

    // Files is keyed by the file's own uid, FU, not by the attachment's uid F.
    EXPECT_GT(vel::test::waitFor(service.addNewFile(FileModel{QStringLiteral("FU"), 0})), 0);
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT count(*) FROM Files WHERE uid = 'FU' AND usn = 0")), 1);
}

} // namespace
