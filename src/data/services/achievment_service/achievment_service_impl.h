#pragma once

#include "data/services/achievment_service/achievment_service.h"
#include "data/services/settings_service/settings_service.h"

#include <memory>

namespace vel {

class AchievmentServiceImpl final : public AchievmentService {
public:
    explicit AchievmentServiceImpl(std::shared_ptr<SettingsService> settings) : _settings(std::move(settings)) {}
    // Raises the type's item (the value may pass its completed value); the write is not awaited
    // and requests no sync.
    void addValue(AchievmentType type, qint64 count) override {
        const auto data = _settings->get<AchievementData>(SettingsArgument::achievementData);
        _settings->updateParameter(SettingsArgument::achievementData, data.addValue(achievementId(type), count));
    }

private:
    std::shared_ptr<SettingsService> _settings;
};

} // namespace vel
