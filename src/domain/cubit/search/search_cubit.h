#pragma once

// The global search: the field's text, when a search runs (300 ms after the last edit, one at a
// time, stale work dropped by its search id), which result kinds have matches and which one is
// shown. The result lists of cards and columns are held by the list holders below.

#include "core/utils/clock/clock.h"
#include "data/services/search_service/search_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "state/cubit.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace vel {

// The result kinds, in the order the tabs show them.
enum class SearchType { tasks, cards, projects, boards, columns, tags, markers };
inline constexpr SearchType kSearchTypes[] = {SearchType::tasks,  SearchType::cards,   SearchType::projects,
                                              SearchType::boards, SearchType::columns, SearchType::tags,
                                              SearchType::markers};
QString searchTypeName(SearchType type);

struct SearchState {
    bool isLoading = false;
    bool textIsEmpty = false;
    QString searchQuery;
    bool showCompleted = false;
    SearchType selectedType = SearchType::tasks;
    bool hasCards = false;
    bool hasColumns = false;
    bool hasTasks = false;
    bool hasBoards = false;
    bool hasTags = false;
    bool hasMarkers = false;
    bool hasProjects = false;

    bool has(SearchType type) const;
    bool anyResults() const;
    // The kinds with matches, in tab order.
    QList<SearchType> available() const;
    QString toString() const;
    bool operator==(const SearchState &) const = default;
};

class SearchCubit : public state::Cubit<SearchState> {
public:
    static constexpr qint64 kTypingDebounceMs = 300;
    static constexpr qint64 kSyncDebounceMs = 150;

    SearchCubit(std::shared_ptr<UserStorage> users, std::shared_ptr<SearchService> search,
                std::shared_ptr<SyncService> sync, std::shared_ptr<SettingsService> settings);
    ~SearchCubit() override;

    // The field's text (the holder owns it; the field shows it).
    QString text() const { return _text; }
    // Every edit of the field, with its whole text.
    void onChanged(const QString &text);
    void clearSearch();
    void selectType(SearchType type);
    QCoro::Task<> toggleShowCompleted();
    // Set by each new non-empty text; the screen scrolls back to the top and clears it.
    bool queryChanged() const { return _newQuery; }
    void markQueryAsProcessed() { _newQuery = false; }
    // How many searches ran their seven checks (tests and diagnostics).
    int searchesRun() const { return _runs; }

protected:
    void onClosing() override;

private:
    struct Request {
        int id = 0;
        QString source;
        QString query;
    };
    void setText(const QString &text);
    void listenUpdates();
    QCoro::Task<> onSearchChanged(QString text, int id);
    QCoro::Task<> scheduleSearch(QString query, int id, QString source);
    QCoro::Task<> runAllSearches(QString query, int id);
    QCoro::Task<> reloadSearchResults(int id);
    void invalidateSearch(const QString &source, bool emitIdle);
    static QString queryForResults(const QString &text);
    void cancelTimers();
    // The tasks' copies made ready in memory for the search to come (SearchService::prepareTaskSearch).
    void prepareTaskSearch();
    void dropLine(const QString &source, int id) const;
    QString login(const char *emptyError) const;

    QCoro::Task<bool> searchTasks(QString query);
    QCoro::Task<bool> hasCards(QString query);
    QCoro::Task<bool> searchProjects(QString query);
    QCoro::Task<bool> searchBoards(QString query);
    QCoro::Task<bool> hasColumns(QString query);
    QCoro::Task<bool> searchTags(QString query);
    QCoro::Task<bool> searchMarkers(QString query);

    std::shared_ptr<UserStorage> _users;
    std::shared_ptr<SearchService> _search;
    std::shared_ptr<SyncService> _sync;
    std::shared_ptr<SettingsService> _settings;
    QString _text;
    int _searchId = 0;
    std::optional<Request> _pending;
    bool _running = false;
    bool _savingFilter = false;
    bool _newQuery = false;
    int _runs = 0;
    std::shared_ptr<TimerHandle> _typingTimer;
    std::shared_ptr<TimerHandle> _syncTimer;
    state::Subscription _syncSub;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
