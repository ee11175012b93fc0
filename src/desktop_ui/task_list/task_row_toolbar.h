#pragma once

// The hover toolbar of a desktop task row: the seven property buttons (performer, date, repeat,
// reminders, project, tags, colour), "Add subtask" and "more", compact, on a rounded box. One
// toolbar serves a whole list: the list places it over the hovered (or busy) row and gives it
// that row's task; a button is enabled when the property may be edited and the row is not busy.
// Narrower than its buttons, it scrolls them sideways (the wheel turns them).

#include "desktop_ui/pickers/inline_property_editor.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>

class QAbstractButton;

namespace vel {

enum class TaskRowToolbarButton { property, addSubtask, more };

class DesktopTaskRowToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLeft = 64; // from the row's left edge
    static constexpr int kTop = 12;  // from the row's top edge

    // Runs a button's action: the kind, the property (for property buttons) and the button
    // pressed (the anchor of a picker or menu).
    using Run = std::function<QCoro::Task<>(TaskRowToolbarButton, pickers::DesktopTaskProperty, QWidget *)>;
    DesktopTaskRowToolbar(Run run, QWidget *parent);

    // Shows the buttons for the task; rebuilt only when the task, the login's rights, the busy
    // flag or the presence of a sub-task form changed.
    void setTask(const TaskElement &task, const QString &login, bool busy, bool canAddSubtask);
    const QString &uid() const { return _uid; }
    // The buttons in order: seven properties, "Add subtask", "more".
    QList<QAbstractButton *> buttons() const { return _buttons; }
    QSize sizeHint() const override;

    // The row's right inset: 12 without messages, else 32, plus 20 with a description and 20
    // with a visible share indicator.
    static int actionsInset(const TaskElement &task, const QString &login);
    static const QList<pickers::DesktopTaskProperty> &properties();

    // How far the buttons are scrolled to the left.
    int scrollOffset() const { return _offset; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void wheelEvent(QWheelEvent *) override;

private:
    void placeStrip();
    Run _run;
    QWidget *_strip;
    int _offset = 0;
    QString _uid;
    QString _key;
    QList<QAbstractButton *> _buttons;
};

} // namespace vel
