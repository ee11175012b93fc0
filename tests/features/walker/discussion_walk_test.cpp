// The walker over a card's discussion in a plain host window: the header, the thread's bubbles
// (own and someone else's), their menus and the comment input, from a fresh card every time, on
// a real database file.
#include "features/card_discussion_host.h"

#include "features/walker/ui_walker.h"

namespace vel::test::walker {
namespace discussion_walk_test {

class DiscussionWalk : public CardDiscussionHost {
protected:
    QWidget *openThread() {
        closeHost();
        db().execute(QStringLiteral("DELETE FROM Card_messages"));
        db().execute(QStringLiteral("DELETE FROM Cards"));
        db().execute(QStringLiteral("DELETE FROM Stages"));
        db().execute(QStringLiteral("DELETE FROM Boards"));
        seedCard();
        message(QStringLiteral("MINE"), QStringLiteral("C"), 1);
        message(QStringLiteral("ANN"), QStringLiteral("C"), 2);
        db().execute(QStringLiteral("UPDATE Card_messages SET creatorEmail = 'ann@x.com' WHERE uid = 'ANN'"));
        openHost();
        window->show();
        waitUntil([&] { return sheet->thread()->bubbleOf(QStringLiteral("ANN")) != nullptr; });
        return window.get();
    }
};

TEST_F(DiscussionWalk, EveryControlOfTheCardDiscussionHasAnEffect) {
    std::vector<Probe> probes{{QStringLiteral("database"), [this] {
                                   QStringList rows;
                                   for (const auto &r : db().query(QStringLiteral(
                                                "SELECT uid, message, isDeleted, emotions FROM Card_messages "
                                                "ORDER BY uid")))
                                       rows << r.value("uid").textOr() + r.value("message").textOr() +
                                                       r.value("isDeleted").textOr() + r.value("emotions").textOr();
                                   return rows.join(QLatin1Char(','));
                               }}};
    const std::vector<Exemption> exemptions{};
    Walker w(exemptions, probes);
    Screen s;
    s.name = QStringLiteral("card discussion");
    s.open = [this] { return openThread(); };
    s.close = [this] { closeHost(); };
    const auto findings = w.walk(s);
    EXPECT_TRUE(findings.empty()) << describe(findings).toStdString();
    // The header's back and the input's record button (the bubbles open their menus on a right click).
    EXPECT_GE(w.clicked().size(), 2) << w.clicked().join(QLatin1Char('\n')).toStdString();
}

} // namespace discussion_walk_test
} // namespace vel::test::walker
