/*
 * Runs a loader function in a cycle and publishes its result as a list state. load() and onSync()
 * raise a generation number, and a result is published only if the number it started with is still
 * current. A request made while a cycle runs sets a flag that the cycle's loop picks up, so two
 * loaders of one holder never run side by side. The callbacks and the code after a wait check a
 * shared alive flag first, since the holder may be gone by then.
 */
#pragma once

// The result lists of the card and column kinds of the global search: one holder per query,
// loaded at once, reloaded 150 ms after a sync that touches kanban data; a list that a newer
// request overtook is never shown.

#include "core/async/async.h"
#include "core/errors/error_text.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "data/services/search_service/search_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "state/cubit.h"

#include <functional>
#include <memory>

namespace vel {

template <class T>
struct SearchListState {
    QList<T> items;
    bool isLoading = false;
    // Every emission is a new state: the serial keeps two equal lists apart.
    quint64 serial = 0;
    // Compares the serial alone, so T needs no comparison of its own and long lists cost nothing
    // here.
    bool operator==(const SearchListState &o) const { return serial == o.serial; }
};

template <class T>
class SearchListCubit : public state::Cubit<SearchListState<T>> {
public:
    using Loader = std::function<QCoro::Task<QList<T>>()>;
    static constexpr qint64 kSyncDebounceMs = 150;

    SearchListCubit(Loader loader, std::shared_ptr<SyncService> sync)
        : state::Cubit<SearchListState<T>>(SearchListState<T>{}), _loader(std::move(loader)), _sync(std::move(sync)) {
        if (_sync)
            _syncSub = _sync->listenSyncEvents([this, alive = _alive](const SyncEvents &e) {
                if (*alive) onSync(e);
            });
    }
    ~SearchListCubit() override {
        *_alive = false;
        if (_syncTimer) _syncTimer->cancel();
    }

    QCoro::Task<> load() {
        if (_closed) co_return;
        // A pending sync timer is dropped because this load already covers it.
        if (_syncTimer) _syncTimer->cancel();
        _syncTimer.reset();
        ++_generation;
        _reloadRequested = true;
        if (_running) co_return; // the running cycle sees the flag
        _running = true;
        const std::shared_ptr<bool> alive = _alive;
        publish(this->state().items, true);
        // Stops when a sync timer is pending, since that timer's load() starts a fresh cycle. For
        // example, a load at generation 1 is overtaken by a sync that raises it to 2; its result
        // is dropped, and the timer's load() runs at 3.
        while (_reloadRequested && !_syncTimer && !_closed) {
            _reloadRequested = false;
            const quint64 generation = _generation;
            ++_loads;
            try {
                auto loading = _loader();
                QList<T> items = co_await std::move(loading);
                if (!*alive) co_return;
                // Still marked as loading, because another pass may follow; the flag is cleared
                // after the loop.
                if (!_closed && generation == _generation) publish(items, true);
            } catch (const std::exception &e) {
                if (!*alive) co_return;
                // A failed load leaves the previous items in place.
                logger().error(QStringLiteral("Ошибка загрузки списка поиска [SearchListCubit]"), errorText(e));
            }
        }
        _running = false;
        // With a timer pending, the loading flag stays on until the coming reload clears it.
        if (!_closed && !_syncTimer) publish(this->state().items, false);
    }
    int loads() const { return _loads; }

protected:
    void onClosing() override {
        _closed = true;
        ++_generation;
        _reloadRequested = false;
        if (_syncTimer) _syncTimer->cancel();
        _syncTimer.reset();
        _syncSub = {};
    }

private:
    void publish(QList<T> items, bool loading) {
        SearchListState<T> s;
        s.items = std::move(items);
        s.isLoading = loading;
        s.serial = ++_serial;
        this->emit(std::move(s));
    }
    void onSync(const SyncEvents &e) {
        if (_closed) return;
        const auto *c = std::get_if<DataChangedEvent>(&e);
        if (!c) return;
        if (!c->contains(EntityType::cards) && !c->contains(EntityType::boards) && !c->contains(EntityType::users) &&
            c->cardUids.isEmpty() && c->deletedCardUids.isEmpty())
            return;
        // Raised here and not when the timer fires, so a load already under way can't publish data
        // from before the sync.
        ++_generation;
        // Each matching event restarts the wait: events at 0 and 100 ms give one reload at 250 ms.
        if (_syncTimer) _syncTimer->cancel();
        _syncTimer = TimerSource::instance().singleShot(kSyncDebounceMs, [this, alive = _alive] {
            if (!*alive) return;
            _syncTimer.reset();
            auto again = load();
            async::detach(std::move(again), QStringLiteral("Search list reload"));
        });
    }

    Loader _loader;
    std::shared_ptr<SyncService> _sync;
    state::Subscription _syncSub;
    std::shared_ptr<TimerHandle> _syncTimer;
    bool _running = false;
    bool _reloadRequested = false;
    bool _closed = false;
    quint64 _generation = 0;
    quint64 _serial = 0;
    int _loads = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The cards that match a query, newest first.
class SearchCardsCubit : public SearchListCubit<CardElement> {
public:
    SearchCardsCubit(QString query, std::shared_ptr<SearchService> search, std::shared_ptr<SyncService> sync,
                     std::shared_ptr<UserStorage> users);
};

// The board columns that match a query, in the search's order.
class SearchColumnsCubit : public SearchListCubit<SearchStage> {
public:
    SearchColumnsCubit(QString query, std::shared_ptr<SearchService> search, std::shared_ptr<SyncService> sync,
                       std::shared_ptr<UserStorage> users);
};

} // namespace vel
