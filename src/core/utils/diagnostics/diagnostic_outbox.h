#pragma once

#include "core/utils/diagnostics/diagnostic_report.h"

#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace vel {

namespace sqlite {
class Connection;
}

// A claimed, valid outbox row as the delivery sees it.
struct DiagnosticOutboxEntry {
    QString id;
    QString message;
    QString endpoint;
    QString claimToken;
};

// The persistent outbox of diagnostic reports: "diagnostic_outbox.db", table diagnostic_reports,
// in the application data folder beside the local database. A report is stored as its readable
// text and lives 72 hours; a claim holds a row for a 45-second lease, after which it is
// acknowledged (deleted) or released for another attempt 60 seconds later. Rows that fail
// validation at claim time are quarantined and deleted at their expiry. No operation throws:
// database failures are logged with one fixed line and answered with false, none or a fallback.
// Any thread may call it, one operation at a time; the delivery calls it on a thread of its own.
class DiagnosticOutbox {
public:
    static constexpr qint64 kLifetimeMs = 259'200'000;
    static constexpr qint64 kLeaseMs = 45'000;
    static constexpr qint64 kRetryDelayMs = 60'000;
    static constexpr int kMaxMessageLength = 2500;

    // folder: where the database file lies (default: QStandardPaths::AppDataLocation).
    explicit DiagnosticOutbox(QString folder = {});
    ~DiagnosticOutbox();

    static QString fileName() { return QStringLiteral("diagnostic_outbox.db"); }
    QString filePath() const;

    bool enqueue(const DiagnosticReport &report);
    // The readable text enqueue stores for a report: none for a report without an outcome (no
    // line) or one whose text could not be made ("enqueue_failed"). Read on the report's thread.
    static std::optional<QString> storableText(const DiagnosticReport &report);
    // Stores a readable text under a report id (what enqueue does after the outcome check).
    bool enqueueText(const QString &id, const QDateTime &occurredAt, const QString &text);
    std::optional<DiagnosticOutboxEntry> claim();
    bool acknowledge(const DiagnosticOutboxEntry &entry);
    bool retryLater(const DiagnosticOutboxEntry &entry);
    // Milliseconds since the epoch (UTC) of the next moment a row needs attention, or none for an
    // empty table; now + 60 s when the lookup fails.
    std::optional<qint64> nextWakeAt();

    // A UUID in text form (either case; the all-zero and all-f forms count as well).
    static bool isValidUuid(const QString &text);

    // The open connection (opened on first use); for tests that look at or damage rows.
    sqlite::Connection &connection();

private:
    // One operation at a time, whichever thread calls (the connection's own gate covers single
    // statements; this covers the opening and an operation's several statements).
    std::recursive_mutex _lock;
    QString _folder;
    std::unique_ptr<sqlite::Connection> _db;
};

} // namespace vel
