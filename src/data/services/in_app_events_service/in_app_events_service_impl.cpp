#include "data/services/in_app_events_service/in_app_events_service_impl.h"

#include "core/async/abandoned.h"
#include "core/errors/errors.h"

namespace vel {

InAppEventsServiceImpl::InAppEventsServiceImpl(std::shared_ptr<PreferencesStore> prefs) : _prefs(std::move(prefs)) {}

QCoro::Task<> InAppEventsServiceImpl::initialize() {
    if (!_running.isValid()) _running = async::SharedTask<bool>::start(run());
    const async::SharedTask<bool> memo = _running;
    std::exception_ptr failure;
    try {
        auto waiting = memo.result();
        co_await std::move(waiting);
    } catch (...) {
        failure = std::current_exception();
    }
    // The run is forgotten once it has ended, however it ended: a later call starts anew.
    if (_running == memo) _running = {};
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<bool> InAppEventsServiceImpl::run() {
    auto reload = _prefs->reload();
    co_await std::move(reload);
    const qint64 version = _prefs->getInt(versionKey).value_or(0);
    if (version < 0) throw StateError(QStringLiteral("Invalid in-app events version"));
    if (version > 0) co_return true;
    std::exception_ptr failure;
    bool stored = false;
    try {
        auto write = _prefs->setInt(versionKey, 1);
        stored = co_await std::move(write);
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The store's view goes back to what its file holds before the failure passes on.
        try {
            auto again = _prefs->reload();
            co_await std::move(again);
        } catch (...) {}
        std::rethrow_exception(failure);
    }
    if (!stored) throw StateError(QStringLiteral("In-app events version save rejected"));
    co_return true;
}

} // namespace vel
