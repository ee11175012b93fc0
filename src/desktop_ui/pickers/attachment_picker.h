#pragma once

// The attachment picker of a new task: three sources (a video, photos, documents), each through
// the system's open-file dialog; every chosen file is copied into a private folder of its own
// and answered as a ready file message. Files over 50 MiB are refused with a notice.

#include "domain/models/elements/message_element.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vel::kit {
class Route;
}

namespace vel::pickers {

inline constexpr qint64 kAttachmentLimit = 52428800; // 50 MiB

// Where attached files come from, in the pickers' order.
enum class AttachmentSource { video, photo, document };
// The system's open-file dialog for one source: one video, several pictures or several documents,
// entries without a path left out; empty when the dialog was cancelled or none is installed. A
// failing dialog throws to the caller. The task picker and the card's file picker both choose
// through it.
QCoro::Task<QStringList> pickAttachmentFiles(AttachmentSource source);

// One file prepared off the main thread: copied in chunks into root/<new UUID>/<file name>. A
// file over the limit (the source, or the copy, which stops at limit + 1 bytes) is tooLarge and
// leaves nothing behind; only regular files are taken (links are followed).
struct PreparedAttachment {
    enum class Outcome { ready, tooLarge, failed } outcome = Outcome::failed;
    QString stage; // where it failed: "source_length", "create_directory", "copy", "result_length"
    qint64 size = -1;  // the size read at that stage (the file's, then the copy's)
    QString errorType; // what went wrong, for the log
    QString folder;
    MessageElement message;
};
// A copy whose stop flag is raised ends at its next chunk and removes its folder (failed).
PreparedAttachment prepareAttachment(const QString &source, const QString &root, const QString &login,
                                     qint64 limit = kAttachmentLimit,
                                     std::shared_ptr<const std::atomic<bool>> stop = nullptr);

struct AttachmentPickerSetup {
    QString login; // the signed-in user; empty: nothing is prepared
    QString root;  // where the private folders go; empty: the application's data folder
    qint64 limit = kAttachmentLimit;
};

// The picker's body: the three source rows and "Close".
class AttachmentPickerView : public QWidget {
    Q_OBJECT
public:
    explicit AttachmentPickerView(AttachmentPickerSetup setup, QWidget *parent = nullptr);
    ~AttachmentPickerView() override;
    using Source = AttachmentSource;
    // Runs one source: the file dialog, the copies, a notice when something was refused, then the
    // picker closes with the prepared files (none when every file was refused).
    QCoro::Task<> pick(Source source);
    bool isBusy() const { return _busy; }
    // A notice shown for this picker (removed with it).
    void setNotice(kit::Route *route);

private:
    bool active() const;
    AttachmentPickerSetup _setup;
    bool _busy = false;
    bool _transferred = false;
    QPointer<kit::Route> _notice;
    std::shared_ptr<std::atomic<bool>> _cancelled = std::make_shared<std::atomic<bool>>(false);
};

// Shows the picker; the prepared files, or none.
QCoro::Task<std::optional<QList<MessageElement>>> showSimpleFilePickerDialog(QWidget *context,
                                                                             AttachmentPickerSetup setup);
// The notice about a too large file; completes when it was closed.
QCoro::Task<> showAttachmentFileSizeError(QWidget *context);

} // namespace vel::pickers

Q_DECLARE_METATYPE(QList<vel::MessageElement>)
