// Pictures of every property picker in light and dark, English and Russian, from fixed data:
// <VELORA_SCREENS_DIR or build/screens/kit>/picker_<name>_<theme>_<lang>.png.
#include "core/l10n/app_localizations.h"
#include "core/theme/qt_theme.h"
#include "core/theme/theme_manager.h"
#include "core/async/async.h"
#include "desktop_ui/card_details/card_pickers.h"
#include "desktop_ui/pickers/desktop_pickers.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "screens/boards/board_form_sheet.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "support/fake_clock.h"
#include "support/wait.h"

#include <QDir>
#include <QPushButton>
#include "support/render.h"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::pickers;

namespace picker_screens_test {
namespace {

// Renders property pickers over fixed data and saves them as PNG files, then checks one picker's
// background by its pixels. A picture test passes picture() a lambda that opens a picker, either
// as a popover hung on the anchor button or as a modal over the page; picture() runs it for both
// themes and both languages under a fake clock. The pickers are built by factories that receive
// their parent when the popup makes its content, so data is captured by value. The theme provider
// is process-wide and is emptied at the end of picture() and of the pixel test.
QString screensDir() { return test::kitScreensDir(); }

// A local time in March 2024, where just the day is required: at(12, 9, 30) is 12 March at
// 09:30:00 and at(11) is midnight on the 11th.
QDateTime at(int d, int h = 0, int m = 0, int s = 0) {
    return QDateTime(QDate(2024, 3, d), QTime(h, m, s), Qt::LocalTime);
}

// Shows the picker on a plain page over a fixed clock and saves the window as a picture.
void picture(const QString &name, const std::function<void(test::KitWindow &, QPushButton *anchor)> &show) {
    // Two themes by two languages make four files per name. Window, clock and language are made
    // anew on each pass, so no popup or choice carries over.
    for (const bool dark : {false, true})
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            // The manager keeps this function, so the flag is captured by value and not by
            // reference to the loop variable.
            ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
            ScopedLanguage language(lang);
            // Declared before the window and so destroyed after it: pickers that read the clock
            // see the fake time for their whole life.
            test::ScopedFakeTime time;
            test::KitWindow w;
            w.page->setAutoFillBackground(true);
            QPalette pal = w.page->palette();
            // The page paints this colour itself, as auto-fill is on. The palette is changed in a
            // copy and has to be set back to take effect.
            pal.setColor(QPalette::Window, ThemeManager::instance().theme().scaffoldBackground);
            w.page->setPalette(pal);
            // Popovers hang on this button. It stands near the top so that one opening on the
            // bottom side has room below it. Modal pickers leave it unused, but it is still
            // visible on the page.
            auto *anchor = new QPushButton(QStringLiteral("•••"), w.page);
            anchor->setGeometry(420, 40, 40, 32);
            // A child added to a parent that is already visible stays hidden until it is shown.
            anchor->show();
            show(w, anchor);
            // Several rounds, because showing a popup posts layout and paint events that can post
            // more.
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            // Widgets a rebuild replaced go before the picture is taken.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Removing widgets can change a layout, so the events that follow run before painting.
            QCoreApplication::processEvents();
            QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
            // The image starts with undefined pixels; clearing it keeps them out of the file
            // wherever the window does not paint opaquely.
            image.fill(Qt::transparent);
            w.render(&image);
            // The name "tags" in the dark English pass gives picker_tags_dark_en.png.
            const QString path =
                    QStringLiteral("%1/picker_%2_%3_%4.png")
                            .arg(screensDir(), name, dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
            ASSERT_TRUE(image.save(path)) << path.toStdString();
            // Popups are closed before the window goes out of scope, which also ends detached
            // tasks that wait for their answer.
            kit::Navigator::rootOf(w.page)->popUntil([](kit::Route *r) { return !r->isPopup(); });
        }
    // The manager outlives the test, so the pass's function must not stay behind for later tests.
    ThemeManager::instance().setSystemDarkProvider({});
}

// Opens the content as a modal with default options. A test that needs other options calls the kit
// function itself, as PickerBoardMemberRole does.
void modal(QWidget *context, std::function<QWidget *(QWidget *)> content) {
    kit::showPropertyPickerModal(context, std::move(content));
}

} // namespace

TEST(Screens, PickerTermDay) {
    // A span inside one day, 09:30 to 11:00 on 12 March, passed with the flag true. The period
    // picture passes false with a span over several days.
    picture(QStringLiteral("term_day"), [](test::KitWindow &, QPushButton *a) {
        kit::showBaseDesktopSelector(a, pickerSelectorContent([](QWidget *p) {
                                         return new TermPickerView(at(12, 9, 30), at(12, 11), true, {}, p);
                                     }),
                                     kit::DesktopSelectorSide::bottom, false);
    });
}

TEST(Screens, PickerTermPeriod) {
    picture(QStringLiteral("term_period"), [](test::KitWindow &w, QPushButton *) {
        // From midnight on the 11th to the last second of the 15th, so the span covers five whole
        // days.
        modal(w.page, [](QWidget *p) { return new TermPickerView(at(11), at(15, 23, 59, 59), false, {}, p); });
    });
}

TEST(Screens, PickerTimeDial) {
    picture(QStringLiteral("time_dial"), [](test::KitWindow &w, QPushButton *) {
        // 14:25 with the flag true; PickerTimeWheels passes 9:45 with false in the same place.
        modal(w.page, [](QWidget *p) { return new TimePickerView({14, 25}, true, p); });
    });
}

TEST(Screens, PickerTimeWheels) {
    picture(QStringLiteral("time_wheels"), [](test::KitWindow &w, QPushButton *) {
        modal(w.page, [](QWidget *p) { return new TimePickerView({9, 45}, false, p); });
    });
}

TEST(Screens, PickerRepeatWeek) {
    picture(QStringLiteral("repeat_week"), [](test::KitWindow &, QPushButton *a) {
        // Describes a series with a week count of 2 on Monday, Wednesday and Friday. The other
        // four days are written as 0 rather than left out.
        RepeatMap m;
        for (auto [k, v] : std::initializer_list<std::pair<const char *, int>>{{"seriesType", 2},
                                                                               {"seriesWeekCount", 2},
                                                                               {"seriesWeekMon", 1},
                                                                               {"seriesWeekTue", 0},
                                                                               {"seriesWeekWed", 1},
                                                                               {"seriesWeekThu", 0},
                                                                               {"seriesWeekFri", 1},
                                                                               {"seriesWeekSat", 0},
                                                                               {"seriesWeekSun", 0}})
            m.set(QString::fromLatin1(k), v);
        // The map is copied into the factory, so the panel does not depend on this lambda's local
        // when the content is built.
        kit::showBaseDesktopSelector(
                a, pickerSelectorContent([m](QWidget *p) { return new RepeatPanel(m, {}, false, p); }),
                kit::DesktopSelectorSide::bottom, false);
    });
}

TEST(Screens, PickerRepeatMonthDialog) {
    picture(QStringLiteral("repeat_month"), [](test::KitWindow &w, QPushButton *) {
        // A month series with a count of 1 on day 15. The panel's third argument is true here, in
        // a modal, and false in the weekly popover.
        RepeatMap m;
        for (auto [k, v] : std::initializer_list<std::pair<const char *, int>>{
                     {"seriesType", 3}, {"seriesMonthType", 1}, {"seriesMonthCount", 1}, {"seriesMonthDay", 15}})
            m.set(QString::fromLatin1(k), v);
        modal(w.page, [m](QWidget *p) { return new RepeatPanel(m, {}, true, p); });
    });
}

TEST(Screens, PickerReminders) {
    picture(QStringLiteral("reminders"), [](test::KitWindow &, QPushButton *a) {
        // Two reminders on the same day, 09:00 and 18:30 on 6 March, with different flags, so the
        // list shows a row of both kinds.
        NotifyDetails list{{at(6, 9), false}, {at(6, 18, 30), true}};
        kit::showBaseDesktopSelector(
                a, pickerSelectorContent([list](QWidget *p) { return new ReminderPickerView(list, true, p); }),
                kit::DesktopSelectorSide::bottom, false);
    });
}

TEST(Screens, PickerReminderTime) {
    picture(QStringLiteral("reminder_time"), [](test::KitWindow &, QPushButton *a) {
        // The same view as in PickerReminders but with an empty list, which shows what it offers
        // before any reminder exists.
        kit::showBaseDesktopSelector(
                a, pickerSelectorContent([](QWidget *p) { return new ReminderPickerView({}, true, p); }),
                kit::DesktopSelectorSide::bottom, false);
    });
}

TEST(Screens, PickerProject) {
    picture(QStringLiteral("project"), [](test::KitWindow &, QPushButton *a) {
        // Builds a project with optional children. The name is read as UTF-8 because one of them
        // is Cyrillic; the uid and colour are plain ASCII.
        auto p = [](const char *uid, const char *name, const char *color, QList<ProjectElement> kids = {}) {
            ProjectElement e;
            e.uid = QString::fromLatin1(uid);
            e.name = QString::fromUtf8(name);
            e.color = QString::fromLatin1(color);
            e.children = kids;
            return e;
        };
        // Three groups under the keys 0, 1 and 2. QMap keeps its keys sorted, so their order does
        // not depend on how they are listed here.
        QMap<int, QList<ProjectElement>> g{{0, {p("F", "Квартальный отчёт", "#8E24AA")}},
                                           {1,
                                            {p("A", "Website", "#3D8BFD", {p("A1", "Landing page", "#3D8BFD")}),
                                             p("B", "Office move", "#43A047")}},
                                           {2, {p("S", "Shared budget", "#F57C00")}}};
        kit::showBaseDesktopSelector(a, pickerSelectorContent([g](QWidget *parent) {
                                         // The chosen project is A1, a child of A and not a
                                         // top-level row, so the picture covers a choice inside
                                         // the tree.
                                         return new ProjectPickerView(g, QStringLiteral("A1"), false, parent);
                                     }),
                                     kit::DesktopSelectorSide::bottom, false);
    });
}

TEST(Screens, PickerTags) {
    picture(QStringLiteral("tags"), [](test::KitWindow &, QPushButton *a) {
        auto t = [](const char *uid, const char *name, const char *color, QList<TagElement> kids = {}) {
            TagElement e;
            e.uid = QString::fromLatin1(uid);
            e.name = QString::fromUtf8(name);
            e.color = QString::fromLatin1(color);
            e.subElements = kids;
            return e;
        };
        // B is chosen before the tags arrive through syncTags(), where it is a child of A. The
        // factory holds a shared pointer, so the cubit outlives this lambda.
        auto cubit = std::make_shared<TagPickerDialogCubit>(QStringList{QStringLiteral("B")});
        cubit->syncTags({t("A", "Finance", "#43A047", {t("B", "Invoices", "#43A047"), t("C", "Taxes", "")}),
                         t("D", "Home", "#E53935")});
        kit::showBaseDesktopSelector(
                a, pickerSelectorContent([cubit](QWidget *p) { return new TagPickerView(cubit, {}, p); }),
                kit::DesktopSelectorSide::bottom, false);
    });
}

TEST(Screens, PickerMarker) {
    picture(QStringLiteral("marker"), [](test::KitWindow &, QPushButton *a) {
        QList<MarkerElement> list;
        const std::pair<const char *, const char *> rows[] = {
                {"Important", "#E53935"}, {"Waiting", "#FBC02D"}, {"Personal", "#3D8BFD"}};
        // Numbers the markers 0, 1 and 2 as uids, in the order of the rows.
        int i = 0;
        for (auto [name, color] : rows) {
            MarkerElement m;
            m.uid = QString::number(i++);
            m.name = QString::fromLatin1(name);
            m.backgroundColor = QString::fromLatin1(color);
            list << m;
        }
        // Index 1, "Waiting", is passed as the current marker, so the middle row is the chosen
        // one.
        kit::showBaseDesktopSelector(
                a, pickerSelectorContent([list](QWidget *p) { return new MarkerPickerView(list, list[1], p); }),
                kit::DesktopSelectorSide::bottom, false);
    });
}

TEST(Screens, PickerStatus) {
    picture(QStringLiteral("status"), [](test::KitWindow &, QPushButton *a) {
        // The rows come from the kit's own function rather than a list written here, so a change
        // to its rules shows up in the picture.
        const auto rows = kit::desktopStatusRows(kit::StatusRelation::my, 0, false, 4);
        // Passes 300 as a last argument, which the other popover pictures leave at its default.
        kit::showBaseDesktopSelector(
                a, pickerSelectorContent([rows](QWidget *p) { return new StatusPickerView(rows, p); }),
                kit::DesktopSelectorSide::bottom, false, 300);
    });
}

TEST(Screens, PickerAssign) {
    picture(QStringLiteral("assign"), [](test::KitWindow &, QPushButton *a) {
        // Jan is selected and Anna keeps the default. The address given to the view matches
        // neither of them.
        QList<Persons> people{Persons{.uid = QStringLiteral("1"),
                                      .name = QStringLiteral("Jan Novak"),
                                      .email = QStringLiteral("jan@x.com"),
                                      .selected = true},
                              Persons{.uid = QStringLiteral("2"),
                                      .name = QStringLiteral("Anna Petrova"),
                                      .email = QStringLiteral("anna@x.com")}};
        kit::showBaseDesktopSelector(a, pickerSelectorContent([people](QWidget *p) {
                                         return new AssignPickerView(people, QStringLiteral("me@x.com"), p);
                                     }),
                                     kit::DesktopSelectorSide::bottom, false);
    });
}

TEST(Screens, PickerBoardMemberRole) {
    picture(QStringLiteral("board_member_role"), [](test::KitWindow &, QPushButton *a) {
        Persons ann{.uid = QStringLiteral("2"),
                    .name = QStringLiteral("Anna Petrova"),
                    .email = QStringLiteral("anna@x.com")};
        ann.role = BoardRole::writer;
        kit::PropertyPickerOptions o;
        // Set for this small picker alone, which is why it does not go through modal().
        o.shrinkWrap = true;
        kit::showPropertyPickerModal(
                a, [ann](QWidget *p) -> QWidget * { return new boards_ui::BoardRolePicker(ann, p); }, o);
    });
}

TEST(Screens, PickerCardArchive) {
    picture(QStringLiteral("card_archive"), [](test::KitWindow &, QPushButton *a) {
        // The picker's task waits for an answer, so it is detached; picture() closes the picker
        // after painting.
        async::detach(card_details::showCardArchivePicker(a), QStringLiteral("Archive picture"));
    });
}

// In the program the window carries the look's style sheet and palette; a popover's picker must lie
// on the popover's card then, not on a fill of its own in the platform's light default.
TEST(PickerLook, APopoverPickerLiesOnTheDarkCardUnderTheWindowStyleSheet) {
    // Dark is needed for the check to mean anything: a light default fill stands out against a
    // dark card but not against a light one.
    ThemeManager::instance().setSystemDarkProvider([] { return true; });
    {
        test::ScopedFakeTime time;
        test::KitWindow w;
        // The palette and style sheet are set on the window before the picker exists, and its
        // child widgets take them over from there.
        w.setPalette(toQPalette(ThemeManager::instance().theme()));
        w.setStyleSheet(styleSheet(ThemeManager::instance().theme(), ThemeManager::instance().typography()));
        auto *anchor = new QPushButton(QStringLiteral("•••"), w.page);
        anchor->setGeometry(420, 40, 40, 32);
        anchor->show();
        kit::showBaseDesktopSelector(anchor, fittingPickerContent([](QWidget *p) {
                                         return new TermPickerView(at(12, 9, 30), at(12, 11), true, {}, p);
                                     }),
                                     kit::DesktopSelectorSide::bottom, false, 375);
        QWidget *picker = nullptr;
        // The popover may appear some events later. The condition stores what it finds in picker,
        // and the assertion ends the test before a null pointer could be used.
        ASSERT_TRUE(test::waitUntil([&] {
            return (picker = w.findChild<QWidget *>(QStringLiteral("TermPicker"))) && picker->isVisible();
        }));
        // Visible does not yet mean laid out and styled; these rounds let the pending work finish
        // before the grab.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        const QImage image = w.grab().toImage();
        // The picker's own margin, left of its first row.
        const QPoint margin = picker->mapTo(&w, QPoint(6, 6));
        // Lightness runs from 0 to 255. A white fill would give 255, while the dark card stays
        // under 80.
        EXPECT_LT(QColor(image.pixel(margin)).lightness(), 80);
        kit::Navigator::rootOf(w.page)->popUntil([](kit::Route *r) { return !r->isPopup(); });
    }
    ThemeManager::instance().setSystemDarkProvider({});
}

} // namespace picker_screens_test
