/*
 * Times HTTP attempts in the request's diagnostics and repeats those that failed in transport.
 * onRequest opens the timing of the first attempt, and onResponse or onError closes it; repeats
 * are sent by retry(), which opens and closes its own. onError holds the loop: it checks
 * shouldRetry, waits through waitOrCancelled, sends again, and judges a new failure by the same
 * rules. The number of repeats is kept in the request's extras, so it belongs to the request and
 * not to the interceptor. The wait is a hand-written awaiter that a timer, a cancelled token or a
 * vanished timer source can end.
 */
#include "core/http_client/retry_interceptor.h"

#include "core/async/abandoned.h"
#include "core/http_client/cancel_scope.h"
#include "core/http_client/http_transport.h"
#include "core/http_client/request_diagnostics.h"
#include "core/utils/clock/clock.h"

#include <QSet>
#include <coroutine>

namespace vel {

namespace {

// Sync-server actions that create or change something on every call.
bool isNonIdempotentAction(const QString &action) {
    static const QSet<QString> actions = {
            QStringLiteral("createuser"),
            QStringLiteral("addemp2"),
            QStringLiteral("delemp"),
            QStringLiteral("setadmin"),
            QStringLiteral("award"),
            QStringLiteral("uploadfile"),
            QStringLiteral("changeboardowner"),
            QStringLiteral("changeprojectowner"),
            QStringLiteral("acceptinvite"),
    };
    // The action is lower-cased before the lookup, so entries in the table must be lower case:
    // "AddEmp2" finds "addemp2".
    return actions.contains(action.toLower());
}

// Shared by the awaiter, the token's connection and the timer function. Whichever ends the wait
// first sets done, and the others then do nothing, so the coroutine is resumed only once.
struct WaitState {
    std::coroutine_handle<> handle;
    CancelScope::Captured scope;
    bool done = false;
    bool cancelled = false;
    bool abandoned = false;
    std::shared_ptr<TimerHandle> timer;
    QMetaObject::Connection connection;
};

struct WaitAwaiter {
    std::shared_ptr<WaitState> state;
    qint64 ms;
    CancelToken *token;

    bool await_ready() {
        // A token cancelled before the wait began will not emit its signal for a later connection,
        // so it is checked here and no timer is started.
        if (token && token->isCancelled()) {
            state->cancelled = true;
            return true;
        }
        return false;
    }
    void await_suspend(std::coroutine_handle<> h) {
        state->handle = h;
        // The coroutine is resumed from a timer or signal callback, so the scope is captured here
        // and both ways of resuming go through it.
        state->scope = CancelScope::capture();
        auto fire = [s = state](bool cancelled) {
            if (s->done) return;
            // Set before the timer is cancelled: dropping the timer function can release the guard
            // below, which must find the wait already over. Resuming comes last, because the
            // coroutine may run to its end inside that call.
            s->done = true;
            s->cancelled = cancelled;
            if (s->timer) s->timer->cancel();
            s->timer.reset();
            QObject::disconnect(s->connection);
            s->scope.resume(s->handle);
        };
        if (token)
            state->connection = QObject::connect(token, &CancelToken::cancelled, token, [fire]() { fire(true); });
        // A timer source that goes away lets its pending functions go unrun: the guard goes with
        // the function and ends the wait with async::Abandoned instead of leaving it for ever.
        std::shared_ptr<void> guard(nullptr, [s = std::weak_ptr<WaitState>(state)](void *) {
            // A shared_ptr runs its deleter on the last release even when it holds null, so this
            // runs once no copy of the timer function is left. After a normal end done is set and
            // nothing happens.
            auto st = s.lock();
            if (!st || st->done) return;
            st->done = st->abandoned = true;
            QObject::disconnect(st->connection);
            st->timer.reset();
            st->scope.resume(st->handle);
        });
        state->timer = TimerSource::instance().singleShot(ms, [fire, guard]() { fire(false); });
    }
    bool await_resume() const {
        if (state->abandoned) throw async::Abandoned{"timer source"};
        return state->cancelled;
    }
};

} // namespace

// The token is taken by value so that the coroutine frame keeps it alive while the awaiter uses
// the raw pointer. With a null token only the timer source can end the wait.
QCoro::Task<bool> waitOrCancelled(qint64 ms, std::shared_ptr<CancelToken> token) {
    // The awaiter is a named local: a temporary awaiter owning a shared_ptr is not safe in a
    // co_await expression with GCC 12.
    auto state = std::make_shared<WaitState>();
    WaitAwaiter awaiter{state, ms, token.get()};
    co_await awaiter;
    co_return state->cancelled;
}

bool DioRetryInterceptor::isNonIdempotent(const HttpRequest &request) {
    if (request.extras.value(QString::fromLatin1(kExtraNonIdempotent)).toBool()) return true;
    if (std::holds_alternative<MultipartForm>(request.body)) return true;
    return isNonIdempotentAction(request.action());
}

bool DioRetryInterceptor::shouldRetry(const HttpRequestError &error) {
    // There is no default branch: a kind not listed here would leave the switch and count as one
    // that may be repeated.
    switch (error.httpKind()) {
    case HttpErrorKind::ConnectionTimeout:
    case HttpErrorKind::SendTimeout:
    case HttpErrorKind::ReceiveTimeout:
    case HttpErrorKind::ConnectionError:
    case HttpErrorKind::Unknown: break;
    case HttpErrorKind::BadCertificate:
    case HttpErrorKind::BadResponse:
    case HttpErrorKind::Cancel: return false;
    }
    // For example, "award" with a receive time-out after the request left is not repeated, while
    // the same action with a connection error before it left is.
    if (error.request() && isNonIdempotent(*error.request()) && error.requestLeft()) return false;
    return true;
}

void DioRetryInterceptor::onRequest(HttpRequest &request) {
    if (request.diagnostic) request.diagnostic->start();
}

void DioRetryInterceptor::onResponse(HttpResponse &response) {
    if (response.request && response.request->diagnostic)
        response.request->diagnostic->finish(*response.request, &response, nullptr);
}

// An empty result lets the error go on, and a response takes its place. The error is changed in
// place, so the caller sees the last failure or the cancellation.
QCoro::Task<std::optional<HttpResponse>> DioRetryInterceptor::onError(HttpRequestError &error) {
    // Held by its own pointer, because error is overwritten in the loop below.
    const std::shared_ptr<HttpRequest> request = error.request();
    if (!request) co_return std::nullopt;
    const std::shared_ptr<DioDiagnosticContext> context = request->diagnostic;
    // Comes before the checks that may leave early, so an attempt that is not repeated is closed
    // in the diagnostics too.
    if (context) context->finish(*request, nullptr, &error);

    if (request->extras.value(QString::fromLatin1(kExtraSkipRetry)).toBool()) co_return std::nullopt;
    if (!shouldRetry(error)) co_return std::nullopt;
    // Each failed attempt that may be repeated waits its turn (2 s, then 5 s) and goes again, until
    // the attempts allowed are used up: a connection cut twice is still tried a third time.
    HttpTimingLogger *timing = context ? context->timingLogger() : nullptr;
    const QString waitStep = QString::fromLatin1(kRetryWaitStep);
    for (;;) {
        const int count = request->extras.value(QString::fromLatin1(kExtraRetryCount), 0).toInt();
        if (count >= _maxRetries) co_return std::nullopt;
        // Stored before the wait, so a repeat cancelled while waiting is counted as well. With two
        // repeats allowed, counts 0 and 1 go on and count 2 stops.
        request->extras.insert(QString::fromLatin1(kExtraRetryCount), count + 1);

        // Counts past the end of the list take the last delay: with 2000 and 5000, count 2 would
        // wait 5000 ms. The empty case is handled first because last() needs an element.
        const qint64 delay = _delaysMs.isEmpty() ? 0 : _delaysMs.value(count, _delaysMs.last());
        if (timing) timing->startStep(waitStep, HttpTimingLogger::StepKind::Waiting);
        bool cancelled = false;
        try {
            cancelled = co_await waitOrCancelled(delay, request->cancelToken);
        } catch (...) {
            // An abandoned wait throws, and the waiting step must be completed on that path too.
            if (timing) timing->completeStep(waitStep);
            throw;
        }
        if (timing) timing->completeStep(waitStep);
        if (cancelled) {
            // Keeps what the failed attempt knew about whether the request had left.
            error = cancellationError(request, error.requestLeft());
            co_return std::nullopt;
        }

        std::optional<HttpResponse> response;
        std::optional<HttpRequestError> retryError;
        try {
            response = co_await retry(request);
        } catch (const HttpRequestError &e) {
            retryError = e;
        } catch (const async::Abandoned &) {
            // Must stand before the catch-all, which would otherwise swallow it and let the
            // request go on as an ordinary failure.
            throw;
        } catch (...) {
            // anything else: the incoming error goes on
        }
        if (response) co_return response;
        if (!retryError) co_return std::nullopt;
        error = *retryError;
        // Judged afresh, since the answer can change: a non-idempotent request that first failed
        // before leaving may now have timed out after it left.
        if (!shouldRetry(error)) co_return std::nullopt;
    }
}

QCoro::Task<HttpResponse> DioRetryInterceptor::retry(std::shared_ptr<HttpRequest> request) {
    const std::shared_ptr<DioDiagnosticContext> context = request->diagnostic;
    // The interceptor hooks do not run for a repeat, so start and finish are called here.
    if (context) context->start();
    auto transport = HttpTransport::create();
    std::optional<HttpResponse> response;
    std::optional<HttpRequestError> failure;
    try {
        response = co_await transport->send(request);
    } catch (const HttpRequestError &e) {
        failure = e;
    }
    if (failure) {
        if (context) context->finish(*request, nullptr, &*failure);
        throw *failure;
    }
    if (context) context->finish(*request, &*response, nullptr);
    co_return *response;
}

} // namespace vel
