#include "data/sync/sync_service/change_summary.h"

#include <QSet>

namespace vel {

namespace {

using put_all::detail::listOf;

template <class L>
bool filled(const L &list) {
    return !listOf(list).isEmpty();
}

// Any of the five lists a part may have is non-empty; a list the part lacks counts as empty.
template <class Part>
bool hasProcess(const Part &p) {
    bool any = false;
    if constexpr (requires { p.listAddObjects; }) any = any || filled(p.listAddObjects);
    if constexpr (requires { p.listChangeObjects; }) any = any || filled(p.listChangeObjects);
    if constexpr (requires { p.listSendObjects; }) any = any || filled(p.listSendObjects);
    if constexpr (requires { p.listDeleteObjects; }) any = any || filled(p.listDeleteObjects);
    if constexpr (requires { p.listProcessDeleted; }) any = any || filled(p.listProcessDeleted);
    return any;
}

// The PutAll test: refused objects count too.
template <class Part>
bool hasPut(const Part &p) {
    return filled(p.listChangeObjects) || filled(p.listDeleteObjects) || filled(p.listProcessDeleted) ||
            filled(p.listFailedObjects);
}

// Uids in their first-seen order, each once; the set keeps an answer of many thousands linear.
class UniqueUids {
public:
    void add(const QString &uid) {
        if (!_seen.contains(uid)) {
            _seen.insert(uid);
            _out << uid;
        }
    }
    QStringList take() { return std::move(_out); }

private:
    QSet<QString> _seen;
    QStringList _out;
};

template <class Part>
QStringList addedUids(const Part &p) {
    UniqueUids out;
    for (const auto &r : listOf(p.listAddObjects)) out.add(r.uid);
    return out.take();
}

template <class Part>
QStringList deletedTexts(const Part &p) {
    UniqueUids out;
    for (const auto &u : listOf(p.listDeleteObjects)) out.add(u);
    for (const auto &u : listOf(p.listProcessDeleted)) out.add(u);
    return out.take();
}

template <class Part>
QStringList changedUids(const Part &p) {
    UniqueUids out;
    for (const auto &r : listOf(p.listChangeObjects)) out.add(r.uid);
    return out.take();
}

// ProcessAll and session changes share their sections; only the users rule differs.
template <class Answer>
ChangeSummary summarizeDownload(const Answer &a, bool groupsCountAsUsers) {
    ChangeSummary s;
    if (hasProcess(a.tasksResponse) || hasProcess(a.taskMessagesResponse) || hasProcess(a.taskFilesResponse))
        s.entityTypes.insert(EntityType::tasks);
    if (hasProcess(a.projectsResponse)) s.entityTypes.insert(EntityType::projects);
    if (hasProcess(a.tagsResponse)) s.entityTypes.insert(EntityType::tags);
    if (hasProcess(a.markersResponse)) s.entityTypes.insert(EntityType::markers);
    if (hasProcess(a.usersResponse) || (groupsCountAsUsers && hasProcess(a.userGroupsResponse)))
        s.entityTypes.insert(EntityType::users);
    // The members list the session stored changed: the people shown by name may read otherwise.
    if constexpr (requires { a.membersChanged; })
        if (a.membersChanged) s.entityTypes.insert(EntityType::users);
    if (hasProcess(a.boardsResponse)) s.entityTypes.insert(EntityType::boards);
    if (hasProcess(a.cardsResponse) || hasProcess(a.cardFilesResponse) || hasProcess(a.cardMessagesResponse))
        s.entityTypes.insert(EntityType::cards);
    // A file or a message that came for a task changes what its row shows (its clip, its
    // discussion mark) while the task itself may be unchanged: its task is named too.
    UniqueUids tasks;
    for (const auto &r : listOf(a.tasksResponse.listAddObjects)) tasks.add(r.uid);
    for (const auto &r : listOf(a.taskFilesResponse.listAddObjects)) tasks.add(r.taskUid);
    for (const auto &r : listOf(a.taskMessagesResponse.listAddObjects)) tasks.add(r.taskUid);
    // So does one that went: the store named its task before the answer removed it.
    for (const auto &u : a.taskUidsOfRemovedRows) tasks.add(u);
    s.taskUids = tasks.take();
    s.deletedTaskUids = deletedTexts(a.tasksResponse);
    UniqueUids cards;
    for (const auto &u : addedUids(a.cardsResponse)) cards.add(u);
    for (const auto &u : a.cardUidsOfRemovedRows) cards.add(u);
    s.cardUids = cards.take();
    s.deletedCardUids = deletedTexts(a.cardsResponse);
    return s;
}

} // namespace

namespace {

// An empty list takes the other's data as it is (shared): a sort's answer names tens of thousands
// of tasks, which appended one by one would be copied on the loop.
void appendList(QStringList &into, const QStringList &from) {
    if (into.isEmpty()) into = from;
    else into << from;
}

} // namespace

void ChangeSummary::append(const ChangeSummary &other) {
    entityTypes.unite(other.entityTypes);
    appendList(taskUids, other.taskUids);
    appendList(deletedTaskUids, other.deletedTaskUids);
    appendList(cardUids, other.cardUids);
    appendList(deletedCardUids, other.deletedCardUids);
}

ChangeSummary summarizeChanges(const ResponseProcessAll &answer) { return summarizeDownload(answer, true); }

ChangeSummary summarizeChanges(const GetSessionChangesResponse &answer) { return summarizeDownload(answer, false); }

ChangeSummary summarizeChanges(const PutAllResponse &a) {
    ChangeSummary s;
    if (hasPut(a.tasksResponse) || hasPut(a.taskMessagesResponse) || hasPut(a.taskFilesResponse))
        s.entityTypes.insert(EntityType::tasks);
    if (hasPut(a.projectsResponse)) s.entityTypes.insert(EntityType::projects);
    if (hasPut(a.tagsResponse)) s.entityTypes.insert(EntityType::tags);
    if (hasPut(a.markersResponse)) s.entityTypes.insert(EntityType::markers);
    if (hasPut(a.usersResponse) || hasPut(a.userGroupsResponse)) s.entityTypes.insert(EntityType::users);
    // Boards by the general test: refused boards alone do not count.
    if (hasProcess(a.boardsResponse)) s.entityTypes.insert(EntityType::boards);
    if (hasPut(a.cardsResponse) || hasPut(a.cardFilesResponse) || hasPut(a.cardMessagesResponse))
        s.entityTypes.insert(EntityType::cards);
    s.taskUids = changedUids(a.tasksResponse);
    s.deletedTaskUids = put_all::deletedUids(a.tasksResponse);
    s.cardUids = changedUids(a.cardsResponse);
    s.deletedCardUids = put_all::deletedUids(a.cardsResponse);
    return s;
}

} // namespace vel
