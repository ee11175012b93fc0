// Given a task of mine on a real database file shown in a task list, when I point at its row
// and press the toolbar's Project button and click a project, then the file holds that project
// and the sync is asked to send it.

#include "data/services/tasks/task_db_fixture.h"
#include "desktop_ui/task_list/task_list_fixture.h"

#include "core/l10n/app_localizations.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "desktop_ui/pickers/task_property_edits_writer.h"
#include "domain/bloc/task_properties/task_property_edits.h"
#include "support/fake_sync_service.h"
#include "support/fake_user_storage.h"
#include "support/wait.h"

#include <QTreeWidget>

namespace vel::test {
namespace {

// Drives one pick from the list's toolbar down to the database row, with real task and property
// services over one file and fakes for the user and the sync. The task is read back through the
// service, wrapped in a node and placed in a hand-built list state. The harness is given the
// writer and two coroutine sources, so the click on a project goes through the writer to the edits
// object. The local objects own everything, and the harness comes last because its callbacks refer
// to those above it.
template <class X>
std::shared_ptr<X> borrowed(X &x) {
    // The deleter does nothing because the caller's object keeps ownership, so that object must
    // outlive every copy of this pointer.
    return std::shared_ptr<X>(&x, [](X *) {});
}

TEST(TaskRowToolbarStory, TheProjectPickedFromARowsToolbarIsStoredInTheFile) {
    ScopedLanguage en{QStringLiteral("en")};
    TaskDb db;
    db.open();
    db.insert({TaskRow{.uid = "T1", .name = "Prepare the report", .customer = kListMe, .performer = kListMe}});
    TaskServiceParts parts;
    TasksServiceImpl tasks(db.db, parts.settings);
    FakeUserStorage user;
    user.signIn(kListMe);
    FakeSyncService sync;
    auto edits = std::make_shared<TaskPropertyEdits>(std::make_shared<TaskPropertiesServiceImpl>(db.db),
                                                     borrowed<SettingsService>(parts.settings),
                                                     borrowed<UserStorage>(user), borrowed<SyncService>(sync));
    pickers::TaskPropertyEditsWriter writer(edits);

    // The list shows the task as the file holds it.
    auto read = tasks.getTaskByUid(QStringLiteral("T1"), kListMe);
    const std::optional<TaskElement> stored = test::waitFor(std::move(read));
    ASSERT_TRUE(stored);
    TaskMap map;
    // The map and the list below share this one node, so both refer to the same task object.
    const TaskRef node = TaskNode::fromElement(*stored);
    map.insert(node->uid(), node);
    auto argument = std::make_shared<const TaskArgument>(TaskType::date, QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    auto state = std::make_shared<LoadedTaskByParameterState>(argument, map, QList<TaskRef>{node}, QList<TaskRef>{}, 1,
                                                              QStringList{});
    ListHarness h(state, 1, 1, [&](TaskListEnvironment &env) {
        env.propertyWriter = &writer;
        env.bulk.sources.readTask = [&tasks](QString uid) -> QCoro::Task<std::optional<TaskElement>> {
            auto job = tasks.getTaskByUid(uid, kListMe);
            co_return co_await std::move(job);
        };
        // The test inserts no project into the file, so P1 comes only from this source and Alpha
        // is the picker's name for it.
        env.bulk.sources.projects = []() -> QCoro::Task<QMap<int, QList<ProjectElement>>> {
            ProjectElement p{.uid = QStringLiteral("P1"), .name = QStringLiteral("Alpha"), .emailCreator = kListMe};
            co_return QMap<int, QList<ProjectElement>>{{1, {p}}};
        };
    });

    const QRect row = h.view->rowRectOf(QStringLiteral("T1"));
    // Two points one pixel apart, 41 then 40, make the second call a real change of position
    // wherever the pointer was before.
    QTest::mouseMove(h.view->viewport(), QPoint(row.left() + 41, row.center().y()));
    QTest::mouseMove(h.view->viewport(), QPoint(row.left() + 40, row.center().y()));
    DesktopTaskRowToolbar *bar = h.view->rowToolbar();
    ASSERT_TRUE(bar->isVisible());
    // The button is taken by position; the tooltip check stops the test if the order changes, and
    // relies on the English set above.
    QAbstractButton *project = bar->buttons().at(4);
    ASSERT_EQ(project->toolTip(), QStringLiteral("Project"));
    QTest::mouseClick(project, Qt::LeftButton);
    QTreeWidget *list = nullptr;
    // The assignment inside the condition keeps the found list for the steps below.
    ASSERT_TRUE(waitUntil([&] { return (list = h.window.findChild<QTreeWidget *>(QStringLiteral("PickerList"))); }));
    const auto items = list->findItems(QStringLiteral("Alpha"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(items.isEmpty());
    // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to
    // the tree itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(items.first()).center());
    // The row stays busy while the edit runs, so the file is read only after this wait.
    ASSERT_TRUE(waitUntil([&] { return !h.view->isRowBusy(QStringLiteral("T1")); }));

    // Plain SQL reads the column itself, independent of what the services or the list report.
    EXPECT_EQ(db.db.database().scalar(QStringLiteral("SELECT projectUid FROM Tasks WHERE uid = 'T1'")).textOr(),
              QStringLiteral("P1"));
    // Either record is enough: this fails only when both are empty.
    EXPECT_FALSE(sync.requests.empty() && sync.localChanges.empty()) << "the change is handed to the sync";
}

} // namespace
} // namespace vel::test
