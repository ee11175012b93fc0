// Pictures of every kit piece in light and dark, English and Russian, from fixed data:
// <VELORA_SCREENS_DIR or build/screens/kit>/<piece>_<theme>_<lang>.png. scripts/screens runs
// these tests and names the folder.
#include "core/l10n/app_localizations.h"
#include "core/theme/theme_manager.h"
#include "screens/widgets/custom/loaders.h"
#include "domain/cubit/no_internet/no_internet_cubit.h"
#include "screens/widgets/custom/no_internet_indicator.h"
#include "desktop_ui/modals/desktop_selector.h"
#include "desktop_ui/widget/base/desktop_repeat_interval.h"
#include "desktop_ui/widget/base/desktop_task_status_picker.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/overlays/glass_menu.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "desktop_ui/menus/desktop_action_sheet.h"
#include "desktop_ui/modals/desktop_entity_form.h"
#include "desktop_ui/pickers/small_dialogs.h"
#include "desktop_ui/widget/base/desktop_time_field.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/custom/custom_buttons.h"
#include "screens/widgets/custom/decorations.h"
#include "screens/widgets/overlays/simple_animated_dropdown.h"
#include "screens/widgets/showcases/showcases_view.h"
#include "screens/home/home_fab.h"
#include "support/fake_clock.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include "support/render.h"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::kit;

namespace screens_render_test {
namespace {

QString screensDir() { return test::kitScreensDir(); }

// One theme and language pair to draw. It carries both because the window is built anew for each
// pair: colours and texts are read while the widgets are made, not when the picture is taken.
struct Look {
    bool dark;
    QString lang;
    // Tail of the file name: dark with "ru" gives "dark_ru", so the piece "glass_menu" ends up in
    // glass_menu_dark_ru.png. Two looks must not share a suffix, or the later picture would
    // overwrite the earlier one.
    QString suffix() const {
        return QStringLiteral("%1_%2").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
    }
};

// Walked in this order by forEachLook, so a test's show function runs four times, on a new window
// each time. State that outlives one window has to be put back by the test itself.
const Look kLooks[] = {{false, QStringLiteral("en")},
                       {true, QStringLiteral("en")},
                       {false, QStringLiteral("ru")},
                       {true, QStringLiteral("ru")}};

// Only the exact code "ru" picks the Russian text; any other language falls back to English. The
// literals hold UTF-8 bytes, so fromUtf8 is needed to keep the Cyrillic letters whole.
QString t(const Look &l, const char *en, const char *ru) {
    return l.lang == QStringLiteral("ru") ? QString::fromUtf8(ru) : QString::fromUtf8(en);
}

// A plain page under the overlays, so dimming and blur have something to show.
void fillPage(test::KitWindow &w, const Look &l) {
    // A child widget doesn't paint its own Window colour unless this flag is set; without it the
    // palette below would have no visible effect.
    w.page->setAutoFillBackground(true);
    // Works on a copy and changes one role, so the page keeps its other palette colours.
    QPalette pal = w.page->palette();
    pal.setColor(QPalette::Window, ThemeManager::instance().theme().scaffoldBackground);
    w.page->setPalette(pal);
    // This layout places only the rows added to it. Widgets that a test creates on w.page and
    // positions with setGeometry() or move() stay out of it and keep the place they were given.
    auto *layout = new QVBoxLayout(w.page);
    layout->setContentsMargins(40, 40, 40, 40);
    for (int i = 0; i < 8; ++i) {
        auto *row = new QLabel(
                t(l, "Prepare the quarterly report for the board", "Подготовить квартальный отчёт для совета") +
                        QStringLiteral(" %1").arg(i + 1),
                w.page);
        row->setFont(kitFont(15, 400));
        // The colour is baked into the style sheet as text at this moment, so the theme has to be
        // chosen before fillPage() runs. A later theme change would not repaint these rows.
        row->setStyleSheet(QStringLiteral("color: %1;").arg(textColor().name()));
        layout->addWidget(row);
    }
    // Takes up the spare height, so the eight rows stay together at the top instead of spreading
    // over the page.
    layout->addStretch(1);
}

// Draws the window as it stands after show() and writes one PNG. It has to run before the overlays
// are closed, and show() must therefore leave its piece open when it returns.
void save(test::KitWindow &w, const QString &piece, const Look &l) {
    // Delivers layout requests and other events posted by show(); without it, widgets could be
    // drawn before they have their final size.
    QCoreApplication::processEvents();
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, and render() may leave some pixels partly
    // transparent, so the image is cleared first.
    image.fill(Qt::transparent);
    w.render(&image);
    const QString path =
            screensDir() + QLatin1Char('/') + piece + QLatin1Char('_') + l.suffix() + QStringLiteral(".png");
    // The assertion returns from save() only. After a failed write forEachLook still closes the
    // overlays and goes on with the next look, while the test is marked as failed.
    ASSERT_TRUE(image.save(path)) << path.toStdString();
}

// Runs one piece through the looks: settings first, then window, page, the caller's show(),
// picture and clean-up. The locals are destroyed in reverse order, so the window goes first, while
// the fake time and the language of its look are still in place.
template <class Fn>
void forEachLook(const QString &piece, Fn show) {
    for (const Look &l : kLooks) {
        // The flag is copied into the lambda, as the theme manager holds on to the provider. It is
        // installed before the window exists because fillPage() and the widgets read theme colours
        // as they are built.
        ThemeManager::instance().setSystemDarkProvider([dark = l.dark] { return dark; });
        // Set from the same value that t() checks, so texts from loc() and texts from t() agree
        // within one picture.
        ScopedLanguage lang(l.lang);
        // Made ahead of the window, so widgets built in it meet the fake time from their first
        // moment.
        test::ScopedFakeTime time;
        test::KitWindow w;
        fillPage(w, l);
        show(w, l);
        save(w, piece, l);
        // Menus and snack bars are closed after the picture and while their window still exists,
        // so none is carried into the next look. Pieces with their own static overlay, such as the
        // confetti, are hidden by their tests.
        GlassMenuOverlayRegistry::hideAll();
        OverlaySnackbarManager::removeAll();
    }
    // Drops the last look's provider, which would otherwise keep the dark theme on for whatever
    // runs next.
    ThemeManager::instance().setSystemDarkProvider({});
}

// Builds three rows that show three states in one menu: a plain one, a disabled one (index 1) and
// a red one (index 2).
std::vector<MenuActionEntry> menuEntries(const Look &l) {
    std::vector<MenuActionEntry> out;
    // Runs parallel to the icons array, and the loop counts to 3 by hand: a new row needs a label,
    // an icon and a new bound together.
    const std::pair<const char *, const char *> labels[] = {
            {"Copy task", "Копировать задачу"}, {"Paste subtask", "Вставить подзадачу"}, {"Delete", "Удалить"}};
    const char *icons[] = {"assets/icons/copy.svg", "assets/icons/paste.svg", "assets/icons/trash.svg"};
    for (int i = 0; i < 3; ++i) {
        MenuActionEntry e;
        e.label = t(l, labels[i].first, labels[i].second);
        e.iconAsset = QString::fromLatin1(icons[i]);
        e.value = i;
        if (i == 2) {
            e.textColor = role(AppColorRole::textSecondaryRed500, Qt::red);
            e.iconColor = role(AppColorRole::iconSecondaryRed500, Qt::red);
        }
        if (i == 1) e.enabled = false;
        out.push_back(e);
    }
    return out;
}

} // namespace

TEST(Screens, GlassMenu) {
    forEachLook(QStringLiteral("glass_menu"), [](test::KitWindow &w, const Look &l) {
        showGlassMenu(QRectF(900, 60, 32, 32), w.page, menuEntries(l), 260);
    });
}

TEST(Screens, GlassContentPanel) {
    forEachLook(QStringLiteral("glass_content"), [](test::KitWindow &w, const Look &l) {
        // The builder makes the content with the parent it is handed. Its second parameter, the
        // callback, stays unnamed because this content never reports a result.
        showGlassContent(
                QRectF(400, 120, 320, 48),
                [l](QWidget *parent, std::function<void(QVariant)>) {
                    // The text comes from the builder's own copy of the look, so the builder does
                    // not depend on a reference that belongs to the caller.
                    auto *label = new QLabel(t(l, "Every 2 weeks on Monday", "Каждые 2 недели в понедельник"), parent);
                    label->setFont(kitFont(16, 400));
                    label->setContentsMargins(20, 16, 20, 16);
                    // The transparent background keeps the label from painting a box of its own
                    // over the glass panel.
                    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(textColor().name()));
                    return label;
                },
                w.page, 152, 320, GlassMenuRevealStyle::down, 0);
    });
}

TEST(Screens, DeleteDialog) {
    forEachLook(QStringLiteral("delete_dialog"), [](test::KitWindow &w, const Look &l) {
        showDeleteDialog(w.page,
                         t(l, "The task and its subtasks will be deleted.", "Задача и её подзадачи будут удалены."),
                         t(l, "Delete task?", "Удалить задачу?"));
    });
}

TEST(Screens, ErrorDialog) {
    forEachLook(QStringLiteral("error_dialog"), [](test::KitWindow &w, const Look &l) {
        ErrorDialogOptions o;
        o.buttonPrimaryText = t(l, "Try again", "Повторить");
        showErrorDialog(w.page, t(l, "Close", "Закрыть"),
                        t(l, "The server did not answer in time.", "Сервер не ответил вовремя."),
                        t(l, "Sync failed", "Ошибка синхронизации"), o);
    });
}

TEST(Screens, BaseAlertDialog) {
    forEachLook(QStringLiteral("alert_dialog"), [](test::KitWindow &w, const Look &l) {
        showBaseAlertDialog(w.page, t(l, "The link has been copied", "Ссылка скопирована"));
    });
}

TEST(Screens, PropertyPickerDialog) {
    forEachLook(QStringLiteral("picker_dialog"), [](test::KitWindow &w, const Look &l) {
        // Only the title is set here; the other options keep their defaults, so a changed default
        // shows up in this picture.
        PropertyPickerOptions o;
        o.desktopTitle = t(l, "Project", "Проект");
        showPropertyPickerModal(
                w.page,
                [l](QWidget *parent) {
                    // Picker content brings its own padding; the frame adds 8.
                    auto *box = new QWidget(parent);
                    auto *column = new QVBoxLayout(box);
                    column->setContentsMargins(16, 12, 16, 16);
                    auto *label = new QLabel(t(l, "Pick a project for the task", "Выберите проект для задачи"), box);
                    label->setFont(kitFont(15, 400));
                    label->setStyleSheet(QStringLiteral("color: %1;").arg(textColor().name()));
                    column->addWidget(label);
                    // Pushes the text to the top when the frame gives the box more height than the
                    // label needs.
                    column->addStretch(1);
                    return box;
                },
                o);
    });
}

TEST(Screens, SnackBars) {
    forEachLook(QStringLiteral("snack_bars"), [](test::KitWindow &w, const Look &l) {
        // The three bars share one picture. The first two get the distances 260 and 160, which are
        // 100 apart, and the third keeps its default, so they can be seen side by side rather than
        // on top of each other.
        CustomOverlaySnackbar::showError(
                w.page, t(l, "Couldn't send the message", "Не удалось отправить сообщение"),
                {.subtitle = t(l, "Check the connection and try again", "Проверьте подключение и повторите"),
                 .bottomPadding = 260});
        CustomOverlaySnackbar::showSuccess(w.page, t(l, "The link has been copied", "Ссылка скопирована"), 160);
        // The action does nothing, as no test presses it; it is passed so that the bar is drawn
        // with its "Cancel" button.
        CustomOverlaySnackbar::showDefaultWithAction(
                t(l, "Cancel", "Отмена"), w.page, [] {}, std::nullopt, t(l, "Task completed", "Задача завершена"));
    });
}

TEST(Screens, StatusPickerInSelector) {
    forEachLook(QStringLiteral("status_picker"), [](test::KitWindow &w, const Look &) {
        // An empty label paints nothing, so the picture shows only the selector; the label just
        // gives it a rectangle to open beside.
        auto *anchor = new QLabel(w.page);
        anchor->setGeometry(880, 200, 28, 28);
        // A child added to a parent that is already visible stays hidden until it is shown, so the
        // call is explicit.
        anchor->show();
        showBaseDesktopSelector(
                anchor, [](QWidget *) { return new DesktopTaskStatusPicker(StatusRelation::byMe, 0, false, 4); },
                DesktopSelectorSide::left, false, 240);
    });
}

TEST(Screens, RepeatInterval) {
    forEachLook(QStringLiteral("repeat_interval"), [](test::KitWindow &w, const Look &) {
        auto *surface = new QWidget(w.page);
        surface->setGeometry(400, 200, 480, 200);
        surface->setAutoFillBackground(true);
        QPalette pal = surface->palette();
        pal.setColor(QPalette::Window, role(AppColorRole::surfaceBackground, surfaceColor()));
        surface->setPalette(pal);
        auto *column = new QVBoxLayout(surface);
        column->setContentsMargins(24, 24, 24, 24);
        // The number pairs 1 and 31, 21 and 99, 12 and 12 give a single digit, two digits and a
        // pair of equal numbers. In Russian, 21 takes the same noun form as 1, while 12 takes
        // another, so the rows cover different plural forms.
        column->addWidget(new DesktopRepeatInterval(1, 31, RepeatIntervalUnit::day, {}, surface));
        column->addWidget(new DesktopRepeatInterval(21, 99, RepeatIntervalUnit::week, {}, surface));
        column->addWidget(new DesktopRepeatInterval(12, 12, RepeatIntervalUnit::month, {}, surface));
        surface->show();
    });
}

TEST(Screens, NoInternetPopover) {
    static NoInternetCubit holder; // outlives the pictures' windows
    forEachLook(QStringLiteral("no_internet"), [](test::KitWindow &w, const Look &) {
        // The holder is shared by the four looks and still has the banner state of the previous
        // one. Hiding before showing makes each look start from the same change.
        holder.hideBanner();
        holder.showBanner();
        auto *icon = new NoInternetIndicator(holder, w.page);
        icon->setGeometry(1180, 12, 40, 32);
        // Gives the new icon time to react to the banner before it is toggled. Several rounds are
        // run because handling one event can post another.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        // A toggle flips the state, so it is called exactly once on each new indicator; a second
        // call would close the popover again before the picture.
        icon->toggle();
    });
}

TEST(Screens, Loaders) {
    forEachLook(QStringLiteral("loaders"), [](test::KitWindow &w, const Look &l) {
        auto *dots = new RotatingDotsLoader(42, 8, {}, 3000, w.page);
        dots->move(500, 300);
        dots->show();
        auto *text = new LoadingText(t(l, "Loading", "Загрузка"), kitFont(16, 500), w.page);
        text->setGeometry(560, 310, 200, 24);
        text->show();
        for (int i = 0; i < 3; ++i) {
            // The rows stand 32 apart, at 380, 412 and 444. The last is 220 wide instead of 360,
            // like the short last line of a paragraph.
            auto *row = new ShimmerSkeleton(i == 2 ? 220 : 360, 20, {}, {}, 8, w.page);
            row->move(500, 380 + i * 32);
            row->show();
        }
    });
}

// ---- base and small controls, decorations, showcases, desktop forms -----------------------------

namespace {
// A surface panel on the page that lays its children out in a column.
QVBoxLayout *surfacePanel(test::KitWindow &w, QRect at, const QString &name) {
    auto *surface = new QWidget(w.page);
    // The name lets the panel be told apart in the widget tree; it has no effect on the picture.
    surface->setObjectName(name);
    surface->setGeometry(at);
    surface->setAutoFillBackground(true);
    QPalette pal = surface->palette();
    pal.setColor(QPalette::Window, role(AppColorRole::surfaceBackground, surfaceColor()));
    surface->setPalette(pal);
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    surface->show();
    return column;
}
} // namespace

TEST(Screens, BaseControls) {
    forEachLook(QStringLiteral("base_controls"), [](test::KitWindow &w, const Look &l) {
        QVBoxLayout *c = surfacePanel(w, QRect(340, 40, 600, 640), QStringLiteral("BaseControlsPanel"));
        // For a layout set directly on a widget, parentWidget() is that widget, here the panel.
        // Controls that go into nested rows also take it as their parent.
        QWidget *panel = c->parentWidget();
        c->addWidget(new BaseAppBar({.title = t(l, "Projects", "Проекты")}, panel));
        auto *search = new BaseSearchInput({.hintText = t(l, "Search by project", "Поиск по проекту")}, panel);
        c->addWidget(search);
        // Two text fields follow: this one is filled through setText() after it is built, the next
        // stays empty and carries an error text.
        auto *name = new BaseTextField({.radius = 8, .hintText = t(l, "Task name", "Название задачи")}, panel);
        name->setText(t(l, "Prepare the report", "Подготовить отчёт"));
        c->addWidget(name);
        auto *error = new BaseTextField({.radius = 8, .errorText = t(l, "Enter a name", "Введите название")}, panel);
        c->addWidget(error);
        c->addWidget(new BaseAppButton(t(l, "Continue", "Продолжить"), {.onPressed = [] {}}, panel));
        // The leading :: names Qt's global class, whatever the namespaces vel and vel::kit opened
        // above may contain under the same name.
        auto *row = new ::QHBoxLayout();
        row->setSpacing(24);
        // The visual state is passed in, so the default, pressed and disabled looks can stand in
        // one row without any simulated mouse input.
        row->addWidget(BaseInlineButton::leading(
                QStringLiteral("assets/icons/add.svg"), t(l, "Add project", "Добавить проект"), [] {},
                ButtonVisualState::defaultState, panel));
        row->addWidget(BaseInlineButton::leading(
                QStringLiteral("assets/icons/add.svg"), t(l, "Add project", "Добавить проект"), [] {},
                ButtonVisualState::pressed, panel));
        row->addWidget(BaseInlineButton::text(
                t(l, "Disabled", "Недоступно"), [] {}, ButtonVisualState::disabled, panel));
        row->addStretch(1);
        c->addLayout(row);
        auto *row2 = new ::QHBoxLayout();
        row2->setSpacing(16);
        row2->addWidget(new BaseTextButton(t(l, "Cancel", "Отмена"), {}, panel));
        row2->addWidget(new BaseSwitch(true, {}, panel));
        row2->addWidget(new BaseSwitch(false, {}, panel));
        // This checkbox and the next differ only in value, so any other difference in the picture
        // comes from the widget. Designated initializers must follow the order in which the fields
        // are declared, or the code does not compile.
        row2->addWidget(new CustomCheckbox({.uncheckedFill = Qt::transparent,
                                            .value = true,
                                            .uncheckedBorder = kit::palette().checkboxBorder(),
                                            .size = 20},
                                           panel));
        row2->addWidget(new CustomCheckbox({.uncheckedFill = Qt::transparent,
                                            .value = false,
                                            .uncheckedBorder = kit::palette().checkboxBorder(),
                                            .size = 20},
                                           panel));
        // The two header buttons also differ in the second last argument, false here and true
        // below, so both variants are in the picture.
        row2->addWidget(creationHeaderButton(
                iconColor(), QStringLiteral("assets/icons/calendar.svg"), "h1", "h1", [] {}, 20, false, panel));
        row2->addWidget(creationHeaderButton(
                iconColor(), QStringLiteral("assets/icons/flag.svg"), "h2", "h2", [] {}, 20, true, panel));
        row2->addStretch(1);
        c->addLayout(row2);
        auto *tabs = new ::QHBoxLayout();
        tabs->setSpacing(2);
        tabs->addWidget(new CustomTabBarWidget(t(l, "Week", "Неделя"), true, {}, panel));
        tabs->addWidget(new CustomTabBarWidget(t(l, "Month", "Месяц"), false, {}, panel));
        auto *tabBox = new QWidget(panel);
        // A layout cannot paint a background, so the tabs get a box of their own. setLayout()
        // makes the tabs children of the box, although they were created with the panel as parent.
        tabBox->setLayout(tabs);
        tabBox->setAutoFillBackground(true);
        QPalette tp = tabBox->palette();
        tp.setColor(QPalette::Window, role(AppColorRole::mutedSurfaceBackground, surfaceColor()));
        tabBox->setPalette(tp);
        c->addWidget(tabBox);
        auto *row3 = new ::QHBoxLayout();
        row3->addWidget(CustomButton::standart(
                role(AppColorRole::backgroundOrange500), [] {}, t(l, "Send the invitation", "Отправить приглашение"),
                role(AppColorRole::onAccent, Qt::white), 6, QStringLiteral("assets/icons/link.svg"), false, panel));
        row3->addWidget(new CustomCupertinoButton({.textColor = role(AppColorRole::onAccent, Qt::white),
                                                   .background = role(AppColorRole::backgroundOrange500),
                                                   .label = t(l, "Save", "Сохранить"),
                                                   .disabled = true},
                                                  panel));
        c->addLayout(row3);
        c->addWidget(new BaseDivider(panel));
        c->addStretch(1);
    });
}

TEST(Screens, SimpleAnimatedDropdown) {
    forEachLook(QStringLiteral("simple_dropdown"), [](test::KitWindow &w, const Look &l) {
        QVBoxLayout *c = surfacePanel(w, QRect(400, 80, 440, 140), QStringLiteral("DropdownPanel"));
        SimpleAnimatedDropdown::Options o;
        o.items = {t(l, "Every day", "Каждый день"), t(l, "Every week", "Каждую неделю"),
                   t(l, "Every month", "Каждый месяц")};
        // Chosen by index, after the list is filled, so the value is the very text of an item in
        // either language.
        o.value = o.items[1];
        o.noResultText = loc(QStringLiteral("kit_no_result_found"));
        auto *field = new SimpleAnimatedDropdown(o, c->parentWidget());
        c->addWidget(field);
        c->addStretch(1);
        // Lets the column give the field its final place and size before the list is opened from
        // it.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        field->toggle();
    });
}

TEST(Screens, Decorations) {
    forEachLook(QStringLiteral("decorations"), [](test::KitWindow &w, const Look &) {
        QVBoxLayout *c = surfacePanel(w, QRect(360, 120, 560, 300), QStringLiteral("DecorationsPanel"));
        c->addWidget(new DottedCursor({}, c->parentWidget()));
        // Drawn with its own height, padding and radius, next to the cursor above that uses the
        // defaults.
        c->addWidget(new DottedCursor({.height = 52, .padding = {0, 4, 0, 4}, .radius = 6}, c->parentWidget()));
        auto *scroll = new BottomScrollButton({}, {}, c->parentWidget());
        // There is nothing to scroll here, so the button is switched on by hand; otherwise its
        // appearance would depend on a scroll position.
        scroll->setShown(true);
        c->addWidget(scroll, 0, Qt::AlignRight);
        c->addWidget(new Knob(c->parentWidget()));
        c->addStretch(1);
        ConfettiOverlay::show(w.page);
    });
    // The confetti is managed through static calls and is not among the overlays that forEachLook
    // closes, so it is hidden once the last picture is saved.
    ConfettiOverlay::hide();
}

TEST(Screens, Showcase) {
    forEachLook(QStringLiteral("showcase"), [](test::KitWindow &w, const Look &) {
        // The shell's own round add button, where the shell puts it.
        auto *add = new HomeFloatingActionButton(w.page);
        add->setForm(FabForm::task);
        add->setGeometry(1180, 600, 60, 60);
        add->show();
        // Registers the button under its step before the overlay is shown: show() below gets only
        // the page and the step, not the button.
        ShowcaseTargets::set(ShowcaseStep::addTaskButton, add);
        // Gives the freshly shown button its events first, so the overlay opens over a settled
        // page.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        ShowcasesOverlay::show(w.page, ShowcaseStep::addTaskButton, {}, {});
    });
    ShowcasesOverlay::hide();
}

TEST(Screens, DesktopActionSheet) {
    forEachLook(QStringLiteral("action_sheet"), [](test::KitWindow &w, const Look &l) {
        auto *anchor = new QLabel(w.page);
        anchor->setGeometry(900, 60, 32, 32);
        anchor->show();
        // Only the delete row passes a colour; the others leave it empty and so show the default
        // one.
        std::vector<ActionSheetAction> actions = {
                {loc(QStringLiteral("kit_copy_task")), QStringLiteral("assets/icons/copy.svg"), {}, [] {}},
                {loc(QStringLiteral("kit_paste_subtask")), QStringLiteral("assets/icons/paste.svg"), {}, [] {}},
                {t(l, "Share link", "Поделиться ссылкой"), QStringLiteral("assets/icons/link.svg"), {}, [] {}},
                {loc(QStringLiteral("kit_delete")), QStringLiteral("assets/icons/trash.svg"),
                 role(AppColorRole::textSecondaryRed500, Qt::red), [] {}},
        };
        showDesktopActionSheet(w.page, anchor, {}, actions);
    });
}

TEST(Screens, DesktopEntityForm) {
    forEachLook(QStringLiteral("entity_form"), [](test::KitWindow &w, const Look &l) {
        // The look is captured by value, so the texts can be made whenever the form calls its
        // builder.
        showDesktopEntityForm(w.page, [l](QWidget *parent) {
            std::vector<QWidget *> rows;
            rows.push_back(new DesktopFormSwitch(QStringLiteral("assets/icons/star.svg"),
                                                 t(l, "Favourite", "Избранное"), true, {}));
            // One colour row holds a value and the next holds std::nullopt, which puts the chosen
            // and the unchosen state into one form.
            rows.push_back(new DesktopFormColor(t(l, "Add background color", "Добавить цвет фона"),
                                                t(l, "Background color", "Цвет фона"), QStringLiteral("#2854C5"), {},
                                                {}));
            rows.push_back(new DesktopFormColor(t(l, "Add text color", "Добавить цвет текста"),
                                                t(l, "Text color", "Цвет текста"), std::nullopt, {}, {}));
            rows.push_back(new DesktopFormRow(desktopFormIcon(QStringLiteral("assets/icons/trash.svg"),
                                                              role(AppColorRole::textSecondaryRed500, Qt::red)),
                                              t(l, "Delete tag", "Удалить тег"), nullptr, [] {}));
            // Made without a parent, like the rows above, and handed to the form, which is the
            // only widget here that gets one.
            auto *name = new DesktopEditorName({.isEditing = true,
                                                .initialText = t(l, "Finance", "Финансы"),
                                                .hintText = t(l, "Tag name", "Название тега")});
            return new DesktopEntityForm(
                    t(l, "Edit tag", "Изменить тег"), [] {}, name, rows, parent);
        });
    });
}

TEST(Screens, DesktopColorPalette) {
    forEachLook(QStringLiteral("color_palette"), [](test::KitWindow &w, const Look &) {
        auto *anchor = new QLabel(w.page);
        anchor->setGeometry(600, 80, 80, 32);
        anchor->show();
        showDesktopColorPalette(anchor, QStringLiteral("#2854C5"));
    });
}

TEST(Screens, DesktopTimeField) {
    forEachLook(QStringLiteral("time_field"), [](test::KitWindow &w, const Look &l) {
        QVBoxLayout *c = surfacePanel(w, QRect(400, 80, 360, 360), QStringLiteral("TimePanel"));
        // One field starts with a saved time and the other is empty, so a value and a hint can be
        // compared. The first is also the one that gets the focus and the key below.
        auto *start = new DesktopTimeField({.saved = QStringLiteral("09:30"), .hintText = loc("pk_add_time")},
                                           c->parentWidget());
        auto *end = new DesktopTimeField({.hintText = loc("pk_end_time")}, c->parentWidget());
        c->addWidget(start);
        c->addWidget(end);
        c->addStretch(1);
        // This piece takes its texts from loc(), which follows the language set by forEachLook, so
        // the look itself is not needed.
        Q_UNUSED(l);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        // The steps depend on each other: the field is laid out, then focused, then the focus
        // events are handled, and only then is the key sent.
        start->lineEdit()->setFocus();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        // Sends press and release straight to the line edit, so it doesn't matter whether the test
        // window is the active one on the desktop.
        QTest::keyClick(start->lineEdit(), Qt::Key_Down);
    });
}

TEST(Screens, AssignTaskTutorial) {
    forEachLook(QStringLiteral("assign_tutorial"),
                [](test::KitWindow &w, const Look &) { showAssignTaskTutorialDialog(w.page); });
}

TEST(Screens, PermissionDisabled) {
    // Static, so it outlives the four windows whose dialogs are given it.
    static DesktopPermissionService permissions;
    forEachLook(QStringLiteral("permission_dialog"), [](test::KitWindow &w, const Look &) {
        showPermissionDisabledDialog(w.page, loc(QStringLiteral("pk_camera_body")),
                                     loc(QStringLiteral("pk_camera_title")), permissions);
    });
}

TEST(Screens, NoInternetNotice) {
    forEachLook(QStringLiteral("no_internet_dialog"),
                [](test::KitWindow &w, const Look &) { showErrorHandlerDialog(w.page); });
}
} // namespace screens_render_test
