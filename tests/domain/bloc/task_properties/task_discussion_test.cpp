// The discussion of an open task on a real database file: its paged history, messages and their
// edits, deletions, files and voice messages, uploads, reactions and transcripts.
#include "../add_task/add_task_fixture.h"

#include "data/services/chat_history_service/chat_history_service_impl.h"
#include "domain/bloc/task_properties/task_properties_bloc.h"
#include "support/db_settle.h"

using namespace vel;
using namespace vel::test;

namespace {

// With answer set, the transcription returns it; without one it throws a NetworkError. The
// co_return makes the function a coroutine, so the exception is kept in the returned task and
// reaches the handler at its co_await, as a failed request would.
class FakeTranscriber final : public TrunscribeMessageService {
public:
    std::optional<QString> answer; // none: the transcription fails
    QCoro::Task<QString> transcribeMessage(MessageElement) override {
        if (!answer) throw NetworkError(NetworkError::Kind::Unknown, QStringLiteral("no route"));
        co_return *answer;
    }
};

class TaskDiscussionTest : public AddTaskFixture {
protected:
    // The base set-up runs first, since the rows go into the file it provides. MINE and EMPTY name
    // neither customer nor performer and so take the defaults of TaskRow; READY and TOME each
    // replace one side, which decides whether the user is the creator or the performer of a task
    // in status 5.
    void SetUp() override {
        AddTaskFixture::SetUp();
        file.insert({TaskRow{.uid = "MINE", .name = "Mine"}, TaskRow{.uid = "EMPTY", .name = "Quiet"},
                     // Created by the user for Jan, waiting for the user's approval.
                     TaskRow{.uid = "READY", .name = "Ready", .status = 5, .performer = kJan},
                     // Given to the user by the boss, waiting for the boss's approval.
                     TaskRow{.uid = "TOME", .name = "To me", .status = 5, .customer = kBoss}});
    }
    // The holder works with services that belong to the fixture, so it is closed and destroyed
    // before the base class tears its part down. The null check covers a test that ends before its
    // first open.
    void TearDown() override {
        if (holder) vel::test::closeAndIdle(*holder);
        holder.reset();
        AddTaskFixture::TearDown();
    }
    // Entry k of a discussion is written k minutes after 08:00 on 05.03.2024.
    static QString created(int k) {
        // For example, k = 35 gives "05.03.2024 08:35:00". A larger k is a newer entry, whether it
        // is a message or a file, because message and attach share this clock.
        return QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC).addSecs(60 * k).toString("dd.MM.yyyy HH:mm:ss");
    }
    // The uid is M and k padded to two digits, so k = 1 gives M01. The text is a markdown check
    // box, which lets the check-box events act on any message made here; without emotions the
    // column gets a null string and the message has no reactions.
    void message(int k, const QString &author = kMe, const QString &emotions = {}, const char *task = "MINE") {
        file.exec(QStringLiteral("INSERT INTO Task_messages (uid, taskUid, creatorEmail, message, createdDate, "
                                 "isDeleted, emotions) VALUES (?, ?, ?, ?, ?, 0, ?)"),
                  {QStringLiteral("M%1").arg(k, 2, 10, QLatin1Char('0')), QString::fromLatin1(task), author,
                   QStringLiteral("- [ ] item %1").arg(k), created(k), emotions});
    }
    // Files are numbered like messages but with F, so attach(3) makes F03, and they go to MINE.
    // All of them share one fileUid, so the tests tell them apart by uid alone.
    void attach(int k, const QString &author = kMe) {
        file.exec(QStringLiteral("INSERT INTO Task_files (uid, taskUid, fileUid, fileName, creatorEmail, createdDate) "
                                 "VALUES (?, 'MINE', '0b6c7f3e-1111-4a5b-9c1d-000000000001', 'a.png', ?, ?)"),
                  {QStringLiteral("F%1").arg(k, 2, 10, QLatin1Char('0')), author, created(k)});
    }
    // Rows a test needs in the task must be inserted before this call, because the task is read
    // here. A holder from an earlier call is closed and replaced, which ends the life of the
    // reference that call returned. The states are cleared before listening, so they hold just
    // what the new holder emits.
    TaskPropertiesBloc &open(const QString &uid) {
        if (holder) vel::test::closeAndIdle(*holder);
        auto task = vel::test::waitFor(signedIn.getTask(uid, kMe));
        TaskPropertiesBlocServices services{achievements, sync, *tasks, signedIn, planner, user};
        services.chatHistory = &history;
        services.transcribe = &transcriber;
        holder = std::make_unique<TaskPropertiesBloc>(services, task);
        states.clear();
        sub = holder->listen([this](const TaskPropertiesState &s) { states.push_back(s); });
        return *holder;
    }
    // Loads the discussion and answers the entry with this uid.
    MessageElement entry(const QString &uid) {
        vel::test::waitFor(holder->chatHistory().loadInitial());
        for (const MessageElement &m : holder->chatHistory().messages())
            if (m.uid == uid) return m;
        ADD_FAILURE() << "no entry " << uid.toStdString();
        return {};
    }
    // Null while the holder is in another kind of state. The pointer leads into the current state,
    // so it is fetched anew after each event and not kept.
    const SuccessTaskPropertiesUpdateState *last() const {
        return std::get_if<SuccessTaskPropertiesUpdateState>(&holder->state());
    }
    // A missing row reads as empty text, which is how a test shows that a message was not stored.
    QString text(const QString &sql, const QString &uid) {
        return file.db.database().scalar(sql, {uid}).textOr(QString());
    }
    // A column name cannot be a bound parameter in SQL, so it is put into the text of the query;
    // the uid is bound.
    QString stored(const char *column, const QString &uid) {
        return text(QStringLiteral("SELECT %1 FROM Task_messages WHERE uid = ?").arg(QLatin1String(column)), uid);
    }
    QStringList reactions(const EmojiData &d) {
        QStringList out;
        for (const EmojiElement &r : d.emoticons) out << r.emo + QLatin1Char('/') + r.author;
        return out;
    }

    // This service takes kMe as the signed-in user. It and the two below are declared before the
    // holder that uses them, so they are destroyed after it.
    TaskPropertiesServiceImpl signedIn{file.db, [] { return kMe; }};
    ChatHistoryServiceImpl history{file.db};
    FakeTranscriber transcriber;
    std::unique_ptr<TaskPropertiesBloc> holder;
    std::vector<TaskPropertiesState> states;
    // Declared after states, which its callback fills, so the subscription goes first when the
    // fixture is destroyed.
    state::Subscription sub;
};

// The author is left unset: the stored creatorEmail of a sent message has to come from the
// handler. Tests that need a file or a voice message set isFile afterwards.
MessageElement newMessage(const QString &uid, const QString &text) {
    MessageElement m;
    m.isFile = false;
    m.uid = uid;
    m.msg = text;
    return m;
}

} // namespace

TEST_F(TaskDiscussionTest, HistoryLoadsNewestPageFirstAndAQuietTaskStaysOffTheDatabase) {
    auto &quiet = open(QStringLiteral("EMPTY"));
    quiet.add(LoadMessagesByTaskUidEvent{});
    settle();
    // EMPTY has neither messages nor files. A loading state here would mean that the handler went
    // to read a history it could know to be empty.
    for (const auto &s : states) EXPECT_FALSE(std::holds_alternative<LoadingMessagesState>(s));
    EXPECT_TRUE(std::holds_alternative<InitialTaskPropertiesState>(quiet.state()));

    // Messages M00 to M34 and the file F40 make 36 entries, six more than a page. The newest 30
    // are F40 and the 29 messages M34 down to M06, listed oldest first.
    for (int k = 0; k < 35; ++k) message(k);
    attach(40);
    auto &h = open(QStringLiteral("MINE"));
    h.add(LoadMessagesByTaskUidEvent{});
    // The holder is in an InitialTaskPropertiesState before anything is loaded too, so the type
    // alone does not show that the page has arrived; the list must also be filled.
    ASSERT_TRUE(waitUntil([&] {
        const auto *s = std::get_if<InitialTaskPropertiesState>(&h.state());
        return s && !s->messages.isEmpty();
    }));
    settle();
    ASSERT_FALSE(states.empty());
    EXPECT_TRUE(std::holds_alternative<LoadingMessagesState>(states.front()));
    const auto &loaded = std::get<InitialTaskPropertiesState>(h.state()).messages;
    ASSERT_EQ(loaded.size(), 30) << "one page of the newest entries";
    EXPECT_EQ(loaded.front().uid, QStringLiteral("M06"));
    EXPECT_EQ(loaded.back().uid, QStringLiteral("F40"));
    EXPECT_TRUE(h.chatHistory().state().hasMore);
    settle();
    EXPECT_EQ(h.task()->messages.size(), 30) << "the held task follows the history";

    // Older pages, then a refresh that keeps an entry not stored yet.
    vel::test::waitFor(h.chatHistory().loadNext());
    // The second page brings the remaining six, M00 to M05, and 30 + 6 leaves nothing more to
    // load.
    EXPECT_EQ(h.chatHistory().messages().size(), 36);
    EXPECT_FALSE(h.chatHistory().state().hasMore);
    MessageElement uploading = newMessage(QStringLiteral("UP"), QString());
    uploading.isFile = true;
    uploading.isLoaded = false;
    uploading.createTime = QDateTime(QDate(2024, 3, 5), QTime(9, 0));
    // The upload goes into the history only and has no row in Task_files, so a refresh that simply
    // took over the stored rows would lose it.
    h.chatHistory().upsert({uploading});
    message(50);
    vel::test::waitFor(h.chatHistory().refresh());
    const auto &after = h.chatHistory().messages();
    // The 36 entries loaded before, M50 and UP make 38. A refresh that read only one page would
    // leave 31: thirty stored entries and the upload.
    ASSERT_EQ(after.size(), 38) << "both pages again, the new message and the upload";
    EXPECT_TRUE(h.chatHistory().contains(QStringLiteral("UP")));
    EXPECT_TRUE(h.chatHistory().contains(QStringLiteral("M50")));
}

TEST_F(TaskDiscussionTest, MessagesAreStoredCountedAndSendAnApprovedTaskBackForRevision) {
    auto &h = open(QStringLiteral("READY"));
    h.add(SendTextMessageEvent{newMessage(QStringLiteral("N1"), QStringLiteral("please fix")), *h.task()});
    // The sync request serves as the sign that the handler has stored the message, so the checks
    // of the state and the rows come after it.
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 1; }));
    ASSERT_TRUE(last());
    EXPECT_EQ(last()->status, 9) << "the creator answers a task waiting for approval";
    ASSERT_TRUE(last()->messages);
    EXPECT_EQ(last()->messages->first().uid, QStringLiteral("N1"));
    // The message was sent without an author, so this value was filled in on the way to the
    // database.
    EXPECT_EQ(stored("creatorEmail", "N1"), kMe);
    EXPECT_EQ(stored("message", "N1"), QStringLiteral("please fix"));
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT status FROM Tasks WHERE uid = 'READY'")), 9);
    // The event takes a fresh copy of the held task, which already carries status 9 from the first
    // message. READY began without messages, so N1 and N2 bring the count to two.
    h.add(SendTextMessageEvent{newMessage(QStringLiteral("N2"), QStringLiteral("and this")), *h.task()});
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 2; }));
    EXPECT_EQ(h.task()->countMessages, 2);
    // A text message asks for a partial sync; a voice message, tested further down, asks for a
    // full one.
    EXPECT_FALSE(sync.requests.back().isFullSync);

    // The performer writing on a task that waits for approval leaves its status.
    auto &mine = open(QStringLiteral("TOME"));
    mine.add(SendTextMessageEvent{newMessage(QStringLiteral("N3"), QStringLiteral("done")), *mine.task()});
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 3; }));
    EXPECT_EQ(last()->status, 5);
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT status FROM Tasks WHERE uid = 'TOME'")), 5);

    // A message to a task that is gone stores nothing and shows nothing.
    file.exec(QStringLiteral("DELETE FROM Tasks WHERE uid = 'TOME'"));
    settle();
    // Counted after settling, so that a late state from N3 is not taken for an answer to N4.
    const auto before = states.size();
    mine.add(SendTextMessageEvent{newMessage(QStringLiteral("N4"), QStringLiteral("lost")), *mine.task()});
    settle();
    EXPECT_EQ(states.size(), before);
    EXPECT_EQ(sync.requests.size(), 3u);
    EXPECT_EQ(stored("uid", "N4"), QString());
}

TEST_F(TaskDiscussionTest, OnlyTheAuthorEditsOrDeletesAnEntry) {
    // The user wrote M01 and attached F03; M02 and F04 are the boss's. Each refused action below
    // thus has an allowed counterpart.
    message(1);
    message(2, kBoss);
    attach(3);
    attach(4, kBoss);
    auto &h = open(QStringLiteral("MINE"));

    // Someone else's message and file stay as they are, whatever the view sent.
    MessageElement theirs = entry(QStringLiteral("M02"));
    theirs.msg = QStringLiteral("rewritten");
    h.add(UpdateTextMessageEvent{theirs, *h.task()});
    // The tap names the check box by its index in the text, 0 being the first, and the value it
    // should get.
    h.add(TaskMarkdownMessageCheckboxTapEvent{0, true, entry(QStringLiteral("M02"))});
    h.add(DeleteMessageEvent{entry(QStringLiteral("M02"))});
    h.add(DeleteFileEvent{entry(QStringLiteral("F04"))});
    // A message that claims to be the user's but is stored as someone else's is refused too.
    MessageElement forged = entry(QStringLiteral("M02"));
    // Only the copy inside the event changes; the row still names the boss. The refusal therefore
    // has to rest on the stored author and not on the one the event carries.
    forged.emailCreator = kMe;
    h.add(DeleteMessageEvent{forged});
    // Refused events bring no sync request to wait for, so the test lets all of them run out
    // before it looks at the rows.
    settle();
    EXPECT_EQ(stored("message", "M02"), QStringLiteral("- [ ] item 2"));
    EXPECT_EQ(stored("isDeleted", "M02"), QStringLiteral("0"));
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Task_files WHERE uid = 'F04'")), 1);
    EXPECT_TRUE(sync.requests.empty());

    // The user's own: an edit, a check box, a deletion of each kind.
    MessageElement mine = entry(QStringLiteral("M01"));
    mine.msg = QStringLiteral("- [ ] item one");
    h.add(UpdateTextMessageEvent{mine, *h.task()});
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 1; }));
    EXPECT_EQ(stored("message", "M01"), QStringLiteral("- [ ] item one"));
    // The event carries the edited copy, so the tap works on "- [ ] item one" and must give "- [X]
    // item one", not bring back the first text.
    h.add(TaskMarkdownMessageCheckboxTapEvent{0, true, mine});
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 2; }));
    EXPECT_EQ(stored("message", "M01"), QStringLiteral("- [X] item one"));
    EXPECT_EQ(last()->messages->first().msg, QStringLiteral("- [X] item one"));
    // Taken before the deletion, because the held task changes with it.
    const int messages = h.task()->countMessages;
    h.add(DeleteMessageEvent{entry(QStringLiteral("M01"))});
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 3; }));
    // A deleted message keeps its row and is only marked. A deleted file, below, loses its row in
    // Task_files and leaves its uid in Task_file_rem.
    EXPECT_EQ(stored("isDeleted", "M01"), QStringLiteral("1"));
    ASSERT_TRUE(last()->deletedMessage);
    EXPECT_EQ(last()->deletedMessage->deleted, true);
    EXPECT_EQ(h.task()->countMessages, messages - 1);
    h.add(DeleteFileEvent{entry(QStringLiteral("F03"))});
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 4; }));
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Task_files WHERE uid = 'F03'")), 0);
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Task_file_rem WHERE uid = 'F03'")), 1);
    ASSERT_TRUE(last()->removedMessage);
    EXPECT_FALSE(h.chatHistory().contains(QStringLiteral("F03")));
}

TEST_F(TaskDiscussionTest, ReactionsKeepThreePerUserAndComeBackWhenTheStoreFails) {
    // The user's own reactions are a, b and c, oldest first, which is already the limit of three;
    // the boss's x stands between them and does not count towards it.
    message(1, kBoss,
            QStringLiteral(R"({"emoticons":[{"emo":"a","author":"me@x.ru"},{"emo":"x","author":"boss@x.ru"},)"
                           R"({"emo":"b","author":"me@x.ru"},{"emo":"c","author":"me@x.ru"}]})"));
    auto &h = open(QStringLiteral("MINE"));
    // Every case sends this same copy, so each expected list starts again from a, x, b, c and not
    // from the result of the case before.
    const MessageElement m = entry(QStringLiteral("M01"));
    struct Case {
        bool toggle;
        const char *emoji;
        QStringList expected; // empty: nothing happens
    };
    // In the third case x is the user's fourth reaction, so a is dropped, and the list ends with
    // two x entries by different authors. The last case differs from the second only in its event:
    // toggling b removes it, setting b leaves it.
    const Case cases[] = {
            {true, "d", {"x/boss@x.ru", "b/me@x.ru", "c/me@x.ru", "d/me@x.ru"}}, // a fourth drops the oldest
            {true, "b", {"a/me@x.ru", "x/boss@x.ru", "c/me@x.ru"}},              // tapping one of mine removes it
            {true, "x", {"x/boss@x.ru", "b/me@x.ru", "c/me@x.ru", "x/me@x.ru"}}, // the boss's "x" stays
            {false, "b", {}}, // setting one I already gave changes nothing
    };
    for (const Case &c : cases) {
        const auto requests = sync.requests.size();
        const auto before = states.size();
        (c.toggle ? h.add(ToggleEmojiDataEvent{m, QString::fromLatin1(c.emoji)})
                  : h.add(SetEmojiDataEvent{m, QString::fromLatin1(c.emoji)}));
        // The case that changes nothing gives no signal to wait for, so every case settles first;
        // only then do equal counts show that nothing happened.
        settle();
        if (c.expected.isEmpty()) {
            EXPECT_EQ(states.size(), before) << c.emoji;
            EXPECT_EQ(sync.requests.size(), requests) << c.emoji;
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == requests + 1; })) << c.emoji;
        ASSERT_TRUE(last() && last()->emojiMessage);
        EXPECT_EQ(reactions(last()->emojiMessage->emojiData), c.expected) << c.emoji;
        EXPECT_EQ(reactions(EmojiData::fromJsonText(stored("emotions", "M01"))), c.expected) << c.emoji;
    }

    // The store fails: shown first, then taken back to what the database keeps.
    const QString kept = stored("emotions", "M01");
    // Declared before the subscription whose callback fills it, so it outlives that callback.
    QList<QStringList> shown;
    auto watch = h.listen([&](const TaskPropertiesState &s) {
        if (const auto *u = std::get_if<SuccessTaskPropertiesUpdateState>(&s); u && u->emojiMessage)
            shown << reactions(u->emojiMessage->emojiData);
    });
    {
        // The wait for both states stays inside these braces, so the handler meets the failing
        // store before the fault is lifted.
        sqlite::ScopedFault fault(1, true);
        h.add(ToggleEmojiDataEvent{m, QStringLiteral("z")});
        ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }));
    }
    EXPECT_TRUE(shown[0].contains(QStringLiteral("z/me@x.ru")));
    // What comes back is the list m arrived with: a, x, b, c.
    EXPECT_EQ(shown[1], reactions(m.emojiData));
    EXPECT_EQ(stored("emotions", "M01"), kept);
}

TEST_F(TaskDiscussionTest, UploadsOfTheOpenTaskAreFollowedAndACardsAreIgnored) {
    message(1);
    auto &h = open(QStringLiteral("MINE"));
    h.add(LoadMessagesByTaskUidEvent{});
    ASSERT_TRUE(waitUntil([&] { return h.chatHistory().contains(QStringLiteral("M01")); }));
    // The pending entry bears the uid of the stored M01. If the holder followed the rejected card
    // below, M01 would vanish from the history, so the check can really fail.
    auto pending = std::make_shared<MessageElement>(newMessage(QStringLiteral("M01"), QString()));
    auto &bus = UploadEventBus::instance();

    auto card = std::make_shared<UploadFilesRejectedBusEvent>();
    card->ownerUid = QStringLiteral("MINE");
    card->isCard = true;
    card->rejected = {pending};
    bus.fire(card);
    settle();
    EXPECT_TRUE(h.chatHistory().contains(QStringLiteral("M01"))) << "a card with the task's uid";

    auto processing = std::make_shared<TaskImagesProcessingBusEvent>();
    processing->taskUid = QStringLiteral("MINE");
    processing->pending = {pending};
    processing->chosenCount = 1;
    bus.fire(processing);
    ASSERT_TRUE(waitUntil([&] { return last() && last()->messages; }));

    // The same uid and the same entry as the card event, but without isCard: this time the entry
    // must leave both the history and the held task.
    auto rejected = std::make_shared<UploadFilesRejectedBusEvent>();
    rejected->ownerUid = QStringLiteral("MINE");
    rejected->rejected = {pending};
    bus.fire(rejected);
    ASSERT_TRUE(waitUntil([&] { return last() && last()->removedMessage; }));
    EXPECT_FALSE(h.chatHistory().contains(QStringLiteral("M01")));
    EXPECT_TRUE(h.task()->messages.isEmpty());
    EXPECT_TRUE(sync.requests.empty()) << "upload events ask for no sync";
}

// The thread may open only once the upload's first state is out (the task window opens it then):
// the history itself holds the new file, from its placeholder to its stored row.
TEST_F(TaskDiscussionTest, AnUploadedFileReachesTheHistoryWithoutAThreadListening) {
    message(1);
    auto &h = open(QStringLiteral("MINE"));
    h.add(LoadMessagesByTaskUidEvent{});
    ASSERT_TRUE(waitUntil([&] { return h.chatHistory().contains(QStringLiteral("M01")); }));
    MessageElement placeholder = newMessage(QStringLiteral("UP1"), QString());
    placeholder.msg.reset();
    placeholder.isFile = true;
    placeholder.fileName = QStringLiteral("receipt.txt");
    placeholder.isLoaded = false;
    // Later than M01 at 08:01, so the upload belongs at the end of the thread.
    placeholder.createTime = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
    auto &bus = UploadEventBus::instance();
    auto processing = std::make_shared<TaskImagesProcessingBusEvent>();
    processing->taskUid = QStringLiteral("MINE");
    processing->pending = {std::make_shared<MessageElement>(placeholder)};
    processing->chosenCount = 1;
    bus.fire(processing);
    ASSERT_TRUE(waitUntil([&] { return h.chatHistory().contains(QStringLiteral("UP1")); }));

    // Same uid as the placeholder; the size of 21 is what tells the stored file from it.
    MessageElement stored = placeholder;
    stored.fileSize = 21;
    auto uploaded = std::make_shared<TaskImagesUploadedBusEvent>();
    uploaded->taskUid = QStringLiteral("MINE");
    uploaded->stored = {std::make_shared<MessageElement>(stored)};
    uploaded->storedCount = 1;
    bus.fire(uploaded);
    ASSERT_TRUE(waitUntil([&] {
        const auto &list = h.chatHistory().messages();
        // The emptiness check comes first because last() must not be called on an empty list.
        return !list.isEmpty() && list.last().uid == QStringLiteral("UP1") && list.last().fileSize == 21;
    })) << "the stored file replaces its placeholder, newest in the thread";
    // M01 and UP1: the stored file took the place of its placeholder and was not added beside it.
    EXPECT_EQ(h.chatHistory().messages().size(), 2);
}

TEST_F(TaskDiscussionTest, VoiceMessagesSyncInFullAndTranscriptsEndTheirLoadingMarker) {
    auto &h = open(QStringLiteral("MINE"));
    MessageElement voice = newMessage(QStringLiteral("V1"), QString());
    voice.isFile = true;
    voice.fileName = QStringLiteral("record.flac");
    TaskFile row;
    // The row and the shown message share the uid V1, by which the transcript later finds its way
    // to Task_files.
    row.uid = QStringLiteral("V1");
    row.taskUid = QStringLiteral("MINE");
    row.fileUid = QStringLiteral("0b6c7f3e-1111-4a5b-9c1d-000000000002");
    row.creatorEmail = kMe;
    row.createdDate = at(5, 8);
    row.fileName = QStringLiteral("record.flac");
    h.add(SendVoiceEvent{FileModel{row.fileUid}, voice, row, *h.task()});
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 1; }));
    EXPECT_TRUE(sync.requests.front().isFullSync);
    EXPECT_EQ(h.task()->countFiles, 1);
    EXPECT_EQ(last()->messages->first().isLoaded, false);

    QStringList texts;
    auto watch = h.listen([&](const TaskPropertiesState &s) {
        if (const auto *u = std::get_if<SuccessTaskPropertiesUpdateState>(&s); u && u->messages)
            texts << u->messages->first().audioText.value_or(QStringLiteral("<none>"));
    });
    h.add(GetTaskAudioTextEvent{voice}); // the transcription fails
    ASSERT_TRUE(waitUntil([&] { return texts.size() == 2; }));
    // The marker appears first and is removed when the transcription fails. The extra parentheses
    // keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("_loading"), QStringLiteral("<none>")}));
    transcriber.answer = QStringLiteral("call me back");
    h.add(GetTaskAudioTextEvent{voice});
    // The second attempt adds two more states to the two of the failed one, and the last carries
    // the text.
    ASSERT_TRUE(waitUntil([&] { return texts.size() == 4; }));
    EXPECT_EQ(texts.back(), QStringLiteral("call me back"));
    // Waited for separately, because the text may be shown before its row is written.
    ASSERT_TRUE(
            waitUntil([&] { return text("SELECT audioText FROM Task_files WHERE uid = ?", "V1") == "call me back"; }));
    EXPECT_EQ(sync.requests.size(), 1u) << "transcripts are not sent";
}
