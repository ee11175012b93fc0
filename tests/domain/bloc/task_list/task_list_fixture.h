/*
 * Runs a task list bloc against one test's own database file and lets the test watch its effects
 * from outside. SetUp() opens the file, signs the user in and resets the shared status queue;
 * make() then builds the service and the bloc, and load() sends a load event and waits for the
 * full list. Changes the bloc asks for land in FakeTaskChanges as text lines, while bus events and
 * log lines gather in their recorders. settle() and settleHandlers() drain pending work before a
 * check. TearDown() closes the bloc before the things it uses go away.
 */
#pragma once

// A task list holder over a real database file: the real task service and settings, a fake
// sync service, an identity store in memory, and recording fakes of the task-change operations
// and the reminder planner.

#include "../../../data/services/tasks/task_db_fixture.h"

#include "core/utils/logger/logger.h"
#include "domain/bloc/task_list/task_list_bloc.h"
#include "domain/bloc/task_list/task_status_queue.h"
#include "domain/stream/event_buses.h"
#include "support/db_settle.h"
#include "support/fake_sync_service.h"
#include "support/fake_user_storage.h"

#include <QMutex>
#include <deque>

namespace vel::test {

// Most operations append one line to calls, so a test can compare both the arguments and the order
// of the calls. They answer at once from the fields below; just the status update and the move can
// be made to wait.
class FakeTaskChanges final : public TaskChangeOperations {
public:
    // Not owned. While it is null a move is recorded but stores nothing.
    TaskDb *db = nullptr;
    QStringList calls;
    bool answer = true; // what the boolean operations answer
    QStringList pastedUids{QStringLiteral("NEW1")};
    QStringList deletedWithDescendants; // what deleteTasksFromDatabaseRecursive answers
    double lastOrder = 0;
    QHash<QString, double> lastSiblings;
    std::optional<TaskElement> storedTask;
    // Counts the status updates that have started, held ones included.
    int storeCount = 0;
    bool holdStatus = false; // updateTaskStatusInDatabase waits until released
    bool holdMove = false;   // moveTaskWithNormalizedOrders waits until released (before it stores)
    // One flag frees both kinds of hold. It stays set, so a later held call passes straight
    // through until the test clears it.
    bool released = false;

    QCoro::Task<std::optional<TaskElement>> getTask(QString uid, QString) override {
        calls << QStringLiteral("getTask ") + uid;
        std::optional<TaskElement> copy = storedTask; // co_return of a member would move from it
        co_return copy;
    }
    QCoro::Task<bool> updateTaskStatusInDatabase(bool, QDateTime, bool undo, int status, QString uid,
                                                 QString) override {
        // Undo adds a suffix: uid A with status 0 gives "status A 0" normally and "status A 0
        // undo" for an undo.
        calls << QStringLiteral("status %1 %2%3").arg(uid).arg(status).arg(undo ? QStringLiteral(" undo") : QString());
        // Counted before the wait below, so a test can see that the update has begun while it is
        // still held.
        ++storeCount;
        while (holdStatus && !released) co_await async::yieldToLoop();
        co_return answer;
    }
    QCoro::Task<TaskElement> prepareRepeatTaskForCompletion(TaskElement t) override { co_return t; }
    QCoro::Task<TaskRepeatCompletion> completeTaskAndRepeat(bool, QDateTime, TaskElement, int, QString uid,
                                                            QString) override {
        calls << QStringLiteral("repeat ") + uid;
        // The result is fixed and does not look at answer: a repeat completion here succeeds with
        // the uid NEXT.
        co_return TaskRepeatCompletion{RepeatCompletionStatus::created, QStringLiteral("NEXT")};
    }
    QCoro::Task<bool> deleteTaskFromDatabase(QString uid) override {
        calls << QStringLiteral("delete ") + uid;
        co_return answer;
    }
    QCoro::Task<bool> changeTaskPerformer(QString email, QStringList uids) override {
        // The quotes keep an empty address visible: clearing the performer of A and B reads
        // "performer '' A,B".
        calls << QStringLiteral("performer '%1' %2").arg(email, uids.join(QLatin1Char(',')));
        co_return answer;
    }
    QCoro::Task<bool> changeTaskShared(QString, QStringList) override { co_return answer; }
    QCoro::Task<int> setRead(QString, QString) override { co_return 1; }
    QCoro::Task<int> updateTaskNotifyDetails(NotifyDetails, QString) override { co_return 1; }
    QCoro::Task<bool> changeTaskDates(QDateTime b, QDateTime e, QSet<QString> uids) override {
        // The uids come as a set with no fixed order, so their number is recorded instead of the
        // names, which keeps the line the same on each run.
        calls << QStringLiteral("dates %1 %2 %3")
                         .arg(b.toString(QStringLiteral("dd.MM HH:mm:ss")),
                              e.toString(QStringLiteral("dd.MM HH:mm:ss")))
                         .arg(uids.size());
        co_return answer;
    }
    QCoro::Task<bool> updateRead(bool read, QStringList uids) override {
        calls << QStringLiteral("read %1 %2").arg(read).arg(uids.join(QLatin1Char(',')));
        co_return answer;
    }
    QCoro::Task<bool> changeTags(QString tags, QStringList) override {
        calls << QStringLiteral("tags '%1'").arg(tags);
        co_return answer;
    }
    QCoro::Task<bool> changeTaskMarker(QString marker, QStringList) override {
        calls << QStringLiteral("marker '%1'").arg(marker);
        co_return answer;
    }
    QCoro::Task<bool> changeProject(QString project, QStringList) override {
        calls << QStringLiteral("project '%1'").arg(project);
        co_return answer;
    }
    QCoro::Task<QStringList> deleteTasksFromDatabaseRecursive(QStringList uids) override {
        calls << QStringLiteral("deleteRecursive ") + uids.join(QLatin1Char(','));
        // The prepared list is returned whatever uids were asked for, so a test must fill it with
        // the descendants it wants reported.
        co_return deletedWithDescendants;
    }
    QCoro::Task<QStringList> pasteTaskFromCopyInDatabase(double start, TaskArgument, QStringList uids,
                                                         QString) override {
        calls << QStringLiteral("pasteCopy %1 %2").arg(start).arg(uids.join(QLatin1Char(',')));
        co_return pastedUids;
    }
    QCoro::Task<int> pasteTaskFromCutInDatabase(TaskArgument, QStringList uids, QString) override {
        calls << QStringLiteral("pasteCut ") + uids.join(QLatin1Char(','));
        // The number runs opposite to the flag: answer true gives 0 and answer false gives 1.
        co_return answer ? 0 : 1;
    }
    QCoro::Task<QStringList> pasteSubtaskFromCopyInDataBase(QString parent, QStringList, QString) override {
        calls << QStringLiteral("pasteSubCopy ") + parent;
        co_return pastedUids;
    }
    QCoro::Task<bool> pasteSubtaskFromCutInDatabase(QString parent, QStringList) override {
        calls << QStringLiteral("pasteSubCut ") + parent;
        co_return answer;
    }
    QCoro::Task<> moveTaskDatabase(QString uid, double order) override {
        calls << QStringLiteral("move %1 %2").arg(uid).arg(order);
        co_return;
    }
    QCoro::Task<bool> moveTaskWithNormalizedOrders(QString parent, QHash<QString, double> siblings, QString uid,
                                                   double order) override {
        // Recorded ahead of the hold, so the line in calls tells a test that the drop has reached
        // this point although nothing is stored yet.
        calls << QStringLiteral("drop %1 under '%2' at %3").arg(uid, parent).arg(order);
        lastOrder = order;
        lastSiblings = siblings;
        while (holdMove && !released) co_await async::yieldToLoop();
        // Reached after the hold, so the file keeps the old order and parent while the move waits.
        // With answer false it keeps them for good.
        if (answer && db) { // store the move as the real operation does
            db->exec(QStringLiteral("UPDATE Tasks SET orderNew = ?, parentUid = ? WHERE uid = ?"),
                     {order, parent, uid});
            // Siblings are written after the moved task, so if the moved uid is also among them,
            // the sibling value is the one that stays.
            for (auto it = siblings.cbegin(); it != siblings.cend(); ++it)
                db->exec(QStringLiteral("UPDATE Tasks SET orderNew = ? WHERE uid = ?"), {it.value(), it.key()});
        }
        co_return answer;
    }
    QCoro::Task<> updateTaskTermIfEmpty(QString uid, QDateTime, QDateTime) override {
        calls << QStringLiteral("termIfEmpty ") + uid;
        co_return;
    }
    QCoro::Task<> updateTaskFocusIfEmpty(QString uid) override {
        calls << QStringLiteral("focusIfEmpty ") + uid;
        co_return;
    }
    QCoro::Task<> updateTaskProjectIfEmpty(QString uid, QString project) override {
        calls << QStringLiteral("projectIfEmpty %1 %2").arg(uid, project);
        co_return;
    }
    QCoro::Task<> updateTaskMarkerIfEmpty(QString uid, QString) override {
        calls << QStringLiteral("markerIfEmpty ") + uid;
        co_return;
    }
    QCoro::Task<> updateTaskTagIfEmpty(QString uid, QString) override {
        calls << QStringLiteral("tagIfEmpty ") + uid;
        co_return;
    }
};

// Counts the requests to plan task reminders; the daily planning and the cancelling do nothing and
// leave no trace.
class FakePlanner final : public TaskNotificationPlanner {
public:
    int scheduled = 0;
    QCoro::Task<> scheduleTaskNotifications() override {
        ++scheduled;
        co_return;
    }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
};

class FakeAchievements final : public AchievmentService {
public:
    // One entry per call, not a sum: adding 1 twice gives two entries, so a test can tell it from
    // adding 2 once.
    QList<std::pair<AchievmentType, qint64>> added;
    void addValue(AchievmentType type, qint64 count) override { added.push_back({type, count}); }
};

// Keeps the log lines a test wants to read.
class TaskListLogRecorder final : public LogSink {
public:
    void write(const LogRecord &r) override {
        // The lock lets one thread log while the test's thread searches the lines.
        QMutexLocker lock(&_mutex);
        _lines << r.message;
    }
    bool contains(const QString &text) const {
        QMutexLocker lock(&_mutex);
        for (const QString &l : _lines)
            if (l.contains(text)) return true;
        return false;
    }
    // Counts lines, not occurrences: a line that holds the text twice still adds 1.
    int count(const QString &text) const {
        QMutexLocker lock(&_mutex);
        int n = 0;
        for (const QString &l : _lines) n += l.contains(text) ? 1 : 0;
        return n;
    }

private:
    // Mutable because the const readers must lock it too.
    mutable QMutex _mutex;
    QStringList _lines;
};

// Collects the bus events fired while it lives.
class BusRecorder {
public:
    BusRecorder() {
        // The listener keeps the address of this recorder, so the recorder must stay where it was
        // built. Events fired before this point are not collected.
        _sub = TasksEventBus::instance().listen(
                [this](const std::shared_ptr<const AppEvent> &e) { events.push_back(e); });
    }
    // Picks the events of type E, or of a type derived from it, in the order they arrived. The
    // pointers are borrowed from events and hold only as long as the recorder keeps them.
    template <class E>
    QList<const E *> of() const {
        QList<const E *> out;
        for (const auto &e : events)
            if (auto *t = dynamic_cast<const E *>(e.get())) out << t;
        return out;
    }
    std::vector<std::shared_ptr<const AppEvent>> events;

private:
    // Declared after events, so it is destroyed first and the listener's subscription goes before
    // the vector it writes to.
    BusSubscription _sub;
};

class TaskListFixture : public ::testing::Test {
protected:
    void SetUp() override {
        file.open();
        user.signIn(kMe);
        changes.db = &file;
        log = std::make_shared<TaskListLogRecorder>();
        logger().addSink(log);
        // The queue is a single instance for the whole process; without this reset, entries left
        // by one test could reach the next.
        TaskStatusQueue::instance().reset();
    }
    void TearDown() override {
        // The bloc is closed while the service, the fakes and the file are still alive, since its
        // handlers may be using them. A test that never built one skips this.
        if (bloc) vel::test::closeAndIdle(*bloc);
        bloc.reset();
        logger().removeSink(log);
        TaskStatusQueue::instance().reset();
    }

    // Builds the service first, because the bloc is given that very object. A test calls this
    // itself when it needs the bloc before the first load; otherwise load() does it.
    TaskListBloc &make() {
        service = std::make_unique<TasksServiceImpl>(file.db, parts.settings);
        bloc = std::make_unique<TaskListBloc>(
                TaskListBlocServices{planner, *service, user, sync, changes, parts.settings, achievements});
        return *bloc;
    }

    // The caller should keep the returned pointer when it wants to recognise the list later, since
    // load() compares the pointer and not the contents.
    std::shared_ptr<const TaskArgument> arg(TaskType type, TaskArgumentValue value = {}) {
        return std::make_shared<const TaskArgument>(type, std::move(value));
    }

    // Loads a list and waits until it is shown whole.
    LoadedTaskByParameterState &load(std::shared_ptr<const TaskArgument> a, bool inWorker = false) {
        if (!bloc) make();
        LoadTaskListByParameterEvent e;
        e.argument = a;
        e.inWorker = inWorker;
        bloc->add(std::move(e));
        // (A long list under the sanitizers takes several seconds.)
        EXPECT_TRUE(waitUntil(
                [&] {
                    auto s = asLoaded(bloc->state());
                    // Pointer equality keeps a list from an earlier load from passing as this one,
                    // even when its type and value are the same. A partial state is passed over
                    // until the rest has arrived.
                    return s && s->argument == a && !s->partial;
                },
                60000));
        return *asLoaded(bloc->state());
    }
    // Null while the current state is not a loaded list, so a test that expects another state must
    // check before reading.
    LoadedTaskByParameterState *loaded() const { return asLoaded(bloc->state()); }
    static QStringList uids(const QList<TaskRef> &list) {
        QStringList out;
        for (const auto &t : list) out << t->uid();
        return out;
    }
    // Lets queued deliveries, bus events, handlers and the database thread's answers run.
    void settle(int rounds = 20) {
        // The first rounds let handlers hand their work to the database, and the rounds after the
        // database has settled deliver its answers. Pumping on one side alone would leave either
        // the requests or the answers waiting.
        for (int i = 0; i < rounds; ++i) pump();
        settleDatabase(file.db);
        for (int i = 0; i < rounds; ++i) pump();
    }
    // As settle(), and then until the bloc runs no handler at all: a handler may start another
    // through the bus (an announcement comes back and re-reads its tasks). Not for a test that
    // holds a handler on purpose.
    void settleHandlers() {
        // The count is read after settle(), because settling can itself deliver an event that
        // starts a new handler; then another pass is made. The bloc must already exist.
        do {
            waitFor(bloc->idle());
            settle();
        } while (bloc->runningHandlers() != 0);
    }

    FixedNow now;
    TaskDb file;
    TaskServiceParts parts;
    FakeUserStorage user;
    FakeSyncService sync;
    FakeTaskChanges changes;
    FakePlanner planner;
    FakeAchievements achievements;
    std::shared_ptr<TaskListLogRecorder> log;
    // TearDown() leaves this one alone. It is destroyed after bloc and before parts and file,
    // which it was built on, so the order of these members matters.
    std::unique_ptr<TasksServiceImpl> service;
    std::unique_ptr<TaskListBloc> bloc;
};

} // namespace vel::test
