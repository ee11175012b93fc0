// The drop rules of the overview trees: which hint a movement gives, and which single drop request
// (or none) a release gives for that hint.

#include "desktop_ui/tasks_pane/overview_drag_logic.h"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::overview;

namespace {

OverviewItem tile(const char *uid, double order, QList<OverviewItem> children = {}, const char *parent = "") {
    OverviewItem i;
    i.uid = QString::fromLatin1(uid);
    i.name = i.uid;
    i.order = order;
    i.parentUid = QString::fromLatin1(parent);
    i.subElements = std::move(children);
    return i;
}

// A, B (with child B1), C at the top level.
QList<OverviewItem> tree() { return {tile("A", 1), tile("B", 2, {tile("B1", 1, {}, "B")}), tile("C", 3)}; }

struct Hint {
    bool top = false, bottom = false, nested = false;
};

std::optional<OverviewDropRequest> drop(const QList<OverviewItem> &items, const char *dragged, const char *target,
                                        Hint hint, bool allowNesting = true) {
    DragAndDropState state;
    state.setTargetUid(QString::fromLatin1(target));
    state.setShowTopCursor(hint.top);
    state.setShowBottomCursor(hint.bottom);
    state.setNested(hint.nested);
    std::optional<OverviewDropRequest> got;
    int calls = 0;
    OverviewDragAndDropLogic logic(
            items,
            [&](const OverviewDropRequest &r) {
                got = r;
                ++calls;
            },
            state, allowNesting);
    logic.onAcceptDrag(0, QString::fromLatin1(dragged), QString::fromLatin1(target));
    EXPECT_LE(calls, 1);
    EXPECT_FALSE(state.showTopCursor() || state.showBottomCursor() || state.nested() || !state.targetUid().isEmpty())
            << "every drop resets the hint";
    return got;
}

TEST(OverviewDrop, EachHintGivesOneRequestOrNone) {
    struct Case {
        const char *what, *dragged, *target;
        Hint hint;
        bool allowNesting;
        std::optional<OverviewDropRequest> want;
    };
    const auto req = [](const char *uid, const char *parent, int pos) {
        return OverviewDropRequest{QString::fromLatin1(uid), QString::fromLatin1(parent), pos};
    };
    const Case cases[] = {
            {"C over the first tile's top", "C", "A", {.top = true}, true, req("C", "", 0)},
            {"A onto B's top is where A already is", "A", "B", {.top = true}, true, std::nullopt},
            {"A below the last tile", "A", "C", {.bottom = true}, true, req("A", "", 2)},
            {"A below B (not last)", "A", "B", {.bottom = true}, true, req("A", "", 1)},
            {"C nested from B's top goes into A", "C", "B", {.top = true, .nested = true}, true, req("C", "A", 0)},
            {"nested at the first tile has no tile above", "C", "A", {.top = true, .nested = true}, true, std::nullopt},
            {"the tile above is the dragged one", "A", "B", {.top = true, .nested = true}, true, std::nullopt},
            {"nested below B becomes its last child",
             "C",
             "B",
             {.bottom = true, .nested = true},
             true,
             req("C", "B", 1)},
            {"B into its own child", "B", "B1", {.bottom = true, .nested = true}, true, std::nullopt},
            {"nesting where it is not allowed", "C", "B", {.bottom = true, .nested = true}, false, std::nullopt},
            {"no cursor", "A", "B", {}, true, std::nullopt},
            {"a uid outside the tree", "A", "ZZ", {.top = true}, true, std::nullopt},
            {"A below the child B1 moves into B", "A", "B1", {.bottom = true}, true, req("A", "B", 1)},
    };
    for (const Case &c : cases) EXPECT_EQ(drop(tree(), c.dragged, c.target, c.hint, c.allowNesting), c.want) << c.what;
}

TEST(OverviewDrop, SiblingsCountInOrderNotInDisplayOrder) {
    // Shown as B, A, C but ordered A (1), B (2), C (3): dropping C on B's top puts it at B's place
    // among the ordered siblings without C.
    QList<OverviewItem> shown{tile("X", 0), tile("B", 2), tile("A", 1), tile("C", 3)};
    EXPECT_EQ(drop(shown, "C", "B", {.top = true}), (OverviewDropRequest{"C", "", 2}));
}

TEST(OverviewHint, MovementBecomesCursorsOrNesting) {
    const QList<OverviewItem> items = tree();
    DragAndDropState s;
    // The first call only remembers where the pointer was.
    updateTargetDisplay(s, true, "A", items, {0, 100}, s.previousPosition(), "C");
    EXPECT_EQ(s.previousPosition(), QPointF(0, 100));
    EXPECT_FALSE(s.showTopCursor() || s.showBottomCursor());
    // Small steps change nothing.
    updateTargetDisplay(s, true, "A", items, {20, 150}, s.previousPosition(), "C");
    EXPECT_TRUE(s.targetUid().isEmpty());
    // Down over A: the gap below A shows as B's top cursor.
    updateTargetDisplay(s, true, "A", items, {0, 151}, s.previousPosition(), "C");
    EXPECT_EQ(s.targetUid(), QStringLiteral("B"));
    EXPECT_TRUE(s.showTopCursor());
    // Down over B, the last one without the dragged C: its bottom cursor.
    updateTargetDisplay(s, true, "B", items, {0, 210}, s.previousPosition(), "C");
    EXPECT_EQ(s.targetUid(), QStringLiteral("B"));
    EXPECT_TRUE(s.showBottomCursor());
    EXPECT_FALSE(s.showTopCursor());
    // 30 right and 25 down is sideways in a tree: nesting on, and off again to the left.
    updateTargetDisplay(s, true, "B", items, {30, 235}, s.previousPosition(), "C");
    EXPECT_TRUE(s.nested());
    updateTargetDisplay(s, true, "B", items, {0, 235}, s.previousPosition(), "C");
    EXPECT_FALSE(s.nested());
    // Up: the top cursor of the hovered tile.
    updateTargetDisplay(s, true, "A", items, {0, 150}, s.previousPosition(), "C");
    EXPECT_EQ(s.targetUid(), QStringLiteral("A"));
    EXPECT_TRUE(s.showTopCursor());

    // Where nesting is not allowed sideways movement never nests.
    DragAndDropState flat;
    flat.setPreviousPosition(QPointF(0, 0));
    updateTargetDisplay(flat, false, "B", items, {60, 10}, flat.previousPosition(), "C");
    EXPECT_FALSE(flat.nested());

    // After an auto-scroll step the side of the centre decides.
    updateTargetAfterScroll(false, s, "C");
    EXPECT_EQ(s.targetUid(), QStringLiteral("C"));
    EXPECT_TRUE(s.showBottomCursor());
    EXPECT_FALSE(s.showTopCursor());
}

} // namespace
