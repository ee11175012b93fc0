// The side column's kept figures: written and read back as they were, and anything else (another
// account's, cut short, damaged) read as none.

#include "desktop_ui/tasks_pane/tasks_nav_figures.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QIODevice>

namespace vel::tasks_pane {
namespace {

// Encodes column data to bytes and decodes it again, then feeds the decoder input it has to
// refuse. The account given to the encoder travels in the bytes and must match the one given to
// the decoder. The decoder answers with an optional, so a test asserts it before looking inside.
// sample() supplies the data for the round trip and for the damaged variants, and the later tests
// also build small inputs of their own.
const QString kMe = QStringLiteral("me@example.com");

// Fills the fields with values that a careless encoding would lose, so a field added to the
// structures should get a telling value here and a line in the comparisons below.
TasksNavData sample() {
    TasksNavData d;
    d.loaded = true;
    d.showOverdue = false;
    // Puts missing counts next to a real 0, so turning one into the other fails the comparison.
    d.priorities = {{PriorityType::progress, 12, 3, std::nullopt}, {PriorityType::unread, std::nullopt, 0, 4}};
    d.toMe = {{QStringLiteral("u1"), QStringLiteral("Анна"), QStringLiteral("anna@example.com"), 7, true}};
    d.byMe = {{QStringLiteral("u2"), QString(), QStringLiteral("boris@example.com"), 0, false}};
    ProjectElement child;
    child.uid = QStringLiteral("P2");
    child.name = QStringLiteral("Roses");
    child.parentUid = QStringLiteral("P1");
    child.collapsed = true;
    ProjectElement top;
    top.uid = QStringLiteral("P1");
    top.name = QStringLiteral("Garden");
    top.emailCreator = kMe;
    top.emails = QStringLiteral("me@example.com..anna@example.com");
    top.countElement = 5;
    // A negative order and the fractional favorite order below would not survive an unsigned or a
    // whole-number encoding.
    top.order = -2;
    top.favorite = true;
    top.favoriteOrder = 1.5;
    top.color = QStringLiteral("#4CAF50");
    top.isQuiet = true;
    Persons anna;
    anna.uid = QStringLiteral("u1");
    anna.name = QStringLiteral("Анна");
    anna.email = QStringLiteral("anna@example.com");
    anna.owner = 0;
    anna.phone = QStringLiteral("+100");
    anna.role = BoardRole::reader;
    anna.taskCount = 2;
    // The second member has nothing but defaults, which checks that empty fields do not shift what
    // is read after them.
    top.users = {anna, Persons{}};
    top.children = {child};
    d.projects = {top};
    ProjectElement favorite = top;
    // The same project appears in two lists, here without children, so each list must be stored by
    // itself and not rebuilt from the other.
    favorite.children.clear();
    d.favorites = {favorite};
    ProjectElement shared;
    shared.uid = QStringLiteral("S1");
    shared.sharedProject = true;
    d.shared = {shared};
    // 100000 is more than 16 bits can hold (65535), and the 0 for P2 must stay an entry and not be
    // dropped.
    d.projectCounts = {{QStringLiteral("P1"), 5}, {QStringLiteral("P2"), 0}, {QStringLiteral("S1"), 100000}};
    return d;
}

// Every field of two project trees, their members' too.
void expectSameProjects(const QList<ProjectElement> &got, const QList<ProjectElement> &want) {
    // Guards the indexing below. In a helper a failed assertion leaves only the helper, so the
    // calling test still goes on with its other checks.
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        const ProjectElement &a = got[i], &b = want[i];
        EXPECT_EQ(a.uid, b.uid);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.emailCreator, b.emailCreator);
        EXPECT_EQ(a.parentUid, b.parentUid);
        EXPECT_EQ(a.emails, b.emails);
        EXPECT_EQ(a.countElement, b.countElement);
        EXPECT_EQ(a.order, b.order);
        EXPECT_EQ(a.favorite, b.favorite);
        EXPECT_EQ(a.sharedProject, b.sharedProject);
        EXPECT_EQ(a.color, b.color);
        EXPECT_EQ(a.favoriteOrder, b.favoriteOrder);
        EXPECT_EQ(a.collapsed, b.collapsed);
        EXPECT_EQ(a.isQuiet, b.isQuiet);
        EXPECT_EQ(a.selected, b.selected);
        EXPECT_EQ(a.users, b.users);
        // Follows the children down and stops at projects that have none, where both lists are
        // empty.
        expectSameProjects(a.children, b.children);
    }
}

TEST(NavFigures, AreReadBackAsTheyWereWritten) {
    const TasksNavData d = sample();
    const auto back = decodeNavFigures(encodeNavFigures(d, kMe), kMe);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->loaded);
    EXPECT_EQ(back->showOverdue, d.showOverdue);
    EXPECT_EQ(back->priorities, d.priorities);
    expectSameProjects(back->projects, d.projects);
    expectSameProjects(back->favorites, d.favorites);
    expectSameProjects(back->shared, d.shared);
    EXPECT_EQ(back->projectCounts, d.projectCounts);
    // A colleague equals another by uid alone: every field is looked at here.
    for (const auto &[got, want] : {std::pair{back->toMe, d.toMe}, std::pair{back->byMe, d.byMe}}) {
        ASSERT_EQ(got.size(), want.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].userUid, want[i].userUid);
            EXPECT_EQ(got[i].name, want[i].name);
            EXPECT_EQ(got[i].email, want[i].email);
            EXPECT_EQ(got[i].taskCount, want[i].taskCount);
            EXPECT_EQ(got[i].unread, want[i].unread);
        }
    }
    // Nothing known reads back as an empty column, shown as loaded.
    const auto empty = decodeNavFigures(encodeNavFigures(TasksNavData{}, kMe), kMe);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->loaded && empty->projects.isEmpty() && empty->priorities.isEmpty());
}

TEST(NavFigures, AnotherAccountsOrADamagedFileIsReadAsNone) {
    const QByteArray bytes = encodeNavFigures(sample(), kMe);
    EXPECT_FALSE(decodeNavFigures(bytes, QStringLiteral("other@example.com")));
    EXPECT_FALSE(decodeNavFigures(bytes, QString()));
    // An empty account is refused even when it is the same on both sides, so figures written
    // without an account are never read.
    EXPECT_FALSE(decodeNavFigures(encodeNavFigures(sample(), QString()), QString()));
    // Cut short anywhere, or with anything after the end.
    for (qsizetype n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(decodeNavFigures(bytes.first(n), kMe)) << "cut at " << n << " of " << bytes.size();
    // All the data is intact here; the decoder must also notice that one byte is left over.
    EXPECT_FALSE(decodeNavFigures(bytes + '\0', kMe));
    // Another version of the encoding.
    QByteArray version = bytes;
    // QDataStream writes the high byte first, so bytes 4 to 7 hold the second 32-bit number and
    // byte 7 is its lowest: 00 00 00 01 becomes 00 00 00 02.
    version[7] = char(version[7] + 1);
    EXPECT_FALSE(decodeNavFigures(version, kMe));
    // A count that names more entries than any column holds ends the read, however many follow.
    auto withCount = [&](quint32 count) {
        QByteArray b;
        QDataStream out(&b, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        // Writes the head of the encoding by hand and stops right after the first count. The order
        // and types must follow the encoder, or these inputs would be refused for another reason
        // than the count.
        out << quint32(0x564E4631) << quint32(1) << kMe << true << count;
        return b;
    };
    // 0xFFFFFFFF is 4294967295 entries, a count that must not be taken as a size to allocate.
    EXPECT_FALSE(decodeNavFigures(withCount(0xFFFFFFFFu), kMe));
    // A count of 2 is believable, but no entries follow, so the read fails at the first of them.
    EXPECT_FALSE(decodeNavFigures(withCount(2), kMe));
}

TEST(NavFigures, ProjectsNestedDeeperThanAnyTreeAreReadAsNone) {
    // Builds the tree from the inside out: each round wraps what exists in a new parent. A depth
    // of 40 gives 41 levels, with "39" at the top and "leaf" at the bottom.
    auto nested = [](int depth) {
        TasksNavData d;
        ProjectElement p;
        p.uid = QStringLiteral("leaf");
        for (int i = 0; i < depth; ++i) {
            ProjectElement parent;
            parent.uid = QString::number(i);
            parent.children = {p};
            p = parent;
        }
        d.projects = {p};
        return d;
    };
    // The limit lies somewhere between these two depths; the test fixes only that 40 still reads
    // and 200 does not.
    EXPECT_TRUE(decodeNavFigures(encodeNavFigures(nested(40), kMe), kMe));
    EXPECT_FALSE(decodeNavFigures(encodeNavFigures(nested(200), kMe), kMe));
}

} // namespace
} // namespace vel::tasks_pane
