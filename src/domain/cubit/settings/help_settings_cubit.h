#pragma once

// The help page's actions: the help centre and the contacts page in the browser, and the log
// archive (the five log folders and a device description, zipped on a worker thread) saved to
// a file or attached to a new support e-mail. One log action at a time.

#include "state/cubit.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace vel {

class UserStorage;

struct HelpSettingsState {
    bool isLoading = false;
    bool operator==(const HelpSettingsState &) const = default;
    QString toString() const;
};

// Writes a ZIP archive of a folder's content (entries relative to it, folders included, paths
// with "/"), each file deflated. Throws PlatformError when a file cannot be read or written.
void writeFolderZip(const QString &folder, const QString &archivePath);

class HelpSettingsCubit : public state::Cubit<HelpSettingsState> {
public:
    struct Hooks {
        QString logRoot;    // the diagnostics root
        QString exportBase; // "<cache>/help-log-exports"
        QString supportEmail;
        QString helpCenterUrl;
        QString contactsUrl;
        QString appVersion; // "v. 1.0.1 (18)"
        std::function<void(const QString &url)> openUrl;
        // Opens a "mailto:" link in the mail program; done tells whether one took it.
        std::function<void(const QString &mailto, std::function<void(bool opened)> done)> openMailto;
        // True when the mail program opened a message with the archive attached.
        std::function<QCoro::Task<bool>(QString archive, QString address)> composeMail;
        // Where to save (empty: cancelled).
        std::function<QCoro::Task<QString>(QString title, QString proposedName)> saveFileAs;
        // The error snack bar; and the "save the archive instead" question (true: save).
        std::function<void(const QString &message)> showError;
        std::function<QCoro::Task<bool>()> offerDownloadInstead;
        // Whether the screen is still shown.
        std::function<bool()> mounted;
    };
    HelpSettingsCubit(const UserStorage *user, Hooks hooks);

    QCoro::Task<> openHelpCenter();
    QCoro::Task<> openHelpDesc();
    QCoro::Task<> downloadLogs();
    QCoro::Task<> reportProblem();
    // The archive's path, or none when it could not be built.
    QCoro::Task<std::optional<QString>> createLogsArchive();
    QString deviceInfo() const;

private:
    enum class LogAction { download, email };
    QCoro::Task<> exportLogs(LogAction action);
    QCoro::Task<bool> saveArchive(QString archive);
    bool mounted() const;
    const UserStorage *_user;
    Hooks _hooks;
};

} // namespace vel
