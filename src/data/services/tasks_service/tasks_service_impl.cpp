#include "data/services/tasks_service/tasks_service_impl.h"

#include "core/async/async.h"
#include "core/async/shared_task.h"
#include "core/async/worker_thread.h"
#include "core/errors/error_text.h"
#include "core/errors/errors.h"
#include "core/errors/type_name.h"
#include "core/helpers/safe_path.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/helpers/task_positions.h"
#include "data/repository/database/helpers/task_row_changes.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/tasks_service/task_list_loader.h"
#include "data/services/tasks_service/task_list_worker.h"
#include "data/services/tasks_service/task_snapshot_reader.h"

#include <QFileInfo>
#include <QThreadPool>
#include <charconv>
#include <limits>
#include <typeinfo>

namespace vel {

namespace {

// A key that names the whole of a list's request, where its value is a plain date or none (the
// day and the sections): the calendar's day is asked by the planner beside the list and by the
// calendar at the same moment, and askers of one request then share one read. None for other
// values (they are read on their own).
std::optional<QString> sharedListKey(const TaskListRequest &r) {
    if (!r.argument || r.uid) return std::nullopt;
    const TaskArgument &a = *r.argument;
    const auto dateText = [](const QDateTime &d) {
        return d.toString(Qt::ISODateWithMs) + QLatin1Char('/') + QString::number(int(d.timeSpec()));
    };
    QString value;
    if (const QDateTime *d = a.date()) value = dateText(*d);
    else if (!std::holds_alternative<std::monostate>(a.currentValue)) return std::nullopt;
    const QChar sep(0x1F);
    return QStringList{QStringLiteral("taskList"),
                       QString::number(int(a.taskType)),
                       value,
                       a.employeeEmails.join(sep),
                       a.projectUids ? QLatin1Char('+') + a.projectUids->join(sep) : QStringLiteral("-"),
                       r.login,
                       QString::number(r.canShowTask),
                       QString::number(int(r.overdueInToday)),
                       QString::number(int(r.needRepeatTasks)),
                       QString::number(int(r.failOnRelatedReadError)),
                       dateText(r.now),
                       QString::number(r.firstRows)}
            .join(QChar(0x1E));
}

void logMethodError(const char *method, const std::exception &e) {
    logger().error(QStringLiteral("Error with method %1() [TasksServiceImpl]").arg(QLatin1String(method)),
                   QString::fromUtf8(e.what()));
}

// Sorts [begin, end) by the sort type's key; `of` gives an item's element.
template <class It, class Of>
void sortByType(It begin, It end, SortTaskType type, Of of) {
    switch (type) {
    case SortTaskType::name:
        std::stable_sort(begin, end, [&](const auto &a, const auto &b) { return of(a).name < of(b).name; });
        break;
    case SortTaskType::date:
        std::stable_sort(begin, end, [&](const auto &a, const auto &b) { return of(a).termBegin < of(b).termBegin; });
        break;
    case SortTaskType::createDate:
        std::stable_sort(begin, end,
                         [&](const auto &a, const auto &b) { return of(a).creatingDate > of(b).creatingDate; });
        break;
    case SortTaskType::color: {
        auto unmarked = std::stable_partition(begin, end, [&](const auto &e) { return !of(e).markerUid.isEmpty(); });
        std::stable_sort(begin, unmarked,
                         [&](const auto &a, const auto &b) { return of(a).markerOrder > of(b).markerOrder; });
        break;
    }
    }
}

// The sort keys of a forest's tasks, read once: a sort of tens of thousands of tasks compares
// them hundreds of thousands of times, and a date compared as a date works out its instant each
// time. Names are copied side by side, so comparing them stays in one block of memory.
class ForestKeys {
public:
    ForestKeys(const TaskForest &forest, SortTaskType type) : _type(type) {
        const size_t count = forest.elements.size();
        if (type == SortTaskType::name) {
            qsizetype chars = 0;
            for (const auto &e : forest.elements)
                if (e) chars += e->name.size();
            _text.reserve(chars);
            _spans.resize(count);
        } else {
            _numbers.resize(count);
        }
        if (type == SortTaskType::color) _marked.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const TaskElement *e = forest.elements[i].get();
            if (!e) continue;
            switch (type) {
            case SortTaskType::name:
                _spans[i] = {_text.size(), e->name.size()};
                _text += e->name;
                break;
            case SortTaskType::date: _numbers[i] = instant(e->termBegin); break;
            case SortTaskType::createDate: _numbers[i] = instant(e->creatingDate); break;
            case SortTaskType::color:
                _numbers[i] = e->markerOrder;
                _marked[i] = !e->markerUid.isEmpty();
                break;
            }
        }
    }

    // Sorts indices of the forest as sortByType sorts their elements.
    void sort(std::vector<int> &level) const {
        switch (_type) {
        case SortTaskType::name:
            std::stable_sort(level.begin(), level.end(), [this](int a, int b) { return name(a) < name(b); });
            break;
        case SortTaskType::date:
            std::stable_sort(level.begin(), level.end(), [this](int a, int b) { return number(a) < number(b); });
            break;
        case SortTaskType::createDate:
            std::stable_sort(level.begin(), level.end(), [this](int a, int b) { return number(a) > number(b); });
            break;
        case SortTaskType::color: {
            auto unmarked = std::stable_partition(level.begin(), level.end(),
                                                  [this](int i) { return _marked[size_t(i)] != 0; });
            std::stable_sort(level.begin(), unmarked, [this](int a, int b) { return number(a) > number(b); });
            break;
        }
        }
    }

private:
    // Invalid dates are equal and before every valid one, as QDateTime orders them.
    static qint64 instant(const QDateTime &d) {
        return d.isValid() ? d.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    }
    QStringView name(int i) const {
        const auto &[from, size] = _spans[size_t(i)];
        return QStringView(_text).mid(from, size);
    }
    qint64 number(int i) const { return _numbers[size_t(i)]; }

    SortTaskType _type;
    QString _text;
    std::vector<std::pair<qsizetype, qsizetype>> _spans;
    std::vector<qint64> _numbers;
    std::vector<char> _marked;
};

void sortList(QList<TaskElement> &list, SortTaskType type) {
    sortByType(list.begin(), list.end(), type, [](const TaskElement &e) -> const TaskElement & { return e; });
}

QList<TaskElement> sortedTree(QList<TaskElement> list, SortTaskType type) {
    sortList(list, type);
    for (TaskElement &e : list)
        if (!e.subElements.isEmpty()) e.subElements = sortedTree(e.subElements, type);
    return list;
}

} // namespace

QDateTime taskListNow() { return toWallClock(Clock::instance().now()); }

namespace {
QString taskCountsKey(TaskCountFilterType type) { return QStringLiteral("taskCounts|%1").arg(int(type)); }
} // namespace

TasksServiceImpl::TasksServiceImpl(SqfliteService &database, SettingsService &settings, TasksServiceHooks hooks)
    : _db(database), _settings(settings), _hooks(std::move(hooks)) {}

void TasksServiceImpl::carryCountsAtClose(SqfliteService &database) {
    for (TaskCountFilterType type :
         {TaskCountFilterType::byMarkers, TaskCountFilterType::byTags, TaskCountFilterType::byProjects})
        database.carryFigureAtClose(taskCountsKey(type),
                                    [type](sqlite::Connection &db) { return vel::getTasksCountByFilter(type, db); });
}

bool TasksServiceImpl::hideClosed(const std::optional<bool> &hideCompleted, bool isSearchQuery) const {
    if (hideCompleted) return *hideCompleted;
    if (isSearchQuery) return false;
    const auto stored = _settings.getCanShow();
    return !stored || *stored == 1;
}

QString TasksServiceImpl::filesRoot() const { return _db.databasePath(); }

QCoro::Task<TaskListResult> TasksServiceImpl::loadTasks(LoadTasksRequest request) {
    const SettingValue overdueSetting = _settings.getParameter(SettingsArgument::navShowOverdue);
    const auto *overdueValue = std::get_if<qint64>(&overdueSetting);
    bool hide = false;
    if (request.hideCompleted) hide = *request.hideCompleted;
    else if (request.argument && request.argument->taskType == TaskType::search)
        hide = request.argument->hideCompletedInSearch();
    else hide = hideClosed(std::nullopt, request.isSearchQuery);

    TaskListRequest list;
    list.argument = request.argument;
    list.login = request.login;
    list.canShowTask = hide ? 1 : 0;
    list.overdueInToday = overdueValue && *overdueValue == 0;
    list.needRepeatTasks = request.needRepeatTasks;
    list.uid = request.uid;
    list.now = taskListNow();
    if (request.useWorker) list.firstRows = request.firstRows;

    const bool search = request.argument && request.argument->taskType == TaskType::search;
    if (search || request.uid) {
        // The search's list and one task's tree are waited for: an interactive read, after the
        // writes queued before it but before the reads waiting for the database thread.
        auto body = [list](sqlite::Connection &db) {
            TaskRowReader reader(db);
            return getTasksByFilter(reader, list);
        };
        if (search) {
            // Once the file changed since the search opened, finding its tasks reads every task's
            // copies from the file again: not through the memory map (see interactiveReadUnmapped).
            auto read = _db.interactiveReadUnmapped(std::move(body));
            co_return co_await std::move(read);
        }
        auto read = _db.interactiveRead(std::move(body));
        co_return co_await std::move(read);
    }
    if (!request.useWorker) {
        // The main connection's read runs on its database thread, after the writes queued before it.
        auto body = [list](sqlite::Connection &db) {
            TaskRowReader reader(db);
            return getTasksByFilter(reader, list);
        };
        if (const std::optional<QString> key = sharedListKey(list)) {
            auto read = _db.sharedRead(*key, std::move(body));
            co_return co_await std::move(read);
        }
        auto read = _db.read(std::move(body));
        co_return co_await std::move(read);
    }
    // A worker's connection reads the file as it is: a sort's rows still being rewritten are
    // waited for.
    if (const std::shared_ptr<async::Latch> written = _positionsWritten; written && !written->isOpen()) {
        auto rewritten = written->wait();
        co_await rewritten;
    }
    auto job = loadTasksOnWorker(_db.databaseFile(), list);
    co_return co_await std::move(job);
}

namespace {
// The request that reads one task's tree again, failing when a related read fails.
TaskListRequest treeRefreshRequest(const QString &uid, const QString &login, bool hideClosed) {
    TaskListRequest list;
    list.login = login;
    list.canShowTask = hideClosed ? 1 : 0;
    list.uid = uid;
    list.failOnRelatedReadError = true;
    list.now = taskListNow();
    return list;
}
} // namespace

QCoro::Task<TaskListResult> TasksServiceImpl::loadTaskTreeForRefresh(QString uid, QString login,
                                                                     std::optional<bool> hideCompleted,
                                                                     bool isSearchQuery) {
    logger().debug(QStringLiteral("Task tree refresh start"));
    try {
        const TaskListRequest list = treeRefreshRequest(uid, login, hideClosed(hideCompleted, isSearchQuery));
        auto read = _db.read([list](sqlite::Connection &db) {
            TaskRowReader reader(db);
            return getTasksByFilter(reader, list);
        });
        TaskListResult result = co_await std::move(read);
        logger().debug(QStringLiteral("Task tree refresh complete loaded=%1").arg(result.flat.size()));
        co_return result;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Task tree refresh failed type=") + typeName(e), QString::fromUtf8(e.what()));
        throw;
    }
}

QCoro::Task<QList<TaskListResult>> TasksServiceImpl::loadTaskTreesForRefresh(QStringList uids, QString login,
                                                                             std::optional<bool> hideCompleted,
                                                                             bool isSearchQuery) {
    logger().debug(QStringLiteral("Task trees refresh start count=%1").arg(uids.size()));
    QList<TaskListRequest> requests;
    for (const QString &uid : uids)
        requests << treeRefreshRequest(uid, login, hideClosed(hideCompleted, isSearchQuery));
    try {
        const QString file = _db.databaseFile();
        if (QFileInfo::exists(file)) {
            auto job = readTaskTreesOnWorker(file, std::move(requests));
            co_return co_await std::move(job);
        }
        auto reading = _db.read([requests](sqlite::Connection &db) {
            TaskRowReader reader(db);
            QList<TaskListResult> out;
            for (const TaskListRequest &r : requests) out << getTasksByFilter(reader, r);
            return out;
        });
        co_return co_await std::move(reading);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Task trees refresh failed type=") + typeName(e), QString::fromUtf8(e.what()));
        throw;
    }
}

QCoro::Task<QList<TaskElement>> TasksServiceImpl::loadTaskSnapshots(QStringList uids, QString login,
                                                                    std::optional<bool> hideCompleted,
                                                                    bool isSearchQuery) {
    uids.removeAll(QString());
    if (uids.isEmpty()) co_return QList<TaskElement>{};
    logger().debug(
            QStringLiteral("Task snapshots start count=%1 chunks=%2").arg(uids.size()).arg((uids.size() + 249) / 250));
    QList<TaskElement> out;
    try {
        TaskSnapshotRequest request{uids, login, hideClosed(hideCompleted, isSearchQuery), isSearchQuery,
                                    taskListNow()};
        // Read on a worker's own connection, so that a merge into an open list never holds the loop.
        const QString file = _db.databaseFile();
        if (QFileInfo::exists(file)) {
            auto job = readTaskSnapshotsOnWorker(file, std::move(request));
            out = co_await std::move(job);
        } else {
            auto reading = _db.read([request](sqlite::Connection &db) {
                TaskRowReader reader(db);
                return readTaskSnapshots(reader, request);
            });
            out = co_await std::move(reading);
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Task snapshots failed type=") + typeName(e), QString::fromUtf8(e.what()));
        throw;
    }
    logger().debug(QStringLiteral("Task snapshots complete requested=%1 loaded=%2").arg(uids.size()).arg(out.size()));
    co_return out;
}

QCoro::Task<std::optional<TaskElement>> TasksServiceImpl::getTaskByUid(QString uid, QString login) {
    try {
        if (!_db.isOpen()) co_return std::nullopt;
        SqlQuery q;
        q.add(taskSelectFrom(false)).add(QStringLiteral("t.uid = ?"), {uid.toUpper()});
        const QString root = filesRoot();
        const QDateTime now = taskListNow();
        // The task and its discussion are read on the database thread.
        auto read = _db.read([q, login, root, now](sqlite::Connection &db) {
            TaskRowReader reader(db);
            return reader.read(q, login, now,
                               [&](const QString &taskUid) { return readTaskDiscussion(db, taskUid, root); });
        });
        QList<TaskElement> rows = co_await std::move(read);
        if (rows.isEmpty()) co_return std::nullopt;
        co_return rows.front();
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<QHash<QString, qint64>> TasksServiceImpl::getTasksCountByFilter(TaskCountFilterType type) {
    // Kept while no count can have moved: the counts follow every sync and every list's change.
    auto read = _db.keptFigureRead(taskCountsKey(type),
                                   [type](sqlite::Connection &db) { return vel::getTasksCountByFilter(type, db); });
    co_return co_await std::move(read);
}

QString TasksServiceImpl::orderText(double value) {
    char buf[64];
    const double magnitude = std::abs(value);
    const bool exponent = value != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
    const auto res = std::to_chars(buf, buf + sizeof buf, value,
                                   exponent ? std::chars_format::scientific : std::chars_format::fixed);
    QString text = QString::fromLatin1(buf, int(res.ptr - buf));
    if (exponent) {
        // "1e-07" is written "1e-7", as the shortest round-trip text has it.
        const qsizetype e = text.indexOf(QLatin1Char('e'));
        QString mantissa = text.left(e);
        QString power = text.mid(e + 1);
        const QChar sign = power.at(0);
        power = power.mid(1);
        while (power.size() > 1 && power.startsWith(QLatin1Char('0'))) power.remove(0, 1);
        return mantissa + QLatin1Char('e') + sign + power;
    }
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

bool TasksServiceImpl::orderHasRoom(double value) {
    const QString text = orderText(value);
    const qsizetype first = text.indexOf(QLatin1Char('.'));
    const qsizetype last = text.lastIndexOf(QLatin1Char('.'));
    const QString integer = first < 0 ? text : text.left(first);
    const QString fraction = last < 0 ? text : text.mid(last + 1);
    return fraction.size() < 5 && integer.size() < 8;
}

QCoro::Task<double> TasksServiceImpl::getOrderForNewTask(bool atTop, QString login) {
    auto read = _db.getOrderForNewTask(atTop, login);
    const double value = co_await std::move(read);
    if (orderHasRoom(value)) co_return atTop ? value - 1 : value + 1;
    auto renumber = _db.reorderAllTasks(login);
    co_await std::move(renumber);
    if (_hooks.allTasksReordered) _hooks.allTasksReordered();
    auto again = _db.getOrderForNewTask(atTop, login);
    const double renumbered = co_await std::move(again);
    co_return atTop ? renumbered - 1 : renumbered + 1;
}

QCoro::Task<> TasksServiceImpl::reorderTasks(QList<TaskElement> elements, QString login) {
    try {
        for (qsizetype position = 0; position < elements.size(); ++position) {
            const TaskElement &e = elements[position];
            if (e.customerEmail != login) continue;
            const QString uid = e.uid;
            const double order = double(position);
            auto job = _db.queue().addOffLoop([uid, order](sqlite::Connection &db) {
                db.execute(QStringLiteral("UPDATE Tasks SET orderNew = ?, orderNewUsn = orderNewUsn + 1, usn = 0, "
                                          "needSendObject = 1 WHERE uid = ?"),
                           {order, uid});
            });
            co_await std::move(job);
        }
    } catch (const std::exception &e) {
        logMethodError("reorderTasks", e);
        throw;
    }
}

namespace {

// A connection of a worker thread for the rewrite of a sort's rows, with the main connection's
// durability.
std::shared_ptr<sqlite::Connection> openPositionsConnection(const QString &file, qsizetype rows) {
    sqlite::OpenOptions options;
    options.create = false;
    auto db = std::make_shared<sqlite::Connection>(file, options);
    db->setBusyTimeout(5000);
    db->query(QStringLiteral("PRAGMA synchronous=FULL"));
    // Room for every page the transaction changes (about 1 kB a task), so that none is written
    // out before the commit and again by it.
    db->query(QStringLiteral("PRAGMA cache_size=-%1").arg(std::clamp<qsizetype>(rows * 2, 2000, 262144)));
    // No memory map: the pages it changes are copied into its cache anyway, and the ones it
    // reads beside them (about every page of the tasks after a long list's sort) would be mapped
    // a second time beside the main connection's map, both counted in the program's resident
    // memory (some 150 MB at 100 000 tasks), through the sync that follows the sort.
    db->exec(QStringLiteral("PRAGMA mmap_size = 0"));
    // The commit appends the changed pages to the log and is done: copying them into the file as
    // well (tens of megabytes after a long list's sort) follows on a pool thread.
    db->query(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    return db;
}

// How a sort's store goes: its caller waits only until the sort is recorded.
struct PositionsStore {
    async::Latch recorded;
    bool ok = false;
    std::exception_ptr failure;
    // Open once the rows hold the order (or their rewrite has failed and stays recorded).
    std::shared_ptr<async::Latch> written = std::make_shared<async::Latch>();
};

// The job of the write queue: while it holds the queue no other write interleaves, and every read
// queued after it sees the rewritten rows. The sort is recorded first (a few milliseconds, on the
// disk when it is answered), then its rows are rewritten and the record removed.
// The queue's own connection is told of the rewrite: what reads no order there (the kept counts)
// passes over its commits instead of counting the table again.
QCoro::Task<> storePositionsOnWorker(QString file, JsonTextArray uids, std::shared_ptr<PositionsStore> store,
                                     sqlite::Connection *queued) {
    auto begun = std::make_shared<task_row_changes::OrderWrite>();
    auto recording = async::onWorkerThread([file, uids = std::move(uids), queued, begun] {
        *begun = task_row_changes::beginOrderWrite(*queued);
        auto db = openPositionsConnection(file, uids.size());
        task_positions::record(*db, uids.text());
        return db;
    });
    std::shared_ptr<sqlite::Connection> db = co_await std::move(recording);
    // The rewrite starts before the caller hears of the record: what it shows meanwhile runs beside it.
    auto writing = async::onWorkerThread([db, queued, begun] {
        try {
            task_positions::writeRecorded(*db);
            task_row_changes::endOrderWrite(*queued, *begun);
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("[TasksService] the sorted order stays recorded, its rows were not "
                                          "rewritten"),
                           errorText(e));
        }
    });
    store->ok = true;
    store->recorded.open();
    co_await std::move(writing);
    QThreadPool::globalInstance()->start([db]() mutable {
        // The rows are written: the connection lets go of the file's mapping and of its cache (a
        // long list's sort read and changed a page for about every task, a second copy of pages the
        // other connections map, held through the sync that follows). The fold below copies the
        // log into the file without them.
        if (!db->releaseMemory())
            logger().warning(QStringLiteral("[TasksService] the sort's connection kept its memory"));
        // Not while the file's page check after a crash runs: the main connection folds it later.
        if (!SqfliteService::foldsHeld()) db->checkpointPassive();
        db.reset();
    });
}

// Runs the job to its end, whoever waits: the caller is let go when the record is made or the job
// fails, the readers of the rows when they are written.
QCoro::Task<> runPositionsStore(QCoro::Task<> job, std::shared_ptr<PositionsStore> store) {
    try {
        co_await std::move(job);
    } catch (...) {
        store->failure = std::current_exception();
    }
    store->recorded.open();
    store->written->open();
}

} // namespace

QCoro::Task<int> TasksServiceImpl::recalculateTasksOrderInDatabase(QList<TaskElement> elements) {
    JsonTextArray uids;
    uids.reserve(elements.size());
    for (const TaskElement &e : elements) uids.append(e.uid);
    auto job = recalculateTasksOrderByUids(std::move(uids));
    co_return co_await std::move(job);
}

QCoro::Task<int> TasksServiceImpl::recalculateTasksOrderByUids(JsonTextArray uids) {
    try {
        const QString file = _db.databaseFile();
        if (uids.isEmpty() || !QFileInfo::exists(file)) {
            // Nothing to show first (an empty sort still writes what an earlier one left recorded),
            // or a file of no other connection: one transaction on the queue's own.
            auto job = _db.queue().addOffLoop(
                    [uids = uids.text()](sqlite::Connection &db) { task_positions::store(db, uids); });
            co_await std::move(job);
            co_return 0;
        }
        auto store = std::make_shared<PositionsStore>();
        _positionsWritten = store->written;
        auto job = _db.queue().add([file, uids = std::move(uids), store](sqlite::Connection &queued) -> QCoro::Task<> {
            return storePositionsOnWorker(file, uids, store, &queued);
        });
        async::detach(runPositionsStore(std::move(job), store), QStringLiteral("storing a sorted order"));
        auto recorded = store->recorded.wait();
        co_await recorded;
        if (store->ok) co_return 0;
        if (store->failure) std::rethrow_exception(store->failure);
        co_return 1;
    } catch (const std::exception &e) {
        logMethodError("recalculateTasksOrderInDatabase", e);
        co_return 1;
    }
}

SortedTasks TasksServiceImpl::sortTasks(const QString &login, QList<TaskElement> flat, SortTaskType type,
                                        const QList<TaskElement> &roots) {
    try {
        QList<TaskElement> mine;
        for (const TaskElement &r : roots)
            if (r.customerEmail == login) mine.push_back(r);
        sortList(flat, type);
        return {flat, sortedTree(mine, type)};
    } catch (const std::exception &e) {
        logMethodError("sortTasks", e);
        return {};
    }
}

std::vector<int> TasksServiceImpl::sortedPreorder(const QString &login, SortTaskType type, const TaskForest &forest) {
    try {
        const auto count = forest.elements.size();
        if (forest.children.size() != count) throw ArgumentError(QStringLiteral("A forest without its children"));
        const auto of = [&](int i) -> const TaskElement & {
            if (i < 0 || size_t(i) >= count || !forest.elements[size_t(i)])
                throw ArgumentError(QStringLiteral("A forest index out of range"));
            return *forest.elements[size_t(i)];
        };
        const ForestKeys keys(forest, type);
        std::vector<int> out;
        out.reserve(count);
        std::vector<char> visited(count, 0);
        // An explicit stack (a deep tree must not run out of the thread's stack): each level is a
        // sorted copy of its siblings and the place reached in it.
        std::vector<std::pair<std::vector<int>, size_t>> stack;
        std::vector<int> roots;
        for (int r : forest.roots)
            if (of(r).customerEmail == login) roots.push_back(r);
        keys.sort(roots);
        stack.emplace_back(std::move(roots), 0);
        while (!stack.empty()) {
            auto &[level, next] = stack.back();
            if (next == level.size()) {
                stack.pop_back();
                continue;
            }
            const int i = level[next++];
            (void)of(i); // checks the index
            if (std::exchange(visited[size_t(i)], 1))
                throw ArgumentError(QStringLiteral("A forest with a task in two places"));
            out.push_back(i);
            std::vector<int> children = forest.children[size_t(i)];
            if (children.empty()) continue;
            for (int c : children) (void)of(c); // checks the index before its key is read
            keys.sort(children);
            stack.emplace_back(std::move(children), 0);
        }
        return out;
    } catch (const std::exception &e) {
        logMethodError("sortTasks", e);
        return {};
    }
}

QCoro::Task<TaskListResult> TasksServiceImpl::loadAndUpdateTasks(QList<TaskElement> elements, QList<TaskElement> others,
                                                                 QList<TaskElement> own, QString login) {
    QStringList uids;
    for (const TaskElement &e : elements) uids << e.uid;
    if (uids.isEmpty()) co_return TaskListResult{elements, own, others};
    auto job = rereadTasks(std::move(uids), std::move(login));
    co_return co_await std::move(job);
}

QCoro::Task<TaskListResult> TasksServiceImpl::rereadTasks(QStringList uids, QString login) {
    if (uids.isEmpty()) co_return TaskListResult{};
    const QString root = filesRoot();
    const QDateTime now = taskListNow();
    // Read on the database thread, after every write queued before it.
    auto reading = _db.read([uids, root, now, login](sqlite::Connection &db) {
        // The discussion of every asked task, read in as few statements as the parameter limit allows.
        QHash<QString, QList<MessageElement>> messages, files;
        for (const QStringList &chunk : sql::chunks(uids, 900)) {
            const QString in = sql::placeholders(chunk.size());
            const auto params = sql::toParams(chunk);
            for (const DbRow &row :
                 db.query(QStringLiteral("SELECT m.*, u.title AS authorName FROM Task_messages m LEFT JOIN "
                                         "Users u ON u.login = m.creatorEmail WHERE m.taskUid IN (%1) "
                                         "ORDER BY m.createdDate")
                                  .arg(in),
                          params)) {
                const DbValue task = row.value(QStringLiteral("taskUid"));
                if (task.isText()) messages[*task.toText()].push_back(MessageElement::fromMap(false, row));
            }
            for (const DbRow &row :
                 db.query(QStringLiteral("SELECT f.*, u.title AS authorName FROM Task_files f LEFT JOIN "
                                         "Users u ON u.login = f.creatorEmail WHERE f.taskUid IN (%1) "
                                         "ORDER BY f.createdDate")
                                  .arg(in),
                          params)) {
                const DbValue task = row.value(QStringLiteral("taskUid"));
                if (!task.isText()) continue;
                const auto path =
                        safe_path::join(root, row.value(QStringLiteral("fileUid")).textOr(), safe_path::Kind::Uid,
                                        row.value(QStringLiteral("fileName")).textOr(), safe_path::Kind::Name);
                const bool exists = path && QFileInfo(*path).isFile();
                files[*task.toText()].push_back(MessageElement::fromMap(true, row, exists, path));
            }
        }

        TaskRowReader reader(db, TaskRowReader::Options{true, true});
        QHash<QString, TaskElement> fresh;
        for (const QStringList &chunk : sql::chunks(uids, 900)) {
            SqlQuery q;
            q.add(taskSelectFrom(false)).add(QStringLiteral("t.uid IN (%1)").arg(sql::placeholders(chunk.size())));
            q.params = sql::toParams(chunk);
            for (TaskElement &e :
                 reader.read(q, login, now, [&](const QString &uid) { return messages.value(uid) + files.value(uid); }))
                fresh.insert(e.uid, std::move(e));
        }
        // The lists are made here too: thousands of elements copied, sorted and freed would
        // hold the loop. They have the shape of a list loaded anew: every task read in the flat
        // list, and the trees, a task under its parent when that was read too (by order at every
        // level), the roots split by owner.
        TaskListResult out;
        out.flat.reserve(fresh.size());
        for (const QString &uid : uids) {
            const auto it = fresh.constFind(uid);
            if (it == fresh.cend()) continue;
            out.flat.push_back(*it);
        }
        fresh = {};
        auto byOrder = [](const TaskElement &a, const TaskElement &b) { return a.orderNew < b.orderNew; };
        std::stable_sort(out.flat.begin(), out.flat.end(), byOrder);
        for (TaskElement &root : sortElements(out.flat))
            (root.customerEmail == login ? out.mine : out.others).push_back(std::move(root));
        return out;
    });
    co_return co_await std::move(reading);
}

QCoro::Task<bool> TasksServiceImpl::updateTaskCollapsed(bool collapsed, QString uid) {
    try {
        auto job = _db.queue().addOffLoop([collapsed, uid](sqlite::Connection &db) {
            db.execute(QStringLiteral("UPDATE Tasks SET collapsed = ?, collapsedUsn = collapsedUsn + 1, usn = 0, "
                                      "needSendObject = 1 WHERE uid = ?"),
                       {collapsed ? 1 : 0, uid});
        });
        co_await std::move(job);
        co_return true;
    } catch (const std::exception &e) {
        logMethodError("updateTaskCollapsed", e);
        co_return false;
    }
}

QCoro::Task<QList<TaskElement>> TasksServiceImpl::tasksOf(QString column, QString value, bool tagList, QString login) {
    SqlQuery q;
    q.add(taskSelectFrom(false));
    if (tagList) q.add(task_conditions::listContains(column, value));
    else q.add(column + QStringLiteral(" = ?"), {value});
    q.add(QStringLiteral(" ORDER BY t.orderNew"));
    const QString root = filesRoot();
    const QDateTime now = taskListNow();
    // Read on the database thread, after every write queued before it.
    auto reading = _db.read([q, tagList, login, root, now](sqlite::Connection &db) {
        TaskRowReader reader(db, TaskRowReader::Options{true, !tagList});
        return reader.read(q, login, now,
                           [&](const QString &taskUid) { return readTaskDiscussion(db, taskUid, root); });
    });
    co_return co_await std::move(reading);
}

QCoro::Task<QList<TaskElement>> TasksServiceImpl::getTasksByMarker(QString markerUid, QString login) {
    auto reading = tasksOf(QStringLiteral("t.markerUid"), markerUid, false, login);
    co_return co_await std::move(reading);
}

QCoro::Task<QList<TaskElement>> TasksServiceImpl::getTasksByTag(QString tagUid, QString login) {
    auto reading = tasksOf(QStringLiteral("t.tagUidsStr"), tagUid, true, login);
    co_return co_await std::move(reading);
}

QCoro::Task<QList<TaskElement>> TasksServiceImpl::getTasksByProject(QString projectUid, QString login) {
    auto reading = tasksOf(QStringLiteral("t.projectUid"), projectUid, false, login);
    co_return co_await std::move(reading);
}

namespace {

// One update over the tasks, in one transaction however many chunks the uids take.
QCoro::Task<> updateTasks(SqfliteService &database, QString set, QStringList uids) {
    auto job = database.queue().addOffLoop([set, uids](sqlite::Connection &db) {
        db.transaction([&] {
            for (const QStringList &chunk : sql::chunks(uids))
                db.execute(QStringLiteral("UPDATE Tasks SET %1 WHERE uid IN (%2)")
                                   .arg(set, sql::placeholders(chunk.size())),
                           sql::toParams(chunk));
        });
    });
    co_await std::move(job);
}

QStringList uidsOf(const QList<TaskElement> &tasks) {
    QStringList out;
    for (const TaskElement &t : tasks) out << t.uid;
    return out;
}

} // namespace

QCoro::Task<QList<TaskElement>> TasksServiceImpl::removeMarkerFromTasks(QString markerUid, QString login) {
    auto reading = tasksOf(QStringLiteral("t.markerUid"), markerUid, false, login);
    QList<TaskElement> tasks = co_await std::move(reading);
    if (tasks.isEmpty()) co_return tasks;
    auto job = updateTasks(_db, QStringLiteral("markerUid = '', userMarkerUid = '', usn = 0, needSendObject = 1"),
                           uidsOf(tasks));
    co_await std::move(job);
    for (TaskElement &t : tasks) {
        t.markerUid = t.userMarkerUid = t.colorName = t.userColorName = QString();
        t.markerOrder = t.userMarkerOrder = 0;
    }
    co_return tasks;
}

QCoro::Task<QList<TaskElement>> TasksServiceImpl::removeProjectFromTasks(QString projectUid, QString login) {
    auto reading = tasksOf(QStringLiteral("t.projectUid"), projectUid, false, login);
    QList<TaskElement> tasks = co_await std::move(reading);
    if (tasks.isEmpty()) co_return tasks;
    auto job = updateTasks(
            _db, QStringLiteral("projectUid = '', projectUidUsn = projectUidUsn + 1, usn = 0, needSendObject = 1"),
            uidsOf(tasks));
    co_await std::move(job);
    for (TaskElement &t : tasks) t.projectUid = QString();
    co_return tasks;
}

QCoro::Task<QList<TaskElement>> TasksServiceImpl::removeTagFromTasks(QString tagUid, QString login) {
    auto reading = tasksOf(QStringLiteral("t.tagUidsStr"), tagUid, true, login);
    QList<TaskElement> tasks = co_await std::move(reading);
    for (TaskElement &t : tasks) t.tags.removeIf([&](const TagByTaskElement &tag) { return tag.tagUid == tagUid; });
    co_return tasks;
}

} // namespace vel
