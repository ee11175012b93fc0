#include "domain/cubit/ai_assistant/ai_assistant_cubit.h"

#include "core/async/abandoned.h"
#include "core/async/async.h"
#include "core/db/utf8.h"
#include "core/errors/error_text.h"
#include "core/errors/errors.h"
#include "core/http_client/dio_client.h"
#include "core/utils/logger/logger.h"
#include "data/services/integration_services/integration_services.h"
#include "data/services/sync_service/sync_service.h"
#include "data/storages/user_storage/user_storage.h"

#include <nlohmann/json.hpp>

namespace vel {

namespace ai_assistant_local {

// Only a refused token is worth a new sign-in; any other failure is reported as it is.
bool tokenRefused(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError &e) {
        const int status = e.response() ? e.response()->statusCode : 0;
        return status == 401 || status == 403;
    } catch (const HttpError &e) {
        return e.status() == 401 || e.status() == 403;
    } catch (...) {
        return false;
    }
}

[[noreturn]] void throwClosed() { throw StateError(QStringLiteral("The report page was closed")); }

} // namespace ai_assistant_local
using namespace ai_assistant_local;

AiAssistantCubit::AiAssistantCubit(AiAssistantService &service, UserStorage &users)
    : state::Cubit<AiAssistantState>(AiAssistantInitial{}), _service(service), _users(users) {}

AiAssistantCubit::~AiAssistantCubit() {
    *_alive = false;
    if (_cancel) _cancel->cancel(QStringLiteral("closed"));
}

void AiAssistantCubit::onClosing() {
    // The page went away: its request is aborted and its answer never shown or stored.
    *_alive = false;
    if (_cancel) _cancel->cancel(QStringLiteral("closed"));
}

QCoro::Task<> AiAssistantCubit::fetchReport(int month) {
    if (isClosed()) co_return;
    const std::shared_ptr<bool> alive = _alive;
    emit(AiAssistantLoading{});
    if (_cancel) _cancel->cancel(QStringLiteral("replaced"));
    _cancel = CancelToken::create();
    const std::shared_ptr<CancelToken> token = _cancel;
    std::function<QCoro::Task<QString>()> body = [this, month, alive]() { return run(month, alive); };
    std::exception_ptr failure;
    QString report;
    try {
        auto job = DioClient::withCancelToken<QString>(token, body);
        report = co_await std::move(job);
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive || token->isCancelled()) co_return;
    if (failure) {
        emit(AiAssistantError{});
        std::rethrow_exception(failure);
    }
    emit(AiAssistantGenerated{report});
}

QCoro::Task<QString> AiAssistantCubit::run(int month, std::shared_ptr<bool> alive) {
    QString token = _users.readAiUserAccessToken().value_or(QString());
    const bool fresh = token.isEmpty();
    if (fresh) {
        auto obtain = tokenFromServer(alive);
        token = co_await std::move(obtain);
        if (!*alive) co_return {};
    }
    std::exception_ptr first;
    try {
        auto report = _service.getAiReport(token, month);
        QString text = co_await std::move(report);
        if (!*alive) throwClosed();
        if (text.isEmpty()) throw FormatError(QStringLiteral("The report has no content"));
        co_return text;
    } catch (...) {
        first = std::current_exception();
    }
    if (!*alive) throwClosed();
    // A token just obtained is never replaced at once; a stored one only when it was refused.
    if (fresh || !tokenRefused(first)) std::rethrow_exception(first);
    auto obtain = tokenFromServer(alive);
    token = co_await std::move(obtain);
    if (!*alive) co_return {};
    auto again = _service.getAiReport(token, month);
    QString text = co_await std::move(again);
    if (!*alive) throwClosed();
    if (text.isEmpty()) throw FormatError(QStringLiteral("The report has no content"));
    co_return text;
}

QCoro::Task<QString> AiAssistantCubit::tokenFromServer(std::shared_ptr<bool> alive) {
    auto tokens = _service.getTokens(_users.readUserLogin(), _users.readUserPassword(), _users.readUserToken());
    const GetTokensResponse answer = co_await std::move(tokens);
    if (!*alive) throwClosed();
    auto init = _service.initializeUser(answer.accessToken);
    co_await std::move(init);
    if (!*alive) throwClosed();
    _users.writeAiUserAccessToken(answer.accessToken);
    co_return answer.accessToken;
}

// ---- the report store -------------------------------------------------------------------------

namespace ai_reports_local {
using Json = nlohmann::ordered_json;

Json readAll(const UserStorage &users) {
    const std::optional<QString> text = users.readGeneratedReports();
    if (!text || text->isEmpty()) return Json::object();
    Json j = Json::parse(text->toStdString(), nullptr, false);
    return j.is_object() ? j : Json::object();
}
// The start of a text that fits in `bytes` UTF-8 bytes, cut between characters.
std::string cappedUtf8(const QString &text, qsizetype bytes) {
    std::string out = utf8(text);
    if (qsizetype(out.size()) <= bytes) return out;
    qsizetype end = bytes;
    while (end > 0 && (static_cast<unsigned char>(out[std::size_t(end)]) & 0xC0) == 0x80) --end;
    out.resize(std::size_t(end));
    return out;
}
} // namespace ai_reports_local

AiReportsCubit::AiReportsCubit(UserStorage &users, SyncService *sync)
    : state::Cubit<AiReportsState>(AiReportsInitial{}), _users(users) {
    emit(AiReportsLoading{});
    reload();
    if (sync)
        _syncSub = sync->listenSyncEvents([this](const SyncEvents &e) {
            if (std::holds_alternative<DataChangedEvent>(e)) reload();
        });
}

AiReportsCubit::~AiReportsCubit() = default;

void AiReportsCubit::onClosing() { _syncSub = {}; }

void AiReportsCubit::reload() {
    using namespace ai_reports_local;
    try {
        const QString login = _users.readUserLogin().value_or(QString());
        AiReportsLoaded loaded;
        loaded.isAcceptedAiConsent = !login.isEmpty() && _users.readInitializedLogins().contains(login);
        const Json all = readAll(_users);
        const std::string key = utf8(login);
        if (!login.isEmpty() && all.contains("usersWithReports") && all["usersWithReports"].is_object() &&
            all["usersWithReports"].contains(key)) {
            const Json &mine = all["usersWithReports"][key];
            if (mine.is_object() && mine.contains("generatedReports") && mine["generatedReports"].is_object())
                for (auto it = mine["generatedReports"].begin(); it != mine["generatedReports"].end(); ++it) {
                    bool ok = false;
                    const int month = QString::fromStdString(it.key()).toInt(&ok);
                    if (ok && month >= 0 && month <= 11 && it.value().is_string())
                        loaded.generatedReports.insert(
                                month,
                                QString::fromStdString(cappedUtf8(QString::fromStdString(it.value().get<std::string>()),
                                                                  kMaxStoredReportBytes)));
                }
        }
        emit(loaded);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error reading the AI reports [AiReportsCubit]"), errorText(e));
        emit(AiReportsFailed{});
    }
}

void AiReportsCubit::acceptAiConsentData() {
    const QString login = _users.readUserLogin().value_or(QString());
    if (login.isEmpty()) return;
    QStringList logins = _users.readInitializedLogins();
    if (!logins.contains(login)) {
        logins << login;
        _users.writeInitializedLogins(logins);
    }
    AiReportsLoaded next;
    if (const auto *l = std::get_if<AiReportsLoaded>(&state())) next = *l;
    next.isAcceptedAiConsent = true;
    emit(next);
}

void AiReportsCubit::addGeneratedReport(int month, const QString &text) {
    using namespace ai_reports_local;
    const QString login = _users.readUserLogin().value_or(QString());
    if (login.isEmpty() || month < 0 || month > 11) return;
    Json all = readAll(_users);
    if (!all.contains("usersWithReports") || !all["usersWithReports"].is_object())
        all["usersWithReports"] = Json::object();
    Json &mine = all["usersWithReports"][utf8(login)];
    if (!mine.is_object()) mine = Json::object();
    if (!mine.contains("generatedReports") || !mine["generatedReports"].is_object())
        mine["generatedReports"] = Json::object();
    const std::string kept = cappedUtf8(text, kMaxStoredReportBytes);
    if (kept.size() < utf8(text).size())
        logger().warning(QStringLiteral("The AI report is longer than %1 bytes; its start is kept [AiReportsCubit]")
                                 .arg(kMaxStoredReportBytes));
    mine["generatedReports"][std::to_string(month)] = kept;
    std::string encoded = all.dump();
    if (qsizetype(encoded.size()) > kMaxStoredReportsBytes) {
        // Other accounts' reports go first; this account's twelve months always fit.
        Json own = Json::object();
        own["usersWithReports"] = Json::object();
        own["usersWithReports"][utf8(login)] = mine;
        for (auto it = all.begin(); it != all.end(); ++it)
            if (it.key() != "usersWithReports") own[it.key()] = it.value();
        encoded = own.dump();
    }
    _users.writeGeneratedReports(QString::fromStdString(encoded));
    AiReportsLoaded next;
    if (const auto *l = std::get_if<AiReportsLoaded>(&state())) next = *l;
    next.generatedReports.insert(month, QString::fromStdString(kept));
    emit(next);
}

} // namespace vel
