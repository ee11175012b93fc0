#include "core/http_client/internet_checker.h"

#include "core/config/app_config.h"
#include "core/config/transport_policy.h"
#include "core/utils/clock/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <coroutine>

namespace vel {

namespace {

// Resumes the probe on the first of: the answer head, the end of the reply, the time limit.
struct ProbeState {
    std::coroutine_handle<> handle;
    bool done = false;
    std::shared_ptr<TimerHandle> timer;
    QList<QMetaObject::Connection> connections;

    void fire() {
        if (done) return;
        done = true;
        if (timer) timer->cancel();
        timer.reset();
        for (const auto &c : connections) QObject::disconnect(c);
        if (handle) handle.resume();
    }
};

struct ProbeAwaiter {
    std::shared_ptr<ProbeState> state;
    QNetworkReply *reply;
    qint64 ms;
    bool await_ready() const { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> h) {
        state->handle = h;
        auto s = state;
        state->connections.append(
                QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [s]() { s->fire(); }));
        state->connections.append(QObject::connect(reply, &QNetworkReply::finished, reply, [s]() { s->fire(); }));
        state->timer = TimerSource::instance().singleShot(ms, [s]() { s->fire(); });
    }
    void await_resume() const {}
};

} // namespace

InternetChecker::InternetChecker()
    : InternetChecker(AppConfig::current().syncOrigin(), AppConfig::current().webApiOrigin) {}

InternetChecker::InternetChecker(QString primaryAddress, QString secondAddress)
    : _primary(std::move(primaryAddress)), _second(std::move(secondAddress)) {}

QCoro::Task<std::optional<int>> InternetChecker::probe(QString url, qint64 timeoutMs) {
    const QUrl target(url);
    if (!target.isValid() ||
        (target.scheme() != QLatin1StringView("http") && target.scheme() != QLatin1StringView("https")) ||
        !isTransportAllowed(target))
        co_return std::nullopt;
    auto nam = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(target);
    // The head of the probed server's own answer decides: a redirect is not followed (its target
    // may be another host), it already proves that the server answered.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QPointer<QNetworkReply> reply = nam->sendCustomRequest(request, "GET");
    ProbeAwaiter awaiter{std::make_shared<ProbeState>(), reply.data(), timeoutMs}; // named: see waitOrCancelled
    co_await awaiter;
    std::optional<int> status;
    if (reply) {
        const QVariant attr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (attr.isValid()) status = attr.toInt();
        // The body is not read; the reply goes with its manager.
    }
    nam.release()->deleteLater();
    co_return status;
}

bool InternetChecker::isReachableStatus(int status) {
    return status == 200 || status == 403 || (status >= 300 && status < 400);
}

QCoro::Task<bool> InternetChecker::hasConnection(std::optional<QString> address, double timeoutSeconds) {
    const QString url = address ? *address : _primary;
    const auto limitMs = static_cast<qint64>(timeoutSeconds * 1000);
    const std::optional<int> status = co_await probe(url, limitMs);
    if (status && isReachableStatus(*status)) co_return true;
    co_return co_await retryPing();
}

QCoro::Task<bool> InternetChecker::retryPing() {
    const std::optional<int> status = co_await probe(_second, 5000);
    co_return status &&isReachableStatus(*status);
}

} // namespace vel
