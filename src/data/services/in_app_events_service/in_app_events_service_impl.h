/*
 * Lets overlapping initialize() calls wait for one shared run(), which reloads the preferences and
 * writes the version only when none is stored.
 */
#pragma once

#include "core/async/shared_task.h"
#include "data/services/in_app_events_service/in_app_events_service.h"
#include "platform/preferences/preferences_store.h"

#include <QString>
#include <memory>

namespace vel {

class InAppEventsServiceImpl final : public InAppEventsService {
public:
    static inline const QString versionKey = QStringLiteral("inAppEventsVersion");

    explicit InAppEventsServiceImpl(std::shared_ptr<PreferencesStore> prefs);
    QCoro::Task<> initialize() override;

private:
    // Yields true whether it wrote the version or found it; failures are thrown.
    QCoro::Task<bool> run();

    std::shared_ptr<PreferencesStore> _prefs;
    async::SharedTask<bool> _running; // none while idle
};

} // namespace vel
