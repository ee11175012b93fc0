#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace vel {

// A member's own switches of a project someone else shares: favourite and "Don't track
// changes". Only the given switches are stored (with their versions), nothing the owner decides.
class ProjectSwitchesService {
public:
    virtual ~ProjectSwitchesService() = default;
    // False when the project is not stored or nothing was given.
    virtual QCoro::Task<bool> storeSwitches(QString projectUid, std::optional<bool> favorite,
                                            std::optional<bool> quiet) = 0;
};

} // namespace vel
