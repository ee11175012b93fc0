/*
 * Checks the joining of untrusted names to a root directory. join() takes components with an
 * optional Kind that selects the rule for each, and gives a result that tests false on refusal;
 * joinOrThrow() raises ArgumentError instead. isInside() judges finished paths.
 */
#include "core/errors/errors.h"
#include "core/helpers/safe_path.h"

#include <gtest/gtest.h>

using namespace vel;
using safe_path::Kind;

TEST(SafePath, RefusesEveryFormThatLeavesOrNamesMoreThanOneComponent) {
    const char *refused[] = {"",       ".",     "..",   "../x",   "a/b", "a\\b", "/etc/passwd", "\\\\host\\share",
                             "C:evil", "c:\\x", "x\ny", "nul\x01"};
    // Besides separators and drive prefixes, control characters such as a line feed are refused.
    for (const char *name : refused)
        EXPECT_FALSE(safe_path::join(QStringLiteral("/root/files"), QString::fromLatin1(name))) << name;
    // The name is 256 characters long, which is too many; an empty root is refused as well.
    EXPECT_FALSE(safe_path::join(QStringLiteral("/r"), QString(256, QLatin1Char('a'))));
    EXPECT_FALSE(safe_path::join(QString(), QStringLiteral("a.txt")));
}

TEST(SafePath, AcceptsPlainNamesAndKeepsThemInsideTheRoot) {
    // A trailing slash on the root is not doubled, and ".." inside a longer name is harmless.
    EXPECT_EQ(safe_path::join(QStringLiteral("/root/files/"), QStringLiteral("report 1..2.pdf")),
              QStringLiteral("/root/files/report 1..2.pdf"));
    EXPECT_EQ(safe_path::join(QStringLiteral("/root"), QStringLiteral("..hidden")), QStringLiteral("/root/..hidden"));
    EXPECT_EQ(safe_path::join(QStringLiteral("/r"), QStringLiteral("отчёт.docx")), QStringLiteral("/r/отчёт.docx"));
}

TEST(SafePath, UidKindWantsTheUidShape) {
    const QString uid = QStringLiteral("0A1b2C3d-0000-4000-8000-00000000abcd");
    EXPECT_EQ(safe_path::join(QStringLiteral("/r"), uid, Kind::Uid), QStringLiteral("/r/") + uid);
    // In turn: last group one digit short, a non-hex letter, an underscore in place of a hyphen,
    // and an ordinary file name.
    for (const char *bad : {"0A1b2C3d-0000-4000-8000-00000000abc", "0A1b2C3d-0000-4000-8000-00000000abcg",
                            "0A1b2C3d_0000-4000-8000-00000000abcd", "report.pdf"})
        EXPECT_FALSE(safe_path::join(QStringLiteral("/r"), QString::fromLatin1(bad), Kind::Uid)) << bad;

    EXPECT_EQ(safe_path::join(QStringLiteral("/r"), uid, Kind::Uid, QStringLiteral("a.png"), Kind::Name),
              QStringLiteral("/r/") + uid + QStringLiteral("/a.png"));
    // One refused component fails the whole path, whether it comes last or first.
    EXPECT_FALSE(safe_path::join(QStringLiteral("/r"), uid, Kind::Uid, QStringLiteral(".."), Kind::Name));
    EXPECT_FALSE(
            safe_path::join(QStringLiteral("/r"), QStringLiteral(".."), Kind::Name, QStringLiteral("a"), Kind::Name));
}

TEST(SafePath, InsideAndThrowingForm) {
    // ".." is resolved before comparing: the first path becomes /a/b/d, the third /a/c. "/a/bc"
    // merely shares the leading characters, so a plain prefix test would be wrong.
    EXPECT_TRUE(safe_path::isInside(QStringLiteral("/a/b"), QStringLiteral("/a/b/c/../d")));
    EXPECT_FALSE(safe_path::isInside(QStringLiteral("/a/b"), QStringLiteral("/a/bc")));
    EXPECT_FALSE(safe_path::isInside(QStringLiteral("/a/b"), QStringLiteral("/a/b/../c")));
    EXPECT_THROW(safe_path::joinOrThrow(QStringLiteral("/r"), QStringLiteral("../../x")), ArgumentError);
    EXPECT_EQ(safe_path::joinOrThrow(QStringLiteral("/r"), QStringLiteral("x")), QStringLiteral("/r/x"));
}
