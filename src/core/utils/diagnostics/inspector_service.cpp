/*
 * Posts caught errors to a remote address and passes diagnostic reports to the local log and the
 * registered delivery. An error enters through inspectorCatcher, which starts logError and does
 * not wait; the post goes through one process-wide poster kept behind a mutex. A report enters
 * through publishDiagnosticReport, which starts the detail writer and then waits for the enqueue
 * step for a limited time. Ordinary failures end in a log line or a flag, while async::Abandoned
 * is passed on from each coroutine.
 */
#include "core/utils/diagnostics/inspector_service.h"

#include "core/async/abandoned.h"
#include "core/locator/service_locator.h"
#include "core/async/async.h"
#include "core/utils/diagnostics/diagnostic_delivery.h"
#include "core/utils/logger/logger.h"

#include <mutex>
#include <nlohmann/json.hpp>

namespace vel {

namespace {
std::mutex g_posterMutex;
std::shared_ptr<DiagnosticPoster> g_poster;

// Building the body through the JSON library escapes quotes and line breaks in the message: a"b
// becomes {"message":"a\"b"}.
QByteArray messageBody(const QString &message) {
    nlohmann::ordered_json body;
    body["message"] = message.toStdString();
    return QByteArray::fromStdString(body.dump());
}
} // namespace

std::shared_ptr<DiagnosticPoster> InspectorService::poster() {
    std::lock_guard lock(g_posterMutex);
    // Creation happens under the lock, so two first callers cannot each make a poster. Setting a
    // null poster makes the next call create the default again.
    if (!g_poster) g_poster = DiagnosticPoster::createDefault();
    return g_poster;
}

void InspectorService::setPosterForTests(std::shared_ptr<DiagnosticPoster> poster) {
    std::lock_guard lock(g_posterMutex);
    g_poster = std::move(poster);
}

QCoro::Task<> InspectorService::logError(ErrorInspector inspector) {
    // The text matches what the status check below throws for a 519 answer, and it may stand
    // anywhere in the error.
    if (inspector.error.contains(QLatin1String("The status code of 519"))) co_return;
    try {
        const QString text = co_await inspector.toReadableFormat();
        logger().info(QStringLiteral("Using readable format for response: ") + inspector.error);
        const int status =
                co_await poster()->postJson(DiagnosticEndpoints::current().errorReportUrl, messageBody(text), nullptr);
        if (status < 200 || status > 299) throw std::runtime_error("The status code of " + std::to_string(status));
    } catch (const async::Abandoned &) {
        // Abandoned must leave before the catch-all, which would otherwise log it as a failed post
        // and end normally.
        throw;
    } catch (...) {
        logger().error(QStringLiteral("Error while logging error ") + errorText(std::current_exception()) +
                       QStringLiteral(" null"));
    }
}

void inspectorCatcher(const QString &description, const QString &error, std::optional<QString> stackTrace) {
    // The returned task is dropped. A QCoro task starts at once and runs on without its handle,
    // which is why logError takes the inspector by value.
    InspectorService::logError(ErrorInspector(description, error, stackTrace.value_or(QStringLiteral("null"))));
}

void inspectorCatcher(const QString &description, std::exception_ptr error, std::optional<QString> stackTrace) {
    inspectorCatcher(description, errorText(error), std::move(stackTrace));
}

QCoro::Task<bool> InspectorService::logDiagnosticReport(std::shared_ptr<DiagnosticReport> report) {
    try {
        // The throw lands in the catch-all below, so a missing registration gives the same log
        // line and false as a failed enqueue.
        if (!locator().isRegistered<DiagnosticDelivery>()) throw NotFoundError(QStringLiteral("DiagnosticDelivery"));
        auto delivery = locator().get<DiagnosticDelivery>();
        co_return co_await delivery->enqueue(std::move(report));
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        logger().error(QStringLiteral("[DIAGNOSTIC_DELIVERY] enqueue_unavailable"));
        co_return false;
    }
}

QCoro::Task<> InspectorService::publishDiagnosticReport(std::shared_ptr<DiagnosticReport> report, QString tag) {
    writeDiagnosticDetails(report, tag); // not awaited: runs one event-loop turn later
    bool stored = false;
    try {
        stored = (co_await async::within(logDiagnosticReport(report), 1000)).has_value();
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        stored = false;
    }
    if (!stored) {
        try {
            logger().error(QStringLiteral("[") + tag + QStringLiteral("] enqueue_failed_or_timed_out id=") +
                           report->id);
        } catch (...) {}
    }
}

QCoro::Task<> InspectorService::writeDiagnosticDetails(std::shared_ptr<DiagnosticReport> report, QString tag) {
    // Yielding first lets the publisher go on to the enqueue step before any line is built. The
    // shared pointer and the tag are held by value, so they outlive the publisher.
    co_await async::yieldToLoop();
    try {
        const bool isError = report->outcome == DiagnosticOutcome::error;
        QString buffer;
        int count = 0;
        const auto writeChunk = [&] {
            const QString line =
                    QStringLiteral("[") + tag + QStringLiteral("] id=") + report->id + QLatin1Char('\n') + buffer;
            if (isError) logger().error(line);
            else logger().warning(line);
            buffer.clear();
            count = 0;
        };
        // The lines are produced up front (the report may change while we yield); the text is
        // then written chunk by chunk, one event-loop turn apart.
        const QStringList lines = report->localDetailLines();
        for (const QString &entry : lines) {
            buffer += entry;
            buffer += QLatin1Char('\n');
            ++count;
            // The limits are tested after a whole entry is added, so an entry is never split.
            // Seventy short lines are written as 32, 32 and a last 6 after the loop.
            if (count >= 32 || buffer.size() >= 8192) {
                writeChunk();
                co_await async::yieldToLoop();
            }
        }
        if (!buffer.isEmpty()) writeChunk();
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        report->incomplete = true;
    }
}

} // namespace vel
