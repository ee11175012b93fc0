// The list's loading view: nothing for 150 ms of each showing, then six shimmering placeholder
// rows shaped like task rows.

#include "desktop_ui/task_list/task_list_loading.h"
#include "screens/widgets/custom/loaders.h"
#include "support/fake_clock.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace vel::test {
namespace {

TEST(TaskListLoading, ShowsTheShimmerOnlyAfter150MsOfEachShowing) {
    ScopedFakeTime time;
    DesktopTaskListLoading loading;
    loading.resize(600, 500);
    loading.show();
    time.timers.advance(149);
    EXPECT_EQ(loading.shimmer(), nullptr) << "a short load shows nothing";
    time.timers.advance(1);
    ASSERT_NE(loading.shimmer(), nullptr);
    QApplication::processEvents();
    const auto rows = loading.shimmer()->findChildren<QWidget *>(QStringLiteral("ShimmerRow"));
    ASSERT_EQ(rows.size(), 6);
    // A row: the 18 x 18 square 13 in, then a full-width name line and two caption pieces.
    const auto boxes = rows.first()->findChildren<kit::ShimmerSkeleton *>();
    ASSERT_EQ(boxes.size(), 4);
    EXPECT_EQ(boxes[0]->geometry(), QRect(13, 13, 18, 18));
    EXPECT_EQ(boxes[1]->geometry().left(), 13 + 18 + 9);
    EXPECT_EQ(boxes[1]->geometry().right(), rows.first()->width() - 13 - 1);
    EXPECT_EQ(boxes[2]->height(), 12);
    EXPECT_LE(boxes[2]->width(), 180);
    EXPECT_EQ(boxes[3]->geometry().right(), boxes[1]->geometry().right()) << "pushed apart";
    EXPECT_EQ(loading.shimmer()->geometry().left(), 8);
    EXPECT_EQ(loading.shimmer()->geometry().right(), 600 - 8 - 1);

    // Shown again for the next load: the delay starts over.
    loading.hide();
    EXPECT_EQ(loading.shimmer(), nullptr);
    loading.show();
    time.timers.advance(100);
    EXPECT_EQ(loading.shimmer(), nullptr);
    time.timers.advance(50);
    EXPECT_NE(loading.shimmer(), nullptr);
}

} // namespace
} // namespace vel::test
