// The typing rules of the time field, the status picker's order and the selector's side.
#include "desktop_ui/modals/desktop_selector_layout.h"
#include "desktop_ui/widget/base/desktop_task_status_picker.h"
#include "desktop_ui/widget/base/desktop_time_input.h"

#include <gtest/gtest.h>

using namespace vel::kit;

namespace {
// Types as a user would, one character at the end of the current text. The text is read again for
// every key because edit may rewrite it: after "93", the key 0 gives "93:0".
QString typed(DesktopTimeInput &in, const QString &keys) {
    for (QChar k : keys) in.edit(in.text() + k);
    return in.text();
}
// A commit without a value becomes an empty string, so the tables can write "nothing committed" as
// "".
QString hhmm(const DesktopTimeInput::Commit &c) {
    return c.value ? c.value->time().toString(QStringLiteral("HH:mm")) : QString();
}
} // namespace

TEST(DesktopTimeInput, TypingRules) {
    DesktopTimeInput in;
    EXPECT_EQ(typed(in, QStringLiteral("930")), QStringLiteral("93:0"));
    EXPECT_EQ(typed(in, QStringLiteral("0")), QStringLiteral("93:00"));
    // The hour is limited only on submit: 93:00 may stand in the field, but 23:00 is what it
    // commits.
    EXPECT_EQ(hhmm(in.submit()), QStringLiteral("23:00"));

    DesktopTimeInput paste;
    // The same three digits that are accepted key by key are refused when they arrive at once in
    // an empty field.
    EXPECT_FALSE(paste.edit(QStringLiteral("930")));
    EXPECT_FALSE(paste.edit(QStringLiteral("1a")));

    struct Case {
        const char *typed;
        const char *commits;
    };
    // A lone 1 or 2 is filled up to 10:00 or 20:00, a lone 9 commits nothing. In 25:70 hour and
    // minute are limited separately, which gives 23:59.
    const Case enter[] = {{"1", "10:00"}, {"2", "20:00"}, {"9", ""}, {"25:70", "23:59"}, {"7:05", "07:05"}};
    for (const auto &c : enter) {
        DesktopTimeInput t;
        typed(t, QString::fromLatin1(c.typed));
        EXPECT_EQ(hhmm(t.submit()), QString::fromLatin1(c.commits)) << c.typed;
        // Nothing was ever saved in this input, so the saved value it returns to is empty, even
        // after a successful commit.
        EXPECT_EQ(t.text(), QString()) << "the field shows the saved value again";
    }
}

TEST(DesktopTimeInput, OptionsArrowsClearAndStartText) {
    DesktopTimeInput in(QStringLiteral("09:30"));
    // One option for each quarter of an hour: 24 * 4 = 96, and 09:30 is number 9 * 4 + 2 = 38.
    EXPECT_EQ(in.options().size(), 96);
    EXPECT_EQ(in.initialIndex(), 38);
    // The initial index is just a starting place; no option is active until an arrow is used. The
    // first step down then lands on 39, 09:45.
    EXPECT_FALSE(in.activeIndex());
    in.move(+1);
    EXPECT_EQ(in.options().at(*in.activeIndex()), QStringLiteral("09:45"));
    in.move(-1);
    EXPECT_EQ(in.options().at(*in.activeIndex()), QStringLiteral("09:30"));
    // More steps than there are rows: the index stops at the last one and does not wrap round.
    for (int i = 0; i < 200; ++i) in.move(+1);
    EXPECT_EQ(*in.activeIndex(), 95);

    DesktopTimeInput set(QStringLiteral("09:30"));
    // Clearing counts as a deletion only when there was a saved time to delete.
    EXPECT_TRUE(set.clear().deleted);
    DesktopTimeInput empty;
    EXPECT_FALSE(empty.clear().deleted);

    // The second argument is the start time. An end equal to it is treated as not set, in the
    // saved value as well as in the text.
    DesktopTimeInput end(QStringLiteral("10:00"), QStringLiteral("10:00"));
    EXPECT_EQ(end.saved(), QString());
    EXPECT_EQ(end.text(), QString());

    DesktopTimeInput esc(QStringLiteral("08:00"));
    typed(esc, QStringLiteral("1"));
    EXPECT_FALSE(esc.cancel().value);
    EXPECT_EQ(esc.text(), QStringLiteral("08:00"));
}

TEST(DesktopStatusPicker, OrderForEachRelation) {
    auto codes = [](StatusRelation r, int series = 0) {
        QVector<int> out;
        for (const auto &row : desktopStatusRows(r, series, false, 0)) out << row.code;
        return out;
    };
    EXPECT_EQ(codes(StatusRelation::my), (QVector<int>{0, 4, 6, 7, 1, 3}));
    EXPECT_EQ(codes(StatusRelation::byMe), (QVector<int>{0, 4, 6, 7, 1, 9}));
    EXPECT_EQ(codes(StatusRelation::toMe), (QVector<int>{0, 4, 6, 8, 5}));
    EXPECT_EQ(codes(StatusRelation::shared), (QVector<int>{0, 4, 6, 8, 5, 7, 1, 3, 9}));
    EXPECT_EQ(codes(StatusRelation::notMy), (QVector<int>{0, 4, 6, 8, 5, 7, 1, 3, 9}));
    // With a series of 1 the last row of this relation, code 3, drops out and the others keep
    // their order.
    EXPECT_EQ(codes(StatusRelation::my, 1), (QVector<int>{0, 4, 6, 7, 1}));
    // The last argument is the current status: code 4 stands at index 1 for this relation, so that
    // row is the selected one.
    const auto rows = desktopStatusRows(StatusRelation::my, 0, true, 4);
    EXPECT_FALSE(rows.last().enabled); // the note of a repetition
    EXPECT_TRUE(rows[1].selected);
}

TEST(DesktopSelectorLayout, SideAndFlipTable) {
    // A window of 1280 by 720 with 8 kept free on every side.
    const QRectF area(8, 8, 1264, 704);
    auto height = [](double h) { return [h](double, double max) { return std::min(h, max); }; };
    DesktopSelectorLayout l;
    // Left of the anchor there are just 100 - 8 = 92 for a width of 375, so the right side is
    // taken. The child starts 6 from the anchor, at 300 + 6, and is centred on it at 300 + 20.
    auto r = l.layout(QRectF(100, 300, 200, 40), area, DesktopSelectorSide::left, 375, height(200));
    EXPECT_EQ(r.side, DesktopSelectorSide::right);
    EXPECT_EQ(r.child.left(), 306);
    EXPECT_EQ(r.child.center().y(), 320);

    DesktopSelectorLayout below;
    // The anchor ends at 690, which leaves 712 - 690 - 6 = 16 below and 650 - 8 - 6 = 636 above.
    // The child is centred on 650, so its left is 650 - 375 / 2 = 462.5.
    r = below.layout(QRectF(600, 650, 100, 40), area, DesktopSelectorSide::bottom, 375, height(300));
    EXPECT_EQ(r.maxHeight, 636);
    EXPECT_EQ(r.side, DesktopSelectorSide::top);
    EXPECT_EQ(r.child.bottom(), 644);
    EXPECT_EQ(r.child.left(), 462.5);
    // The content growing does not move it to the other side; a new anchor decides again.
    r = below.layout(QRectF(600, 650, 100, 40), area, DesktopSelectorSide::bottom, 375, height(10));
    // A height of 10 would now fit into the 16 below, yet the side chosen for this anchor stays.
    EXPECT_EQ(r.side, DesktopSelectorSide::top);
    r = below.layout(QRectF(600, 100, 100, 40), area, DesktopSelectorSide::bottom, 375, height(10));
    EXPECT_EQ(r.side, DesktopSelectorSide::bottom);

    // Anchors as wide or as tall as the window leave no room on the asked axis, so the selector
    // moves to the other axis. Two objects are used because a layout remembers its side.
    DesktopSelectorLayout wide, tall;
    EXPECT_EQ(wide.layout(QRectF(0, 300, 1280, 40), area, DesktopSelectorSide::left, 375, height(100)).side,
              DesktopSelectorSide::bottom);
    EXPECT_EQ(tall.layout(QRectF(0, 0, 64, 720), area, DesktopSelectorSide::top, 375, height(100)).side,
              DesktopSelectorSide::right);
    EXPECT_EQ(desktopSelectorSideText(DesktopSelectorSide::top), QStringLiteral("DesktopSelectorSide.top"));
}
