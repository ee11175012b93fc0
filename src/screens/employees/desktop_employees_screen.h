#pragma once

// The Employees page: a panel with "All employees", "No department" and every department (with
// its menu for the owner and administrators), and beside it the header, the search field with
// the invite button and the list of the chosen employees. The page reads the organisation
// holder's states, sends it events and keeps only its selection (DesktopEmployeesViewState).

#include "screens/employees/employees_env.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace vel {
class AccountSettingsBloc;
struct Employee;
struct UserGroup;
} // namespace vel
namespace vel::kit {
class GlassMenuOverlayController;
}

namespace vel::employees {

// One row of the panel: a label, the selected look and, for departments, a "more" button.
class DesktopEmployeeDepartmentItem : public QAbstractButton {
    Q_OBJECT
public:
    DesktopEmployeeDepartmentItem(const QString &label, bool selected, bool withMore, QWidget *parent = nullptr);
    QAbstractButton *moreButton() const { return _more; }
    bool selected() const { return _selected; }
    void setMenuOpen(bool open);
    bool menuOpen() const { return _menuOpen; }
    QSize sizeHint() const override { return {200, 44}; }

Q_SIGNALS:
    void moreRequested();

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;

private:
    void refreshMore();
    bool _selected;
    bool _menuOpen = false;
    bool _hovered = false;
    QAbstractButton *_more = nullptr;
};

class DesktopEmployeesScreen : public QWidget {
    Q_OBJECT
public:
    DesktopEmployeesScreen(EmployeesEnv env, DesktopEmployeesViewState *viewState, bool isSection,
                           QWidget *parent = nullptr);
    ~DesktopEmployeesScreen() override;

    QWidget *panel() const { return _panel; }
    QLineEdit *searchField() const { return _search; }
    QAbstractButton *addEmployeeButton() const { return _addEmployee; }
    QAbstractButton *addDepartmentButton() const { return _addDepartment; }
    QAbstractButton *sidebarToggle() const { return _toggle; }
    // The panel's rows: All, No department, then the departments.
    QList<DesktopEmployeeDepartmentItem *> panelRows() const;
    // The list rows shown (each names its employee's e-mail in its "email" property).
    QList<QAbstractButton *> employeeRows() const;
    QLabel *emptyText() const { return _empty; }
    const DesktopEmployeesViewState &viewState() const { return *_view; }
    const EmployeesEnv &env() const { return _env; }

    void openDepartmentMenu(const QString &uid);
    void runDepartmentAction(const QString &uid, int action);

protected:
    // Too narrow for the departments beside the list, the panel gives way until it widens.
    void resizeEvent(QResizeEvent *) override;

private:
    void onState();
    void rebuildPanel();
    void rebuildList();
    void select(DesktopEmployeesFilter filter, std::optional<QString> uid = std::nullopt);
    void setSearch(const QString &typed);

    EmployeesEnv _env;
    DesktopEmployeesViewState *_view;
    DesktopEmployeesViewState _ownView; // when the opener keeps none
    bool _isSection;
    QList<UserGroup> *_departments;
    QWidget *_panel = nullptr;
    QVBoxLayout *_panelRows = nullptr;
    QAbstractButton *_addDepartment = nullptr;
    QAbstractButton *_toggle = nullptr;
    bool _narrow = false;
    bool _collapsedBeforeNarrow = false;
    QLineEdit *_search = nullptr;
    QAbstractButton *_searchClear = nullptr;
    QAbstractButton *_addEmployee = nullptr;
    QStackedLayout *_area = nullptr;
    QWidget *_loading = nullptr, *_error = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_card = nullptr;
    QLabel *_empty = nullptr;
    kit::GlassMenuOverlayController *_menu;
    QString _menuUid;
    std::vector<std::pair<QString, DesktopEmployeeDepartmentItem *>> _departmentRows;
};

// The page of the route "/employee_settings_screen" with its own organisation holder (loaded at
// once, and again whenever account reports the signed-in user's properties loaded), or nullptr
// when the name is another route or the services are missing. The argument
// "macEmployeesViewState" may carry the opener's selection (a DesktopEmployeesViewState *).
QWidget *makeEmployeesRoutePage(const QString &route, const QVariant &arguments, QWidget *parent,
                                bool isSection = false, AccountSettingsBloc *account = nullptr);
// The selection the shell's Employees destination keeps; reset when the home goes.
DesktopEmployeesViewState *shellEmployeesViewState();
// Whether the services the page needs are there.
bool employeesPageAvailable();
// The app-wide organisation holder, the shell's (made, with the services of the locator, when
// nobody holds it); none without the services. The employees pages have holders of their own.
std::shared_ptr<EmployeesSettingsBloc> sharedEmployeesBloc();
// The services of the employees dialogs from the locator: the app-wide organisation holder
// (asked to load), the shared invitation holder and the shell's avatars, clipboard and welcome
// task.
EmployeesEnv makeEmployeesEnv();

} // namespace vel::employees

Q_DECLARE_METATYPE(vel::employees::DesktopEmployeesViewState *)
