#pragma once

#include "data/services/settings_service/settings_records.h"

namespace vel {

// Counts achievements into the achievementData setting; the sync engine reports the completed
// ones at its next run.
class AchievmentService {
public:
    virtual ~AchievmentService() = default;
    virtual void addValue(AchievmentType type, qint64 count) = 0;
};

} // namespace vel
