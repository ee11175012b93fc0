/*
 * Turns the key/value data of a push message into at most one scheduled reminder and at most one
 * sync run. The entry method passes the data to the dispatcher, which finishes the "obj" part
 * before it looks at "action". The object part parses the reminder, moves its begin time forward
 * by the lead time kept in the preferences, and schedules it when that moment is still ahead.
 * Scheduling comes before the acknowledgement to the server. The stages that catch failures log
 * them and let async::Abandoned through.
 */
#include "domain/contracts/integrations/background_push_handler.h"

#include "core/async/abandoned.h"
#include "core/config/app_config.h"
#include "core/config/transport_policy.h"
#include "core/errors/error_text.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/vel_observer.h"
#include "domain/models/background_push/background_push_data.h"
#include "domain/models/notifications/local_notification_records.h"
#include "platform/preferences/preferences_store.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace vel {

namespace {

// Minutes of the "notificationDelay.key" code; unknown codes mean no lead time.
int leadMinutes(qint64 code) {
    // The code is an index into this table: 3 gives 15 minutes, while -1 or 6 gives 0. The bound
    // in the test below is tied to the six entries, so the two have to change together.
    static const int minutes[] = {0, 5, 10, 15, 30, 60};
    return code >= 0 && code <= 5 ? minutes[code] : 0;
}

// Works only inside a catch block; elsewhere std::current_exception() is null.
QString err() { return errorText(std::current_exception()); }

} // namespace

// Throws on a refused transport and on a network error, so the caller decides what a failed
// acknowledgement means. The manager is a local of the coroutine and so stays alive until the
// reply has ended.
QCoro::Task<> acknowledgePushOverHttp(QString uidJson) {
    const QUrl to(AppConfig::current().syncOrigin() + QStringLiteral("/pushing/completepush.ashx"));
    if (!isTransportAllowed(to)) throw std::runtime_error(refusedTransportMessage(to).toStdString());
    QNetworkAccessManager manager;
    QNetworkRequest request(to);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // uidJson goes in as a string value, not as nested JSON: {"a":1} is sent as
    // {"uid":"{\"a\":1}"}.
    const std::string body = nlohmann::ordered_json{{"uid", uidJson.toStdString()}}.dump();
    QNetworkReply *reply = manager.post(request, QByteArray::fromStdString(body));
    co_await qCoro(reply).waitForFinished();
    // Error and text are copied out before the reply is given up, since the throw below still
    // needs them. HTTP statuses such as 404 or 500 also arrive here as errors.
    const auto error = reply->error();
    const QString text = reply->errorString();
    reply->deleteLater();
    if (error != QNetworkReply::NoError) throw std::runtime_error(text.toStdString());
}

BackgroundPushHandler::BackgroundPushHandler(std::shared_ptr<LocalNotificationsService> notifications,
                                             std::shared_ptr<PreferencesStore> prefs, Hooks hooks)
    : _notifications(std::move(notifications)), _prefs(std::move(prefs)), _hooks(std::move(hooks)) {
    // Fills an empty hook, so the acknowledging step can call it without a test; calling an empty
    // std::function would throw.
    if (!_hooks.acknowledge) _hooks.acknowledge = [](QString uid) { return acknowledgePushOverHttp(std::move(uid)); };
}

QCoro::Task<>
BackgroundPushHandler::firebaseMessagingBackgroundHandler(QMap<QString, QString> data,
                                                          std::function<QCoro::Task<>()> changeSignalAction) {
    notificationInfo(QStringLiteral("Background push received"));
    auto dispatching = dispatchBackgroundPush(std::move(data), std::move(changeSignalAction));
    co_await std::move(dispatching);
}

// The two parts are independent. A failed object push is logged within handleObjectPush, so a
// message with both keys still gets its sync.
QCoro::Task<> BackgroundPushHandler::dispatchBackgroundPush(QMap<QString, QString> data,
                                                            std::function<QCoro::Task<>()> changeSignalAction) {
    if (data.contains(QStringLiteral("obj"))) {
        notificationInfo(QStringLiteral("Object push detected"));
        auto handling = handleObjectPush(data.value(QStringLiteral("obj")));
        co_await std::move(handling);
    }
    if (data.value(QStringLiteral("action")) == QLatin1String("GetChanges") && changeSignalAction) {
        try {
            auto syncing = changeSignalAction();
            co_await std::move(syncing);
        } catch (const async::Abandoned &) {
            // Has to stand before the catch-all, which would otherwise log an abandoned run as a
            // failed sync and let the coroutine go on.
            throw;
        } catch (...) {
            notificationError(QStringLiteral("Background sync after push failed"), err());
        }
    }
}

QCoro::Task<> BackgroundPushHandler::handleObjectPush(QString objectText) {
    try {
        const QByteArray bytes = objectText.toUtf8();
        // Throws on malformed or empty text, which ends in the log entry at the bottom. The
        // iterators point into bytes, hence the named variable.
        const auto json = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd());
        if (!json.is_object()) throw std::runtime_error("the push object is not a JSON object");
        notificationInfo(QStringLiteral("Object push parsed"));
        const BackgroundPushData push = BackgroundPushData::fromJson(json);
        // No store, no stored code or a code that is not an integer all end as code 0, which is no
        // lead time.
        const auto code = _prefs ? _prefs->value(QStringLiteral("notificationDelay.key")) : std::nullopt;
        const int lead = leadMinutes(code ? code->asInt().value_or(0) : 0);
        // A record lacking one of these fields is dropped without a notification or an
        // acknowledgement. The title is not among them because it has a default.
        if (!push.name || !push.dateBegin || !push.uid || !push.operation || !push.uidJson) co_return;
        const QDateTime begin = QDateTime::fromString(*push.dateBegin, Qt::ISODateWithMs);
        if (!begin.isValid()) throw std::runtime_error("\"date_begin\" is not an ISO 8601 date-time");
        // With a begin of 10:00 and code 3 the reminder is due at 09:45.
        const QDateTime time = begin.addSecs(-qint64(lead) * 60);
        // The reminder's moment counts, not the task's begin: at 09:50 that 09:45 reminder is
        // skipped although the task is still ahead. A moment equal to now is skipped too. Epoch
        // milliseconds make the comparison independent of the time zone in the text.
        if (time.toMSecsSinceEpoch() > Clock::instance().currentMSecsSinceEpoch()) {
            // The id of the planner's term reminder of the same task, so one replaces the other.
            const int id = notificationIdOf(*push.uid);
            auto creating = createSimpleNotification(id, push.title.value_or(QStringLiteral("Напоминание")), *push.name,
                                                     time, *push.uid, *push.operation, *push.uidJson);
            co_await std::move(creating);
            notificationInfo(QStringLiteral("✅ Notification created for task: %1").arg(*push.name));
        } else {
            notificationInfo(QStringLiteral("Notification skipped because task \"%1\" with old time bedin: %2")
                                     .arg(*push.name, time.toString(Qt::ISODate)));
        }
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        notificationError(QStringLiteral("Error parsing object: ") + err(), err());
    }
}

QCoro::Task<> BackgroundPushHandler::createSimpleNotification(int id, QString title, QString body, QDateTime time,
                                                              QString uid, qint64 operation, QString uidJson) {
    try {
        const auto language = _prefs ? _prefs->value(QStringLiteral("language.key")) : std::nullopt;
        const QString code = _notifications->reminderLocalizations(language ? language->asText() : std::nullopt);
        auto scheduling =
                _notifications->scheduleSilentPushNotification(id, title, body, time, uid, int(operation), code);
        co_await std::move(scheduling);
        // Reached only when scheduling did not throw, so the server is not told of a reminder that
        // could not be set. If the acknowledgement itself fails, the scheduled notification stays
        // and the failure is only logged.
        auto acknowledging = _hooks.acknowledge(uidJson);
        co_await std::move(acknowledging);
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        notificationError(QStringLiteral("Error in _createSimpleNotification: ") + err(), err());
    }
}

} // namespace vel
