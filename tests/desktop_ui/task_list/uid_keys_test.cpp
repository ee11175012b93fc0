// The uid set behind selection and select-all: uids match in any case, each once, however many.

#include "desktop_ui/task_list/uid_keys.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace vel::test {
namespace {

// The upper-case insert at the end returns false and leaves the size at 3, so a uid that differs
// in case counts as a duplicate. The Cyrillic pair needs Unicode case folding, since ASCII folding
// would miss it. The last two cases guard against prefix matches and matches on length alone.
TEST(UidKeySet, UidsMatchInAnyCaseAndAreHeldOnce) {
    const QStringList held = {QStringLiteral("ab12-cd"), QStringLiteral("Ёлка-7"), QString()};
    UidKeySet set;
    for (const QString &u : held) EXPECT_TRUE(set.insert(u));
    struct Case {
        QString uid;
        bool in;
    } cases[] = {{QStringLiteral("AB12-CD"), true}, {QStringLiteral("ab12-cd"), true},
                 {QStringLiteral("ёЛКА-7"), true},  {QString(), true},
                 {QStringLiteral("ab12-c"), false}, {QStringLiteral("ab12-ce"), false}};
    for (const Case &c : cases) EXPECT_EQ(set.contains(c.uid), c.in) << c.uid.toStdString();
    const QString upper = QStringLiteral("AB12-CD");
    EXPECT_FALSE(set.insert(upper));
    EXPECT_EQ(set.size(), 3u);
}

TEST(UidKeySet, GrowsPastItsReserveWithoutLosingAUid) {
    QStringList uids;
    for (int i = 0; i < 5000; ++i) uids << QStringLiteral("task-%1").arg(i);
    UidKeySet set;
    // Room for 10 is a starting size and no limit: the 5000 inserts below must force growth while
    // earlier uids stay findable.
    set.reserve(10);
    for (const QString &u : uids) ASSERT_TRUE(set.insert(u));
    EXPECT_EQ(set.size(), 5000u);
    for (const QString &u : uids) ASSERT_TRUE(set.contains(u.toUpper()));
    // The loop stops at task-4999, making this the first uid never inserted.
    EXPECT_FALSE(set.contains(QStringLiteral("task-5000")));
    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.contains(uids.first()));
}

} // namespace
} // namespace vel::test
