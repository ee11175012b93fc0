// Row heights: a name breaks into a second line exactly when its shaped width passes the room
// the row gives it, for kerned Latin pairs, Cyrillic, digits and text the quick estimate does not
// cover; and a hidden list measures nothing until it is shown, keeping its scroll position.

#include "task_list_fixture.h"

#include "core/l10n/app_localizations.h"
#include "screens/task_list/task_row_painter.h"
#include "screens/task_list/task_row_pieces.h"
#include "screens/widgets/kit/kit_style.h"
#include "support/wait.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>

namespace vel::test {
namespace {

// A row filled with the list's own colour (a white marker on a white list) keeps a visible edge;
// a row of another colour has none.
TEST(TaskRowLayout, ARowOfTheListsOwnColourKeepsAnEdge) {
    const QColor list = kit::role(AppColorRole::taskWorkspaceBackground, kit::surfaceColor());
    auto edgeOf = [&](const QString &rowColor) {
        TaskElement t;
        t.uid = QStringLiteral("W");
        t.name = QStringLiteral("White");
        t.customerEmail = kListMe;
        t.backgroundColor = rowColor;
        QImage image(300, 60, QImage::Format_ARGB32);
        image.fill(list);
        QPainter p(&image);
        rows::RowPaintInput in;
        in.task = &t;
        in.login = kListMe;
        rows::TaskRowPainter::paint(p, QRect(0, 0, 300, 60), in);
        p.end();
        return image.pixelColor(150, 0);
    };
    EXPECT_FALSE(rows::TaskRowPainter::nearlySame(edgeOf(list.name()), list)) << "an edge shows";
    EXPECT_TRUE(rows::TaskRowPainter::nearlySame(QColor(0xFFFFFF), QColor(0xFAFAFA)));
    EXPECT_FALSE(rows::TaskRowPainter::nearlySame(QColor(0xFFFFFF), QColor(0xE53935)));
}

// Where the chevron, the status icon and the indicators sit: a row with children moves its status
// icon and text 28 to the right of the chevron; a found task sits closer to its result frame
// (chevron 12 from the top instead of 16, indicators 8 from the right instead of 12, the status
// icon 4 further in).
TEST(TaskRowLayout, ChevronStatusAndIndicatorsByChildrenAndSearch) {
    struct Case {
        const char *what;
        bool children, search;
        int chevronTop, statusShift, indicatorsRight;
    };
    const Case cases[] = {
            {"plain", false, false, 16, 0, 12},
            {"with children", true, false, 16, 28, 12},
            {"found", false, true, 12, 4, 8},
            {"found with children", true, true, 12, 32, 8},
    };
    TaskElement t = element({"A"});
    t.customerEmail = kListMe;
    t.countFiles = 1;
    const QRect body(10, 20, 400, 80);
    rows::RowPaintInput plain;
    plain.task = &t;
    plain.login = kListMe;
    const int statusLeft = rows::TaskRowPainter::statusRect(body, plain).left();
    for (const Case &c : cases) {
        rows::RowPaintInput in = plain;
        in.hasChildren = c.children;
        in.searchList = c.search;
        EXPECT_EQ(rows::TaskRowPainter::chevronRect(body, c.search), QRect(10, 20 + c.chevronTop, 28, 32)) << c.what;
        EXPECT_EQ(rows::TaskRowPainter::statusRect(body, in).left() - statusLeft, c.statusShift) << c.what;
        const QRect marks = rows::TaskRowPainter::indicatorsRect(body, in);
        ASSERT_FALSE(marks.isEmpty()) << c.what;
        EXPECT_EQ(body.right() - marks.right(), c.indicatorsRight) << c.what;
    }
}

// A row is measured with a property line exactly when it paints captions or indicators, on the
// list and in the drag preview (which has no reminders).
TEST(TaskRowLayout, ThePropertyLineIsMeasuredExactlyWhenItHasCaptionsOrIndicators) {
    ScopedLanguage lang{QStringLiteral("en")};
    struct Case {
        const char *what;
        std::function<void(TaskElement &)> make;
    };
    const QDateTime day(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    const Case cases[] = {
            {"a plain task of mine", [](TaskElement &) {}},
            {"assigned by me", [](TaskElement &t) { t.type = TaskAssignmentType::byMe; }},
            {"assigned to me", [](TaskElement &t) { t.type = TaskAssignmentType::toMe; }},
            {"shared", [](TaskElement &t) { t.type = TaskAssignmentType::shared; }},
            {"not mine", [](TaskElement &t) { t.type = TaskAssignmentType::notMy; }},
            {"a date", [&](TaskElement &t) { t.termBegin = t.termEnd = day; }},
            {"only the customer's date", [&](TaskElement &t) { t.customerTermBegin = t.customerTermEnd = day; }},
            {"a project", [](TaskElement &t) { t.projectName = QStringLiteral("Home"); }},
            {"a reminder",
             [](TaskElement &t) {
                 t.notifyDetails = {NotifyElement{QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)}};
             }},
            {"a checklist", [](TaskElement &t) { t.checkListAll = 2; }},
            {"files", [](TaskElement &t) { t.countFiles = 1; }},
            {"messages", [](TaskElement &t) { t.countMessages = 3; }},
            {"a description", [](TaskElement &t) { t.description = QStringLiteral("Notes"); }},
            {"shared with another", [](TaskElement &t) { t.sharedEmails = QStringLiteral("ann@x.ru"); }},
            {"shared with me only", [](TaskElement &t) { t.sharedEmails = kListMe; }},
    };
    for (const Case &c : cases)
        for (const bool preview : {false, true}) {
            TaskElement t = element({"A"});
            t.customerEmail = kListMe;
            c.make(t);
            const bool painted =
                    !(preview ? rows::previewCaptions(t, kListMe, false) : rows::captions(t, kListMe, false))
                             .isEmpty() ||
                    !rows::indicators(t, kListMe, !preview).isEmpty();
            EXPECT_EQ(rows::hasPropertyLine(t, kListMe, preview), painted) << c.what << (preview ? " (preview)" : "");
        }
}

TEST(TaskRowLayout, ANameWrapsExactlyWhenItsShapedWidthPassesTheRoom) {
    // Room for the name: the row less the status column (37), the right inset (12) and 16.
    constexpr int kBesideName = 37 + 12 + 16;
    const QFontMetrics fm(kit::kitFont(16, 400));
    const QStringList names = {
            QStringLiteral("AVAWAYATAVAWAYAT To WAVE"),                     // kerned pairs
            QStringLiteral("Подготовить отчёт за квартал"),                 // Cyrillic
            QStringLiteral("1111 2222 3333 4444 5555 6666"),                // digits
            QStringLiteral("Short"),                                        // well inside most widths
            QStringLiteral("Combine e\u0301e\u0301 and \u05D0\u05D1 text"), // marks and Hebrew
            QStringLiteral("fi fl ffi office official affluent"),           // ligature candidates
    };
    for (const QString &name : names) {
        TaskElement t = element({"A"});
        t.name = name;
        rows::RowPaintInput in;
        in.task = &t;
        in.login = kListMe;
        const int oneLine = rows::TaskRowPainter::height(in, 5000);
        const int exact = fm.horizontalAdvance(name);
        for (int d : {-12, -3, -1, 0, 1, 3, 12, 40, 200}) {
            const int width = exact + kBesideName + d;
            EXPECT_EQ(rows::TaskRowPainter::height(in, width) == oneLine, d >= 0)
                    << name.toStdString() << " at " << d << " from its width";
        }
    }
}

TEST(TaskRowLayout, AMegabyteNameIsLaidOutOnlyAsFarAsItsLinesReach) {
    // One unbreakable line of a megabyte: the row is as tall as a name of its few lines, and it
    // paints (laying out all of it would take minutes).
    TaskElement longName = element({"A"});
    longName.name = QStringLiteral("x").repeated(1'000'000);
    TaskElement sixLines = element({"B"});
    sixLines.name = QStringLiteral("x").repeated(3000);
    rows::RowPaintInput in, six;
    in.task = &longName;
    in.login = six.login = kListMe;
    six.task = &sixLines;
    EXPECT_EQ(rows::TaskRowPainter::height(in, 600), rows::TaskRowPainter::height(six, 600));
    QImage image(600, rows::TaskRowPainter::height(in, 600), QImage::Format_ARGB32);
    QPainter p(&image);
    rows::TaskRowPainter::paint(p, image.rect(), in);
}

TEST(TaskRowLayout, AHiddenListLaysOutWhenShownAndKeepsItsScrollPosition) {
    std::vector<T> tasks;
    static std::vector<std::string> uids;
    uids.clear();
    for (int i = 0; i < 61; ++i) uids.push_back("T" + std::to_string(i));
    for (int i = 0; i < 60; ++i) tasks.push_back(T{uids[size_t(i)].c_str(), "task", 0, kListMe, kListMe, double(i)});
    ListHarness h(makeState(tasks));
    QScrollBar *bar = h.view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 600);
    bar->setValue(600);
    const int top = h.view->rowRectOf(QStringLiteral("T20")).top();

    h.view->hide();
    tasks.push_back(T{uids[60].c_str(), "one more", 0, kListMe, kListMe, 60});
    h.holder.setState(makeState(tasks)); // a new state while hidden: nothing is measured
    QApplication::processEvents();
    ASSERT_GE(h.view->listModel()->rowOf(QStringLiteral("T60")), 0);
    EXPECT_TRUE(h.view->rowRectOf(QStringLiteral("T20")).isEmpty());
    EXPECT_EQ(bar->value(), 600);
    h.view->show();
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 600);
    EXPECT_EQ(h.view->rowRectOf(QStringLiteral("T20")).top(), top);
}

// A list of thousands of rows, or of a few hundred (more than a frame's worth of measuring),
// measures the rows in view at once and the others over later turns: meanwhile they count at an
// estimated height, and once measured the row at the top of the view stays where it was while the
// rows above it grew.
TEST(TaskRowLayout, ALongListMeasuresItsRowsInViewFirstAndKeepsTheTopRowInPlace) {
    for (const int n : {3000, 500}) {
        SCOPED_TRACE(n);
        static std::vector<std::string> uids;
        uids.clear();
        for (int i = 0; i < n; ++i) uids.push_back("T" + std::to_string(i));
        const std::string longName(600, 'w');
        std::vector<T> tasks;
        for (int i = 0; i < n; ++i) {
            const bool tall = i >= 100 && i < 110; // below the first screens, above the row looked at
            tasks.push_back(
                    T{uids[size_t(i)].c_str(), tall ? longName.c_str() : "task", 0, kListMe, kListMe, double(i)});
        }
        ListHarness h(makeState(tasks));
        QScrollBar *bar = h.view->verticalScrollBar();
        const QRect first = h.view->rowRectOf(QStringLiteral("T0"));
        const QRect second = h.view->rowRectOf(QStringLiteral("T1"));
        ASSERT_FALSE(first.isEmpty());
        const int step = second.top() - first.top(); // one line row and its gap
        const int maximumBefore = bar->maximum();

        // The user scrolls to a row far down before the rows above it are measured.
        const QString lookedAt = QStringLiteral("T%1").arg(n * 2 / 3);
        const int row = h.view->listModel()->rowOf(lookedAt);
        ASSERT_GT(row, 0);
        bar->setValue(h.view->rowRectOf(lookedAt).top() + bar->value());
        const int top = h.view->rowRectOf(lookedAt).top();

        // Every row gets measured: the tall ones make the list longer, the view does not move.
        ASSERT_TRUE(test::waitUntil([&] { return bar->maximum() > maximumBefore; }));
        test::pump(50);
        EXPECT_EQ(h.view->rowRectOf(lookedAt).top(), top);
        bar->setValue(bar->maximum());
        QApplication::processEvents();
        const QRect last = h.view->rowRectOf(QStringLiteral("T%1").arg(n - 1));
        const QRect beforeLast = h.view->rowRectOf(QStringLiteral("T%1").arg(n - 2));
        ASSERT_FALSE(last.isEmpty());
        EXPECT_EQ(last.top() - beforeLast.top(), step);
        EXPECT_EQ(last.height(), first.height());
    }
}

// A long list measured over many turns, while the user scrolls about and rows are painted between
// them, ends laid out as a list measured in one go: no row stays at the estimated height.
TEST(TaskRowLayout, ALongListMeasuredOverManyTurnsEndsWhereALayoutInOneGoPutsItsRows) {
    static std::vector<std::string> uids;
    uids.clear();
    const int n = 15000;
    for (int i = 0; i < n; ++i) uids.push_back("T" + std::to_string(i));
    const std::string longName(600, 'w');
    std::vector<T> tasks;
    for (int i = 0; i < n; ++i)
        tasks.push_back(
                T{uids[size_t(i)].c_str(), i % 37 == 5 ? longName.c_str() : "task", 0, kListMe, kListMe, double(i)});
    ListHarness h(makeState(tasks));
    QScrollBar *bar = h.view->verticalScrollBar();
    TaskListModel *model = h.view->listModel();
    // Down the list in steps, each shown and painted before the measuring goes on.
    for (const int at : {n / 5, n / 2, n - 40, n / 3}) {
        bar->setValue(h.view->rowRectOf(QStringLiteral("T%1").arg(at)).top() + bar->value());
        h.view->viewport()->repaint();
        QApplication::processEvents();
    }
    // Until every row is measured: the content height stays the same over many turns.
    int lastHeight = -1, steady = 0;
    ASSERT_TRUE(test::waitUntil([&] {
        const int height = h.view->contentHeight();
        steady = height == lastHeight ? steady + 1 : 0;
        lastHeight = height;
        return steady > 100;
    }));
    auto places = [&] {
        std::vector<int> out;
        for (int i = 0; i < model->size(); ++i) out.push_back(h.view->visualRect(model->index(i)).top() + bar->value());
        return out;
    };
    const std::vector<int> measured = places();
    const int height = h.view->contentHeight();
    // A resize that keeps the width lays every row out again from what was measured.
    h.view->resize(h.view->width(), h.view->height() + 10);
    QApplication::processEvents();
    EXPECT_EQ(h.view->contentHeight(), height);
    const std::vector<int> again = places();
    ASSERT_EQ(again.size(), measured.size());
    for (size_t i = 0; i < again.size(); ++i) ASSERT_EQ(measured[i], again[i]) << "row " << i;
}

} // namespace
} // namespace vel::test
