/*
 * Keeps one JSON object that maps an account key to its last launch as UTC text. Reads and writes
 * both load the whole object through readLaunches, and a write stores it again with the one entry
 * changed.
 */
#include "data/storages/return_welcome_storage/return_welcome_storage_impl.h"

#include "data/storages/add_task_storage/add_task_storage.h"

namespace vel {

nlohmann::ordered_json ReturnWelcomeStorageImpl::readLaunches() const {
    const auto stored = _prefs->value(key);
    const auto text = stored ? stored->asText() : std::nullopt;
    if (!text || text->isEmpty()) return nlohmann::ordered_json::object();
    try {
        auto json = nlohmann::ordered_json::parse(text->toStdString());
        if (json.is_object()) return json;
    } catch (const nlohmann::json::exception &) {}
    // Broken JSON or a non-object counts as no launches, so the next write starts over with its
    // own entry.
    return nlohmann::ordered_json::object();
}

std::optional<QDateTime> ReturnWelcomeStorageImpl::launchOf(const nlohmann::ordered_json &launches,
                                                            const QString &accountKey) const {
    auto it = launches.find(accountKey.toStdString());
    if (it == launches.end() || !it->is_string()) return std::nullopt;
    auto parsed = parseDraftDate(QString::fromStdString(it->get<std::string>()));
    // An entry with an unreadable date counts as absent and leaves the other entries usable.
    if (!parsed) return std::nullopt;
    return parsed->toUTC();
}

std::optional<QDateTime> ReturnWelcomeStorageImpl::readLastLaunch(const QString &accountKey,
                                                                  const std::optional<QString> &secondKey) const {
    const auto launches = readLaunches();
    auto first = launchOf(launches, accountKey);
    if (!secondKey) return first;
    auto second = launchOf(launches, *secondKey);
    if (!first) return second;
    if (!second) return first;
    // With 10:00 and 12:00 on the same day, 12:00 wins; on a tie the account's own time is
    // returned.
    return *second > *first ? second : first;
}

QCoro::Task<bool> ReturnWelcomeStorageImpl::writeLastLaunch(const QString &accountKey, const QDateTime &time,
                                                            const std::optional<QString> &staleKey) {
    auto launches = readLaunches();
    launches[accountKey.toStdString()] = draftDateText(time.toUTC()).toStdString();
    // Without the comparison, a stale key equal to the account key would erase the time set just
    // above.
    if (staleKey && *staleKey != accountKey) launches.erase(staleKey->toStdString());
    co_return co_await _prefs->setString(key, QString::fromStdString(launches.dump()));
}

} // namespace vel
