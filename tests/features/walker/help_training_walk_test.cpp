// The walker over the Training tab and the settings' Help and About pages on a deployment that
// configures no addresses (no lesson videos, no chat bots, no maker's site) and a desktop that
// opens no page: a control that can never work here is greyed or not offered, and every click on
// the rest shows something; a page that cannot be opened says so instead of only logging it.

#include "features/walker/walker_world.h"

#include "core/utils/constants/constants.h"
#include "core/utils/logger/log_files.h"
#include "domain/cubit/training/video_courses.h"
#include "screens/ai_assistant/ai_assistant_screens.h"
#include "screens/home/home_root_screen.h"
#include "screens/settings/desktop_settings_dialog.h"
#include "screens/training/training_players.h"
#include "screens/widgets/kit/kit_style.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>

namespace vel::test::walker {
namespace help_training_walk_test {
namespace {

const std::vector<Exemption> kExemptions = {
        {QStringLiteral("*"), QStringLiteral("TrainingSidebarCurrent"),
         QStringLiteral("the training section already open: choosing it again keeps it as it is")},
        {QStringLiteral("*"), QStringLiteral("SettingsEntry/help_screen"),
         QStringLiteral("the settings section already shown: a tap shows it again")},
        {QStringLiteral("*"), QStringLiteral("SettingsEntry/about_app_screen"),
         QStringLiteral("the settings section already shown: a tap shows it again")},
        {QStringLiteral("*"), QStringLiteral("SettingsEntryLogout"),
         QStringLiteral("signing out ends the walk's session; the start-to-home story covers it")},
        // The tabs the sidebar leads to, each opened on the section it already shows.
        {QStringLiteral("*"),
         QStringLiteral("TabStack0[0]/QWidget[0]/vel::shell::DesktopCollapsibleSidebar:CollapsiblePanel[0]/"
                        "QWidget:SidePanel[0]/QScrollArea:TasksNavigationScroll[0]/QWidget:qt_scrollarea_viewport[0]/"
                        "QWidget:TasksNavigationInner[0]/vel::tasks_pane::TasksNavigationColumn:"
                        "TasksNavigationColumn[0]/vel::tasks_pane::NavRow:section_today[0]"),
         QStringLiteral("the Today section beside the Today page: the page already shows it")},
        {QStringLiteral("*"), QStringLiteral("CalendarViewRow0"),
         QStringLiteral("the day view is the view the Calendar tab opens on: choosing it again changes nothing")},
        {QStringLiteral("*"), QStringLiteral("DesktopEmployeeDepartmentItem:AllEmployeesItem"),
         QStringLiteral("the employees page opens on All employees: a tap shows the list already shown")},
};

// Every page handed to the desktop fails, as without a browser; nothing is recorded, so only what
// the window shows counts as the click's effect.
class NoAddresses : public ::testing::Test {
protected:
    void SetUp() override {
        saved = TrainingConfig::current();
        TrainingConfig::setCurrent(TrainingConfig{});
        ASSERT_TRUE(world.signIn());
        world.scope.openUrl = [this](const QString &url) { refused << url; };
        world.scope.launchUrl = [this](const QString &url, std::function<void(bool)> done) {
            refused << url;
            if (done) done(false);
        };
        // The save dialog, answered as a user who closes it.
        world.scope.saveFileAs = [this](QString, QString proposed) -> QCoro::Task<QString> {
            saveAsked << proposed;
            co_return QString();
        };
    }
    std::vector<Probe> probes() {
        std::vector<Probe> p = world.probes();
        p.push_back({QStringLiteral("save dialog"), [this] { return QString::number(saveAsked.size()); }});
        return p;
    }
    void TearDown() override { TrainingConfig::setCurrent(saved); }

    bool showsNoInternet() const {
        const QString title = kit::loc(QStringLiteral("pk_no_internet_title"));
        for (QLabel *l : world.window->findChildren<QLabel *>())
            if (l->isVisible() && l->text().contains(title)) return true;
        return false;
    }
    // Every screen opens on the preferences as signed in: a step of a course a click went on to
    // is not where the next click starts.
    QWidget *openHome(int tab) {
        world.resetTasks();
        return world.openHome(tab);
    }
    QWidget *openSettings(const QString &section) {
        QWidget *window = openHome(HomeRootScreen::today);
        settings::SettingsEnvironment env;
        env.scope = &world.scope;
        auto shown = settings::showDesktopSettingsDialog(window->findChild<HomeRootScreen *>(), env);
        Q_UNUSED(shown);
        settings::DesktopSettingsContent *content = nullptr;
        (void)waitUntil([&] { return (content = window->findChild<settings::DesktopSettingsContent *>()); }, 3000);
        if (content) content->select(section);
        pump(80);
        return window;
    }

    TrainingConfig saved;
    WalkerWorld world;
    QStringList refused;
    QStringList saveAsked;
};

TEST_F(NoAddresses, TrainingHelpAndAboutHaveNoSilentControls) {
    Walker w(kExemptions, probes());
    Screen training;
    training.name = QStringLiteral("Training");
    training.open = [this] { return openHome(HomeRootScreen::training); };
    training.close = [this] { world.closeWindow(); };
    Screen help;
    help.name = QStringLiteral("Help");
    help.open = [this] { return openSettings(settings::settings_routes::help); };
    help.close = [this] { world.closeWindow(); };
    help.depth = 1;
    Screen about;
    about.name = QStringLiteral("About");
    about.open = [this] { return openSettings(settings::settings_routes::about); };
    about.close = [this] { world.closeWindow(); };
    about.depth = 1;
    for (const Screen *s : {&training, &help, &about}) {
        const std::vector<Finding> findings = w.walk(*s);
        EXPECT_TRUE(findings.empty()) << describe(findings).toStdString();
    }
    const QString clicked = w.clicked().join(QLatin1Char('\n'));
    for (const char *control : {"HelpCenterRow", "HelpSupportRow", "HelpReportRow", "HelpDownloadRow", "AboutLinks"})
        EXPECT_TRUE(clicked.contains(QString::fromLatin1(control))) << control << " was not walked";
    // The chat bots of the welcome lesson, greyed, still answer a press (with the dialog).
    EXPECT_TRUE(clicked.contains(QStringLiteral("TrainingSocialCard")));
}

// The welcome lesson without addresses: both chat bots and the lesson video show greyed, each with
// the reason on hover; a press on a bot says it cannot be opened, and the lesson stays.
TEST_F(NoAddresses, TheWelcomeLessonGreysItsBotsAndItsVideo) {
    QWidget *window = world.openHome(HomeRootScreen::training);
    QList<QAbstractButton *> bots;
    // The lesson's page is built once the course's progress is read, and shown by its layout
    // after that.
    ASSERT_TRUE(waitUntil([&] {
        bots = window->findChildren<QAbstractButton *>(QStringLiteral("TrainingSocialCard"));
        return bots.size() == 2 && bots[0]->isVisible() && bots[1]->isVisible();
    }));
    for (QAbstractButton *bot : bots) {
        EXPECT_NE(bot->graphicsEffect(), nullptr) << "greyed";
        EXPECT_FALSE(bot->toolTip().isEmpty());
    }
    bots[0]->click();
    EXPECT_TRUE(waitUntil([&] { return showsNoInternet(); }, 3000)) << "a press is answered";
    EXPECT_TRUE(bots[1]->isVisible()) << "the lesson stays";
    auto *preview = window->findChild<training::TrainingPreview *>();
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(preview->isEnabled());
    EXPECT_FALSE(preview->toolTip().isEmpty());
    world.closeWindow();
}

// Each page of the Help section and the About links, when the page cannot be opened, shows the
// no-internet dialog.
TEST_F(NoAddresses, APageThatCannotBeOpenedShowsTheNoInternetDialog) {
    for (const char *row : {"HelpCenterRow", "HelpSupportRow"}) {
        QWidget *window = openSettings(settings::settings_routes::help);
        auto *button = window->findChild<QAbstractButton *>(QString::fromLatin1(row));
        ASSERT_NE(button, nullptr) << row;
        button->click();
        EXPECT_TRUE(waitUntil([&] { return showsNoInternet(); }, 3000)) << row;
        world.closeWindow();
    }
    for (const char *link : {"terms", "privacy"}) {
        QWidget *window = openSettings(settings::settings_routes::about);
        auto *links = window->findChild<QLabel *>(QStringLiteral("AboutLinks"));
        ASSERT_NE(links, nullptr);
        QMetaObject::invokeMethod(links, "linkActivated", Qt::DirectConnection,
                                  Q_ARG(QString, QString::fromLatin1(link)));
        EXPECT_TRUE(waitUntil([&] { return showsNoInternet(); }, 3000)) << link;
        world.closeWindow();
    }
    EXPECT_EQ(refused.size(), 4);
}

// The AI consent dialog's privacy policy and terms links, when the page cannot be opened, show the
// no-internet dialog over the consent.
TEST_F(NoAddresses, TheConsentDialogsPrivacyAndTermsLinksShowTheNoInternetDialog) {
    QWidget *window = world.openHome(HomeRootScreen::today);
    const QString language = kit::language();
    for (const QString &page : {getPrivacyPolicyUrl(language), getTermsOfUseUrl(language)}) {
        bool accepted = false;
        ai_assistant::showConsentDataProcessingDialog(window->findChild<HomeRootScreen *>(), [&] { accepted = true; });
        QLabel *text = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            text = window->findChild<QLabel *>(QStringLiteral("ConsentPersonalText"));
            return text && text->isVisible();
        }));
        ASSERT_TRUE(text->text().contains(page.toHtmlEscaped())) << "the link is in the consent text";
        QMetaObject::invokeMethod(text, "linkActivated", Qt::DirectConnection, Q_ARG(QString, page));
        EXPECT_TRUE(waitUntil([&] { return showsNoInternet(); }, 3000)) << page.toStdString();
        EXPECT_EQ(refused.constLast(), page);
        EXPECT_NE(window->findChild<ai_assistant::ConsentDataProcessingDialog *>(), nullptr) << "the consent stays";
        EXPECT_FALSE(accepted);
        world.closeWindow();
        window = world.openHome(HomeRootScreen::today);
    }
    world.closeWindow();
}

// "Report a problem" on a desktop with no mail program: the archive is saved instead, and the
// mailto: link that nobody takes ends in the snack bar naming the support address.
TEST_F(NoAddresses, AReportNoMailProgramTakesNamesTheSupportAddress) {
    QDir().mkpath(logRootPath() + QStringLiteral("/logs"));
    QFile log(logRootPath() + QStringLiteral("/logs/today.txt"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("a log line\n");
    log.close();
    world.scope.supportEmail = QStringLiteral("support@example.com");
    world.scope.composeSupportMail = [](QString, QString) -> QCoro::Task<bool> { co_return false; };
    const QString saved = world.env.path(QStringLiteral("saved-logs.zip"));
    world.scope.saveFileAs = [saved](QString, QString) -> QCoro::Task<QString> { co_return saved; };
    QStringList mailtos;
    world.scope.openMailto = [&mailtos](const QString &mailto, std::function<void(bool)> done) {
        mailtos << mailto;
        if (done) done(false); // no mail program
    };
    QWidget *window = openSettings(settings::settings_routes::help);
    auto *report = window->findChild<QAbstractButton *>(QStringLiteral("HelpReportRow"));
    ASSERT_NE(report, nullptr);
    report->click();
    // The mail with the archive attached could not be composed: the dialog offers to save it.
    QAbstractButton *download = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
            if (b->isVisible() && b->text() == kit::loc(QStringLiteral("settings_download_logs"))) download = b;
        return download != nullptr;
    }));
    download->click();
    const QString message = QStringLiteral("Could not open your email app. You can send the archive to "
                                           "support@example.com manually.");
    EXPECT_TRUE(waitUntil([&] {
        for (QLabel *l : window->findChildren<QLabel *>())
            if (l->isVisible() && l->text() == message) return true;
        return false;
    })) << "the snack bar names the address";
    EXPECT_TRUE(QFile::exists(saved));
    EXPECT_EQ(mailtos, QStringList{QStringLiteral("mailto:support@example.com")});
    world.closeWindow();
}

} // namespace
} // namespace help_training_walk_test
} // namespace vel::test::walker
