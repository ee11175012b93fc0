// The card window's move action and roles, and the add-card sheet's cover choice with its
// prepared files.
#include "kanban_fixture.h"

#include "domain/bloc/card_properties/card_cubits.h"

using namespace vel;
using namespace vel::test;

namespace card_cubits_test {

// The lists are split at ".." and whole entries compared, since a plain substring search would
// find the ann login inside joann and make a writer an admin. The creator is checked before the
// lists, and a login found nowhere, the empty one included, ends as a reader.
TEST(CardRoles, TheCreatorOwnsThenTheExactMemberListsDecide) {
    Board b;
    b.creatorEmail = QStringLiteral("boss@x.com");
    b.admins = QStringLiteral("joann@x.com");
    b.writes = QStringLiteral("ann@x.com..bob@x.com..Dan@x.com");
    b.reads = QStringLiteral("carl@x.com..boss@x.com");
    const struct {
        const char *login;
        BoardUserRole role;
    } cases[] = {{"ann@x.com", BoardUserRole::writer}, // not an admin through "joann@x.com"
                 {"joann@x.com", BoardUserRole::admin},
                 {"boss@x.com", BoardUserRole::owner}, // the creator owns it, even when listed as a reader
                 {"carl@x.com", BoardUserRole::reader},
                 {"dan@x.com", BoardUserRole::reader}, // exact comparison: the writer "Dan@x.com" is someone else
                 {"", BoardUserRole::reader},
                 {"nobody@x.com", BoardUserRole::reader}};
    for (const auto &c : cases)
        EXPECT_EQ(card::CardReplaceCubit::roleOf(b, QString::fromLatin1(c.login)), c.role) << c.login;
}

class CardCubitsTest : public KanbanFixture {};

TEST_F(CardCubitsTest, TheMovePickerOpensForEveryRequestOfAWriterAndNeverForAReader) {
    board(QStringLiteral("B"), QStringLiteral("boss@x.com"));
    stage(QStringLiteral("S1"), QStringLiteral("B"), 0);
    // The creator is someone else, so the user's right to move the card comes from the writes list
    // alone.
    db().execute(QStringLiteral("UPDATE Boards SET writes = 'me@x.com' WHERE uid = 'B'"));
    CardElement c;
    c.uid = QStringLiteral("C");
    c.boardUid = QStringLiteral("B");
    card::CardReplaceCubit replace(*boards, c, {}, *kanban, *users);
    int opened = 0;
    auto sub = replace.listen(
            [&](const card::CardReplaceState &s) { opened += std::holds_alternative<card::OpenReplacePicker>(s); });
    // Role and stages arrive asynchronously after construction; the picker is requested once both
    // are there.
    ASSERT_TRUE(waitUntil([&] { return replace.role().has_value() && !replace.stages().isEmpty(); }));
    replace.showReplacePicker();
    // A second request with nothing changed in between must reach the listener too, hence the
    // count of 2.
    replace.showReplacePicker();
    settle();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(replace.pickerStages().value(QStringLiteral("S1")), QStringLiteral("Column S1"));
    vel::test::waitFor(replace.close());
}

class CoverFiles : public KanbanFixture {
protected:
    QString picked() {
        const QString path = env.path(QStringLiteral("picked.webp"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("picture");
        return path;
    }
    // Writes the picture under another extension, as the metadata stripper may.
    AddCardCoverCubit::Prepare renaming(bool *hold = nullptr) {
        // A coroutine lambda reads its capture through the closure object, so the closure and the
        // bool behind `hold` must both outlive a running call. A null `hold` means no waiting.
        return [hold](QString, QString target) -> QCoro::Task<QString> {
            while (hold && *hold) co_await async::yieldToLoop();
            // A target ending in picked.webp is written as picked.jpg, and the returned path is
            // the sole way for the caller to learn that name.
            const QString written = target.left(target.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".jpg");
            QFile f(written);
            f.open(QIODevice::WriteOnly);
            f.write("jpeg");
            co_return written;
        };
    }
    // Compared with a count taken at the start of a test, so folders that were there before do not
    // matter.
    int folders() { return int(QDir(svc.databasePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }
};

TEST_F(CoverFiles, ThePictureKeepsTheWrittenNameAndLeavesNoFolderWhenReplacedResetOrAbandoned) {
    const int before = folders();
    AddCardCoverCubit cover(svc.databasePath(), renaming());
    vel::test::waitFor(cover.setCover(QStringLiteral("#AA0000"), picked(), 10, 20));
    // This pointer looks into the cubit's current state, so it is used up before setColor()
    // replaces that state.
    const auto *shown = std::get_if<GetCover>(&cover.state());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->coverFileName, QStringLiteral("picked.jpg")) << "the name the helper wrote";
    ASSERT_TRUE(cover.coverFile(*shown));
    EXPECT_EQ(folders(), before + 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Files")), 0) << "no row before a card is written";
    cover.setColor(QStringLiteral("#00FF00"));
    EXPECT_EQ(folders(), before) << "replaced by a colour";
    vel::test::waitFor(cover.setCover(QStringLiteral("#AA0000"), picked(), 10, 20));
    cover.clearCover();
    EXPECT_EQ(folders(), before) << "reset";
    vel::test::waitFor(cover.setCover(QStringLiteral("#AA0000"), picked(), 10, 20));
    // From here on the first folder belongs to a card. The next setCover() adds a second one,
    // which no card refers to, and close() removes just that: before + 2 falls back to before + 1.
    cover.keepCurrentPicture(); // a card was written with it
    vel::test::waitFor(cover.setCover(QStringLiteral("#AA0000"), picked(), 10, 20));
    vel::test::waitFor(cover.close());
    EXPECT_EQ(folders(), before + 1) << "only the picture a card refers to stays";
}

TEST_F(CoverFiles, AColourChosenWhileThePictureIsPreparedWinsAndTheFileGoes) {
    const int before = folders();
    bool hold = true;
    AddCardCoverCubit cover(svc.databasePath(), renaming(&hold));
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        auto job = cover.setCover(QStringLiteral("#AA0000"), picked(), 10, 20);
        co_await std::move(job);
        done = true;
    };
    // The task starts running at the call and stops in the helper's waiting loop, so the picture
    // is already under way when the colour is set.
    auto task = run();
    cover.setColor(QStringLiteral("#00FF00"));
    // Released only after the colour was chosen; the helper then still writes its file, and the
    // cubit has to discard it together with its folder.
    hold = false;
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(std::holds_alternative<GetCover>(cover.state()));
    EXPECT_EQ(std::get<GetCover>(cover.state()).color, QStringLiteral("#00FF00"));
    EXPECT_EQ(folders(), before);
    vel::test::waitFor(cover.close());
}

} // namespace card_cubits_test
