#pragma once

// What the discussion's views need from around them: who is signed in, the settings and sync
// services, the files root, and the desktop's file dialog and file opening. The task and card
// windows fill it from the service locator; tests put in their own.

#include "core/utils/images/scaled_picture.h"
#include "domain/bloc/upload/upload_bloc.h"
#include "domain/models/elements/message_element.h"

#include <QCoroTask>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace vel::kit {
class Route;
}

namespace vel {
class EmployeesService;
class SettingsService;
class SyncService;
} // namespace vel

namespace vel::discussion {

struct DiscussionEnv {
    QString login;
    QString userName;
    SettingsService *settings = nullptr;
    SyncService *sync = nullptr;
    QString filesRoot;
    // The place to save a copy (the platform's save dialog); empty when cancelled.
    std::function<QString(QWidget *parent, const QString &suggestedName)> saveFileName;
    // Hands a file to the desktop's default program; whether it went.
    std::function<bool(const QString &path)> openWithDesktop;
    // Shows the folder of a file in the file manager.
    std::function<bool(const QString &path)> showInFolder;
    // Asks whether a file the desktop would run may be opened.
    std::function<QCoro::Task<bool>(QWidget *context, QString name)> confirmRunnable;
    // The organisation's members: their names and photos (none once the service has gone).
    std::weak_ptr<EmployeesService> employees;
};

DiscussionEnv &env();
// Reads the signed-in user and the services from the locator (the windows call it when they open).
void loadEnvFromLocator();

// The playback speed setting (1.0, 1.5 or 2.0; 1.0 when unreadable).
double playbackSpeed();
QCoro::Task<> setPlaybackSpeed(double speed);
// Whether received files download as soon as they are shown.
bool autoDownload();

// The round picture of a person by e-mail: the member's photo (or the default picture) when the
// organisation is at hand, else the first letter of `fallbackName` on a tinted disc. A widget of
// 2 x `radius` square.
QWidget *userAvatar(const QString &email, const QString &fallbackName, double radius, QWidget *parent);
// The display name of a person by e-mail: the organisation member's name, or the e-mail itself.
QCoro::Task<QString> memberName(QString email);

// ---- files ----

// The local path of a message's file: its `path`, else the files root joined with the file uid and
// the file name through the safe join; empty when a name is refused or missing.
QString localPath(const MessageElement &m);
bool fileExists(const MessageElement &m);

// A picture decoded at the size it is shown at: scaled into `box` (only shrunk when `shrinkOnly`),
// after its dimensions are checked. A picture without a readable size, or larger than
// kDiscussionPictureLimits allow, is not decoded (a null image).
inline constexpr PictureLimits kDiscussionPictureLimits{20000, qint64(120) * 1000 * 1000};
inline QImage readPicture(const QString &path, QSize box, Qt::AspectRatioMode mode, bool shrinkOnly) {
    return readScaledPicture(path, box, mode, shrinkOnly ? PictureScaling::shrinkOnly : PictureScaling::toBox,
                             kDiscussionPictureLimits);
}

// readPicture on a worker (a picture of a hundred megapixels takes a good part of a second to
// decode, whatever size it is shown at). What was decoded lately is kept by file, version and
// box, so that scrolling back past a picture decodes nothing: cachedPicture gives it, or a null
// image.
QCoro::Task<QImage> readPictureOffLoop(QString path, QSize box, Qt::AspectRatioMode mode, bool shrinkOnly);
QImage cachedPicture(const QString &path, QSize box, Qt::AspectRatioMode mode, bool shrinkOnly);

// Fetches a message's file through the shared queue (two at a time; one download per path for
// every view that asks). True when the file is there afterwards. `needed` is asked before the
// download starts: a download nobody needs any more is dropped.
QCoro::Task<bool> downloadFile(MessageElement message, std::function<bool()> needed);

// Whether the desktop would run this file rather than show it (a .desktop entry, a script, an
// AppImage, an executable, anything with the executable bit).
bool isRunnable(const QString &path);
// Opens a received file: only a regular file inside the files root; a runnable one asks first.
QCoro::Task<bool> openReceived(QWidget *context, QString path);
// Streams the file into `target` through a save file, committed only when every byte was
// written; false on any failure (the target is left as it was).
bool copyInto(const QString &source, const QString &target);

// The chat's error dialogs: something went wrong, and a recording that could not start for want of a
// microphone (the same dialog, saying so). Nothing when there is no window to show them over.
void showChatUnknownError(QWidget *w);
void showChatNoMicrophone(QWidget *w);

// Whether and when the reports of attachments that could not be prepared show while a
// discussion is open. The window that shows the discussion calls begin before it loads the
// history, present each time it shows the discussion (with the route it shows in) and end when
// the discussion closes. A report waits until its discussion is presented, shows one at a time
// in the order the outcomes arrive, only over the discussion or another report, and never after
// the window it was picked in, or the discussion, went; ending a presentation takes away its
// reports still on screen. A file that could not be copied gets the general error, one over the
// size limit the size notice.
class ChatAttachmentPresentation {
public:
    ChatAttachmentPresentation();
    ~ChatAttachmentPresentation();
    ChatAttachmentPresentation(const ChatAttachmentPresentation &) = delete;
    ChatAttachmentPresentation &operator=(const ChatAttachmentPresentation &) = delete;

    quint64 begin();
    void present(quint64 token, kit::Route *route);
    void end(quint64 token);
    void dispose();
    // Taken when the user attaches files from context: the function reports their outcome.
    std::function<void(UploadOutcome)> capture(QWidget *context);
    // A presentation has begun and not ended.
    bool running() const;

    struct State;

private:
    std::shared_ptr<State> _s;
};

} // namespace vel::discussion
