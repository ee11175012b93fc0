// The colour, tag and project dialogs as a user meets them: titles, validation lines, the
// preview, the transparency switch, member rows and what only a creator is offered; saves go to
// real database files.
#include "data/services/boards/boards_fixture.h"
#include "data/services/markers_service/markers_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "data/services/tags_service/tags_service_impl.h"
#include "desktop_ui/editors/property_editors.h"
#include "desktop_ui/modals/desktop_entity_form.h"
#include "screens/support/kit_window.h"
#include "support/fake_sync_service.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>

using namespace vel;
using namespace vel::test;

namespace property_editors_test {

// Opens the colour, tag and project dialogs on services that write to the fixture's database, then
// checks both the visible widgets and the stored rows. Control runs from a typed key, a click or a
// direct cubit call through the cubit to the service, and a finished save completes the fixture's
// shared completer. Saves end asynchronously, so tests settle the event loop after each step and
// poll for results that need the database. Settling also runs deferred deletions, so widgets a
// rebuild has discarded are gone before the next lookup.
void settle() {
    pump(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    pump(0);
}

// Takes the first child of the type that is visible relative to the window; the omitted name is a
// null string, which findChildren reads as any name. Null means none is visible, and the tests use
// that to assert that something is absent.
template <class T>
T *shown(QWidget &w, const QString &name = {}) {
    for (T *c : w.findChildren<T *>(name))
        if (c->isVisibleTo(&w)) return c;
    return nullptr;
}

// Everything is rebuilt for each test. All three blocs share one fake sync service, so its request
// list shows whether a save asked for a sync.
class EditorDialogs : public BoardsTest {
protected:
    // The base runs first because svc and users are handed to the objects built here. The services
    // come before the blocs that hold them.
    void SetUp() override {
        BoardsTest::SetUp();
        markers = std::make_shared<MarkersServiceImpl>(svc, std::make_shared<MarkersHelper>(svc, users));
        tags = std::make_shared<TagsServiceImpl>(svc, std::make_shared<TagsHelper>(svc, users));
        projects = std::make_shared<ProjectsServiceImpl>(svc, std::make_shared<ProjectHelper>(svc, nullptr, users));
        sync = std::make_shared<FakeSyncService>();
        markersBloc = std::make_shared<MarkersBloc>(markers, sync, nullptr, users);
        tagsBloc = std::make_shared<TagsBloc>(tags, sync, nullptr, users);
        projectsBloc = std::make_shared<ProjectsBloc>(projects, sync, nullptr, users);
    }
    void TearDown() override {
        // The reads the holders started end while their services are still there: a read left
        // on the database thread would go on into a helper of this test during the next one.
        for (int round = 0; round < 3; ++round) {
            // The empty read waits its turn behind reads already queued, and settling then
            // delivers their results. Such a result may start another read, hence more than one
            // round.
            vel::test::waitFor(svc.read([](sqlite::Connection &) { return 0; }));
            settle();
        }
        BoardsTest::TearDown();
    }
    // Without a marker the dialog creates a colour, with one it edits that colour. Each call
    // replaces the completer in closed, so only the latest dialog's result can be followed.
    editors::DesktopColorDialog *openColor(KitWindow &w, std::optional<MarkerElement> marker = std::nullopt) {
        closed = kit::showDesktopEntityForm(w.page, [this, marker](QWidget *parent) -> QWidget * {
            return new editors::DesktopColorDialog(std::make_shared<AddColorCubit>(marker, markers, sync, users),
                                                   markersBloc, parent);
        });
        settle();
        return w.findChild<editors::DesktopColorDialog *>();
    }
    // The option chooses between creating and editing, not the presence of a project: a project
    // may also be passed with addProject.
    editors::DesktopProjectDialog *openProject(KitWindow &w, ProjectsOptions option,
                                               std::optional<ProjectElement> project) {
        closed = kit::showDesktopEntityForm(w.page, [=, this](QWidget *parent) -> QWidget * {
            return new editors::DesktopProjectDialog(
                    std::make_shared<ProjectEditorCubit>(option, project, projects, users, nullptr), projectsBloc,
                    parent);
        });
        settle();
        return w.findChild<editors::DesktopProjectDialog *>();
    }
    // Clicks the button's centre in window coordinates, as a mouse would. Settling handles only
    // what is already pending, so a test must still wait for the row or the closing that a
    // successful save brings.
    void pressSave(KitWindow &w, kit::DesktopEntityForm *form) {
        auto *save = form->header()->saveButton();
        w.click(save->mapTo(&w, save->rect().center()));
        settle();
    }
    QString title(QWidget &w) { return shown<QLabel>(w, QStringLiteral("DesktopEntityFormTitle"))->text(); }

    std::shared_ptr<MarkersServiceImpl> markers;
    std::shared_ptr<TagsServiceImpl> tags;
    std::shared_ptr<ProjectsServiceImpl> projects;
    std::shared_ptr<FakeSyncService> sync;
    std::shared_ptr<MarkersBloc> markersBloc;
    std::shared_ptr<TagsBloc> tagsBloc;
    std::shared_ptr<ProjectsBloc> projectsBloc;
    // Set by whichever dialog was opened last; it stays uncompleted for as long as a refused or
    // failed save keeps the form open.
    Completer<QVariant> closed;
};

TEST_F(EditorDialogs, AColourIsCreatedOnlyWithANameAndBothColours) {
    KitWindow w;
    auto *d = openColor(w);
    ASSERT_TRUE(d);
    EXPECT_EQ(title(w), QStringLiteral("Create color"));
    // Saving the empty form must report all three gaps together, not stop at the first.
    pressSave(w, d->form());
    EXPECT_EQ(d->nameField()->errorText(), QStringLiteral("Enter color name"));
    EXPECT_TRUE(shown<QLabel>(w, QStringLiteral("BackgroundMissing")));
    EXPECT_EQ(shown<QLabel>(w, QStringLiteral("TextColorMissing"))->text(), QStringLiteral("Select text color"));
    EXPECT_FALSE(closed.isCompleted());

    QTest::keyClicks(d->nameField()->field(), QStringLiteral("Urgent"));
    // The colours are set on the cubit, so no colour picker has to be driven; the name is typed
    // because its field is under test.
    d->cubit().onChangeBgColor(QColor(QStringLiteral("#8b1a10")));
    d->cubit().onChangeCapitals(true);
    settle();
    EXPECT_FALSE(shown<QLabel>(w, QStringLiteral("BackgroundMissing")));
    EXPECT_TRUE(shown<QLabel>(w, QStringLiteral("TextColorMissing"))); // still missing
    d->cubit().onChangeFontColor(QColor(Qt::white));
    settle();
    pressSave(w, d->form());
    ASSERT_TRUE(waitUntil([&] { return closed.isCompleted(); }));
    // QColor does not remember the case of the text it was parsed from, so #8b1a10 can only become
    // #8B1A10 on the way to the database.
    EXPECT_EQ(value(QStringLiteral("SELECT backColor FROM Markers")).textOr(), QStringLiteral("#8B1A10"));
    // The bloc loads its list asynchronously, and std::get throws unless the loaded state is the
    // one held, so the wait must come first.
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<LoadedMarkersState>(markersBloc->state()); }));
    EXPECT_EQ(std::get<LoadedMarkersState>(markersBloc->state()).markers.size(), 1);
}

// Each typed letter builds the rows again: the dialog keeps its height, with nothing growing
// between the name and the rows.
TEST_F(EditorDialogs, TypingTheNameKeepsTheDialogsHeight) {
    KitWindow w;
    auto *d = openColor(w);
    ASSERT_TRUE(d);
    settle();
    // The size hint is what the content asks for, so a row that grew would show here even if the
    // window kept its size.
    const int before = d->sizeHint().height();
    QTest::keyClicks(d->nameField()->field(), QStringLiteral("Quarterly"));
    settle();
    EXPECT_EQ(d->sizeHint().height(), before);
}

TEST_F(EditorDialogs, AFailedColourSaveShowsAnErrorAndSaveStaysUsable) {
    // With nobody logged in the save fails, though the marker below is complete enough to pass
    // validation.
    users->login.reset();
    KitWindow w;
    MarkerElement m;
    m.uid = QStringLiteral("M1");
    m.name = QStringLiteral("Old");
    m.backgroundColor = QStringLiteral("#FFFFFF");
    m.foregroundColor = QStringLiteral("#000000");
    auto *d = openColor(w, m);
    EXPECT_EQ(title(w), QStringLiteral("Edit color"));
    pressSave(w, d->form());
    ASSERT_TRUE(waitUntil([&] { return shown<QLabel>(w, QStringLiteral("SaveFailed")) != nullptr; }));
    EXPECT_TRUE(d->form()->header()->saveButton()->isEnabled());
    EXPECT_FALSE(closed.isCompleted());
    // A save that failed must not ask for a sync.
    EXPECT_TRUE(sync->requests.empty());
}

TEST_F(EditorDialogs, TransparentTagsHaveNoColourRow) {
    KitWindow w;
    closed = kit::showDesktopEntityForm(w.page, [this](QWidget *parent) -> QWidget * {
        return new editors::DesktopTagDialog(
                std::make_shared<AddTagCubit>(TagsOptions::addTag, std::nullopt, std::nullopt, tags), tagsBloc, parent);
    });
    settle();
    auto *d = w.findChild<editors::DesktopTagDialog *>();
    EXPECT_EQ(title(w), QStringLiteral("Create tag"));
    EXPECT_TRUE(shown<kit::DesktopFormColor>(w));
    d->cubit().changeTransparency(true);
    settle();
    // The colour row goes as soon as transparency is on, but the name stays required, as the next
    // save shows.
    EXPECT_FALSE(shown<kit::DesktopFormColor>(w));
    pressSave(w, d->form());
    EXPECT_EQ(d->nameField()->errorText(), QStringLiteral("Enter tag name"));
    QTest::keyClicks(d->nameField()->field(), QStringLiteral("Home"));
    pressSave(w, d->form());
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("SELECT COUNT(*) FROM Tags")) == 1; }));
    // The fallback differs from the expected value, so a column that yielded the fallback would
    // fail the check.
    EXPECT_EQ(value(QStringLiteral("SELECT backColor FROM Tags")).textOr(QStringLiteral("null")), QString());
    EXPECT_TRUE(closed.isCompleted());
}

TEST_F(EditorDialogs, ProjectMembersOwnerAndTheCreatorsOwnActions) {
    ProjectElement p;
    p.uid = QStringLiteral("P1");
    p.name = QStringLiteral("Launch");
    Persons owner, blank;
    owner.email = kBoardsMe;
    owner.name = QStringLiteral("Me");
    owner.owner = 1;
    blank.email = QStringLiteral("eve@x.com");
    // Only spaces, not empty: the member row has to treat such a name as missing.
    blank.name = QStringLiteral("  ");
    p.users = {owner, blank};
    struct Case {
        const char *what;
        ProjectsOptions option;
        QString creator;
        // Whether the transfer, delete, grant and revoke controls are visible in this case.
        bool transfer, remove, grant, revoke;
    };
    const Case cases[] = {
            {"editing my project", ProjectsOptions::editProject, kBoardsMe, true, true, true, true},
            {"editing someone else's", ProjectsOptions::editProject, QStringLiteral("boss@x.com"), false, false, false,
             false},
            {"creating", ProjectsOptions::addProject, kBoardsMe, false, false, true, false},
    };
    for (const Case &c : cases) {
        KitWindow w;
        ProjectElement project = p;
        project.emailCreator = c.creator;
        auto *d = openProject(w, c.option, project);
        ASSERT_TRUE(d) << c.what;
        EXPECT_EQ(title(w),
                  QString::fromLatin1(c.option == ProjectsOptions::editProject ? "Edit project" : "Create project"))
                << c.what;
        EXPECT_EQ(shown<QWidget>(w, QStringLiteral("TransferProject")) != nullptr, c.transfer) << c.what;
        EXPECT_EQ(shown<QWidget>(w, QStringLiteral("DeleteProject")) != nullptr, c.remove) << c.what;
        EXPECT_EQ(shown<QWidget>(w, QStringLiteral("GrantAccess")) != nullptr, c.grant) << c.what;
        auto *revoke = shown<QAbstractButton>(w, QStringLiteral("RevokeAccess"));
        EXPECT_EQ(revoke != nullptr, c.revoke) << c.what;
        if (revoke) {
            EXPECT_EQ(revoke->toolTip(), QStringLiteral("Revoke access"));
        }
        if (c.option == ProjectsOptions::editProject) {
            QStringList rows;
            // findChildren also returns hidden rows, so each is filtered by visibility. The
            // expected list fixes the order too: members appear as they stand in p.users.
            for (auto *r : w.findChildren<kit::DesktopFormRow *>(QStringLiteral("ProjectMember")))
                if (r->isVisibleTo(&w)) rows << r->labelView()->text();
            EXPECT_EQ(rows, (QStringList{"Me", "eve@x.com"})) << c.what; // a blank name shows the e-mail
            // The mark is expected in both editing cases, so it does not depend on the creator
            // being the current user.
            EXPECT_EQ(shown<QLabel>(w, QStringLiteral("OwnerMark"))->text(), QStringLiteral("Owner"));
        }
        // The route is closed and its deletions run before this round's window is destroyed and
        // the next one opens.
        kit::closeRoute(d);
        settle();
    }
}

TEST_F(EditorDialogs, TheProjectNameErrorWaitsWhileTheFieldHasFocus) {
    KitWindow w;
    auto *d = openProject(w, ProjectsOptions::addProject, std::nullopt);
    pressSave(w, d->form());
    EXPECT_EQ(d->nameField()->errorText(), QStringLiteral("Enter project name"));
    d->nameField()->field()->setFocus();
    settle();
    EXPECT_TRUE(d->nameField()->errorText().isEmpty()); // typing: the error goes
    pressSave(w, d->form());                            // saving shows it even with the focus in the field
    EXPECT_EQ(d->nameField()->errorText(), QStringLiteral("Enter project name"));
    QTest::keyClicks(d->nameField()->field(), QStringLiteral("New one"));
    pressSave(w, d->form());
    // Exactly one row also proves that the two refused saves wrote nothing.
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("SELECT COUNT(*) FROM Projects")) == 1; }));
    EXPECT_TRUE(closed.isCompleted());
}

// The creator's transfer that the server refuses (or cannot be asked: no session) says so.
TEST_F(EditorDialogs, ARefusedOwnerChangeShowsAnError) {
    ProjectElement p;
    p.uid = QStringLiteral("P1");
    p.name = QStringLiteral("Launch");
    p.emailCreator = kBoardsMe;
    Persons owner;
    owner.email = kBoardsMe;
    owner.owner = 1;
    p.users = {owner};
    // The dialog hooks are shared by the whole process, so a copy is put back on leaving the test,
    // also when an ASSERT returns early.
    const auto restore = qScopeGuard([saved = editors::editorDialogs()] { editors::editorDialogs() = saved; });
    // The replaced hooks answer at once with a new owner and a yes, so the click below leads
    // straight to the transfer without further dialogs.
    editors::editorDialogs().newOwner = [](QWidget *, QList<Persons>) -> QCoro::Task<std::optional<Persons>> {
        Persons jan;
        jan.email = QStringLiteral("jan@x.com");
        co_return jan;
    };
    editors::editorDialogs().confirm = [](QWidget *, QString, QString, QString) -> QCoro::Task<bool> {
        co_return true;
    };
    // Declared after the guard, so the window is destroyed first, while the replaced hooks are
    // still in place.
    KitWindow w;
    auto *d = openProject(w, ProjectsOptions::editProject, p);
    ASSERT_TRUE(d);
    w.click(shown<QWidget>(w, QStringLiteral("TransferProject"))->mapTo(&w, QPoint(20, 10)));
    // The refusal arrives asynchronously, so each poll settles the loop and searches the snackbar
    // titles again.
    const bool told = waitUntil([&] {
        settle();
        for (auto *t : w.findChildren<QLabel *>(QStringLiteral("SnackbarTitle")))
            if (t->text() == QStringLiteral("The project could not be transferred")) return true;
        return false;
    });
    EXPECT_TRUE(told);
}

} // namespace property_editors_test
