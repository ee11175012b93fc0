#pragma once

// The right-hand column of the task details window: the status, the block about the creator's
// side (for anyone but the creator), and for each property in the user's task-creation order
// its field (when set) or its offer (when unset and the user may set it). Fields and offers
// open their pickers as popovers on the left and send one event to the task's holder; the
// column redraws from the task the holder holds after each of its states, so a failed store
// shows the stored value again.

#include "domain/bloc/task_properties/task_properties_bloc.h"
#include "domain/models/settings/task_creation_settings.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace vel::task_details {

enum class TaskOffer { performer, reassign, takeToWork, date, repeat, reminders, project, tags, color };

// The offers a task gets, in the given property order (the file property has none).
QList<std::pair<TaskCreationProperty, TaskOffer>> taskOffers(const TaskElement &task, const QString &login,
                                                             const QList<TaskCreationProperty> &order);
// The rows (fields) a task shows, in the given order.
QList<TaskCreationProperty> taskFieldRows(const TaskElement &task, const QString &login,
                                          const QList<TaskCreationProperty> &order);
QString offerLabel(TaskOffer offer);

// One line summing up a repeat series ("Every week: Every 2 week on mon, fri").
QString repeatSummary(const RepeatInfo &series);
// A tag's chip text: at most 20 characters, then "…".
QString tagChipText(const QString &name);
// Each tag's place in the tag tree, depth first (a tag before its sub-tags), by upper-cased uid.
QHash<QString, int> tagTreeOrder(const QList<TagElement> &tree);
// Tags in their tree order; a tag not in the tree comes after every known one; ties by the
// names, lower-cased.
QList<TagByTaskElement> sortedTags(QList<TagByTaskElement> tags, const QHash<QString, int> &order);
// Black or white text on a tag colour (luminance 0.299 R + 0.587 G + 0.114 B against 0.5).
QColor tagTextColor(const QColor &background);
// Whether a status hides the task from lists (completed, ready for approval, cancelled, rejected).
bool statusHidesTask(int status);
// Holding the mouse button on `target` shows the person's card (picture, name, e-mail) beside the
// pointer until the button is released.
void attachPersonHoldPreview(QWidget *target, const Persons &person);

class TaskPropertiesColumn : public QWidget {
    Q_OBJECT
public:
    TaskPropertiesColumn(TaskPropertiesBloc &holder, QWidget *parent = nullptr);
    static constexpr int kWidth = 280;

    QList<TaskCreationProperty> order() const { return _order; }
    QWidget *statusTile() const { return _status; }
    QWidget *creatorBlock() const { return _creator; }
    // The field of a property, or none while it shows no value.
    QWidget *field(TaskCreationProperty p) const { return _fields.value(int(p)); }
    // Whether the repeat field shows the hint that lists show only the current repeat.
    bool repeatHintShown() const { return _repeatHint; }
    // The offer of a property, or none.
    QWidget *offer(TaskCreationProperty p) const { return _offers.value(int(p)); }
    // The labels of the offers shown, top to bottom.
    QStringList offerLabels() const;
    // The text a field shows (its labels joined by "|").
    QString fieldText(TaskCreationProperty p) const;
    bool statusBusy() const { return _busy; }
    void rebuild();
    void endPicking();

    // Runs what a click on the field or offer of p does (tests drive pickers through these).
    QCoro::Task<> chooseField(TaskCreationProperty p);
    QCoro::Task<> chooseOffer(TaskCreationProperty p);
    // Opens the picker of one property next to the given anchor.
    QCoro::Task<> pickAt(TaskCreationProperty p, QWidget *anchor);
    QCoro::Task<> changeStatus();

Q_SIGNALS:
    void openTaskRequested(const TaskElement &task);
    // The task was handed on: subTask is the new sub-task made for the chosen colleague.
    void reassigned(const TaskElement &subTask);

private:
    void apply(const TaskPropertiesState &state);
    QWidget *makeField(TaskCreationProperty p, const TaskElement &task);
    QWidget *makeStatus(const TaskElement &task);
    QWidget *makeCreatorBlock(const TaskElement &task);
    QString login() const;
    // reassign: the chosen person gets a new sub-task instead of this task.
    QCoro::Task<> pickPerformer(QWidget *anchor, bool reassign = false);
    QCoro::Task<> pickDate(QWidget *anchor);
    QCoro::Task<> pickRepeat(QWidget *anchor);
    QCoro::Task<> pickReminders(QWidget *anchor);
    QCoro::Task<> pickProject(QWidget *anchor);
    QCoro::Task<> pickTags(QWidget *anchor);
    QCoro::Task<> pickColor(QWidget *anchor);
    QCoro::Task<> takeToWork();
    QCoro::Task<> loadTagOrder();
    void celebrateFirstCompletion();

    TaskPropertiesBloc &_holder;
    QList<TaskCreationProperty> _order;
    QVBoxLayout *_list = nullptr;
    QWidget *_status = nullptr;
    QWidget *_creator = nullptr;
    QHash<int, QWidget *> _fields;
    QHash<int, QWidget *> _offers;
    QHash<QString, int> _tagOrder;
    qint64 _seriesType = -1; // the series type last shown (-1: none read yet)
    bool _repeatHint = false;
    bool _busy = false;
    bool _quickWait = false;
    std::optional<int> _sentStatus;
    bool _picking = false;
    // A redraw asked for while the tag picker is open waits until it closes: the picker hangs on
    // its field, which a redraw would replace (and so close it).
    bool _pickerOpen = false;
    bool _rebuildPending = false;
    QString _reassigning; // the uid of the task this view asked to hand on
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

public:
    ~TaskPropertiesColumn() override;
};

} // namespace vel::task_details
