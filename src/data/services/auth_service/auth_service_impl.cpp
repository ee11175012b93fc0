#include "data/services/auth_service/auth_service_impl.h"

#include "core/async/abandoned.h"
#include "core/db/utf8.h"
#include "core/config/app_config.h"
#include "core/http_client/app_interceptor.h"
#include "core/http_client/dio_client.h"
#include "core/utils/diagnostics/error_inspector.h"
#include "core/utils/diagnostics/inspector_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/user_service/action_call.h"
#include "data/services/user_service/user_service_impl.h"
#include "data/storages/user_storage/user_storage.h"

#include <QLocale>
#include <QSysInfo>

namespace vel {

namespace {

// A VerifyUser refusal may carry its code and text alone ({"error_code": 3, "error_string":
// "..."}), without the account fields of an accepted answer. Such an answer is the refusal it
// names, not a decode failure; an accepted answer (code 0) must still be whole.
VerifyUserResponse decodeVerifyUser(const HttpResponse &response) {
    const auto json = response.json();
    try {
        if (!json) return action::decodeJson<VerifyUserResponse>(response); // fails: not JSON
        VerifyUserResponse answer = VerifyUserResponse::fromJson(*json);
        answer.orgInfo.registrationDate = readRegistrationDate(*json);
        return answer;
    } catch (const DecodeError &) {
        if (!json || !json->is_object()) throw;
        const auto code = json->find("error_code");
        if (code == json->end() || !code->is_number_integer() || code->get<std::int64_t>() == 0) throw;
        VerifyUserResponse refusal{};
        refusal.errorCode = code->get<std::int64_t>();
        const auto text = json->find("error_string");
        if (text != json->end() && text->is_string())
            refusal.errorString = QString::fromStdString(text->get<std::string>());
        else if (text != json->end() && !text->is_null()) throw;
        return refusal;
    }
}

Json textOrNull(const std::optional<QString> &v) { return v ? Json(utf8(*v)) : Json(nullptr); }

// The text form of any JSON value: a string as it is, null as "null", anything else as JSON.
QString textForm(const Json &obj, const char *key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return QStringLiteral("null");
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

QString languageSetting(SettingsService *settings) {
    if (!settings) return {};
    const SettingValue v = settings->getParameter(SettingsArgument::language);
    if (auto s = std::get_if<QString>(&v)) return *s;
    return {};
}

// Fire and forget: the task runs on by itself; its failure is its own business.
void startErrorReport(const QString &description, const QString &code) {
    auto task = InspectorService::logError(ErrorInspector(description, code, QString()));
    Q_UNUSED(task);
}

} // namespace

AuthBySocialResponse AuthBySocialResponse::fromJson(const Json &json) {
    const auto &obj = proto::expectObject(json, "AuthBySocialResponse");
    size_t cursor = 0;
    AuthBySocialResponse r;
    r.errorCode = proto::decodeField<proto::wire::WholeInt>(obj, cursor, "error_code");
    r.errorString = textForm(json, "error_string");
    r.login = textForm(json, "login");
    r.password = textForm(json, "password");
    r.name = textForm(json, "name");
    r.isNewUser = proto::decodeField<proto::wire::Bool>(obj, cursor, "is_new_user");
    r.userToken = proto::decodeField<proto::wire::Text>(obj, cursor, "user_token");
    return r;
}

YandexAuthException::YandexAuthException(YandexAuthFailure kind, std::optional<QString> error)
    : AppError(QString()), _kind(kind), _error(std::move(error)) {}

QString YandexAuthException::toString() const {
    const QString kind = QStringLiteral("YandexAuthFailure.") +
            (_kind == YandexAuthFailure::invalidState ? QStringLiteral("invalidState")
                                                      : QStringLiteral("tokenMissing"));
    QString s = QStringLiteral("YandexAuthException(") + kind + QLatin1Char(')');
    if (_error) s += QStringLiteral(": ") + *_error;
    return s;
}

AuthServiceImpl::AuthServiceImpl(Dependencies deps)
    : _userStorage(deps.userStorage), _yandexSignIn(std::move(deps.yandexSignIn)),
      _userServiceFactory(std::move(deps.userServiceFactory)), _client(std::move(deps.client)) {
    if (!_client)
        _client = std::make_unique<DioClient>(DioClient::Config{.interceptor = std::make_shared<AppInterceptor>(),
                                                                .maxAnswerBytes = AnswerLimit::kRecords});
    if (!_userServiceFactory) _userServiceFactory = [] { return std::make_unique<UserServiceImpl>(); };
}

AuthServiceImpl::~AuthServiceImpl() = default;

void AuthServiceImpl::followCancelToken(std::function<std::shared_ptr<CancelToken>()> source) {
    _client->setFallbackCancelToken(std::move(source));
}

QCoro::Task<VerifyUserResponse> AuthServiceImpl::verifyUser(QString login, std::optional<QString> password,
                                                            std::optional<QString> sessionId, SettingsService *settings,
                                                            std::shared_ptr<SyncTimingLogger> timing,
                                                            std::shared_ptr<DiagnosticReport> diagnostic) {
    const SyncRunDiagnostics diag{diagnostic, timing};
    const size_t before = action::findingCount(diag);
    const QString prepare = QStringLiteral("AuthService.verifyUser.prepare");
    const QString http = QStringLiteral("AuthService.verifyUser.http");
    const QString decode = QStringLiteral("AuthService.verifyUser.decode");
    action::startStep(diag, prepare, QStringLiteral("Подготовка VerifyUser"), QStringLiteral("prepare"));
    bool prepareOpen = true;
    HttpResponse response;
    try {
        std::optional<PackageInfo> info;
        if (DiagnosticPlatform::current().packageInfo) info = DiagnosticPlatform::current().packageInfo();
        Json request = Json::object();
        request["device"] = utf8(QSysInfo::machineHostName());
        request["app_version"] = utf8(info ? info->version : QString());
        request["system_version"] = utf8(QSysInfo::kernelVersion());
        request["system_language"] = utf8(QLocale::system().name());
        request["language"] = utf8(languageSetting(settings));
        request["name"] = utf8(login);
        request["system_name"] = kClientSystemName;
        if (!password && !sessionId) throw GeneralError(QStringLiteral("Password and SessionId are null"));
        if (password) request["password"] = utf8(*password);
        if (sessionId) request["str_uid_session"] = utf8(*sessionId);
        const QByteArray body = action::gzipJson(request);
        action::completeStep(diag, prepare);
        prepareOpen = false;
        PostOptions post;
        post.diagnostic = diagnostic;
        post.diagnosticTag = http;
        post.options.headers.set(QStringLiteral("User-Agent"), action::userAgent());
        if (diagnostic) post.timingLogger = timing;
        const bool ownStep = timing && !diagnostic;
        if (ownStep) {
            TimingStepOptions o;
            o.isNetwork = true;
            timing->startStep(http, o);
        }
        try {
            auto sent = _client->post(QStringLiteral("VerifyUser"), body, post);
            response = co_await std::move(sent);
        } catch (...) {
            if (ownStep) timing->completeStep(std::optional<QString>(http));
            throw;
        }
        if (ownStep) timing->completeStep(std::optional<QString>(http));
    } catch (...) {
        auto error = std::current_exception();
        if (prepareOpen) action::completeStep(diag, prepare);
        action::recordUnlessRecorded(diag, before, error, prepare);
        throw;
    }
    std::optional<QString> cause;
    try {
        auto answer = action::decodeResponse<VerifyUserResponse>(
                response, [](const HttpResponse &r) { return decodeVerifyUser(r); }, diag, decode,
                QStringLiteral("Разбор VerifyUser"));
        if (answer.errorCode != 0)
            action::recordRejected(diag, QStringLiteral("AuthService.verifyUser.result"), response, answer.errorCode,
                                   answer.errorCode == 25 ? DiagnosticProblem::sessionExpired
                                                          : DiagnosticProblem::apiRejected);
        co_return answer;
    } catch (...) {
        cause = action::errorText(std::current_exception());
    }
    throw GeneralError(QStringLiteral("Error with method verifyUser() [AuthService]: ") + *cause + QLatin1Char(' ') +
                       response.text());
}

QCoro::Task<CreateSessionResponse> AuthServiceImpl::createSession(std::optional<QString> login,
                                                                  std::optional<QString> password,
                                                                  std::optional<QString> userToken,
                                                                  std::shared_ptr<DiagnosticReport> diagnostic,
                                                                  std::shared_ptr<SyncTimingLogger> timing) {
    const SyncRunDiagnostics diag{diagnostic, timing};
    const size_t before = action::findingCount(diag);
    const QString prepare = QStringLiteral("AuthService.createSession.prepare");
    action::startStep(diag, prepare, QStringLiteral("Подготовка CreateSession"), QStringLiteral("prepare"));
    bool prepareOpen = true;
    std::optional<QString> cause;
    try {
        if (!login) throw GeneralError(QStringLiteral("Login is null"));
        if (!password && !userToken) throw GeneralError(QStringLiteral("User password and Token are null"));
        Json request = Json::object();
        request["name"] = utf8(*login);
        request["system_name"] = kClientSystemName;
        request["push_token"] = nullptr;
        request["user_token"] = textOrNull(userToken);
        request["appleid"] = nullptr;
        if (password) request["password"] = utf8(*password);
        const QByteArray body = action::gzipJson(request);
        PostOptions post;
        post.diagnostic = diagnostic;
        post.timingLogger = timing;
        post.diagnosticTag = QStringLiteral("AuthService.createSession.http");
        post.options.headers.set(QStringLiteral("User-Agent"), action::userAgent());
        action::completeStep(diag, prepare);
        prepareOpen = false;
        auto sent = _client->post(QStringLiteral("CreateSession"), body, post);
        const HttpResponse response = co_await std::move(sent);
        auto answer = action::decodeResponse<CreateSessionResponse>(
                response,
                [](const HttpResponse &r) {
                    CreateSessionResponse decoded = action::decodeJson<CreateSessionResponse>(r);
                    // An accepted answer must name the session it opened: an empty id would be
                    // stored as a signed-in account that no server knows.
                    if (decoded.errorCode == 0 && decoded.uidSession.trimmed().isEmpty())
                        throw DecodeError(QStringLiteral("CreateSessionResponse.uid_session"),
                                          QStringLiteral("a session id"), QStringLiteral("an empty text"));
                    return decoded;
                },
                diag, QStringLiteral("AuthService.createSession.decode"), QStringLiteral("Разбор CreateSession"));
        if (answer.errorCode != 0)
            action::recordRejected(diag, QStringLiteral("AuthService.createSession.result"), response,
                                   answer.errorCode);
        co_return answer;
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        auto error = std::current_exception();
        if (prepareOpen) action::completeStep(diag, prepare);
        action::recordUnlessRecorded(diag, before, error, prepare);
        cause = action::errorText(error);
    }
    throw GeneralError(QStringLiteral("Error with method createSession() [AuthService]: ") + *cause + QLatin1Char(' '));
}

QCoro::Task<CreateUserResponse> AuthServiceImpl::createUser(QString email, bool subscribe, QString fullLanguageName,
                                                            QString password, QString phone, QString userName) {
    Q_UNUSED(phone);
    std::optional<PackageInfo> info;
    if (DiagnosticPlatform::current().packageInfo) info = DiagnosticPlatform::current().packageInfo();
    // No installer store on the desktop: the store code is "RS".
    const QString storeCode = QStringLiteral("RS");
    Json request = Json::object();
    request["email"] = utf8(email);
    request["username"] = utf8(userName);
    request["system_name"] = kClientSystemName;
    request["language"] = utf8(fullLanguageName);
    request["password"] = utf8(password);
    request["phone"] = "";
    request["cid"] = utf8((info ? info->version : QString()) + QLatin1Char('_') + storeCode);
    // The consent to informational messages is sent as "0".
    request["subscribe"] = subscribe ? "0" : "1";
    PostOptions post;
    post.options.headers.set(QStringLiteral("User-Agent"), action::userAgent());
    auto sent = _client->post(QStringLiteral("createuser"), action::gzipJson(request), post);
    const HttpResponse response = co_await std::move(sent);
    co_return action::decodeJson<CreateUserResponse>(response);
}

QCoro::Task<CheckLoginResponse> AuthServiceImpl::checkUserEmail(QString login) {
    Json request = Json::object();
    request["login"] = utf8(login);
    PostOptions post;
    post.options.headers.set(QStringLiteral("User-Agent"), action::userAgent());
    auto sent = _client->post(QStringLiteral("checkLogin"), action::gzipJson(request), post);
    const HttpResponse response = co_await std::move(sent);
    co_return action::decodeJson<CheckLoginResponse>(response);
}

QCoro::Task<> AuthServiceImpl::acceptInvite(QString inviteUid, bool accept) {
    Json request = Json::object();
    request["str_uid_session"] = textOrNull(_userStorage ? _userStorage->readSessionId() : std::nullopt);
    request["invite"] = utf8(inviteUid);
    request["accept"] = accept ? "true" : "false";
    request["login"] = textOrNull(_userStorage ? _userStorage->readUserLogin() : std::nullopt);
    request["password"] = textOrNull(_userStorage ? _userStorage->readUserPassword() : std::nullopt);
    auto sent = _client->post(QStringLiteral("acceptInvite"), action::gzipJson(request));
    co_await std::move(sent);
}

QCoro::Task<> AuthServiceImpl::deleteAccount() {
    std::unique_ptr<UserService> service = _userServiceFactory();
    const auto sessionId = _userStorage ? _userStorage->readSessionId() : std::nullopt;
    if (!sessionId) co_return;
    auto call = service->deleteAccount(*sessionId);
    // The account ends here only once the server has accepted the deletion.
    const int accepted = co_await std::move(call);
    if (!accepted)
        throw NetworkError(NetworkError::Kind::Unknown,
                           QStringLiteral("The server did not accept the account deletion"));
}

bool AuthServiceImpl::isYandexInvalidStateError(const std::optional<QString> &error) {
    if (!error || !error->contains(QStringLiteral("com.yandex.YandexLoginSDK.Error"))) return false;
    return error->contains(QStringLiteral("ошибка 15")) || error->contains(QStringLiteral("error 15")) ||
            error->contains(QStringLiteral("code 15"));
}

QCoro::Task<QString> AuthServiceImpl::yandexGetToken() {
    if (!_yandexSignIn)
        throw PlatformError(QStringLiteral("No implementation found for method signIn on channel yandex_sign_in"));
    auto call = _yandexSignIn();
    const std::optional<QVariantMap> answer = co_await std::move(call);
    if (!answer) {
        const QString text = QStringLiteral("response is null in method yandexGetToken() [AuthService]");
        startErrorReport(text, QStringLiteral("YANDEX_GET_TOKEN_ERROR"));
        throw YandexAuthException(YandexAuthFailure::tokenMissing, text);
    }
    const QVariant token = answer->value(QStringLiteral("token"));
    if (token.isValid() && !token.isNull()) co_return token.toString();
    const QVariant errorValue = answer->value(QStringLiteral("error"));
    const std::optional<QString> error =
            errorValue.isValid() && !errorValue.isNull() ? std::optional<QString>(errorValue.toString()) : std::nullopt;
    QStringList parts;
    for (auto it = answer->begin(); it != answer->end(); ++it)
        parts << it.key() + QStringLiteral(": ") + it.value().toString();
    startErrorReport(QStringLiteral("Error with method yandexGetToken() [AuthService]: {") +
                             parts.join(QStringLiteral(", ")) + QLatin1Char('}'),
                     QStringLiteral("YANDEX_GET_TOKEN_ERROR"));
    throw YandexAuthException(isYandexInvalidStateError(error) ? YandexAuthFailure::invalidState
                                                               : YandexAuthFailure::tokenMissing,
                              error);
}

QCoro::Task<AuthBySocialResponse> AuthServiceImpl::authByYandex(QString fullLanguageName, QString yandexToken) {
    // A plain client: no default headers, no interceptors, no retries.
    DioClient plain(DioClient::Config{.baseUrl = AppConfig::current().webApiOrigin,
                                      .headers = HttpHeaders{},
                                      .interceptor = nullptr,
                                      .maxAnswerBytes = AnswerLimit::kRecords});
    Json request = Json::object();
    request["token"] = utf8(yandexToken);
    request["system"] = "ios";
    request["language"] = utf8(fullLanguageName);
    request["type_device"] = "mobile";
    PostOptions post;
    post.options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    post.options.extras.insert(QString::fromLatin1(kExtraSkipRetry), true);
    auto sent = plain.post(AppConfig::current().webApiOrigin + QStringLiteral("/api/v1/tokens/byyandexmobile"), request,
                           post);
    const HttpResponse response = co_await std::move(sent);
    auto json = response.json();
    if (!json)
        throw DecodeError(QStringLiteral("AuthBySocialResponse"), QStringLiteral("a JSON object"), response.text());
    co_return AuthBySocialResponse::fromJson(*json);
}

} // namespace vel
