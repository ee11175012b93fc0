/*
 * Registers this device's push token with the sync server, withdraws it, and keeps diagnostics of
 * each registration. Control runs from registerPlatformToken through askToken to
 * pushingPlatformToken, which posts the form. The report and the timing logger are shared down
 * that path, and each level compares the number of findings before and after, so that a failure
 * already recorded further in is not recorded again. Withdrawal stands apart: it is a single
 * request without a report.
 */
#include "data/services/user_notification_service/user_notification_service_impl.h"

#include "core/async/abandoned.h"
#include "core/config/app_config.h"
#include "core/http_client/app_interceptor.h"
#include "core/http_client/dio_client.h"
#include "core/utils/diagnostics/inspector_service.h"
#include "core/utils/logger/logger.h"
#include "data/services/user_service/action_call.h"

#include <QElapsedTimer>

namespace vel {

namespace {

const QString kProvider = QStringLiteral("FCM_iOS");
const QString kTokenSite = QStringLiteral("UserNotificationService.registerPlatformToken.token");
const QString kPlatformSite = QStringLiteral("UserNotificationService.registerPlatformToken.platform");
const QString kPushingSite = QStringLiteral("UserNotificationService.pushingPlatformToken");
const QString kPrepareStep = QStringLiteral("UserNotificationService.pushingPlatformToken.prepare");

void addNoTokenFinding(DiagnosticReport &report, const QString &site) {
    DiagnosticFinding f;
    f.site = site;
    f.problem = DiagnosticProblem::tokenUnavailable;
    f.consequence = DiagnosticConsequence::requestNotCompleted;
    report.findings.push_back(std::move(f));
}

// Sets the total time even when nothing is sent; a report without findings ends there. One finding
// that is not a recovered HTTP finding is enough for the outcome error: a recovered retry plus a
// missing token gives error, the recovered retry alone gives recovered. The report is taken by
// value so that it stays alive across the wait.
QCoro::Task<> publish(std::shared_ptr<DiagnosticReport> report, qint64 elapsedMs) {
    report->totalElapsed = std::chrono::milliseconds(elapsedMs);
    if (report->findings.empty()) co_return;
    bool allRecovered = true;
    for (const auto &f : report->findings) allRecovered = allRecovered && report->isRecoveredHttpFinding(f);
    report->outcome = allRecovered ? DiagnosticOutcome::recovered : DiagnosticOutcome::error;
    auto sent = InspectorService::publishDiagnosticReport(report,
                                                          QString::fromLatin1(UserNotificationServiceImpl::kReportTag));
    co_await std::move(sent);
}

} // namespace

// Defined here, where DioClient is a complete type: the unique_ptr member cannot be destroyed with
// only the forward declaration in the header.
UserNotificationServiceImpl::Dependencies::Dependencies() = default;
UserNotificationServiceImpl::Dependencies::Dependencies(Dependencies &&) noexcept = default;
UserNotificationServiceImpl::Dependencies::~Dependencies() = default;

UserNotificationServiceImpl::UserNotificationServiceImpl() : UserNotificationServiceImpl(Dependencies{}) {}

UserNotificationServiceImpl::UserNotificationServiceImpl(Dependencies deps)
    : _client(std::move(deps.client)), _usesAlternativePush(std::move(deps.usesAlternativePush)),
      _tokenSource(std::move(deps.tokenSource)) {
    // Tests the member, since deps.client has been moved from by now.
    if (!_client)
        _client = std::make_unique<DioClient>(DioClient::Config{.interceptor = std::make_shared<AppInterceptor>(),
                                                                .maxAnswerBytes = AnswerLimit::kRecords});
}

UserNotificationServiceImpl::~UserNotificationServiceImpl() = default;

// Without a token source the result is none, which the caller treats like an empty token: a
// finding, not an exception.
QCoro::Task<std::optional<QString>> UserNotificationServiceImpl::askToken() {
    if (!_tokenSource) co_return std::nullopt;
    auto token = _tokenSource();
    co_return co_await std::move(token);
}

QCoro::Task<> UserNotificationServiceImpl::registerPlatformToken(QString login, QString sessionId,
                                                                 DiagnosticSource source,
                                                                 std::shared_ptr<DiagnosticReport> diagnostic,
                                                                 std::shared_ptr<SyncTimingLogger> timingLogger,
                                                                 std::optional<QString> userUid) {
    if (login.isEmpty()) co_return;
    // Ownership of the report and of the timing logger is decided separately. A caller that passes
    // a report but no logger gets the steps of a local logger written into its report, and
    // publishing stays with the caller.
    const bool ownReport = !diagnostic;
    std::shared_ptr<DiagnosticReport> report = diagnostic;
    if (ownReport) {
        report = DiagnosticReport::create(DiagnosticOperation::pushToken);
        report->source = source;
        report->captureDeviceInfo();
    }
    // A user id already in the report is kept; an absent or empty one is replaced by the argument
    // after safeUid, or cleared when there is no argument.
    if (!report->userUid || report->userUid->isEmpty())
        report->userUid = userUid ? DiagnosticReport::safeUid(*userUid) : std::nullopt;
    const bool ownTiming = !timingLogger;
    std::shared_ptr<SyncTimingLogger> timing = ownTiming ? std::make_shared<SyncTimingLogger>() : timingLogger;
    QElapsedTimer stopwatch;
    stopwatch.start();
    // A caller's report may arrive with findings of its own, so only growth past this count shows
    // that this attempt recorded something.
    const size_t before = report->findings.size();

    // Timing goes into the report before publishing, so that the published report contains the
    // steps. The lambda captures by reference, so its task must be awaited within this function,
    // while the locals exist.
    const auto finish = [&]() -> QCoro::Task<> {
        if (ownTiming) timing->finishInto(*report);
        if (ownReport) {
            auto published = publish(report, stopwatch.elapsed());
            co_await std::move(published);
        }
    };

    // Follows the stage under way, so that a failure is recorded where it happened: the
    // alternative-push check, the token request or the sending.
    QString site = kPlatformSite;
    std::exception_ptr failure;
    try {
        const bool alternative = _usesAlternativePush && _usesAlternativePush();
        report->pushProvider = kProvider;

        site = kTokenSite;
        TimingStepOptions waiting;
        waiting.label = QStringLiteral("Получение push-токена");
        waiting.isWaiting = true;
        timing->startStep(kTokenSite, waiting);
        std::optional<QString> token;
        try {
            auto asked = askToken();
            token = co_await std::move(asked);
        } catch (...) {
            // The waiting step is closed on failure too, before the exception goes on to the outer
            // handler.
            timing->completeStep(kTokenSite);
            throw;
        }
        timing->completeStep(kTokenSite);

        // A token that is present but empty counts as not obtained, so pushingPlatformToken is not
        // called for it.
        const bool obtained = token && !token->isEmpty();
        report->pushTokenReceived = obtained;
        if (!obtained) {
            addNoTokenFinding(*report, kTokenSite);
        } else {
            site = kPushingSite;
            auto sent = pushingPlatformToken(report, login, alternative, sessionId, timing, *token);
            co_await std::move(sent);
        }
    } catch (const async::Abandoned &) {
        // An abandoned wait leaves at once, without finish(): this function neither records it nor
        // publishes a report for it.
        throw;
    } catch (...) {
        // Kept for later because co_await is not allowed inside a catch handler, and finish() has
        // to be awaited before the failure is passed on.
        failure = std::current_exception();
        // With 2 findings on entry and 3 now, the inner call has already described the failure;
        // with 2 still, it is recorded here under the current stage.
        if (report->findings.size() == before) report->recordError(failure, site);
    }
    auto done = finish();
    co_await std::move(done);
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> UserNotificationServiceImpl::pushingPlatformToken(std::shared_ptr<DiagnosticReport> report, QString login,
                                                                bool alternativePush, QString sessionId,
                                                                std::shared_ptr<SyncTimingLogger> timingLogger,
                                                                QString pushToken) {
    // Set here as well, since this method is public and can be called without
    // registerPlatformToken. The report must not be null; the timing logger may be.
    report->pushProvider = kProvider;
    report->pushTokenReceived = !pushToken.isEmpty();
    const size_t before = report->findings.size();
    TimingStepOptions prepare;
    prepare.label = QStringLiteral("Подготовка регистрации push");
    prepare.group = QStringLiteral("prepare");
    if (timingLogger) timingLogger->startStep(kPrepareStep, prepare);
    try {
        if (!pushToken.isEmpty()) {
            nlohmann::ordered_json form = nlohmann::ordered_json::object();
            form["email"] = login.toStdString();
            form["token"] = pushToken.toStdString();
            form["system"] = QString::fromLatin1(kClientSystemName).toStdString();
            form["session"] = sessionId.toStdString();
            // The field is left out altogether when alternative push is not in use.
            if (alternativePush) form["firm"] = "hms";
            PostOptions post;
            post.diagnostic = report;
            post.timingLogger = timingLogger;
            post.diagnosticTag = QStringLiteral("UserNotificationService.pushingPlatformToken.http");
            post.options.headers.set(QStringLiteral("User-Agent"), action::userAgent());
            // Preparation ends before the request starts, so that network time is not counted in
            // it.
            if (timingLogger) timingLogger->completeStep(kPrepareStep);
            auto sent = _client->post(AppConfig::current().syncOrigin() + QStringLiteral("/pushing/iostoken.ashx"),
                                      form, post);
            co_await std::move(sent);
        } else {
            // No request is made for an empty token, and the method returns normally; the finding
            // is the only trace.
            addNoTokenFinding(*report, QStringLiteral("UserNotificationService.pushingPlatformToken.token"));
        }
        if (timingLogger) timingLogger->completeStep(kPrepareStep);
    } catch (...) {
        // Also reached when the request itself fails: if that left no finding, the failure is
        // recorded under the prepare step.
        if (report->findings.size() == before) report->recordError(std::current_exception(), kPrepareStep);
        if (timingLogger) timingLogger->completeStep(kPrepareStep);
        throw;
    }
}

QCoro::Task<> UserNotificationServiceImpl::removingPlatformToken(QString pushToken) {
    try {
        nlohmann::ordered_json form = nlohmann::ordered_json::object();
        form["token"] = pushToken.toStdString();
        PostOptions post;
        post.options.headers.set(QStringLiteral("User-Agent"), action::userAgent());
        auto sent = _client->post(AppConfig::current().syncOrigin() + QStringLiteral("/pushing/ios/deletetoken.ashx"),
                                  form, post);
        const HttpResponse response = co_await std::move(sent);
        logger().debug(QStringLiteral("Response from removingPlatformToken -> ") + response.text());
    } catch (...) {
        // There is no report to write to here, so the failure goes to the inspector and then on to
        // the caller.
        inspectorCatcher(QStringLiteral("Error with method removingPlatformToken() [UserNotificationServiceImpl]"),
                         std::current_exception());
        throw;
    }
}

} // namespace vel
