/*
 * Keeps one shared environment, reached through env(), and answers the discussion views' needs
 * from it: avatars, names, settings, pictures, attachment files and error dialogs. Until
 * loadEnvFromLocator has filled it, the helpers give fallbacks, such as the e-mail for a name or
 * 1.0 for the speed. The later part is a state machine for attachment reports. Outcomes enter a
 * queue through the function capture returns, and pumpReports shows or drops them by phase, token
 * and top route. Dialog callbacks hold that state weakly, so one that fires late finds it gone and
 * does nothing.
 */
#include "screens/discussion/discussion_env.h"

#include "core/helpers/safe_path.h"
#include "core/async/async.h"
#include "screens/widgets/kit/navigator.h"
#include "desktop_ui/pickers/attachment_picker.h"
#include "core/locator/service_locator.h"
#include "core/utils/logger/logger.h"
#include "core/utils/queues/chat_download_queue.h"
#include "data/services/employees_service/employees_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/upload/upload_bloc.h"
#include "domain/cubit/base_avatar/base_avatar_cubit.h"
#include "domain/cubit/task_input/chat_input_target.h"
#include "screens/widgets/base/base_user_avatar.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"

#include "core/async/worker_thread.h"

#include <QCache>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMap>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <deque>
#include <typeinfo>

namespace vel::discussion {

DiscussionEnv &env() {
    // Filled by position, so the order must follow the fields of DiscussionEnv. The last entry is
    // confirmRunnable: left empty, it makes openReceived refuse runnable files until a window sets
    // it. The weak employees pointer, not listed, starts empty.
    static DiscussionEnv e{
            {},
            {},
            nullptr,
            nullptr,
            {},
            [](QWidget *parent, const QString &name) { return QFileDialog::getSaveFileName(parent, QString(), name); },
            [](const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); },
            [](const QString &path) {
                return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
            },
            {}};
    return e;
}

// Can run again at each window opening. A service that isn't registered leaves the former field as
// it was, apart from employees, which is reset.
void loadEnvFromLocator() {
    auto &l = locator();
    DiscussionEnv &e = env();
    if (l.isRegistered<UserStorage>()) {
        const auto user = l.get<UserStorage>();
        // With no stored login this is an empty string, which authorName and groupReactions read
        // as nobody signed in.
        e.login = user->readUserLogin().value_or(QString());
        const auto data = user->readUserData();
        e.userName = data ? data->name : QString();
    }
    // The settings and sync pointers are plain and own nothing, so the services must outlive their
    // use through env().
    if (l.isRegistered<SettingsService>()) e.settings = l.get<SettingsService>().get();
    if (l.isRegistered<SyncService>()) e.sync = l.get<SyncService>().get();
    if (l.isRegistered<UploadBloc>()) e.filesRoot = l.get<UploadBloc>()->filesRoot();
    e.employees = l.isRegistered<EmployeesService>() ? l.get<EmployeesService>() : std::shared_ptr<EmployeesService>();
}

namespace {
// The first letter of a name on a disc of the accent's tint: a person's stand-in where no
// organisation is at hand.
class DiscussionInitialAvatar : public QWidget {
public:
    DiscussionInitialAvatar(const QString &name, double radius, QWidget *parent)
        : QWidget(parent), _letter(name.left(1).toUpper()) {
        setObjectName(QStringLiteral("DiscussionInitialAvatar"));
        setAttribute(Qt::WA_TranslucentBackground);
        // Rounded up so that the disc isn't cut off: a radius of 12.3 gives 24.6 and so a side of
        // 25.
        const int side = int(std::ceil(radius * 2));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::withOpacity(kit::primaryColor(), 0.25));
        p.drawEllipse(QRectF(rect()));
        p.setPen(kit::textColor());
        // Half the height, but at least 7: a side of 20 gives 10, a side of 12 would give 6 and
        // gets 7.
        p.setFont(kit::kitFont(std::max(7.0, height() * 0.5), 600));
        p.drawText(rect(), Qt::AlignCenter, _letter);
    }

private:
    QString _letter;
};
} // namespace

QWidget *userAvatar(const QString &email, const QString &fallbackName, double radius, QWidget *parent) {
    const DiscussionEnv &e = env();
    const std::shared_ptr<EmployeesService> employees = e.employees.lock();
    // The photos come with the sync service the program runs on.
    SyncService *sync = locator().isRegistered<SyncService>() ? locator().get<SyncService>().get() : nullptr;
    // The photo needs all three: the members, the sync service and a files root. If one is
    // missing, the initial is drawn instead, from the e-mail when there is no name.
    if (employees && sync && !e.filesRoot.isEmpty()) {
        auto cubit = std::make_unique<BaseAvatarCubit>(*employees, *sync, e.filesRoot);
        return new kit::BaseUserAvatar(std::move(cubit), QString(), email, radius, std::nullopt, parent);
    }
    return new DiscussionInitialAvatar(fallbackName.isEmpty() ? email : fallbackName, radius, parent);
}

// Takes the e-mail by value because the coroutine's frame must still hold it after the wait. A
// failed look-up ends in the e-mail too, so callers needn't handle a std::exception from it.
QCoro::Task<QString> memberName(QString email) {
    const std::shared_ptr<EmployeesService> employees = env().employees.lock();
    if (!employees || email.isEmpty()) co_return email;
    try {
        auto reading = employees->getOrganizationMemberByEmail(email);
        const Persons person = co_await std::move(reading);
        co_return person.name.isEmpty() ? email : person.name;
    } catch (const std::exception &) {
        co_return email;
    }
}

double playbackSpeed() {
    if (!env().settings) return 1.0;
    try {
        const double v = env().settings->get<double>(SettingsArgument::voicePlaybackSpeed);
        // Both values are exact in binary, so comparing with == holds. Any other stored number,
        // say 1.25, reads as 1.0.
        return v == 1.5 || v == 2.0 ? v : 1.0;
    } catch (const std::exception &) {
        return 1.0;
    }
}

// Doesn't check the speed; playbackSpeed filters it when reading. A failed update is logged and
// not passed on, so the caller can't tell it from success.
QCoro::Task<> setPlaybackSpeed(double speed) {
    if (!env().settings) co_return;
    try {
        auto job = env().settings->updateParameter(SettingsArgument::voicePlaybackSpeed, speed);
        co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Voice playback speed selection failed: ") +
                       QString::fromLatin1(typeid(e).name()));
    }
}

// The two fallbacks differ: without a settings service nothing downloads by itself, while a
// setting that throws on reading counts as on.
bool autoDownload() {
    if (!env().settings) return false;
    try {
        return env().settings->get<qint64>(SettingsArgument::autoDownload) == 1;
    } catch (const std::exception &) {
        return true;
    }
}

namespace {

// The key of a decoded picture: the file as it is now (size and time, so a file written anew is
// decoded anew) and how it is shown.
QString pictureKey(const QString &path, QSize box, Qt::AspectRatioMode mode, bool shrinkOnly) {
    // Reads the file's size and time from disk on each call, so even a cache hit costs a file
    // look-up. The box and flags are in the key because one file may be shown at several sizes:
    // 320x200 and 64x64 are two entries.
    const QFileInfo info(path);
    return QStringLiteral("%1|%2|%3|%4x%5|%6|%7")
            .arg(path)
            .arg(info.size())
            .arg(info.lastModified().toMSecsSinceEpoch())
            .arg(box.width())
            .arg(box.height())
            .arg(int(mode))
            .arg(int(shrinkOnly));
}

// Decoded pictures, by key; the cost is kilobytes (about 64 MB in all).
QCache<QString, QImage> &pictureCache() {
    // The limit is 65536 units of one kilobyte, so insert must be given a cost in kilobytes as
    // well. QCache does no locking, which is why the worker's job only decodes and leaves the
    // cache alone.
    static QCache<QString, QImage> cache(64 * 1024);
    return cache;
}

} // namespace

QImage cachedPicture(const QString &path, QSize box, Qt::AspectRatioMode mode, bool shrinkOnly) {
    if (path.isEmpty()) return {};
    // The cache owns the object and may delete it at a later insert, so the picture is returned by
    // value. That is cheap, since QImage shares its pixels.
    const QImage *image = pictureCache().object(pictureKey(path, box, mode, shrinkOnly));
    return image ? *image : QImage();
}

QCoro::Task<QImage> readPictureOffLoop(QString path, QSize box, Qt::AspectRatioMode mode, bool shrinkOnly) {
    if (path.isEmpty()) co_return QImage();
    // Taken before decoding: if the file is rewritten meanwhile, the result lies under the former
    // size and time, and the next look-up, with the new ones, misses it.
    const QString key = pictureKey(path, box, mode, shrinkOnly);
    if (const QImage *image = pictureCache().object(key)) co_return *image;
    auto job =
            async::onWorkerThread([path, box, mode, shrinkOnly] { return readPicture(path, box, mode, shrinkOnly); });
    QImage image = co_await std::move(job);
    // A null picture isn't kept, so a failed decode is tried again at the next request. The cost
    // is in kilobytes and at least 1: 640x480 at four bytes a pixel is 1228800 bytes, so 1200. The
    // cache takes over the new copy and may drop it at once if it exceeds the limit; the local
    // image is returned either way.
    if (!image.isNull())
        pictureCache().insert(key, new QImage(image), int(std::max<qsizetype>(1, image.sizeInBytes() >> 10)));
    co_return image;
}

// Only works out the path and doesn't look at the disk; fileExists does that. The message's own
// path wins over the one built from the files root.
QString localPath(const MessageElement &m) {
    if (m.path && !m.path->isEmpty()) return *m.path;
    if (!m.fileUid || !m.fileName || env().filesRoot.isEmpty()) return {};
    return safe_path::join(env().filesRoot, *m.fileUid, safe_path::Kind::Uid, *m.fileName, safe_path::Kind::Name)
            .value_or(QString());
}

bool fileExists(const MessageElement &m) {
    const QString p = localPath(m);
    return !p.isEmpty() && QFileInfo(p).isFile();
}

namespace {

// One attachment download: fetched unless it is on disk already; a file that is still missing
// afterwards fails the job.
QCoro::Task<void> fetchAttachment(MessageElement message) {
    // An empty path would leave nothing to check after the download, so it ends the job before
    // anything is fetched.
    const QString path = localPath(message);
    if (path.isEmpty()) throw std::runtime_error("Missing attachment path");
    if (!QFileInfo(path).isFile() && env().sync) {
        auto fetch = env().sync->downloadMessageFile(message);
        co_await std::move(fetch);
    }
    // Checked again because a finished fetch doesn't prove the file is there. Without a sync
    // service the fetch is skipped, and a missing file ends here too.
    if (!QFileInfo(path).isFile()) throw std::runtime_error("Chat attachment was not downloaded");
    // Received files are never runnable as they come.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

// Turns each std::exception from the job into a log entry and false, so a view only has to look at
// the result.
QCoro::Task<bool> downloadFile(MessageElement message, std::function<bool()> needed) {
    QString key = localPath(message);
    // The key is what makes requests for one file share a job. Without a path, the file uid or
    // else the message uid stands in; fetchAttachment then throws and the result is false.
    if (key.isEmpty()) key = message.fileUid.value_or(message.uid);
    if (QFileInfo(key).isFile()) co_return true;
    if (!needed) needed = [] { return true; };
    // Through the shared queue: two downloads at a time, one job per file, and a waiting job that
    // no view needs any more is dropped before it starts.
    bool ok = false;
    try {
        // The job may start after a wait in the queue, so the lambda carries its own copy of the
        // message.
        auto job = ChatDownloadQueue::shared().run(
                key, [message] { return fetchAttachment(message); }, std::move(needed));
        ok = co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Unable to download chat attachment"), QString::fromUtf8(e.what()));
    }
    co_return ok;
}

// Tests the name, then the permission bit, then the first bytes, and the first hit decides. The
// cheap tests come first, so the file is opened only when neither has answered.
bool isRunnable(const QString &path) {
    const QFileInfo info(path);
    static const QStringList kinds{QStringLiteral("desktop"), QStringLiteral("sh"),   QStringLiteral("bash"),
                                   QStringLiteral("py"),      QStringLiteral("pl"),   QStringLiteral("appimage"),
                                   QStringLiteral("run"),     QStringLiteral("bin"),  QStringLiteral("exe"),
                                   QStringLiteral("jar"),     QStringLiteral("deb"),  QStringLiteral("rpm"),
                                   QStringLiteral("msi"),     QStringLiteral("bat"),  QStringLiteral("cmd"),
                                   QStringLiteral("com"),     QStringLiteral("ps1"),  QStringLiteral("csh"),
                                   QStringLiteral("zsh"),     QStringLiteral("fish"), QStringLiteral("ksh")};
    // Only the part behind the last dot counts, in any case: "setup.tar.SH" is a hit through "sh",
    // "notes.sh.txt" isn't.
    if (kinds.contains(info.suffix().toLower())) return true;
    if (info.isExecutable()) return true;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray head = f.read(4);
        // Catches scripts and Linux programs under a harmless name. The literal is split after
        // \x7F because E is a hex digit and would otherwise be read as part of the escape.
        if (head.startsWith("#!") ||
            head ==
                    QByteArray("\x7F"
                               "ELF",
                               4))
            return true;
    }
    return false;
}

QCoro::Task<bool> openReceived(QWidget *context, QString path) {
    // The confirmation below suspends the coroutine, and the window may be destroyed meanwhile;
    // the guard turns null when it is.
    QPointer<QWidget> guard(context);
    const QFileInfo info(path);
    const QString root = env().filesRoot;
    // Both sides are compared in canonical form, so "..", or a link in a parent folder, can't make
    // an outside file look as if it lay under the root. A link as the file itself is refused
    // outright.
    if (!info.exists() || !info.isFile() || info.isSymLink() || root.isEmpty() ||
        !safe_path::isInside(QFileInfo(root).canonicalFilePath(), info.canonicalFilePath())) {
        logger().info(QStringLiteral("Файл не существует: ") + path);
        co_return false;
    }
    if (isRunnable(path)) {
        // With nobody to ask, a runnable file isn't opened.
        if (!env().confirmRunnable) co_return false;
        auto ask = env().confirmRunnable(context, info.fileName());
        const bool yes = co_await std::move(ask);
        // A null context from the start is allowed; only a window that was there and went during
        // the question stops the opening.
        if (!yes || (context && !guard)) co_return false;
    }
    co_return env().openWithDesktop &&env().openWithDesktop(info.canonicalFilePath());
}

bool copyInto(const QString &source, const QString &target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    // QSaveFile writes to a temporary file and replaces the target on commit. Leaving early
    // without a commit discards what was written.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) return false;
    QByteArray block;
    // Works in blocks of 1 MiB, so memory use doesn't grow with the file: 2.5 MiB goes in three
    // rounds. An empty source skips the loop and commits an empty target.
    while (!in.atEnd()) {
        block = in.read(1 << 20);
        // An empty block alone isn't a failure; only together with a read error does it stop the
        // copy.
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return false;
        }
        if (out.write(block) != block.size()) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

// Returns without waiting for the user to close the dialog.
void showChatUnknownError(QWidget *w) {
    if (!w) return;
    auto dialog =
            kit::showErrorDialog(w, kit::loc(QStringLiteral("chat_ok")), kit::loc(QStringLiteral("chat_unknown_error")),
                                 kit::loc(QStringLiteral("chat_attention")));
    Q_UNUSED(dialog);
}

void showChatNoMicrophone(QWidget *w) {
    if (!w) return;
    auto dialog = kit::showErrorDialog(w, kit::loc(QStringLiteral("chat_ok")),
                                       kit::loc(QStringLiteral("chat_unknown_error")) + QStringLiteral("\n") +
                                               kit::loc(QStringLiteral("chat_no_microphone")),
                                       kit::loc(QStringLiteral("chat_attention")));
    Q_UNUSED(dialog);
}

} // namespace vel::discussion

namespace vel::discussion {

// Shared by the presentation and its callbacks. The phase goes from none to pending in begin, to
// presented in present and back to none in end.
struct ChatAttachmentPresentation::State {
    enum class Phase { none, pending, presented };
    struct Report {
        quint64 token = 0;
        QPointer<QWidget> context;
        QPointer<kit::Route> source;
        UploadOutcome outcome;
    };
    bool disposed = false;
    // Names the current presentation. Each end moves it on, 1 to 2 to 3, so a caller or report
    // holding an older number no longer matches.
    quint64 token = 1;
    quint64 nextToken = 2;
    Phase phase = Phase::none;
    QPointer<kit::Route> chatRoute;
    QList<QPointer<kit::Route>> reportRoutes;
    std::deque<Report> chain; // waiting, in the order of their outcomes
    // A token rather than a flag, so that a dialog closing after its presentation ended can't
    // release the place of a report from the next one.
    quint64 showing = 0;      // the token of the report on screen (0: none)

    bool sourceActive(const Report &r) const {
        return !disposed && r.token == token && r.context && r.source && r.source->isActive();
    }
};

namespace {

// Waits for the next turn of the event loop, so a route isn't removed in the middle of the call
// that is showing or closing it. By then it may be gone or inactive, hence the checks.
void removeReportLater(const QPointer<kit::Route> &route) {
    QTimer::singleShot(0, [route] {
        if (route && route->isActive() && route->navigator()) route->navigator()->removeRoute(route.data());
    });
}

QString reportFlag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// Works through the queue until a report is on screen, the queue is empty or the discussion is
// still loading. Called when an outcome arrives, when the discussion is first presented, when a
// report closes and at the end.
void pumpReports(const std::shared_ptr<ChatAttachmentPresentation::State> &s) {
    using Phase = ChatAttachmentPresentation::State::Phase;
    while (s->showing == 0 && !s->chain.empty()) {
        // A copy, because the entry is popped while its data is still needed.
        const ChatAttachmentPresentation::State::Report r = s->chain.front();
        const auto suppress = [&](const char *reason) {
            logger().debug(QStringLiteral("attachment_report suppressed reason=") + QString::fromLatin1(reason));
            s->chain.pop_front();
        };
        if (!s->sourceActive(r)) {
            suppress("session_closed");
            continue;
        }
        // The report stays at the front of the queue; present calls this function again.
        if (s->phase == Phase::pending) return; // present or end carries on
        if (s->phase != Phase::presented) {
            suppress("session_closed");
            continue;
        }
        const QPointer<kit::Route> chat = s->chatRoute;
        if (!chat || !chat->isActive()) {
            suppress("chat_closed");
            continue;
        }
        bool overReport = false;
        for (const auto &route : s->reportRoutes) overReport = overReport || (route && route->isCurrent());
        // A report isn't held back until the user returns: with some other route on top it is
        // dropped. Another report on top doesn't count as other.
        if (!chat->isCurrent() && !overReport) {
            suppress("other_route");
            continue;
        }
        s->chain.pop_front();
        logger().debug(QStringLiteral("attachment_report shown size=%1 failed=%2")
                               .arg(reportFlag(r.outcome.hasOversizedFiles), reportFlag(r.outcome.hasPreparationErrors)));
        const quint64 token = r.token;
        // Set before the dialog opens, so that a call coming in while it is being shown finds the
        // place taken.
        s->showing = token;
        std::weak_ptr<ChatAttachmentPresentation::State> weak = s;
        // The dialog's route joins the presentation's reports while the window and the
        // discussion are still there; otherwise it goes at once.
        const auto remember = [weak, r, chat](kit::Route *route) {
            auto st = weak.lock();
            if (!route) return;
            if (st && st->sourceActive(r) && chat && chat->isActive()) {
                if (!st->reportRoutes.contains(route)) st->reportRoutes << route;
            } else {
                removeReportLater(route);
            }
        };
        // Drops the closed route and those already destroyed, then shows the next report, but only
        // if this one still holds the place.
        const auto closed = [weak, token](kit::Route *route) {
            auto st = weak.lock();
            if (!st) return;
            st->reportRoutes.removeAll(route);
            st->reportRoutes.removeAll(nullptr);
            if (st->showing == token) {
                st->showing = 0;
                pumpReports(st);
            }
        };
        try {
            kit::Navigator *nav = kit::Navigator::rootOf(r.context);
            kit::Route *before = nav ? nav->top() : nullptr;
            if (r.outcome.hasPreparationErrors) {
                auto dialog = kit::showErrorDialog(r.context, kit::loc(QStringLiteral("chat_ok")),
                                                   kit::loc(QStringLiteral("chat_unknown_error")),
                                                   kit::loc(QStringLiteral("chat_attention")));
                // The dialog call doesn't hand out its route, so it is found by comparing the top
                // of the navigator before and after. An unchanged top gives null, which remember
                // ignores.
                QPointer<kit::Route> route = nav && nav->top() != before ? nav->top() : nullptr;
                remember(route);
                dialog.then([closed, route](const QVariant &) { closed(route.data()); });
            } else {
                // Captures nothing and gets all it needs as parameters: these live in the
                // coroutine's frame, while the lambda object is gone once this block ends.
                auto notice = [](QPointer<QWidget> w, std::function<void(kit::Route *)> shown,
                                 std::function<void(kit::Route *)> after) -> QCoro::Task<> {
                    QPointer<kit::Route> route;
                    // Its destructor calls after on every way out: window gone, notice closed or
                    // an exception. Without it, showing would stay set and block the queue. It is
                    // declared after route, so it is destroyed first and can still read it.
                    struct After {
                        std::function<void()> f;
                        ~After() { f(); }
                    } finally{[&] { after(route.data()); }};
                    if (!w) co_return;
                    kit::Navigator *nav = kit::Navigator::rootOf(w);
                    kit::Route *before = nav ? nav->top() : nullptr;
                    auto size = pickers::showAttachmentFileSizeError(w);
                    if (nav && nav->top() != before) route = nav->top();
                    shown(route.data());
                    co_await std::move(size);
                };
                async::detach(notice(r.context, remember, closed), QStringLiteral("Attachment size notice"));
            }
        } catch (const std::exception &e) {
            logger().warning(QStringLiteral("attachment_report failed type=") + QString::fromLatin1(typeid(e).name()));
            // Frees the place so that the loop can go on with the next report.
            if (s->showing == token) s->showing = 0;
        }
    }
}

} // namespace

ChatAttachmentPresentation::ChatAttachmentPresentation() : _s(std::make_shared<State>()) {}

ChatAttachmentPresentation::~ChatAttachmentPresentation() { dispose(); }

// Can be called repeatedly: within one presentation it returns the same token and doesn't set a
// presented discussion back to pending. After dispose the phase stays none.
quint64 ChatAttachmentPresentation::begin() {
    if (_s->phase == State::Phase::none && !_s->disposed) _s->phase = State::Phase::pending;
    return _s->token;
}

// Ignores an old token and a call without begin. Later calls only replace the route; the queue is
// pumped on the first, the one that leaves pending.
void ChatAttachmentPresentation::present(quint64 token, kit::Route *route) {
    if (_s->disposed || token != _s->token || !route || _s->phase == State::Phase::none) return;
    _s->chatRoute = route;
    if (_s->phase == State::Phase::pending) {
        _s->phase = State::Phase::presented;
        pumpReports(_s);
    }
}

void ChatAttachmentPresentation::end(quint64 token) {
    if (token != _s->token) return;
    // Changed before the pump, so the waiting reports no longer match and are each logged and
    // dropped. showing must be 0 by then too, or the loop wouldn't run.
    _s->token = _s->nextToken++;
    _s->phase = State::Phase::none;
    _s->chatRoute = nullptr;
    _s->showing = 0;
    // The reports still waiting see the presentation gone.
    pumpReports(_s);
    _s->chain.clear();
    for (const auto &route : std::as_const(_s->reportRoutes))
        if (route) removeReportLater(route);
    _s->reportRoutes.clear();
}

void ChatAttachmentPresentation::dispose() {
    if (_s->disposed) return;
    // Set before end, so no waiting report passes sourceActive. A second call, such as the
    // destructor's after an explicit one, does nothing.
    _s->disposed = true;
    end(_s->token);
}

bool ChatAttachmentPresentation::running() const { return _s->phase != State::Phase::none; }

std::function<void(UploadOutcome)> ChatAttachmentPresentation::capture(QWidget *context) {
    State::Report r;
    r.context = context;
    r.source = context ? kit::Route::of(context) : nullptr;
    // Fixes the presentation at the moment of attaching and starts one if none runs. An outcome
    // arriving after its end carries the old token and is dropped.
    r.token = begin();
    std::weak_ptr<State> weak = _s;
    // Mutable because the outcome is written into the captured report before a copy is queued.
    return [weak, r](UploadOutcome o) mutable {
        if (!o.hasOversizedFiles && !o.hasPreparationErrors) return;
        auto s = weak.lock();
        if (!s || !s->sourceActive(r)) {
            logger().debug(QStringLiteral("attachment_report suppressed reason=source_closed"));
            return;
        }
        r.outcome = o;
        s->chain.push_back(r);
        pumpReports(s);
    };
}

} // namespace vel::discussion
