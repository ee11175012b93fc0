/*
 * Fills the root shell's scope with the services and callbacks that the settings screens use.
 * Entries that need a service are set up only when the locator has it, while the clipboard, file
 * dialog and mail callbacks are installed whenever there is a shell. The language cubit is the one
 * object here with a life of its own: its hooks and the state reaction switch the interface, and a
 * dispose step detaches, closes and deletes it. Support mail goes through a messenger kept outside
 * the scope and read at the time of each call.
 */
#include "app/holders/settings_wiring.h"

#include "app/root/my_app.h"
#include "app/shell/root_shell.h"
#include "core/async/async.h"
#include "core/helpers/link_policy.h"
#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/employees_service/employees_service.h"
#include "data/services/schedule_task_notification_manager/schedule_task_notification_manager.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "domain/cubit/base_avatar/base_avatar_cubit.h"
#include "domain/cubit/language/language_cubit.h"
#include "engine/method_channel.h"
#include "platform/web_links/web_link_launcher.h"
#include "screens/home/app_scope.h"
#include "screens/settings/settings_controls.h"
#include "screens/widgets/base/base_user_avatar.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/retranslate.h"
#include "screens/widgets/kit/state_binding.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

namespace app {

namespace {

// Borrowed, not owned. It can be set before or after the scope is wired, and must be reset to null
// before the messenger is destroyed.
engine::BinaryMessenger *g_mailMessenger = nullptr;

// Gives null for an unregistered service; the pointer does not keep the service alive.
template <class T>
T *lookupSetting() {
    vel::ServiceLocator &l = vel::locator();
    return l.isRegistered<T>() ? l.get<T>().get() : nullptr;
}

} // namespace

void setSupportMailMessenger(engine::BinaryMessenger *messenger) { g_mailMessenger = messenger; }

void wireSettingsScope(MyApp &root) {
    RootShell *shell = RootShell::of(root);
    if (!shell) return;
    vel::AppScope &scope = shell->scope();
    vel::SettingsService *settings = lookupSetting<vel::SettingsService>();
    scope.reminders = lookupSetting<vel::ScheduleTaskNotificationManager>();
    // The default applies only when the variable is unset; one that is set but empty gives an
    // empty address.
    scope.supportEmail = qEnvironmentVariable("VELORA_SUPPORT_EMAIL", QStringLiteral("support@velora.app"));
    QPointer<MyApp> rootPtr(&root);

    if (settings) {
        vel::LanguageCubit::Hooks hooks;
        // The whole interface switches in place: texts are swapped and every view is told.
        hooks.reassemble = [](QString code) -> QCoro::Task<> {
            vel::kit::switchInterfaceLanguage(code);
            co_return;
        };
        // The hook is built before the cubit exists, so it finds the cubit through the scope when
        // called. After disposal that entry is null and the picker does not open.
        hooks.showPicker = [rootPtr]() -> QCoro::Task<> {
            vel::LanguageCubit *language = nullptr;
            if (rootPtr)
                if (RootShell *s = RootShell::of(*rootPtr)) language = s->scope().language;
            if (!rootPtr || !language) co_return;
            vel::kit::Navigator *nav = nullptr;
            // Nested navigators are found too; the one that is its own root is wanted, so that the
            // dialog covers the whole view. Without one, the root view itself is the context.
            for (auto *n : rootPtr->findChildren<vel::kit::Navigator *>())
                if (vel::kit::Navigator::rootOf(n->stack()) == n) nav = n;
            QWidget *context = nav && nav->stack() ? static_cast<QWidget *>(nav->stack()) : rootPtr.data();
            auto show = vel::settings::showLanguagePickerDialog(context, *language);
            co_await std::move(show);
        };
        // No smart pointer or parent owns the cubit: the dispose step below is what deletes it.
        auto *language = new vel::LanguageCubit(*settings, scope.user, hooks);
        scope.language = language;
        // A language taken from the account (after a sign-in) switches the interface too.
        auto *keeper = new QObject(&root);
        vel::kit::reactToState<vel::LanguageState>(*language, keeper, [](const vel::LanguageState &s) {
            const QString code = s.selectedLanguage;
            // Unknown codes are ignored, and so is the language already shown: with "en" on
            // screen, a state that selects "en" causes no second switch.
            if (vel::AppLocalizations::supportedLanguages().contains(code) && code != vel::currentLanguage())
                vel::kit::switchInterfaceLanguage(code);
        });
        // The order matters: deleting keeper ends the state reaction, then the scope forgets the
        // cubit, and only then does closing start.
        root.addDisposeStep(QStringLiteral("LanguageCubit"), [rootPtr, language, keeper] {
            delete keeper;
            if (rootPtr)
                if (RootShell *s = RootShell::of(*rootPtr)) s->scope().language = nullptr;
            // The cubit is a parameter, not a capture, because the lambda object dies when the
            // step returns while the coroutine may still be waiting; parameters live in its frame.
            // Deletion follows the finished close.
            auto close = [](vel::LanguageCubit *l) -> QCoro::Task<> {
                auto c = l->close();
                co_await std::move(c);
                delete l;
            };
            vel::async::detach(close(language), QStringLiteral("LanguageCubit close"));
        });
    }

    vel::EmployeesService *employees = lookupSetting<vel::EmployeesService>();
    vel::SyncService *sync = lookupSetting<vel::SyncService>();
    // Without both services makeAvatar stays unset. Each avatar made by it owns a cubit of its
    // own.
    if (employees && sync) {
        scope.makeAvatar = [employees, sync](const QString &uid, double radius, QWidget *parent) -> QWidget * {
            auto cubit = std::make_unique<vel::BaseAvatarCubit>(*employees, *sync,
                                                                vel::SqfliteService::defaultDirectory());
            return new vel::kit::BaseUserAvatar(std::move(cubit), uid, QString(), radius, std::nullopt, parent);
        };
    }
    scope.copyText = [](const QString &text) {
        if (QClipboard *c = QGuiApplication::clipboard()) c->setText(text);
    };
    // Only an explicit mailto: address; the desktop's opener says whether a mail program took it
    // (without one it fails, and so does a toolkit lookup that finds no handler).
    scope.openMailto = [](const QString &mailto, std::function<void(bool)> done) {
        static vel::WebLinkLauncher *launcher = new vel::WebLinkLauncher(QCoreApplication::instance());
        // A refused address answers false before openMailto returns, without reaching the
        // launcher; an accepted one answers through the launcher's callback. In both cases done
        // may be empty.
        if (!vel::LinkPolicy::isMailAddress(mailto)) {
            vel::logger().warning(QStringLiteral("Error with method launchUrl()"));
            if (done) done(false);
            return;
        }
        launcher->openMail(mailto, [done = std::move(done)](bool opened) {
            if (!opened) vel::logger().warning(QStringLiteral("Error with method launchUrl()"));
            if (done) done(opened);
        });
    };
    scope.saveFileAs = [](QString title, QString proposed) -> QCoro::Task<QString> {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // Returns once the user has answered; cancelling gives an empty string. A proposed
        // "log.zip" with the folder /home/u/Downloads starts the dialog at
        // /home/u/Downloads/log.zip.
        co_return QFileDialog::getSaveFileName(nullptr, title, folder + QLatin1Char('/') + proposed);
    };
    scope.pickImage = [](QString title) -> QCoro::Task<QString> {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        // Cancelling gives an empty string here as well.
        co_return QFileDialog::getOpenFileName(nullptr, title, folder,
                                               QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
    };
    // False covers each way of not composing: no messenger, an exception from the channel call, or
    // an answer other than true.
    scope.composeSupportMail = [](QString archive, QString address) -> QCoro::Task<bool> {
        if (!g_mailMessenger) co_return false;
        try {
            // The channel is a local of the coroutine, so it lives in the frame across the wait
            // for the answer.
            engine::MethodChannel channel(g_mailMessenger, QStringLiteral("velora/support_email"));
            // The arguments are told apart by position alone: the archive first, then the address.
            auto call = channel.invokeMethod(
                    "compose", engine::EncodableValue(engine::EncodableList{
                                       engine::EncodableValue(archive.toStdString()),
                                       engine::EncodableValue(address.toStdString())}));
            const engine::EncodableValue answer = co_await std::move(call);
            // The type is tested first, since std::get throws when the answer holds something
            // other than a bool.
            co_return answer.is<bool>() && std::get<bool>(answer);
        } catch (const std::exception &e) {
            vel::logger().warning(QStringLiteral("Support e-mail not composed: ") + QString::fromUtf8(e.what()));
        }
        co_return false;
    };
}

} // namespace app
