#pragma once

// What the screens of the application reach beyond themselves: the app-wide state holders the
// root view creates, the few services the shell calls, and the window's own operations. The
// root view installs one scope for its life; tests install their own.

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vel {

class AuthBloc;
class NavigationBloc;
class DeepLinkBloc;
class NotificationBloc;
class NoInternetCubit;
class SyncService;
class FeedbackService;
class SettingsService;
class AddTaskStorage;
class ConnectivityService;
class DesktopSyncSignalService;
class InspectorSocketService;
class MainBloc;
class MainAnalytics;
class SnapBarRedirectBloc;
class DebugBloc;
class TelegramIntegrationBloc;
class MaxIntegrationBloc;
class AccountSettingsBloc;
class UserStorage;
class AddTaskBloc;
class LanguageCubit;
class ScheduleTaskNotificationManager;
class ProjectsBloc;
class TagsBloc;
class MarkersBloc;
class ShowcasesBloc;

// A task to create from a text that came from outside the window (the add-task shortcut).
struct OutsideTask {
    QString name;
    QDateTime start, end; // invalid: no date
};

struct AppScope {
    AuthBloc *auth = nullptr;
    NavigationBloc *navigation = nullptr;
    DeepLinkBloc *deepLinks = nullptr;
    NotificationBloc *notifications = nullptr;
    NoInternetCubit *noInternet = nullptr;
    SyncService *sync = nullptr;
    FeedbackService *feedback = nullptr;
    SettingsService *settings = nullptr;
    AddTaskStorage *drafts = nullptr;
    ConnectivityService *connectivity = nullptr;
    // Whether the maker's servers answer now (the reachability probe, not the network
    // interfaces); absent: the network interfaces decide.
    std::function<QCoro::Task<bool>()> serverReachable;
    // Hands a task from outside to task creation (absent until that flow is wired).
    std::function<void(const OutsideTask &)> createTask;
    // Opens a link of ours in the desktop's browser.
    std::function<void(const QString &url)> openUrl;
    // The same, telling whether the page could be handed to a browser (kit::baseLaunchUrl shows
    // the no-internet dialog when it could not).
    std::function<void(const QString &url, std::function<void(bool opened)> done)> launchUrl;
    // Closes the window (the last back action).
    std::function<void()> closeWindow;
    // The change-signal listener: when there, it runs the home's first sync and the catch-up
    // syncs on resume (absent: the home asks the sync service itself).
    DesktopSyncSignalService *syncSignals = nullptr;
    // The presence connection the home keeps open while it is shown (may be absent).
    InspectorSocketService *presence = nullptr;
    // Starts and stops the reminder planner with the home (absent: no planner).
    std::function<void()> startReminders, stopReminders;
    // The update script beside the program ("" for the default place).
    QString updateScriptPath;

    // The main page's overview, the task-created snack bar's redirect and the debug switch
    // (app-wide), and the holders an integration page creates for itself when it opens.
    MainBloc *main = nullptr;
    // Where the first week's usage events go (reported once each; absent in some tests).
    MainAnalytics *analytics = nullptr;
    SnapBarRedirectBloc *snapBarRedirect = nullptr;
    DebugBloc *debug = nullptr;
    std::function<std::unique_ptr<TelegramIntegrationBloc>()> makeTelegramIntegration;
    std::function<std::unique_ptr<MaxIntegrationBloc>()> makeMaxIntegration;
    // The signed-in user's profile holder; the home shell creates one when it starts.
    std::function<std::unique_ptr<AccountSettingsBloc>()> makeAccountSettings;
    // The identity store (who sends feedback; absent in some tests).
    const UserStorage *user = nullptr;
    // The app-wide holder that stores new tasks: the home announces each task it stores.
    AddTaskBloc *addTask = nullptr;
    // The user's projects, tags and colour markers (loaded when the home starts) and the one-time
    // hints' tour; absent in some tests (the home then keeps a tour of its own).
    ProjectsBloc *projects = nullptr;
    TagsBloc *tags = nullptr;
    MarkersBloc *markers = nullptr;
    ShowcasesBloc *showcases = nullptr;

    // What the settings dialog reaches beyond the holders above (an absent piece leaves its
    // control without effect or hidden): the interface language, the reminder planner, the
    // avatar of a uid, the clipboard, the support e-mail with a log archive, and the help pages.
    LanguageCubit *language = nullptr;
    ScheduleTaskNotificationManager *reminders = nullptr;
    std::function<QWidget *(const QString &uid, double radius, QWidget *parent)> makeAvatar;
    std::function<void(const QString &text)> copyText;
    // Opens a new e-mail to address with the archive attached; true when the mail program took it.
    std::function<QCoro::Task<bool>(QString archive, QString address)> composeSupportMail;
    // Opens a "mailto:" address in the desktop's mail program, telling whether a mail program
    // took it (done may be empty).
    std::function<void(const QString &mailto, std::function<void(bool opened)> done)> openMailto;
    // Asks where to save a file (the file dialog); empty when cancelled.
    std::function<QCoro::Task<QString>(QString title, QString proposedName)> saveFileAs;
    // Asks for a picture file to open (the file dialog); empty when cancelled.
    std::function<QCoro::Task<QString>(QString title)> pickImage;
    QString supportEmail;

    static AppScope *current();
    static void setCurrent(AppScope *scope);
};

// The routes of the start path and the home shell, by name.
namespace routes {
inline const QString onboarding = QStringLiteral("/onboarding");
inline const QString email = QStringLiteral("/auth_screen");
inline const QString signIn = QStringLiteral("/sign_in_screen");
inline const QString signUp = QStringLiteral("/sign_up_screen");
inline const QString configureDb = QStringLiteral("/configure_db_screen");
inline const QString home = QStringLiteral("/home_root_screen");
inline const QString returnWelcome = QStringLiteral("/return_welcome_screen");
} // namespace routes

} // namespace vel
