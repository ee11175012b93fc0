#pragma once

// The colleague menu of the tasks column ("Employee profile") and the small card it opens for a
// colleague: the name (or the e-mail when the name is blank), the e-mail and how many tasks the
// two exchange. The employees page opens its own profile dialog where it is given.

#include "domain/models/boards/board_elements.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace vel::tasks_pane {

class ColleagueCard : public QWidget {
    Q_OBJECT
public:
    ColleagueCard(EmployeeElement colleague, bool byMe, QWidget *parent = nullptr);
    QString title() const;
    QString email() const;
    QString tasksLine() const;
    QPushButton *closeButton() const { return _close; }

Q_SIGNALS:
    void closeRequested();

private:
    EmployeeElement _colleague;
    QLabel *_title;
    QLabel *_email;
    QLabel *_tasks;
    QPushButton *_close;
};

} // namespace vel::tasks_pane
