// The anchored selector, the status picker in it, and the repeat interval field, driven with
// real mouse and key events.
#include "core/l10n/app_localizations.h"
#include "core/theme/avatar_color.h"
#include "screens/home/app_scope.h"
#include "desktop_ui/modals/desktop_selector.h"
#include "desktop_ui/pickers/desktop_pickers.h"
#include "desktop_ui/pickers/inline_property_editor.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "data/services/projects_service/projects_service.h"
#include "desktop_ui/widget/base/desktop_repeat_interval.h"
#include "desktop_ui/widget/base/desktop_task_status_picker.h"
#include "screens/support/kit_window.h"
#include "support/fake_clock.h"
#include "support/wait.h"
#include "desktop_ui/widget/base/desktop_time_field.h"
#include "screens/widgets/custom/plain_buttons.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::kit;

namespace {
QPushButton *anchorAt(test::KitWindow &w, QRect r) {
    auto *b = new QPushButton(QStringLiteral("status"), w.page);
    b->setGeometry(r);
    b->show();
    return b;
}
BaseDesktopSelector *openSelector(test::KitWindow &w) { return w.layer->findChild<BaseDesktopSelector *>(); }
void spin() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}
} // namespace

TEST(DesktopSelector, OpensOnTheRoomySideAndClosesOnAPressBesideTheBubble) {
    test::KitWindow w;
    auto *anchor = anchorAt(w, QRect(100, 300, 200, 40));
    auto result = showBaseDesktopSelector(
            anchor,
            [](QWidget *) {
                auto *c = new QWidget();
                c->setFixedHeight(200);
                return c;
            },
            DesktopSelectorSide::left, false);
    auto *selector = openSelector(w);
    ASSERT_TRUE(selector);
    // 86 free on the left, 966 on the right: the bubble flips to the right, 6 from the anchor.
    EXPECT_EQ(selector->side(), DesktopSelectorSide::right);
    EXPECT_EQ(selector->result().child, QRectF(306, 220, 375, 200));
    w.click(selector->mapTo(&w, selector->content()->geometry().center()));
    EXPECT_FALSE(result.isCompleted());
    w.click(QPoint(1200, 700));
    ASSERT_TRUE(result.isCompleted());
    EXPECT_FALSE(result.value().isValid());
}

TEST(DesktopSelector, ABubbleBesideAControlStaysBetweenTheEdgesOfItsWindow) {
    test::KitWindow w;
    // A window inside the main window, its top 32 below the main window's, holding a control
    // near its top; the bubble (300 high) would be centred on it, well above the window.
    auto *inner = new QWidget(w.page);
    inner->setGeometry(120, 32, 1040, 500);
    inner->show();
    auto *anchor = new QPushButton(QStringLiteral("status"), inner);
    anchor->setGeometry(700, 20, 100, 24);
    anchor->show();
    const auto open = [&] {
        return showBaseDesktopSelector(
                anchor,
                [](QWidget *) {
                    auto *c = new QWidget();
                    c->setFixedHeight(300);
                    return c;
                },
                DesktopSelectorSide::left, false, 240);
    };
    struct Case {
        bool bounded;
        double top; // of the bubble, in the main window
    };
    for (const Case c : {Case{false, 8}, Case{true, 32 + 8}}) {
        inner->setProperty(BaseDesktopSelector::kWindowBoundsProperty, c.bounded);
        auto result = open();
        auto *selector = openSelector(w);
        ASSERT_TRUE(selector);
        EXPECT_EQ(selector->side(), DesktopSelectorSide::left) << "room enough on the left";
        const QRectF child = selector->result().child;
        EXPECT_EQ(child, QRectF(820 - 6 - 240, c.top, 240, 300)) << "bounded " << c.bounded;
        // The arrow still points at the control: its tip is level with the control's middle.
        EXPECT_TRUE(selector->result().shape.contains(QPointF(child.right() + 3, 32 + 20 + 12)));
        w.click(QPoint(40, 700));
        ASSERT_TRUE(result.isCompleted());
        spin();
    }
    // A window too short for the bubble: it gets the window's height, less the margins.
    inner->setGeometry(120, 32, 1040, 200);
    inner->setProperty(BaseDesktopSelector::kWindowBoundsProperty, true);
    auto result = open();
    ASSERT_TRUE(openSelector(w));
    EXPECT_EQ(openSelector(w)->result().child, QRectF(574, 40, 240, 184));
    w.click(QPoint(40, 700));
    ASSERT_TRUE(result.isCompleted());
}

TEST(DesktopSelector, GoesWhenItsAnchorGoes) {
    test::KitWindow w;
    auto *anchor = anchorAt(w, QRect(600, 650, 100, 40));
    auto result = showBaseDesktopSelector(
            anchor, [](QWidget *) { return new QWidget(); }, DesktopSelectorSide::bottom);
    ASSERT_TRUE(openSelector(w));
    delete anchor;
    spin();
    EXPECT_TRUE(result.isCompleted());
    EXPECT_EQ(w.navigator->routeNames(), QStringList{"/"});
}

TEST(DesktopTaskStatusPicker, AClickClosesWithTheCodeAndARepeatedTaskCannotBecomeANote) {
    test::KitWindow w;
    ScopedLanguage en(QStringLiteral("en"));
    auto *anchor = anchorAt(w, QRect(900, 200, 40, 40));
    DesktopTaskStatusPicker *picker = nullptr;
    auto result = showBaseDesktopSelector(
            anchor,
            [&](QWidget *) {
                picker = new DesktopTaskStatusPicker(StatusRelation::my, 0, true, 4);
                return picker;
            },
            DesktopSelectorSide::left, false, 240);
    ASSERT_TRUE(picker);
    QVector<int> codes;
    for (const auto &r : picker->rows()) codes << r.code;
    EXPECT_EQ(codes, (QVector<int>{0, 4, 6, 7, 1, 3}));
    EXPECT_EQ(openSelector(w)->result().child.width(), 240);
    const int note = 5;
    EXPECT_FALSE(picker->rows()[note].enabled);
    w.click(picker->mapTo(&w, picker->rowRect(note).center()));
    EXPECT_FALSE(result.isCompleted());
    w.click(picker->mapTo(&w, picker->rowRect(4).center())); // Completed
    ASSERT_TRUE(result.isCompleted());
    EXPECT_EQ(result.value().toInt(), 1);
}

TEST(RepeatIntervalModel, TypingAndSteppingPublishWholeNumbersInRangeOnce) {
    QList<int> published;
    RepeatIntervalModel m(3, 31, [&](int n) { published << n; });
    m.focusGained();
    m.input(QStringLiteral("5"));
    m.input(QStringLiteral("57"));
    EXPECT_EQ(m.text(), QStringLiteral("57")); // the typed text stays while typing
    m.input(QStringLiteral("573"));            // still the maximum: published once
    m.focusLost();
    EXPECT_EQ(m.text(), QStringLiteral("31"));
    EXPECT_EQ(published, (QList<int>{5, 31}));

    struct Case {
        const char *typed;
        int published;
    };
    const Case cases[] = {{"", 3}, {"0", 1}, {"123456789012345678901234567890", 31}, {"12", 12}};
    for (const auto &c : cases) {
        int last = -1;
        RepeatIntervalModel f(7, 31, [&](int n) { last = n; });
        f.focusGained();
        f.input(QStringLiteral("9"));
        f.update(9, 31, false, true);
        f.focusGained();
        f.update(3, 31, false, false);
        f.focusGained();
        f.input(QString::fromLatin1(c.typed));
        EXPECT_EQ(f.draft(), c.published) << c.typed;
        if (c.published != 3) {
            EXPECT_EQ(last, c.published) << c.typed;
        }
    }

    // A step while typing goes from the published draft; a parent rebuild while typing keeps the
    // text, a change of unit replaces it.
    RepeatIntervalModel s(4, 12, {});
    s.focusGained();
    s.input(QStringLiteral("9"));
    s.update(9, 12, false, true);
    EXPECT_EQ(s.text(), QStringLiteral("9"));
    s.step(+1);
    EXPECT_EQ(s.draft(), 10);
    s.update(2, 99, true, true);
    EXPECT_EQ(s.text(), QStringLiteral("2"));
}

// The prefix and the pill wrap onto two runs when the panel is too narrow for both: no text is
// clipped ("Повторять каждые [- 2 недели +]" in a 343-wide panel).
TEST(DesktopRepeatInterval, WrapsInsteadOfClipping) {
    ScopedLanguage ru(QStringLiteral("ru"));
    test::KitWindow w;
    auto *field = new DesktopRepeatInterval(
            2, 99, RepeatIntervalUnit::week, [](int) {}, w.page);
    field->move(16, 100);
    for (int width : {343, 600}) {
        field->resize(width, field->heightForWidth(width));
        field->show();
        QApplication::processEvents();
        QLabel *unit = nullptr;
        for (QLabel *l : field->findChildren<QLabel *>())
            if (l->text() == QStringLiteral("недели")) unit = l;
        ASSERT_NE(unit, nullptr);
        EXPECT_GE(unit->width(), unit->sizeHint().width()) << width;
        const QRect pill = field->increaseButton()->parentWidget()->geometry();
        EXPECT_LE(pill.right(), width) << width;
        EXPECT_EQ(field->heightForWidth(width) > pill.height(), width == 343) << "two runs only when narrow";
    }
}

TEST(DesktopRepeatInterval, TextsByNumberAndButtonsAtTheEnds) {
    ScopedLanguage ru(QStringLiteral("ru"));
    struct Case {
        RepeatIntervalUnit unit;
        int value;
        const char *prefix;
        const char *unitText;
    };
    const Case cases[] = {{RepeatIntervalUnit::day, 1, "Повторять каждый", "день"},
                          {RepeatIntervalUnit::week, 21, "Повторять каждую", "неделю"},
                          {RepeatIntervalUnit::week, 3, "Повторять каждые", "недели"},
                          {RepeatIntervalUnit::month, 5, "Повторять каждые", "месяцев"}};
    for (const auto &c : cases) {
        EXPECT_EQ(repeatIntervalPrefix(c.unit, c.value), QString::fromUtf8(c.prefix)) << c.value;
        EXPECT_EQ(repeatIntervalUnitText(c.unit, c.value), QString::fromUtf8(c.unitText)) << c.value;
    }

    test::KitWindow w;
    QList<int> published;
    auto *field = new DesktopRepeatInterval(
            1, 31, RepeatIntervalUnit::day, [&](int n) { published << n; }, w.page);
    field->move(100, 100);
    field->show();
    EXPECT_FALSE(field->decreaseButton()->isEnabled());
    QTest::mouseClick(field->increaseButton(), Qt::LeftButton);
    EXPECT_EQ(published, QList<int>{2});
    field->setValues(31, 31, RepeatIntervalUnit::day);
    EXPECT_FALSE(field->increaseButton()->isEnabled());
    // Typing with the keyboard: "0" publishes 1 and the field shows it once it loses focus.
    field->field()->setFocus();
    QTest::keyClick(field->field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field->field(), QStringLiteral("0"));
    EXPECT_EQ(published.last(), 1);
    QTest::keyClick(field->field(), Qt::Key_Return);
    EXPECT_EQ(field->field()->text(), QStringLiteral("1"));
}

// The reminder popover shows its whole content: with no reminders it opens on the time picker
// (ten minutes ahead), Save of that picker adds the reminder and shows the list, and "Add"
// opens the time picker again, each at its full height inside the bubble.
TEST(ReminderPopover, OpensOnTheTimePickerAndAddShowsItAgainAtFullHeight) {
    ScopedLanguage en(QStringLiteral("en"));
    test::KitWindow w;
    auto *anchor = anchorAt(w, QRect(500, 60, 32, 32));
    auto result = pickers::showReminderPicker(anchor, NotifyDetails{}, anchor, DesktopSelectorSide::bottom);
    spin();
    auto *selector = openSelector(w);
    ASSERT_TRUE(selector);
    auto shownInBubble = [&](const char *name) -> QWidget * {
        auto *c = selector->findChild<QWidget *>(QLatin1String(name));
        if (!c || !c->isVisible()) return nullptr;
        const QRect r(c->mapTo(selector, QPoint(0, 0)), c->size());
        const QRect bubble = selector->result().child.translated(-selector->geometry().topLeft()).toAlignedRect();
        return bubble.adjusted(-1, -1, 1, 1).contains(r) && r.height() > 20 ? c : nullptr;
    };
    ASSERT_TRUE(shownInBubble("ReminderTimePicker"));
    EXPECT_GT(selector->result().child.height(), 300) << "the time picker at its full height";
    EXPECT_TRUE(shownInBubble("MonthCalendar"));
    auto *save = qobject_cast<QPushButton *>(shownInBubble("SaveButton"));
    ASSERT_TRUE(save);
    QTest::mouseClick(save, Qt::LeftButton);
    spin();
    // Back on the list with the new reminder; the list's own buttons are reachable.
    ASSERT_TRUE(shownInBubble("ReminderRow0"));
    auto *add = qobject_cast<QPushButton *>(shownInBubble("AddReminderButton"));
    ASSERT_TRUE(add);
    EXPECT_TRUE(shownInBubble("SaveButton"));
    QTest::mouseClick(add, Qt::LeftButton);
    spin();
    ASSERT_TRUE(shownInBubble("ReminderTimePicker")) << "Add opens the time picker inside the popover";
    EXPECT_GT(selector->result().child.height(), 300);
    EXPECT_TRUE(shownInBubble("MonthCalendar"));
    EXPECT_FALSE(result.isReady());
}

// A time typed into the reminder's time field, without Enter, is what Save stores: Save is on
// while a whole time is typed, and its click commits the typed time first.
TEST(ReminderTypedTime, SaveTakesTheTypedTimeWithoutEnter) {
    ScopedLanguage en(QStringLiteral("en"));
    test::FakeClock clock(QDateTime(QDate(2025, 3, 7), QTime(10, 0), Qt::LocalTime));
    Clock::setInstance(&clock);
    test::KitWindow w;
    auto *anchor = anchorAt(w, QRect(500, 60, 32, 32));
    auto result = pickers::showReminderPicker(anchor, NotifyDetails{}, anchor, DesktopSelectorSide::bottom);
    spin();
    auto *selector = openSelector(w);
    ASSERT_TRUE(selector);
    auto *field = selector->findChild<kit::DesktopTimeField *>(QStringLiteral("StartTimeField"));
    auto *save = selector->findChild<QPushButton *>(QStringLiteral("SaveButton"));
    ASSERT_TRUE(field && save);
    field->lineEdit()->setFocus();
    spin(); // the field selects its text once it has the focus
    ASSERT_TRUE(field->lineEdit()->hasSelectedText());
    QTest::keyClicks(field->lineEdit(), QStringLiteral("14:45"));
    spin();
    ASSERT_EQ(field->lineEdit()->text(), QStringLiteral("14:45"));
    EXPECT_TRUE(save->isEnabled()) << "a whole typed time";
    QTest::mouseClick(save, Qt::LeftButton);
    spin();
    QPushButton *row = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        row = selector->findChild<QPushButton *>(QStringLiteral("ReminderRow0"));
        return row && row->isVisible();
    }));
    EXPECT_EQ(row->text(), QStringLiteral("Today, 14:45"));
    w.navigator->pop();
    spin();
    Clock::setInstance(nullptr);
}

// As a user does it: a click into the time field, the time typed, one click on Save. The list
// under the field has nothing to offer once the whole time is typed, so it does not lie over
// Save and take that click.
TEST(ReminderTypedTime, TheFirstClickOnSaveStoresATimeTypedAfterAClickInTheField) {
    ScopedLanguage en(QStringLiteral("en"));
    test::FakeClock clock(QDateTime(QDate(2025, 3, 7), QTime(10, 0), Qt::LocalTime));
    Clock::setInstance(&clock);
    // Room below the field: its list opens downwards, over Save.
    test::KitWindow w(QSize(1280, 1000));
    auto *anchor = anchorAt(w, QRect(500, 60, 32, 32));
    auto result = pickers::showReminderPicker(anchor, NotifyDetails{}, anchor, DesktopSelectorSide::bottom);
    spin();
    auto *selector = openSelector(w);
    ASSERT_TRUE(selector);
    auto *field = selector->findChild<kit::DesktopTimeField *>(QStringLiteral("StartTimeField"));
    auto *save = selector->findChild<QPushButton *>(QStringLiteral("SaveButton"));
    ASSERT_TRUE(field && save);
    const auto centreOf = [&](QWidget *widget) { return widget->mapTo(&w, widget->rect().center()); };
    w.click(centreOf(field->lineEdit()));
    spin();
    ASSERT_TRUE(field->lineEdit()->hasFocus());
    ASSERT_TRUE(field->optionsList() && field->optionsList()->isVisible()) << "the quarter hours show";
    ASSERT_FALSE(field->opensUp());
    QTest::keyClicks(w.focusWidget(), QStringLiteral("1445"));
    spin();
    ASSERT_EQ(field->lineEdit()->text(), QStringLiteral("14:45"));
    EXPECT_FALSE(field->optionsList() && field->optionsList()->isVisible()) << "only the typed time is left to offer";
    EXPECT_EQ(w.widgetAt(centreOf(save)), save) << "nothing lies over Save";
    w.click(centreOf(save));
    spin();
    QPushButton *row = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        row = selector->findChild<QPushButton *>(QStringLiteral("ReminderRow0"));
        return row && row->isVisible();
    })) << "the first click stored the typed time";
    EXPECT_EQ(row->text(), QStringLiteral("Today, 14:45"));
    w.navigator->pop();
    spin();
    Clock::setInstance(nullptr);
}

// The repeat kind's menu marks the current kind with a check (and only it); a choice from the
// menu goes into the draft and to the opener.
TEST(RepeatPanel, TheKindMenuChecksTheCurrentKindAndTakesAChoice) {
    ScopedLanguage en(QStringLiteral("en"));
    test::KitWindow w;
    pickers::RepeatMap week;
    for (const auto &[k, v] : std::vector<std::pair<const char *, int>>{{"seriesType", 2},
                                                                         {"seriesWeekCount", 1},
                                                                         {"seriesWeekMon", 1},
                                                                         {"seriesWeekTue", 0},
                                                                         {"seriesWeekWed", 0},
                                                                         {"seriesWeekThu", 0},
                                                                         {"seriesWeekFri", 0},
                                                                         {"seriesWeekSat", 0},
                                                                         {"seriesWeekSun", 0}})
        week.set(QString::fromLatin1(k), v);
    std::optional<pickers::RepeatMap> changed;
    auto *panel = new pickers::RepeatPanel(week, [&](pickers::RepeatMap m) { changed = m; }, false, w.page);
    panel->resize(360, 400);
    panel->show();
    spin();
    auto *kind = panel->findChild<QComboBox *>(QStringLiteral("KindDropdown"));
    ASSERT_TRUE(kind);
    kind->showPopup();
    spin();
    QWidget *rows[5] = {};
    for (int i = 0; i < 5; ++i) {
        rows[i] = w.findChild<QWidget *>(QStringLiteral("DropdownOption%1").arg(i));
        ASSERT_TRUE(rows[i]) << i;
        EXPECT_EQ(rows[i]->findChild<QWidget *>(QStringLiteral("DropdownCheck")) != nullptr, i == 2) << i;
    }
    QTest::mouseClick(rows[1], Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return changed.has_value(); }));
    EXPECT_EQ(changed->intValue(QStringLiteral("seriesType")), 1);
}

// The typed-date field fills the "dd.MM.yyyy" mask from digits, keeps "_" for the missing ones
// and refuses what cannot become a date of 2023..2050.
TEST(MaskedDateEdit, DigitsFillTheMask) {
    const struct {
        const char *keys;
        const char *text;
    } cases[] = {
            {"1", "1_.__.____"},
            {"15", "15.__.____"},
            {"15042025", "15.04.2025"},
            {"15.04.2025", "15.04.2025"},
            {"15abc", "15.__.____"},
            {"4", "__.__.____"}, // no day starts with 4
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        test::KitWindow w;
        auto *field = new pickers::MaskedDateEdit(QString(), w.page);
        QStringList edited;
        QObject::connect(field, &QLineEdit::textEdited, field, [&] { edited << field->text(); });
        field->show();
        field->setFocus();
        QTest::keyClicks(field, QString::fromLatin1(c.keys));
        const QString want = QString::fromLatin1(c.text);
        EXPECT_EQ(field->text(), want == QStringLiteral("__.__.____") ? QString() : want);
        if (!edited.isEmpty()) {
            EXPECT_EQ(edited.last(), field->text()) << "later receivers see the masked text";
        }
    }
    // Backspace takes the last digit back out of its slot; the last one empties the field.
    test::KitWindow w;
    auto *field = new pickers::MaskedDateEdit(QString(), w.page);
    field->show();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("15"));
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("1_.__.____"));
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QString());
}

// The month grid takes in the dates it shows: a chosen day or range end outside 2023..2050 widens
// the span to its year (and the next one after the end), the grid turns to the chosen month only
// when the choice changes, and paging stops at the span's first and last months.
TEST(MonthCalendar, SpanFollowsTheChoiceAndPagingStaysInIt) {
    const struct {
        std::optional<QDate> day, start, end;
        QDate first, last, shown;
    } cases[] = {
            {QDate(2021, 5, 10), {}, {}, QDate(2021, 1, 1), QDate(2050, 12, 31), QDate(2021, 5, 1)},
            {{}, QDate(2060, 2, 3), QDate(2060, 3, 1), QDate(2023, 1, 1), QDate(2061, 12, 31), QDate(2060, 3, 1)},
            {{}, QDate(2025, 6, 2), {}, QDate(2023, 1, 1), QDate(2050, 12, 31), QDate(2025, 6, 1)},
    };
    for (const auto &c : cases) {
        pickers::MonthCalendar cal;
        cal.resize(343, cal.height());
        cal.setSelection(c.day, c.start, c.end);
        EXPECT_EQ(cal.firstDay(), c.first);
        EXPECT_EQ(cal.lastDay(), c.last);
        EXPECT_EQ(cal.month(), c.shown);
    }
    pickers::MonthCalendar cal;
    cal.resize(343, cal.height());
    cal.setSelection(QDate(2021, 2, 10));
    QTest::mouseClick(&cal, Qt::LeftButton, Qt::NoModifier, cal.nextButtonRect().center());
    cal.setSelection(QDate(2021, 2, 10)); // a rebuild with the same choice keeps the paged month
    EXPECT_EQ(cal.month(), QDate(2021, 3, 1));
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(&cal, Qt::LeftButton, Qt::NoModifier, cal.previousButtonRect().center());
    EXPECT_EQ(cal.month(), QDate(2021, 1, 1)) << "no further back than the first month";
    QList<QDate> tapped;
    cal.onDayTapped = [&](QDate d) { tapped << d; };
    QTest::mouseClick(&cal, Qt::LeftButton, Qt::NoModifier, cal.dayRect(QDate(2021, 1, 20)).center());
    EXPECT_EQ(tapped, QList<QDate>{QDate(2021, 1, 20)}) << "the widened span's days can be chosen";
}

// The term picker opened without a term: a whole start time typed (no day, no Enter) turns Save
// on, and that one click stores today at the typed time. A part of a time leaves Save off.
TEST(TermTypedTime, SaveIsOnForAWholeTypedTimeAndStoresIt) {
    ScopedLanguage en(QStringLiteral("en"));
    test::FakeClock clock(QDateTime(QDate(2025, 3, 7), QTime(10, 0), Qt::LocalTime));
    Clock::setInstance(&clock);
    test::KitWindow w;
    auto *anchor = anchorAt(w, QRect(500, 60, 32, 32));
    std::optional<std::optional<pickers::TermResult>> got;
    auto body = [&]() -> QCoro::Task<> {
        got = co_await pickers::showDatePickerDialog(anchor, std::nullopt, std::nullopt, false, false, anchor);
    };
    auto run = body();
    spin();
    auto *selector = openSelector(w);
    ASSERT_TRUE(selector);
    auto *field = selector->findChild<kit::DesktopTimeField *>(QStringLiteral("StartTimeField"));
    auto *save = selector->findChild<QPushButton *>(QStringLiteral("SaveButton"));
    ASSERT_TRUE(field && save);
    EXPECT_FALSE(save->isEnabled()) << "nothing chosen";
    field->lineEdit()->setFocus();
    spin();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("09"));
    spin();
    EXPECT_FALSE(save->isEnabled()) << "half a time";
    QTest::keyClicks(field->lineEdit(), QStringLiteral("30"));
    spin();
    ASSERT_EQ(field->lineEdit()->text(), QStringLiteral("09:30"));
    EXPECT_TRUE(save->isEnabled()) << "a whole typed time";
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); }));
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ((*got)->termBegin, QDateTime(QDate(2025, 3, 7), QTime(9, 30), Qt::LocalTime));
    EXPECT_EQ((*got)->termEnd, QDateTime(QDate(2025, 3, 7), QTime(9, 30), Qt::LocalTime));
    Clock::setInstance(nullptr);
}

// "Add project", "Add tag" and "Add color" show only while an editor for a new entry exists;
// then a click closes the list and opens that editor.
TEST(ListPickers, AddButtonsShowOnlyWithAnEditorAndOpenIt) {
    ScopedLanguage en(QStringLiteral("en"));
    test::KitWindow w;
    auto *anchor = anchorAt(w, QRect(500, 60, 32, 32));
    MarkerElement m;
    m.uid = QStringLiteral("M1");
    m.name = QStringLiteral("Important");
    {
        auto shown = pickers::showDesktopMarkerPickerDialog(anchor, {m}, std::nullopt);
        spin();
        ASSERT_TRUE(openSelector(w));
        EXPECT_EQ(openSelector(w)->findChild<QPushButton *>(QStringLiteral("AddButton")), nullptr);
        w.navigator->pop();
        spin();
    }
    int opened = 0;
    pickers::pickerEntityEditors().addMarker = [&](QWidget *) { ++opened; };
    auto shown = pickers::showDesktopMarkerPickerDialog(anchor, {m}, std::nullopt);
    spin();
    ASSERT_TRUE(openSelector(w));
    auto *add = openSelector(w)->findChild<QPushButton *>(QStringLiteral("AddButton"));
    ASSERT_TRUE(add);
    QTest::mouseClick(add, Qt::LeftButton);
    spin();
    pickers::pickerEntityEditors().addMarker = {};
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(shown.isReady());
}

// A tag whose own sub-tag is ticked starts open, the rest closed; a search opens the way to its
// matches, and the tags the user opened or closed stay so once the search is cleared.
TEST(ListPickers, TagTreeOpensTheParentsOfTickedTagsAndKeepsWhatTheUserOpened) {
    ScopedLanguage en(QStringLiteral("en"));
    test::KitWindow w;
    auto t = [](const char *uid, const char *name, QList<TagElement> kids = {}) {
        TagElement e;
        e.uid = QString::fromLatin1(uid);
        e.name = QString::fromLatin1(name);
        e.subElements = kids;
        return e;
    };
    auto cubit = std::make_shared<TagPickerDialogCubit>(QStringList{QStringLiteral("B2")});
    cubit->syncTags({t("A", "Finance", {t("B", "Bills", {t("B2", "Water")}), t("C", "Taxes")}),
                     t("D", "Home", {t("E", "Garden")})});
    pickers::TagPickerView view(cubit, {});
    // The search field leads; the "Tags" row with its Reset follows, at least 48 high.
    view.resize(375, 600);
    view.show();
    auto *titleRow = view.findChild<QWidget *>(QStringLiteral("PickerTitleRow"));
    ASSERT_TRUE(titleRow);
    EXPECT_LT(view.searchField()->geometry().bottom(), titleRow->geometry().top());
    EXPECT_GE(titleRow->height(), 48);
    QTreeWidget *tree = view.tree();
    const auto item = [&](const QString &name) {
        const auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    };
    ASSERT_TRUE(item("Bills") && item("Finance") && item("Home"));
    EXPECT_TRUE(item("Bills")->isExpanded()) << "its own sub-tag is ticked";
    EXPECT_FALSE(item("Finance")->isExpanded()) << "the ticked tag is two levels below it";
    EXPECT_FALSE(item("Home")->isExpanded());
    item("Home")->setExpanded(true);
    auto *search = view.findChild<QLineEdit *>();
    ASSERT_TRUE(search);
    search->setText(QStringLiteral("water"));
    ASSERT_TRUE(item("Finance"));
    EXPECT_TRUE(item("Finance")->isExpanded()) << "a match is shown with its ancestors open";
    search->clear();
    ASSERT_TRUE(item("Home") && item("Finance"));
    EXPECT_TRUE(item("Home")->isExpanded());
    EXPECT_FALSE(item("Finance")->isExpanded());
}

// Favourites, own and shared projects in their sections; the way down to the current project
// starts open; a search lists every match once, flat and in tree order, whatever the letter
// case, keeping their sub-projects; the sections stay as the user left them.
TEST(ListPickers, ProjectPickerSectionsTheWayToTheCurrentOneAndAFlatSearch) {
    ScopedLanguage en(QStringLiteral("en"));
    test::KitWindow w;
    auto pr = [](const char *uid, const char *name, QList<ProjectElement> kids = {}) {
        ProjectElement e;
        e.uid = QString::fromLatin1(uid);
        e.name = QString::fromLatin1(name);
        e.children = kids;
        return e;
    };
    const ProjectElement alpha = pr("A", "Alpha", {pr("R", "Ralph", {pr("D", "Deep")})});
    const QMap<int, QList<ProjectElement>> groups{
            {0, {pr("B", "Beta")}}, {1, {alpha, pr("B", "Beta")}}, {2, {pr("G", "Gamma"), alpha}}};
    QTreeWidget *tree = nullptr;
    const auto item = [&](const QString &name) {
        const auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    };
    const auto top = [&] {
        QStringList out;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) out << tree->topLevelItem(i)->text(0);
        return out;
    };
    {
        pickers::ProjectPickerView plain(groups, QString(), false);
        tree = plain.tree();
        EXPECT_FALSE(plain.findChild<QPushButton *>(QStringLiteral("ResetButton"))) << "nothing to reset";
        EXPECT_EQ(top(), (QStringList{"Favorite projects", "My projects", "General projects"}));
        for (int i = 0; i < tree->topLevelItemCount(); ++i) EXPECT_TRUE(tree->topLevelItem(i)->isExpanded());
        EXPECT_FALSE(item("Alpha")->isExpanded());
        EXPECT_TRUE(tree->selectedItems().isEmpty());
    }
    pickers::ProjectPickerView view(groups, QStringLiteral("D"), false);
    view.resize(375, 600);
    view.show();
    tree = view.tree();
    ASSERT_TRUE(view.findChild<QPushButton *>(QStringLiteral("ResetButton")));
    ASSERT_TRUE(item("Alpha") && item("Ralph") && item("Deep"));
    EXPECT_TRUE(item("Alpha")->isExpanded() && item("Ralph")->isExpanded()) << "the way down is open";
    EXPECT_TRUE(item("Deep")->isSelected());
    // A click on a section's title closes it; it stays closed across a search.
    QTreeWidgetItem *mine = tree->topLevelItem(1);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(mine).center());
    EXPECT_FALSE(mine->isExpanded());
    struct Case {
        const char *typed;
        QStringList rows;
    } cases[] = {
            {"alp", {"Alpha", "Ralph"}}, // once each, though Alpha is in both trees; no favourites
            {"DEE", {"Deep"}},
            {"   ", {}}, // spaces are a search too
    };
    for (const Case &c : cases) {
        view.searchField()->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(top(), c.rows) << c.typed;
    }
    view.searchField()->setText(QStringLiteral("alp"));
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 1) << "a match keeps its sub-projects";
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded()) << "on the way to the current project";
    view.searchField()->clear();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    EXPECT_FALSE(tree->topLevelItem(1)->isExpanded()) << "My projects stays as the user left it";
    // The chevron opens a row's sub-projects; the rest of the row chooses it.
    QTreeWidgetItem *gamma = item("Gamma");
    ASSERT_TRUE(gamma);
    QTreeWidgetItem *shared = item("Alpha");
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == QStringLiteral("Alpha") && (*it)->parent() == tree->topLevelItem(2)) shared = *it;
    shared->setExpanded(false);
    QRect chevron = tree->visualItemRect(shared);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(chevron.right() - 30, chevron.center().y()));
    EXPECT_TRUE(shared->isExpanded());
    // Deep trees stop indenting at the fifth level.
    EXPECT_EQ(pickers::ProjectPickerView::indentFor(0), 16);
    EXPECT_EQ(pickers::ProjectPickerView::indentFor(7), pickers::ProjectPickerView::indentFor(5));
    EXPECT_EQ(pickers::ProjectPickerView::indentFor(5), 116);
}

namespace {
// The own and the shared trees as given; nothing else is read.
class FixedProjects final : public ProjectsService {
public:
    QList<ProjectElement> own, shared;
    QCoro::Task<QList<ProjectElement>> loadOwnProjects(std::optional<QSet<QString>>) override {
        co_return QList<ProjectElement>(own); // a copy: a member named alone would be moved out
    }
    QCoro::Task<QList<ProjectElement>> loadSharedProjects(std::optional<QSet<QString>>) override {
        co_return QList<ProjectElement>(shared);
    }
    QCoro::Task<std::optional<ProjectElement>> getProject(QString) override { co_return std::nullopt; }
    QCoro::Task<QList<Project>> getAllProjects() override { co_return {}; }
    QCoro::Task<QList<ProjectElement>> loadAllProjects() override { co_return {}; }
    QCoro::Task<QSet<QString>> getUnreadProjectUids() override { co_return {}; }
    QCoro::Task<bool> addProject(QString, QList<Persons>, bool, bool, QString, QString,
                                 std::optional<QString>) override {
        co_return false;
    }
    QCoro::Task<bool> updateProject(ProjectElement, QString) override { co_return false; }
    QCoro::Task<> updateProjectCollapsed(QString, bool) override { co_return; }
    QCoro::Task<bool> updateFavoriteProjectOrders(RealOrderMap) override { co_return false; }
    QCoro::Task<bool> moveProjectWithNormalizedOrders(qint64, QString, IntOrderMap, QString) override {
        co_return false;
    }
    QCoro::Task<bool> leaveSharedProject(QString) override { co_return false; }
    QCoro::Task<bool> deleteProject(QString) override { co_return false; }
};
} // namespace

// The favourites lead the lists: every favourite of both trees (a sub-project too) once, without
// its sub-projects, in the user's favourite order.
TEST(ListPickers, ProjectGroupsGatherTheFavouritesOfBothTrees) {
    auto pr = [](const char *uid, bool favorite, double order, QList<ProjectElement> kids = {}) {
        ProjectElement e;
        e.uid = QString::fromLatin1(uid);
        e.name = e.uid;
        e.favorite = favorite;
        e.favoriteOrder = order;
        e.children = kids;
        return e;
    };
    auto projects = std::make_shared<FixedProjects>();
    const ProjectElement a = pr("A", true, 2, {pr("C", true, 1), pr("N", false, 0)});
    projects->own = {a};
    projects->shared = {pr("S", true, 3), a};
    const auto groups = test::waitFor(pickers::pickerProjectGroups(projects));
    QStringList favourites;
    for (const auto &p : groups.value(0)) favourites << p.uid + QString::number(p.children.size());
    EXPECT_EQ(favourites, (QStringList{"C0", "A0", "S0"}));
    EXPECT_EQ(groups.value(1).size(), 1);
    EXPECT_EQ(groups.value(1).first().children.size(), 2) << "the own tree keeps its sub-projects";
    EXPECT_EQ(groups.value(2).size(), 2);
}

// "Add project" keeps the list open; the project made shows in it once stored, not chosen.
TEST(ListPickers, ProjectPickerShowsTheProjectAddedFromIt) {
    ScopedLanguage en(QStringLiteral("en"));
    test::KitWindow w;
    auto *anchor = anchorAt(w, QRect(500, 60, 32, 32));
    ProjectElement first;
    first.uid = QStringLiteral("P1");
    first.name = QStringLiteral("First");
    QMap<int, QList<ProjectElement>> groups{{1, {first}}};
    Completer<QVariant> editor;
    pickers::pickerEntityEditors().createProject = [&](QWidget *) { return editor; };
    pickers::pickerEntityEditors().projectGroups = [&]() -> QCoro::Task<QMap<int, QList<ProjectElement>>> {
        co_return QMap<int, QList<ProjectElement>>(groups); // a copy: the test's list stays
    };
    auto shown = pickers::showDesktopProjectPickerDialog(anchor, groups, QString(), pickers::Side::left);
    spin();
    ASSERT_TRUE(openSelector(w));
    auto *add = openSelector(w)->findChild<QPushButton *>(QStringLiteral("AddButton"));
    ASSERT_TRUE(add);
    QTest::mouseClick(add, Qt::LeftButton);
    spin();
    ProjectElement made;
    made.uid = QStringLiteral("P2");
    made.name = QStringLiteral("Made here");
    groups[1] << made;
    editor.complete(QVariant());
    auto *tree = openSelector(w)->findChild<QTreeWidget *>(QStringLiteral("PickerList"));
    EXPECT_TRUE(test::waitUntil([&] {
        return !tree->findItems(QStringLiteral("Made here"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
    }));
    EXPECT_FALSE(shown.isReady()) << "still open, nothing chosen";
    pickers::pickerEntityEditors().createProject = {};
    pickers::pickerEntityEditors().projectGroups = {};
    w.click(QPoint(1200, 700));
    ASSERT_TRUE(shown.isReady());
    EXPECT_FALSE(test::waitFor(std::move(shown)));
}

// A typed address of nobody listed is offered as the last entry and chosen like a person; Reset
// is there only while somebody is chosen.
TEST(ListPickers, AssignPickerOffersATypedAddressOfNobodyListed) {
    ScopedLanguage en(QStringLiteral("en"));
    test::KitWindow w;
    auto *anchor = anchorAt(w, QRect(500, 60, 32, 32));
    const auto person = [](const char *uid, const char *name, const char *email, bool selected = false) {
        Persons p;
        p.uid = QString::fromLatin1(uid);
        p.name = QString::fromLatin1(name);
        p.email = QString::fromLatin1(email);
        p.selected = selected;
        return p;
    };
    const QList<Persons> people{person("U1", "Ann", "ann@example.com"), person("U2", "Bob", "Bob@Example.com")};
    const auto rows = [&] {
        QStringList out;
        auto *tree = openSelector(w)->findChild<QTreeWidget *>(QStringLiteral("PickerList"));
        for (int i = 0; i < tree->topLevelItemCount(); ++i) out << tree->topLevelItem(i)->text(0);
        return out;
    };
    auto shown = pickers::showDesktopAssignPickerDialog(anchor, QStringLiteral("me@example.com"), people);
    spin();
    ASSERT_TRUE(openSelector(w));
    auto *reset = openSelector(w)->findChild<QPushButton *>(QStringLiteral("ResetButton"));
    ASSERT_TRUE(reset);
    EXPECT_FALSE(reset->isVisibleTo(openSelector(w))) << "nobody is chosen";
    auto *search = openSelector(w)->findChild<QLineEdit *>(QStringLiteral("SearchField"));
    ASSERT_TRUE(search);
    struct Case {
        const char *typed;
        QStringList expected;
    } cases[] = {
            {"new@example.com", {QStringLiteral("new@example.com")}},
            {"other@example.com", {QStringLiteral("other@example.com")}},    // replaces the previous one
            {"BOB@example.COM", {QStringLiteral("Bob")}},                     // a listed address in other letters
            {"ME@example.com", {}},                                           // the user's own address
            {"not an address", {}},
            {"", {QStringLiteral("Ann"), QStringLiteral("Bob")}},            // cleared: the typed entry goes
            {"ANN", {QStringLiteral("Ann")}},                                 // the search ignores letter case
    };
    for (const Case &c : cases) {
        search->setText(QString::fromLatin1(c.typed));
        spin();
        EXPECT_EQ(rows(), c.expected) << c.typed;
    }
    search->setText(QStringLiteral("new@example.com"));
    spin();
    auto *tree = openSelector(w)->findChild<QTreeWidget *>(QStringLiteral("PickerList"));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->visualItemRect(tree->topLevelItem(0)).center());
    spin();
    ASSERT_TRUE(shown.isReady());
    const auto answer = vel::test::waitFor(std::move(shown));
    ASSERT_TRUE(answer && answer->size() == 1);
    EXPECT_TRUE(answer->first().uid.isEmpty());
    EXPECT_EQ(answer->first().email, QStringLiteral("new@example.com"));
    EXPECT_EQ(answer->first().name, QStringLiteral("new@example.com"));

    // With somebody chosen Reset shows and answers an empty list.
    auto again = pickers::showDesktopAssignPickerDialog(anchor, QStringLiteral("me@example.com"),
                                                        {people[0], person("U2", "Bob", "Bob@Example.com", true)});
    spin();
    ASSERT_TRUE(openSelector(w));
    reset = openSelector(w)->findChild<QPushButton *>(QStringLiteral("ResetButton"));
    ASSERT_TRUE(reset && reset->isVisibleTo(openSelector(w)));
    QTest::mouseClick(reset, Qt::LeftButton);
    spin();
    ASSERT_TRUE(again.isReady());
    const auto none = vel::test::waitFor(std::move(again));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
}

namespace {
// A photo stand-in: a red disc of the size it is given.
class RedAvatar : public QWidget {
public:
    using QWidget::QWidget;
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::red);
    }
};
} // namespace

TEST(ListPickers, AssignPickerRowsLeadWithThePersonsPictureOrTheirLetter) {
    ScopedLanguage en(QStringLiteral("en"));
    AppScope scope;
    QStringList asked;
    scope.makeAvatar = [&](const QString &uid, double radius, QWidget *parent) -> QWidget * {
        asked << QStringLiteral("%1@%2").arg(uid).arg(radius);
        return new RedAvatar(parent);
    };
    test::KitWindow w;
    auto *anchor = anchorAt(w, QRect(500, 60, 32, 32));
    const auto person = [](const char *uid, const char *name, const char *email) {
        Persons p;
        p.uid = QString::fromLatin1(uid);
        p.name = QString::fromLatin1(name);
        p.email = QString::fromLatin1(email);
        return p;
    };
    const QList<Persons> people{person("U1", "Ann", "ann@example.com"), person("", "carl@x.io", "carl@x.io"),
                                person("no_user", "No responsible", "")};
    const auto middle = [](QTreeWidgetItem *item) {
        const QImage image = item->icon(0).pixmap(QSize(32, 32)).toImage();
        return image.pixelColor(image.width() / 2, image.height() / 10); // above the letter
    };
    // Without photos in the app every person gets the letter.
    {
        auto shown = pickers::showDesktopAssignPickerDialog(anchor, QStringLiteral("me@example.com"), people);
        spin();
        ASSERT_TRUE(openSelector(w));
        auto *tree = openSelector(w)->findChild<QTreeWidget *>(QStringLiteral("PickerList"));
        EXPECT_EQ(middle(tree->topLevelItem(0)), generateAvatarColor(QStringLiteral("Ann")));
        w.click(QPoint(1200, 700));
        ASSERT_TRUE(shown.isReady());
    }
    AppScope::setCurrent(&scope);
    auto shown = pickers::showDesktopAssignPickerDialog(anchor, QStringLiteral("me@example.com"), people);
    spin();
    ASSERT_TRUE(openSelector(w));
    auto *tree = openSelector(w)->findChild<QTreeWidget *>(QStringLiteral("PickerList"));
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(middle(tree->topLevelItem(0)), QColor(Qt::red)) << "the photo by uid";
    EXPECT_EQ(middle(tree->topLevelItem(1)), generateAvatarColor(QStringLiteral("carl@x.io")))
            << "a typed address has no uid: its letter";
    EXPECT_NE(middle(tree->topLevelItem(2)), QColor(Qt::red)) << "the filter entry keeps its icon";
    // Only real uids ask for a picture, once each, also when the search rebuilds the rows.
    openSelector(w)->findChild<QLineEdit *>(QStringLiteral("SearchField"))->setText(QStringLiteral("an"));
    openSelector(w)->findChild<QLineEdit *>(QStringLiteral("SearchField"))->clear();
    EXPECT_EQ(middle(tree->topLevelItem(0)), QColor(Qt::red));
    EXPECT_EQ(asked, QStringList{QStringLiteral("U1@16")}) << "a 32 px picture";
    w.click(QPoint(1200, 700));
    ASSERT_TRUE(shown.isReady());
    AppScope::setCurrent(nullptr);
}
