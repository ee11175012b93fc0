/*
 * Checks favourite boards, favourite projects and the card search against rows written to a real
 * database file. The fixture turns row models into INSERT statements, calls the services and
 * compares the returned lists with what is expected. Reading favourites can also write: tied
 * orders are renumbered in the table, so the tests look at usn to see whether a read changed
 * anything. The favourites service asks a callback for the current login, which lets a test switch
 * the user.
 */
#include "task_db_fixture.h"

#include "data/services/boards_service/boards_helper.h"
#include "data/services/boards_service/boards_service_impl.h"
#include "data/services/favorite_service/favorite_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "data/repository/database/models/message_file_models.h"
#include "data/services/search_service/search_service_impl.h"

#include <QFile>

using namespace vel;
using namespace vel::test;

namespace {

// Favourite boards and projects, and the card search, over a real database file.
class Favorites : public ::testing::Test {
protected:
    void SetUp() override { file.open(); }
    // Whole rows, written as the row models write them.
    void board(const char *uid, bool favorite, double order, const char *admins = "", const char *reads = "") {
        Board b;
        b.uid = QString::fromLatin1(uid);
        b.name = QStringLiteral("Board ") + QLatin1String(uid);
        b.comment = QStringLiteral("about");
        b.favorite = favorite;
        b.favoriteOrder = order;
        // The versions start at 3 and 9, so a renumbered row is seen by 4 and 0 in their place.
        b.favoriteOrderUsn = 3;
        b.usn = 9;
        b.admins = QString::fromLatin1(admins);
        b.reads = QString::fromLatin1(reads);
        b.color = QStringLiteral("red");
        b.creatorEmail = kMe;
        insert(Board::tableName, b.toMap());
    }
    void project(const char *uid, bool favorite, double order, const QString &creator, const char *shared) {
        Project p;
        p.uid = QString::fromLatin1(uid);
        p.name = QString::fromLatin1(uid);
        p.isFavorite = favorite;
        p.favoriteOrder = order;
        p.usn = 9;
        p.creatorEmail = creator;
        p.sharedUsers = QString::fromLatin1(shared);
        p.color = QStringLiteral("blue");
        insert(Project::tableName, p.toMap());
    }
    void insert(const QString &table, const DbRow &row) {
        file.db.database().execute(sql::insertSql(table, row), sql::rowParams(row));
    }
    // An entry reads like B2=0, uid and order, so one comparison covers both the sequence and the
    // numbers.
    static QStringList uids(const QList<std::shared_ptr<const FavoriteElement>> &list) {
        QStringList out;
        for (const auto &e : list) out << e->uidValue + QLatin1Char('=') + QString::number(e->order);
        return out;
    }

    FixedNow now;
    // The file comes before the services that take its database, and boards and projects before
    // favorites. The lambda reads login at each call, so a changed login takes effect without
    // building the service again.
    TaskDb file;
    QString login = kMe;
    BoardsServiceImpl boards{std::make_shared<BoardsHelper>(nullptr, file.db), file.db};
    ProjectsServiceImpl projects{file.db, std::make_shared<ProjectHelper>(file.db, nullptr, nullptr)};
    FavoriteServiceImpl favorites{file.db, boards, projects, [this] { return login; }};
    SearchServiceImpl search{file.db};
};

TEST_F(Favorites, TiedOrdersAreRenumberedAndStoredOnce) {
    // B2 and B3 tie at 2 and B1 stands at 5. The read settles them as 0, 1 and 2, so B1 moves from
    // 5 to 2 although it was not in the tie.
    board("B1", true, 5);
    board("B2", true, 2, "jan@x.ru");
    board("B3", true, 2, "", "..");
    board("NOT", false, 0);
    // The cover lies in the fixture's folder under the board's uid; an empty file is enough for
    // coverExists.
    const QString cover = file.dir + QStringLiteral("/B1.png");
    QFile png(cover);
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.close();

    const auto first = vel::test::waitFor(favorites.getFavoriteBoards());
    EXPECT_EQ(uids(first), (QStringList{"B2=0", "B3=1", "B1=2"}));
    // The three favourites have their order version raised from 3 to 4 and usn set to 0, while NOT
    // keeps 3 and 9.
    EXPECT_EQ(file.db.database()
                      .scalar(QStringLiteral("SELECT group_concat(uid || ':' || favoriteOrder || ':' || "
                                             "favoriteOrderUsn || ':' || usn, ' ') FROM (SELECT * FROM Boards ORDER BY "
                                             "uid)"))
                      .textOr(),
              "B1:2.0:4:0 B2:0.0:4:0 B3:1.0:4:0 NOT:0.0:3:9");
    ASSERT_EQ(first.size(), 3);
    EXPECT_TRUE(first[0]->shared);  // an admin besides the owner
    EXPECT_FALSE(first[1]->shared); // only empty pieces
    EXPECT_EQ(first[2]->coverFile, cover);
    EXPECT_TRUE(first[2]->coverExists);
    EXPECT_FALSE(first[0]->coverExists);
    EXPECT_EQ(first[2]->comment, "about");
    EXPECT_EQ(first[2]->type, FavoriteType::board);

    // Distinct orders are left alone.
    file.exec(QStringLiteral("UPDATE Boards SET usn = 9"));
    EXPECT_EQ(uids(vel::test::waitFor(favorites.getFavoriteBoards())), (QStringList{"B2=0", "B3=1", "B1=2"}));
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT count(*) FROM Boards WHERE usn = 0")), 0);

    login.clear();
    // Without a login the list is empty, though the boards are still marked as favourites.
    EXPECT_TRUE(vel::test::waitFor(favorites.getFavoriteBoards()).isEmpty());
    EXPECT_TRUE(vel::test::waitFor(favorites.getFavoriteProjects({})).isEmpty());
}

TEST_F(Favorites, ProjectsCarryTheirUnreadAndSharedMarks) {
    EXPECT_TRUE(vel::test::waitFor(favorites.getFavoriteProjects({})).isEmpty());
    // The orders 1 to 4 are distinct, so they are kept although they do not start at 0, and no row
    // gets usn 0.
    project("MINE_ALONE", true, 1, kMe, "me@x.ru");
    project("FROM_BOSS", true, 2, kBoss, "me@x.ru..boss@x.ru");
    project("TO_OTHERS", true, 3, kMe, "jan@x.ru");
    project("PLAIN", true, 4, kMe, "");
    project("NOT", false, 0, kMe, "");

    const auto list = vel::test::waitFor(favorites.getFavoriteProjects({QStringLiteral("FROM_BOSS")}));
    ASSERT_EQ(uids(list), (QStringList{"MINE_ALONE=1", "FROM_BOSS=2", "TO_OTHERS=3", "PLAIN=4"}));
    const bool shared[] = {false, true, true, false};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i]->shared, shared[i]) << i;
        EXPECT_EQ(list[i]->unread, i == 1 ? 1 : 0) << i;
    }
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT count(*) FROM Projects WHERE usn = 0")), 0);
}

TEST_F(Favorites, CardSearchKeepsOnlyOtherPeoplesBoardCreators) {
    file.exec(QStringLiteral("INSERT INTO Boards (uid, name, creatorEmail) VALUES ('OWN', 'Own', ?), ('THEIRS', "
                             "'Theirs', ?)"),
              {kMe, kBoss});
    // Two rows share the login kBoss, so a plain join on the login would return each of the boss's
    // cards twice. The name expected is the title of the first row, Boss.
    file.exec(QStringLiteral("INSERT INTO Users (uid, login, title) VALUES ('U1', ?, 'Boss'), ('U2', ?, 'Boss again'), "
                             "('U3', ?, 'Jan')"),
              {kBoss, kBoss, kJan});
    // Jan has both a user title and an employee name; the search must give the employee name.
    file.exec(QStringLiteral("INSERT INTO Employees (email, name) VALUES (?, 'Jan Employee')"), {kJan});
    auto card = [&](const char *uid, const char *board, const char *name, const char *comment, double order) {
        Card c;
        c.uid = QString::fromLatin1(uid);
        c.board = QString::fromLatin1(board);
        c.name = QString::fromUtf8(name);
        c.comment = QString::fromUtf8(comment);
        c.orderNew = order;
        c.creatorEmail = kBoss;
        c.user = kJan;
        c.coverFile = QStringLiteral("CF");
        c.createdDate = c.dateMove = QDateTime(QDate(2024, 3, 1), QTime(10, 0));
        c.termBegin = QDateTime(QDate(1900, 1, 1), QTime(0, 0));
        c.termEnd = QDateTime(QDate(9000, 1, 1), QTime(23, 59, 59));
        insert(Card::tableName, c.toMap());
    };
    // C2 goes in first, so the answer C1, C2 is not the order of insertion. The lower-case query
    // finds C2 by its capitalised name and C1 by its comment; C3 has neither.
    card("C2", "THEIRS", "Отчёт", "", 2);
    card("C1", "OWN", "Plan", "сдать отчёт", 1);
    card("C3", "OWN", "Other", "", 3);
    file.exec(QStringLiteral("INSERT INTO Card_files (uid, cardUid, fileUid, fileName, createdDate, creatorEmail) "
                             "VALUES ('CF', 'C1', 'FU', 'cover.png', '01.03.2024 10:00:00', ?)"),
              {kBoss});
    for (const char *m : {"M1", "M2"})
        file.exec(QStringLiteral("INSERT INTO Card_messages (uid, cardUid, creatorEmail, createdDate) VALUES (?, 'C1', "
                                 "?, '01.03.2024 10:00:00')"),
                  {QString::fromLatin1(m), kBoss});

    const QList<CardElement> found = vel::test::waitFor(search.searchCards(QStringLiteral("отчёт"), kMe));
    ASSERT_EQ(found.size(), 2); // a user with two rows does not double a card
    EXPECT_EQ(found[0].uid, "C1");
    EXPECT_EQ(found[1].uid, "C2");
    EXPECT_EQ(found[0].boardCreatorEmail, "");
    EXPECT_EQ(found[1].boardCreatorEmail, kBoss);
    EXPECT_EQ(found[0].boardName, "Own");
    EXPECT_EQ(found[0].creatorName, "Boss");
    EXPECT_EQ(found[0].performerName, "Jan Employee");
    // C1 has two messages and one file. Joining both tables at once would give two rows, and a
    // plain row count would then report two files.
    EXPECT_EQ(found[0].countMessages, 2);
    EXPECT_EQ(found[0].countFiles, 1);
    EXPECT_TRUE(vel::test::waitFor(search.searchCards(QStringLiteral("nothing"), kMe)).isEmpty());
}

} // namespace
