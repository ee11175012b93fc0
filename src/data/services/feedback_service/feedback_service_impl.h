#pragma once

#include "data/services/feedback_service/feedback_service.h"
#include "platform/preferences/preferences_store.h"

#include <memory>

namespace vel {

class FeedbackServiceImpl final : public FeedbackService {
public:
    explicit FeedbackServiceImpl(std::shared_ptr<PreferencesStore> prefs) : _prefs(std::move(prefs)) {}
    qint64 getCreatedTasksCount() const override;
    QCoro::Task<qint64> incrementCreatedTasksCount() override;
    bool isCreatedTasksThresholdReached() const override { return getCreatedTasksCount() > 19; }
    std::optional<QDateTime> getLastHiddenAt() const override;
    QCoro::Task<> setLastHiddenAt(const QDateTime &date) override;
    bool isFeedbackSent() const override;
    QCoro::Task<> setFeedbackSent() override;
    bool isEligibleNewUser() const override;
    QCoro::Task<> setEligibleNewUser(bool eligible) override;

    static inline const QString countKey = QStringLiteral("feedbackCreatedTasksCount.key");
    static inline const QString hiddenAtKey = QStringLiteral("feedbackHiddenAt.key");
    static inline const QString sentKey = QStringLiteral("feedbackIsSent.key");
    static inline const QString eligibleKey = QStringLiteral("feedbackEligibleNewUser.key");

private:
    QCoro::Task<> store(QCoro::Task<bool> write, const QString &failure);
    std::shared_ptr<PreferencesStore> _prefs;
};

} // namespace vel
