#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace vel {

// Whether the maker's servers can be reached now, by a real HTTP probe on a plain client (no
// interceptors, standard certificate validation): status 200, 403 or a redirect (3xx, not followed)
// means reachable. Never throws.
class InternetChecker {
public:
    // Addresses from AppConfig: the sync server origin first, the web API origin second.
    InternetChecker();
    InternetChecker(QString primaryAddress, QString secondAddress);

    // Probes `address` (default: the sync server origin) for at most `timeoutSeconds`; on any other
    // answer or failure, the second probe decides (retryPing).
    QCoro::Task<bool> hasConnection(std::optional<QString> address, double timeoutSeconds);
    // The defaults (no default arguments on coroutines, see DioClient::post).
    QCoro::Task<bool> hasConnection() { return hasConnection(std::nullopt, 5); }
    QCoro::Task<bool> hasConnection(QString address) {
        return hasConnection(std::optional<QString>(std::move(address)), 5);
    }
    // The same probe against the web API origin with a limit of 5 s.
    QCoro::Task<bool> retryPing();

    // The status of the answer head of a GET for `url`, or none on failure or time-out.
    static QCoro::Task<std::optional<int>> probe(QString url, qint64 timeoutMs);
    // 200, 403 and every redirect: the server answered.
    static bool isReachableStatus(int status);

private:
    QString _primary;
    QString _second;
};

} // namespace vel
