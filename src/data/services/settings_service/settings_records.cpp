/*
 * Converts the sub-task date mode and the achievement counters between their in-memory form and
 * the names and JSON they are stored as, and holds the fixed table of achievements. Reading is
 * lenient about absence but strict about type: a missing or null field falls back to empty or
 * zero, while a wrong JSON type raises FormatError. The list conversions build on the item
 * conversions, and one table feeds both the default list and the id lookup, so the two agree.
 */
#include "data/services/settings_service/settings_records.h"

#include "core/errors/errors.h"

namespace vel {

QString subtaskDateModeName(SubtaskDateMode mode) {
    switch (mode) {
    case SubtaskDateMode::ask: return QStringLiteral("ask");
    case SubtaskDateMode::move: return QStringLiteral("move");
    case SubtaskDateMode::keep: return QStringLiteral("keep");
    }
    // Reached only by a value outside the enum, such as one made by a cast.
    return QStringLiteral("ask");
}

std::optional<SubtaskDateMode> subtaskDateModeFromName(const QString &name) {
    // Searches by the names the writer produces, so both directions agree. The match is
    // case-sensitive: "move" is found, "Move" gives nullopt. A new mode must be added to this list
    // as well as to the switch.
    for (auto m : {SubtaskDateMode::ask, SubtaskDateMode::move, SubtaskDateMode::keep})
        if (subtaskDateModeName(m) == name) return m;
    return std::nullopt;
}

nlohmann::ordered_json AchievementItem::toJson() const {
    nlohmann::ordered_json j;
    j["id"] = id.toStdString();
    j["value"] = value;
    j["completedValue"] = completedValue;
    return j;
}

namespace {
qint64 intField(const nlohmann::ordered_json &json, const char *key) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) return 0;
    if (it->is_number_integer() || it->is_number_unsigned()) return it->get<qint64>();
    // The fraction is cut toward zero, so a stored 2.9 reads as 2.
    if (it->is_number_float()) return qint64(it->get<double>());
    throw FormatError(QStringLiteral("Achievement item \"%1\" is not a number").arg(QLatin1String(key)));
}
} // namespace

AchievementItem AchievementItem::fromJson(const nlohmann::ordered_json &json) {
    if (!json.is_object()) throw FormatError(QStringLiteral("Achievement item is not an object"));
    AchievementItem item;
    auto id = json.find("id");
    if (id != json.end() && !id->is_null()) {
        if (!id->is_string()) throw FormatError(QStringLiteral("Achievement item \"id\" is not a string"));
        item.id = QString::fromStdString(id->get<std::string>());
    }
    item.value = intField(json, "value");
    item.completedValue = intField(json, "completedValue");
    return item;
}

AchievementData AchievementData::addValue(const QString &id, qint64 count) const {
    // Works on a copy, so the receiver keeps its counts; an id that matches no item gives back an
    // equal copy.
    AchievementData out = *this;
    for (auto &item : out.items)
        if (item.id.compare(id, Qt::CaseInsensitive) == 0) item.value += count;
    return out;
}

nlohmann::ordered_json AchievementData::toJson() const {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto &item : items) list.push_back(item.toJson());
    nlohmann::ordered_json j;
    j["items"] = std::move(list);
    return j;
}

AchievementData AchievementData::fromJson(const nlohmann::ordered_json &json) {
    if (!json.is_object()) throw FormatError(QStringLiteral("Achievement data is not an object"));
    AchievementData data;
    auto it = json.find("items");
    if (it == json.end() || it->is_null()) return data;
    if (!it->is_array()) throw FormatError(QStringLiteral("Achievement data \"items\" is not a list"));
    for (const auto &e : *it) data.items.push_back(AchievementItem::fromJson(e));
    return data;
}

namespace {
struct DefaultAchievement {
    AchievmentType type;
    const char *id;
    qint64 completed;
};
// The row order becomes the item order of the default list. The ids are also written into stored
// data, so changing one here would leave counts saved under the old id unmatched by achievementId.
constexpr DefaultAchievement kAchievements[] = {
        {AchievmentType::firstTaskCreated, "8C50B534-33E7-4F4C-B4C1-9191CE89BB57", 1},
        {AchievmentType::tenTasksCreated, "4EF009CF-2D1E-4EE6-B0C4-491BB78A274E", 10},
        {AchievmentType::fiveRemindersSet, "8A0109E3-BF15-49A1-9301-97143E0EF8F9", 5},
        {AchievmentType::fiveRepeatedTasksCreated, "6AA411CA-FB98-41B0-80DB-21BFB5F62088", 5},
        {AchievmentType::firstEmployeeAssigned, "2A86072A-4C7C-468D-81A7-371AA80BBA15", 1},
        {AchievmentType::threeEmployeesAdded, "92957C12-5693-4F8E-8FFD-59DF61EC9380", 3},
        {AchievmentType::firstSharedBoardCreated, "B2963C72-2264-4EBE-83CF-6DCE5DBBB3CD", 1},
        {AchievmentType::focusedTask, "046933EB-0421-4C84-A4F6-4668FE4BCAD4", 1},
        {AchievmentType::twoWeekTaskCreated, "E582A805-1547-4FA3-9A0D-BB2D7DD8F0E1", 1},
        {AchievmentType::completed100Tasks, "2DD7F59B-69DC-40AC-B975-50E1B8E8195A", 100},
};
} // namespace

AchievementData AchievementData::defaults() {
    AchievementData data;
    for (const auto &a : kAchievements) data.items.push_back({QString::fromLatin1(a.id), 0, a.completed});
    return data;
}

QString achievementId(AchievmentType type) {
    for (const auto &a : kAchievements)
        if (a.type == type) return QString::fromLatin1(a.id);
    return {};
}

} // namespace vel
