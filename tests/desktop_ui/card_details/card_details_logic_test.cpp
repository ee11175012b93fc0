// The card window's rules that need no widget: size, role, menu, link, creation line, budget,
// term, archive, cover and the check boxes of a description.
#include "desktop_ui/card_details/card_details_logic.h"

#include "core/l10n/app_localizations.h"
#include "core/utils/constants/constants.h"
#include "support/scoped_tz.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::card_details;

namespace card_details_logic_test {

// The figures show 48 px taken off each axis, then a cap of 840 by 760: 800 by 600 leaves 752 by
// 552, while 1920 by 1080 meets the cap. A 20 by 20 screen would come out at -28, so the last line
// pins the floor at zero.
TEST(CardWindowRules, SizeFollowsTheScreenLessItsMargins) {
    EXPECT_EQ(cardWindowSize(QSize(1920, 1080)), QSize(840, 760));
    EXPECT_EQ(cardWindowSize(QSize(800, 600)), QSize(752, 552));
    EXPECT_EQ(cardWindowSize(QSize(20, 20)), QSize(0, 0));
}

TEST(CardWindowRules, RoleIsTheFirstRuleThatHoldsAndMatchesWholeEmailsOnly) {
    Board b;
    b.creatorEmail = QStringLiteral("me@x.com");
    struct Case {
        QString admins, reads, writes, creator, login;
        BoardUserRole role;
    };
    const QList<Case> cases = {
            {"me@x.com", "me@x.com", "", "boss@x.com", "me@x.com", BoardUserRole::admin},
            {"", "me@x.com", "", "boss@x.com", "me@x.com", BoardUserRole::reader},
            {"me@x.com", "me@x.com", "", "me@x.com", "me@x.com", BoardUserRole::owner}, // the creator before the lists
            {"", "", "me@x.com", "me@x.com", "me@x.com", BoardUserRole::owner},
            {"", "", "a@x.com..me@x.com", "boss@x.com", "me@x.com", BoardUserRole::writer},
            {"", "", "some.me@x.com", "boss@x.com", "me@x.com", BoardUserRole::reader}, // a part of an e-mail
            {"", "", "me@x.com.ru", "boss@x.com", "me@x.com", BoardUserRole::reader},
            {"", "", "", "boss@x.com", "me@x.com", BoardUserRole::reader},
            {"", "", "me@x.com", "me@x.com", "", BoardUserRole::reader}, // nobody signed in
    };
    for (const Case &c : cases) {
        b.admins = c.admins;
        b.reads = c.reads;
        b.writes = c.writes;
        b.creatorEmail = c.creator;
        // All rows share this one expectation, so the lists and the creator are printed to tell
        // which row failed.
        EXPECT_EQ(cardRole(b, c.login), c.role) << c.admins.toStdString() << "|" << c.reads.toStdString() << "|"
                                                << c.writes.toStdString() << "|" << c.creator.toStdString();
    }
    // With no board there is nothing to match the login against, and the answer is the weakest
    // role.
    EXPECT_EQ(cardRole(std::nullopt, QStringLiteral("me@x.com")), BoardUserRole::reader);
}

TEST(CardWindowRules, MenuPerRoleAndTheLink) {
    ScopedLanguage en(QStringLiteral("en"));
    CardElement c;
    c.creatorName = QStringLiteral("Ann");
    c.createdDate = QDateTime(QDate(2026, 3, 4), QTime(5, 6), Qt::UTC);
    // Flattens the entries into one list of strings, with " (dim)" marking those that cannot be
    // chosen, so that a single comparison covers wording, order and selectability.
    auto labels = [&](BoardUserRole role, bool files) {
        QStringList out;
        for (const auto &e : cardMenuEntries(role, files, c))
            out << e.label + (e.selectable ? QString() : QStringLiteral(" (dim)"));
        return out;
    };
    // Taken from the function instead of being written out, because this test sets no time zone
    // and the printed hour depends on the machine's.
    const QString created = cardCreatedLabel(c, QStringLiteral("en"));
    EXPECT_EQ(labels(BoardUserRole::writer, false),
              (QStringList{"Copy link", "Show only files", "Delete", created + " (dim)"}));
    EXPECT_EQ(labels(BoardUserRole::reader, true), (QStringList{"Copy link", "Show all messages", created + " (dim)"}));
    EXPECT_EQ(cardLink(QStringLiteral("0B8C7D1E-4242-4A2B-9C3D-000000000001")),
              QStringLiteral("vel://card?{0B8C7D1E-4242-4A2B-9C3D-000000000001}"));
}

TEST(CardWindowRules, CreationLineInFourLanguagesReadsWallClockFieldsAsUtc) {
    // The zone is fixed so that the shift of three hours, and with it the change of day below, is
    // the same on every machine.
    test::ScopedTz tz("Europe/Moscow"); // UTC+3
    CardElement c;
    c.creatorEmail = QStringLiteral("ann@x.com");                                      // no display name: the e-mail
    // The value is marked as local time, yet its fields count as UTC: 21:30 on the 4th becomes
    // 00:30 on the 5th in Moscow. Converting it as a true local time would print 21:30 on the 4th.
    c.createdDate = QDateTime(QDate(2026, 3, 4), QTime(21, 30), Qt::LocalTime); // wall-clock fields
    EXPECT_EQ(cardCreatedLabel(c, QStringLiteral("en")), QStringLiteral("Created 05.03.2026 at 00:30 by ann@x.com"));
    EXPECT_EQ(cardCreatedLabel(c, QStringLiteral("ru")), QStringLiteral("Создана 05.03.2026 в 00:30 ann@x.com"));
    EXPECT_EQ(cardCreatedLabel(c, QStringLiteral("pt")), QStringLiteral("Criada 05.03.2026 às 00:30 por ann@x.com"));
    c.creatorName = QStringLiteral("Ann");
    // A value already marked as UTC gets the same shift, 09:00 to 12:00, and a display name now
    // takes the place of the e-mail.
    c.createdDate = QDateTime(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);
    EXPECT_EQ(cardCreatedLabel(c, QStringLiteral("es")), QStringLiteral("Creada 04.03.2026 a las 12:00 por Ann"));
}

TEST(CardWindowRules, BudgetTextsAndTheField) {
    // Digit groups are joined by a no-break space, so an ordinary space typed into these
    // expectations would not match.
    const QChar nb(0x00A0);
    EXPECT_EQ(budgetText(1234567), QStringLiteral("1") + nb + "234" + nb + "567");
    EXPECT_EQ(budgetText(999), QStringLiteral("999"));
    EXPECT_EQ(budgetText(1000), QStringLiteral("1") + nb + "000");
    EXPECT_EQ(budgetText(-1234), QStringLiteral("-1") + nb + "234");
    // The smallest 64-bit number has no positive counterpart, so a formatter that simply negates
    // its input would overflow here. The sign and first digit are enough to show that it copes.
    EXPECT_EQ(budgetText(std::numeric_limits<qint64>::min()).left(2), QStringLiteral("-9"));
    EXPECT_EQ(budgetFromField(QStringLiteral("0070")), 70);
    EXPECT_EQ(budgetFromField(QString()), 0);
    EXPECT_EQ(budgetFromField(QStringLiteral("12345678901")), 1234567890) << "the eleventh digit is not taken";
}

TEST(CardWindowRules, TermAndArchiveRules) {
    CardElement c;
    c.termBegin = QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);
    // This date is the marker for "no end", so a card that carries it counts as having no term
    // even though its begin is set.
    c.termEnd = maxEmptyTaskDate();
    EXPECT_FALSE(hasTerm(c)) << "a begin without an end is no term";
    c.termEnd = c.termBegin.addSecs(3600);
    EXPECT_TRUE(hasTerm(c));
    EXPECT_TRUE(canEditTerm(c, BoardUserRole::writer));
    EXPECT_FALSE(canEditTerm(c, BoardUserRole::reader));
    // Either archive stage locks the term whatever the role: the owner is refused here, while a
    // writer was allowed on the same card before it was archived.
    for (const char *archive : {"SuccessStage", "FailStage"}) {
        c.stage = QString::fromLatin1(archive);
        EXPECT_TRUE(isArchived(c));
        EXPECT_FALSE(canEditTerm(c, BoardUserRole::owner)) << archive;
    }
}

TEST(CardWindowRules, ColumnLabel) {
    ScopedLanguage en(QStringLiteral("en"));
    CardElement c;
    // An empty stage means no column at all. This differs from the next case, where a stage is set
    // but its name is not known yet.
    EXPECT_EQ(columnLabel(c, {}), QStringLiteral("Unsorted"));
    c.stage = QStringLiteral("S1");
    EXPECT_EQ(columnLabel(c, {}), QString()) << "a link gives no names: empty until the stored name arrives";
    EXPECT_EQ(columnLabel(c, {{QStringLiteral("S1"), QStringLiteral("Doing")}}), QStringLiteral("Doing"));
    c.stage = QStringLiteral("SuccessStage");
    // The two archive stages have names of their own, found without an entry in the map.
    EXPECT_EQ(columnLabel(c, {}), QStringLiteral("Completed"));
    c.stage = QStringLiteral("FailStage");
    EXPECT_EQ(columnLabel(c, {}), QStringLiteral("Rejected"));
}

TEST(CardWindowRules, CoverPathTakesOnlyPlainComponentsAndColoursThatCanBeRead) {
    CardElement c;
    c.coverFileUid = QStringLiteral("F1");
    c.coverFileName = QStringLiteral("sea.jpg");
    EXPECT_EQ(coverFilePath(QStringLiteral("/data"), c), QStringLiteral("/data/F1/sea.jpg"));
    // Both parts must be single, non-empty path components. The pairs try a parent folder, a climb
    // out of the folder, a nested name, an absolute folder and an empty name.
    for (const auto &[uid, name] : QList<std::pair<QString, QString>>{
                 {"..", "sea.jpg"}, {"F1", "../../etc/passwd"}, {"F1", "a/b.jpg"}, {"/abs", "x.jpg"}, {"F1", ""}}) {
        c.coverFileUid = uid;
        c.coverFileName = name;
        c.coverFile.clear();
        EXPECT_EQ(coverFilePath(QStringLiteral("/data"), c), std::nullopt)
                << uid.toStdString() << "/" << name.toStdString();
    }
    EXPECT_EQ(coverColor(QStringLiteral("#FF8800")), QColor(0xFF, 0x88, 0x00));
    EXPECT_EQ(coverColor(QStringLiteral("ff8800")), QColor(0xFF, 0x88, 0x00));
    // "red" is a name QColor itself would accept; here it is refused, as only six hex digits
    // count, with or without the hash.
    for (const char *bad : {"", "#GG0000", "red", "#12345", "rgb(1,2,3)"})
        EXPECT_EQ(coverColor(QString::fromLatin1(bad)), std::nullopt) << bad;
}

TEST(CardWindowRules, HeaderHeightAndCollapseOnScroll) {
    // A cover makes the header 160 high when open and 62 when collapsed. Without a cover the
    // collapsed flag has no effect and the given 60 is returned.
    EXPECT_EQ(headerHeight(true, false, 60), 160);
    EXPECT_EQ(headerHeight(true, true, 60), 62);
    EXPECT_EQ(headerHeight(false, true, 60), 60);
    // The two directions have different thresholds: an open cover collapses from offset 8 on, but
    // a collapsed one opens again only at offset 0 with the last flag set. Offset 3 therefore
    // changes nothing in either state.
    EXPECT_FALSE(coverCollapsedAfterScroll(false, 7, false));
    EXPECT_TRUE(coverCollapsedAfterScroll(false, 8, false));
    EXPECT_TRUE(coverCollapsedAfterScroll(true, 3, true)) << "grows back only at exactly 0";
    EXPECT_TRUE(coverCollapsedAfterScroll(true, 0, false));
    EXPECT_FALSE(coverCollapsedAfterScroll(true, 0, true));
}

TEST(CardWindowRules, DescriptionCheckBoxChangesOnlyAMarkOfTheTextItWasDrawnFrom) {
    const QString text = QStringLiteral("- [ ] milk\n- [x] bread\nsee [docs]");
    // The offset is that of the list marker, not of the bracket. Checking writes a capital X, and
    // the lower-case x on the other line stays as it was typed.
    EXPECT_EQ(toggleDescriptionCheckbox(text, text, 0, true), QStringLiteral("- [X] milk\n- [x] bread\nsee [docs]"));
    // The first line has ten characters and a newline, so the second item starts at 11.
    EXPECT_EQ(toggleDescriptionCheckbox(text, text, 11, false), QStringLiteral("- [ ] milk\n- [ ] bread\nsee [docs]"));
    EXPECT_EQ(toggleDescriptionCheckbox(text, text, 26, true), std::nullopt) << "[docs] must never become [X]cs]";
    EXPECT_EQ(toggleDescriptionCheckbox(text, QStringLiteral("older"), 0, true), std::nullopt)
            << "the description changed since the preview was drawn";
    // An offset past the end of the text must give no result and not be read.
    EXPECT_EQ(toggleDescriptionCheckbox(text, text, 999, true), std::nullopt);
}

TEST(CardWindowRules, MoveRowsNameUnnamedColumnsUnsorted) {
    // The replacement for an empty column name is translated, so the language has to be fixed
    // before the rows are built.
    ScopedLanguage en(QStringLiteral("en"));
    const auto rows = moveRows({{QStringLiteral("A"), QString()}, {QStringLiteral("B"), QStringLiteral("Doing")}});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].second, QStringLiteral("Unsorted"));
    EXPECT_EQ(rows[1].second, QStringLiteral("Doing"));
}

} // namespace card_details_logic_test
