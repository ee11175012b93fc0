#pragma once

// One on/off switch of an e-mail integration that the server carries out for the account (the
// e-mail notifications or the weekly e-mail report): a synchronised setting, shown, changed and
// read again after every finished sync.

#include "data/services/settings_service/settings_catalogue.h"
#include "state/cubit.h"

#include <QString>

namespace vel {

class SettingsService;
class SyncService;

struct IntegrationsBasicState {
    bool value = false; // the stored integer is 1
    bool operator==(const IntegrationsBasicState &) const = default;
    QString toString() const;
};

class IntegrationsBasicCubit : public state::Cubit<IntegrationsBasicState> {
public:
    // sync may be absent (no reaction to finished syncs then).
    IntegrationsBasicCubit(SettingsArgument setting, SettingsService &settings, SyncService *sync);
    ~IntegrationsBasicCubit() override;

    void getIntegrations();
    // Stores 1 or 0 (raising the setting's version and asking for a sync) and shows it; when the
    // store refuses, the stored value is shown again and the failure passed on.
    QCoro::Task<> setIntegrations(bool value);

protected:
    void onClosing() override;

private:
    SettingsArgument _setting;
    SettingsService &_settings;
    state::Subscription _syncSub;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
