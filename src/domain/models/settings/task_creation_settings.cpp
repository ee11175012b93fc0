/*
 * Keeps the add-task form's property layout as an immutable value and converts it to and from
 * JSON. Every route to a changed or loaded value ends in the main constructor, which checks the
 * two groups and throws FormatError if they break the rules. Reordering and moving work on copies
 * of the groups and hand them to copyWith, leaving the object itself untouched. One name table
 * serves both directions of the text conversion.
 */
#include "domain/models/settings/task_creation_settings.h"

#include "core/errors/errors.h"

#include <QSet>

namespace vel {

namespace {
struct PropertyName {
    TaskCreationProperty property;
    const char *value;
};
// The table's order is also the order of allTaskCreationProperties, and so of the default quick
// group. A new property needs a row here, or it is written as an empty string that readList
// rejects.
constexpr PropertyName kProperties[] = {
        {TaskCreationProperty::assignee, "assignee"}, {TaskCreationProperty::date, "date"},
        {TaskCreationProperty::repeat, "repeat"},     {TaskCreationProperty::reminders, "reminders"},
        {TaskCreationProperty::project, "project"},   {TaskCreationProperty::tags, "tags"},
        {TaskCreationProperty::color, "color"},       {TaskCreationProperty::file, "file"},
};

[[noreturn]] void fail(const char *message) { throw FormatError(QString::fromLatin1(message)); }

// One entry that is not a string or not a known name rejects the whole list instead of being
// dropped. An empty array is accepted and gives an empty group; duplicates are left for the
// constructor to catch.
QList<TaskCreationProperty> readList(const nlohmann::ordered_json &json, const char *key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_array()) fail("Invalid task creation property list");
    QList<TaskCreationProperty> out;
    for (const auto &entry : *it) {
        if (!entry.is_string()) fail("Invalid task creation property ID");
        const auto p = taskCreationPropertyFromStorageValue(QString::fromStdString(entry.get<std::string>()));
        if (!p) fail("Invalid task creation property ID");
        out << *p;
    }
    return out;
}
} // namespace

QString storageValue(TaskCreationProperty p) {
    for (const auto &e : kProperties)
        if (e.property == p) return QString::fromLatin1(e.value);
    return {};
}

std::optional<TaskCreationProperty> taskCreationPropertyFromStorageValue(const QString &value) {
    for (const auto &e : kProperties)
        if (value == QLatin1String(e.value)) return e.property;
    return std::nullopt;
}

QList<TaskCreationProperty> allTaskCreationProperties() {
    QList<TaskCreationProperty> all;
    for (const auto &e : kProperties) all << e.property;
    return all;
}

TaskCreationSettings::TaskCreationSettings(bool showPropertyNames, bool showDescription,
                                           QList<TaskCreationProperty> quickProperties,
                                           QList<TaskCreationProperty> otherProperties)
    : _showPropertyNames(showPropertyNames), _showDescription(showDescription), _quick(std::move(quickProperties)),
      _other(std::move(otherProperties)) {
    // Eight entries of which eight are distinct means each property occurs exactly once over both
    // groups. With tags in both groups and color in neither, the size is still 8 but only 7 are
    // distinct, so the value is refused. Both numbers have to follow the enum if it grows.
    const QList<TaskCreationProperty> all = _quick + _other;
    const QSet<TaskCreationProperty> distinct(all.begin(), all.end());
    if (all.size() != 8 || distinct.size() != 8 || !_quick.contains(TaskCreationProperty::date))
        fail("Invalid task creation property groups");
}

// Passing a single group works only if it holds the same properties as before, since the
// constructor checks it together with the group that is kept.
TaskCreationSettings TaskCreationSettings::copyWith(std::optional<bool> showPropertyNames,
                                                    std::optional<bool> showDescription,
                                                    std::optional<QList<TaskCreationProperty>> quickProperties,
                                                    std::optional<QList<TaskCreationProperty>> otherProperties) const {
    return TaskCreationSettings(showPropertyNames.value_or(_showPropertyNames),
                                showDescription.value_or(_showDescription), quickProperties.value_or(_quick),
                                otherProperties.value_or(_other));
}

TaskCreationSettings TaskCreationSettings::reorderProperties(int oldIndex, int newIndex, bool quickGroup) const {
    QList<TaskCreationProperty> group = quickGroup ? _quick : _other;
    if (oldIndex < 0 || oldIndex >= group.size())
        throw ArgumentError(
                QStringLiteral("Invalid value: oldIndex %1 is not in range 0..%2").arg(oldIndex).arg(group.size() - 1));
    if (newIndex < 0 || newIndex >= group.size())
        throw ArgumentError(
                QStringLiteral("Invalid value: newIndex %1 is not in range 0..%2").arg(newIndex).arg(group.size() - 1));
    // newIndex is the entry's final position, because it is applied after the removal: moving 0 to
    // 2 in [a, b, c, d] first leaves [b, c, d] and then gives [b, c, a, d].
    const TaskCreationProperty moved = group.takeAt(oldIndex);
    group.insert(newIndex, moved);
    return quickGroup ? copyWith(std::nullopt, std::nullopt, group)
                      : copyWith(std::nullopt, std::nullopt, std::nullopt, group);
}

TaskCreationSettings TaskCreationSettings::moveProperty(TaskCreationProperty property, bool toQuick) const {
    if (property == TaskCreationProperty::date && !toQuick) return *this;
    QList<TaskCreationProperty> quick = _quick, other = _other;
    if (toQuick) {
        // A property that is already in the target group is not found in the other one, so the
        // settings come back unchanged.
        if (!other.removeOne(property)) return *this;
        quick << property;
    } else {
        if (!quick.removeOne(property)) return *this;
        other << property;
    }
    // Both groups go in together; with only one of them the total would be 7 or 9 and the
    // constructor would throw.
    return copyWith(std::nullopt, std::nullopt, quick, other);
}

nlohmann::ordered_json TaskCreationSettings::toJson() const {
    auto list = [](const QList<TaskCreationProperty> &l) {
        nlohmann::ordered_json a = nlohmann::ordered_json::array();
        for (auto p : l) a.push_back(storageValue(p).toStdString());
        return a;
    };
    nlohmann::ordered_json j;
    j["schemaVersion"] = 1;
    j["showPropertyNames"] = _showPropertyNames;
    j["showDescription"] = _showDescription;
    j["quickProperties"] = list(_quick);
    j["otherProperties"] = list(_other);
    return j;
}

TaskCreationSettings TaskCreationSettings::fromJson(const nlohmann::ordered_json &json) {
    if (!json.is_object()) fail("Invalid task creation settings schema");
    const auto version = json.find("schemaVersion");
    const auto names = json.find("showPropertyNames");
    const auto description = json.find("showDescription");
    // The type checks come before the reads, so a wrongly typed value ends in FormatError rather
    // than in an exception of the JSON library. Any version other than 1 is refused, and unknown
    // keys are ignored.
    if (version == json.end() || !version->is_number_integer() || version->get<int64_t>() != 1 || names == json.end() ||
        !names->is_boolean() || description == json.end() || !description->is_boolean())
        fail("Invalid task creation settings schema");
    QList<TaskCreationProperty> quick = readList(json, "quickProperties");
    QList<TaskCreationProperty> other = readList(json, "otherProperties");
    return TaskCreationSettings(names->get<bool>(), description->get<bool>(), quick, other);
}

} // namespace vel
