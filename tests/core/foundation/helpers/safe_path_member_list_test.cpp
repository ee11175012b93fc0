/*
 * Checks how attachment paths are put together from a root, a uid folder and a file name, and how
 * member lists and uuids behave. A path function returns an empty optional as soon as one
 * component is refused, so callers have to test the result before using it.
 */
#include "core/helpers/member_list.h"
#include "core/helpers/safe_path.h"
#include "core/helpers/uuid_helper.h"

#include <gtest/gtest.h>

#include <QUuid>

using namespace vel;

TEST(SafePath, AcceptsOnlyPlainComponentsAndUidShapedFolders) {
    const QString root = QStringLiteral("/data/db");
    struct Case {
        const char *uid;
        const char *name;
        bool ok;
    };
    // Dots are refused only when they form the whole name: ".." fails, "..hidden.png" passes. The
    // backslash and the colon are refused on every platform. The folder rule is stricter than the
    // file rule, since a blank is enough to refuse "A B".
    const Case cases[] = {
        {"A1B2-C3", "photo.png", true},   {"A1B2-C3", "../photo.png", false}, {"..", "photo.png", false},
        {"A/B", "photo.png", false},      {"A1B2", "a/b.png", false},         {"A1B2", "a\\b.png", false},
        {"A1B2", "..", false},            {"A1B2", ".", false},               {"", "photo.png", false},
        {"A1B2", "", false},              {"A1B2", "C:evil", false},          {"A B", "x.png", false},
        {"A1B2", "..hidden.png", true},
    };
    for (const auto &c : cases) {
        const auto path = SafePath::attachmentPath(root, QString::fromUtf8(c.uid), QString::fromUtf8(c.name));
        EXPECT_EQ(path.has_value(), c.ok) << c.uid << " / " << c.name;
        if (path) EXPECT_TRUE(path->startsWith(root + QLatin1Char('/'))) << path->toStdString();
    }
    // value() would throw on a refused path, so this line also requires acceptance.
    EXPECT_EQ(SafePath::attachmentPath(root, "F1", "a.png").value(), QStringLiteral("/data/db/F1/a.png"));
    EXPECT_FALSE(SafePath::attachmentFolder(root, QStringLiteral("/etc")).has_value());
}

TEST(MemberList, MatchesWholeEntriesIgnoringAsciiCase) {
    const QString text = QStringLiteral("joann@x.com..Bob@X.com....a_b@x.com");
    EXPECT_FALSE(MemberList::contains(text, QStringLiteral("ann@x.com")));
    EXPECT_TRUE(MemberList::contains(text, QStringLiteral("bob@x.com")));
    EXPECT_TRUE(MemberList::contains(text, QStringLiteral("a_b@x.com")));
    // The underscore is compared literally and is no single-character wildcard as in SQL LIKE.
    EXPECT_FALSE(MemberList::contains(text, QStringLiteral("aXb@x.com")));
    EXPECT_FALSE(MemberList::contains(text, QString()));
    EXPECT_EQ(MemberList::split(text).size(), 3);

    QString edited = text;
    EXPECT_TRUE(MemberList::removeFirst(edited, QStringLiteral("BOB@x.com")));
    EXPECT_EQ(edited, QStringLiteral("joann@x.com..a_b@x.com"));
    // A miss returns false and must leave the text unchanged.
    EXPECT_FALSE(MemberList::removeFirst(edited, QStringLiteral("ann@x.com")));
    EXPECT_EQ(edited, QStringLiteral("joann@x.com..a_b@x.com"));
}

TEST(Uuids, TimeBasedAndRandomUuidsAreUpperCaseOfTheirVersion) {
    const QString a = Uuids::timeBasedUpper(), b = Uuids::timeBasedUpper();
    EXPECT_NE(a, b);
    EXPECT_EQ(a, a.toUpper());
    // Text that is no uuid would parse to a null QUuid, whose version is unknown, so this covers
    // the format as well.
    EXPECT_EQ(QUuid::fromString(a).version(), QUuid::Time);
    EXPECT_EQ(QUuid::fromString(Uuids::randomUpper()).version(), QUuid::Random);
}
