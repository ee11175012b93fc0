#pragma once

// The question whether a task's sub-tasks move along when its dates change: the dialog, and the
// prompt that the date-change flow asks through while a window is open.

#include "domain/services/change_task_dates/change_task_dates.h"
#include "screens/widgets/kit/completer.h"

#include <QPointer>
#include <functional>
#include <QWidget>

namespace vel::kit {
class CustomCheckbox;
}

namespace vel::task_details {

class DesktopSubtaskDateDialog : public QWidget {
    Q_OBJECT
public:
    // dateText: the new dates as the user reads them ("No deadline" for none).
    explicit DesktopSubtaskDateDialog(const QString &dateText, QWidget *parent = nullptr);
    bool remember() const { return _remember; }
    void setRemember(bool on);

private:
    bool _remember = false;
    kit::CustomCheckbox *_check = nullptr;
    QWidget *_row = nullptr; // the remember row
};

// The answer of the dialog; a dismissed dialog answers both false.
QCoro::Task<SubtaskDateAnswer> showSubtaskDateDialog(QWidget *context, QString dateText);

// Asks in the window that `window` finds when asked (the application's main window).
class DesktopSubtaskDatePrompt final : public SubtaskDatePrompt {
public:
    explicit DesktopSubtaskDatePrompt(std::function<QWidget *()> window) : _window(std::move(window)) {}
    bool canAsk() const override;
    QCoro::Task<SubtaskDateAnswer> askSubtaskDates(QDateTime begin, QDateTime end, bool noDeadline) override;
    void showChoiceNotSaved() override;
    // The first visible top-level window with a root navigator.
    static QWidget *mainWindow();

private:
    QWidget *window() const { return _window ? _window() : nullptr; }
    std::function<QWidget *()> _window;
};

} // namespace vel::task_details
