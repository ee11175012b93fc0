#pragma once

// The sending of one feedback form: at most one successful send, a new try after an error.

#include "state/cubit.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace vel {

class FeedbackService;

enum class FeedbackStatus { init, loading, success, error };

struct FeedbackState {
    FeedbackStatus status = FeedbackStatus::init;
    bool canShowFeedback = true;
    std::optional<QString> statusMessage;

    bool operator==(const FeedbackState &o) const { return status == o.status && statusMessage == o.statusMessage; }
    FeedbackState copyWith(std::optional<FeedbackStatus> status, std::optional<std::optional<QString>> message) const {
        FeedbackState s = *this;
        if (status) s.status = *status;
        if (message) s.statusMessage = *message;
        return s;
    }
    QString toString() const;
};

class FeedbackCubit : public state::Cubit<FeedbackState> {
public:
    explicit FeedbackCubit(FeedbackService &service, FeedbackState initial = {});

    // Sends the form unless a send runs or one succeeded; the registration date goes as its first
    // word (the date without its time).
    QCoro::Task<> sendFeedback(QString comment, QString client, int rating, QString registrationDate, QString email,
                               QString name);

private:
    FeedbackService &_service;
};

} // namespace vel
