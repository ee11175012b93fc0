#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace vel {

// The properties of a new task that the add-task form offers, in their fixed order.
enum class TaskCreationProperty { assignee, date, repeat, reminders, project, tags, color, file };

QString storageValue(TaskCreationProperty p);
std::optional<TaskCreationProperty> taskCreationPropertyFromStorageValue(const QString &value);
QList<TaskCreationProperty> allTaskCreationProperties();

// Which properties the add-task form shows in its quick group and which in the other group.
// Every property is in exactly one group, once, and the date is always a quick property; a value
// that breaks this cannot be built.
class TaskCreationSettings {
public:
    explicit TaskCreationSettings(bool showPropertyNames = true, bool showDescription = true,
                                  QList<TaskCreationProperty> quickProperties = allTaskCreationProperties(),
                                  QList<TaskCreationProperty> otherProperties = {});

    bool showPropertyNames() const { return _showPropertyNames; }
    bool showDescription() const { return _showDescription; }
    const QList<TaskCreationProperty> &quickProperties() const { return _quick; }
    const QList<TaskCreationProperty> &otherProperties() const { return _other; }
    QList<TaskCreationProperty> orderedProperties() const { return _quick + _other; }

    TaskCreationSettings copyWith(std::optional<bool> showPropertyNames = std::nullopt,
                                  std::optional<bool> showDescription = std::nullopt,
                                  std::optional<QList<TaskCreationProperty>> quickProperties = std::nullopt,
                                  std::optional<QList<TaskCreationProperty>> otherProperties = std::nullopt) const;
    // Moves one entry within a group; both indexes must be positions of the group before the move.
    TaskCreationSettings reorderProperties(int oldIndex, int newIndex, bool quickGroup) const;
    // Moves a property to the end of the other group; the date never leaves the quick group.
    TaskCreationSettings moveProperty(TaskCreationProperty property, bool toQuick) const;

    nlohmann::ordered_json toJson() const;
    static TaskCreationSettings fromJson(const nlohmann::ordered_json &json);

    bool operator==(const TaskCreationSettings &) const = default;

private:
    bool _showPropertyNames;
    bool _showDescription;
    QList<TaskCreationProperty> _quick;
    QList<TaskCreationProperty> _other;
};

} // namespace vel
