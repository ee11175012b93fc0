/*
 * Lets the user choose a video, photos or documents and turns the chosen files into message
 * attachments backed by private copies. A click on a source row starts
 * AttachmentPickerView::pick(), a coroutine that awaits the file dialog and then has
 * prepareAttachment() copy one file after another on a worker thread. The finished messages are
 * the value the picker's route is closed with, and showSimpleFilePickerDialog() unpacks them for
 * its caller. A cancel flag shared by view, coroutine and worker outlives the view, so a run whose
 * picker has gone can still stop and delete its copies.
 */
#include "desktop_ui/pickers/attachment_picker.h"

#include "core/async/async.h"
#include "core/async/worker_thread.h"
#include "core/utils/logger/logger.h"
#include "desktop_ui/pickers/picker_kit.h"
#include "platform/file_dialogs/file_dialogs.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QUuid>
#include <QDateTime>
#include <QIcon>
#include <QVBoxLayout>
#include <typeinfo>

namespace vel::pickers {

namespace {

QString apNewUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

QString apYes(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

QString apCss(const QColor &c) { return c.name(QColor::HexArgb); }

QString apDefaultRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/attachments");
}

// One row of the sources group; the group's outer corners are rounded.
class ApSourceRow : public QWidget {
public:
    // Decides which corners are rounded and whether a dividing line is drawn: every row but the
    // last has one.
    enum class Place { first, middle, last };
    ApSourceRow(const QString &title, const QString &icon, Place place, std::function<void()> action, QWidget *parent)
        : QWidget(parent), _action(std::move(action)) {
        setObjectName(QStringLiteral("FilePickerListTile"));
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        // A QWidget subclass does not paint its style sheet background without this attribute.
        setAttribute(Qt::WA_StyledBackground);
        setFixedHeight(52);
        const int top = place == Place::first ? 12 : 0, bottom = place == Place::last ? 12 : 0;
        // The divider rule goes in as the fourth argument, already formatted, so its own
        // placeholder does not mix with those of the outer text.
        setStyleSheet(QStringLiteral("#FilePickerListTile { background: %1; border-top-left-radius: %2px; "
                                     "border-top-right-radius: %2px; border-bottom-left-radius: %3px; "
                                     "border-bottom-right-radius: %3px; %4 }")
                              .arg(apCss(kit::role(AppColorRole::taskPropertyBlockBackground,
                                                   kit::withOpacity(kit::textColor(), 0.05))))
                              .arg(top)
                              .arg(bottom)
                              .arg(place == Place::last
                                           ? QString()
                                           : QStringLiteral("border-bottom: 1px solid %1;")
                                                     .arg(apCss(kit::role(AppColorRole::chipBorder,
                                                                          kit::withOpacity(kit::textColor(), 0.1))))));
        auto *l = new QHBoxLayout(this);
        l->setContentsMargins(16, 0, 16, 0);
        l->setSpacing(12);
        auto *i = new kit::SvgIcon(icon, QSize(24, 24), this);
        i->setTintRole(AppColorRole::iconGrey500);
        l->addWidget(i);
        auto *label = new QLabel(title, this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(kit::kitFont(15));
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(apCss(kit::textColor())));
        l->addWidget(label, 1);
    }

protected:
    // Accepting the press makes this row receive the release as well; an ignored press would pass
    // to the parent.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    // Acts on release inside the row, so dragging off it before letting go cancels the click.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _action) _action();
    }

private:
    std::function<void()> _action;
};

} // namespace

// An empty list stands both for no dialog service and for a dialog that returned no names. The
// document source sets no name filter.
QCoro::Task<QStringList> pickAttachmentFiles(AttachmentSource source) {
    FileDialogs *dialogs = FileDialogs::current();
    if (!dialogs) co_return QStringList();
    OpenFileRequest r;
    switch (source) {
    case AttachmentSource::video:
        r.nameFilters = {QStringLiteral("Video (*.mov *.wmv *.mkv *.mp4 *.webm *.avi *.mpeg *.mpg)")};
        break;
    case AttachmentSource::photo:
        r.multiple = true;
        r.nameFilters = {QStringLiteral("Images (*.jpg *.jpeg *.png *.bmp *.webp *.gif *.tif *.tiff *.apng)")};
        break;
    case AttachmentSource::document:
        r.multiple = true;
        r.title = kit::loc(QStringLiteral("fp_select_file"));
        break;
    }
    auto ask = dialogs->openFiles(r);
    QStringList files = co_await std::move(ask);
    files.removeAll(QString());
    // One video at most, whatever the dialog let through.
    if (source == AttachmentSource::video && files.size() > 1) files = files.mid(0, 1);
    co_return files;
}

// Copies one file into a new folder below root and fills the message for it. It works on values
// and files without touching a widget, which lets pick() run it on a worker thread. The folder
// field is set on return only when the copy is complete; each failure after the folder was made
// removes it and clears the field, so the caller has nothing to delete then.
PreparedAttachment prepareAttachment(const QString &source, const QString &root, const QString &login, qint64 limit,
                                     std::shared_ptr<const std::atomic<bool>> stop) {
    PreparedAttachment out;
    // Links are followed; only a regular file is taken (a FIFO or a /proc file may say size 0).
    const QFileInfo given(source);
    // Empty for a missing file or a link that leads nowhere, which the test below turns into a
    // failure.
    const QString real = given.canonicalFilePath();
    const QFileInfo info(real);
    // Stage and error type are set ahead of each step, so a return from the middle already says
    // where it stopped.
    out.stage = QStringLiteral("source_length");
    out.errorType = QStringLiteral("not_a_file");
    if (real.isEmpty() || !info.isFile()) return out;
    out.size = info.size();
    out.errorType = QStringLiteral("io");
    // Refuses a large file before anything is written. The copy loop checks the limit again,
    // because the file can grow after its size was read.
    if (info.size() > limit) {
        out.outcome = PreparedAttachment::Outcome::tooLarge;
        return out;
    }
    out.stage = QStringLiteral("create_directory");
    const QString fileUid = apNewUuid();
    // A folder of its own for each file lets two files with the same name be attached together.
    const QString folder = root + QLatin1Char('/') + fileUid;
    if (root.isEmpty() || !QDir().mkpath(folder)) return out;
    out.folder = folder;
    // The name is the last path component only.
    const QString name = given.fileName();
    const QString target = folder + QLatin1Char('/') + name;
    out.stage = QStringLiteral("copy");
    QFile in(real);
    QFile copy(target);
    // The tests run from left to right, so the target is created only after the source has opened
    // and proved not to be sequential. NewOnly makes the open fail rather than overwrite an
    // existing file.
    if (name.isEmpty() || !in.open(QIODevice::ReadOnly) || in.isSequential() ||
        !copy.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        QDir(folder).removeRecursively();
        out.folder.clear();
        return out;
    }
    constexpr qint64 kChunk = 1 << 20;
    qint64 total = 0;
    QByteArray buffer;
    while (true) {
        // Never more than the limit and one byte: that one byte already means too large.
        const qint64 want = std::min(kChunk, limit + 1 - total);
        if (want <= 0) break;
        // Looked at before each chunk, so a cancelled copy ends after at most one more megabyte.
        if (stop && stop->load()) {
            copy.close();
            QDir(folder).removeRecursively();
            out.folder.clear();
            out.stage = QStringLiteral("cancelled");
            return out;
        }
        buffer = in.read(want);
        // An empty read means either the end of the file or an error; the error state checked
        // after the loop tells them apart.
        if (buffer.isEmpty()) break;
        if (copy.write(buffer) != buffer.size()) {
            copy.close();
            QDir(folder).removeRecursively();
            out.folder.clear();
            return out;
        }
        total += buffer.size();
    }
    const bool readFailed = in.error() != QFileDevice::NoError;
    // Closing flushes the buffered bytes, so the size read next is that of the whole file, and a
    // write lost in the flush shows up as a difference from total.
    copy.close();
    out.stage = QStringLiteral("result_length");
    const qint64 copied = QFileInfo(target).size();
    out.size = copied;
    if (readFailed || copied != total) {
        // A read error is reported under the copy stage, a size mismatch under the result stage.
        out.stage = readFailed ? QStringLiteral("copy") : out.stage;
        QDir(folder).removeRecursively();
        out.folder.clear();
        return out;
    }
    // The size reported here is that of the cut copy, limit + 1, not the full size of the source.
    if (copied > limit) {
        QDir(folder).removeRecursively();
        out.folder.clear();
        out.outcome = PreparedAttachment::Outcome::tooLarge;
        return out;
    }
    // The message describes the local copy: its path is the target and its size the number of
    // bytes copied. Its uid is a fresh one, while fileUid is the name of the folder.
    MessageElement &m = out.message;
    m.isFile = true;
    m.uid = apNewUuid();
    m.parentUid = QString();
    m.emailCreator = login;
    m.creatorName = login;
    m.createTime = QDateTime::currentDateTimeUtc();
    m.type = 0;
    m.audioText = QString();
    m.audioTextUnwrapped = true;
    m.fileUid = fileUid;
    m.fileName = name;
    m.fileSize = copied;
    m.downloaded = true;
    m.path = target;
    out.outcome = PreparedAttachment::Outcome::ready;
    // The values set in advance for a failure are cleared, since a ready attachment has neither.
    out.stage.clear();
    out.errorType.clear();
    return out;
}

AttachmentPickerView::AttachmentPickerView(AttachmentPickerSetup setup, QWidget *parent)
    : QWidget(parent), _setup(std::move(setup)) {
    setObjectName(QStringLiteral("SimpleFilePickerDialog"));
    // At least 360 wide; the rows take the width of the dialog they stand in.
    setMinimumWidth(360);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(20, 20, 20, 20);
    l->setSpacing(0);
    struct Row {
        const char *key, *icon;
        Source source;
        ApSourceRow::Place place;
    } rows[] = {{"fp_select_video", "assets/icons/video.svg", Source::video, ApSourceRow::Place::first},
                {"fp_select_photo", "assets/icons/gallery.svg", Source::photo, ApSourceRow::Place::middle},
                {"fp_document", "assets/icons/document.svg", Source::document, ApSourceRow::Place::last}};
    for (const Row &r : rows) {
        // The source is copied for the lambda because the rows array ends with the constructor.
        const Source s = r.source;
        l->addWidget(new ApSourceRow(
                kit::loc(QString::fromLatin1(r.key)), QString::fromLatin1(r.icon), r.place,
                [this, s] {
                    auto job = pick(s);
                    // Nobody awaits the job, so pick() has to catch its own errors and cope with
                    // the view being deleted.
                    async::detach(std::move(job), QStringLiteral("attachment_picker"));
                },
                this));
    }
    l->addSpacing(16);
    auto *close = accentButton(kit::loc(QStringLiteral("fp_close")), this);
    close->setObjectName(QStringLiteral("FilePickerClose"));
    // Closes without a value, which the caller sees as no files chosen.
    connect(close, &QPushButton::clicked, this, [this] { kit::closeRoute(this); });
    l->addWidget(close);
}

// The flag is shared with the coroutine and the worker, so setting it here reaches both after the
// view is gone. After a handover it stays unset, as the copies then belong to the receiver.
AttachmentPickerView::~AttachmentPickerView() {
    // Gone by any way: a pick still running stops at its next step and removes its copies, and
    // a notice it shows goes too.
    if (_transferred) return;
    *_cancelled = true;
    if (_notice && _notice->navigator()) _notice->navigator()->removeRoute(_notice);
}

void AttachmentPickerView::setNotice(kit::Route *route) { _notice = route; }

// True only while the picker's route is the top one. It is therefore false while a notice covers
// the picker, which also keeps a second pick from starting then.
bool AttachmentPickerView::active() const {
    kit::Route *route = kit::Route::of(this);
    return !*_cancelled && route && route->isActive() && route->navigator() && route->navigator()->top() == route;
}

// Runs one choice from the file dialog to the closed picker, one run at a time. The view can be
// deleted during any co_await, so the code after each one goes through self and still() instead of
// touching members directly.
QCoro::Task<> AttachmentPickerView::pick(Source source) {
    if (_busy || !active()) co_return;
    QPointer<AttachmentPickerView> self(this);
    // The flag and the setup are copied into the coroutine, where they stay usable after the view
    // has died.
    const auto cancelled = _cancelled;
    const AttachmentPickerSetup setup = _setup;
    _busy = true;
    logger().info(QStringLiteral("attachment_picker started"));
    QList<MessageElement> answer;
    QStringList prepared;
    bool tooLarge = false, failed = false;
    // The order matters: self is tested before it is used to call active().
    auto still = [&] { return self && !*cancelled && self->active(); };
    try {
        QStringList files;
        try {
            auto ask = pickAttachmentFiles(source);
            files = co_await std::move(ask);
        } catch (const std::exception &e) {
            // A failed selection does not end the run: it skips the copying and still gets its
            // notice below.
            logger().error(QStringLiteral("attachment_picker selection_failed type=") +
                           QString::fromLatin1(typeid(e).name()));
            failed = true;
        }
        // Nothing chosen or nobody signed in: the picker stays open for another choice.
        const bool processed = failed || (still() && !files.isEmpty() && !setup.login.isEmpty());
        if (processed && !failed) {
            const QString root = setup.root.isEmpty() ? apDefaultRoot() : setup.root;
            // Files are copied one at a time in the order chosen, and none is started once the
            // picker has gone.
            for (int i = 0; i < files.size() && still(); ++i) {
                const QString file = files[i], login = setup.login;
                const qint64 limit = setup.limit;
                std::shared_ptr<const std::atomic<bool>> stop = cancelled;
                auto job = async::onWorkerThread(
                        [file, root, login, limit, stop] { return prepareAttachment(file, root, login, limit, stop); });
                PreparedAttachment p = co_await std::move(job);
                // Recorded before the check below, so that a copy finished just after the picker
                // went is still deleted at the end.
                if (!p.folder.isEmpty()) prepared << p.folder;
                if (!still()) break;
                // One bad file does not stop the others. Of three files with the second too large,
                // two are collected, the size notice is shown, and the picker then closes with
                // those two.
                switch (p.outcome) {
                case PreparedAttachment::Outcome::ready: answer << p.message; break;
                case PreparedAttachment::Outcome::tooLarge:
                    logger().warning(QStringLiteral("attachment_picker index=%1 stage=%2 size=%3 oversized")
                                             .arg(i)
                                             .arg(p.stage)
                                             .arg(p.size));
                    tooLarge = true;
                    break;
                case PreparedAttachment::Outcome::failed:
                    logger().warning(QStringLiteral("attachment_picker index=%1 stage=%2 failed type=%3")
                                             .arg(i)
                                             .arg(p.stage, p.errorType));
                    failed = true;
                    break;
                }
            }
        }
        // One notice is shown however many files were refused. When some failed and others were
        // too large, it is the failure notice.
        if (processed && still() && (tooLarge || failed)) {
            logger().info(
                    QStringLiteral("attachment_picker report size=%1 failed=%2").arg(apYes(tooLarge), apYes(failed)));
            // The failure notice comes before the size notice; the picker waits until it closed
            // (a picker that goes meanwhile takes its notice with it).
            if (failed) {
                auto shown = kit::showErrorDialog(self, kit::loc(QStringLiteral("fp_ok")),
                                                  kit::loc(QStringLiteral("fp_unknown_error")),
                                                  kit::loc(QStringLiteral("fp_attention")));
                if (kit::Navigator *nav = kit::Navigator::rootOf(self)) self->_notice = nav->top();
                co_await shown;
            } else {
                kit::Navigator *nav = kit::Navigator::rootOf(self);
                // Remembered for comparison: the top route counts as the notice here only if it
                // changed, so the picker's own route is not mistaken for it.
                kit::Route *before = nav ? nav->top() : nullptr;
                // A QCoro task starts running when it is called, so the notice is requested before
                // the first co_await and its route can be recorded here.
                auto size = showAttachmentFileSizeError(self);
                // Taken with the picker when it goes meanwhile.
                if (nav && nav->top() != before) self->_notice = nav->top();
                co_await std::move(size);
            }
        }
        if (processed && still()) {
            // Set before the route closes, so that neither the destructor nor the cleanup below
            // treats the copies as abandoned.
            self->_transferred = true;
            logger().info(QStringLiteral("attachment_picker transferred count=%1").arg(answer.size()));
            // When no file could be used, the route closes with an invalid value, the same as a
            // plain close.
            kit::closeRoute(self, answer.isEmpty() ? QVariant() : QVariant::fromValue(answer));
        }
    } catch (const std::exception &e) {
        // Errors end here rather than leaving the coroutine, so the cleanup below still runs.
        logger().warning(QStringLiteral("attachment_picker failed: ") + QString::fromUtf8(e.what()));
    }
    // A view that no longer exists counts as not having delivered, and its copies are deleted.
    const bool transferred = self && self->_transferred;
    if (!transferred) {
        for (const QString &folder : prepared)
            if (!QDir(folder).removeRecursively())
                logger().warning(QStringLiteral("attachment_picker cleanup_failed type=io"));
    }
    // Frees the picker for another choice when it stayed open, as after a dialog closed without a
    // file.
    if (self) self->_busy = false;
    logger().info(QStringLiteral("attachment_picker finished cancelled=%1 count=%2")
                          .arg(apYes(*cancelled))
                          .arg(prepared.size()));
}

// Opens the picker and waits for its result. Closing, choosing nothing and ending with no usable
// file all give nullopt, so a returned list has at least one element.
QCoro::Task<std::optional<QList<MessageElement>>> showSimpleFilePickerDialog(QWidget *context,
                                                                             AttachmentPickerSetup setup) {
    kit::PropertyPickerOptions o;
    o.shrinkWrap = true;
    // The setup is captured by value, since the builder needs its own copy to give to the view.
    auto shown = kit::showPropertyPickerModal(
            context, [setup](QWidget *parent) -> QWidget * { return new AttachmentPickerView(setup, parent); }, o);
    const QVariant v = co_await shown;
    if (!v.isValid() || !v.canConvert<QList<MessageElement>>()) co_return std::nullopt;
    auto files = v.value<QList<MessageElement>>();
    if (files.isEmpty()) co_return std::nullopt;
    co_return files;
}

// Shows the size notice and finishes when it is closed. The context is used only before the
// coroutine suspends, so it may be deleted while the notice is open.
QCoro::Task<> showAttachmentFileSizeError(QWidget *context) {
    auto shown = kit::showCustomAlertDialog(
            context,
            [](QWidget *parent) -> QWidget * {
                auto *box = new QWidget(parent);
                box->setObjectName(QStringLiteral("AttachmentSizeNotice"));
                auto *l = new QVBoxLayout(box);
                l->setContentsMargins(16, 16, 16, 16);
                l->setSpacing(12);
                auto *head = new QHBoxLayout;
                auto *title = titleLabel(kit::loc(QStringLiteral("fp_attention")), box, 20);
                head->addWidget(title, 1);
                const QColor secondary = kit::role(AppColorRole::secondaryText, kit::hintColor());
                auto *x = new QPushButton(box);
                x->setObjectName(QStringLiteral("AttachmentSizeClose"));
                x->setAccessibleName(kit::loc(QStringLiteral("fp_close")));
                x->setIcon(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/close.svg"), QSize(20, 20), secondary)));
                x->setFlat(true);
                x->setCursor(Qt::PointingHandCursor);
                // The close icon and the button at the bottom both end the notice in the same way,
                // without a value.
                QObject::connect(x, &QPushButton::clicked, box, [box] { kit::closeRoute(box); });
                head->addWidget(x);
                l->addLayout(head);
                auto *text = new QLabel(kit::loc(QStringLiteral("fp_too_large")), box);
                text->setObjectName(QStringLiteral("AttachmentSizeText"));
                text->setTextFormat(Qt::PlainText);
                text->setWordWrap(true);
                text->setAlignment(Qt::AlignLeft);
                text->setFont(kit::kitFont(15));
                text->setStyleSheet(QStringLiteral("color: %1;").arg(secondary.name(QColor::HexArgb)));
                l->addWidget(text);
                l->addSpacing(12); // 24 in all above the button
                auto *ok = new QPushButton(kit::loc(QStringLiteral("fp_ok")), box);
                ok->setObjectName(QStringLiteral("AttachmentSizeOk"));
                ok->setFixedHeight(44);
                ok->setFont(kit::kitFont(16, 600));
                ok->setCursor(Qt::PointingHandCursor);
                ok->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                                 "border-radius: 8px; }")
                                          .arg(kit::role(AppColorRole::backgroundBlack, Qt::black).name(QColor::HexArgb),
                                               kit::role(AppColorRole::textWhite, Qt::white).name(QColor::HexArgb)));
                QObject::connect(ok, &QPushButton::clicked, box, [box] { kit::closeRoute(box); });
                l->addWidget(ok);
                return box;
            },
            false);
    // A picker records the notice at once, before the wait below, so its destructor can remove it.
    // For any other context the notice stands on its own.
    if (auto *picker = qobject_cast<AttachmentPickerView *>(context))
        if (kit::Navigator *nav = kit::Navigator::rootOf(context)) picker->setNotice(nav->top());
    co_await shown;
}

} // namespace vel::pickers
