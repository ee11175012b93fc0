#pragma once

// A round user picture: the employee's photo, the default picture when there is none, and a
// shimmering placeholder while employee photos are still downloading. An optional ring tells
// who assigned the task.

#include "domain/models/elements/task_element.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

namespace vel {
class BaseAvatarCubit;
}

namespace vel::kit {

class ShimmerSkeleton;

class BaseUserAvatar : public QWidget {
    Q_OBJECT
public:
    // The avatar owns the state holder for its whole life and closes it when it goes.
    BaseUserAvatar(std::unique_ptr<BaseAvatarCubit> cubit, QString uid, QString email, double radius,
                   std::optional<TaskAssignmentType> assignment = {}, QWidget *parent = nullptr);
    ~BaseUserAvatar() override;
    // A different uid looks for that employee's photo.
    void setUid(const QString &uid);
    QSize sizeHint() const override;
    // What shows now: "photo", "default" or "placeholder".
    QString shown() const;
    // The cache key of the photo shown: the path and the file's modification time.
    QString imageKey() const { return _imageKey; }

Q_SIGNALS:
    // What shows has changed (a photo came, or went back to the default picture).
    void changed();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void apply();
    std::unique_ptr<BaseAvatarCubit> _cubit;
    QString _uid;
    double _radius;
    std::optional<TaskAssignmentType> _assignment;
    QPointer<ShimmerSkeleton> _placeholder;
    QPixmap _photo;
    QString _imageKey;
};

} // namespace vel::kit
