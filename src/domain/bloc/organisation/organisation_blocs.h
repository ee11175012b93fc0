#pragma once

// The app-wide state of the user's projects, tags and colour markers: the trees the overview
// and the pickers show, their changes, collapsing (a toggle shows at once; writes are folded so
// that at most one runs per item and the last value wins) and drag-and-drop reordering (the new
// order shows at once; a failed write restores what the database holds).

#include "data/services/markers_service/markers_service.h"
#include "data/services/projects_service/projects_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/tags_service/tags_service.h"
#include "data/services/tasks_service/tasks_service.h"
#include "data/services/user_service/user_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/stream/event_bus.h"
#include "state/bloc.h"

#include <QHash>
#include <algorithm>
#include <QMap>
#include <QSet>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace vel {

// Element-wise list equality (QList's own operator== cannot see through the recursive trees).
template <class T>
bool sameList(const QList<T> &a, const QList<T> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// A drop's new order shows before it is stored; a load that read the file meanwhile may hold the
// old order. Such a load keeps what it read and is run again once no drop's write runs.
class DropWrites {
    struct Counts {
        int running = 0;
        quint64 shown = 0;
        bool heldBack = false;
        std::function<void()> reload;
        std::vector<std::function<void()>> waiters; // reads of others held back
    };

public:
    // reload runs the holder's load again; it is never called once this goes.
    explicit DropWrites(std::function<void()> reload);
    ~DropWrites();
    DropWrites(const DropWrites &) = delete;
    DropWrites &operator=(const DropWrites &) = delete;

    // One drop, from its shown order to the end of its write.
    class Write {
    public:
        explicit Write(std::shared_ptr<Counts> counts);
        Write(Write &&o) noexcept : _counts(std::move(o._counts)) {}
        Write(const Write &) = delete;
        Write &operator=(const Write &) = delete;
        Write &operator=(Write &&) = delete;
        ~Write() { end(); }
        void end();

    private:
        std::shared_ptr<Counts> _counts;
    };
    // Taken at once after a drop's order was emitted; the write ends with the value or its end().
    [[nodiscard]] Write shown() { return Write(_counts); }
    // Taken by a load before its first read.
    quint64 mark() const { return _counts->shown; }
    // Whether a load begun at mark may show what it read; when not, it is run again (at once
    // when no drop's write runs, else once the last one has ended).
    bool mayShow(quint64 mark);
    // The same for a read made elsewhere of what this holder shows: `again` runs instead of the
    // holder's own load.
    bool mayShow(quint64 mark, std::function<void()> again);

private:
    std::shared_ptr<Counts> _counts = std::make_shared<Counts>();
};

// ---- projects -----------------------------------------------------------------------------

enum class ProjectBlocType { normal, projectPicker };

struct InitialProjectState {
    bool operator==(const InitialProjectState &) const = default;
};
struct LoadedProjectsState {
    QList<ProjectElement> projects;
    QList<ProjectElement> sharedProjects;
    QList<ProjectElement> favorites; // by favourite order, without children
    bool operator==(const LoadedProjectsState &o) const {
        return sameList(projects, o.projects) && sameList(sharedProjects, o.sharedProjects) &&
                sameList(favorites, o.favorites);
    }
};
struct AllProjectsLoadedState {
    QMap<int, QList<ProjectElement>> groups; // 0 favourites, 1 own, 2 shared with the user
    bool operator==(const AllProjectsLoadedState &o) const {
        if (groups.keys() != o.groups.keys()) return false;
        for (auto it = groups.begin(); it != groups.end(); ++it)
            if (!sameList(it.value(), o.groups.value(it.key()))) return false;
        return true;
    }
};
using ProjectsState = std::variant<InitialProjectState, LoadedProjectsState, AllProjectsLoadedState>;

struct LoadProjectsEvent {};
struct GetAllProjectsEvent {};
struct DeleteProjectEvent {
    QString uid;
};
struct UpdateProjectEvent {
    ProjectElement project;
};
struct UpdateProjectCollapsedEvent {
    QString uid;
    bool collapsed = false;
};
struct DropProjectEvent {
    QString selectedItemUID;
    QString parentUid;
    int insertPos = 0;
};
struct DropFavoriteProjectEvent {
    QString selectedItemUID;
    int insertPos = 0;
};
struct AddProjectEvent {
    QString parentUid; // empty: a top-level project
    QString name;
    bool isQuiet = false;
    bool favorite = false;
    QString color; // "#RRGGBB"; empty for none
    QList<Persons> users;
};
struct LeaveFromProjectEvent {
    QString uid;
};
// Hands the project over to another member: the server decides, the lists learn of it with the
// next synchronisation.
struct ChangeProjectOwnerEvent {
    QString projectUid;
    Persons newOwner;
    // Told whether the server took the change (false also when it could not be asked).
    std::function<void(bool accepted)> done;
};
using ProjectsEvent = std::variant<LoadProjectsEvent, GetAllProjectsEvent, DeleteProjectEvent, UpdateProjectEvent,
                                   UpdateProjectCollapsedEvent, DropProjectEvent, DropFavoriteProjectEvent,
                                   AddProjectEvent, LeaveFromProjectEvent, ChangeProjectOwnerEvent>;

class ProjectsBloc : public state::Bloc<ProjectsEvent, ProjectsState> {
public:
    ProjectsBloc(std::shared_ptr<ProjectsService> projects, std::shared_ptr<SyncService> sync,
                 std::shared_ptr<TasksService> tasks, std::shared_ptr<UserStorage> users,
                 ProjectBlocType type = ProjectBlocType::normal, std::shared_ptr<UserService> userService = nullptr);
    ~ProjectsBloc() override;
    // Resolves when no collapse write is running (tests and shutdown).
    bool collapseWritesIdle() const { return _inFlight.isEmpty(); }
    // A view that reads the trees itself (the tasks pane's column) takes the mark before its read;
    // when a drop showed meanwhile, or its write still runs, what it read may be older than the
    // trees shown: readMayShow says so and calls `again` once no drop's write runs, to read anew.
    quint64 dropsMark() const { return _drops.mark(); }
    bool readMayShow(quint64 mark, std::function<void()> again) { return _drops.mayShow(mark, std::move(again)); }

private:
    // Reads both trees again; a failure is logged under failureText (the load's own by default).
    QCoro::Task<> load(state::Emitter<ProjectsState> &emit, QString failureText = {});
    QCoro::Task<> persistCollapsed(QString uid);
    QList<ProjectElement> applyPending(QList<ProjectElement> tree) const;

    std::shared_ptr<ProjectsService> _projects;
    std::shared_ptr<SyncService> _sync;
    std::shared_ptr<TasksService> _tasks;
    std::shared_ptr<UserStorage> _users;
    ProjectBlocType _type;
    std::shared_ptr<UserService> _userService;
    QHash<QString, bool> _pending;
    QSet<QString> _inFlight;
    DropWrites _drops{[this] { add(LoadProjectsEvent{}); }};
    state::Subscription _syncSub;
    BusSubscription _busSub;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// ---- tags ---------------------------------------------------------------------------------

struct InitialTagsState {
    bool operator==(const InitialTagsState &) const = default;
};
struct LoadedTagsState {
    QList<TagElement> tags;
    bool operator==(const LoadedTagsState &o) const { return sameList(tags, o.tags); }
};
struct ErrorTagsState {
    bool operator==(const ErrorTagsState &) const = default;
};
using TagsState = std::variant<InitialTagsState, LoadedTagsState, ErrorTagsState>;

struct LoadTagsEvent {};
struct AddTagEvent {
    QString name;
    QString color;
};
struct AddNestedTagEvent {
    QString parentUid;
    QString name;
    QString color;
};
struct UpdateTagEvent {
    TagElement tag;
};
struct DeleteTagEvent {
    QString uid;
};
struct UpdateTagCollapsedEvent {
    QString uid;
    bool collapsed = false;
};
struct DropTagEvent {
    QString selectedItemUID;
    QString parentUid;
    int insertPos = 0;
};
using TagsEvent = std::variant<LoadTagsEvent, AddTagEvent, AddNestedTagEvent, UpdateTagEvent, DeleteTagEvent,
                               UpdateTagCollapsedEvent, DropTagEvent>;

class TagsBloc : public state::Bloc<TagsEvent, TagsState> {
public:
    TagsBloc(std::shared_ptr<TagsService> tags, std::shared_ptr<SyncService> sync, std::shared_ptr<TasksService> tasks,
             std::shared_ptr<UserStorage> users);
    ~TagsBloc() override;
    bool collapseWritesIdle() const { return _inFlight.isEmpty(); }

private:
    QCoro::Task<> load(state::Emitter<TagsState> &emit);
    QCoro::Task<> persistCollapsed(QString uid);
    QList<TagElement> applyPending(QList<TagElement> tree) const;

    std::shared_ptr<TagsService> _tags;
    std::shared_ptr<SyncService> _sync;
    std::shared_ptr<TasksService> _tasks;
    std::shared_ptr<UserStorage> _users;
    QHash<QString, bool> _pending;
    QSet<QString> _inFlight;
    DropWrites _drops{[this] { add(LoadTagsEvent{}); }};
    state::Subscription _syncSub;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// ---- colour markers -----------------------------------------------------------------------

struct InitialMarkersState {
    bool operator==(const InitialMarkersState &) const = default;
};
struct LoadedMarkersState {
    QList<MarkerElement> markers; // by order, highest first
    bool operator==(const LoadedMarkersState &) const = default;
};
struct ErrorMarkersState {
    bool operator==(const ErrorMarkersState &) const = default;
};
using MarkersState = std::variant<InitialMarkersState, LoadedMarkersState, ErrorMarkersState>;

struct LoadMarkersEvent {};
struct DeleteMarkerEvent {
    QString uid;
};
struct DropMarkersEvent {
    QString selectedItemUID;
    int insertPos = 0;
};
using MarkersEvent = std::variant<LoadMarkersEvent, DeleteMarkerEvent, DropMarkersEvent>;

class MarkersBloc : public state::Bloc<MarkersEvent, MarkersState> {
public:
    MarkersBloc(std::shared_ptr<MarkersService> markers, std::shared_ptr<SyncService> sync,
                std::shared_ptr<TasksService> tasks, std::shared_ptr<UserStorage> users);

private:
    QCoro::Task<> load(state::Emitter<MarkersState> &emit);

    std::shared_ptr<MarkersService> _markers;
    std::shared_ptr<SyncService> _sync;
    std::shared_ptr<TasksService> _tasks;
    std::shared_ptr<UserStorage> _users;
    DropWrites _drops{[this] { add(LoadMarkersEvent{}); }};
    state::Subscription _syncSub;
    BusSubscription _busSub;
};

} // namespace vel
