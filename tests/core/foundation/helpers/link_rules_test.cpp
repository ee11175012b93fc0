/*
 * Checks which links the program handles itself and what a tap on a link leads to.
 * InternalLinkHelper turns board and project links into a target with an upper-case uid, or
 * nullopt. LinkTapRules covers a wider set and picks an action from the link, the known hosts and
 * domains, and whether the user is signed in. WebLinkCopyHelper works the other way round, and its
 * output must resolve back to the same target.
 */
#include "core/helpers/internal_link_helper.h"

#include <gtest/gtest.h>

using namespace vel;

namespace {

const WebLinkHosts kHosts{QStringLiteral("app.example.com"), QStringLiteral("beta-board.example.com"),
                          QStringLiteral("beta-project.example.com")};
const WebDomains kDomains{QStringLiteral("example.ru"), QStringLiteral("example.com")};
const QString kUid = QStringLiteral("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d");
// The links carry the lower-case uid while targets are compared with this one, so a match also
// proves the conversion.
const QString kUpper = kUid.toUpper();

std::optional<InternalLinkTarget> resolve(const QString &link) {
    return InternalLinkHelper::internalLinkUid(link, kHosts);
}

} // namespace

TEST(InternalLinks, BoardAndProjectLinks) {
    const InternalLinkTarget board{true, kUpper};
    const InternalLinkTarget project{false, kUpper};
    EXPECT_EQ(resolve("vel://board?{" + kUid + "}"), board);
    // Percent-encoded braces work for board links, whereas the planning link in the tap table gets
    // no action with them.
    EXPECT_EQ(resolve("vel://board?%7B" + kUid + "%7D"), board);
    EXPECT_EQ(resolve("VEL://BOARD?{" + kUid + "}"), board);
    EXPECT_EQ(resolve("vel://project?{" + kUid + "}"), project);
    EXPECT_EQ(resolve("vel://board?{abc}"), std::nullopt);
    // Planning and card links have no board or project target; the tap rules deal with them.
    EXPECT_EQ(resolve("vel://planning?{" + kUid + "}"), std::nullopt);
    EXPECT_EQ(resolve("vel://card?{" + kUid + "}"), std::nullopt);

    EXPECT_EQ(resolve("https://app.example.com/web/board/" + kUid + "/"), board);
    EXPECT_EQ(resolve("https://APP.example.com/web/project/" + kUid), project);
    EXPECT_EQ(resolve("https://beta-board.example.com/board/" + kUid), board);
    EXPECT_EQ(resolve("https://beta-project.example.com/project/" + kUid), project);
    // A known host is not enough: an explicit port, a user name or plain http each make the link
    // foreign.
    EXPECT_EQ(resolve("https://app.example.com:8443/web/board/" + kUid), std::nullopt);
    EXPECT_EQ(resolve("https://user@app.example.com/web/board/" + kUid), std::nullopt);
    EXPECT_EQ(resolve("http://app.example.com/web/board/" + kUid), std::nullopt);
    // Each beta host serves one kind of entity, so the right path on the other host is refused.
    EXPECT_EQ(resolve("https://beta-board.example.com/project/" + kUid), std::nullopt);
    EXPECT_EQ(resolve("https://beta-project.example.com/board/" + kUid), std::nullopt);
    EXPECT_EQ(resolve("https://other.example.com/web/board/" + kUid), std::nullopt);

    // Built links use the main host and a lower-case uid, even when an upper-case one is passed
    // in.
    const QString built = WebLinkCopyHelper::buildLink(WebLinkEntityType::board, kUpper, kHosts);
    EXPECT_EQ(built, "https://app.example.com/web/board/" + kUid);
    EXPECT_EQ(resolve(built), board);
}

TEST(LinkTapRules, Decisions) {
    using A = LinkTapDecision::Action;
    struct Case {
        QString link;
        bool signedIn;
        A action;
        QString uid;
    };
    // Being signed in matters per kind of link. Signed out, a planning link does nothing and a web
    // task link opens externally, yet a card link still opens the card. The main domain needs the
    // /web/ prefix; the beta host takes /board/ directly. With two path parts after the board, the
    // last one is the uid.
    const Case cases[] = {
            {"vel://planning?{" + kUpper + "}", true, A::openTask, kUpper},
            {"vel://planning?%7B" + kUpper + "%7D", true, A::nothing, ""},
            {"vel://planning?{abc}", true, A::notFound, "abc"},
            {"vel://planning", true, A::nothing, ""},
            {"vel://planning?{" + kUpper + "}", false, A::nothing, ""},
            {"vel://card?{" + kUid + "}", false, A::openCard, kUid},
            {"vel://board?{" + kUid + "}", true, A::boardOrProject, ""},
            {"https://beta.example.ru/board/" + kUid + "/" + kUid, true, A::openCard, kUid},
            {"https://example.com/web/board/x/" + kUid, true, A::openCard, kUid},
            {"https://example.com/web/tasks/" + kUid, true, A::openTask, kUid},
            {"https://example.com/web/tasks/" + kUid, false, A::openExternal, ""},
            {"https://example.com/board/x/" + kUid, true, A::openExternal, ""},
            {"https://elsewhere.org/" + kUid, true, A::openExternal, ""},
            {"mailto:a@b.cc", true, A::openExternal, ""},
            // Refused: other schemes, and links that cannot be percent-decoded.
            {"javascript:alert(1)", true, A::nothing, ""},
            {"file:///etc/passwd", true, A::nothing, ""},
            {"https://elsewhere.org/%E0%A4", true, A::nothing, ""},
            {"https://elsewhere.org/%zz", true, A::nothing, ""},
    };
    for (const auto &c : cases) {
        const auto d = LinkTapRules::decide(c.link, kHosts, kDomains, c.signedIn);
        EXPECT_EQ(int(d.action), int(c.action)) << c.link.toStdString();
        // An empty uid in a row means it is not compared, not that it must be empty.
        if (!c.uid.isEmpty()) {
            EXPECT_EQ(d.uid, c.uid) << c.link.toStdString();
        }
    }
    const auto external = LinkTapRules::decide("https://elsewhere.org/a%20b", kHosts, kDomains, true);
    // The external address is handed on percent-decoded.
    EXPECT_EQ(external.external, "https://elsewhere.org/a b");
    // The first pair of braces wins, and empty braces count as no uid.
    EXPECT_EQ(LinkTapRules::extractUidFromUrl("x{ab}{cd}"), QString("ab"));
    EXPECT_EQ(LinkTapRules::extractUidFromUrl("x{}"), std::nullopt);
}
