#pragma once

// The small icon button of task-row hover toolbars and the selection bar. Its action returns a
// task; the button shows a running state until it ends, so one action never starts twice.

#include <QAbstractButton>
#include <QCoroTask>
#include <functional>

namespace vel::kit {

class DesktopTaskActionButton : public QAbstractButton {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<>()>;
    DesktopTaskActionButton(const QString &tooltip, const QString &iconAsset, Action onPressed,
                            bool destructive = false, bool compact = false, QWidget *parent = nullptr);
    bool isRunning() const { return _running; }
    bool hasAction() const { return bool(_action); }
    // The press: runs the action unless it is running already or there is none.
    QCoro::Task<> press();
    QSize sizeHint() const override { return _compact ? QSize(24, 24) : QSize(32, 32); }
    QColor iconTint() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString _icon;
    Action _action;
    bool _destructive;
    bool _compact;
    bool _running = false;
};

} // namespace vel::kit
