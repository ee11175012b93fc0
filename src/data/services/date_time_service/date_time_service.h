#pragma once

#include <QDateTime>
#include <QObject>

namespace vel {

// The clock of the views: the current local time, published once a second after initialize.
class DateTimeService : public QObject {
    Q_OBJECT
public:
    virtual QDateTime current() const = 0;
    virtual void initialize() = 0;
Q_SIGNALS:
    // One value per second.
    void timeChanged(const QDateTime &now);
};

} // namespace vel
