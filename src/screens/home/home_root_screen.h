#pragma once

// The screen a signed-in user works in: the desktop frame (sidebar and content), seven tabs each
// with a navigator of its own, the floating add button, and the routing of every outside request
// (links, notification taps, outside task entry) to the right tab and page. The tabs whose pages
// come later show their navigator with an empty page.

#include "desktop_ui/shell/desktop_sidebar.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "screens/home/app_scope.h"
#include "screens/home/home_fab.h"
#include "screens/settings/settings_environment.h"
#include "screens/widgets/kit/completer.h"
#include "state/subscription.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace vel {

class BoardsBloc;
class EmployeesSettingsBloc;

namespace quick_add {
class DesktopQuickAddNavigationGuard;
}
namespace kit {
class Navigator;
class Route;
} // namespace kit
class SyncUiHandler;
class ShowcasesBloc;
class FeedbackBannerCubit;
class AccountSettingsBloc;
namespace feedback {
class HelpUsBecomeBetterBanner;
}

class HomeRootScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabs = 7;
    enum Tab { today = 0, tasks = 1, calendar = 2, boards = 3, settings = 4, training = 5, independent = 6 };

    HomeRootScreen(AppScope &scope, bool firstFullSync, QWidget *parent = nullptr);
    ~HomeRootScreen() override;

    int currentTab() const { return _currentTab; }
    int lastMainTab() const { return _lastMainTab; }
    kit::Navigator *tabNavigator(int tab) const;
    kit::Navigator *currentTabNavigator() const { return tabNavigator(_currentTab); }
    shell::DesktopSidebar *sidebar() const { return _sidebar; }
    HomeFloatingActionButton *fab() const { return _fab; }
    QWidget *firstDownloadBanner() const { return _banner; }
    bool firstDownloadShown() const { return _bannerShown; }
    // The feedback invitation under the first-download strip (absent without a feedback service).
    feedback::HelpUsBecomeBetterBanner *feedbackBanner() const { return _feedbackView; }
    FeedbackBannerCubit *feedbackBannerCubit() const { return _feedbackBanner.get(); }
    // A task was created: the 20th opens the feedback sheet.
    QCoro::Task<> onTaskCreated();
    // The side panels are collapsed now: by the toggle, or because the window is too narrow for
    // them beside a page's content (until the toggle shows them again or the window widens).
    bool sidebarCollapsed() const { return _narrow ? !_narrowShown : _collapsed; }
    bool narrowWindow() const { return _narrow; }
    std::optional<shell::DesktopSidebarDestination> destinationOverride() const { return _override; }
    shell::DesktopSidebarDestination selectedDestination() const;
    bool multiChoice() const { return _multiChoice; }
    bool dragLocked() const { return _dragLock; }

    // Tab switching: tapping the current tab (or needPop) returns its navigator to its root.
    void onTabTapped(int index, bool needPop = false);
    // The window's back action: multi-choice ends first, then open menus close, then the current
    // tab's navigator goes back; on the independent tab back returns to the last main tab; with
    // nothing left the window is asked to close.
    void back();
    // The back action of a key or mouse button: at the root it leaves the window open.
    void back(bool closeAtRoot);
    void toggleSidebar();
    void onDestinationSelected(shell::DesktopSidebarDestination d);
    void onProfileAction(shell::DesktopProfileAction action);
    // The application came back to the foreground (already debounced by the root view).
    void onResumed();
    // A task typed outside the window (the add-task shortcut channel).
    void handleShortcutTask(const QString &taskName, const QString &listType);
    // Asks before signing out, with a warning when changes are still unsent.
    QCoro::Task<> confirmLogout();
    // Creates the signed-in user's profile holder when the program offers one and it is not there yet.
    void ensureAccountSettings();
    // Opens the settings dialog (on "Account"); ignored while one is open.
    void openSettingsDialog();
    settings::SettingsEnvironment settingsEnvironment();
    // The signed-in user's profile holder (absent without an account client).
    AccountSettingsBloc *accountSettings() const { return _account.get(); }

    // Task creation: the add-task sheet in the context of the current tab's list. type: 1 no
    // date, 2 today, 3 in the project named by projectName and uid, 4 as the setting
    // createWidgetType says. Ignored while a sheet is opening or open.
    QCoro::Task<> showAddTaskBottomSheet(std::optional<int> type = std::nullopt, QString taskName = {},
                                         QString projectName = {}, QString projectUid = {});
    bool taskCreationIsOpen() const;
    // The sidebar's "New task": on the settings, training or statistics tab it switches to Today.
    void onDesktopAddTask();
    // The round add button.
    void onAddTaskTap();
    // A stored draft with a name reopens in the sheet; one without a name is deleted.
    QCoro::Task<> readAddTaskData();
    // The one-time hint at the add button (on Today, while showAddTaskAdvice is 1).
    void showAddTaskAdviceIfNeeded();
    ShowcasesBloc &showcases() { return *_showcases; }

    // A page of a tab for something that opens there (its screen lands later).
    static kit::Route *makeTabRoute(const QString &name, const QVariant &arguments);

    // "Today" chosen in a Tasks-tab column: the Today tab at its first page.
    Q_INVOKABLE void openTodayPage() { onTabTapped(today, true); }
    // The guard every quick-add row of this home answers to.
    quick_add::DesktopQuickAddNavigationGuard *quickAddGuard() const { return _guard; }

    // The flags a page sets for the add button (what the current tab shows).
    void setFabInputs(const FabInputs &overrides);

Q_SIGNALS:
    void closeWindowRequested();
    void resumedHandled();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    // Runs an action of the more menu (training, settings, statistics); a failure is logged.
    void runMoreMenuAction(const QString &action, const std::function<void()> &run);
    void buildTabs();
    // Puts the side panels, their toggles, the planners and the list pages' columns in the
    // state the toggle and the window's width give.
    void applySidePanels();
    // Builds a tab's root page if it has not been built yet.
    void ensureTabRoot(int tab) const;
    void buildNextTabRoot();
    void refresh();
    void placeFab();
    void closeMenus();
    void showTab(int index);
    void onTasksPageChanged();
    void readDraft();
    QCoro::Task<> startUp(bool firstFullSync);
    void connectPresence();
    // Runs go once no quick-add draft holds the visible list (asks when one has input).
    void whenMayLeave(std::function<void()> go);
    // The search dialog; its choice opens on the Tasks or Boards tab.
    Completer<QVariant> openDesktopSearch();
    void openDeepLink(const DeepLinkState &s);
    void openNotification(const NotificationState &s);

    AppScope &_scope;
    quick_add::DesktopQuickAddNavigationGuard *_guard = nullptr;
    shell::DesktopSidebar *_sidebar;
    QWidget *_content;
    QStackedWidget *_tabs;
    QWidget *_banner;
    HomeFloatingActionButton *_fab;
    std::array<kit::Navigator *, kTabs> _navigators{};
    // The root pages not built yet (made on first use or in a later turn of the loop).
    mutable std::array<std::function<void()>, kTabs> _pendingRoots{};
    // What makes each tab's root page, and a page made ahead that its tab has not taken yet.
    std::array<std::function<QWidget *(QWidget *)>, kTabs> _rootPages{};
    mutable std::array<QPointer<QWidget>, kTabs> _preparedRoots{};
    bool _built = false;
    // Set while the pages are built in the background, one per turn (see buildTabs).
    mutable bool _buildingInSteps = false;
    std::vector<shell::DesktopCollapsibleSidebar *> _panels;
    std::vector<shell::DesktopSidebarToggleButton *> _toggles;
    std::unique_ptr<SyncUiHandler> _syncUi;
    // Shared with a milestone count in flight, which may end after the shell has gone.
    std::shared_ptr<FeedbackBannerCubit> _feedbackBanner;
    std::unique_ptr<AccountSettingsBloc> _account;
    // The organisation and the boards catalogue, loaded at start-up and kept while the shell
    // lives, so their pages open on what is stored.
    std::shared_ptr<EmployeesSettingsBloc> _employees;
    std::shared_ptr<BoardsBloc> _boards;
    bool _settingsOpen = false;
    feedback::HelpUsBecomeBetterBanner *_feedbackView = nullptr;
    state::Subscription _taskCreated;
    state::Subscription _firstCompletion;
    state::Subscription _showcaseState;
    // The app's tour of one-time hints (one of the home's own when the app has none).
    ShowcasesBloc *_showcases = nullptr;
    std::unique_ptr<ShowcasesBloc> _ownShowcases;
    bool _adviceArmed = false;
    bool _adviceShown = false;
    bool _adviceWaiting = false; // the hint waits for the typing to stop
    state::Subscription _shortcutTasks;
    state::Subscription _presenceOnSync;
    InspectorSocketService *_presence = nullptr;
    std::function<void()> _stopReminders;
    int _currentTab = 0;
    bool _calendarHasBanner = false; // the Calendar tab shows the feedback banner in its own place
    int _lastMainTab = 0;
    int _tabChangeCount = 0;
    int _taskPageChangeCount = 0;
    bool _collapsed = false;
    bool _narrow = false;      // too narrow for a side panel beside a page's content
    bool _narrowShown = false; // the toggle showed the panels while narrow
    bool _multiChoice = false;
    bool _dragLock = false;
    bool _searchOpen = false;
    bool _logoutAsking = false;
    bool _bannerShown = false;
    bool _tasksHadPage = false;
    bool _addTaskOpening = false;
    std::optional<shell::DesktopSidebarDestination> _override;
    FabInputs _fabExtra;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
