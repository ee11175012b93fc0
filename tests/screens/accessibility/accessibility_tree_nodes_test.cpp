// What a screen reader finds in the painted views: a node per task row, day cell, task bar and
// card, with its text, role and states, read through QAccessible on real widgets offscreen; and
// the nodes' actions doing what a click does.
#include "../../desktop_ui/task_list/task_list_fixture.h"
#include "../support/kit_window.h"
#include "domain/bloc/kanban/kanban_fixture.h"

#include "core/l10n/app_localizations.h"
#include "desktop_ui/pickers/desktop_pickers.h"
#include "desktop_ui/pickers/picker_kit.h"
#include "screens/calendar/calendar_month_view.h"
#include "screens/kanban/columns/kanban_card_list.h"
#include "screens/kanban/columns/kanban_column_widget.h"
#include "screens/kanban/columns/kanban_columns_view.h"
#include "screens/widgets/kit/post_frame.h"
#include "support/wait.h"

#include <QAccessible>
#include <QPushButton>
#include <QVBoxLayout>

using namespace vel;
using namespace vel::test;

namespace accessibility_tree_nodes_test {

QAccessibleInterface *ifaceOf(QObject *o) { return QAccessible::queryAccessibleInterface(o); }

// Every interface under root, depth first.
void walk(QAccessibleInterface *root, QList<QAccessibleInterface *> &out) {
    for (int i = 0, n = root->childCount(); i < n; ++i) {
        QAccessibleInterface *c = root->child(i);
        if (!c) continue;
        out << c;
        walk(c, out);
    }
}
QList<QAccessibleInterface *> nodes(QAccessibleInterface *root, QAccessible::Role role) {
    QList<QAccessibleInterface *> all, out;
    walk(root, all);
    for (auto *c : all)
        if (c->role() == role) out << c;
    return out;
}
QStringList names(const QList<QAccessibleInterface *> &list) {
    QStringList out;
    for (auto *c : list) out << c->text(QAccessible::Name);
    return out;
}
QAccessibleInterface *named(QAccessibleInterface *root, const QString &name,
                            std::optional<QAccessible::Role> role = std::nullopt) {
    QList<QAccessibleInterface *> all;
    walk(root, all);
    for (auto *c : all)
        if (c->text(QAccessible::Name) == name && (!role || c->role() == *role)) return c;
    return nullptr;
}
// Whether a node held before is gone now (let go of, or naming nothing shown).
bool gone(QAccessible::Id id) {
    QAccessibleInterface *i = QAccessible::accessibleInterface(id);
    return !i || !i->isValid();
}
void act(QAccessibleInterface *node, const QString &action = QAccessibleActionInterface::pressAction()) {
    ASSERT_TRUE(node);
    ASSERT_TRUE(node->actionInterface());
    ASSERT_TRUE(node->actionInterface()->actionNames().contains(action)) << node->text(QAccessible::Name).toStdString();
    node->actionInterface()->doAction(action);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

} // namespace accessibility_tree_nodes_test

using namespace accessibility_tree_nodes_test;

// A list: the section headers are headings, every task row an item named by the task, its
// status box a check box checked for a completed task and its chevron an expand button; the
// actions open, complete, expand and select as the clicks do.
TEST(AccessibilityTreeTaskList, EveryRowIsANodeWithItsStatusBoxAndChevronAndTheirActions) {
    ScopedLanguage en(QStringLiteral("en"));
    ListHarness h(makeState({{"A", "Buy milk", 0, kListMe, kListMe, 1},
                             {"B", "Write report", 0, kListMe, kListMe, 2, {{"B1", "Draft the outline"}}},
                             {"C", "Call the bank", 1, kListMe, kListMe, 3}},
                            {{"F", "Sign the contract", 0, kListBoss, kListMe, 1}}),
                  /*pressStatus*/ 1, /*canShow*/ 0);
    QAccessibleInterface *list = ifaceOf(h.view);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(nodes(list, QAccessible::Heading).size(), 2) << names(nodes(list, QAccessible::Heading)).join(", ").toStdString();
    EXPECT_EQ(names(nodes(list, QAccessible::ListItem)),
              (QStringList{"Sign the contract", "Buy milk", "Write report", "Call the bank"}));

    QAccessibleInterface *report = named(list, QStringLiteral("Write report"), QAccessible::ListItem);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->state().expandable);
    EXPECT_TRUE(report->state().collapsed);
    EXPECT_FALSE(report->rect().isEmpty());
    EXPECT_EQ(report->parent(), list);
    EXPECT_EQ(list->child(list->indexOfChild(report)), report);
    ASSERT_EQ(report->childCount(), 2);
    QAccessibleInterface *chevron = report->child(1);
    EXPECT_EQ(chevron->role(), QAccessible::Button);
    EXPECT_EQ(chevron->text(QAccessible::Name), QStringLiteral("Expand"));
    EXPECT_EQ(chevron->parent(), report);
    EXPECT_EQ(list->childAt(chevron->rect().center().x(), chevron->rect().center().y()), chevron);

    // The status boxes: checked for the completed task only.
    QAccessibleInterface *bank = named(list, QStringLiteral("Call the bank"), QAccessible::ListItem);
    QAccessibleInterface *milk = named(list, QStringLiteral("Buy milk"), QAccessible::ListItem);
    ASSERT_TRUE(bank && milk);
    EXPECT_EQ(milk->childCount(), 1) << "no chevron without sub-tasks";
    EXPECT_EQ(bank->child(0)->role(), QAccessible::CheckBox);
    EXPECT_TRUE(bank->child(0)->state().checked);
    EXPECT_EQ(bank->child(0)->text(QAccessible::Name), QStringLiteral("Completed"));
    EXPECT_FALSE(milk->child(0)->state().checked);

    // The chevron's press opens the sub-tasks: the sub-task gets its node, the row is expanded.
    act(chevron);
    EXPECT_EQ(h.holder.of<UnwrapTaskEvent>().size(), 1);
    EXPECT_TRUE(report->state().expanded);
    EXPECT_EQ(chevron->text(QAccessible::Name), QStringLiteral("Collapse"));
    EXPECT_TRUE(named(list, QStringLiteral("Draft the outline"), QAccessible::ListItem));

    // The status box's toggle completes the task (quick mode), as a click on it does.
    act(milk->child(0), QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(h.node("A")->element().status, 1);
    EXPECT_TRUE(milk->child(0)->state().checked);

    // The row's press opens the task; in a selection it selects the row instead.
    act(bank);
    EXPECT_EQ(h.opened, QStringList{"C"});
    h.view->startSelecting();
    act(bank);
    EXPECT_TRUE(bank->state().selected);
    EXPECT_EQ(h.opened, QStringList{"C"});

    // A task gone from the list leaves its node invalid, the others stay as they were.
    const QAccessible::Id bankId = QAccessible::uniqueId(bank);
    h.holder.setState(makeState({{"B", "Write report", 0, kListMe, kListMe, 2}}));
    QApplication::processEvents();
    EXPECT_TRUE(gone(bankId));
    EXPECT_TRUE(report->isValid());
    EXPECT_EQ(names(nodes(list, QAccessible::ListItem)), QStringList{"Write report"});
}

// A month page: 42 day cells named by their dates, today marked, the task bars inside the day
// they start on; a day's press opens it as a tap does.
TEST(AccessibilityTreeMonth, EveryDayIsACellHoldingTheTasksThatStartOnIt) {
    ScopedLanguage en(QStringLiteral("en"));
    KitWindow window;
    auto *v = new calendar::MonthView(window.page);
    v->setGeometry(0, 0, 900, 650);
    v->show();
    std::optional<QDateTime> opened;
    TaskElement dentist;
    dentist.uid = QStringLiteral("T1");
    dentist.name = QStringLiteral("Dentist");
    dentist.customerEmail = dentist.performerEmail = kListMe;
    dentist.canShow = true;
    dentist.termBegin = QDateTime(QDate(2024, 3, 7), QTime(10, 0), Qt::UTC);
    dentist.termEnd = QDateTime(QDate(2024, 3, 7), QTime(11, 0), Qt::UTC);
    calendar::MonthViewInputs in;
    in.today = QDate(2024, 3, 5);
    in.monthDate = QDateTime(QDate(2024, 3, 5), QTime(10, 0, 1), Qt::UTC);
    in.login = kListMe;
    in.tasks = {dentist};
    in.onDayTap = [&](QDateTime d) { opened = d; };
    v->setInputs(in);
    QApplication::processEvents();

    QAccessibleInterface *page = ifaceOf(v->page());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->text(QAccessible::Name), QStringLiteral("March 2024"));
    const auto days = nodes(page, QAccessible::Cell);
    ASSERT_EQ(days.size(), 42);
    EXPECT_EQ(days.first()->text(QAccessible::Name), QStringLiteral("Monday, 26 February 2024"));
    QAccessibleInterface *today = named(page, QStringLiteral("Tuesday, 5 March 2024"));
    ASSERT_TRUE(today);
    EXPECT_EQ(today->text(QAccessible::Description), QStringLiteral("Today"));
    QAccessibleInterface *seventh = named(page, QStringLiteral("Thursday, 7 March 2024"));
    ASSERT_TRUE(seventh);
    ASSERT_EQ(seventh->childCount(), 1);
    EXPECT_EQ(seventh->child(0)->text(QAccessible::Name), QStringLiteral("Dentist"));
    EXPECT_EQ(seventh->child(0)->role(), QAccessible::Button);
    EXPECT_TRUE(seventh->rect().contains(seventh->child(0)->rect().center()));
    EXPECT_EQ(today->childCount(), 0);

    act(seventh);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->date(), QDate(2024, 3, 7));

    // Another month: the old days' nodes go, the new page names its own.
    const QAccessible::Id seventhId = QAccessible::uniqueId(seventh);
    v->moveByMonths(1);
    QApplication::processEvents();
    EXPECT_TRUE(gone(seventhId));
    EXPECT_EQ(page->text(QAccessible::Name), QStringLiteral("April 2024"));
    EXPECT_TRUE(named(page, QStringLiteral("Monday, 1 April 2024"), QAccessible::Cell));
}

// The date picker's month: its arrows are buttons that turn the month, each day a cell whose
// press chooses it (the chosen day selected), days outside the bounds disabled; in Russian too.
TEST(AccessibilityTreeDatePicker, TheArrowsTurnTheMonthAndADayPressChoosesIt) {
    for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
        ScopedLanguage language(lang);
        KitWindow window;
        auto *anchor = new QPushButton(QStringLiteral("date"), window.page);
        anchor->setGeometry(500, 60, 80, 32);
        anchor->show();
        const QDateTime begin(QDate(2030, 5, 14), QTime(0, 0));
        auto result = pickers::showDatePickerDialog(anchor, begin, begin, false, false, anchor);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        pickers::MonthCalendar *calendar = nullptr;
        for (QWidget *w : window.findChildren<QWidget *>(QStringLiteral("MonthCalendar")))
            if (w->isVisible()) calendar = dynamic_cast<pickers::MonthCalendar *>(w);
        ASSERT_TRUE(calendar);
        QAccessibleInterface *grid = ifaceOf(calendar);
        const bool ru = lang == QLatin1String("ru");
        const QString title = grid->text(QAccessible::Name);
        EXPECT_EQ(title, pickers::monthTitle(QDate(2030, 5, 1)));
        QAccessibleInterface *next = named(grid, ru ? QStringLiteral("Следующий месяц") : QStringLiteral("Next month"),
                                           QAccessible::Button);
        ASSERT_TRUE(named(grid, ru ? QStringLiteral("Предыдущий месяц") : QStringLiteral("Previous month"),
                          QAccessible::Button));
        const auto cells = nodes(grid, QAccessible::Cell);
        EXPECT_EQ(cells.size(), 31);
        QAccessibleInterface *chosen = nullptr;
        for (auto *c : cells)
            if (c->state().selected) chosen = c;
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->text(QAccessible::Name), a11y::spokenDate(QDate(2030, 5, 14)));
        if (ru) {
            EXPECT_EQ(chosen->text(QAccessible::Name), QStringLiteral("вторник, 14 мая 2030"));
        }

        const QAccessible::Id chosenId = QAccessible::uniqueId(chosen);
        act(next);
        EXPECT_EQ(calendar->month(), QDate(2030, 6, 1));
        EXPECT_EQ(grid->text(QAccessible::Name), pickers::monthTitle(QDate(2030, 6, 1)));
        EXPECT_TRUE(gone(chosenId)) << "May's days are not shown any more";
        QAccessibleInterface *day = named(grid, a11y::spokenDate(QDate(2030, 6, 20)), QAccessible::Cell);
        ASSERT_TRUE(day);
        EXPECT_FALSE(day->state().selected);
        act(day);
        EXPECT_TRUE(day->state().selected);

        // A day before the picker's first day cannot be chosen.
        calendar->setBounds(QDate(2030, 6, 10), QDate(2030, 12, 31));
        QAccessibleInterface *early = named(grid, a11y::spokenDate(QDate(2030, 6, 3)), QAccessible::Cell);
        ASSERT_TRUE(early);
        EXPECT_TRUE(early->state().disabled);
        EXPECT_TRUE(early->actionInterface()->actionNames().isEmpty());
        EXPECT_FALSE(result.isReady());
    }
}

// A board: each column is a group named by its title with a heading, its list holds a node per
// card named by the card; a card's press opens it, its checklist indicator folds the list.
class AccessibilityTreeBoard : public KanbanFixture {
protected:
    void SetUp() override {
        KanbanFixture::SetUp();
        TimerSource::setInstance(&timers);
        board(QStringLiteral("B"));
        stage(QStringLiteral("S1"), QStringLiteral("B"), 0);
        stage(QStringLiteral("S2"), QStringLiteral("B"), 1);
    }
    void TearDown() override {
        delete window;
        window = nullptr;
        settleUi();
        TimerSource::setInstance(nullptr);
        KanbanFixture::TearDown();
    }
    static void settleUi() {
        for (int i = 0; i < 10; ++i) {
            pump(0);
            kit::flushPostFrameCallbacks();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    kanban_ui::KanbanColumnsView &show() {
        open(QStringLiteral("B"));
        window = new KitWindow(QSize(1280, 720));
        view = new kanban_ui::KanbanColumnsView(*bloc, window->page);
        kanban_ui::KanbanColumnsServices s;
        s.prefs = prefs.get();
        s.boards = boards.get();
        s.user = users.get();
        s.settings = &settings;
        view->setServices(s);
        view->setRole(BoardUserRole::owner);
        view->setCardOpener([this](const CardElement &c) { openedCards << c.uid; });
        auto *layout = new QVBoxLayout(window->page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        settleUi();
        return *view;
    }

    ScopedLanguage language{QStringLiteral("en")};
    FakeTimerSource timers;
    KitWindow *window = nullptr;
    kanban_ui::KanbanColumnsView *view = nullptr;
    QStringList openedCards;
};

TEST_F(AccessibilityTreeBoard, EveryColumnIsAGroupAndEveryCardANodeWhosePressOpensIt) {
    card(QStringLiteral("C1"), QStringLiteral("B"), QStringLiteral("S1"), 0);
    card(QStringLiteral("C2"), QStringLiteral("B"), QStringLiteral("S1"), 1);
    card(QStringLiteral("C3"), QStringLiteral("B"), QStringLiteral("S2"), 0);
    db().execute(QStringLiteral("UPDATE Cards SET checkList = ? WHERE uid = 'C3'"),
                 {QStringLiteral("1\nFirst step\n\n0\nSecond step\n")});
    show();
    QAccessibleInterface *strip = ifaceOf(view);
    ASSERT_TRUE(strip);
    QStringList columns;
    for (auto *c : nodes(strip, QAccessible::Grouping)) columns << c->text(QAccessible::Name);
    EXPECT_TRUE(columns.contains(QStringLiteral("Column S1")) && columns.contains(QStringLiteral("Column S2")))
            << columns.join(", ").toStdString();
    EXPECT_TRUE(named(strip, QStringLiteral("Column S1"), QAccessible::Heading));

    QAccessibleInterface *first = ifaceOf(view->cardList(QStringLiteral("S1")));
    EXPECT_EQ(first->role(), QAccessible::List);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("Column S1"));
    EXPECT_EQ(names(nodes(first, QAccessible::ListItem)), (QStringList{"Card C1", "Card C2"}));
    EXPECT_EQ(names(nodes(strip, QAccessible::ListItem)), (QStringList{"Card C1", "Card C2", "Card C3"}));

    QAccessibleInterface *c2 = named(first, QStringLiteral("Card C2"));
    ASSERT_TRUE(c2);
    EXPECT_TRUE(first->rect().contains(c2->rect().center()));
    act(c2);
    EXPECT_EQ(openedCards, QStringList{"C2"});

    // The checklist indicator: "1/2", folded, and its press opens the card's list.
    QAccessibleInterface *c3 = named(strip, QStringLiteral("Card C3"));
    ASSERT_TRUE(c3);
    ASSERT_EQ(c3->childCount(), 1);
    QAccessibleInterface *checklist = c3->child(0);
    EXPECT_EQ(checklist->text(QAccessible::Name), QStringLiteral("1/2"));
    EXPECT_TRUE(checklist->state().collapsed);
    act(checklist);
    EXPECT_TRUE(view->cardList(QStringLiteral("S2"))->checklistOpen(QStringLiteral("C3")));
    EXPECT_TRUE(checklist->state().expanded);
}
