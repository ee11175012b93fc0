// Given a new signed-in user on the loopback server, when I open Training and go through "Start
// with Velora" (typing first tasks, making the goals board with a goal, making a board from a
// template) and then make tasks from two categories of the Task Wizard, then after a sync the
// server holds those tasks, the boards and their cards.

#include "data/sync/sync_service_fixture.h"

#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "data/services/boards_service/boards_service_impl.h"
#include "data/services/card_properties_service/card_properties_service_impl.h"
#include "data/services/kanban_service/kanban_service_impl.h"
#include "data/services/markers_service/markers_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "data/services/training_service/training_service_impl.h"
#include "domain/bloc/add_task/add_task_bloc.h"
#include "domain/cubit/training/course_progress_cubit.h"
#include "platform/preferences/preferences_store.h"
#include "screens/home/app_scope.h"
#include "screens/support/kit_window.h"
#include "screens/training/training_frame.h"
#include "screens/training/training_navigator.h"
#include "screens/widgets/kit/retranslate.h"
#include "screens/widgets/overlays/custom_snack_bar.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QScrollBar>
#include "support/db_settle.h"

namespace vel::test {
namespace training_story {

template <class T>
std::shared_ptr<T> borrowed(T *p) {
    return std::shared_ptr<T>(p, [](T *) {});
}

class QuietTrainingPlanner final : public TaskNotificationPlanner {
public:
    QCoro::Task<> scheduleTaskNotifications() override { co_return; }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
};
class NoTrainingAchievements final : public AchievmentService {
public:
    void addValue(AchievmentType, qint64) override {}
};

class TrainingStory : public SyncStoryTest {
protected:
    void SetUp() override {
        SyncStoryTest::SetUp();
        auto users = borrowed<UserStorage>(&identity);
        tasks = std::make_shared<TasksServiceImpl>(db, *settings);
        properties = std::make_unique<TaskPropertiesServiceImpl>(db);
        addTask = std::make_unique<AddTaskBloc>(
                AddTaskBlocServices{achievements, *settings, *service, planner, *properties, *tasks, identity});
        scope.addTask = addTask.get();
        scope.settings = settings.get();
        AppScope::setCurrent(&scope);
        auto &l = locator();
        l.resetForTests();
        l.registerSingleton<PreferencesStore>(prefs);
        l.registerSingleton<UserStorage>(users);
        l.registerSingleton<SyncService>(borrowed<SyncService>(service.get()));
        l.registerSingleton<SettingsService>(borrowed<SettingsService>(settings.get()));
        l.registerSingleton<TasksService>(tasks);
        l.registerSingleton<BoardsService>(
                std::make_shared<BoardsServiceImpl>(std::make_shared<BoardsHelper>(users, db), db));
        l.registerSingleton<KanbanService>(
                std::make_shared<KanbanServiceImpl>(db, std::make_shared<KanbanHelper>(db), users));
        l.registerSingleton<ProjectsService>(
                std::make_shared<ProjectsServiceImpl>(db, std::make_shared<ProjectHelper>(db, nullptr, users)));
        l.registerSingleton<MarkersService>(
                std::make_shared<MarkersServiceImpl>(db, std::make_shared<MarkersHelper>(db, users)));
        l.registerSingleton<TrainingService>(std::make_shared<TrainingServiceImpl>(db));
        l.registerSingleton<CardPropertiesService>(std::make_shared<CardPropertiesServiceImpl>(db));
    }
    void TearDown() override {
        delete navigator;
        delete sidebar;
        kit::OverlaySnackbarManager::removeAll();
        for (int i = 0; i < 20; ++i) pump();
        locator().resetForTests();
        AppScope::setCurrent(nullptr);
        vel::test::closeAndIdle(*addTask);
        addTask.reset();
        SyncStoryTest::TearDown();
    }
    void settle(int rounds = 10) {
        for (int i = 0; i < rounds; ++i) {
            pump(5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    QPushButton *button(const QString &name) {
        for (auto *b : window.findChildren<QPushButton *>(name))
            if (b->isVisible()) return b;
        return nullptr;
    }
    void press(const QString &name) {
        QPushButton *b = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (b = button(name)) && b->isEnabled(); }, 5000)) << name.toStdString();
        b->click();
        settle();
    }
    int step() const { return int(prefs->getInt(EducationCubit::kMaxStepKey).value_or(0)); }
    qint64 rows(const char *sql) { return db.database().scalar(QString::fromLatin1(sql)).intOr(-1); }

    ScopedLanguage english{QStringLiteral("en")};
    QuietTrainingPlanner planner;
    NoTrainingAchievements achievements;
    std::shared_ptr<TasksServiceImpl> tasks;
    std::unique_ptr<TaskPropertiesServiceImpl> properties;
    std::unique_ptr<AddTaskBloc> addTask;
    AppScope scope;
    KitWindow window;
    training::DesktopTrainingSidebar *sidebar = nullptr;
    training::DesktopTrainingNavigator *navigator = nullptr;
};

TEST_F(TrainingStory, TheCourseAndTheWizardMakeTasksAndBoardsThatReachTheServer) {
    sidebar = new training::DesktopTrainingSidebar({}, window.page);
    sidebar->setGeometry(0, 0, 320, 720);
    navigator = new training::DesktopTrainingNavigator(sidebar, {}, window.page);
    sidebar->setOpener([this](const QString &route) { navigator->openSection(route); });
    navigator->setGeometry(320, 0, 960, 720);
    EXPECT_FALSE(navigator->opened()) << "nothing is built before the page shows";
    sidebar->show();
    navigator->show();
    settle();
    ASSERT_TRUE(navigator->opened());
    EXPECT_EQ(sidebar->current(), QStringLiteral("/education_screen"));
    EXPECT_EQ(navigator->navigator()->routeNames(), (QStringList{"/", "/education_screen"}));

    // Welcome, then the brain dump: two lines become tasks of today.
    press(QStringLiteral("TrainingMainButton"));
    ASSERT_TRUE(waitUntil([&] { return step() == 1; }));
    settle();
    training::TrainingInputField *input = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (input = window.findChild<training::TrainingInputField *>()); }));
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("Call the bank"));
    QTest::keyClick(input, Qt::Key_Return);
    settle();
    // The next line goes wherever the keyboard is: the new field keeps it.
    input = qobject_cast<training::TrainingInputField *>(QApplication::focusWidget());
    ASSERT_TRUE(input && input->isVisible());
    QTest::keyClicks(input, QStringLiteral("Pay the rent"));
    QTest::keyClick(input, Qt::Key_Return);
    settle();
    press(QStringLiteral("TrainingMainButton"));
    ASSERT_TRUE(waitUntil([&] { return rows("SELECT COUNT(*) FROM Tasks") == 2; }, 10000));
    press(QStringLiteral("TrainingSkipButton"));
    ASSERT_TRUE(waitUntil([&] { return step() == 2; }));

    // The goals board with one goal of the first area.
    press(QStringLiteral("TrainingMainButton"));
    ASSERT_TRUE(waitUntil([&] { return step() == 3 && rows("SELECT COUNT(*) FROM Stages") == 10; }, 10000));
    settle();
    press(QStringLiteral("TrainingChip"));
    press(QStringLiteral("TrainingMainButton"));
    ASSERT_TRUE(waitUntil([&] { return rows("SELECT COUNT(*) FROM Cards") == 1; }, 10000));
    press(QStringLiteral("TrainingSkipButton"));
    ASSERT_TRUE(waitUntil([&] { return step() == 4; }));
    press(QStringLiteral("TrainingMainButton"));
    ASSERT_TRUE(waitUntil([&] { return step() == 5; }));

    // A board from the first template.
    press(QStringLiteral("TrainingTemplateCard"));
    ASSERT_TRUE(waitUntil([&] { return rows("SELECT COUNT(*) FROM Boards") == 2; }, 10000));
    const qint64 cardsAfterTemplate = rows("SELECT COUNT(*) FROM Cards");
    EXPECT_GT(cardsAfterTemplate, 1);

    // The Task Wizard: two categories, two rows each.
    for (QAbstractButton *e : sidebar->entries())
        if (e->property("route").toString() == QLatin1String("/task_master_screen")) e->click();
    ASSERT_TRUE(waitUntil([&] { return navigator->currentRoute() == QLatin1String("/task_master_screen"); }));
    settle();
    EXPECT_EQ(navigator->navigator()->routeNames(), (QStringList{"/", "/task_master_screen"}));
    for (int category : {0, 4}) {
        QPushButton *card = nullptr;
        for (auto *c : window.findChildren<QPushButton *>(QStringLiteral("TaskMasterCategoryCard")))
            if (c->property("category").toInt() == category) card = c;
        ASSERT_TRUE(card);
        card->click();
        settle();
        QList<QAbstractButton *> names;
        ASSERT_TRUE(waitUntil([&] {
            names = window.findChildren<QAbstractButton *>(QStringLiteral("TaskMasterRow"));
            return names.size() > 2;
        }));
        names[0]->click();
        settle();
        names = window.findChildren<QAbstractButton *>(QStringLiteral("TaskMasterRow"));
        names[1]->click();
        settle();
        press(QStringLiteral("TaskMasterCreate"));
    }
    ASSERT_TRUE(waitUntil([&] { return rows("SELECT COUNT(*) FROM Tasks") == 6; }, 10000));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM Projects"), 2) << "one project per category";

    SyncRequest request;
    vel::test::waitFor(service->sync(request), 20000);
    EXPECT_EQ(server.count(kLogin, "tasks"), 6u);
    EXPECT_EQ(server.count(kLogin, "boards"), 2u);
    EXPECT_EQ(server.count(kLogin, "cards"), std::size_t(cardsAfterTemplate));
    EXPECT_EQ(server.count(kLogin, "prjs"), 2u);
}

// Given every step of the course open, when I make a template board, tap its message, go to
// the year calendar step and open the yearly calendar, then the board shows over the course, the
// demo year arrives with the year view stored, and the tab switches; a new interface language
// rebuilds the open section in it.
TEST_F(TrainingStory, TheTemplateBoardOpensTheYearCalendarFillsAndTheLanguageSwitches) {
    vel::test::waitFor(prefs->setInt(EducationCubit::kMaxStepKey, 9));
    int calendarTabs = 0;
    sidebar = new training::DesktopTrainingSidebar({}, window.page);
    sidebar->setGeometry(0, 0, 320, 720);
    navigator = new training::DesktopTrainingNavigator(sidebar, {[&] { ++calendarTabs; }}, window.page);
    sidebar->setOpener([this](const QString &route) { navigator->openSection(route); });
    navigator->setGeometry(320, 0, 960, 720);
    sidebar->show();
    navigator->show();
    settle();

    press(QStringLiteral("TrainingContentsRow5"));
    press(QStringLiteral("TrainingTemplateCard"));
    kit::CustomSnackBar *bar = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        bar = kit::CustomSnackBar::current(window.page);
        return bar && bar->message().startsWith(QStringLiteral("Board \""));
    }, 10000));
    EXPECT_TRUE(bar->message().endsWith(QStringLiteral("created. Tap to open it")));
    QTest::mouseClick(bar->box(), Qt::LeftButton);
    settle();
    EXPECT_EQ(navigator->navigator()->routeNames(), (QStringList{"/", "/education_screen", "/kanban_screen"}));
    navigator->navigator()->pop();
    settle();
    EXPECT_EQ(navigator->navigator()->routeNames(), (QStringList{"/", "/education_screen"}))
            << "closing the board returns to the course";

    press(QStringLiteral("TrainingContentsRow6"));
    press(QStringLiteral("TrainingCalendarButton"));
    ASSERT_TRUE(waitUntil([&] { return calendarTabs == 1; }, 15000));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM Tasks"), 20);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM Markers"), 5);
    const SettingValue view = settings->getParameter(SettingsArgument::currentCalendarType);
    ASSERT_TRUE(std::holds_alternative<qint64>(view));
    EXPECT_EQ(std::get<qint64>(view), 3) << "the year view";
    press(QStringLiteral("TrainingCalendarButton"));
    ASSERT_TRUE(waitUntil([&] { return calendarTabs == 2; }, 5000));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM Tasks"), 20) << "a second press creates nothing";

    kit::switchInterfaceLanguage(QStringLiteral("ru"));
    settle();
    EXPECT_EQ(sidebar->entries().first()->text(), QString::fromUtf8("Старт в Велора"));
    QPushButton *row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = button(QStringLiteral("TrainingContentsRow0"))); }));
    bool russian = false;
    for (auto *l : row->findChildren<QLabel *>()) russian = russian || l->text() == QString::fromUtf8("Приветствие");
    EXPECT_TRUE(russian) << "the open course speaks the new language";
    kit::switchInterfaceLanguage(QStringLiteral("en"));
    settle();
}

} // namespace training_story
} // namespace vel::test

namespace vel::test::training_story {


// An assignment to oneself or to an address that isn't one says so under the address and makes
// nothing; Cyrillic letters typed into the address are dropped from what is kept as from the
// field, so the address that shows is the one the task goes to.
TEST_F(TrainingStory, AnAssignmentToOneselfShowsItsErrorAndCyrillicLettersNeverReachTheAddress) {
    // The course resumes on the brain dump's last question.
    vel::test::waitFor(prefs->setInt(EducationCubit::kMaxStepKey, 1));
    vel::test::waitFor(prefs->setInt(QStringLiteral("education_step_third_substep_index"), 8));
    sidebar = new training::DesktopTrainingSidebar({}, window.page);
    sidebar->setGeometry(0, 0, 320, 720);
    navigator = new training::DesktopTrainingNavigator(sidebar, {}, window.page);
    sidebar->setOpener([this](const QString &route) { navigator->openSection(route); });
    navigator->setGeometry(320, 0, 960, 720);
    sidebar->show();
    navigator->show();
    settle();
    auto fields = [&] {
        QList<QLineEdit *> out;
        for (auto *form : window.findChildren<QWidget *>(QStringLiteral("TrainingAssigneeForm")))
            if (form->isVisible()) out << form->findChildren<QLineEdit *>();
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return fields().size() == 3; }));
    const QString me = identity.login.value_or(QString());
    fields()[0]->setFocus();
    QTest::keyClicks(fields()[0], me);
    QTest::keyClicks(fields()[2], QStringLiteral("Send the report"));
    settle();
    press(QStringLiteral("TrainingMainButton"));
    QLabel *error = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (error = window.findChild<QLabel *>(QStringLiteral("TrainingAssigneeError"))); }));
    EXPECT_EQ(error->text(), QStringLiteral("Please enter another email"));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM Tasks"), 0);

    QLineEdit *mail = fields()[0];
    mail->setFocus();
    mail->selectAll();
    QTest::keyClick(mail, Qt::Key_Backspace);
    QTest::keyClicks(mail, QStringLiteral("ann"));
    QKeyEvent cyrillic(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("ц")); // a Russian layout's key
    QApplication::sendEvent(mail, &cyrillic);
    QTest::keyClicks(mail, QStringLiteral("@x.ru"));
    settle();
    EXPECT_EQ(fields()[0]->text(), QStringLiteral("ann@x.ru"));
    press(QStringLiteral("TrainingMainButton"));
    ASSERT_TRUE(waitUntil([&] { return rows("SELECT COUNT(*) FROM Tasks") == 1; }, 10000));
    EXPECT_EQ(db.database().scalar(QStringLiteral("SELECT performerEmail FROM Tasks")).textOr(),
              QStringLiteral("ann@x.ru"));
}

} // namespace vel::test::training_story

namespace vel::test::training_story {

// The Training section beside its sidebar, opened on the course (at the brain dump's question
// `question` when given) or on another section's route.
void openTraining(KitWindow &window, training::DesktopTrainingSidebar *&sidebar,
                  training::DesktopTrainingNavigator *&navigator, PreferencesStore &prefs, int question,
                  int width = 960) {
    if (question >= 0) {
        vel::test::waitFor(prefs.setInt(EducationCubit::kMaxStepKey, 1));
        vel::test::waitFor(prefs.setInt(QStringLiteral("education_step_third_substep_index"), question));
    }
    sidebar = new training::DesktopTrainingSidebar({}, window.page);
    sidebar->setGeometry(0, 0, 320, 720);
    navigator = new training::DesktopTrainingNavigator(sidebar, {}, window.page);
    sidebar->setOpener([navigator](const QString &route) { navigator->openSection(route); });
    navigator->setGeometry(320, 0, width, 720);
    sidebar->show();
    navigator->show();
}

QAction *clearAction(QLineEdit *e) { return e->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction")); }

// The clear button the line edit shows for its action, while the field holds text.
QToolButton *clearButton(QLineEdit *e) {
    for (QWidget *w : e->findChildren<QWidget *>())
        if (auto *b = qobject_cast<QToolButton *>(w); b && b->defaultAction() == clearAction(e)) return b;
    return nullptr;
}
bool clearShown(QLineEdit *e) {
    QToolButton *b = clearButton(e);
    return b && b->isVisible() && b->isEnabled();
}

// An address shows its error once it is left or sent with Enter (and hides while it is typed
// again); Enter moves on to the name and the name's Enter to the assignment; each field's clear
// button empties it and the holder hears it, so the press is refused again.
TEST_F(TrainingStory, AnAddressLeftOrSentShowsItsErrorAndEachFieldClearsFromItsButton) {
    openTraining(window, sidebar, navigator, *prefs, 8);
    settle();
    QLineEdit *mail = nullptr, *name = nullptr, *task = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        mail = window.findChild<QLineEdit *>(QStringLiteral("TrainingAssigneeEmail"));
        name = window.findChild<QLineEdit *>(QStringLiteral("TrainingAssigneeName"));
        task = window.findChild<QLineEdit *>(QStringLiteral("TrainingAssigneeTask"));
        return mail && name && task && mail->isVisible();
    }));
    auto error = [&] {
        auto *l = window.findChild<QLabel *>(QStringLiteral("TrainingAssigneeError"));
        return l && l->isVisible() ? l->text() : QString();
    };
    mail->setFocus();
    QTest::keyClicks(mail, QStringLiteral("ann@"));
    EXPECT_EQ(error(), QString()) << "no error while the address is first typed";
    name->setFocus();
    settle();
    EXPECT_EQ(error(), QStringLiteral("Invalid email address. Please check the entered data")) << "left";
    mail->setFocus();
    QTest::keyClicks(mail, QStringLiteral("x"));
    EXPECT_EQ(error(), QString()) << "typing again hides it";
    mail->selectAll();
    QTest::keyClicks(mail, identity.login.value_or(QString()));
    QTest::keyClick(mail, Qt::Key_Return);
    settle();
    EXPECT_EQ(error(), QStringLiteral("Please enter another email")) << "sent with Enter";
    EXPECT_EQ(QApplication::focusWidget(), name);
    QTest::keyClicks(name, QStringLiteral("Ann"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), task);
    QTest::keyClicks(task, QStringLiteral("Send the report"));
    settle();
    QPushButton *create = button(QStringLiteral("TrainingMainButton"));
    ASSERT_TRUE(create);
    EXPECT_TRUE(create->isEnabled()) << "an address and an assignment enable the press";

    // The clear buttons: present only while a field holds text.
    for (QLineEdit *e : {mail, name, task}) {
        ASSERT_TRUE(clearAction(e)) << e->objectName().toStdString();
        EXPECT_TRUE(clearShown(e)) << e->objectName().toStdString();
    }
    clearButton(mail)->click();
    settle();
    EXPECT_EQ(mail->text(), QString());
    EXPECT_EQ(error(), QString());
    EXPECT_FALSE(create->isEnabled()) << "the holder heard the address go";
    clearButton(task)->click();
    clearButton(name)->click();
    settle();
    EXPECT_EQ(name->text(), QString());
    EXPECT_EQ(task->text(), QString());
    QTest::keyClicks(mail, QStringLiteral("bob@x.ru"));
    QTest::keyClicks(task, QStringLiteral("Call"));
    settle();
    press(QStringLiteral("TrainingMainButton"));
    ASSERT_TRUE(waitUntil([&] { return rows("SELECT COUNT(*) FROM Tasks") == 1; }, 10000));
    EXPECT_EQ(db.database().scalar(QStringLiteral("SELECT name FROM Tasks")).textOr(), QStringLiteral("Call"))
            << "what was cleared went nowhere";
}

// A question's field grows from one line to three as its lines come (then scrolls); Enter hands
// the text over, Shift+Enter starts a line, blank lines are dropped, a blank field hands nothing
// over, and leaving the field hands its text over too.
TEST_F(TrainingStory, TheQuestionFieldGrowsToThreeLinesAndHandsItsTextOverOnEnterOrWhenLeft) {
    openTraining(window, sidebar, navigator, *prefs, 0);
    settle();
    training::TrainingInputField *input = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (input = window.findChild<training::TrainingInputField *>()); }));
    auto lines = [&] {
        QStringList out;
        for (auto *row : window.findChildren<QWidget *>(QStringLiteral("TrainingDraftItem")))
            if (row->isVisible())
                if (auto *e = row->findChild<QPlainTextEdit *>()) out << e->toPlainText();
        return out;
    };
    input->setFocus();
    const int one = input->sizeHint().height();
    QTest::keyClick(input, Qt::Key_Return);
    settle();
    EXPECT_TRUE(lines().isEmpty()) << "a blank field hands nothing over";
    QTest::keyClicks(input, QStringLiteral("a"));
    QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(input, QStringLiteral("   "));
    QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(input, QStringLiteral("b"));
    const int three = input->sizeHint().height();
    EXPECT_GT(three, one);
    QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(input, QStringLiteral("c"));
    EXPECT_EQ(input->sizeHint().height(), three) << "no taller than three lines";
    QTest::keyClick(input, Qt::Key_Return);
    settle();
    EXPECT_EQ(lines(), (QStringList{"a", "b", "c"}));

    input = qobject_cast<training::TrainingInputField *>(QApplication::focusWidget());
    ASSERT_TRUE(input) << "the keyboard stays in the field";
    EXPECT_EQ(input->text(), QString());
    QTest::keyClicks(input, QStringLiteral("d"));
    input->clearFocus(); // a click outside the field
    settle();
    EXPECT_EQ(lines(), (QStringList{"d", "a", "b", "c"})) << "leaving the field hands its text over";

    // A template picked while a line is half typed: the line stays in the field.
    input = window.findChildren<training::TrainingInputField *>().last();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("Call the"));
    press(QStringLiteral("TrainingChip"));
    ASSERT_EQ(lines().size(), 5);
    input = window.findChildren<training::TrainingInputField *>().last();
    EXPECT_EQ(input->text(), QStringLiteral("Call the"));

    // A typed line edited in the list: a long one wraps to its lines; the edit is handed over
    // once when the editing ends, and a blank one removes the line.
    input->setText(QString());
    QPlainTextEdit *first = nullptr;
    for (auto *row : window.findChildren<QWidget *>(QStringLiteral("TrainingDraftItem")))
        if (row->isVisible() && !first) first = row->findChild<QPlainTextEdit *>();
    ASSERT_TRUE(first);
    const int oneLine = first->height();
    first->setFocus();
    settle();
    ASSERT_EQ(lines().size(), 5) << "an empty field hands nothing over when left";
    first->moveCursor(QTextCursor::End);
    QTest::keyClicks(first, QStringLiteral(" the bank about the card, then the insurance company about the claim for the car"
                                           " and the garage about the repair of the front door"));
    settle();
    EXPECT_GT(first->sizeHint().height(), oneLine) << "the line wraps instead of scrolling out of sight";
    QTest::keyClick(first, Qt::Key_Return);
    settle();
    EXPECT_EQ(lines().first(), lines().first().trimmed());
    EXPECT_TRUE(lines().first().endsWith(QStringLiteral("the repair of the front door")));
    EXPECT_EQ(lines().size(), 5) << "Enter never splits the line";
}

// The Task Wizard's picker at the narrowest window: every row's check box inside the list, long
// names wrapped rather than cut, the chips under the name, and a pick that leaves the list where
// it was.
TEST_F(TrainingStory, ThePickerKeepsEachRowsBoxInSightAndAPickLeavesTheListInPlace) {
    openTraining(window, sidebar, navigator, *prefs, -1, 480);
    settle();
    for (QAbstractButton *e : sidebar->entries())
        if (e->property("route").toString() == QLatin1String("/task_master_screen")) e->click();
    ASSERT_TRUE(waitUntil([&] { return navigator->currentRoute() == QLatin1String("/task_master_screen"); }));
    settle();
    QPushButton *card = nullptr;
    for (auto *c : window.findChildren<QPushButton *>(QStringLiteral("TaskMasterCategoryCard")))
        if (c->property("category").toInt() == 0) card = c;
    ASSERT_TRUE(card);
    card->click();
    settle(30);
    QList<QAbstractButton *> rowsShown;
    ASSERT_TRUE(waitUntil([&] {
        rowsShown = window.findChildren<QAbstractButton *>(QStringLiteral("TaskMasterRow"));
        return rowsShown.size() > 6;
    }));
    auto *scroll = window.findChild<QWidget *>(QStringLiteral("TaskMasterPicker"))->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    QWidget *viewport = scroll->viewport();
    int rowsHeight = 0;
    for (QAbstractButton *row : rowsShown) rowsHeight += row->height();
    EXPECT_LE(scroll->widget()->height(), std::max(rowsHeight, viewport->height()) + 1)
            << "no empty room under the last row";
    for (QAbstractButton *row : rowsShown) {
        auto *box = row->findChild<QWidget *>(QStringLiteral("TaskMasterCheck"));
        ASSERT_TRUE(box);
        const QRect inView(box->mapTo(viewport, QPoint(0, 0)), box->size());
        EXPECT_LE(inView.right(), viewport->width()) << row->accessibleName().toStdString();
        auto *name = row->findChild<QLabel *>(QStringLiteral("TaskMasterRowName"));
        EXPECT_GE(name->height(), name->heightForWidth(name->width())) << "the whole name shows";
    }
    // Pick a row in the middle of the scrolled list.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    settle();
    const int scrolled = scroll->verticalScrollBar()->value();
    QAbstractButton *picked = nullptr;
    for (QAbstractButton *row : rowsShown) {
        const QPoint at = row->mapTo(viewport, QPoint(0, 0));
        if (!picked && at.y() >= 0 && at.y() + row->height() < viewport->height()) picked = row;
    }
    ASSERT_TRUE(picked);
    const QPoint before = picked->mapTo(viewport, QPoint(0, 0));
    QTest::mouseClick(picked, Qt::LeftButton, {}, QPoint(20, 12));
    settle();
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(picked->mapTo(viewport, QPoint(0, 0)), before) << "the row just picked stays where it was";
    EXPECT_TRUE(picked->isChecked());
    auto *chips = picked->findChild<QWidget *>(QStringLiteral("TaskMasterChips"));
    ASSERT_TRUE(chips && chips->isVisible());
    auto *name = picked->findChild<QLabel *>(QStringLiteral("TaskMasterRowName"));
    EXPECT_EQ(chips->mapTo(picked, QPoint(0, 0)).x(), name->mapTo(picked, QPoint(0, 0)).x())
            << "the chips start under the name";
    EXPECT_GT(chips->mapTo(picked, QPoint(0, 0)).x(), 0);
}

} // namespace vel::test::training_story

namespace vel::test::training_story {

// The visible counter of the question shown ("Question 3/10").
QString questionCounter(KitWindow &window) {
    for (auto *l : window.findChildren<QLabel *>(QStringLiteral("TrainingAccentLabel")))
        if (l->isVisible()) return l->text();
    return {};
}

// Given the course reached its goals with a question saved in both question steps: the welcome's
// Next opens the brain dump at the question it was left on; the brain dump picked in the contents
// once passed opens at its first question; the goals, still the furthest step, keep theirs until
// the lesson before them is left with Next, which always opens them at the first area.
TEST_F(TrainingStory, OnlyAPassedQuestionStepOrTheLessonBeforeTheGoalsStartsItsQuestionsAgain) {
    const QString third = QStringLiteral("education_step_third_substep_index");
    const QString fifth = QStringLiteral("education_step_fifth_substep_index");
    vel::test::waitFor(prefs->setInt(EducationCubit::kMaxStepKey, 3));
    vel::test::waitFor(prefs->setInt(third, 4));
    vel::test::waitFor(prefs->setInt(fifth, 2));
    openTraining(window, sidebar, navigator, *prefs, -1);
    settle();
    auto saved = [&](const QString &key) { return prefs->getInt(key).value_or(-1); };
    ASSERT_TRUE(waitUntil([&] { return questionCounter(window) == QLatin1String("Question 3/10"); }, 10000))
            << questionCounter(window).toStdString();

    press(QStringLiteral("TrainingContentsRow0"));
    press(QStringLiteral("TrainingMainButton"));
    ASSERT_TRUE(waitUntil([&] { return questionCounter(window) == QLatin1String("Question 5/9"); }))
            << questionCounter(window).toStdString();
    EXPECT_EQ(saved(third), 4) << "moving on from the welcome keeps the brain dump's question";

    press(QStringLiteral("TrainingContentsRow2"));
    press(QStringLiteral("TrainingContentsRow1"));
    ASSERT_TRUE(waitUntil([&] { return questionCounter(window) == QLatin1String("Question 1/9"); }))
            << questionCounter(window).toStdString();
    EXPECT_EQ(saved(third), 0);

    press(QStringLiteral("TrainingContentsRow3"));
    ASSERT_TRUE(waitUntil([&] { return questionCounter(window) == QLatin1String("Question 3/10"); }, 10000))
            << "the furthest step keeps its question: " << questionCounter(window).toStdString();
    EXPECT_EQ(saved(fifth), 2);

    press(QStringLiteral("TrainingContentsRow2"));
    press(QStringLiteral("TrainingMainButton"));
    ASSERT_TRUE(waitUntil([&] { return questionCounter(window) == QLatin1String("Question 1/10"); }, 10000))
            << questionCounter(window).toStdString();
    EXPECT_EQ(saved(fifth), 0);
    EXPECT_EQ(saved(EducationCubit::kMaxStepKey), 3);
}

// A half-typed answer of the life strategy stays in its field while the question is drawn again
// (a preset picked, the strategy project found); the next question starts with an empty field.
TEST_F(TrainingStory, AHalfTypedStrategyAnswerStaysUntilTheNextQuestion) {
    vel::test::waitFor(prefs->setInt(LifeStrategyCubit::kMaxStepKey, 1));
    openTraining(window, sidebar, navigator, *prefs, -1);
    settle();
    for (QAbstractButton *e : sidebar->entries())
        if (e->property("route").toString() == QLatin1String("/life_strategy_screen")) e->click();
    ASSERT_TRUE(waitUntil([&] { return navigator->currentRoute() == QLatin1String("/life_strategy_screen"); }));
    settle();
    auto field = [&]() -> training::TrainingInputField * {
        const auto all = window.findChildren<training::TrainingInputField *>();
        return all.isEmpty() ? nullptr : all.last();
    };
    ASSERT_TRUE(waitUntil([&] { return field() && field()->isVisible(); }));
    EXPECT_EQ(questionCounter(window), QStringLiteral("Question 1 of 10"));
    field()->setFocus();
    QTest::keyClicks(field(), QStringLiteral("Travel more"));
    press(QStringLiteral("TrainingChip"));
    EXPECT_EQ(window.findChildren<QWidget *>(QStringLiteral("TrainingDraftItem")).size(), 1);
    EXPECT_EQ(field()->text(), QStringLiteral("Travel more")) << "a preset leaves the typed answer alone";
    QPushButton *next = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (next = button(QStringLiteral("TrainingMainButton"))) && next->isEnabled(); },
                          10000))
            << "the strategy project is known";
    EXPECT_EQ(field()->text(), QStringLiteral("Travel more"));
    next->click();
    settle();
    ASSERT_TRUE(waitUntil([&] { return questionCounter(window) == QLatin1String("Question 2 of 10"); }, 10000));
    ASSERT_TRUE(field());
    EXPECT_EQ(field()->text(), QString()) << "the next question starts empty";
    ASSERT_TRUE(waitUntil([&] { return rows("SELECT COUNT(*) FROM Tasks") == 1; }, 10000)) << "the preset's note";
}

// While a template's board is made its card turns a small circle and every other card waits;
// then the card shows its check and the others can be used again.
TEST_F(TrainingStory, WhileATemplateBoardIsMadeItsCardTurnsACircleAndTheOthersWait) {
    vel::test::waitFor(prefs->setInt(EducationCubit::kMaxStepKey, 9));
    openTraining(window, sidebar, navigator, *prefs, -1);
    settle();
    press(QStringLiteral("TrainingContentsRow5"));
    auto cards = [&] {
        QList<QPushButton *> out;
        for (auto *c : window.findChildren<QPushButton *>(QStringLiteral("TrainingTemplateCard")))
            if (c->isVisible()) out << c;
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return cards().size() == 8; }));
    // The sync that follows the new board answers late.
    server.failAfterHandling("ProcessAll", FakeSyncServer::Fault::Stall, 1, 1500);
    server.failAfterHandling("PutAll", FakeSyncServer::Fault::Stall, 1, 1500);
    const QString first = cards().first()->property("templateId").toString();
    cards().first()->click();
    auto cardOf = [&](const QString &id) -> QPushButton * {
        for (QPushButton *c : cards())
            if (c->property("templateId").toString() == id) return c;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] {
        QPushButton *c = cardOf(first);
        return c && c->findChild<QWidget *>(QStringLiteral("TrainingTemplateCreating"));
    }));
    for (QPushButton *c : cards()) EXPECT_FALSE(c->isEnabled()) << c->property("templateId").toString().toStdString();
    ASSERT_TRUE(waitUntil([&] {
        QPushButton *c = cardOf(first);
        return c && c->findChild<QWidget *>(QStringLiteral("TrainingTemplateCreated"));
    }, 15000));
    EXPECT_FALSE(cardOf(first)->isEnabled()) << "a made board is not made twice";
    for (QPushButton *c : cards()) {
        if (c != cardOf(first)) {
            EXPECT_TRUE(c->isEnabled()) << c->property("templateId").toString().toStdString();
        }
    }
}

} // namespace vel::test::training_story
