/*
 * Keeps the prompt state of all accounts in one JSON object, keyed by account. Both the read and
 * the write start from readStates, which turns missing or broken text into an empty object. A
 * write changes one entry and stores the whole object again.
 */
#include "data/storages/profile_phone_prompt_storage/profile_phone_prompt_storage_impl.h"

#include "data/storages/add_task_storage/add_task_storage.h"

namespace vel {

nlohmann::ordered_json ProfilePhonePromptStorageImpl::readStates() const {
    const auto stored = _prefs->value(key);
    // A stored value that is not text ends up like an absent one.
    const auto text = stored ? stored->asText() : std::nullopt;
    if (!text || text->isEmpty()) return nlohmann::ordered_json::object();
    try {
        auto json = nlohmann::ordered_json::parse(text->toStdString());
        if (json.is_object()) return json;
    } catch (const nlohmann::json::exception &) {}
    // Reached for broken JSON and for valid JSON of another kind, such as an array. The next
    // writeState then starts from an empty object.
    return nlohmann::ordered_json::object();
}

ProfilePhonePromptState ProfilePhonePromptStorageImpl::readState(const QString &accountKey) const {
    try {
        const auto states = readStates();
        auto it = states.find(accountKey.toStdString());
        if (it == states.end() || !it->is_object()) return {};
        ProfilePhonePromptState state;
        auto never = it->find("neverShow");
        // Needs a real JSON boolean: true gives true, while 1 or "true" counts as false.
        state.neverShow = never != it->end() && never->is_boolean() && never->get<bool>();
        auto next = it->find("nextShowAt");
        if (next != it->end() && next->is_string())
            state.nextShowAt = parseDraftDate(QString::fromStdString(next->get<std::string>()));
        return state;
    } catch (const std::exception &) {
        return {};
    }
}

QCoro::Task<> ProfilePhonePromptStorageImpl::writeState(const QString &accountKey,
                                                        const ProfilePhonePromptState &state) {
    try {
        auto states = readStates();
        nlohmann::ordered_json entry;
        entry["neverShow"] = state.neverShow;
        // A missing date is written as null, which readState skips because it is not a string, so
        // the state reads back equal.
        entry["nextShowAt"] = state.nextShowAt ? nlohmann::ordered_json(draftDateText(*state.nextShowAt).toStdString())
                                               : nlohmann::ordered_json(nullptr);
        // Replaces the account's entry as a whole; the entries of other accounts came in with
        // readStates and are written back.
        states[accountKey.toStdString()] = std::move(entry);
        co_await _prefs->setString(key, QString::fromStdString(states.dump()));
    } catch (const std::exception &) {
        // The prompt simply shows again later.
    }
}

} // namespace vel
