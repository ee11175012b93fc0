#pragma once

// The navigation column of the desktop tasks pane: the overview sections with their counters
// (Inbox first, "Labels and colors" last), the colleagues who assign tasks to the user and to
// whom the user assigns tasks, and the favourite, own and shared projects with their counters.
// A click on a row asks for its task list; the row of the open list is marked.
//
// A column that sits in a shown window builds new rows a few at a time over several turns of the
// event loop, hidden, and puts them in place together in a last turn; until then it keeps showing
// the rows it had. Figures that arrive meanwhile for the same rows are shown when the rows are put
// in place; a change of rows starts the build again. A column not yet on screen builds at once.

#include "core/theme/app_color_role.h"
#include "domain/models/boards/board_elements.h"
#include "domain/models/elements/elements.h"
#include "domain/models/elements/priority_element.h"
#include "domain/models/elements/task_argument.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <memory>

class QToolButton;
class QVBoxLayout;

namespace vel {
class DragAndDropState;
namespace overview {
class OverviewTiles;
class CursorController;
struct OverviewDropRequest;
} // namespace overview
} // namespace vel

namespace vel::tasks_pane {

// What the column shows, read in one go.
struct TasksNavData {
    bool loaded = false;
    bool showOverdue = true; // the navShowOverdue setting
    QList<PriorityElement> priorities;
    QList<EmployeeElement> toMe; // colleagues who assign tasks to the user
    QList<EmployeeElement> byMe; // colleagues the user assigns tasks to
    QList<ProjectElement> favorites, projects, shared;
    QHash<QString, qint64> projectCounts; // project uid -> tasks
};

// Where the column's figures come from (the services in the application, a table in tests).
class TasksNavSource {
public:
    virtual ~TasksNavSource() = default;
    virtual QCoro::Task<TasksNavData> load() = 0;
    // The figures to show until the first load answers, when some are known.
    virtual std::optional<TasksNavData> lastShown() { return std::nullopt; }
};

// The overview rows for the loaded figures: Overdue dropped when the setting hides it, a row kept
// when it is Inbox or has tasks or notes, Inbox moved first, "Labels and colors" appended.
QList<PriorityElement> overviewSections(QList<PriorityElement> loaded, bool showOverdue);
// The list a section opens (tagsAndColors opens the tags page, never a list).
TaskType listTypeOf(PriorityType type);
QString sectionLabel(PriorityType type);
QString sectionIcon(PriorityType type);

// One painted row: icon, label (semi-bold when unread), counter badge, hover and selection.
class NavRow : public QAbstractButton {
    Q_OBJECT
public:
    NavRow(QString icon, QString label, qint64 count, bool bold, QWidget *parent = nullptr);
    QString label() const { return _label; }
    qint64 count() const { return _count; }
    bool bold() const { return _bold; }
    void setFigures(const QString &label, qint64 count, bool bold);
    void setSelected(bool on);
    bool isSelected() const { return _selected; }
    void setIndent(int px) {
        _indent = px;
        update();
    }
    int indent() const { return _indent; }
    // A colleague's row: the picture in a circle ringed in this colour (whose tasks they are).
    void setRing(std::optional<AppColorRole> role) {
        _ring = role;
        update();
    }
    std::optional<AppColorRole> ring() const { return _ring; }
    QSize sizeHint() const override { return QSize(200, 36); }
    // The look of the side lists' menu rows (the Today entry and the sections): the icon in a
    // 32 box 10 from the edge, tinted orange only while selected, the label 10 after it, the
    // count at the end, colour changes over 200 ms. dayNumber (1-31, 0 for none) is written over
    // the icon's centre.
    void setMenuItemLook(bool on, int dayNumber = 0);
    bool menuItemLook() const { return _menuLook; }
    // What a menu row paints now (the fill is transparent when neither selected nor hovered).
    QColor fillColor() const;
    QColor labelColor() const;
    QColor iconColor() const;
    // A "more" button at the end of the row (a right click does the same).
    void setMoreAction(std::function<void(QWidget *anchor)> action);
    QToolButton *moreButton() const { return _moreButton; }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;

private:
    QToolButton *_moreButton = nullptr;
    std::function<void(QWidget *)> _moreAction;
    QString _icon, _label;
    qint64 _count;
    bool _bold;
    bool _selected = false;
    bool _hover = false;
    int _indent = 0;
    std::optional<AppColorRole> _ring;
    bool _menuLook = false;
    int _day = 0;
    // The menu row's colour change: from what showed to the target of the row's state.
    double _t = 1;
    QColor _fromFill, _fromLabel, _fromIcon;
    QPointer<QObject> _change;
    void changeLook(const std::function<void()> &apply);
    QColor targetFill() const;
    QColor targetLabel() const;
    QColor targetIcon() const;
    void paintMenuItem(QPainter &p);
};

class TasksNavigationColumn : public QWidget {
    Q_OBJECT
public:
    explicit TasksNavigationColumn(QWidget *parent = nullptr);

    void setData(const TasksNavData &data);
    // The Today entry above the sections (the Today tab's column).
    void setShowToday(bool on);
    // Shows the add button beside "My projects" (while the project editor can open).
    void setAddProjectShown(bool on) { _addProjectShown = on; }
    // The figures last given (the rows may still be on their way: see building()).
    const TasksNavData &data() const { return _data; }
    // New rows are being made over the next turns; rows() still lists the ones shown.
    bool building() const { return _building; }
    // Marks the row of this list (by kind and subject, so a reloaded argument keeps its mark).
    void setSelected(std::shared_ptr<const TaskArgument> argument);
    // The rows in order, by object name ("section_unassembled", "toMe_<email>", "project_<uid>").
    QList<NavRow *> rows() const;
    NavRow *row(const QString &name) const;
    QStringList rowNames() const;
    // A row's list argument (none for "Labels and colors").
    std::shared_ptr<const TaskArgument> argumentOf(const QString &rowName) const;
    // The project of a row, as the figures gave it.
    std::optional<ProjectElement> projectOf(const QString &uid) const;

Q_SIGNALS:
    void filterSelected(std::shared_ptr<const TaskArgument> argument);
    void tagsAndColorsSelected();
    // A right click on a project row: its menu (shared: someone else's project).
    void projectMenuRequested(const QString &projectUid, bool shared, bool favoriteList, QWidget *row);
    // A row of the own projects or of the favourites was dropped at a new place.
    void projectDropped(const QString &uid, const QString &parentUid, int insertPos);
    void favoriteDropped(const QString &uid, int insertPos);
    // A project's arrow folded or unfolded its sub-projects.
    void projectCollapsed(const QString &uid, bool collapsed);
    // A colleague row's "more" button or right click: its menu.
    void colleagueMenuRequested(const EmployeeElement &colleague, bool byMe, QWidget *anchor);
    // The add button beside "My projects".
    void addProjectRequested();
    // The rows of a build are in place (every build ends with this, at once or turns later).
    void built();

public:
    // The three project trees (none while the figures have none of them).
    overview::OverviewTiles *favoriteTiles() const;
    overview::OverviewTiles *projectTiles() const;
    overview::OverviewTiles *sharedTiles() const;
    // The app's navigation lock while a project row is dragged.
    void setDragLock(std::function<void(bool)> lock) { _dragLock = std::move(lock); }

protected:
    // The rows' texts and captions are built in the language in force.
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    // The steps that make the rows of _data (none of them touches the shown rows).
    void planColumn();
    void runSlice();
    // Puts the made rows in place of the shown ones.
    void install();
    void cancelBuild();
    // Brings the rows to _data's figures where they stand.
    void applyFigures();
    void addCaption(const QString &text, bool withAdd = false);
    NavRow *addRow(const QString &name, const QString &icon, const QString &label, qint64 count, bool bold,
                   std::shared_ptr<const TaskArgument> argument);
    void addProjects(QPointer<overview::OverviewTiles> &tiles, const QList<ProjectElement> &list, const QString &prefix,
                     bool shared, bool favorites, bool place, bool rowsLater = false);
    // A new project tree's rows a few a step, polished as they come; the tree joins the column after
    // its last row.
    void growTree(QPointer<overview::OverviewTiles> tiles);
    void refreshTiles();
    // The column's rows apart from their figures: equal shapes need no new widgets.
    QStringList shapeOf(const TasksNavData &data) const;
    void takeData(const TasksNavData &data);
    static QString sectionRowName(PriorityType type);
    static QString personLabel(const EmployeeElement &e);

    QVBoxLayout *_column;
    // The build under way: its steps, the widgets made so far (in column order) and their lists.
    struct NextColumn {
        QList<std::function<void()>> steps;
        QList<QPointer<QWidget>> widgets;
        QHash<QString, std::shared_ptr<const TaskArgument>> arguments;
        QStringList shape;
    } _next;
    bool _building = false;
    bool _figuresChanged = false; // new figures for the rows under way
    QTimer _slices;
    TasksNavData _data;
    QStringList _shape; // shapeOf the data the widgets were built from
    QHash<QString, std::shared_ptr<const TaskArgument>> _arguments;
    std::shared_ptr<const TaskArgument> _selected;
    bool _showToday = false;
    bool _addProjectShown = false;
    QPointer<overview::OverviewTiles> _favoriteTiles, _projectTiles, _sharedTiles;
    std::shared_ptr<DragAndDropState> _favoriteDrag, _projectDrag;
    std::shared_ptr<overview::CursorController> _expanded;
    std::function<void(bool)> _dragLock;
};

// Whether two arguments select the same list (kind and subject).
bool sameList(const TaskArgument &a, const TaskArgument &b);

} // namespace vel::tasks_pane
