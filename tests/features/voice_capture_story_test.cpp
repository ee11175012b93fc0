// Voice capture as a user meets it: holding "New task" in the sidebar opens the overlay, a real
// recording is recognised by pocketsphinx, Finish shows the card, saving stores the task and
// only then reports "Task added to Inbox"; a card with a person reports the assignment. The
// home shell on the real add-task holder, task services and database file.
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
#include "screens/home/app_scope.h"
#include "screens/home/home_root_screen.h"
#include "screens/support/kit_window.h"
#include "screens/voice/voice_capture.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/overlays/custom_snack_bar.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>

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
            vel::test::waitFor(bloc->close());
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
    // When I save it, it is stored as my task in the Inbox, and only then reported.
    capture->overlay()->card()->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SuccessAddTaskState>(bloc->state()); }, 10000));
    const TaskElement task = std::get<SuccessAddTaskState>(bloc->state()).task;
    EXPECT_EQ(task.name, QStringLiteral("go forward ten meters"));
    EXPECT_EQ(taskValue(task.uid, "name").textOr(), task.name);
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }, 5000));
    EXPECT_TRUE(snack().contains(kit::loc(QStringLiteral("qa_inbox"))));
    EXPECT_TRUE(waitUntil([&] { return capture->overlay() == nullptr; }, 3000)) << "the overlay closes";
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

TEST_F(VoiceCaptureStory, WithTheEnglishInterfaceHoldingNewTaskDoesNothing) {
    ScopedLanguage english{QStringLiteral("en")};
    waitFor(capture->startVoiceTask(true));
    EXPECT_FALSE(capture->active());
    EXPECT_EQ(capture->overlay(), nullptr);
}

} // namespace voice_capture_story
} // namespace vel::test
