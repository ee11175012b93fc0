/*
 * Keeps a readable call stack for one sync session and sorts the failures its steps meet. Steps
 * push frames that pop themselves when they go; sendFrom, monitorError and record turn that shared
 * stack into text when something goes wrong. The transport helpers rethrow a captured exception to
 * learn its type, so they need a non-null exception_ptr.
 */
#include "data/sync/session_steps/session_context.h"

#include "core/async/abandoned.h"
#include "core/errors/errors.h"
#include "core/http_client/http_types.h"
#include "core/utils/diagnostics/monitoring_logger.h"
#include "data/services/user_service/action_call.h"

namespace vel {

QString sourcePosition(const SourceLocation &where) {
    QString file = QString::fromUtf8(where.file_name());
    // The build names sources by their full path: the position reads from the tree's own folders.
    for (const QLatin1String root : {QLatin1String("src/"), QLatin1String("packages/")}) {
        if (file.startsWith(root)) break;
        // The last match wins and src/ is tried first: /w/src/app/src/a.cpp becomes src/a.cpp. A
        // path with neither folder stays whole.
        const qsizetype at = file.lastIndexOf(QLatin1Char('/') + root);
        if (at >= 0) {
            file = file.mid(at + 1);
            break;
        }
    }
    return QStringLiteral("%1:%2:%3").arg(file).arg(where.line()).arg(where.column());
}

SessionStack::Frame::Frame(std::shared_ptr<SessionStack> stack, QString name, SourceLocation where)
    : _stack(std::move(stack)) {
    if (_stack) _stack->_frames.push_back({std::move(name), sourcePosition(where)});
}

SessionStack::Frame::~Frame() {
    // Pops whichever frame is last, so frames must end in reverse order of entry. A moved-from
    // frame holds no stack and pops nothing.
    if (_stack && !_stack->_frames.empty()) _stack->_frames.pop_back();
}

QString SessionStack::text(SourceLocation where) const {
    QStringList lines;
    int n = 0;
    QString position = sourcePosition(where);
    // A frame stores where it was entered, a place inside its caller, so positions shift outwards
    // by one. With A entered at p1, then B at p2, text(p3) gives "#0 B (p3)" and "#1 A (p2)"; p1
    // is not printed.
    for (auto it = _frames.rbegin(); it != _frames.rend(); ++it) {
        lines << QStringLiteral("#%1 %2 (%3)").arg(n++).arg(it->name, position);
        position = it->position;
    }
    if (_frames.empty()) lines << QStringLiteral("#0 (%1)").arg(position);
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<> SessionStepContext::sendFrom(SyncSignal s, SourceLocation where) const {
    if (!signal) co_return;
    // Comes before s is moved into the callback, since the frame's name is read from it.
    const auto frame = enter(QStringLiteral("SyncHelper.callback(%1)").arg(syncSignalName(s)), where);
    std::exception_ptr failure;
    try {
        auto call = signal(std::move(s));
        co_await std::move(call);
    } catch (const async::Abandoned &) {
        throw; // the await was given up: nothing failed
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The callback's frame is still on the stack here, so the noted text names the signal. The
        // sender gets the exception as well.
        stack->noteFailure(stackText());
        std::rethrow_exception(failure);
    }
}

void SessionStepContext::monitorError(const QString &title, const QString &details, const QString &errorKind,
                                      SourceLocation where) const {
    if (!monitoring) return;
    auto task = monitoring->logError(title, details, stack->text(where), errorKind);
    Q_UNUSED(task);
}

void SessionStepContext::record(std::exception_ptr error, const QString &site, DiagnosticConsequence consequence,
                                SourceLocation where) const {
    if (!diag.report) return;
    RecordErrorOptions o;
    o.consequence = consequence;
    o.stackTrace = stack->text(where);
    diag.report->recordError(error, site, o);
}

bool isTransportFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError &) {
        return true;
    } catch (...) {
        return false;
    }
}

void logTransportException(const SessionStepContext &ctx, std::exception_ptr error, const QString &step) {
    // Runs before the type is known, so an error that is no transport failure is noted too.
    if (ctx.logger) ctx.logger->logError();
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError &e) {
        const auto &r = e.response();
        throw GeneralError(QStringLiteral("DioException [%1] in ").arg(httpErrorKindName(e.httpKind())) + step +
                           QStringLiteral(" [SyncIsolateHelper] - Status: ") +
                           (r ? QString::number(r->statusCode) : QStringLiteral("null")) + QLatin1Char(' ') +
                           (r ? r->statusMessage : QStringLiteral("null")) + QStringLiteral(", StackTrace: "));
    }
    std::rethrow_exception(error); // not a transport failure: it passes on as it is
}

bool isSkippableTransportFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError &e) {
        // An HTTP failure of another kind gives false, as does an exception of another type, so
        // callers need no isTransportFailure check first.
        return e.httpKind() == HttpErrorKind::ConnectionTimeout || e.httpKind() == HttpErrorKind::ConnectionError ||
                e.httpKind() == HttpErrorKind::Unknown;
    } catch (...) {
        return false;
    }
}

} // namespace vel
