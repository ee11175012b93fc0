/*
 * Runs a debounced search over seven categories and publishes, for each, whether it has a match.
 * Typed text travels from onChanged() through a timer and onSearchChanged() to scheduleSearch().
 * Data changes reach the same place through reloadSearchResults(), and the completed filter calls
 * it directly. One loop there takes requests from a single slot and hands them to
 * runAllSearches(), which emits the flags. The counter _searchId ties this together: raising it
 * makes older work stale, and results are emitted only while their id is still current. Coroutines
 * and timers hold a copy of _alive, because they can outlast the cubit.
 */
#include "domain/cubit/search/search_cubit.h"

#include "core/async/async.h"
#include "core/errors/error_text.h"
#include "core/utils/logger/logger.h"

namespace vel {

namespace search_cubit_local {
// The arg() overload that takes several values accepts only strings, so booleans are turned into
// text first.
QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
} // namespace search_cubit_local
using namespace search_cubit_local;

QString searchTypeName(SearchType type) {
    switch (type) {
    case SearchType::tasks: return QStringLiteral("tasks");
    case SearchType::cards: return QStringLiteral("cards");
    case SearchType::projects: return QStringLiteral("projects");
    case SearchType::boards: return QStringLiteral("boards");
    case SearchType::columns: return QStringLiteral("columns");
    case SearchType::tags: return QStringLiteral("tags");
    case SearchType::markers: return QStringLiteral("markers");
    }
    // Reached only for a value outside the enumerators. With no default case, the compiler can
    // warn when a new type is not handled here.
    return {};
}

bool SearchState::has(SearchType type) const {
    switch (type) {
    case SearchType::tasks: return hasTasks;
    case SearchType::cards: return hasCards;
    case SearchType::projects: return hasProjects;
    case SearchType::boards: return hasBoards;
    case SearchType::columns: return hasColumns;
    case SearchType::tags: return hasTags;
    case SearchType::markers: return hasMarkers;
    }
    return false;
}

bool SearchState::anyResults() const { return !available().isEmpty(); }

// The result follows the order of kSearchTypes. That order matters beyond display, because
// runAllSearches() selects the first entry when the selected type has no match.
QList<SearchType> SearchState::available() const {
    QList<SearchType> out;
    for (SearchType t : kSearchTypes)
        if (has(t)) out.push_back(t);
    return out;
}

QString SearchState::toString() const {
    // The first arg() call fills %1 to %9 and the second %10 to %12, so the arguments must keep
    // the order of the numbers in the text.
    return QStringLiteral("SearchState(isLoading: %1, textIsEmpty: %2, searchQuery: %3, showCompleted: %4, "
                          "selectedType: SearchType.%5, hasCards: %6, hasColumns: %7, hasTasks: %8, hasBoards: %9, "
                          "hasTags: %10, hasMarkers: %11, hasProjects: %12)")
            .arg(flag(isLoading), flag(textIsEmpty), searchQuery, flag(showCompleted), searchTypeName(selectedType),
                 flag(hasCards), flag(hasColumns), flag(hasTasks), flag(hasBoards))
            .arg(flag(hasTags), flag(hasMarkers), flag(hasProjects));
}

namespace search_cubit_local {
// A free function because it runs while the base class is being constructed, before the members
// exist. The stored value may be a bool or an integer, where any non-zero number means true.
// Another kind of value, or no settings service, leaves the default of SearchState.
SearchState initialState(SettingsService *settings) {
    SearchState s;
    if (settings) {
        const SettingValue v = settings->getParameter(SettingsArgument::searchShowCompleted);
        if (const auto *b = std::get_if<bool>(&v)) s.showCompleted = *b;
        else if (const auto *n = std::get_if<qint64>(&v)) s.showCompleted = *n != 0;
    }
    return s;
}
} // namespace search_cubit_local
using namespace search_cubit_local;

// The base class is initialised before the members, so settings.get() reads the pointer before it
// is moved into _settings.
SearchCubit::SearchCubit(std::shared_ptr<UserStorage> users, std::shared_ptr<SearchService> search,
                         std::shared_ptr<SyncService> sync, std::shared_ptr<SettingsService> settings)
    : state::Cubit<SearchState>(initialState(settings.get())), _users(std::move(users)), _search(std::move(search)),
      _sync(std::move(sync)), _settings(std::move(settings)) {
    listenUpdates();
    setText(QString());
    prepareTaskSearch();
}

void SearchCubit::prepareTaskSearch() {
    if (!_search) return;
    auto prepare = _search->prepareTaskSearch();
    // Nobody waits for the preparation: the constructor and onChanged() go on while it runs.
    async::detach(std::move(prepare), QStringLiteral("Search prepared"));
}

// Clearing the shared flag tells suspended coroutines and callbacks that this object is gone. They
// must test their own copy before they touch a member.
SearchCubit::~SearchCubit() {
    *_alive = false;
    cancelTimers();
}

// Stores the text exactly as typed and starts no search. Sync reloads and the completed filter
// later search for this stored text.
void SearchCubit::setText(const QString &text) {
    _text = text;
    // The field's listener: every change of the text tells whether it is empty.
    SearchState s = state();
    s.textIsEmpty = _text.isEmpty();
    emit(s);
}

// Trims the query for display, but keeps text made only of spaces: " plan " gives "plan", while
// three spaces stay three spaces.
QString SearchCubit::queryForResults(const QString &text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? text : trimmed;
}

// Stops only searches that have not begun. One already running is made stale by raising _searchId,
// which the callers do themselves.
void SearchCubit::cancelTimers() {
    if (_typingTimer) _typingTimer->cancel();
    if (_syncTimer) _syncTimer->cancel();
    _typingTimer.reset();
    _syncTimer.reset();
}

void SearchCubit::dropLine(const QString &source, int id) const {
    logger().debug(QStringLiteral("[SearchCubit] drop source=%1 searchId=%2 currentSearchId=%3")
                           .arg(source)
                           .arg(id)
                           .arg(_searchId));
}

void SearchCubit::listenUpdates() {
    if (!_sync) return;
    _syncSub = _sync->listenSyncEvents([this, alive = _alive](const SyncEvents &event) {
        if (!*alive || isClosed()) return;
        const auto *changed = std::get_if<DataChangedEvent>(&event);
        if (!changed) return;
        static const EntityType kSearched[] = {EntityType::tasks, EntityType::boards,  EntityType::cards,
                                               EntityType::tags,  EntityType::markers, EntityType::projects};
        bool relevant = false;
        for (EntityType t : kSearched) relevant = relevant || changed->contains(t);
        // Blank text has no results to refresh, so the change is ignored before a timer is set.
        if (!relevant || _text.trimmed().isEmpty()) return;
        // Each relevant change restarts the wait, so a burst of sync events ends in one reload,
        // kSyncDebounceMs after the last of them.
        if (_syncTimer) _syncTimer->cancel();
        _syncTimer = TimerSource::instance().singleShot(kSyncDebounceMs, [this, alive] {
            if (!*alive || isClosed()) return;
            // A typed search still waiting can be dropped, because the reload uses the current
            // _text, which already holds what was typed.
            if (_typingTimer) _typingTimer->cancel();
            const int id = ++_searchId;
            SearchState s = state();
            s.isLoading = true;
            emit(s);
            logger().debug(QStringLiteral("[SearchCubit] schedule source=sync searchId=%1 running=%2 pending=%3")
                                   .arg(id)
                                   .arg(flag(_running), flag(_pending.has_value())));
            auto reload = reloadSearchResults(id);
            async::detach(std::move(reload), QStringLiteral("Search reload"));
        });
    });
}

void SearchCubit::onChanged(const QString &text) {
    if (isClosed()) return;
    // Skips a second emit when the field's listener has already stored the same text.
    if (text != _text) setText(text);
    try {
        if (text.isEmpty()) {
            // Emptied text ends here: timers and the waiting request are dropped, a running search
            // becomes stale and the loading mark is cleared. The match flags keep their values.
            invalidateSearch(QStringLiteral("manual-empty"), true);
            return;
        }
        _newQuery = true;
        // Ready since the search opened, unless the file changed since then.
        prepareTaskSearch();
        SearchState s = state();
        s.isLoading = true;
        s.searchQuery = queryForResults(text);
        // Cleared at once, so matches of the former text are not shown for the new one during the
        // typing delay.
        s.hasCards = s.hasColumns = s.hasTasks = s.hasBoards = s.hasTags = s.hasMarkers = s.hasProjects = false;
        emit(s);
        cancelTimers();
        // The id is raised at the keystroke, not when the timer fires. If search 7 is running,
        // this makes 8 current, and the results of 7 are discarded even though 8 has not started.
        const int id = ++_searchId;
        logger().debug(QStringLiteral("[SearchCubit] schedule source=manual searchId=%1 running=%2 pending=%3")
                               .arg(id)
                               .arg(flag(_running), flag(_pending.has_value())));
        _typingTimer = TimerSource::instance().singleShot(kTypingDebounceMs, [this, alive = _alive, text, id] {
            if (!*alive) return;
            // These checks read members, so they may only come after the test of the alive flag.
            if (isClosed() || id != _searchId) return dropLine(QStringLiteral("manual"), id);
            auto run = onSearchChanged(text, id);
            async::detach(std::move(run), QStringLiteral("Search"));
        });
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method onChanged() [SearchCubit]"), errorText(e));
    }
}

// The text is taken by value because the coroutine is detached and may outlive the caller's
// string.
QCoro::Task<> SearchCubit::onSearchChanged(QString text, int id) {
    if (isClosed() || id != _searchId) {
        dropLine(QStringLiteral("manual"), id);
        co_return;
    }
    try {
        auto job = scheduleSearch(text, id, QStringLiteral("manual"));
        co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method _onSearchChanged() [SearchCubit]"), errorText(e));
    }
}

// Keeps at most one search loop running and one request waiting, where the newest wins. If 4 and
// then 5 arrive while 3 runs, 5 replaces 4 in the slot and runs next. A caller that finds the loop
// busy gets control back at once, before its search has run.
QCoro::Task<> SearchCubit::scheduleSearch(QString query, int id, QString source) {
    if (isClosed() || id != _searchId) {
        dropLine(source, id);
        co_return;
    }
    _pending = Request{id, source, query};
    logger().debug(QStringLiteral("[SearchCubit] queue source=%1 searchId=%2 running=%3 pending=true")
                           .arg(source)
                           .arg(id)
                           .arg(flag(_running)));
    if (_running) co_return; // the running loop takes the request
    _running = true;
    const std::shared_ptr<bool> alive = _alive;
    std::optional<int> lastId;
    QString lastQuery;
    try {
        while (*alive && _pending) {
            const Request r = *_pending;
            // The slot is emptied before the search starts, so a request arriving during the wait
            // lands in it and keeps the loop going.
            _pending.reset();
            // A keystroke raises _searchId without emptying the slot, so a waiting request may be
            // out of date by the time it is taken.
            if (r.id != _searchId) {
                dropLine(r.source, r.id);
                continue;
            }
            lastId = r.id;
            lastQuery = queryForResults(r.query);
            logger().debug(QStringLiteral("[SearchCubit] start source=%1 searchId=%2 running=true pending=false")
                                   .arg(r.source)
                                   .arg(r.id));
            try {
                auto all = runAllSearches(r.query, r.id);
                co_await std::move(all);
            } catch (const std::exception &e) {
                // One failed request is logged and the loop goes on; otherwise a newer request in
                // the slot would be lost.
                logger().error(QStringLiteral("Error processing search request [SearchCubit]"), errorText(e));
            }
            // The cubit may have been destroyed during the wait. The local alive copy lives in the
            // coroutine, so it can still be read when the members cannot.
            if (!*alive) co_return;
            logger().debug(QStringLiteral("[SearchCubit] complete source=%1 searchId=%2 currentSearchId=%3")
                                   .arg(r.source)
                                   .arg(r.id)
                                   .arg(_searchId));
        }
    } catch (...) {
        // Without this reset, later requests would queue behind a loop that no longer exists.
        if (*alive) _running = false;
        throw;
    }
    if (!*alive) co_return;
    _running = false;
    // Also ends the loading state when runAllSearches() threw before its own emit. If a newer id
    // is already waiting on its timer, nothing is emitted and loading stays on for that search.
    if (!isClosed() && lastId && *lastId == _searchId) {
        SearchState s = state();
        s.isLoading = false;
        s.searchQuery = lastQuery;
        emit(s);
    }
}

QCoro::Task<> SearchCubit::runAllSearches(QString query, int id) {
    const std::shared_ptr<bool> alive = _alive;
    ++_runs;
    // The seven checks start together; each answers false on any failure.
    auto cards = hasCards(query);
    auto tasks = searchTasks(query);
    auto boards = searchBoards(query);
    auto columns = hasColumns(query);
    auto tags = searchTags(query);
    auto markers = searchMarkers(query);
    auto projects = searchProjects(query);
    // QCoro tasks start when they are created, so awaiting them one after another only collects
    // the answers and does not run the checks in sequence.
    const bool hasCardsR = co_await std::move(cards);
    const bool hasTasksR = co_await std::move(tasks);
    const bool hasBoardsR = co_await std::move(boards);
    const bool hasColumnsR = co_await std::move(columns);
    const bool hasTagsR = co_await std::move(tags);
    const bool hasMarkersR = co_await std::move(markers);
    const bool hasProjectsR = co_await std::move(projects);
    // The answers of an outdated search are dropped as a whole, before any state is changed.
    if (!*alive || isClosed() || id != _searchId) co_return;
    SearchState s = state();
    s.isLoading = false;
    s.hasCards = hasCardsR;
    s.hasTasks = hasTasksR;
    s.hasBoards = hasBoardsR;
    s.hasColumns = hasColumnsR;
    s.hasTags = hasTagsR;
    s.hasMarkers = hasMarkersR;
    s.hasProjects = hasProjectsR;
    const QList<SearchType> available = s.available();
    logger().debug(QStringLiteral("[SearchCubit] results searchId=%1 categories=%2").arg(id).arg(available.size()));
    // The user's selection stays while it has matches. With boards selected and matches only in
    // tags, the selection moves to tags; with no match at all it falls back to tasks.
    if (!available.contains(s.selectedType))
        s.selectedType = available.isEmpty() ? SearchType::tasks : available.first();
    emit(s);
}

QCoro::Task<> SearchCubit::reloadSearchResults(int id) {
    if (_text.isEmpty()) co_return;
    try {
        if (isClosed() || id != _searchId) {
            dropLine(QStringLiteral("sync"), id);
            co_return;
        }
        // Reads the text now rather than when the data changed, so the reload covers the latest
        // input.
        auto job = scheduleSearch(_text, id, QStringLiteral("sync"));
        co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error reloading search results [SearchCubit]"), errorText(e));
    }
}

// Makes all earlier work stale without stopping the loop, which finishes by itself and then emits
// nothing because its id is old. That is why emitIdle exists: somebody has to clear isLoading. The
// completed filter passes false, since it emits its own states.
void SearchCubit::invalidateSearch(const QString &source, bool emitIdle) {
    cancelTimers();
    ++_searchId;
    _pending.reset();
    logger().debug(QStringLiteral("[SearchCubit] invalidate source=%1 searchId=%2 running=%3 pending=false")
                           .arg(source)
                           .arg(_searchId)
                           .arg(flag(_running)));
    if (emitIdle && !isClosed()) {
        SearchState s = state();
        s.isLoading = false;
        emit(s);
    }
}

void SearchCubit::clearSearch() {
    if (isClosed()) return;
    setText(QString());
    invalidateSearch(QStringLiteral("clear"), true);
}

// Needs no new search, because one run fills the flags of all types.
void SearchCubit::selectType(SearchType type) {
    if (isClosed() || state().selectedType == type) return;
    SearchState s = state();
    s.selectedType = type;
    emit(s);
}

QCoro::Task<> SearchCubit::toggleShowCompleted() {
    // A second toggle during the save is ignored, so two writes of the setting cannot overlap
    // here.
    if (_savingFilter || isClosed()) co_return;
    _savingFilter = true;
    const bool value = !state().showCompleted;
    const std::shared_ptr<bool> alive = _alive;
    logger().debug(QStringLiteral("[SearchCubit] completed filter save start showCompleted=%1").arg(flag(value)));
    try {
        if (_settings) {
            auto save = _settings->updateParameter(SettingsArgument::searchShowCompleted, value, false);
            co_await std::move(save);
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[SearchCubit] completed filter failed type=") +
                       QString::fromLatin1(typeid(e).name()));
        if (*alive) _savingFilter = false;
        // The state has not changed yet, so after a failed save the shown filter is still the old
        // one.
        co_return;
    }
    if (!*alive) co_return;
    _savingFilter = false;
    if (isClosed()) co_return;
    // Must come before the new search: a search started with the old filter would otherwise still
    // count as current and could publish its task result.
    invalidateSearch(QStringLiteral("completed-filter"), false);
    SearchState s = state();
    s.showCompleted = value;
    // Only the task check depends on the filter, so the other flags stay valid and visible during
    // the new search.
    s.hasTasks = false;
    emit(s);
    if (_text.trimmed().isEmpty()) co_return;
    s = state();
    s.isLoading = true;
    emit(s);
    // Uses the id just raised by invalidateSearch(). No typing delay is needed for a single press.
    auto job = scheduleSearch(_text, _searchId, QStringLiteral("completed-filter"));
    co_await std::move(job);
    if (!*alive) co_return;
    logger().debug(QStringLiteral("[SearchCubit] completed filter search complete showCompleted=%1").arg(flag(value)));
}

void SearchCubit::onClosing() {
    if (_search) _search->endTaskSearch();
    // Raising the id keeps a search that is still running from publishing after the close.
    ++_searchId;
    _pending.reset();
    cancelTimers();
    _syncSub = {};
}

// Returns the stored login unchanged, or an empty string when it is missing or blank. A null
// emptyError keeps the log quiet: the card and column checks pass null, so a run without a login
// logs five errors, not seven.
QString SearchCubit::login(const char *emptyError) const {
    const QString l = _users ? _users->readUserLogin().value_or(QString()) : QString();
    if (l.trimmed().isEmpty() && emptyError) logger().error(QString::fromLatin1(emptyError));
    return l.trimmed().isEmpty() ? QString() : l;
}

namespace search_cubit_local {
// Runs one check; a failure is logged with its text and answers false.
template <class Fn>
QCoro::Task<bool> guarded(const char *failure, Fn check) {
    try {
        // The check is called inside the try block, so an exception on starting it is handled like
        // one raised while waiting.
        auto job = check();
        co_return co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QString::fromLatin1(failure), errorText(e));
        co_return false;
    }
}
} // namespace search_cubit_local
using namespace search_cubit_local;

// Everything that needs the cubit is read before the first suspension: login, filter and service.
// After that the check works on its own copies, so it can finish even if the cubit is destroyed.
QCoro::Task<bool> SearchCubit::searchTasks(QString query) {
    const QString l = login("User login is empty in _loadSearchTasks");
    if (l.isEmpty() || !_search) co_return false;
    const bool hide = !state().showCompleted;
    auto search = _search;
    auto job = guarded("Error with method _searchTasks() [SearchCubit]",
                       [search, hide, q = query.trimmed(), l] { return search->searchTasks(hide, q, l); });
    co_return co_await std::move(job);
}

QCoro::Task<bool> SearchCubit::hasCards(QString query) {
    if (login(nullptr).isEmpty() || !_search) co_return false;
    // The copied pointer keeps the service alive until the check is done.
    auto search = _search;
    auto job = guarded("Error checking cards [SearchCubit]",
                       [search, q = query.trimmed()] { return search->hasCards(q); });
    co_return co_await std::move(job);
}

QCoro::Task<bool> SearchCubit::searchProjects(QString query) {
    // Here the login only decides whether to search at all; unlike in the task check, it is not
    // passed on.
    if (login("User login is empty in _searchProjects").isEmpty() || !_search) co_return false;
    auto search = _search;
    auto job = guarded("Error with method _searchProjects() [SearchCubit]",
                       [search, q = query.trimmed()] { return search->searchProjects(q); });
    co_return co_await std::move(job);
}

QCoro::Task<bool> SearchCubit::searchBoards(QString query) {
    if (login("User login is empty in _searchBoards").isEmpty() || !_search) co_return false;
    auto search = _search;
    auto job = guarded("Error with method _searchBoards() [SearchCubit]",
                       [search, q = query.trimmed()] { return search->searchBoards(q); });
    co_return co_await std::move(job);
}

QCoro::Task<bool> SearchCubit::hasColumns(QString query) {
    if (login(nullptr).isEmpty() || !_search) co_return false;
    auto search = _search;
    auto job = guarded("Error checking columns [SearchCubit]",
                       [search, q = query.trimmed()] { return search->hasColumns(q); });
    co_return co_await std::move(job);
}

QCoro::Task<bool> SearchCubit::searchTags(QString query) {
    if (login("User login is empty in _searchTags").isEmpty() || !_search) co_return false;
    auto search = _search;
    auto job = guarded("Error with method _searchTags() [SearchCubit]",
                       [search, q = query.trimmed()] { return search->searchTags(q); });
    co_return co_await std::move(job);
}

QCoro::Task<bool> SearchCubit::searchMarkers(QString query) {
    if (login("User login is empty in _searchMarkers").isEmpty() || !_search) co_return false;
    auto search = _search;
    // The query is trimmed only here, at the service call; the request in the loop carries it as
    // typed.
    auto job = guarded("Error with method _searchMarkers() [SearchCubit]",
                       [search, q = query.trimmed()] { return search->searchMarkers(q); });
    co_return co_await std::move(job);
}

} // namespace vel
