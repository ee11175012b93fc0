// The colour marker, tag and project editors' form state over real database files: validation,
// what is written or sent, the palettes, and the mended failure and ownership rules.
#include "data/services/boards/boards_fixture.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "data/services/markers_service/markers_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "data/services/tags_service/tags_service_impl.h"
#include "domain/cubit/property_editors/property_editor_cubits.h"
#include "domain/stream/event_buses.h"
#include "support/fake_sync_service.h"

#include <QRegularExpression>

using namespace vel;
using namespace vel::test;

namespace property_editor_cubits_test {

// Each test here builds an editor cubit over the services made in SetUp, changes its form through
// the setters and then looks at the state, the tables and whatever left the cubit. The marker
// editor writes by itself in save() or autoSave() and reports through sync requests and bus
// events. The tag and project editors return an event from submit(), save() or deleteEvent(), and
// it is that event the tests inspect. Marker tests call pump() before reading the recorded events,
// because the bus delivers after save() has returned. ProjectEditor builds on the same fixture and
// adds projects and employees.
class Editors : public BoardsTest {
protected:
    void SetUp() override {
        BoardsTest::SetUp();
        markers = std::make_shared<MarkersServiceImpl>(svc, std::make_shared<MarkersHelper>(svc, users));
        tags = std::make_shared<TagsServiceImpl>(svc, std::make_shared<TagsHelper>(svc, users));
        sync = std::make_shared<FakeSyncService>();
        // An update is recorded only when the event carries a marker, so updates of other entities
        // leave no trace. The capitals flag goes into the text, which lets one list comparison
        // check the order of events and the flag together.
        bus = TasksEventBus::instance().listen([this](const TasksEventBus::EventPtr &e) {
            if (dynamic_cast<const CreateColorEvent *>(e.get())) events << QStringLiteral("created");
            if (auto *u = dynamic_cast<const EntityUpdatedEvent *>(e.get()); u && u->marker)
                events << QStringLiteral("updated caps=%1").arg(u->marker->isUppercased);
        });
    }
    qint64 markerRows() { return count(QStringLiteral("SELECT COUNT(*) FROM Markers")); }
    std::shared_ptr<MarkersServiceImpl> markers;
    std::shared_ptr<TagsServiceImpl> tags;
    std::shared_ptr<FakeSyncService> sync;
    QStringList events;
    // Declared after events, so it is destroyed before the list its callback appends to.
    BusSubscription bus;
};

TEST_F(Editors, TheMarkerPaletteHas80UpperCaseColours) {
    const QStringList &p = AddColorCubit::colors();
    ASSERT_EQ(p.size(), 80);
    // A set drops duplicates, so an equal size proves that no colour occurs twice.
    EXPECT_EQ(QSet<QString>(p.begin(), p.end()).size(), 80);
    // The anchors and the upper-case range make this strict: #8B1A10 passes, while #8b1a10 or a
    // value with an alpha part fails.
    const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
    for (const QString &c : p) EXPECT_TRUE(hex.match(c).hasMatch()) << c.toStdString();
    EXPECT_EQ(AddTagCubit::colors().size(), 78);
    EXPECT_FALSE(AddTagCubit::colors().contains(QStringLiteral("#000000")));
}

TEST_F(Editors, MarkerValidationFlagsMissingColoursAndWritesNothing) {
    AddColorCubit c(std::nullopt, markers, sync, users);
    c.onChangeText(QStringLiteral("  \n  "));
    // Both colours are chosen, so the name is the one thing missing when save() is called below.
    c.onChangeBgColor(QColor(Qt::white));
    c.onChangeFontColor(QColor(Qt::black));
    // The state holds colours as upper-case #RRGGBB text, not as QColor, so white reads #FFFFFF.
    EXPECT_EQ(c.state().selectedBgColor, QStringLiteral("#FFFFFF"));
    test::waitFor(c.save()); // a name of blanks: no write, no flags
    EXPECT_FALSE(c.state().hasInputBgColorError);
    EXPECT_FALSE(c.state().hasInputFontColorError);
    EXPECT_EQ(markerRows(), 0);

    c.onChangeText(QStringLiteral("Urgent"));
    // The name and font colour are still set; after this call only the background is missing,
    // which isolates its flag.
    c.onDeleteBgColor();
    c.validateAll();
    EXPECT_TRUE(c.state().hasInputBgColorError);
    c.onDeleteBgColor(); // deleting again keeps the flag
    EXPECT_TRUE(c.state().hasInputBgColorError);
    // Choosing a colour clears the flag by itself, without another validateAll(). The lower-case
    // input is also normalised on the way into the state.
    c.onChangeBgColor(QColor(QStringLiteral("#8b1a10")));
    EXPECT_FALSE(c.state().hasInputBgColorError);
    EXPECT_EQ(c.state().selectedBgColor, QStringLiteral("#8B1A10"));
    EXPECT_EQ(sync->requests.size(), 0u);
}

TEST_F(Editors, ANewMarkerIsWrittenByTheSignedInUserAndSynced) {
    AddColorCubit c(std::nullopt, markers, sync, users);
    c.onChangeText(QStringLiteral("Urgent"));
    c.onChangeBgColor(QColor(Qt::red));
    c.onChangeFontColor(QColor(Qt::white));
    test::waitFor(c.save());
    EXPECT_TRUE(c.state().isSuccess);
    EXPECT_EQ(markerRows(), 1);
    // The test never passes an email to the cubit; the creator comes from the signed-in user held
    // by users.
    EXPECT_EQ(value(QStringLiteral("SELECT creatorEmail FROM Markers")).textOr(), kBoardsMe);
    EXPECT_EQ(sync->requests.size(), 1u);
    // The create event is still queued when save() completes. Pumping delivers it, and the exact
    // list then shows that it was sent once.
    pump();
    EXPECT_EQ(events, QStringList{QStringLiteral("created")});
}

TEST_F(Editors, EditingAMarkerAnnouncesTheNewCapitalsFlag) {
    AddColorCubit make(std::nullopt, markers, sync, users);
    make.onChangeText(QStringLiteral("Calm"));
    make.onChangeBgColor(QColor(Qt::blue));
    make.onChangeFontColor(QColor(Qt::white));
    test::waitFor(make.save());
    // The edit must start from a stored marker, so the element is read back through the service
    // instead of being built by hand.
    const auto list = test::waitFor(markers->getMarkers());
    ASSERT_TRUE(list && list->size() == 1);
    // Deliver the first save's event before clearing. Otherwise it could arrive later and be
    // mistaken for one sent by the edit.
    pump();
    events.clear();
    AddColorCubit edit(list->first(), markers, sync, users);
    EXPECT_EQ(edit.state().colorName, QStringLiteral("Calm"));
    edit.onChangeCapitals(true);
    test::waitFor(edit.save());
    pump();
    // An edit sends CreateColorEvent too, followed by the update with the new flag. A listener to
    // CreateColorEvent therefore hears about edits as well as new markers.
    EXPECT_EQ(events, (QStringList{QStringLiteral("created"), QStringLiteral("updated caps=1")}));
    // Still one row: the edit changed the existing marker instead of adding a second.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Markers")), 1);
}

TEST_F(Editors, AFailedOrImpossibleMarkerWriteEndsWithAnErrorAndNoEvents) {
    struct Case {
        const char *what;
        bool signedIn;
        bool failWrite;
    };
    // The order of the cases matters little, because each one sets the login it needs: the first
    // removes the user, and the second signs the user in again so that only the write can fail.
    for (const Case k : {Case{"no signed-in user", false, false}, Case{"the write fails", true, true}}) {
        if (k.signedIn) users->signIn(kBoardsMe);
        else users->login.reset();
        AddColorCubit c(std::nullopt, markers, sync, users);
        c.onChangeText(QStringLiteral("Broken"));
        c.onChangeBgColor(QColor(Qt::red));
        c.onChangeFontColor(QColor(Qt::white));
        // Armed after the cubit is built and filled, so the failure falls on the accesses made by
        // save() and not on the setup.
        if (k.failWrite) sqlite::FaultInjection::failFromNthAccess(1);
        test::waitFor(c.save());
        // Cleared before markerRows() below, which reads the same database and would otherwise run
        // into the injected failure itself.
        sqlite::FaultInjection::clear();
        pump();
        EXPECT_FALSE(c.state().isLoading) << k.what;
        EXPECT_FALSE(c.state().isSuccess) << k.what;
        EXPECT_TRUE(c.state().hasSaveError) << k.what;
        // The list is not cleared between the cases, so this also confirms that nothing arrived
        // late from the case before.
        EXPECT_TRUE(events.isEmpty()) << k.what;
        EXPECT_EQ(sync->requests.size(), 0u) << k.what;
        EXPECT_EQ(markerRows(), 0) << k.what;
    }
}

TEST_F(Editors, AutoSaveDrawsTheMissingColourFromThePalette) {
    AddColorCubit c(std::nullopt, markers, sync, users);
    c.onChangeText(QStringLiteral("Auto"));
    c.onChangeBgColor(QColor(QStringLiteral("#2854c5")));
    // The call returns before the write is done. The flag and the filled-in colour can be read at
    // once, while success has to be waited for.
    c.autoSave();
    EXPECT_TRUE(c.state().isAutoSave);
    // A colour the user chose is kept; only the missing one is drawn.
    EXPECT_EQ(c.state().selectedBgColor, QStringLiteral("#2854C5"));
    // Stops the test here if no colour was drawn, since the next line dereferences the optional.
    ASSERT_TRUE(c.state().selectedFontColor);
    EXPECT_TRUE(AddColorCubit::colors().contains(*c.state().selectedFontColor));
    // Waiting also lets the write finish while the cubit and the database still exist.
    ASSERT_TRUE(waitUntil([&] { return c.state().isSuccess; }));
}

TEST_F(Editors, TagColoursAndTransparency) {
    AddTagCubit fresh(TagsOptions::addTag, std::nullopt, std::nullopt, tags);
    EXPECT_FALSE(fresh.state().isTransparent);
    fresh.setName(QStringLiteral("Home"));
    EXPECT_TRUE(AddTagCubit::colors().contains(fresh.getColorToSave())); // no colour chosen
    fresh.setColor(QStringLiteral("#8B1A10"));
    fresh.changeTransparency(true);
    // Comparing an optional with a string needs a value to be present, so transparent means a
    // colour that is set but empty, which differs from having no colour.
    EXPECT_EQ(fresh.state().color, QString());
    fresh.changeTransparency(false); // the earlier colour is not remembered
    ASSERT_TRUE(fresh.state().color);
    EXPECT_TRUE(AddTagCubit::colors().contains(*fresh.state().color));
    fresh.changeTransparency(true);
    const auto event = fresh.submit();
    ASSERT_TRUE(event);
    ASSERT_TRUE(std::holds_alternative<AddTagEvent>(*event));
    // The event carries the empty text, so transparency is sent on and not replaced by a palette
    // colour as in the unset case above.
    EXPECT_EQ(std::get<AddTagEvent>(*event).color, QString());
    EXPECT_FALSE(fresh.submit()); // saving twice sends one event

    // An empty colour on the stored tag is what makes the editor open as transparent.
    TagElement colourless{"T1", "Plain", false, 0, QString()};
    AddTagCubit edit(TagsOptions::editTag, std::nullopt, colourless, tags);
    EXPECT_TRUE(edit.state().isTransparent);
}

TEST_F(Editors, ANestedTagShowsItsParentAndNeedsAName) {
    Tag row;
    row.uid = QStringLiteral("P");
    row.creatorEmail = kBoardsMe;
    row.name = QStringLiteral("Parent tag");
    row.usn = 5;
    // Gives the tags service a stored parent to find. The cubit fills parentTag after
    // construction, hence the wait below.
    insert(Tag::tableName, row.toMap());
    TagElement parent{"P", "Parent tag", false, 0, QStringLiteral("#FFFFFF")};
    AddTagCubit c(TagsOptions::addNestedTag, QList<int>{0}, parent, tags);
    ASSERT_TRUE(waitUntil([&] { return c.state().parentTag.has_value(); }));
    EXPECT_EQ(*c.state().parentTag, QStringLiteral("Parent tag"));
    EXPECT_EQ(c.state().name, QString()); // the parent's name is not the new tag's
    EXPECT_FALSE(c.submit());             // no name: nothing is sent, in this mode too
    c.setName(QStringLiteral("Child"));
    const auto event = c.submit();
    ASSERT_TRUE(event && std::holds_alternative<AddNestedTagEvent>(*event));
    EXPECT_EQ(std::get<AddNestedTagEvent>(*event).parentUid, QStringLiteral("P"));
    // No colour was chosen for the child. A nested tag then takes its parent's colour, where a
    // top-level tag would get one from the palette.
    EXPECT_EQ(std::get<AddNestedTagEvent>(*event).color, QStringLiteral("#FFFFFF")); // the parent's colour

    TagElement clear{"C", "Clear", false, 0, QString()};
    AddTagCubit underClear(TagsOptions::addNestedTag, QList<int>{0}, clear, tags);
    EXPECT_TRUE(underClear.state().isTransparent); // under a transparent parent

    TagElement top{"T", "Top", false, 0, QStringLiteral("#FFFFFF")};
    AddTagCubit editTop(TagsOptions::editTag, std::nullopt, top, tags);
    // Lets queued work run first, so that a parent name delivered late would be caught by the
    // check below.
    pump();
    EXPECT_FALSE(editTop.state().parentTag.has_value()); // a top-level tag asks for no parent
}

class ProjectEditor : public Editors {
protected:
    void SetUp() override {
        Editors::SetUp();
        projects = std::make_shared<ProjectsServiceImpl>(svc, std::make_shared<ProjectHelper>(svc, nullptr, users));
        auto helper = std::make_shared<EmployeesHelper>(svc, users, [] { return 1; });
        employees = std::make_shared<EmployeesServiceImpl>(helper);
        const QList<std::pair<QString, QString>> people = {
                {QStringLiteral("ann@x.com"), QStringLiteral("Ann")},
                {QStringLiteral("bob@x.com"), QStringLiteral("Bob")},
                {kBoardsMe, QStringLiteral("Me")}};
        for (const auto &[email, name] : people)
            db().execute(QStringLiteral("INSERT INTO Employees (email, name) VALUES (?, ?)"), {email, name});
    }
    // The owner field stays unset unless asked for, and the checks read an unset value as not
    // being the owner.
    static Persons person(const QString &email, const QString &name = {}, bool owner = false) {
        Persons p;
        p.email = email;
        p.name = name;
        if (owner) p.owner = 1;
        return p;
    }
    // Three members: the creator as owner, Ann who is also an employee, and Eve whose name is only
    // blanks. Passing another creator puts the signed-in user in the position of someone who did
    // not create the project.
    ProjectElement owned(const QString &creator = kBoardsMe) {
        ProjectElement p;
        p.uid = QStringLiteral("P1");
        p.name = QStringLiteral("Launch");
        p.emailCreator = creator;
        p.users = {person(creator, QStringLiteral("Owner"), true), person(QStringLiteral("ann@x.com"), QStringLiteral("Ann")),
                   person(QStringLiteral("eve@x.com"), QStringLiteral("  "))};
        return p;
    }
    std::shared_ptr<ProjectsServiceImpl> projects;
    std::shared_ptr<EmployeesServiceImpl> employees;
};

TEST_F(ProjectEditor, ANewProjectStartsWithTheUserAsOwnerWhoIsNotSent) {
    ProjectElement parent;
    parent.uid = QStringLiteral("PARENT");
    ProjectEditorCubit c(ProjectsOptions::addProject, parent, projects, users, employees);
    ASSERT_EQ(c.state().members.size(), 1);
    EXPECT_EQ(c.state().members[0].email, kBoardsMe);
    EXPECT_TRUE(c.state().members[0].owner.value_or(0));
    // A refused save does not use up the single send; the same cubit saves successfully once it
    // has a name.
    EXPECT_FALSE(c.save()); // no name
    c.setName(QStringLiteral("Sub"));
    // The grant names only Ann, yet the owner stays in the state. The event then carries one user,
    // because the owner is left out when sending.
    c.applyGrant({person(QStringLiteral("ann@x.com"))});
    const auto event = c.save();
    ASSERT_TRUE(event && std::holds_alternative<AddProjectEvent>(*event));
    const auto &add = std::get<AddProjectEvent>(*event);
    EXPECT_EQ(add.parentUid, QStringLiteral("PARENT"));
    ASSERT_EQ(add.users.size(), 1);
    EXPECT_EQ(add.users[0].email, QStringLiteral("ann@x.com"));
    EXPECT_FALSE(c.save()); // saving twice sends one event
}

TEST_F(ProjectEditor, TheCreatorChangesMembersButNotTheOwner) {
    ProjectEditorCubit c(ProjectsOptions::editProject, owned(), projects, users, employees);
    EXPECT_TRUE(c.isCreator());
    c.deleteMember(c.state().members[0]); // the owner stays
    // This person has an email but no name, while the stored member is called Ann. Members are
    // therefore matched by email, not by comparing the whole record.
    c.deleteMember(person(QStringLiteral("ann@x.com")));
    ASSERT_EQ(c.state().members.size(), 2);
    const auto event = c.save();
    ASSERT_TRUE(event && std::holds_alternative<UpdateProjectEvent>(*event));
    const auto &sent = std::get<UpdateProjectEvent>(*event).project.users;
    // The state still holds the owner and Eve. The owner is dropped from the event, which leaves
    // one of the original three.
    ASSERT_EQ(sent.size(), 1); // all but the creator, Ann revoked
    EXPECT_EQ(sent[0].email, QStringLiteral("eve@x.com"));
}

TEST_F(ProjectEditor, AccessCandidatesListEachPersonOnceNeverTheUser) {
    ProjectEditorCubit c(ProjectsOptions::editProject, owned(), projects, users, employees);
    const QList<Persons> people = test::waitFor(c.grantCandidates());
    QStringList emails;
    // A star marks people who already have access, so the list comparison covers order, duplicates
    // and selection in one step.
    for (const Persons &p : people) emails << p.email + (p.selected ? QStringLiteral("*") : QString());
    // The organisation first, then the invited member who is not (yet) in it.
    EXPECT_EQ(emails, (QStringList{"ann@x.com*", "bob@x.com", "eve@x.com*"}));
    // A grant replaces the member list and does not add to it: Ann and Eve are not in the choice,
    // so three members become the owner plus Bob.
    c.applyGrant({person(QStringLiteral("bob@x.com"))}); // choosing only Bob keeps the owner and Bob
    ASSERT_EQ(c.state().members.size(), 2);
    EXPECT_TRUE(c.state().members[0].owner.value_or(0));
    EXPECT_EQ(c.state().members[1].email, QStringLiteral("bob@x.com"));
    const QList<Persons> owners = test::waitFor(c.transferCandidates());
    for (const Persons &p : owners) EXPECT_NE(p.email, kBoardsMe);
}

TEST_F(ProjectEditor, OnlyTheCreatorDeletesTransfersOrChangesAccess) {
    ProjectEditorCubit c(ProjectsOptions::editProject, owned(QStringLiteral("boss@x.com")), projects, users, employees);
    EXPECT_FALSE(c.isCreator());
    EXPECT_FALSE(c.deleteEvent());
    const int before = int(c.state().members.size());
    c.deleteMember(person(QStringLiteral("ann@x.com")));
    // For the creator an empty grant would remove everyone but the owner, so an unchanged count
    // shows that the call was ignored.
    c.applyGrant({});
    EXPECT_EQ(c.state().members.size(), before);
    // A member's save keeps the list as it was.
    const auto event = c.save();
    ASSERT_TRUE(event);
    // All three are sent, the owner included, unlike the creator's own save, which leaves the
    // creator out.
    EXPECT_EQ(std::get<UpdateProjectEvent>(*event).project.users.size(), 3);

    ProjectEditorCubit mine(ProjectsOptions::editProject, owned(), projects, users, employees);
    const auto gone = mine.deleteEvent();
    ASSERT_TRUE(gone && std::holds_alternative<DeleteProjectEvent>(*gone));
    // deleteEvent() uses up the same single send as save(), so the later call returns nothing.
    EXPECT_FALSE(mine.save()); // a deleted project is not saved as well
}

} // namespace property_editor_cubits_test
