#pragma once

// The shell's floating add button: the round add-task button, a wide labelled button ("Project"
// on the Tasks overview, "Board" on the Boards overview) or nothing, by the current tab and what
// the tab shows.

#include <QAbstractButton>
#include <QString>
#include <optional>

class QVariantAnimation;

namespace vel {

enum class FabForm { hidden, task, project, board };

struct FabInputs {
    bool show = true;           // decided by the shell (not while the employees page is open)
    bool captureActive = false; // a voice capture is under way
    int tab = 0;                // 0..6
    bool searchScreen = false;  // the tab shows a search page
    bool tasksScreen = false;   // the tab shows a task list (Tasks, Boards)
    bool kanbanScreen = false;  // the tab shows a kanban board
    bool tagsAndColorsScreen = false;
    std::optional<int> listType; // the TaskType of the open list on the Tasks tab
    int calendarView = 0;        // 0 day, 1 week, 2 month, 3 year, 4 ten years
};

// The lists a new task cannot be added to from the button (given to me, in progress, paused,
// overdue, unread, ready for approval, shared).
bool isListWithoutAddButton(int taskType);

FabForm chooseFabForm(const FabInputs &in);

class HomeFloatingActionButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit HomeFloatingActionButton(QWidget *parent = nullptr);
    ~HomeFloatingActionButton() override;
    void setForm(FabForm form);
    FabForm form() const { return _form; }
    QString label() const;
    // The width the container grows to for the form (60 round, 0 hidden, label + 70 wide, at
    // least 130).
    int targetWidth() const;
    bool settled() const { return std::abs(width() - targetWidth()) <= 1; }
    QSize sizeHint() const override { return QSize(targetWidth(), 60); }

Q_SIGNALS:
    void addTask();
    void addProject();
    void addBoard();

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;

private:
    // Takes the width of its label in the language and the text size in force.
    void refit();
    FabForm _form = FabForm::task;
    QVariantAnimation *_anim = nullptr;
};

} // namespace vel
