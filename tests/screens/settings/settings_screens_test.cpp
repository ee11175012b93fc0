// The settings dialog and its screens on the offscreen platform, over a real preferences file:
// the route table and its nested stack, the sheets' rules, the toggles and their failures, and
// the whole-interface language switch.

#include "../../data/settings/settings_fixture.h"

#include "core/l10n/app_localizations.h"
#include "core/theme/theme_manager.h"
#include "domain/bloc/account_settings/account_settings_bloc.h"
#include "domain/cubit/language/language_cubit.h"
#include "domain/cubit/settings/settings_cubits.h"
#include "domain/stream/event_buses.h"
#include "screens/account/change_phone_sheet.h"
#include "screens/home/app_scope.h"
#include "screens/settings/account_screen.h"
#include "screens/settings/account_sheets.h"
#include "screens/settings/appearance_screen.h"
#include "screens/settings/desktop_settings_dialog.h"
#include "screens/settings/general_settings_screen.h"
#include "screens/settings/help_about_debug.h"
#include "core/async/async.h"
#include "desktop_ui/pickers/desktop_pickers.h"
#include "desktop_ui/quick_add/creation_settings_view.h"
#include "desktop_ui/pickers/picker_kit.h"
#include "screens/settings/notifications_screen.h"
#include "screens/settings/settings_controls.h"
#include "screens/settings/settings_page.h"
#include "screens/calendar/calendar_day_view.h"
#include "screens/calendar/time_grid.h"
#include "screens/tasks/tasks_pages.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/retranslate.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "support/failing_settings.h"
#include "support/fake_user_storage.h"

#include <QAbstractButton>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QKeyEvent>
#include <QScrollArea>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSet>
#include <QTest>
#include <QToolButton>

using namespace vel;
using namespace vel::test;
using namespace vel::settings;

namespace settings_screens_test {

class SettingsScreens : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        setCurrentLanguage(QStringLiteral("en"));
        user.signIn(QStringLiteral("me@example.com"));
        failing = std::make_unique<FailingSettings>(settings());
        scope.settings = failing.get();
        scope.user = &user;
        env.scope = &scope;
    }
    void TearDown() override {
        kit::OverlaySnackbarManager::removeAll();
        window.reset();
        setCurrentLanguage(QStringLiteral("en"));
        SettingsFixture::TearDown();
    }
    KitWindow &w() {
        if (!window) window = std::make_unique<KitWindow>();
        return *window;
    }
    DesktopSettingsContent *openDialog() {
        showDesktopSettingsDialog(w().page, env);
        DesktopSettingsContent *c = nullptr;
        waitUntil([&] { return (c = w().findChild<DesktopSettingsContent *>()) != nullptr && c->isVisible(); });
        return c;
    }
    bool dialogOpen() { return w().findChild<DesktopSettingsContent *>() && w().navigator->history().size() > 1; }
    QString topPage(DesktopSettingsContent *c) {
        kit::Route *top = c->nested()->top();
        return top && top->widget() ? top->widget()->objectName() : QString();
    }
    bool screenShows(const QString &text) {
        for (auto *l : w().findChildren<QLabel *>())
            if (l->isVisible() && l->text().contains(text)) return true;
        return false;
    }

    FakeUserStorage user;
    std::unique_ptr<FailingSettings> failing;
    AppScope scope;
    SettingsEnvironment env;
    std::unique_ptr<KitWindow> window;
};

TEST_F(SettingsScreens, TheDialogOpensOnAccountAndUnknownRoutesShowPageNotFound) {
    DesktopSettingsContent *c = openDialog();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->section(), QStringLiteral("/account_settings"));
    EXPECT_EQ(c->nested()->history().size(), 1u);
    for (const QString &name : {QStringLiteral("/settings"), QStringLiteral("/account_settings/"), QString()}) {
        c->nested()->pushNamed(name);
        EXPECT_EQ(topPage(c), QStringLiteral("PageNotFound")) << name.toStdString();
    }
    // Routes of the table whose screens this program builds open them, whatever argument they get.
    c->nested()->pushNamed(QStringLiteral("/general_settings_screen"), QVariant(42));
    EXPECT_EQ(topPage(c), QStringLiteral("GeneralSettingsScreen"));
    c->nested()->pushNamed(QStringLiteral("/"));
    EXPECT_EQ(topPage(c), QStringLiteral("SettingsPage"));
    // Without a transition: the overview shows the moment it is pushed.
    EXPECT_TRUE(c->nested()->top()->widget()->isVisible());
    EXPECT_EQ(c->nested()->stack()->currentWidget(), c->nested()->top()->widget());
    // Escape closes the pages opened inside the section one by one, then the dialog.
    for (int i = 0; i < 5; ++i) {
        w().key(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return c->nested()->history().size() == size_t(5 - i); }));
        ASSERT_TRUE(dialogOpen());
    }
    EXPECT_EQ(topPage(c), QStringLiteral("DesktopAccountSettingsScreen"));
    w().key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !dialogOpen(); }));
    // A second opening starts on "Account" again.
    c = openDialog();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->section(), QStringLiteral("/account_settings"));
}

// The voice-assistant and action-button pages belong to phones: their names lead nowhere here.
TEST_F(SettingsScreens, ThePhoneOnlyPagesAreLeftOut) {
    DesktopSettingsContent *c = openDialog();
    ASSERT_TRUE(c);
    for (const QString &name : {QStringLiteral("/siri_screen"), QStringLiteral("/action_button_screen")}) {
        c->nested()->pushNamed(name);
        EXPECT_EQ(topPage(c), QStringLiteral("PageNotFound")) << name.toStdString();
    }
}

// Each row of "Import and integrations" inside the dialog is the widget under the pointer at its
// centre, so a click there opens its page.
TEST_F(SettingsScreens, TheIntegrationRowsAreReachableInTheDialog) {
    DesktopSettingsContent *c = openDialog();
    ASSERT_TRUE(c);
    c->select(QStringLiteral("/import_and_integrations_screen"));
    QWidget *row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        row = w().findChild<QWidget *>(QStringLiteral("IntegrationRow_integ_telegram"));
        return row && row->isVisible();
    }));
    pump();
    const QPoint centre = row->mapTo(&w(), row->rect().center());
    QWidget *hit = w().childAt(centre);
    QString chain;
    for (QWidget *x = hit; x; x = x->parentWidget()) chain += x->objectName() + QStringLiteral(" < ");
    EXPECT_TRUE(hit == row || row->isAncestorOf(hit)) << chain.toStdString();
}

TEST_F(SettingsScreens, AnEntryReplacesTheWholeStackAndTheSelectedOneReturnsToItsRoot) {
    DesktopSettingsContent *c = openDialog();
    ASSERT_TRUE(c);
    QTest::mouseClick(c->entry(QStringLiteral("/general_settings_screen")), Qt::LeftButton);
    EXPECT_EQ(c->section(), QStringLiteral("/general_settings_screen"));
    ASSERT_EQ(c->nested()->history().size(), 1u);
    EXPECT_EQ(topPage(c), QStringLiteral("GeneralSettingsScreen"));
    // The selected entry's root page: nothing happens.
    kit::Route *root = c->nested()->top();
    QTest::mouseClick(c->entry(QStringLiteral("/general_settings_screen")), Qt::LeftButton);
    EXPECT_EQ(c->nested()->top(), root);
    // Deeper in the section, the selected entry goes back to its root page.
    c->nested()->pushNamed(QStringLiteral("/debug_screen"));
    QTest::mouseClick(c->entry(QStringLiteral("/general_settings_screen")), Qt::LeftButton);
    ASSERT_EQ(c->nested()->history().size(), 1u);
    EXPECT_EQ(topPage(c), QStringLiteral("GeneralSettingsScreen"));
    // With one page left, Escape closes the dialog at once.
    w().key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !dialogOpen(); }));
}

TEST_F(SettingsScreens, TheLastSyncReadsUnknownUntilTheFirstSync) {
    const std::pair<std::optional<QDateTime>, QString> cases[] = {
            {std::nullopt, QStringLiteral("Last sync: Unknown")},
            {QDateTime(QDate(1900, 1, 1), QTime(0, 0)), QStringLiteral("Last sync: Unknown")},
            {QDateTime(QDate(2026, 3, 5), QTime(9, 7)), QStringLiteral("Last sync: 05.03.2026, 09:07")},
    };
    for (const auto &[when, text] : cases) EXPECT_EQ(lastSyncText(when), text);
    ScopedLanguage ru(QStringLiteral("ru"));
    EXPECT_EQ(lastSyncText(std::nullopt), QStringLiteral("Последняя синхронизация: Неизвестно"));
}

// The overview's last section: help, the channels with their badges, the review page, about;
// the review row opens the configured store page.
TEST_F(SettingsScreens, TheOverviewOffersTheChannelsAndAReviewOfTheProgram) {
    qputenv("VELORA_STORE_PAGE_URL", "https://store.example.com/velora");
    QStringList opened;
    scope.launchUrl = [&opened](const QString &url, std::function<void(bool)> done) {
        opened << url;
        if (done) done(true);
    };
    AppScope::setCurrent(&scope);
    DesktopSettingsContent *c = openDialog();
    ASSERT_TRUE(c);
    c->nested()->pushNamed(QStringLiteral("/"));
    auto *page = qobject_cast<SettingsPage *>(c->nested()->top()->widget());
    ASSERT_TRUE(page);
    QStringList titles;
    for (auto *item : page->findChildren<SettingsItem *>()) titles << item->titleLabel()->text();
    EXPECT_EQ(titles.mid(titles.indexOf(QStringLiteral("Help"))),
              (QStringList{"Help", "Follow us", "Leave a review", "About the app"}));
    auto *badges = page->findChild<QWidget *>(QStringLiteral("SettingsSocialNetworks"));
    ASSERT_TRUE(badges);
    EXPECT_EQ(badges->size(), QSize(88, 24));
    EXPECT_EQ(socialNetworkIcons(true).value(1), QStringLiteral("assets/icons/max_circle_dark.png"));
    EXPECT_EQ(socialNetworkIcons(false).value(4), QStringLiteral("assets/icons/rt_circle.svg"));
    // Each badge draws something in both looks.
    for (bool dark : {false, true})
        for (const QString &icon : socialNetworkIcons(dark)) {
            QImage img(24, 24, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            paintSettingsIcon(p, QRectF(0, 0, 24, 24), icon, QSize(24, 24), QColor(Qt::black));
            p.end();
            EXPECT_NE(img, [] {
                QImage blank(24, 24, QImage::Format_ARGB32_Premultiplied);
                blank.fill(Qt::transparent);
                return blank;
            }()) << icon.toStdString();
        }
    auto *review = page->findChild<SettingsItem *>(QStringLiteral("SettingsLeaveReview"));
    ASSERT_TRUE(review);
    QTest::mouseClick(review, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://store.example.com/velora")});
    AppScope::setCurrent(nullptr);
    qunsetenv("VELORA_STORE_PAGE_URL");
}

// A settings icon drawn from the program's own drawings is kept once drawn: drawn again it is the same
// picture, and another colour (a new look) or pixel ratio gets its own drawing, never the kept one.
TEST_F(SettingsScreens, AKeptSettingsIconFollowsItsColourAndPixelRatio) {
    const QString asset = QStringLiteral("assets/icons/language.svg");
    ASSERT_FALSE(kit::hasIcon(asset));
    const auto draw = [&](QColor tint, qreal dpr) {
        QImage img(QSize(24, 24) * dpr, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        QPainter p(&img);
        paintSettingsIcon(p, QRectF(0, 0, 24, 24), asset, QSize(24, 24), tint);
        return img;
    };
    const auto inks = [](const QImage &img) {
        QSet<QRgb> seen;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) == 255) seen.insert(img.pixel(x, y) & 0xFFFFFF);
        return seen;
    };
    const QImage black = draw(Qt::black, 1);
    EXPECT_EQ(inks(black), QSet<QRgb>{0x000000});
    EXPECT_EQ(draw(Qt::black, 1), black);
    const QImage red = draw(Qt::red, 1);
    EXPECT_EQ(inks(red), QSet<QRgb>{0xFF0000});
    const QImage sharp = draw(Qt::black, 2);
    EXPECT_EQ(draw(Qt::black, 2), sharp);
    // At twice the pixels the drawing is finer, not the kept one blown up into 2x2 blocks.
    bool finer = false;
    for (int y = 0; y + 1 < sharp.height() && !finer; y += 2)
        for (int x = 0; x + 1 < sharp.width() && !finer; x += 2) {
            const QRgb c = sharp.pixel(x, y);
            finer = sharp.pixel(x + 1, y) != c || sharp.pixel(x, y + 1) != c || sharp.pixel(x + 1, y + 1) != c;
        }
    EXPECT_TRUE(finer);
}

// The text size slider lies in the gap between the samples and their names, and takes the
// presses there; the samples and names stay the options' own.
TEST_F(SettingsScreens, TheTextSizeSliderLiesBetweenTheSamplesAndTheirNames) {
    DesktopSettingsContent *c = openDialog();
    ASSERT_TRUE(c);
    c->select(QStringLiteral("/appearance_settings_screen"));
    AppearanceSettingsScreen *screen = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        screen = w().findChild<AppearanceSettingsScreen *>();
        return screen && screen->textSizeSlider() && screen->textSizeSlider()->isVisible();
    }));
    QSlider *slider = screen->textSizeSlider();
    QWidget *card = slider->parentWidget();
    ASSERT_TRUE(waitUntil([&] { return slider->y() > 0; }));
    pump();
    const QRect track(slider->pos(), slider->size());
    for (TextSizeSetting size : {TextSizeSetting::small, TextSizeSetting::normal, TextSizeSetting::large}) {
        QAbstractButton *option = screen->textSizeOption(size);
        ASSERT_TRUE(option);
        const QList<QLabel *> texts = option->findChildren<QLabel *>();
        ASSERT_EQ(texts.size(), 2);
        const QRect sample(texts[0]->mapTo(card, QPoint(0, 0)), texts[0]->size());
        const QRect name(texts[1]->mapTo(card, QPoint(0, 0)), texts[1]->size());
        EXPECT_LE(sample.bottom(), track.top()) << int(size);
        EXPECT_GE(name.top(), track.bottom()) << int(size);
        EXPECT_EQ(card->childAt(QRect(option->mapTo(card, QPoint(0, 0)), option->size()).center().x(),
                                track.center().y()),
                  slider);
    }
    EXPECT_EQ(track.left(), 16);
    EXPECT_EQ(track.width(), card->width() - 32);
}

// The system / custom control never melts into the section it lies on, in either look.
TEST_F(SettingsScreens, TheThemeModeControlStandsOutOnTheSectionInBothLooks) {
    ThemeManager &look = ThemeManager::instance();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        look.setSystemDarkProvider([dark] { return dark; });
        window.reset();
        DesktopSettingsContent *c = openDialog();
        ASSERT_TRUE(c);
        c->select(QStringLiteral("/appearance_settings_screen"));
        QWidget *modes = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            modes = w().findChild<QWidget *>(QStringLiteral("AppearanceModes"));
            return modes && modes->isVisible();
        }));
        const bool sameAsPage = kit::palette().switchInactiveTrack().rgb() == kit::pageColor().rgb();
        EXPECT_TRUE(!sameAsPage || modes->styleSheet().contains(QStringLiteral("border:")));
        if (dark) {
            EXPECT_TRUE(sameAsPage) << "the dark look's track is its page colour";
        }
    }
    look.setSystemDarkProvider({});
}

// The developers' pages: titled cards; the button's four examples in labelled 150 px panels that
// wrap on a narrow pane, and its four forced states, one per row.
TEST_F(SettingsScreens, TheDebugPagesShowTheirSectionsAndExamples) {
    auto *debug = new DebugScreen(env, w().page);
    debug->resize(600, 700);
    debug->show();
    const QList<QWidget *> cards = debug->findChildren<QWidget *>(QStringLiteral("DebugSection"));
    ASSERT_EQ(cards.size(), 3);
    // A card without content shows only its title and description.
    EXPECT_EQ(cards[0]->findChildren<QLabel *>().size(), 2);
    EXPECT_TRUE(debug->findChild<QWidget *>(QStringLiteral("DebugInspectorSwitch")));

    auto *demo = new DebugBaseInlineButton(w().page);
    demo->resize(420, 900);
    demo->show();
    pump();
    EXPECT_EQ(demo->findChildren<QWidget *>(QStringLiteral("DebugSection")).size(), 3);
    const QList<QWidget *> examples = demo->findChildren<QWidget *>(QStringLiteral("DebugExample"));
    ASSERT_EQ(examples.size(), 4);
    QSet<int> lines;
    for (QWidget *e : examples) {
        EXPECT_EQ(e->findChild<QWidget *>(QStringLiteral("DebugExamplePanel"))->width(), 150);
        lines.insert(e->y());
    }
    EXPECT_GT(lines.size(), 1) << "the examples wrap on a narrow pane";
    const QList<QWidget *> rows = demo->findChildren<QWidget *>(QStringLiteral("DebugStateRow"));
    ASSERT_EQ(rows.size(), 4);
    const kit::ButtonVisualState states[] = {kit::ButtonVisualState::defaultState, kit::ButtonVisualState::hovered,
                                             kit::ButtonVisualState::pressed, kit::ButtonVisualState::disabled};
    for (int i = 0; i < 4; ++i) {
        const auto buttons = rows[i]->findChildren<kit::BaseInlineButton *>();
        ASSERT_EQ(buttons.size(), 2);
        for (auto *b : buttons) EXPECT_EQ(b->visualState(), states[i]) << i;
    }
}

// "v. 1.0.1 (18)" from the version the program was built with; the debug screen is in the menu
// only behind the developers' switch.
TEST_F(SettingsScreens, TheAboutVersionAndTheDevelopersSwitch) {
    EXPECT_EQ(appVersionTextOf(QStringLiteral("1.0.1+18")), QStringLiteral("v. 1.0.1 (18)"));
    EXPECT_EQ(appVersionTextOf(QStringLiteral("1.0.1"), QStringLiteral("18")), QStringLiteral("v. 1.0.1 (18)"));
    EXPECT_EQ(appVersionTextOf(QStringLiteral("2.3.0")), QStringLiteral("v. 2.3.0 (0)"));
    for (const bool developer : {false, true}) {
        if (developer) qputenv("VELORA_DEVELOPER", "1");
        else qunsetenv("VELORA_DEVELOPER");
        DesktopSettingsContent *c = openDialog();
        ASSERT_TRUE(c);
        EXPECT_EQ(c->entry(QStringLiteral("/debug_screen")) != nullptr, developer);
        w().key(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !dialogOpen(); }));
    }
    qunsetenv("VELORA_DEVELOPER");
}

// The About section opens on the program's own 60x60 icon, centred above its text logo.
TEST_F(SettingsScreens, TheAboutPageShowsTheProgramsLogoAboveItsName) {
    DesktopSettingsContent *c = openDialog();
    ASSERT_TRUE(c);
    QAbstractButton *about = c->entry(QStringLiteral("/about_app_screen"));
    ASSERT_TRUE(about);
    about->click();
    ASSERT_TRUE(waitUntil([&] { return topPage(c) == QStringLiteral("AboutAppScreen"); }));
    QWidget *page = c->nested()->top()->widget();
    auto *logo = page->findChild<QWidget *>(QStringLiteral("AboutLogo"));
    auto *name = page->findChild<kit::SvgIcon *>(QStringLiteral("AboutName"));
    ASSERT_TRUE(logo && name);
    ASSERT_TRUE(waitUntil([&] { return logo->isVisible(); }));
    EXPECT_TRUE(kit::hasIcon(QStringLiteral("assets/icons/logo.svg")));
    EXPECT_TRUE(kit::hasIcon(QStringLiteral("assets/icons/text_logo.svg")));
    EXPECT_EQ(logo->size(), QSize(60, 60));
    const QRect logoRect(logo->mapTo(page, QPoint()), logo->size());
    const QRect nameRect(name->mapTo(page, QPoint()), name->size());
    EXPECT_LE(logoRect.bottom(), nameRect.top());
    EXPECT_LE(std::abs(logoRect.center().x() - nameRect.center().x()), 1);
    // Painted, not an empty box: the icon's orange face fills its middle.
    const QImage shot = logo->grab().toImage();
    const QColor middle = shot.pixelColor(shot.width() / 2, shot.height() / 5);
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.blue(), 80);
    // The text logo is drawn in the palette's colour for it.
    const QImage word = name->grab().toImage();
    const QColor expected = kit::role(AppColorRole::aboutAppScreenIcon, kit::primaryColor());
    int inked = 0;
    for (int y = 0; y < word.height(); ++y)
        for (int x = 0; x < word.width(); ++x)
            if (word.pixelColor(x, y) == expected) ++inked;
    EXPECT_GT(inked, word.width() * word.height() / 8);
    if (qEnvironmentVariableIsSet("VELORA_SCREENS_DIR"))
        page->grab().save(qEnvironmentVariable("VELORA_SCREENS_DIR") + QStringLiteral("/settings_about.png"));
}

TEST_F(SettingsScreens, TheNameAndWorkTimeRules) {
    const std::pair<const char *, std::optional<QString>> names[] = {
            {"A", QStringLiteral("Name must contain more than one character")},
            // Only the blanks are left out: "A B" counts as two characters.
            {"A B", std::nullopt},
            {" A ", QStringLiteral("Name must contain more than one character")},
            {"   ", QStringLiteral("Enter name")},
            {"AB", std::nullopt},
            {" Anna ", std::nullopt},
    };
    for (const auto &[name, message] : names)
        EXPECT_EQ(ChangeNameBottomSheet::validate(QString::fromUtf8(name)), message) << name;

    struct Case {
        WorkTimeDraft draft;
        std::optional<QString> saved; // none: refused
    };
    const Case cases[] = {
            {{9, 0, 13, 0}, QStringLiteral("09:00-13:00")},
            {{9, 0, 12, 59}, std::nullopt},
            {{22, 0, 6, 0}, std::nullopt},
            {{9, 0, 0, 0}, QStringLiteral("09:00-23:59")},
            {{9, 0, 0, 30}, QStringLiteral("09:00-23:59")},
            {{0, 0, 17, 0}, QStringLiteral("00:00-17:00")},
    };
    for (Case c : cases) {
        auto result = saveWorkTime(c.draft);
        if (c.saved) EXPECT_EQ(std::get<QString>(result), *c.saved);
        else
            EXPECT_EQ(std::get<WorkTimeRefused>(result).message,
                      QStringLiteral("Working hours must be at least 4 hours"));
    }
    // A stored interval that does not read as one starts the picker at the default day.
    const WorkTimeDraft d = parseWorkTime(QStringLiteral("nonsense"));
    EXPECT_EQ(formatTime(d.startHour, d.startMinute) + formatTime(d.endHour, d.endMinute),
              QStringLiteral("08:0020:00"));
}

TEST_F(SettingsScreens, ThePhoneFieldTakesOneLeadingPlusAndDigitsUpToTwentyCharacters) {
    // Opened without a phone the field holds "+", which saves as no phone at all.
    ChangePhoneBottomSheet empty(QString(), w().page);
    EXPECT_EQ(empty.field()->text(), QStringLiteral("+"));
    EXPECT_EQ(ChangePhoneBottomSheet::result(empty.field()->text()), QString());
    EXPECT_EQ(ChangePhoneBottomSheet::result(QStringLiteral("+7912")), QStringLiteral("+7912"));
    // Typed letters, a second "+" and a "+" after a digit change nothing; the 21st character is refused.
    auto *sheet = new ChangePhoneBottomSheet(QString(), w().page);
    sheet->resize(420, 300);
    sheet->show();
    QTest::keyClicks(sheet->field(), QStringLiteral("7a+9-1 2"));
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("+7912"));
    QTest::keyClicks(sheet->field(), QStringLiteral("123456789012345678"));
    EXPECT_EQ(sheet->field()->text().size(), 20);
    EXPECT_EQ(sheet->counter()->text(), QStringLiteral("20/20"));
    // A stored phone without "+" opens as it is and is refused on "Save".
    auto *stored = new ChangePhoneBottomSheet(QStringLiteral("79121234567"), w().page);
    stored->show();
    EXPECT_EQ(stored->field()->text(), QStringLiteral("79121234567"));
    EXPECT_EQ(ChangePhoneBottomSheet::validate(stored->field()->text()),
              QStringLiteral("Phone number must start with a '+'"));
    stored->submit();
    EXPECT_TRUE(stored->error()->isVisible());
    EXPECT_EQ(stored->error()->text(), QStringLiteral("Phone number must start with a '+'"));
    EXPECT_EQ(ChangePhoneBottomSheet::validate(QString()), std::nullopt);
}

// A chosen picture is read only when it is no larger than 4096 px a side and decodes; the cropper
// offers the largest centred square and keeps its selection square inside the picture.
TEST_F(SettingsScreens, TheAvatarPictureIsReadWithinItsLimitsAndCroppedSquare) {
    auto save = [&](const QString &name, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = SettingsFixture::env.path(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    };
    EXPECT_TRUE(readAvatarPicture(save(QStringLiteral("wide.png"), QSize(4097, 8))).isNull());
    EXPECT_TRUE(readAvatarPicture(save(QStringLiteral("tall.png"), QSize(8, 4097))).isNull());
    const QString garbage = SettingsFixture::env.path(QStringLiteral("garbage.png"));
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x89PNG\r\n\x1a\nnot a picture at all"));
    }
    EXPECT_TRUE(readAvatarPicture(garbage).isNull());
    const QImage picture = readAvatarPicture(save(QStringLiteral("ok.png"), QSize(300, 200)));
    ASSERT_EQ(picture.size(), QSize(300, 200));

    SquareCropper cropper(picture);
    EXPECT_EQ(cropper.crop().size(), QSize(200, 200));
    cropper.setSelection(QRect(250, -40, 120, 90));
    const QImage cut = cropper.crop();
    EXPECT_EQ(cut.width(), cut.height());
    EXPECT_EQ(cut.size(), QSize(90, 90));
}

TEST_F(SettingsScreens, ThePasswordSheetFiltersValidatesAndSaysWhenTheProfileIsNotLoaded) {
    AccountSettingsBloc account(AccountSettingsBloc::Dependencies{});
    ChangePasswordBottomSheet sheet(account, w().page);
    sheet.resize(420, 500);
    sheet.show();
    // Not loaded: the sheet says so and cannot be sent.
    EXPECT_FALSE(sheet.submitButton()->isEnabled());
    EXPECT_EQ(sheet.statusLine()->text(),
              QStringLiteral("We couldn’t load your account details. Reopen your account settings."));
    // Blanks and Cyrillic letters never enter; a paste loses its blanks; 127 characters at most.
    sheet.current()->setFocus();
    for (const QString &ch : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral(" "), QStringLiteral("c"),
                              QStringLiteral("Ж"), QStringLiteral("d")}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, ch);
        QApplication::sendEvent(sheet.current(), &press);
    }
    EXPECT_EQ(sheet.current()->text(), QStringLiteral("abcd"));
    EXPECT_EQ(PasswordField::filtered(QStringLiteral("new pass word")), QStringLiteral("newpassword"));
    EXPECT_EQ(PasswordField::filtered(QString(130, QLatin1Char('x'))).size(), 127);
    struct Case {
        const char *fresh, *confirmation;
        int field;
        std::optional<QString> message;
    };
    const Case cases[] = {
            {"", "", 1, QStringLiteral("Field cannot be empty")},
            {"1234567", "", 1, QStringLiteral("The password must contain at least 8 characters")},
            {"12345678", "", 1, std::nullopt},
            {"Password1", "password1", 2, QStringLiteral("Passwords do not match")},
            {"Password1", "Password1", 2, std::nullopt},
    };
    for (const Case &c : cases) {
        sheet.fresh()->setText(QString::fromLatin1(c.fresh));
        sheet.confirmation()->setText(QString::fromLatin1(c.confirmation));
        EXPECT_EQ(sheet.validateField(c.field), c.message) << c.fresh << " / " << c.confirmation;
    }
    // Enter on a short current password keeps the focus there.
    sheet.current()->setText(QStringLiteral("abc"));
    sheet.current()->setFocus();
    QTest::keyClick(sheet.current(), Qt::Key_Return);
    EXPECT_EQ(sheet.errorOf(0)->text(), QStringLiteral("The password must contain at least 8 characters"));
    EXPECT_TRUE(sheet.current()->hasFocus());
}

// The dial sets the edited field: the hour, then (turned by itself) the minutes; the wheels
// show the same times; switching the mode or the field keeps both.
TEST_F(SettingsScreens, TheWorkingHoursDialAndWheelsSetTheEditedField) {
    std::optional<QString> saved;
    auto *picker = new WorkTimePicker(
            QStringLiteral("08:00-18:00"), [&](QString t) { saved = t; }, w().page);
    picker->resize(420, 560);
    picker->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker->window()));
    auto visible = [&]<typename T>(T *, const QString &name) -> T * {
        for (T *c : picker->findChildren<T *>(name))
            if (c->isVisible()) return c;
        return nullptr;
    };
    auto *dial = visible((pickers::DialFace *)nullptr, QStringLiteral("WorkTimeDial"));
    ASSERT_TRUE(dial && picker->dialShown());
    QTest::mouseClick(dial, Qt::LeftButton, {}, dial->pointFor(9));
    ASSERT_TRUE(waitUntil([&] { return dial->mode() == pickers::HourMinuteMode::minute; }));
    QTest::mouseClick(dial, Qt::LeftButton, {}, dial->pointFor(30));
    EXPECT_EQ(picker->startField()->text(), QStringLiteral("09:30"));
    EXPECT_EQ(picker->endField()->text(), QStringLiteral("18:00"));

    picker->endField()->click();
    // The mode icon names the other selector.
    EXPECT_EQ(picker->modeButton()->property("modeIcon").toString(), QStringLiteral("time_wheel"));
    QTest::mouseClick(picker->modeButton(), Qt::LeftButton);
    EXPECT_FALSE(picker->dialShown());
    EXPECT_EQ(picker->modeButton()->property("modeIcon").toString(), QStringLiteral("clock"));
    pump();
    auto *hours = visible((pickers::TimeWheel *)nullptr, QStringLiteral("WorkTimeHourWheel"));
    auto *minutes = visible((pickers::TimeWheel *)nullptr, QStringLiteral("WorkTimeMinuteWheel"));
    ASSERT_TRUE(hours && minutes);
    EXPECT_EQ(hours->value(), 18); // the end field's time
    EXPECT_EQ(minutes->value(), 0);
    picker->startField()->click();
    pump();
    EXPECT_EQ(visible((pickers::TimeWheel *)nullptr, QStringLiteral("WorkTimeMinuteWheel"))->value(), 30);
    QTest::mouseClick(picker->modeButton(), Qt::LeftButton);
    EXPECT_TRUE(picker->dialShown());
    EXPECT_EQ(picker->startField()->text() + picker->endField()->text(), QStringLiteral("09:3018:00"));
    picker->save();
    EXPECT_EQ(saved, QStringLiteral("09:30-18:00"));
}

// Each time field carries its clear icon at its end while it shows a time; the icon sets that
// field's time to 00:00 and leaves the other one as it was.
TEST_F(SettingsScreens, TheWorkingHoursFieldsClearToMidnight) {
    struct Case {
        const char *what;
        bool start;
        bool editingStart;
        const char *shown;
    };
    for (const Case c : {Case{"the start, being edited", true, true, "00:0018:30"},
                         Case{"the end, not being edited", false, true, "08:1500:00"},
                         Case{"the end, being edited", false, false, "08:1500:00"}}) {
        auto *picker = new WorkTimePicker(QStringLiteral("08:15-18:30"), {}, w().page);
        picker->resize(420, 560);
        picker->show();
        picker->editStart(c.editingStart);
        for (QAbstractButton *clear : {picker->startClear(), picker->endClear()}) {
            ASSERT_TRUE(clear && clear->isVisible()) << c.what;
            EXPECT_EQ(clear->iconSize(), QSize(16, 16));
        }
        QAbstractButton *field = c.start ? picker->startField() : picker->endField();
        QAbstractButton *clear = c.start ? picker->startClear() : picker->endClear();
        EXPECT_GT(clear->mapTo(field, QPoint(0, 0)).x(), field->width() / 2) << "at the field's end";
        QTest::mouseClick(clear, Qt::LeftButton);
        EXPECT_EQ(picker->startField()->text() + picker->endField()->text(), QString::fromLatin1(c.shown)) << c.what;
        delete picker;
    }
    // A cleared start with the end at 17:00 is saved as 00:00-17:00.
    std::optional<QString> saved;
    WorkTimePicker picker(QStringLiteral("09:00-17:00"), [&](QString t) { saved = t; });
    QTest::mouseClick(picker.startClear(), Qt::LeftButton);
    picker.save();
    EXPECT_EQ(saved, QStringLiteral("00:00-17:00"));
}

// The picker's own title row holds the mode icon, and a refused interval's message shows whole
// inside the dialog, with no scroll bar.
TEST_F(SettingsScreens, TheWorkingHoursRefusalHasRoomInItsDialog) {
    kit::PropertyPickerOptions o;
    o.shrinkWrap = true;
    kit::showPropertyPickerModal(
            w().page,
            [](QWidget *parent) -> QWidget * { return new WorkTimePicker(QStringLiteral("09:00-12:00"), {}, parent); },
            o);
    WorkTimePicker *picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = w().findChild<WorkTimePicker *>()) && picker->isVisible(); }));
    auto *title = picker->findChild<QLabel *>(QStringLiteral("WorkTimeTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Working hours"));
    const QRect titleBox(title->mapTo(picker, QPoint(0, 0)), title->size());
    const QRect modeBox(picker->modeButton()->mapTo(picker, QPoint(0, 0)), picker->modeButton()->size());
    EXPECT_TRUE(titleBox.center().y() >= modeBox.top() && titleBox.center().y() <= modeBox.bottom()) << "one row";
    QWidget *frame = picker->parentWidget();
    while (frame && frame->objectName() != QLatin1String("DesktopPropertyPickerDialog")) frame = frame->parentWidget();
    ASSERT_TRUE(frame);
    QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("WorkTimeSave")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return picker->error()->isVisible(); }));
    EXPECT_EQ(picker->error()->text(), QStringLiteral("Working hours must be at least 4 hours"));
    const auto wholeMessageShows = [&] {
        const QRect error(picker->error()->mapTo(frame, QPoint(0, 0)), picker->error()->size());
        return frame->rect().contains(error) &&
                picker->error()->height() >= picker->error()->heightForWidth(picker->error()->width());
    };
    EXPECT_TRUE(waitUntil(wholeMessageShows)) << "the whole message shows inside the dialog";
    EXPECT_LE(picker->width(), frame->width()) << "no wider than its dialog";
    for (auto *bar : frame->findChildren<QScrollBar *>())
        if (bar->orientation() == Qt::Vertical) {
            EXPECT_EQ(bar->maximum(), 0) << "nothing scrolls";
        }
}

// "Task creation" with every property on the quick bar and their names shown, in the
// languages with the longest texts: the sheet is no wider than its dialog, each switch lies
// inside it and turns on a click, and the quick-bar rows end inside it.
TEST_F(SettingsScreens, CreationSheetFitsItsDialogAndEverySwitchTurns) {
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ru")}) {
        setCurrentLanguage(language);
        TaskCreationSettings all(true, true);
        const auto others = TaskCreationSettings(true, true).otherProperties();
        for (TaskCreationProperty p : others) all = all.moveProperty(p, true);
        async::detach(quick_add::showTaskCreationSettingsDialog(w().page, all, settings()),
                      QStringLiteral("Creation settings"));
        quick_add::TaskCreationSettingsView *sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            return (sheet = w().findChild<quick_add::TaskCreationSettingsView *>()) && sheet->isVisible();
        })) << language.toStdString();
        pump();
        QWidget *dialog = sheet->parentWidget();
        while (dialog && dialog->objectName() != QLatin1String("DesktopPropertyPickerDialog"))
            dialog = dialog->parentWidget();
        ASSERT_TRUE(dialog);
        const auto inside = [&](const QWidget *c) {
            return dialog->rect().contains(QRect(c->mapTo(dialog, QPoint(0, 0)), c->size()));
        };
        EXPECT_TRUE(inside(sheet)) << language.toStdString();
        QScrollArea *scroll = sheet->scrollArea();
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << language.toStdString();
        for (QToolButton *down : sheet->findChildren<QToolButton *>()) {
            if (!down->objectName().startsWith(QLatin1String("task-creation-settings-down-"))) continue;
            const int right = down->mapTo(scroll->viewport(), QPoint(down->width(), 0)).x();
            EXPECT_LE(right, scroll->viewport()->width()) << down->objectName().toStdString();
        }
        for (int pass = 0; pass < 2; ++pass)
            for (kit::BaseSwitch *(quick_add::TaskCreationSettingsView::*get)() const :
                 {&quick_add::TaskCreationSettingsView::namesSwitch,
                  &quick_add::TaskCreationSettingsView::descriptionSwitch}) {
                kit::BaseSwitch *sw = (sheet->*get)();
                EXPECT_TRUE(inside(sw)) << language.toStdString();
                const bool before = sw->value();
                QTest::mouseClick(sw, Qt::LeftButton, {}, sw->rect().center());
                pump();
                EXPECT_NE((sheet->*get)()->value(), before) << language.toStdString() << " pass " << pass;
            }
        kit::closeRoute(sheet, QStringLiteral("discard"));
        ASSERT_TRUE(waitUntil([&] { return !w().findChild<quick_add::TaskCreationSettingsView *>(); }));
    }
}

TEST_F(SettingsScreens, ASwitchStoresItsValueAndARefusedWriteSwitchesBackAndSaysSo) {
    auto *screen = new GeneralSettingsScreen(env, true, w().page);
    screen->resize(620, 900);
    screen->show();
    // A tap on the row flips the value.
    QTest::mouseClick(screen->row(QStringLiteral("settings_overdue_in_today")), Qt::LeftButton, {}, QPoint(40, 20));
    ASSERT_TRUE(waitUntil(
            [&] { return std::get<qint64>(settings().getParameter(SettingsArgument::navShowOverdue)) == 0; }));
    ASSERT_TRUE(waitUntil([&] { return screen->tasks()->state().overdueEnabled; }));
    // The store refuses: the stored value shows again and the user is told.
    failing->failing = {SettingsArgument::completeSound};
    QTest::mouseClick(screen->row(QStringLiteral("settings_completion_sound")), Qt::LeftButton, {}, QPoint(40, 20));
    ASSERT_TRUE(waitUntil([&] { return screenShows(QStringLiteral("Unknown error, please try again later")); }));
    EXPECT_TRUE(screen->tasks()->state().completeSoundEnabled);
    ASSERT_TRUE(waitUntil([&] {
        auto *sw = screen->findChild<kit::BaseSwitch *>(QStringLiteral("switch-settings_completion_sound"));
        return sw && sw->value();
    }));
    // The working hours show the stored interval with an en dash.
    EXPECT_TRUE(screenShows(QStringLiteral("08:00–20:00")));
}

// A changed value rebuilds the list where the user had scrolled it.
TEST_F(SettingsScreens, AChangedValueKeepsTheListWhereItWasScrolled) {
    auto *screen = new GeneralSettingsScreen(env, true, w().page);
    screen->resize(620, 420);
    screen->show();
    pump();
    auto *area = screen->findChild<QScrollArea *>();
    ASSERT_TRUE(area);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    const int bottom = area->verticalScrollBar()->value();
    ASSERT_GT(bottom, 0);
    QAbstractButton *row = screen->row(QStringLiteral("settings_auto_download"));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    ASSERT_TRUE(waitUntil([&] { return !screen->workspace()->state().autoDownloadEnabled; }));
    ASSERT_TRUE(waitUntil([&] { return screen->row(QStringLiteral("settings_auto_download")) != row; }));
    pump();
    EXPECT_EQ(screen->findChild<QScrollArea *>()->verticalScrollBar()->value(), bottom);
}

// A choice the store refuses is logged and reported; the row keeps the stored mode and opens
// its picker again.
TEST_F(SettingsScreens, ARefusedSubtaskDateChoiceIsReportedAndTheRowWorksAgain) {
    auto *screen = new GeneralSettingsScreen(env, true, w().page);
    screen->resize(620, 900);
    screen->show();
    failing->failing = {SettingsArgument::subtaskDateMode};
    auto option = [&](const QString &title) -> SettingsChoiceOption * {
        SettingsChoiceOption *found = nullptr;
        waitUntil([&] {
            for (auto *o : w().findChildren<SettingsChoiceOption *>())
                if (o->isVisible() && o->title() == title) found = o;
            return found != nullptr;
        });
        return found;
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        QTest::mouseClick(screen->row(QStringLiteral("settings_subtask_dates")), Qt::LeftButton, {}, QPoint(40, 20));
        SettingsChoiceOption *move = option(QStringLiteral("Reschedule subtasks"));
        ASSERT_TRUE(move) << "the picker opens, attempt " << attempt;
        QTest::mouseClick(move, Qt::LeftButton, {}, QPoint(20, move->height() / 2));
        ASSERT_TRUE(
                waitUntil([&] { return screenShows(QStringLiteral("Couldn’t save your choice. Please try again.")); }));
        kit::OverlaySnackbarManager::removeAll();
        pump();
    }
    EXPECT_EQ(std::get<SubtaskDateMode>(settings().getParameter(SettingsArgument::subtaskDateMode)),
              SubtaskDateMode::ask);
    QStringList shown;
    for (auto *l : screen->row(QStringLiteral("settings_subtask_dates"))->findChildren<QLabel *>()) shown << l->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("Ask"))) << shown.join(QLatin1Char('|')).toStdString();
}

TEST_F(SettingsScreens, TheDelayDialogMarksTheStoredCodeOnlyAndTheDailyRowsFoldAway) {
    DelayDialog known(3, w().page);
    EXPECT_EQ(known.markedCode(), 3);
    DelayDialog unknown(9, w().page);
    EXPECT_EQ(unknown.markedCode(), -1);

    put(QStringLiteral("notificationDelay.key"), qint64(9));
    auto *screen = new NotificationsSettingsScreen(env, true, w().page);
    screen->resize(620, 600);
    screen->show();
    EXPECT_EQ(screen->value(QStringLiteral("NotificationDelayRow"))->text(), QStringLiteral("On time"));
    EXPECT_EQ(screen->value(QStringLiteral("NotificationMorningRow"))->text(), QStringLiteral("8:00"));
    QTest::mouseClick(screen->row(QStringLiteral("NotificationsDailyRow")), Qt::LeftButton, {}, QPoint(40, 20));
    ASSERT_TRUE(waitUntil([&] { return screen->timeRows()->maximumHeight() == 0; }, 3000));
    EXPECT_EQ(std::get<qint64>(settings().getParameter(SettingsArgument::enableMorningAndEveningNotifications)), 0);
}

// Each daily time row opens the time picker under its own title; elsewhere it reads "Time setting".
TEST_F(SettingsScreens, TheTimePickerTitlesNameTheDailyNotification) {
    EXPECT_EQ(pickers::TimePickerView({9, 0}, true).findChild<QLabel *>(QStringLiteral("TimePickerTitle"))->text(),
              QStringLiteral("Time setting"));
    auto *screen = new NotificationsSettingsScreen(env, true, w().page);
    screen->resize(620, 600);
    screen->show();
    struct Case {
        const char *row;
        const char *title;
    };
    for (const Case c : {Case{"NotificationMorningRow", "Morning notification time"},
                         Case{"NotificationEveningRow", "Evening notification time"}}) {
        QTest::mouseClick(screen->row(QString::fromLatin1(c.row)), Qt::LeftButton, {}, QPoint(40, 20));
        QLabel *title = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            title = w().findChild<QLabel *>(QStringLiteral("TimePickerTitle"));
            return title && title->isVisible();
        })) << c.row;
        EXPECT_EQ(title->text(), QString::fromLatin1(c.title));
        kit::closeRoute(title);
        ASSERT_TRUE(waitUntil([&] { return !w().findChild<QLabel *>(QStringLiteral("TimePickerTitle")); })) << c.row;
    }
}

TEST_F(SettingsScreens, ALanguageSwitchChangesTheVisibleTextsAtOnceAndIsAnnounced) {
    // The switch also puts the toolkit's own texts (a field's menu) into Russian: they go back to
    // the language the test began in, for the tests that follow.
    struct RestoreLanguage {
        QString code = currentLanguage();
        ~RestoreLanguage() {
            kit::switchInterfaceLanguage(code.isEmpty() ? QStringLiteral("en") : code);
            if (code.isEmpty()) clearCurrentLanguage();
        }
    } restore;
    LanguageCubit::Hooks hooks;
    hooks.reassemble = [](QString code) -> QCoro::Task<> {
        kit::switchInterfaceLanguage(code);
        co_return;
    };
    LanguageCubit language(*failing, &user, hooks);
    scope.language = &language;
    auto *label = new QLabel(kit::loc(QStringLiteral("settings_section_account")), w().page);
    label->show();
    DesktopSettingsContent *c = openDialog();
    ASSERT_TRUE(c);
    int announced = 0;
    auto sub = TasksEventBus::instance().listenTo<AppLanguageUpdatedEvent>(
            [&](const AppLanguageUpdatedEvent &) { ++announced; });
    vel::test::waitFor(language.changeLanguage(QStringLiteral("ru")));
    // At once: no event loop turn is needed for the texts.
    EXPECT_EQ(label->text(), QStringLiteral("Аккаунт"));
    EXPECT_EQ(c->entry(QStringLiteral("/general_settings_screen"))->text(), QStringLiteral("Общие настройки"));
    EXPECT_EQ(c->logoutEntry()->text(), QStringLiteral("Выйти из аккаунта"));
    EXPECT_EQ(c->section(), QStringLiteral("/account_settings"));
    EXPECT_EQ(currentLanguage(), QStringLiteral("ru"));
    ASSERT_TRUE(waitUntil([&] { return announced == 1; }));
    scope.language = nullptr;
}

// A section shown in the new language stands where the user had scrolled it, as the same page
// opened there would: the language row, picked at the list's end, stays in view. The General and
// notification sections write themselves anew; the others are built again and brought there.
TEST_F(SettingsScreens, LiveSwitchOfTheLanguageKeepsTheSectionWhereItWasScrolled) {
    DesktopSettingsContent *c = openDialog();
    ASSERT_TRUE(c);
    auto shownArea = [&]() -> QScrollArea * {
        QWidget *page = c->nested()->top()->widget();
        for (QScrollArea *a : page->findChildren<QScrollArea *>(QStringLiteral("SettingsScroll")))
            if (a->isVisible()) return a;
        return nullptr;
    };
    int scrolledSections = 0;
    namespace r = settings_routes;
    for (const QString &section : {r::general, r::notifications, r::appearance}) {
        SCOPED_TRACE(section.toStdString());
        kit::switchInterfaceLanguage(QStringLiteral("en"));
        c->select(section);
        // The window is made short, so that the list scrolls.
        w().resize(1000, 300);
        if (!waitUntil(
                    [&] {
                        QScrollArea *a = shownArea();
                        return a && a->verticalScrollBar()->maximum() > 0;
                    },
                    2000))
            continue;
        ++scrolledSections;
        QScrollBar *bar = shownArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        const int bottom = bar->value();
        kit::switchInterfaceLanguage(QStringLiteral("ru"));
        ASSERT_TRUE(waitUntil([&] {
            QScrollArea *a = shownArea();
            return a && a->verticalScrollBar()->value() == bottom;
        })) << "stands at "
            << (shownArea() ? shownArea()->verticalScrollBar()->value() : -1) << " of " << bottom;
        // It stays there once the page has its rows, and the user's own scrolling is the user's.
        pump();
        EXPECT_EQ(shownArea()->verticalScrollBar()->value(), bottom);
        EXPECT_EQ(c->entry(QStringLiteral("/general_settings_screen"))->text(), QStringLiteral("Общие настройки"));
        shownArea()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
        pump();
        EXPECT_EQ(shownArea()->verticalScrollBar()->value(), 0);
    }
    EXPECT_EQ(scrolledSections, 3);
    kit::switchInterfaceLanguage(QStringLiteral("en"));
}

// Switched while they show, an open picker dialog (its card, title and close icon), the
// Tasks page's side panel and the day grid of the planner take the new look without being built
// again.
TEST_F(SettingsScreens, ALiveLookSwitchReachesAnOpenPickerAndTheSidePanel) {
    ThemeManager &look = ThemeManager::instance();
    // The look is read from its store: one kept in memory here.
    auto stored = std::make_shared<std::optional<int>>();
    auto store = std::make_shared<FunctionThemeSettingsStore>();
    store->readThemeId = [stored] { return *stored; };
    store->writeThemeId = [stored](int id) -> QCoro::Task<void> {
        *stored = id;
        co_return;
    };
    look.setSettingsStore(store);
    vel::test::waitFor(look.updateThemeMode(ThemeModeSetting::light));
    const tasks_pages::NavigationPanel panel = tasks_pages::makeNavigationPanel();
    std::unique_ptr<QWidget> panelOwner(panel.scroll);
    kit::PickerDialogOptions options;
    options.title = QStringLiteral("Pick");
    kit::showDesktopPropertyPickerDialog(
            w().page, [](QWidget *parent) -> QWidget * { return new QLabel(QStringLiteral("choice"), parent); },
            options);
    QWidget *body = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        body = w().findChild<QWidget *>(QStringLiteral("DesktopPropertyPickerDialog"));
        return body && body->isVisible();
    }));
    QWidget *frame = body->parentWidget();
    auto *title = body->findChild<QLabel *>(QStringLiteral("PickerDialogTitle"));
    ASSERT_TRUE(title);
    auto cardColour = [&] { return frame->grab().toImage().pixelColor(frame->width() / 2, frame->height() - 3); };
    auto shows = [&] {
        EXPECT_EQ(cardColour(), kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
        EXPECT_TRUE(title->styleSheet().contains(kit::role(AppColorRole::highContrastText, kit::textColor()).name()));
        EXPECT_EQ(panel.scroll->palette().color(QPalette::Window),
                  kit::role(AppColorRole::navigationBackground, kit::surfaceColor()));
        EXPECT_EQ(panel.scroll->widget()->palette().color(QPalette::Window),
                  panel.scroll->palette().color(QPalette::Window));
    };
    // The day grid of the planner and the Calendar tab.
    auto *day = new calendar::CalendarDayView(w().page);
    day->resize(300, 400);
    day->show();
    auto *grid = day->findChild<calendar::TimeGrid *>();
    ASSERT_TRUE(grid);
    // The colour most of the grid shows.
    auto gridColour = [&] {
        const QImage image = grid->viewport()->grab().toImage();
        QHash<QRgb, int> counts;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3) ++counts[image.pixel(x, y)];
        QRgb most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(most)) most = it.key();
        return QColor::fromRgb(most);
    };
    shows();
    const QColor light = cardColour();
    const QColor lightGrid = gridColour();
    EXPECT_EQ(lightGrid, grid->background());
    vel::test::waitFor(look.updateThemeMode(ThemeModeSetting::dark));
    shows();
    EXPECT_NE(cardColour(), light);
    EXPECT_NE(gridColour(), lightGrid);
    EXPECT_EQ(gridColour(), grid->background()) << "the grid paints the background of the look in force";
    vel::test::waitFor(look.updateThemeMode(ThemeModeSetting::light));
    look.setSettingsStore(nullptr);
}

// An off switch shows its track even on a background of the track's own colour (the dark page,
// the light grey panels), in both looks.
TEST_F(SettingsScreens, AnOffSwitchShowsItsTrackOnABackgroundOfItsOwnColour) {
    ThemeManager &look = ThemeManager::instance();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        look.setSystemDarkProvider([dark] { return dark; });
        const QColor track = kit::palette().switchInactiveTrack();
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette pal = page.palette();
        pal.setColor(QPalette::Window, track);
        page.setPalette(pal);
        page.resize(91, 71);
        auto *off = new kit::BaseSwitch(
                false, [](bool) {}, &page);
        off->move(20, 20);
        const QImage image = page.grab().toImage();
        // Along the track's upper edge, right of the knob, and at its right end.
        int visible = 0;
        for (const QPoint at : {QPoint(20 + 38, 20), QPoint(20 + 38, 20 + 30), QPoint(20 + 50, 20 + 15)}) {
            const QColor c = image.pixelColor(at);
            if (std::abs(c.lightness() - track.lightness()) >= 24) ++visible;
        }
        EXPECT_EQ(visible, 3) << "the off track's edge shows against a page of its own colour";
        // An on switch keeps its filled accent track.
        auto *on = new kit::BaseSwitch(
                true, [](bool) {}, &page);
        on->move(20, 20);
        off->hide();
        EXPECT_EQ(page.grab().toImage().pixelColor(20 + 10, 20 + 15), kit::palette().switchActiveTrack());
    }
    look.setSystemDarkProvider({});
}

TEST_F(SettingsScreens, RepaintingReachesEveryOpenWindow) {
    struct Counting : QWidget {
        int paints = 0;
        void paintEvent(QPaintEvent *) override { ++paints; }
    };
    Counting a, b;
    a.resize(100, 100);
    b.resize(100, 100);
    a.show();
    b.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&a));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
    QTest::qWait(50);
    const int beforeA = a.paints, beforeB = b.paints;
    kit::repaintAllWindows();
    ASSERT_TRUE(waitUntil([&] { return a.paints > beforeA && b.paints > beforeB; }));
}

} // namespace settings_screens_test
