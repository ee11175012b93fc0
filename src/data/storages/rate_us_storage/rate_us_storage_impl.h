/*
 * Declares the rate-us dates over the shared preferences store; nothing is cached, so each getter
 * reads the store again.
 */
#pragma once

#include "data/storages/rate_us_storage/rate_us_storage.h"
#include "platform/preferences/preferences_store.h"

#include <memory>

namespace vel {

class RateUsStorageImpl final : public RateUsStorage {
public:
    explicit RateUsStorageImpl(std::shared_ptr<PreferencesStore> prefs) : _prefs(std::move(prefs)) {}
    QCoro::Task<> setup() override;
    std::optional<QDateTime> getReviewFirstShow() const override;
    std::optional<QDateTime> getReviewSecondShow() const override;
    void setReviewFirstShow(const QDateTime &date) override;

    // Both key texts are repeated in UserStorageKeys::keptOnClear; renaming one here alone would
    // let a sign-out remove its date.
    static inline const QString firstKey = QStringLiteral("reviewFirstShow.key");
    static inline const QString secondKey = QStringLiteral("reviewSecondShow.key");

private:
    std::optional<QDateTime> read(const QString &key) const;
    std::shared_ptr<PreferencesStore> _prefs;
};

} // namespace vel
