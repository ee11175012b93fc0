/*
 * One stored setting is mirrored as an on/off state. It is read at construction, again after a
 * finished sync if a sync service was given, and again when a write fails, while setIntegrations()
 * shows the new value ahead of the write.
 */
#include "domain/cubit/integrations/integrations_basic_cubit.h"

#include "core/errors/error_text.h"
#include "core/utils/logger/logger.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"

namespace vel {

QString IntegrationsBasicState::toString() const {
    return QStringLiteral("IntegrationsBasicState(value: %1)")
            .arg(value ? QStringLiteral("true") : QStringLiteral("false"));
}

IntegrationsBasicCubit::IntegrationsBasicCubit(SettingsArgument setting, SettingsService &settings, SyncService *sync)
    : state::Cubit<IntegrationsBasicState>(IntegrationsBasicState{}), _setting(setting), _settings(settings) {
    getIntegrations();
    if (sync)
        _syncSub = sync->listenSyncEvents([this, alive = _alive](const SyncEvents &e) {
            if (*alive && std::holds_alternative<SyncFinishedEvent>(e)) getIntegrations();
        });
}

IntegrationsBasicCubit::~IntegrationsBasicCubit() { *_alive = false; }

void IntegrationsBasicCubit::onClosing() { _syncSub = {}; }

void IntegrationsBasicCubit::getIntegrations() {
    const SettingValue v = _settings.getParameter(_setting);
    const auto *n = std::get_if<qint64>(&v);
    // On means exactly the integer 1; another number or another stored type reads as off.
    emit(IntegrationsBasicState{n && *n == 1});
}

QCoro::Task<> IntegrationsBasicCubit::setIntegrations(bool value) {
    const std::shared_ptr<bool> alive = _alive;
    emit(IntegrationsBasicState{value});
    try {
        auto write = _settings.updateParameter(_setting, SettingValue(qint64(value ? 1 : 0)));
        co_await std::move(write);
    } catch (const std::exception &e) {
        if (*alive) {
            logger().error(QStringLiteral("Error storing the integration switch [IntegrationsBasicCubit]"),
                           errorText(e));
            // Puts the stored value back in place of the one shown early; the exception still goes
            // on to the caller, even when the cubit is gone.
            getIntegrations();
        }
        throw;
    }
}

} // namespace vel
