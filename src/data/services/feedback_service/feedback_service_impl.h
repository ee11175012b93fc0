/*
 * Declares the feedback service that works on a shared preferences store and a server origin.
 * Counters and flags are read from the store at each call and are not cached in the object, so
 * several instances over one store see the same state.
 */
#pragma once

#include "data/services/feedback_service/feedback_service.h"
#include "platform/preferences/preferences_store.h"

#include <memory>

namespace vel {

class FeedbackServiceImpl final : public FeedbackService {
public:
    // origin: the integrations server; empty: the configured diagnostics origin at each send.
    explicit FeedbackServiceImpl(std::shared_ptr<PreferencesStore> prefs, QString origin = {})
        : _prefs(std::move(prefs)), _origin(std::move(origin)) {}
    qint64 getCreatedTasksCount() const override;
    QCoro::Task<qint64> incrementCreatedTasksCount() override;
    // True exactly from 20 on, the value at which incrementCreatedTasksCount() stops counting.
    bool isCreatedTasksThresholdReached() const override { return getCreatedTasksCount() > 19; }
    std::optional<QDateTime> getLastHiddenAt() const override;
    QCoro::Task<> setLastHiddenAt(const QDateTime &date) override;
    bool isFeedbackSent() const override;
    QCoro::Task<> setFeedbackSent() override;
    bool isEligibleNewUser() const override;
    QCoro::Task<> setEligibleNewUser(bool eligible) override;
    QCoro::Task<FeedbackResponse> sendFeedback(QString comment, QString client, int rating, QString registrationDate,
                                               QString email, QString name) override;
    // The text the feedback's reader gets (in Russian, whatever the interface language).
    static QString messageText(const QString &comment, const QString &client, int rating,
                               const QString &registrationDate, const QString &email, const QString &name);

    // These names are what is stored on disk. Renaming one leaves the old value unread, and its
    // getter falls back to 0, no date or false.
    static inline const QString countKey = QStringLiteral("feedbackCreatedTasksCount.key");
    static inline const QString hiddenAtKey = QStringLiteral("feedbackHiddenAt.key");
    static inline const QString sentKey = QStringLiteral("feedbackIsSent.key");
    static inline const QString eligibleKey = QStringLiteral("feedbackEligibleNewUser.key");

private:
    // Awaits a preferences write, logs the given text if it fails or is refused, and rethrows.
    QCoro::Task<> store(QCoro::Task<bool> write, const QString &failure);
    std::shared_ptr<PreferencesStore> _prefs;
    QString _origin;
};

} // namespace vel
