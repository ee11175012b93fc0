// The look sweeps over the screens the walker reaches, on the signed-in walker account: each
// screen is opened in a window that follows the look as the program's does (palette, body font,
// generated style sheet, the application style) and its rendered pixels are read.
// - DarkContrast: in the dark and the light theme, every visible button, check box, label and
//   field draws its text or icon with a contrast of at least 3:1 against what is painted behind it.
// - LiveSwitch: theme, then text size, then language switched while the screen is shown give the
//   picture of the same screen built afresh with those settings.
// - MissingTexts: showing every screen in each of the four languages logs no missing key.
// - AccessibilityTree: in English and in Russian, every focusable or clickable control of every
//   screen has an accessible name and a role a screen reader announces (read through QAccessible).

#include "features/walker/walker_world.h"
#include "features/walker/ui_walker.h"

#include "core/l10n/app_localizations.h"
#include "core/theme/theme_manager.h"
#include "core/utils/logger/logger.h"
#include "desktop_ui/quick_add/add_task_bottom_sheet.h"
#include "desktop_ui/quick_add/desktop_quick_add_task.h"
#include "desktop_ui/search/desktop_search_dialog.h"
#include "core/async/async.h"
#include "screens/home/home_root_screen.h"
#include "screens/settings/desktop_settings_dialog.h"
#include "screens/statistics/statistic_screen.h"
#include "screens/tasks/tags_and_colors_screen.h"
#include "screens/training/training_frame.h"
#include "screens/training/training_navigator.h"
#include "domain/cubit/training/course_progress_cubit.h"
#include "data/services/settings_service/settings_catalogue.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/retranslate.h"
#include "screens/widgets/kit/turns.h"
#include "support/render.h"
#include "support/type_text.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <mutex>

namespace vel::test::walker {
namespace look_sweep_test {
namespace {

// The theme and text size the theme manager reads, as the settings service stores them.
class LookStore {
public:
    LookStore() : _previous(ThemeManager::instance().settingsStore()) {
        auto store = std::make_shared<FunctionThemeSettingsStore>();
        store->readThemeId = [this]() -> std::optional<int> { return theme; };
        store->readTextSizeId = [this]() -> QVariant { return size; };
        ThemeManager::instance().setSettingsStore(store);
    }
    ~LookStore() {
        set(ThemeModeSetting::light, TextSizeSetting::normal, QStringLiteral("en"));
        ThemeManager::instance().setSettingsStore(_previous);
        ThemeManager::instance().notifyListeners();
    }
    // Stores the settings and tells the listeners, as a change in the settings does.
    void set(ThemeModeSetting t, TextSizeSetting s, const QString &language) {
        setTheme(t);
        setSize(s);
        kit::switchInterfaceLanguage(language);
    }
    void setTheme(ThemeModeSetting t) {
        theme = themeModeId(t);
        ThemeManager::instance().notifyListeners();
    }
    void setSize(TextSizeSetting s) {
        size = textSizeId(s);
        ThemeManager::instance().notifyListeners();
    }
    int theme = themeModeId(ThemeModeSetting::light);
    int size = textSizeId(TextSizeSetting::normal);

private:
    std::shared_ptr<ThemeSettingsStore> _previous;
};

class MissingKeys final : public LogSink {
public:
    void write(const LogRecord &r) override {
        if (!r.message.contains(QStringLiteral("Localisation key is missing"))) return;
        std::lock_guard lock(_m);
        lines << r.message;
    }
    QStringList all() {
        std::lock_guard lock(_m);
        return lines;
    }

private:
    std::mutex _m;
    QStringList lines;
};

void settle() {
    for (int i = 0; i < 3; ++i) {
        kit::runPendingTurns();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pump(40);
    }
}

QImage picture(QWidget *window) {
    settle();
    QImage image(window->size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    window->render(&image);
    return image;
}

QString sweepDir(const QString &kind) {
    const QString dir = kitScreensDir() + QStringLiteral("/../") + kind;
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

// One screen of the sweep: how it is opened on a fresh window.
struct LookScreen {
    QString name;
    std::function<QWidget *()> open;
    // What brings the screen into view once the window is open, after a switch for the live
    // picture (a tab built and kept hidden while the look changed).
    std::function<void(QWidget *)> reveal;
    // The same screen as another one, only shown at another time: the live switch alone sweeps it.
    bool again = false;
    // A window of its own the screen opens once it is shown (after the switch for the live
    // picture, as a modal dialog is opened after the settings closed): what the sweeps look at.
    std::function<QWidget *(QWidget *)> over;
};

// What a sweep looks at on an opened screen.
QWidget *looked(const LookScreen &s, QWidget *window) { return s.over && window ? s.over(window) : window; }

// Waits for the course on screen to show the step, loaded (a step that loads shows "…").
bool shownStep(QWidget *window, int step) {
    return waitUntil(
            [window, step] {
                for (auto *page : window->findChildren<training::TrainingStepPage *>()) {
                    if (!page->isVisible() || page->presentation().index != step) continue;
                    for (auto *l : page->findChildren<QLabel *>())
                        if (l->isVisible() && l->text() == QStringLiteral("…")) return false;
                    return true;
                }
                return false;
            },
            5000);
}

// Writes a line of the user's own into the shown step's field, the same in every language.
void writeLine(QWidget *window, const QString &text) {
    training::TrainingInputField *field = nullptr;
    for (auto *f : window->findChildren<training::TrainingInputField *>())
        if (f->isVisible() && f->isEnabled()) field = f;
    if (!field) return;
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
    (void)waitUntil(
            [window] {
                for (auto *row : window->findChildren<QWidget *>(QStringLiteral("TrainingDraftItem")))
                    if (row->isVisible()) return true;
                return false;
            },
            5000);
}

// The steps of "Start with Velora".
constexpr int kEducationSteps = 9;

// The view the Calendar tab opens on, as the page stores the chosen one.
void storeCalendarView(WalkerWorld &world, int view) {
    vel::test::waitFor(world.settings->updateParameter(SettingsArgument::currentCalendarType, qint64(view), false));
}

std::vector<LookScreen> allLookScreens(WalkerWorld &world) {
    std::vector<LookScreen> out;
    auto follow = [](QWidget *window) {
        if (window) kit::followLook(*window);
        return window;
    };
    for (const auto &[name, route] :
         std::vector<std::pair<QString, QString>>{{QStringLiteral("onboarding"), routes::onboarding},
                                                  {QStringLiteral("e-mail"), routes::email},
                                                  {QStringLiteral("sign-up"), routes::signUp}}) {
        const QVariant args = route == routes::signUp ? QVariant(QStringLiteral("new@example.com")) : QVariant();
        out.push_back({name, [&world, follow, route = route, args] { return follow(world.openStart(route, args)); }});
    }
    const std::vector<std::pair<QString, int>> tabs = {
            {QStringLiteral("Today"), HomeRootScreen::today},       {QStringLiteral("Tasks"), HomeRootScreen::tasks},
            {QStringLiteral("Calendar"), HomeRootScreen::calendar}, {QStringLiteral("Boards"), HomeRootScreen::boards},
            {QStringLiteral("Training"), HomeRootScreen::training},
    };
    for (const auto &[name, tab] : tabs)
        out.push_back({name, [&world, follow, tab = tab] {
                           world.resetTasks();
                           storeCalendarView(world, 0);
                           return follow(world.openHome(tab));
                       }});
    // The course's brain-dump step with a line written (its delete button, its skip button).
    out.push_back({QStringLiteral("Training brain dump"), [&world, follow] {
                       world.resetTasks();
                       QWidget *window = follow(world.openHome(HomeRootScreen::training));
                       auto visible = [window](const QString &name) -> QPushButton * {
                           for (auto *b : window->findChildren<QPushButton *>(name))
                               if (b->isVisible() && b->isEnabled()) return b;
                           return nullptr;
                       };
                       QPushButton *next = nullptr;
                       if (!waitUntil([&] { return (next = visible(QStringLiteral("TrainingMainButton"))); }, 5000))
                           return window;
                       next->click();
                       // A line of the user's own, the same in every language.
                       training::TrainingInputField *field = nullptr;
                       (void)waitUntil(
                               [&] {
                                   field = window->findChild<training::TrainingInputField *>();
                                   return field && field->isVisible();
                               },
                               5000);
                       if (field) {
                           field->setText(QStringLiteral("Water the plants"));
                           QTest::keyClick(field, Qt::Key_Return);
                       }
                       (void)waitUntil([&] { return visible(QStringLiteral("TrainingDraftRemove")) != nullptr; }, 5000);
                       return window;
                   }});
    // The course's later steps, each opened as the furthest step reached (the goals step with a
    // goal written), and a question of the life strategy course with an answer written.
    for (int step = 2; step < kEducationSteps; ++step)
        out.push_back({QStringLiteral("Training step %1").arg(step + 1),
                       [&world, follow, step] {
                           world.resetTasks();
                           vel::test::waitFor(world.prefs->setInt(EducationCubit::kMaxStepKey, step));
                           QWidget *window = follow(world.openHome(HomeRootScreen::training));
                           if (shownStep(window, step) && step == 3)
                               writeLine(window, QStringLiteral("Run a marathon"));
                           return window;
                       },
                       // A step that looks its board up again in another language shows it once found.
                       [step](QWidget *window) { (void)shownStep(window, step); }});
    out.push_back({QStringLiteral("Life strategy question"),
                   [&world, follow] {
                       world.resetTasks();
                       vel::test::waitFor(world.prefs->setInt(LifeStrategyCubit::kMaxStepKey, 1));
                       QWidget *window = follow(world.openHome(HomeRootScreen::training));
                       auto *navigator = window->findChild<training::DesktopTrainingNavigator *>();
                       if (!navigator) return window;
                       navigator->openSection(QStringLiteral("/life_strategy_screen"));
                       if (shownStep(window, 1)) writeLine(window, QStringLiteral("Learn to sail"));
                       return window;
                   },
                   [](QWidget *window) { (void)shownStep(window, 1); }});
    // The calendar in each of its views, chosen in the side panel.
    for (int view = 1; view < 5; ++view)
        out.push_back({QStringLiteral("Calendar view %1").arg(view), [&world, follow, view] {
                           world.resetTasks();
                           storeCalendarView(world, view);
                           QWidget *window = follow(world.openHome(HomeRootScreen::calendar));
                           (void)waitUntil(
                                   [window, view] {
                                       auto *row = window->findChild<QAbstractButton *>(
                                               QStringLiteral("CalendarViewRow%1").arg(view));
                                       return row && row->isVisible() && row->isChecked();
                                   },
                                   5000);
                           return window;
                       }});
    // The save dialog of the log archive: a window of its own over the program's.
    out.push_back({QStringLiteral("Save dialog"),
                   [&world, follow] { return follow(world.openHome(HomeRootScreen::today)); },
                   {},
                   false,
                   [&world](QWidget *window) -> QWidget * {
                       const QString folder = world.env.path(QStringLiteral("saved"));
                       QDir().mkpath(folder);
                       QFile note(folder + QStringLiteral("/notes.txt"));
                       if (note.open(QIODevice::WriteOnly)) note.write("a note");
                       note.close();
                       auto *dialog = new QFileDialog(nullptr, QStringLiteral("Download logs"), folder);
                       dialog->setObjectName(QStringLiteral("SaveFileDialog"));
                       dialog->setOption(QFileDialog::DontUseNativeDialog, true);
                       dialog->setAcceptMode(QFileDialog::AcceptSave);
                       dialog->selectFile(QStringLiteral("logs.zip"));
                       dialog->resize(760, 480);
                       QObject::connect(window, &QObject::destroyed, dialog, [dialog] { delete dialog; });
                       dialog->show();
                       (void)QTest::qWaitForWindowExposed(dialog);
                       return dialog;
                   }});
    // The tabs the home keeps built behind Today: a switch reaches them while they are hidden.
    for (const auto &[name, tab] : tabs) {
        if (tab == HomeRootScreen::today) continue;
        out.push_back({name + QStringLiteral(" shown after the switch"),
                       [&world, follow] {
                           world.resetTasks();
                           storeCalendarView(world, 0);
                           return follow(world.openHome(HomeRootScreen::today));
                       },
                       [tab = tab](QWidget *window) { window->findChild<HomeRootScreen *>()->onTabTapped(tab); },
                       true});
    }
    // The tabs once shown and left for Today: a switch reaches what they built while hidden.
    for (const auto &[name, tab] : tabs) {
        if (tab == HomeRootScreen::today) continue;
        out.push_back({name + QStringLiteral(" shown again after the switch"),
                       [&world, follow, tab = tab] {
                           world.resetTasks();
                           storeCalendarView(world, 0);
                           QWidget *window = follow(world.openHome(tab));
                           settle();
                           window->findChild<HomeRootScreen *>()->onTabTapped(HomeRootScreen::today);
                           return window;
                       },
                       [tab = tab](QWidget *window) { window->findChild<HomeRootScreen *>()->onTabTapped(tab); },
                       true});
    }
    out.push_back({QStringLiteral("Add-task sheet"), [&world, follow] {
                       world.resetTasks();
                       QWidget *window = follow(world.openHome(HomeRootScreen::today));
                       auto open = window->findChild<HomeRootScreen *>()->showAddTaskBottomSheet();
                       async::detach(std::move(open), QStringLiteral("look sweep sheet"));
                       (void)waitUntil(
                               [window] { return window->findChild<quick_add::AddTaskBottomSheet *>() != nullptr; },
                               3000);
                       return window;
                   }});
    out.push_back({QStringLiteral("Labels and colors"), [&world, follow] {
                       QWidget *window = follow(world.openHome(HomeRootScreen::tasks));
                       window->findChild<HomeRootScreen *>()
                               ->tabNavigator(HomeRootScreen::tasks)
                               ->pushNamed(QStringLiteral("/tags_and_colors"));
                       (void)waitUntil([window] { return window->findChild<TagsAndColorsScreen *>() != nullptr; },
                                       3000);
                       return window;
                   }});
    out.push_back({QStringLiteral("Statistics"), [&world, follow] {
                       QWidget *window = follow(world.openHome(HomeRootScreen::today));
                       statistics::openStatisticsDialog(window->findChild<HomeRootScreen *>());
                       (void)waitUntil(
                               [window] { return window->findChild<statistics::StatisticScreen *>() != nullptr; },
                               3000);
                       return window;
                   }});
    namespace r = settings::settings_routes;
    for (const QString &section : {r::account, r::notifications, r::general, r::appearance, r::aiAssistant,
                                   r::integrations, r::help, r::about, r::social}) {
        out.push_back({QStringLiteral("settings ") + section, [&world, follow, section] {
                           QWidget *window = follow(world.openHome(HomeRootScreen::today));
                           settings::SettingsEnvironment env;
                           env.scope = &world.scope;
                           auto shown = settings::showDesktopSettingsDialog(window->findChild<HomeRootScreen *>(), env);
                           Q_UNUSED(shown);
                           settings::DesktopSettingsContent *content = nullptr;
                           (void)waitUntil(
                                   [&] { return (content = window->findChild<settings::DesktopSettingsContent *>()); },
                                   3000);
                           if (content) content->select(section);
                           return window;
                       }});
    }
    return out;
}

// The screens the sweeps go over; VELORA_LOOK_ONLY=<part of a name> keeps only those so named
// (to look at a few).
std::vector<LookScreen> lookScreens(WalkerWorld &world) {
    std::vector<LookScreen> out = allLookScreens(world);
    if (const QString only = qEnvironmentVariable("VELORA_LOOK_ONLY"); !only.isEmpty())
        std::erase_if(out, [&only](const LookScreen &s) { return !s.name.contains(only, Qt::CaseInsensitive); });
    return out;
}

// ---- reading contrast from pixels ---------------------------------------------------------

double luminance(QRgb c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(qRed(c) / 255.0) + 0.7152 * channel(qGreen(c) / 255.0) + 0.0722 * channel(qBlue(c) / 255.0);
}
double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Reading {
    QRgb background = 0, foreground = 0;
    double ratio = 0;
    bool drawn = false; // something besides the background is painted there
};

// The colour painted most behind the control, and how far the drawing stands out from it: the
// contrast reached by the strongest few pixels (a glyph's core, not its soft edge, nor one stray
// pixel), so that thin text of a small size is read at its own colour.
Reading readPixels(const QImage &image, const QRect &rect) {
    QHash<QRgb, int> counts;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) ++counts[line[x] & 0xFCFCFC];
    }
    Reading out;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            out.background = it.key();
        }
    std::vector<std::pair<double, QRgb>> drawn;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.key() != out.background) drawn.emplace_back(contrast(it.key(), out.background), it.key());
    std::sort(drawn.begin(), drawn.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    const int total = r.width() * r.height();
    const int enough = std::max(3, total / 1000);
    int seen = 0;
    for (const auto &[ratio, colour] : drawn) {
        seen += counts.value(colour);
        if (seen >= enough) {
            out.drawn = true;
            out.ratio = ratio;
            out.foreground = colour;
            break;
        }
    }
    return out;
}

bool showsSomething(QWidget *w) {
    if (auto *b = qobject_cast<QAbstractButton *>(w)) return !b->text().isEmpty() || !b->icon().isNull();
    if (auto *l = qobject_cast<QLabel *>(w)) return !l->text().trimmed().isEmpty() || !l->pixmap().isNull();
    if (auto *e = qobject_cast<QLineEdit *>(w)) return !e->text().isEmpty() || !e->placeholderText().isEmpty();
    return false;
}

// Whether the control is what the window shows at its centre (not under a sheet or a dialog).
bool onTop(QWidget *window, QWidget *w, const QRect &inWindow) {
    QWidget *top = window->childAt(inWindow.center());
    return top && (top == w || w->isAncestorOf(top) || top->isAncestorOf(w));
}

// Controls drawn below 3:1 on purpose, with the reason.
struct Allowed {
    const char *control; // a part of the control's path
    const char *reason;
};
const Allowed kAllowed[] = {
        {"SettingsEntry/", "the chosen section's accent text on its tint, the colours of the settings menu"},
        {"DesktopCalendarSidebar/CalendarViewRow",
         "the chosen view's accent text on its tint, the colours of the calendar panel"},
        {"DesktopTrainingSidebar/TrainingSidebarCurrent",
         "the open section's accent text on its tint, the colours of the side lists"},
        {"StatisticMonthTab", "the period not chosen, drawn greyed beside the chosen one"},
        {"TodayStrip/Strip", "the week strip's arrows in the secondary icon colour"},
        {"NotificationValue", "the chosen time's accent text on its chip, the colours of the notification settings"},
        {"appearance-mode-", "the mode not chosen, in the secondary text colour on the switch track"},
        {"TrainingAccentLabel", "the course's question counter in the accent orange on the light course page"},
        {"TrainingCalendarButton", "the course's outlined button in the accent orange on the light course page"},
        {"TrainingTemplateBadge",
         "a board template's badge, the accent orange on its tint (the template's own colours)"},
};

const Allowed *allowedFor(const QString &path) {
    for (const Allowed &a : kAllowed)
        if (path.contains(QLatin1String(a.control))) return &a;
    return nullptr;
}

struct Low {
    QString path;
    QString text;
    double ratio;
    QRgb fg, bg;
};

std::vector<Low> lowContrast(QWidget *window, const QImage &image) {
    std::vector<Low> out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || !w->isEnabled() || !showsSomething(w)) continue;
        const QRect shown = w->visibleRegion().boundingRect();
        if (shown.width() < 6 || shown.height() < 6) continue;
        // A control scrolled almost out of view shows a sliver of its frame, not its text.
        if (shown.height() < std::min(w->height(), w->fontMetrics().height())) continue;
        const QRect inWindow(w->mapTo(window, shown.topLeft()), shown.size());
        if (!onTop(window, w, inWindow)) continue;
        const Reading r = readPixels(image, inWindow);
        if (!r.drawn || r.ratio >= 3.0) continue;
        QString text;
        if (auto *b = qobject_cast<QAbstractButton *>(w)) text = b->text();
        if (auto *l = qobject_cast<QLabel *>(w)) text = l->text();
        if (auto *e = qobject_cast<QLineEdit *>(w)) text = e->text().isEmpty() ? e->placeholderText() : e->text();
        QString path = w->objectName();
        for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (!p->objectName().isEmpty()) path = p->objectName() + QLatin1Char('/') + path;
        if (allowedFor(path)) continue;
        out.push_back({QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(':') + path, text.left(40),
                       r.ratio, r.foreground, r.background});
    }
    return out;
}

QString describe(const std::vector<Low> &lows) {
    QString s;
    for (const Low &l : lows)
        s += QStringLiteral("  %1 \"%2\": %3:1 (#%4 on #%5)\n")
                     .arg(l.path, l.text)
                     .arg(l.ratio, 0, 'f', 2)
                     .arg(l.fg & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                     .arg(l.bg & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    return s;
}

class LookSweep : public ::testing::Test {
protected:
    void SetUp() override {
        // The pointer stays off the windows the sweeps draw: a row under it draws hovered, and
        // whatever ran before may have left it anywhere.
        QCursor::setPos(-10000, -10000);
        ASSERT_TRUE(world.signIn());
        world.seedTasks();
        world.seedBoard();
        look = std::make_unique<LookStore>();
    }
    void TearDown() override {
        world.closeWindow();
        look.reset();
    }
    WalkerWorld world;
    std::unique_ptr<LookStore> look;
};

// A control painted in a colour its own text shares (a white plain button with a white label in
// the dark theme) is read from the pixels, not from the palette.
TEST_F(LookSweep, DarkContrastReadsThePaintedPixels) {
    QWidget window;
    window.resize(200, 60);
    auto *same = new QLabel(QStringLiteral("Skip"), &window);
    same->setStyleSheet(QStringLiteral("background: #ffffff; color: #e0e0e0;"));
    same->setGeometry(0, 0, 100, 60);
    auto *readable = new QLabel(QStringLiteral("Skip"), &window);
    readable->setStyleSheet(QStringLiteral("background: #27282d; color: #ffffff;"));
    readable->setGeometry(100, 0, 100, 60);
    window.show();
    const std::vector<Low> lows = lowContrast(&window, picture(&window));
    ASSERT_EQ(lows.size(), 1u) << describe(lows).toStdString();
    EXPECT_LT(lows[0].ratio, 1.4);
}

TEST_F(LookSweep, DarkContrastOfEveryScreenInBothThemes) {
    for (const ThemeModeSetting theme : {ThemeModeSetting::dark, ThemeModeSetting::light}) {
        look->setTheme(theme);
        for (const LookScreen &s : lookScreens(world)) {
            if (s.again) continue;
            QWidget *window = looked(s, s.open());
            ASSERT_TRUE(window) << s.name.toStdString();
            const QImage image = picture(window);
            const std::vector<Low> lows = lowContrast(window, image);
            const QString tag =
                    QStringLiteral("%1_%2")
                            .arg(QString(s.name).replace(QLatin1Char('/'), QLatin1Char('_')))
                            .arg(theme == ThemeModeSetting::dark ? QStringLiteral("dark") : QStringLiteral("light"));
            if (!lows.empty()) image.save(sweepDir(QStringLiteral("contrast")) + QLatin1Char('/') + tag + ".png");
            EXPECT_TRUE(lows.empty()) << tag.toStdString() << " has controls below 3:1:\n"
                                      << describe(lows).toStdString();
            world.closeWindow();
        }
    }
}

// The share of pixels whose colour differs by more than a rounding step.
double differingShare(const QImage &a, const QImage &b, QImage *diff) {
    if (a.size() != b.size()) return 1.0;
    *diff = QImage(a.size(), QImage::Format_ARGB32);
    diff->fill(Qt::black);
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        QRgb *ld = reinterpret_cast<QRgb *>(diff->scanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
                                    std::abs(qBlue(la[x]) - qBlue(lb[x]))});
            if (d > 8) {
                ++differing;
                ld[x] = qRgb(255, 0, 0);
            }
        }
    }
    return double(differing) / (double(a.width()) * a.height());
}

// The widget tree as text (path, class, place, font size, text), to tell which widgets of a
// screen differ between a live switch and a fresh build.
QStringList widgetTree(QWidget *window) {
    QStringList out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible()) continue;
        QString path = w->objectName();
        for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
            path = (p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName()) +
                    QLatin1Char('/') + path;
        QString text;
        if (auto *b = qobject_cast<QAbstractButton *>(w)) text = b->text();
        if (auto *l = qobject_cast<QLabel *>(w)) text = l->text();
        if (auto *e = qobject_cast<QLineEdit *>(w)) text = e->text() + QLatin1Char('|') + e->placeholderText();
        if (auto *e = qobject_cast<QPlainTextEdit *>(w))
            text = e->toPlainText() + QLatin1Char('|') + e->placeholderText();
        const QRect g(w->mapTo(window, QPoint(0, 0)), w->size());
        out << QStringLiteral("%1 %2 (%3,%4 %5x%6) font %7 \"%8\" %9")
                        .arg(path, QString::fromLatin1(w->metaObject()->className()))
                        .arg(g.x())
                        .arg(g.y())
                        .arg(g.width())
                        .arg(g.height())
                        .arg(w->font().pixelSize() > 0 ? w->font().pixelSize() : qRound(w->font().pointSizeF()))
                        .arg(text.left(40), w->palette().color(w->foregroundRole()).name());
    }
    out.sort();
    return out;
}

void saveTree(const QStringList &lines, const QString &file) {
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(lines.join(QLatin1Char('\n')).toUtf8());
}

// Each screen is opened in one look, switched live to the other (theme, then text size, then
// language, each settled) and compared with the same screen built afresh in the new look; both
// ways, so a view that follows only one of them is caught. Pictures of a screen that differs go
// to screens/live_switch with its widget tree, live and fresh.
struct Look {
    ThemeModeSetting theme;
    TextSizeSetting size;
    const char *language;
};
const std::pair<Look, Look> kJourneys[] = {
        {{ThemeModeSetting::light, TextSizeSetting::normal, "en"},
         {ThemeModeSetting::dark, TextSizeSetting::large, "ru"}},
        {{ThemeModeSetting::dark, TextSizeSetting::large, "ru"},
         {ThemeModeSetting::light, TextSizeSetting::normal, "en"}},
};

// The share of a picture's pixels that may differ: a live switch draws every screen pixel for
// pixel as a fresh build does, and the smallest wrong look seen (two chevrons of 16 px left in
// the old look's grey) is twice this.
constexpr double kMostDiffering = 0.00002;

TEST_F(LookSweep, LiveSwitchOfThemeTextSizeAndLanguageDrawsAsAFreshStart) {
    // A focused field's caret shows in both pictures, not in one blink phase of each.
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    auto restoreFlash = qScopeGuard([flash] { QApplication::setCursorFlashTime(flash); });
    for (const auto &[from, to] : kJourneys) {
        for (const LookScreen &s : lookScreens(world)) {
            look->set(from.theme, from.size, QString::fromLatin1(from.language));
            QWidget *window = s.open();
            ASSERT_TRUE(window) << s.name.toStdString();
            settle();
            look->setTheme(to.theme);
            settle();
            look->setSize(to.size);
            settle();
            kit::switchInterfaceLanguage(QString::fromLatin1(to.language));
            if (s.reveal) s.reveal(window);
            QWidget *shown = looked(s, window);
            // The switched window lays itself out again and reloads what a step shows over several
            // turns of the loop (a scroll bar the old look needed goes once its area has measured
            // the new one), as many as the machine needs: the live picture is the one that stays
            // the same from one settled picture to the next.
            QImage live = picture(shown);
            waitUntil(
                    [&] {
                        QImage again = picture(shown);
                        const bool settled = again == live;
                        live = std::move(again);
                        return settled;
                    },
                    10000);
            const QStringList liveTree = widgetTree(shown);
            world.closeWindow();
            window = s.open();
            if (s.reveal) s.reveal(window);
            // A fresh window fills its lists and pictures after it opens, sooner or later as the
            // machine goes: it is drawn again until it matches the live picture or the wait ends,
            // and what it shows then is the reference.
            QImage fresh;
            QImage diff;
            double share = 1.0;
            waitUntil(
                    [&] {
                        shown = looked(s, window);
                        fresh = picture(shown);
                        share = differingShare(live, fresh, &diff);
                        return share <= kMostDiffering;
                    },
                    10000);
            const QStringList freshTree = widgetTree(shown);
            world.closeWindow();
            const QString tag = QString(s.name).replace(QLatin1Char('/'), QLatin1Char('_')) + QLatin1Char('_') +
                    QString::fromLatin1(to.language);
            if (share > kMostDiffering) {
                const QString dir = sweepDir(QStringLiteral("live_switch"));
                live.save(dir + QLatin1Char('/') + tag + QStringLiteral("_live.png"));
                fresh.save(dir + QLatin1Char('/') + tag + QStringLiteral("_fresh.png"));
                diff.save(dir + QLatin1Char('/') + tag + QStringLiteral("_diff.png"));
                saveTree(liveTree, dir + QLatin1Char('/') + tag + QStringLiteral("_live.txt"));
                saveTree(freshTree, dir + QLatin1Char('/') + tag + QStringLiteral("_fresh.txt"));
            }
            EXPECT_LE(share, kMostDiffering) << tag.toStdString() << ": " << share * 100 << "% of the pixels differ";
        }
    }
}

// At every text size in both languages each visible label and plain button has the room its
// text needs: none is cut (a label that wraps or elides on purpose aside).
TEST_F(LookSweep, TextFitsAtEveryTextSizeInBothLanguages) {
    for (const TextSizeSetting size : {TextSizeSetting::small, TextSizeSetting::normal, TextSizeSetting::large})
        for (const char *language : {"en", "ru"}) {
            look->set(ThemeModeSetting::light, size, QString::fromLatin1(language));
            for (const LookScreen &s : lookScreens(world)) {
                if (s.again) continue;
                QWidget *window = looked(s, s.open());
                ASSERT_TRUE(window) << s.name.toStdString();
                settle();
                QStringList cut;
                for (QWidget *w : window->findChildren<QWidget *>()) {
                    if (!w->isVisible() || w->width() < 8) continue;
                    QString text;
                    int room = 0;
                    if (auto *l = qobject_cast<QLabel *>(w);
                        l && !l->wordWrap() && l->textFormat() != Qt::RichText && !Qt::mightBeRichText(l->text())) {
                        text = l->text();
                        room = l->contentsRect().width() - 2 * l->margin() - (l->indent() > 0 ? l->indent() : 0);
                    } else if (auto *b = qobject_cast<QPushButton *>(w); b && !b->text().isEmpty()) {
                        // The button's own room for its label: its width less its padding and icon.
                        text = b->text();
                        room = b->width() - (b->sizeHint().width() - b->fontMetrics().horizontalAdvance(text));
                    }
                    if (text.isEmpty() || text.contains(QLatin1Char('\n'))) continue;
                    // A button's label also needs its line's height (a glyph cut to a sliver by
                    // the padding of a small round button).
                    if (auto *b = qobject_cast<QPushButton *>(w);
                        b && (b->icon().isNull() || b->iconSize().height() <= b->fontMetrics().height())) {
                        const int line = b->fontMetrics().height();
                        const int tall = b->height() - (b->sizeHint().height() - line);
                        if (line > tall + 2)
                            cut << QStringLiteral("%1 \"%2\": needs %3 high, has %4")
                                            .arg(w->objectName(), text.left(40))
                                            .arg(line)
                                            .arg(tall);
                    }
                    const int needs = w->fontMetrics().horizontalAdvance(text);
                    if (needs > room + 1)
                        cut << QStringLiteral("%1 \"%2\": needs %3, has %4")
                                        .arg(w->objectName().isEmpty()
                                                     ? QString::fromLatin1(w->metaObject()->className())
                                                     : w->objectName(),
                                             text.left(40))
                                        .arg(needs)
                                        .arg(room);
                }
                EXPECT_TRUE(cut.isEmpty()) << s.name.toStdString() << " at size " << textSizeId(size) << " in "
                                           << language << ":\n  " << cut.join(QStringLiteral("\n  ")).toStdString();
                world.closeWindow();
            }
        }
}

// The theme is read from the signed-in account's settings, which change without a notice on a
// sign-out or a sign-in: before the next page is built the open ones are brought to the look in
// force, so no field keeps the old look's text colour (white on white in the quick add after a
// dark start).
TEST_F(LookSweep, LiveSwitchWithoutANoticeCatchesUpBeforeTheNextPage) {
    look->setTheme(ThemeModeSetting::dark);
    QWidget *window = allLookScreens(world)[3].open(); // Today
    settle();
    look->theme = themeModeId(ThemeModeSetting::light); // stored, nobody told
    // What a page about to be built asks (the navigator does): once, and then the look is known.
    EXPECT_TRUE(kit::catchUpWithLook());
    EXPECT_FALSE(kit::catchUpWithLook());
    settle();
    auto *row = window->findChild<quick_add::DesktopQuickAddTask *>();
    ASSERT_TRUE(row);
    auto *field = row->findChild<QPlainTextEdit *>(QStringLiteral("mac-quick-add-name"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->palette().color(QPalette::Text), kit::role(AppColorRole::foregroundText));
}

// After a switch to Russian the quick add of an open Today page reads Russian dates at once.
TEST_F(LookSweep, LiveSwitchToRussianReachesTheQuickAddRecogniser) {
    QWidget *window = allLookScreens(world)[3].open(); // Today
    auto *row = window->findChild<quick_add::DesktopQuickAddTask *>();
    ASSERT_TRUE(row);
    kit::switchInterfaceLanguage(QStringLiteral("ru"));
    auto *field = row->findChild<QPlainTextEdit *>();
    ASSERT_TRUE(field);
    field->setFocus();
    typeText(field, QStringLiteral("Позвонить маме завтра в 10"));
    ASSERT_TRUE(waitUntil([row] { return !row->session().smart().activePhrase().isEmpty(); }, 3000));
    EXPECT_EQ(row->session().smart().activePhrase(), QStringLiteral("завтра в 10"));
    EXPECT_EQ(row->session().smart().taskName(), QStringLiteral("Позвонить маме"));
}

TEST_F(LookSweep, MissingTextsOnNoScreenInAnyLanguage) {
    auto sink = std::make_shared<MissingKeys>();
    logger().addSink(sink);
    for (const QString &language : AppLocalizations::supportedLanguages()) {
        kit::switchInterfaceLanguage(language);
        for (const LookScreen &s : lookScreens(world)) {
            if (s.again) continue;
            QWidget *window = looked(s, s.open());
            ASSERT_TRUE(window) << s.name.toStdString();
            (void)picture(window);
            world.closeWindow();
        }
    }
    kit::switchInterfaceLanguage(QStringLiteral("en"));
    logger().removeSink(sink);
    QStringList lines = sink->all();
    lines.removeDuplicates();
    EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
}

// A screen reader reads every control a person can reach: in both languages, every focusable or
// clickable control of every swept screen has a name in that language and a role other than the
// bare "client" of an unknown widget. VELORA_A11Y_LIST=1 prints the controls checked.
TEST_F(LookSweep, AccessibilityTreeNamesEveryControlInBothLanguages) {
    QStringList missing;
    int checked = 0;
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ru")}) {
        kit::switchInterfaceLanguage(language);
        for (const LookScreen &s : lookScreens(world)) {
            if (s.again || s.over) continue;
            QWidget *window = s.open();
            ASSERT_TRUE(window) << s.name.toStdString();
            settle();
            int total = 0;
            for (const walker::Control &c : walker::Walker::unnamedControls(&total))
                missing << language + QStringLiteral(" [") + s.name + QStringLiteral("] ") + c.path;
            checked += total;
            for (const walker::Control &c : walker::Walker::controls()) {
                if (!c.widget || !c.href.isEmpty()) continue;
                QAccessibleInterface *i = QAccessible::queryAccessibleInterface(c.widget);
                const QAccessible::Role role = i ? i->role() : QAccessible::NoRole;
                if (role == QAccessible::NoRole || role == QAccessible::Client)
                    missing << language + QStringLiteral(" [") + s.name + QStringLiteral("] no role: ") + c.path;
                if (qEnvironmentVariableIsSet("VELORA_A11Y_LIST") && i)
                    std::cout << language.toStdString() << " " << i->text(QAccessible::Name).toStdString() << " | "
                              << c.path.toStdString() << "\n";
            }
            world.closeWindow();
        }
    }
    kit::switchInterfaceLanguage(QStringLiteral("en"));
    missing.removeDuplicates();
    std::cout << "accessibility tree: " << checked << " controls checked, " << missing.size() << " without a name or role\n";
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace look_sweep_test
} // namespace vel::test::walker
