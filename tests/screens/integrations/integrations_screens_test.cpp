// The integrations pages on the offscreen platform: the bot pages against the loopback
// integrations server (first load, offline, connecting through the messenger, refused changes),
// the list page, the e-mail switch, "Follow us", and the home-screen tile settings over a real
// settings file.

#include "../../data/settings/settings_fixture.h"

#include "core/l10n/app_localizations.h"
#include "data/services/integration_services/integration_services_impl.h"
#include "domain/bloc/integrations/integration_blocs.h"
#include "domain/cubit/integrations/integrations_basic_cubit.h"
#include "domain/stream/event_buses.h"
#include "screens/integrations/integrations_screens.h"
#include "screens/settings/settings_controls.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "support/fake_http_server.h"
#include "support/fake_integrations.h"
#include "support/fake_user_storage.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

using namespace vel;
using namespace vel::test;
using namespace vel::integrations;

namespace integrations_screens_test {

// The signed-in user's id. It ends the link handed to the messenger and is also the key of that
// user's record on the fake server.
const QString kUid = QStringLiteral("0E0A2B5C-1111-4222-8333-944445555666");

// Runs the bot pages against a loopback server, with the fakes behind it changed directly by the
// tests. The blocs get plain pointers to the services and the user storage, so the fixture owns
// those. Each test's window is a local that goes before the fixture's members, which keeps the
// services alive longer than the pages using them.
class BotPages : public ::testing::Test {
protected:
    void SetUp() override {
        setCurrentLanguage(QStringLiteral("en"));
        integrations.install(http);
        users.signIn(QStringLiteral("me@example.com"), kUid);
    }
    // Several tests count snackbars, and the manager keeps them beyond a single test.
    void TearDown() override { kit::OverlaySnackbarManager::removeAll(); }
    // Replaces tgService, so a second call frees the service an earlier bloc still points to.
    // Delete the earlier page first.
    std::unique_ptr<TelegramIntegrationBloc> telegramBloc(const QString &origin) {
        tgService = std::make_unique<TelegramIntegrationServiceImpl>(origin);
        return std::make_unique<TelegramIntegrationBloc>(nullptr, tgService.get(), &users,
                                                         QStringLiteral("https://t.me/velora_bot"),
                                                         [this](const QString &u, std::function<void()> notOpened) {
                                                             // Every link is recorded, even when the opening is
                                                             // then reported as failed through notOpened.
                                                             opened << u;
                                                             if (failOpening) notOpened();
                                                         });
    }
    std::unique_ptr<MaxIntegrationBloc> maxBloc(const QString &origin) {
        maxService = std::make_unique<MaxIntegrationServiceImpl>(origin);
        return std::make_unique<MaxIntegrationBloc>(maxService.get(), nullptr, &users, QStringLiteral("https://max.ru"),
                                                    QStringLiteral("/velora_bot"),
                                                    [this](const QString &u, std::function<void()> notOpened) {
                                                        opened << u;
                                                        if (failOpening) notOpened();
                                                    });
    }
    static void flip(kit::BaseSwitch *s) { QTest::mouseClick(s, Qt::LeftButton, Qt::NoModifier, QPoint(25, 15)); }
    FakeHttpServer http{0, 0}; // no idle connections kept: the one server thread stays free
    FakeIntegrations integrations{nullptr};
    FakeUserStorage users;
    std::unique_ptr<TelegramIntegrationServiceImpl> tgService;
    std::unique_ptr<MaxIntegrationServiceImpl> maxService;
    QStringList opened;
    bool failOpening = false; // the opener reports that no browser took the link
};

// Goes through the whole connection: switched on at once, taken back when the user returns without
// starting the bot, and kept once the server has the link. After that one change is accepted and
// one is refused.
TEST_F(BotPages, TelegramConnectsThroughTheMessengerTurningTheSwitchAtOnce) {
    KitWindow w;
    auto *page = new TelegramBotScreen(telegramBloc(http.origin()), w.page);
    page->resize(700, 700);
    page->show();
    // Holds right after show(), because the server's answer needs the event loop, which has not
    // run yet.
    EXPECT_TRUE(page->showsProgress());
    // The switch is asked for anew in each wait and checked for null, because the page builds its
    // rows again and an older pointer may be gone.
    ASSERT_TRUE(waitUntil([&] { return page->connectionSwitch(); }));
    EXPECT_FALSE(page->connectionSwitch()->value());
    EXPECT_FALSE(page->notificationsShown());
    // The switch turns on at once and the two rows come with it, before the messenger opens.
    flip(page->connectionSwitch());
    ASSERT_TRUE(waitUntil([&] { return page->connectionSwitch() && page->connectionSwitch()->value(); }));
    EXPECT_TRUE(page->notificationsShown());
    EXPECT_TRUE(page->assignedSwitch() && page->messagesSwitch());
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    // The link is the bot's address, "?start=link-" and the user's id, which lets the bot tell
    // whose account to connect.
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://t.me/velora_bot?start=link-") + kUid});
    EXPECT_FALSE(page->copyLinkButton()) << "the link was handed over";
    // Back without starting the bot: the reload turns the switch off again.
    page->onApplicationResumed();
    ASSERT_TRUE(waitUntil([&] { return page->connectionSwitch() && !page->connectionSwitch()->value(); }));
    ASSERT_TRUE(waitUntil([&] { return !page->notificationsShown(); }));
    flip(page->connectionSwitch());
    // opened still holds the first link, so the second attempt is recognised by the size 2.
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
    // The user started the bot and comes back to the window.
    integrations.linkTelegram(kUid.toStdString());
    page->onApplicationResumed();
    ASSERT_TRUE(waitUntil([&] { return page->connectionSwitch() && page->connectionSwitch()->value(); }));
    ASSERT_TRUE(page->notificationsShown());
    // The fake's new record starts with this notification on, so the click below turns it off.
    EXPECT_TRUE(page->assignedSwitch()->value());
    flip(page->assignedSwitch());
    // The rows are built again at once (shown on the next turn of the event loop), before the
    // server answers.
    ASSERT_TRUE(waitUntil([&] { return page->assignedSwitch(); }));
    EXPECT_FALSE(page->assignedSwitch()->value());
    // Waits for the server's record, not for the page: the page shows the new value first, and the
    // request may still be on its way.
    ASSERT_TRUE(waitUntil([&] {
        return !(*integrations.telegramRecord(kUid.toStdString()))["send_delegated_notification"].get<bool>();
    }));
    // A refused change says so and shows the server's value again.
    integrations.refuseBotChanges();
    flip(page->messagesSwitch()); // shown off at once; the server's refusal may already be back
    // The snackbar and the switch are waited for one after the other, since the two need not come
    // in the same turn of the event loop.
    ASSERT_TRUE(waitUntil([&] { return kit::OverlaySnackbarManager::count() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return page->messagesSwitch() && page->messagesSwitch()->value(); }));
}

// With no browser to take the bot link, the page says so and offers the link to copy.
TEST_F(BotPages, ABotLinkThatCannotBeOpenedIsShownToCopy) {
    KitWindow w;
    // The opener reads the flag when it is called, so this one line covers the Telegram page and
    // the Max page further down.
    failOpening = true;
    auto *page = new TelegramBotScreen(telegramBloc(http.origin()), w.page);
    page->resize(700, 700);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return page->connectionSwitch(); }));
    flip(page->connectionSwitch());
    ASSERT_TRUE(waitUntil([&] { return page->copyLinkButton(); }));
    // The link on show must be the very one the opener was given, with the user's id, or copying
    // it would not connect the account.
    const QString link = QStringLiteral("https://t.me/velora_bot?start=link-") + kUid;
    auto *text = page->findChild<QLabel *>(QStringLiteral("BotLinkText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), link);
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    QTest::mouseClick(page->copyLinkButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
    // Both pages have a label called "BotLinkText" and share w.page, so the first page goes before
    // the second is built.
    delete page;

    auto *max = new MaxBotScreen(maxBloc(http.origin()), w.page);
    max->resize(700, 700);
    max->show();
    // Waits for the bloc to finish loading as well: a switch on the page is not taken as a sign
    // that the first load is over.
    ASSERT_TRUE(waitUntil([&] { return max->connectionSwitch() && !max->bloc()->state().isLoading; }));
    flip(max->connectionSwitch());
    QWidget *note = nullptr;
    // The lambda sets note on each try, so after the wait it points to the note that was found
    // visible. The pointer is used below without another search.
    ASSERT_TRUE(waitUntil([&] {
        note = max->findChild<QWidget *>(QStringLiteral("MaxLinkNote"));
        return note && note->isVisible();
    }));
    EXPECT_TRUE(note->findChild<QLabel *>(QStringLiteral("BotLinkText"))->text().startsWith("https://max.ru/"));
}

TEST_F(BotPages, OfflineTelegramLeavesAnEmptyPlaceAndMaxOffersARetry) {
    KitWindow w;
    const QString nowhere = QStringLiteral("http://127.0.0.1:9"); // nothing listens there
    auto *tg = new TelegramBotScreen(telegramBloc(nowhere), w.page);
    tg->show();
    // The longer limit leaves room for a connection that is slow to fail.
    ASSERT_TRUE(waitUntil([&] { return kit::OverlaySnackbarManager::count() == 1; }, 15000));
    pump(20);
    // After a failed load the Telegram page has neither a switch nor progress, just the empty box;
    // the Max page below offers a button to try again.
    EXPECT_FALSE(tg->connectionSwitch());
    EXPECT_FALSE(tg->showsProgress());
    EXPECT_TRUE(tg->findChild<QWidget *>(QStringLiteral("TelegramEmptyBox")));
    // Without this the Telegram page's message would still be there and the count at the end would
    // be 2 instead of 1.
    kit::OverlaySnackbarManager::removeAll();
    delete tg;
    auto *max = new MaxBotScreen(maxBloc(nowhere), w.page);
    max->show();
    ASSERT_TRUE(waitUntil([&] { return max->retryButton(); }, 15000));
    EXPECT_EQ(max->retryButton()->toolTip(), QStringLiteral("Retry loading"));
    EXPECT_EQ(kit::OverlaySnackbarManager::count(), 1);
}

// The Max page is taken through connecting and one change of a notification. The record gets its
// messenger id from linkMax, and the page learns of it when it loads again on return to the
// application.
TEST_F(BotPages, MaxShowsConnectedOnlyWithAMessengerIdAndReloadsAfterEachChange) {
    KitWindow w;
    auto *page = new MaxBotScreen(maxBloc(http.origin()), w.page);
    page->resize(700, 700);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return page->connectionSwitch() && !page->bloc()->state().isLoading; }));
    EXPECT_FALSE(page->connectionSwitch()->value());
    EXPECT_FALSE(page->notificationsShown());
    flip(page->connectionSwitch());
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    // Just the start is compared; what follows "link-" is left open here.
    EXPECT_TRUE(opened.first().startsWith(QStringLiteral("https://max.ru/velora_bot?start=link-")));
    integrations.linkMax(kUid.toStdString());
    page->onApplicationResumed();
    ASSERT_TRUE(waitUntil([&] { return page->connectionSwitch() && page->connectionSwitch()->value(); }));
    ASSERT_TRUE(page->notificationsShown());
    flip(page->assignedSwitch());
    ASSERT_TRUE(waitUntil([&] { return page->assignedSwitch() && !page->assignedSwitch()->value(); }));
    // Read without a wait, unlike in the Telegram test: by the time the page shows the new value
    // the server is expected to hold it.
    EXPECT_FALSE((*integrations.maxRecord(kUid.toStdString()))["send_delegated_notification"].get<bool>());
}

// The notification rows slide in when the record says "connected" and out when it no longer does,
// over 250 ms each, anchored at the top; shut, they take no space.
TEST_F(BotPages, TheNotificationRowsSlideInAndOutOverAQuarterSecond) {
    KitWindow w;
    // Asks for full motion whatever the surroundings say. With reduced motion there would be no
    // slide to measure.
    kit::ScopedReducedMotion motion(false);
    // Linked before the page loads, so the first answer already opens the rows.
    integrations.linkMax(kUid.toStdString());
    auto *page = new MaxBotScreen(maxBloc(http.origin()), w.page);
    page->resize(700, 700);
    // The group exists before the first load, so the filter can be installed before show() and
    // miss no step of the slide.
    QWidget *group = page->notificationRows();
    // One resize of the group: milliseconds since the clock started and the height reached.
    struct Frame {
        qint64 at;
        int height;
    };
    QElapsedTimer clock;
    clock.start();
    std::vector<Frame> frames;
    qint64 shownAt = -1;
    // Watches the group from outside. It returns false so that the events still reach the group.
    // It is declared after the window and so goes first; Qt then drops it from the group's filters
    // by itself.
    struct Recorder : QObject {
        std::function<void(QEvent *)> onEvent;
        bool eventFilter(QObject *, QEvent *e) override {
            onEvent(e);
            return false;
        }
    } recorder;
    recorder.onEvent = [&](QEvent *e) {
        // The slide is timed from the group's Show event and not from show() on the page, because
        // the load from the server lies between them.
        if (e->type() == QEvent::Show) shownAt = clock.elapsed();
        if (e->type() == QEvent::Resize) frames.push_back({clock.elapsed(), group->height()});
    };
    group->installEventFilter(&recorder);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return page->notificationsShown(); }));
    EXPECT_TRUE(page->assignedSwitch()); // the rows are there from the start of the slide
    pump(400);                           // the slide's length and then some
    // Fully open, the group must be exactly as high as its two rows together, with nothing added
    // between or around them.
    const int full = page->findChild<QWidget *>(QStringLiteral("MaxAssignedRow"))->height() +
            page->findChild<QWidget *>(QStringLiteral("MaxMessagesRow"))->height();
    EXPECT_GT(full, 40);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().height, full);
    EXPECT_EQ(group->height(), full);
    ASSERT_GE(shownAt, 0);
    // Ten milliseconds below the 250 of the slide, to allow for coarse timers and rounding to
    // whole milliseconds.
    EXPECT_GE(frames.back().at - shownAt, 240);
    // While opening, a step may repeat the height before it but never go below it; the closing
    // part checks the reverse.
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_GE(frames[i].height, frames[i - 1].height);

    frames.clear();
    // Taken before the click, so the time for the change to take effect counts as well. That can
    // only lengthen the measured span, which has just a lower limit.
    const qint64 closing = clock.elapsed();
    flip(page->connectionSwitch());
    // The rows stop counting as shown before the slide is over; the group is hidden at its end.
    // The heights are complete after the second wait.
    ASSERT_TRUE(waitUntil([&] { return !page->notificationsShown(); }));
    ASSERT_TRUE(waitUntil([&] { return group->isHidden(); }));
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().height, 0);
    EXPECT_GE(frames.back().at - closing, 240);
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_LE(frames[i].height, frames[i - 1].height);
    EXPECT_FALSE(page->assignedSwitch()); // dropped once shut
}

// Pages that work on a settings file instead of the bot server. The language is put back to
// English after each test because one of them switches to Russian, and the language is shared by
// the whole process.
class IntegrationPages : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        setCurrentLanguage(QStringLiteral("en"));
    }
    void TearDown() override {
        setCurrentLanguage(QStringLiteral("en"));
        SettingsFixture::TearDown();
    }
};

TEST_F(IntegrationPages, TheListOpensTheBotsAndLeavesTheImportSourcesInert) {
    KitWindow w;
    // A plain label stands in for the bot page, so the test is about the navigation and needs no
    // bloc or server.
    w.navigator->addRoute(integration_routes::telegram,
                          [](const QVariant &, QWidget *parent) { return new QLabel(QStringLiteral("bot"), parent); });
    auto *list = new ImportAndIntegrationsScreen(true, w.page);
    list->resize(700, 900);
    list->show();
    auto *ticktick = list->findChild<settings::SettingsItem *>(QStringLiteral("IntegrationRow_integ_ticktick"));
    ASSERT_TRUE(ticktick);
    QTest::mouseClick(ticktick, Qt::LeftButton);
    pump(20);
    // The history starts with one entry. The pump before this gives a wrongly opened page time to
    // appear, so a size of 1 means that the click did nothing.
    EXPECT_EQ(w.navigator->history().size(), 1u);
    // Only the e-mail row shows its icon in the accent colour; the others keep their own.
    for (const char *row : {"integ_telegram", "integ_max", "integ_email", "integ_email_reports", "integ_ics"}) {
        auto *item = list->findChild<settings::SettingsItem *>(QStringLiteral("IntegrationRow_") + row);
        ASSERT_TRUE(item) << row;
        auto *icon = item->findChild<settings::SettingsIcon *>(QStringLiteral("SettingsItemIcon"));
        ASSERT_TRUE(icon) << row;
        // A tint role must be set for the e-mail row and absent for the other four. The name is
        // made a std::string because comparing two char pointers would compare addresses, not
        // text.
        EXPECT_EQ(icon->tintRole().has_value(), std::string(row) == "integ_email") << row;
    }
    QTest::mouseClick(list->findChild<settings::SettingsItem *>(QStringLiteral("IntegrationRow_integ_telegram")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return w.navigator->history().size() == 2; }));
}

TEST_F(IntegrationPages, TheEmailSwitchStoresItsSettingAndTheAddressWritesAMail) {
    KitWindow w;
    QStringList mails;
    // The last callback records the address instead of starting a mail program.
    auto *page = new EmailSwitchScreen(
            EmailSwitchScreen::Kind::taskByEmail,
            std::make_unique<IntegrationsBasicCubit>(SettingsArgument::enableMailNotify, settings(), nullptr),
            QStringLiteral("task@velora.test"), [&](const QString &m) { mails << m; }, w.page);
    page->show();
    EXPECT_FALSE(page->toggle()->value());
    QTest::mouseClick(page->toggle(), Qt::LeftButton, Qt::NoModifier, QPoint(25, 15));
    ASSERT_TRUE(waitUntil([&] { return page->toggle()->value(); }));
    // The switch is stored as the number 1, not as a bool; std::get would throw for another type.
    EXPECT_EQ(std::get<qint64>(settings().getParameter(SettingsArgument::enableMailNotify)), 1);
    // The signal is emitted directly, because the place of the link inside the label depends on
    // the font.
    Q_EMIT page->addressLink()->linkActivated(QStringLiteral("mailto:task@velora.test"));
    EXPECT_EQ(mails, QStringList{QStringLiteral("mailto:task@velora.test")});
}

TEST_F(IntegrationPages, FollowUsPicksTheHeaderByLanguageAndOpensTheChannel) {
    // The region is ignored, so "pt_BR" takes the "pt" picture; "de" has none of its own and falls
    // back to English.
    EXPECT_EQ(SubscribeSocialScreen::headerPicture(QStringLiteral("pt_BR")),
              QStringLiteral("assets/images/subscribe_us_pt.png"));
    EXPECT_EQ(SubscribeSocialScreen::headerPicture(QStringLiteral("de")),
              QStringLiteral("assets/images/subscribe_us_en.png"));
    KitWindow w;
    QStringList opened;
    auto *page = new SubscribeSocialScreen(
            true, [&](const QString &u) { opened << u; }, w.page);
    page->show();
    QTest::mouseClick(page->findChild<settings::SettingsItem *>(QStringLiteral("SocialRow_social_youtube")),
                      Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().startsWith(QStringLiteral("https://")));
}

// Follows one choice in the second list, then picks in the first list: two that come to nothing, a
// project, and Today. After each the stored setting is compared, and for most also the events sent
// on the bus.
TEST_F(IntegrationPages, TileSettingsStoreTheirChoicesAndAnnounceThem) {
    KitWindow w;
    QVariant nextPick;
    int picks = 0;
    // Plays the project picker. It reads nextPick by reference when it is called, so each pick has
    // to be set before chooseList; picks shows that the picker really was asked.
    auto picker = [&](QWidget *) -> QCoro::Task<QVariant> {
        ++picks;
        co_return nextPick;
    };
    int listEvents = 0, createEvents = 0, lastCreate = -1;
    std::shared_ptr<const TaskListWidgetTypeData> lastList;
    // The handlers write to the locals above by reference, so s1 and s2 are declared after them
    // and are destroyed before them.
    auto s1 = TasksEventBus::instance().listenTo<TaskListWidgetTypeUpdatedEvent>(
            [&](const TaskListWidgetTypeUpdatedEvent &e) {
                ++listEvents;
                lastList = e.data;
                EXPECT_TRUE(e.chosenInSettings);
            });
    auto s2 = TasksEventBus::instance().listenTo<CreateWidgetTypeUpdatedEvent>(
            [&](const CreateWidgetTypeUpdatedEvent &e) {
                ++createEvents;
                lastCreate = e.type;
            });
    auto *page = new WidgetsSettingsScreen(true, settings(), picker, w.page);
    page->show();
    // A fresh installation: nothing marked in the first list, Today in the second.
    for (int t = 1; t <= 4; ++t) EXPECT_FALSE(page->listRowChecked(t));
    EXPECT_EQ(page->projectText(), QStringLiteral("Not selected"));
    EXPECT_TRUE(page->createRowChecked(0));
    page->chooseCreate(1);
    // Gives the store and the event time to happen before they are checked.
    pump(20);
    EXPECT_EQ(std::get<qint64>(settings().getParameter(SettingsArgument::createWidgetType)), 1);
    EXPECT_EQ(createEvents, 1);
    EXPECT_EQ(lastCreate, 1);
    EXPECT_TRUE(page->createRowChecked(1));
    // A dismissed picker and a choice without a project both change nothing.
    for (const QVariant &none : {QVariant(), QVariant(QVariantMap{{QStringLiteral("uid"), QString()}})}) {
        nextPick = none;
        waitFor(page->chooseList(int(TaskListWidgetType::project)));
    }
    pump(20);
    // Both picks were asked for, yet no event came and the stored type is still empty. Without
    // this count, a picker that never opened would pass as well.
    EXPECT_EQ(picks, 2);
    EXPECT_EQ(listEvents, 0);
    EXPECT_EQ(std::get<TaskListWidgetTypeData>(settings().getParameter(SettingsArgument::tasklistWidgetType)).type,
              TaskListWidgetType::empty);
    nextPick = QVariantMap{{QStringLiteral("uid"), QStringLiteral("P1")},
                           {QStringLiteral("name"), QStringLiteral("A project with a very long name indeed")}};
    waitFor(page->chooseList(int(TaskListWidgetType::project)));
    pump(20);
    // The page must give the whole name, not a shortened one.
    EXPECT_EQ(page->projectText(), QStringLiteral("A project with a very long name indeed"));
    const auto stored = std::get<TaskListWidgetTypeData>(settings().getParameter(SettingsArgument::tasklistWidgetType));
    EXPECT_EQ(stored.uid, QStringLiteral("P1"));
    EXPECT_EQ(listEvents, 1);
    // In Russian, "Today" is stored under its Russian name.
    setCurrentLanguage(QStringLiteral("ru"));
    // The page was built in English, so this also shows that the name is taken from the language
    // at the time of the choice.
    waitFor(page->chooseList(int(TaskListWidgetType::today)));
    pump(20);
    EXPECT_EQ(std::get<TaskListWidgetTypeData>(settings().getParameter(SettingsArgument::tasklistWidgetType)).name,
              QStringLiteral("Сегодня"));
    EXPECT_TRUE(page->listRowChecked(int(TaskListWidgetType::today)));
    // Stops the test before a null pointer is read. The data must be that of the latest event,
    // Today, and no longer the project's.
    ASSERT_TRUE(lastList);
    EXPECT_EQ(lastList->type, TaskListWidgetType::today);
}

} // namespace integrations_screens_test
