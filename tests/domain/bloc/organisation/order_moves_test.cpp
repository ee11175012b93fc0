// How drops reorder the project and tag trees, the favourite projects and the colour markers.
#include "domain/bloc/organisation/order_moves.h"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::orders;

namespace {
// The uid doubles as the name. A project without a parent keeps parentUid unset, and children must
// be given the matching parent by the caller, since nothing here links them.
ProjectElement project(const QString &uid, int order, const QString &parent = {}, QList<ProjectElement> kids = {}) {
    ProjectElement p;
    p.uid = uid;
    p.name = uid;
    p.order = order;
    if (!parent.isEmpty()) p.parentUid = parent;
    p.children = kids;
    return p;
}
// Writes a tree on one line, with the order right behind the uid and the children in brackets. A10
// therefore reads as A1 at order 0, and A0(A10 A21) is A with A1 and A2 below it.
QString shape(const QList<ProjectElement> &tree) {
    QStringList parts;
    for (const auto &p : tree)
        parts << p.uid + QString::number(p.order) +
                        (p.children.isEmpty() ? QString() : QLatin1Char('(') + shape(p.children) + QLatin1Char(')'));
    return parts.join(QLatin1Char(' '));
}
// Joins the pairs in the order in which the map yields them, so the expected texts depend on that
// order as well as on the numbers.
QString changes(const vel::orders::OrderMap &m) {
    QStringList parts;
    for (const auto &[uid, order] : m) parts << uid + QLatin1Char('=') + QString::number(order);
    return parts.join(QLatin1Char(' '));
}
// A0(A1 0, A2 1) B1 C2
QList<ProjectElement> tree() {
    return {project("A", 0, {}, {project("A1", 0, "A"), project("A2", 1, "A")}), project("B", 1), project("C", 2)};
}
} // namespace

TEST(TreeDrops, Table) {
    // The moved project's own new order is expected in target, while changed lists the siblings
    // that had to shift.
    struct Case {
        const char *name;
        const char *uid, *parent;
        int pos;
        const char *tree; // empty: nothing happens
        const char *changed;
        qint64 target;
    };
    // In the row that moves B into A, both levels are renumbered: C closes the gap at the top and
    // goes from 2 to 1, and A2 makes room and goes from 1 to 2. Position 99 is cut to the end,
    // which is 2 once A has been taken out of the three.
    const Case cases[] = {
            {"same place", "B", "", 1, "", "", 0},
            {"unknown uid", "Z", "", 0, "", "", 0},
            {"to the top", "C", "", 0, "C0 A1(A10 A21) B2", "A=1 B=2", 0},
            {"negative is first", "C", "", -5, "C0 A1(A10 A21) B2", "A=1 B=2", 0},
            {"beyond the end is last", "A", "", 99, "B0 C1 A2(A10 A21)", "B=0 C=1", 2},
            {"into another parent", "B", "A", 1, "A0(A10 B1 A22) C1", "A2=2 C=1", 1},
            {"only child to the top", "A1", "", 3, "A0(A20) B1 C2 A13", "A2=0", 3},
    };
    for (const auto &c : cases) {
        const auto d = dropProject(tree(), QString::fromLatin1(c.uid), QString::fromLatin1(c.parent), c.pos);
        // No result is expected for these rows, so the loop goes on before the optional is read.
        if (QString::fromLatin1(c.tree).isEmpty()) {
            EXPECT_FALSE(d.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(d.has_value()) << c.name;
        EXPECT_EQ(shape(d->projects), QString::fromLatin1(c.tree)) << c.name;
        EXPECT_EQ(changes(d->changed), QString::fromLatin1(c.changed)) << c.name;
        EXPECT_EQ(d->target, c.target) << c.name;
    }
}

TEST(TreeDrops, TagsMoveLikeProjects) {
    TagElement a{"A", "A", false, 0, {}, 0, {}, false, false, {TagElement{"A1", "A1", false, 0, {}, 0, "A"}}};
    TagElement b{"B", "B", false, 1};
    const auto d = dropTag({a, b}, "A1", "", 0);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->tags.size(), 3);
    EXPECT_EQ(d->tags[0].uid, QStringLiteral("A1"));
    EXPECT_TRUE(d->tags[1].subElements.isEmpty());
    // A1 takes place 0 at the top and pushes A from 0 to 1 and B from 1 to 2. As with projects,
    // the moved tag is not among the changes.
    EXPECT_EQ(changes(d->changed), QStringLiteral("A=1 B=2"));
}

TEST(FavoriteDrops, MeansThenRenumberWhenTheGapIsTooSmall) {
    auto fav = [](const char *uid, double order) {
        ProjectElement p = project(QString::fromLatin1(uid), 0);
        p.favorite = true;
        p.favoriteOrder = order;
        return p;
    };
    QList<ProjectElement> list{fav("A", 1.0), fav("B", 2.0), fav("C", 3.0)};
    auto d = dropFavorite(list, "C", 1);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->changed.size(), 1u);
    // C lands between 1.0 and 2.0 and gets their mean, so one entry is written instead of the
    // whole list. At the top the result is the first order less one, 0.0, and at the end the last
    // order plus one, 4.0.
    EXPECT_DOUBLE_EQ(d->changed[0].second, 1.5);
    EXPECT_DOUBLE_EQ(dropFavorite(list, "C", 0)->changed[0].second, 0.0);
    EXPECT_DOUBLE_EQ(dropFavorite(list, "A", 2)->changed[0].second, 4.0);
    // A drop on the entry's own place changes nothing and gives no result, and a list of one entry
    // has no other place to offer.
    EXPECT_FALSE(dropFavorite(list, "B", 1));
    EXPECT_FALSE(dropFavorite({fav("A", 1.0)}, "A", 0));
    // Halving the same gap until six decimals are needed renumbers every entry.
    int drops = 0;
    while (true) {
        // The last entry goes between the first two again and again, which halves the gap above
        // 1.0: 1.5, 1.25, 1.125 and so on. The sixth mean, 1.015625, is the first with six
        // decimals.
        auto next = dropFavorite(list, list.last().uid, 1);
        ASSERT_TRUE(next);
        list = next->favorites;
        ++drops;
        // A normal drop changes one entry, so more than one change marks the renumbering, after
        // which the orders are 0, 1 and 2 from the top.
        if (next->changed.size() > 1) {
            for (int i = 0; i < list.size(); ++i) EXPECT_DOUBLE_EQ(list[i].favoriteOrder, i);
            break;
        }
        // Ends the loop with a failure if the renumbering never comes.
        ASSERT_LT(drops, 40);
    }
    EXPECT_GT(drops, 5);
}

TEST(MarkerDrops, RenumberFromTheTop) {
    auto m = [](const char *uid, int order) {
        MarkerElement e;
        e.uid = QString::fromLatin1(uid);
        e.order = order;
        return e;
    };
    const QList<MarkerElement> list{m("A", 3), m("B", 2), m("C", 1), m("D", 0)};
    auto d = dropMarker(list, "D", 0);
    ASSERT_TRUE(d);
    // Markers count downwards, so the top of four has order 3 and the bottom 0. Unlike in the
    // trees, the moved marker is listed among the changes.
    EXPECT_EQ(changes(d->changed), QStringLiteral("D=3 A=2 B=1 C=0"));
    EXPECT_FALSE(dropMarker(list, "B", 1));
    EXPECT_FALSE(dropMarker(list, "Z", 1));
    EXPECT_EQ(dropMarker(list, "A", 99)->markers.last().uid, QStringLiteral("A"));
    EXPECT_EQ(dropMarker(list, "A", 99)->markers.last().order, 0);
}

TEST(Collapse, OnlyThePathIsCopied) {
    const auto t = tree();
    // A2 lies one level down: the flag must be set there, while its parent A stays open and B,
    // which is not on the way to it, stays equal to the original.
    const auto out = withProjectCollapsed(t, "A2", true);
    EXPECT_TRUE(out[0].children[1].collapsed);
    EXPECT_FALSE(out[0].collapsed);
    EXPECT_EQ(out[1], t[1]);
}
