// The training section's views: the lesson layout, the step counter and contents, the grids,
// the gauge, and the gift book download against a loopback server.
#include "desktop_ui/menus/desktop_dropdown.h"
#include "core/l10n/app_localizations.h"
#include "screens/training/productivity_screen.h"
#include "screens/training/training_frame.h"
#include "screens/training/training_navigator.h"
#include "screens/training/training_players.h"
#include "screens/training/training_screens.h"
#include "domain/cubit/training/video_courses.h"
#include "domain/models/elements/task_element.h"
#include "web_view/embedded_web_view.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/overlays/custom_snack_bar.h"
#include "screens/widgets/custom/loaders.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QSvgRenderer>
#include <QLabel>
#include <QLayout>
#include <QMediaPlayer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

using namespace vel;
using namespace vel::training;
using namespace vel::test;

namespace training_views_test {

// Checks both sides of the switch at 880. The narrow box height is 180 for a height of 600, three
// tenths of it; the same share of 1000 would be 300, but the result stops at 200. In the wide form
// 880 leaves 548 for the lesson, which is 880 less the 300 of the contents and 32 more. The lesson
// width stops at 760 in both forms, and a window of 500 gives the lesson all of its 500.
TEST(TrainingLayout, TheContentsMoveBesideTheLessonFrom880) {
    const LessonGeometry narrow = lessonGeometry(879, 600);
    EXPECT_FALSE(narrow.wide);
    EXPECT_EQ(narrow.contentWidth, 760);
    EXPECT_EQ(narrow.topBoxHeight, 180);
    EXPECT_EQ(lessonGeometry(879, 1000).topBoxHeight, 200) << "at most 200 high";
    const LessonGeometry wide = lessonGeometry(880, 600);
    EXPECT_TRUE(wide.wide);
    EXPECT_EQ(wide.contentWidth, 548);
    EXPECT_EQ(wide.topBoxHeight, 0);
    EXPECT_EQ(lessonGeometry(2000, 600).contentWidth, 760);
    EXPECT_EQ(lessonGeometry(500, 600).contentWidth, 500);

    auto *step = new QLabel(QStringLiteral("step"));
    auto *contents = new QLabel(QStringLiteral("contents"));
    TrainingLessonLayout layout(step, contents);
    // The layout keeps 16 px of its own width out of the geometry, so 880 + 16 gives exactly the
    // first wide width and 879 + 16 the last narrow one. Resizing a live layout across the limit
    // also proves that it rearranges itself and is not fixed at construction.
    layout.resize(880 + 16, 700);
    layout.show();
    pump();
    EXPECT_TRUE(layout.geometryNow().wide);
    // The width of 300 is what the lesson loses in the wide form, so a change here has to go along
    // with the 548 expected above.
    EXPECT_EQ(contents->width(), 300);
    EXPECT_GT(contents->x(), step->x());
    layout.resize(879 + 16, 700);
    pump();
    EXPECT_FALSE(layout.geometryNow().wide);
    // With whole pixels, "less than y + 1" means that the bottom edge of the contents may touch
    // the top of the step but not overlap it.
    EXPECT_LT(contents->y() + contents->height(), step->y() + 1) << "the contents sit above the lesson";
}

// A long step scrolls; beside the contents its bar would lie under them (and peek out at their
// rounded corners), so it shows only when the contents sit above the lesson.
TEST(TrainingLayout, ALongStepShowsItsScrollBarOnlyWhenTheContentsSitAbove) {
    ScopedLanguage en(QStringLiteral("en"));
    auto *step = new TrainingStepPage({0, 9, {}, 760});
    // Thirty lines are far more than a height of 500 can show, so the step has something to scroll
    // in both arrangements.
    for (int i = 0; i < 30; ++i) step->addText(QStringLiteral("A line of the lesson %1").arg(i));
    step->setAction(QStringLiteral("Next"), [] {});
    auto *contents = new QLabel(QStringLiteral("contents"));
    TrainingLessonLayout layout(step, contents);
    auto *scroll = step->findChild<QScrollArea *>(QStringLiteral("TrainingStepScroll"));
    ASSERT_NE(scroll, nullptr);
    layout.resize(1100, 500);
    layout.show();
    pump();
    ASSERT_TRUE(layout.geometryNow().wide);
    // The range has to be checked before the visibility: with a step that fits, the bar would be
    // hidden anyway and the next expectation would prove nothing. The content still scrolls while
    // the bar is out of sight.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the step is longer than its place";
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    // At 700 the geometry is narrow, so the same step and the same scroll area must now show the
    // bar. Only the arrangement has changed, not the content.
    layout.resize(700, 500);
    pump();
    ASSERT_FALSE(layout.geometryNow().wide);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
}

// A lesson that reached its end plays again from its start, and only after it played on: the
// media backend here neither loops nor plays on after a seek to the start (it ends again at once,
// which once held the main loop in a circle). The clip is one second of 32 x 32 frames (H.264,
// I_PCM), made here for this test.
TEST(TrainingVideo, ALessonThatEndedPlaysAgainFromItsStart) {
    const QString clip = QStringLiteral(VELORA_SOURCE_DIR "/tests/screens/training/lesson_loop.mp4");
    // A missing clip stops the test here with a clear cause; otherwise it would show up only as
    // the 15 second wait for two ends running out.
    ASSERT_TRUE(QFile::exists(clip));
    TrainingVideoView view(QUrl::fromLocalFile(clip));
    view.resize(320, 200);
    view.show();
    QMediaPlayer *player = view.player();
    ASSERT_NE(player, nullptr);
    int ends = 0;
    qint64 furthestAfterAnEnd = 0;
    // Counts each arrival at the end of the media. A replay that works adds about one end per
    // second of clip, while one that ends again at once adds many in a short time.
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, &view, [&](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia) ++ends;
    });
    // Positions count only after the first end and while the player is not in its end state. The
    // position reported at the end itself lies near 1000 ms and would otherwise pass the 500 ms
    // check without any replay.
    QObject::connect(player, &QMediaPlayer::positionChanged, &view, [&](qint64 p) {
        if (ends > 0 && player->mediaStatus() != QMediaPlayer::EndOfMedia)
            furthestAfterAnEnd = std::max(furthestAfterAnEnd, p);
    });
    // The second end can only come if the lesson was started again, so this wait covers the
    // replay. Fifteen seconds is generous for a one second clip and leaves time for a slow backend
    // to open it.
    ASSERT_TRUE(waitUntil([&] { return ends >= 2; }, 15000)) << "ends seen: " << ends;
    EXPECT_GE(furthestAfterAnEnd, 500) << "it played on after its first end";
    // The wait stops once it sees two ends, so a third is tolerated in case it slips in before the
    // loop looks again. A circle of immediate ends would go well past three.
    EXPECT_LE(ends, 3) << "no circle of ends";
}

TEST(TrainingLayout, TheStepRowCountsStepsAndBackStopsAtTheFirst) {
    const struct {
        const char *lang, *text;
    } cases[] = {{"en", "Step 3 of 9"}, {"es", "Paso 3 de 9"}, {"pt", "Etapa 3 de 9"}, {"ru", "Шаг 3 из 9"}};
    // The step index counts from zero and the text from one, so index 2 reads as step 3. The
    // expected texts go through fromUtf8 because the Russian one is not Latin-1.
    for (const auto &c : cases) {
        ScopedLanguage language(QString::fromLatin1(c.lang));
        EXPECT_EQ(stepCounterText(2, 9), QString::fromUtf8(c.text));
    }
    ScopedLanguage en(QStringLiteral("en"));
    int backs = 0, mains = 0;
    // Index 0 is the first step, so the back button is disabled although a back callback is given.
    // The callback alone does not decide it.
    TrainingStepPage first({0, 9, [&] { ++backs; }, 760});
    first.setAction(QStringLiteral("Next"), [&] { ++mains; });
    EXPECT_FALSE(first.backButton()->isEnabled());
    QTest::mouseClick(first.mainButton(), Qt::LeftButton);
    EXPECT_EQ(mains, 1);
    TrainingStepPage third({2, 9, [&] { ++backs; }, 760});
    // An empty callback stands for "nothing to do yet" and leaves the main button disabled, while
    // the label is still set.
    third.setAction(QStringLiteral("Create"), {});
    EXPECT_EQ(third.counter()->text(), QStringLiteral("Step 3 of 9"));
    EXPECT_FALSE(third.mainButton()->isEnabled()) << "no action, no press";
    QTest::mouseClick(third.backButton(), Qt::LeftButton);
    // The count of one comes from the third page alone, as both pages share the counter and the
    // first page's back button was never pressed.
    EXPECT_EQ(backs, 1);
}

// The two numbers are the current step, 2, and the furthest reached, 3, both from zero. Any row up
// to the furthest one can be picked except the current row, so row 3 is open although it comes
// after the current step.
TEST(TrainingLayout, OnlyEarlierStepsOfTheContentsCanBePicked) {
    QList<int> picked;
    TrainingContents contents({"a", "b", "c", "d", "e"}, 2, 3, [&](int i) { picked << i; });
    const auto rows = contents.rows();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_TRUE(rows[0]->isEnabled());
    EXPECT_FALSE(rows[2]->isEnabled()) << "the current step";
    EXPECT_TRUE(rows[3]->isEnabled()) << "the furthest reached step";
    EXPECT_FALSE(rows[4]->isEnabled()) << "beyond the furthest step";
    // QAbstractButton::click() does nothing on a disabled button, so clicking all five rows
    // reports just the enabled ones: 0, 1 and 3. This checks the callback's index as well as the
    // enabled state.
    for (QAbstractButton *r : rows) r->click();
    EXPECT_EQ(picked, (QList<int>{0, 1, 3}));
}

// A contents row is as tall as its title wrapped at the room the title has: a title that just
// fits on one line takes one line's height, like a short one (the rows stay evenly spaced at every
// text size and in both languages), and a longer one the height of its lines.
TEST(TrainingLayout, EachContentsRowIsAsTallAsItsTitleWrappedInItsRoom) {
    // The middle title is left empty at first, because the text that just fits can be made only
    // once the real room for a title has been measured on a shown widget.
    QStringList titles{QStringLiteral("Welcome"), QString(), QStringLiteral("Setting goals for the year and more")};
    TrainingContents probe(titles, 0, 0, {});
    probe.resize(300, 400);
    probe.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
    // A row holds its marker label as well as its title, and the title is taken as the last label
    // found. Adding another label after the title would make this measure the wrong one.
    auto *title = probe.rows()[0]->findChildren<QLabel *>().last();
    // The width is read only after the window is exposed, as a label has its final width once the
    // row's layout has run.
    const int room = title->width();
    // A title that just fits its room.
    const QFontMetrics m(title->font());
    // Grows the text by one letter at a time and stops when one more would go past the room. The
    // title then fills the line without wrapping, the case where a height worked out for a
    // slightly smaller width would wrongly give two lines.
    QString full = QStringLiteral("Tasks saved");
    while (m.horizontalAdvance(full + QLatin1Char('x')) <= room) full += QLatin1Char('x');
    // The text must end within 10 px of the room, or the case would be no harder than a short
    // title.
    ASSERT_GT(m.horizontalAdvance(full), room - 10);
    titles[1] = full;
    // A second widget is built with the finished titles at the same width of 300, so the measured
    // room holds for it too.
    TrainingContents contents(titles, 0, 0, {});
    contents.resize(300, 400);
    contents.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&contents));
    QApplication::processEvents();
    const auto rows = contents.rows();
    for (QAbstractButton *row : rows) {
        QLabel *t = row->findChildren<QLabel *>().last();
        // A row is its wrapped title plus 12 px, but at least 36 high. With lines of 17 px, for
        // example, one line gives 29 and so 36, and two lines give 34 + 12 = 46.
        EXPECT_EQ(row->height(), std::max(36, t->heightForWidth(t->width()) + 12)) << t->text().toStdString();
    }
    EXPECT_EQ(rows[1]->height(), rows[0]->height()) << "a title that fits takes one line";
    EXPECT_GT(rows[2]->height(), rows[0]->height()) << "a longer title takes two";
}

// Each row's marker: a check below the furthest reached step, the number otherwise, and always
// the number on the current step (a finished course counts its last step as reached).
TEST(TrainingContentsMarkers, DoneStepsShowACheckAndTheCurrentStepItsNumber) {
    // The current step counts from zero, while the reached value may equal the number of steps:
    // with four titles, 4 means that the course is finished.
    struct Case {
        const char *what;
        int current;
        int reached;
        QStringList markers;
    };
    const QString check = QStringLiteral("✓");
    // Traced for current 1 and reached 3: row 0 is below 3 and gets a check, row 1 is current and
    // keeps "2", row 2 is below 3 and gets a check, and row 3 is not below 3 and shows "4". Being
    // current wins over being done.
    const Case cases[] = {
            {"first visit", 0, 0, {"1", "2", "3", "4"}},
            {"on the furthest step", 2, 2, {check, check, "3", "4"}},
            {"gone back to an earlier step", 1, 3, {check, "2", check, "4"}},
            {"the course finished, on its last step", 3, 4, {check, check, check, "4"}},
            {"the course finished, back on the first step", 0, 4, {"1", check, check, check}},
    };
    for (const Case &c : cases) {
        // The pick callback is empty since nothing is clicked here; only the markers are read, in
        // row order, so that they line up with the expected list.
        TrainingContents contents({"a", "b", "c", "d"}, c.current, c.reached, {});
        QStringList markers;
        for (QAbstractButton *row : contents.rows())
            markers << row->findChild<QLabel *>(QStringLiteral("TrainingContentsMarker"))->text();
        EXPECT_EQ(markers, c.markers) << c.what;
    }
}

// The task master's date chip speaks the interface language.
TEST(TaskMasterDates, TheDateChipIsInTheInterfaceLanguage) {
    // The range covers one whole day, from midnight to its last second, so the title is that of a
    // single date.
    const QDateTime begin(QDate(2026, 12, 17), QTime(0, 0)), end(QDate(2026, 12, 17), QTime(23, 59, 59));
    ScopedLanguage russian(QStringLiteral("ru"));
    const QString title = taskMasterDateTitle(begin, end);
    EXPECT_FALSE(title.contains(QStringLiteral("Dec"))) << title.toStdString();
    // The title may be relative to the real day of the run. On 17 December 2026 it can be the word
    // for today, and on the days beside it the word for tomorrow or yesterday; on other days the
    // Russian short month is expected.
    EXPECT_TRUE(title.contains(QStringLiteral("дек")) || title.contains(QStringLiteral("Сегодня")) ||
                title.contains(QStringLiteral("Завтра")) || title.contains(QStringLiteral("Вчера")))
            << title.toStdString();
    // The empty begin value decides on its own: the chip falls back to its plain label even though
    // an end is given.
    EXPECT_EQ(taskMasterDateTitle(emptyTaskBegin(), end), QStringLiteral("Дата"));
}

// Every picture of the section's artwork draws (a malformed one shows as an empty button).
TEST(TrainingArt, EveryPictureLoads) {
    (void)art(QStringLiteral("check"));
    const QStringList names = QDir(QStringLiteral(":/assets/training")).entryList({QStringLiteral("*.svg")});
    // Listing a resource folder that is not there gives an empty list, and the loop below would
    // then pass without checking a picture. The lower bound turns that into a failure.
    ASSERT_GT(names.size(), 10);
    for (const QString &name : names)
        EXPECT_TRUE(QSvgRenderer(QStringLiteral(":/assets/training/") + name).isValid()) << name.toStdString();
}

// The sidebar marks the open section, for the eye and for a screen reader alike.
TEST(TrainingSidebar, ExactlyTheOpenSectionIsMarkedSelected) {
    // Installed before the entries are asked for their accessible interfaces, since the selected
    // state is read from those below.
    kit::a11y::installAccessibility();
    QStringList opened;
    DesktopTrainingSidebar sidebar([&](const QString &route) { opened << route; });
    sidebar.resize(320, 500);
    sidebar.show();
    const QList<QAbstractButton *> entries = sidebar.entries();
    ASSERT_EQ(entries.size(), 6);
    // Opens each section in turn and checks all entries every time, so that a mark left behind on
    // the section opened before is caught as well as a missing one.
    for (const TrainingSection &open : trainingSections()) {
        sidebar.setCurrent(open.route);
        for (QAbstractButton *e : entries) {
            const bool current = e->property("route").toString() == open.route;
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(e);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(bool(node->state().selected), current) << open.route.toStdString();
            // The painted state is checked beside the accessible one, as the two could drift
            // apart. The cast is unchecked and relies on each entry being a DesktopTaskMenuItem.
            EXPECT_EQ(static_cast<kit::DesktopTaskMenuItem *>(e)->isSelected(), current);
        }
    }
    // A click asks for the section; the mark waits for the navigator to open it.
    entries[1]->click();
    EXPECT_EQ(opened, QStringList{entries[1]->property("route").toString()});
    EXPECT_FALSE(static_cast<kit::DesktopTaskMenuItem *>(entries[1])->isSelected());
}

// Pairs of widths around the column limits. Even a width of 10 gives one column, so a caller can
// divide by the result, and the lesson grid stays at three columns however wide it gets.
TEST(TrainingGrids, ColumnsFollowTheWidth) {
    EXPECT_EQ(taskMasterColumns(700), 3);
    EXPECT_EQ(taskMasterColumns(640), 2);
    EXPECT_EQ(taskMasterColumns(336), 1);
    EXPECT_EQ(taskMasterColumns(10), 1);
    EXPECT_EQ(lessonGridColumns(299), 1);
    EXPECT_EQ(lessonGridColumns(600), 2);
    EXPECT_EQ(lessonGridColumns(1200), 3);
    EXPECT_EQ(lessonGridColumns(5000), 3);
}

TEST(ProductivityGaugeGeometry, NeedleAndMarkerFollowTheValue) {
    // The scale runs from pi + 0.1 at value 0 to 2 pi - 0.1 at 100. As y grows downwards in Qt,
    // these angles lie above the centre, and the 0.1 keeps the needle off the horizontal at both
    // ends.
    const GaugeGeometry g = gaugeGeometry(240, 160, 0);
    EXPECT_EQ(g.centre, QPointF(120, 132));
    EXPECT_EQ(g.radius, 96);
    EXPECT_DOUBLE_EQ(g.angle, M_PI + 0.1);
    // The distance from the centre is measured instead of the coordinates, so it holds at any
    // angle: the needle is 51 long, and the marker sits on the arc at the full radius of 96.
    EXPECT_NEAR(std::hypot(g.tip.x() - 120, g.tip.y() - 132), 51, 1e-9);
    EXPECT_NEAR(std::hypot(g.marker.x() - 120, g.marker.y() - 132), 96, 1e-9);
    EXPECT_DOUBLE_EQ(gaugeGeometry(240, 160, 150).angle, 2 * M_PI - 0.1) << "drawn as 100";
    // 33 still belongs to the lowest band and 66 to the middle one, while 67 starts the highest.
    // Checking the limits themselves catches an exchanged "less" and "less or equal".
    EXPECT_EQ(gaugeBand(30), 0);
    EXPECT_EQ(gaugeBand(33), 0);
    EXPECT_EQ(gaugeBand(40), 1);
    EXPECT_EQ(gaugeBand(66), 1);
    EXPECT_EQ(gaugeBand(67), 2);
    // The widget limits its value when it is built, so value() gives 100 back and not the 130
    // passed in.
    EXPECT_EQ(ProductivityGauge(130).value(), 100);
}

// The gauge shows the share of the course reached: nothing at the start, and 100 once every
// step of the nine is reached, as the card shows it.
TEST(ProductivityGaugeValue, FollowsTheCourseLengthUpToAHundred) {
    // The percentages below are shares of nine, so another course length stops the test here and
    // does not fail the cases one by one.
    ASSERT_EQ(productivityMilestoneCount(), 9);
    struct Case {
        int step;
        int percent;
    };
    // Shares are rounded to the nearest whole percent: 4 of 9 is 44.4 and gives 44, while 5 of 9
    // is 55.6 and gives 56, where cutting off would give 55. Steps outside the course are limited,
    // so 12 gives 100 and -1 gives 0.
    for (const Case c : {Case{0, 0}, Case{1, 11}, Case{4, 44}, Case{5, 56}, Case{9, 100}, Case{12, 100}, Case{-1, 0}}) {
        // The card is made without a parent, so nothing else would delete it and the test has to
        // own it.
        std::unique_ptr<QWidget> card(makeProductivityRatingCard(c.step, nullptr));
        auto *gauge = card->findChild<ProductivityGauge *>();
        ASSERT_TRUE(gauge);
        EXPECT_EQ(gauge->value(), c.percent) << "step " << c.step;
    }
    EXPECT_EQ(productivityPercent(10, 10), 100) << "a ten-step course as well";
    // A course of no steps gives 0, which must be settled before dividing by the length.
    EXPECT_EQ(productivityPercent(3, 0), 0);
}

// An achievement's title keeps to two lines and its description to three: a text that goes on
// ends its last line with an ellipsis; one that fits is shown whole.
TEST(AchievementTexts, KeepToTheirLinesAndEndACutLineWithAnEllipsis) {
    const QFont font = QApplication::font();
    const int width = 139;
    const QString longText = QStringLiteral("Completed one hundred tasks of every kind, in every list and project, "
                                            "every single week of the whole year without a break");
    struct Case {
        QString text;
        int lines;
        bool cut;
    };
    // The same long text is cut at two and at three lines, which shows that the limit is taken
    // from the argument. The empty text splits into one empty line, so it passes the line count
    // and must come back unchanged.
    for (const Case &c : {Case{QStringLiteral("Delegator"), 2, false}, Case{longText, 2, true},
                          Case{longText, 3, true}, Case{QString(), 3, false}}) {
        // The result carries its line breaks as newline characters, so splitting at them gives the
        // lines as they will be drawn.
        const QString shown = cutToLines(c.text, font, width, c.lines);
        const QStringList lines = shown.split(QLatin1Char('\n'));
        EXPECT_LE(lines.size(), c.lines) << shown.toStdString();
        // Every line must fit, the last one included: the ellipsis has to be counted in its width
        // and not added after the text was fitted.
        for (const QString &l : lines) EXPECT_LE(QFontMetrics(font).horizontalAdvance(l), width) << l.toStdString();
        EXPECT_EQ(shown.endsWith(QChar(0x2026)), c.cut) << shown.toStdString();
        if (!c.cut) {
            EXPECT_EQ(shown, c.text);
        }
        if (c.cut) {
            // A cut text must use all the lines it may have. Cutting it earlier would also end in
            // an ellipsis and pass the checks above.
            EXPECT_EQ(lines.size(), c.lines);
        }
    }
}

// The rating card at inner widths around its two breakpoints: the gauge above the milestones
// below 504, beside them from 504, and the milestones in two columns from 760.
TEST(ProductivityRatingCard, TheMilestonesStackBesideOrInTwoColumnsByWidth) {
    struct Case {
        int inner;
        bool stacked;
        int columns;
    };
    // Each limit is tested from both sides, 503 with 504 and 759 with 760, so that a shift by a
    // single pixel fails.
    for (const Case c : {Case{503, true, 1}, Case{504, false, 1}, Case{759, false, 1}, Case{760, false, 2}}) {
        std::unique_ptr<QWidget> card(makeProductivityRatingCard(3, nullptr));
        card->resize(c.inner + 32, 700); // 16 px inside the card on each side
        card->show();
        // Layouts normally wait for the event loop. Activating this one and handling the events
        // makes the positions read below final.
        card->layout()->activate();
        QCoreApplication::processEvents();
        auto *body = card->findChild<QWidget *>(QStringLiteral("ProductivityRatingBody"));
        auto *gauge = card->findChild<QWidget *>(QStringLiteral("ProductivityGaugeColumn"));
        ASSERT_TRUE(body && gauge);
        // Confirms that the 32 px added to the card really give the inner width of the case; all
        // the positions below are worked out from it.
        ASSERT_EQ(body->width(), c.inner);
        QList<QWidget *> rows;
        // Only direct children count, so widgets nested inside a milestone are left out. The name
        // prefix takes done and open milestones alike, and the list keeps the order in which the
        // children were added.
        for (QWidget *w : body->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (w->objectName().startsWith(QLatin1String("Milestone"))) rows << w;
        ASSERT_EQ(rows.size(), 9);
        int done = 0;
        for (QWidget *w : rows) done += w->objectName() == QLatin1String("MilestoneDone");
        EXPECT_EQ(done, 3) << "the first three of nine are ticked at step 3";
        const QRect first = rows[0]->geometry(), second = rows[1]->geometry();
        if (c.stacked) {
            // The gauge column is 240 wide, so at 503 its left edge is (503 - 240) / 2 = 131 in
            // whole pixels.
            EXPECT_EQ(gauge->x(), (c.inner - 240) / 2) << "centred, " << c.inner;
            EXPECT_GE(first.top(), gauge->geometry().bottom()) << c.inner;
            EXPECT_EQ(first.width(), c.inner);
        } else {
            EXPECT_EQ(gauge->x(), 0);
            // The milestones start after the 240 of the gauge and a gap of 24.
            EXPECT_EQ(first.left(), 264) << c.inner;
            EXPECT_EQ(first.top(), 0);
            // What is left for the milestones: 240 at an inner width of 504, and 496 at 760. There
            // two columns with a gap of 16 get (496 - 16) / 2 = 240 each, as wide as the single
            // column at 504.
            const int x = c.inner - 264;
            EXPECT_EQ(first.width(), c.columns == 2 ? (x - 16) / 2 : x) << c.inner;
        }
        if (c.columns == 2) {
            EXPECT_EQ(second.top(), first.top());
            // QRect::right() is left + width - 1, hence the 1 before the gap of 16: the second
            // column starts at 264 + 240 + 16 = 520. The same holds for bottom() in the single
            // column.
            EXPECT_EQ(second.left(), first.right() + 1 + 16);
        } else {
            EXPECT_EQ(second.left(), first.left()) << c.inner;
            EXPECT_EQ(second.top(), first.bottom() + 1 + 12) << c.inner;
        }
    }
}

// Runs real downloads from a loopback server into a temporary folder. The tests only add routes
// and call download(), which hides the waiting and checks after each run that nothing partial is
// left.
class GiftBook : public ::testing::Test {
protected:
    // Runs one transfer to its end and returns true only if the job reported success and the file
    // is in place; either sign alone is not enough. All calls within a test write to the same
    // target.
    bool download(const QString &path) {
        const QString target = env.path(QStringLiteral("docs/book.zip"));
        GiftBookDownload job(QUrl(server.url(path)), target);
        bool finished = false, ok = false;
        // Connected before start(), so that even a job that finishes at once is noticed. If no
        // answer comes in time, the wait fails the test and the result stays false.
        QObject::connect(&job, &GiftBookDownload::done, [&](bool r) {
            finished = true;
            ok = r;
        });
        job.start();
        EXPECT_TRUE(waitUntil([&] { return finished; }, 5000));
        EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part"))) << "no partial file stays";
        return ok && QFile::exists(target);
    }
    TempEnv env;
    FakeHttpServer server;
};

TEST_F(GiftBook, OnlyAZipAnsweredWith200IsKept) {
    FakeReply zip;
    // A ZIP file begins with these four bytes. With the 2000 bytes after them the body is 2004
    // long, the size expected at the end, so a shortened or changed file would show.
    zip.body = std::string("PK\x03\x04", 4) + std::string(2000, 'z');
    zip.contentType = "application/zip";
    server.route("/book.zip", [zip](const FakeRequest &) { return zip; });
    // This page sets the same fields as the archive and leaves its status alone in the same way,
    // so it is turned down for what it contains and not for its status.
    FakeReply html;
    html.body = "<html>not found</html>";
    html.contentType = "text/html";
    server.route("/page", [html](const FakeRequest &) { return html; });
    server.route("/missing", [](const FakeRequest &) { return FakeReply::json("{}", 404); });
    server.route("/empty", [](const FakeRequest &) { return FakeReply::json("", 200); });
    // The refused answers come first. The target is shared, so an archive kept earlier would still
    // be lying there while they run.
    EXPECT_FALSE(download(QStringLiteral("/page")));
    EXPECT_FALSE(download(QStringLiteral("/missing")));
    EXPECT_FALSE(download(QStringLiteral("/empty")));
    EXPECT_TRUE(download(QStringLiteral("/book.zip")));
    EXPECT_EQ(QFile(env.path(QStringLiteral("docs/book.zip"))).size(), 2004);
}

// The scheme and the host decide together: https is accepted from a named host, http from the
// loopback address but not from that same named host, and a local file is refused.
TEST(GiftBookSource, PlainHttpOnlyOnThisComputer) {
    EXPECT_TRUE(GiftBookDownload::acceptedSource(QUrl(QStringLiteral("https://media.example/book.zip"))));
    EXPECT_TRUE(GiftBookDownload::acceptedSource(QUrl(QStringLiteral("http://127.0.0.1:9/book.zip"))));
    EXPECT_FALSE(GiftBookDownload::acceptedSource(QUrl(QStringLiteral("http://media.example/book.zip"))));
    EXPECT_FALSE(GiftBookDownload::acceptedSource(QUrl(QStringLiteral("file:///etc/passwd"))));
}

// A mini player plays in an embedded web view: our player page around the host's embed address,
// and the page follows no link away from the host's domains.
TEST(TrainingMiniPlayerView, ThePlayerPageFramesTheEmbedAddressAndStaysOnTheHost) {
    FakeHttpServer host; // the video host, answering its embeddable player
    host.route("/play/embed/private/abc/", [](const FakeRequest &) {
        FakeReply page;
        page.body = "<html><body>player</body></html>";
        page.contentType = "text/html";
        return page;
    });
    TrainingConfig config;
    // The player's address and the configured host both come from the server's origin, which is
    // known only once the server runs. The loopback address is on the domain list because the
    // embedded page is served from there.
    config.videoHostOrigin = host.origin();
    config.videoHostDomains = {QStringLiteral("127.0.0.1")};
    TrainingConfig::setCurrent(config);
    TrainingMiniPlayer player(host.origin() + QStringLiteral("/private/abc?p=42"), art(QStringLiteral("play")));
    player.resize(480, 270);
    player.show();
    pump();
    // The web view is created by the first press on the preview, so a page full of players does
    // not start an engine view for each of them.
    EXPECT_EQ(player.webView(), nullptr) << "no engine view before the first play";
    QTest::mouseClick(player.preview(), Qt::LeftButton);
    ASSERT_NE(player.webView(), nullptr);
    webview::EmbeddedWebView *web = player.webView();
    bool loaded = false;
    // The flag stays set once a load has succeeded; a later load that fails does not clear it.
    QObject::connect(web, &webview::EmbeddedWebView::loadFinished, [&](bool ok) { loaded = loaded || ok; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }, 20000));
    // Turns the asynchronous script call into a plain one: it runs the event loop until the
    // callback has delivered the value, then returns it as a string.
    auto js = [&](const QString &script) {
        QVariant out;
        bool done = false;
        web->runJavaScript(script, [&](const QVariant &v) {
            out = v;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }, 10000));
        return out.toString();
    };
    // The address is rebuilt, not just passed on: "/private/abc?p=42" becomes
    // "/play/embed/private/abc/?p=42&autoplay=1". The existing query is kept, and autoplay is
    // added because the user has already pressed play on the preview.
    EXPECT_EQ(js(QStringLiteral("document.getElementById('player').getAttribute('src')")),
              host.origin() + QStringLiteral("/play/embed/private/abc/?p=42&autoplay=1"));
    // A second wait is needed: the player page being loaded does not yet mean that the host framed
    // inside it has answered.
    ASSERT_TRUE(waitUntil([&] { return player.hostReached(); }));
    EXPECT_TRUE(web->isVisible()) << "shown once the host answered";
    EXPECT_FALSE(player.showsUnreachable());
    EXPECT_EQ(js(QStringLiteral("document.getElementById('speed').textContent")), QStringLiteral("1x"));
    const QUrl before = web->url();
    // The last expression gives the script a plain value to hand back, so the helper's callback
    // does not depend on the result of the assignment.
    js(QStringLiteral("location.href = 'https://elsewhere.example/page'; 'sent'"));
    // Gives the engine time to act on the request; checked at once, the address would still be the
    // old one whether or not the navigation was refused.
    pump(300);
    EXPECT_NE(web->url().host(), QStringLiteral("elsewhere.example")) << "the navigation is cancelled";
    EXPECT_EQ(js(QStringLiteral("typeof document.getElementById('player')")), QStringLiteral("object"));
    player.setPlayersVisible(false);
    EXPECT_EQ(player.preview()->isVisible(), true) << "leaving the page covers the player again";
    // The configuration is shared by all tests in the process, and the server it points to ends
    // with this test.
    TrainingConfig::setCurrent(TrainingConfig::fromEnvironment());
}

// Media whose host cannot be reached (nothing listens on the port) says so, with a retry, in
// place of an empty frame with live controls.
class UnreachableMedia : public ::testing::Test {
protected:
    // The expected message is English text, so the language is fixed first. The configuration must
    // be set before a test builds its widgets; the constants it uses are already filled in, as
    // members are initialised before SetUp() runs.
    void SetUp() override {
        setCurrentLanguage(QStringLiteral("en"));
        TrainingConfig config;
        config.mediaOrigin = kNowhere;
        config.videoHostOrigin = kNowhere;
        config.videoHostDomains = {QStringLiteral("127.0.0.1")};
        TrainingConfig::setCurrent(config);
    }
    // GoogleTest also runs this after a failed assertion in a test, so the unreachable address
    // does not reach the tests that follow.
    void TearDown() override { TrainingConfig::setCurrent(TrainingConfig::fromEnvironment()); }
    const QString kNowhere = QStringLiteral("http://127.0.0.1:9");
    const QString kMessage = QStringLiteral("The video cannot be loaded. Check your connection and try again.");
    TempEnv env;
};

TEST_F(UnreachableMedia, ALessonVideoSaysItCannotBeLoaded) {
    TrainingVideoView view(QUrl(kNowhere + QStringLiteral("/lesson.mp4")));
    view.resize(480, 270);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.failureMessage()->isVisible(); }, 20000));
    EXPECT_EQ(view.failureMessage()->text(), kMessage);
    EXPECT_TRUE(view.retryButton()->isVisible());
    EXPECT_FALSE(view.controlBar()->isVisible()) << "no play button or progress over nothing";
    // Kept only for comparing addresses. Once the retry is pressed the old player may be gone, so
    // it must not be used through this pointer.
    QMediaPlayer *first = view.player();
    QTest::mouseClick(view.retryButton(), Qt::LeftButton);
    EXPECT_NE(view.player(), first) << "a new player opens the file again";
    // The second attempt has to end in the same way as the first, which shows that the retry did
    // not merely clear the message.
    ASSERT_TRUE(waitUntil([&] { return view.failureMessage()->isVisible(); }, 20000));
    pump();
    EXPECT_FALSE(view.controlBar()->isVisible());
}

// A host that takes the connection and never answers: the progress circle turns while the file
// opens, and once the open limit has passed the view says the video cannot be loaded and offers
// "Try again", which opens it anew (with the circle again).
TEST_F(UnreachableMedia, ALessonVideoFromASilentHostShowsTheCircleThenSaysItCannotBeLoaded) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Holding the sockets keeps the connections open without an answer. They belong to the server
    // object and are deleted with it at the end of the test.
    std::vector<QTcpSocket *> held; // accepted, never answered
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        while (QTcpSocket *c = silent.nextPendingConnection()) held.push_back(c);
    });
    // Set up before the view, so that the timer for the open limit runs on the fake time and moves
    // only through advance().
    ScopedFakeTime time;
    TrainingVideoView view(QUrl(QStringLiteral("http://127.0.0.1:%1/lesson.mp4").arg(silent.serverPort())));
    view.resize(480, 270);
    view.show();
    pump();
    ASSERT_NE(view.openingIndicator(), nullptr);
    EXPECT_TRUE(view.openingIndicator()->isVisible());
    EXPECT_NE(view.openingIndicator()->findChild<kit::ProgressCircle *>(), nullptr);
    EXPECT_FALSE(view.failureMessage()->isVisible());
    // Stops one second short of the limit; the later step of 1000 ms lands exactly on it. The pair
    // would catch a limit that is too short as well as one that never fires.
    time.timers.advance(TrainingVideoView::kOpenLimitMs - 1000);
    pump();
    EXPECT_TRUE(view.openingIndicator()->isVisible()) << "still opening before the limit";
    time.timers.advance(1000);
    // The fake time has passed the limit already; this wait in real time only lets the view handle
    // what follows from it.
    ASSERT_TRUE(waitUntil([&] { return view.failureMessage()->isVisible(); }, 10000));
    EXPECT_EQ(view.failureMessage()->text(), kMessage);
    EXPECT_TRUE(view.retryButton()->isVisible());
    EXPECT_FALSE(view.openingIndicator()->isVisible());
    EXPECT_FALSE(view.controlBar()->isVisible());
    QTest::mouseClick(view.retryButton(), Qt::LeftButton);
    pump();
    // The circle returns and the message goes, so the retry starts from the same state as the
    // first opening.
    EXPECT_TRUE(view.openingIndicator()->isVisible());
    EXPECT_FALSE(view.failureMessage()->isVisible());
}

TEST_F(UnreachableMedia, AVideoCourseLessonSaysItCannotBeLoaded) {
    TrainingMiniPlayer player(kNowhere + QStringLiteral("/video/abc"), art(QStringLiteral("play")));
    player.resize(480, 270);
    player.show();
    QTest::mouseClick(player.preview(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return player.showsUnreachable(); }, 20000));
    auto *message = player.findChild<QLabel *>(QStringLiteral("TrainingVideoUnreachable"));
    ASSERT_TRUE(message && message->isVisible());
    EXPECT_EQ(message->text(), kMessage);
    // The web view still exists at this point, since the press created it, but it must be hidden
    // so that the message takes its place.
    EXPECT_FALSE(player.webView()->isVisible()) << "the engine's broken page stays out of sight";
    auto *retry = player.findChild<QPushButton *>(QStringLiteral("TrainingMiniPlayerRetry"));
    ASSERT_TRUE(retry && retry->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton);
    // No events are handled between the click and this check, so the state has to be reset in the
    // click itself. That also makes the next wait meaningful, as it cannot be met by the first
    // failure.
    EXPECT_FALSE(player.showsUnreachable()) << "asking the host again";
    ASSERT_TRUE(waitUntil([&] { return player.showsUnreachable(); }, 20000));
}

TEST_F(UnreachableMedia, TheBookDownloadShowsItsProgressAndThenItsFailure) {
    KitWindow w;
    QWidget *card = makeGiftBookCard(w.page);
    (new QVBoxLayout(w.page))->addWidget(card);
    w.show();
    auto *button = card->findChild<QPushButton *>(QStringLiteral("TrainingGiftBookButton"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Download book (audio + PDF)"));
    QTest::mouseClick(button, Qt::LeftButton);
    // Checked right after the click without running the event loop: the label and the disabled
    // state must be set before the transfer begins, or a quick second press could start another.
    EXPECT_EQ(button->text(), QStringLiteral("Downloading..."));
    EXPECT_FALSE(button->isEnabled()) << "one transfer at a time";
    // The bar is looked up anew on each pass, because there is none until the download has failed.
    ASSERT_TRUE(waitUntil(
            [&] {
                const auto *bar = kit::CustomSnackBar::current(card);
                return bar && bar->message() == QStringLiteral("Failed to download file") && bar->isVisible();
            },
            20000));
    EXPECT_EQ(button->text(), QStringLiteral("Download book (audio + PDF)"));
    EXPECT_TRUE(button->isEnabled());
    // The button is back to its first label because there is no file to open; the label follows
    // from whether the book is there.
    EXPECT_FALSE(QFile::exists(giftBookPath())) << "no partial book stays";
}

// A book host that takes the connection and sends nothing: the circle turns beside
// "Downloading..." until nothing has come for the stall limit, then the card says the download
// failed, keeps no partial file and can be pressed again. A book that came but that no program
// would open is told as a failure too, and stays in place for the next press.
TEST_F(UnreachableMedia, TheBookFromASilentHostTurnsItsCircleUntilTheStallLimitThenFails) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    std::vector<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        while (QTcpSocket *c = silent.nextPendingConnection()) held.push_back(c);
    });
    // Starts from the configuration made in SetUp() and replaces only the media origin, so the
    // video host stays unreachable.
    TrainingConfig config = TrainingConfig::current();
    config.mediaOrigin = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
    TrainingConfig::setCurrent(config);
    ScopedFakeTime time;
    KitWindow w;
    QWidget *card = makeGiftBookCard(w.page);
    (new QVBoxLayout(w.page))->addWidget(card);
    w.show();
    auto *button = card->findChild<QPushButton *>(QStringLiteral("TrainingGiftBookButton"));
    auto *spinner = card->findChild<kit::ProgressCircle *>(QStringLiteral("TrainingGiftBookSpinner"));
    ASSERT_TRUE(button && spinner);
    EXPECT_FALSE(spinner->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    // The time may be moved on only once the server has the connection; otherwise the transfer
    // might not have begun when the limit passes.
    ASSERT_TRUE(waitUntil([&] { return !held.empty(); }, 5000));
    pump();
    EXPECT_EQ(button->text(), QStringLiteral("Downloading..."));
    EXPECT_TRUE(spinner->isVisible());
    // The spinner's position is compared with the button's own width, which holds only as long as
    // the spinner is a child of the button.
    EXPECT_LT(spinner->geometry().right(), button->width() / 2) << "left of the centred text";
    // As with the lesson video, the time stops one second before the limit and then reaches it
    // exactly. Nothing has arrived, so the limit has not been put off in between.
    time.timers.advance(GiftBookDownload::kStallLimitMs - 1000);
    pump();
    EXPECT_EQ(button->text(), QStringLiteral("Downloading...")) << "still waiting before the limit";
    time.timers.advance(1000);
    ASSERT_TRUE(waitUntil(
            [&] {
                const auto *bar = kit::CustomSnackBar::current(card);
                return bar && bar->message() == QStringLiteral("Failed to download file");
            },
            10000));
    EXPECT_EQ(button->text(), QStringLiteral("Download book (audio + PDF)"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_FALSE(QFile::exists(giftBookPath()));
    // The partial file lies beside the book under the same name with ".part" added, so both names
    // are checked.
    EXPECT_FALSE(QFile::exists(giftBookPath() + QStringLiteral(".part")));
    // Deleting a socket also takes it off its parent, so the server does not delete it a second
    // time.
    for (QTcpSocket *c : held) delete c;
}

TEST_F(UnreachableMedia, ABookThatNoProgramOpensIsToldAsAFailureAndStaysForTheNextPress) {
    FakeHttpServer server;
    FakeReply zip;
    zip.body = std::string("PK\x03\x04", 4) + std::string(100, 'z');
    zip.contentType = "application/zip";
    // Both spellings name the same path, once percent-encoded and once as raw UTF-8 bytes, so the
    // book is found in whichever form the server compares the request.
    for (const char *path : {"/%D0%BA%D0%BD%D0%B8%D0%B3%D0%B0_%D0%B0%D1%80%D1%85%D0%B8%D0%B2.zip",
                             "/\xD0\xBA\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0_\xD0\xB0\xD1\x80\xD1\x85\xD0\xB8\xD0\xB2.zip"})
        server.route(path, [zip](const FakeRequest &) { return zip; });
    TrainingConfig config = TrainingConfig::current();
    config.mediaOrigin = server.origin();
    TrainingConfig::setCurrent(config);
    int opened = 0;
    // fileOpener() gives a reference to the function that opens files, so the replaced one is
    // copied here to be put back at the end.
    const auto before = fileOpener();
    // Plays a system where no program takes the file: it returns false and counts how often it was
    // asked.
    fileOpener() = [&](const QString &) {
        ++opened;
        return false;
    };
    KitWindow w;
    QWidget *card = makeGiftBookCard(w.page);
    (new QVBoxLayout(w.page))->addWidget(card);
    w.show();
    auto *button = card->findChild<QPushButton *>(QStringLiteral("TrainingGiftBookButton"));
    QTest::mouseClick(button, Qt::LeftButton);
    // The failed opening is told with the same message as a failed transfer; the count and the
    // file checked below tell the two apart.
    ASSERT_TRUE(waitUntil(
            [&] {
                const auto *bar = kit::CustomSnackBar::current(card);
                return bar && bar->message() == QStringLiteral("Failed to download file");
            },
            10000));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(QFile::exists(giftBookPath())) << "the archive stays";
    // The label now offers to open the file, so the next press goes straight to the opener and the
    // count rises to 2 within the click.
    EXPECT_EQ(button->text(), QStringLiteral("Open file"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(opened, 2) << "opened again, no transfer";
    fileOpener() = before;
}

} // namespace training_views_test

// Pictures of the training section in light and dark, English and Russian.
#include "core/theme/theme_manager.h"
#include "domain/cubit/training/video_courses.h"
#include "support/render.h"

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>

namespace training_views_test {

// Shows the widget at a fixed size, lets it settle and saves what it draws, for example as
// "training_lesson_dark_ru.png". A failed save ends only this function and marks the test as
// failed; the caller goes on with its next picture.
void saveTrainingPicture(QWidget &w, const QString &name, bool dark, const QString &lang) {
    w.resize(1100, 720);
    w.show();
    // One round is not always enough, as handling a layout or show event can post further ones.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // processEvents() leaves deferred deletions alone, so they are sent by hand. Otherwise widgets
    // already given up with deleteLater() could still be in the picture.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Cleared first, the places that the widget does not
    // paint come out transparent.
    image.fill(Qt::transparent);
    w.render(&image);
    const QString path = kitScreensDir() + QStringLiteral("/training_") + name + QLatin1Char('_') +
            (dark ? QStringLiteral("dark") : QStringLiteral("light")) + QLatin1Char('_') + lang +
            QStringLiteral(".png");
    ASSERT_TRUE(image.save(path)) << path.toStdString();
}

// Makes three pictures for each pair of theme and language, twelve in all. Theme and language are
// set before the widgets are built, and each widget lives in its own block so that none is carried
// over into the next combination.
TEST(Screens, TrainingPages) {
    for (bool dark : {false, true})
        for (const char *code : {"en", "ru"}) {
            const QString lang = QString::fromLatin1(code);
            // The theme value is captured by copy, because the provider stays installed after the
            // loop variable is gone.
            ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
            ScopedLanguage language(lang);
            {
                QWidget page;
                page.setAutoFillBackground(true);
                QPalette pal = page.palette();
                // The colour is read once and stored in the palette, so it would not follow a
                // later change of theme; the page is therefore built anew for each one.
                pal.setColor(QPalette::Window, trainingBackground());
                page.setPalette(pal);
                auto *column = new QVBoxLayout(&page);
                column->setContentsMargins(0, 0, 0, 0);
                // The step is index 2 of 9, the same as the current step given to the contents
                // below, so both halves of the picture agree.
                auto *step = new TrainingStepPage({2, 9, [] {}, 760});
                step->addTitle(tr4("templates_title"));
                step->addText(tr4("templates_text"), true);
                step->body()->addWidget(chipFlow(
                        {tr4("create_tasks"), tr4("create_goals"), tr4("skip")}, [](const QString &) {}, step));
                step->body()->addWidget(submitInput(
                        tr4("enter_text"), [](const QString &) {}, step));
                step->body()->addWidget(draftItemsList(
                        {QStringLiteral("Call the bank"), QStringLiteral("Pay the rent")}, tr4("tasks_empty"),
                        QStringLiteral("2") + tr4("tasks_added"), {}, {}, true, step));
                step->body()->addWidget(makeGiftBookCard(step));
                step->body()->addStretch(1);
                step->setAction(
                        tr4("next"), [] {}, true);
                auto *contents = new TrainingContents({"Welcome", "Brain dump tasks", "Tasks saved successfully!",
                                                       "Setting goals for the year", "Goals board created!",
                                                       "Ready-made board templates", "About strategy",
                                                       "Effective work secrets", "A ready productivity system"},
                                                      2, 3, [](int) {});
                column->addWidget(new TrainingLessonLayout(step, contents));
                saveTrainingPicture(page, QStringLiteral("lesson"), dark, lang);
            }
            {
                QWidget page;
                auto *column = new QVBoxLayout(&page);
                column->addWidget(new ProductivityGauge(40, &page), 0, Qt::AlignCenter);
                saveTrainingPicture(page, QStringLiteral("gauge"), dark, lang);
            }
            {
                // Made without a parent, so the pointer owns the screen and deletes it at the end
                // of the block, before the next theme is set.
                std::unique_ptr<QWidget> course(makeVideoCourseScreen(false, nullptr));
                saveTrainingPicture(*course, QStringLiteral("video_course"), dark, lang);
            }
        }
    // The provider is shared by the whole process; emptying it keeps the last forced theme from
    // reaching later tests.
    ThemeManager::instance().setSystemDarkProvider({});
}

} // namespace training_views_test
