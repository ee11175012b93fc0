// Voice capture as a user meets it: holding "New task" in the sidebar opens the overlay, a real
// recording is recognised by pocketsphinx, Finish shows the card, saving stores the task and
// only then reports "Task added to Inbox"; a card with a person reports the assignment. The
// home shell on the real add-task holder, task services and database file. Then where a spoken
// task goes in the open list or calendar view, the shortcut and link starts, and the walker over
// the overlay and its card.
#include "data/sync/sync_service_fixture.h"

#include "core/l10n/app_localizations.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "domain/bloc/add_task/add_task_bloc.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "domain/cubit/voice/vosk_cubit.h"
#include "platform/voice/offline_recognizer.h"
#include "platform/voice/pcm_source.h"
#include "desktop_ui/quick_add/add_task_bottom_sheet.h"
#include "desktop_ui/shell/desktop_sidebar.h"
#include "screens/home/app_scope.h"
#include "screens/home/home_root_screen.h"
#include "screens/support/kit_window.h"
#include "screens/voice/voice_capture.h"
#include "screens/voice/voice_texts.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/overlays/custom_snack_bar.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include "features/walker/walker_world.h"
#include "desktop_ui/task_list/desktop_task_list_view.h"
#include "desktop_ui/task_list/task_list_model.h"
#include "domain/bloc/calendar/calendar_cubit.h"
#include "domain/bloc/task_list/task_list_state.h"
#include "screens/calendar/calendar_page.h"
#include "support/wait.h"
#include <gtest/gtest.h>
#include "features/walker/ui_walker.h"
#include "domain/cubit/voice/speech_to_text_cubit.h"
#include "screens/voice/voice_overlay.h"
#include "support/db_settle.h"

namespace vel::test {
namespace voice_capture_story {

const QString kRecording = QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw");

class SilentPlanner final : public TaskNotificationPlanner {
public:
    QCoro::Task<> scheduleTaskNotifications() override { co_return; }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
};
class NoMedals final : public AchievmentService {
public:
    void addValue(AchievmentType, qint64) override {}
};

class VoiceCaptureStory : public SyncServiceTest {
protected:
    void SetUp() override {
        SyncServiceTest::SetUp();
        if (!pocketsphinxLibraryPresent() || !PocketsphinxFiles::usEnglish().present() ||
            !QFileInfo::exists(kRecording))
            GTEST_SKIP()
                    << "pocketsphinx, its US-English model or its test recording is not installed (scripts/bootstrap)";
        VoiceBackends::resetModel();
        VoiceBackends::current().loadModel = [] { return loadPocketsphinxModel(PocketsphinxFiles::usEnglish()); };
        VoiceBackends::current().makeSource = [] {
            return std::make_unique<RawFilePcmSource>(kRecording, 3200, 1, true);
        };
        tasks = std::make_unique<TasksServiceImpl>(db, *settings);
        properties = std::make_unique<TaskPropertiesServiceImpl>(db);
        bloc = std::make_unique<AddTaskBloc>(
                AddTaskBlocServices{medals, *settings, *service, planner, *properties, *tasks, identity});
        scope.navigation = &navigation;
        scope.notifications = &notifications;
        scope.deepLinks = &links;
        scope.addTask = bloc.get();
        scope.settings = settings.get();
        scope.user = &identity;
        AppScope::setCurrent(&scope);
        window = std::make_unique<KitWindow>();
        window->navigator->push(new kit::PageRoute(QStringLiteral("/home_root_screen"), [this](QWidget *parent) {
            home = new HomeRootScreen(scope, false, parent);
            return home;
        }));
        pump(10);
        ASSERT_NE(home, nullptr);
        capture = home->findChild<voice_ui::VoiceCapture *>(QStringLiteral("voiceCapture"));
        ASSERT_NE(capture, nullptr);
    }
    void TearDown() override {
        if (bloc) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<QDialog *>(w)) delete w;
            window.reset();
            pump(50);
            kit::OverlaySnackbarManager::removeAll();
            AppScope::setCurrent(nullptr);
            vel::test::closeAndIdle(*bloc);
            bloc.reset();
        }
        VoiceBackends::current() = {};
        VoiceBackends::resetModel();
        SyncServiceTest::TearDown();
    }
    QString snack() const {
        kit::CustomSnackBar *s = kit::CustomSnackBar::current(home);
        return s ? s->message() : QString();
    }

    ScopedLanguage russian{QStringLiteral("ru")};
    SilentPlanner planner;
    NoMedals medals;
    std::unique_ptr<TasksServiceImpl> tasks;
    std::unique_ptr<TaskPropertiesServiceImpl> properties;
    std::unique_ptr<AddTaskBloc> bloc;
    NavigationBloc navigation;
    NotificationBloc notifications;
    DeepLinkBloc links{nullptr, nullptr, nullptr};
    AppScope scope;
    std::unique_ptr<KitWindow> window;
    HomeRootScreen *home = nullptr;
    voice_ui::VoiceCapture *capture = nullptr;
};

TEST_F(VoiceCaptureStory, HoldingNewTaskRecognisesMySpeechAndTheSavedTaskLandsInTheInbox) {
    QWidget *newTask = home->sidebar()->newTaskItem();
    ASSERT_TRUE(newTask);
    // When I hold "New task" and speak.
    QTest::mousePress(newTask, Qt::LeftButton, {}, newTask->rect().center());
    ASSERT_TRUE(waitUntil([&] { return capture->overlay() != nullptr; }, 3000)) << "the overlay appears";
    // While I speak the sidebar does not navigate, and its items keep no background; the release
    // of my press still reaches the capture.
    QWidget *calendar = home->sidebar()->item(shell::DesktopSidebarDestination::calendar);
    EXPECT_FALSE(home->sidebar()->interactive());
    EXPECT_FALSE(calendar->isEnabled());
    EXPECT_FALSE(newTask->isEnabled());
    EXPECT_FALSE(home->sidebar()->newTaskItem()->keepsDisabledBackground());
    QTest::mouseRelease(newTask, Qt::LeftButton, {}, newTask->rect().center());
    pump(20);
    EXPECT_TRUE(capture->active()) << "releasing after the overlay is up keeps recording";
    EXPECT_EQ(quick_add::AddTaskBottomSheet::liveCount(), 0) << "the long press is not a click";
    ASSERT_TRUE(waitUntil([&] { return capture->overlay()->title().contains(QStringLiteral("meters")); }, 30000))
            << capture->overlay()->title().toStdString();
    // When I press Finish, the card shows what I said.
    auto *finish = capture->overlay()->findChild<QAbstractButton *>(QStringLiteral("voiceFinish"));
    ASSERT_TRUE(finish && finish->isEnabled());
    finish->click();
    ASSERT_TRUE(waitUntil([&] { return capture->overlay() && capture->overlay()->cardShown(); }, 10000));
    EXPECT_TRUE(capture->overlay()->card()->textLabel()->text().contains(QStringLiteral("go forward ten meters")));
    EXPECT_FALSE(calendar->isEnabled()) << "nor while the card waits for my answer";
    // When I save it, it is stored as my task in the Inbox, and only then reported.
    capture->overlay()->card()->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SuccessAddTaskState>(bloc->state()); }, 10000));
    const TaskElement task = std::get<SuccessAddTaskState>(bloc->state()).task;
    EXPECT_EQ(task.name, QStringLiteral("go forward ten meters"));
    EXPECT_EQ(taskValue(task.uid, "name").textOr(), task.name);
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }, 5000));
    EXPECT_TRUE(snack().contains(kit::loc(QStringLiteral("qa_inbox"))));
    EXPECT_TRUE(waitUntil([&] { return capture->overlay() == nullptr; }, 3000)) << "the overlay closes";
    EXPECT_TRUE(waitUntil([&] { return calendar->isEnabled() && newTask->isEnabled(); }))
            << "the sidebar navigates again";
}

TEST_F(VoiceCaptureStory, ACardWithAPersonAssignsTheTaskAndSaysSo) {
    const Persons anna{QStringLiteral("u-anna"), QStringLiteral("Anna"), QStringLiteral("anna@example.com")};
    waitFor(capture->createTaskOnSpeech(QString(200, u'x'), std::nullopt, std::nullopt, anna));
    ASSERT_TRUE(std::holds_alternative<SuccessAddTaskState>(bloc->state()));
    const TaskElement task = std::get<SuccessAddTaskState>(bloc->state()).task;
    EXPECT_EQ(task.performerEmail, anna.email);
    EXPECT_EQ(task.type, TaskAssignmentType::byMe);
    EXPECT_EQ(task.name.size(), 150);
    EXPECT_EQ(task.description.size(), 50);
    EXPECT_TRUE(snack().contains(QStringLiteral("Anna"))) << snack().toStdString();
}

TEST_F(VoiceCaptureStory, ATaskThatCouldNotBeStoredIsNotReportedAsAdded) {
    // The disk refuses the write.
    db.database().execute(QStringLiteral(
            "CREATE TRIGGER refuse_voice_task BEFORE INSERT ON Tasks BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    waitFor(capture->createTaskOnSpeech(QStringLiteral("купить молоко"), std::nullopt, std::nullopt, std::nullopt));
    pump(20);
    EXPECT_EQ(db.database().scalar(QStringLiteral("SELECT COUNT(*) FROM Tasks")).intOr(-1), 0);
    EXPECT_FALSE(snack().contains(kit::loc(QStringLiteral("qa_inbox")))) << snack().toStdString();
    EXPECT_EQ(snack(), kit::loc(QStringLiteral("qa_unknown_error")));
}

TEST_F(VoiceCaptureStory, WithTheEnglishInterfaceHoldingNewTaskDoesNothing) {
    ScopedLanguage english{QStringLiteral("en")};
    waitFor(capture->startVoiceTask(true));
    EXPECT_FALSE(capture->active());
    EXPECT_EQ(capture->overlay(), nullptr);
}

} // namespace voice_capture_story
} // namespace vel::test

// Where a spoken task goes, as a user meets it in the real home shell: with a project's list open
// on the Tasks tab it lands in that project without a report; in the calendar's month view it is
// dated today (the current month) or the month's first day (another month), in the year view it
// gets no date; the voice shortcut and the create-voice-task link open the overlay on Today, and
// a capture from the link with the tile's setting 2 proposes no date.
namespace vel::test::walker {
namespace voice_context_story_test {
namespace {

// A quiet room: the recogniser hears nothing and the microphone never ends by itself.
class QuietRecognizer final : public OfflineRecognizer {
public:
    bool acceptWaveform(const QByteArray &) override { return false; }
    QString result() override { return QStringLiteral("{\"text\": \"\"}"); }
    QString partialResult() override { return QStringLiteral("{\"partial\": \"\"}"); }
    QString finalResult() override { return QStringLiteral("{\"text\": \"\"}"); }
};
class QuietModel final : public OfflineModel {
public:
    std::unique_ptr<OfflineRecognizer> createRecognizer(float) override { return std::make_unique<QuietRecognizer>(); }
};
class QuietSource final : public PcmSource {
public:
    void start() override {}
    void stop() override { Q_EMIT ended(); }
};

class VoiceContextStory : public ::testing::Test {
protected:
    void SetUp() override {
        VoiceBackends::resetModel();
        VoiceBackends::current().loadModel = [] { return std::make_shared<QuietModel>(); };
        VoiceBackends::current().makeSource = [] { return std::make_unique<QuietSource>(); };
        ASSERT_TRUE(world.signIn());
        world.seedTasks();
    }
    void TearDown() override {
        world.closeWindow();
        pump(20);
        VoiceBackends::current() = {};
        VoiceBackends::resetModel();
    }
    HomeRootScreen *home() const { return world.window ? world.window->findChild<HomeRootScreen *>() : nullptr; }
    voice_ui::VoiceCapture *capture() const {
        return home() ? home()->findChild<voice_ui::VoiceCapture *>(QStringLiteral("voiceCapture")) : nullptr;
    }
    // Saves a text as the card would and answers the stored task.
    TaskElement say(const QString &text) {
        vel::test::waitFor(capture()->createTaskOnSpeech(text, std::nullopt, std::nullopt, std::nullopt));
        EXPECT_TRUE(std::holds_alternative<SuccessAddTaskState>(world.addTask->state()));
        return std::holds_alternative<SuccessAddTaskState>(world.addTask->state())
                ? std::get<SuccessAddTaskState>(world.addTask->state()).task
                : TaskElement{};
    }
    QString snack() const {
        kit::CustomSnackBar *s = kit::CustomSnackBar::current(home());
        return s ? s->message() : QString();
    }
    CalendarCubit *calendarAt(int view) {
        CalendarCubit *c = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (c = calendar::mainCalendar()) != nullptr; }, 5000));
        if (!c) return nullptr;
        c->setCurrentIndex(view);
        pump(5);
        return c;
    }

    // The world starts in English; the interface is Russian from then on.
    WalkerWorld world;
    ScopedLanguage russian{QStringLiteral("ru")};
};

TEST_F(VoiceContextStory, WithAProjectListOpenTheSpokenTaskLandsInThatProjectWithoutAReport) {
    world.openHome(HomeRootScreen::tasks);
    ASSERT_TRUE(home() && capture());
    kit::Navigator *nav = home()->tabNavigator(HomeRootScreen::tasks);
    // I open the project from the navigation column beside the lists.
    QWidget *tile = nullptr;
    ASSERT_TRUE(waitUntil(
            [&] {
                tile = nav->stack()->findChild<QWidget *>(QStringLiteral("overview_WALK-P1"));
                return tile && tile->isVisible();
            },
            5000))
            << "the project's tile shows beside the lists";
    // The tile's row (the button under its middle) opens the list.
    QWidget *row = tile->childAt(tile->rect().center());
    while (row && row != tile && !qobject_cast<QAbstractButton *>(row)) row = row->parentWidget();
    ASSERT_TRUE(row && row != tile);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->mapFrom(tile, tile->rect().center()));
    ASSERT_TRUE(waitUntil(
            [&] {
                for (auto *v : nav->stack()->findChildren<DesktopTaskListView *>())
                    if (v->isVisible() && v->listModel() && v->listModel()->loaded() &&
                        v->listModel()->loaded()->argument &&
                        v->listModel()->loaded()->argument->taskType == TaskType::project)
                        return true;
                return false;
            },
            5000))
            << "the project's list is shown";
    const TaskElement task = say(QStringLiteral("Полить розы"));
    EXPECT_EQ(task.projectUid, QStringLiteral("WALK-P1"));
    EXPECT_EQ(task.projectName, QStringLiteral("Garden"));
    EXPECT_EQ(task.termBegin.date().year(), 1900) << "a project's list proposes no date";
    pump(50);
    EXPECT_TRUE(snack().isEmpty()) << snack().toStdString();
}

TEST_F(VoiceContextStory, TheCalendarsViewGivesTheDate) {
    world.openHome(HomeRootScreen::calendar);
    ASSERT_TRUE(home() && capture());
    CalendarCubit *c = calendarAt(2);
    ASSERT_TRUE(c);
    const QDate today = QDate::currentDate();
    vel::test::waitFor(c->viewChangedMonth(QDateTime(today, QTime(12, 0))));
    EXPECT_EQ(capture()->initialDate().value_or(QDateTime()).date(), today);
    TaskElement task = say(QStringLiteral("Купить цветы"));
    EXPECT_EQ(task.termBegin.date(), today) << "the current month: today";
    EXPECT_EQ(task.termEnd.time().toString(QStringLiteral("HH:mm:ss")), QStringLiteral("23:59:59"))
            << "the end of today (the second's fraction of now stays)";

    const QDate other = today.addMonths(2);
    vel::test::waitFor(c->viewChangedMonth(QDateTime(QDate(other.year(), other.month(), 17), QTime(12, 0))));
    const QDate first(other.year(), other.month(), 1);
    EXPECT_EQ(capture()->initialDate().value_or(QDateTime()).date(), first);
    task = say(QStringLiteral("Купить цветы"));
    EXPECT_EQ(task.termBegin.date(), first) << "another month: its first day";
    EXPECT_EQ(task.termEnd.date(), first);

    c->setCurrentIndex(3);
    pump(5);
    EXPECT_FALSE(capture()->initialDate()) << "the year view proposes no date";
    task = say(QStringLiteral("Купить цветы"));
    EXPECT_EQ(task.termBegin.date().year(), 1900);
}

TEST_F(VoiceContextStory, TheVoiceShortcutAndTheLinkOpenTheOverlayOnToday) {
    world.openHome(HomeRootScreen::settings);
    ASSERT_TRUE(home() && capture());
    // The voice shortcut: Today first, then the overlay.
    home()->handleShortcutTask(QStringLiteral("voice"), QStringLiteral("voice"));
    ASSERT_TRUE(waitUntil([&] { return capture()->overlay() != nullptr; }, 3000));
    EXPECT_EQ(home()->currentTab(), HomeRootScreen::today);
    EXPECT_TRUE(capture()->active());
    EXPECT_FALSE(capture()->openedFromWidget());
    capture()->cancelVoiceTask();
    ASSERT_TRUE(waitUntil([&] { return capture()->overlay() == nullptr; }, 3000));

    // The create-voice-task link with the tile's setting 2: the card proposes no date.
    vel::test::waitFor(world.settings->updateParameter(SettingsArgument::createWidgetType, SettingValue(qint64(2)), false));
    home()->onTabTapped(HomeRootScreen::calendar);
    world.links.add(OpenCreateVoiceTaskEvent{});
    ASSERT_TRUE(waitUntil([&] { return capture()->overlay() != nullptr; }, 3000));
    EXPECT_EQ(home()->currentTab(), HomeRootScreen::today);
    EXPECT_TRUE(capture()->openedFromWidget());
    EXPECT_FALSE(capture()->initialDate());
    // A second link while the capture runs is dropped.
    world.links.add(OpenCreateVoiceTaskEvent{});
    pump(20);
    EXPECT_TRUE(capture()->active());
    capture()->cancelVoiceTask();
    EXPECT_FALSE(capture()->openedFromWidget());
}

TEST_F(VoiceContextStory, TheBackActionAndGoingToTheBackgroundOnlyEndTheCapture) {
    world.openHome(HomeRootScreen::tasks);
    ASSERT_TRUE(home() && capture());
    kit::Navigator *nav = home()->tabNavigator(HomeRootScreen::tasks);
    nav->push(HomeRootScreen::makeTabRoute(QStringLiteral("/project_tasks"),
                                           QVariantMap{{QStringLiteral("project"), QStringLiteral("WALK-P1")}}));
    pump(20);
    const int routes = int(nav->history().size());
    vel::test::waitFor(capture()->startVoiceTask(false));
    ASSERT_NE(capture()->overlay(), nullptr);
    // The side panels stay as they are while the capture is on screen.
    const bool collapsed = home()->sidebarCollapsed();
    home()->toggleSidebar();
    EXPECT_EQ(home()->sidebarCollapsed(), collapsed);
    // Nor does the search open over it.
    QWidget *search = home()->sidebar()->item(shell::DesktopSidebarDestination::search);
    ASSERT_NE(search, nullptr);
    QTest::mouseClick(search, Qt::LeftButton, Qt::NoModifier, search->rect().center());
    pump(10);
    EXPECT_EQ(world.window->findChild<QWidget *>(QStringLiteral("DesktopSearchDialog")), nullptr);
    home()->back();
    EXPECT_EQ(capture()->overlay(), nullptr) << "back closes the overlay";
    EXPECT_FALSE(capture()->active());
    pump(20);
    EXPECT_EQ(int(nav->history().size()), routes) << "and does nothing else";

    vel::test::waitFor(capture()->startVoiceTask(false));
    ASSERT_NE(capture()->overlay(), nullptr);
    capture()->applicationPaused();
    EXPECT_EQ(capture()->overlay(), nullptr);
    EXPECT_EQ(home()->currentTab(), HomeRootScreen::tasks);
}

// The recogniser refused before anything was heard: the overlay closes and a notice says what
// it needs, with nothing to open; a recogniser that simply fails says "Unknown error".
TEST_F(VoiceContextStory, ARefusedRecogniserExplainsItselfAndAFailingOneReportsAnError) {
    world.openHome(HomeRootScreen::today);
    ASSERT_TRUE(home() && capture());
    vel::test::waitFor(capture()->startVoiceTask(false));
    ASSERT_NE(capture()->overlay(), nullptr);
    capture()->onSpeechUnavailable(true);
    EXPECT_FALSE(capture()->active());
    QWidget *notice = nullptr;
    ASSERT_TRUE(waitUntil(
            [&] { return (notice = world.window->findChild<QWidget *>(QStringLiteral("PermissionDisabledDialog"))); },
            3000));
    auto *title = notice->findChild<QLabel *>(QStringLiteral("PermissionTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->text().contains(voice_ui::texts::accessTitle())) << title->text().toStdString();
    auto *settingsButton = notice->findChild<QWidget *>(QStringLiteral("PermissionSettings"));
    EXPECT_TRUE(!settingsButton || !settingsButton->isVisible()) << "no settings page to open";
    auto *notNow = notice->findChild<QAbstractButton *>(QStringLiteral("PermissionNotNow"));
    ASSERT_NE(notNow, nullptr);
    notNow->click();
    ASSERT_TRUE(waitUntil(
            [&] { return world.window->findChild<QWidget *>(QStringLiteral("PermissionDisabledDialog")) == nullptr; },
            3000));

    vel::test::waitFor(capture()->startVoiceTask(false));
    ASSERT_NE(capture()->overlay(), nullptr);
    capture()->onSpeechUnavailable(false);
    EXPECT_FALSE(capture()->active());
    EXPECT_EQ(snack(), kit::loc(QStringLiteral("qa_unknown_error")));
}

} // namespace
} // namespace voice_context_story_test
} // namespace vel::test::walker

// The walker over the voice overlay: Cancel and Finish while it listens with words heard, and
// the confirmation card's delete, save, edit and the close buttons of its date and performer
// chips, from a fresh overlay every time. The shell's handlers are counted as probes.
namespace vel::test::walker {
namespace voice_walk_test {

class WalkRecognizer final : public SystemSpeechRecognizer {
public:
    std::function<void(const Result &)> deliver;
    QCoro::Task<bool> initialize() override { co_return true; }
    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<> listen(std::function<void(const Result &)> onResult, const QString &) override {
        deliver = std::move(onResult);
        co_return;
    }
    QCoro::Task<> stop() override { co_return; }
    QCoro::Task<> cancel() override { co_return; }
};

class VoiceWalk : public ::testing::Test {
protected:
    void SetUp() override { SystemSpeechRecognizer::setInstance(&recognizer); }
    void TearDown() override {
        closeOverlay();
        SystemSpeechRecognizer::setInstance(nullptr);
    }
    void closeOverlay() {
        window.reset();
        pump(10);
        recognizer.deliver = nullptr;
    }
    // A fresh overlay that has heard a phrase; with card, Finish was pressed and the card shows.
    QWidget *openOverlay(bool card) {
        closeOverlay();
        window = std::make_unique<KitWindow>();
        voice_ui::SpeechWidgetParams p;
        p.engine = SpeechToTextType::speech_to_text;
        p.listening = true;
        p.onCancel = [this] { ++calls[QStringLiteral("cancel")]; };
        p.onFinish = [this] { ++calls[QStringLiteral("finish")]; };
        p.onSave = [this](auto, auto, auto) { ++calls[QStringLiteral("save")]; };
        p.onDelete = [this] { ++calls[QStringLiteral("delete")]; };
        p.onEdit = [this] { ++calls[QStringLiteral("edit")]; };
        p.initialPerson = Persons{QStringLiteral("u1"), QStringLiteral("Анна"), QStringLiteral("anna@example.com")};
        p.pickPerson = [](QWidget *) -> QCoro::Task<std::optional<std::optional<Persons>>> { co_return std::nullopt; };
        auto *widget = new voice_ui::SpeechToTextWidget(p, window->page);
        widget->setGeometry(0, 0, 1280, 720);
        widget->show();
        window->show();
        waitUntil([&] { return bool(recognizer.deliver) && widget->engineState().isListening; });
        recognizer.deliver({QStringLiteral("отчёт завтра в 10:30"), card});
        waitUntil([&] { return !widget->engineState().text.isEmpty(); });
        if (card) {
            p.listening = false;
            p.cardOpen = true;
            widget->updateParams(p);
            waitUntil([&] { return widget->cardShown(); });
        }
        return window.get();
    }
    std::vector<Probe> probes() {
        return {{QStringLiteral("shell handlers"), [this] {
                     QStringList out;
                     for (auto it = calls.cbegin(); it != calls.cend(); ++it)
                         out << it.key() + QLatin1Char('=') + QString::number(it.value());
                     return out.join(QLatin1Char(','));
                 }}};
    }

    ScopedLanguage russian{QStringLiteral("ru")};
    WalkRecognizer recognizer;
    std::unique_ptr<KitWindow> window;
    QMap<QString, int> calls;
};

TEST_F(VoiceWalk, EveryControlOfTheOverlayAndItsCardHasAnEffect) {
    Walker w({}, probes());
    Screen listening;
    listening.name = QStringLiteral("voice overlay");
    listening.open = [this] { return openOverlay(false); };
    listening.close = [this] { closeOverlay(); };
    listening.depth = 1;
    auto findings = w.walk(listening);
    EXPECT_TRUE(findings.empty()) << describe(findings).toStdString();
    EXPECT_GE(calls.value(QStringLiteral("cancel")), 1);
    EXPECT_GE(calls.value(QStringLiteral("finish")), 1);

    Screen card;
    card.name = QStringLiteral("voice card");
    card.open = [this] { return openOverlay(true); };
    card.close = [this] { closeOverlay(); };
    card.depth = 1;
    findings = w.walk(card);
    EXPECT_TRUE(findings.empty()) << describe(findings).toStdString();
    for (const char *handler : {"save", "delete", "edit"})
        EXPECT_GE(calls.value(QString::fromLatin1(handler)), 1) << handler;
    // Cancel, Finish; delete, save, edit and the two chips' close buttons.
    EXPECT_GE(w.clicked().size(), 7) << w.clicked().join(QLatin1Char('\n')).toStdString();
}

} // namespace voice_walk_test
} // namespace vel::test::walker
