// Pictures of the quick-add row (collapsed, and expanded with a recognised date and chips) and
// of the task-creation settings with their preview, light and dark, English and Russian:
// <VELORA_SCREENS_DIR or build/screens/kit>/quick_add_<name>_<theme>_<lang>.png.
#include "data/services/tasks/task_db_fixture.h"

#include "core/async/async.h"
#include "core/l10n/app_localizations.h"
#include "core/theme/qt_theme.h"
#include "core/theme/theme_manager.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "desktop_ui/quick_add/creation_settings_view.h"
#include "desktop_ui/quick_add/desktop_quick_add_task.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/kit_style.h"
#include "support/type_text.h"
#include "support/fake_sync_service.h"
#include "support/fake_user_storage.h"
#include "support/render.h"

#include <QPlainTextEdit>
#include <QTest>

using namespace vel;
using namespace vel::test;

namespace quick_add_screens_test {
namespace {

// Renders the quick-add row and its dialogs as PNG files, and checks that the row's text fields
// keep a full line of height. Parts joins database-backed task services to fakes and this
// do-nothing planner and achievement sink, and hands them to one AddTaskBloc. picture() makes new
// Parts and a new window for each theme and language, lets a lambda fill the window, paints it,
// and then closes popups before the bloc. The lambdas mostly start from row(), which puts the
// quick-add widget on the page.
class Quiet final : public TaskNotificationPlanner, public AchievmentService {
public:
    // A coroutine that returns at once, so code awaiting it goes on without any notification being
    // planned.
    QCoro::Task<> scheduleTaskNotifications() override { co_return; }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
    void addValue(AchievmentType, qint64) override {}
};

struct Parts {
    // Members are built before this body runs, so the services and the bloc are created before the
    // database is opened and the user signed in. Both are done by the time a test uses them.
    Parts() {
        file.open();
        user.signIn(QStringLiteral("me@x.ru"));
    }
    FixedNow now;
    TaskDb file;
    TaskServiceParts settings;
    FakeUserStorage user;
    FakeSyncService sync;
    Quiet quiet;
    TasksServiceImpl tasks{file.db, settings.settings};
    TaskPropertiesServiceImpl properties{file.db};
    // Declared last because it is given the members above; it is therefore also destroyed first.
    // The same quiet object fills two of its places.
    AddTaskBloc bloc{AddTaskBlocServices{quiet, settings.settings, sync, quiet, properties, tasks, user}};
};

void settle() {
    // A fixed number of rounds, not a wait for idleness; slower work needs a wait of its own.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

// The size is a parameter because the pictures range from a 90-high row to a 720-high dialog. Text
// typed in one pass stays in that pass's Parts.
void picture(const QString &name, QSize size, const std::function<void(KitWindow &, Parts &)> &show) {
    for (const bool dark : {false, true})
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
            ScopedLanguage language(lang);
            Parts parts;
            // Declared after the parts, so the window and the widgets using the bloc are destroyed
            // before it.
            KitWindow w(size);
            // Under the window's style sheet, as the program shows it.
            w.setStyleSheet(styleSheet(ThemeManager::instance().theme(), ThemeManager::instance().typography()));
            w.page->setAutoFillBackground(true);
            QPalette pal = w.page->palette();
            pal.setColor(QPalette::Window, kit::role(AppColorRole::taskWorkspaceBackground));
            w.page->setPalette(pal);
            show(w, parts);
            settle();
            // Widgets a rebuild replaced go before the picture is taken.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            w.render(&image);
            const QString path =
                    QStringLiteral("%1/quick_add_%2_%3_%4.png")
                            .arg(kitScreensDir(), name, dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
            ASSERT_TRUE(image.save(path)) << path.toStdString();
            // Closing the popups first lets tasks waiting on a dialog end before the bloc is
            // closed.
            kit::Navigator::rootOf(w.page)->popUntil([](kit::Route *r) { return !r->isPopup(); });
            // Closing is asynchronous and has to finish while the services given to the bloc still
            // exist.
            vel::test::waitFor(parts.bloc.close());
        }
    ThemeManager::instance().setSystemDarkProvider({});
}

// Puts the widget on the page without a layout, across the window's width and 190 high. The page
// owns it, so the pointer is valid as long as the window.
quick_add::DesktopQuickAddTask *row(KitWindow &w, Parts &p, TaskArgument argument) {
    auto *r =
            new quick_add::DesktopQuickAddTask(QuickAddServices{p.bloc, p.settings.settings, p.user}, argument, w.page);
    r->setGeometry(0, 0, w.width(), 190);
    r->show();
    return r;
}

} // namespace

// The window's style sheet frames and pads text fields; the form's own fields keep the room they
// are measured for, so a typed name and the description are not cut.
TEST(QuickAddFields, KeepTheirLinesWholeUnderTheWindowsStyleSheet) {
    Parts parts;
    KitWindow w(QSize(900, 200));
    w.setStyleSheet(styleSheet(ThemeManager::instance().theme(), ThemeManager::instance().typography()));
    auto *r = row(w, parts, TaskArgument(TaskType::unassembled));
    r->nameField()->setFocus();
    // Typed as key input rather than set as text, so the form reacts as it does to a user.
    vel::test::typeText(r->nameField(), QStringLiteral("Call the bank"));
    settle();
    for (QPlainTextEdit *field : {r->nameField(), r->descriptionField()}) {
        // The height of a hidden field would prove nothing, so visibility is required first.
        ASSERT_TRUE(field->isVisible()) << field->objectName().toStdString();
        // The viewport is what remains after frame and padding. With a line spacing of 17, a
        // viewport of 15 would cut the text and fail here.
        EXPECT_GE(field->viewport()->height(), QFontMetrics(field->font()).lineSpacing())
                << field->objectName().toStdString();
    }
    vel::test::waitFor(parts.bloc.close());
}

TEST(Screens, QuickAddCollapsed) {
    picture(QStringLiteral("collapsed"), QSize(760, 90), [](KitWindow &w, Parts &p) {
        auto *r = row(w, p, TaskArgument(TaskType::unassembled));
        // Replaces the height of 190 from row(), which would not fit this window of 90.
        r->setGeometry(0, 0, 760, 80);
    });
}

TEST(Screens, QuickAddWithChips) {
    picture(QStringLiteral("chips"), QSize(900, 200), [](KitWindow &w, Parts &p) {
        ProjectElement project;
        project.uid = QStringLiteral("P1");
        // Set by picture() for the pass, so the project, the typed phrase and the first tag follow
        // the language.
        project.name = currentLanguage() == QStringLiteral("ru") ? QStringLiteral("Дом") : QStringLiteral("Home");
        auto *r = row(w, p, TaskArgument(TaskType::project, project));
        r->nameField()->setFocus();
        const bool ru = currentLanguage() == QStringLiteral("ru");
        // Both phrases name tomorrow at ten, in the words of the current language, so that there
        // is a date to recognise.
        vel::test::typeText(r->nameField(),
                            ru ? QStringLiteral("Позвонить маме завтра в 10:00")
                               : QStringLiteral("Call mom tomorrow at 10"));
        // Has the typed text processed now, so the date is in place before the tags are added and
        // the picture is taken.
        r->session().smart().flush();
        TagElement a, b;
        a.uid = QStringLiteral("A");
        a.name = ru ? QStringLiteral("семья") : QStringLiteral("family");
        a.color = QStringLiteral("#FFD8E7FF");
        // This tag is given no colour, so the picture has one chip with a colour set and one
        // without.
        b.uid = QStringLiteral("B");
        b.name = QStringLiteral("calls");
        r->session().tags().selectTags({a, b});
        settle();
    });
}

TEST(Screens, QuickAddCreationSettings) {
    picture(QStringLiteral("settings"), QSize(900, 720), [](KitWindow &w, Parts &p) {
        // Each call returns the changed settings, so the moves chain; file is moved first, then
        // color.
        auto settings = TaskCreationSettings(false, false)
                                .moveProperty(TaskCreationProperty::file, false)
                                .moveProperty(TaskCreationProperty::color, false);
        // The dialog closes with the window, and its task ends then.
        async::detach(quick_add::showTaskCreationSettingsDialog(w.page, settings, p.settings.settings),
                      QStringLiteral("Creation settings dialog"));
        settle();
    });
}
// "Close without saving?" over a typed draft: the kit's alert card with a plain "Continue" and
// an accented "Discard".
TEST(Screens, QuickAddCloseQuestion) {
    picture(QStringLiteral("close_question"), QSize(900, 400), [](KitWindow &w, Parts &p) {
        auto *r = row(w, p, TaskArgument(TaskType::unassembled));
        r->nameField()->setFocus();
        // The draft needs text before closing, as the question is about losing it.
        vel::test::typeText(r->nameField(), QStringLiteral("Buy milk"));
        settle();
        // closeDraft() waits for the user's answer, so it is detached and the question stays open
        // for the picture.
        async::detach(r->closeDraft(), QStringLiteral("Close question"));
        settle();
    });
}
} // namespace quick_add_screens_test
