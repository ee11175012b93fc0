/*
 * Recomputes the statistics state in one loop at a time. The listeners, the constructor and
 * changePeriod all go through requestProductivity, which raises a generation, sets a pending flag
 * and starts the loop only when none is running. The loop publishes a result only if the
 * generation and the working-hours text are still those the pass began with; otherwise the pending
 * flag brings another pass. Callers wait on a shared latch, which opens when the loop ends or the
 * cubit is destroyed.
 */
#include "domain/cubit/statistics/statistic_cubit.h"

#include "core/async/async.h"
#include "core/async/shared_task.h"
#include "core/errors/error_text.h"
#include "core/utils/logger/logger.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/statistic_service/statistic_service.h"
#include "data/services/sync_service/sync_service.h"
#include "domain/stream/event_buses.h"

namespace vel {

QString statisticPeriodName(StatisticPeriod period) {
    return period == StatisticPeriod::week ? QStringLiteral("week") : QStringLiteral("month");
}

QString StatisticState::toString() const {
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("StatisticState(selectedPeriod: %1, isLoading: %2, completedByMe: %3, createdByMe: %4, "
                          "completedAssignedByMe: %5, completedAssignedToMe: %6, chartPoints: %7, "
                          "createChartPoints: %8, weekHeatmapData: %9 hours)")
            .arg(statisticPeriodName(selectedPeriod), flag(isLoading))
            .arg(completedByMe)
            .arg(createdByMe)
            .arg(completedAssignedByMe)
            .arg(completedAssignedToMe)
            .arg(chartPoints.size())
            .arg(createChartPoints.size())
            .arg(weekHeatmapData.hours.size());
}

StatisticCubit::StatisticCubit(SettingsService &settings, StatisticService &statistics, SyncService *sync)
    : state::Cubit<StatisticState>(StatisticState{}), _settings(settings), _statistics(statistics) {
    _workTimeSignature = readWorkTimeSignature();
    request(QStringLiteral("initial"));
    if (sync)
        _syncSub = sync->listenSyncEvents([this, alive = _alive](const SyncEvents &e) {
            if (!*alive || isClosed()) return;
            if (std::holds_alternative<SyncFinishedEvent>(e)) {
                refreshChangedWorkTime();
                return;
            }
            const auto *c = std::get_if<DataChangedEvent>(&e);
            if (!c) return;
            // Task changes always ask for new figures. Main data matters only when it carried new
            // working hours, so there the stored text is compared first.
            if (c->contains(EntityType::tasks) || !c->taskUids.isEmpty() || !c->deletedTaskUids.isEmpty())
                request(QStringLiteral("sync"));
            else if (c->contains(EntityType::mainData)) refreshChangedWorkTime();
        });
    _tasksSub = TasksEventBus::instance().listen([this, alive = _alive](const TasksEventBus::EventPtr &e) {
        if (!*alive || !e || isClosed()) return;
        const AppEvent *ev = e.get();
        if (const auto *p = dynamic_cast<const TaskPropertiesUpdatedEvent *>(ev)) {
            // The lists' re-announcement after a sync: the sync event itself asks.
            if (!p->isFromSync) request(QStringLiteral("tasks"));
            return;
        }
        if (dynamic_cast<const MultipleTasksByUidUpdatedEvent *>(ev) ||
            dynamic_cast<const TaskListUpdatedEvent *>(ev) || dynamic_cast<const TaskCreatedEvent *>(ev) ||
            dynamic_cast<const DeletedTaskUpdateEvent *>(ev))
            request(QStringLiteral("tasks"));
    });
}

StatisticCubit::~StatisticCubit() {
    *_alive = false;
    // Releases callers still waiting in requestProductivity. They touch no member after the wait,
    // so they can resume even now.
    if (_refreshCompleter) _refreshCompleter->open();
}

// A value that is not text and a failed read both give nullopt. Two failed reads compare equal, so
// a setting that stays unreadable does not ask for pass after pass.
std::optional<QString> StatisticCubit::readWorkTimeSignature() {
    try {
        const SettingValue v = _settings.getParameter(SettingsArgument::calWorkTime);
        if (const auto *text = std::get_if<QString>(&v)) return *text;
        return std::nullopt;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error reading work time [StatisticCubit]"), errorText(e));
        return std::nullopt;
    }
}

void StatisticCubit::request(const QString &source) {
    auto job = requestProductivity(source);
    async::detach(std::move(job), QStringLiteral("Statistics refresh"));
}

void StatisticCubit::refreshChangedWorkTime() {
    if (readWorkTimeSignature() != _workTimeSignature) request(QStringLiteral("work-time"));
}

QCoro::Task<> StatisticCubit::requestProductivity(QString source) {
    if (isClosed()) co_return;
    // A pass already running under the old number is overtaken from here. Three requests during
    // one pass raise the number by three but set one flag, so one more pass follows.
    ++_requestGeneration;
    _refreshPending = true;
    _refreshSource = source;
    _workTimeSignature = readWorkTimeSignature();
    std::shared_ptr<async::Latch> done = _refreshCompleter;
    if (!done) {
        done = std::make_shared<async::Latch>();
        // Stored before the loop is called, because the coroutine runs at once up to its first
        // real wait: a request made from its emit must find the latch, and a loop that ends
        // straight away must be able to clear it.
        _refreshCompleter = done;
        auto loop = refreshProductivity(done);
        async::detach(std::move(loop), QStringLiteral("Statistics refresh loop"));
    }
    if (done->isOpen()) co_return;
    auto waiting = done->wait();
    co_await waiting;
}

// The latch comes by value and the alive flag is copied, so both can still be used when the cubit
// is destroyed during a query.
QCoro::Task<> StatisticCubit::refreshProductivity(std::shared_ptr<async::Latch> done) {
    const std::shared_ptr<bool> alive = _alive;
    bool first = true;
    // Each step after an await checks that the holder still lives and is open.
    auto current = [this, &alive](quint64 generation, const std::optional<QString> &signature) {
        return *alive && !isClosed() && _requestGeneration == generation && readWorkTimeSignature() == signature;
    };
    try {
        while (*alive && !isClosed() && _refreshPending) {
            // Cleared before the queries, so a request that arrives while they run sets it again
            // and is not lost.
            _refreshPending = false;
            const quint64 generation = _requestGeneration;
            const StatisticPeriod period = state().selectedPeriod;
            const std::optional<QString> signature = readWorkTimeSignature();
            _workTimeSignature = signature;
            ++_passes;
            logger().debug(QStringLiteral("[StatisticCubit] %1 source=%2 period=%3")
                                   .arg(first ? QStringLiteral("start") : QStringLiteral("repeat"), _refreshSource,
                                        statisticPeriodName(period)));
            first = false;
            {
                // Copies the current state, so the old figures stay visible while the new ones are
                // computed.
                StatisticState loading = state();
                loading.isLoading = true;
                emit(loading);
            }
            try {
                // All queries start at once and are awaited together.
                auto created = _statistics.getCreatedByMeCount(period);
                auto mine = _statistics.getCompletedByMeCount(period);
                auto byMe = _statistics.getAssignedByMeCompletedCount(period);
                auto toMe = _statistics.getAssignedToMeCompletedCount(period);
                auto completion = _statistics.getCompletionChartData(period);
                auto creation = _statistics.getCreateChartData(period);
                std::optional<QCoro::Task<StatisticWeekHeatmapData>> heat;
                if (period == StatisticPeriod::week) heat.emplace(_statistics.getWeekHeatmapData());
                StatisticState next;
                next.createdByMe = co_await std::move(created);
                next.completedByMe = co_await std::move(mine);
                next.completedAssignedByMe = co_await std::move(byMe);
                next.completedAssignedToMe = co_await std::move(toMe);
                next.chartPoints = co_await std::move(completion);
                next.createChartPoints = co_await std::move(creation);
                if (heat) next.weekHeatmapData = co_await std::move(*heat);
                // The destructor has already opened the latch, so leaving here strands no waiter.
                if (!*alive) co_return;
                if (current(generation, signature)) {
                    next.isLoading = false;
                    // next began as a default state, whose period is the week; without this line a
                    // month's result would switch the selection back.
                    next.selectedPeriod = state().selectedPeriod;
                    emit(next);
                }
            } catch (const std::exception &e) {
                if (!*alive) co_return;
                logger().error(QStringLiteral("Error refreshing productivity [StatisticCubit]"), errorText(e));
                // On failure the last good figures stay. An overtaken pass leaves isLoading on,
                // since the pass that follows will settle it.
                if (current(generation, signature)) {
                    StatisticState kept = state();
                    kept.isLoading = false;
                    emit(kept);
                }
            }
            if (!*alive || isClosed()) break;
            // The working hours changed during the pass: compute again with the new ones.
            if (readWorkTimeSignature() != signature) {
                _refreshPending = true;
                _refreshSource = QStringLiteral("work-time");
            }
        }
    } catch (...) {
        // Cleared before the latch opens, so a request made by whatever the opening wakes starts a
        // new loop instead of joining this finished one.
        if (*alive) _refreshCompleter.reset();
        done->open();
        throw;
    }
    if (*alive) _refreshCompleter.reset();
    done->open();
}

// The new selection is published before the request, because the loop reads the period from the
// state. The task ends with the whole loop, which may take several passes.
QCoro::Task<> StatisticCubit::changePeriod(StatisticPeriod period) {
    if (isClosed() || period == state().selectedPeriod) co_return;
    StatisticState next = state();
    next.selectedPeriod = period;
    next.isLoading = true;
    emit(next);
    auto job = requestProductivity(QStringLiteral("period"));
    co_await std::move(job);
}

// The raised generation keeps a running pass from publishing, and the cleared flag lets its loop
// end after it.
void StatisticCubit::onClosing() {
    ++_requestGeneration;
    _refreshPending = false;
    _syncSub = {};
    _tasksSub = {};
}

} // namespace vel
