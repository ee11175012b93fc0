/*
 * Converts a pushed reminder between JSON and a struct of optional fields. Reading takes a missing
 * key and a null alike as absent and throws std::runtime_error on a wrong type. Writing puts null
 * for each absent field, so what is written reads back as an equal struct.
 */
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace vel {

// A reminder prepared by the server and carried by a push message ("obj"). Every field may be
// absent; operation 2 cancels the pending reminder instead of scheduling one.
struct BackgroundPushData {
    std::optional<qint64> operation;
    std::optional<QString> uid;
    std::optional<QString> name;
    std::optional<QString> dateBegin; // ISO 8601
    std::optional<QString> title;
    std::optional<QString> uidJson; // sent back as "uid" in the acknowledgement
    bool operator==(const BackgroundPushData &) const = default;

    // When j is not an object, find reaches its end for every key and all fields stay absent.
    static BackgroundPushData fromJson(const nlohmann::json &j) {
        const auto text = [&](const char *key) -> std::optional<QString> {
            const auto it = j.find(key);
            if (it == j.end() || it->is_null()) return std::nullopt;
            if (!it->is_string()) throw std::runtime_error(std::string("\"") + key + "\" is not a text");
            // An empty string is kept as a present, empty value, unlike null.
            return QString::fromStdString(it->get<std::string>());
        };
        BackgroundPushData d;
        if (const auto it = j.find("operation"); it != j.end() && !it->is_null()) {
            // A number written as 2.0 is parsed as a float and is rejected too.
            if (!it->is_number_integer()) throw std::runtime_error("\"operation\" is not an integer");
            d.operation = it->get<qint64>();
        }
        d.uid = text("uid");
        d.name = text("name");
        d.dateBegin = text("date_begin");
        d.title = text("title");
        d.uidJson = text("uid_json");
        return d;
    }

    nlohmann::ordered_json toJson() const {
        const auto text = [](const std::optional<QString> &v) -> nlohmann::ordered_json {
            // Both branches are wrapped because the conditional needs one common type.
            return v ? nlohmann::ordered_json(v->toStdString()) : nlohmann::ordered_json(nullptr);
        };
        // ordered_json keeps insertion order, so the assignments below fix the order of the keys.
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        j["operation"] = operation ? nlohmann::ordered_json(*operation) : nlohmann::ordered_json(nullptr);
        j["uid"] = text(uid);
        j["name"] = text(name);
        j["date_begin"] = text(dateBegin);
        j["title"] = text(title);
        j["uid_json"] = text(uidJson);
        return j;
    }
};

} // namespace vel
