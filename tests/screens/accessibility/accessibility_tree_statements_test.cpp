// What the screens promise a screen reader, as one table: in each view, the node with this name
// and role, the states it shows and hides, the actions it offers or must not offer, and how many
// children it has; in English and Russian. Read through QAccessible on real widgets offscreen.
#include "../../desktop_ui/task_list/task_list_fixture.h"
#include "../support/kit_window.h"

#include "core/l10n/app_localizations.h"
#include "desktop_ui/menus/desktop_dropdown.h"
#include "desktop_ui/pickers/desktop_pickers.h"
#include "desktop_ui/shell/desktop_sidebar.h"
#include "desktop_ui/widget/base/desktop_task_status_picker.h"
#include "domain/bloc/account_settings/account_settings_bloc.h"
#include "screens/calendar/calendar_month_view.h"
#include "screens/feedback/feedback_bottom_sheet.h"
#include "screens/settings/account_sheets.h"
#include "screens/settings/settings_controls.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace vel;
using namespace vel::test;

namespace accessibility_tree_statements_test {

void walkTree(QAccessibleInterface *root, QList<QAccessibleInterface *> &out) {
    for (int i = 0, n = root->childCount(); i < n; ++i) {
        QAccessibleInterface *c = root->child(i);
        if (!c) continue;
        out << c;
        walkTree(c, out);
    }
}

QList<QAccessibleInterface *> matching(QAccessibleInterface *root, const QString &name, QAccessible::Role role) {
    QList<QAccessibleInterface *> all, out;
    walkTree(root, all);
    for (auto *c : all)
        if (c->role() == role && c->text(QAccessible::Name) == name) out << c;
    return out;
}

bool hasState(const QAccessible::State &state, const QString &flag) {
    static const QHash<QString, std::function<bool(const QAccessible::State &)>> flags = {
            {"checked", [](const QAccessible::State &s) { return bool(s.checked); }},
            {"checkable", [](const QAccessible::State &s) { return bool(s.checkable); }},
            {"selected", [](const QAccessible::State &s) { return bool(s.selected); }},
            {"disabled", [](const QAccessible::State &s) { return bool(s.disabled); }},
            {"expanded", [](const QAccessible::State &s) { return bool(s.expanded); }},
            {"collapsed", [](const QAccessible::State &s) { return bool(s.collapsed); }},
            {"invisible", [](const QAccessible::State &s) { return bool(s.invisible); }},
            {"modal", [](const QAccessible::State &s) { return bool(s.modal); }},
    };
    return flags.value(flag)(state);
}

// A view in its own window, in the language in force when it was built.
struct Shown {
    std::unique_ptr<KitWindow> window;
    std::shared_ptr<void> keep; // what the view needs alive
    QWidget *root = nullptr;    // where its nodes are looked for (the window when null)
};

TaskElement ownTask(int status, std::optional<RepeatInfo> repeat) {
    TaskElement t;
    t.uid = QStringLiteral("T1");
    t.name = QStringLiteral("Water the plants");
    t.status = status;
    t.customerEmail = t.performerEmail = kListMe;
    t.repeatInfo = std::move(repeat);
    return t;
}

Shown show(const QString &view) {
    Shown s;
    s.window = std::make_unique<KitWindow>();
    QWidget *page = s.window->page;
    auto place = [page](QWidget *w, QSize size = QSize(600, 500)) {
        w->setParent(page);
        w->setGeometry(QRect(QPoint(0, 0), size));
        w->show();
        return w;
    };
    if (view == QLatin1String("task list")) {
        auto list = std::make_shared<ListHarness>(
                makeState({{"A", "Buy milk", 0, kListMe, kListMe, 1},
                           {"B", "Write report", 0, kListMe, kListMe, 2, {{"B1", "Draft"}}},
                           {"C", "Call the bank", 1, kListMe, kListMe, 3}}));
        s.root = list->view;
        s.keep = list;
    } else if (view == QLatin1String("month")) {
        auto *v = new calendar::MonthView();
        place(v, QSize(900, 650));
        calendar::MonthViewInputs in;
        in.today = QDate(2024, 3, 5);
        in.monthDate = QDateTime(QDate(2024, 3, 5), QTime(10, 0, 1), Qt::UTC);
        in.login = kListMe;
        v->setInputs(in);
        s.root = v;
    } else if (view == QLatin1String("date picker")) {
        auto *anchor = place(new QPushButton(QStringLiteral("date")), QSize(80, 32));
        const QDateTime day(QDate(2030, 5, 14), QTime(0, 0));
        using Pick = decltype(pickers::showDatePickerDialog(anchor, day, day, false, false, anchor));
        s.keep = std::make_shared<Pick>(pickers::showDatePickerDialog(anchor, day, day, false, false, anchor));
    } else if (view == QLatin1String("status picker")) {
        // An own completed task whose repeat map says "isRepeated" without a series type.
        RepeatInfo repeat;
        repeat.insert(QStringLiteral("isRepeated"), 1);
        repeat.insert(QStringLiteral("seriesType"), 0);
        const TaskElement t = ownTask(1, repeat);
        place(new kit::DesktopTaskStatusPicker(kit::StatusRelation::my, 0, kit::repeatMapIsRepeated(t.repeatInfo),
                                               t.status));
    } else if (view == QLatin1String("status picker, series")) {
        RepeatInfo repeat;
        repeat.insert(QStringLiteral("seriesType"), 1);
        const TaskElement t = ownTask(0, repeat);
        place(new kit::DesktopTaskStatusPicker(kit::StatusRelation::my, 1, kit::repeatMapIsRepeated(t.repeatInfo),
                                               t.status));
    } else if (view == QLatin1String("picker dialog")) {
        kit::PropertyPickerOptions o;
        o.desktopTitle = kit::loc(QStringLiteral("settings_language_title"));
        o.shrinkWrap = true;
        auto body = [](QWidget *parent) -> QWidget * { return new QLabel(QStringLiteral("body"), parent); };
        using Opened = decltype(kit::showPropertyPickerModal(page, body, o));
        s.keep = std::make_shared<Opened>(kit::showPropertyPickerModal(page, body, o));
    } else if (view == QLatin1String("feedback sheet")) {
        place(new feedback::FeedbackBottomSheet({}, {}, {}), QSize(420, 520));
    } else if (view == QLatin1String("menu")) {
        auto rows = [](QWidget *parent, std::function<void(QVariant)> close) {
            kit::DesktopDropdownItem::Options o;
            o.label = QStringLiteral("Rename");
            o.onTap = [close] { close(QVariant()); };
            return std::vector<QWidget *>{new kit::DesktopDropdownItem(std::move(o), parent)};
        };
        using Opened = decltype(kit::DesktopDropdown::show(page, rows));
        s.keep = std::make_shared<Opened>(kit::DesktopDropdown::show(page, rows));
    } else if (view == QLatin1String("language options")) {
        place(new settings::SettingsChoicePicker(
                kit::loc(QStringLiteral("settings_language_title")), QString(),
                {new settings::SettingsChoiceOption(QStringLiteral("English"), QStringLiteral("English"), true, {}),
                 new settings::SettingsChoiceOption(QStringLiteral("Русский"), QStringLiteral("Russian"), false, {})}));
    } else if (view == QLatin1String("switches")) {
        auto *box = place(new QWidget());
        auto *column = new QVBoxLayout(box);
        auto *row = new QHBoxLayout();
        row->addWidget(new QLabel(kit::loc(QStringLiteral("qa_show_names")), box), 1);
        row->addWidget(new kit::BaseSwitch(true, {}, box));
        column->addLayout(row);
        column->addWidget(new settings::SettingsOptionTile(
                QStringLiteral("assets/icons/continuous_creating_tasks.svg"),
                kit::loc(QStringLiteral("settings_continuous_creation")),
                kit::loc(QStringLiteral("settings_continuous_creation_desc")), new kit::BaseSwitch(false), [] {}, box));
    } else if (view == QLatin1String("password sheet")) {
        auto account = std::make_shared<AccountSettingsBloc>(AccountSettingsBloc::Dependencies{});
        place(new settings::ChangePasswordBottomSheet(*account, nullptr), QSize(420, 500));
        s.keep = account;
    } else if (view == QLatin1String("folded panel") || view == QLatin1String("open panel")) {
        auto *inner = new QWidget();
        auto *col = new QVBoxLayout(inner);
        col->addWidget(new QPushButton(QStringLiteral("Inbox"), inner));
        auto *panel = new shell::DesktopCollapsibleSidebar(inner, 320);
        panel->setObjectName(QStringLiteral("CollapsiblePanel"));
        place(panel, QSize(320, 500));
        auto *toggle = place(new shell::DesktopSidebarToggleButton(), QSize(40, 40));
        toggle->move(400, 0);
        const bool folded = view == QLatin1String("folded panel");
        panel->setCollapsed(folded);
        static_cast<shell::DesktopSidebarToggleButton *>(toggle)->setCollapsed(folded);
    }
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    if (!s.root) s.root = s.window.get();
    return s;
}

struct Statement {
    const char *view;
    const char *lang;
    QString name;
    QAccessible::Role role;
    QStringList on = {};      // states the node shows
    QStringList off = {};     // states it must not show
    QStringList actions = {}; // actions it offers; "-press": an action it must not offer
    int children = -1;        // -1: any number
    bool absent = false;      // no such node at all
};

} // namespace accessibility_tree_statements_test

using namespace accessibility_tree_statements_test;

TEST(AccessibilityTreeStatements, EachScreenSaysWhatItsPartPromisesInBothLanguages) {
    using R = QAccessible::Role;
    const QString press = QAccessibleActionInterface::pressAction();
    const QString toggle = QAccessibleActionInterface::toggleAction();
    const std::vector<Statement> table = {
            // Task rows: a section heading, the row, its status box and chevron.
            {"task list", "en", "Buy milk", R::ListItem, {}, {"selected"}, {press}},
            {"task list", "en", "Write report", R::ListItem, {"collapsed"}, {"expanded"}},
            {"task list", "en", "Completed", R::CheckBox, {"checked"}, {}, {toggle}},
            {"task list", "en", "Expand", R::Button, {}, {}, {press}},
            {"task list", "ru", "Развернуть", R::Button, {}, {}, {press}},
            // The month: the page is named by its month, each day a cell; today says so.
            {"month", "en", "Tuesday, 5 March 2024", R::Cell, {}, {}, {press}},
            {"month", "ru", "вторник, 5 марта 2024", R::Cell, {}, {}, {press}},
            // The date picker's arrows and its chosen day.
            {"date picker", "en", "Next month", R::Button, {}, {}, {press}},
            // The picker is a dialog named by what it sets, over a layer that is only its pane.
            {"date picker", "en", "Date and time", R::Dialog},
            {"date picker", "en", "Date and time", R::Pane, {"modal"}},
            {"date picker", "ru", "Дата и время", R::Dialog},
            {"date picker", "ru", "Следующий месяц", R::Button, {}, {}, {press}},
            {"date picker", "en", "Tuesday, 14 May 2030", R::Cell, {"selected"}, {"disabled"}, {press}},
            // The status picker (27.142): rows are buttons, the current one selected; "isRepeated"
            // shows the note row disabled, without a press; a repeating series has no note row.
            {"status picker", "en", "Task status", R::List, {}, {}, {}, 6},
            {"status picker", "en", "Completed", R::Button, {"selected"}, {"disabled"}, {press}},
            {"status picker", "en", "Note", R::Button, {"disabled"}, {"selected"}, {"-press"}},
            {"status picker", "ru", "Заметка", R::Button, {"disabled"}, {}, {"-press"}},
            {"status picker", "en", "In progress", R::Button, {}, {"selected", "disabled"}, {press}},
            {"status picker, series", "en", "Task status", R::List, {}, {}, {}, 5},
            {"status picker, series", "en", "Note", R::Button, {}, {}, {}, -1, true},
            // A picker dialog's title is a heading (27.122), its close button named.
            {"picker dialog", "en", "Language", R::Heading},
            {"picker dialog", "ru", "Язык", R::Heading},
            {"picker dialog", "ru", "Закрыть", R::Button, {}, {}, {press}},
            // The layer the dialog stands on is the modal dialog node, named by its title.
            {"picker dialog", "en", "Language", R::Dialog, {"modal"}},
            {"picker dialog", "ru", "Язык", R::Dialog, {"modal"}},
            // The feedback stars say the mark each gives.
            {"feedback sheet", "en", "Rating 3 of 5", R::Button, {}, {}, {press}},
            {"feedback sheet", "ru", "Оценка 5 из 5", R::Button, {}, {}, {press}},
            // A menu's layer reads as the modal menu, its rows as its items.
            {"menu", "en", "Menu", R::PopupMenu, {"modal"}},
            {"menu", "en", "Rename", R::MenuItem},
            {"menu", "ru", "Меню", R::PopupMenu, {"modal"}},
            // The language options are an exclusive choice: radio buttons, the current one checked.
            {"language options", "en", "Language", R::Grouping, {}, {}, {}, 2},
            {"language options", "en", "English", R::RadioButton, {"checked", "checkable"}, {}, {press}},
            {"language options", "ru", "Русский", R::RadioButton, {"checkable"}, {"checked"}, {press}},
            // Switches (14.205, 32.103): a check box named by its row, in its state; a settings
            // tile with a switch is one check box.
            {"switches", "en", "Show property names", R::CheckBox, {"checked", "checkable"}, {}, {toggle}},
            {"switches", "ru", "Показывать названия свойств", R::CheckBox, {"checked"}, {}, {toggle}},
            {"switches", "en", "Continuous creation", R::CheckBox, {"checkable"}, {"checked"}, {toggle}},
            // The password sheet's status line is a live region (32.105).
            {"password sheet", "en", "We couldn’t load your account details. Reopen your account settings.",
             R::StatusBar},
            {"password sheet", "ru", "Не удалось загрузить данные аккаунта. Откройте настройки аккаунта заново.",
             R::StatusBar},
            {"password sheet", "en", "Show password", R::Button, {}, {}, {press}},
            {"password sheet", "ru", "Показать пароль", R::Button, {}, {}, {press}},
            // A folded side panel leaves the tree (27.101); the toggle is a disclosure.
            {"folded panel", "en", "Inbox", R::Button, {}, {}, {}, -1, true},
            {"folded panel", "en", "Show sidebar", R::Button, {"collapsed"}, {"expanded"}, {press}},
            {"folded panel", "ru", "Показать боковую панель", R::Button, {"collapsed"}, {}, {press}},
            {"open panel", "en", "Inbox", R::Button, {}, {"invisible"}, {press}},
            {"open panel", "en", "Hide sidebar", R::Button, {"expanded"}, {"collapsed"}, {press}},
    };
    QString shownView, shownLang;
    std::unique_ptr<ScopedLanguage> language;
    Shown shown;
    for (const Statement &st : table) {
        SCOPED_TRACE(std::string(st.view) + " [" + st.lang + "] " + st.name.toStdString());
        if (shownView != QLatin1String(st.view) || shownLang != QLatin1String(st.lang)) {
            shown = Shown();
            language.reset();
            language = std::make_unique<ScopedLanguage>(QString::fromLatin1(st.lang));
            shown = show(QString::fromLatin1(st.view));
            shownView = QString::fromLatin1(st.view);
            shownLang = QString::fromLatin1(st.lang);
        }
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(shown.root);
        ASSERT_TRUE(root);
        const auto found = matching(root, st.name, st.role);
        if (st.absent) {
            EXPECT_TRUE(found.isEmpty()) << "the node is in the tree";
            continue;
        }
        ASSERT_FALSE(found.isEmpty()) << "no such node";
        QAccessibleInterface *node = found.first();
        const QAccessible::State state = node->state();
        for (const QString &f : st.on) EXPECT_TRUE(hasState(state, f)) << "not " << f.toStdString();
        for (const QString &f : st.off) EXPECT_FALSE(hasState(state, f)) << f.toStdString();
        const QStringList offered = node->actionInterface() ? node->actionInterface()->actionNames() : QStringList();
        for (const QString &a : st.actions) {
            if (a.startsWith(QLatin1Char('-')))
                EXPECT_FALSE(offered.contains(a.mid(1))) << "offers " << a.toStdString();
            else
                EXPECT_TRUE(offered.contains(a))
                        << "no " << a.toStdString() << " in " << offered.join(',').toStdString();
        }
        if (st.children >= 0) {
            EXPECT_EQ(node->childCount(), st.children);
        }
    }
}

// The actions do what a click does: a switch's toggle and the row's, a radio choice's press; a
// switch takes space from the keyboard; a folded panel's controls take no focus.
TEST(AccessibilityTreeStatements, ASwitchsToggleAndAChoicesPressDoWhatTheirClickDoes) {
    ScopedLanguage en(QStringLiteral("en"));
    KitWindow window;
    auto *box = new QWidget(window.page);
    auto *column = new QVBoxLayout(box);
    auto *row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("Show description"), box), 1);
    QList<bool> asked;
    auto *sw = new kit::BaseSwitch(
            false, [&](bool v) { asked << v; }, box);
    row->addWidget(sw);
    column->addLayout(row);
    int chosen = 0;
    auto *option = new settings::SettingsChoiceOption(
            QStringLiteral("English"), QString(), false, [&] { ++chosen; }, box);
    column->addWidget(option);
    box->setGeometry(0, 0, 500, 300);
    box->show();
    QCoreApplication::processEvents();

    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(sw);
    ASSERT_TRUE(node && node->actionInterface());
    node->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(asked, QList<bool>{true});
    EXPECT_FALSE(node->state().checked) << "the owner decides the value";
    sw->setValue(true);
    EXPECT_TRUE(node->state().checked);
    sw->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sw, Qt::Key_Space);
    EXPECT_EQ(asked, (QList<bool>{true, false}));

    QAccessibleInterface *choice = QAccessible::queryAccessibleInterface(option);
    choice->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(chosen, 1);
    EXPECT_FALSE(choice->state().checked) << "the picker shows what it was given";

    // A folded panel: nothing in it takes the focus, and it has no nodes.
    auto *inner = new QWidget();
    auto *button = new QPushButton(QStringLiteral("Inbox"), inner);
    auto *panel = new shell::DesktopCollapsibleSidebar(inner, 320, window.page);
    panel->setGeometry(0, 320, 320, 300);
    panel->show();
    panel->setCollapsed(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(panel)->childCount(), 0);
    button->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(button->hasFocus());
    panel->setCollapsed(false);
    EXPECT_GT(QAccessible::queryAccessibleInterface(panel)->childCount(), 0);
}

// A screen reader that is on reads a control as soon as it is named, before a view marks it
// (the planner's resize handle is named, then made adjustable): the mark still tells, so the
// handle is a slider with its value and steps, not a plain filler.
TEST(AccessibilityTreeStatements, AMarkGivenAfterTheControlWasFirstReadStillTells) {
    KitWindow window;
    auto *handle = new QWidget(window.page);
    handle->setAccessibleName(QStringLiteral("Resize daily planner"));
    handle->show();
    ASSERT_NE(QAccessible::queryAccessibleInterface(handle), nullptr);
    int stepped = 0;
    kit::a11y::setAdjustable(handle, [&](int direction) { stepped += direction; });
    kit::a11y::setValue(handle, 300, 200, 500, 20);
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(handle);
    EXPECT_EQ(node->role(), QAccessible::Slider);
    ASSERT_NE(node->valueInterface(), nullptr);
    EXPECT_EQ(node->valueInterface()->currentValue().toDouble(), 300);
    node->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(stepped, 1);
}
