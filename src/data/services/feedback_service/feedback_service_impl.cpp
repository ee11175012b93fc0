/*
 * Keeps the feedback banner's state in the preferences store and posts feedback messages to a
 * server. The getters read the store directly and fall back to a default when a key is unset,
 * while the setters pass their pending write to store(), which turns a refused or failed write
 * into a logged exception. Sending touches none of these values: marking feedback as sent is a
 * separate call for the user of this class to make.
 */
#include "data/services/feedback_service/feedback_service_impl.h"

#include "core/async/abandoned.h"
#include "core/config/app_config.h"
#include "core/db/utf8.h"
#include "core/errors/errors.h"
#include "core/http_client/dio_client.h"
#include "core/utils/logger/logger.h"

namespace vel {

namespace {
// The wall-clock fields of a date read as if they were UTC, whole seconds.
qint64 customMillisecondsSinceEpoch(const QDateTime &dt) {
    const QTime t = dt.time();
    return QDateTime(dt.date(), QTime(t.hour(), t.minute(), t.second()), Qt::UTC).toMSecsSinceEpoch();
}
} // namespace

qint64 FeedbackServiceImpl::getCreatedTasksCount() const { return _prefs->getInt(countKey).value_or(0); }

// The failure text is held by reference. Callers await this task in the same expression that
// creates the text, which keeps it alive until the task ends; a task kept for later would need the
// text kept as well.
QCoro::Task<> FeedbackServiceImpl::store(QCoro::Task<bool> write, const QString &failure) {
    std::exception_ptr error;
    try {
        // A refused write is a failure too, not a silent success.
        if (!co_await std::move(write)) throw PlatformError(QStringLiteral("Preferences write refused"));
    } catch (const async::Abandoned &) {
        // Abandoned must be caught ahead of the general handler, so that it passes on without
        // being logged as a failed write.
        throw;
    } catch (...) {
        // The exception is kept and rethrown after the handler, so the caller gets the original
        // type and not a wrapper.
        error = std::current_exception();
    }
    if (error) {
        logger().error(failure);
        std::rethrow_exception(error);
    }
}

QCoro::Task<qint64> FeedbackServiceImpl::incrementCreatedTasksCount() {
    // A count of 5 becomes 6 and 19 becomes 20; at 20 the sum of 21 is cut back and 20 is written
    // again. The cap must stay above 19, or isCreatedTasksThresholdReached() could never become
    // true.
    const qint64 next = std::min<qint64>(getCreatedTasksCount() + 1, 20);
    co_await store(_prefs->setInt(countKey, next),
                   QStringLiteral("[FeedbackService.incrementCreatedTasksCount] failed to increment count"));
    // Reached only after a successful write, because store() throws otherwise.
    co_return next;
}

std::optional<QDateTime> FeedbackServiceImpl::getLastHiddenAt() const {
    const auto ms = _prefs->getInt(hiddenAtKey);
    // An unset key gives no date at all, which callers can tell apart from a date at the epoch.
    if (!ms) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::LocalTime);
}

QCoro::Task<> FeedbackServiceImpl::setLastHiddenAt(const QDateTime &date) {
    co_await store(_prefs->setInt(hiddenAtKey, customMillisecondsSinceEpoch(date)),
                   QStringLiteral("[FeedbackService.setLastHiddenAt] failed to save hidden timestamp"));
}

bool FeedbackServiceImpl::isFeedbackSent() const { return _prefs->getBool(sentKey).value_or(false); }

QCoro::Task<> FeedbackServiceImpl::setFeedbackSent() {
    co_await store(_prefs->setBool(sentKey, true),
                   QStringLiteral("[FeedbackService.setFeedbackSent] failed to mark feedback as sent"));
}

bool FeedbackServiceImpl::isEligibleNewUser() const { return _prefs->getBool(eligibleKey).value_or(false); }

QCoro::Task<> FeedbackServiceImpl::setEligibleNewUser(bool eligible) {
    co_await store(_prefs->setBool(eligibleKey, eligible),
                   QStringLiteral("[FeedbackService.setEligibleNewUser] failed to update eligibility"));
}

QString FeedbackServiceImpl::messageText(const QString &comment, const QString &client, int rating,
                                         const QString &registrationDate, const QString &email, const QString &name) {
    return QStringLiteral("Отзыв пользователя 📱 ") + client + QStringLiteral("\nДата регистрации: ") +
            registrationDate + QStringLiteral("\nПользователь: ") + name + QStringLiteral("\nEmail: ") + email +
            QStringLiteral("\nОценка: ") + QString::number(rating) + QStringLiteral("\nКомментарий: ") + comment +
            QStringLiteral("\n       ");
}

QCoro::Task<FeedbackResponse> FeedbackServiceImpl::sendFeedback(QString comment, QString client, int rating,
                                                                QString registrationDate, QString email, QString name) {
    // A plain client of its own: a JSON body, none of the application's headers, no retries.
    const QString origin = _origin.isEmpty() ? AppConfig::current().diagnosticsOrigin : _origin;
    // The client lives in this coroutine, so the request has to be awaited here before it goes out
    // of scope.
    DioClient http(DioClient::Config{origin, HttpHeaders(), nullptr, AnswerLimit::kRecords});
    PostOptions options;
    options.options.responseType = ResponseType::Plain;
    options.options.extras.insert(QString::fromLatin1(kExtraSkipRetry), true);
    const nlohmann::ordered_json body{
            {"message", utf8(messageText(comment, client, rating, registrationDate, email, name))}};
    auto post = http.post(QStringLiteral("/telegram/feedback"), HttpBody(body), std::move(options));
    const HttpResponse r = co_await std::move(post);
    const bool ok = r.statusCode >= 200 && r.statusCode < 300;
    // Only the status number is logged, not the message or the user's details. An exception thrown
    // by the request itself skips this branch and reaches the caller unlogged.
    if (!ok) {
        logger().error(QStringLiteral("[FeedbackService.sendFeedback] refused"), QString::number(r.statusCode));
        // An empty status message is replaced, so a bare 503 still reads "HTTP 503".
        throw HttpError(r.statusCode,
                        r.statusMessage.isEmpty() ? QStringLiteral("HTTP %1").arg(r.statusCode) : r.statusMessage);
    }
    // The success flag is always true here, since a refusal has already thrown.
    co_return FeedbackResponse{true, r.statusMessage};
}

} // namespace vel
