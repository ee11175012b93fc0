// The drop rules of the overview trees: which hint a pointer over a row gives, and which single drop request
// (or none) a release gives for that hint.

#include "desktop_ui/tasks_pane/overview_drag_logic.h"

#include <gtest/gtest.h>
#include <tuple>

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

TEST(OverviewHint, ThePointersHalfOfARowPlacesTheCursorAndSidewaysMovementNests) {
    const QList<OverviewItem> items = tree();
    DragAndDropState s;
    const auto at = [&](const char *hovered, QPointF p, bool above, bool allowNesting = true) {
        updateTargetDisplay(s, allowNesting, QString::fromLatin1(hovered), items, p, s.previousPosition(), "C", above);
    };
    const auto hint = [&] { return std::tuple{s.targetUid(), s.showTopCursor(), s.showBottomCursor(), s.nested()}; };
    using H = std::tuple<QString, bool, bool, bool>;
    // Dragging C: over A's upper half the cursor goes above A, with no movement before it.
    at("A", {0, 100}, true);
    EXPECT_EQ(hint(), (H{"A", true, false, false}));
    EXPECT_EQ(s.previousPosition(), QPointF(0, 100));
    // A's lower half: the gap below A shows as B's top cursor, whatever the distance moved.
    at("A", {0, 110}, false);
    EXPECT_EQ(hint(), (H{"B", true, false, false}));
    // B's upper half is the same gap; B's lower half is below B, the last one without C.
    at("B", {0, 125}, true);
    EXPECT_EQ(hint(), (H{"B", true, false, false}));
    at("B", {0, 140}, false);
    EXPECT_EQ(hint(), (H{"B", false, true, false}));
    // Sideways in the same place: 30 right and 25 down nests, 15 right changes nothing, and
    // far enough left un-nests.
    at("B", {30, 165}, false);
    EXPECT_TRUE(s.nested());
    at("B", {45, 165}, false);
    EXPECT_TRUE(s.nested());
    at("B", {0, 165}, false);
    EXPECT_FALSE(s.nested());
    // Nested again and then up into A's upper half: a new place, not nested.
    at("B", {30, 165}, false);
    ASSERT_TRUE(s.nested());
    at("A", {30, 100}, true);
    EXPECT_EQ(hint(), (H{"A", true, false, false}));
    // Where nesting is not allowed sideways movement never nests.
    at("A", {90, 100}, true, false);
    EXPECT_FALSE(s.nested());

    // The first of two rows, with the second dragged: its upper half is above it, however little
    // the pointer moved.
    const QList<OverviewItem> two{tile("A", 1), tile("B", 2)};
    DragAndDropState pair;
    pair.setTargetUid(QStringLiteral("A"));
    pair.setShowBottomCursor(true);
    updateTargetDisplay(pair, true, "A", two, {0, 40}, pair.previousPosition(), "B", false);
    EXPECT_TRUE(pair.showBottomCursor()) << "the lower half keeps the place it started at";
    updateTargetDisplay(pair, true, "A", two, {0, 25}, pair.previousPosition(), "B", true);
    EXPECT_EQ(pair.targetUid(), QStringLiteral("A"));
    EXPECT_TRUE(pair.showTopCursor());
    EXPECT_FALSE(pair.showBottomCursor());

    // After an auto-scroll step the side of the centre decides.
    updateTargetAfterScroll(false, s, "C");
    EXPECT_EQ(s.targetUid(), QStringLiteral("C"));
    EXPECT_TRUE(s.showBottomCursor());
    EXPECT_FALSE(s.showTopCursor());
}

} // namespace
