// The one board-role rule: the creator owns the board whatever the lists say; otherwise the exact
// member lists decide (admin before writer before reader); anyone else reads.
#include "domain/bloc/boards/board_access.h"

#include <gtest/gtest.h>

using namespace vel;

namespace board_access_test {

// Builds the board in memory, so the rule is tested without a database. A list is one text with
// ".." between its entries, as in "a..me..b".
Board row(const char *creator, const char *admins, const char *writes, const char *reads) {
    Board b;
    b.uid = QStringLiteral("B");
    b.creatorEmail = QString::fromUtf8(creator);
    b.admins = QString::fromUtf8(admins);
    b.writes = QString::fromUtf8(writes);
    b.reads = QString::fromUtf8(reads);
    return b;
}

TEST(BoardAccess, TheCreatorOwnsThenTheExactListsDecide) {
    // The rows with the user in two lists fix the precedence. "meme" would pass a plain substring
    // search, and in the last row creator and login are equal because both are empty, so equality
    // alone must not make an owner.
    const struct {
        const char *creator, *admins, *writes, *reads, *login;
        BoardUserRole role;
    } cases[] = {
            {"me", "", "", "", "me", BoardUserRole::owner},
            {"me", "", "", "me", "me", BoardUserRole::owner}, // listed as reader too: still the owner
            {"boss", "me", "", "me", "me", BoardUserRole::admin},
            {"boss", "", "me", "me", "me", BoardUserRole::writer},
            {"boss", "a..me..b", "", "", "me", BoardUserRole::admin},
            {"boss", "", "", "me", "me", BoardUserRole::reader},
            {"boss", "", "", "", "me", BoardUserRole::reader},     // not listed
            {"boss", "Me", "ME", "", "me", BoardUserRole::reader}, // exact comparison
            {"boss", "meme", "", "", "me", BoardUserRole::reader}, // whole entries only
            {"", "", "", "", "", BoardUserRole::reader},           // nobody signed in owns nothing
    };
    for (const auto &c : cases) {
        const Board b = row(c.creator, c.admins, c.writes, c.reads);
        // The texts of the row are printed on a failure, because the loop would otherwise not tell
        // which case broke.
        EXPECT_EQ(resolveBoardAccess(b, QString::fromUtf8(c.login)).role, c.role)
                << c.creator << " / " << c.admins << " / " << c.writes << " / " << c.reads;
    }
}

// The order is creator, admins, writers, readers. The writer listed twice stays twice, so a caller
// needing distinct people has to remove duplicates itself. The login is returned but not added to
// the members, and without a board the list is empty and the role is reader.
TEST(BoardAccess, MembersAreTheCreatorThenTheListsAsSplit) {
    const BoardAccess a = resolveBoardAccess(row("boss", "a", "w..w", "r"), QStringLiteral("me"));
    EXPECT_EQ(a.members, (QStringList{"boss", "a", "w", "w", "r"}));
    EXPECT_EQ(a.login, QStringLiteral("me"));
    EXPECT_EQ(resolveBoardAccess(std::nullopt, QStringLiteral("me")).role, BoardUserRole::reader);
    EXPECT_TRUE(resolveBoardAccess(std::nullopt, QStringLiteral("me")).members.isEmpty());
}

TEST(BoardAccess, TheFormsMemberListGivesTheSameRule) {
    auto person = [](const char *email, BoardRole role) {
        Persons p;
        p.email = QString::fromUtf8(email);
        p.role = role;
        return p;
    };
    // The writer stands before the admin, so the expected roles follow from each entry's own role
    // and not from its place in the list.
    const QList<Persons> members{person("boss", BoardRole::owner), person("w", BoardRole::writer),
                                 person("a", BoardRole::admin), person("r", BoardRole::reader)};
    EXPECT_EQ(boardUserRoleOf(QStringLiteral("boss"), members, QStringLiteral("boss")), BoardUserRole::owner);
    EXPECT_EQ(boardUserRoleOf(QStringLiteral("boss"), members, QStringLiteral("a")), BoardUserRole::admin);
    EXPECT_EQ(boardUserRoleOf(QStringLiteral("boss"), members, QStringLiteral("w")), BoardUserRole::writer);
    EXPECT_EQ(boardUserRoleOf(QStringLiteral("boss"), members, QStringLiteral("r")), BoardUserRole::reader);
    // Someone missing from the list still gets the reader role instead of an error.
    EXPECT_EQ(boardUserRoleOf(QStringLiteral("boss"), members, QStringLiteral("x")), BoardUserRole::reader);
    // Being a writer is not enough to edit the board itself; the right begins with the admin.
    EXPECT_FALSE(mayEditBoard(BoardUserRole::writer));
    EXPECT_TRUE(mayEditBoard(BoardUserRole::admin));
}

} // namespace board_access_test
