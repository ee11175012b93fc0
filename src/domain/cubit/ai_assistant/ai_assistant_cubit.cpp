#include "domain/cubit/ai_assistant/ai_assistant_cubit.h"

#include "core/async/abandoned.h"
#include "core/async/async.h"
#include "core/async/worker_thread.h"
#include "core/db/utf8.h"
#include "core/errors/error_text.h"
#include "core/errors/errors.h"
#include "core/http_client/dio_client.h"
#include "core/utils/logger/logger.h"
#include "data/services/integration_services/integration_services.h"
#include "data/services/sync_service/sync_service.h"
#include "data/storages/user_storage/user_storage.h"

#include <nlohmann/json.hpp>

#include <array>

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

// The start of a text that fits in `bytes` UTF-8 bytes, cut between characters.
std::string cappedUtf8(const QString &text, qsizetype bytes) {
    std::string out = utf8(text);
    if (qsizetype(out.size()) <= bytes) return out;
    qsizetype end = bytes;
    while (end > 0 && (static_cast<unsigned char>(out[std::size_t(end)]) & 0xC0) == 0x80) --end;
    out.resize(std::size_t(end));
    return out;
}

// The stored value with `kept` written in, in order; past kMaxStoredReportsBytes only the last
// report's login keeps its reports. Runs on a worker: the value may be many megabytes.
QString mergedReports(const QString &stored, const std::vector<std::pair<std::string, std::pair<int, QString>>> &kept,
                      qsizetype maxReportBytes, qsizetype maxBytes) {
    Json all = Json::object();
    if (!stored.isEmpty()) {
        Json j = Json::parse(stored.toStdString(), nullptr, false);
        if (j.is_object()) all = std::move(j);
    }
    if (!all.contains("usersWithReports") || !all["usersWithReports"].is_object())
        all["usersWithReports"] = Json::object();
    for (const auto &[login, report] : kept) {
        Json &mine = all["usersWithReports"][login];
        if (!mine.is_object()) mine = Json::object();
        if (!mine.contains("generatedReports") || !mine["generatedReports"].is_object())
            mine["generatedReports"] = Json::object();
        mine["generatedReports"][std::to_string(report.first)] = cappedUtf8(report.second, maxReportBytes);
    }
    std::string encoded = all.dump();
    if (qsizetype(encoded.size()) > maxBytes && !kept.empty()) {
        // Other accounts' reports go first; this account's twelve months always fit.
        const std::string &login = kept.back().first;
        Json own = Json::object();
        own["usersWithReports"] = Json::object();
        own["usersWithReports"][login] = all["usersWithReports"][login];
        for (auto it = all.begin(); it != all.end(); ++it)
            if (it.key() != "usersWithReports") own[it.key()] = it.value();
        encoded = own.dump();
    }
    return QString::fromStdString(encoded);
}

// Whether two texts are one: a value read again from the preferences shares its characters.
bool sameText(const QString &a, const QString &b) {
    return (a.size() == b.size() && a.constData() == b.constData()) || a == b;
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

AiReportsCubit::~AiReportsCubit() {
    *_alive = false;
    writeKeptNow();
}

void AiReportsCubit::onClosing() {
    _syncSub = {};
    // A write under way is let go: what it writes is written here, with what came after it.
    *_alive = false;
    writeKeptNow();
}

namespace ai_reports_local {
// The reports of `login` in the stored value `text`, each cut to `maxBytes`. Runs on a worker for
// a long value: twelve reports of a megabyte take the JSON reader a good part of a second.
QHash<int, QString> ownReports(const QString &text, const QString &login, qsizetype maxBytes) {
    QHash<int, QString> out;
    if (login.isEmpty() || text.isEmpty()) return out;
    const Json all = Json::parse(text.toStdString(), nullptr, false);
    const std::string key = utf8(login);
    if (!all.is_object() || !all.contains("usersWithReports") || !all["usersWithReports"].is_object() ||
        !all["usersWithReports"].contains(key))
        return out;
    const Json &mine = all["usersWithReports"][key];
    if (!mine.is_object() || !mine.contains("generatedReports") || !mine["generatedReports"].is_object()) return out;
    for (auto it = mine["generatedReports"].begin(); it != mine["generatedReports"].end(); ++it) {
        bool ok = false;
        const int month = QString::fromStdString(it.key()).toInt(&ok);
        if (ok && month >= 0 && month <= 11 && it.value().is_string())
            out.insert(month,
                       QString::fromStdString(
                               cappedUtf8(QString::fromStdString(it.value().get<std::string>()), maxBytes)));
    }
    return out;
}
} // namespace ai_reports_local

void AiReportsCubit::reload() {
    using namespace ai_reports_local;
    try {
        const QString login = _users.readUserLogin().value_or(QString());
        const QString text = _users.readGeneratedReports().value_or(QString());
        const auto *current = std::get_if<AiReportsLoaded>(&state());
        if (_read && current && login == _readLogin && sameText(text, _readText)) {
            // Nothing stored changed (a sync's data change is never about these reports).
            AiReportsLoaded loaded;
            loaded.isAcceptedAiConsent = !login.isEmpty() && _users.readInitializedLogins().contains(login);
            loaded.generatedReports = current->generatedReports;
            emit(loaded);
            return;
        }
        const quint64 generation = ++_reloads;
        if (text.size() <= kReadOnTheLoopChars) {
            applyRead(login, text, ownReports(text, login, kMaxStoredReportBytes));
            return;
        }
        // A long value is read on a worker; the state shown meanwhile stays (the loading one at
        // the start).
        auto read = [](AiReportsCubit *self, std::shared_ptr<bool> alive, quint64 generation, QString login,
                       QString text) -> QCoro::Task<> {
            auto job = async::onWorkerThread([login, text] { return ownReports(text, login, kMaxStoredReportBytes); });
            QHash<int, QString> reports = co_await std::move(job);
            if (!*alive || generation != self->_reloads) co_return; // closed, or a later read runs
            // A report written or another account signed in meanwhile: the value is read again.
            if (self->_users.readUserLogin().value_or(QString()) != login ||
                !sameText(self->_users.readGeneratedReports().value_or(QString()), text)) {
                self->reload();
                co_return;
            }
            self->applyRead(login, text, std::move(reports));
        };
        async::detach(read(this, _alive, generation, login, text), QStringLiteral("AI reports read"));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error reading the AI reports [AiReportsCubit]"), errorText(e));
        emit(AiReportsFailed{});
    }
}

void AiReportsCubit::applyRead(const QString &login, const QString &text, QHash<int, QString> reports) {
    AiReportsLoaded loaded;
    loaded.isAcceptedAiConsent = !login.isEmpty() && _users.readInitializedLogins().contains(login);
    loaded.generatedReports = std::move(reports);
    // Reports kept and not yet written are the newest of their months.
    for (const std::vector<KeptReport> *list : {&_writing, &_kept})
        for (const KeptReport &k : *list)
            if (k.login == login) loaded.generatedReports.insert(k.month, k.text);
    _read = true;
    _readLogin = login;
    _readText = text;
    emit(loaded);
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
    // A UTF-16 unit is at most three UTF-8 bytes: most texts fit without being measured.
    QString kept = text;
    if (text.size() * 3 > kMaxStoredReportBytes) {
        const std::string cut = cappedUtf8(text, kMaxStoredReportBytes);
        if (cut.size() < utf8(text).size()) {
            logger().warning(QStringLiteral("The AI report is longer than %1 bytes; its start is kept [AiReportsCubit]")
                                     .arg(kMaxStoredReportBytes));
            kept = QString::fromStdString(cut);
        }
    }
    _kept.push_back({login, month, kept});
    if (!*_alive) {
        writeKeptNow(); // closed: nothing writes later
    } else if (!_writerRuns) {
        _writerRuns = true;
        async::detach(writeKept(), QStringLiteral("AI reports write"));
    }
    AiReportsLoaded next;
    if (const auto *l = std::get_if<AiReportsLoaded>(&state())) next = *l;
    next.generatedReports.insert(month, kept);
    emit(next);
}

namespace ai_reports_local {
std::vector<std::pair<std::string, std::pair<int, QString>>> keptForMerge(const auto &lists) {
    std::vector<std::pair<std::string, std::pair<int, QString>>> out;
    for (const auto *list : lists)
        for (const auto &k : *list) out.push_back({utf8(k.login), {k.month, k.text}});
    return out;
}
} // namespace ai_reports_local

QCoro::Task<> AiReportsCubit::writeKept() {
    using namespace ai_reports_local;
    const std::shared_ptr<bool> alive = _alive;
    while (!_kept.empty()) {
        _writing = std::exchange(_kept, {});
        const QString stored = _users.readGeneratedReports().value_or(QString());
        auto job = async::onWorkerThread(
                [stored, kept = keptForMerge(std::array{&_writing}), max = kMaxStoredReportBytes,
                 maxAll = kMaxStoredReportsBytes] { return mergedReports(stored, kept, max, maxAll); });
        QString encoded = co_await std::move(job);
        if (!*alive) co_return; // written as the store closed
        _users.writeGeneratedReports(encoded);
        bool ownOnly = true;
        for (const KeptReport &k : _writing) ownOnly = ownOnly && k.login == _readLogin;
        if (ownOnly) _readText = _users.readGeneratedReports().value_or(QString());
        else _read = false;
        _writing.clear();
    }
    _writerRuns = false;
}

// What is kept and not yet written, written at once (the store closes).
void AiReportsCubit::writeKeptNow() {
    using namespace ai_reports_local;
    if (_writing.empty() && _kept.empty()) return;
    const QString stored = _users.readGeneratedReports().value_or(QString());
    _users.writeGeneratedReports(mergedReports(stored, keptForMerge(std::array{&_writing, &_kept}),
                                               kMaxStoredReportBytes, kMaxStoredReportsBytes));
    _writing.clear();
    _kept.clear();
}

} // namespace vel
