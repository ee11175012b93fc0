/*
 * Reads the two messenger integrations from server JSON and writes, prints and hashes the Telegram
 * one. Small typed readers do the checking: the strict ones go through `need` and throw
 * FormatError naming the record and key, while the `opt` ones turn a missing key or null into an
 * absent value or false. The Telegram record is read strictly, the MAX record leniently apart from
 * its uid. The MAX record can also build the link that opens the bot.
 */
#include "domain/models/telegram_integration_model/telegram_integration_model.h"

#include "core/errors/errors.h"

#include <QHash>
#include <QUrl>
#include <QUrlQuery>

namespace vel {

namespace {
using Json = nlohmann::ordered_json;

// Being noreturn, it lets the readers below end in a call to it without returning a value.
[[noreturn]] void bad(const char *record, const char *key) {
    throw FormatError(QStringLiteral("%1: \"%2\" is missing or has the wrong type")
                              .arg(QLatin1String(record), QLatin1String(key)));
}
// Returns a reference into `j`, so the result is valid only while `j` lives. A null value counts
// as present here; the caller's type check decides whether to accept it.
const Json &need(const Json &j, const char *record, const char *key) {
    if (!j.is_object()) throw FormatError(QStringLiteral("%1: not an object").arg(QLatin1String(record)));
    const auto it = j.find(key);
    if (it == j.end()) bad(record, key);
    return *it;
}
QString text(const Json &j, const char *record, const char *key) {
    const Json &v = need(j, record, key);
    if (!v.is_string()) bad(record, key);
    return QString::fromStdString(v.get<std::string>());
}
// Accepts a number written as a fraction too: 540.9 gives 540 and -1.5 gives -1. A number inside a
// string is refused.
qint64 integer(const Json &j, const char *record, const char *key) {
    const Json &v = need(j, record, key);
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_float()) return qint64(v.get<double>()); // truncated toward zero
    bad(record, key);
}
bool boolean(const Json &j, const char *record, const char *key) {
    const Json &v = need(j, record, key);
    if (!v.is_boolean()) bad(record, key);
    return v.get<bool>();
}
// Does not check that `j` is an object: on any other JSON type find gives end() and the value
// would just look absent. Callers must have passed `j` through `need` first.
std::optional<QString> optText(const Json &j, const char *record, const char *key) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) bad(record, key);
    return QString::fromStdString(it->get<std::string>());
}
bool optBool(const Json &j, const char *record, const char *key) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return false;
    if (!it->is_boolean()) bad(record, key);
    return it->get<bool>();
}
constexpr const char *kTg = "TelegramIntegrationModel";
constexpr const char *kMax = "MaxIntegrationModel";
} // namespace

TelegramIntegrationModel TelegramIntegrationModel::fromJson(const Json &j) {
    TelegramIntegrationModel m;
    m.uid = text(j, kTg, "uid");
    // Stricter than optText: the key itself must be there, and only its value may be null, which
    // leaves telegramId absent.
    const Json &tid = need(j, kTg, "telegram_id");
    if (!tid.is_null() && !tid.is_string()) bad(kTg, "telegram_id");
    if (tid.is_string()) m.telegramId = QString::fromStdString(tid.get<std::string>());
    m.token = text(j, kTg, "token");
    m.startNotificationAt = integer(j, kTg, "start_notification_at");
    m.endNotificationAt = integer(j, kTg, "end_notification_at");
    m.sendStartNotification = boolean(j, kTg, "send_start_notification");
    m.sendEndNotification = boolean(j, kTg, "send_end_notification");
    m.sendNotification = boolean(j, kTg, "send_notification");
    m.sendDelegatedNotification = boolean(j, kTg, "send_delegated_notification");
    m.sendTaskMessagesNotification = boolean(j, kTg, "send_task_messages_notification");
    return m;
}

Json TelegramIntegrationModel::toJson() const {
    Json j;
    j["uid"] = uid.toStdString();
    j["telegram_id"] = telegramId ? Json(telegramId->toStdString()) : Json(nullptr);
    j["token"] = token.toStdString();
    j["start_notification_at"] = startNotificationAt;
    j["end_notification_at"] = endNotificationAt;
    j["send_start_notification"] = sendStartNotification;
    j["send_end_notification"] = sendEndNotification;
    j["send_notification"] = sendNotification;
    j["send_delegated_notification"] = sendDelegatedNotification;
    j["send_task_messages_notification"] = sendTaskMessagesNotification;
    return j;
}

QString TelegramIntegrationModel::toString() const {
    auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    // Each arg call fills the lowest place numbers still open, so the calls must keep the order of
    // %1 to %9. The token is a fixed mask in the pattern and is never passed as an argument; keep
    // it so, as this text may end up in logs.
    return QStringLiteral("TelegramIntegrationModel(uid: %1, telegramId: %2, token: *****, startNotificationAt: %3, "
                          "endNotificationAt: %4, sendStartNotification: %5, sendEndNotification: %6, "
                          "sendNotification: %7, sendDelegatedNotification: %8, sendTaskMessagesNotification: %9)")
            .arg(uid, telegramId.value_or(QStringLiteral("null")))
            .arg(startNotificationAt)
            .arg(endNotificationAt)
            .arg(b(sendStartNotification), b(sendEndNotification), b(sendNotification), b(sendDelegatedNotification),
                 b(sendTaskMessagesNotification));
}

// Covers the same fields as the defaulted operator==, so equal records hash alike; a new field
// belongs here too. has_value is hashed separately because an absent telegramId and an empty one
// are unequal yet give the same text.
size_t qHash(const TelegramIntegrationModel &m, size_t seed) {
    return qHashMulti(seed, QStringLiteral("TelegramIntegrationModel"), m.uid, m.telegramId.value_or(QString()),
                      m.telegramId.has_value(), m.token, m.startNotificationAt, m.endNotificationAt,
                      m.sendStartNotification, m.sendEndNotification, m.sendNotification, m.sendDelegatedNotification,
                      m.sendTaskMessagesNotification);
}

MaxIntegrationModel MaxIntegrationModel::fromJson(const Json &j) {
    MaxIntegrationModel m;
    // Must stay a strict read: it is what rejects JSON that is not an object before the lenient
    // readers run.
    m.uid = text(j, kMax, "uid");
    m.maxId = optText(j, kMax, "max_id");
    m.token = optText(j, kMax, "token");
    m.sendDelegatedNotification = optBool(j, kMax, "send_delegated_notification");
    m.sendTaskMessagesNotification = optBool(j, kMax, "send_task_messages_notification");
    return m;
}

std::optional<QString> MaxIntegrationModel::connectionUri(const QString &webOrigin, const QString &botPath) const {
    if (!token || token->isEmpty() || webOrigin.isEmpty()) return std::nullopt;
    QUrl url(webOrigin);
    // A URL with a host needs a path that begins with a slash, or it becomes invalid; "bot" and
    // "/bot" both end up as "/bot". Any path already in webOrigin is replaced.
    url.setPath(botPath.startsWith(QLatin1Char('/')) ? botPath : QLatin1Char('/') + botPath);
    QUrlQuery q;
    // QUrlQuery expects values already percent-encoded and leaves a plus sign alone, so the token
    // is encoded first: "a+b&c" goes out as "a%2Bb%26c" and stays one parameter.
    q.addQueryItem(QStringLiteral("start"), QString::fromLatin1(QUrl::toPercentEncoding(*token)));
    url.setQuery(q);
    return url.toString(QUrl::FullyEncoded);
}

} // namespace vel
