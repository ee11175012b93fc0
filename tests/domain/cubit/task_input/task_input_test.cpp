// The comment input of a task's discussion over a real database file: drafts, sending and the
// failed send put back, pasting, and voice recordings from the button's press to the stored file.
#include "../../bloc/add_task/add_task_fixture.h"

#include "core/helpers/chat_clipboard.h"
#include "domain/contracts/integrations/sound_record_service.h"
#include "platform/audio/flac_recorder.h"
#include "data/services/chat_history_service/chat_history_service_impl.h"
#include "domain/bloc/task_properties/task_properties_bloc.h"
#include "domain/bloc/upload/upload_bloc.h"
#include "domain/cubit/task_input/task_input_cubit.h"
#include "domain/cubit/task_input/voice_recorder.h"
#include "platform/wake_lock/screen_wake_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include "support/db_settle.h"

using namespace vel;
using namespace vel::test;

namespace task_input_test {

// Writes a small file for each recording into its own folder, as the real recorder does.
class FakeRecorder final : public VoiceRecorder {
public:
    explicit FakeRecorder(QString folder) : _folder(std::move(folder)) {}
    bool allowed = true;
    bool failStart = false;
    // made is never shortened, and its size numbers the next file, so record-0.flac is not reused
    // after it has been discarded.
    QStringList made, discarded;
    bool permitted() const override { return allowed; }
    // Runs inside start(), before the file exists, so a test can change its mind while the
    // recorder is still starting.
    std::function<void()> onStart;
    QCoro::Task<> start() override {
        if (onStart) onStart();
        // Thrown before a file is written or listed, so a failed start leaves nothing in made.
        if (failStart) throw std::runtime_error("no device");
        _current = _folder + QStringLiteral("/record-%1.flac").arg(made.size());
        QFile f(_current);
        f.open(QIODevice::WriteOnly);
        f.write("fLaC-voice");
        made << _current;
        co_return;
    }
    QCoro::Task<> pause() override { co_return; }
    QCoro::Task<> resume() override { co_return; }
    QCoro::Task<std::optional<QString>> stop() override {
        std::optional<QString> out;
        if (!_current.isEmpty()) out = _current;
        // Forgetting the path makes a second stop() answer with no recording instead of handing
        // out the same file twice.
        _current.clear();
        co_return out;
    }
    QCoro::Task<double> levelDb() override { co_return -20.0; }
    void discard(const QString &path) override {
        discarded << path;
        QFile::remove(path);
    }

private:
    QString _folder, _current;
};

// A plain flag and not a count: one release() ends the lock however often it was acquired.
class FakeWakeLock final : public ScreenWakeLock {
public:
    void acquire(const QString &) override { _held = true; }
    void release() override { _held = false; }
    bool held() const override { return _held; }

private:
    bool _held = false;
};

// The parts build on each other: the target refers to the task holder and the uploads, and the
// input to the target. Setup and teardown follow that order, and members whose initialisers use
// others, such as recorder with recordings, are declared after them.
class TaskInputTest : public AddTaskFixture {
protected:
    void SetUp() override {
        AddTaskFixture::SetUp();
        // Installed before an input is created, so that recording time is moved by
        // timers.advance() and not by the wall clock.
        TimerSource::setInstance(&timers);
        // The row has to be there before open() reads the task through getTask.
        file.insert({TaskRow{.uid = "MINE", .name = "Mine"}});
        upload = std::make_unique<UploadBloc>(UploadBlocServices{sync, signedIn, *attachments, user, filesRoot.path()});
    }
    void TearDown() override {
        // Taken down from the top: the input first, then the task holder it writes through, then
        // the uploads.
        input.reset();
        if (holder) vel::test::closeAndIdle(*holder);
        holder.reset();
        if (upload) vel::test::waitFor(upload->close());
        // The timer source is a member of this fixture, so the global pointer must be cleared
        // before the fixture is destroyed.
        TimerSource::setInstance(nullptr);
        AddTaskFixture::TearDown();
    }
    // The input of a task (one that is not stored makes every store fail).
    TaskInputCubit &open(const QString &uid = QStringLiteral("MINE"), bool stored = true) {
        // A test may call this several times to reopen the discussion. The previous input goes
        // before the task holder beneath it is closed.
        input.reset();
        if (holder) vel::test::closeAndIdle(*holder);
        std::optional<TaskElement> task;
        // Read back from the database, so the holder starts from a stored row.
        if (stored) task = vel::test::waitFor(signedIn.getTask(uid, kMe));
        else {
            TaskElement t;
            t.uid = uid;
            t.customerEmail = kMe;
            task = t;
        }
        TaskPropertiesBlocServices services{achievements, sync, *tasks, signedIn, planner, user};
        services.chatHistory = &history;
        holder = std::make_unique<TaskPropertiesBloc>(services, task);
        target = std::make_unique<TaskChatInputTarget>(*holder, upload.get());
        TaskInputHooks hooks;
        // The hooks only count or collect, which lets a test tell which message the user would
        // have been shown.
        hooks.showUnknownError = [this] { ++errors; };
        hooks.showNoMicrophone = [this] { ++noMicrophone; };
        hooks.textSendFailed = [this] { ++sendFailures; };
        hooks.askMicrophone = [this] { ++microphoneAsks; };
        hooks.report = [this](UploadOutcome o) { reports << o; };
        // The recorder is chosen when the input is built, so voice must be set before open(). The
        // clipboard is asked for through a function and can be set afterwards.
        input = std::make_unique<TaskInputCubit>(TaskInputServices{*target, *parts.prefs, user,
                                                                   voice ? voice : &recorder, &wakeLock,
                                                                   filesRoot.path(), [this] { return clipboard; }},
                                                 hooks);
        return *input;
    }
    std::optional<QString> draft(const QString &uid = QStringLiteral("MINE")) {
        // Drafts are kept per task: for MINE the key is chat_draft_MINE. No value means that no
        // draft is stored, which differs from an empty one.
        return parts.prefs->getString(QStringLiteral("chat_draft_") + uid);
    }
    // Holds the button for `ms`, then releases it.
    void holdFor(qint64 ms) {
        // The id names this particular recording and is handed back on release; 0 means that none
        // was started.
        const int id = vel::test::waitFor(input->startRecording([] { return true; }, false));
        ASSERT_NE(id, 0);
        // Moves the fake clock only, so a hold of two minutes costs no real time.
        timers.advance(ms);
        vel::test::waitFor(input->endRecording({}, std::nullopt, id));
        settle();
    }
    // Counts attachments of any kind on the task, so the paste test uses it for a picture as well.
    qint64 voiceRows() { return file.scalar(QStringLiteral("SELECT COUNT(*) FROM Task_files WHERE taskUid = 'MINE'")); }
    qint64 fileRows() { return file.scalar(QStringLiteral("SELECT COUNT(*) FROM Files")); }
    // Each stored file sits in a folder of its own, so the number of folders is the number of
    // stored copies.
    QStringList storedFolders() { return QDir(filesRoot.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

    // Works on the fixture's own clock, so timers and timestamps advance together.
    FakeTimerSource timers{&now.clock};
    TaskPropertiesServiceImpl signedIn{file.db, [] { return kMe; }};
    ChatHistoryServiceImpl history{file.db};
    QTemporaryDir filesRoot;
    QTemporaryDir recordings;
    FakeRecorder recorder{recordings.path()};
    FakeWakeLock wakeLock;
    std::unique_ptr<UploadBloc> upload;
    std::unique_ptr<TaskPropertiesBloc> holder;
    std::unique_ptr<TaskChatInputTarget> target;
    std::unique_ptr<TaskInputCubit> input;
    std::shared_ptr<ChatClipboard> clipboard;
    VoiceRecorder *voice = nullptr; // the recorder the input uses, when not the fake one
    int errors = 0, sendFailures = 0, microphoneAsks = 0, noMicrophone = 0;
    QList<UploadOutcome> reports;
};

TEST_F(TaskInputTest, DraftFollowsTheTextAndComesBackWithoutBeingWrittenAgain) {
    auto &in = open();
    in.textEdited(QStringLiteral("a"));
    EXPECT_TRUE(in.state().isTextType);
    EXPECT_EQ(draft(), QStringLiteral("a"));
    // Clearing the text removes the draft altogether, so there is nothing to restore on the next
    // opening.
    in.textEdited(QString());
    EXPECT_FALSE(in.state().isTextType);
    EXPECT_FALSE(draft().has_value());

    in.textEdited(QStringLiteral("hello"));
    vel::test::waitFor(in.close());
    // A new input over the same preferences, so the text can only have come from the stored draft.
    auto &again = open();
    EXPECT_EQ(again.state().text, QStringLiteral("hello"));
    EXPECT_TRUE(again.state().isTextType);
    EXPECT_GT(again.state().textRevision, 0u) << "the field takes the restored text";
}

TEST_F(TaskInputTest, SendsTheTrimmedTextAndEmptiesTheFieldAndDraft) {
    auto &in = open();
    in.textEdited(QStringLiteral("  hi  "));
    // Counts the callback passed to send(), which has to run exactly once for one sent text.
    int sent = 0;
    vel::test::waitFor(in.send(
            std::nullopt, [&] { ++sent; }, std::nullopt));
    settle();
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(file.db.database()
                      .scalar(QStringLiteral("SELECT message FROM Task_messages WHERE taskUid = 'MINE'"))
                      .textOr(QString()),
              QStringLiteral("hi"));
    EXPECT_TRUE(in.state().text.isEmpty());
    EXPECT_FALSE(draft().has_value());
    EXPECT_EQ(sendFailures, 0);

    // Blanks alone send nothing.
    in.textEdited(QStringLiteral("   "));
    vel::test::waitFor(in.send(std::nullopt, {}, std::nullopt));
    settle();
    // Still the one message from before, so the blanks added no row.
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Task_messages")), 1);
}

TEST_F(TaskInputTest, ARefusedTextComesBackIntoTheFieldAndTheDraft) {
    // There is no row for GONE, so storing the message fails although the input itself opens
    // normally.
    auto &in = open(QStringLiteral("GONE"), false);
    in.textEdited(QStringLiteral("important"));
    vel::test::waitFor(in.send(std::nullopt, {}, std::nullopt));
    settle();
    EXPECT_EQ(in.state().text, QStringLiteral("important"));
    // The draft is checked too, because the text must also survive closing the discussion after
    // the failure.
    EXPECT_EQ(draft(QStringLiteral("GONE")), QStringLiteral("important"));
    EXPECT_EQ(sendFailures, 1);
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Task_messages")), 0);
}

TEST_F(TaskInputTest, AHeldRecordingIsSentOrDroppedByItsWholeLength) {
    struct Case {
        qint64 heldMs;
        bool sent;
    };
    // 60.5 s reads 0 in the seconds field, yet it is a minute of voice.
    const Case cases[] = {{800, false}, {1200, true}, {60'500, true}, {120'300, true}};
    // Rows pile up over the four rounds, so the expected count does as well: 0 after 800 ms, then
    // 1, 2 and 3.
    qint64 expected = 0;
    for (const Case &c : cases) {
        // A fresh input for each length, so no recording state carries over from the round before.
        open();
        holdFor(c.heldMs);
        if (c.sent) ++expected;
        EXPECT_EQ(voiceRows(), expected) << c.heldMs << " ms";
        EXPECT_FALSE(input->state().isStartRecord);
        EXPECT_FALSE(wakeLock.held());
    }
    // Every recording file is gone: dropped, or removed once its copy was stored.
    for (const QString &made : recorder.made) EXPECT_FALSE(QFileInfo::exists(made)) << made.toStdString();
    EXPECT_EQ(fileRows(), expected) << "each voice file has its Files row";
    // Asserted and not merely expected, because first() below needs a list that is not empty.
    ASSERT_EQ(storedFolders().size(), expected);
    // The copy is called record.flac whatever the recorder named its file; the separate folders
    // keep equal names apart.
    const QString copy = filesRoot.path() + QLatin1Char('/') + storedFolders().first() + QStringLiteral("/record.flac");
    EXPECT_TRUE(QFileInfo(copy).isFile());
    EXPECT_EQ(errors, 0);
}

TEST_F(TaskInputTest, ALockedRecordingShowsItsTimeAndIsSentByTheSecondClick) {
    auto &in = open();
    const int id = vel::test::waitFor(in.startRecording([] { return true; }, true));
    ASSERT_NE(id, 0);
    EXPECT_TRUE(in.state().isLocked);
    // The button is enlarged while the recording is locked and returns to 1.0 once it has been
    // sent.
    EXPECT_DOUBLE_EQ(in.scaleValue(), 2.3);
    EXPECT_EQ(in.state().recordTime, QStringLiteral("00:00,0"));
    EXPECT_TRUE(wakeLock.held());
    // One second short of a minute, so the next step shows the seconds wrapping to 0 as the minute
    // becomes 1.
    timers.advance(59'000);
    EXPECT_EQ(in.state().second, 59);
    timers.advance(1000);
    EXPECT_EQ(in.state().minute, 1);
    EXPECT_EQ(in.state().second, 0);
    // The digit after the comma is left out of the check.
    EXPECT_TRUE(in.state().recordTime.startsWith(QStringLiteral("01:00,")));
    // A release of a locked recording changes nothing; the send control sends it.
    vel::test::waitFor(in.endRecording({}, std::nullopt, id));
    EXPECT_TRUE(in.state().isStartRecord);
    // The field is empty, so what goes out here is the running recording and not a text.
    vel::test::waitFor(in.send(std::nullopt, {}, std::nullopt));
    settle();
    EXPECT_EQ(voiceRows(), 1);
    EXPECT_FALSE(wakeLock.held());
    EXPECT_DOUBLE_EQ(in.scaleValue(), 1.0);
}

TEST_F(TaskInputTest, CancelAndAbandonedStartsLeaveNoRecordingBehind) {
    auto &in = open();
    // Cancel.
    vel::test::waitFor(in.startRecording([] { return true; }, true));
    vel::test::waitFor(in.cancelRecording());
    EXPECT_FALSE(in.state().isStartRecord);
    // A release while the recorder was still starting: the start is abandoned.
    bool wanted = true;
    // Withdraws the wish in the middle of start(). The fake still writes its file after this, so
    // the input has to discard a recording that it never reported as started.
    recorder.onStart = [&] { wanted = false; };
    EXPECT_EQ(vel::test::waitFor(in.startRecording([&] { return wanted; }, false)), 0);
    EXPECT_FALSE(in.state().isStartRecord);
    // The hook refers to a local flag while the recorder belongs to the fixture, so it is removed
    // after use.
    recorder.onStart = {};
    // Closing the discussion while recording drops the recording.
    vel::test::waitFor(in.startRecording([] { return true; }, true));
    vel::test::waitFor(in.close());
    settle();
    // Covers the cancelled, the abandoned and the closed recording together.
    for (const QString &made : recorder.made) EXPECT_FALSE(QFileInfo::exists(made)) << made.toStdString();
    EXPECT_EQ(voiceRows(), 0);
    EXPECT_FALSE(wakeLock.held());
}

TEST_F(TaskInputTest, AVoiceWhoseRowsCannotBeStoredLeavesNothingAndSaysSo) {
    auto &in = open(QStringLiteral("GONE"), false);
    const int id = vel::test::waitFor(in.startRecording([] { return true; }, false));
    // Longer than the 1200 ms that the length test shows being sent, so the failure comes from
    // storing and not from a recording that is too short.
    timers.advance(1500);
    vel::test::waitFor(in.endRecording({}, std::nullopt, id));
    settle();
    EXPECT_EQ(fileRows(), 0) << "both rows or neither";
    EXPECT_TRUE(storedFolders().isEmpty()) << "the copied folder is removed";
    // The recorder's own file goes too, although no copy of it was kept.
    EXPECT_FALSE(QFileInfo::exists(recorder.made.value(0)));
    EXPECT_EQ(errors, 1);
}

TEST_F(TaskInputTest, NoMicrophoneAsksAndAFailedStartShowsTheError) {
    recorder.allowed = false;
    auto &in = open();
    EXPECT_EQ(vel::test::waitFor(in.startRecording([] { return true; }, true)), 0);
    // Missing permission leads to the question and not to an error: errors is 1 only after the
    // failed start below.
    EXPECT_EQ(microphoneAsks, 1);
    recorder.allowed = true;
    recorder.failStart = true;
    EXPECT_EQ(vel::test::waitFor(in.startRecording([] { return true; }, true)), 0);
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(in.state().isStartRecord);
}

// Holding the microphone button on a computer without a recording device: the real recorder
// cannot start, the error dialog says no microphone was found, nothing is sent and the input
// keeps working.
TEST_F(TaskInputTest, VoiceNoMicrophoneSaysSoSendsNothingAndTheInputKeepsWorking) {
    SoundRecordService sounds(nullptr, std::make_shared<FlacRecorder>(), recordings.path());
    SoundServiceVoiceRecorder real(sounds);
    // Must come before open(), which picks the recorder while building the input.
    voice = &real;
    auto &in = open();
    EXPECT_EQ(vel::test::waitFor(in.startRecording([] { return true; }, false)), 0);
    settle();
    EXPECT_EQ(noMicrophone, 1);
    EXPECT_EQ(errors, 0) << "the no-microphone dialog, not the bare unknown error";
    EXPECT_FALSE(in.state().isStartRecord);
    EXPECT_EQ(voiceRows(), 0);
    // A text sent afterwards proves that the failed start left the input in its normal state.
    in.textEdited(QStringLiteral("typed anyway"));
    vel::test::waitFor(in.send(std::nullopt, {}, std::nullopt));
    settle();
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Task_messages WHERE taskUid = 'MINE'")), 1);
}

TEST_F(TaskInputTest, PastingTextAndAPictureAttachesThePictureAndRemovesThePrivateFolder) {
    auto &in = open();
    QMimeData data;
    data.setText(QStringLiteral("see this"));
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    data.setData(QStringLiteral("image/png"), png);
    clipboard = ChatClipboard::fromMimeData(data);
    QStringList texts;
    // Text from the clipboard goes to the first callback, for the field to take, and is not sent.
    // The second callback tells whether the user is still in the discussion.
    vel::test::waitFor(in.pasteClipboard([&](const QString &t) { texts << t; }, [] { return true; }, {}));
    settle();
    EXPECT_EQ(texts, QStringList{QStringLiteral("see this")});
    EXPECT_EQ(voiceRows(), 1) << "the picture is attached";
    EXPECT_EQ(file.db.database().scalar(QStringLiteral("SELECT fileName FROM Task_files")).textOr(QString()),
              QStringLiteral("clipboard.png"));
    EXPECT_TRUE(clipboard->folder().isEmpty()) << "the paste folder is gone";

    // The user left the discussion: nothing is sent and the folder still goes.
    clipboard = ChatClipboard::fromMimeData(data);
    bool active = true;
    // The flag drops inside the text callback, that is after the text was delivered and before the
    // picture is attached, so the count stays at 1.
    vel::test::waitFor(in.pasteClipboard([&](const QString &) { active = false; }, [&] { return active; }, {}));
    settle();
    EXPECT_EQ(voiceRows(), 1);
    EXPECT_TRUE(clipboard->folder().isEmpty());
}

} // namespace task_input_test

namespace task_input_test {

// Paging the history of a long discussion: 30 entries a page, newest first.
class ChatPagingTest : public AddTaskFixture {
protected:
    void SetUp() override {
        AddTaskFixture::SetUp();
        file.insert({TaskRow{.uid = "LONG", .name = "Long"}});
        // Entries M000 to M094, one minute apart from 08:00 to 09:34. The padded numbers make the
        // uids sort in the same order as the times.
        for (int k = 0; k < 95; ++k)
            file.exec(QStringLiteral("INSERT INTO Task_messages (uid, taskUid, creatorEmail, message, createdDate, "
                                     "isDeleted) VALUES (?, 'LONG', ?, ?, ?, 0)"),
                      {QStringLiteral("M%1").arg(k, 3, 10, QLatin1Char('0')), kMe, QStringLiteral("text %1").arg(k),
                       QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC)
                               .addSecs(60 * k)
                               .toString("dd.MM.yyyy HH:mm:ss")});
    }
    // Declared before the history holder, which is built on it.
    ChatHistoryServiceImpl service{file.db};
    ChatHistoryCubit cubit{false, [] { return QStringLiteral("LONG"); }, service};
};

TEST_F(ChatPagingTest, RevealLoadsBackToTheQuotedEntryAndReleasingKeepsOnePage) {
    // The answer tells whether the start of the history has been reached. After one page of 30,
    // M065 to M094, it has not.
    EXPECT_FALSE(vel::test::waitFor(cubit.loadToEnd())) << "older pages remain";
    EXPECT_EQ(cubit.messages().size(), 30);
    // Three pages back.
    EXPECT_TRUE(vel::test::waitFor(cubit.reveal(QStringLiteral("M010"))));
    // M010 lies in the third page: M065 to M094, M035 to M064, then M005 to M034, which makes 90
    // entries.
    EXPECT_EQ(cubit.messages().size(), 90);
    EXPECT_FALSE(vel::test::waitFor(cubit.reveal(QStringLiteral("NOPE")))) << "the whole history, and not there";
    // Looking for an unknown uid loads the remaining five, M000 to M004, before giving up, so
    // loadToEnd() now answers true.
    EXPECT_EQ(cubit.messages().size(), 95);
    EXPECT_TRUE(vel::test::waitFor(cubit.loadToEnd()));

    vel::test::waitFor(cubit.releaseOlderPages());
    EXPECT_EQ(cubit.messages().size(), 30);
    // The newest entry is at the back, so the page that is kept runs from M065 to M094 and the
    // older ones can be loaded again.
    EXPECT_EQ(cubit.messages().back().uid, QStringLiteral("M094"));
    EXPECT_TRUE(cubit.state().hasMore);
    vel::test::waitFor(cubit.close());
}

} // namespace task_input_test
