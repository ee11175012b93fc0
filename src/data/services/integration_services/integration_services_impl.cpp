/*
 * Talks to the integration servers over HTTP and turns their JSON answers into models, tokens or
 * text. The messenger and transcription services each keep one client whose base address is fixed
 * at construction, while the AI assistant builds a new client for each call and works with full
 * addresses. Answers go through bodyJson(), and an unusable answer or a refused change surfaces as
 * an exception. The two long jobs differ: a report is parsed on a pool thread, a transcription is
 * read where the coroutine runs.
 */
#include "data/services/integration_services/integration_services_impl.h"

#include "core/db/utf8.h"
#include "core/config/app_config.h"
#include "core/utils/logger/logger.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QThreadPool>

namespace vel {

using json = nlohmann::ordered_json;

namespace {

// Called from the constructors, so an existing service keeps its origin even if the configuration
// changes later.
QString originOr(const QString &given, const QString &configured) { return given.isEmpty() ? configured : given; }

// Looks only at the body and not at the status, so a caller that cares about the status has to
// test it first.
json bodyJson(const HttpResponse &r) {
    const auto j = r.json();
    if (!j) throw FormatError(QStringLiteral("The answer is not JSON"));
    return *j;
}

bool is2xx(int status) { return status >= 200 && status < 300; }

} // namespace

// ---- Telegram ----

TelegramIntegrationServiceImpl::TelegramIntegrationServiceImpl(QString origin)
    : _client(std::make_unique<DioClient>(
              DioClient::Config{originOr(origin, AppConfig::current().diagnosticsOrigin) + QStringLiteral("/telegram"),
                                HttpHeaders(),
                                {},
                                AnswerLimit::kRecords})) {}

QCoro::Task<TelegramIntegrationModel> TelegramIntegrationServiceImpl::loadTelegramIntegration(QString userUid) {
    auto job = _client->post(QStringLiteral("/"), HttpBody(json{{"uid", utf8(userUid)}}));
    const HttpResponse r = co_await std::move(job);
    co_return TelegramIntegrationModel::fromJson(bodyJson(r));
}

// With remove set, the request is a DELETE to the client's base address and the path is not used.
// The body then carries the user's uid.
QCoro::Task<> TelegramIntegrationServiceImpl::change(QString path, json body, bool remove) {
    auto job = remove ? _client->deleteRequest(body) : _client->patch(path, body);
    const HttpResponse r = co_await std::move(job);
    // A refused change is a failure, not a silent success.
    if (!is2xx(r.statusCode))
        throw HttpError(r.statusCode, QStringLiteral("Telegram integration HTTP %1").arg(r.statusCode));
}

QCoro::Task<> TelegramIntegrationServiceImpl::updateTelegramMessagesNotification(QString userUid, bool value) {
    // The two notification switches name the user as "user_uid", whereas loading and disconnecting
    // use "uid". The same split holds for MAX below.
    auto job = change(QStringLiteral("/notificationSendTaskMessages"),
                      json{{"user_uid", utf8(userUid)}, {"value", value}}, false);
    co_await std::move(job);
}

QCoro::Task<> TelegramIntegrationServiceImpl::updateTelegramAssignedTasksNotification(QString userUid, bool value) {
    auto job = change(QStringLiteral("/notificationSendDelegated"), json{{"user_uid", utf8(userUid)}, {"value", value}},
                      false);
    co_await std::move(job);
}

QCoro::Task<> TelegramIntegrationServiceImpl::disconnectTelegramIntegration(QString userUid) {
    auto job = change(QStringLiteral("/"), json{{"uid", utf8(userUid)}}, true);
    co_await std::move(job);
}

// ---- MAX ----

namespace {
// Stricter than is2xx(): only 200 passes, so even a 201 or 204 throws.
void checkMax(const HttpResponse &r) {
    if (r.statusCode != 200) throw HttpError(r.statusCode, QStringLiteral("MAX integration HTTP %1").arg(r.statusCode));
}
} // namespace

MaxIntegrationServiceImpl::MaxIntegrationServiceImpl(QString origin)
    : _client(std::make_unique<DioClient>(
              DioClient::Config{originOr(origin, AppConfig::current().diagnosticsOrigin) + QStringLiteral("/max"),
                                HttpHeaders{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}},
                                {},
                                AnswerLimit::kRecords})) {}

QCoro::Task<MaxIntegrationModel> MaxIntegrationServiceImpl::loadMaxIntegration(QString userUid) {
    auto get = _client->get(json{{"uid", utf8(userUid)}});
    HttpResponse r = co_await std::move(get);
    checkMax(r);
    // An empty body, a quoted empty string and null all carry no model. In that case a POST with
    // the same uid follows and its answer replaces the first; both answers must have status 200.
    if (r.body.trimmed().isEmpty() || r.body.trimmed() == "\"\"" || r.body.trimmed() == "null") {
        auto post = _client->post(QStringLiteral("/"), HttpBody(json{{"uid", utf8(userUid)}}));
        r = co_await std::move(post);
        checkMax(r);
    }
    const MaxIntegrationModel model = MaxIntegrationModel::fromJson(bodyJson(r));
    // Case is ignored, so "ab12" matches "AB12". Any other uid is refused, which keeps another
    // user's settings from being returned as this user's.
    if (model.uid.toUpper() != userUid.toUpper()) throw FormatError(QStringLiteral("Unexpected MAX integration user"));
    co_return model;
}

QCoro::Task<> MaxIntegrationServiceImpl::updateMaxMessagesNotification(QString userUid, bool value) {
    auto job = _client->patch(QStringLiteral("/notificationSendTaskMessages"),
                              json{{"user_uid", utf8(userUid)}, {"value", value}});
    const HttpResponse r = co_await std::move(job);
    checkMax(r);
}

QCoro::Task<> MaxIntegrationServiceImpl::updateMaxAssignedTasksNotification(QString userUid, bool value) {
    auto job = _client->patch(QStringLiteral("/notificationSendDelegated"),
                              json{{"user_uid", utf8(userUid)}, {"value", value}});
    const HttpResponse r = co_await std::move(job);
    checkMax(r);
}

QCoro::Task<> MaxIntegrationServiceImpl::disconnectMaxIntegration(QString userUid) {
    auto job = _client->deleteRequest(json{{"uid", utf8(userUid)}});
    const HttpResponse r = co_await std::move(job);
    checkMax(r);
}

// ---- AI assistant ----

AiAssistantServiceImpl::AiAssistantServiceImpl(QString integrationsOrigin, QString webApiOrigin)
    : _integrations(originOr(integrationsOrigin, AppConfig::current().diagnosticsOrigin)),
      _webApi(originOr(webApiOrigin, AppConfig::current().webApiOrigin)) {}

// For answers small enough to be parsed where the coroutine runs; getAiReport() calls
// postForAnswer() directly to parse elsewhere.
QCoro::Task<json> AiAssistantServiceImpl::post(QString url, HttpBody body, HttpHeaders headers, qint64 maxAnswerBytes) {
    auto job = postForAnswer(std::move(url), std::move(body), std::move(headers), maxAnswerBytes);
    const HttpResponse r = co_await std::move(job);
    co_return bodyJson(r);
}

QCoro::Task<HttpResponse> AiAssistantServiceImpl::postForAnswer(QString url, HttpBody body, HttpHeaders headers,
                                                                qint64 maxAnswerBytes) {
    // A fresh client per call, with the client's time-outs, no retry and only 2xx accepted.
    DioClient client(DioClient::Config{QString(), HttpHeaders(), {}, maxAnswerBytes});
    PostOptions options;
    options.options.headers = std::move(headers);
    options.options.extras.insert(QString::fromLatin1(kExtraSkipRetry), true);
    options.options.validateStatus = [](int status) { return is2xx(status); };
    // The url must be complete, because this client has no base address. The job is awaited in
    // this coroutine since the client is a local and would be destroyed if the job were handed out
    // instead.
    auto job = client.post(url, std::move(body), std::move(options));
    HttpResponse r = co_await std::move(job);
    if (!is2xx(r.statusCode)) throw HttpError(r.statusCode, QStringLiteral("AI assistant HTTP %1").arg(r.statusCode));
    co_return r;
}

QCoro::Task<GetTokensResponse> AiAssistantServiceImpl::getTokens(std::optional<QString> login,
                                                                 std::optional<QString> password,
                                                                 std::optional<QString> userToken) {
    json body;
    QString path;
    // Presence decides, not content: a userToken that is set is used even when login and password
    // are given too.
    if (userToken) {
        path = QStringLiteral("/api/v1/users/authbyuniversaltoken");
        body = json{{"user_token", utf8(*userToken)}, {"type_device", "mobile"}, {"system", "ios"}};
    } else {
        if (!login || !password) throw ArgumentError(QStringLiteral("Login, password or userToken is null"));
        path = QStringLiteral("/api/v1/users/authjson");
        body = json{
                {"login", utf8(*login)}, {"password", utf8(*password)}, {"type_device", "mobile"}, {"system", "ios"}};
    }
    auto job = post(_webApi + path, HttpBody(body), HttpHeaders(), AnswerLimit::kRecords);
    const json answer = co_await std::move(job);
    // Without this test, at() on an array or a plain value would throw the JSON library's own type
    // error in place of FormatError. An object without "access_token" still throws the library's
    // out-of-range error.
    if (!answer.is_object()) throw FormatError(QStringLiteral("The token answer is not an object"));
    const auto &token = answer.at("access_token");
    // A token that is not a string is taken as its JSON text, so the number 123 becomes "123".
    co_return GetTokensResponse{QString::fromStdString(token.is_string() ? token.get<std::string>() : token.dump())};
}

QCoro::Task<InitializeUserResponse> AiAssistantServiceImpl::initializeUser(QString accessToken) {
    // The body is empty; the user is identified by the authorization header alone, which holds the
    // token as given, with no scheme word before it.
    auto job = post(_integrations + QStringLiteral("/ai-report/init"), HttpBody(),
                    HttpHeaders{{QStringLiteral("authorization"), accessToken}}, AnswerLimit::kRecords);
    const json answer = co_await std::move(job);
    const json &user = answer.at("aiUser");
    // Checks one field with the given type test. The nullable flag admits null but not absence:
    // "goal_entity": null passes, while a missing "goal_entity" makes at() throw.
    auto need = [&](const char *key, bool (json::*test)() const, bool nullable) {
        const json &v = user.at(key);
        if (!((v.*test)() || (nullable && v.is_null())))
            throw FormatError(QStringLiteral("aiUser.%1 has the wrong type").arg(QLatin1String(key)));
    };
    need("id", &json::is_number_integer, false);
    need("uuid", &json::is_string, false);
    need("access_token", &json::is_string, false);
    need("refresh_token", &json::is_string, false);
    need("goal_entity", &json::is_string, true);
    need("goal_entity_uid", &json::is_string, true);
    // The fields were needed only for the check, so none of their values reach the caller.
    co_return InitializeUserResponse{};
}

// A report's answer may take up to its cap of megabytes: it is parsed on a pool thread (read on
// the loop, it held it for as long as the text is long), and the answer's bytes go there too.
QCoro::Task<QString> AiAssistantServiceImpl::getAiReport(QString accessToken, int month) {
    // Uses the report's own size limit rather than the one for ordinary records. The month goes
    // into the query as given, without a range check.
    auto job = postForAnswer(_integrations + QStringLiteral("/ai-report/by-month?month=%1").arg(month), HttpBody(),
                             HttpHeaders{{QStringLiteral("authorization"), accessToken}}, AnswerLimit::kAiReport);
    HttpResponse got = co_await std::move(job);
    // QPromise can only be moved, while the pool takes a copyable function, so the promise is held
    // by a shared pointer. Sharing the answer avoids copying its bytes into the job.
    auto answer = std::make_shared<HttpResponse>(std::move(got));
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> text = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, answer = std::move(answer)]() mutable {
        try {
            const json read = bodyJson(*answer);
            const json &content = read.at("report").at("content");
            if (!content.is_string()) throw FormatError(QStringLiteral("report.content is not text"));
            promise->addResult(QString::fromStdString(content.get<std::string>()));
        } catch (...) {
            // The exception travels through the future and is rethrown at the await below. One
            // that escaped the job would end the process, as nothing on the pool thread catches
            // it.
            promise->setException(std::current_exception());
        }
        // The bytes are released here on the pool thread, before finish() lets the waiting
        // coroutine go on.
        answer.reset();
        promise->finish();
    });
    co_return co_await std::move(text);
}

// ---- Transcription ----

TrunscribeMessageServiceImpl::TrunscribeMessageServiceImpl(QString origin)
    : _client(std::make_unique<DioClient>(DioClient::Config{originOr(origin, AppConfig::current().diagnosticsOrigin) +
                                                                    QStringLiteral("/transcribe"),
                                                            HttpHeaders(),
                                                            {},
                                                            AnswerLimit::kRecords})) {}

// Gives the file name and content type for the upload: "/tmp/no;te.M4A" becomes "note.M4A" with
// "audio/m4a". A path without a slash is used whole, since lastIndexOf() gives -1 and the cut
// starts at 0.
QPair<QString, QString> TrunscribeMessageServiceImpl::safeFilePart(const QString &path) {
    QString name = path.mid(path.lastIndexOf(u'/') + 1);
    // Control characters, quotes, backslashes and semicolons have a meaning in a part's header,
    // where they could end the quoted name early.
    static const QRegularExpression unsafe(QStringLiteral("[\\x00-\\x1F\\x7F\"\\\\;]"));
    name.remove(unsafe);
    // A path that ends in a slash, or a name made only of removed characters, becomes "audio". It
    // has no extension, so its type is the generic one.
    if (name.isEmpty()) name = QStringLiteral("audio");
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ext = dot >= 0 ? name.mid(dot + 1).toLower() : QString();
    // The extension becomes part of the content type, so only 1 to 10 lowercase letters or digits
    // are accepted. The lowering above is what lets "MP3" match.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,10}$"));
    const QString type =
            plain.match(ext).hasMatch() ? QStringLiteral("audio/") + ext : QStringLiteral("application/octet-stream");
    return {name, type};
}

QCoro::Task<QString> TrunscribeMessageServiceImpl::transcribeMessage(MessageElement message) {
    const QString path = message.path.value_or(QString());
    QFile file(path);
    // The isFile() test also turns away directories. A file that exists but cannot be opened gives
    // the same message from the next line.
    if (path.isEmpty() || !QFileInfo(path).isFile()) throw PlatformError(QStringLiteral("Файл не найден: ") + path);
    if (!file.open(QIODevice::ReadOnly)) throw PlatformError(QStringLiteral("Файл не найден: ") + path);
    MultipartForm form;
    const auto [name, type] = safeFilePart(path);
    form.files.append(MultipartForm::File{QStringLiteral("audio"), name, type, file.readAll()});
    auto job = _client->post(QStringLiteral("/"), HttpBody(form));
    const HttpResponse r = co_await std::move(job);
    const json answer = bodyJson(r);
    // Only the first result counts. An empty "results" array makes at(0) throw, so it does not
    // come back as an empty transcription.
    const json &first = answer.at("results").at(0);
    // The text is read only after success is true, so a failed result may lack it and still reach
    // the AppError below.
    if (first.at("success").get<bool>()) co_return QString::fromStdString(first.at("text").get<std::string>());
    throw AppError(QStringLiteral("Не удалось транскрибировать сообщение"));
}

} // namespace vel
