#pragma once

// The waiting views of a desktop task list: the shimmer of six placeholder rows shaped like task
// rows, and the pane's loading view, which shows nothing for the first 150 ms of each showing and
// the shimmer after, so a short load never flashes a placeholder.

#include <QWidget>
#include <memory>

namespace vel {

class TimerHandle;

class DesktopTaskListShimmer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 6;
    explicit DesktopTaskListShimmer(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

class DesktopTaskListLoading : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 150;
    explicit DesktopTaskListLoading(QWidget *parent = nullptr);
    ~DesktopTaskListLoading() override;
    // The shimmer, once the delay is over (null before).
    DesktopTaskListShimmer *shimmer() const { return _shimmer; }

protected:
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void reveal();
    DesktopTaskListShimmer *_shimmer = nullptr;
    std::shared_ptr<TimerHandle> _timer;
};

} // namespace vel
