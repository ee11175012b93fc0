#pragma once

// The synchronisation run's link to its diagnostic report: readable summaries of the protocol
// messages (which tables a message carries and how many entries each list holds; for a PutAll
// answer also the full records of the refused objects), one finding per object the server
// refused, and a generic finding for a stage that failed without a more precise one.

#include "core/utils/diagnostics/diagnostic_report.h"
#include "domain/models/get_session_changes/get_session_changes_response.h"
#include "domain/models/process_all_request/process_all_request.h"
#include "domain/models/put_all_request/put_all_request.h"
#include "domain/models/put_all_response/put_all_response.h"

#include <QString>
#include <memory>

namespace vel {

QString formatProcessAllRequest(const RequestProcessAll &request);
QString formatProcessAllResponse(const ResponseProcessAll &response);
QString formatGetSessionChangesResponse(const GetSessionChangesResponse &response);
QString formatPutAllRequest(const PutAllRequest &request);
QString formatPutAllResponse(const PutAllResponse &response, const PutAllRequest &request);

class SyncLogger {
public:
    explicit SyncLogger(std::shared_ptr<DiagnosticReport> report) : _report(std::move(report)) {}

    // One finding per object the server refused, telling whether its uid was in the request.
    void recordPutAllFailures(const PutAllRequest &request, const PutAllResponse &response);
    // A task this request sent whose answer comes back with another value at the very version
    // the request carried: the server already held that version of the field from another
    // device, so the edit sent from here is replaced by the server's value when the answer is
    // stored. Each such field is logged and recorded (table, uid, field), so that it is never
    // lost without a trace. Returns the number of fields found.
    int recordPutAllConflicts(const PutAllRequest &request, const PutAllResponse &response);
    // The same in two steps: the fields are found on any thread (a sort's answer names thousands
    // of tasks, each compared field by field), then logged and recorded here.
    struct PutAllConflict {
        QString uid;
        QString field;
        QString version; // the version both sides name, as JSON text
    };
    static QList<PutAllConflict> findPutAllConflicts(const PutAllRequest &request, const PutAllResponse &response);
    int recordPutAllConflicts(const QList<PutAllConflict> &conflicts);
    // The generic stage-failed finding, unless the report already holds a finding of substance
    // (one whose problem is not sessionExpired).
    void logError();

    // The summary of a request or answer; the empty text for anything else (a PutAll answer, none).
    static QString logSummary(const RequestProcessAll &m) { return formatProcessAllRequest(m); }
    static QString logSummary(const ResponseProcessAll &m) { return formatProcessAllResponse(m); }
    static QString logSummary(const GetSessionChangesResponse &m) { return formatGetSessionChangesResponse(m); }
    static QString logSummary(const PutAllRequest &m) { return formatPutAllRequest(m); }
    template <class T>
    static QString logSummary(const std::optional<T> &m) {
        return m ? logSummary(*m) : QString();
    }
    template <class T>
    static QString logSummary(const T &) {
        return {};
    }

    const std::shared_ptr<DiagnosticReport> &report() const { return _report; }

private:
    std::shared_ptr<DiagnosticReport> _report;
};

} // namespace vel
