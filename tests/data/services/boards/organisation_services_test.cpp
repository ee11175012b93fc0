/*
 * Covers projects, tags, markers and employees, the services that organise tasks, against the
 * fixture's database. The project helper takes the employees service, so those objects are built
 * in a fixed order; the other services depend only on the database and the signed-in user. Tests
 * insert rows directly, call a service, and check both its answer and the stored counters and
 * tombstones. Member lists are kept as text with entries joined by "..", and several cases make
 * sure that an address matches a whole entry and not part of a longer one.
 */
#include "boards_fixture.h"

#include "data/services/employees_service/employees_service_impl.h"
#include "data/services/markers_service/markers_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "data/services/tags_service/tags_service_impl.h"

using namespace vel;
using namespace vel::test;

namespace {

class OrganisationTest : public BoardsTest {
protected:
    // employeesHelper must exist before employees, and employees before projects, because each is
    // passed into the next constructor.
    void SetUp() override {
        BoardsTest::SetUp();
        employeesHelper = std::make_shared<EmployeesHelper>(svc, users);
        employees = std::make_shared<EmployeesServiceImpl>(employeesHelper);
        projects = std::make_unique<ProjectsServiceImpl>(svc, std::make_shared<ProjectHelper>(svc, employees, users));
        tags = std::make_unique<TagsServiceImpl>(svc, std::make_shared<TagsHelper>(svc, users));
        markers = std::make_unique<MarkersServiceImpl>(svc, std::make_shared<MarkersHelper>(svc, users));
    }
    // The empty default for shared is an empty text, not a missing value; callers can still pass
    // std::nullopt.
    void project(const QString &uid, int order, const QString &parent = {}, const QString &creator = kBoardsMe,
                 std::optional<QString> shared = QString()) {
        Project p;
        p.uid = uid;
        p.parentUid = parent;
        p.creatorEmail = creator;
        p.name = QStringLiteral("Project ") + uid;
        p.orderInt = order;
        p.sharedUsers = shared;
        // A value other than zero, so that an edit which sets usn to 0 can be told from a row
        // nobody touched.
        p.usn = 5;
        insert(Project::tableName, p.toMap());
    }
    void tag(const QString &uid, int order, const QString &parent = {}, const QString &creator = kBoardsMe) {
        Tag t;
        t.uid = uid;
        t.parentUid = parent;
        t.creatorEmail = creator;
        t.name = QStringLiteral("Tag ") + uid;
        t.orderInt = order;
        t.usn = 5;
        insert(Tag::tableName, t.toMap());
    }
    std::shared_ptr<EmployeesHelper> employeesHelper;
    std::shared_ptr<EmployeesServiceImpl> employees;
    std::unique_ptr<ProjectsServiceImpl> projects;
    std::unique_ptr<TagsServiceImpl> tags;
    std::unique_ptr<MarkersServiceImpl> markers;
};

TEST_F(OrganisationTest, ProjectTreesRepairSelfParentsAndMarkUnreadProjects) {
    project(QStringLiteral("P"), 2);
    project(QStringLiteral("C"), 1, QStringLiteral("P"));
    // A project that is its own parent would never be reached from the roots. Loading clears the
    // parent, so it turns up as a root in that same load.
    project(QStringLiteral("SELF"), 0, QStringLiteral("SELF"));
    project(QStringLiteral("SH"), 0, QString(), QStringLiteral("o@x.com"), QStringLiteral("a@x.com..me@x.com"));
    project(QStringLiteral("NOT"), 0, QString(), QStringLiteral("o@x.com"), QStringLiteral("name@x.com"));
    task(QStringLiteral("T1"), QString(), 0, kBoardsMe, kBoardsMe, 0, QStringLiteral("projectUid"),
         QStringLiteral("C"));
    task(QStringLiteral("T2"), QString(), 1, kBoardsMe, kBoardsMe, 0, QStringLiteral("projectUid"),
         QStringLiteral("P")); // completed

    const auto own = vel::test::waitFor(projects->loadOwnProjects());
    ASSERT_EQ(own.size(), 2);
    EXPECT_EQ(own[0].uid, QStringLiteral("SELF"));
    EXPECT_EQ(own[0].parentUid.value_or("x"), QString());
    EXPECT_EQ(own[1].uid, QStringLiteral("P"));
    ASSERT_EQ(own[1].children.size(), 1);
    EXPECT_EQ(own[1].children[0].countElement, 1);
    // T2 is completed and does not count. The unread task of the child C does not add to P either,
    // so counts are not passed up the tree.
    EXPECT_EQ(own[1].countElement, 0);
    EXPECT_EQ(value(QStringLiteral("SELECT parentUid FROM Projects WHERE uid = 'SELF'")).textOr(), QString());
    // The repair is written to the database and raises the counter of the parent column, not just
    // corrected in the returned tree.
    EXPECT_EQ(count(QStringLiteral("SELECT parentUidUsn FROM Projects WHERE uid = 'SELF'")), 1);
    const auto shared = vel::test::waitFor(projects->loadSharedProjects(std::nullopt));
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared[0].uid, QStringLiteral("SH"));
    EXPECT_TRUE(shared[0].sharedProject);
}

// The projects' unread marks and the unread projects' figure share one walk over the tasks: asked
// in either order after each change, both answer what a fresh walk finds.
TEST_F(OrganisationTest, UnreadMarksOfTheProjectsAndTheUnreadFigureFollowEachChange) {
    project(QStringLiteral("P"), 0);
    project(QStringLiteral("Q"), 1);
    task(QStringLiteral("T1"), QString(), 0, kBoardsMe, kBoardsMe, 0, QStringLiteral("projectUid"),
         QStringLiteral("P"));
    task(QStringLiteral("T2"), QString(), 0, kBoardsMe, kBoardsMe, 1, QStringLiteral("projectUid"),
         QStringLiteral("Q"));
    // Looks at the top level only, which is enough because both projects are roots.
    auto marked = [this] {
        QSet<QString> out;
        for (const ProjectElement &e : vel::test::waitFor(projects->loadOwnProjects()))
            if (e.countElement) out.insert(e.uid);
        return out;
    };
    auto figure = [this] { return vel::test::waitFor(projects->getUnreadProjectUids()); };
    // Calls the static walk directly, which gives the reference for the two service answers.
    auto fresh = [this] { return ProjectHelper::getUnreadProjectUids(db(), kBoardsMe); };
    struct Change {
        const char *what, *sql;
    };
    // The expected sets, step by step: {P}, {}, {Q}, {P}, {P}, {}. The rename is there as a change
    // that must leave the answer as it was.
    const std::vector<Change> changes{
            {"as it was", ""},
            {"a task read", "UPDATE Tasks SET isReaded = 1 WHERE uid = 'T1'"},
            {"a task unread", "UPDATE Tasks SET isReaded = 0 WHERE uid = 'T2'"},
            {"a task moved to the other project", "UPDATE Tasks SET projectUid = 'P' WHERE uid = 'T2'"},
            {"a task renamed", "UPDATE Tasks SET name = 'renamed'"},
            {"a task completed", "UPDATE Tasks SET status = 1 WHERE uid = 'T2'"},
    };
    bool figureFirst = false;
    for (const Change &c : changes) {
        // The first entry has an empty statement and checks the starting state without a write.
        // The SQL text is moved into the job as its own QString, so the job does not depend on the
        // loop variable.
        if (*c.sql)
            vel::test::waitFor(svc.queue().addOffLoop(
                    [sql = QString::fromLatin1(c.sql)](sqlite::Connection &conn) { conn.exec(sql); }));
        // The order flips on each step, so each of the two calls gets its turn to be the first one
        // after a change.
        figureFirst = !figureFirst;
        const QSet<QString> first = figureFirst ? figure() : marked();
        const QSet<QString> second = figureFirst ? marked() : figure();
        EXPECT_EQ(first, fresh()) << c.what;
        EXPECT_EQ(second, fresh()) << c.what;
    }
    EXPECT_TRUE(fresh().isEmpty()) << "the last unread task was completed";
}

TEST_F(OrganisationTest, ProjectAndTagMovesAreAllOrNothing) {
    project(QStringLiteral("A"), 0);
    project(QStringLiteral("B"), 1);
    const QStringList before = snapshot({QStringLiteral("Projects")});
    // A would be valid by itself, but GONE does not exist, so the whole call fails and A must keep
    // its old position.
    EXPECT_FALSE(vel::test::waitFor(
            projects->moveProjectWithNormalizedOrders(0, QString(), {{"A", 1}, {"GONE", 2}}, QStringLiteral("B"))));
    EXPECT_EQ(snapshot({QStringLiteral("Projects")}), before);
    EXPECT_FALSE(vel::test::waitFor(projects->updateFavoriteProjectOrders({{"A", 1.0}, {"GONE", 2.0}})));
    EXPECT_EQ(snapshot({QStringLiteral("Projects")}), before);
    ASSERT_TRUE(vel::test::waitFor(
            projects->moveProjectWithNormalizedOrders(0, QString(), {{"A", 1}}, QStringLiteral("B"))));
    // Packs two counters into one number: 1 means parentUidUsn is 0 and orderIntUsn is 1. B was
    // already a root, so only its position counts as changed.
    EXPECT_EQ(count(QStringLiteral("SELECT parentUidUsn * 10 + orderIntUsn FROM Projects WHERE uid = 'B'")), 1);

    tag(QStringLiteral("T1"), 0);
    tag(QStringLiteral("T2"), 1);
    const QStringList tagsBefore = snapshot({QStringLiteral("Tags")});
    {
        sqlite::ScopedFault fault(3); // BEGIN, the first entry, then the moved tag fails
        EXPECT_FALSE(vel::test::waitFor(
                tags->moveTagWithNormalizedOrders(0, QStringLiteral("T1"), {{"T1", 1}}, QStringLiteral("T2"))));
    }
    EXPECT_EQ(snapshot({QStringLiteral("Tags")}), tagsBefore);
    // The log names the one row that was written before the fault, although the rollback then
    // undid it.
    EXPECT_EQ(log->count(QStringLiteral("Ошибка транзакции moveTagWithNormalizedOrders: entity=tag, affectedRows=1")),
              1);
}

// The tree is built from the user's own tags, and each count covers unread tasks that are still
// open to view. The rows below each add one reason for a tag or a task to be left out.
TEST_F(OrganisationTest, TagTreeCountsVisibleUnreadTasksAndSkipsForeignAndRingTags) {
    tag(QStringLiteral("R"), 1);
    tag(QStringLiteral("K"), 0, QStringLiteral("R"));
    tag(QStringLiteral("F"), 0, QStringLiteral("R"), QStringLiteral("o@x.com"));
    tag(QStringLiteral("SELF"), 2, QStringLiteral("SELF"));
    tag(QStringLiteral("LOST"), 3, QStringLiteral("MISSING"));
    tag(QStringLiteral("NOOWNER"), 4, QString(), QString()); // synced without a creator: the user's own
    const QString tagCol = QStringLiteral("tagUidsStr");
    task(QStringLiteral("T1"), QString(), 0, kBoardsMe, kBoardsMe, 0, tagCol, QStringLiteral("R"));
    task(QStringLiteral("T2"), QString(), 0, kBoardsMe, kBoardsMe, 1, tagCol, QStringLiteral("R")); // read
    task(QStringLiteral("T3"), QString(), 7, kBoardsMe, kBoardsMe, 0, tagCol, QStringLiteral("R")); // cancelled
    task(QStringLiteral("CLOSED"), QString(), 1, kBoardsMe, kBoardsMe, 1);
    // The task itself is open and unread, but its parent is completed, which hides it.
    task(QStringLiteral("T4"), QStringLiteral("CLOSED"), 0, kBoardsMe, kBoardsMe, 0, tagCol, QStringLiteral("R"));
    task(QStringLiteral("T5"), QStringLiteral("NOWHERE"), 0, kBoardsMe, kBoardsMe, 0, tagCol,
         QStringLiteral("R")); // missing parent

    auto roots = vel::test::waitFor(tags->getTags());
    // R and NOOWNER. F belongs to someone else, SELF is its own parent until the repair, and LOST
    // points to a parent that does not exist.
    ASSERT_EQ(roots.size(), 2);
    EXPECT_EQ(roots[0].uid, QStringLiteral("R"));
    EXPECT_EQ(roots[1].uid, QStringLiteral("NOOWNER"));
    // T1 and T5: a parent that cannot be found does not hide a task, while a completed parent
    // does.
    EXPECT_EQ(roots[0].countElement, 2);
    ASSERT_EQ(roots[0].subElements.size(), 1);
    EXPECT_EQ(roots[0].subElements[0].uid, QStringLiteral("K"));
    roots = vel::test::waitFor(tags->getTags()); // repaired on the load before
    // SELF joins on the second load, whereas a self-parented project already shows up on the
    // first. LOST stays out, since its parent is still missing.
    ASSERT_EQ(roots.size(), 3);
    EXPECT_EQ(roots[1].uid, QStringLiteral("SELF"));

    QStringList deleted = vel::test::waitFor(tags->deleteTag(QStringLiteral("R"))); // in no set order
    deleted.sort();
    // Deletion takes the whole subtree, including the child F that the tree does not show because
    // of its owner. Each of the three leaves a tombstone.
    EXPECT_EQ(deleted, (QStringList{"F", "K", "R"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tag_rem")), 3);
    // An unknown uid yields an empty list, not an error.
    EXPECT_TRUE(vel::test::waitFor(tags->deleteTag(QStringLiteral("NONE"))).isEmpty());
}

TEST_F(OrganisationTest, MarkersGoFirstNeedAnOwnerAndDeleteWithTheirTombstone) {
    EXPECT_TRUE(vel::test::waitFor(markers->addOrUpdateMarker(QStringLiteral("One"), kBoardsMe, false, std::nullopt,
                                                              std::nullopt, std::nullopt)));
    EXPECT_TRUE(vel::test::waitFor(markers->addOrUpdateMarker(QStringLiteral("Two"), kBoardsMe, true, std::nullopt,
                                                              QStringLiteral("#000000"), std::nullopt)));
    // An empty owner is refused, and the list below still has two entries.
    EXPECT_FALSE(vel::test::waitFor(markers->addOrUpdateMarker(QStringLiteral("Nobody"), QString(), false, std::nullopt,
                                                               std::nullopt, std::nullopt)));
    auto list = *vel::test::waitFor(markers->getMarkers());
    ASSERT_EQ(list.size(), 2);
    // The marker added last is listed first.
    EXPECT_EQ(list[0].name, QStringLiteral("Two"));
    EXPECT_EQ(list[0].order, 1);
    // A colour that was not given comes back as an empty text.
    EXPECT_EQ(list[1].backgroundColor, QString());

    const QString uid = list[0].uid;
    const QStringList before = snapshot({QStringLiteral("Markers")});
    // Passing the existing marker turns the call into an update. The last argument is now an empty
    // text where it was missing before, and that must not count as a difference.
    EXPECT_TRUE(vel::test::waitFor(markers->addOrUpdateMarker(QStringLiteral("Two"), kBoardsMe, true, list[0],
                                                              QStringLiteral("#000000"), QString())));
    EXPECT_EQ(snapshot({QStringLiteral("Markers")}), before); // nothing differs, no counter rises

    // The tombstone already exists, so the deletion has to cope with the duplicate and still
    // remove the marker.
    insert(QStringLiteral("Marker_rem"), DbRow{{"uid", uid}}); // left by an earlier attempt
    EXPECT_TRUE(vel::test::waitFor(markers->deleteMarker(uid)));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Markers")), 1);
    // Deleting an unknown marker succeeds without adding a tombstone: the single one belongs to
    // the marker removed above.
    EXPECT_TRUE(vel::test::waitFor(markers->deleteMarker(QStringLiteral("NONE"))));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Marker_rem")), 1);
}

TEST_F(OrganisationTest, PhoneSuffixIsReplacedNotAppendedAndTheSignFollowsTheOffset) {
    // Offsets are in seconds and are cut to whole hours towards zero: -(3 * 3600 + 1800) = -12600
    // is -3.5 hours and gives -3. Zero is written as +0, and a suffix that was stored twice is
    // reduced to one.
    const struct {
        const char *stored;
        int offset;
        const char *expected;
    } cases[] = {{"+7 900", 3 * 3600, "+7 900 (\"TimeZone: +3\")"},
                 {"+7 900 (\"TimeZone: +3\")", 0, "+7 900 (\"TimeZone: +0\")"},
                 {"+7 900 (\"TimeZone: +3\") (\"TimeZone: +3\")", -5 * 3600, "+7 900 (\"TimeZone: -5\")"},
                 {"555", -(3 * 3600 + 1800), "555 (\"TimeZone: -3\")"}};
    for (const auto &c : cases)
        EXPECT_EQ(EmployeesServiceImpl::phoneWithTimeZone(QString::fromUtf8(c.stored), c.offset),
                  QString::fromUtf8(c.expected));
    insert(User::tableName, DbRow{{"uid", "U1"}, {"login", kBoardsMe}, {"phone", ""}, {"phoneUsn", 0}, {"usn", 3}});
    vel::test::waitFor(employees->updatePhoneCurrentUser(QStringLiteral("U1"), QStringLiteral("123")));
    const QString once = value(QStringLiteral("SELECT phone FROM Users")).textOr();
    // Saving the stored text again, suffix included, gives the same text.
    vel::test::waitFor(employees->updatePhoneCurrentUser(QStringLiteral("U1"), once));
    EXPECT_EQ(value(QStringLiteral("SELECT phone FROM Users")).textOr(), once);
    // The counter rises on each save, also on the second one, where the text did not change.
    EXPECT_EQ(count(QStringLiteral("SELECT phoneUsn FROM Users")), 2);
}

TEST_F(OrganisationTest, OpenToMeListAndCountsMatchWholeSharedEntries) {
    // Creates tasks of other people that reach the user only through the emails column.
    auto shared = [&](const QString &uid, const QString &customer, const QString &emails, int readed) {
        task(uid, QString(), 0, customer, QStringLiteral("p@x.com"), readed, QStringLiteral("emails"), emails);
    };
    shared(QStringLiteral("T1"), QStringLiteral("a@x.com"), QStringLiteral("z@x.com..me@x.com"), 1);
    shared(QStringLiteral("T2"), QStringLiteral("b@x.com"), QStringLiteral("same@x.com"), 0); // "me@x.com" only inside
    const auto groups = vel::test::waitFor(employees->loadEmployeesFromDisk());
    ASSERT_EQ(groups[2].size(), 1);
    EXPECT_EQ(groups[2][0].email, QStringLiteral("a@x.com"));
    EXPECT_EQ(groups[2][0].taskCount, 1);
    EXPECT_FALSE(groups[2][0].unread); // T2's unread does not belong to the user

    // A failed removal reaches the caller, and the tombstone never stands without the deletion.
    insert(QStringLiteral("Employees"),
           Employee{QStringLiteral("E"), QStringLiteral("e@x.com"), {}, false, false, {}, {}, 0, {}}.toMap());
    {
        sqlite::ScopedFault fault(3); // BEGIN, delete, then the tombstone fails
        EXPECT_ANY_THROW(vel::test::waitFor(employees->deleteEmployee(QStringLiteral("e@x.com"))));
    }
    // The employee row had already been deleted when the fault struck, so finding it again shows
    // the rollback.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Employees")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Employees_rem")), 0);
    vel::test::waitFor(employees->deleteEmployee(QStringLiteral("e@x.com")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Employees_rem")), 1);
}

TEST_F(OrganisationTest, DepartmentsReorderInOneTransaction) {
    for (const char *u : {"A", "B", "C"}) {
        UserGroup g;
        g.uid = QString::fromLatin1(u);
        g.name = g.uid;
        // The three groups share one position on input, so the order checked below has to come
        // from the service's own numbering.
        g.orderNew = 9;
        vel::test::waitFor(employees->addUserGroup(g));
    }
    auto groups = vel::test::waitFor(employees->getAllUserGroups());
    std::reverse(groups.begin(), groups.end());
    const QStringList before = snapshot({QStringLiteral("Users_groups")});
    {
        // BEGIN counts as a statement here too, as in the tests above; the failure on the third
        // must leave all positions as they were.
        sqlite::ScopedFault fault(3);
        EXPECT_ANY_THROW(vel::test::waitFor(employees->reorderDepartments(groups)));
    }
    EXPECT_EQ(snapshot({QStringLiteral("Users_groups")}), before);
    vel::test::waitFor(employees->reorderDepartments(groups));
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(uid) FROM (SELECT uid FROM Users_groups ORDER BY orderNew)"))
                      .textOr(),
              QStringLiteral("C,B,A"));
    // One increment per group; the failed attempt has added none.
    EXPECT_EQ(count(QStringLiteral("SELECT SUM(orderNewUsn) FROM Users_groups")), 3);
}

TEST_F(OrganisationTest, ProjectMembersNewOrdersEditsAndLeavingFollowTheMemberText) {
    ASSERT_TRUE(vel::test::waitFor(projects->addProject(QString(), {}, false, false, QStringLiteral("First"), QString(),
                                                        QStringLiteral("FIRST"))));
    // With no other projects the first one starts at 0.
    EXPECT_EQ(count(QStringLiteral("SELECT orderInt FROM Projects WHERE uid = 'FIRST'")), 0);
    project(QStringLiteral("OWN"), 3, QString(), kBoardsMe, QStringLiteral("me@x.com..ann@x.com"));
    project(QStringLiteral("OWN2"), -4, QString(), kBoardsMe, QStringLiteral("ann@x.com"));
    ASSERT_TRUE(vel::test::waitFor(projects->addProject(QString(), {}, false, false, QStringLiteral("Next"), QString(),
                                                        QStringLiteral("NEXT"))));
    // A new root goes one below the smallest position, -4 - 1 = -5.
    EXPECT_EQ(count(QStringLiteral("SELECT orderInt FROM Projects WHERE uid = 'NEXT'")), -5);

    // Without an organisation: the signed-in user keeps the saved uid and name, others their login;
    // the owner listed among the members comes twice.
    const auto own = vel::test::waitFor(projects->loadOwnProjects());
    // Returns a copy, so the entry can be edited later without changing the loaded list.
    const auto find = [&](const QString &uid) {
        return *std::find_if(own.begin(), own.end(), [&](const ProjectElement &e) { return e.uid == uid; });
    };
    const ProjectElement listed = find(QStringLiteral("OWN"));
    // The member text of OWN names the user and OWN2's does not, and that alone separates the two
    // flags.
    EXPECT_FALSE(listed.sharedProject);
    EXPECT_TRUE(find(QStringLiteral("OWN2")).sharedProject);
    QStringList people;
    // The uid is reduced to "uid" or "-", because the check is whether one is present and not what
    // it is. A missing owner flag counts as 0.
    for (const auto &p : listed.users)
        people << p.email + QLatin1Char('/') + p.name + QLatin1Char('/') + (p.uid.isEmpty() ? "-" : "uid") +
                        QLatin1Char('/') + QString::number(p.owner.value_or(0));
    EXPECT_EQ(people, (QStringList{"me@x.com/Me/uid/1", "me@x.com/Me/uid/1", "ann@x.com/ann@x.com/-/0"}));

    // The owner's edit never stores the owner among the members; every counter rises.
    ProjectElement edited = listed;
    // The edited list still holds the owner twice; the stored text must contain only Ann and Bob.
    edited.users.append(Persons{QString(), QStringLiteral("Bob"), QStringLiteral("bob@x.com")});
    ASSERT_TRUE(vel::test::waitFor(projects->updateProject(edited, kBoardsMe)));
    EXPECT_EQ(value(QStringLiteral("SELECT sharedUsers FROM Projects WHERE uid = 'OWN'")).textOr(),
              QStringLiteral("ann@x.com..bob@x.com"));
    // The counters of name, colour, parent, position and quiet flag add up to 5, although only the
    // members were changed.
    EXPECT_EQ(count(QStringLiteral("SELECT nameUsn + colorUsn + parentUidUsn + orderIntUsn + isQuiteUsn FROM "
                                   "Projects WHERE uid = 'OWN'")),
              5);
    // The project was inserted with usn 5, so the 0 comes from the edit.
    EXPECT_EQ(count(QStringLiteral("SELECT usn FROM Projects WHERE uid = 'OWN'")), 0);

    // Leaving a project that does not list the user changes nothing and still succeeds.
    project(QStringLiteral("THEIRS"), 0, QString(), QStringLiteral("o@x.com"), QStringLiteral("ann@x.com"));
    const QStringList before = snapshot({QStringLiteral("Projects")});
    EXPECT_TRUE(vel::test::waitFor(projects->leaveSharedProject(QStringLiteral("THEIRS"))));
    EXPECT_EQ(snapshot({QStringLiteral("Projects")}), before);
}

TEST_F(OrganisationTest, NewTagsGoFirstAmongTheRootsAndNeedASignedInUser) {
    const auto orderOf = [&](const QString &name) {
        return count(QStringLiteral("SELECT orderInt FROM Tags WHERE name = ?"), {name});
    };
    ASSERT_TRUE(vel::test::waitFor(tags->addTag(QStringLiteral("#FF0000"), QStringLiteral("first"))));
    EXPECT_EQ(orderOf(QStringLiteral("first")), 0);
    tag(QStringLiteral("LOW"), -3);
    tag(QStringLiteral("THEIRS"), -9, QString(), QStringLiteral("o@x.com")); // not a root of this user
    ASSERT_TRUE(vel::test::waitFor(tags->addTag(QStringLiteral("#FF0000"), QStringLiteral("second"))));
    // The smallest position among the user's own roots is -3, which gives -4. Counting the other
    // person's tag at -9 would have given -10.
    EXPECT_EQ(orderOf(QStringLiteral("second")), -4);
    ASSERT_TRUE(vel::test::waitFor(tags->addNestedTag(QString(), QStringLiteral("child"), QStringLiteral("LOW"))));
    // Nested tags are numbered among their siblings, so the first child of LOW starts at 0
    // whatever its parent's position is.
    EXPECT_EQ(orderOf(QStringLiteral("child")), 0);
    EXPECT_EQ(vel::test::waitFor(tags->getTagName(QStringLiteral("LOW"))), QStringLiteral("Tag LOW"));
    // Asking for the name of someone else's tag throws and does not return an empty name.
    EXPECT_ANY_THROW(vel::test::waitFor(tags->getTagName(QStringLiteral("THEIRS"))));

    // A missing login and an empty one must both be treated as signed out.
    for (const std::optional<QString> &login : {std::optional<QString>(), std::optional<QString>(QString())}) {
        users->login = login;
        EXPECT_TRUE(vel::test::waitFor(tags->getTags()).isEmpty());
        EXPECT_FALSE(vel::test::waitFor(tags->addTag(QString(), QStringLiteral("x"))));
        EXPECT_FALSE(vel::test::waitFor(tags->addNestedTag(QString(), QStringLiteral("x"), QStringLiteral("LOW"))));
    }
    // The refused calls must not have written a row before they returned false.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Tags WHERE name = 'x'")), 0);
}

TEST_F(OrganisationTest, OrganisationMembersPutBusyColleaguesFirstAndFindPeopleByUidIgnoringCase) {
    const auto employee = [&](const QString &email, const QString &name, const QString &global = {}) {
        insert(QStringLiteral("Employees"), Employee{name, email, {}, false, false, global, {}, 0, {}}.toMap());
    };
    const auto user = [&](const QString &uid, const QString &login, const QString &title) {
        insert(QStringLiteral("Users"), DbRow{{"uid", uid}, {"login", login}, {"title", title}});
    };
    // The rows cover the possible mixes: with or without a name in Employees, and with or without
    // a matching row in Users.
    employee(QStringLiteral("idle@x.com"), QString());
    employee(QStringLiteral("one@x.com"), QStringLiteral("One"));
    employee(QStringLiteral("two@x.com"), QString(), QStringLiteral("ab12-global"));
    employee(kBoardsMe, QStringLiteral("Me as listed")); // no Users row: only Users.login names the user
    employee(QStringLiteral("self@x.com"), QStringLiteral("Self"));
    user(QStringLiteral("U-TWO"), QStringLiteral("two@x.com"), QStringLiteral("Two Title"));
    user(QStringLiteral("U-ME"), QStringLiteral("self@x.com"), QStringLiteral("Self"));
    users->signIn(QStringLiteral("self@x.com"));
    task(QStringLiteral("T1"), QString(), 0, QStringLiteral("self@x.com"), QStringLiteral("one@x.com"));
    task(QStringLiteral("T2"), QString(), 0, QStringLiteral("self@x.com"), QStringLiteral("two@x.com"));
    // This task is completed and still counts towards the colleague's total.
    task(QStringLiteral("T3"), QString(), 1, QStringLiteral("self@x.com"), QStringLiteral("two@x.com"));

    QStringList got;
    for (const auto &p : vel::test::waitFor(employees->getOrganizationMembers()))
        got << p.email + QLatin1Char('/') + p.name + QLatin1Char('/') + p.uid + QLatin1Char('/') +
                        QString::number(p.taskCount);
    // Sorted by number of tasks, 2, 1, 0, 0, and without the signed-in user. The name comes from
    // Employees and falls back to the title in Users; without a Users row the uid stays empty.
    EXPECT_EQ(got,
              (QStringList{"two@x.com/Two Title/U-TWO/2", "one@x.com/One//1", "idle@x.com///0",
                           "me@x.com/Me as listed//0"}));

    // Matches the global id stored on the employee, while the lower-case search below matches the
    // uid in Users. Both ignore case.
    const auto byUid = vel::test::waitFor(employees->getUserByUid(QStringLiteral("AB12-GLOBAL")));
    ASSERT_TRUE(byUid.has_value());
    EXPECT_EQ(byUid->email, QStringLiteral("two@x.com"));
    EXPECT_EQ(byUid->name, QStringLiteral("Two Title"));
    EXPECT_TRUE(vel::test::waitFor(employees->getUserByUid(QStringLiteral("u-two"))).has_value());
    EXPECT_FALSE(vel::test::waitFor(employees->getUserByUid(QStringLiteral("NOBODY"))).has_value());
    // An unknown address still yields a person, with the address as the name and no uid.
    const Persons stranger = vel::test::waitFor(employees->getOrganizationMemberByEmail(QStringLiteral("z@y.com")));
    EXPECT_EQ(stranger.name, QStringLiteral("z@y.com"));
    EXPECT_TRUE(stranger.uid.isEmpty());

    users->login.reset();
    try {
        // Unlike the tag and project lists that come back empty, this call throws when nobody is
        // signed in.
        vel::test::waitFor(employees->getOrganizationMembers());
        ADD_FAILURE() << "members without a signed-in user";
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        // The error names the failing method first and then keeps the underlying cause in its
        // text.
        EXPECT_TRUE(text.startsWith(QStringLiteral("Error with method getOrganizationMembers() "))) << e.what();
        EXPECT_TRUE(text.contains(QStringLiteral("No saved user email"))) << e.what();
    }
}

} // namespace
