#pragma once

// The productivity page: how far the user came in the education course (the stored furthest
// step) and the achievement board. Reloads on every tasks-bus event and on a sync data change
// that concerns tasks, tags or markers.

#include "data/services/settings_service/settings_records.h"
#include "domain/stream/event_bus.h"
#include "state/cubit.h"
#include "state/subscription.h"

#include <QCoroTask>
#include <memory>

namespace vel {

class PreferencesStore;
class SettingsService;
class SyncService;

// The texts and pictures of an achievement by its id (compared exactly).
namespace AchievementPresentation {
QString title(const AchievementItem &item);
QString description(const AchievementItem &item);
QString icon(const AchievementItem &item);
QString lockedIcon(const AchievementItem &item);
inline bool isUnlocked(const AchievementItem &item) { return item.value >= item.completedValue; }
int unlockedCount(const AchievementData &data);
// Every item whose id equals id ignoring case reaches its completed value.
AchievementData setCompletedValue(const AchievementData &data, const QString &id);
} // namespace AchievementPresentation

struct ProductivityState {
    bool isLoading = true;
    AchievementData achievementData;
    int myProductivityStepIndex = 0;
    bool operator==(const ProductivityState &) const = default;
    QString toString() const;
};

class ProductivityCubit : public state::Cubit<ProductivityState> {
public:
    ProductivityCubit(std::shared_ptr<PreferencesStore> prefs, SettingsService &settings, SyncService &sync);
    ~ProductivityCubit() override;
    void loadProductivity();

protected:
    void onClosing() override;

private:
    std::shared_ptr<PreferencesStore> _prefs;
    SettingsService &_settings;
    BusSubscription _tasksSub;
    state::Subscription _syncSub;
};

} // namespace vel
