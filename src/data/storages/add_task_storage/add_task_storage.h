#pragma once

#include "domain/models/elements/elements.h"

#include <QCoroTask>
#include <QDateTime>
#include <QVariant>
#include <nlohmann/json.hpp>
#include <optional>

namespace vel {

// The add-task form's content, kept while the form is open so that it survives an abrupt end of
// the application. Every field is optional.
struct AddTaskData {
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<TaskElement> parentTask;
    std::optional<QDateTime> termBegin;
    std::optional<QDateTime> termEnd;
    std::optional<bool> isRepeated;
    // The repeat picker's settings: texts, numbers, booleans, date-times, lists and maps.
    std::optional<QVariantMap> repeatInfo;
    std::optional<Persons> selectedPerson;
    std::optional<QList<TagElement>> tags;
    std::optional<ProjectElement> project;
    std::optional<MarkerElement> marker;
    std::optional<QList<MessageElement>> files;
    std::optional<NotifyDetails> notifyDetails;

    // One JSON object with all thirteen keys in order, null for an absent field.
    nlohmann::ordered_json toPrefsMap() const;
    std::string toPrefsJson() const;
    // Throws FormatError on text that is not JSON or on a value of the wrong JSON type.
    static AddTaskData fromPrefsMap(const nlohmann::ordered_json &map);
    static AddTaskData fromPrefsJson(const std::string &json);
};

// ISO 8601 text of a date-time: local without a zone, UTC with "Z", milliseconds always.
QString draftDateText(const QDateTime &dt);
// Lenient ISO 8601 reading; none for anything that does not parse.
std::optional<QDateTime> parseDraftDate(const QString &text);

// Where the draft lives (the preference key "add_task_data").
class AddTaskStorage {
public:
    virtual ~AddTaskStorage() = default;
    virtual QCoro::Task<> writeTask(AddTaskData data) = 0;
    // None when nothing is stored, the text is empty, or it cannot be decoded.
    virtual QCoro::Task<std::optional<AddTaskData>> readTask() = 0;
    virtual QCoro::Task<> clearData() = 0;
};

inline constexpr const char *kAddTaskDataKey = "add_task_data";

} // namespace vel
