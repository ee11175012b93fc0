#include "core/utils/diagnostics/diagnostic_outbox.h"

#include "core/utils/clock/clock.h"
#include "core/utils/diagnostics/error_inspector.h"
#include "core/utils/logger/logger.h"
#include "sqlite/sqlite_connection.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>
#include <nlohmann/json.hpp>

namespace vel {

namespace {

qint64 nowMs() { return Clock::instance().currentMSecsSinceEpoch(); }

// Reads the single "message" of a stored payload; none when the payload is not exactly that.
std::optional<QString> payloadMessage(const QString &payload) {
    try {
        const auto json = nlohmann::ordered_json::parse(payload.toStdString());
        if (!json.is_object() || json.size() != 1 || !json.contains("message") || !json["message"].is_string())
            return std::nullopt;
        return QString::fromStdString(json["message"].get<std::string>());
    } catch (...) {
        return std::nullopt;
    }
}

bool rowIsValid(const DbRow &row, DiagnosticOutboxEntry &entry) {
    try {
        const DbValue id = row.value(QStringLiteral("id"));
        if (!id.isText() || !DiagnosticOutbox::isValidUuid(*id.toText())) return false;
        const DbValue endpoint = row.value(QStringLiteral("endpoint"));
        const auto endpoints = DiagnosticEndpoints::current();
        if (!endpoint.isText() ||
            (*endpoint.toText() != endpoints.errorReportUrl && *endpoint.toText() != endpoints.debugErrorReportUrl))
            return false;
        const DbValue created = row.value(QStringLiteral("created_at"));
        const DbValue expires = row.value(QStringLiteral("expires_at"));
        if (!created.isInt() || !expires.isInt() ||
            *expires.toInt() != *created.toInt() + DiagnosticOutbox::kLifetimeMs)
            return false;
        const DbValue token = row.value(QStringLiteral("claim_token"));
        if (!token.isText() || !DiagnosticOutbox::isValidUuid(*token.toText())) return false;
        if (!row.value(QStringLiteral("lease_until")).isInt()) return false;
        const DbValue payload = row.value(QStringLiteral("payload"));
        if (!payload.isText()) return false;
        const auto message = payloadMessage(*payload.toText());
        if (!message || message->isEmpty() || message->size() > DiagnosticOutbox::kMaxMessageLength ||
            !message->contains(QStringLiteral("ID: ") + *id.toText()))
            return false;
        entry = {*id.toText(), *message, *endpoint.toText(), *token.toText()};
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

DiagnosticOutbox::DiagnosticOutbox(QString folder) : _folder(std::move(folder)) {
    if (_folder.isEmpty()) _folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

DiagnosticOutbox::~DiagnosticOutbox() = default;

QString DiagnosticOutbox::filePath() const { return _folder + QLatin1Char('/') + fileName(); }

bool DiagnosticOutbox::isValidUuid(const QString &text) {
    static const QRegularExpression rx(QStringLiteral(
            "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-8][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}\\z"));
    if (text == QLatin1String("00000000-0000-0000-0000-000000000000")) return true;
    if (text.compare(QLatin1String("ffffffff-ffff-ffff-ffff-ffffffffffff"), Qt::CaseInsensitive) == 0) return true;
    return rx.match(text).hasMatch();
}

sqlite::Connection &DiagnosticOutbox::connection() {
    std::lock_guard hold(_lock);
    if (_db && _db->isOpen()) return *_db;
    // A failed opening is forgotten, so the next use tries again.
    auto db = std::make_unique<sqlite::Connection>();
    QDir().mkpath(_folder);
    db->open(filePath());
    db->exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    if (db->userVersion() < 1) {
        db->transaction([&] {
            db->exec(QStringLiteral(
                    "CREATE TABLE IF NOT EXISTS diagnostic_reports ("
                    "id TEXT PRIMARY KEY NOT NULL, payload TEXT NOT NULL, endpoint TEXT NOT NULL, "
                    "created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL, next_attempt_at INTEGER NOT NULL, "
                    "claim_token TEXT, lease_until INTEGER, quarantined INTEGER NOT NULL DEFAULT 0)"));
            db->setUserVersion(1);
        });
    }
    _db = std::move(db);
    return *_db;
}

std::optional<QString> DiagnosticOutbox::storableText(const DiagnosticReport &report) {
    if (!report.outcome) return std::nullopt;
    try {
        return report.toReadableFormat();
    } catch (...) {
        logger().error(QStringLiteral("[DIAGNOSTIC_OUTBOX] enqueue_failed"));
        return std::nullopt;
    }
}

bool DiagnosticOutbox::enqueue(const DiagnosticReport &report) {
    const auto text = storableText(report);
    return text && enqueueText(report.id, report.occurredAt, *text);
}

bool DiagnosticOutbox::enqueueText(const QString &id, const QDateTime &occurredAt, const QString &text) {
    std::lock_guard hold(_lock);
    try {
        if (!isValidUuid(id) || text.isEmpty() || text.size() > kMaxMessageLength) {
            logger().error(QStringLiteral("[DIAGNOSTIC_OUTBOX] enqueue_invalid_report"));
            return false;
        }
        nlohmann::ordered_json payload;
        payload["message"] = text.toStdString();
        const qint64 created = occurredAt.toMSecsSinceEpoch();
        connection().execute(
                QStringLiteral(
                        "INSERT OR IGNORE INTO diagnostic_reports (id, payload, endpoint, created_at, expires_at, "
                        "next_attempt_at) VALUES (?, ?, ?, ?, ?, ?)"),
                {id, QString::fromStdString(payload.dump()), DiagnosticEndpoints::current().errorReportUrl, created,
                 created + kLifetimeMs, created});
        logger().info(QStringLiteral("[DIAGNOSTIC_OUTBOX] enqueue_completed id=") + id);
        return true;
    } catch (...) {
        logger().error(QStringLiteral("[DIAGNOSTIC_OUTBOX] enqueue_failed"));
        return false;
    }
}

std::optional<DiagnosticOutboxEntry> DiagnosticOutbox::claim() {
    std::lock_guard hold(_lock);
    try {
        auto &db = connection();
        const qint64 expired =
                db.execute(QStringLiteral("DELETE FROM diagnostic_reports WHERE expires_at <= ?"), {nowMs()});
        if (expired > 0) logger().info(QStringLiteral("[DIAGNOSTIC_OUTBOX] expired count=") + QString::number(expired));
        for (;;) {
            const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const qint64 now = nowMs();
            const qint64 lease = now + kLeaseMs;
            const qint64 changed = db.execute(
                    QStringLiteral(
                            "UPDATE diagnostic_reports SET claim_token = ?, lease_until = ? WHERE id = ("
                            "SELECT id FROM diagnostic_reports WHERE quarantined = 0 AND expires_at > ? AND "
                            "next_attempt_at <= ? AND (claim_token IS NULL OR lease_until IS NULL OR lease_until <= ?) "
                            "ORDER BY created_at ASC, id ASC LIMIT 1)"),
                    {token, lease, now, now, now});
            if (changed == 0) return std::nullopt;
            const DbRows rows =
                    db.query(QStringLiteral("SELECT * FROM diagnostic_reports WHERE claim_token = ? LIMIT 1"), {token});
            if (rows.empty()) return std::nullopt;
            DiagnosticOutboxEntry entry;
            if (rowIsValid(rows.front(), entry)) {
                logger().debug(QStringLiteral("[DIAGNOSTIC_OUTBOX] claimed id=") + entry.id +
                               QStringLiteral(" lease=") + QString::number(lease));
                return entry;
            }
            db.execute(QStringLiteral("UPDATE diagnostic_reports SET quarantined = 1, claim_token = NULL, "
                                      "lease_until = NULL WHERE id = ? AND claim_token = ?"),
                       {rows.front().value(QStringLiteral("id")), token});
            logger().warning(QStringLiteral("[DIAGNOSTIC_OUTBOX] invalid_record_quarantined"));
        }
    } catch (...) {
        logger().error(QStringLiteral("[DIAGNOSTIC_OUTBOX] claim_failed"));
        return std::nullopt;
    }
}

bool DiagnosticOutbox::acknowledge(const DiagnosticOutboxEntry &entry) {
    std::lock_guard hold(_lock);
    try {
        const qint64 removed =
                connection().execute(QStringLiteral("DELETE FROM diagnostic_reports WHERE id = ? AND claim_token = ?"),
                                     {entry.id, entry.claimToken});
        logger().debug(QStringLiteral("[DIAGNOSTIC_OUTBOX] acknowledged id=") + entry.id + QStringLiteral(" removed=") +
                       QString::number(removed));
        return removed == 1;
    } catch (...) {
        logger().error(QStringLiteral("[DIAGNOSTIC_OUTBOX] acknowledge_failed"));
        return false;
    }
}

bool DiagnosticOutbox::retryLater(const DiagnosticOutboxEntry &entry) {
    std::lock_guard hold(_lock);
    try {
        const qint64 changed = connection().execute(
                QStringLiteral(
                        "UPDATE diagnostic_reports SET next_attempt_at = ?, claim_token = NULL, lease_until = NULL "
                        "WHERE id = ? AND claim_token = ?"),
                {nowMs() + kRetryDelayMs, entry.id, entry.claimToken});
        logger().debug(QStringLiteral("[DIAGNOSTIC_OUTBOX] retry_scheduled id=") + entry.id +
                       QStringLiteral(" changed=") + QString::number(changed));
        return changed == 1;
    } catch (...) {
        logger().error(QStringLiteral("[DIAGNOSTIC_OUTBOX] retry_failed"));
        return false;
    }
}

std::optional<qint64> DiagnosticOutbox::nextWakeAt() {
    std::lock_guard hold(_lock);
    try {
        const DbValue v = connection().scalar(QStringLiteral(
                "SELECT MIN(CASE WHEN quarantined = 1 THEN expires_at "
                "ELSE MIN(expires_at, MAX(next_attempt_at, COALESCE(lease_until, next_attempt_at))) END) "
                "FROM diagnostic_reports"));
        if (v.isNull()) return std::nullopt;
        return v.toInt();
    } catch (...) {
        logger().error(QStringLiteral("[DIAGNOSTIC_OUTBOX] wake_lookup_failed"));
        return nowMs() + kRetryDelayMs;
    }
}

} // namespace vel
