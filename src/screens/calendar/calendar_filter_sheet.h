#pragma once

// The calendar's filter: two switches (completed tasks, nearest repeats) and three chip
// sections (colours, shared projects, their members), each opening a searchable selector. The
// choice stays in the sheet until Save or Reset writes it through the calendar state holder in a
// fixed order and closes it; a failed save keeps the sheet open and says so.

#include "domain/models/elements/elements.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace vel {
class CalendarCubit;
class SettingsService;
} // namespace vel
namespace vel::kit {
class BaseSwitch;
}

namespace vel::calendar {

// The sheet and its selectors fit the dialog of an 800-pixel window (half of it, less the frame).
inline constexpr int kNarrowestWidth = 360;

// The keys the filter compares: lower-case uids, and trimmed lower-case logins.
QString filterKey(const MarkerElement &m);
QString filterKey(const ProjectElement &p);
QString filterKey(const Persons &p);

// A searchable list with a check on each chosen row; Done hands the chosen keys back.
class CalendarSelector : public QWidget {
    Q_OBJECT
public:
    enum class Kind { colors, projects, employees };
    struct Items {
        QList<MarkerElement> colors;
        QList<ProjectElement> projects;
        QList<Persons> employees;
        QList<ProjectElement> captionProjects; // employees: the chosen projects
    };
    CalendarSelector(Kind kind, Items items, const QStringList &selected, QWidget *parent = nullptr);
    // The chosen keys in the order they were chosen (the given ones first).
    QStringList selected() const { return _selected; }
    void toggle(const QString &key);
    void reset();
    void search(const QString &text);
    // Keys of the rows shown now, in order.
    QStringList shownKeys() const;
    // The projects' browse rows: (depth, project), each project once even inside a parent loop.
    static QList<std::pair<int, ProjectElement>> projectRows(const QList<ProjectElement> &projects);
    QAbstractButton *doneButton() const { return _done; }
    QAbstractButton *resetButton() const { return _reset; }
    QAbstractButton *rowOf(const QString &key) const;

Q_SIGNALS:
    void done(QStringList keys);

public:
    QSize sizeHint() const override { return QWidget::sizeHint().expandedTo(QSize(420, 520)); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void rebuild();

    Kind _kind;
    Items _items;
    QStringList _selected;
    QString _search;
    bool _favoritesOpen = false, _generalOpen = true;
    QVBoxLayout *_list;
    QAbstractButton *_done, *_reset;
};

class CalendarFilterSheet : public QWidget {
    Q_OBJECT
public:
    // Opens a selector and gives its keys, or none when it was dismissed.
    using OpenSelector = std::function<QCoro::Task<std::optional<QStringList>>(CalendarSelector *)>;
    CalendarFilterSheet(CalendarCubit &calendar, QList<MarkerElement> colors, const QList<MarkerElement> &selected,
                        SettingsService *settings, QWidget *parent = nullptr);
    ~CalendarFilterSheet() override;

    QCoro::Task<> apply(bool reset = false);
    QCoro::Task<> selectColors();
    QCoro::Task<> selectProjects();
    QCoro::Task<> selectEmployees();
    void setOpenSelector(OpenSelector open) { _open = std::move(open); }
    // Called in place of closing the dialog when a save went through (a sheet shown on a page).
    std::function<void()> onClosed;

    bool saving() const { return _saving; }
    bool showCompleted() const { return _showCompleted; }
    bool showRepeats() const { return _showRepeats; }
    void setShowCompleted(bool on);
    void setShowRepeats(bool on);
    const QStringList &selectedMarkers() const { return _markers; }
    const QStringList &selectedProjects() const { return _projects; }
    const QStringList &selectedEmployees() const { return _employees; }
    // The chosen projects still shared, and their members.
    QList<ProjectElement> projects() const;
    QList<Persons> employees() const;
    QAbstractButton *saveButton() const { return _save; }
    QAbstractButton *resetButton() const { return _resetButton; }
    // A chip by its id ("color-…", "project-…", "employee-…"); a tap removes it.
    QWidget *chip(const QString &id) const;
    QAbstractButton *sectionHeader(int index) const;

    QSize sizeHint() const override { return QWidget::sizeHint().expandedTo(QSize(440, 560)); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void rebuild();
    void pruneEmployees();
    void removeChip(const QString &id);
    QCoro::Task<std::optional<QStringList>> openSelector(CalendarSelector *selector);

    CalendarCubit &_calendar;
    QList<MarkerElement> _colors;
    QStringList _markers, _projects, _employees;
    bool _showRepeats = true, _showCompleted = false, _initialShowCompleted = false;
    bool _saving = false;
    OpenSelector _open;
    QVBoxLayout *_groups;
    kit::BaseSwitch *_completedSwitch, *_repeatsSwitch;
    QAbstractButton *_save, *_resetButton;
    QList<QAbstractButton *> _headers;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Opens the filter sheet over the window of context.
QCoro::Task<> showColorFilterDialog(QWidget *context, CalendarCubit &calendar, SettingsService *settings);

} // namespace vel::calendar
