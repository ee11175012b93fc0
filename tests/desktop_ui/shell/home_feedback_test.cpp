// The feedback invitation in the home shell, with real widgets, a real preferences file and the
// loopback integrations server: the banner shows for a user who is due, the sheet sends, and the
// banner goes for good.

#include "data/services/feedback_service/feedback_service_impl.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "domain/cubit/feedback/feedback_banner_cubit.h"
#include "domain/stream/event_buses.h"
#include "platform/preferences/json_preferences_store.h"
#include "screens/feedback/feedback_bottom_sheet.h"
#include "screens/feedback/help_us_become_better_banner.h"
#include "screens/home/app_scope.h"
#include "screens/home/home_root_screen.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "support/fake_http_server.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::test;

namespace {

class HomeFeedbackTest : public ::testing::Test {
protected:
    // The scope holds plain pointers to members of this fixture, and the home reaches its blocs
    // and the feedback service through it. It therefore has to be complete and current before
    // open() builds the home.
    void SetUp() override {
        server.route("/telegram/feedback", [](const FakeRequest &) { return FakeReply::json("{}"); });
        scope.navigation = &navigation;
        scope.notifications = &notifications;
        scope.deepLinks = &links;
        scope.feedback = &service;
        AppScope::setCurrent(&scope);
    }
    // Dialogs are top-level widgets, so they are deleted separately from the window. The current
    // scope is cleared only after the widgets, which may still use it while they are destroyed.
    void TearDown() override {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(w)) delete w;
        window.reset();
        kit::OverlaySnackbarManager::removeAll();
        AppScope::setCurrent(nullptr);
        pump(5);
    }
    // Eligibility and count are written and waited for before the home is built, so it starts with
    // both values in place. A failed assertion in here only leaves this helper, not the calling
    // test.
    void open(qint64 createdTasks) {
        test::waitFor(service.setEligibleNewUser(true));
        test::waitFor(prefs->setInt(FeedbackServiceImpl::countKey, createdTasks));
        window = std::make_unique<KitWindow>();
        window->navigator->push(new kit::PageRoute(QStringLiteral("/home_root_screen"), [this](QWidget *parent) {
            home = new HomeRootScreen(scope, false, parent);
            return home;
        }));
        pump(10);
        ASSERT_NE(home, nullptr);
        ASSERT_NE(home->feedbackBanner(), nullptr);
    }
    // Only visible top-level widgets are searched, so a sheet that is hidden but not yet deleted
    // counts as closed.
    static feedback::FeedbackBottomSheet *openSheet() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                if (auto *s = w->findChild<feedback::FeedbackBottomSheet *>()) return s;
        return nullptr;
    }
    // isVisibleTo ignores whether the window itself is on screen and asks only about the widgets
    // between the banner and the home. "home" must not be null here.
    bool bannerShown() const { return home->feedbackBanner()->isVisibleTo(home); }

    TempEnv env;
    FakeHttpServer server{0, 0};
    // The store writes a real file in env, which is declared first and therefore outlives it.
    std::shared_ptr<JsonPreferencesStore> prefs =
            std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
    FeedbackServiceImpl service{prefs, server.origin()};
    NavigationBloc navigation;
    NotificationBloc notifications;
    DeepLinkBloc links{nullptr, nullptr, nullptr};
    AppScope scope;
    std::unique_ptr<KitWindow> window;
    // Owned by the widget tree, so it dangles once the window is reset; tests that reset the
    // window set it back to null.
    HomeRootScreen *home = nullptr;
};

TEST_F(HomeFeedbackTest, TheBannerOpensTheSheetWhichSendsAndTheBannerGoesForGood) {
    // 20 created tasks is the first count at which the user is asked; 19 is still too few.
    open(20);
    EXPECT_TRUE(bannerShown());
    QTest::mouseClick(home->feedbackBanner()->card(), Qt::LeftButton);
    pump(5);
    feedback::FeedbackBottomSheet *sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // Stars are counted from zero, so index 4 is the fifth star and the sent body has to contain a
    // 5.
    QTest::mouseClick(sheet->starButton(4), Qt::LeftButton);
    QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
    // The request really travels over loopback, so the banner goes only some time after the click.
    ASSERT_TRUE(waitUntil([&] { return !bannerShown(); }, 10000));
    EXPECT_EQ(openSheet(), nullptr) << "the sheet closes after a success";
    ASSERT_EQ(server.requestsFor("/telegram/feedback").size(), 1u);
    EXPECT_NE(server.requestsFor("/telegram/feedback")[0].body.find("5"), std::string::npos);
    EXPECT_EQ(prefs->getBool(FeedbackServiceImpl::sentKey), true);

    // A later home does not ask again.
    window.reset();
    home = nullptr;
    // open() sets the eligibility and the count to due values again, so only the stored sent flag
    // can keep the banner away.
    open(20);
    EXPECT_FALSE(bannerShown());
}

TEST_F(HomeFeedbackTest, TheCloseIconHidesTheBannerWithoutOpeningTheSheet) {
    open(20);
    QTest::mouseClick(home->feedbackBanner()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !bannerShown(); }, 5000));
    EXPECT_EQ(openSheet(), nullptr);
    // The time of hiding is stored, and no request may have reached the server.
    EXPECT_TRUE(prefs->getInt(FeedbackServiceImpl::hiddenAtKey).has_value());
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HomeFeedbackTest, TheTwentiethCreatedTaskOpensTheSheet) {
    open(19);
    EXPECT_FALSE(bannerShown());
    // This event raises the count from 19 to 20, and the sheet then opens by itself, without a
    // click on the banner.
    TasksEventBus::instance().fire<TaskCreatedEvent>();
    ASSERT_TRUE(waitUntil([&] { return openSheet() != nullptr; }, 5000));
    EXPECT_EQ(prefs->getInt(FeedbackServiceImpl::countKey), 20);
    EXPECT_TRUE(waitUntil([&] { return bannerShown(); }, 5000));
}

TEST_F(HomeFeedbackTest, ClosingTheShellWhileATaskIsBeingCountedIsSafe) {
    // Counting from 5 to 6 stays far below 20, so no sheet is due and one that appeared would come
    // from the shell's closing.
    open(5);
    TasksEventBus::instance().fire<TaskCreatedEvent>();
    ASSERT_TRUE(waitUntil([&] { return prefs->getInt(FeedbackServiceImpl::countKey) == 6; }, 5000));
    // The count is being written while the shell goes; the write ends without it.
    window.reset();
    home = nullptr;
    pump(50);
    EXPECT_EQ(openSheet(), nullptr);
    // A second store reads the file afresh, so the 6 must have been written to disk and not merely
    // held in memory by the first store.
    EXPECT_EQ(JsonPreferencesStore(env.path(QStringLiteral("prefs.json"))).getInt(FeedbackServiceImpl::countKey), 6)
            << "the count reached the file";
}

} // namespace
