/*
 * Checks the attachment and the address, then hands both to the mail program as a child process. A
 * refusal answers through the callback before compose() returns; after a start, the signals of the
 * process answer. Both signals share one callback, which is emptied at its first use.
 */
#include "platform/support_mail/support_mail_composer.h"

#include "core/utils/logger/log_files.h"
#include "core/utils/logger/logger.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <memory>

namespace vel {

SupportMailComposer::SupportMailComposer(QString root, QObject *parent) : QObject(parent), _root(std::move(root)) {}

QString SupportMailComposer::defaultArchiveRoot() { return logArchiveExportsPath(); }

bool SupportMailComposer::isPlainAddress(const QString &recipient) {
    // One mailbox, nothing the mail program could read as an option or a second address.
    static const QRegularExpression re(
            QStringLiteral("^[A-Za-z0-9._%+'][A-Za-z0-9._%+'-]*@[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    // The first character class leaves out the hyphen: a recipient beginning with "-" is refused,
    // while "help-desk" passes as the part before the "@".
    return recipient.size() <= 254 && re.match(recipient).hasMatch();
}

bool SupportMailComposer::isAcceptedArchive(const QString &path) const {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
    const QFileInfo file(path);
    if (!file.isFile()) return false;
    const QString root = QFileInfo(_root).canonicalFilePath();
    const QString real = file.canonicalFilePath();
    // Both sides are canonical, so links and ".." are already resolved. The added slash keeps out
    // siblings: with the root /a/logs, /a/logs-old/x.zip does not match. A root that does not
    // exist has an empty canonical path and accepts nothing.
    return !root.isEmpty() && real.startsWith(root + QLatin1Char('/'));
}

void SupportMailComposer::compose(const QString &archivePath, const QString &recipient,
                                  std::function<void(bool)> done) {
    if (!isAcceptedArchive(archivePath)) {
        logger().warning(QStringLiteral("Support e-mail: the attachment is not one of the application's log archives"));
        done(false);
        return;
    }
    if (!isPlainAddress(recipient)) {
        logger().warning(QStringLiteral("Support e-mail: the recipient is not a plain e-mail address"));
        done(false);
        return;
    }
    auto *process = new QProcess(this);
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
    auto finish = [process, answer](bool ok) {
        if (!*answer) return;
        // The callback is moved out and the shared copy emptied before the call, so a later signal
        // finds nothing to call and the caller is answered once.
        auto callback = std::move(*answer);
        *answer = {};
        process->deleteLater();
        callback(ok);
    };
    connect(process, &QProcess::errorOccurred, this, [process, finish](QProcess::ProcessError error) {
        // A program that fails to start emits no finished(), so it has to be answered here. After
        // a crash finished() does follow, and answers false through its exit status.
        if (error == QProcess::FailedToStart) {
            logger().warning(QStringLiteral("Support e-mail: the mail program cannot be started: ") +
                             process->errorString());
            finish(false);
        }
    });
    connect(process, &QProcess::finished, this,
            [finish](int code, QProcess::ExitStatus status) { finish(status == QProcess::NormalExit && code == 0); });
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(_program, {QStringLiteral("--attach"), archivePath, recipient});
}

} // namespace vel
