// Pictures of the desktop task list in light and dark, English and Russian, from fixed data:
// <VELORA_SCREENS_DIR or build/screens/kit>/task_list_<picture>_<theme>_<lang>.png.

#include "task_list_fixture.h"

#include "core/helpers/task_buffer.h"
#include "core/l10n/app_localizations.h"
#include "core/theme/theme_manager.h"
#include "desktop_ui/task_list/task_list_export_dialog.h"
#include "desktop_ui/task_list/task_list_loading.h"
#include "desktop_ui/task_list/task_row_menu.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "screens/widgets/overlays/glass_menu.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/motion.h"
#include "support/render.h"

#include <QLineEdit>
#include <QVariantAnimation>

namespace vel::test {
namespace {

// Renders the desktop task list in several situations and writes each one as a PNG for every entry
// of kLooks. forEachLook sets the theme source and the language, builds a list from richToday or
// from an empty state, lets the test's callback bring the list into its situation, and hands the
// window to save. Overlays, the copy buffer and the theme source are shared by the process, so
// they are put back between looks or at the end. The loading picture builds its own window,
// because it shows a placeholder widget and no list. Pictures are written, not compared with a
// reference.
struct Look {
    bool dark;
    QString lang;
    QString suffix() const {
        return QStringLiteral("%1_%2").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
    }
};
// Two themes times two languages, so one picture name gives four files, such as
// task_list_today_dark_ru.png.
const Look kLooks[] = {{false, QStringLiteral("en")},
                       {true, QStringLiteral("en")},
                       {false, QStringLiteral("ru")},
                       {true, QStringLiteral("ru")}};

QString tr2(const Look &l, const char *en, const char *ru) {
    return QString::fromUtf8(l.lang == QStringLiteral("ru") ? ru : en);
}

// Fixed dates in March 2024 keep the data equal from run to run. at(5, 10) is 5 March, 10:00, and
// a day alone means midnight.
QDateTime at(int day, int hour = 0, int minute = 0) { return QDateTime(QDate(2024, 3, day), QTime(hour, minute)); }

// A rich Today list: sub-tasks, tags, overdue, checklists, reminders, shared and assigned tasks.
std::shared_ptr<LoadedTaskByParameterState> richToday(const Look &l) {
    // Names are left empty here because they depend on the language, and the set calls below fill
    // them by uid. The second list is the section of other people's tasks. The last argument names
    // the expanded tasks, so M1 starts with both sub-tasks shown.
    auto s = makeState({{"M1", "", 4, kListMe, kListMe, 1, {{"M1A", ""}, {"M1B", "", 1}}},
                        {"M2", "", 0, kListMe, kListBoss, 2},
                        {"M3", "", 0, kListMe, kListMe, 3, {}, false},
                        {"M4", "", 3, kListMe, kListMe, 4},
                        {"M5", "", 0, kListMe, kListMe, 5}},
                       {{"F1", "", 0, kListBoss, kListMe, 1}, {"F2", "", 0, kListBoss, kListBoss, 2}}, {"M1"});
    // Edits the element in place, before any list shows the state, so nobody has to be told of the
    // change. The uid must be one of those above, sub-tasks included: flatMap gives an empty
    // reference for an unknown one, and the next line uses it unchecked.
    auto set = [&](const char *uid, auto fn) {
        TaskRef n = s->flatMap.value(QString::fromLatin1(uid));
        fn(n->mutableElement());
    };
    set("M1", [&](TaskElement &e) {
        e.name = tr2(l, "Prepare the quarterly report for the board", "Подготовить квартальный отчёт для совета");
        e.termBegin = at(5, 10);
        e.termEnd = at(5, 12);
        e.checkListAll = 5;
        e.checkListCompleted = 2;
        e.notifyDetails = {NotifyElement{at(5, 9, 30), false}};
        e.tags = {{QStringLiteral("#7E57C2"), tr2(l, "work", "работа"), QStringLiteral("t1")},
                  {QStringLiteral("#FFD54F"), tr2(l, "finance", "финансы"), QStringLiteral("t2")}};
        e.projectName = tr2(l, "Company", "Компания");
        e.isFocused = true;
    });
    set("M1A", [&](TaskElement &e) { e.name = tr2(l, "Collect the sales figures", "Собрать данные о продажах"); });
    set("M1B", [&](TaskElement &e) { e.name = tr2(l, "Book the meeting room", "Забронировать переговорную"); });
    set("M2", [&](TaskElement &e) {
        e.name = tr2(l, "Review the design mock-ups", "Проверить макеты дизайна");
        e.performerName = QStringLiteral("Boss Boris");
        e.performerReaded = true;
        e.customerTermBegin = at(6, 9);
        e.customerTermEnd = at(6, 18);
        e.countMessages = 3;
        e.description = QStringLiteral("x");
    });
    set("M3", [&](TaskElement &e) {
        e.name = tr2(l, "Pay the electricity bill", "Оплатить счёт за электричество");
        e.isOverdue = true;
        e.termBegin = at(4, 9);
        e.termEnd = at(4, 10);
        e.tags = {{QString(), tr2(l, "home", "дом"), QStringLiteral("t3")}};
    });
    set("M4", [&](TaskElement &e) {
        e.name = tr2(l, "Ideas for the weekend trip", "Идеи для поездки на выходные");
        e.backgroundColor = QStringLiteral("#FFE0B2");
        e.countFiles = 2;
        e.sharedEmails = QStringLiteral("an@x.ru");
    });
    set("M5", [&](TaskElement &e) {
        e.name = tr2(l, "Call the dentist", "Позвонить стоматологу");
        e.isRepeated = true;
    });
    set("F1", [&](TaskElement &e) {
        e.name = tr2(l, "Sign the supply contract", "Подписать договор поставки");
        e.customerName = QStringLiteral("Boss Boris");
        e.customerTermBegin = at(5, 15);
        e.customerTermEnd = at(5, 16);
    });
    set("F2", [&](TaskElement &e) {
        e.name = tr2(l, "Team offsite agenda", "Программа выездной встречи");
        e.customerName = QStringLiteral("Boss Boris");
        e.sharedEmails = kListMe;
        e.type = TaskAssignmentType::shared;
    });
    return s;
}

// Pending layout and paint events run first, so the picture shows the finished state. The
// assertion at the end returns from this function only, so after a failed write forEachLook still
// cleans up and goes on to the next look.
void save(KitWindow &w, const QString &picture, const Look &l) {
    QApplication::processEvents();
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::transparent);
    w.render(&image);
    const QString path = kitScreensDir() + QStringLiteral("/task_list_") + picture + QLatin1Char('_') + l.suffix() +
            QStringLiteral(".png");
    ASSERT_TRUE(image.save(path)) << path.toStdString();
}

// Runs show once per look on a fresh harness, so nothing a callback selected, dragged or opened
// carries over to the next picture. With empty set, the list has no tasks at all.
template <class Fn>
void forEachLook(const QString &picture, bool empty, Fn show) {
    for (const Look &l : kLooks) {
        // Set before the harness is built, so that its widgets are created in the look's theme and
        // kit::role below gives that theme's colour.
        ThemeManager::instance().setSystemDarkProvider([dark = l.dark] { return dark; });
        ScopedLanguage lang(l.lang);
        {
            // The harness ends with this block, before the shared task buffer is emptied below.
            ListHarness h(empty ? makeState({}) : richToday(l));
            h.window.page->setAutoFillBackground(true);
            QPalette pal = h.window.page->palette();
            pal.setColor(QPalette::Window, kit::role(AppColorRole::taskHeaderBackground, kit::surfaceColor()));
            h.window.page->setPalette(pal);
            h.view->setGeometry(0, 0, 900, 720);
            QApplication::processEvents();
            show(h, l);
            save(h.window, picture, l);
            // Menus and snackbars are taken down while the window they lie over still exists.
            kit::GlassMenuOverlayRegistry::hideAll();
            kit::OverlaySnackbarManager::removeAll();
        }
        // The row menu picture leaves M5 in this process-wide buffer, and without the clearing the
        // next look or test would start with a copied task.
        TaskBufferOf<TaskElement>::instance().clearBuffer();
    }
    ThemeManager::instance().setSystemDarkProvider({});
}

TEST(Screens, TaskListToday) {
    forEachLook(QStringLiteral("today"), false, [](ListHarness &, const Look &) {});
}

TEST(Screens, TaskListEmpty) {
    forEachLook(QStringLiteral("empty"), true, [](ListHarness &, const Look &) {});
}

TEST(Screens, TaskListSelectionAndBulkBar) {
    forEachLook(QStringLiteral("selection"), false, [](ListHarness &h, const Look &) {
        h.clickRow("M1", Qt::ControlModifier);
        h.clickRow("M3", Qt::ControlModifier);
        // Together with the two own tasks this gives a mixed selection: F1 comes from someone
        // else, so the bar is drawn with some of its actions refused.
        h.clickRow("F1", Qt::ControlModifier);
    });
}

TEST(Screens, TaskListRowMenu) {
    forEachLook(QStringLiteral("row_menu"), false, [](ListHarness &h, const Look &) {
        // The copy buffer is filled before the menu opens, so the menu is built with a copied task
        // at hand.
        TaskBufferOf<TaskElement>::instance().setCopiedTasksUids({h.node("M5")->element()});
        const QRect r = h.view->rowRectOf(QStringLiteral("M2"));
        const QPoint p(r.left() + 300, r.top() + 20);
        QTest::mouseClick(h.view->viewport(), Qt::RightButton, Qt::NoModifier, p);
        QApplication::processEvents();
    });
}

TEST(Screens, TaskListDragInProgress) {
    forEachLook(QStringLiteral("drag"), false, [](ListHarness &h, const Look &) {
        const QRect r = h.view->rowRectOf(QStringLiteral("M3"));
        const QPoint from(r.left() + 200, r.top() + 20);
        h.send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // Fourteen moves of 10 px with the button held, and no release afterwards, so the drag is
        // still going on when the window is rendered.
        for (int dy = 10; dy <= 140; dy += 10)
            h.send(QEvent::MouseMove, QPoint(from.x() + 6, from.y() + dy), Qt::LeftButton);
        QApplication::processEvents();
    });
}

TEST(Screens, TaskListExportDialog) {
    forEachLook(QStringLiteral("export"), false, [](ListHarness &h, const Look &) {
        QList<TaskElement> tasks;
        for (const TaskRef &t : h.view->listModel()->visibleTasks()) tasks << t->element();
        // The list holds copies of the elements, so the added description shows in the export
        // alone.
        tasks[1].description = QStringLiteral("Check the colours and the spacing");
        TaskListExportOptions o;
        o.sites = {QStringLiteral("https://velora.example.ru"), QStringLiteral("https://velora.example.com")};
        // The result is not awaited: the dialog stays open while its switches are set and the
        // picture is taken.
        auto job = showTaskListExport(h.view, tasks, o);
        Q_UNUSED(job);
        QApplication::processEvents();
        if (auto *d = h.window.findChild<DesktopTaskListExportDialog *>()) {
            d->descriptionSwitch()->setChecked(true);
            d->markdownSwitch()->setChecked(true);
        }
    });
}

TEST(Screens, TaskListHoverToolbar) {
    forEachLook(QStringLiteral("hover_toolbar"), false, [](ListHarness &h, const Look &) {
        // A task with messages and a description: the toolbar keeps clear of its indicators.
        const QRect r = h.view->rowRectOf(QStringLiteral("M2"));
        // Two different positions guarantee a real move even if the pointer already rested on one
        // of them.
        QTest::mouseMove(h.view->viewport(), QPoint(r.left() + 301, r.top() + 20));
        QTest::mouseMove(h.view->viewport(), QPoint(r.left() + 300, r.top() + 20));
        QApplication::processEvents();
    });
}

TEST(Screens, TaskListTreeOpening) {
    // The sub-tasks of the first task half-way open.
    forEachLook(QStringLiteral("tree_opening"), false, [](ListHarness &h, const Look &) {
        const QString uid = QStringLiteral("M1");
        h.click(h.view->chevronRectOf(uid).center()); // closes at once (reduced motion)
        // Motion is allowed only from here on: the click above had to close the area at once, and
        // the next one needs an animation that can be stopped on its way.
        kit::ScopedReducedMotion motion{false};
        h.click(h.view->chevronRectOf(uid).center());
        if (QVariantAnimation *a = h.view->listModel()->expansionAnimation(uid)) {
            // Paused first, or the animation would run on while save processes events.
            a->pause();
            a->setCurrentTime(110);
        }
    });
}

TEST(Screens, TaskListShimmer) {
    for (const Look &l : kLooks) {
        ThemeManager::instance().setSystemDarkProvider([dark = l.dark] { return dark; });
        ScopedLanguage lang(l.lang);
        // The fake clock is in place before the loading view starts its delay, and the window
        // declared after it is destroyed before it.
        ScopedFakeTime time;
        KitWindow window;
        window.page->setAutoFillBackground(true);
        QPalette pal = window.page->palette();
        pal.setColor(QPalette::Window, kit::role(AppColorRole::taskHeaderBackground, kit::surfaceColor()));
        window.page->setPalette(pal);
        auto *loading = new DesktopTaskListLoading(window.page);
        loading->setGeometry(0, 0, 900, 720);
        loading->show();
        time.timers.advance(DesktopTaskListLoading::kDelayMs);
        save(window, QStringLiteral("shimmer"), l);
    }
    ThemeManager::instance().setSystemDarkProvider({});
}

} // namespace
} // namespace vel::test
