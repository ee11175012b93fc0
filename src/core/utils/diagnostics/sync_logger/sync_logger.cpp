#include "core/utils/diagnostics/sync_logger/sync_logger.h"

#include <QSet>

namespace vel {

namespace {

template <class T>
const QList<T> *listOf(const QList<T> &l) {
    return &l;
}
template <class T>
const QList<T> *listOf(const std::optional<QList<T>> &l) {
    return l ? &*l : nullptr;
}

DiagnosticRejectionReason reasonOf(const QString &errorString) {
    const QString e = errorString.trimmed().toLower();
    if (e == QLatin1String("access denied")) return DiagnosticRejectionReason::accessDenied;
    if (e == QLatin1String("object not found")) return DiagnosticRejectionReason::notFound;
    return DiagnosticRejectionReason::unknown;
}

struct NoRemovals {};

} // namespace

void SyncLogger::recordPutAllFailures(const PutAllRequest &request, const PutAllResponse &response) {
    DiagnosticReport &report = *_report;
    report.observe([&] {
        const auto table = [&](const char *name, const auto &part, const auto &entities, const auto &removals) {
            const auto *failed = listOf(part.listFailedObjects);
            if (!failed || failed->isEmpty()) return;
            QSet<QString> sent;
            for (const auto &e : entities) sent.insert(e.uid);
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
        table("Users", response.usersResponse, request.employees, NoRemovals{});
        table("Boards", response.boardsResponse, request.boards, request.boardsRem);
        table("Cards", response.cardsResponse, request.cards, request.cardsRem);
        table("Card_files", response.cardFilesResponse, request.cardFiles, request.cardFilesRem);
        table("Card_messages", response.cardMessagesResponse, request.cardMessages, request.cardMessagesRem);
        table("Users_groups", response.userGroupsResponse, request.userGroups, request.userGroupsRem);
    });
}

void SyncLogger::logError() {
    for (const auto &f : _report->findings)
        if (f.problem != DiagnosticProblem::sessionExpired) return;
    DiagnosticFinding generic;
    generic.site = QStringLiteral("SyncLogger.logError");
    generic.problem = DiagnosticProblem::unknown;
    generic.consequence = DiagnosticConsequence::unknown;
    _report->findings.push_back(generic);
}

} // namespace vel
