// Given a task on a real database file, when I press a property button of its row and pick a
// value in the picker with the mouse and the keyboard, then the task holds that value.
#include "data/services/tasks/task_db_fixture.h"
#include "desktop_ui/pickers/inline_property_editor.h"
#include "domain/stream/app_events.h"
#include "domain/stream/event_buses.h"
#include "desktop_ui/widget/base/desktop_repeat_interval.h"
#include "desktop_ui/widget/base/desktop_time_field.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "core/l10n/app_localizations.h"
#include "screens/support/kit_window.h"
#include "support/wait.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::pickers;
using namespace vel::test;

namespace {

QString wallText(const QDateTime &v) { return v.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")); }

// The task changes the editor applies, written straight into the task row.
class RowWriter : public TaskPropertyWriter {
public:
    explicit RowWriter(TaskDb &db) : _db(db) {}
    QCoro::Task<bool> setTerm(QString uid, TermResult t) override {
        _db.exec(QStringLiteral("UPDATE Tasks SET termBegin = ?, termEnd = ? WHERE uid = ?"),
                 {wallText(t.termBegin), wallText(t.termEnd), uid});
        co_return true;
    }
    QCoro::Task<bool> setRepeat(QString uid, RepeatMap m) override {
        const RepeatInfo info = m.toRepeatInfo();
        for (auto it = info.begin(); it != info.end(); ++it)
            _db.exec(QStringLiteral("UPDATE Tasks SET %1 = ? WHERE uid = ?").arg(it.key()),
                     {it.value().value_or(0), uid});
        co_return true;
    }
    QCoro::Task<bool> setReminders(QString uid, NotifyDetails r) override {
        _db.exec(QStringLiteral("UPDATE Tasks SET notifyDetails = ? WHERE uid = ?"),
                 {TaskElement::getNotifyDetailsToString(r), uid});
        co_return true;
    }
    QCoro::Task<bool> setProject(QString uid, std::optional<ProjectElement> p) override {
        _db.exec(QStringLiteral("UPDATE Tasks SET projectUid = ? WHERE uid = ?"), {p ? p->uid : QString(), uid});
        co_return true;
    }
    QCoro::Task<bool> setTags(QString uid, QList<TagElement> tags) override {
        QStringList uids;
        for (const auto &t : tags) uids << t.uid;
        _db.exec(QStringLiteral("UPDATE Tasks SET tagUidsStr = ? WHERE uid = ?"), {uids.join(QLatin1Char(',')), uid});
        co_return true;
    }
    QCoro::Task<bool> setMarker(QString uid, std::optional<MarkerElement> m) override {
        _db.exec(QStringLiteral("UPDATE Tasks SET markerUid = ? WHERE uid = ?"), {m ? m->uid : QString(), uid});
        co_return true;
    }
    QCoro::Task<bool> setPerformer(QString uid, std::optional<Persons> p) override {
        _db.exec(QStringLiteral("UPDATE Tasks SET performerEmail = ? WHERE uid = ?"), {p ? p->email : kMe, uid});
        co_return true;
    }
    QCoro::Task<bool> reassign(TaskElement task, Persons person) override {
        handedOn << std::make_pair(task.uid, person.email);
        co_return true;
    }
    QList<std::pair<QString, QString>> handedOn; // (task uid, colleague) per hand-over

private:
    TaskDb &_db;
};

class PropertyPickerStory : public ::testing::Test {
protected:
    void SetUp() override {
        db.open();
        db.insert({TaskRow{.uid = "T1",
                           .name = "Prepare the report",
                           .begin = "05.03.2024 00:00:00",
                           .end = "05.03.2024 23:59:59"}});
        service = std::make_unique<TasksServiceImpl>(db.db, parts.settings);
        button = new QPushButton(QStringLiteral("…"), window.page);
        button->setGeometry(600, 200, 32, 32);
        button->show();
        sources.readTask = [this](QString uid) -> QCoro::Task<std::optional<TaskElement>> {
            auto job = service->getTaskByUid(uid, kMe);
            co_return co_await std::move(job);
        };
        sources.projects = []() -> QCoro::Task<QMap<int, QList<ProjectElement>>> {
            ProjectElement a{.uid = QStringLiteral("P1"),
                             .name = QStringLiteral("Alpha"),
                             .emailCreator = kMe,
                             .color = QStringLiteral("#3D8BFD")};
            ProjectElement b{.uid = QStringLiteral("P2"),
                             .name = QStringLiteral("Beta"),
                             .emailCreator = kMe,
                             .color = QStringLiteral("#F57C00")};
            co_return QMap<int, QList<ProjectElement>>{{1, {a, b}}};
        };
        sources.tags = []() -> QCoro::Task<QList<TagElement>> {
            TagElement t;
            t.uid = QStringLiteral("G1");
            t.name = QStringLiteral("Finance");
            TagElement u = t;
            u.uid = QStringLiteral("G2");
            u.name = QStringLiteral("Urgent");
            co_return QList<TagElement>{t, u};
        };
        sources.markers = []() -> QCoro::Task<QList<MarkerElement>> {
            MarkerElement m;
            m.uid = QStringLiteral("M1");
            m.name = QStringLiteral("Important");
            m.backgroundColor = QStringLiteral("#E53935");
            co_return QList<MarkerElement>{m};
        };
        sources.members = []() -> QCoro::Task<QList<Persons>> {
            co_return QList<Persons>{Persons{.uid = QStringLiteral("U2"), .name = QStringLiteral("Jan"), .email = kJan},
                                     Persons{.uid = QStringLiteral("U1"), .name = QStringLiteral("Me"), .email = kMe}};
        };
    }

    // Starts the edit; the picker is open when this returns.
    void start(DesktopTaskProperty property, const char *pickerName) {
        done = false;
        auto edit = [](PropertyPickerStory *self, DesktopTaskProperty p) -> QCoro::Task<> {
            auto job =
                    editDesktopTaskProperty(self->button, QStringLiteral("T1"), kMe, p, self->sources, &self->writer,
                                            self->listArgument);
            self->outcome = co_await std::move(job);
            self->done = true;
        };
        edit(this, property);
        ASSERT_TRUE(waitUntil([&] { return picker(pickerName) != nullptr; })) << pickerName;
    }
    QWidget *picker(const char *name) { return window.findChild<QWidget *>(QString::fromLatin1(name)); }
    template <class W>
    W *child(const char *name) {
        return window.findChild<W *>(QString::fromLatin1(name));
    }
    void click(QWidget *w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        pump();
    }
    void clickRow(const char *text) {
        auto *tree = child<QTreeWidget>("PickerList");
        ASSERT_NE(tree, nullptr);
        const auto items = tree->findItems(QString::fromLatin1(text), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(items.isEmpty()) << text;
        const QRect r = tree->visualItemRect(items.first());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        pump();
    }
    void finish() {
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    QString column(const char *name) {
        return db.db.database()
                .scalar(QStringLiteral("SELECT %1 FROM Tasks WHERE uid = 'T1'").arg(QString::fromLatin1(name)))
                .textOr();
    }

    FixedNow now;
    ScopedLanguage en{QStringLiteral("en")};
    TaskDb db;
    TaskServiceParts parts;
    std::unique_ptr<TasksServiceImpl> service;
    KitWindow window;
    QPushButton *button = nullptr;
    TaskPropertySources sources;
    RowWriter writer{db};
    std::shared_ptr<const TaskArgument> listArgument = std::make_shared<const TaskArgument>(TaskType::today);
    bool done = false;
    PropertyEditOutcome outcome = PropertyEditOutcome::failed;
};

} // namespace

TEST_F(PropertyPickerStory, APeriodPickedInTheCalendarIsStored) {
    start(DesktopTaskProperty::date, "TermPicker");
    click(child<QPushButton>("PeriodTab"));
    auto *calendar = child<MonthCalendar>("MonthCalendar");
    ASSERT_NE(calendar, nullptr);
    calendar->setMonth(QDate(2024, 3, 1));
    QTest::mouseClick(calendar, Qt::LeftButton, Qt::NoModifier, calendar->dayRect(QDate(2024, 3, 12)).center());
    // Half a period does not save: the old term would be lost.
    ASSERT_NE(picker("TermPicker"), nullptr);
    ASSERT_NE(child<QPushButton>("SaveButton"), nullptr);
    EXPECT_FALSE(child<QPushButton>("SaveButton")->isEnabled());
    QTest::mouseClick(calendar, Qt::LeftButton, Qt::NoModifier, calendar->dayRect(QDate(2024, 3, 8)).center());
    click(child<QPushButton>("SaveButton"));
    finish();
    EXPECT_EQ(outcome, PropertyEditOutcome::saved);
    EXPECT_EQ(column("termBegin"), QStringLiteral("08.03.2024 00:00:00"));
    EXPECT_EQ(column("termEnd"), QStringLiteral("12.03.2024 23:59:59"));
}

// The start time is typed into the quarter-hour field: the list opens on focus, a colon comes by
// itself, and once a start is set the end-time field shows below the month grid, inside the
// popover (which grows or scrolls; nothing covers the grid).
TEST_F(PropertyPickerStory, ATypedStartTimeIsStoredWithTheDay) {
    start(DesktopTaskProperty::date, "TermPicker");
    auto *field = child<kit::DesktopTimeField>("StartTimeField");
    ASSERT_NE(field, nullptr);
    QLineEdit *start = field->lineEdit();
    start->setFocus();
    pump();
    ASSERT_NE(field->optionsList(), nullptr) << "the quarter hours show on focus";
    EXPECT_EQ(field->optionsList()->options().size(), 96);
    QTest::keyClicks(start, QStringLiteral("1430"));
    EXPECT_EQ(start->text(), QStringLiteral("14:30"));
    QTest::keyClick(start, Qt::Key_Return);
    pump();
    auto *end = child<kit::DesktopTimeField>("EndTimeField");
    auto *calendar = child<MonthCalendar>("MonthCalendar");
    ASSERT_TRUE(end && calendar);
    ASSERT_TRUE(waitUntil([&] { return end->isVisible(); }));
    pump();
    const int calendarBottom = calendar->mapTo(&window, QPoint(0, calendar->height())).y();
    EXPECT_GE(end->mapTo(&window, QPoint(0, 0)).y(), calendarBottom) << "End time lies below the last week";
    EXPECT_GE(field->mapTo(&window, QPoint(0, 0)).y(), calendarBottom) << "the time field does not cover the grid";
    click(child<QPushButton>("SaveButton"));
    finish();
    EXPECT_EQ(column("termBegin"), QStringLiteral("05.03.2024 14:30:00"));
    EXPECT_EQ(column("termEnd"), QStringLiteral("05.03.2024 14:30:00"));
}

// Escape cancels: the day clicked in the calendar is not stored. A press outside the popover
// keeps it (the date picker saves on dismiss).
TEST_F(PropertyPickerStory, EscapeLeavesTheTermAsItWasAndAPressOutsideKeepsTheClickedDay) {
    auto clickDay = [&](int day) {
        auto *calendar = child<MonthCalendar>("MonthCalendar");
        ASSERT_NE(calendar, nullptr);
        calendar->setMonth(QDate(2024, 3, 1));
        QTest::mouseClick(calendar, Qt::LeftButton, Qt::NoModifier, calendar->dayRect(QDate(2024, 3, day)).center());
        pump();
    };
    start(DesktopTaskProperty::date, "TermPicker");
    clickDay(12);
    QTest::keyClick(picker("TermPicker"), Qt::Key_Escape);
    finish();
    EXPECT_EQ(outcome, PropertyEditOutcome::cancelled);
    EXPECT_EQ(column("termBegin"), QStringLiteral("05.03.2024 00:00:00"));

    start(DesktopTaskProperty::date, "TermPicker");
    clickDay(14);
    window.click(QPoint(20, 700));
    finish();
    EXPECT_EQ(outcome, PropertyEditOutcome::saved);
    EXPECT_EQ(column("termBegin"), QStringLiteral("14.03.2024 00:00:00"));
}

// Text typed over the date field that is not a date ("tomorrow", a day without its year, an
// impossible day) never erases the task's date: leaving the field puts the date back and says
// the text was not read, and the task keeps its day. Only an emptied field clears the date.
class DateFieldKeepsUnreadText : public PropertyPickerStory {
protected:
    void replaceDateText(const QString &text) {
        auto *field = child<QLineEdit>("DateField");
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->selectAll();
        if (text.isEmpty()) QTest::keyClick(field, Qt::Key_Backspace);
        else QTest::keyClicks(field, text);
        // Leaving the field, as a click on Save does.
        QTest::keyClick(field, Qt::Key_Tab);
        pump();
    }
};

TEST_F(DateFieldKeepsUnreadText, TextThatIsNotADateKeepsTheDateAndSaysSo) {
    for (const char *typed : {"tomorrow", "31.12", "32.13.2024"}) {
        SCOPED_TRACE(typed);
        start(DesktopTaskProperty::date, "TermPicker");
        replaceDateText(QString::fromLatin1(typed));
        EXPECT_EQ(child<QLineEdit>("DateField")->text(), QStringLiteral("05.03.2024"));
        auto *notice = child<QLabel>("DateFieldNotice");
        ASSERT_NE(notice, nullptr);
        // The mask takes no letters, so "tomorrow" never replaces the date in the first place.
        const bool letters = QString::fromLatin1(typed).front().isLetter();
        EXPECT_EQ(notice->isVisible(), !letters);
        EXPECT_EQ(notice->text(), QStringLiteral("Not a date: the date stays"));
        // Closed by a press outside (the picker keeps its draft), as Save would.
        window.click(QPoint(20, 700));
        finish();
        EXPECT_EQ(column("termBegin"), QStringLiteral("05.03.2024 00:00:00"));
        EXPECT_EQ(column("termEnd"), QStringLiteral("05.03.2024 23:59:59"));
    }
    // An emptied field is the one way to take the date away.
    start(DesktopTaskProperty::date, "TermPicker");
    replaceDateText(QString());
    EXPECT_FALSE(child<QLabel>("DateFieldNotice")->isVisible());
    click(child<QPushButton>("SaveButton"));
    finish();
    EXPECT_EQ(column("termBegin"), QStringLiteral("01.01.1900 00:00:00"));
}

TEST_F(PropertyPickerStory, NoDeadlineClearsTheTerm) {
    start(DesktopTaskProperty::date, "TermPicker");
    click(child<QPushButton>("NoDeadlineButton"));
    finish();
    EXPECT_EQ(column("termBegin"), QStringLiteral("01.01.1900 00:00:00"));
    EXPECT_EQ(column("termEnd"), QStringLiteral("01.01.9000 23:59:59"));
}

TEST_F(PropertyPickerStory, ARepeatChosenWithTheKeyboardIsStored) {
    start(DesktopTaskProperty::repeat, "RepeatPanel");
    auto *kind = child<QComboBox>("KindDropdown");
    ASSERT_NE(kind, nullptr);
    kind->setFocus();
    QTest::keyClick(kind, Qt::Key_Down); // "Every day"
    pump();
    // The panel is laid out again for its new content: Save stays below the kind selector.
    ASSERT_TRUE(waitUntil([&] { return child<kit::DesktopRepeatInterval>("RepeatInterval") != nullptr; }));
    pump();
    auto *interval = child<kit::DesktopRepeatInterval>("RepeatInterval");
    click(interval->increaseButton());
    EXPECT_EQ(interval->prefixText() + QLatin1Char(' ') + interval->field()->text() + QLatin1Char(' ') +
                      interval->unitText(),
              QStringLiteral("Repeat every 2 days"));
    pump();
    auto *save = child<QPushButton>("SaveButton");
    auto *rebuiltKind = child<QComboBox>("KindDropdown"); // the panel was built anew for the choice
    ASSERT_TRUE(save && rebuiltKind);
    EXPECT_GE(save->mapTo(&window, QPoint(0, 0)).y(),
              rebuiltKind->mapTo(&window, QPoint(0, rebuiltKind->height())).y());
    EXPECT_GE(interval->width(), interval->sizeHint().width()) << "the interval is not clipped";
    // The popover grew for its new content: with room in the window nothing scrolls.
    auto *scroll = child<QScrollArea>("PickerScroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_LE(save->mapTo(scroll->viewport(), QPoint(0, save->height())).y(), scroll->viewport()->height());
    click(save);
    finish();
    EXPECT_EQ(column("seriesType"), QStringLiteral("1"));
    EXPECT_EQ(column("seriesAfterCount"), QStringLiteral("2"));
}

TEST_F(PropertyPickerStory, ARepeatKindChosenFromTheOpenedListIsStored) {
    start(DesktopTaskProperty::repeat, "RepeatPanel");
    // The list opens on the window's overlay layer, as the program's other menus do.
    click(child<QComboBox>("KindDropdown"));
    auto *weekly = child<QWidget>("DropdownOption2");
    ASSERT_NE(weekly, nullptr);
    EXPECT_EQ(weekly->window(), &window);
    click(weekly);
    ASSERT_TRUE(waitUntil([&] { return child<kit::DesktopRepeatInterval>("RepeatInterval") != nullptr; }));
    EXPECT_EQ(child<QComboBox>("KindDropdown")->currentIndex(), 2);
    click(child<QPushButton>("SaveButton"));
    finish();
    EXPECT_EQ(column("seriesType"), QStringLiteral("2"));
}

TEST_F(PropertyPickerStory, AReminderTenMinutesAheadIsStoredAndADismissalChangesNothing) {
    start(DesktopTaskProperty::reminder, "ReminderPicker");
    // No reminders yet: the time picker is shown at once, ten minutes ahead.
    ASSERT_NE(child<QWidget>("ReminderTimePicker"), nullptr);
    click(child<QPushButton>("SaveButton"));
    ASSERT_TRUE(waitUntil([&] { return child<QPushButton>("AddReminderButton") != nullptr; }));
    click(child<QPushButton>("SaveButton"));
    finish();
    const NotifyDetails stored = TaskElement::getNotifyDetailsFromString(column("notifyDetails"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].date.toString(QStringLiteral("dd.MM.yyyy HH:mm")), QStringLiteral("05.03.2024 10:10"));

    start(DesktopTaskProperty::reminder, "ReminderPicker");
    click(child<QPushButton>("RemoveReminder0"));
    QTest::keyClick(picker("ReminderPicker"), Qt::Key_Escape);
    finish();
    EXPECT_EQ(outcome, PropertyEditOutcome::cancelled);
    EXPECT_EQ(TaskElement::getNotifyDetailsFromString(column("notifyDetails")).size(), 1);
}

TEST_F(PropertyPickerStory, ProjectTagMarkerAndPerformerClicksAreStored) {
    start(DesktopTaskProperty::project, "ProjectPicker");
    clickRow("Beta");
    finish();
    EXPECT_EQ(column("projectUid"), QStringLiteral("P2"));
    // Choosing the current project again removes it.
    start(DesktopTaskProperty::project, "ProjectPicker");
    clickRow("Beta");
    finish();
    EXPECT_EQ(column("projectUid"), QString());

    start(DesktopTaskProperty::tags, "TagPicker");
    clickRow("Urgent");
    click(child<QPushButton>("SaveButton"));
    finish();
    EXPECT_EQ(column("tagUidsStr"), QStringLiteral("G2"));

    start(DesktopTaskProperty::color, "MarkerPicker");
    clickRow("Important");
    finish();
    EXPECT_EQ(column("markerUid"), QStringLiteral("M1"));

    start(DesktopTaskProperty::performer, "AssignPicker");
    auto *tree = child<QTreeWidget>("PickerList");
    EXPECT_EQ(tree->topLevelItemCount(), 1); // the user is not offered to themselves
    clickRow("Jan");
    finish();
    EXPECT_EQ(column("performerEmail"), kJan);
}

// Open lists hear of a saved change twice: the changed task with the list it was edited in, then
// its uid; a dismissed picker announces nothing.
TEST_F(PropertyPickerStory, ASavedChangeIsAnnouncedWithTheChangedTaskThenItsUid) {
    QStringList heard;
    std::shared_ptr<const TaskArgument> heardArgument;
    auto sub = TasksEventBus::instance().listen([&](const TasksEventBus::EventPtr &e) {
        if (auto *p = dynamic_cast<const TaskPropertiesUpdatedEvent *>(e.get())) {
            heard << QStringLiteral("properties:") + (p->task ? p->task->projectUid : QString()) +
                             (p->isFromSync || p->attachmentsOnly ? QStringLiteral(":flag") : QString());
            heardArgument = p->argument;
        } else if (auto *u = dynamic_cast<const TaskUpdatedEvent *>(e.get())) {
            heard << QStringLiteral("updated:") + u->taskUid;
        }
    });
    start(DesktopTaskProperty::project, "ProjectPicker");
    clickRow("Beta");
    finish();
    ASSERT_TRUE(waitUntil([&] { return heard.size() >= 2; }));
    pump(5);
    EXPECT_EQ(heard, (QStringList{QStringLiteral("properties:P2"), QStringLiteral("updated:T1")}));
    EXPECT_EQ(heardArgument, listArgument);

    heard.clear();
    start(DesktopTaskProperty::reminder, "ReminderPicker");
    QTest::keyClick(picker("ReminderPicker"), Qt::Key_Escape);
    finish();
    pump(5);
    EXPECT_TRUE(heard.isEmpty()) << heard.join(", ").toStdString();
}

// A task that a colleague gave the user is handed on to another colleague, never rewritten; the
// user's own task gets the new performer.
TEST_F(PropertyPickerStory, APerformerWhoIsNotTheCreatorHandsTheTaskOn) {
    const QString boss = QStringLiteral("boss@x.ru");
    db.exec(QStringLiteral("UPDATE Tasks SET customerEmail = ? WHERE uid = 'T1'"), {boss});
    start(DesktopTaskProperty::performer, "AssignPicker");
    clickRow("Jan");
    finish();
    EXPECT_EQ(outcome, PropertyEditOutcome::saved);
    ASSERT_EQ(writer.handedOn.size(), 1);
    EXPECT_EQ(writer.handedOn[0], std::make_pair(QStringLiteral("T1"), kJan));
    EXPECT_EQ(column("performerEmail"), kMe);
    EXPECT_EQ(column("customerEmail"), boss);
}

// The search field of the project, tag and colour pickers: its magnifier is a part of the field,
// no button (a click on it is a click into the field), and the cross that shows
// once something is typed empties the search and brings the whole list back.
TEST_F(PropertyPickerStory, ThePickersSearchFieldTakesAClickOnItsMagnifierAndItsCrossClearsTheSearch) {
    const std::tuple<DesktopTaskProperty, const char *, const char *> cases[] = {
            {DesktopTaskProperty::project, "ProjectPicker", "Bet"},
            {DesktopTaskProperty::tags, "TagPicker", "Urg"},
            {DesktopTaskProperty::color, "MarkerPicker", "xyz"}};
    for (const auto &[property, name, typed] : cases) {
        start(property, name);
        auto *field = child<QLineEdit>("SearchField");
        auto *tree = child<QTreeWidget>("PickerList");
        ASSERT_TRUE(field && tree) << name;
        // The field's own buttons: the magnifier, and Qt's clear button (the cross).
        QWidget *glass = nullptr;
        QWidget *cross = nullptr;
        for (QToolButton *b : field->findChildren<QToolButton *>())
            if (b->defaultAction())
                (b->defaultAction()->objectName() == QLatin1String("_q_qlineeditclearaction") ? cross : glass) = b;
        ASSERT_TRUE(glass && cross) << name;
        auto listed = [tree] {
            int n = 0;
            for (QTreeWidgetItemIterator it(tree, QTreeWidgetItemIterator::NotHidden); *it; ++it) ++n;
            return n;
        };
        const int rows = listed();
        tree->setFocus();
        pump();
        const QPoint magnifier = glass->mapTo(&window, glass->rect().center());
        EXPECT_EQ(window.widgetAt(magnifier), field) << name << ": the magnifier takes the click as a button of its own";
        window.click(magnifier);
        EXPECT_TRUE(field->hasFocus()) << name << ": a click on the magnifier leaves the field without the cursor";
        QTest::keyClicks(field, QString::fromLatin1(typed));
        pump();
        EXPECT_NE(listed(), rows) << name << ": the search filters the list";
        ASSERT_TRUE(waitUntil([&] { return cross->isVisible(); })) << name;
        window.click(cross->mapTo(&window, cross->rect().center()));
        pump();
        EXPECT_EQ(field->text(), QString()) << name;
        EXPECT_EQ(listed(), rows) << name << ": the whole list is back";
        QTest::keyClick(picker(name), Qt::Key_Escape);
        finish();
    }
}

// A picker-heavy session, replayed for the sanitizers (the asan preset runs it too): every picker
// opened and left many times, by Escape, by a press outside and by its own buttons, with typing
// in the time and interval fields; then the window goes. Nothing is stored that was not saved.
TEST_F(PropertyPickerStory, ManyPickersOpenedAndLeftLeaveNothingBehind) {
    const std::pair<DesktopTaskProperty, const char *> pickers[] = {
            {DesktopTaskProperty::date, "TermPicker"},         {DesktopTaskProperty::repeat, "RepeatPanel"},
            {DesktopTaskProperty::reminder, "ReminderPicker"}, {DesktopTaskProperty::project, "ProjectPicker"},
            {DesktopTaskProperty::tags, "TagPicker"},          {DesktopTaskProperty::color, "MarkerPicker"},
            {DesktopTaskProperty::performer, "AssignPicker"}};
    for (int round = 0; round < 4; ++round) {
        for (const auto &[property, name] : pickers) {
            start(property, name);
            if (auto *field = child<kit::DesktopTimeField>("StartTimeField")) {
                field->lineEdit()->setFocus();
                pump();
                QTest::keyClicks(field->lineEdit(), QStringLiteral("93"));
                QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
            }
            if (auto *kind = child<QComboBox>("KindDropdown")) {
                kind->setFocus();
                QTest::keyClick(kind, Qt::Key_Down);
                pump();
                if (auto *interval = child<kit::DesktopRepeatInterval>("RepeatInterval")) {
                    interval->field()->setFocus();
                    QTest::keyClicks(interval->field(), QStringLiteral("7"));
                    pump();
                }
            }
            if (round % 2 == 0) QTest::keyClick(picker(name), Qt::Key_Escape);
            else window.click(QPoint(20, 700));
            finish();
            pump();
        }
    }
    EXPECT_EQ(column("termBegin"), QStringLiteral("05.03.2024 00:00:00"));
    EXPECT_EQ(column("notifyDetails"), QString());
}
