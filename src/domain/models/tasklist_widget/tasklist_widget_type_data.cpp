/*
 * Converts the task-list tile's choice to and from JSON. Writing puts out all three keys, with
 * null for an absent uid or name, and reading takes null and a missing key alike, so an absent
 * value survives the round trip. A value of the wrong JSON type raises FormatError, while an
 * unknown integer code is tolerated.
 */
#include "domain/models/tasklist_widget/tasklist_widget_type_data.h"

#include "core/errors/errors.h"

namespace vel {

namespace {
std::optional<QString> optionalText(const nlohmann::ordered_json &json, const char *key) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) return std::nullopt;
    if (!it->is_string())
        throw FormatError(QStringLiteral("TaskListWidgetTypeData: \"%1\" is not a string").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}
} // namespace

nlohmann::ordered_json TaskListWidgetTypeData::toJson() const {
    nlohmann::ordered_json j;
    j["type"] = int(type);
    j["uid"] = uid ? nlohmann::ordered_json(uid->toStdString()) : nlohmann::ordered_json(nullptr);
    j["name"] = name ? nlohmann::ordered_json(name->toStdString()) : nlohmann::ordered_json(nullptr);
    return j;
}

TaskListWidgetTypeData TaskListWidgetTypeData::fromJson(const nlohmann::ordered_json &json) {
    if (!json.is_object()) throw FormatError(QStringLiteral("TaskListWidgetTypeData: not an object"));
    const auto t = json.find("type");
    if (t == json.end() || !t->is_number_integer())
        throw FormatError(QStringLiteral("TaskListWidgetTypeData: \"type\" is not an integer"));
    const int64_t code = t->get<int64_t>();
    TaskListWidgetTypeData d;
    // The range is tested on the 64-bit value before the cast, so 4294967297 gives `today` and is
    // not cut down to 1 first.
    d.type = (code >= 1 && code <= 6) ? TaskListWidgetType(code) : TaskListWidgetType::today;
    d.uid = optionalText(json, "uid");
    d.name = optionalText(json, "name");
    return d;
}

} // namespace vel
