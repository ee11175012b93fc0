// Pictures of the search dialog (empty, nothing found, the result kinds), the colour, tag and
// project editors in create and edit mode, and "Labels and colors", in light and dark, English
// and Russian, from fixed data on a real database file:
// <VELORA_SCREENS_DIR or build/screens/kit>/<name>_<theme>_<lang>.png.
#include "../../domain/bloc/task_list/task_list_fixture.h"

#include "core/l10n/app_localizations.h"
#include "core/theme/theme_manager.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/board_model.h"
#include "data/repository/database/models/message_file_models.h"
#include "data/repository/database/models/model_support.h"
#include "data/repository/database/models/organisation_models.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/boards_service/boards_service_impl.h"
#include "data/services/markers_service/markers_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "data/services/search_service/search_service_impl.h"
#include "data/services/tags_service/tags_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "desktop_ui/editors/property_editors.h"
#include "desktop_ui/modals/desktop_entity_form.h"
#include "desktop_ui/search/desktop_search_dialog.h"
#include "desktop_ui/task_list/desktop_task_list_view.h"
#include "screens/support/kit_window.h"
#include "screens/tasks/tags_and_colors_screen.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "support/fake_clock.h"
#include "support/fake_sync_service.h"
#include "support/fake_user_storage.h"
#include "support/render.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace vel;

namespace search_editor_screens_test {

// The signed-in user and also the creator of the tags, colours, projects, board and cards below,
// so the data belongs to the person who searches for it.
const QString kMe = QStringLiteral("me@example.com");

// The shared data behind the pictures. The order of members matters, as they are destroyed from
// last to first: services and blocs go before the database they were given, and the database goes
// before the temporary folder that holds its files.
struct World {
    test::TempEnv env;
    SqfliteService db;
    std::shared_ptr<test::FakeUserStorage> users = std::make_shared<test::FakeUserStorage>();
    std::shared_ptr<test::FakeSyncService> sync = std::make_shared<test::FakeSyncService>();
    std::shared_ptr<SearchServiceImpl> search;
    std::shared_ptr<TagsBloc> tags;
    std::shared_ptr<MarkersBloc> markers;
    std::shared_ptr<ProjectsBloc> projects;
    std::shared_ptr<BoardsServiceImpl> boards;
    std::shared_ptr<JsonPreferencesStore> prefs = std::make_shared<JsonPreferencesStore>();
    // Built from prefs, so it has to stay declared after it.
    SettingsServiceImpl settings{prefs};
    std::unique_ptr<TasksServiceImpl> tasks;
    test::FakePlanner planner;
    test::FakeTaskChanges changes;
    test::FakeAchievements achievements;
    // A fresh task list holder for the task results, as the app makes one per query.
    std::shared_ptr<TaskListBloc> taskList() {
        return std::make_shared<TaskListBloc>(
                TaskListBlocServices{planner, *tasks, *users, *sync, changes, settings, achievements});
    }
    // Signs in, opens the database, writes the rows, builds the services and then loads the blocs.
    // The rows come before the loading, so the first load already finds them.
    World() {
        users->signIn(kMe);
        // Set before initDatabase(), so that opening the database looks for old files in the
        // temporary folder and not in a real one.
        db.setLegacyDatabasesFolder(env.path(QStringLiteral("legacy")));
        // Opening is asynchronous; waiting here makes the database ready before the next line
        // takes a reference to it.
        test::waitFor(db.initDatabase(env.path(QStringLiteral("db"))));
        auto &c = db.database();
        auto row = [&c](const QString &sql, const sqlite::DbParams &p) { c.execute(sql, p); };
        // Inserts a model's map and then fills the lower-case name column. A table name cannot be
        // a bound parameter, so it is put into the SQL text; the values are bound. The UPDATE has
        // no WHERE and goes over earlier rows too, which get the same value again.
        auto put = [&c](const QString &table, const DbRow &r) {
            c.execute(sql::insertSql(table, r, sql::Conflict::None), sql::rowParams(r));
            c.execute(QStringLiteral("UPDATE %1 SET name_lc = lower(name)").arg(table));
        };
        const QStringList words = {QStringLiteral("Report"), QStringLiteral("Отчёт")};
        // Of each pair the first name begins with "Report" and the second with "Отчёт", but the
        // endings are shared. One query such as "tag" or "2026" therefore finds both rows,
        // whatever the language of the picture.
        for (int i = 0; i < 2; ++i) {
            const QString w = words[i];
            Tag tag;
            tag.uid = QStringLiteral("G%1").arg(i);
            tag.name = w + QStringLiteral(" tag");
            tag.creatorEmail = kMe;
            // The first tag has no colour and the second has one, so a list shows both forms. The
            // projects below are split the same way.
            tag.backColor = i ? QStringLiteral("#4B77D1") : QString();
            tag.orderInt = i;
            put(Tag::tableName, tag.toMap());
            MarkerModel m;
            m.uid = QStringLiteral("M%1").arg(i);
            m.name = w + QStringLiteral(" colour");
            m.creatorEmail = kMe;
            m.backColor = i ? QStringLiteral("#EA3323") : QStringLiteral("#DCE9D5");
            m.textColor = i ? QStringLiteral("#FFFFFF") : QStringLiteral("#314D1C");
            // Gives 2 and then 1, the reverse of the order of insertion, while the tags above get
            // 0 and 1. A list sorted by this field differs from one that is sorted by insertion.
            m.orderInt = 2 - i;
            put(MarkerModel::tableName, m.toMap());
            Project p;
            p.uid = QStringLiteral("P%1").arg(i);
            p.name = w + QStringLiteral("s 2026");
            p.creatorEmail = kMe;
            p.color = i ? QStringLiteral("#78A65A") : QString();
            put(Project::tableName, p.toMap());
        }
        Board board;
        board.uid = QStringLiteral("B1");
        board.name = QStringLiteral("Sales");
        board.creatorEmail = kMe;
        board.usn = 1;
        put(Board::tableName, board.toMap());
        // Written by hand and not through put(), so the lower-case name is spelled out in the
        // statement. B1 ties the column to the board above.
        row(QStringLiteral("INSERT INTO Stages (uid, name, name_lc, boardUid, orderNew) VALUES ('S1', 'Report drafts', "
                           "'report drafts', 'B1', 0)"),
            {});
        // C0 has a comment, a cost of 5000 and a user; C1 has none of these but has a cover
        // colour. Together they show a full and a sparse card.
        for (int i = 0; i < 2; ++i) {
            Card card;
            card.uid = QStringLiteral("C%1").arg(i);
            card.board = QStringLiteral("B1");
            card.stage = QStringLiteral("S1");
            card.orderNew = i;
            card.name = i ? QStringLiteral("Report layout") : QStringLiteral("Report for the bank");
            card.comment = i ? QString() : QStringLiteral("Numbers");
            card.cost = i ? 0 : 5000;
            card.coverColor = i ? QStringLiteral("#FBE6A3") : QString();
            card.user = i ? QString() : kMe;
            card.creatorEmail = kMe;
            // One value is assigned to all four dates: the day is 2 for C0 and 2 + 3 = 5 for C1.
            card.createdDate = card.dateMove = card.termBegin = card.termEnd = rowmodel::wallClock(2026, 1, 2 + 3 * i);
            card.usn = 1;
            put(Card::tableName, card.toMap());
        }
        // Tasks found by a word of their names or descriptions.
        const std::pair<const char *, const char *> found[] = {
                {"Report for the bank", "Numbers of the quarter"},
                {"Send the invoice", "With the annual report"},
                {"Отчёт для банка", "Цифры квартала"}};
        int order = 0;
        for (const auto &[name, comment] : found) {
            // The uid is left empty here because the row gets its own below, from the running
            // number.
            test::TaskRow r{.uid = "", .name = name, .comment = comment};
            r.customer = r.performer = kMe;
            Task t = test::taskOf(r);
            t.uid = QStringLiteral("T%1").arg(order);
            // The number is raised only after it has been used for both fields, so T0 has order 0,
            // T1 has order 1 and T2 has order 2.
            t.orderNew = order++;
            const DbRow tr = t.toMap();
            c.execute(sql::insertSql(QStringLiteral("Tasks"), tr, sql::Conflict::None), sql::rowParams(tr));
            // Tasks are searched by description as well, so both lower-case columns are filled,
            // which put() would not do. QString::toLower() also lowers Cyrillic letters: "Отчёт"
            // becomes "отчёт".
            c.execute(QStringLiteral("UPDATE Tasks SET name_lc = ?, comment_lc = ? WHERE uid = ?"),
                      {t.name.toLower(), t.comment.toLower(), t.uid});
        }
        tasks = std::make_unique<TasksServiceImpl>(db, settings);
        boards = std::make_shared<BoardsServiceImpl>(std::make_shared<BoardsHelper>(users, db), db);
        search = std::make_shared<SearchServiceImpl>(db);
        tags = std::make_shared<TagsBloc>(
                std::make_shared<TagsServiceImpl>(db, std::make_shared<TagsHelper>(db, users)), sync, nullptr, users);
        markers = std::make_shared<MarkersBloc>(
                std::make_shared<MarkersServiceImpl>(db, std::make_shared<MarkersHelper>(db, users)), sync, nullptr,
                users);
        projects = std::make_shared<ProjectsBloc>(
                std::make_shared<ProjectsServiceImpl>(db, std::make_shared<ProjectHelper>(db, nullptr, users)), sync,
                nullptr, users);
        // The three loads run side by side, and the wait below covers them all. Without it, a
        // picture could be taken while a list is still in its loading state.
        tags->add(LoadTagsEvent{});
        markers->add(LoadMarkersEvent{});
        projects->add(LoadProjectsEvent{});
        test::waitUntil([this] {
            return std::holds_alternative<LoadedTagsState>(tags->state()) &&
                    std::holds_alternative<LoadedMarkersState>(markers->state()) &&
                    std::holds_alternative<LoadedProjectsState>(projects->state());
        });
    }
};

// The world lives to the end of the run, like the app's store, and goes with the run: its
// database threads end before the program does.
World *theWorld = nullptr;
// gtest calls TearDown() after the last test and before RUN_ALL_TESTS() returns. The pointer is
// cleared in the same step as the delete, so a later world() would build a new one; if no test
// asked for the data, deleting null does nothing.
class WorldEnd : public ::testing::Environment {
    void TearDown() override { delete std::exchange(theWorld, nullptr); }
};
// Registered while globals are initialised, before the tests start. gtest takes ownership of the
// object, so it is not deleted here.
[[maybe_unused]] ::testing::Environment *const worldEnd = ::testing::AddGlobalTestEnvironment(new WorldEnd);

// Built on first use, so a run of only the tag editor pictures, which need no data, opens no
// database.
World &world() {
    if (!theWorld) theWorld = new World();
    return *theWorld;
}

// Draws one piece in two themes and two languages, each on a new window. Theme and language are
// set before show() is called, so show() has to read language-dependent texts inside its own body.
void picture(const QString &name, const std::function<void(test::KitWindow &)> &show) {
    for (const bool dark : {false, true})
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
            ScopedLanguage language(lang);
            test::KitWindow w;
            w.page->setAutoFillBackground(true);
            QPalette pal = w.page->palette();
            pal.setColor(QPalette::Window, ThemeManager::instance().theme().scaffoldBackground);
            w.page->setPalette(pal);
            show(w);
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            // processEvents() does not always carry out deleteLater(). Sending these events
            // directly removes widgets that are due to go, so they don't appear in the picture;
            // the round after it handles what their removal sets off.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            w.render(&image);
            const QString path = QStringLiteral("%1/%2_%3_%4.png")
                                         .arg(test::kitScreensDir(), name,
                                              dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
            ASSERT_TRUE(image.save(path)) << path.toStdString();
            // Closes the popups that show() opened, from the top down to the first route that is
            // not a popup. This happens while the window still exists, as the navigator is found
            // through its page.
            kit::Navigator::rootOf(w.page)->popUntil([](kit::Route *r) { return !r->isPopup(); });
            kit::OverlaySnackbarManager::removeAll();
            test::pump(0);
        }
    ThemeManager::instance().setSystemDarkProvider({});
}

// The dialog with a typed text and, when given, a chosen kind.
void searchPicture(const QString &name, const QString &text, std::optional<SearchType> kind = std::nullopt) {
    picture(name, [text, kind](test::KitWindow &w) {
        World &data = world();
        test::FakeTimerSource timers;
        // Installed before the dialog is made, so the timers it asks for come from the fake source
        // and move only through advance().
        TimerSource::setInstance(&timers);
        search_ui::SearchDialogEnvironment env;
        env.search = data.search;
        env.users = data.users;
        env.tags = data.tags;
        env.markers = data.markers;
        env.projects = data.projects;
        env.boards = data.boards;
        // Capturing the world by reference is fine here, since it lives until the end of the run
        // and so outlasts the dialog.
        env.makeTaskList = [&data] { return data.taskList(); };
        auto *route = new kit::PopupRoute(
                [env](QWidget *parent) -> QWidget * {
                    return new search_ui::DesktopSearchDialog(
                            std::make_shared<SearchCubit>(env.users, env.search, nullptr, nullptr), env, parent);
                },
                [](QSize layer, QWidget *) {
                    // Centres the dialog in its layer: a layer 1000 wide and a dialog 600 wide
                    // give x = (1000 - 600) / 2 = 200. It is worked out from the layer passed in,
                    // not from a fixed window size.
                    const QSize s = search_ui::desktopSearchDialogSize(layer);
                    return QRect(QPoint((layer.width() - s.width()) / 2, (layer.height() - s.height()) / 2), s);
                },
                QStringLiteral("DesktopSearchDialog"));
        kit::Navigator::rootOf(w.page)->push(route);
        test::pump(0);
        // The dialog is created by the route's builder, so it is looked up in the window after the
        // push rather than kept from a variable.
        auto *d = w.findChild<search_ui::DesktopSearchDialog *>();
        if (!text.isEmpty()) {
            QTest::keyClicks(d->field(), text);
            // Timers started by typing stand still until the fake source is moved, so without this
            // step no delayed search would begin.
            timers.advance(300);
            test::pump(0);
            if (kind) d->cubit().selectType(*kind);
            // Fake timers and real events take turns: an answer from the database arrives as a
            // real event and may start another timer, and a timer may send off another query.
            for (int i = 0; i < 10; ++i) {
                timers.advance(10);
                test::pump(5);
            }
            // Tasks are shown in a list of their own, so its model is checked and not the common
            // result list. The list and the model may not exist yet, hence the null checks. When
            // kind is empty, this comparison and the next test are both false.
            if (kind == SearchType::tasks)
                (void)test::waitUntil([d, &timers] {
                    timers.advance(10);
                    return d->taskList() && d->taskList()->model() && d->taskList()->model()->rowCount() > 0;
                });
            else if (kind) // the boards are read after the dialog opens
                (void)test::waitUntil([d, &timers] {
                    timers.advance(10);
                    return !d->resultList()->resultModel()->rows().empty();
                }, 2000);
        }
        // The fake source is a local variable, so the global pointer to it has to be cleared
        // before this function returns. The dialog itself stays open for the picture.
        TimerSource::setInstance(nullptr);
        // Setting this variable prints the state of the search and leaves the picture unchanged.
        // The tag count is read only when the state index is 1, since std::get<1> throws for any
        // other.
        if (qEnvironmentVariableIsSet("SRCH_DEBUG"))
            qWarning() << "rows" << d->resultList()->resultModel()->rows().size() << d->resultList()->isVisible()
                       << data.tags->state().index() << data.markers->state().index() << data.projects->state().index()
                       << (data.tags->state().index() == 1 ? std::get<1>(data.tags->state()).tags.size() : -1)
                       << searchTypeName(d->cubit().state().selectedType) << d->loadingShown() << d->emptyTitle();
    });
}

TEST(Screens, SearchDialogEmpty) { searchPicture(QStringLiteral("search_empty"), {}); }
// No name in the data contains "zzzz", and no kind is given, so the wait for rows, which could not
// succeed, is skipped.
TEST(Screens, SearchDialogNothingFound) { searchPicture(QStringLiteral("search_none"), QStringLiteral("zzzz")); }
// "report" is in the name of T0 and in the description of T1, so a match of either sort can be
// seen. T2 has the word in neither.
TEST(Screens, SearchDialogTasks) {
    searchPicture(QStringLiteral("search_tasks"), QStringLiteral("report"), SearchType::tasks);
}
TEST(Screens, SearchDialogBoards) {
    searchPicture(QStringLiteral("search_boards"), QStringLiteral("sales"), SearchType::boards);
}
TEST(Screens, SearchDialogCards) {
    searchPicture(QStringLiteral("search_cards"), QStringLiteral("report"), SearchType::cards);
}
TEST(Screens, SearchDialogProjects) {
    searchPicture(QStringLiteral("search_projects"), QStringLiteral("2026"), SearchType::projects);
}
// Matches the column "Report drafts" of the board "Sales", the only row of its kind in the data.
TEST(Screens, SearchDialogColumns) {
    searchPicture(QStringLiteral("search_columns"), QStringLiteral("drafts"), SearchType::columns);
}
TEST(Screens, SearchDialogTags) {
    searchPicture(QStringLiteral("search_tags"), QStringLiteral("tag"), SearchType::tags);
}
TEST(Screens, SearchDialogColors) {
    searchPicture(QStringLiteral("search_colors"), QStringLiteral("colour"), SearchType::markers);
}

// The page "/search_screen" of a tab, with a typed text.
void searchPagePicture(const QString &name, const QString &text) {
    picture(name, [text](test::KitWindow &w) {
        World &data = world();
        test::FakeTimerSource timers;
        TimerSource::setInstance(&timers);
        search_ui::SearchDialogEnvironment env;
        env.search = data.search;
        env.users = data.users;
        env.tags = data.tags;
        env.markers = data.markers;
        env.projects = data.projects;
        auto *page = new search_ui::DesktopSearchDialog(
                std::make_shared<SearchCubit>(env.users, env.search, nullptr, nullptr), env, w.page, false, 1);
        // Neither a route nor a layout sizes the widget here, so it is stretched over the page by
        // hand.
        page->setGeometry(w.page->rect());
        page->show();
        test::pump(0);
        if (!text.isEmpty()) {
            QTest::keyClicks(page->field(), text);
            timers.advance(300);
            for (int i = 0; i < 10; ++i) {
                timers.advance(10);
                test::pump(5);
            }
            // Chosen after the typed text has had its turns. For "report", the tag with that word
            // in its name is "Report tag"; the other one begins with "Отчёт".
            page->cubit().selectType(SearchType::tags);
            test::pump(10);
        }
        TimerSource::setInstance(nullptr);
    });
}

TEST(Screens, SearchPageEmpty) { searchPagePicture(QStringLiteral("search_page_empty"), {}); }
TEST(Screens, SearchPageResults) { searchPagePicture(QStringLiteral("search_page_results"), QStringLiteral("report")); }

// Two modes in four looks give eight pictures. The mode is part of the file name, so creating and
// editing don't overwrite each other.
TEST(Screens, ColorEditor) {
    for (const bool edit : {false, true})
        picture(edit ? QStringLiteral("editor_color_edit") : QStringLiteral("editor_color_create"),
                [edit](test::KitWindow &w) {
                    // Left empty for creating and filled for editing; the cubit receives it as it
                    // is.
                    std::optional<MarkerElement> m;
                    if (edit) {
                        m = MarkerElement{};
                        m->uid = QStringLiteral("M");
                        // The language is asked for inside the function, because picture() sets it
                        // anew for each look. Read outside, it would be the same for all of them.
                        m->name = kit::language() == QStringLiteral("ru") ? QStringLiteral("Срочно")
                                                                          : QStringLiteral("Urgent");
                        m->backgroundColor = QStringLiteral("#EA3323");
                        m->foregroundColor = QStringLiteral("#FFFFFF");
                        m->isUppercased = true;
                    }
                    kit::showDesktopEntityForm(w.page, [m](QWidget *parent) -> QWidget * {
                        auto *d = new editors::DesktopColorDialog(
                                std::make_shared<AddColorCubit>(m, nullptr, nullptr, world().users), nullptr, parent);
                        // With no element there are no colours yet, so saving at once brings up
                        // the messages, and they are already there when the form is first laid
                        // out.
                        if (!m) d->save(); // the missing-colour lines
                        return d;
                    });
                });
}

TEST(Screens, TagEditor) {
    for (const bool edit : {false, true})
        picture(edit ? QStringLiteral("editor_tag_edit") : QStringLiteral("editor_tag_create"),
                [edit](test::KitWindow &w) {
                    std::optional<TagElement> tag;
                    if (edit)
                        tag = TagElement{"G", kit::language() == QStringLiteral("ru") ? "Дом" : "Home", false, 0,
                                         QStringLiteral("#4B77D1")};
                    kit::showDesktopEntityForm(w.page, [tag, edit](QWidget *parent) -> QWidget * {
                        auto cubit = std::make_shared<AddTagCubit>(edit ? TagsOptions::editTag : TagsOptions::addTag,
                                                                   std::nullopt, tag, nullptr);
                        // A new tag has no colour of its own, so one is put into the cubit before
                        // the dialog is built. When editing, the colour comes with the tag.
                        if (!edit) cubit->setColor(QStringLiteral("#78A65A"));
                        return new editors::DesktopTagDialog(cubit, nullptr, parent);
                    });
                });
}

TEST(Screens, ProjectEditor) {
    for (const bool edit : {false, true})
        picture(edit ? QStringLiteral("editor_project_edit") : QStringLiteral("editor_project_create"),
                [edit](test::KitWindow &w) {
                    const bool ru = kit::language() == QStringLiteral("ru");
                    std::optional<ProjectElement> p;
                    if (edit) {
                        p = ProjectElement{};
                        p->uid = QStringLiteral("P");
                        p->name = ru ? QStringLiteral("Запуск") : QStringLiteral("Launch");
                        p->emailCreator = kMe;
                        p->color = QStringLiteral("#2854C5");
                        p->favorite = true;
                        // The three people differ on purpose: an owner with only an address, Ann
                        // with a name and an address, and Eve with only an address. The list thus
                        // shows people with and without a name.
                        Persons owner, ann, eve;
                        owner.email = kMe;
                        owner.owner = 1;
                        ann.email = QStringLiteral("ann@example.com");
                        ann.name = ru ? QStringLiteral("Анна") : QStringLiteral("Ann");
                        eve.email = QStringLiteral("eve@example.com");
                        p->users = {owner, ann, eve};
                    }
                    kit::showDesktopEntityForm(w.page, [p, edit](QWidget *parent) -> QWidget * {
                        return new editors::DesktopProjectDialog(
                                std::make_shared<ProjectEditorCubit>(edit ? ProjectsOptions::editProject
                                                                          : ProjectsOptions::addProject,
                                                                     p, nullptr, world().users, nullptr),
                                nullptr, parent);
                    });
                });
}

TEST(Screens, TagsAndColors) {
    picture(QStringLiteral("tags_and_colors"), [](test::KitWindow &w) {
        // Uses the shared blocs, which finished loading in the world's constructor, so the lists
        // are there without a further wait for the database.
        auto *screen = new TagsAndColorsScreen(world().tags, world().markers, nullptr, w.page);
        screen->setGeometry(w.page->rect());
        screen->show();
        test::pump(10);
    });
    // Without tags and colours: the empty message near the top, on the page's background.
    picture(QStringLiteral("tags_and_colors_empty"), [](test::KitWindow &w) {
        auto *screen = new TagsAndColorsScreen(nullptr, nullptr, nullptr, w.page);
        screen->setGeometry(w.page->rect());
        screen->show();
        test::pump(10);
    });
}

} // namespace search_editor_screens_test
