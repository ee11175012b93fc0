// The new-task form and its performer picker closed while their writes and reads are out: the
// answers arrive after the holders were destroyed and must not resume them, and a stored task
// still gets every file that was picked for it.
#include "add_task_fixture.h"

#include "core/async/async.h"
#include "core/async/shared_task.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "domain/bloc/add_task/property_cubits.h"
#include "domain/bloc/add_task/task_creation_helper.h"
#include "support/closed_holder.h"

using namespace vel;
using namespace vel::test;

namespace closed_while_writing_test {

// The real rows, each write waiting until the test opens the gate.
class GatedRows final : public TaskAttachmentRows {
public:
    // Keeps a reference, so the wrapped rows must outlive this object; in the test they belong to
    // the fixture.
    explicit GatedRows(TaskAttachmentRows &real) : _real(real) {}
    QCoro::Task<> addTaskFile(QString taskUid, MessageElement file, QString madeFor) override {
        // Counted before the wait, so the test can tell that a write has begun while it is still
        // held.
        ++started;
        auto wait = gate.wait();
        co_await wait;
        // The real store starts only after the gate opens. The arguments were taken by value, so
        // they live in this coroutine's frame through the wait.
        auto store = _real.addTaskFile(std::move(taskUid), std::move(file), std::move(madeFor));
        co_await std::move(store);
    }
    async::Latch gate;
    int started = 0;

private:
    TaskAttachmentRows &_real;
};

MessageElement pickedFile(const QString &uid) {
    MessageElement m;
    m.uid = uid;
    m.fileUid = QStringLiteral("F-") + uid;
    m.fileName = uid + QStringLiteral(".txt");
    m.fileSize = 10;
    m.emailCreator = kMe;
    return m;
}

TEST_F(AddTaskFixture, ClosedWhileReadingTheFormsFilesAreStoredAndTheHolderIsNeverResumed) {
    // Declared before the holder, so the rows outlive the form that is given their address.
    GatedRows rows(*attachments);
    PoisonedHolder<AddTaskBloc> holder;
    AddTaskBloc &form = holder.make(
            AddTaskBlocServices{achievements, parts.settings, sync, planner, *properties, *tasks, user, &rows});
    const TaskElement task =
            buildNewTask(kMe, QString(), QString(), std::nullopt, QStringLiteral("With files"), std::nullopt,
                         std::nullopt, NewTaskOptions{}, toWallClock(Clock::instance().now()));
    form.add(CreateTaskEvent{std::make_shared<StoreReply>(),
                             task,
                             QString(),
                             {pickedFile(QStringLiteral("A")), pickedFile(QStringLiteral("B"))}});
    // From here the creation is suspended inside a file write, which is the moment the form has to
    // disappear.
    ASSERT_TRUE(waitUntil([&] { return rows.started == 1; })) << "the first file waits at the gate";
    vel::test::waitFor(form.close());
    // The order is the point: closed, destroyed, and only then the gate opened, so the write's
    // answer comes back to a form that is gone.
    holder.destroy();
    rows.gate.open();
    // Two rows mean that the work went on to the second file after the form was destroyed.
    ASSERT_TRUE(waitUntil([&] {
        return count() == 1 && file.scalar(QStringLiteral("SELECT COUNT(*) FROM Task_files")) == 2;
    })) << "the task is stored, so both of its files are";
    settle();
    EXPECT_TRUE(holder.untouched()) << "the handler touched its holder after it was gone";
}

TEST_F(AddTaskFixture, ClosedWhileReadingThePerformerPickerIsNeverResumed) {
    auto users = std::make_shared<FakeUserStorage>();
    users->signIn(kMe);
    EmployeesServiceImpl employees(std::make_shared<EmployeesHelper>(file.db, users));
    PoisonedHolder<AssignCubit> holder;
    AssignCubit &picker = holder.make(&employees, *users);
    {
        HeldReads held(file.db.database());
        // Nobody awaits this lookup, so the picker can be closed and destroyed while it is still
        // running.
        async::detach(picker.openAssignDialog(), QStringLiteral("performer picker"));
        pump(5);
        vel::test::waitFor(picker.close());
        // Destroyed inside the block, while the hold on the reads is still in scope; the lookup's
        // answer can then find no picker.
        holder.destroy();
    }
    settle();
    EXPECT_TRUE(holder.untouched()) << "the picker's read touched it after it was gone (offset " << holder.touchedAt()
                                    << ")";
}

} // namespace closed_while_writing_test
