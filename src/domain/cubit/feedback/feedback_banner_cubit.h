#pragma once

// Whether the "Help us become better" invitation may show: only to a user who signed up on this
// installation, only until it was hidden or answered, and only once the user created 20 tasks or
// has had the account for 7 days. The decisions persist through the feedback service.

#include "state/cubit.h"

#include <QCoroTask>
#include <QDateTime>
#include <functional>
#include <memory>
#include <optional>

namespace vel {

class FeedbackService;

struct FeedbackBannerState {
    bool canShowFeedback = true;
    bool operator==(const FeedbackBannerState &) const = default;
    QString toString() const;
};

class FeedbackBannerCubit : public state::Cubit<FeedbackBannerState> {
public:
    static constexpr qint64 kTasksThreshold = 20;
    static constexpr qint64 kDaysThreshold = 7;

    // The account's registration date, or none when it is not known.
    using RegistrationDate = std::function<std::optional<QDateTime>()>;
    // registrationDate empty: the registration date of the stored organisation record.
    explicit FeedbackBannerCubit(FeedbackService &service, RegistrationDate registrationDate = {});
    ~FeedbackBannerCubit() override;

    void initialize();
    // Counts one created task; true exactly when this task makes the invitation due.
    QCoro::Task<bool> registerCreatedTask();
    // The user closed the invitation: it never shows again.
    QCoro::Task<> hideFeedback();
    // The user sent feedback: it never shows again.
    QCoro::Task<> feedbackSent();

    // Whole days since registration; 0 when unknown or in the future.
    qint64 daysSinceRegistration() const;

private:
    bool open() const;
    FeedbackService &_service;
    RegistrationDate _registrationDate;
    // A store answering after the holder went (the session closed meanwhile) changes nothing.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
