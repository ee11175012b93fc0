// The settings pages' holders over a real preferences file: what each change stores, the events
// and reschedules it causes, the recovery from a refused write, and the language holder.

#include "../../../data/settings/settings_fixture.h"

#include "core/l10n/app_localizations.h"
#include "data/services/schedule_task_notification_manager/schedule_task_notification_manager.h"
#include "domain/cubit/language/language_cubit.h"
#include "domain/cubit/settings/help_settings_cubit.h"
#include "domain/cubit/settings/settings_cubits.h"
#include "domain/stream/event_buses.h"
#include "support/failing_settings.h"
#include "support/fake_sync_service.h"
#include "support/fake_user_storage.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <sys/time.h>

using namespace vel;
using namespace vel::test;

namespace settings_holders_test {

// Each settings holder reads the preferences when it is built, stores a change through settings()
// and, once the write has succeeded, causes its follow-up: a bus event, a call to the reminder
// manager or a hook. The fakes here record those follow-ups so that tests can check which happened
// and in what order. SettingsHolders adds typed reads of the store and event counters, and the
// language and help fixtures build on it with hooks that stand in for the platform. Bus and sync
// events arrive later, so tests wait for them or pump before concluding that nothing changed.
class RecordingReminders : public ScheduleTaskNotificationManager {
public:
    // Holds the rescheduling calls in the order they came. The other overrides finish without
    // recording, so a test on this list says nothing about them.
    QStringList calls;
    QCoro::Task<> start() override { co_return; }
    QCoro::Task<> stop() override { co_return; }
    QCoro::Task<> scheduleTaskNotifications() override {
        calls << QStringLiteral("tasks");
        co_return;
    }
    QCoro::Task<> scheduleDailyNotifications() override {
        calls << QStringLiteral("daily");
        co_return;
    }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
    QCoro::Task<> cancelAccountNotifications() override { co_return; }
    QCoro::Task<> cancelAllNotifications() override {
        calls << QStringLiteral("cancelAll");
        co_return;
    }
};

class SettingsHolders : public SettingsFixture {
protected:
    // std::get throws when the setting holds another type, so this checks that the value is stored
    // as an integer as well as what it is.
    qint64 stored(SettingsArgument a) { return std::get<qint64>(settings().getParameter(a)); }
    QString storedText(SettingsArgument a) { return std::get<QString>(settings().getParameter(a)); }
    template <class E>
    std::shared_ptr<int> count() {
        // The counter is owned by the callback as well as by the test, so it stays valid for as
        // long as either needs it, even if the test body has already returned.
        auto n = std::make_shared<int>(0);
        _subs.push_back(TasksEventBus::instance().listenTo<E>([n](const E &) { ++*n; }));
        return n;
    }
    // Keeps the subscriptions made by count() for the lifetime of the fixture.
    std::vector<BusSubscription> _subs;
};

TEST_F(SettingsHolders, TaskTogglesStoreTheirValuesAndTheTwoCyclesAlternate) {
    TaskSettingsCubit cubit(settings());
    // Stored defaults as shown before anything changes.
    EXPECT_FALSE(cubit.state().overdueEnabled);
    EXPECT_TRUE(cubit.state().completeSoundEnabled);
    EXPECT_EQ(cubit.state().actionOnTapStatus, 0);
    struct Case {
        const char *what;
        std::function<QCoro::Task<bool>()> change;
        SettingsArgument argument;
        qint64 value;
    };
    // The order of the entries matters. The position and status calls take no argument and step on
    // from the value before: position goes 0, 1, 0 and status goes 0, 1, 2, 1, never returning to
    // 0 once it has been set.
    const Case cases[] = {
            {"continuous on", [&] { return cubit.toggleContinuousCreatingTasks(true); }, SettingsArgument::continuousCreateTasks, 1},
            {"full names on", [&] { return cubit.toggleTaskNameFully(true); }, SettingsArgument::taskNameFully, 1},
            {"sound off", [&] { return cubit.toggleCompleteSound(false); }, SettingsArgument::completeSound, 0},
            {"smart input off", [&] { return cubit.toggleSmartInput(false); }, SettingsArgument::smartInput, 0},
            {"properties half", [&] { return cubit.toggleTaskPropertiesFullscreen(false); },
             SettingsArgument::taskPropertiesFullscreen, 0},
            // Overdue in Today is stored inverted.
            {"overdue on", [&] { return cubit.toggleOverdueEnabled(true); }, SettingsArgument::navShowOverdue, 0},
            {"position: start", [&] { return cubit.setAddTasksPosition(); }, SettingsArgument::addTaskToBegin, 1},
            {"position: end", [&] { return cubit.setAddTasksPosition(); }, SettingsArgument::addTaskToBegin, 0},
            {"status: never set becomes complete", [&] { return cubit.setTaskStatusAction(); }, SettingsArgument::pressStatus, 1},
            {"status: select", [&] { return cubit.setTaskStatusAction(); }, SettingsArgument::pressStatus, 2},
            {"status: complete again", [&] { return cubit.setTaskStatusAction(); }, SettingsArgument::pressStatus, 1},
    };
    auto overdue = count<OverdueInTodayUpdatedEvent>();
    for (const Case &c : cases) {
        // The change runs here, not when the table is built, so each entry sees what the previous
        // ones stored.
        EXPECT_TRUE(vel::test::waitFor(c.change())) << c.what;
        EXPECT_EQ(stored(c.argument), c.value) << c.what;
    }
    // The store holds 0 for navShowOverdue while the state says enabled, since this setting is
    // inverted between the two.
    EXPECT_TRUE(cubit.state().overdueEnabled);
    EXPECT_EQ(cubit.state().actionOnTapStatus, 1);
    // The event arrives after the toggle has returned. A count of exactly one also shows that the
    // other ten changes did not send it.
    ASSERT_TRUE(waitUntil([&] { return *overdue == 1; }));
    // A new holder reads what was stored.
    TaskSettingsCubit again(settings());
    // Comparing whole states catches a setting that was changed on screen but stored wrongly, or
    // read back the wrong way round.
    EXPECT_EQ(again.state(), cubit.state());
}

TEST_F(SettingsHolders, ASyncEventRereadsOnlyTheServerChangeableGeneralSettings) {
    FakeSyncService sync;
    TaskSettingsCubit cubit(settings(), &sync);
    WorkspaceSettingsCubit::Hooks hooks;
    hooks.sync = &sync;
    WorkspaceSettingsCubit workspace(settings(), hooks);
    ASSERT_EQ(cubit.state().addTasksPosition, 0);
    ASSERT_TRUE(workspace.state().autoDownloadEnabled);
    // As a sync applies the server's values.
    vel::test::waitFor(settings().updateParameter(SettingsArgument::navShowOverdue, qint64(0), false));
    vel::test::waitFor(settings().updateParameter(SettingsArgument::pressStatus, qint64(2), false));
    vel::test::waitFor(settings().updateParameter(SettingsArgument::addTaskToBegin, qint64(1), false));
    vel::test::waitFor(settings().updateParameter(SettingsArgument::calWorkTime, QStringLiteral("09:30-18:00"), false));
    vel::test::waitFor(settings().updateParameter(SettingsArgument::autoDownload, qint64(0), false));
    // The writes above went past the holders, which learn of them only by reading again when this
    // event arrives.
    sync.publish(SyncStartedEvent{}); // any kind of event
    // The stored 0 reads as enabled because of the inversion. Once this has changed, the same
    // reread has also brought the status action.
    ASSERT_TRUE(waitUntil([&] { return cubit.state().overdueEnabled; }));
    EXPECT_EQ(cubit.state().actionOnTapStatus, 2);
    EXPECT_EQ(cubit.state().addTasksPosition, 0); // shown when the screen opens again
    // The workspace holder listens on its own, so it needs its own wait.
    ASSERT_TRUE(waitUntil([&] { return workspace.state().workTime == QStringLiteral("09:30-18:00"); }));
    // The store now says 0, but the automatic download is not among the values a sync event
    // rereads.
    EXPECT_TRUE(workspace.state().autoDownloadEnabled);
    vel::test::waitFor(cubit.close());
    vel::test::waitFor(settings().updateParameter(SettingsArgument::pressStatus, qint64(1), false));
    sync.publish(SyncFinishedEvent{});
    // Gives the event time to be delivered. The store holds 1 and the state still shows 2, so the
    // closed holder did not read again.
    pump();
    EXPECT_EQ(cubit.state().actionOnTapStatus, 2); // a closed holder no longer listens
}

TEST_F(SettingsHolders, ARefusedWriteShowsTheStoredValueAgainAndAnswersFalse) {
    // Wraps the real settings and refuses writes to the arguments listed, so the stored values can
    // still be checked afterwards through the fixture.
    FailingSettings failing(settings());
    failing.failing = {SettingsArgument::completeSound, SettingsArgument::enableNotifications,
                       SettingsArgument::autoDownload};
    TaskSettingsCubit tasks(failing);
    EXPECT_FALSE(vel::test::waitFor(tasks.toggleCompleteSound(false)));
    // The toggle asked for off; after the refusal the state must agree with the store again, where
    // the sound is still on.
    EXPECT_TRUE(tasks.state().completeSoundEnabled);
    EXPECT_EQ(stored(SettingsArgument::completeSound), 1);

    RecordingReminders reminders;
    NotificationsSettingsCubit notifications(&reminders, failing);
    // Switching off normally ends in cancelAll. The write has to come first, or the reminders
    // would be lost while the setting stays on.
    EXPECT_FALSE(vel::test::waitFor(notifications.toggleNotificationEnabled(false)));
    EXPECT_TRUE(notifications.state().notificationEnabled);
    EXPECT_TRUE(reminders.calls.isEmpty()) << "nothing is cancelled for a setting that was not stored";

    WorkspaceSettingsCubit workspace(failing);
    EXPECT_FALSE(vel::test::waitFor(workspace.toggleAutoDownload(false)));
    EXPECT_TRUE(workspace.state().autoDownloadEnabled);
}

TEST_F(SettingsHolders, WorkTimeIsStoredAnnouncedAndRescheduledAndABadStoredTextShowsTheDefault) {
    // Written directly under the raw key, past the holder's setter. The text has the right shape,
    // but 25 and 99 are not hours.
    put(QStringLiteral("calWorkTime.key"), QStringLiteral("25:00-99:00"));
    RecordingReminders reminders;
    int calendarReloads = 0;
    WorkspaceSettingsCubit::Hooks hooks;
    hooks.reminders = &reminders;
    hooks.reloadCalendarWorkTime = [&] { ++calendarReloads; };
    WorkspaceSettingsCubit cubit(settings(), hooks);
    EXPECT_EQ(cubit.state().workTime, QStringLiteral("08:00-20:00"));
    // Subscribed before the change, since an event sent earlier would not be counted.
    auto changed = count<CalendarWorkTimeChangedEvent>();
    EXPECT_TRUE(vel::test::waitFor(cubit.setWorkTime(QStringLiteral("09:00-13:00"))));
    EXPECT_EQ(storedText(SettingsArgument::calWorkTime), QStringLiteral("09:00-13:00"));
    EXPECT_EQ(cubit.state().workTime, QStringLiteral("09:00-13:00"));
    // The hook has already run when the setter completes, unlike the bus event, which is waited
    // for below.
    EXPECT_EQ(calendarReloads, 1);
    // A new work time replans the daily reminders only; the task reminders are left as they are.
    EXPECT_EQ(reminders.calls, QStringList{QStringLiteral("daily")});
    ASSERT_TRUE(waitUntil([&] { return *changed == 1; }));
}

TEST_F(SettingsHolders, DelayCodesReadAsMinutesAndTexts) {
    ScopedLanguage en(QStringLiteral("en"));
    // Codes 1 to 5 stand for 5, 10, 15, 30 and 60 minutes. Code 0 and codes outside the range,
    // here 6 and -1, give no delay.
    const std::pair<int, int> minutes[] = {{0, 0}, {1, 5}, {2, 10}, {3, 15}, {4, 30}, {5, 60}, {6, 0}, {-1, 0}};
    for (auto [code, m] : minutes) EXPECT_EQ(notificationDelayMinutes(code), m) << code;
    EXPECT_EQ(notificationDelayText(3), QStringLiteral("15 minutes before"));
    // An unknown code reads as "On time", which agrees with the 0 minutes it yields.
    EXPECT_EQ(notificationDelayText(9), QStringLiteral("On time"));
    ScopedLanguage ru(QStringLiteral("ru"));
    EXPECT_EQ(notificationDelayText(5), QStringLiteral("За 60 минут"));
}

TEST_F(SettingsHolders, NotificationsStoreAndRescheduleInTheirOrder) {
    RecordingReminders reminders;
    NotificationsSettingsCubit cubit(&reminders, settings());
    // Stored defaults, shown as stored.
    EXPECT_EQ(cubit.state().morningNotificationTime, QStringLiteral("8:00"));
    EXPECT_EQ(cubit.state().eveningNotificationTime, QStringLiteral("18:00"));
    EXPECT_TRUE(cubit.state().notificationEnabled);

    // The code is stored, not the minutes: 4 stands for 30 minutes.
    EXPECT_TRUE(vel::test::waitFor(cubit.setNotificationDelay(4)));
    EXPECT_EQ(stored(SettingsArgument::notificationDelay), 4);
    EXPECT_TRUE(logs->contains(QStringLiteral("Вызов scheduleTaskNotifications после изменения задержки")));
    EXPECT_TRUE(vel::test::waitFor(cubit.toggleNotificationEnabled(false)));
    EXPECT_EQ(stored(SettingsArgument::enableNotifications), 0);
    EXPECT_TRUE(vel::test::waitFor(cubit.toggleNotificationEnabled(true)));
    EXPECT_TRUE(vel::test::waitFor(cubit.setMorningNotificationTime(QStringLiteral("07:05"))));
    EXPECT_EQ(storedText(SettingsArgument::morningNotificatonsTime), QStringLiteral("07:05"));
    // Traced call by call: the delay replans tasks, switching off cancels everything, switching on
    // plans tasks and then daily, and the morning time replans daily.
    EXPECT_EQ(reminders.calls, (QStringList{QStringLiteral("tasks"), QStringLiteral("cancelAll"), QStringLiteral("tasks"),
                                            QStringLiteral("daily"), QStringLiteral("daily")}));
    // A stored time that is not a time of day shows the default.
    put(QStringLiteral("eveningNotificationsTime.key"), QStringLiteral("late"));
    // The bad evening text falls back alone; the morning time in the same store is kept.
    NotificationsSettingsCubit again(&reminders, settings());
    EXPECT_EQ(again.state().eveningNotificationTime, QStringLiteral("18:00"));
    EXPECT_EQ(again.state().morningNotificationTime, QStringLiteral("07:05"));
}

TEST_F(SettingsHolders, TheEndOfASyncShowsTheServersReminderSwitchWithoutPlanning) {
    RecordingReminders reminders;
    FakeSyncService sync;
    NotificationsSettingsCubit cubit(&reminders, settings(), &sync);
    ASSERT_TRUE(cubit.state().notificationEnabled);
    // Changes the store beneath the holder, as a sync would, so the state is out of date until it
    // reads again.
    vel::test::waitFor(settings().updateParameter(SettingsArgument::enableNotifications, qint64(0), false));
    sync.publish(SyncStartedEvent{}); // only the end of a run reads again
    // Delivers the start event before the check, so an unchanged switch means that the event was
    // ignored.
    pump();
    EXPECT_TRUE(cubit.state().notificationEnabled);
    sync.publish(SyncFinishedEvent{});
    ASSERT_TRUE(waitUntil([&] { return !cubit.state().notificationEnabled; }));
    // The same change made through toggleNotificationEnabled(false) would have recorded cancelAll.
    // Here the holder only shows the new value.
    EXPECT_TRUE(reminders.calls.isEmpty());
}

TEST_F(SettingsHolders, TheOverviewShowsTheEmailForABlankName) {
    FakeUserStorage user;
    // The name consists of blanks, not an empty text, so the holder has to trim it before choosing
    // what to show.
    user.signIn(QStringLiteral("me@example.com"), QStringLiteral("U1"), QStringLiteral("   "));
    SettingsCubit cubit(&user, settings());
    EXPECT_EQ(cubit.state().userName, QStringLiteral("me@example.com"));
    ASSERT_TRUE(cubit.state().lastSync.has_value());
    // No sync time has been stored in this test. The holder then has a date in 1900 and not an
    // empty optional, so code that shows it must recognise that year.
    EXPECT_EQ(cubit.state().lastSync->date().year(), 1900);
    user.data->name = QStringLiteral("Anna");
    // Changing the user data does not reach the holder by itself; initialize() reads it again.
    cubit.initialize();
    EXPECT_EQ(cubit.state().userName, QStringLiteral("Anna"));
}

// ---- language -------------------------------------------------------------------------------

class LanguageHolder : public SettingsHolders {
protected:
    std::unique_ptr<LanguageCubit> make(QString asset = {}) {
        LanguageCubit::Hooks h;
        // Records the code in place of rebuilding the interface, so the size of the list is the
        // number of rebuilds.
        h.reassemble = [this](QString code) -> QCoro::Task<> {
            reassembled << code;
            co_return;
        };
        // No test here stores "pt", so seeing it in the state shows that the value came from the
        // platform.
        h.platformLanguage = [] { return QStringLiteral("pt"); };
        // An empty argument leaves the default asset path of the hooks in place.
        if (!asset.isEmpty()) h.languagesAsset = asset;
        return std::make_unique<LanguageCubit>(settings(), &user, h);
    }
    FakeUserStorage user;
    QStringList reassembled;
};

TEST_F(LanguageHolder, OffersTheLanguagesOfTheAssetAndSwitchesStoringAndAnnouncing) {
    put(QStringLiteral("language.key"), QStringLiteral("en"));
    auto cubit = make();
    // Stops the test before the index below if the list is shorter than expected.
    ASSERT_EQ(cubit->state().availableLanguages.size(), 4);
    EXPECT_EQ(cubit->state().availableLanguages[3],
              (LanguageItem{QStringLiteral("ru"), QStringLiteral("Русский"), QStringLiteral("Russian")}));
    auto announced = count<AppLanguageUpdatedEvent>();
    vel::test::waitFor(cubit->changeLanguage(QStringLiteral("ru")));
    EXPECT_EQ(cubit->state().selectedLanguage, QStringLiteral("ru"));
    EXPECT_EQ(reassembled, QStringList{QStringLiteral("ru")});
    EXPECT_EQ(std::get<QString>(settings().getParameter(SettingsArgument::language)), QStringLiteral("ru"));
    // The same language again: stored, rebuilt and announced again.
    vel::test::waitFor(cubit->changeLanguage(QStringLiteral("ru")));
    // Two entries for two calls: changeLanguage() does not skip a language that is already
    // selected.
    EXPECT_EQ(reassembled.size(), 2);
    ASSERT_TRUE(waitUntil([&] { return *announced == 2; }));
}

TEST_F(LanguageHolder, InitializeNeedsASessionKeepsAnUnsupportedCodeAndFallsBackToThePlatform) {
    put(QStringLiteral("language.key"), QStringLiteral("de"));
    // A missing asset leaves the list empty and writes a log entry; building the holder does not
    // fail.
    auto cubit = make(QStringLiteral(":/missing.json"));
    EXPECT_TRUE(cubit->state().availableLanguages.isEmpty());
    EXPECT_TRUE(logs->contains(QStringLiteral("Error with method _loadLanguages() [LanguageCubit]")));
    vel::test::waitFor(cubit->initialize()); // nobody signed in
    EXPECT_TRUE(reassembled.isEmpty());
    user.session = QStringLiteral("S1");
    vel::test::waitFor(cubit->initialize());
    // The list of languages is empty, so "de" cannot be in it, and yet the stored code is
    // selected.
    EXPECT_EQ(cubit->state().selectedLanguage, QStringLiteral("de"));
    EXPECT_TRUE(logs->contains(QStringLiteral("Error with method loadLanguage() [LanguageCubit]")));
    // An empty text counts as no stored language, which is what sends the holder to the platform.
    put(QStringLiteral("language.key"), QString());
    vel::test::waitFor(cubit->initialize());
    // The single entry also shows that the previous initialize(), with "de", did not rebuild the
    // interface.
    EXPECT_EQ(reassembled, QStringList{QStringLiteral("pt")});
    EXPECT_EQ(cubit->state().selectedLanguage, QStringLiteral("pt"));
}

TEST_F(LanguageHolder, ASignedInStartWithoutAStoredLanguageTakesThePlatformOne) {
    put(QStringLiteral("language.key"), QString());
    // Must be set before make(), because the test never calls initialize() itself: creating the
    // holder with a session is enough to start the loading.
    user.session = QStringLiteral("S1");
    auto cubit = make();
    ASSERT_TRUE(waitUntil([&] { return cubit->state().selectedLanguage == QStringLiteral("pt"); }));
    EXPECT_EQ(reassembled, QStringList{QStringLiteral("pt")});
    // The platform's language is stored as well as shown, so the next start finds a stored one.
    EXPECT_EQ(std::get<QString>(settings().getParameter(SettingsArgument::language)), QStringLiteral("pt"));
}

// ---- help -----------------------------------------------------------------------------------

class HelpHolder : public SettingsHolders {
protected:
    void SetUp() override {
        SettingsHolders::SetUp();
        root = env.path(QStringLiteral("diagnostics"));
        // Only three log folders are created. The archive is expected to contain entries for
        // others too, so it must not depend on all of them existing.
        for (const char *folder : {"logs", "errors", "notifications_logs"}) QDir().mkpath(root + QLatin1Char('/') + QLatin1String(folder));
        writeFile(root + QStringLiteral("/logs/2026_3_5.txt"), QByteArray("hello log\n").repeated(100));
        writeFile(root + QStringLiteral("/errors/2026_3_5.txt"), "an error\n");
        // The email is written into the device text of the archive, where a test looks for it.
        user.signIn(QStringLiteral("me@example.com"));
    }
    static void writeFile(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    HelpSettingsCubit::Hooks hooks() {
        HelpSettingsCubit::Hooks h;
        h.logRoot = root;
        h.exportBase = env.path(QStringLiteral("help-log-exports"));
        h.supportEmail = QStringLiteral("support@example.com");
        h.appVersion = QStringLiteral("v. 1.0.1 (18)");
        // The hooks capture the fixture, so values such as mailProgram are read when a hook runs,
        // not when hooks() is called.
        h.showError = [this](const QString &m) { errors << m; };
        // Answers the save dialog with a path in the test folder, so logs_archive.zip ends up as
        // saved-logs_archive.zip.
        h.saveFileAs = [this](QString, QString name) -> QCoro::Task<QString> { co_return env.path(QStringLiteral("saved-") + name); };
        h.openMailto = [this](const QString &m, std::function<void(bool)> done) {
            mailto << m;
            if (done) done(mailProgram);
        };
        return h;
    }
    QString root;
    FakeUserStorage user;
    QStringList errors, mailto;
    bool mailProgram = true; // whether a mail program takes a mailto: link
};

TEST_F(HelpHolder, TheArchiveHoldsTheLogFoldersAndTheDeviceAndIsWrittenOffTheMainThread) {
    HelpSettingsCubit cubit(&user, hooks());
    int ticks = 0;
    // A timer on the main thread ticks only while its event loop runs. If the archive were written
    // on that thread, the loop would be blocked and the ticks would stop.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    const std::optional<QString> archive = vel::test::waitFor(cubit.createLogsArchive());
    ASSERT_TRUE(archive.has_value());
    EXPECT_TRUE(archive->endsWith(QStringLiteral("/logs_archive.zip")));
    // The folders are gathered next to the archive before packing; only the archive may remain.
    EXPECT_FALSE(QDir(QFileInfo(*archive).absolutePath() + QStringLiteral("/logs")).exists()) << "staging removed";
    // The archive opens with a standard reader and holds the folders and names the support team expects.
    QProcess unzip;
    // Reads the archive with a separate implementation, so a mistake shared by writer and reader
    // would not go unnoticed. This needs python3 on the machine.
    unzip.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                            QStringLiteral("import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                                                           "z.testzip(); print('\\n'.join(sorted(z.namelist()))); "
                                                           "print(z.read('device_info.txt').decode())"),
                                            *archive});
    ASSERT_TRUE(unzip.waitForFinished(20000));
    const QString listing = QString::fromUtf8(unzip.readAllStandardOutput());
    // The logs folder appears as main_logs in the archive, and the folders that do not exist on
    // disk are still listed.
    for (const char *entry : {"main_logs/", "main_logs/2026_3_5.txt", "errors/2026_3_5.txt", "process_all_logs/",
                              "notifications_logs/", "background_sync_logs/", "device_info.txt"})
        EXPECT_TRUE(listing.contains(QString::fromLatin1(entry))) << entry << "\n" << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("App version: v. 1.0.1 (18)")));
    EXPECT_TRUE(listing.contains(QStringLiteral("email: me@example.com")));
    EXPECT_GT(ticks, 0) << "the main loop kept running while the archive was written";
}

// Each export leaves its archive; the next one sweeps the export folders older than a day and
// nothing else.
TEST_F(HelpHolder, AnExportSweepsExportFoldersOlderThanADayOnly) {
    // Must be the same path as exportBase in hooks(), or the sweep would look elsewhere.
    const QString base = env.path(QStringLiteral("help-log-exports"));
    auto folderAged = [&](const QString &name, int hours) {
        const QString path = base + QLatin1Char('/') + name;
        QDir().mkpath(path);
        writeFile(path + QStringLiteral("/logs_archive.zip"), "old");
        const qint64 when = QDateTime::currentSecsSinceEpoch() - qint64(hours) * 3600;
        // The time is set after the file has been written, because creating a file updates its
        // folder's modification time and would make the folder look new again.
        const struct timeval times[2] = {{time_t(when), 0}, {time_t(when), 0}};
        EXPECT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
        return path;
    };
    // One hour either side of the limit: 25 hours is swept and 23 hours is kept. The third folder
    // is older than both but is not named like an export, so its age does not count.
    const QString old = folderAged(QStringLiteral("export-old"), 25);
    const QString recent = folderAged(QStringLiteral("export-recent"), 23);
    const QString other = folderAged(QStringLiteral("kept-by-someone"), 48);
    HelpSettingsCubit cubit(&user, hooks());
    ASSERT_TRUE(vel::test::waitFor(cubit.createLogsArchive()).has_value());
    EXPECT_FALSE(QDir(old).exists());
    EXPECT_TRUE(QDir(recent).exists());
    EXPECT_TRUE(QDir(other).exists());
}

TEST_F(HelpHolder, OneExportAtATimeAndAnEmailThatCannotBeComposedOffersTheArchiveAndTheAddress) {
    auto h = hooks();
    int composed = 0;
    // Declining to compose sends the holder down its other path: offer the download, save the
    // archive, then open a mailto link.
    h.composeMail = [&](QString, QString) -> QCoro::Task<bool> {
        ++composed;
        co_return false;
    };
    h.offerDownloadInstead = []() -> QCoro::Task<bool> { co_return true; };
    HelpSettingsCubit cubit(&user, h);
    // The task is kept and not awaited yet. It has already run far enough to set the loading flag,
    // which is what makes the next call overlap with it.
    auto first = cubit.reportProblem();
    EXPECT_TRUE(cubit.state().isLoading);
    vel::test::waitFor(cubit.downloadLogs()); // ignored while the first runs
    vel::test::waitFor(std::move(first));
    EXPECT_FALSE(cubit.state().isLoading);
    // One attempt to compose, and no error from the call that was ignored.
    EXPECT_EQ(composed, 1);
    EXPECT_TRUE(QFile::exists(env.path(QStringLiteral("saved-logs_archive.zip"))));
    EXPECT_EQ(mailto, QStringList{QStringLiteral("mailto:support@example.com")});

    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    // Without any log folder there is no archive to hand on.
    QDir(root).removeRecursively();
    vel::test::waitFor(cubit.downloadLogs());
    // With the folders gone, the user gets one message and no file to save.
    EXPECT_EQ(errors, QStringList{QStringLiteral("Could not prepare the log archive.")});
}

// The archive was saved, but no mail program takes the support address: the snack bar names the
// address to send it to, in the interface's language.
TEST_F(HelpHolder, AMailtoNoMailProgramTakesNamesTheAddressToWriteTo) {
    // The mailto hook now reports failure, although the archive itself has been saved by then.
    mailProgram = false;
    auto h = hooks();
    h.composeMail = [](QString, QString) -> QCoro::Task<bool> { co_return false; };
    h.offerDownloadInstead = []() -> QCoro::Task<bool> { co_return true; };
    // The address inside each message comes from the supportEmail hook, so both texts contain the
    // one set in hooks().
    const std::pair<const char *, QString> cases[] = {
            {"en", QStringLiteral("Could not open your email app. You can send the archive to support@example.com manually.")},
            {"ru", QStringLiteral("Не удалось открыть почту. Архив можно отправить вручную на support@example.com.")}};
    for (const auto &[language, message] : cases) {
        setCurrentLanguage(QString::fromLatin1(language));
        // The list belongs to the fixture and would otherwise still hold the message in the
        // previous language.
        errors.clear();
        HelpSettingsCubit cubit(&user, h);
        vel::test::waitFor(cubit.reportProblem());
        // The link is tried in every round; the message appears because it was refused, not in
        // place of trying.
        EXPECT_EQ(mailto.constLast(), QStringLiteral("mailto:support@example.com"));
        EXPECT_EQ(errors, QStringList{message}) << language;
        EXPECT_FALSE(cubit.state().isLoading);
    }
    // The language is global, so it is put back for the tests that run afterwards.
    setCurrentLanguage(QStringLiteral("en"));
}

} // namespace settings_holders_test
