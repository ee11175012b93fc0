// The kanban screen's pure logic: the strip's geometry by width, orientation and zoom; the card
// filter's steps and their order; the archive by day with its titles; the statistics rows.
#include "screens/kanban/kanban_logic.h"

#include "core/l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vel;
using namespace vel::kanban_ui;

namespace kanban_logic_test {

// Paging needs all three at once: portrait, a width under 600 and full zoom. The rows on either
// side of 599.9 change one condition at a time.
TEST(KanbanBoardLayout, PagedOnlyInPortraitBelow600AtFullZoom) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A paged column is the width less 32, so 599.9 gives 567.9, and its extent is the whole
    // width. Otherwise the column is 280 times the zoom and the extent adds a gap of 8 that does
    // not shrink: at zoom 0.5 that is 140 and 148. A width of 20 would give -12 and is held at 0.
    // A NaN width compares false with 600, so it is not paged.
    const struct {
        double width;
        bool portrait;
        double zoom;
        bool paged;
        double columnWidth, extent;
    } cases[] = {
            {599.9, true, 1.0, true, 567.9, 599.9}, {600, true, 1.0, false, 280, 288},
            {599.9, false, 1.0, false, 280, 288},   {599.9, true, 0.5, false, 140, 148},
            {1200, false, 0.5, false, 140, 148},    {20, true, 1.0, true, 0, 20}, // never a negative column
            {nan, true, 1.0, false, 280, 288},
    };
    for (const auto &c : cases) {
        const KanbanBoardLayout l{c.width, c.portrait, c.zoom};
        EXPECT_EQ(l.paged(), c.paged) << c.width << " " << c.portrait << " " << c.zoom;
        // Compared with a tolerance, because 599.9 less 32 is not exact in binary floating point.
        EXPECT_NEAR(l.columnWidth(), c.columnWidth, 1e-9) << c.width;
        EXPECT_NEAR(l.columnExtent(), c.extent, 1e-9) << c.width;
    }
    // When paged, the 16 on each side of an item make up the 32 taken from the column width.
    // Otherwise the item's right margin of 8 is the gap within the extent, and with the list's own
    // 8 it makes 16 after the last column, the same as before the first.
    EXPECT_EQ((KanbanBoardLayout{500, true, 1.0}.listPadding()), QMargins(0, 16, 0, 16));
    EXPECT_EQ((KanbanBoardLayout{500, true, 1.0}.itemPadding()), QMargins(16, 0, 16, 0));
    EXPECT_EQ((KanbanBoardLayout{900, false, 1.0}.listPadding()), QMargins(16, 16, 8, 16));
    EXPECT_EQ((KanbanBoardLayout{900, false, 1.0}.itemPadding()), QMargins(0, 0, 8, 0));
}

// The defaults give a card created by "me" with no colour, description or performer, so a test
// spells out only what it filters on.
CardElement card(const char *uid, const char *name, const char *comment = "", const char *color = "",
                 const char *creator = "me", const char *user = "") {
    CardElement c;
    c.uid = QString::fromUtf8(uid);
    c.name = QString::fromUtf8(name);
    c.comment = QString::fromUtf8(comment);
    c.coverColor = QString::fromUtf8(color);
    c.creatorEmail = QString::fromUtf8(creator);
    c.performerEmail = QString::fromUtf8(user);
    return c;
}

// Keeps the order of the cards, so comparing the result checks the order as well as the selection.
QStringList uids(const QList<CardElement> &cards) {
    QStringList out;
    for (const auto &c : cards) out << c.uid;
    return out;
}

// The special entries "not_me" and "no_user" are told by their uid and carry no e-mail; a real
// person is given both.
PersonFilter person(const char *uid, const char *email = "") {
    Persons p;
    p.uid = QString::fromUtf8(uid);
    p.email = QString::fromUtf8(email);
    return PersonFilter{p};
}

TEST(FilterKanbanCards, EachActiveStepNarrowsTheOneBeforeInOrder) {
    // The cards differ so that each step removes another set: "b" has the word only in its
    // description and its colour without "#", "c" has no colour, and "b" alone has no performer.
    const QList<CardElement> cards{
            card("a", "Ship RELEASE", "", "#FF0000", "me", "ann"),
            card("b", "Other", "notes on the release", "FF0000", "bob", ""),
            card("c", "Plain", "", "", "bob", "me"),
            card("d", "Release party", "", "#00ff00", "ann", "ann"),
    };
    using F = BoardFilterType;
    // No filter at all, which differs from PersonFilter{}: that one is present but holds no
    // person. Neither may remove a card.
    const std::optional<PersonFilter> none;
    const struct {
        const char *what;
        // Only the kinds listed here run; a search text or colour whose kind is missing has no
        // effect.
        QList<F> kinds;
        const char *search;
        // Three states: no list, an empty list, and a list holding an empty text. The first two
        // keep all four cards, while the empty text selects the cards without a colour, here "c".
        std::optional<QStringList> colors;
        std::optional<PersonFilter> creator, responsible;
        QStringList expected;
    } cases[] = {
            {"no filter", {}, "release", std::nullopt, none, none, {"a", "b", "c", "d"}},
            {"search: name then description, any case",
             {F::search},
             "release",
             std::nullopt,
             none,
             none,
             {"a", "b", "d"}},
            {"search with an empty text keeps all", {F::search}, "", std::nullopt, none, none, {"a", "b", "c", "d"}},
            {"a text without the search kind does nothing",
             {F::color},
             "release",
             std::nullopt,
             none,
             none,
             {"a", "b", "c", "d"}},
            {"colour with and without #", {F::color}, "", QStringList{"#ff0000"}, none, none, {"a", "b"}},
            {"the transparent colour: cards without one", {F::color}, "", QStringList{""}, none, none, {"c"}},
            {"an empty colour list removes nothing", {F::color}, "", QStringList{}, none, none, {"a", "b", "c", "d"}},
            {"creator not me", {F::creator}, "", std::nullopt, person("not_me"), none, {"b", "c", "d"}},
            {"creator by e-mail", {F::creator}, "", std::nullopt, person("u1", "bob"), none, {"b", "c"}},
            {"creator kind without a person",
             {F::creator},
             "",
             std::nullopt,
             PersonFilter{},
             none,
             {"a", "b", "c", "d"}},
            {"no responsible", {F::responsible}, "", std::nullopt, none, person("no_user"), {"b"}},
            {"responsible not me keeps cards without one",
             {F::responsible},
             "",
             std::nullopt,
             none,
             person("not_me"),
             {"a", "b", "d"}},
            {"responsible by e-mail", {F::responsible}, "", std::nullopt, none, person("u2", "ann"), {"a", "d"}},
            {"all steps together",
             {F::search, F::color, F::creator, F::responsible},
             "RELEASE",
             QStringList{"#FF0000"},
             person("not_me"),
             person("no_user"),
             {"b"}},
    };
    // The last row runs through all four steps: the search leaves a, b and d, the colour leaves a
    // and b, "not me" as creator drops a, and "no responsible" keeps b.
    for (const auto &c : cases) {
        const QList<CardElement> out = filterKanbanCards(
                cards, QStringLiteral("me"), c.kinds, QString::fromUtf8(c.search), c.colors, c.creator, c.responsible);
        EXPECT_EQ(uids(out), c.expected) << c.what;
    }
    // Full transparency turns into the empty text, the same value that selects cards without a
    // colour.
    EXPECT_EQ(filterColorText(QStringLiteral("#00000000")), QString()) << "a fully transparent colour";
    // Colour texts compare exactly: a card stored in lower case is not the upper-case selection.
    EXPECT_TRUE(
            filterKanbanCards({card("x", "x", "", "ff0000")}, {}, {F::color}, {}, QStringList{"#FF0000"}, none, none)
                    .isEmpty());
    // The selected colour gets its "#" and upper case here, which is why "#ff0000" finds cards
    // stored as "#FF0000" and "FF0000" in the table above.
    EXPECT_EQ(filterColorText(QStringLiteral("a1b2c3")), QStringLiteral("#A1B2C3"));
}

// The uid doubles as the name. Both the card's own stage and the moment of its move count for the
// archive.
CardElement archived(const char *uid, const char *stage, const QDateTime &moved) {
    CardElement c = card(uid, uid);
    c.stage = QString::fromUtf8(stage);
    c.dateMove = moved;
    return c;
}

TEST(KanbanArchive, GroupsByLocalDayNewestFirstLatestMoveFirstTiesByUid) {
    const QDate d1(2026, 3, 5), d0(2026, 3, 4);
    KanbanColumnElement success{QStringLiteral("SuccessStage")}, fail{QStringLiteral("FailStage")};
    // The card "stale" lies in the success column and on the newer day, but its own stage is
    // another one, so the column alone does not bring it into the archive.
    success.cards = {archived("s1", "SuccessStage", QDateTime(d1, QTime(0, 1))),
                     archived("zz", "SuccessStage", QDateTime(d0, QTime(9, 0))),
                     archived("stale", "Stage1", QDateTime(d1, QTime(12, 0)))};
    fail.cards = {archived("f2", "FailStage", QDateTime(d1, QTime(23, 59))),
                  archived("aa", "FailStage", QDateTime(d0, QTime(9, 0)))};
    // The success column is passed first, so its cards "s1" and "zz" come in ahead of "f2" and
    // "aa". Only real sorting by move time, and then by uid, puts them behind.
    const QList<KanbanArchiveGroup> groups = buildKanbanArchiveGroups({success, fail});
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].date, d1);
    // Fatal, because the lines below index both cards.
    ASSERT_EQ(groups[0].cards.size(), 2) << "a card of another stage is left out";
    EXPECT_EQ(groups[0].cards[0].card.uid, QStringLiteral("f2")) << "23:59 before 00:01 of the same day";
    EXPECT_EQ(groups[0].cards[0].result, KanbanArchiveResult::reject);
    EXPECT_EQ(groups[0].cards[1].result, KanbanArchiveResult::success);
    EXPECT_EQ(groups[1].date, d0);
    EXPECT_EQ(groups[1].cards[0].card.uid, QStringLiteral("aa")) << "the same moment: by uid";
    EXPECT_EQ(groups[1].cards[1].card.uid, QStringLiteral("zz"));
    EXPECT_TRUE(buildKanbanArchiveGroups({}).isEmpty());
}

// Today is handed in, so the titles do not depend on the clock. 5 March 2024 needs its year, while
// 3 March 2026 falls in the current year and goes without.
TEST(KanbanArchive, DayTitlesNameTodayAndCarryTheYearOutsideTheCurrentOne) {
    const QDate today(2026, 3, 5);
    {
        ScopedLanguage en(QStringLiteral("en"));
        EXPECT_EQ(archiveDateTitle(today, today), QStringLiteral("Today, 5 March"));
        EXPECT_EQ(archiveDateTitle(QDate(2024, 3, 5), today), QStringLiteral("Tuesday, 5 March 2024"));
        EXPECT_EQ(archiveDateTitle(QDate(2026, 3, 3), today), QStringLiteral("Tuesday, 3 March"));
    }
    ScopedLanguage ru(QStringLiteral("ru"));
    // Only the start is compared, which leaves the form of the month's name open.
    EXPECT_TRUE(archiveDateTitle(today, today).startsWith(QStringLiteral("Сегодня, 5 ")));
    EXPECT_TRUE(archiveDateTitle(QDate(2024, 3, 5), today).startsWith(QStringLiteral("Вторник, 5 ")))
            << "the weekday's first letter upper-cased";
}

// The counts follow from the total: one card succeeded, none failed, the rest are in progress, so
// 5 gives 4, 1 and 0. A missing name leaves its column out of the row, while an empty one is
// stored as empty text.
DbRow statRow(const char *email, qint64 total, std::optional<const char *> user, std::optional<const char *> emp,
              const char *uid = "") {
    DbRow r;
    r.set(QStringLiteral("email"), QString::fromUtf8(email));
    r.set(QStringLiteral("total_cards"), total);
    r.set(QStringLiteral("cards_in_progress"), total - 1);
    r.set(QStringLiteral("cards_success"), qint64(1));
    r.set(QStringLiteral("cards_fail"), qint64(0));
    r.set(QStringLiteral("user_uid"), QString::fromUtf8(uid));
    if (user) r.set(QStringLiteral("user_name"), QString::fromUtf8(*user));
    if (emp) r.set(QStringLiteral("emp_name"), QString::fromUtf8(*emp));
    return r;
}

TEST(KanbanStatistics, RowsByTotalWithTheNameFallingBackToTheEmployeeThenTheEmail) {
    // The largest total stands in the middle, so the order of the input cannot pass for sorting.
    // The last row has no user column and an empty employee name, which leaves only the e-mail to
    // show.
    const DbRows rows{statRow("c@x", 3, "", "Cleo"), statRow("a@x", 5, "Ann", "Anna"),
                      statRow("z@x", 3, std::nullopt, "")};
    const QList<BoardStatRow> out = boardStatRows(rows);
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0].name, QStringLiteral("Ann")) << "5 cards before 3";
    EXPECT_EQ(out[1].name, QStringLiteral("Cleo")) << "an empty user title falls back to the employee";
    EXPECT_EQ(out[2].name, QStringLiteral("z@x")) << "neither: the e-mail";
    EXPECT_EQ(out[0].inProgress, 4);
    EXPECT_EQ(out[0].success, 1);
}

} // namespace kanban_logic_test
