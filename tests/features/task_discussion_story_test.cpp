// Two colleagues discuss a task, each on their own computer (own database file, own sync service)
// against the loopback sync server: I write a text, attach a picture and record a voice message;
// Ann, the task's performer, sees them after her sync, gets the picture, reacts to my text and
// replies to it with a quote; after my sync I see her reaction and her reply. The walker then
// clicks every control of the task's discussion panel.
#include "core/l10n/app_localizations.h"
#include "data/sync/sync_service_fixture.h"
#include "features/walker/ui_walker.h"

#include "core/locator/service_locator.h"
#include "data/services/chat_history_service/chat_history_service_impl.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "domain/bloc/add_task/task_attachment_rows.h"
#include "domain/bloc/task_list/task_change_operations.h"
#include "domain/bloc/task_properties/task_properties_bloc.h"
#include "domain/bloc/upload/upload_bloc.h"
#include "domain/cubit/task_input/chat_input_target.h"
#include "domain/cubit/task_input/task_input_cubit.h"
#include "domain/cubit/task_input/voice_recorder.h"
#include "domain/models/process_all_response/process_all_response.h"
#include "platform/audio/flac_writer.h"
#include "screens/discussion/chat_input.h"
#include "screens/discussion/chat_sheet.h"
#include "screens/discussion/chat_timeline.h"
#include "screens/discussion/discussion_env.h"
#include "screens/discussion/message_widget.h"
#include "screens/support/kit_window.h"
#include "support/type_text.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include "support/db_settle.h"

namespace vel::test {
namespace task_discussion_story_test {
namespace {

// The task bloc takes this service by reference, so the desk has to supply one; points reported to
// it go nowhere.
class NoAwards final : public AchievmentService {
public:
    void addValue(AchievmentType, qint64) override {}
};
// Each coroutine finishes at once, so task changes made by the test plan nothing on the machine
// and code awaiting the planner goes straight on.
class NoReminders final : public TaskNotificationPlanner {
public:
    QCoro::Task<> scheduleTaskNotifications() override { co_return; }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
};

// The microphone: each recording is a real FLAC file (a tone) made by the program's own writer.
class ToneRecorder final : public VoiceRecorder {
public:
    explicit ToneRecorder(QString folder) : _folder(std::move(folder)) {}
    // The whole file is written and closed here, before the coroutine ends, so stop() only has to
    // hand over a path. The length of the sound therefore does not depend on how long the test
    // records.
    QCoro::Task<> start() override {
        // The counter rises before use: the first recording is voice-1.flac, the next
        // voice-2.flac, so a later recording does not overwrite an earlier one.
        _path = _folder + QStringLiteral("/voice-%1.flac").arg(++_count);
        FlacWriter w;
        w.open(_path, 16000, 1);
        // 16000 * 3 / 2 is 24000 samples, which at 16000 mono samples a second gives 1.5 seconds
        // of sound.
        std::vector<int16_t> samples(16000 * 3 / 2);
        // A 440 Hz wave at this rate repeats about every 36.4 samples. Its peak of 8000 is roughly
        // a quarter of the int16_t limit of 32767, so the cast cannot overflow.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(8000 * std::sin(double(i) * 2 * M_PI * 440 / 16000));
        w.write(samples.data(), samples.size());
        w.finish();
        co_return;
    }
    QCoro::Task<> pause() override { co_return; }
    QCoro::Task<> resume() override { co_return; }
    // The path is copied out before it is cleared, so a second stop() without a new start()
    // returns nullopt instead of the same file again.
    QCoro::Task<std::optional<QString>> stop() override {
        std::optional<QString> out;
        if (!_path.isEmpty()) out = _path;
        _path.clear();
        co_return out;
    }
    QCoro::Task<double> levelDb() override { co_return -18.0; }
    void discard(const QString &path) override { QFile::remove(path); }

private:
    // An empty _path means that no recording is waiting to be collected; start() fills it and
    // stop() empties it.
    QString _folder, _path;
    int _count = 0;
};

// The server record, openTask() and the seeded message rows all use this one uid; a different
// value in any of them would leave the messages without their task.
const QString kTask = QStringLiteral("7E3C1B2A-0D4F-4A6B-9C8D-1E2F3A4B5C6D");

// One colleague's computer: the database, the sync service, the task's holders and the discussion
// panel as the task window builds it.
struct Desk {
    // Builds the services from the bottom up, since each one takes pointers or references to those
    // made before it. Many of them point into this object, so a Desk must stay at one address; the
    // fixture holds it by unique_ptr.
    Desk(FakeSyncServer &server, std::string login, std::string password, std::string session)
        : login(QString::fromStdString(login)) {
        // Inside this body the plain name login is the std::string parameter, which hides the
        // QString member; this-> reaches the member.
        identity.login = this->login;
        identity.password = QString::fromStdString(password);
        identity.session = QString::fromStdString(session);
        // The uid is read back from the server, so the account has to be added there before its
        // Desk is built, as SetUp does.
        identity.uid = QString::fromStdString(server.userUid(login));
        // The sync, the upload bloc, the input and the discussion panel are all given this same
        // folder, so a file stored by one is found by the others.
        folder = dir.path() + QStringLiteral("/db");
        QDir().mkpath(folder);
        db.setLegacyDatabasesFolder(dir.path() + QStringLiteral("/legacy"));
        // The wait is needed because the next line already uses the opened database.
        vel::test::waitFor(db.initDatabase(folder));
        TaskSyncSession::bindSync(db.database(), this->login);
        users = std::make_unique<UserServiceImpl>(std::make_shared<FastAnswerDecoder>());
        builder = std::make_unique<RequestBuilder>(db);
        applier = std::make_unique<SyncDatabaseHelper>(db);
        prefs = std::make_shared<JsonPreferencesStore>(dir.path() + QStringLiteral("/prefs.json"));
        settings = std::make_unique<SettingsServiceImpl>(prefs);
        AuthServiceImpl::Dependencies a;
        a.userStorage = &identity;
        auth = std::make_unique<AuthServiceImpl>(std::move(a));
        SyncHelperDeps h;
        h.userStorage = &identity;
        h.settings = settings.get();
        h.database = &db;
        h.userService = users.get();
        h.auth = auth.get();
        h.applier = applier.get();
        h.builder = builder.get();
        h.filesFolder = folder;
        helper = std::make_unique<SyncHelper>(h);
        SyncServiceDeps d;
        d.userStorage = &identity;
        d.auth = auth.get();
        d.settings = settings.get();
        d.helper = helper.get();
        d.applier = applier.get();
        d.userService = users.get();
        d.database = &db;
        d.filesFolder = folder;
        // The answer is fixed, so whether a sync goes ahead does not hang on the network state of
        // the machine running the test.
        d.hasConnection = []() -> QCoro::Task<bool> { co_return true; };
        d.reloadPreferences = []() -> QCoro::Task<> { co_return; };
        d.publishReport = [](std::shared_ptr<DiagnosticReport>) -> QCoro::Task<> { co_return; };
        service = std::make_unique<SyncServiceImpl>(std::move(d));
        service->init();
        TasksServiceHooks hooks;
        // The hook reads the login through this at each call, which is one of the reasons why the
        // Desk may not move.
        hooks.currentLogin = [this] { return this->login; };
        tasks = std::make_unique<TasksServiceImpl>(db, *settings, hooks);
        properties = std::make_unique<TaskPropertiesServiceImpl>(db, [this] { return this->login; });
        rows = std::make_unique<DatabaseTaskAttachmentRows>(db);
        history = std::make_unique<ChatHistoryServiceImpl>(db);
        // The upload bloc belongs to the desk and not to the open panel: closeTask() leaves it
        // running, and TearDown closes it separately.
        upload = std::make_unique<UploadBloc>(UploadBlocServices{*service, *properties, *rows, identity, folder});
    }
    // closeTask() checks for each holder before waiting on it, so running it again after TearDown
    // has already closed the panel does nothing.
    ~Desk() { closeTask(); }

    // Waits for the call itself and then for the service to report idle, each for up to 20
    // seconds. An ASSERT in a helper ends only the helper, so after a timeout the test records the
    // failure and carries on.
    void sync() {
        vel::test::waitFor(service->sync(SyncRequest{}), 20000);
        ASSERT_TRUE(waitUntil([&] { return !service->isSyncing(); }, 20000));
        pump(10);
    }
    // Opens the task's discussion panel, as the task window does when its comments are opened.
    void openTask() {
        // This environment is one object shared by both desks, and opening a panel points it at
        // that desk. In the story Ann opens hers last, so the later download and path lookups use
        // her folder and her service.
        discussion::env().login = login;
        discussion::env().filesRoot = folder;
        discussion::env().sync = service.get();
        discussion::env().settings = settings.get();
        // The task is read from this desk's own database, so a sync must have brought it there
        // first. If it is absent, the function returns with no panel built.
        auto task = vel::test::waitFor(properties->getTask(kTask, login));
        ASSERT_TRUE(task) << "the task is on " << login.toStdString() << "'s computer";
        TaskPropertiesBlocServices s{awards, *service, *tasks, *properties, reminders, identity};
        s.chatHistory = history.get();
        // The order matters from here: the target and the thread owner refer to the holder, the
        // input refers to the target, and the sheet refers to the owner and the input. closeTask()
        // takes them down the other way round.
        holder = std::make_unique<TaskPropertiesBloc>(s, task);
        target = std::make_unique<TaskChatInputTarget>(*holder, upload.get());
        input = std::make_unique<TaskInputCubit>(
                TaskInputServices{*target, *prefs, identity, &recorder, nullptr, folder, {}});
        owner = discussion::taskThreadOwner(*holder, upload.get());
        window = std::make_unique<KitWindow>();
        auto *row = new QHBoxLayout(window->page);
        row->setContentsMargins(0, 0, 0, 0);
        // The page is the sheet's Qt parent and deletes it, so the member is a plain pointer. The
        // file callback reads picked when it is called, which lets a test choose the file after
        // the panel is open.
        sheet = new discussion::ChatSheet(
                *owner, *input, true, [] {},
                [this](QWidget *) -> QCoro::Task<QStringList> { co_return QStringList{picked}; }, window->page);
        row->addWidget(sheet);
        window->show();
        pump(10);
    }
    void closeTask() {
        // The window goes first because its sheet holds references to the owner and the input,
        // which are destroyed below.
        window.reset();
        // The sheet was deleted together with the window, so the pointer is cleared to avoid
        // leaving it dangling.
        sheet = nullptr;
        // The input is closed and allowed to go idle before it is destroyed, so that none of its
        // unfinished coroutines resumes on a deleted object.
        if (input) vel::test::closeAndIdle(*input);
        input.reset();
        owner.reset();
        target.reset();
        if (holder) {
            vel::test::closeAndIdle(*holder);
            // Gives work still running in the holder up to 10 seconds to end before the reset
            // frees it.
            waitUntil([&] { return !holder->busy(); }, 10000);
        }
        holder.reset();
    }
    // Sends the text as key presses ending in Return, so a message takes the same path through the
    // field as one typed by a user. The panel must be open.
    void enter(const QString &text) {
        auto *field = sheet->input()->field();
        field->setFocus();
        typeText(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Returns the list by value, as a snapshot. An element taken from it does not follow later
    // syncs or reactions, so the tests look a message up again after each change.
    QList<MessageElement> thread() const { return holder->chatHistory().messages(); }
    std::optional<MessageElement> find(const std::function<bool(const MessageElement &)> &is) const {
        for (const MessageElement &m : thread())
            if (is(m)) return m;
        return std::nullopt;
    }
    // The match is exact and skips file messages, so surrounding spaces in a stored text would
    // make this fail.
    std::optional<MessageElement> byText(const QString &text) const {
        return find([&](const MessageElement &m) { return !m.isFile && m.msg == text; });
    }
    // Compares only the end of the name and returns the first match. Looking for ".flac" is
    // therefore clear only while the thread holds a single voice message.
    std::optional<MessageElement> byFile(const QString &suffix) const {
        return find([&](const MessageElement &m) { return m.isFile && m.fileName && m.fileName->endsWith(suffix); });
    }
    // True only when the message is in the holder's data and also has a bubble in the panel. A
    // nullopt gives false, so this can be polled before the message exists.
    bool shown(const std::optional<MessageElement> &m) const { return m && sheet->thread()->bubbleOf(m->uid); }

    QString login;
    // Members are destroyed in reverse order, so the database and the services declared below are
    // gone before the temporary folder is removed.
    QTemporaryDir dir;
    QString folder;
    FakeUserStorage identity;
    SqfliteService db;
    std::unique_ptr<UserServiceImpl> users;
    std::unique_ptr<RequestBuilder> builder;
    std::unique_ptr<SyncDatabaseHelper> applier;
    std::shared_ptr<JsonPreferencesStore> prefs;
    std::unique_ptr<SettingsServiceImpl> settings;
    std::unique_ptr<AuthServiceImpl> auth;
    std::unique_ptr<SyncHelper> helper;
    std::unique_ptr<SyncServiceImpl> service;
    std::unique_ptr<TasksServiceImpl> tasks;
    std::unique_ptr<TaskPropertiesServiceImpl> properties;
    std::unique_ptr<DatabaseTaskAttachmentRows> rows;
    std::unique_ptr<ChatHistoryServiceImpl> history;
    std::unique_ptr<UploadBloc> upload;
    NoAwards awards;
    NoReminders reminders;
    // This initializer reads dir, which works because dir is declared earlier and so is already
    // constructed.
    ToneRecorder recorder{dir.path()};
    // From here down to sheet, the members are set only between openTask() and closeTask().
    std::unique_ptr<TaskPropertiesBloc> holder;
    std::unique_ptr<TaskChatInputTarget> target;
    std::unique_ptr<TaskInputCubit> input;
    std::unique_ptr<discussion::ThreadOwner> owner;
    std::unique_ptr<KitWindow> window;
    discussion::ChatSheet *sheet = nullptr;
    QString picked;
};

class TaskDiscussionStory : public ::testing::Test {
protected:
    // The configuration points at the loopback server before any desk exists, so the services are
    // built with that address already in place.
    void SetUp() override {
        AppConfig config;
        config.syncUrl = server.syncUrl();
        config.syncHost = QStringLiteral("127.0.0.1");
        AppConfig::setCurrent(config);
        // Kept so that TearDown can put the shared environment back; openTask() fills it with raw
        // pointers into a desk.
        savedEnv = discussion::env();
        // The server hands out a session with the account, and the desk stores it directly, so the
        // tests need no login step.
        const std::string mySession = server.addAccount(kMe, "pw", "Me");
        const std::string annSession = server.addAccount(kAnn, "pw", "Ann");
        me = std::make_unique<Desk>(server, kMe, "pw", mySession);
        ann = std::make_unique<Desk>(server, kAnn, "pw", annSession);
    }
    // Stops everything that could still be running before anything is freed: first the panels,
    // then the uploads, then any sync in progress. The null checks cover a SetUp that ended early.
    void TearDown() override {
        if (me) me->closeTask();
        if (ann) ann->closeTask();
        for (Desk *d : {me.get(), ann.get()})
            if (d) {
                vel::test::waitFor(d->upload->close());
                waitUntil([&] { return !d->service->isSyncing(); }, 20000);
            }
        // The story registers a preview service that refers to my database and history, so the
        // locator has to let go of it before my desk is destroyed.
        locator().resetForTests();
        me.reset();
        ann.reset();
        pump(10);
        // Until this line the environment may still hold pointers to services that were freed with
        // the desks.
        discussion::env() = savedEnv;
    }

    inline static const std::string kMe = "me@example.com";
    inline static const std::string kAnn = "ann@example.com";
    ScopedLanguage english{QStringLiteral("en")};
    TempEnv env;
    FakeSyncServer server;
    discussion::DiscussionEnv savedEnv;
    std::unique_ptr<Desk> me, ann;
};

TEST_F(TaskDiscussionStory, ISendTextAPictureAndAVoiceAnnReactsAndRepliesWithAQuoteAndISeeBoth) {
    // Given a task of mine that Ann performs, on both computers.
    server.edit(kMe, "tasks",
                serverRecord<TaskResponse>(kTask, {{"Name", "Launch plan"},
                                                   {"EmailCustomer", kMe},
                                                   {"EmailPerformer", kAnn},
                                                   {"Status", "4"},
                                                   {"usn", "0"}}));
    me->sync();
    // Both computers need the task in their own database, or openTask() would fail on the one that
    // missed it.
    ann->sync();

    // When I write a text, attach a picture and record a voice message in its discussion.
    me->openTask();
    // The two trailing spaces are deliberate: 17 characters are typed, and the lookup below
    // expects the 15 that remain after trimming.
    me->enter(QStringLiteral("Budget is ready  "));
    ASSERT_TRUE(waitUntil([&] { return me->shown(me->byText(QStringLiteral("Budget is ready"))); }))
            << "sent trimmed and shown";
    // The path has to be set before the attach button is clicked, because the panel's callback
    // returns it in place of a file dialog.
    me->picked = me->dir.path() + QStringLiteral("/chart.png");
    QImage chart(1400, 900, QImage::Format_RGB32);
    chart.fill(QColor(0x3D7BFF));
    ASSERT_TRUE(chart.save(me->picked));
    QTest::mouseClick(me->sheet->input()->attachButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return me->shown(me->byFile(QStringLiteral("chart.png"))); }, 10000));
    const int session = vel::test::waitFor(me->input->startRecording([] { return true; }, false));
    // A session of 0 counts as a recording that did not start; any other number is passed to
    // endRecording() to name the recording being ended.
    ASSERT_NE(session, 0);
    // This waits on the input's own clock, which is separate from the sound: the file holds 1.5
    // seconds of tone whatever time passes here.
    ASSERT_TRUE(waitUntil([&] { return me->input->elapsedMs() >= 1100; }, 5000));
    vel::test::waitFor(me->input->endRecording({}, std::nullopt, session));
    ASSERT_TRUE(waitUntil([&] { return me->shown(me->byFile(QStringLiteral(".flac"))); }, 10000));
    // My sync sends all three, with the files' bytes.
    me->sync();
    me->sync();
    // Looked up after the syncs, because a copy taken earlier would not show what they changed.
    // The fileUid is used below to find the bytes on the server.
    const MessageElement picture = *me->byFile(QStringLiteral("chart.png"));
    EXPECT_TRUE(me->sheet->thread()->bubbleOf(picture.uid)->findChild<QWidget *>(QStringLiteral("MessageImage")))
            << "my picture shows after the sync";
    const MessageElement voice = *me->byFile(QStringLiteral(".flac"));
    // Ann can fetch only what the server already holds, so the test makes sure that both files
    // have arrived before she syncs.
    ASSERT_TRUE(waitUntil([&] { return server.attachment(kMe, picture.fileUid.value_or(QString()).toStdString()).has_value(); }, 10000));
    ASSERT_TRUE(server.attachment(kMe, voice.fileUid.value_or(QString()).toStdString()));

    // Then Ann sees them after her sync, and her computer gets the picture.
    ann->sync();
    ann->openTask();
    ASSERT_TRUE(waitUntil([&] {
        return ann->shown(ann->byText(QStringLiteral("Budget is ready"))) &&
                ann->shown(ann->byFile(QStringLiteral("chart.png"))) && ann->shown(ann->byFile(QStringLiteral(".flac")));
    }, 10000));
    // Ann's copy of my message supplies the uid that her reaction, her quote and the final checks
    // on my side all refer to.
    const MessageElement text = *ann->byText(QStringLiteral("Budget is ready"));
    EXPECT_EQ(text.emailCreator, QString::fromStdString(kMe));
    const MessageElement seenPicture = *ann->byFile(QStringLiteral("chart.png"));
    ASSERT_TRUE(vel::test::waitFor(discussion::downloadFile(seenPicture, [] { return true; }), 20000));
    // A missing or unreadable file would give a null QImage of size 0 by 0, so this comparison
    // also fails when the download left nothing usable.
    EXPECT_EQ(QImage(discussion::localPath(seenPicture)).size(), QSize(1400, 900)) << "the picture as I sent it";

    // When she reacts to my text and replies to it with a quote.
    ann->owner->setEmoji(text, QStringLiteral("👍"));
    // The reaction must be in her thread before she goes on, so that the sync below has it to
    // send.
    ASSERT_TRUE(waitUntil([&] {
        auto m = ann->byText(QStringLiteral("Budget is ready"));
        return m && !m->emojiData.emoticons.empty();
    }));
    // The quote is set on the sheet before the text is entered, since Return sends the message at
    // once.
    ann->sheet->setReply(text);
    ann->enter(QStringLiteral("Looks good, thanks"));
    ASSERT_TRUE(waitUntil([&] { return ann->shown(ann->byText(QStringLiteral("Looks good, thanks"))); }));
    EXPECT_EQ(ann->byText(QStringLiteral("Looks good, thanks"))->quoteUid, text.uid);
    ann->sync();

    // Then after my sync I see her reaction on my text and her reply quoting it.
    locator().registerSingleton<TaskDiscussionPreviewService>(
            std::make_shared<TaskDiscussionPreviewServiceImpl>(me->db, *me->history));
    // My panel has been open since the start, so her reply and reaction have to reach a thread
    // already on screen, without reopening it.
    me->sync();
    ASSERT_TRUE(waitUntil([&] { return me->shown(me->byText(QStringLiteral("Looks good, thanks"))); }, 10000));
    const MessageElement reply = *me->byText(QStringLiteral("Looks good, thanks"));
    EXPECT_EQ(reply.emailCreator, QString::fromStdString(kAnn));
    EXPECT_EQ(reply.quoteUid, text.uid);
    const MessageElement mine = *me->byText(QStringLiteral("Budget is ready"));
    // An ASSERT and not an EXPECT, because the lines below read element 0, which an empty list
    // does not have.
    ASSERT_EQ(mine.emojiData.emoticons.size(), 1u);
    EXPECT_EQ(mine.emojiData.emoticons[0].emo, QStringLiteral("👍"));
    EXPECT_EQ(mine.emojiData.emoticons[0].author, QString::fromStdString(kAnn));
    // The bubble may be absent at first and its quote may come later than the bubble itself, so
    // both are checked on each try.
    ASSERT_TRUE(waitUntil([&] {
        discussion::MessageWidget *b = me->sheet->thread()->bubbleOf(reply.uid);
        return b && b->quotePanel();
    })) << "her reply shows the quote of my text";
    // The count is 4: my text, the picture, the voice message and Ann's reply. Her reaction is
    // part of my text and adds nothing.
    EXPECT_TRUE(waitUntil([&] { return me->sheet->header()->title().endsWith(QStringLiteral("4")); }))
            << "the header counts her reply: " << me->sheet->header()->title().toStdString();
}


// The walker over the task's discussion panel: the header, my bubble and Ann's with their menus,
// the input with its attachment and record buttons, from a fresh thread every time.
TEST_F(TaskDiscussionStory, EveryControlOfTheTaskDiscussionHasAnEffect) {
    server.edit(kMe, "tasks",
                serverRecord<TaskResponse>(kTask, {{"Name", "Launch plan"},
                                                   {"EmailCustomer", kMe},
                                                   {"EmailPerformer", kAnn},
                                                   {"usn", "0"}}));
    // Brings the task into my database, where openTask() looks for it. Ann's desk takes no part in
    // this test; her message is inserted directly by the seed.
    me->sync();
    me->picked = me->dir.path() + QStringLiteral("/notes.txt");
    QFile notes(me->picked);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("notes");
    // Closing flushes the text to disk, so the attach button finds a complete file.
    notes.close();
    // Puts the thread back to two known messages and no files, so that whatever one click sent,
    // deleted or attached does not affect the next. It runs while the panel is closed.
    const auto seed = [&] {
        me->db.database().execute(QStringLiteral("DELETE FROM Task_messages"));
        me->db.database().execute(QStringLiteral("DELETE FROM Task_files"));
        // The first letter of the uid picks the minute: MINE gets 09:01 and ANNS gets 09:02, so
        // Ann's message is the later one.
        for (const auto &[uid, author, text] : {std::tuple{"MINE", kMe, "Budget is ready"},
                                                std::tuple{"ANNS", kAnn, "Looks good"}})
            me->db.database().execute(
                    QStringLiteral("INSERT INTO Task_messages (uid, taskUid, quoteUid, creatorEmail, message, "
                                   "createdDate, modifyDate, isDeleted, usn, messageUsn, isDeletedUsn, type, "
                                   "emotions, emotionsUsn) VALUES (?, ?, '', ?, ?, ?, ?, 0, 1, 0, 0, 0, '', 0)"),
                    {QString::fromLatin1(uid), kTask, QString::fromStdString(author), QString::fromLatin1(text),
                     QStringLiteral("15.12.2026 09:0%1:00").arg(uid[0] == 'M' ? 1 : 2),
                     QStringLiteral("15.12.2026 09:0%1:00").arg(uid[0] == 'M' ? 1 : 2)});
    };
    // Turns the stored thread into one string that can be compared before and after a click. Right
    // after the seed it reads "ANNSLooks good0,MINEBudget is ready0". The seed stores emotions as
    // empty text because in SQL a single NULL would make the whole joined value NULL.
    std::vector<walker::Probe> probes{{QStringLiteral("database"), [&] {
                                           QStringList rows;
                                           for (const char *sql :
                                                {"SELECT uid || message || isDeleted || emotions AS v FROM Task_messages "
                                                 "ORDER BY uid",
                                                 "SELECT fileName AS v FROM Task_files ORDER BY fileName"})
                                               for (const auto &r : me->db.database().query(QString::fromLatin1(sql)))
                                                   rows << r.value(QStringLiteral("v")).textOr();
                                           return rows.join(QLatin1Char(','));
                                       }}};
    // The pause's effect is its icon (pause, then microphone) and the time that stops: checked below.
    const std::vector<walker::Exemption> exemptions{
            {QStringLiteral("*"), QStringLiteral("RecordPause"), QStringLiteral("changes only its icon; checked below")}};
    walker::Walker w(exemptions, probes);
    walker::Screen screen;
    screen.name = QStringLiteral("task discussion");
    // Closing comes before seeding so that the new holder loads the fresh rows and the old one is
    // no longer working on them. On the first call there is no panel, and closeTask() does
    // nothing.
    screen.open = [&]() -> QWidget * {
        me->closeTask();
        seed();
        me->openTask();
        // Waits for Ann's bubble so that the walker finds the messages on screen and not a panel
        // still loading.
        waitUntil([&] { return me->sheet->thread()->bubbleOf(QStringLiteral("ANNS")) != nullptr; });
        return me->window.get();
    };
    screen.close = [&] { me->closeTask(); };
    const auto findings = w.walk(screen);
    EXPECT_TRUE(findings.empty()) << walker::describe(findings).toStdString();
    const QString clicked = w.clicked().join(QLatin1Char('\n'));
    // A walk that clicked nothing would also report no findings, so a minimum number of clicks is
    // required as well.
    EXPECT_GE(w.clicked().size(), 3) << clicked.toStdString();

    // A click on the record button records until sent; the pause holds the recording.
    screen.open();
    auto *record = me->sheet->input()->recorder()->button();
    QTest::mouseClick(record, Qt::LeftButton);
    QWidget *pause = nullptr;
    // The pause control is searched for again on each try and must be visible, not merely exist.
    // The lambda stores it in the outer variable for the click below.
    ASSERT_TRUE(waitUntil([&] {
        pause = me->sheet->input()->findChild<QWidget *>(QStringLiteral("RecordPause"));
        return pause && pause->isVisible();
    }));
    QTest::mouseClick(static_cast<QAbstractButton *>(pause), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return me->input->state().isPaused; }));
    // The recording is still paused at this point; closeTask() closes the input and waits for it
    // before freeing it.
    screen.close();
}

} // namespace
} // namespace task_discussion_story_test
} // namespace vel::test
