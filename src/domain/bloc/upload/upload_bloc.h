#pragma once

// Attaches the files a user picked in a task's or a card's discussion. Placeholders show at once; each file
// is copied into the application's own file store (a folder named by a new file uid under the
// files root) and checked; the accepted ones are stored as attachment rows, announced on the
// upload bus, and a full sync sends them.
//
// Every file stands on its own: one that is too large (more than 52 428 800 bytes), cannot be
// read or copied, or whose rows cannot be stored is left out, its copy removed, and the user is
// told which files they were; the others are attached all the same. A stored file keeps the
// file's own name, taken from its path; a name that is not one plain component is refused.
// A photo (.jpg, .jpeg, .png, .webp) is stored without its metadata: it is written again on a
// worker instead of copied, and the limit applies to what was written.

#include "data/services/card_properties_service/card_properties_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/task_properties_service/task_properties_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/add_task/task_attachment_rows.h"
#include "state/bloc.h"

#include <QMap>
#include <QObject>
#include <memory>
#include <variant>

namespace vel {

inline constexpr qint64 kAttachmentSizeLimit = 52'428'800; // 50 MiB; exactly this much is accepted

// What became of the picked files, for the sender's report.
struct UploadOutcome {
    bool hasOversizedFiles = false;
    bool hasPreparationErrors = false;
    QStringList oversizedNames; // larger than the limit
    QStringList failedNames;    // unreadable, refused names, or rows not stored
    bool operator==(const UploadOutcome &) const = default;
};

class UploadReply : public QObject {
    Q_OBJECT
public:
    bool isDone() const { return _value.has_value(); }
    const UploadOutcome &value() const { return *_value; }
    void complete(UploadOutcome outcome);
    QCoro::Task<UploadOutcome> wait();

Q_SIGNALS:
    void completed();

private:
    std::optional<UploadOutcome> _value;
};

struct SendTaskImageEvent {
    TaskElement task;
    QStringList paths; // the picked files
    std::shared_ptr<UploadReply> completer;
};
struct SendCardImageEvent {
    CardElement card;
    QStringList paths;
    std::shared_ptr<UploadReply> completer;
};
using UploadEvent = std::variant<SendTaskImageEvent, SendCardImageEvent>;

struct UploadState {
    QMap<QString, QList<MessageElement>> pendingMessages; // by owner uid
    QStringList owners;                                   // the owners of pendingMessages, in the order they were added
    // The owner whose files were added most recently; when its list empties, the owner added
    // last of those still pending.
    std::optional<QString> inProgressOwnerUid;
    std::optional<QString> errorMessage;
    bool operator==(const UploadState &) const = default;
};

struct UploadBlocServices {
    SyncService &sync;
    TaskPropertiesService &taskProperties;
    TaskAttachmentRows &rows;
    UserStorage &user;
    QString filesRoot;                               // the database folder: one sub-folder per stored file
    CardPropertiesService *cardProperties = nullptr; // the rows of a card's files; none: cards attach nothing
};

// The plain file name of a path (either separator), or empty when it is not a usable single
// component ("", ".", ".." or a name holding a separator).
QString attachmentFileName(const QString &path);

class UploadBloc : public state::Bloc<UploadEvent, UploadState> {
public:
    explicit UploadBloc(UploadBlocServices services);
    // Where stored files live (one folder per file uid).
    const QString &filesRoot() const { return _s.filesRoot; }
    QList<MessageElement> pendingMessages(const QString &ownerUid) const {
        return state().pendingMessages.value(ownerUid);
    }
    // Files of one request are copied and checked this many at a time: a group starts when the
    // one before it has ended.
    static constexpr int kPreparedTogether = 3;
    // "start 0", "end 0", ...: when each picked file's preparation began and ended (tests).
    QStringList preparationTrace() const { return *_trace; }

private:
    struct Prepared {
        MessageElement message;
        QString folder;
        QDateTime createdUtc;
    };
    enum class Failure { none, sizeExceeded, fileError };
    struct FilePreparation {
        Failure failure = Failure::none;
        std::optional<Prepared> file; // set when the file was copied and accepted
    };
    // Copies and checks the picked file at `index` into a new folder under filesRoot. Touches
    // nothing of the holder, which may be gone when it ends.
    static QCoro::Task<FilePreparation> prepareFile(QString filesRoot, int index, QString path,
                                                    MessageElement placeholder, QDateTime now, QDateTime nowUtc,
                                                    std::shared_ptr<QStringList> trace);
    // One request: a task's (task set) or a card's (card set).
    QCoro::Task<> sendFiles(std::optional<TaskElement> task, std::optional<CardElement> card, QStringList paths,
                            std::shared_ptr<UploadReply> reply, state::Emitter<UploadState> &emit);
    UploadState withPending(const QString &owner, const QList<MessageElement> &messages) const;
    UploadState withoutPending(const QString &owner, const QStringList &uids,
                               std::optional<QString> error = std::nullopt) const;

    UploadBlocServices _s;
    QMap<QString, int> _ownerRevision; // bumped whenever an owner's pending list changes
    std::shared_ptr<QStringList> _trace = std::make_shared<QStringList>();
};

} // namespace vel
