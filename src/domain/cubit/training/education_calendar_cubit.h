#pragma once

// The year-calendar step of the education course: twenty demo tasks spread over the year and
// coloured by five demo markers, so that the twelve-month view is not empty. The state holder
// tells whether the complete set exists, creates what is missing, repairs a lost marker and
// makes the calendar open in the year view. A run reports failure when any task or marker of
// the set could not be written.

#include "domain/models/elements/task_element.h"
#include "state/cubit.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>

namespace vel {

class MarkersService;
class SettingsService;
class SyncService;
class TasksService;
class UserStorage;

struct EducationCalendarDemoMarker {
    QString name;
    QString backColor;
    QString textColor;
};
struct EducationCalendarDemoTask {
    QString title;
    QString description;
    int beginMonth = 1, beginDay = 1, endMonth = 1, endDay = 1;
    int endYearOffset = 0;
    QString markerName;
    // Zone-free wall-clock values of that year.
    QDateTime termBegin(int year) const;
    QDateTime termEnd(int year) const;
};
QList<EducationCalendarDemoMarker> localizedEducationCalendarDemoMarkers();
QList<EducationCalendarDemoTask> localizedEducationCalendarDemoTasks();
// The year a new demo task goes to: this year, or the next when its end has passed (now is a
// zone-free wall-clock value).
int educationDemoTaskYear(const EducationCalendarDemoTask &task, const QDateTime &now);

enum class EducationCalendarStatus { initial, loading, ready, error };

struct EducationCalendarState {
    EducationCalendarStatus status = EducationCalendarStatus::initial;
    bool isCreating = false;
    bool isCreated = false;
    int createdCount = 0;
    bool operator==(const EducationCalendarState &) const = default;
    QString toString() const;
};

class EducationCalendarCubit : public state::Cubit<EducationCalendarState> {
public:
    EducationCalendarCubit(MarkersService &markers, SettingsService &settings, SyncService &sync, TasksService &tasks,
                           UserStorage &users);
    QCoro::Task<> init();
    // True when the whole set now exists; false when nothing ran, the run broke off, or a task
    // or marker could not be written.
    QCoro::Task<bool> createDemoCalendarData();
    // The calendar opens in the year view.
    QCoro::Task<> prepareYearCalendarOpening();

private:
    QCoro::Task<QHash<QString, TaskElement>> existingDemoTasks();
    QCoro::Task<QHash<QString, QString>> markerUidsByName(bool create, QString login, bool *failed);
    MarkersService &_markers;
    SettingsService &_settings;
    SyncService &_sync;
    TasksService &_tasks;
    UserStorage &_users;
};

} // namespace vel
