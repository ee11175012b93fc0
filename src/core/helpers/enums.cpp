/*
 * Converts the shared enumerations to names, and two of them back again. For those two a table
 * holds each name at the index of its value, so one table serves both directions: indexOf() picks
 * the name, and fromName() finds the name and casts its position back to the value.
 */
#include "core/helpers/enums.h"

#include <array>

namespace vel {

namespace {

constexpr std::array<const char *, kEntityTypeCount> kEntityTypeNames = {"tasks",   "projects", "boards", "tags",
                                                                         "markers", "users",    "cards",  "mainData"};

// Same order as BoardUserRole: reader is index 2 and writer index 3, so swapping these two names
// would exchange the roles in both directions.
constexpr std::array<const char *, kBoardUserRoleCount> kBoardUserRoleNames = {"owner", "admin", "reader", "writer"};

template <class E, std::size_t N>
std::optional<E> fromName(const std::array<const char *, N> &names, const QString &name) {
    // The comparison is exact, including letter case; an unknown name gives none, not a default
    // value.
    for (std::size_t i = 0; i < N; ++i) {
        if (name == QLatin1String(names[i])) return static_cast<E>(i);
    }
    return std::nullopt;
}

} // namespace

QString entityTypeName(EntityType type) { return QString::fromLatin1(kEntityTypeNames[indexOf(type)]); }
std::optional<EntityType> entityTypeFromName(const QString &name) {
    return fromName<EntityType>(kEntityTypeNames, name);
}

QString boardUserRoleName(BoardUserRole role) { return QString::fromLatin1(kBoardUserRoleNames[indexOf(role)]); }
std::optional<BoardUserRole> boardUserRoleFromName(const QString &name) {
    return fromName<BoardUserRole>(kBoardUserRoleNames, name);
}

QString editableTypeName(EditableType) { return QStringLiteral("name"); }

QString taskBufferStatusName(TaskBufferStatus status) {
    switch (status) {
    case TaskBufferStatus::cut: return QStringLiteral("cut");
    case TaskBufferStatus::copy: return QStringLiteral("copy");
    case TaskBufferStatus::empty: break;
    }
    return QStringLiteral("empty");
}

} // namespace vel
