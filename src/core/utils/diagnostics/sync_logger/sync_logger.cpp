/*
 * Compares what a PutAll request sent with what the server answered, and adds the differences to
 * the diagnostic report. Refused objects become findings straight away. Conflicting task fields
 * are first collected by a static search that touches no report, and then logged and recorded in a
 * second step. The search relies on a table, built once, that pairs task data fields with their
 * version fields. The generic stage finding looks at what is already in the report, so it belongs
 * after the more precise recorders.
 */
#include "core/utils/diagnostics/sync_logger/sync_logger.h"

#include "core/async/slices.h"
#include "core/utils/logger/logger.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vel {

namespace {

// The two overloads let callers treat plain and optional lists alike. The pointer borrows from the
// argument, so the message must outlive it.
template <class T>
const QList<T> *listOf(const QList<T> &l) {
    return &l;
}
// An absent list gives null, which callers must test before they read it.
template <class T>
const QList<T> *listOf(const std::optional<QList<T>> &l) {
    return l ? &*l : nullptr;
}

// The whole text has to match after trimming and lower-casing: " Access Denied " gives
// accessDenied, while "access denied: task" gives unknown.
DiagnosticRejectionReason reasonOf(const QString &errorString) {
    const QString e = errorString.trimmed().toLower();
    if (e == QLatin1String("access denied")) return DiagnosticRejectionReason::accessDenied;
    if (e == QLatin1String("object not found")) return DiagnosticRejectionReason::notFound;
    return DiagnosticRejectionReason::unknown;
}

// Stands in for the removal list of a table that is checked without one; its type alone switches
// the removal loop off at compile time.
struct NoRemovals {};

// The version keys that a data key of a task record may travel with, most likely first.
std::vector<std::string> versionKeyCandidates(const std::string &key) {
    // The uid and the version keys themselves have no version, so they get no candidates and are
    // never compared as data.
    if (key == "UID" || key == "usn" || key.rfind("usn_", 0) == 0) return {};
    std::vector<std::string> candidates;
    // Shared versions come before the generated names. TermBegin tries usn_term, then
    // usn_termbegin, then usn_term_begin.
    if (key == "TermBegin" || key == "TermEnd") candidates.push_back("usn_term");
    if (key == "TermBeginCustomer" || key == "TermEndCustomer") candidates.push_back("usn_customer_term");
    if (key.rfind("Series", 0) == 0) candidates.push_back("usn_series");
    if (key == "Emails") candidates.push_back("usn_list_members");
    // The generated forms would be usn_uidparent and usn_u_i_d_parent, because an underscore goes
    // before each capital after the first letter. Hence this key is spelled out.
    if (key == "UIDParent") candidates.push_back("usn_uid_parent");
    if (key == "Categories") candidates.push_back("usn_categories");
    std::string lower, snake;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        // The cast matters: the character functions are undefined for negative char values, which
        // bytes outside ASCII can be.
        const char l = char(std::tolower(static_cast<unsigned char>(c)));
        if (std::isupper(static_cast<unsigned char>(c)) && i > 0) snake += '_';
        lower += l;
        snake += l;
    }
    candidates.push_back("usn_" + lower);
    candidates.push_back("usn_" + snake);
    return candidates;
}

// A field of a task record as the conflict check reads it: its key, whether two records hold the
// same value in it (as they would be written: a text that differs only where it cannot be written
// counts as the same), and the value as written (for a version).
struct TaskField {
    const char *key;
    bool (*same)(const TaskResponse &, const TaskResponse &);
    Json (*written)(const TaskResponse &);
};

// Expands one entry of the task field list into a TaskField. The direct comparison comes first, so
// the encoder runs only for values that differ. The lambdas capture nothing, which lets them
// convert to plain function pointers.
#define VEL_CONFLICT_FIELD(name, key, W, ...)                                        \
    TaskField{key,                                                                   \
              [](const TaskResponse &a, const TaskResponse &b) {                     \
                  return a.name == b.name || W::encode(a.name) == W::encode(b.name); \
              },                                                                     \
              [](const TaskResponse &t) { return Json(W::encode(t.name)); }},

// Each data field of a task record with the version field it travels with. Every task record is
// written with the same keys, so the version key of each data key is found once, among those keys,
// and the records are compared field by field as they are, never made into JSON.
struct VersionedField {
    const TaskField *data;
    const TaskField *version;
};

const std::vector<VersionedField> &versionedTaskFields() {
    // This list must be initialised before the pairs, which keep pointers into it. Both are
    // constant function-local statics, so the pointers stay valid and the first call initialises
    // them safely even with several threads.
    static const std::vector<TaskField> fields{VEL_FIELDS_TASK(VEL_CONFLICT_FIELD)};
    static const std::vector<VersionedField> paired = [] {
        std::unordered_map<std::string, const TaskField *> byKey;
        for (const TaskField &f : fields) byKey.emplace(f.key, &f);
        std::vector<VersionedField> out;
        // The first candidate that is a real key wins, and the break keeps a field from being
        // paired twice. A field without any matching version key is left out, so the conflict
        // search does not look at it.
        for (const TaskField &f : fields)
            for (const std::string &c : versionKeyCandidates(f.key))
                if (auto found = byKey.find(c); found != byKey.end()) {
                    out.push_back({&f, found->second});
                    break;
                }
        return out;
    }();
    return paired;
}

#undef VEL_CONFLICT_FIELD

} // namespace

void SyncLogger::recordPutAllFailures(const PutAllRequest &request, const PutAllResponse &response) {
    DiagnosticReport &report = *_report;
    report.observe([&] {
        const auto table = [&](const char *name, const auto &part, const auto &entities, const auto &removals) {
            const auto *failed = listOf(part.listFailedObjects);
            if (!failed || failed->isEmpty()) return;
            // Uids are gathered from the sent entities and the removals, since a refused object
            // may be a deletion.
            QSet<QString> sent;
            for (const auto &e : entities) sent.insert(e.uid);
            // The test must be made at compile time: NoRemovals cannot be iterated, so the loop
            // would not compile for it.
            if constexpr (!std::is_same_v<std::decay_t<decltype(removals)>, NoRemovals>)
                for (const auto &r : removals) sent.insert(r.uid);
            for (const PutAllFailedObject &f : *failed) {
                report.rejectedObjectCount += 1;
                DiagnosticFinding finding;
                finding.site = QStringLiteral("SyncLogger.recordPutAllFailures");
                finding.problem = DiagnosticProblem::serverRejected;
                finding.consequence = DiagnosticConsequence::rejectedByServer;
                finding.table = QString::fromLatin1(name);
                finding.uid = DiagnosticReport::safeUid(f.uid);
                finding.rejectionReason = reasonOf(f.errorString);
                // The lookup uses the uid as received, not its safeUid form, because the set holds
                // the uids as they were sent.
                finding.sentInRequest = sent.contains(f.uid);
                report.findings.push_back(std::move(finding));
            }
        };
        table("Projects", response.projectsResponse, request.projects, request.projectsRem);
        table("Tasks", response.tasksResponse, request.tasks, request.tasksRem);
        table("Tags", response.tagsResponse, request.tags, request.tagsRem);
        table("Markers", response.markersResponse, request.markers, request.markersRem);
        table("Task_messages", response.taskMessagesResponse, request.taskMessages, request.taskMessagesRem);
        table("Task_files", response.taskFilesResponse, request.taskFiles, request.taskFilesRem);
        // The answer calls this table users, but the request carries the same records as
        // employees.
        table("Users", response.usersResponse, request.employees, NoRemovals{});
        table("Boards", response.boardsResponse, request.boards, request.boardsRem);
        table("Cards", response.cardsResponse, request.cards, request.cardsRem);
        table("Card_files", response.cardFilesResponse, request.cardFiles, request.cardFilesRem);
        table("Card_messages", response.cardMessagesResponse, request.cardMessages, request.cardMessagesRem);
        table("Users_groups", response.userGroupsResponse, request.userGroups, request.userGroupsRem);
    });
}

QList<SyncLogger::PutAllConflict> SyncLogger::findPutAllConflicts(const PutAllRequest &request,
                                                                  const PutAllResponse &response) {
    QList<PutAllConflict> out;
    const auto *changed = listOf(response.tasksResponse.listChangeObjects);
    if (!changed || changed->isEmpty() || request.tasks.isEmpty()) return out;
    // The hash borrows pointers from the request, which must stay unchanged during the search.
    // Upper-casing on both sides lets "ab-1" match "AB-1"; if a uid was sent twice, the later task
    // replaces the earlier.
    QHash<QString, const TaskResponse *> sent;
    sent.reserve(request.tasks.size());
    for (const TaskResponse &t : request.tasks) sent.insert(t.uid.toUpper(), &t);
    // Fetched before the slices start, so they share a finished table and only read it.
    const std::vector<VersionedField> &fields = versionedTaskFields();
    const auto compare = [&](qsizetype from, qsizetype to, QList<PutAllConflict> &into) {
        for (qsizetype i = from; i < to; ++i) {
            const TaskResponse &back = (*changed)[i];
            const TaskResponse *mine = sent.value(back.uid.toUpper());
            if (!mine) continue;
            for (const VersionedField &f : fields) {
                const Json sentVersion = f.version->written(*mine);
                // A conflict needs equal versions and different data. If version 7 was sent with
                // "A" and comes back as 7 with "B", the field is listed; if it comes back as 8
                // with "B", it is skipped.
                if (sentVersion != f.version->written(back) || f.data->same(*mine, back)) continue;
                into.push_back(
                        {back.uid, QString::fromLatin1(f.data->key), QString::fromStdString(sentVersion.dump())});
            }
        }
    };
    // A sort's answer gives back tens of thousands of tasks: they are compared in slices side by
    // side, and the conflicts listed in the answer's order.
    constexpr qsizetype kTasksPerSlice = 4096;
    // hardware_concurrency may return 0. Raising it to 1 keeps the upper bound of the clamp below
    // from falling under its lower bound.
    const qsizetype cores = std::max(1u, std::thread::hardware_concurrency());
    // The division rounds down: 5000 tasks make one slice and 20000 make four if there are enough
    // cores, while 40000 would make nine and are held to eight.
    const qsizetype slices = std::clamp<qsizetype>(changed->size() / kTasksPerSlice, 1, std::min<qsizetype>(cores, 8));
    // Each slice writes to its own list, so no lock is needed. Joining the lists by slice number
    // keeps the result independent of which slice ends first.
    std::vector<QList<PutAllConflict>> found(static_cast<size_t>(slices));
    async::inSlices(size_t(changed->size()), size_t(slices), [&](size_t slice, size_t from, size_t to) {
        compare(qsizetype(from), qsizetype(to), found[slice]);
    });
    for (const auto &part : found) out << part;
    return out;
}

int SyncLogger::recordPutAllConflicts(const PutAllRequest &request, const PutAllResponse &response) {
    return recordPutAllConflicts(findPutAllConflicts(request, response));
}

int SyncLogger::recordPutAllConflicts(const QList<PutAllConflict> &conflicts) {
    DiagnosticReport &report = *_report;
    for (const PutAllConflict &c : conflicts) {
        // The version text goes into this log line only; the finding below carries the table, uid
        // and field.
        logger().warning(QStringLiteral("[SYNC_CONFLICT] table=Tasks uid=") + c.uid + QStringLiteral(" field=") +
                         c.field + QStringLiteral(" version=") + c.version +
                         QStringLiteral(": the server holds another device's value of this version"));
        report.observe([&] {
            DiagnosticFinding finding;
            finding.site = QStringLiteral("SyncLogger.recordPutAllConflicts");
            finding.problem = DiagnosticProblem::serverRejected;
            finding.consequence = DiagnosticConsequence::notApplied;
            finding.table = QStringLiteral("Tasks");
            finding.uid = DiagnosticReport::safeUid(c.uid);
            finding.field = c.field;
            finding.sentInRequest = true;
            report.findings.push_back(std::move(finding));
        });
    }
    // Fields are counted, not tasks: one task with three conflicting fields adds three.
    return int(conflicts.size());
}

void SyncLogger::logError() {
    // An expired session does not count as an explanation, so a report holding only such findings
    // still gets the generic one. A second call adds nothing, because the generic finding itself
    // has the problem unknown and stops the loop.
    for (const auto &f : _report->findings)
        if (f.problem != DiagnosticProblem::sessionExpired) return;
    DiagnosticFinding generic;
    generic.site = QStringLiteral("SyncLogger.logError");
    generic.problem = DiagnosticProblem::unknown;
    generic.consequence = DiagnosticConsequence::unknown;
    _report->findings.push_back(generic);
}

} // namespace vel
