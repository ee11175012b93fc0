/*
 * Checks member lists stored as one string, with entries separated by "..", and the generated
 * uuids. Lookup and removal work on whole entries, while the uuids are parsed back through QUuid.
 */
#include "core/helpers/member_list.h"
#include "core/helpers/uuid_helper.h"

#include <gtest/gtest.h>

#include <QUuid>

using namespace vel;

TEST(MemberList, MatchesWholeEntriesIgnoringAsciiCase) {
    const QString text = QStringLiteral("joann@x.com..Bob@X.com....a_b@x.com");
    EXPECT_FALSE(MemberList::contains(text, QStringLiteral("ann@x.com")));
    EXPECT_TRUE(MemberList::contains(text, QStringLiteral("bob@x.com")));
    EXPECT_TRUE(MemberList::contains(text, QStringLiteral("a_b@x.com")));
    EXPECT_FALSE(MemberList::contains(text, QStringLiteral("aXb@x.com")));
    EXPECT_FALSE(MemberList::contains(text, QString()));
    EXPECT_EQ(MemberList::split(text).size(), 3);

    // Removal edits the string in place and joins the rest with single separators, so the empty
    // entry vanishes too.
    QString edited = text;
    EXPECT_TRUE(MemberList::removeFirst(edited, QStringLiteral("BOB@x.com")));
    EXPECT_EQ(edited, QStringLiteral("joann@x.com..a_b@x.com"));
    EXPECT_FALSE(MemberList::removeFirst(edited, QStringLiteral("ann@x.com")));
    EXPECT_EQ(edited, QStringLiteral("joann@x.com..a_b@x.com"));
}

TEST(Uuids, TimeBasedAndRandomUuidsAreUpperCaseOfTheirVersion) {
    const QString a = Uuids::timeBasedUpper(), b = Uuids::timeBasedUpper();
    EXPECT_NE(a, b);
    EXPECT_EQ(a, a.toUpper());
    EXPECT_EQ(QUuid::fromString(a).version(), QUuid::Time);
    EXPECT_EQ(QUuid::fromString(Uuids::randomUpper()).version(), QUuid::Random);
}
