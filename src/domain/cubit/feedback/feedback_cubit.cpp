/*
 * A form goes out through the service and the state follows it: loading while the send is under
 * way, then success or error. A caught exception and a reply without success both end as error,
 * each with its own message. After the wait the cubit may be gone or closed, so both are checked
 * before the result is used.
 */
#include "domain/cubit/feedback/feedback_cubit.h"

#include "core/utils/logger/logger.h"
#include "data/services/feedback_service/feedback_service.h"

#include <exception>

namespace vel {

namespace {
const char *statusName(FeedbackStatus s) {
    switch (s) {
    case FeedbackStatus::init: return "init";
    case FeedbackStatus::loading: return "loading";
    case FeedbackStatus::success: return "success";
    case FeedbackStatus::error: return "error";
    }
    return "init";
}
} // namespace

QString FeedbackState::toString() const {
    return QStringLiteral("FeedbackState(status: FeedbackStatus.%1, canShowFeedback: %2, statusMessage: %3)")
            .arg(QString::fromLatin1(statusName(status)),
                 canShowFeedback ? QStringLiteral("true") : QStringLiteral("false"),
                 statusMessage.value_or(QStringLiteral("null")));
}

FeedbackCubit::FeedbackCubit(FeedbackService &service, FeedbackState initial)
    : state::Cubit<FeedbackState>(std::move(initial)), _service(service) {}

QCoro::Task<> FeedbackCubit::sendFeedback(QString comment, QString client, int rating, QString registrationDate,
                                          QString email, QString name) {
    const auto alive = lifetime();
    if (isClosed() || state().status == FeedbackStatus::loading || state().status == FeedbackStatus::success) co_return;
    // An engaged outer optional holding an empty inner one clears the message of an earlier
    // failure; the bare nullopt used on success leaves the message alone. Loading is set before
    // the wait, so a second call made meanwhile returns at the check above.
    emit(state().copyWith(FeedbackStatus::loading, std::optional<QString>()));
    // Text without a space passes through whole, and empty text stays empty.
    const QString date = registrationDate.section(u' ', 0, 0);
    std::optional<FeedbackResponse> response;
    QString failure;
    try {
        auto send = _service.sendFeedback(comment, client, rating, date, email, name);
        response = co_await std::move(send);
        if (!*alive) co_return;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!*alive || isClosed()) co_return;
    // Empty here only when the send threw, as a normal return fills it.
    if (!response) {
        logger().error(QStringLiteral("[FeedbackCubit.sendFeedback] error"), failure);
        emit(state().copyWith(FeedbackStatus::error, std::optional<QString>(failure)));
    } else if (response->success) {
        emit(state().copyWith(FeedbackStatus::success, std::nullopt));
    } else {
        emit(state().copyWith(FeedbackStatus::error, std::optional<QString>(response->statusMessage)));
    }
}

} // namespace vel
